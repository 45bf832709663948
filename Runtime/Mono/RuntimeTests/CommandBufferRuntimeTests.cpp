// The command buffer class's internal calls from managed code against the real latest runtime:
// sizes after each command, the name across Clear, refusals and a released buffer, and buffers run
// at once through the graphics class.
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/ShaderBindings.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Scripts make meshes and property blocks to record.
void RegisterCommandBufferScriptingBindings()
{
    RegisterCommandBufferBindings();
    RegisterMeshBindings();
    RegisterObjectBindings();
    RegisterShaderBindings();
}

class CommandBufferScripting : public ScriptFixtureTest
{
protected:
    CommandBufferScripting() : ScriptFixtureTest("KavriTest.CommandBuffers", "CommandBufferScripting", RegisterCommandBufferScriptingBindings) {}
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

TEST_F(CommandBufferScripting, GraphicsRunsABufferAtOnceOnTheGlobalStateAndRefusesAMissingOne)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetBackendGfxDevice(&device);
    ClearLogOnceHistory();
    LogTestCapture capture;
    const Lines expected = {
        "execute: ok",
        "execute async: ok",
        "null: ArgumentNullException buffer",
        "null async: ArgumentNullException buffer",
        "released: ArgumentNullException buffer",
    };
    EXPECT_EQ(expected, Run("Execution"));
    const std::vector<std::string> texts = capture.ListenedTexts();
    SetBackendGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    PropertySheet& global = GetDefaultPassContext().properties;
    for (const auto& [name, value] : {std::pair<int32_t, float>{7001, 4.5f}, {7002, 2.5f}})
    {
        const int entry = global.FindEntry(name, kPropertyKindFloat);
        ASSERT_NE(-1, entry) << name;
        EXPECT_EQ(value, global.GetFloatAt(entry)) << name;
    }
    // Each message without the managed stack the log appends; neither command suits the async queue.
    std::vector<std::string> async;
    for (const std::string& text : texts)
        if (text.rfind("Command buffer ", 0) == 0)
            async.push_back(text.substr(0, text.find('\n')));
    const std::vector<std::string> expectedAsync = {
        "Command buffer Script buffer contains at least one command (command type: 22) that is not suitable to be executed in async compute: "
        "(previous command: 43)",
        "Command buffer Script buffer contains at least one command (command type: 16) that is not suitable to be executed in async compute: "
        "(previous command: 22)",
    };
    EXPECT_EQ(expectedAsync, async);
    EXPECT_EQ((std::vector<std::string>{"SetComputeQueue(3)", "SetComputeQueue(1)", "SetComputeQueue(3)"}), device.CallsStartingWith("SetComputeQueue"));
}

TEST_F(CommandBufferScripting, EngineObjectsAreRecordedAndNullOnesRefusedBeforeTheBuffer)
{
    const Lines expected = {
        "mesh: 84",
        "procedural: 176",
        "instanced: 196",
        "mips and markers: 204",
        "null mesh: System.NullReferenceException: mesh is null",
        "null renderer: System.NullReferenceException: renderer is null",
        "null matrices: ArgumentNullException matrices",
        "count past the matrices: ArgumentOutOfRangeException count",
        "after refusals: 204",
        "released: System.NullReferenceException: The command buffer has been released",
        "released markers: ok",
    };
    EXPECT_EQ(expected, Run("ObjectCommands"));
}
