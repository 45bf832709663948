// The command buffer class's internal calls from managed code against the real latest runtime:
// sizes after each command, the name across Clear, refusals and a released buffer, and buffers run
// at once through the graphics class.
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/ShaderBindings.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
        "released: System.NullReferenceException: GetRef",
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
        "released: System.NullReferenceException: GetRef",
        "released markers: ok",
    };
    EXPECT_EQ(expected, Run("ObjectCommands"));
}

TEST_F(CommandBufferScripting, TargetIdentifiersRecordTheirFirstThreeWordsAndBadColourCountsAreLogged)
{
    // Random write indices are checked against the device's targets.
    RecordingGfxDevice device;
    device.EditCaps().maxRandomWriteTargets = 4;
    SetGfxDevice(&device);
    LogTestCapture capture;
    const Lines expected = {
        "identifier size: " + std::to_string(sizeof(ManagedRenderTargetIdentifier)),
        "single: 28",
        "colour and depth: 128",
        "eight: 128",
        "none: 0",
        "nine: 0",
        "null colours: 0",
        "random write: 12",
        "negative random write: System.IndexOutOfRangeException: index must be positive",
        "random write past the targets: System.IndexOutOfRangeException: index (4) must be less than the number of random write targets (4)",
        "global texture: 20",
        "shadow sampling: 20",
        "compute texture: System.NullReferenceException: computeShader is null",
        "copies: 288",
        "blits: 104",
        "released: System.NullReferenceException: GetRef",
        "released nine: ok",
    };
    EXPECT_EQ(expected, Run("TargetCommands"));
    SetGfxDevice(nullptr);
    const std::vector<std::string> texts = capture.ListenedTexts();
    EXPECT_EQ(4, std::count_if(texts.begin(), texts.end(),
                     [](const std::string& text) { return text.rfind("Invalid color buffer count for SetRenderTarget", 0) == 0; }));
}

TEST_F(CommandBufferScripting, AColourTargetArrayIsReadAtTheManagedElementsStride)
{
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.CommandBuffers", "CommandBufferScripting"),
        "TargetArray", 0);
    MonoObject* managed = runtime.Invoke(method, nullptr, nullptr, &failure);
    ASSERT_EQ("", failure);
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(managed);
    ASSERT_NE(nullptr, buffer);
    ASSERT_EQ(128u, buffer->GetSizeInBytes());
    int32_t kind = -1;
    std::memcpy(&kind, buffer->GetStreamData(), sizeof(kind));
    EXPECT_EQ(int32_t(kRenderCommandSetRenderTargetMulti), kind);
    RenderCommands::SetRenderTargetMulti record;
    std::memcpy(&record, buffer->GetStreamData() + 4, sizeof(record));
    EXPECT_EQ(3, record.colorCount);
    // A name, a built-in kind and a texture object; the record keeps nothing past the count.
    const int32_t types[8] = {kBuiltinRTPropertyName, kBuiltinRTCameraTarget, kBuiltinRTBindableTexture, 0, 0, 0, 0, 0};
    const int32_t names[8] = {11, -1, -1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(types[i], record.colorTypes[i]) << i;
        EXPECT_EQ(names[i], record.colorNameIDs[i]) << i;
    }
    EXPECT_EQ(kBuiltinRTPropertyName, record.depthType);
    EXPECT_EQ(12, record.depthNameID);
    EXPECT_EQ(0, record.mipLevel);
    EXPECT_EQ(-1, record.cubeFace);
    EXPECT_EQ(0, record.depthSlice);
    CommandBuffer_ReleaseBuffer(managed);
}
