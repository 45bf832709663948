// The wind zone's internal calls against the real latest runtime: a null zone raises the
// null-reference exception for getters and setters alike.
#include "Modules/Wind/WindBindings.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void FreeNothing() {}

class WindScripting : public ModuleScriptingTest
{
protected:
    WindScripting() : ModuleScriptingTest("KavriEngine.WindModule.dll", "KavriTestWindFixtures.dll", RegisterWindBindings, FreeNothing) {}
};
} // namespace

TEST_F(WindScripting, ANullZoneRaisesTheNullReferenceException)
{
    for (const char* method : {"ReadNullRadius", "WriteNullMain", "ReadNullMode"})
    {
        const std::string failure = CallFixtureMethod("KavriTest.Wind", "WindFixtures", method, {});
        EXPECT_NE(std::string::npos, failure.find("NullReferenceException")) << method << ": " << failure;
    }
}
