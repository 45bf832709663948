// Float and half row converters, generated per pair from each format's channel positions.
#include "Runtime/Images/FloatPixelConverters.h"

#include "Runtime/Images/PixelRowKernels.h"
#include "Runtime/Math/ColorConversions.h"

#include <array>
#include <cstring>

namespace
{
    // Channel positions in memory (component index, -1 when absent) and the component size.
    struct KindLayout
    {
        bool half;
        int components;
        int r, g, b, a;
    };

    // Indexed by FloatFormatKind, so the rows must stay in the order of that enumeration.
    // ARGBFloat is the one layout with alpha first.
    constexpr KindLayout kKindLayouts[kFloatKindCount] = {
        {false, 1, 0, -1, -1, -1}, // RFloat
        {false, 2, 0, 1, -1, -1},  // RGFloat
        {false, 3, 0, 1, 2, -1},   // RGBFloat
        {false, 4, 0, 1, 2, 3},    // RGBAFloat
        {false, 4, 1, 2, 3, 0},    // ARGBFloat
        {true, 1, 0, -1, -1, -1},  // RHalf
        {true, 2, 0, 1, -1, -1},   // RGHalf
        {true, 4, 0, 1, 2, 3},     // RGBAHalf
    };

    // The float nearest 1/255, so that 255 gives exactly 1.0.
    inline float OneOver255()
    {
        const uint32_t bits = 0x3B808081u;
        float k;
        std::memcpy(&k, &bits, sizeof(k));
        return k;
    }

    // Float channels move as bit patterns: a float value returned through the i386 x87 stack
    // would have its signalling NaNs quietened.
    inline uint32_t LoadBits(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
    inline void StoreBits(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
    // The float forms are for values that go through arithmetic; plain copies use the bit forms
    // above. All of them go through memcpy, so a row may start at any address.
    inline float LoadFloat(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
    inline void StoreFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
    inline uint16_t LoadHalf(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
    inline void StoreHalf(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

    // Moves one channel of one pixel, converting between half and float where the kinds differ. A
    // channel the destination lacks is dropped and one the source lacks becomes 1.0, colour
    // included: RFloat to RGBAFloat gives (r, 1, 1, 1).
    template<int Src, int Dst>
    inline void CopyChannel(const uint8_t* src, int srcIndex, uint8_t* dst, int dstIndex)
    {
        constexpr KindLayout s = kKindLayouts[Src];
        constexpr KindLayout d = kKindLayouts[Dst];
        if (dstIndex < 0)
            return;
        if constexpr (d.half)
        {
            uint16_t value = 0x3C00; // 1.0 for a channel the source lacks
            if (srcIndex >= 0)
                value = s.half ? LoadHalf(src + 2 * srcIndex) : FloatBitsToHalf(LoadBits(src + 4 * srcIndex));
            StoreHalf(dst + 2 * dstIndex, value);
        }
        else
        {
            uint32_t value = 0x3F800000u; // 1.0
            if (srcIndex >= 0)
                value = s.half ? HalfToFloatBits(LoadHalf(src + 2 * srcIndex)) : LoadBits(src + 4 * srcIndex);
            StoreBits(dst + 4 * dstIndex, value);
        }
    }

    // Converts a row in two stages: a fast run over whole values where the layouts allow it, then
    // a loop channel by channel for the pixels that are left. For other pairs the loop does the
    // whole row.
    template<int Src, int Dst>
    void FloatToFloatRow(const BlitRowArgs& args)
    {
        constexpr KindLayout s = kKindLayouts[Src];
        constexpr KindLayout d = kKindLayouts[Dst];
        constexpr int srcBytes = s.components * (s.half ? 2 : 4);
        constexpr int dstBytes = d.components * (d.half ? 2 : 4);
        const uint8_t* src = static_cast<const uint8_t*>(args.src);
        uint8_t* dst = static_cast<uint8_t*>(args.dst);
        uint32_t i = 0;
        // True for R, RG and RGBA between float and half, in both directions. RGBFloat has no half
        // partner and ARGBFloat keeps its channels elsewhere, so both take the loop.
        if constexpr (s.half != d.half && s.components == d.components && s.r == d.r && s.g == d.g && s.b == d.b && s.a == d.a)
        {
            // The same channels in the same places: a row of values converted as one run.
            const uint64_t wanted = uint64_t(args.count) * uint32_t(s.components);
            // The value count can pass 32 bits: 0x40000000 RGBA pixels are 0x100000000 values. The
            // cap divides by 4, so it ends on a whole pixel, here after 0x3FFFFFFC, and the loop
            // converts the last four.
            const uint32_t values = uint32_t(wanted < 0xFFFFFFF0u ? wanted : 0xFFFFFFF0u);
            const uint32_t converted = s.half ? HalfToFloatBitsFast(src, dst, values) : FloatBitsToHalfFast(src, dst, values);
            // The fast routine reports how many values it converted, which may be fewer than
            // asked. Dividing rounds down to whole pixels: 10 values of RGBA count as 2 pixels,
            // and the loop does the third again from its start.
            i = converted / uint32_t(s.components);
            src += size_t(i) * srcBytes;
            dst += size_t(i) * dstBytes;
        }
        for (; i < args.count; ++i, src += srcBytes, dst += dstBytes)
        {
            CopyChannel<Src, Dst>(src, s.r, dst, d.r);
            CopyChannel<Src, Dst>(src, s.g, dst, d.g);
            CopyChannel<Src, Dst>(src, s.b, dst, d.b);
            CopyChannel<Src, Dst>(src, s.a, dst, d.a);
        }
    }

    // Reads one channel as a byte, with 255 for a channel the source lacks, the byte form of the
    // 1.0 used between float kinds.
    template<int Src>
    inline uint8_t ChannelToByte(const uint8_t* src, int index)
    {
        constexpr KindLayout s = kKindLayouts[Src];
        if (index < 0)
            return 255;
        const float value = s.half ? HalfToFloat(LoadHalf(src + 2 * index)) : LoadFloat(src + 4 * index);
        return FloatChannelToByte(value);
    }

    // Writes bytes in the order alpha, red, green, blue. An RFloat pixel of 0.5 becomes 255, 128,
    // 255, 255.
    template<int Src>
    void FloatToARGB32Row(const BlitRowArgs& args)
    {
        constexpr KindLayout s = kKindLayouts[Src];
        constexpr int srcBytes = s.components * (s.half ? 2 : 4);
        const uint8_t* src = static_cast<const uint8_t*>(args.src);
        uint8_t* dst = static_cast<uint8_t*>(args.dst);
        for (uint32_t i = 0; i < args.count; ++i, src += srcBytes, dst += 4)
        {
            dst[0] = ChannelToByte<Src>(src, s.a);
            dst[1] = ChannelToByte<Src>(src, s.r);
            dst[2] = ChannelToByte<Src>(src, s.g);
            dst[3] = ChannelToByte<Src>(src, s.b);
        }
    }

    // The reverse of ChannelToByte: scales a byte to 0..1 and stores it as half or float. An index
    // of -1 drops the value, as the destination has no room for it.
    template<int Dst>
    inline void StoreByteChannel(uint8_t* dst, int index, uint8_t value)
    {
        constexpr KindLayout d = kKindLayouts[Dst];
        if (index < 0)
            return;
        const float f = ByteChannelToFloat(value);
        if constexpr (d.half)
            StoreHalf(dst + 2 * index, FloatToHalf(f));
        else
            StoreFloat(dst + 4 * index, f);
    }

    template<int Dst>
    void ARGB32ToFloatRow(const BlitRowArgs& args)
    {
        constexpr KindLayout d = kKindLayouts[Dst];
        constexpr int dstBytes = d.components * (d.half ? 2 : 4);
        const uint8_t* src = static_cast<const uint8_t*>(args.src);
        uint8_t* dst = static_cast<uint8_t*>(args.dst);
        for (uint32_t i = 0; i < args.count; ++i, src += 4, dst += dstBytes)
        {
            // The source bytes are in the order A, R, G, B, while the layout decides where each
            // one lands. For RFloat only src[1] is kept.
            StoreByteChannel<Dst>(dst, d.a, src[0]);
            StoreByteChannel<Dst>(dst, d.r, src[1]);
            StoreByteChannel<Dst>(dst, d.g, src[2]);
            StoreByteChannel<Dst>(dst, d.b, src[3]);
        }
    }

    typedef std::array<std::array<BlitRowFunc, kFloatKindCount>, kFloatKindCount> FloatTable;

    template<int Src, int... Dst>
    constexpr std::array<BlitRowFunc, kFloatKindCount> FloatTableRow(std::integer_sequence<int, Dst...>)
    {
        // A pair of equal kinds gets a null entry, so callers asking for it must be ready for no
        // function; the plans below pass that null on.
        return {{(Src == Dst ? nullptr : &FloatToFloatRow<Src, Dst>)...}};
    }

    template<int... Src>
    constexpr FloatTable BuildFloatTable(std::integer_sequence<int, Src...> kinds)
    {
        // The outer expansion runs over sources and the inner one over destinations, so the table
        // is read as [source][destination].
        return {{FloatTableRow<Src>(kinds)...}};
    }

    template<int... Kind>
    constexpr std::array<BlitRowFunc, kFloatKindCount> BuildToARGB32(std::integer_sequence<int, Kind...>)
    {
        return {{&FloatToARGB32Row<Kind>...}};
    }

    template<int... Kind>
    constexpr std::array<BlitRowFunc, kFloatKindCount> BuildFromARGB32(std::integer_sequence<int, Kind...>)
    {
        return {{&ARGB32ToFloatRow<Kind>...}};
    }

    // The value carries nothing; its type lets the builders deduce the list 0 to kFloatKindCount -
    // 1. The tables are constants, so they need no set-up before first use.
    constexpr auto kKinds = std::make_integer_sequence<int, kFloatKindCount>();
    constexpr FloatTable kFloatToFloat = BuildFloatTable(kKinds);
    constexpr std::array<BlitRowFunc, kFloatKindCount> kFloatToARGB32 = BuildToARGB32(kKinds);
    constexpr std::array<BlitRowFunc, kFloatKindCount> kARGB32ToFloat = BuildFromARGB32(kKinds);

    // Checks the range before a kind is used as a table index. The getters below return null for a
    // kind outside it.
    inline bool IsKind(FloatFormatKind kind)
    {
        return kind >= 0 && kind < kFloatKindCount;
    }
}

FloatFormatKind GetFloatFormatKind(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::kRFloat: return kFloatKindRFloat;
    case TextureFormat::kRGFloat: return kFloatKindRGFloat;
    case TextureFormat::kRGBFloat: return kFloatKindRGBFloat;
    case TextureFormat::kRGBAFloat: return kFloatKindRGBAFloat;
    case TextureFormat::kARGBFloat: return kFloatKindARGBFloat;
    case TextureFormat::kRHalf: return kFloatKindRHalf;
    case TextureFormat::kRGHalf: return kFloatKindRGHalf;
    case TextureFormat::kRGBAHalf: return kFloatKindRGBAHalf;
    default: return kFloatKindNone;
    }
}

// Null means either that one of the kinds is out of range or that both are the same.
BlitRowFunc GetFloatToFloatRowFunc(FloatFormatKind source, FloatFormatKind destination)
{
    return IsKind(source) && IsKind(destination) ? kFloatToFloat[source][destination] : nullptr;
}

BlitRowFunc GetFloatToARGB32RowFunc(FloatFormatKind source)
{
    return IsKind(source) ? kFloatToARGB32[source] : nullptr;
}

BlitRowFunc GetARGB32ToFloatRowFunc(FloatFormatKind destination)
{
    return IsKind(destination) ? kARGB32ToFloat[destination] : nullptr;
}

uint8_t FloatChannelToByte(float value)
{
    // Below zero and NaN give 0, above one clamps; the sum stays below 256.
    float c = 0.0f;
    // A comparison with NaN is false, so c keeps its 0. Testing for value < 0 instead would let
    // NaN through to the integer conversion, which is undefined for it.
    if (value >= 0.0f)
        c = value < 1.0f ? value : 1.0f;
    // Adding 0.5 before cutting off rounds to the nearest byte: 0.5 gives 128.0 and so 128, and
    // 1.0 gives 255.5 and so 255.
    return static_cast<uint8_t>(static_cast<int32_t>(c * 255.0f + 0.5f));
}

float ByteChannelToFloat(uint8_t value)
{
    // Multiplies by the rounded reciprocal instead of dividing, so some results may differ in the
    // last bit from value / 255.
    return static_cast<float>(value) * OneOver255();
}

PackedConversionPlan PlanFloatConversion(TextureFormat source, TextureFormat destination)
{
    const FloatFormatKind s = GetFloatFormatKind(source);
    const FloatFormatKind d = GetFloatFormatKind(destination);
    // The arguments are the direct function, the two steps by way of RGBAFloat and the 16 bytes of
    // one RGBAFloat pixel. Entries for equal kinds are null, so a source that is RGBAFloat itself
    // has no first step.
    PackedConversionPlan plan(GetFloatToFloatRowFunc(s, d), GetFloatToFloatRowFunc(s, kFloatKindRGBAFloat),
        GetFloatToFloatRowFunc(kFloatKindRGBAFloat, d), 16);
    plan.SetPixelBytes(source, destination);
    return plan;
}

PackedConversionPlan PlanFloatToPackedConversion(TextureFormat source, TextureFormat destination)
{
    const FloatFormatKind s = GetFloatFormatKind(source);
    BlitRowFunc toARGB32 = GetFloatToARGB32RowFunc(s);
    // ARGB32 is the only packed format reached directly; the others take a second packed step from
    // it. That route holds 8 bits per channel, so values outside 0..1 are clamped before the
    // destination format matters.
    PackedConversionPlan plan(destination == TextureFormat::kARGB32 ? toARGB32 : nullptr, toARGB32,
        GetPackedRowFunc(0, TextureFormat::kARGB32, destination), 4);
    plan.SetPixelBytes(source, destination);
    return plan;
}

PackedConversionPlan PlanPackedToFloatConversion(TextureFormat source, TextureFormat destination)
{
    BlitRowFunc fromARGB32 = GetARGB32ToFloatRowFunc(GetFloatFormatKind(destination));
    // The mirror image: packed to ARGB32 first, then ARGB32 to float, with 4 bytes per pixel in
    // between. A float destination thus receives at most 256 levels per channel, even from a
    // source with finer ones.
    PackedConversionPlan plan(source == TextureFormat::kARGB32 ? fromARGB32 : nullptr,
        GetPackedRowFunc(0, source, TextureFormat::kARGB32), fromARGB32, 4);
    plan.SetPixelBytes(source, destination);
    return plan;
}
