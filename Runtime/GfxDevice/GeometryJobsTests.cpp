// Geometry jobs through the recording device: buffers mapped per request, jobs run on workers,
// buffers unmapped when a job or the frame ends, and dynamic requests packed into one chunk.
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks geometry jobs against a recording device that logs its buffer and chunk calls as text.
// The fixture starts a job queue with two workers, creates two 256-byte buffers and clears the
// log, so a test sees just its own calls. The jobs write known byte patterns, and the tests
// compare the log, the job table and the written memory. Since workers do the filling, memory is
// examined after the job, the chunk or the frame has ended.
class GeometryJobsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateJobQueue("Geometry Jobs Test", "Geometry Worker", 2);
        // Lets BeginBufferWrite succeed; the failed-map test turns it off.
        device.mapBuffers = true;
        GfxBufferDesc desc = {};
        desc.size = 256;
        vertexBuffer = device.CreateBuffer(desc, nullptr, 0);
        indexBuffer = device.CreateBuffer(desc, nullptr, 0);
        // The dynamic geometry buffer is made on first use. Asking for it here puts its creation
        // before the log is cleared.
        device.GetDynamicGeometryBuffer();
        device.ClearLog();
    }
    void TearDown() override
    {
        // The order matters: jobs finish and unmap before their buffers are deleted, and the queue
        // goes after the last wait that needs its workers.
        device.EndGeometryJobFrame();
        device.DeleteBuffer(vertexBuffer);
        device.DeleteBuffer(indexBuffer);
        DestroyJobQueue();
        // The mode is global and one test changes it, so it is put back for the next one.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }

    // Fills the whole mapped range with a different byte per stream. The null tests are needed
    // because a job runs even when its map failed.
    static void FillJob(void* userData)
    {
        GeometryJobOutput& output = *static_cast<GeometryJobOutput*>(userData);
        if (output.vertices != nullptr)
            std::memset(output.vertices, 0xAB, output.vertexSize);
        if (output.indices != nullptr)
            std::memset(output.indices, 0x11, output.indexSize);
    }

    RecordingGfxDevice device;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
};

// Atomic because the fills run on two workers at once.
std::atomic<int> s_DynamicJobsRun{0};
std::atomic<int> s_CombinesRun{0};
// Writes index + 1, so each byte tells which request filled it and none of them is mistaken for
// zeroed memory.
void DynamicFill(void* userData, unsigned index)
{
    DynamicGeometryJobRequest& r = static_cast<DynamicGeometryJobRequest*>(userData)[index];
    if (r.vertexWrite != nullptr)
        std::memset(r.vertexWrite, int(index + 1), size_t(r.vertexCount) * r.vertexStride);
    ++s_DynamicJobsRun;
}
void DynamicCombine(void*)
{
    ++s_CombinesRun;
}
}

TEST_F(GeometryJobsTest, JobsWriteThroughMappedBuffersThatUnmapWhenTheJobEnds)
{
    // A real handle is needed here, as the device's EndGeometryJob ignores one that its pool does
    // not recognise.
    const uint32_t handle = device.AllocateGeometryJobHandle();
    GeometryJobOutput output = {};
    const GeometryJobRequest request = {handle, &output, vertexBuffer, 16, 64, indexBuffer, 0, 32};
    device.ScheduleGeometryJobs(FillJob, &request, 1);
    // Mapping happens inside the schedule call, vertices before indices, so the log can be
    // compared before the job has finished.
    const std::vector<std::string> mapped = {"BeginBufferWrite(16, 64)", "BeginBufferWrite(0, 32)"};
    EXPECT_EQ(mapped, device.calls);
    EXPECT_EQ(64u, output.vertexSize);
    EXPECT_EQ(32u, output.indexSize);

    device.ClearLog();
    device.EndGeometryJob(handle);
    const std::vector<std::string> unmapped = {"EndBufferWrite(64)", "EndBufferWrite(32)"};
    EXPECT_EQ(unmapped, device.calls);
    // Offset 16 and size 64 cover bytes 16 to 79: the last one is written and byte 15, just before
    // the range, is untouched.
    EXPECT_EQ(0xAB, device.mappedMemory[vertexBuffer][16 + 63]);
    EXPECT_EQ(0x00, device.mappedMemory[vertexBuffer][15]);
    EXPECT_EQ(0x11, device.mappedMemory[indexBuffer][31]);

    device.ClearLog();
    device.EndGeometryJob(handle); // freed: a stale handle does nothing
    device.EndGeometryJobFrame();
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(GeometryJobsTest, HandlesDifferingAboveBit23ShareAnEntryAndTheTableGrows)
{
    GeometryJobOutput first = {};
    GeometryJobOutput second = {};
    // These handles are made up rather than allocated, to choose the bits above the index. Both
    // have index 5, so the table grows to 6 entries.
    const GeometryJobRequest a = {0x01000005u, &first, vertexBuffer, 0, 8, nullptr, 0, 0};
    const GeometryJobRequest b = {0x02000005u, &second, nullptr, 0, 0, indexBuffer, 0, 8};
    device.ScheduleGeometryJobs(FillJob, &a, 1);
    device.ScheduleGeometryJobs(FillJob, &b, 1);
    GeometryJobTasks& tasks = device.GetGeometryJobTasks();
    EXPECT_EQ(6u, tasks.GetEntryCount());
    EXPECT_GE(tasks.GetEntryCapacity(), 128u);
    // The second request has no vertex buffer and so leaves the first one's in the shared entry;
    // the entry then names both.
    EXPECT_EQ(vertexBuffer, tasks.GetEntry(5).vertexBuffer);
    EXPECT_EQ(indexBuffer, tasks.GetEntry(5).indexBuffer);

    // Index 300 needs 301 entries, more than one doubling of 128 provides, so this takes the path
    // that reserves the exact size.
    const GeometryJobRequest far = {300, &first, vertexBuffer, 0, 4, nullptr, 0, 0};
    device.ScheduleGeometryJobs(FillJob, &far, 1);
    EXPECT_EQ(301u, tasks.GetEntryCount());
    EXPECT_EQ(nullptr, tasks.GetEntry(200).vertexBuffer) << "new entries start empty";
    device.ClearLog();
    device.EndGeometryJobFrame();
    // The frame ends by table index: entry 5 unmaps its vertex and index buffers of 8 bytes each,
    // then entry 300 its 4 bytes.
    const std::vector<std::string> ended = {"EndBufferWrite(8)", "EndBufferWrite(8)", "EndBufferWrite(4)"};
    EXPECT_EQ(ended, device.calls);
}

TEST_F(GeometryJobsTest, AFailedMapLeavesANullPointerAndNothingToUnmap)
{
    device.mapBuffers = false;
    // The pointers start as non-null junk, so finding null proves that the schedule call cleared
    // them.
    GeometryJobOutput output = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(1), 0, 0};
    const GeometryJobRequest request = {7, &output, vertexBuffer, 0, 16, nullptr, 0, 0};
    device.ScheduleGeometryJobs(FillJob, &request, 1);
    EXPECT_EQ(nullptr, output.vertices);
    EXPECT_EQ(nullptr, output.indices);
    device.ClearLog();
    device.EndGeometryJobFrame();
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(GeometryJobsTest, DynamicRequestsShareOneChunkWithCommonStrides)
{
    // Strides 12 and 16 meet at 48; 5 vertices of 12 bytes end at 60, so the second request
    // starts at 64; 3 more of 16 bytes end at 112, which 3 vertices of 48 bytes hold.
    DynamicGeometryJobRequest requests[2] = {{nullptr, nullptr, 5, 3, 12, 2}, {nullptr, nullptr, 3, 2, 16, 4}};
    DynamicGeometryChunk chunk;
    // The counters are shared by the whole file, and other tests run the same jobs.
    s_DynamicJobsRun = 0;
    s_CombinesRun = 0;
    device.ScheduleDynamicGeometryJobs(DynamicFill, DynamicCombine, nullptr, requests, 2, kPrimitiveTriangles, chunk);
    // Indices: 3 x 2 = 6 bytes, the second at 8, 16 in all: stride 4, 4 indices.
    EXPECT_EQ(std::vector<std::string>{"GetChunk(48, 3, 4, 4, 0)"}, device.calls);
    ASSERT_NE(nullptr, chunk.vertices);
    EXPECT_EQ(chunk.vertices, requests[0].vertexWrite);
    EXPECT_EQ(static_cast<uint8_t*>(chunk.vertices) + 64, requests[1].vertexWrite);
    EXPECT_EQ(static_cast<uint8_t*>(chunk.indices) + 8, requests[1].indexWrite);
    EXPECT_TRUE(device.GetGeometryJobTasks().HasOutstandingDynamicChunk());

    // A second call first completes the first chunk.
    device.ClearLog();
    // One vertex of 8 bytes and no indices: the index stride and count reach GetChunk as 0.
    DynamicGeometryJobRequest next = {nullptr, nullptr, 1, 0, 8, 0};
    device.ScheduleDynamicGeometryJobs(DynamicFill, nullptr, nullptr, &next, 1, kPrimitiveLines, chunk);
    // The release is logged before the new request and gives the counts in common strides, 3 and
    // 4, not the 8 vertices and 5 indices asked for.
    const std::vector<std::string> log = {"ReleaseChunk(3, 4)", "GetChunk(8, 1, 0, 0, 3)"};
    EXPECT_EQ(log, device.calls);
    const RecordingDynamicGeometryBuffer::ReleasedChunk& released = device.GetRecordingGeometryBuffer().released.at(0);
    // Byte 59 is the last of the first request (5 x 12 = 60); 64 and 111 are the first and last of
    // the second (64 + 3 x 16 = 112).
    EXPECT_EQ(1, released.vertices[59]);
    EXPECT_EQ(2, released.vertices[64]);
    EXPECT_EQ(2, released.vertices[111]);
    EXPECT_EQ(nullptr, next.indexWrite);

    device.ClearLog();
    device.EndGeometryJobFrame();
    EXPECT_EQ(std::vector<std::string>{"ReleaseChunk(1, 0)"}, device.calls);
    // Two fills from the first call and one from the second; the second call passed no combine
    // function.
    EXPECT_EQ(3, s_DynamicJobsRun.load());
    EXPECT_EQ(1, s_CombinesRun.load());
    EXPECT_FALSE(device.GetGeometryJobTasks().HasOutstandingDynamicChunk());
}

TEST_F(GeometryJobsTest, NativeJobsModeReleasesTheChunkOnAWorker)
{
    SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
    // The release job finds the buffer through the registered backend device, not through the
    // device that scheduled it.
    SetBackendGfxDevice(&device);
    DynamicGeometryJobRequest request = {nullptr, nullptr, 4, 6, 12, 2};
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(DynamicFill, nullptr, nullptr, &request, 1, kPrimitiveTriangles, chunk);
    // Waits for the release job too, so the worker's entry is in the log before the comparison.
    device.GetGeometryJobTasks().FinishDynamicGeometryJob(device);
    EXPECT_FALSE(device.GetGeometryJobTasks().HasOutstandingDynamicChunk());
    const std::vector<std::string> log = {"GetChunk(12, 4, 2, 6, 0)", "ReleaseChunk(4, 6)"};
    EXPECT_EQ(log, device.calls);
    // The device belongs to the fixture and dies with it, so the global pointer must not outlast
    // the test.
    SetBackendGfxDevice(nullptr);
}

TEST_F(GeometryJobsTest, NoChunkIsRequestedForEmptyRequests)
{
    // The strides are set but the counts are zero, so the layout comes to 0 bytes and 0 elements
    // and no chunk is requested.
    DynamicGeometryJobRequest request = {nullptr, nullptr, 0, 0, 12, 2};
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(DynamicFill, nullptr, nullptr, &request, 1, kPrimitiveTriangles, chunk);
    device.EndGeometryJobFrame(); // the job reads the request, which lives on this stack
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(nullptr, request.vertexWrite);
}

TEST(GeometryStrideLCM, IgnoresZeroStrides)
{
    // Covers a zero on either side and on both, equal strides, and strides sharing a factor: 6 / 2
    // * 10 = 30.
    const uint32_t cases[][3] = {{12, 16, 48}, {0, 16, 16}, {16, 0, 16}, {0, 0, 0}, {4, 4, 4}, {6, 10, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(c[2], GeometryStrideLCM(c[0], c[1])) << c[0] << " " << c[1];
}
