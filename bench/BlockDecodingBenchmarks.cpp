// The software block decoders in decoded pixels per second (items), each beside a memcpy of the
// decoded size in the same run: BC1 (DXT1), BC3 (DXT5) and BC7 over a 512 x 512 image.
#include "Runtime/Images/BlockTestSupport.h"
#include "Runtime/Images/ImageDecompression.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSize = 512;
constexpr int kBlocks = (kSize / 4) * (kSize / 4);

std::vector<uint8_t> RandomBlocks(int blockBytes)
{
    std::vector<uint8_t> blocks(size_t(kBlocks) * blockBytes);
    BlockByteGenerator generator(7);
    generator.Fill(blocks.data(), int(blocks.size()));
    if (blockBytes == 16)
    {
        // BC7: spread the blocks over all eight modes (the first set bit picks the mode).
        for (int i = 0; i < kBlocks; ++i)
            blocks[size_t(i) * 16] = uint8_t((blocks[size_t(i) * 16] | 0x80) & ~((1u << (i % 8)) - 1));
    }
    return blocks;
}

void Decode(benchmark::State& state, TextureFormat format, int blockBytes)
{
    const std::vector<uint8_t> blocks = RandomBlocks(blockBytes);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        DecodeCompressedImage(format, TextureFormat::kRGBA32, kSize, kSize, blocks.data(), kSize, kSize, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_DecodeBC1(benchmark::State& state) { Decode(state, TextureFormat::kDXT1, 8); }
void BM_DecodeBC3(benchmark::State& state) { Decode(state, TextureFormat::kDXT5, 16); }
void BM_DecodeBC7(benchmark::State& state) { Decode(state, TextureFormat::kBC7, 16); }

void BM_DecodedSizeMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t> source(size_t(kSize) * kSize * 4, 0x5A);
    std::vector<uint8_t> pixels(source.size());
    for (auto _ : state)
    {
        std::memcpy(pixels.data(), source.data(), source.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}
}

BENCHMARK(BM_DecodeBC1);
BENCHMARK(BM_DecodeBC3);
BENCHMARK(BM_DecodeBC7);
BENCHMARK(BM_DecodedSizeMemcpy);
