// A command buffer of 1,000 mixed commands (global values, keywords, viewports, matrices, depth
// bias and clears, in a repeating order) recorded and executed on the recording device with its
// log off (a backend whose calls cost a fixed small amount), against the same pass-state changes
// and device calls made directly in the same order: the gap is the stream's own cost (records,
// reads, the state put back and the clean-up after every execution).
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <benchmark/benchmark.h>

namespace
{
// Drives one fixed sequence of commands in four ways: recorded only, executed only, recorded and
// executed together, and issued without a buffer. Each benchmark builds its own fixture, which
// installs a device as both global device pointers and puts the earlier ones back when it is
// destroyed. Record and Direct hold parallel switches over the same index, so a change to a case
// in one has to be made in the other or the two timings stop being comparable. The execute-only
// run records once before its loop and relies on those commands being there for each later
// execution.
constexpr int kCommandCount = 1000;
// 1000 / 8 = 125, so each kind occurs exactly 125 times in a pass. The default case takes
// remainder 7; a new case needs this count raised together with both switches.
constexpr int kKinds = 8;

struct CommandBufferBench
{
    CommandBufferBench()
    {
        savedDevice = GetGfxDevice();
        savedBackend = GetBackendGfxDevice();
        device.logCalls = false;
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
        // The names are turned into ids here, once, so that neither path pays for a text lookup
        // inside the measured loop.
        floatName = PropertyNameToID("_BenchFloat");
        vectorName = PropertyNameToID("_BenchVector");
        view.SetTranslate(Vector3f(0, 0, -5));
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
    }
    ~CommandBufferBench()
    {
        // The buffer goes while the bench device is still installed, then the globals are
        // restored. The device member is destroyed only after this body, so the globals never
        // point at a dead device.
        buffer->Release();
        SetBackendGfxDevice(savedBackend);
        SetGfxDevice(savedDevice);
    }

    void Record()
    {
        // Without this, repeated calls would append another 1,000 commands to the stream each time
        // instead of measuring the same one.
        buffer->Clear();
        for (int i = 0; i < kCommandCount; ++i)
        {
            const float value = float(i);
            switch (i % kKinds)
            {
                case 0: buffer->AddSetGlobalFloat(floatName, value); break;
                case 1:
                {
                    const float vector[4] = {value, 1.0f, 2.0f, 3.0f};
                    buffer->AddSetGlobalVector(vectorName, vector);
                    break;
                }
                // The width runs 66, 65, 64 for i = 2, 10, 18 and then repeats, so two successive
                // viewport commands never carry the same rectangle.
                case 2: buffer->AddSetViewport(0.0f, 0.0f, 64.0f + float(i % 3), 64.0f); break;
                case 3: buffer->AddSetViewProjectionMatrices(view.m_Data, projection.m_Data); break;
                case 4: buffer->AddSetShaderKeyword(3, true); break;
                case 5: buffer->AddSetShaderKeyword(3, false); break;
                case 6: buffer->AddSetGlobalDepthBias(value * 0.001f, 1.0f); break;
                default:
                {
                    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                    buffer->AddClearRenderTarget(kGfxClearAll, color, 1.0f, 0);
                    break;
                }
            }
        }
    }

    void Execute()
    {
        // The queue is built for each call, so its construction and destruction count in the
        // execution time, as does the clean-up below.
        RenderNodeQueue queue(kMemTempAlloc);
        buffer->Execute(GetDefaultPassContext(), queue, 0, nullptr, kComputeQueueGraphics, nullptr);
        buffer->CleanupAfterExecute();
    }

    // The same changes without a stream.
    void Direct()
    {
        // The same pass state that Execute hands to the buffer, so both paths change one and the
        // same object.
        ShaderPassState& state = GetDefaultPassContext();
        for (int i = 0; i < kCommandCount; ++i)
        {
            const float value = float(i);
            switch (i % kKinds)
            {
                case 0: state.properties.SetFloat(floatName, value); break;
                case 1:
                {
                    const float vector[4] = {value, 1.0f, 2.0f, 3.0f};
                    state.properties.SetVector(vectorName, vector);
                    break;
                }
                case 2: device.SetViewport(RectInt{0, 0, 64 + i % 3, 64}); break;
                case 3:
                    // These three calls stand against one recorded command. The refresh comes last
                    // so that it runs with both new matrices set.
                    device.SetProjectionMatrix(projection);
                    device.SetViewMatrix(view);
                    RefreshBuiltinMatrices(device);
                    break;
                case 4: state.keywords.Enable(3); break;
                case 5: state.keywords.Disable(3); break;
                case 6: device.SetGlobalDepthBias(value * 0.001f, 1.0f); break;
                default:
                {
                    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                    GraphicsClear(kGfxClearAll, color, 1.0f, 0, state);
                    break;
                }
            }
        }
    }

    RecordingGfxDevice device;
    GfxDevice* savedDevice = nullptr;
    GfxDevice* savedBackend = nullptr;
    RenderingCommandBuffer* buffer = nullptr;
    int32_t floatName = 0;
    int32_t vectorName = 0;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
};
}

static void BM_CommandBuffer_Record1000Mixed(benchmark::State& state)
{
    CommandBufferBench bench;
    for (auto _ : state)
    {
        bench.Record();
        benchmark::DoNotOptimize(bench.buffer->GetSizeInBytes());
    }
    // Counts commands, not passes: the reported rate is commands per second in all four
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * kCommandCount);
}
BENCHMARK(BM_CommandBuffer_Record1000Mixed)->Unit(benchmark::kMicrosecond);

static void BM_CommandBuffer_Execute1000Mixed(benchmark::State& state)
{
    CommandBufferBench bench;
    bench.Record();
    for (auto _ : state)
        bench.Execute();
    state.SetItemsProcessed(state.iterations() * kCommandCount);
}
BENCHMARK(BM_CommandBuffer_Execute1000Mixed)->Unit(benchmark::kMicrosecond);

static void BM_CommandBuffer_RecordAndExecute1000Mixed(benchmark::State& state)
{
    CommandBufferBench bench;
    for (auto _ : state)
    {
        bench.Record();
        bench.Execute();
    }
    state.SetItemsProcessed(state.iterations() * kCommandCount);
}
BENCHMARK(BM_CommandBuffer_RecordAndExecute1000Mixed)->Unit(benchmark::kMicrosecond);

static void BM_CommandBuffer_SameCallsDirect1000Mixed(benchmark::State& state)
{
    CommandBufferBench bench;
    for (auto _ : state)
        bench.Direct();
    state.SetItemsProcessed(state.iterations() * kCommandCount);
}
BENCHMARK(BM_CommandBuffer_SameCallsDirect1000Mixed)->Unit(benchmark::kMicrosecond);
