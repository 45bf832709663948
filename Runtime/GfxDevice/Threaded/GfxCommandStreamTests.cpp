// The command stream's format rules as the client writes them and the worker reads them: units
// that never straddle the end of a ring, the inline and large forms of data blocks, payload words,
// recordings that never use the large form, and the worker's answer to bad commands.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Threads/StreamRingBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct UnitCase
{
    uint32_t prefix;
    uint32_t unit;
    uint32_t expectedStart;
};

// A threaded client whose worker runs on the test thread: the test writes, then executes.
class SameThreadClient
{
public:
    explicit SameThreadClient(uint32_t ringSize)
    {
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        backend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
        client = KAVRI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0, ringSize);
        client->AttachBackendDevice(backend);
    }
    ~SameThreadClient()
    {
        KAVRI_DELETE(client, kMemGfxDevice);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // Executes everything written so far (the stream must end in a command that ends it).
    void ExecuteUntil(GfxCommand last)
    {
        StreamRingBuffer& stream = *client->GetMainStream();
        client->SubmitCommands();
        while (!client->GetWorker()->ExecuteCommand(stream) && client->GetWorker()->GetLastCommand() != last) {}
        stream.ReadRelease();
    }
    uint32_t Written() const { return client->GetMainStream()->GetWriterTotal(); }

    RecordingGfxDevice* backend;
    GfxDeviceClient* client;
};
}

TEST(GfxCommandStream, UnitsNeverStraddleTheEndOfTheRing)
{
    // A unit ending exactly at the end stays; one word larger moves to offset 0; both sides agree.
    const UnitCase cases[] = {{48, 16, 48}, {48, 20, 0}, {60, 4, 60}, {60, 8, 0}, {0, 64, 0}};
    for (const UnitCase& c : cases)
    {
        StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, 64, kMemGfxThread);
        std::vector<uint8_t> prefix(c.prefix, 0x11), unit(c.unit, 0);
        for (uint32_t i = 0; i < c.unit; ++i)
            unit[i] = uint8_t(i + 1);
        if (c.prefix != 0)
        {
            std::memcpy(ring.WriteReserve(c.prefix), prefix.data(), c.prefix);
            ring.WritePublish();
            ring.ReadAcquire(c.prefix);
            ring.ReadRelease();
        }
        uint8_t* written = static_cast<uint8_t*>(ring.WriteReserve(c.unit));
        ASSERT_NE(nullptr, written);
        EXPECT_EQ(c.expectedStart, uint32_t(written - ring.GetWriterView().base)) << c.prefix << "+" << c.unit;
        std::memcpy(written, unit.data(), c.unit);
        ring.WritePublish();
        const uint8_t* read = static_cast<const uint8_t*>(ring.ReadAcquire(c.unit));
        EXPECT_EQ(written, read);
        EXPECT_EQ(0, std::memcmp(read, unit.data(), c.unit));
        EXPECT_EQ(c.prefix + c.unit + (c.expectedStart == 0 && c.prefix != 0 ? 64 - c.prefix : 0), ring.GetReaderTotal());
    }
}

TEST(GfxCommandStream, CommandWhoseIdEndsTheRingHasItsPayloadAtOffsetZero)
{
    LogTestCapture capture;
    SameThreadClient s(64);
    // 60 bytes of viewport commands (id + 16-byte rectangle = 20 each) leave one word at the end.
    for (int i = 0; i < 3; ++i)
        s.client->SetViewport(RectInt{i, 0, 1, 1});
    s.client->SubmitCommands();
    s.ExecuteUntil(kGfxCmdSetViewport);
    s.ExecuteUntil(kGfxCmdSetViewport);
    s.ExecuteUntil(kGfxCmdSetViewport);
    ASSERT_EQ(60u, s.Written());
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    s.client->Clear(3, color, 0.5f, 7);
    // The id fills the last word; the 28-byte payload starts the next lap.
    EXPECT_EQ(64u + 28u, s.Written());
    s.ExecuteUntil(kGfxCmdClear);
    EXPECT_EQ("Clear(3, 0.25 0.5 0.75 1, 0.5, 7)", s.backend->calls.back());
}

TEST(GfxCommandStream, DataUpToHalfTheRingTravelsInlineAndLargerInPieces)
{
    LogTestCapture capture;
    struct Case
    {
        int32_t size;
        uint32_t flags;
        uint32_t blockBytes;
    };
    // Exactly half inline; one byte more as the size word and pieces of 4096 padded to words;
    // by address one pointer cell whatever the size (debug builds follow it with the fence whose
    // passing checks the addressed block was left unchanged until then: one command id).
#if !defined(NDEBUG)
    constexpr uint32_t kAddressCheckFence = 4;
#else
    constexpr uint32_t kAddressCheckFence = 0;
#endif
    const Case cases[] = {{4096, 0, 4096}, {4097, 0, 4 + 4096 + 4}, {4097, 1, uint32_t(sizeof(void*)) + kAddressCheckFence}, {0, 0, 0}};
    std::vector<uint8_t> pixels(4097);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    for (const Case& c : cases)
    {
        SameThreadClient s(8192);
        s.client->UploadTexture2D(5, 2, pixels.data(), c.size, 32, 16, 4, 1, c.flags);
        EXPECT_EQ(4u + 36u + c.blockBytes, s.Written()) << c.size;
        s.ExecuteUntil(kGfxCmdUploadTexture2D);
        char expected[80];
        std::snprintf(expected, sizeof(expected), "UploadTexture2D(5, 2, %d, 32, 16, 4, 1, %u)", c.size, c.flags);
        EXPECT_EQ(expected, s.backend->calls.back());
        EXPECT_TRUE(GfxStreamUsesLargeForm(*s.client->GetMainStream(), 4097));
        EXPECT_FALSE(GfxStreamUsesLargeForm(*s.client->GetMainStream(), 4096));
    }
}

TEST(GfxCommandStream, PayloadsAreTheDocumentedWords)
{
    LogTestCapture capture;
    SameThreadClient s(4096);
    const float color[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    s.client->Clear(7, color, 0.5f, -3);
    const uint8_t* base = s.client->GetMainStream()->GetWriterView().base;
    uint32_t words[8];
    std::memcpy(words, base, sizeof(words));
    EXPECT_EQ(10003u, words[0]);
    EXPECT_EQ(7u, words[1]);
    float floats[5];
    std::memcpy(floats, &words[2], sizeof(floats));
    EXPECT_EQ(1.0f, floats[0]);
    EXPECT_EQ(4.0f, floats[3]);
    EXPECT_EQ(0.5f, floats[4]);
    EXPECT_EQ(uint32_t(-3), words[7]);
    // A state set: the id, then one pointer-sized record cell.
    const DeviceDepthState* depth = s.client->CreateDepthState(GfxDepthState{1, 4});
    const uint32_t before = s.Written();
    s.client->SetDepthState(depth);
    EXPECT_EQ(4u + uint32_t(sizeof(void*)), s.Written() - before);
    s.ExecuteUntil(kGfxCmdSetDepthState);
    EXPECT_EQ("SetDepthState", s.backend->calls.back());
}

TEST(GfxCommandStream, RecordingNeverUsesTheLargeFormAndIsNotKeptWithAnUpload)
{
    LogTestCapture capture;
    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    RecordingGfxDevice* backend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    GfxDeviceClient* client = KAVRI_NEW(GfxDeviceClient, kMemGfxDevice)(kMemGfxDevice, 0, 0);
    client->AttachBackendDevice(backend);
    EXPECT_EQ(nullptr, client->GetMainStream());

    // A list of state changes is kept and plays each time it is called.
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(RectInt{1, 2, 3, 4});
    client->DisableScissor();
    ClientDisplayList* list = nullptr;
    EXPECT_TRUE(client->EndRecording(&list));
    ASSERT_NE(nullptr, list);
    EXPECT_FALSE(client->IsWritingCommands());
    EXPECT_EQ(1u, backend->CallsStartingWith("SetViewport(1, 2, 3, 4)").size());
    list->Call(*client);
    EXPECT_EQ(2u, backend->CallsStartingWith("SetViewport(1, 2, 3, 4)").size());
    list->Release();

    // An upload far larger than any ring: inline in the recording, played once, not kept.
    std::vector<uint8_t> pixels(100000, 0x5A);
    ASSERT_TRUE(client->BeginRecording());
    client->UploadTexture2D(9, 2, pixels.data(), int32_t(pixels.size()), 8, 8, 4, 1, 0);
    EXPECT_EQ(4u + 36u + 100000u, client->GetCurrentStream()->GetDataSize());
    EXPECT_FALSE(client->EndRecording(&list));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(1u, backend->CallsStartingWith("UploadTexture2D(9, 2, 100000").size());
    KAVRI_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxCommandStream, UnknownCommandStopsTheWorkerWithAnAssertAndNoFurtherCommand)
{
    LogTestCapture capture;
    SameThreadClient s(4096);
    s.client->SetViewport(RectInt{1, 1, 1, 1});
    StreamRingBuffer& stream = *s.client->GetMainStream();
    WriteGfxUnit<uint32_t>(stream, 10021);
    // What follows the unknown id must never be taken for a command.
    WriteGfxUnit<uint32_t>(stream, kGfxCmdClear);
    s.client->DisableScissor();
    s.client->SubmitCommands();
    s.client->GetWorker()->RunCommands(stream);
    EXPECT_TRUE(s.client->GetWorker()->IsStopped());
    EXPECT_EQ(1u, s.backend->calls.size());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Gfx command not handled: 10021 (Last command: 10027)"));
    bool asserted = false;
    for (const CapturedListenerCall& call : capture.listened)
        asserted = asserted || ((call.mode & kLogModeAssert) != 0 && call.text.find("10021") != std::string::npos);
    EXPECT_TRUE(asserted);
    // The stopped worker never blocks its client.
    s.client->FinishRendering();
}

TEST(GfxCommandStream, WriteBufferBoundsAreCheckedIn64Bits)
{
    LogTestCapture capture;
    SameThreadClient s(4096);
    s.backend->mapBuffers = true;
    GfxBuffer* buffer = s.client->CreateBuffer(GfxBufferDesc{100, 0, 0, 4, 0, 0}, nullptr, 0);
    s.ExecuteUntil(kGfxCmdCreateBuffer);
    struct Case
    {
        uint32_t offset;
        uint32_t size;
        bool accepted;
    };
    // The last case wraps to 16 in 32 bits.
    const Case cases[] = {{0, 100, true}, {1, 100, false}, {99, 1, true}, {100, 1, false}, {0xFFFFFFF0u, 0x20, false}};
    for (const Case& c : cases)
    {
        const size_t errorsBefore = capture.AllPrinted().size();
        s.backend->ClearLog();
        void* memory = s.client->BeginBufferWrite(buffer, c.offset, c.size);
        ASSERT_NE(nullptr, memory);
        std::memset(memory, 0x3C, c.size);
        s.client->EndBufferWrite(buffer, c.size);
        s.ExecuteUntil(kGfxCmdWriteBuffer);
        const bool refused = capture.AllPrinted().find("Illegal offset/size in BeginBufferWrite()", errorsBefore) != std::string::npos;
        EXPECT_EQ(!c.accepted, refused) << c.offset << "+" << c.size;
        EXPECT_EQ(c.accepted ? 2u : 0u, s.backend->calls.size()) << c.offset << "+" << c.size;
    }
    s.client->DeleteBuffer(buffer);
    s.ExecuteUntil(kGfxCmdDeleteBuffer);
}

#if !defined(NDEBUG)
TEST(GfxCommandStream, DebugBuildsReportDataByAddressChangedBeforeTheRenderThreadUsedIt)
{
    LogTestCapture capture;
    SameThreadClient s(65536);
    std::vector<uint8_t> pixels(1000, 7);
    s.client->UploadTexture2D(3, 2, pixels.data(), int32_t(pixels.size()), 10, 25, 4, 1, 1);
    s.client->SubmitCommands();
    EXPECT_EQ(std::string::npos, capture.AllPrinted().find("changed before the render thread used it"));
    // The caller breaks the rule: the next submit finds the block changed.
    pixels[500] = 8;
    s.client->SubmitCommands();
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Data passed by address to the graphics device changed before the render thread used it"));
    s.ExecuteUntil(kGfxCmdInsertCPUFence);
    // Once the fence after the command is reached, the memory is the caller's again.
    const size_t before = capture.AllPrinted().size();
    std::vector<uint8_t> more(64, 1);
    s.client->UploadTexture2D(4, 2, more.data(), 64, 4, 4, 4, 1, 1);
    s.ExecuteUntil(kGfxCmdInsertCPUFence);
    more[0] = 2;
    s.client->SubmitCommands();
    EXPECT_EQ(std::string::npos, capture.AllPrinted().find("changed before", before));
}
#endif

TEST(GfxCommandStream, SurfaceComputeStereoAndImmediateCommandsAreTheirWords)
{
    LogTestCapture capture;
    auto bits = [](float f) {
        uint32_t word;
        std::memcpy(&word, &f, sizeof(word));
        return word;
    };
    static const uint8_t kFaces[48] = {1, 2, 3};
    struct Case
    {
        void (*call)(GfxDeviceClient&);
        std::vector<uint32_t> words;
        const char* executed;
    };
    const Case cases[] = {
        {[](GfxDeviceClient& c) { c.ImmediateTexCoord(2, 1.0f, 2.0f, 3.0f); }, {10102, 2, bits(1.0f), bits(2.0f), bits(3.0f)}, nullptr},
        {[](GfxDeviceClient& c) { c.SendVRDeviceEvent(5, 9); }, {10183, 5, 9}, "SendVRDeviceEvent(5, 9)"},
        {[](GfxDeviceClient& c) { c.CopyTextureSlice(1, 2, 3, 4, 5, 6); }, {10089, 1, 2, 3, 4, 5, 6, 0, 0}, "CopyTextureSlice(1, 2, 3, 4, 5, 6)"},
        {[](GfxDeviceClient& c) { c.SetRandomWriteTargetTexture(3, 77); }, {10161, 3, 77}, "SetRandomWriteTargetTexture(3, 77)"},
        {[](GfxDeviceClient& c) { c.CreateGPUFence(12, 1); }, {10199, 12, 1}, "CreateGPUFence(12, 1)"},
        {[](GfxDeviceClient& c) { c.ReleaseNativeSurfaceHint(41); }, {10069, 41}, nullptr},
        {[](GfxDeviceClient& c) { c.SetStereoMode(2); }, {10182, 2}, "SetStereoMode(2)"},
        // The current mode again: nothing is recorded.
        {[](GfxDeviceClient& c) { c.SetStereoMode(c.GetStereoMode()); }, {}, nullptr},
        // Cube arrays: seven words, then six faces per cube inline.
        {[](GfxDeviceClient& c) { c.UploadTextureCubeArray(9, kFaces, 8, 4, 4, 1, 3, 1, 0); },
            {10084, 9, 8, 4, 1, 3, 1, 0, 0x030201, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "UploadTextureCubeArray(9, 8, 4, 4, 1, 3, 1, 0)"},
    };
    for (const Case& c : cases)
    {
        SameThreadClient s(65536);
        const uint32_t before = s.Written();
        c.call(*s.client);
        ASSERT_EQ(uint32_t(c.words.size() * 4), s.Written() - before) << (c.words.empty() ? 0u : c.words[0]);
        std::vector<uint32_t> words(c.words.size());
        // An empty case copies nothing (memcpy must not get the empty vector's null data).
        if (!words.empty())
            std::memcpy(words.data(), s.client->GetMainStream()->GetWriterView().base + before, words.size() * 4);
        EXPECT_EQ(c.words, words);
        if (c.executed == nullptr)
            continue;
        s.ExecuteUntil(GfxCommand(c.words[0]));
        EXPECT_EQ(c.executed, s.backend->calls.back());
    }
}

TEST(GfxCommandStream, ShaderValueComputeAndSurfaceHintCommandsAreTheirWords)
{
    LogTestCapture capture;
    struct Case
    {
        void (*call)(GfxDeviceClient&);
        std::vector<uint32_t> words;
        const char* executed;
    };
    static const int32_t kSamplers[3] = {5, 6, 7};
    static const uint8_t kBytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    static const int32_t kNew[2] = {3, 4};
    static const int32_t kOldPairs[4] = {1, 16, 2, 32};
    static const int32_t kNewPairs[4] = {3, 48, 4, 64};
    const Case cases[] = {
        {[](GfxDeviceClient& c) { c.SetSamplers(kShaderFragment, 3, kSamplers); }, {10033, 1, 3, 5, 6, 7}, nullptr},
        // Ten bytes of data: one unit padded to twelve.
        {[](GfxDeviceClient& c) { c.UpdateConstantBuffer(8, 2, kBytes, 10); }, {10039, 8, 2, 10, 0x04030201, 0x08070605, 0x0A09},
            "UpdateConstantBuffer(8, 2, 10)"},
        // Without data: no data unit, and the backend gets none.
        {[](GfxDeviceClient& c) { c.UpdateConstantBuffer(8, 2, nullptr, 16); }, {10039, 8, 2, 0}, "UpdateConstantBuffer(8, 2, 0)"},
        // Two {name id, size} pairs per list.
        {[](GfxDeviceClient& c) { c.RemapConstantBuffers(kOldPairs, kNewPairs, 2, 9); }, {10040, 2, 1, 16, 2, 32, 3, 48, 4, 64, 9}, nullptr},
        {[](GfxDeviceClient& c) { c.DestroyComputeConstantBuffers(2, kNew); }, {10168, 2, 3, 4}, nullptr},
        {[](GfxDeviceClient& c) { c.AddSetPassCall(); }, {10051}, nullptr},
        {[](GfxDeviceClient& c) { c.EndDynamicBatching(3); }, {10050, 3}, nullptr},
        // Twelve arguments and two reserved words.
        {[](GfxDeviceClient& c) { c.CopyTextureRegion(5, 1, 2, 3, 4, 16, 8, 6, 0, 1, 7, 9); }, {10090, 5, 1, 2, 3, 4, 16, 8, 6, 0, 1, 7, 9, 0, 0},
            "CopyTextureRegion(5, 1, 2, 3, 4, 16, 8, 6, 0, 1, 7, 9)"},
        {[](GfxDeviceClient& c) { c.UnregisterNativeTexture(12); }, {10078, 12}, "UnregisterNativeTexture(12)"},
        // Count ; dirty mask ; per buffer id, size, offset, binding ; data size ; the data in the
        // large form (size word and one piece padded to words).
        {[](GfxDeviceClient& c) {
             static const int32_t handle = 7, size = 16, offset = 0, binding = 3;
             c.UpdateComputeConstantBuffers(1, &handle, 1, 10, kBytes, &size, &offset, &binding);
         },
            {10169, 1, 1, 7, 16, 0, 3, 10, 10, 0x04030201, 0x08070605, 0x0A09}, nullptr},
        // Textures (id, dimension, binding), samplers, then the empty buffer and target lists.
        {[](GfxDeviceClient& c) {
             static const TextureID texture = 40;
             static const int32_t dimension = 2, binding = 1;
             static const uint32_t sampler = 0x105;
             c.UpdateComputeResources(1, &texture, &dimension, &binding, 1, &sampler, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
         },
            {10171, 1, 40, 2, 1, 1, 0x105, 0, 0}, nullptr},
        {[](GfxDeviceClient& c) { c.EndGeometryJobFrame(); }, {10043}, nullptr},
        {[](GfxDeviceClient& c) { c.BeginTimerQueries(); }, {10206}, "BeginTimerQueries"},
        {[](GfxDeviceClient& c) { c.EndTimerQueries(); }, {10207}, "EndTimerQueries"},
        // Texture id, tile, level, size, row bytes, has-data ; the ten bytes padded.
        {[](GfxDeviceClient& c) { c.UploadSparseTextureTile(7, 1, 2, 0, kBytes, 10, 40); },
            {10087, 7, 1, 2, 0, 10, 40, 1, 0x04030201, 0x08070605, 0x0A09}, "UploadSparseTextureTile(7, 1, 2, 0, data, 10, 40)"},
        // A released tile carries no bytes and reaches the backend without data.
        {[](GfxDeviceClient& c) { c.UploadSparseTextureTile(7, 1, 2, 1, nullptr, 0, 0); }, {10087, 7, 1, 2, 1, 0, 0, 0},
            "UploadSparseTextureTile(7, 1, 2, 1, null, 0, 0)"},
    };
    for (const Case& c : cases)
    {
        SameThreadClient s(65536);
        const uint32_t before = s.Written();
        c.call(*s.client);
        ASSERT_EQ(uint32_t(c.words.size() * 4), s.Written() - before) << c.words[0];
        std::vector<uint32_t> words(c.words.size());
        std::memcpy(words.data(), s.client->GetMainStream()->GetWriterView().base + before, words.size() * 4);
        // Padding bytes of the last unit are unspecified.
        if ((c.words[0] == 10039 && c.words.size() == 7) || c.words[0] == 10169 || (c.words[0] == 10087 && c.words.size() == 11))
            words.back() &= 0xFFFFu;
        EXPECT_EQ(c.words, words);
        if (c.executed == nullptr)
            continue;
        s.ExecuteUntil(GfxCommand(c.words[0]));
        EXPECT_EQ(c.executed, s.backend->calls.back());
    }

    // Commands with record and address cells, by their sizes (a cell is one word on i386).
    const uint32_t cell = uint32_t(sizeof(void*));
    struct SizeCase
    {
        void (*call)(GfxDeviceClient&);
        uint32_t bytes;
        const char* executed;
    };
    static const float kClear[4] = {1, 2, 3, 4};
    const SizeCase sizes[] = {
        // Surface record ; has-clear ; the four clear values ; flags.
        {[](GfxDeviceClient& c) { c.HintColorSurfaceAcquired(c.GetBackBufferColorSurface().object, kClear, 3); }, 4 + cell + 4 + 16 + 4,
            "HintColorSurfaceAcquired(0, 3)"},
        {[](GfxDeviceClient& c) { c.HintDepthSurfaceAcquired(nullptr, nullptr, 1); }, 4 + cell + 4 + 4, "HintDepthSurfaceAcquired(0, 1)"},
        {[](GfxDeviceClient& c) { c.SetActiveDisplay(2); }, 4 + 4 + 2 * cell, "SetActiveDisplay(2)"},
        {[](GfxDeviceClient& c) { c.InsertCallbackKind6(nullptr, nullptr); }, 4 + 2 * cell, "InsertCallbackWithData(6)"},
        // Two floats and the vSyncCount ; a surface record and two floats.
        {[](GfxDeviceClient& c) { c.ApplyDynamicResolutionSettings(ScalableBufferManagerSettings{0.5f, 1.0f, 2}); }, 4 + 12,
            "ApplyDynamicResolutionSettings(0.5, 1, 2)"},
        {[](GfxDeviceClient& c) { c.ResizeDynamicRenderSurface(c.GetBackBufferColorSurface().object, 0.5f, 0.25f); }, 4 + cell + 8,
            "ResizeDynamicRenderSurface(0.5, 0.25)"},
        // Callback cell ; the seven-word record copied, which the render thread hands on.
        {[](GfxDeviceClient& c) {
             const GfxCustomTextureUpdateParams params = {{0, 5, 9, 0, 0, 0, 0}};
             c.IssuePluginCustomTextureUpdate(nullptr, params);
         },
            4 + cell + 28, "IssuePluginCustomTextureUpdate(5, 9)"},
        // Program cell ; size ; the code in the large form (size word and one piece).
        {[](GfxDeviceClient& c) {
             ComputeProgramHandle program = c.CreateComputeProgram(kBytes, 10);
             c.DestroyComputeProgram(program);
         },
            4 + cell + 4 + 4 + 12 + 4 + cell, nullptr},
        {[](GfxDeviceClient& c) { c.SetShaderPropertiesShared(nullptr); }, 0, nullptr},
        // Texture id ; the native texture's cell ; dimension.
        {[](GfxDeviceClient& c) {
             static int native = 0;
             c.RegisterNativeTexture(12, &native, 2);
         },
            4 + 4 + cell + 4, "RegisterNativeTexture(12, 2)"},
        // Mask, format channels, stride, declaration record, the two limits, topology.
        {[](GfxDeviceClient& c) { c.BeginDynamicBatching(1, 1, 12, nullptr, 10, 10, kPrimitiveTriangles); }, 4 + 6 * 4 + cell, nullptr},
        // Begun; then the matrix, the source record (its data cell included), six words with the
        // index cell; the two vertices of the one stream (size word, 24 bytes) and the three
        // indices (size word, 6 bytes padded). A mesh of a batch not begun is not sent.
        {[](GfxDeviceClient& c) {
             static const float kVertices[6] = {1, 2, 3, 4, 5, 6};
             static const uint16_t kIndices[3] = {0, 1, 0};
             DynamicBatchVertexData data = {};
             data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
             data.streams[0] = StreamInfo{1, 0, 0, 12, 0};
             data.data = reinterpret_cast<const uint8_t*>(kVertices);
             const DynamicBatchSource source = MakeDynamicBatchSource(data, 0);
             c.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 2, kIndices, 3, 0, 0);
             c.BeginDynamicBatching(1, 1, 12, nullptr, 10, 10, kPrimitiveTriangles);
             c.DynamicBatchMesh(Matrix4x4f::identity, source, 0, 2, kIndices, 3, 0, 0);
         },
            (4 + 6 * 4 + cell) + 4 + 64 + uint32_t(sizeof(DynamicBatchSource)) + 5 * 4 + cell + (4 + 24) + (4 + 8), nullptr},
        {[](GfxDeviceClient& c) { c.DeleteSkinBoneBuffer(c.CreateSkinBoneBuffer()); }, 2 * (4 + cell), nullptr},
        // Six programs and six parameter records ; for the one stage with a program its prepared
        // size and that many bytes (one vector: header, 16 bytes, end, textures, buffers, samplers).
        {[](GfxDeviceClient& c) {
             GpuProgram program;
             SubProgram variant;
             variant.GetParameters().AddVectorParam("_StreamTestColor", 0, 0, kShaderValueFloat, 4, -1, -1, nullptr);
             variant.GetParameters().MakeReady();
             variant.SetGpuProgram(&program);
             MainThreadShaderSetup setup{};
             setup.variants[kShaderFragment] = &variant;
             c.SetShadersMainThread(&setup);
             variant.SetGpuProgram(nullptr);
         },
            4 + 12 * cell + 4 + 36, "SetShadersThreadable"},
        // Program cell ; uniform record ; byte count ; ten bytes inline, padded.
        {[](GfxDeviceClient& c) {
             ComputeProgramHandle program = c.CreateComputeProgram(kBytes, 4);
             const uint32_t before = c.GetMainStream()->GetWriterTotal();
             c.SetComputeUniform(program, ComputeLooseUniform(), 10, kBytes);
             const uint32_t uniform = c.GetMainStream()->GetWriterTotal() - before;
             // Program cell ; the name's length with its NUL ; the name padded.
             c.SetComputeProgramName(program, "CSMain");
             const uint32_t name = c.GetMainStream()->GetWriterTotal() - before - uniform;
             c.DestroyComputeProgram(program);
             EXPECT_EQ(4 + uint32_t(sizeof(void*)) + 24 + 4 + 12, uniform);
             EXPECT_EQ(4 + uint32_t(sizeof(void*)) + 4 + 8, name);
         },
            (4 + cell + 4 + 4 + 4) + (4 + cell + 24 + 4 + 12) + (4 + cell + 4 + 8) + (4 + cell), nullptr},
        // The job function and count, then each request by value (eight words on i386).
        {[](GfxDeviceClient& c) {
             // The render thread writes into the caller's records (the jobs' user data) when it
             // runs the command: they outlive this call.
             static GeometryJobOutput outputs[2];
             const GeometryJobRequest requests[2] = {{c.AllocateGeometryJobHandle(), &outputs[0], nullptr, 0, 16, nullptr, 0, 0},
                 {c.AllocateGeometryJobHandle(), &outputs[1], nullptr, 0, 8, nullptr, 0, 4}};
             c.ScheduleGeometryJobs([](void*) {}, requests, 2);
             EXPECT_EQ(nullptr, outputs[1].vertices);
             EXPECT_EQ(4u, outputs[1].indexSize);
             // The job index alone.
             c.EndGeometryJob(requests[0].jobHandle);
         },
            (4 + cell + 4 + 2 * uint32_t(sizeof(GeometryJobRequest))) + (4 + 4), nullptr},
        // Three function cells, count, requests cell, topology, the chunk handle; copied requests
        // follow inline, owned ones travel by address.
        {[](GfxDeviceClient& c) {
             static DynamicGeometryJobRequest owned[2] = {{nullptr, nullptr, 3, 0, 12, 2}, {nullptr, nullptr, 1, 6, 16, 2}};
             DynamicGeometryJobRequest copied[2] = {owned[0], owned[1]};
             DynamicGeometryChunk chunk{nullptr, nullptr, -1, 0};
             c.ScheduleDynamicGeometryJobs([](void*, unsigned) {}, nullptr, nullptr, copied, 2, kPrimitiveTriangles, chunk);
             EXPECT_LE(0, chunk.id);
             EXPECT_EQ(nullptr, copied[0].vertexWrite);
             c.ScheduleDynamicGeometryJobs([](void*, unsigned) {}, [](void*) {}, nullptr, owned, 2, kPrimitiveTriangles, chunk);
         },
            (4 + 6 * cell + 16 + 2 * uint32_t(sizeof(DynamicGeometryJobRequest))) + (4 + 6 * cell + 16), nullptr},
        // Answered back by the render thread, so here only the record's commands.
        {[](GfxDeviceClient& c) {
             GfxTimerQuery* query = c.CreateTimerQuery();
             query->Measure();
             c.DeleteTimerQuery(query);
         },
            3 * (4 + cell), nullptr},
    };
    for (const SizeCase& c : sizes)
    {
        SameThreadClient s(65536);
        const uint32_t before = s.Written();
        c.call(*s.client);
        EXPECT_EQ(c.bytes, s.Written() - before);
        if (c.executed == nullptr)
            continue;
        s.client->Flush();
        s.ExecuteUntil(kGfxCmdFlush);
        ASSERT_GE(s.backend->calls.size(), 2u);
        EXPECT_EQ(c.executed, s.backend->calls[s.backend->calls.size() - 2]);
    }
}

namespace
{
int s_CustomBlits = 0;
GfxCustomBlitParams s_LastCustomBlit = {};
void RecordCustomBlit(uint32_t, const GfxCustomBlitParams* params)
{
    ++s_CustomBlits;
    s_LastCustomBlit = *params;
}
}

TEST(GfxCommandStream, PluginCustomBlitsRunWhenTheRenderThreadExecutesThemInsideThePluginBracket)
{
    SameThreadClient s(4096);
    s_CustomBlits = 0;
    GfxCustomBlitParams params = {};
    params.source = 12;
    params.command = 3;
    params.userData = 40;
    params.userData2 = 50;
    s.client->IssuePluginCustomBlit(RecordCustomBlit, params);
    params.userData = 0;
    EXPECT_EQ(0, s_CustomBlits) << "not on the calling thread";

    s.backend->ClearLog();
    s.ExecuteUntil(kGfxCmdInsertCallbackWithData);
    ASSERT_EQ(1, s_CustomBlits);
    EXPECT_EQ(12u, s_LastCustomBlit.source);
    EXPECT_EQ(3u, s_LastCustomBlit.command);
    EXPECT_EQ(40u, s_LastCustomBlit.userData) << "the record was copied when issued";
    EXPECT_EQ(50u, s_LastCustomBlit.userData2);
    EXPECT_EQ(1u, s.backend->CallsStartingWith("BeforePluginCall").size());
}
