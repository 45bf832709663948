// The client's dynamic geometry buffer: chunks staged on the calling thread reach the backend's
// buffer byte for byte (through the render thread, in pieces over a small ring), empty and
// index-less releases are dropped, and a chunk the backend refuses still keeps the stream in step.
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Set by the factory on each device creation, so the tests can inspect the backend behind the
// client.
RecordingGfxDevice* s_GeometryBackend = nullptr;
// Copied into the backend when it is made, so a test must set it before calling Create.
bool s_RefuseChunks = false;

GfxDevice* MakeGeometryBackend(int32_t)
{
    s_GeometryBackend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    s_GeometryBackend->GetRecordingGeometryBuffer().refuseChunks = s_RefuseChunks;
    return s_GeometryBackend;
}

// The parameter is the threading mode, so each test body runs once with a client that forwards
// directly and once with one that records for the render thread.
class ClientGeometryTest : public testing::TestWithParam<int32_t>
{
protected:
    GfxDeviceClient* Create(uint32_t ringSize)
    {
        // Mode, factory and ring size are global settings that device creation picks up, so they
        // are set before the device is made.
        SetGfxThreadingMode(GetParam());
        SetBackendGfxDeviceFactoryForTests(MakeGeometryBackend);
        SetClientRingSizeForTests(ringSize);
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceWithClient(kGfxRendererNull));
        return m_Client;
    }
    void TearDown() override
    {
        // The client is null if a test never reached Create or creation returned null; the globals
        // below are still restored.
        if (m_Client != nullptr)
        {
            GetClientDeviceRegistry().DestroyAll(m_Client);
            KAVRI_DELETE(m_Client, kMemGfxDevice);
        }
        // These settings outlive the fixture, so each is put back to keep one test's mode, factory
        // or refusal from reaching the next.
        SetBackendGfxDeviceFactoryForTests(nullptr);
        SetClientRingSizeForTests(0);
        SetBackendGfxDeviceOwnerThread(pthread_self());
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        s_RefuseChunks = false;
    }
    // The backend's geometry calls, read after FinishRendering has waited for the render thread.
    std::vector<std::string> GeometryCalls()
    {
        // Keeps only calls that begin with a geometry name or SetViewport, which the tests use as
        // a marker after the geometry; other backend calls would upset the counts and indices.
        std::vector<std::string> result;
        for (const std::string& call : s_GeometryBackend->calls)
            if (call.rfind("GetChunk", 0) == 0 || call.rfind("ReleaseChunk", 0) == 0 || call.rfind("DrawChunk", 0) == 0 ||
                call.rfind("SetViewport", 0) == 0)
                result.push_back(call);
        return result;
    }
    GfxDeviceClient* m_Client = nullptr;
};

// Writes seed, seed + 7, seed + 14 and so on, modulo 256. Seed 12 gives 12, 19, 26; neighbouring
// bytes differ, so data shifted by a few bytes fails the comparison.
void Fill(void* memory, size_t size, uint8_t seed)
{
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
}
}

TEST_P(ClientGeometryTest, ReleasedChunksReachTheBackendByteForByteAndDraw)
{
    LogTestCapture capture;
    // A 4 KiB ring: the larger chunk crosses it many times in pieces.
    GfxDeviceClient* client = Create(4096);
    ASSERT_NE(nullptr, client);
    DynamicGeometryBuffer* buffer = client->GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, buffer);
    struct Case
    {
        uint32_t stride;
        uint32_t vertices;
        uint32_t indices;
    };
    // Vertex data is 36, 96 and 32000 bytes, index data 0, 12 and 6000. Only the last case exceeds
    // the 4096-byte ring.
    const Case cases[] = {{12, 3, 0}, {24, 4, 6}, {32, 1000, 3000}};
    for (const Case& c : cases)
    {
        DynamicGeometryChunk chunk;
        ASSERT_TRUE(buffer->GetChunk(c.stride, c.vertices, 2, c.indices, 1, chunk));
        ASSERT_NE(nullptr, chunk.vertices);
        // The stride seeds the vertices and the vertex count seeds the indices, cut to a byte:
        // 1000 becomes 232. The checks below rebuild the same patterns from the same seeds.
        Fill(chunk.vertices, size_t(c.stride) * c.vertices, uint8_t(c.stride));
        if (c.indices != 0)
            Fill(chunk.indices, size_t(c.indices) * 2, uint8_t(c.vertices));
        buffer->ReleaseChunk(chunk, c.vertices, c.indices);
        buffer->DrawChunk(chunk, 0x13, 0x1F, nullptr, nullptr, 0);
    }
    client->FinishRendering();

    const std::vector<std::string> calls = GeometryCalls();
    // Three cases with a get, a release and a draw each make nine calls, so the last case sits at
    // indices 6 to 8.
    ASSERT_EQ(9u, calls.size());
    EXPECT_EQ("GetChunk(32, 1000, 2, 3000, 1)", calls[6]);
    EXPECT_EQ("ReleaseChunk(1000, 3000)", calls[7]);
    // The masks are logged in decimal: 0x13 is 19 and 0x1F is 31. The final 0 is the range count.
    EXPECT_EQ("DrawChunk(19, 31, 0)", calls[8]);
    const std::vector<RecordingDynamicGeometryBuffer::ReleasedChunk>& released = s_GeometryBackend->GetRecordingGeometryBuffer().released;
    ASSERT_EQ(3u, released.size());
    for (size_t i = 0; i < 3; ++i)
    {
        std::vector<uint8_t> expected(size_t(cases[i].stride) * cases[i].vertices);
        Fill(expected.data(), expected.size(), uint8_t(cases[i].stride));
        EXPECT_EQ(expected, released[i].vertices) << i;
        std::vector<uint16_t> indices(cases[i].indices);
        Fill(indices.data(), indices.size() * 2, uint8_t(cases[i].vertices));
        EXPECT_EQ(indices, released[i].indices) << i;
    }
}

TEST_P(ClientGeometryTest, EmptyAndIndexlessReleasesAndEmptyRangesAreDropped)
{
    LogTestCapture capture;
    GfxDeviceClient* client = Create(65536);
    ASSERT_NE(nullptr, client);
    DynamicGeometryBuffer* buffer = client->GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(buffer->GetChunk(16, 10, 2, 0, 0, chunk));
    buffer->ReleaseChunk(chunk, 0, 0);
    // Without ranges the draw follows the last release, which had no vertices.
    buffer->DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    // Twelve indices are requested but none released, so a recording client drops the chunk
    // although it has 10 vertices.
    ASSERT_TRUE(buffer->GetChunk(16, 10, 2, 12, 0, chunk));
    buffer->ReleaseChunk(chunk, 10, 0);
    // With a range list given, the range itself is checked rather than the last release: both its
    // counts are 0, so the draw is dropped.
    DynamicChunkRange empty{0, 0, 0, 0, 0, 0};
    buffer->DrawChunk(chunk, 1, 1, nullptr, &empty, 1);
    client->SetViewport(RectInt{1, 2, 3, 4});
    client->FinishRendering();

    const std::vector<std::string> calls = GeometryCalls();
    // Two rounds of get, release and draw plus the viewport make the seven calls.
    if (GetParam() == kGfxThreadingModeNonThreadedClient)
    {
        // Not recording, the backend's own buffer decides: every call reaches it.
        EXPECT_EQ(7u, calls.size());
        return;
    }
    // Only the marker is left: both chunks and both draws were dropped before anything was
    // recorded for them.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("SetViewport(1, 2, 3, 4)", calls[0]);
}

TEST_P(ClientGeometryTest, ARefusedBackendChunkIsConsumedAndTheStreamStaysInStep)
{
    LogTestCapture capture;
    s_RefuseChunks = true;
    GfxDeviceClient* client = Create(4096);
    ASSERT_NE(nullptr, client);
    DynamicGeometryBuffer* buffer = client->GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    // The result depends on the mode: a forwarding client returns the backend's refusal, while a
    // recording one succeeds from its own staging. Only a staged chunk may be filled and released.
    const bool staged = buffer->GetChunk(20, 500, 2, 600, 0, chunk);
    if (staged)
    {
        // 10000 vertex bytes and 1200 index bytes do not fit the 4096-byte ring at once, so the
        // render thread must consume the data even though the backend gave it no memory.
        Fill(chunk.vertices, 20 * 500, 1);
        Fill(chunk.indices, 2 * 600, 2);
        buffer->ReleaseChunk(chunk, 500, 600);
    }
    // If any chunk bytes were left unread, they would be taken for commands and this viewport
    // would not arrive intact.
    client->SetViewport(RectInt{5, 6, 7, 8});
    client->FinishRendering();

    const std::vector<std::string> calls = GeometryCalls();
    // Must stop the test here, since back() and calls[0] are undefined on an empty vector.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("SetViewport(5, 6, 7, 8)", calls.back());
    EXPECT_TRUE(s_GeometryBackend->GetRecordingGeometryBuffer().released.empty());
    // Recording, the client staged the chunk itself; the render thread asked the backend and was refused.
    if (GetParam() != kGfxThreadingModeNonThreadedClient)
    {
        EXPECT_TRUE(staged);
        EXPECT_EQ("GetChunk(20, 500, 2, 600, 0)", calls[0]);
        // The refused GetChunk and the viewport, with no ReleaseChunk between them.
        EXPECT_EQ(2u, calls.size());
    }
}

INSTANTIATE_TEST_SUITE_P(ClientModes, ClientGeometryTest,
    testing::Values(int32_t(kGfxThreadingModeNonThreadedClient), int32_t(kGfxThreadingModeThreaded)));
