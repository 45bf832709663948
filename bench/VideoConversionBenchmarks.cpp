// Video conversion benchmark: a 640 x 480 4:2:0 frame into a movie texture's RGBA32 buffer
// through the shared tables, against a hand loop of the same integer formula (each term's
// multiplication and shift done per pixel) writing the same flipped rows.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/BaseVideoTexture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Update is empty because the benchmark calls the conversion directly.
class BenchVideoTexture : public BaseVideoTexture
{
public:
    BenchVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void Update() override {}
    int32_t GetBufferTextureFormat() const override { return 4; }
};

// The vectors are initialised in declaration order, so v can take its size from u. Luma has 307200
// bytes and each chroma plane 320 x 240 = 76800.
struct Frame420
{
    std::vector<uint8_t> y, u, v;
    Frame420() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size())
    {
        // The fixed seed gives the same samples on every run. The top byte of each state is used,
        // since the low bits of such a generator repeat after short periods.
        uint32_t seed = 7;
        for (uint8_t& s : y)
            s = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
            v[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        }
    }
    // The record only borrows the vectors' data, so this object must outlive it; TheFrame's static
    // does.
    YCbCr420Frame Record() const
    {
        YCbCr420Frame f;
        f.y = y.data();
        f.u = u.data();
        f.v = v.data();
        f.width = kWidth;
        f.height = kHeight;
        f.yStride = kWidth;
        f.uvStride = kWidth / 2;
        return f;
    }
};

const Frame420& TheFrame()
{
    static const Frame420 frame;
    return frame;
}

inline uint8_t Clamp255(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

void BM_VideoConvert420_Tables(benchmark::State& state)
{
    BenchVideoTexture texture;
    texture.InitVideoMemory(kWidth, kHeight);
    const YCbCr420Frame frame = TheFrame().Record();
    for (auto _ : state)
    {
        texture.ConvertYCbCr420Frame(frame);
        benchmark::DoNotOptimize(texture.GetImageBuffer());
        benchmark::ClobberMemory();
    }
    // Items are pixels, 307200 per iteration, in both benchmarks.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_VideoConvert420_Tables);

void BM_VideoConvert420_HandLoop(benchmark::State& state)
{
    // Filled with 255 once, which leaves alpha opaque, as the loop writes only the first three
    // bytes of each pixel.
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4, 255);
    const Frame420& f = TheFrame();
    for (auto _ : state)
    {
        for (int i = 0; i < kHeight; ++i)
        {
            // Source row 0 lands in output row 479.
            uint8_t* row = out.data() + size_t(kHeight - 1 - i) * kWidth * 4;
            const uint8_t* y = f.y.data() + size_t(i) * kWidth;
            // Two rows share a chroma row and two columns a chroma sample: rows 0 and 1 both read
            // chroma row 0.
            const uint8_t* u = f.u.data() + size_t(i / 2) * (kWidth / 2);
            const uint8_t* v = f.v.data() + size_t(i / 2) * (kWidth / 2);
            for (int j = 0; j < kWidth; ++j)
            {
                // Luma 16 gives (4768 - 4768) >> 8 = 0 and 255 gives 278, which is clamped. Chroma
                // 128 adds nothing in any channel: for red, (409 * 128 - 52224) >> 8 = 128 >> 8 =
                // 0.
                const int l = (298 * y[j] - 4768) >> 8;
                const int U = u[j / 2], V = v[j / 2];
                row[j * 4 + 0] = Clamp255(l + ((409 * V - 52224) >> 8));
                row[j * 4 + 1] = Clamp255(l - ((100 * U - 12672) >> 8) - ((208 * V - 26496) >> 8));
                row[j * 4 + 2] = Clamp255(l + ((516 * U - 65920) >> 8));
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_VideoConvert420_HandLoop);
}
