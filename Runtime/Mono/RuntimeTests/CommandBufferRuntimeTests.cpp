// The command buffer class's internal calls from managed code against the real latest runtime:
// sizes after each command, the name across Clear, refusals and a released buffer.
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
class CommandBufferScripting : public ScriptFixtureTest
{
protected:
    CommandBufferScripting() : ScriptFixtureTest("KavriTest.CommandBuffers", "CommandBufferScripting", RegisterCommandBufferBindings) {}
};
}

TEST_F(CommandBufferScripting, ScriptsRecordIntoTheNativeStreamAndAReleasedBufferRaises)
{
    // 12 (float) + 4 + 8 + 48 (three vectors); then 72 + 20 + 32 + 64 + 8 + 136 + 12 + 4.
    const Lines expected = {
        "new: Unnamed command buffer 0",
        "float: 12",
        "3 vectors: 72",
        "recorded: 420",
        "cleared: Lights 0",
        "null array: System.ArgumentNullException",
        "null callback: System.ArgumentException: Null callback specified.",
        "after refusals: 0",
        "released: System.NullReferenceException: The command buffer has been released",
        "released twice: ok",
    };
    EXPECT_EQ(expected, Run("Recording"));
}
