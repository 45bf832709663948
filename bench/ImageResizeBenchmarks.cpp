// Resizing against stb_image_resize in the same run: the whole mip chain of a 2048 x 2048 RGBA32
// image by CreateMipMaps and by one stbir_resize per level, and a bilinear blit resize of 1024 x
// 1024 to 640 x 480 by the blitter and by stbir_resize.
#include "Runtime/Images/ImageBlitter.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/MipMaps.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_resize.h>

#include <vector>

namespace
{
// Two pairs of benchmarks run the same resize through the image code and through stb. The mip pair
// starts from a patterned top level in one allocation and writes the smaller levels behind it,
// while the blit pair shares the buffers of ResizePair. Within each pair the item count is
// identical, so items per second compare directly.
constexpr int32_t kMipSize = 2048;

std::vector<uint8_t> PatternChain()
{
    std::vector<uint8_t> chain(size_t(ComputeFullMipChainByteSize(kMipSize, kMipSize, TextureFormat::kRGBA32)));
    // Only the top level is filled; the rest stays zero until a benchmark writes it. Bits 24 to 31
    // of the product scatter neighbouring bytes: index 1 gives 158 and index 2 gives 60.
    for (size_t i = 0; i < size_t(kMipSize) * kMipSize * 4; ++i)
        chain[i] = uint8_t((i * 2654435761u) >> 24);
    return chain;
}

void BM_MipChainCreateMipMaps(benchmark::State& state)
{
    std::vector<uint8_t> chain = PatternChain();
    for (auto _ : state)
    {
        CreateMipMaps(chain.data(), kMipSize, kMipSize, 1, TextureFormat::kRGBA32);
        benchmark::ClobberMemory();
    }
    // Only top-level pixels count as items, not those of the generated levels.
    state.SetItemsProcessed(int64_t(state.iterations()) * kMipSize * kMipSize);
}

void BM_MipChainStbirResize(benchmark::State& state)
{
    std::vector<uint8_t> chain = PatternChain();
    for (auto _ : state)
    {
        uint8_t* level = chain.data();
        int32_t size = kMipSize;
        while (size > 1)
        {
            // Levels are packed without gaps, so the next one starts size * size * 4 bytes on. Its
            // row stride is size / 2 * 4, passed as size * 2. Halving from 2048 to 1 takes 11
            // passes, each reading what the previous one wrote.
            uint8_t* next = level + size_t(size) * size * 4;
            stbir_resize_uint8(level, size, size, size * 4, next, size / 2, size / 2, size * 2, 4);
            level = next;
            size /= 2;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMipSize * kMipSize);
}

struct ResizePair
{
    std::vector<uint8_t> source, destination;
    ImageBuffer from, to;
    // The initialiser list sizes both vectors before the body takes their pointers. The vectors
    // must not be resized afterwards.
    ResizePair() : source(1024 * 1024 * 4), destination(640 * 480 * 4)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t((i * 2654435761u) >> 24);
        from.InitWithData(1024, 1024, 1024 * 4, TextureFormat::kRGBA32, source.data());
        to.InitWithData(640, 480, 640 * 4, TextureFormat::kRGBA32, destination.data());
    }
};

void BM_BilinearBlitResize(benchmark::State& state)
{
    ResizePair pair;
    for (auto _ : state)
    {
        BlitImageBuffers(pair.from, pair.to, kBlitModeBilinear);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}

void BM_BilinearStbirResize(benchmark::State& state)
{
    ResizePair pair;
    for (auto _ : state)
    {
        // Channel 3 is alpha, and the premultiplied flag keeps stb from weighting colours by it.
        // The linear colour space avoids an sRGB conversion. When shrinking, stb widens the
        // triangle filter, so it reads more than 2 x 2 source pixels per result.
        stbir_resize(pair.source.data(), 1024, 1024, 1024 * 4, pair.destination.data(), 640, 480, 640 * 4, STBIR_TYPE_UINT8, 4, 3,
            STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE,
            STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
}
}

BENCHMARK(BM_MipChainCreateMipMaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChainStbirResize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearBlitResize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearStbirResize)->Unit(benchmark::kMillisecond);
