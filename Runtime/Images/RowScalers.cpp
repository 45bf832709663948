// Nearest and bilinear row scalers. Built with -ffp-contract=off: a fused multiply-add would change
// the float blends between builds.
#include "Runtime/Images/RowScalers.h"

#include "Runtime/Math/ColorConversions.h"

#include <cstring>

// Source position of pixel i is x + i * xStep in 16.16 fixed point, accumulated one step per pixel.
// The right-hand neighbour is read only when it weighs something: the callers' steps give it weight
// 0 at the last source column, where it would lie past the row.

namespace
{
// Turns one destination row at a time out of one source row (nearest) or two (bilinear), reading
// all its input from BlitRowArgs. The Get functions at the end pick a row function from constant
// tables by pixel size, format class or float kind, and return null where there is none. The
// integer blends share Blend4 and differ in how they split a pixel and how many fraction bits they
// keep; the float and half blends share one template that takes its channel type as a parameter.
// Nearest drops the fraction without rounding, so position 1.75 reads column 1. The functions keep
// no state between calls.
template<int Bytes>
void NearestRow(const BlitRowArgs& args)
{
    const uint8_t* src = static_cast<const uint8_t*>(args.src);
    uint8_t* dst = static_cast<uint8_t*>(args.dst);
    uint32_t x = args.x;
    for (uint32_t i = 0; i < args.count; ++i, x += args.xStep, dst += Bytes)
        std::memcpy(dst, src + size_t(x >> 16) * Bytes, Bytes);
}

// One channel at weight precision n (N = 1 << n): truncating at each step.
template<int Shift>
inline uint32_t Blend4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t wx, uint32_t wy)
{
    // Weights must be below N. The result then never exceeds the largest input, so callers can
    // pack it back into its field without masking. A zero weight returns the first value exactly,
    // and four equal values come back unchanged. Truncating twice rounds down: 0 and 255 at wx 128
    // give 32640 >> 8 = 127.
    constexpr uint32_t N = 1u << Shift;
    const uint32_t upper = (a * (N - wx) + b * wx) >> Shift;
    const uint32_t lower = (c * (N - wx) + d * wx) >> Shift;
    return (upper * (N - wy) + lower * wy) >> Shift;
}

// Every byte of the pixel with 8-bit weights.
template<int Bytes>
void BilinearBytesRow(const BlitRowArgs& args)
{
    const uint8_t* upper = static_cast<const uint8_t*>(args.src);
    const uint8_t* lower = static_cast<const uint8_t*>(args.srcNext);
    uint8_t* dst = static_cast<uint8_t*>(args.dst);
    // Keeps the top 8 of the 16 fraction bits: 0x4000 becomes 64, and 0xFFFF becomes 255, so the
    // lower row never gets the full 256. The lower row is read even at weight 0, so srcNext must
    // always point to a readable row.
    const uint32_t wy = (args.yFraction >> 8) & 255;
    uint32_t x = args.x;
    for (uint32_t i = 0; i < args.count; ++i, x += args.xStep, dst += Bytes)
    {
        const size_t p = size_t(x >> 16) * Bytes;
        const uint32_t wx = (x >> 8) & 255;
        // Tests the shortened weight, not the fraction: a fraction of 0x00FF already counts as 0
        // and stays on the same pixel.
        const size_t q = wx != 0 ? p + Bytes : p;
        for (int k = 0; k < Bytes; ++k)
            dst[k] = uint8_t(Blend4<8>(upper[p + k], upper[q + k], lower[p + k], lower[q + k], wx, wy));
    }
}

inline uint16_t Load16(const uint8_t* bytes, size_t pixel)
{
    // Copying the bytes allows rows at odd addresses, where reading through a uint16_t pointer
    // would not be allowed. The word is in the machine's own byte order.
    uint16_t value;
    std::memcpy(&value, bytes + pixel * 2, 2);
    return value;
}

// The three fields of a 5:6:5 word at their own widths, all with 5-bit weights.
void Bilinear565Row(const BlitRowArgs& args)
{
    const uint8_t* upper = static_cast<const uint8_t*>(args.src);
    const uint8_t* lower = static_cast<const uint8_t*>(args.srcNext);
    uint8_t* dst = static_cast<uint8_t*>(args.dst);
    // Five bits of fraction for every field, although green has six bits of value: the weight
    // width and the field width are independent.
    const uint32_t wy = (args.yFraction >> 11) & 31;
    uint32_t x = args.x;
    for (uint32_t i = 0; i < args.count; ++i, x += args.xStep, dst += 2)
    {
        const size_t p = x >> 16;
        const uint32_t wx = (x >> 11) & 31;
        const size_t q = wx != 0 ? p + 1 : p;
        const uint32_t a = Load16(upper, p), b = Load16(upper, q), c = Load16(lower, p), d = Load16(lower, q);
        const uint32_t r = Blend4<5>(a >> 11, b >> 11, c >> 11, d >> 11, wx, wy);
        // Green 63 beside 0 at x fraction 0x4000 has wx 8 and gives (63 * 24) >> 5 = 47, which
        // still fits its six bits.
        const uint32_t g = Blend4<5>((a >> 5) & 63, (b >> 5) & 63, (c >> 5) & 63, (d >> 5) & 63, wx, wy);
        const uint32_t bl = Blend4<5>(a & 31, b & 31, c & 31, d & 31, wx, wy);
        const uint16_t out = uint16_t((r << 11) | (g << 5) | bl);
        std::memcpy(dst, &out, 2);
    }
}

// The four nibbles of a 16-bit word with 4-bit weights.
void Bilinear4444Row(const BlitRowArgs& args)
{
    const uint8_t* upper = static_cast<const uint8_t*>(args.src);
    const uint8_t* lower = static_cast<const uint8_t*>(args.srcNext);
    uint8_t* dst = static_cast<uint8_t*>(args.dst);
    const uint32_t wy = (args.yFraction >> 12) & 15;
    uint32_t x = args.x;
    for (uint32_t i = 0; i < args.count; ++i, x += args.xStep, dst += 2)
    {
        const size_t p = x >> 16;
        // Sixteen weight steps, so fractions below 0x1000 select the left pixel alone.
        const uint32_t wx = (x >> 12) & 15;
        const size_t q = wx != 0 ? p + 1 : p;
        const uint32_t a = Load16(upper, p), b = Load16(upper, q), c = Load16(lower, p), d = Load16(lower, q);
        uint32_t out = 0;
        // Works by nibble position and not by channel, which lets both 4444 layouts use this
        // function. Each blend stays within 15, so no nibble spills into the next.
        for (int shift = 0; shift < 16; shift += 4)
            out |= Blend4<4>((a >> shift) & 15, (b >> shift) & 15, (c >> shift) & 15, (d >> shift) & 15, wx, wy) << shift;
        const uint16_t word = uint16_t(out);
        std::memcpy(dst, &word, 2);
    }
}

inline float BlendFloat(float a, float b, float c, float d, float fx, float fy)
{
    // The order of operations fixes the rounding. A shorter form such as a + (b - a) * fx is equal
    // on paper but can change the last bits of the result.
    const float upper = a * (1.0f - fx) + b * fx;
    const float lower = c * (1.0f - fx) + d * fx;
    return upper * (1.0f - fy) + lower * fy;
}

// Float and half channels blend the same way, in float; only loading and storing differ.
struct FloatChannel
{
    // What BilinearFloatingRow needs from a channel type: the stored type, and conversions to and
    // from float.
    typedef float Stored;
    static float Load(float value) { return value; }
    static float Store(float value) { return value; }
};

// Values are widened once on load and narrowed once on store, so the steps between are not rounded
// to half precision.
struct HalfChannel
{
    typedef uint16_t Stored;
    static float Load(uint16_t value) { return HalfToFloat(value); }
    static uint16_t Store(float value) { return FloatToHalf(value); }
};

template<class Channel, int Components>
void BilinearFloatingRow(const BlitRowArgs& args)
{
    typedef typename Channel::Stored Stored;
    const uint8_t* upper = static_cast<const uint8_t*>(args.src);
    const uint8_t* lower = static_cast<const uint8_t*>(args.srcNext);
    uint8_t* dst = static_cast<uint8_t*>(args.dst);
    // The vertical weight comes from yFractionFloat, and yFraction is not read here; a caller that
    // sets only the integer field gets the wrong rows mixed.
    const float fy = args.yFractionFloat;
    constexpr size_t kPixelBytes = Components * sizeof(Stored);
    uint32_t x = args.x;
    for (uint32_t i = 0; i < args.count; ++i, x += args.xStep, dst += kPixelBytes)
    {
        const uint32_t fraction = x & 0xFFFF;
        // All 16 fraction bits are used, and scaling by a power of two is exact: 0x4000 gives
        // 0.25, and the largest value stays below 1.
        const float fx = float(fraction) * (1.0f / 65536.0f);
        const size_t p = size_t(x >> 16) * kPixelBytes;
        // Here any nonzero fraction reads the neighbour. At zero the pixel must be repeated, as
        // multiplying an infinite neighbour by 0 would give NaN.
        const size_t q = fraction != 0 ? p + kPixelBytes : p;
        Stored a[Components], b[Components], c[Components], d[Components], out[Components];
        std::memcpy(a, upper + p, kPixelBytes);
        std::memcpy(b, upper + q, kPixelBytes);
        std::memcpy(c, lower + p, kPixelBytes);
        std::memcpy(d, lower + q, kPixelBytes);
        for (int k = 0; k < Components; ++k)
            out[k] = Channel::Store(BlendFloat(Channel::Load(a[k]), Channel::Load(b[k]), Channel::Load(c[k]), Channel::Load(d[k]), fx, fy));
        std::memcpy(dst, out, kPixelBytes);
    }
}

template<int Components>
void BilinearFloatRow(const BlitRowArgs& args)
{
    BilinearFloatingRow<FloatChannel, Components>(args);
}

template<int Components>
void BilinearHalfRow(const BlitRowArgs& args)
{
    BilinearFloatingRow<HalfChannel, Components>(args);
}

// Indexed by bytes per pixel minus one.
const BlitRowFunc kNearestScalers[4] = {&NearestRow<1>, &NearestRow<2>, &NearestRow<3>, &NearestRow<4>};

// Indexed by the PackedFormatClass value, so the order must follow that enum. Layouts with the
// same byte size share a function because each byte is blended alike, whichever channel it holds.
// A class added at the end without an entry here would read as null.
const BlitRowFunc kPackedBilinearScalers[kPackedClassCount] = {
    nullptr,               // none
    &BilinearBytesRow<1>,  // Luminance8
    &BilinearBytesRow<1>,  // Alpha8
    &Bilinear565Row,       // RGB565
    &BilinearBytesRow<3>,  // RGB24
    nullptr,               // ARGB1555
    &Bilinear4444Row,      // ARGB4444
    &BilinearBytesRow<4>,  // ARGB32
    &BilinearBytesRow<3>,  // BGR24
    &BilinearBytesRow<4>,  // ABGR32
    &Bilinear4444Row,      // RGBA4444
    &BilinearBytesRow<4>,  // BGRA32
    &BilinearBytesRow<4>,  // RGBA32
};

// Indexed by FloatFormatKind, in the enum's order: five float kinds, then three half kinds. Two of
// the float kinds have four components and share a function.
const BlitRowFunc kFloatBilinearScalers[kFloatKindCount] = {
    &BilinearFloatRow<1>, &BilinearFloatRow<2>, &BilinearFloatRow<3>, &BilinearFloatRow<4>, &BilinearFloatRow<4>,
    &BilinearHalfRow<1>, &BilinearHalfRow<2>, &BilinearHalfRow<4>,
};
} // namespace

BlitRowFunc GetNearestRowScaler(int32_t bytesPerPixel)
{
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return nullptr;
    return kNearestScalers[bytesPerPixel - 1];
}

BlitRowFunc GetPackedBilinearRowScaler(PackedFormatClass formatClass)
{
    if (formatClass < 0 || formatClass >= kPackedClassCount)
        return nullptr;
    return kPackedBilinearScalers[formatClass];
}

BlitRowFunc GetFloatBilinearRowScaler(FloatFormatKind kind)
{
    // The none kind falls outside the table and is turned away here, whereas the packed table
    // holds a null entry for its own.
    if (kind < 0 || kind >= kFloatKindCount)
        return nullptr;
    return kFloatBilinearScalers[kind];
}
