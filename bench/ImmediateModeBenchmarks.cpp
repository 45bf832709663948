// Immediate-mode drawing: vertices per second written through the device's immediate operations
// into the recording device's dynamic geometry buffer, against writing the same 88-byte vertices
// into a plain array.
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kVerticesPerDraw = 4096;

void BM_ImmediateModeVerticesIntoRecordingDevice(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.shaderActive = true;
    device.GetRecordingGeometryBuffer().keepReleased = false;
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles, -1);
        for (int i = 0; i < kVerticesPerDraw; ++i)
        {
            device.ImmediateTexCoordAll(float(i), 0.5f, 0.0f);
            device.ImmediateVertex(float(i), 1.0f, 2.0f);
        }
        device.ImmediateEnd();
        device.ClearLog();
    }
    state.SetItemsProcessed(state.iterations() * kVerticesPerDraw);
}
BENCHMARK(BM_ImmediateModeVerticesIntoRecordingDevice);

// The same vertices built from a current vertex and copied into an array sized like one chunk.
void BM_ImmediateModeVerticesIntoPlainArray(benchmark::State& state)
{
    std::vector<ImmediateVertex> chunk(kImmediateMaxVertices);
    ImmediateVertex current;
    std::memset(&current, 0, sizeof(current));
    current.color = Vector4f(1, 1, 1, 1);
    for (auto _ : state)
    {
        uint8_t* write = reinterpret_cast<uint8_t*>(chunk.data());
        int count = 0;
        for (int i = 0; i < kVerticesPerDraw; ++i)
        {
            for (Vector3f& t : current.texCoords)
                t = Vector3f(float(i), 0.5f, 0.0f);
            current.vertex = Vector3f(float(i), 1.0f, 2.0f);
            std::memcpy(write, &current, sizeof(current));
            write += sizeof(current);
            if (++count == kImmediateMaxVertices)
            {
                benchmark::DoNotOptimize(chunk.data());
                write = reinterpret_cast<uint8_t*>(chunk.data());
                count = 0;
            }
        }
        benchmark::DoNotOptimize(chunk.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVerticesPerDraw);
}
BENCHMARK(BM_ImmediateModeVerticesIntoPlainArray);
}
