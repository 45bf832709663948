// DXT compression of a 1024 x 1024 image in pixels per second (items), beside stb_dxt's block
// encoder called directly over the same image in a plain loop, in the same run: DXT1 and DXT5.
#include "Runtime/Images/DXTCompression.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace
{
// A multiple of four, so the image splits into whole 4 x 4 blocks: 256 by 256, or 65,536 of them,
// with no partial block at an edge.
constexpr int kSize = 1024;

// Red and green are ramps that stay within a byte, since 1023 / 4 is 255; the sine keeps blue
// between 28 and 228, so its cast cannot wrap; alpha is the low byte of x ^ y.
std::vector<uint8_t> SmoothImage()
{
    std::vector<uint8_t> image(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t* texel = &image[(size_t(y) * kSize + size_t(x)) * 4];
            texel[0] = uint8_t(x / 4);
            texel[1] = uint8_t(y / 4);
            texel[2] = uint8_t(128 + 100 * std::sin(double(x + y) / 40.0));
            texel[3] = uint8_t((x ^ y) & 0xFF);
        }
    return image;
}

void Compress(benchmark::State& state, bool alpha)
{
    const std::vector<uint8_t> image = SmoothImage();
    // A block takes 16 bytes with alpha and 8 without, so the 65,536 blocks need 1,048,576 or
    // 524,288 bytes.
    std::vector<uint8_t> blocks(size_t(kSize / 4) * (kSize / 4) * (alpha ? 16 : 8));
    for (auto _ : state)
    {
        CompressImageDXT(kSize, kSize, image.data(), blocks.data(), alpha, false);
        benchmark::DoNotOptimize(blocks.data());
        // Makes the compiler treat the written blocks as observed, so the stores are not dropped
        // between iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void Direct(benchmark::State& state, bool alpha)
{
    const std::vector<uint8_t> image = SmoothImage();
    std::vector<uint8_t> blocks(size_t(kSize / 4) * (kSize / 4) * (alpha ? 16 : 8));
    for (auto _ : state)
    {
        uint8_t* out = blocks.data();
        uint8_t block[64];
        for (int by = 0; by < kSize; by += 4)
            for (int bx = 0; bx < kSize; bx += 4)
            {
                // Gathers the block's 16 texels row by row: four RGBA texels are 16 bytes, and
                // successive rows lie 4096 bytes apart in the image.
                for (int j = 0; j < 4; ++j)
                    std::memcpy(block + j * 16, &image[(size_t(by + j) * kSize + size_t(bx)) * 4], 16);
                stb_compress_dxt_block(out, block, alpha ? 1 : 0, STB_DXT_NORMAL);
                // The step has to match the block size used for the allocation above, or blocks
                // would overlap or run past the end.
                out += alpha ? 16 : 8;
            }
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_CompressImageDXT1(benchmark::State& state) { Compress(state, false); }
void BM_CompressImageDXT5(benchmark::State& state) { Compress(state, true); }
void BM_StbBlockLoopDXT1(benchmark::State& state) { Direct(state, false); }
void BM_StbBlockLoopDXT5(benchmark::State& state) { Direct(state, true); }
}

BENCHMARK(BM_CompressImageDXT1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbBlockLoopDXT1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressImageDXT5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbBlockLoopDXT5)->Unit(benchmark::kMillisecond);
