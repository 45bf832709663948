// CPU skinning: the 4-wide kernels against the plain scalar reference, in vertices per second, for
// one, two and four bones with positions, normals and tangents (40-byte vertices).
#include "Runtime/Meshes/SkinKernels.h"
#include "Runtime/Meshes/SkinTestSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int32_t kSkinVertexCount = 20000;
constexpr int32_t kSkinStride = 40;
constexpr int kSkinPaletteSize = 32;

struct SkinBenchData
{
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    std::vector<uint8_t> influences;
    alignas(64) Matrix4x4f palette[kSkinPaletteSize];

    explicit SkinBenchData(int bones)
        : source(size_t(kSkinVertexCount) * kSkinStride), destination(source.size())
    {
        FillTestVertices(source.data(), kSkinVertexCount, kSkinStride);
        MakeTestInfluences(bones, kSkinVertexCount, kSkinPaletteSize, influences);
        MakeTestPalette(palette, kSkinPaletteSize);
    }
    SkinKernelArgs Args() { return {source.data(), destination.data(), kSkinStride, kSkinStride, 12, 24, kSkinVertexCount, influences.data(), palette}; }
};

void BM_SkinKernel(benchmark::State& state)
{
    const int bones = int(state.range(0));
    SkinBenchData data(bones);
    const SkinKernelArgs args = data.Args();
    const SkinKernel kernel = GetSkinKernel(bones, true, true);
    for (auto _ : state)
    {
        kernel(args);
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertexCount);
}

void BM_SkinScalarReference(benchmark::State& state)
{
    const int bones = int(state.range(0));
    SkinBenchData data(bones);
    const SkinKernelArgs args = data.Args();
    for (auto _ : state)
    {
        SkinVerticesReference(args, bones, true, true);
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertexCount);
}
}

BENCHMARK(BM_SkinKernel)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_SkinScalarReference)->Arg(1)->Arg(2)->Arg(4);
