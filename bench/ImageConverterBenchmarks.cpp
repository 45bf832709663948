// Row converters of the image code in MB/s of source bytes, each beside a memcpy of the same bytes,
// the same converter held to its scalar loop (the vector kernels off) and a naive per-pixel
// conversion that goes through float arithmetic, in the same run.
#include "Runtime/Images/FloatPixelConverters.h"
#include "Runtime/Images/PackedPixelConverters.h"
#include "Runtime/Images/PixelRowKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Each benchmark builds its source and destination buffers before the timed loop, then
    // converts one row of kPixels pixels per iteration. RunRow and RunMemcpy hold the loop for
    // single-function cases, while the planned conversion and the naive ones carry their own.
    // Every variant reports source bytes, even when the destination is larger or smaller, so rates
    // compare directly within a conversion. HeldToScalar wraps an existing benchmark and changes a
    // process-wide kernel limit around it, so the wrapped body must look up its converter inside
    // the call.
    constexpr uint32_t kPixels = 16384;

    // The fixed seed gives every variant of a conversion the same bytes in each run. The cast
    // keeps the low 8 bits of each 32-bit draw.
    std::vector<uint8_t> RandomBytes(size_t count)
    {
        std::mt19937 random(42);
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }

    // The range passes the largest finite half, 65504, so some values overflow to infinity. Every
    // third value is scaled to at most 0.07 in magnitude, which lets a few fall below 2^-14, where
    // halves become subnormal. A converter is thus timed on its special cases as well as on normal
    // values.
    std::vector<float> RandomFloats(size_t count)
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> value(-70000.0f, 70000.0f);
        std::vector<float> floats(count);
        for (size_t i = 0; i < count; ++i)
            floats[i] = i % 3 == 0 ? value(random) * 1e-6f : value(random);
        return floats;
    }

    void RunRow(benchmark::State& state, BlitRowFunc func, const void* src, void* dst, size_t srcBytes)
    {
        // Zeroing the whole struct first leaves every field that is not set below at zero. The
        // count is in pixels, while srcBytes serves only the throughput figure and is not checked
        // against it.
        BlitRowArgs args = {};
        args.src = src;
        args.dst = dst;
        args.count = kPixels;
        for (auto _ : state)
        {
            func(args);
            // Letting the pointer escape and then clobbering memory makes the compiler treat the
            // written row as observed. Without the pair it could drop or merge the repeated
            // conversions.
            benchmark::DoNotOptimize(dst);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(srcBytes));
    }

    // Holds the converters to their scalar loops for one benchmark.
    struct ScalarOnly
    {
        ScalarOnly() { SetPixelRowKernelLimit(kPixelRowKernelsScalar); }
        // The limit goes to F16C whatever it was before, so a different limit set earlier does not
        // survive this object.
        ~ScalarOnly() { SetPixelRowKernelLimit(kPixelRowKernelsF16C); }
    };

    // The benchmark again with the converters held to their scalar loops.
    template<void (*Bench)(benchmark::State&)>
    void HeldToScalar(benchmark::State& state)
    {
        // The object needs a name: an unnamed temporary would be destroyed at the semicolon,
        // before Bench runs. Its scope covers both the converter lookup and the timed loop.
        ScalarOnly scalar;
        Bench(state);
    }

    void RunMemcpy(benchmark::State& state, const void* src, void* dst, size_t srcBytes)
    {
        for (auto _ : state)
        {
            std::memcpy(dst, src, srcBytes);
            benchmark::DoNotOptimize(dst);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(srcBytes));
    }

    // Clamps to 0..1 before scaling, so the result always fits a byte. A half rounds up: 0.5 gives
    // 127.5 and then 128. A NaN becomes 0, because fmax returns its other operand.
    inline uint8_t NaiveByte(float unit)
    {
        return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(unit, 0.0f), 1.0f) * 255.0f));
    }

    // Half by plain arithmetic: split with frexp, round the significand to 11 bits.
    uint16_t NaiveFloatToHalf(float value)
    {
        // signbit also sees the sign of negative zero and of a NaN, which a comparison with zero
        // would miss.
        const uint16_t sign = std::signbit(value) ? 0x8000 : 0;
        const float magnitude = std::fabs(value);
        // NaN has to be caught first, since it fails both magnitude comparisons below and would
        // reach frexp.
        if (std::isnan(value))
            return static_cast<uint16_t>(sign | 0x7E00);
        // 65520 lies midway between 65504 and 65536, the next step up, so from here on the value
        // rounds to infinity.
        if (magnitude >= 65520.0f)
            return static_cast<uint16_t>(sign | 0x7C00);
        // Subnormal halves count in units of 2^-24, hence the factor 16777216. A value just under
        // 2^-14 may round to 1024, which is 0x0400, the smallest normal half, so the encoding
        // stays correct.
        if (magnitude < std::ldexp(1.0f, -14))
            return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::round(magnitude * 16777216.0f)));
        int exponent = 0;
        const float fraction = std::frexp(magnitude, &exponent);
        const uint32_t significand = static_cast<uint32_t>(std::round(fraction * 2048.0f));
        // frexp gives a fraction in 0.5..1, so the significand is 1024..2048. For 1.0 the fraction
        // is 0.5 and the exponent 1, giving (15 << 10) + 0 = 0x3C00. The addition matters when
        // rounding reaches 2048: the extra 1024 carries into the exponent, as when 2047.9 becomes
        // 2048 (0x6800).
        return static_cast<uint16_t>(sign | (((exponent + 14) << 10) + (significand - 1024)));
    }

    // Exponent 0 covers zero and the subnormals, and 31 covers infinity and NaN, whose payload is
    // dropped. Otherwise the implicit bit is added: 0x3C00 has exponent 15 and mantissa 0, so 1024
    // * 2^-10 = 1.0. Negating at the end keeps negative zero.
    float NaiveHalfToFloat(uint16_t half)
    {
        const int exponent = (half >> 10) & 31;
        const int mantissa = half & 1023;
        float value;
        if (exponent == 0)
            value = std::ldexp(static_cast<float>(mantissa), -24);
        else if (exponent == 31)
            value = mantissa ? NAN : INFINITY;
        else
            value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
        return (half & 0x8000) ? -value : value;
    }
}

static void BM_ImageRowRGBA32ToARGB32(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 4);
    std::vector<uint8_t> dst(kPixels * 4);
    // The lookup is an argument, so it runs once before the timed loop.
    RunRow(state, GetPackedRowFunc(0, TextureFormat::kRGBA32, TextureFormat::kARGB32), src.data(), dst.data(), src.size());
}
BENCHMARK(BM_ImageRowRGBA32ToARGB32);

// The explicit name keeps the shared prefix, so one filter selects all variants of the conversion.
BENCHMARK(HeldToScalar<BM_ImageRowRGBA32ToARGB32>)->Name("BM_ImageRowRGBA32ToARGB32Scalar");

static void BM_ImageRowRGBA32ToARGB32Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 4);
    std::vector<uint8_t> dst(kPixels * 4);
    RunMemcpy(state, src.data(), dst.data(), src.size());
}
BENCHMARK(BM_ImageRowRGBA32ToARGB32Memcpy);

static void BM_ImageRowRGBA32ToARGB32NaiveFloat(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 4);
    std::vector<uint8_t> dst(kPixels * 4);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPixels; ++i)
        {
            const uint8_t* p = &src[i * 4];
            const float r = p[0] / 255.0f, g = p[1] / 255.0f, b = p[2] / 255.0f, a = p[3] / 255.0f;
            uint8_t* q = &dst[i * 4];
            // Alpha moves to the front and the colours shift by one: 10, 20, 30, 40 becomes 40,
            // 10, 20, 30.
            q[0] = NaiveByte(a);
            q[1] = NaiveByte(r);
            q[2] = NaiveByte(g);
            q[3] = NaiveByte(b);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_ImageRowRGBA32ToARGB32NaiveFloat);

static void BM_ImageRowRGB565ToRGBA32(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 2);
    std::vector<uint8_t> dst(kPixels * 4);
    // The plan is made once, outside the timing, and only its row conversion is measured.
    PackedConversionPlan plan = PlanPackedConversion(TextureFormat::kRGB565, TextureFormat::kRGBA32);
    for (auto _ : state)
    {
        plan.ConvertRow(dst.data(), src.data(), kPixels);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_ImageRowRGB565ToRGBA32);

BENCHMARK(HeldToScalar<BM_ImageRowRGB565ToRGBA32>)->Name("BM_ImageRowRGB565ToRGBA32Scalar");

// The direct converter alone, without the second step to RGBA32.
static void BM_ImageRowRGB565ToARGB32(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 2);
    std::vector<uint8_t> dst(kPixels * 4);
    RunRow(state, GetPackedRowFunc(0, TextureFormat::kRGB565, TextureFormat::kARGB32), src.data(), dst.data(), src.size());
}
BENCHMARK(BM_ImageRowRGB565ToARGB32);

static void BM_ImageRowRGB565ToRGBA32Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 2);
    // Two bytes per pixel are enough here, because the memcpy writes only as much as it reads.
    std::vector<uint8_t> dst(kPixels * 2);
    RunMemcpy(state, src.data(), dst.data(), src.size());
}
BENCHMARK(BM_ImageRowRGB565ToRGBA32Memcpy);

static void BM_ImageRowRGB565ToRGBA32NaiveFloat(benchmark::State& state)
{
    const std::vector<uint8_t> src = RandomBytes(kPixels * 2);
    std::vector<uint8_t> dst(kPixels * 4);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPixels; ++i)
        {
            uint16_t v;
            // Copying into a uint16_t avoids an aliased read through a byte pointer and compiles
            // to a plain load.
            std::memcpy(&v, &src[i * 2], 2);
            uint8_t* q = &dst[i * 4];
            // Each field is divided by its own maximum, 31 or 63. For 0x8410 the fields are 16, 32
            // and 16, which give 132, 130 and 132.
            q[0] = NaiveByte((v >> 11) / 31.0f);
            q[1] = NaiveByte(((v >> 5) & 63) / 63.0f);
            q[2] = NaiveByte((v & 31) / 31.0f);
            q[3] = 255;
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_ImageRowRGB565ToRGBA32NaiveFloat);

static void BM_ImageRowFloatToHalf(benchmark::State& state)
{
    const std::vector<float> src = RandomFloats(kPixels * 4);
    std::vector<uint16_t> dst(kPixels * 4);
    // The size is in floats, so it is multiplied by 4 to report bytes.
    RunRow(state, GetFloatToFloatRowFunc(kFloatKindRGBAFloat, kFloatKindRGBAHalf), src.data(), dst.data(), src.size() * 4);
}
BENCHMARK(BM_ImageRowFloatToHalf);

BENCHMARK(HeldToScalar<BM_ImageRowFloatToHalf>)->Name("BM_ImageRowFloatToHalfScalar");

static void BM_ImageRowFloatToHalfMemcpy(benchmark::State& state)
{
    const std::vector<float> src = RandomFloats(kPixels * 4);
    std::vector<float> dst(kPixels * 4);
    RunMemcpy(state, src.data(), dst.data(), src.size() * 4);
}
BENCHMARK(BM_ImageRowFloatToHalfMemcpy);

static void BM_ImageRowFloatToHalfNaiveFloat(benchmark::State& state)
{
    const std::vector<float> src = RandomFloats(kPixels * 4);
    std::vector<uint16_t> dst(kPixels * 4);
    for (auto _ : state)
    {
        for (size_t i = 0; i < src.size(); ++i)
            dst[i] = NaiveFloatToHalf(src[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * 4));
}
BENCHMARK(BM_ImageRowFloatToHalfNaiveFloat);

static void BM_ImageRowHalfToFloat(benchmark::State& state)
{
    // Random bytes read as halves can form any bit pattern, so infinities, NaNs and subnormals
    // occur among the inputs.
    const std::vector<uint8_t> bytes = RandomBytes(kPixels * 8);
    std::vector<float> dst(kPixels * 4);
    RunRow(state, GetFloatToFloatRowFunc(kFloatKindRGBAHalf, kFloatKindRGBAFloat), bytes.data(), dst.data(), bytes.size());
}
BENCHMARK(BM_ImageRowHalfToFloat);

BENCHMARK(HeldToScalar<BM_ImageRowHalfToFloat>)->Name("BM_ImageRowHalfToFloatScalar");

static void BM_ImageRowHalfToFloatMemcpy(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RandomBytes(kPixels * 8);
    std::vector<uint8_t> dst(kPixels * 8);
    RunMemcpy(state, bytes.data(), dst.data(), bytes.size());
}
BENCHMARK(BM_ImageRowHalfToFloatMemcpy);

static void BM_ImageRowHalfToFloatNaiveFloat(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RandomBytes(kPixels * 8);
    std::vector<uint16_t> src(kPixels * 4);
    // The bytes are the same as in the other variants, but moved into 16-bit elements before
    // timing so that the loop can read them as typed values.
    std::memcpy(src.data(), bytes.data(), bytes.size());
    std::vector<float> dst(kPixels * 4);
    for (auto _ : state)
    {
        for (size_t i = 0; i < src.size(); ++i)
            dst[i] = NaiveHalfToFloat(src[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ImageRowHalfToFloatNaiveFloat);
