// The threaded device against the direct one: draw calls per second through a device client with
// its render thread (mode 2) against the same calls on the backend (mode 0), over a backend that
// spends a fixed small time per call; the main thread's cost per recorded call; and the command
// stream's throughput between two threads against memcpy; and the main thread's CPU time per frame
// of 1,000 draws, threaded against direct.
#include "bench/ThreadCpuClock.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Threads/StreamRingBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <time.h>

namespace
{
// A backend whose draws each cost about a microsecond of work, the rest nothing and logging nothing.
class FixedCostDevice : public RecordingGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, int32_t, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*,
        uint32_t) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(1000);
        while (std::chrono::steady_clock::now() < end) {}
        ++draws;
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxBackendDevice::SetWorldMatrix(m); }
    void FinishRendering() override {}
    uint64_t draws = 0;
};

FixedCostDevice* s_Device = nullptr;
GfxDevice* MakeFixedCostDevice(int32_t)
{
    s_Device = KAVRI_NEW(FixedCostDevice, kMemGfxDevice)();
    return s_Device;
}

GfxDevice* CreateDevice(int32_t mode)
{
    SetGfxThreadingMode(mode);
    SetBackendGfxDeviceFactoryForTests(MakeFixedCostDevice);
    return CreateGfxDeviceWithClient(kGfxRendererNull);
}

void DestroyDevice(GfxDevice* device)
{
    if (device != s_Device)
        KAVRI_DELETE(device, kMemGfxDevice);
    else
        DestroyBackendGfxDevice();
    SetBackendGfxDeviceFactoryForTests(nullptr);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// One draw as a renderer issues it: a world matrix and the draw.
void IssueDraws(GfxDevice& device, GfxBuffer* buffer, int count)
{
    Matrix4x4f world;
    world.SetIdentity();
    VertexStreamSource stream{buffer, 16};
    DrawBuffersRange range{0, 0, 36, 0, 0, 24, 1, 0};
    for (int i = 0; i < count; ++i)
    {
        world.m_Data[12] = float(i);
        device.SetWorldMatrix(world);
        device.DrawBuffers(nullptr, 2, &stream, 1, &range, 1, nullptr, 0x3);
    }
}
}

// Draws per second, end to end (the frame is finished before the clock stops).
static void BM_GfxDrawCalls(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0));
    GfxDevice* device = CreateDevice(mode);
    GfxBuffer* buffer = device->CreateBuffer(GfxBufferDesc{4096, 0, 0, 16, 0, 0}, nullptr, 0);
    const int kDraws = 10000;
    for (auto _ : state)
    {
        IssueDraws(*device, buffer, kDraws);
        device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    device->DeleteBuffer(buffer);
    DestroyDevice(device);
}
BENCHMARK(BM_GfxDrawCalls)->Arg(kGfxThreadingModeDirect)->Arg(kGfxThreadingModeThreaded)->UseRealTime()->Unit(benchmark::kMillisecond);

// The main thread's cost of recording one draw (matrix and draw) into the threaded client; the
// render thread catches up outside the timed part.
static void BM_GfxRecordedCallCost(benchmark::State& state)
{
    GfxDevice* device = CreateDevice(kGfxThreadingModeThreaded);
    GfxBuffer* buffer = device->CreateBuffer(GfxBufferDesc{4096, 0, 0, 16, 0, 0}, nullptr, 0);
    const int kDraws = 2000;
    for (auto _ : state)
    {
        IssueDraws(*device, buffer, kDraws);
        state.PauseTiming();
        device->FinishRendering();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    device->DeleteBuffer(buffer);
    DestroyDevice(device);
}
BENCHMARK(BM_GfxRecordedCallCost)->UseRealTime();

// Whole frames as a game loop issues them, one after another (the threaded client runs at most one
// frame ahead of its render thread): begin, clear, 1,000 draws with a depth state change every 8,
// end and present. Reported: the main thread's CPU time per frame (mainThreadCpuMs, the figure the
// threaded device exists to cut), against the direct device's in the same run.
static void BM_GfxFrameMainThreadCpu(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0));
    GfxDevice* device = CreateDevice(mode);
    GfxBuffer* buffer = device->CreateBuffer(GfxBufferDesc{4096, 0, 0, 16, 0, 0}, nullptr, 0);
    GfxDepthState less = {};
    less.depthWrite = 1;
    less.depthFunc = 2; // less
    GfxDepthState lequal = less;
    lequal.depthFunc = 4; // less or equal
    const DeviceDepthState* depths[2] = {device->CreateDepthState(less), device->CreateDepthState(lequal)};
    const int kDraws = 1000;
    const float grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        device->BeginFrame();
        device->Clear(kGfxClearAll, grey, 1.0f, 0);
        for (int group = 0; group < kDraws / 8; ++group)
        {
            device->SetDepthState(depths[group & 1]);
            IssueDraws(*device, buffer, 8);
        }
        device->EndFrame();
        device->PresentFrame();
        cpu += ThreadCpuSeconds() - start;
        // The recording backend's log of frame calls is not part of the frame's cost.
        if (mode == kGfxThreadingModeDirect)
            s_Device->calls.clear();
    }
    device->FinishRendering();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    state.counters["mainThreadCpuMs"] = state.iterations() > 0 ? cpu * 1e3 / double(state.iterations()) : 0.0;
    device->DeleteBuffer(buffer);
    DestroyDevice(device);
}
BENCHMARK(BM_GfxFrameMainThreadCpu)
    ->Arg(kGfxThreadingModeDirect)
    ->Arg(kGfxThreadingModeThreaded)
    ->ArgName("mode")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Command-stream throughput: 4 KiB units through an 8 MiB ring from the writer to the reader
// thread (as the client writes and the worker reads), against memcpy of the same bytes.
static const uint32_t kStreamBytes = 64u << 20;
static void BM_GfxCommandStreamThroughput(benchmark::State& state)
{
    const uint32_t unit = 4096;
    StreamRingBuffer* stream = KAVRI_NEW(StreamRingBuffer, kMemGfxThread)(StreamRingBuffer::kModeThreaded, GfxDeviceClient::kDefaultRingSize,
        kMemGfxThread);
    stream->SetEagerHandOver(true);
    std::vector<uint8_t> source(unit, 0x5A), target(unit);
    const uint32_t units = kStreamBytes / unit;
    for (auto _ : state)
    {
        std::thread reader([&] {
            for (uint32_t i = 0; i < units; ++i)
            {
                std::memcpy(target.data(), stream->ReadAcquire(unit), unit);
                if ((i & 63) == 63 || i + 1 == units)
                    stream->ReadRelease();
            }
        });
        for (uint32_t i = 0; i < units; ++i)
        {
            std::memcpy(stream->WriteReserve(unit), source.data(), unit);
            stream->WritePublish();
        }
        reader.join();
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
    KAVRI_DELETE(stream, kMemGfxThread);
}
BENCHMARK(BM_GfxCommandStreamThroughput)->UseRealTime();

static void BM_GfxCommandStreamMemcpy(benchmark::State& state)
{
    // The same bytes copied on one thread into a buffer the size of the ring, 4 KiB at a time.
    std::vector<uint8_t> ring(GfxDeviceClient::kDefaultRingSize);
    std::vector<uint8_t> source(4096, 0x5A);
    for (auto _ : state)
    {
        size_t offset = 0;
        for (uint32_t i = 0; i < kStreamBytes / 4096; ++i)
        {
            std::memcpy(ring.data() + offset, source.data(), 4096);
            offset = (offset + 4096) % ring.size();
        }
        benchmark::DoNotOptimize(ring.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_GfxCommandStreamMemcpy)->UseRealTime();

// Dynamic batching as the main thread pays for it: 64 meshes of 24 vertices (position, normal,
// texture coordinate) into one batch. Direct (mode 0) transforms them on the calling thread; the
// threaded client (mode 2) copies each mesh's vertices and indices into the stream and the render
// thread transforms them, outside the timed part.
static void BM_GfxDynamicBatchMainThread(benchmark::State& state)
{
    const int32_t mode = int32_t(state.range(0));
    GfxDevice* device = CreateDevice(mode);
    s_Device->GetRecordingGeometryBuffer().keepReleased = false;
    const int kMeshes = 64;
    const int kVertices = 24;
    std::vector<float> vertices(size_t(kVertices) * 8, 0.5f);
    std::vector<uint16_t> indices(36);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i % kVertices);
    DynamicBatchVertexData data = {};
    data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    data.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
    data.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 24, kVertexFormatFloat, 2};
    data.streams[0] = StreamInfo{0xB, 0, 0, 32, 0};
    data.data = reinterpret_cast<const uint8_t*>(vertices.data());
    const DynamicBatchSource source = MakeDynamicBatchSource(data, 0);
    const uint32_t mask = 0xB;
    Matrix4x4f world;
    world.SetIdentity();
    for (auto _ : state)
    {
        device->BeginDynamicBatching(mask, mask, 32, nullptr, kMeshes * kVertices, kMeshes * 36, kPrimitiveTriangles);
        for (int m = 0; m < kMeshes; ++m)
        {
            world.m_Data[12] = float(m);
            device->DynamicBatchMesh(world, source, 0, kVertices, indices.data(), 36, 0, 0);
        }
        device->EndDynamicBatching(0);
        state.PauseTiming();
        device->FinishRendering();
        s_Device->calls.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes);
    DestroyDevice(device);
}
BENCHMARK(BM_GfxDynamicBatchMainThread)->Arg(kGfxThreadingModeDirect)->Arg(kGfxThreadingModeThreaded)->UseRealTime();
