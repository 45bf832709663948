// The command buffer class's internal calls from managed code against the real latest runtime:
// sizes after each command, the name across Clear, refusals and a released buffer, and buffers run
// at once through the graphics class.
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/GPUFenceBindings.h"
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/ShaderBindings.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/ScriptFixtureTest.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Runs managed methods that record into command buffers, then checks the logged sizes and
// refusals, or takes the returned buffer and decodes its native byte stream. In that stream a
// record is a four-byte kind followed by a fixed struct, and array commands add their values after
// it, so expected sizes and offsets are sums of those parts. Tests that need a graphics device
// install a recording one through global pointers and have to clear them before the local device
// goes away. A buffer handed back by a script is released by the test itself.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Scripts make meshes and property blocks to record, and poll fences.
void RegisterCommandBufferScriptingBindings()
{
    RegisterCommandBufferBindings();
    RegisterGPUFenceBindings();
    RegisterMeshBindings();
    RegisterObjectBindings();
    RegisterShaderBindings();
}

// Hands the base fixture the managed namespace and class and the function that registers the
// bindings, so the tests below can call Run with just a method name.
class CommandBufferScripting : public ScriptFixtureTest
{
protected:
    CommandBufferScripting() : ScriptFixtureTest("KavriTest.CommandBuffers", "CommandBufferScripting", RegisterCommandBufferScriptingBindings) {}
};
}

// The sizes are running totals. A float takes 4 bytes of kind plus 8 of record, 12 in all. Three
// vectors add 4 + 8 + 48 = 60, giving 72. The later commands add 348 more, giving 420. After Clear
// the size is 0 while the name stays, and refused calls leave it at 0. Releasing a second time is
// harmless, whereas recording into a released buffer raises.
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

// Checks that a buffer run from a script takes effect at once: the global properties it set can be
// read back with no frame rendered. A null or released buffer is refused as a missing argument on
// both the normal and the async path.
TEST_F(CommandBufferScripting, GraphicsRunsABufferAtOnceOnTheGlobalStateAndRefusesAMissingOne)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetBackendGfxDevice(&device);
    // Messages that are logged once per process would be missing from the capture if an earlier
    // test had already triggered them.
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
    // Taken while the capture is still in place; the device pointers are cleared next, ahead of
    // the fatal assertions, so that an early return cannot leave them pointing at a destroyed
    // local device.
    const std::vector<std::string> texts = capture.ListenedTexts();
    SetBackendGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    // The default pass context holds the global shader properties; FindEntry gives -1 for a name
    // that was not set.
    PropertySheet& global = GetDefaultPassContext().properties;
    for (const auto& [name, value] : {std::pair<int32_t, float>{7001, 4.5f}, {7002, 2.5f}})
    {
        const int entry = global.FindEntry(name, kPropertyKindFloat);
        ASSERT_NE(-1, entry) << name;
        EXPECT_EQ(value, global.GetFloatAt(entry)) << name;
    }
    // Each message without the managed stack the log appends; neither command suits the async queue.
    std::vector<std::string> async;
    // The test rfind(..., 0) == 0 accepts only texts that start with the prefix. The cut at the
    // first newline drops the appended stack; a text without a newline is kept whole.
    for (const std::string& text : texts)
        if (text.rfind("Command buffer ", 0) == 0)
            async.push_back(text.substr(0, text.find('\n')));
    // The second message names as its previous command the one the first message complained about,
    // so the check goes on through the buffer after the first unsuitable command.
    const std::vector<std::string> expectedAsync = {
        "Command buffer Script buffer contains at least one command (command type: 22) that is not suitable to be executed in async compute: "
        "(previous command: 43)",
        "Command buffer Script buffer contains at least one command (command type: 16) that is not suitable to be executed in async compute: "
        "(previous command: 22)",
    };
    EXPECT_EQ(expectedAsync, async);
    // Compared as a sequence: the queue value goes from 3 to 1 and back to 3, so the last call
    // leaves the same value as the first.
    EXPECT_EQ((std::vector<std::string>{"SetComputeQueue(3)", "SetComputeQueue(1)", "SetComputeQueue(3)"}), device.CallsStartingWith("SetComputeQueue"));
}

// The sizes are running totals of one buffer: 84, then 92 more for 176, 20 more for 196 and 8 more
// for 204. The refused calls leave it at 204, which shows that the arguments are checked before
// anything is written. On a released buffer the object commands raise but the markers do not.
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

// Setting several colour targets takes 128 bytes whether one or eight are given, as the record has
// a fixed size with room for eight. No colours, nine colours or a null array record nothing and
// log a message instead of raising.
TEST_F(CommandBufferScripting, TargetIdentifiersRecordTheirFirstThreeWordsAndBadColourCountsAreLogged)
{
    // Random write indices are checked against the device's targets.
    RecordingGfxDevice device;
    // With four targets the valid indices are 0 to 3, so index 4 is the first one refused.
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
    // Cleared before the assertions that follow, while the local device is still alive.
    SetGfxDevice(nullptr);
    const std::vector<std::string> texts = capture.ListenedTexts();
    // The four are no colours, nine colours, a null array, and nine colours on a released buffer.
    // That last one logs rather than raises, so the count is checked before the buffer is.
    EXPECT_EQ(4, std::count_if(texts.begin(), texts.end(),
                     [](const std::string& text) { return text.rfind("Invalid color buffer count for SetRenderTarget", 0) == 0; }));
}

// Three different targets are used because a wrong step between elements would still read the
// first one correctly and go astray only from the second on.
TEST_F(CommandBufferScripting, AColourTargetArrayIsReadAtTheManagedElementsStride)
{
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.CommandBuffers", "CommandBufferScripting"),
        "TargetArray", 0);
    // Invoked directly instead of through Run, because the test needs the buffer object the method
    // returns, not just its log lines.
    MonoObject* managed = runtime.Invoke(method, nullptr, nullptr, &failure);
    ASSERT_EQ("", failure);
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(managed);
    ASSERT_NE(nullptr, buffer);
    // Four bytes of kind and a record of 124, however many of the eight colour slots are in use.
    ASSERT_EQ(128u, buffer->GetSizeInBytes());
    int32_t kind = -1;
    // Stream contents are copied out with memcpy, as the stream is a plain byte array with no
    // typed objects in it to point at.
    std::memcpy(&kind, buffer->GetStreamData(), sizeof(kind));
    EXPECT_EQ(int32_t(kRenderCommandSetRenderTargetMulti), kind);
    RenderCommands::SetRenderTargetMulti record;
    std::memcpy(&record, buffer->GetStreamData() + 4, sizeof(record));
    EXPECT_EQ(3, record.colorCount);
    // A name, a built-in kind and a texture object; the record keeps nothing past the count.
    const int32_t types[8] = {kBuiltinRTPropertyName, kBuiltinRTCameraTarget, kBuiltinRTBindableTexture, 0, 0, 0, 0, 0};
    // Only the first target is a name, 11; targets of another type hold -1. Slots past the count
    // are 0 in both arrays, not -1.
    const int32_t names[8] = {11, -1, -1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(types[i], record.colorTypes[i]) << i;
        EXPECT_EQ(names[i], record.colorNameIDs[i]) << i;
    }
    // The depth target is the name 12, kept apart from the colour arrays.
    EXPECT_EQ(kBuiltinRTPropertyName, record.depthType);
    EXPECT_EQ(12, record.depthNameID);
    EXPECT_EQ(0, record.mipLevel);
    EXPECT_EQ(-1, record.cubeFace);
    EXPECT_EQ(0, record.depthSlice);
    // The script returned the buffer still live, so the test releases its native side.
    CommandBuffer_ReleaseBuffer(managed);
}

namespace
{
// The records of a buffer's stream in order: each kind with its fixed record's bytes.
std::vector<std::pair<int32_t, std::vector<uint8_t>>> StreamRecords(const RenderingCommandBuffer& buffer)
{
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;
    const uint8_t* data = buffer.GetStreamData();
    size_t offset = 0;
    // Each step passes over a kind and its fixed record and nothing else. A stream in which values
    // follow a record, as with the vector array further down, has to be decoded by hand.
    while (offset < buffer.GetSizeInBytes())
    {
        int32_t kind = -1;
        std::memcpy(&kind, data + offset, sizeof(kind));
        // A negative size means the kind is not known, so the walk stops there; the caller then
        // sees too few records instead of bytes read from a wrong offset.
        const int32_t size = GetRenderCommandRecordSize(kind);
        if (size < 0)
            break;
        records.emplace_back(kind, std::vector<uint8_t>(data + offset + 4, data + offset + 4 + size));
        offset += 4 + size_t(size);
    }
    return records;
}

// Turns the copied bytes back into a struct, which has to be trivially copyable. A size mismatch
// fails the test, and the copy is limited to the smaller size so that it does not run past either
// side.
template<typename Record>
Record RecordOf(const std::vector<uint8_t>& bytes)
{
    Record record;
    EXPECT_EQ(sizeof(Record), bytes.size());
    std::memcpy(&record, bytes.data(), std::min(sizeof(Record), bytes.size()));
    return record;
}
}

// The returned buffer holds seven records in a fixed order: three temporary arrays, one temporary
// target from a descriptor, one custom blit and two custom texture updates. They are read by
// index, so a change to the script's order has to be made here too.
TEST_F(CommandBufferScripting, TemporaryArraysDescriptorsAndPluginCallsRecordTheirArguments)
{
    // The texture takes its device id from the backend device when it is made.
    RecordingGfxDevice device;
    SetBackendGfxDevice(&device);
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
    // The backend device is needed only while the texture is produced, so it is taken away again
    // at once.
    SetBackendGfxDevice(nullptr);
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    ASSERT_NE(0u, texture->GetTextureID());
    void* arguments[] = {GetOrCreateScriptingWrapper(texture)};
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoObject* managed = runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.CommandBuffers",
                                                                "CommandBufferScripting"), "TemporaryAndPluginCommands", 1),
        nullptr, arguments, &failure);
    ASSERT_EQ("", failure);
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(managed);
    ASSERT_NE(nullptr, buffer);
    const auto records = StreamRecords(*buffer);
    // Fatal, because the indices up to 6 are used below without another check.
    ASSERT_EQ(7u, records.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int32_t(kRenderCommandGetTemporaryRT), records[i].first) << i;

    // Arrays: the slices as the volume depth, depth bits 24, 16 and none as depth classes 2, 1, 0.
    const struct
    {
        // One row for each array command; the field order here has to match the initialisers after
        // the closing brace.
        int32_t nameID, width, height, slices, depthClass, filter, antiAliasing;
    } arrays[] = {{3, 32, 16, 4, 2, 0, 2}, {4, 8, 8, 2, 1, 1, 1}, {5, 8, 8, 2, 0, 1, 1}};
    for (int i = 0; i < 3; ++i)
    {
        const auto record = RecordOf<RenderCommands::GetTemporaryRT>(records[i].second);
        EXPECT_EQ(arrays[i].nameID, record.nameID) << i;
        EXPECT_EQ(arrays[i].width, record.desc.width) << i;
        EXPECT_EQ(arrays[i].height, record.desc.height) << i;
        EXPECT_EQ(arrays[i].slices, record.desc.volumeDepth) << i;
        EXPECT_EQ(arrays[i].depthClass, record.desc.depthBufferBits) << i;
        EXPECT_EQ(int32_t(kTexDim2DArray), record.desc.dimension) << i;
        EXPECT_EQ(arrays[i].filter, record.filterMode) << i;
        EXPECT_EQ(arrays[i].antiAliasing, record.desc.antiAliasing) << i;
        // Set for targets made from plain arguments; the target made from a descriptor below has
        // 0, as its words are taken as given.
        EXPECT_EQ(1, record.deriveEyeUsage) << i;
    }
    // The descriptor's words as the script set them.
    const auto fromDesc = RecordOf<RenderCommands::GetTemporaryRT>(records[3].second);
    EXPECT_EQ(6, fromDesc.nameID);
    EXPECT_EQ(64, fromDesc.desc.width);
    EXPECT_EQ(32, fromDesc.desc.height);
    EXPECT_EQ(2, fromDesc.desc.antiAliasing);
    EXPECT_EQ(2, fromDesc.desc.depthBufferBits);
    EXPECT_EQ(16u, fromDesc.desc.flags);
    EXPECT_EQ(1, fromDesc.desc.memoryless);
    EXPECT_EQ(2, fromDesc.filterMode);
    EXPECT_EQ(0, fromDesc.deriveEyeUsage);

    ASSERT_EQ(int32_t(kRenderCommandIssuePluginCustomBlit), records[4].first);
    const auto blit = RecordOf<RenderCommands::IssuePluginCustomBlit>(records[4].second);
    // The callback addresses are made up. The buffer is decoded and not executed, so they are only
    // compared.
    EXPECT_EQ(reinterpret_cast<GfxPluginCustomBlitCallback>(0x1234), blit.callback);
    EXPECT_EQ(7u, blit.command);
    EXPECT_EQ(kBuiltinRTCameraTarget, blit.source.builtinType);
    EXPECT_EQ(kBuiltinRTPropertyName, blit.destination.builtinType);
    EXPECT_EQ(9, blit.destination.nameID);
    EXPECT_EQ(11u, blit.userData);
    EXPECT_EQ(12u, blit.userData2);

    // No texture is device id 0; a texture its own id.
    const uint32_t ids[] = {0u, uint32_t(texture->GetTextureID())};
    const uint32_t userData[] = {13u, 14u};
    // The two updates are records 5 and 6, the first made with a null texture and the second with
    // the real one.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(int32_t(kRenderCommandIssuePluginCustomTextureUpdate), records[5 + i].first) << i;
        const auto update = RecordOf<RenderCommands::IssuePluginCustomTextureUpdate>(records[5 + i].second);
        EXPECT_EQ(reinterpret_cast<GfxPluginTextureUpdateCallback>(0x5678), update.callback) << i;
        EXPECT_EQ(ids[i], update.textureID) << i;
        EXPECT_EQ(userData[i], update.userData) << i;
    }
    // The buffer is released before the texture it mentions is deleted; the test produced the
    // texture itself, so it also has to delete it.
    CommandBuffer_ReleaseBuffer(managed);
    DeleteObject(texture);

    const Lines expected = {
        "null blit callback: System.ArgumentException: Null callback specified.",
        "null update callback: System.ArgumentException: Null callback specified.",
        "after refusals: 0",
        "released array: System.NullReferenceException: GetRef",
        "released descriptor: System.NullReferenceException: GetRef",
        "released blit: System.NullReferenceException: GetRef",
    };
    // A separate script with its own buffer, so the release above does not affect it. Null
    // callbacks leave the size at 0.
    EXPECT_EQ(expected, Run("PluginRefusals"));
}

// Decodes a whole stream by offset, since the vector array carries values after its header. The
// records start at 0 for the array, 44 for the colour, 68 and 100 for the two clears and 132 for
// the viewport, and the stream ends at 152.
TEST_F(CommandBufferScripting, ListsRecordTheirSizeColoursRecordVectorsClearingDepthClearsStencilAndViewportsRound)
{
    // Lists are read through the layout the engine checks when the core library loads.
    const CommonManagedClasses& common = GetCommonManagedClasses();
    ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoObject* managed = runtime.Invoke(runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.CommandBuffers",
                                                                "CommandBufferScripting"), "ListsColoursAndClears", 0),
        nullptr, nullptr, &failure);
    ASSERT_EQ("", failure);
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(managed);
    ASSERT_NE(nullptr, buffer);
    // The list's two elements, not its capacity of eight.
    ASSERT_EQ(size_t(4 + 8 + 32 + 4 + 20 + 2 * (4 + 28) + 4 + 16), buffer->GetSizeInBytes());
    const uint8_t* data = buffer->GetStreamData();
    int32_t kind = -1;
    std::memcpy(&kind, data, 4);
    EXPECT_EQ(int32_t(kRenderCommandSetGlobalVectorArray), kind);
    RenderCommands::SetGlobalArray header;
    std::memcpy(&header, data + 4, sizeof(header));
    EXPECT_EQ(6, header.nameID);
    EXPECT_EQ(2, header.count);
    float values[8];
    // The values begin at 12, after 4 bytes of kind and 8 of header. Two vectors of four floats
    // hold 1 to 8 in order, so a wrong stride or start would show.
    std::memcpy(values, data + 12, sizeof(values));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(float(i + 1), values[i]) << i;
    // The array record takes 4 + 8 + 32 = 44 bytes, with the colour right after it.
    size_t offset = 44;
    std::memcpy(&kind, data + offset, 4);
    EXPECT_EQ(int32_t(kRenderCommandSetGlobalVector), kind);
    RenderCommands::SetGlobalVector colour;
    std::memcpy(&colour, data + offset + 4, sizeof(colour));
    EXPECT_EQ(7, colour.nameID);
    EXPECT_EQ(0.25f, colour.value[0]);
    EXPECT_EQ(1.0f, colour.value[3]);
    // Past the 4 bytes of kind and 20 of record, which brings the offset to 68.
    offset += 24;
    // The first clear has two bits set, 6, since clearing depth takes the stencil with it. The
    // second asks for nothing, yet it is still recorded, with flags 0.
    for (const uint32_t flags : {6u, 0u})
    {
        std::memcpy(&kind, data + offset, 4);
        EXPECT_EQ(int32_t(kRenderCommandClearRenderTarget), kind);
        RenderCommands::ClearRenderTarget clear;
        std::memcpy(&clear, data + offset + 4, sizeof(clear));
        EXPECT_EQ(flags, clear.flags);
        offset += 32;
    }
    // (0.6, 1.4, 10.2, 10.7) rounds edge by edge to whole pixels.
    std::memcpy(&kind, data + offset, 4);
    EXPECT_EQ(int32_t(kRenderCommandSetViewport), kind);
    RenderCommands::SetViewport viewport;
    std::memcpy(&viewport, data + offset + 4, sizeof(viewport));
    // Edges are rounded first and the size is their difference. In x, 0.6 becomes 1 and 0.6 + 10.2
    // = 10.8 becomes 11, a width of 10. In y, 1.4 becomes 1 and 1.4 + 10.7 = 12.1 becomes 12, a
    // height of 11.
    EXPECT_EQ(1.0f, viewport.x);
    EXPECT_EQ(1.0f, viewport.y);
    EXPECT_EQ(10.0f, viewport.width);
    EXPECT_EQ(11.0f, viewport.height);
    CommandBuffer_ReleaseBuffer(managed);

    // The array's own checks come before the buffer's.
    const Lines expected = {
        "empty array: System.ArgumentException: Zero-sized array is not allowed.",
        "empty list: System.ArgumentException: Zero-sized array is not allowed.",
        "null list: ArgumentNullException values",
        "after refusals: 0",
        "released null array: ArgumentNullException values",
        "released empty array: System.ArgumentException: Zero-sized array is not allowed.",
        "released array: System.NullReferenceException: GetRef",
    };
    EXPECT_EQ(expected, Run("ArrayRefusals"));
}

namespace
{
// The calling thread's and the backend device, with or without GPU fences (and then their pool).
struct FenceDeviceScope
{
    explicit FenceDeviceScope(bool supportsFences)
    {
        device.EditCaps().supportsGPUFence = supportsFences;
        // Fences stay pending until a test sets this to true, so the moment at which they pass is
        // under the test's control.
        device.gpuFencesPass = false;
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
        if (supportsFences)
            CreateGPUFencePool();
    }
    // The pool is destroyed while the device is still installed, and then both pointers are
    // cleared. The device is a member, so it outlives this body and the pointers do not dangle.
    ~FenceDeviceScope()
    {
        DestroyGPUFencePool();
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
};
}

// Without support a fence reads as passed straight away, even one that was never created. The
// buffer's size stays 0 and the device sees neither a create nor a wait.
TEST_F(CommandBufferScripting, WithoutGPUFenceSupportEveryFenceHasPassedAndNothingIsRecorded)
{
    FenceDeviceScope scope(false);
    const Lines expected = {
        "graphics fence passed: True",
        "never created passed: True",
        "buffer fence passed: True, size 0",
    };
    EXPECT_EQ(expected, Run("FencesWithoutSupport"));
    EXPECT_TRUE(scope.device.CallsStartingWith("CreateGPUFence").empty());
    EXPECT_TRUE(scope.device.CallsStartingWith("WaitOnGPUFence").empty());
}

// The two Run calls belong together: the second polls fences that the first one made. Between them
// the test lets the pool see the fences pass, so the order of these steps matters.
TEST_F(CommandBufferScripting, PooledFencesPassOnceThePoolSeesThemAndAMovedOnFenceIsNotWaitedFor)
{
    FenceDeviceScope scope(true);
    const Lines created = {
        "graphics fence passed: False",
        "never created passed: False",
        "buffer fence passed: False",
        "released create: ok",
        "released wait: ok",
    };
    EXPECT_EQ(created, Run("CreateFences"));
    // The graphics fence, the buffer's and the released buffer's wait in the pool.
    EXPECT_EQ(3, GetGPUFencePool()->GetPendingCount());
    // Three fences wait in the pool but only one was inserted on the device.
    const std::vector<std::string> inserted = scope.device.CallsStartingWith("CreateGPUFence");
    ASSERT_EQ(1u, inserted.size());
    // The device's fence value is not known beforehand, so it is cut out of the recorded call,
    // from after the bracket to before the comma. In "CreateGPUFence(5, 1)" the prefix is 15
    // characters and the comma is at 16, which leaves the single character "5".
    const std::string fence = inserted[0].substr(std::strlen("CreateGPUFence("), inserted[0].find(',') - std::strlen("CreateGPUFence("));
    EXPECT_EQ("CreateGPUFence(" + fence + ", 1)", inserted[0]) << "after pixel processing";
    EXPECT_EQ(std::vector<std::string>{"WaitOnGPUFence(" + fence + ", 0)"}, scope.device.CallsStartingWith("WaitOnGPUFence"));

    // The device reports fences as passed only during this one ProcessPending. It is switched back
    // before the script polls, so a True below comes from what the pool has noted, not from asking
    // the device again.
    scope.device.gpuFencesPass = true;
    GetGPUFencePool()->ProcessPending();
    scope.device.gpuFencesPass = false;
    EXPECT_EQ(0, GetGPUFencePool()->GetPendingCount());

    // The fence made during this run is still pending while the older one reads as passed, so the
    // two are told apart.
    const Lines polled = {
        "graphics fence passed: True",
        "buffer fence passed: True",
        "next passed: False, old passed: True",
    };
    EXPECT_EQ(polled, Run("PollFences"));
    // The calls add up over both runs. The single wait is the one from CreateFences, and the
    // second create is the new fence made while polling.
    EXPECT_EQ(1u, scope.device.CallsStartingWith("WaitOnGPUFence").size()) << "a fence that moved on is not waited for";
    EXPECT_EQ(2u, scope.device.CallsStartingWith("CreateGPUFence").size());
}
