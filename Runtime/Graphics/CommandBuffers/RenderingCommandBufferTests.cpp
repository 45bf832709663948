/*
 * Checks a command buffer from both ends: the bytes and side lists that its Add calls leave
 * behind, and the work that Execute makes of them. Recording appends a kind word, a fixed record
 * and sometimes a tail of values. Execute later walks that stream against a pass state and a node
 * queue, and CleanupAfterExecute hands back the temporaries. The execution tests compare the text
 * calls kept by a recording device, the captured log and the property sheets. Global hooks, device
 * caps and the once-only log history are shared between tests, so fixtures and small scope structs
 * put them back or clear them.
 */
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Matrices are sixteen floats in column order: a translation sits in elements 12 to 14, as the
// view and mesh matrices further down show.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Reads one 32-bit word at a byte offset, not a word index. The copy through memcpy avoids reading
// an int through a byte pointer. The caller must keep offset + 4 within the stream, since nothing
// is checked here.
int32_t WordAt(const RenderingCommandBuffer& buffer, size_t offset)
{
    int32_t word = 0;
    std::memcpy(&word, buffer.GetStreamData() + offset, sizeof(word));
    return word;
}

// Owns the single reference that Create returns and gives it up at scope exit, so a failed ASSERT,
// which returns from the test early, still frees the buffer. It must not be copied, because both
// holders would then release the same reference.
struct BufferHolder
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    ~BufferHolder()
    {
        if (buffer != nullptr)
            buffer->Release();
    }
};
} // namespace

// Records one command of each listed kind into the same buffer, so every case starts at whatever
// offset the one before it left. The order of the table therefore matters: the case with three
// value bytes needs another case after it to show the padding.
TEST(CommandBufferRecording, NewBufferIsEmptyAndNamedAndEachKindAppendsItsAlignedRecord)
{
    BufferHolder holder;
    RenderingCommandBuffer& buffer = *holder.buffer;
    EXPECT_EQ(0u, buffer.GetSizeInBytes());
    EXPECT_STREQ("Unnamed command buffer", buffer.GetName().c_str());
    // The flag starts out set. A later test sees a compute parameter clear it, and another sees it
    // set again after Clear.
    EXPECT_TRUE(buffer.GetFlag());

    const TextureIdentifier none;
    const float color[4] = {1, 0, 0, 1};
    const float two[2] = {1, 1};
    const float zero[2] = {0, 0};
    // Three vectors of four floats, 48 bytes, for the compute array case.
    const float vectors[12] = {};
    const float floats[3] = {1, 2, 3};
    const uint8_t threeBytes[3] = {7, 8, 9};
    struct Case
    {
        const char* name;
        std::function<void()> record;
        int32_t kind;
        // Bytes from the kind word to the end of the command (kind, record, tail).
        size_t added;
    };
    // Sizes add up from the parts. A compute parameter has a 4-byte kind word and a 12-byte
    // record, so one float gives 4 + 12 + 4 = 20 and three vectors give 4 + 12 + 48 = 64. A global
    // float array has an 8-byte record, so three floats give 4 + 8 + 12 = 24. The case of three
    // bytes ends at 4 + 12 + 3 = 19, without rounding up.
    const Case cases[] = {
        {"SetGlobalFloat", [&] { buffer.AddSetGlobalFloat(5, 1.5f); }, kRenderCommandSetGlobalFloat, 12},
        {"SetComputeFloatParam", [&] { buffer.AddSetComputeValueParam(9, 5, floats, 1, 4); }, kRenderCommandSetComputeValueParam, 20},
        {"SetComputeVectorArrayParam of 3", [&] { buffer.AddSetComputeValueParam(9, 5, vectors, 3, 16); }, kRenderCommandSetComputeValueParam, 64},
        {"3 value bytes padded", [&] { buffer.AddSetComputeValueParam(9, 5, threeBytes, 3, 1); }, kRenderCommandSetComputeValueParam, 19},
        {"SetGlobalFloatArray of 3", [&] { buffer.AddSetGlobalArray(kRenderCommandSetGlobalFloatArray, 5, floats, 3); }, kRenderCommandSetGlobalFloatArray, 24},
        {"ClearRandomWriteTargets", [&] { buffer.AddClearRandomWriteTargets(); }, kRenderCommandClearRandomWriteTargets, 4},
        {"SetViewport", [&] { buffer.AddSetViewport(0, 0, 64, 32); }, kRenderCommandSetViewport, 20},
        {"SetRenderTarget", [&] { buffer.AddSetRenderTarget(none, 0, -1, 0); }, kRenderCommandSetRenderTarget, 28},
        {"SetRenderTargetMulti", [&] { buffer.AddSetRenderTargetMulti(&none, 1, none, 0, -1, 0); }, kRenderCommandSetRenderTargetMulti, 128},
        {"CopyTexture", [&] { buffer.AddCopyTexture(none, 0, 0, 0, 0, 4, 4, none, 0, 0, 0, 0, 1); }, kRenderCommandCopyTexture, 72},
        {"Blit", [&] { buffer.AddBlit(none, none, 0, -1, two, zero); }, kRenderCommandBlit, 52},
        {"ClearRenderTarget", [&] { buffer.AddClearRenderTarget(3, color, 1, 0); }, kRenderCommandClearRenderTarget, 32},
        {"GetTemporaryRT", [&] { buffer.AddGetTemporaryRT(5, 8, 8, 1, 1, 0, 0, 1, false, 0, false); }, kRenderCommandGetTemporaryRT, 64},
        {"ReleaseTemporaryRT", [&] { buffer.AddReleaseTemporaryRT(5); }, kRenderCommandReleaseTemporaryRT, 8},
        {"SetGlobalVector", [&] { buffer.AddSetGlobalVector(5, color); }, kRenderCommandSetGlobalVector, 24},
        {"SetGlobalMatrix", [&] { buffer.AddSetGlobalMatrix(5, kIdentity); }, kRenderCommandSetGlobalMatrix, 72},
        {"SetGlobalTexture", [&] { buffer.AddSetGlobalTexture(5, none); }, kRenderCommandSetGlobalTexture, 20},
        {"SetGlobalBuffer", [&] { buffer.AddSetGlobalBuffer(5, 3); }, kRenderCommandSetGlobalBuffer, 12},
        {"EnableShaderKeyword", [&] { buffer.AddSetShaderKeyword(26, true); }, kRenderCommandSetShaderKeyword, 12},
        {"SetViewMatrix", [&] { buffer.AddSetViewProjectionMatrices(kIdentity, nullptr); }, kRenderCommandSetViewProjectionMatrices, 136},
        {"SetGlobalDepthBias", [&] { buffer.AddSetGlobalDepthBias(1, 2); }, kRenderCommandSetGlobalDepthBias, 12},
        {"SetShadowSamplingMode", [&] { buffer.AddSetShadowSamplingMode(none, 1); }, kRenderCommandSetShadowSamplingMode, 20},
        {"GenerateMips", [&] { buffer.AddGenerateMips(4); }, kRenderCommandGenerateMips, 8},
        {"DrawRenderer", [&] { buffer.AddDrawRenderer(4, 6, 0, -1); }, kRenderCommandDrawRenderer, 16},
        {"DrawMesh", [&] { buffer.AddDrawMesh(4, kIdentity, 6, 0, -1, nullptr); }, kRenderCommandDrawMesh, 84},
        {"DrawProcedural", [&] { buffer.AddDrawProcedural(kIdentity, 6, 0, 0, 3, 1, nullptr); }, kRenderCommandDrawProcedural, 92},
        {"DrawMeshInstanced", [&] { buffer.AddDrawMeshInstanced(4, 0, 6, 0, kIdentity, 1, nullptr); }, kRenderCommandDrawMeshInstanced, 20},
    };
    // The 3 value bytes leave the stream unaligned: the next kind starts at the next multiple of 4.
    size_t padding = 0;
    for (const Case& c : cases)
    {
        const size_t before = buffer.GetSizeInBytes();
        // Rounds up to a multiple of 4. The first four cases end at 12, 32, 96 and 115, so the
        // fifth finds before = 115 and its kind word at 116.
        const size_t kindOffset = (before + 3) & ~size_t(3);
        c.record();
        // The padding belongs in front of a command and is not added behind a tail, so the size is
        // the aligned start plus the bytes of this command alone.
        EXPECT_EQ(kindOffset + c.added, buffer.GetSizeInBytes()) << c.name;
        EXPECT_EQ(c.kind, WordAt(buffer, kindOffset)) << c.name;
        // Stays 0 for a case that starts aligned; only the start at 116 after 115 adds to it.
        padding += kindOffset - before;
    }
    EXPECT_EQ(1u, padding) << "one byte of padding, after the 3-byte tail";
}

// Pins the stream word by word, so that a change of field order or of the byte count shows up even
// when the total size stays the same.
TEST(CommandBufferRecording, ExactBytesOfAFloatThenAComputeParameterAndAVectorArray)
{
    BufferHolder holder;
    RenderingCommandBuffer& buffer = *holder.buffer;
    buffer.AddSetGlobalFloat(7, 2.0f);
    // Three words: the kind, the name index and the float.
    ASSERT_EQ(12u, buffer.GetSizeInBytes());
    const float value = 3.0f;
    buffer.AddSetComputeValueParam(11, 13, &value, 1, 4);
    // 12 bytes so far, plus a kind word, a record of three words and one float: 12 + 4 + 12 + 4 =
    // 32.
    ASSERT_EQ(32u, buffer.GetSizeInBytes());
    const float vectors[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    buffer.AddSetComputeValueParam(11, 14, vectors, 3, 16);
    ASSERT_EQ(32u + 4 + 12 + 48, buffer.GetSizeInBytes());
    // Floats appear as their IEEE bit patterns: 0x40000000 is 2.0 and 0x40400000 is 3.0. The last
    // word of a compute record is the byte count of its tail, count times element size: 1 * 4 = 4
    // for the float and 3 * 16 = 48 for the vectors.
    const int32_t expected[] = {kRenderCommandSetGlobalFloat, 7, 0x40000000, kRenderCommandSetComputeValueParam, 11, 13, 4, 0x40400000,
        kRenderCommandSetComputeValueParam, 11, 14, 48};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(expected[i], WordAt(buffer, i * 4)) << "word " << i;
    // The twelve expected words cover bytes 0 to 47, so the vector tail begins at byte 48 and runs
    // to the end at 96.
    EXPECT_EQ(0, std::memcmp(buffer.GetStreamData() + 48, vectors, sizeof(vectors)));
    EXPECT_FALSE(buffer.GetFlag()) << "a compute parameter clears the flag";
}

// Counts that come from scripts are turned down before anything is appended. A refused call
// returns false, logs a message and leaves the stream and the slot list as they were.
TEST(CommandBufferRecording, ScriptCountsAreCheckedIn64BitsAndColourTargetsCappedAtEight)
{
    BufferHolder holder;
    RenderingCommandBuffer& buffer = *holder.buffer;
    LogTestCapture capture;
    const float one[16] = {};
    // 0x4000001 matrices are 2^32 + 64 bytes: in 32 bits they would wrap to 64 and record one matrix.
    EXPECT_FALSE(buffer.AddSetGlobalArray(kRenderCommandSetGlobalMatrixArray, 5, one, 0x4000001));
    // 0x40000001 vectors of 16 bytes are 2^34 + 16 bytes, which would wrap to 16 in 32 bits and
    // look like a single vector.
    EXPECT_FALSE(buffer.AddSetComputeValueParam(1, 5, one, 0x40000001, 16));
    // A negative count is refused in the same way, before it can turn into a huge unsigned size.
    EXPECT_FALSE(buffer.AddSetGlobalArray(kRenderCommandSetGlobalFloatArray, 5, one, -1));
    // Not even a kind word may remain: a kind without its full record would end a later execution
    // early.
    EXPECT_EQ(0u, buffer.GetSizeInBytes());

    // One more than the limit of eight, so the same array serves the refused call and the accepted
    // one.
    TextureIdentifier colors[9];
    EXPECT_FALSE(buffer.AddSetRenderTargetMulti(colors, 9, TextureIdentifier(), 0, -1, 0));
    EXPECT_EQ(0u, buffer.GetSizeInBytes());
    EXPECT_TRUE(buffer.GetRenderTextureSlots().empty()) << "a refused call takes no slots";
    EXPECT_TRUE(buffer.AddSetRenderTargetMulti(colors, 8, TextureIdentifier(), 0, -1, 0));
    // Eight colours and one depth target take a slot apiece, 8 + 1 = 9, although none of these
    // identifiers names a texture.
    EXPECT_EQ(9u, buffer.GetRenderTextureSlots().size());
    const std::vector<std::string> texts = capture.ListenedTexts();
    // One message for each of the four refused calls, in call order; the accepted call with eight
    // colours adds none.
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ("CommandBuffer: SetGlobalArray with 67108865 elements of 64 bytes is refused: the byte count does not fit", texts[0]);
    EXPECT_EQ("CommandBuffer: SetRenderTarget given 9 colour targets; 1 to 8 are supported", texts[3]);
}

// Fills the buffer with commands that hold things outside the stream, a property sheet and a
// fence, and checks that Clear lets go of them along with the bytes.
TEST(CommandBufferRecording, ClearKeepsTheNameAndCapacityAndReleasesSheetsAndFences)
{
    BufferHolder holder;
    RenderingCommandBuffer& buffer = *holder.buffer;
    buffer.SetName("Shadows");
    PropertySheet block(kMemRenderer);
    block.SetFloat(3, 1.0f);
    // The block goes in by pointer but is copied into a sheet that the buffer owns, so the caller
    // may change or destroy its block afterwards.
    buffer.AddDrawMesh(4, kIdentity, 6, 0, -1, &block);
    GpuFence* fence = GpuFence::Create(kMemRenderer);
    buffer.AddCreateGPUFence(fence, 0);
    buffer.AddDispatchCompute(2, 0, 1, 1, 1);
    ASSERT_EQ(1, buffer.GetPropertySheetCount());
    PropertySheet* sheet = buffer.GetPropertySheet(0);
    EXPECT_EQ(1, block.GetRefCount()) << "the buffer holds a copy, not the block";
    EXPECT_TRUE(sheet->HasProperty(3));
    // One reference from Create and one taken when the command was recorded.
    EXPECT_EQ(2, fence->GetRefCount());

    buffer.Clear();
    EXPECT_EQ(0u, buffer.GetSizeInBytes());
    EXPECT_STREQ("Shadows", buffer.GetName().c_str());
    EXPECT_EQ(0, buffer.GetPropertySheetCount());
    EXPECT_TRUE(buffer.GetDrawEntries().empty());
    EXPECT_TRUE(buffer.GetMaterialSlots().empty());
    // Back to the reference of the test itself. Without this drop in Clear, a buffer that is
    // recorded anew each frame would pile up fences.
    EXPECT_EQ(1, fence->GetRefCount());
    EXPECT_TRUE(buffer.GetFlag());
    fence->Release();
}

// A copy must be able to run after its source is gone, so it needs references of its own on every
// sheet and fence that the stream mentions by index or pointer.
TEST(CommandBufferRecording, ACopyHoldsItsOwnReferencesAndOutlivesItsSource)
{
    RenderingCommandBuffer* source = RenderingCommandBuffer::Create(kMemRenderer);
    source->SetName("Source");
    PropertySheet block(kMemRenderer);
    source->AddDrawMesh(4, kIdentity, 6, 0, -1, &block);
    GpuFence* fence = GpuFence::Create(kMemRenderer);
    source->AddWaitOnGPUFence(fence, 1);
    source->AddSetGlobalFloat(5, 2.0f);
    // The queue type is set on the source alone to show that the copy starts at 0 again instead of
    // taking it over.
    source->SetQueueType(1);

    RenderingCommandBuffer* copy = RenderingCommandBuffer::CopyFrom(kMemRenderer, *source);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_EQ(0, copy->GetQueueType());
    // The test, the source and the copy hold one reference each.
    EXPECT_EQ(3, fence->GetRefCount());
    PropertySheet* sheet = copy->GetPropertySheet(0);
    // Sheets are shared between the two buffers, not duplicated: one sheet with a reference from
    // each.
    EXPECT_EQ(2, sheet->GetRefCount());
    // The source's bytes are saved here because its stream is gone after the Release below, and
    // the comparison comes after that.
    const std::vector<uint8_t> bytes(source->GetStreamData(), source->GetStreamData() + source->GetSizeInBytes());
    source->Release();

    // Releasing the source freed only its own share: the sheet falls from 2 to 1 and the fence
    // from 3 to 2, so both still live for the copy.
    EXPECT_EQ(1, sheet->GetRefCount());
    EXPECT_EQ(2, fence->GetRefCount());
    EXPECT_STREQ("Source", copy->GetName().c_str());
    ASSERT_EQ(bytes.size(), copy->GetSizeInBytes());
    EXPECT_EQ(0, std::memcmp(bytes.data(), copy->GetStreamData(), bytes.size()));
    EXPECT_EQ(1u, copy->GetDrawEntries().size());
    copy->Release();
    EXPECT_EQ(1, fence->GetRefCount());
    fence->Release();
}

// The list of active temporaries exists only from Execute to CleanupAfterExecute. Outside that
// span the index lookup answers -1 and the texture lookup null, and each logs its own line.
TEST(CommandBufferRecording, TemporaryLookupsOutsideAnExecutionReportAndFindNothing)
{
    BufferHolder holder;
    holder.buffer->SetName("Post");
    LogTestCapture capture;
    FastPropertyName name("_CommandBufferTemp");
    EXPECT_EQ(-1, holder.buffer->FindTempRTIndex(name.index));
    EXPECT_EQ(nullptr, holder.buffer->FindTempRT(name.index));
    const std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_EQ(2u, texts.size());
    // The message turns the name index back into its text and adds the name of the buffer. The
    // second lookup reports itself as FindTempRTPair, so the two lines differ in that word.
    EXPECT_EQ("CommandBuffer Post FindTempRTIndex _CommandBufferTemp called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
        texts[0]);
    EXPECT_EQ("CommandBuffer Post FindTempRTPair _CommandBufferTemp called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)",
        texts[1]);
}

// Record sizes leave out the kind word. Records that hold pointers change size with the pointer
// width, so the full table is checked for the 32-bit layout alone.
TEST(CommandBufferRecording, PointerRecordsKeepTheir32BitSizes)
{
#if KAVRI_I386_LAYOUT
    // Pairs of kind number and record size in bytes.
    const int32_t expected[][2] = {{14, 12}, {34, 8}, {37, 8}, {40, 12}, {41, 40}, {42, 12}, {3, 88}, {5, 24}, {8, 16}, {9, 28}, {10, 12}};
    for (const auto& pair : expected)
        EXPECT_EQ(pair[1], GetRenderCommandRecordSize(pair[0])) << "kind " << pair[0];
#else
    EXPECT_EQ(int32_t(2 * sizeof(void*)), GetRenderCommandRecordSize(kRenderCommandIssuePluginEvent)) << "the host stores whole pointers";
#endif
    // The count is one past the last kind, so it and -1 are the two nearest values outside the
    // table. The answer -1 lets a reader of the stream tell an unknown kind from a record of size
    // 0.
    EXPECT_EQ(-1, GetRenderCommandRecordSize(kRenderCommandCount));
    EXPECT_EQ(-1, GetRenderCommandRecordSize(-1));
}

namespace
{
// Runs buffers against a recording device installed as both the device and the backend device. The
// buffer comes last in SetUp and goes first in TearDown, because the last release of a fence calls
// the device.
class CommandBufferExecution : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        CreateTempBufferManager();
        // Messages that are logged once are remembered across tests. Without this, a text already
        // reported by an earlier test would not appear here.
        ClearLogOnceHistory();
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffer->SetName("Test buffer");
    }
    void TearDown() override
    {
        // The device must still be installed at this point, since dropping the buffer can release
        // a fence on it.
        m_Buffer->Release();
        // Later suites count the pool's textures from a fresh pool.
        GetTempBufferManager().DestroyAll();
        // The pool goes while the device its textures were made on is still registered; the device
        // pointers are cleared after it.
        DestroyTempBufferManager();
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // Pairs each Execute with its cleanup, as a normal caller does. The null list makes the
    // temporaries the buffer's own, which the cleanup then returns. With flags at 0 the device
    // state is restored at the end, and with 1 it stays as the commands left it.
    void Run(int times, int32_t queueType = kComputeQueueGraphics, uint32_t flags = 0)
    {
        for (int i = 0; i < times; ++i)
        {
            m_Buffer->Execute(m_PassState, m_Queue, flags, nullptr, queueType, nullptr);
            m_Buffer->CleanupAfterExecute();
        }
    }
    // Counts logged calls by their leading text. A bare name matches the call with whatever
    // arguments, while a text such as "CreateColorRenderSurfacePlatform(16, 8" fixes the first two
    // and leaves the rest open. A call shorter than the prefix simply does not match.
    size_t CountCalls(const std::string& prefix) const
    {
        return size_t(std::count_if(m_Device.calls.begin(), m_Device.calls.end(),
            [&](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; }));
    }

    RecordingGfxDevice m_Device;
    RenderNodeQueue m_Queue{kMemRenderer};
    // Lives as long as the test, so globals and keywords set by one Run are still there in the
    // next unless a test clears them.
    ShaderPassContext m_PassState;
    RenderingCommandBuffer* m_Buffer = nullptr;
};

// The plugin callbacks are plain function pointers without a place for test state, so they write
// to these globals. A test resets the counter before it counts; the other values keep whatever the
// last callback stored.
int s_PluginEvents = 0;
int s_LastPluginEvent = -1;
void* s_LastPluginData = nullptr;
uint32_t s_LastBlitCommand = 0;
uint32_t s_LastTextureUpdateUserData = 0;
void CountPluginEvent(int32_t eventID)
{
    ++s_PluginEvents;
    s_LastPluginEvent = eventID;
}
void CountPluginEventWithData(int32_t eventID, void* data)
{
    ++s_PluginEvents;
    s_LastPluginEvent = eventID;
    s_LastPluginData = data;
}
void CountCustomBlit(uint32_t command, const GfxCustomBlitParams* params)
{
    ++s_PluginEvents;
    // Folds the command and both user values into one number, so a single check shows that all
    // three arrived: 100 + 20 + 3 = 123.
    s_LastBlitCommand = command + params->userData + params->userData2;
}
void CountTextureUpdate(int32_t, void* data)
{
    ++s_PluginEvents;
    // The parameters arrive as an untyped pointer; the second word of the block is where the
    // recorded user data is expected.
    s_LastTextureUpdateUserData = static_cast<GfxCustomTextureUpdateParams*>(data)->words[1];
}
} // namespace

// A buffer is often executed every frame, so a fault in it must not fill the log. Each case runs
// three times and may leave one message at most.
TEST_F(CommandBufferExecution, RepeatingFaultsAreReportedOnceOverThreeExecutions)
{
    FastPropertyName missing("_MissingTemp");
    // An identifier carries a type, a name index and an instance id, in that order. Type none with
    // a name index asks for a temporary by name; this name was registered but no temporary was
    // made under it.
    const TextureIdentifier byName{kBuiltinRTNone, missing.index, 0};
    const TextureIdentifier builtin5{5, -1, 0};
    const TextureIdentifier builtin25{25, -1, 0};
    const TextureIdentifier builtinMinus7{-7, -1, 0};
    struct Case
    {
        const char* name;
        std::function<void(RenderingCommandBuffer&)> record;
        // The value 1 asks for async compute, where commands that are not compute work are
        // refused.
        int32_t queueType;
        std::string message;
        // Each case runs three times; a message of "" means none at all.
    };
    // A message names the refused kind and the one run before it, with 43 printed when there was
    // none: kind 50 gives 43 as the first command and 22 after a SetGlobalFloat. A viewport kind
    // with no record behind it counts as unknown too, because its 16 bytes would lie past the end
    // of the stream. In async compute a dispatch and a compute value pass, while a draw is refused
    // even after a valid dispatch.
    const Case cases[] = {
        {"kind 50 first", [](RenderingCommandBuffer& b) { b.AppendRawCommand(50, nullptr, 0); }, kComputeQueueGraphics,
            "Unknown RenderingCommandBuffer command: 50 (previous command: 43) in Test buffer"},
        {"kind 50 after a float",
            [](RenderingCommandBuffer& b) {
                b.AddSetGlobalFloat(5, 1);
                b.AppendRawCommand(50, nullptr, 0);
                // Recorded behind the unknown kind, so it must not turn up as the previous command
                // in the message.
                b.AddSetViewport(0, 0, 8, 8);
            },
            kComputeQueueGraphics, "Unknown RenderingCommandBuffer command: 50 (previous command: 22) in Test buffer"},
        {"a record cut short", [](RenderingCommandBuffer& b) { b.AppendRawCommand(kRenderCommandSetViewport, nullptr, 0); }, kComputeQueueGraphics,
            "Unknown RenderingCommandBuffer command: 16 (previous command: 43) in Test buffer"},
        {"missing temporary", [&](RenderingCommandBuffer& b) { b.AddSetRenderTarget(byName, 0, -1, 0); }, kComputeQueueGraphics,
            "CommandBuffer: temporary render texture _MissingTemp not found while executing Test buffer (SetRenderTarget)"},
        {"missing built-in", [&](RenderingCommandBuffer& b) { b.AddSetGlobalTexture(5, builtin5); }, kComputeQueueGraphics,
            "CommandBuffer: built-in render texture type 5 not found while executing Test buffer (SetGlobalTexture)"},
        {"built-in past the table", [&](RenderingCommandBuffer& b) { b.AddSetRenderTarget(builtin25, 0, -1, 0); }, kComputeQueueGraphics,
            "CommandBuffer: built-in render texture type 25 not found while executing Test buffer (SetRenderTarget)"},
        {"negative type by name", [&](RenderingCommandBuffer& b) { b.AddSetRenderTarget(builtinMinus7, 0, -1, 0); }, kComputeQueueGraphics, ""},
        {"camera target is the back buffer", [](RenderingCommandBuffer& b) { b.AddSetRenderTarget(TextureIdentifier{2, -1, 0}, 0, -1, 0); },
            kComputeQueueGraphics, ""},
        {"async viewport", [](RenderingCommandBuffer& b) { b.AddSetViewport(0, 0, 8, 8); }, 1,
            "Command buffer Test buffer contains at least one command (command type: 16) that is not suitable to be executed in async compute: (previous command: 43)"},
        {"async dispatches only",
            [](RenderingCommandBuffer& b) {
                b.AddDispatchCompute(0, 0, 1, 1, 1);
                b.AddSetComputeValueParam(0, 3, nullptr, 1, 4);
            },
            1, ""},
        {"async draw after dispatch",
            [](RenderingCommandBuffer& b) {
                b.AddDispatchCompute(0, 0, 1, 1, 1);
                b.AddDrawMesh(0, kIdentity, 0, 0, -1, nullptr);
            },
            1, "Command buffer Test buffer contains at least one command (command type: 1) that is not suitable to be executed in async compute: (previous command: 9)"},
    };
    for (const Case& c : cases)
    {
        m_Buffer->Clear();
        // Cleared for each case so that the text of an earlier case cannot keep this one quiet.
        // The buffer's name survives the Clear above, which is why the messages can still say
        // "Test buffer".
        ClearLogOnceHistory();
        c.record(*m_Buffer);
        LogTestCapture capture;
        // The second and third executions meet the same fault, and the checks below expect nothing
        // more from them.
        Run(3, c.queueType);
        const std::vector<std::string> texts = capture.ListenedTexts();
        if (c.message.empty())
        {
            EXPECT_TRUE(texts.empty()) << c.name << ": " << (texts.empty() ? "" : texts[0]);
            continue;
        }
        // More than one text would mean the fault is repeated on each execution; none would mean
        // it went unnoticed.
        ASSERT_EQ(1u, texts.size()) << c.name;
        EXPECT_EQ(c.message, texts[0]) << c.name;
    }
}

// The length of an unknown command cannot be known, so the walk has to stop there. The restoring
// step after the walk must still run, or the depth bias of this buffer would leak into whatever is
// drawn next.
TEST_F(CommandBufferExecution, UnknownKindEndsTheLoopButTheStateIsStillRestored)
{
    m_Buffer->AddSetGlobalDepthBias(4, 5);
    m_Buffer->AppendRawCommand(50, nullptr, 0);
    m_Buffer->AddSetViewport(1, 2, 3, 4);
    // Drops the calls made while setting up, so that the counts below belong to the execution.
    m_Device.ClearLog();
    LogTestCapture capture;
    Run(1);
    EXPECT_EQ(0u, CountCalls("SetViewport")) << "nothing after the unknown kind runs";
    // One call from the recorded command with 4 and 5, and one from the restore, which goes back
    // to 0 and 0.
    ASSERT_EQ(2u, CountCalls("SetGlobalDepthBias"));
    float bias = -1, slope = -1;
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
}

// Splits what a buffer changes into two groups. Depth bias, matrices and the override byte go back
// to their old values unless flag 1 is given; global properties and keywords stay in both cases.
TEST_F(CommandBufferExecution, StateIsRestoredUnlessAskedNotTo)
{
    Matrix4x4f projection;
    projection.SetIdentity();
    // A view that moves by 5, 6 and 7, and below it a projection with a scale of 2. Both differ
    // from the identity that the device starts with, so a missing restore would be seen.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const float projectionValues[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_Buffer->AddSetGlobalDepthBias(1, 2);
    m_Buffer->AddSetViewProjectionMatrices(view, projectionValues);
    m_Buffer->AddSetShaderKeyword(40, true);
    m_Buffer->AddSetGlobalFloat(77, 3.5f);
    m_PassState.overrideByte = 0;
    // The same identity serves as projection and view: these are the camera matrices that the
    // first execution has to bring back.
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewMatrix(projection);

    Run(1);
    float bias = -1, slope = -1;
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_TRUE(m_Device.GetViewMatrix().IsIdentity());
    EXPECT_TRUE(m_Device.GetProjectionMatrix().IsIdentity());
    EXPECT_EQ(0, m_PassState.overrideByte);
    // Globals and keywords are what a buffer is for: they stay.
    EXPECT_TRUE(m_PassState.keywords.IsEnabled(40));
    EXPECT_TRUE(m_PassState.properties.HasProperty(77));

    // The same commands with flag 1. The first run restored everything, so this one starts from
    // the same state and the values found afterwards can come only from the commands.
    Run(1, kComputeQueueGraphics, 1);
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(1.0f, bias);
    EXPECT_EQ(2.0f, slope);
    // Element 0 of the recorded projection, which shows that the matrices too were left in place.
    EXPECT_EQ(2.0f, m_Device.GetProjectionMatrix().Get(0, 0));
    EXPECT_EQ(1, m_PassState.overrideByte) << "flag 1 leaves the command buffer state";
}

// Clip planes are derived from the view and projection, so they go stale whenever a matrix changes
// without a recalculation. Both moments are checked: after a projection set by a command and after
// the restore at the end.
TEST_F(CommandBufferExecution, ClipPlanesFollowTheMatricesSetByTheBufferAndThoseRestoredAfterIt)
{
    // The clip planes of the device's matrices, worked out afresh.
    auto planesMatchTheMatrices = [this] {
        // A reference, not a copy: the update below writes through to the same values, so the
        // planes must be saved in seen first.
        BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        Vector4f seen[6];
        for (int i = 0; i < 6; ++i)
            seen[i] = values.vectors[kShaderVecCameraWorldClipPlanes0 + i];
        // Recalculates from the current matrices. If the execution had already done so, the result
        // is the same bit for bit. The call also leaves the planes up to date, whatever it found.
        UpdateDeviceFrustumPlanes(m_Device);
        for (int i = 0; i < 6; ++i)
            if (std::memcmp(&seen[i], &values.vectors[kShaderVecCameraWorldClipPlanes0 + i], sizeof(Vector4f)) != 0)
                return false;
        return true;
    };
    const float projection[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, -0.1f, 0, 0, 0, -1, 1};
    // A null view records the projection alone, so the device keeps its own view and the planes
    // must come from the mix of the two.
    m_Buffer->AddSetViewProjectionMatrices(nullptr, projection);
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, -4, 1};
    m_Device.SetViewMatrix(Matrix4x4f(view));
    m_Device.SetProjectionMatrix(Matrix4x4f::identity);
    // Starts with planes that fit the identity projection, so they are wrong for the recorded one
    // until the execution updates them.
    UpdateDeviceFrustumPlanes(m_Device);

    Run(1, kComputeQueueGraphics, 1);
    EXPECT_EQ(0.5f, m_Device.GetProjectionMatrix().Get(0, 0));
    EXPECT_TRUE(planesMatchTheMatrices()) << "after a projection set by the buffer";

    // The planes are left stale here: only the restore at the end brings them up to date.
    m_Device.SetProjectionMatrix(Matrix4x4f::identity);
    // Here the buffer sets its projection and the restore takes it back to the identity, so the
    // planes have to be worked out again after the last matrix change, not just after the command.
    Run(1);
    EXPECT_TRUE(m_Device.GetProjectionMatrix().IsIdentity());
    EXPECT_TRUE(planesMatchTheMatrices()) << "after the camera's matrices came back";
}

// Runs each plugin command with a callback and with null. A null callback must be skipped before
// the device is told about a plugin call, so both the callback count and the device count have to
// be 0.
TEST_F(CommandBufferExecution, PluginCallbacksRunOnlyThroughTheDeviceAndNeverWhenNull)
{
    const TextureIdentifier none;
    int data = 0;
    struct Case
    {
        const char* name;
        std::function<void(RenderingCommandBuffer&, bool withCallback)> record;
        // The device call expected next to the callback. Null means that this case is judged by
        // the callback count alone.
        const char* deviceCall;
    };
    const Case cases[] = {
        {"IssuePluginEvent", [](RenderingCommandBuffer& b, bool on) { b.AddIssuePluginEvent(on ? CountPluginEvent : nullptr, 17); }, "BeforePluginCall"},
        {"IssuePluginEventAndData",
            [&](RenderingCommandBuffer& b, bool on) { b.AddIssuePluginEventAndData(on ? CountPluginEventWithData : nullptr, 18, &data); }, nullptr},
        {"IssuePluginCustomBlit",
            [&](RenderingCommandBuffer& b, bool on) { b.AddIssuePluginCustomBlit(on ? CountCustomBlit : nullptr, 100, none, none, 20, 3); },
            "BeforePluginCall"},
        {"IssuePluginCustomTextureUpdate",
            [](RenderingCommandBuffer& b, bool on) { b.AddIssuePluginCustomTextureUpdate(on ? CountTextureUpdate : nullptr, 9, 44); },
            "IssuePluginCustomTextureUpdate(44, 9)"},
    };
    for (const Case& c : cases)
    {
        for (bool on : {false, true})
        {
            m_Buffer->Clear();
            c.record(*m_Buffer, on);
            m_Device.ClearLog();
            // Reset for each half of a case, since the callbacks of the case before have already
            // counted.
            s_PluginEvents = 0;
            // Two executions, so that a callback lost after the first one would show: 2 calls with
            // a callback and 0 without.
            Run(2);
            EXPECT_EQ(on ? 2 : 0, s_PluginEvents) << c.name << (on ? "" : " (null)");
            if (c.deviceCall != nullptr)
                EXPECT_EQ(on ? 2u : 0u, CountCalls(c.deviceCall)) << c.name;
        }
    }
    // The two later cases do not write the event number or the data pointer, so both still hold
    // what the event with data stored: 18 and the address of the local.
    EXPECT_EQ(18, s_LastPluginEvent);
    EXPECT_EQ(&data, s_LastPluginData);
    EXPECT_EQ(123u, s_LastBlitCommand);
    EXPECT_EQ(44u, s_LastTextureUpdateUserData);
}

// Cleanup returns temporaries but must leave the fences alone: the stream still refers to them,
// and the same buffer may run again.
TEST_F(CommandBufferExecution, FencesSurviveCleanupSoASecondExecutionIsSafe)
{
    GpuFence* fence = GpuFence::Create(kMemRenderer);
    // Kept aside because the fence object is gone by the time its release is checked.
    const uint32_t id = fence->GetDeviceFence();
    m_Buffer->AddCreateGPUFence(fence, 2);
    m_Buffer->AddWaitOnGPUFence(fence, 1);
    fence->Release();
    // The two recorded commands took one reference each, so the count is still 2 after the test
    // gave up its own.
    ASSERT_EQ(2, fence->GetRefCount()) << "only the buffer holds it now";
    m_Device.ClearLog();
    Run(3);
    EXPECT_EQ(2, fence->GetRefCount());
    // One create and one wait for each of the three executions, with the 2 and the 1 that were
    // recorded.
    EXPECT_EQ(3u, CountCalls("CreateGPUFence(" + std::to_string(id) + ", 2)"));
    EXPECT_EQ(3u, CountCalls("WaitOnGPUFence(" + std::to_string(id) + ", 1)"));
    EXPECT_EQ(0u, CountCalls("ReleaseGPUFence"));
    // Drops both command references. The second drop is the last one, and it releases the device
    // fence exactly once.
    m_Buffer->Clear();
    EXPECT_EQ(1u, CountCalls("ReleaseGPUFence(" + std::to_string(id) + ")"));
}

// Follows a temporary through its life: made by a command, found by name for the commands after
// it, visible until the cleanup and then back in the pool.
TEST_F(CommandBufferExecution, TemporaryTexturesByNameAreMadeBoundAndReturnedEachExecution)
{
    FastPropertyName name("_CommandBufferTarget");
    const TextureIdentifier byName{kBuiltinRTNone, name.index, 0};
    m_Buffer->AddGetTemporaryRT(name.index, 16, 8, 1, 0, 0, 0, 1, false, 0, false);
    m_Buffer->AddSetRenderTarget(byName, 0, -1, 0);
    m_Buffer->AddSetGlobalTexture(91, byName);
    TempBufferManager& pool = GetTempBufferManager();
    // Checks are made against this starting count instead of 0, so they hold whatever the pool
    // already has in use.
    const size_t inUse = pool.GetInUseCount();
    LogTestCapture capture;
    m_Device.ClearLog();
    // Execute and cleanup are called separately here, unlike in Run, because the list of
    // temporaries exists only between the two.
    for (int i = 0; i < 2; ++i)
    {
        m_Buffer->Execute(m_PassState, m_Queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        ASSERT_NE(nullptr, m_Buffer->GetActiveTempRTs());
        ASSERT_EQ(1u, m_Buffer->GetOwnTempRTs().size());
        EXPECT_EQ(inUse + 1, pool.GetInUseCount());
        // The lookup by name gives the very texture held in the buffer's own list.
        EXPECT_EQ(m_Buffer->GetOwnTempRTs()[0].texture, m_Buffer->FindTempRT(name.index));
        m_Buffer->CleanupAfterExecute();
        EXPECT_EQ(nullptr, m_Buffer->GetActiveTempRTs());
        EXPECT_EQ(inUse, pool.GetInUseCount()) << "the cleanup returns the buffer's own temporaries";
    }
    EXPECT_TRUE(capture.ListenedTexts().empty()) << capture.ListenedTexts()[0];
    // Making a temporary also binds it as a global texture under its own name, without a separate
    // command; 91 is the binding that was recorded explicitly.
    EXPECT_TRUE(m_PassState.properties.HasProperty(name.index));
    EXPECT_TRUE(m_PassState.properties.HasProperty(91));
    // Made once (the second execution gets the pooled texture back), bound as a 16 x 8 target,
    // then the saved back buffer put back.
    EXPECT_EQ(1u, CountCalls("CreateColorRenderSurfacePlatform(16, 8"));
    // Two executions bring the back buffer back at least once each; other binds of it may add to
    // the count.
    EXPECT_GE(CountCalls("SetRenderTargetsNative(1, 0, -1, 0)"), 2u);

    // A caller's list receives the temporaries and keeps them.
    m_Buffer->Clear();
    m_Buffer->AddGetTemporaryRT(name.index, 16, 8, 1, 0, 0, 0, 1, false, 0, false);
    m_Buffer->AddReleaseTemporaryRT(name.index);
    // The same name again, after its release, with another size. The release removed the first
    // entry, so the new texture does not clash with it and the list ends with one.
    m_Buffer->AddGetTemporaryRT(name.index, 4, 4, 0, 0, 0, 0, 1, false, 0, false);
    TempRTList callerList(kMemRenderer);
    // Given a caller's list, the execution puts its temporaries there instead of in the buffer's
    // own.
    m_Buffer->Execute(m_PassState, m_Queue, 0, &callerList, kComputeQueueGraphics, nullptr);
    m_Buffer->CleanupAfterExecute();
    ASSERT_EQ(1u, callerList.size()) << "the release took the first one back";
    // The cleanup did not return the texture, since it belongs to the caller now. Returning it to
    // the pool is the caller's duty, done on the next line.
    EXPECT_EQ(inUse + 1, pool.GetInUseCount());
    pool.ReleaseTempBuffer(callerList[0].texture);
}

// Covers two ends of the execution path: a buffer with nothing in it returns before any set-up,
// and buffers attached to a camera event are run and cleaned up by the event code.
TEST_F(CommandBufferExecution, EmptyBufferChangesNothingAndEventsRunThroughTheInstalledExecution)
{
    m_Device.ClearLog();
    TempRTList callerList(kMemRenderer);
    m_Buffer->Execute(m_PassState, m_Queue, 0, &callerList, kComputeQueueGraphics, nullptr);
    EXPECT_EQ(nullptr, m_Buffer->GetActiveTempRTs()) << "an empty buffer sets nothing up";
    EXPECT_TRUE(m_Device.calls.empty());

    // Installed at start-up; other tests may have replaced it.
    InstallCommandBufferEventExecution();
    RenderEventCommandBuffers events(kMemRenderer);
    m_Buffer->AddSetViewport(0, 0, 32, 16);
    // The last argument is a mask that ExecuteEvent compares with its own; both are 1 here, so the
    // buffer is chosen.
    events.AddCommandBuffer(kCameraEventAfterSkybox, m_Buffer, 1);
    events.ExecuteEvent(kCameraEventAfterSkybox, 1, m_PassState, &m_Queue, 0);
    events.ExecuteEvent(kCameraEventAfterSkybox, 1, m_PassState, &m_Queue, 0);
    EXPECT_EQ(2u, CountCalls("SetViewport(0, 0, 32, 16)"));
    EXPECT_EQ(nullptr, m_Buffer->GetActiveTempRTs()) << "each event execution is cleaned up";
    // The null queue must not stop the event, so the count rises from 2 to 3.
    events.ExecuteEvent(kCameraEventAfterSkybox, 1, m_PassState, nullptr, 0);
    EXPECT_EQ(3u, CountCalls("SetViewport(0, 0, 32, 16)")) << "an event without a node queue still runs its buffers";

    // The list holds its own reference: a buffer released by its script still runs until the
    // list is emptied, which frees it.
    RenderingCommandBuffer* scripted = RenderingCommandBuffer::Create(kMemRenderer);
    scripted->AddSetViewport(0, 0, 7, 7);
    events.AddCommandBuffer(kCameraEventAfterSkybox, scripted, 1);
    // One reference from Create and one from the event list. Releasing the first leaves the buffer
    // alive for the execution that follows.
    EXPECT_EQ(2, scripted->GetRefCount());
    EXPECT_EQ(2, events.GetCommandBufferCount());
    scripted->Release();
    // Runs both attached buffers; the 7 by 7 viewport tells the second one apart from the first.
    events.ExecuteEvent(kCameraEventAfterSkybox, 1, m_PassState, &m_Queue, 0);
    EXPECT_EQ(1u, CountCalls("SetViewport(0, 0, 7, 7)"));
    // The fixture and the list hold one reference each, and running the buffer four times has not
    // changed that.
    EXPECT_EQ(2, m_Buffer->GetRefCount());
    // Frees the scripted buffer, whose last reference was the list's, so the pointer must not be
    // used after this. The fixture's buffer falls back to 1.
    events.ClearAll();
    EXPECT_EQ(1, m_Buffer->GetRefCount());
    EXPECT_EQ(0, events.GetCommandBufferCount());
}

// A light record keeps one reference on each buffer of its six events; the copy a light makes
// while a job holds its record keeps them too, and each record's last release lets them go.
TEST_F(CommandBufferExecution, ALightRecordHoldsItsBuffersAndItsCopyTakesThemOver)
{
    InstallCommandBufferEventExecution();
    SharedLightData* record = SharedLightData::Create(kMemRenderer);
    record->Reset();
    m_Buffer->AddSetViewport(0, 0, 8, 8);
    // The highest valid event index, with mask 2. The calls after it try the index just past the
    // end, a negative index and a null buffer.
    EXPECT_TRUE(record->AddCommandBuffer(kLightEventCount - 1, m_Buffer, 2));
    EXPECT_FALSE(record->AddCommandBuffer(kLightEventCount, m_Buffer, 2)) << "lights have six events";
    EXPECT_FALSE(record->AddCommandBuffer(-1, m_Buffer, 2));
    EXPECT_FALSE(record->AddCommandBuffer(0, nullptr, 2));
    // The fixture and the record. The refused calls took no reference, or the count would be
    // higher.
    EXPECT_EQ(2, m_Buffer->GetRefCount());
    ASSERT_NE(nullptr, record->GetCommandBuffers());
    EXPECT_EQ(1, record->GetCommandBuffers()->GetCommandBufferCount());

    // The copy (the record of the light about to write) takes the attached buffer over with the
    // record's reference; the record goes on with a copy of equal content.
    SharedLightData* copy = SharedLightData::Clone(*record);
    // Still 2: the reference moved from the record to the copy instead of being added to. The
    // record now has a buffer of its own with the same commands, so a job that reads the record is
    // not affected by what the light writes.
    EXPECT_EQ(2, m_Buffer->GetRefCount());
    const dynamic_array<RenderingCommandBuffer*> taken = copy->GetCommandBuffers()->GetCommandBuffers(kLightEventCount - 1, kMemTempAlloc);
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ(m_Buffer, taken[0]);
    const dynamic_array<RenderingCommandBuffer*> kept = record->GetCommandBuffers()->GetCommandBuffers(kLightEventCount - 1, kMemTempAlloc);
    ASSERT_EQ(1u, kept.size());
    EXPECT_NE(m_Buffer, kept[0]);
    // Cleared before each execution, so every count below stands for a single ExecuteEvent call.
    m_Device.ClearLog();
    record->GetCommandBuffers()->ExecuteEvent(kLightEventCount - 1, 2, m_PassState, nullptr, 0);
    EXPECT_EQ(1u, CountCalls("SetViewport(0, 0, 8, 8)")) << "the record's copy draws the same";
    m_Device.ClearLog();
    // The buffer was added with mask 2 and is asked for with 1. The two share no bit, so it is
    // passed over.
    copy->GetCommandBuffers()->ExecuteEvent(kLightEventCount - 1, 1, m_PassState, nullptr, 0);
    EXPECT_EQ(0u, CountCalls("SetViewport(0, 0, 8, 8)")) << "the flag word selects the buffers of a mask";
    copy->GetCommandBuffers()->ExecuteEvent(kLightEventCount - 1, 2, m_PassState, nullptr, 0);
    EXPECT_EQ(1u, CountCalls("SetViewport(0, 0, 8, 8)"));
    copy->Release();
    // The copy held the reference that it took over, so its last release leaves the fixture's
    // alone.
    EXPECT_EQ(1, m_Buffer->GetRefCount());
    record->ClearCommandBuffers();
    // Clearing the record drops its own duplicate, which is a different object, so the count of
    // the original does not move.
    EXPECT_EQ(1, m_Buffer->GetRefCount());
    EXPECT_EQ(nullptr, record->GetCommandBuffers());
    // A record that was cleared has no list at all, and adding a buffer makes one again.
    EXPECT_TRUE(record->AddCommandBuffer(0, m_Buffer, 1));
    record->Release();
    EXPECT_EQ(1, m_Buffer->GetRefCount()) << "the last release drops the record's buffers";
}

// Three draws in one buffer: one with a pass that the shader does not have, one valid, and one
// without a material. The first and last are skipped, and neither may stop the valid draw between
// them or after them.
TEST(CommandBufferDraws, AnInvalidPassIsReportedOncePerTextAndDrawsNothing)
{
    TestShaders shaders;
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"P0"}};
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/OnePass", recipe), "OnePass");
    // The cast relies on the shader support object above having installed a recording device as
    // the current one.
    RecordingGfxDevice& device = *static_cast<RecordingGfxDevice*>(GetGfxDevice());
    // The two-instance draw needs a device with instancing.
    struct InstancingCaps
    {
        // Member initialisers run before the constructor body, so this holds the caps from before
        // the instancing bit was added.
        uint32_t saved = GetGraphicsCaps().shaderCaps;
        InstancingCaps() { GetGraphicsCaps().shaderCaps |= kShaderRequireInstancing; }
        ~InstancingCaps() { GetGraphicsCaps().shaderCaps = saved; }
    } instancing;
    ClearLogOnceHistory();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // The shader has a single pass, number 0, so pass 5 is out of range.
    buffer->AddDrawProcedural(kIdentity, material->GetInstanceID(), 5, 0, 3, 1, nullptr);
    buffer->AddDrawProcedural(kIdentity, material->GetInstanceID(), 0, 0, 6, 2, nullptr);
    // Pass 7 would be out of range as well, but the missing material is noticed first and the draw
    // is dropped without a message.
    buffer->AddDrawProcedural(kIdentity, 0, 7, 0, 3, 1, nullptr);
    RenderNodeQueue queue(kMemRenderer);
    ShaderPassContext passState;
    LogTestCapture capture;
    device.ClearLog();
    for (int i = 0; i < 3; ++i)
    {
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
    }
    const std::vector<std::string> texts = capture.ListenedTexts();
    // Three executions meet the bad pass three times, and the text is logged once.
    ASSERT_EQ(1u, texts.size()) << "a draw without a material is skipped silently";
    EXPECT_EQ("RenderingCommandBuffer: invalid pass index 5 in DrawProcedural", texts[0]);
    const size_t draws = size_t(std::count(device.calls.begin(), device.calls.end(), std::string("DrawProcedural(0, 6, 2)")));
    const size_t invalidDraws = size_t(std::count(device.calls.begin(), device.calls.end(), std::string("DrawProcedural(0, 3, 1)")));
    // The valid draw runs in each of the three executions, while the draw of 3 vertices with the
    // bad pass does not reach the device.
    EXPECT_EQ(3u, draws);
    EXPECT_EQ(0u, invalidDraws);
    // Executions without their cleanup in between give back what the skipped cleanup would have.
    buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    // The second Execute finds references still held from the first and lets them go before it
    // takes new ones, so the single cleanup below is enough.
    buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    buffer->CleanupAfterExecute();
    buffer->Release();
    ASSERT_NE(nullptr, material->PeekStateBlock());
    // What remains is the material's own reference. A higher count would mean that an execution
    // kept the state block beyond its cleanup.
    EXPECT_EQ(1, material->PeekStateBlock()->GetRefCount()) << "the executions gave their state block references back";
}

// A refusal for lack of device support is logged on every execution, unlike the faults that are
// logged once, and it does not end the buffer: the plain draw between the refused ones still runs.
TEST(CommandBufferDraws, ProceduralDrawsAreRefusedWithoutTheSupportTheyNeedEveryExecution)
{
    TestShaders shaders;
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"P0"}};
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/Procedural", recipe), "Procedural");
    RecordingGfxDevice& device = *static_cast<RecordingGfxDevice*>(GetGfxDevice());
    // Takes the instancing bit away for the length of the test and puts the old caps back at scope
    // exit, also after a failed ASSERT.
    struct NoInstancing
    {
        uint32_t saved = GetGraphicsCaps().shaderCaps;
        NoInstancing() { GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderRequireInstancing); }
        ~NoInstancing() { GetGraphicsCaps().shaderCaps = saved; }
    } noInstancing;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // Two instances need instancing and are refused. The next command has one instance and needs
    // no such support, so it is drawn.
    buffer->AddDrawProcedural(kIdentity, material->GetInstanceID(), 0, 0, 6, 2, nullptr);
    buffer->AddDrawProcedural(kIdentity, material->GetInstanceID(), 0, 0, 6, 1, nullptr);
    buffer->AddDrawProceduralIndirect(kIdentity, material->GetInstanceID(), 0, 0, nullptr, 0, nullptr);
    RenderNodeQueue queue(kMemRenderer);
    ShaderPassContext passState;
    LogTestCapture capture;
    device.ClearLog();
    for (int i = 0; i < 2; ++i)
    {
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
    }
    const std::vector<std::string> once = {"Can't do instanced Graphics.DrawProcedural", "Can't do indirect Graphics.DrawProcedural"};
    std::vector<std::string> expected = once;
    // The same two lines twice, in command order, because there are two executions and no
    // once-only filter on these texts.
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(expected, capture.ListenedTexts());
    EXPECT_EQ((std::vector<std::string>{"DrawProcedural(0, 6, 1)", "DrawProcedural(0, 6, 1)"}), device.CallsStartingWith("DrawProcedural"));
    buffer->Release();
}

// The path taken by a script call has no pass state, queue object or cleanup from the caller, so
// the function has to provide all three itself.
TEST_F(CommandBufferExecution, ScriptExecutionUsesTheGlobalPassStateAndCleansUp)
{
    FastPropertyName value("_CommandBufferScriptValue");
    FastPropertyName temporary("_CommandBufferScriptTemp");
    m_Buffer->AddSetGlobalFloat(value.index, 4.0f);
    m_Buffer->AddGetTemporaryRT(temporary.index, 8, 8, 0, 0, 0, 0, 1, false, 0, false);
    // Taken before the call, so that a temporary left in use afterwards would be seen.
    const size_t inUse = GetTempBufferManager().GetInUseCount();
    m_Device.ClearLog();
    ExecuteCommandBufferFromScript(*m_Buffer, 2);
    // This pass state is shared by the whole program and keeps the value after the test, which is
    // why the property has a name used nowhere else here.
    const ShaderPassContext& global = GetDefaultPassContext();
    ASSERT_TRUE(global.properties.HasProperty(value.index));
    // FindEntry is used without checking for a negative result because the ASSERT above has
    // already shown that the property exists.
    EXPECT_EQ(4.0f, global.properties.GetFloatAt(global.properties.FindEntry(value.index, kPropertyKindFloat)));
    EXPECT_EQ(nullptr, m_Buffer->GetActiveTempRTs());
    EXPECT_EQ(inUse, GetTempBufferManager().GetInUseCount());
    // Queue 2 is the one passed in, and 3 is the graphics queue that must be current again, so
    // that later work does not land on the caller's queue.
    const std::vector<std::string> queues = {"SetComputeQueue(2)", "SetComputeQueue(3)"};
    std::vector<std::string> seen;
    // Other calls are left out, while the order of the queue changes is kept.
    for (const std::string& call : m_Device.calls)
        if (call.rfind("SetComputeQueue", 0) == 0)
            seen.push_back(call);
    EXPECT_EQ(queues, seen) << "the caller's queue, then the graphics queue again";
}

namespace
{
std::vector<std::string> s_NodeDraws;
// Stands in for the drawing of a node. The index shows which draw entry the node came from and the
// sub-mesh is the final one, after the limit and the offset have been applied.
void RecordNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t subMesh)
{
    s_NodeDraws.push_back("node " + std::to_string(nodeIndex) + " sub-mesh " + std::to_string(subMesh));
}

// A renderer whose node starts at sub-mesh 2 of three and records its draws.
class NodeRenderer : public TestRenderer
{
public:
    explicit NodeRenderer(MemLabel label) : TestRenderer(label) {}
    // Fills the slot that the request points to and returns its index to say that the node was
    // added. A real renderer would describe its geometry here; this one gives a range of
    // sub-meshes 2 to 4 and the recording callback.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
        node.worldMatrix.SetIdentity();
        node.firstSubMesh = 2;
        node.subMeshCount = 3;
        node.callbacks.draw = RecordNodeDraw;
        return request.nodeIndex;
    }
};
} // namespace

// A renderer is recorded by instance id and looked up when the buffer runs, so one that was
// destroyed in between is skipped in silence. The node queue gets its nodes from the renderers
// first and the draws then use them.
TEST(CommandBufferDraws, RendererDrawsGoThroughTheRenderersNodeOncePerPassAndSkipDestroyedRenderers)
{
    TestRendererType();
    TestShaders shaders;
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"P0", "P1"}};
    Material* material = shaders.MakeMaterial(shaders.MakeShader("Test/TwoPasses", recipe), "TwoPasses");
    SceneObjects objects;
    ScopedSceneRendererTable table;
    NodeRenderer* renderer = objects.Make<NodeRenderer>();
    // Made outside the helper that owns the other objects, because the test deletes it itself
    // before the buffer runs.
    NodeRenderer* gone = KAVRI_NEW(NodeRenderer, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gone);
    const int32_t goneID = gone->GetInstanceID();

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // The arguments are renderer, material, sub-mesh and pass. Pass -1 means every pass, which is
    // two for this material.
    buffer->AddDrawRenderer(renderer->GetInstanceID(), material->GetInstanceID(), 5, -1);
    buffer->AddDrawRenderer(goneID, material->GetInstanceID(), 0, -1);
    buffer->AddDrawRenderer(renderer->GetInstanceID(), material->GetInstanceID(), 1, 0);
    // Without a material there is nothing to draw with, yet the entry still takes its node slot.
    buffer->AddDrawRenderer(renderer->GetInstanceID(), 0, 0, -1);
    DeleteObject(gone);

    ClearLogOnceHistory();
    LogTestCapture capture;
    ShaderPassContext passState;
    s_NodeDraws.clear();
    for (int i = 0; i < 2; ++i)
    {
        // A new queue for each execution, so the node indices start at 0 both times.
        RenderNodeQueue queue(kMemRenderer);
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
        // The destroyed renderer and the draw without a material keep their slots too, so a node's
        // index equals the position of its draw command.
        EXPECT_EQ(4u, queue.GetSize()) << "one node slot per draw entry";
        queue.Clear();
    }
    // The sub-mesh is limited to the node's last and counted from its first.
    const std::vector<std::string> once = {"node 0 sub-mesh 4", "node 0 sub-mesh 4", "node 2 sub-mesh 3"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(expected, s_NodeDraws);
    EXPECT_TRUE(capture.ListenedTexts().empty());
    buffer->Release();
}

namespace
{
// Adds a material with two passes and meshes with instance ids to the drawing fixture. The shader
// support is made before the base SetUp and dropped after the base TearDown, so the two are taken
// down in the reverse of the order they were put up.
class CommandBufferMeshDraws : public DrawingTest
{
protected:
    void SetUp() override
    {
        m_Shaders = std::make_unique<TestShaders>();
        DrawingTest::SetUp();
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {{"P0", "P1"}};
        m_Material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/MeshTwoPasses", recipe), "MeshTwoPasses");
    }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
        {
            // GPU buffers go first, while the base fixture's device is still there to take them
            // back.
            mesh->ReleaseGpuBuffers();
            DeleteObject(mesh);
        }
        DrawingTest::TearDown();
        m_Shaders.reset();
    }
    // Four vertices, two triangle sub-meshes, uploaded, with an instance id.
    Mesh* MakeIdentifiedMesh()
    {
        Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        // Draw commands store a mesh by its id, so a mesh without one could not be found when the
        // buffer runs.
        Object::AssignInstanceID(mesh);
        mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
        mesh->SetVertices(positions, 4);
        // The two sub-meshes must exist before indices are given to them.
        mesh->SetSubMeshCount(2, false);
        const uint16_t first[3] = {0, 1, 2};
        const uint16_t second[3] = {1, 2, 3};
        // Sub-mesh 0 takes indices 0 to 2 of the index buffer and sub-mesh 1 takes 3 to 5, which
        // is what the later checks on the first index rely on.
        EXPECT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles, true, 0));
        EXPECT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, true, 0));
        mesh->CreateMesh();
        // TearDown deletes every mesh in this list, so a test that deletes one itself has to take
        // it out first.
        m_Meshes.push_back(mesh);
        return mesh;
    }

    std::unique_ptr<TestShaders> m_Shaders;
    Material* m_Material = nullptr;
    std::vector<Mesh*> m_Meshes;
};
} // namespace

// The mesh is looked up by id on every execution, while the matrix and the block are stored at
// recording time. Of the four commands only the first can draw; the others show a destroyed mesh,
// a bad pass and a material without instancing.
TEST_F(CommandBufferMeshDraws, MeshesAreFoundAtEachExecutionAndDrawnWithTheRecordedMatrix)
{
    Mesh* mesh = MakeIdentifiedMesh();
    Mesh* gone = MakeIdentifiedMesh();
    // A scale of 2 and a move by 5, 6 and 7, so that the matrix can be told from an identity or a
    // transposed copy.
    float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    PropertySheet block(kMemRenderer);
    block.SetFloat(3, 1.0f);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // Sub-mesh 1 with pass -1, which makes one draw for each of the two passes.
    buffer->AddDrawMesh(mesh->GetInstanceID(), matrix, m_Material->GetInstanceID(), 1, -1, &block);
    buffer->AddDrawMesh(gone->GetInstanceID(), matrix, m_Material->GetInstanceID(), 0, -1, nullptr);
    // The material's passes are 0 and 1, so pass 3 is refused.
    buffer->AddDrawMesh(mesh->GetInstanceID(), matrix, m_Material->GetInstanceID(), 0, 3, nullptr);
    buffer->AddDrawMeshInstanced(mesh->GetInstanceID(), 0, m_Material->GetInstanceID(), 0, matrix, 1, nullptr);
    gone->ReleaseGpuBuffers();
    DeleteObject(gone);
    // The destroyed mesh was the last one made, so it is the last entry of the list; leaving it
    // there would delete it twice.
    m_Meshes.pop_back();

    ClearLogOnceHistory();
    LogTestCapture capture;
    ShaderPassContext passState;
    device.draws.clear();
    for (int i = 0; i < 3; ++i)
    {
        RenderNodeQueue queue(kMemRenderer);
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
        queue.Clear();
    }
    ASSERT_EQ(6u, device.draws.size()) << "two passes of the live mesh, each execution";
    EXPECT_EQ(1u, device.draws[0].ranges.size());
    // Indices have 16 bits, so the byte offset halves to an index: sub-mesh 1 starts at byte 6,
    // which is index 3.
    EXPECT_EQ(3u, device.draws[0].ranges[0].firstIndexByte / 2) << "sub-mesh 1 starts after the first triangle";
    bool sawMatrix = false;
    // Row 0 of column 3 is element 12, the move by 5, and row 1 of column 1 is element 5, the
    // scale of 2.
    for (const Matrix4x4f& world : device.worldMatrices)
        sawMatrix = sawMatrix || (world.Get(0, 3) == 5 && world.Get(1, 1) == 2);
    EXPECT_TRUE(sawMatrix);
    const std::vector<std::string> texts = capture.ListenedTexts();
    // The instancing message comes first although its command was recorded last, so that check is
    // made ahead of the draw with pass 3. Both texts appear once over three executions.
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("CommandBuffer: material 'MeshTwoPasses' cannot be used with DrawMeshInstanced because it doesn't enable instancing.", texts[0]);
    EXPECT_EQ("RenderingCommandBuffer: invalid pass index 3 in DrawMesh", texts[1]);
    buffer->Release();
}

namespace
{
std::vector<std::string> s_Blits;
// The pass state that a blit is expected to use. While it is null no line gets the words "in the
// pass state", so a test that does not set it compares without them.
const ShaderPassContext* s_BlitState = nullptr;
// The slice is shown when it is not 0.
void RecordBlit(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice, MaterialStateBlock*,
    const char* materialName, Shader*, int32_t pass, uint32_t mode, int32_t, const Vector2f&, const Vector2f&)
{
    // Turns one call into a line that can be compared whole. Only what differs from the usual is
    // added: a slice other than 0, a missing source, a missing destination.
    s_Blits.push_back(std::string(materialName) + " pass " + std::to_string(pass) + " mode " + std::to_string(mode) +
        (depthSlice != 0 ? " slice " + std::to_string(depthSlice) : std::string()) +
        (source == nullptr ? " no source" : "") + (destination == nullptr ? " to back buffer" : "") +
        (state != nullptr && state == s_BlitState ? " in the pass state" : ""));
}
} // namespace

// Puts an indirect draw and three blits through one execution. Blits with a material go to the
// hook installed here; the one without a material takes another route and must not show up in its
// list.
TEST_F(CommandBufferMeshDraws, IndirectDrawsAddTheProceduralKeywordOnlyWhileTheyDrawAndBlitsUseTheMaterialPass)
{
    Mesh* mesh = MakeIdentifiedMesh();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // Pass 1 alone, with the draw arguments 16 bytes into the buffer; the offset comes back as the
    // last number of the device call.
    buffer->AddDrawMeshInstancedIndirect(mesh->GetInstanceID(), 0, m_Material->GetInstanceID(), 1, nullptr, 16, nullptr);
    const float one[2] = {1, 1};
    const float zero[2] = {0, 0};
    FastPropertyName missing("_BlitMissing");
    buffer->AddBlit(TextureIdentifier(), TextureIdentifier{kBuiltinRTCameraTarget, -1, 0}, m_Material->GetInstanceID(), 1, one, zero);
    buffer->AddBlit(TextureIdentifier(), TextureIdentifier{kBuiltinRTCameraTarget, -1, 0}, 0, -1, one, zero);
    // The destination names a temporary that was not made. There is nothing to draw into, so the
    // blit is dropped with a message.
    buffer->AddBlit(TextureIdentifier(), TextureIdentifier{kBuiltinRTNone, missing.index, 0}, m_Material->GetInstanceID(), 0, one, zero);
    const BlitStateBlockFunction saved = GetBlitStateBlockFunction();
    SetBlitStateBlockFunction(RecordBlit);
    s_Blits.clear();
    ClearLogOnceHistory();
    LogTestCapture capture;
    ShaderPassContext passState;
    device.ClearLog();
    RenderNodeQueue queue(kMemRenderer);
    buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
    buffer->CleanupAfterExecute();
    queue.Clear();
    // Put back before the checks, because a failed ASSERT leaves the test and would otherwise keep
    // the recording hook for later tests.
    SetBlitStateBlockFunction(saved);

    EXPECT_EQ(1, int(std::count(device.calls.begin(), device.calls.end(), std::string("DrawBuffersIndirect(1, 0, 16)"))));
    // The keyword is switched on around the draw and must be off again in the pass state, or later
    // draws would pick the wrong shader variant.
    EXPECT_FALSE(passState.keywords.IsEnabled(27)) << "the keyword is the draw's own";
    EXPECT_EQ(std::vector<std::string>{"(Unknown material) pass 1 mode 1 no source to back buffer"}, s_Blits)
        << "no material copies; a missing target draws nothing";
    const std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("CommandBuffer: temporary render texture _BlitMissing not found while executing Unnamed command buffer (Blit destination)", texts[0]);
    buffer->Release();
}

// The matrices of an instanced draw do not fit the fixed record. They are stored as a matrix array
// property in a sheet made for that draw, together with a copy of the block's properties if there
// is one.
TEST(CommandBufferRecording, AnInstancedDrawKeepsTheBlockAndTheMatricesInASheetOfItsOwn)
{
    BufferHolder holder;
    PropertySheet block(kMemRenderer);
    block.SetFloat(3, 1.0f);
    float matrices[32] = {};
    matrices[12] = 5;
    // Element 12 of the second matrix, its move along x. The value 9 against 5 in the first matrix
    // shows which of the two was read.
    matrices[16 + 12] = 9;
    holder.buffer->AddDrawMeshInstanced(4, 0, 6, -1, matrices, 2, &block);
    holder.buffer->AddDrawMeshInstanced(4, 0, 6, -1, matrices, 1, nullptr);
    // The second draw has no block but still needs a sheet for its matrix, so there are two.
    ASSERT_EQ(2, holder.buffer->GetPropertySheetCount());
    const PropertySheet& sheet = *holder.buffer->GetPropertySheet(0);
    FastPropertyName objectToWorld("kavri_ObjectToWorldArray");
    EXPECT_TRUE(sheet.HasProperty(3));
    const int entry = sheet.FindEntry(objectToWorld.index, kPropertyKindMatrix);
    ASSERT_NE(-1, entry);
    EXPECT_EQ(2, PropertySheet::GetElementCount(sheet.GetDescriptionAt(entry)));
    float second[16];
    // A matrix takes 16 * 4 = 64 bytes, so the second one starts at byte 64 of the stored value.
    std::memcpy(second, sheet.GetValueAt(entry) + 64, sizeof(second));
    EXPECT_EQ(9.0f, second[12]);
    // The block of the first draw must not leak into the sheet of the second.
    EXPECT_FALSE(holder.buffer->GetPropertySheet(1)->HasProperty(3));
    ASSERT_EQ(2u, holder.buffer->GetDrawEntries().size());
    EXPECT_EQ(1, holder.buffer->GetDrawEntries()[0].flags) << "instanced entries ask for instancing";
}

namespace
{
// The render loops' instanced drawing stood in for: a prepared layout of the chosen maximum (or
// none), and each draw's instances, sub-mesh start and keyword recorded.
struct RecordingInstancedDraws
{
    // The provider's functions are plain pointers without user data, so they reach the recorder
    // through this one pointer. It is set for the lifetime of a recorder, and two of them must not
    // be alive at once.
    static RecordingInstancedDraws*& Current()
    {
        static RecordingInstancedDraws* current = nullptr;
        return current;
    }
    // Gives the batch the layout chosen by the test, where -1 says that the programs of the pass
    // have none. The batch is reset first so that nothing stays in it from the pass before.
    static void Prepare(InstancedDrawBatch& batch, const PassPrograms&)
    {
        batch.Reset();
        batch.layoutIndex = Current()->layout;
        ++Current()->prepares;
    }
    // Writes down what a real draw would use: the instance count taken from the matrix array, the
    // first index worked out from 16-bit indices, and whether the instancing keyword is on at this
    // very moment.
    static void DrawMesh(InstancedDrawBatch& batch, PropertySheet& instances, const MeshBuffers&, const DrawBuffersRange& range, uint32_t)
    {
        FastPropertyName objectToWorld("kavri_ObjectToWorldArray");
        const int entry = instances.FindEntry(objectToWorld.index, kPropertyKindMatrix);
        const int count = entry >= 0 ? PropertySheet::GetElementCount(instances.GetDescriptionAt(entry)) : 0;
        Current()->draws.push_back(std::to_string(count) + " instances from index " + std::to_string(range.firstIndexByte / 2) +
            (Current()->passState->keywords.IsEnabled(kKeywordInstancingOn) ? " instanced" : "") +
            (batch.fallbackValues != nullptr ? " with material values" : ""));
    }

    // Reads the installed provider before replacing it, so that the destructor can put it back.
    RecordingInstancedDraws(const ShaderPassContext& state) : passState(&state), saved(GetInstancedDrawProvider())
    {
        Current() = this;
        // Hands out the address of a member, so the recorder must stay where it is and outlive
        // every execution that may draw.
        SetInstancedDrawProvider(&provider);
    }
    ~RecordingInstancedDraws()
    {
        SetInstancedDrawProvider(saved);
        Current() = nullptr;
    }

    const ShaderPassContext* passState;
    const InstancedDrawProvider* saved;
    const InstancedDrawProvider provider = {nullptr, Prepare, DrawMesh};
    int32_t layout = 16;
    int prepares = 0;
    std::vector<std::string> draws;
};
} // namespace

// The layout is asked for again for each pass, because every pass can have other programs. The
// keyword has to be on during the draw and off again after it.
TEST_F(CommandBufferMeshDraws, InstancedDrawsGoThroughTheLayoutOfEachAppliedPass)
{
    Mesh* mesh = MakeIdentifiedMesh();
    // Without this the draw is refused before it gets to a pass.
    m_Material->SetEnableInstancingVariants(true);
    // Three matrices, enough for the largest instance count in the table.
    float matrices[48] = {};
    struct Case
    {
        const char* name;
        int32_t subMesh;
        int32_t pass;
        int32_t instances;
        // -1: the passes' programs have no instancing layout.
        int32_t layout;
        std::vector<std::string> draws;
        const char* message;
    };
    // The first case has sub-mesh 1 and pass -1: two passes give two equal lines, both starting at
    // index 3. A missing layout draws nothing and logs nothing, while pass 4 of a material with
    // two passes draws nothing and is reported.
    const Case cases[] = {
        {"every pass", 1, -1, 3, 16, {"3 instances from index 3 instanced with material values", "3 instances from index 3 instanced with material values"}, ""},
        {"one pass", 0, 1, 2, 16, {"2 instances from index 0 instanced with material values"}, ""},
        {"no layout", 0, 0, 2, -1, {}, ""},
        {"invalid pass", 0, 4, 1, 16, {}, "RenderingCommandBuffer: invalid pass index 4 in DrawMeshInstanced"},
    };
    for (const Case& c : cases)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->AddDrawMeshInstanced(mesh->GetInstanceID(), c.subMesh, m_Material->GetInstanceID(), c.pass, matrices, c.instances, nullptr);
        ShaderPassContext passState;
        // Installed anew for each case and removed at the end of the loop body, so the list of
        // draws starts empty each time.
        RecordingInstancedDraws draws(passState);
        draws.layout = c.layout;
        ClearLogOnceHistory();
        LogTestCapture capture;
        RenderNodeQueue queue(kMemRenderer);
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
        queue.Clear();
        EXPECT_EQ(c.draws, draws.draws) << c.name;
        EXPECT_FALSE(passState.keywords.IsEnabled(kKeywordInstancingOn)) << c.name << ": the keyword is the draw's own";
        const std::vector<std::string> texts = capture.ListenedTexts();
        // A case with no message expects an empty list of texts, not a list with one empty text.
        EXPECT_EQ(c.message[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.message}, texts) << c.name;
        buffer->Release();
    }
}

namespace
{
std::vector<std::string> s_Copies;
// The pass state of the running case, compared by address to show that the copy uses the one given
// to Execute and not a global one.
const ShaderPassContext* s_CopyState = nullptr;
void RecordCopy(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice, const Vector2f& scale,
    const Vector2f& offset)
{
    char text[96];
    // The format %g drops trailing zeros, so scales of 2 and 3 print as "2 3" and the offsets as
    // "0.5 0.25".
    std::snprintf(text, sizeof(text), "copy slice %d scale %g %g offset %g %g", depthSlice, scale.x, scale.y, offset.x, offset.y);
    s_Copies.push_back(std::string(text) + (source == nullptr ? " no source" : "") + (destination == nullptr ? " to back buffer" : "") +
        (state == s_CopyState ? " in the pass state" : ""));
}
} // namespace

// Follows a blit through its choices: a copy when there is no material, a drawn pass when there is
// one, and the slice of the destination that is written. Both hooks are replaced, so each case
// shows which of the two was taken and with what.
TEST_F(CommandBufferMeshDraws, BlitsWithoutAMaterialCopyWithTheRecordedScaleAndOffset)
{
    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0.25f};
    FastPropertyName missing("_BlitCopyMissing");
    const TextureIdentifier camera{kBuiltinRTCameraTarget, -1, 0};
    const TextureIdentifier active{kBuiltinRTCurrentActive, -1, 0};
    // Single-pass stereo arrays, and an array of one eye.
    const auto makeArray = [](int32_t eyeUsage) {
        RenderTexture* texture =
            static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetDimension(kTexDim2DArray);
        texture->SetVRUsage(eyeUsage);
        return texture;
    };
    RenderTexture* const stereoSource = makeArray(2);
    RenderTexture* const stereoDestination = makeArray(2);
    RenderTexture* const oneEye = makeArray(0);
    // Names a texture by its instance id, with type none and name index -1 so that no other lookup
    // applies.
    const auto id = [](RenderTexture* texture) { return TextureIdentifier{kBuiltinRTNone, -1, texture->GetInstanceID()}; };
    struct Case
    {
        const char* name;
        TextureIdentifier source;
        TextureIdentifier destination;
        Material* material;
        std::vector<std::string> blits;
        const char* message;
    };
    // A material whose sheet has "_MainTex" is given the source there.
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"P0", "P1"}};
    Material* withMainTex = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/BlitMainTex", recipe), "BlitMainTex");
    // Null is enough here: what counts is that the material's sheet has the property, not what it
    // holds.
    withMainTex->SetTexture(FastPropertyName("_MainTex").index, nullptr);
    // Slice -1 comes out when source and destination are both arrays for two eyes; if one of them
    // is not, slice 0 is written. The mode is 3 when the material has "_MainTex" and there is a
    // source to bind, and 1 otherwise. A missing source is reported but the blit goes on without
    // it, whereas a missing destination ends it.
    const Case cases[] = {
        {"stereo arrays copy both slices", id(stereoSource), id(stereoDestination), nullptr, {"copy slice -1 scale 2 3 offset 0.5 0.25 in the pass state"}, ""},
        {"an array of one eye", id(stereoSource), id(oneEye), nullptr, {"copy slice 0 scale 2 3 offset 0.5 0.25 in the pass state"}, ""},
        {"copy", TextureIdentifier(), camera, nullptr, {"copy slice 0 scale 2 3 offset 0.5 0.25 no source to back buffer in the pass state"}, ""},
        {"material draws the whole source", id(oneEye), camera, m_Material, {"(Unknown material) pass 1 mode 1 to back buffer in the pass state"}, ""},
        {"material binds the source", id(oneEye), camera, withMainTex, {"(Unknown material) pass 1 mode 3 to back buffer in the pass state"}, ""},
        {"material without a source", TextureIdentifier(), camera, withMainTex,
            {"(Unknown material) pass 1 mode 1 no source to back buffer in the pass state"}, ""},
        {"missing source still copies", TextureIdentifier{kBuiltinRTNone, missing.index, 0}, camera, nullptr,
            {"copy slice 0 scale 2 3 offset 0.5 0.25 no source to back buffer in the pass state"},
            "CommandBuffer: temporary render texture _BlitCopyMissing not found while executing Unnamed command buffer (Blit source)"},
        {"missing destination copies nothing", TextureIdentifier(), TextureIdentifier{kBuiltinRTNone, missing.index, 0}, nullptr, {},
            "CommandBuffer: temporary render texture _BlitCopyMissing not found while executing Unnamed command buffer (Blit destination)"},
        {"the active target copies at its slice", id(stereoSource), active, nullptr,
            {"copy slice 3 scale 2 3 offset 0.5 0.25 to back buffer in the pass state"}, ""},
        {"a material draws into the active target at its slice", id(oneEye), active, m_Material,
            {"(Unknown material) pass 1 mode 1 slice 3 to back buffer in the pass state"}, ""},
    };
    // Every case runs with the device bound at slice 3: only the active target takes it.
    GfxBuiltinState builtins;
    device.SaveBuiltinState(builtins);
    // Kept apart because the loop writes 3 into the same struct, which also serves to restore the
    // device at the end.
    const int32_t savedSlice = builtins.depthSlice;
    const BlitStateBlockFunction savedMaterialBlit = GetBlitStateBlockFunction();
    const BlitCopyFunction savedCopy = GetBlitCopyFunction();
    SetBlitStateBlockFunction(RecordBlit);
    SetBlitCopyFunction(RecordCopy);
    for (const Case& c : cases)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->AddBlit(c.source, c.destination, c.material != nullptr ? c.material->GetInstanceID() : 0, 1, scale, offset);
        // Set before every case, so the result does not depend on the slice that the execution of
        // the case before left behind.
        builtins.depthSlice = 3;
        device.RestoreBuiltinState(builtins);
        ShaderPassContext passState;
        // Each case has a new pass state, so the address to compare with has to be set again.
        s_CopyState = &passState;
        s_BlitState = &passState;
        s_Blits.clear();
        s_Copies.clear();
        ClearLogOnceHistory();
        LogTestCapture capture;
        RenderNodeQueue queue(kMemRenderer);
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
        // Joins both lists so that a blit that took the wrong route shows as a wrong line. A case
        // makes at most one call, so the order of joining does not matter.
        std::vector<std::string> blits = s_Copies;
        blits.insert(blits.end(), s_Blits.begin(), s_Blits.end());
        EXPECT_EQ(c.blits, blits) << c.name;
        EXPECT_EQ(c.message[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.message}, capture.ListenedTexts()) << c.name;
        buffer->Release();
    }
    builtins.depthSlice = savedSlice;
    device.RestoreBuiltinState(builtins);
    SetBlitStateBlockFunction(savedMaterialBlit);
    SetBlitCopyFunction(savedCopy);
    // The pass states lived inside the loop and are gone, so the pointers must not be kept.
    s_CopyState = nullptr;
    s_BlitState = nullptr;
    for (RenderTexture* texture : {stereoSource, stereoDestination, oneEye})
        DeleteObject(texture);
}

// Type 3 is the depth texture of the current camera, and type 7 comes from slot 7 of the stack
// state. Type 5 is filled by neither and shows how a missing entry is reported next to those that
// are found.
TEST_F(CommandBufferExecution, BuiltinTexturesComeFromTheCurrentCameraAndItsStack)
{
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    const auto makeTexture = [] {
        return static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    };
    RenderTexture* depth = makeTexture();
    RenderTexture* stackTexture = makeTexture();
    // If the two ids were equal, the checks below could not tell which texture had been bound.
    ASSERT_NE(depth->GetTextureID(), stackTexture->GetTextureID());
    camera->SetDepthTexture(depth);
    CameraStackRenderingState stack;
    ResetCameraStackRenderingState(stack);
    stack.builtinTempRTs[7] = stackTexture;
    const FastPropertyName depthName("_CommandBufferBuiltinDepth");
    const FastPropertyName stackName("_CommandBufferBuiltinStack");
    const FastPropertyName absentName("_CommandBufferBuiltinAbsent");
    m_Buffer->AddSetGlobalTexture(depthName.index, TextureIdentifier{3, -1, 0});
    m_Buffer->AddSetGlobalTexture(stackName.index, TextureIdentifier{7, -1, 0});
    m_Buffer->AddSetGlobalTexture(absentName.index, TextureIdentifier{5, -1, 0});
    // Gives the id of the texture bound under a name, or -1 when the pass state has no such
    // property. The value is stored as raw bytes, so it is copied into a slot before it is read.
    const auto boundID = [&](int32_t name) -> int64_t {
        const int entry = m_PassState.properties.FindEntry(name, kPropertyKindTexture);
        if (entry < 0)
            return -1;
        TextureSlot slot;
        std::memcpy(&slot, m_PassState.properties.GetValueAt(entry), sizeof(slot));
        return slot.textureID;
    };
    const std::string absent = "CommandBuffer: built-in render texture type 5 not found while executing Test buffer (SetGlobalTexture)";
    const std::string noStack = "CommandBuffer: built-in render texture type 7 not found while executing Test buffer (SetGlobalTexture)";
    const std::string noDepth = "CommandBuffer: built-in render texture type 3 not found while executing Test buffer (SetGlobalTexture)";
    struct Case
    {
        const char* name;
        bool current;
        bool withStack;
        int64_t depthID;
        int64_t stackID;
        std::vector<std::string> messages;
    };
    // The last case still has a stack state but no current camera, and finds neither texture: the
    // stack is of use only along with a camera. The messages come in the order of the three
    // commands.
    const Case cases[] = {
        {"camera and stack", true, true, depth->GetTextureID(), stackTexture->GetTextureID(), {absent}},
        {"camera alone", true, false, depth->GetTextureID(), -1, {noStack, absent}},
        {"no current camera", false, true, -1, -1, {noDepth, noStack, absent}},
    };
    for (const Case& c : cases)
    {
        GetCameraRegistry().SetCurrentCamera(c.current ? camera : nullptr);
        GetCameraRegistry().SetCurrentStackState(c.withStack ? &stack : nullptr);
        // Global properties outlive an execution, so without this a texture bound by the first
        // case would still be found in the next ones.
        m_PassState.properties.Clear(false);
        ClearLogOnceHistory();
        LogTestCapture capture;
        Run(1);
        EXPECT_EQ(c.depthID, boundID(depthName.index)) << c.name;
        EXPECT_EQ(c.stackID, boundID(stackName.index)) << c.name;
        EXPECT_EQ(-1, boundID(absentName.index)) << c.name;
        EXPECT_EQ(c.messages, capture.ListenedTexts()) << c.name;
    }
    // The registry holds plain pointers to the camera and to a local stack state, so both are
    // taken out before the test ends.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    GetCameraRegistry().SetCurrentStackState(nullptr);
    // The camera lets go of its depth texture before that texture is destroyed.
    camera->SetDepthTexture(nullptr);
    DeleteObject(depth);
    DeleteObject(stackTexture);
}

namespace
{
// The built-in textures the test made, destroyed again (the object model owns them).
struct ScopedBuiltinTextures
{
    ScopedBuiltinTextures() { CreateBuiltinTextures(); }
    ~ScopedBuiltinTextures()
    {
        // The textures are looked up while the built-in table still knows them. The reset then
        // empties the table, and the textures are destroyed last, so nothing in the table points
        // to a destroyed one.
        std::vector<Texture*> made;
        for (const char* name : {"KavriNormalMap", "KavriWhite", "KavriBlack", "KavriRandomRotation", "KavriRed", "KavriGrey",
                 "KavriGrayscaleRamp", "KavriHalo", "KavriAttenuation", "KavriBlackCube", "KavriDefault2D", "KavriDefault2DArray",
                 "KavriDefaultCubeArray", "KavriDefaultCube", "KavriDitherMask2D", "KavriNHxRoughness", "KavriDefault3D", "KavriDitherMask3D"})
            if (Texture* texture = FindBuiltinTexture(name))
                made.push_back(texture);
        ResetBuiltinTextures();
        SetDefaultTextureProvider(nullptr);
        for (Texture* texture : made)
            DeleteObject(texture);
    }
};
} // namespace

// An unresolved compute texture gets the black built-in texture, so that the shader does not read
// an old or empty binding. An identifier that names nothing does this in silence, while a name or
// built-in type that cannot be found is reported as well.
TEST(CommandBufferCompute, AComputeTextureThatResolvesToNothingIsTheBlackTexture)
{
    ScopedComputeDevice scope;
    // Every format is marked as supported, so that no built-in texture is turned down for its
    // format on this device.
    for (bool& supported : scope.device.EditCaps().supportsTextureFormat)
        supported = true;
    EnsureComputeClassesRegistered();
    ScopedBuiltinTextures builtins;
    ASSERT_NE(nullptr, GetBuiltinBlackTexture());
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererVulkan;
    variant.resourcesResolved = true;
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", "main code");
    kernel.textures.push_back(MakeComputeResource("Tex", 1));
    // The kernel is complete before it is added, since the list stores a copy that later changes
    // to the local would not reach.
    variant.kernels.push_back(kernel);
    ComputeShader* shader = NewComputeShader();
    shader->GetVariants().push_back(variant);
    shader->OnLoaded();
    const FastPropertyName tex("Tex");
    const FastPropertyName missing("_ComputeTextureMissing");
    const TextureID white = GetBuiltinWhiteTexture()->GetTextureID();
    const TextureID black = GetBuiltinBlackTexture()->GetTextureID();
    struct Case
    {
        const char* name;
        TextureIdentifier texture;
        TextureID bound;
        const char* message;
    };
    // White stands for the case that resolves, so it cannot be mistaken for the black fallback of
    // the three cases after it.
    const Case cases[] = {
        {"a texture", TextureIdentifier{kBuiltinRTNone, -1, GetBuiltinWhiteTexture()->GetInstanceID()}, white, ""},
        {"nothing named", TextureIdentifier(), black, ""},
        {"a missing temporary", TextureIdentifier{kBuiltinRTNone, missing.index, 0}, black,
            "CommandBuffer: temporary render texture _ComputeTextureMissing not found while executing Unnamed command buffer (SetComputeTextureParam)"},
        {"a missing built-in", TextureIdentifier{6, -1, 0}, black,
            "CommandBuffer: built-in render texture type 6 not found while executing Unnamed command buffer (SetComputeTextureParam)"},
    };
    for (const Case& c : cases)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->AddSetComputeTextureParam(shader->GetInstanceID(), 0, tex.index, c.texture);
        ClearLogOnceHistory();
        LogTestCapture capture;
        ShaderPassContext passState;
        RenderNodeQueue queue(kMemRenderer);
        buffer->Execute(passState, queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
        // The kernel has one texture, so its binding is at index 0 of the state that a dispatch
        // would use.
        EXPECT_EQ(c.bound, shader->GetKernelState(0)->textureIDs[0]) << c.name;
        EXPECT_EQ(c.message[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.message}, capture.ListenedTexts()) << c.name;
        buffer->Release();
    }
    // The shader gives up what it holds before it is destroyed, while the compute device of this
    // scope still exists.
    shader->CleanupBeforeDestroy();
    DeleteObject(shader);
}

namespace
{
// The render texture fixture with a buffer added. The buffer is made after the base has set up its
// device and released before the base takes it down.
class CommandBufferShadowmaps : public RenderTextureDeviceTest
{
protected:
    void SetUp() override
    {
        RenderTextureDeviceTest::SetUp();
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffer->SetName("Test buffer");
    }
    void TearDown() override
    {
        m_Buffer->Release();
        RenderTextureDeviceTest::TearDown();
    }
    RenderingCommandBuffer* m_Buffer = nullptr;
};
} // namespace

// Setting a shadow sampling mode changes the filter of the texture as well. An execution has to
// put both back at the end, unless flag 1 asks for the state to be left.
TEST_F(CommandBufferShadowmaps, ASamplingModeLastsTheExecutionUnlessTheStateIsLeft)
{
    // Format 3 makes a shadow map and 0 a colour texture. The filter mode 2 differs from the 0
    // that a sampling mode leaves behind.
    const auto makeTexture = [this](int32_t format) {
        RenderTexture* texture = NewTexture(64, 64);
        texture->SetColorFormat(format);
        texture->SetFilterMode(2);
        return texture;
    };
    RenderTexture* shadowmap = makeTexture(3);
    RenderTexture* colour = makeTexture(0);
    ASSERT_EQ(3, shadowmap->GetColorFormat());
    const FastPropertyName missing("_ShadowmapMissing");
    struct Case
    {
        const char* name;
        RenderTexture* texture;
        std::vector<int32_t> modes;
        uint32_t flags;
        // The texture's sampling mode and filter mode after the execution.
        int32_t mode;
        int32_t filter;
        const char* message;
    };
    // With flag 1 the first mode stays: mode 1 and filter 0. With two modes in a row, the second
    // command finds the filter already at 0, so the old value 2 must be the one saved at the first
    // change. A colour texture has no sampling mode, so its mode and filter stay as they were even
    // with flag 1.
    const Case cases[] = {
        {"restored", shadowmap, {1}, 0, 0, 2, ""},
        {"left as the commands left it", shadowmap, {1}, 1, 1, 0, ""},
        {"two modes keep the first filter", shadowmap, {1, 2}, 0, 0, 2, ""},
        {"a colour texture has none", colour, {1}, 1, colour->GetDesc().mode, 2, ""},
        {"a missing temporary", nullptr, {1}, 0, 0, 2,
            "CommandBuffer: temporary render texture _ShadowmapMissing not found while executing Test buffer (Shadowmap)"},
    };
    for (const Case& c : cases)
    {
        // The case that leaves its state behind would otherwise hand mode 1 and filter 0 to the
        // next one.
        shadowmap->SetShadowComparisonMode(0);
        shadowmap->SetFilterMode(2);
        m_Buffer->Clear();
        // A null texture in the table means a temporary that was not made, named by its index
        // instead of an instance id.
        const TextureIdentifier target =
            c.texture != nullptr ? TextureIdentifier{kBuiltinRTNone, -1, c.texture->GetInstanceID()} : TextureIdentifier{kBuiltinRTNone, missing.index, 0};
        for (int32_t mode : c.modes)
            m_Buffer->AddSetShadowSamplingMode(target, mode);
        ClearLogOnceHistory();
        LogTestCapture capture;
        ShaderPassContext passState;
        RenderNodeQueue queue(kMemRenderer);
        m_Buffer->Execute(passState, queue, c.flags, nullptr, kComputeQueueGraphics, nullptr);
        m_Buffer->CleanupAfterExecute();
        // For the missing temporary the shadow map is looked at instead, to show that the failed
        // command did not touch it.
        RenderTexture* observed = c.texture != nullptr ? c.texture : shadowmap;
        EXPECT_EQ(c.mode, observed->GetDesc().mode) << c.name;
        EXPECT_EQ(c.filter, observed->GetSettings().m_FilterMode) << c.name;
        EXPECT_EQ(c.message[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.message}, capture.ListenedTexts()) << c.name;
    }
}

// Both conditions have to hold: the dimension must be a 2D array and the eye usage must be 2.
// Blits use slice -1 for such textures, so a false yes would write to slices that are not meant
// for a second eye.
TEST_F(CommandBufferMeshDraws, OnlyATwoDimensionalArrayForBothEyesIsATwoEyeArray)
{
    EXPECT_FALSE(IsTwoEyeArrayTexture(nullptr));
    struct Case
    {
        int32_t dimension, eyeUsage;
        bool twoEye;
    };
    // One case that fits, then cases that break a single condition: the right dimension with usage
    // 0 or 1, and the right usage with a plain 2D texture or a cube.
    for (const Case& c : {Case{kTexDim2DArray, 2, true}, Case{kTexDim2DArray, 0, false}, Case{kTexDim2DArray, 1, false}, Case{kTexDim2D, 2, false},
             Case{kTexDimCube, 2, false}})
    {
        RenderTexture* texture =
            static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetDimension(c.dimension);
        texture->SetVRUsage(c.eyeUsage);
        EXPECT_EQ(c.twoEye, IsTwoEyeArrayTexture(texture)) << c.dimension << " " << c.eyeUsage;
        DeleteObject(texture);
    }
}
