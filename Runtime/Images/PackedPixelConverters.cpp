// The packed row converters: each decodes a pixel to 8-bit channels by the widening rules and
// encodes it by the narrowing rules; only the 41 pairs of the table exist.
#include "Runtime/Images/PackedPixelConverters.h"

#include "Runtime/Images/PixelFormatInfo.h"
#include "Runtime/Images/PixelRowKernels.h"
#include "Runtime/Images/RowScalers.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace
{
    // Intermediate bytes per piece of a two-step row: a quarter of a first-level data cache.
    constexpr uint32_t kTwoStepPieceBytes = 8192;

    // Holds, for each 8-bit value, its share of the luminance as red, green and blue. Each share
    // is cut to a whole number on its own, so 255 gives 76, 149 and 29. Their sum is 254, which
    // means white does not reach 255.
    constexpr std::array<LuminanceTableEntry, 256> BuildLuminanceTable()
    {
        std::array<LuminanceTableEntry, 256> table{};
        for (int i = 0; i < 256; ++i)
        {
            const float v = static_cast<float>(i);
            table[i] = LuminanceTableEntry{static_cast<uint8_t>(v * 0.299f), static_cast<uint8_t>(v * 0.587f),
                static_cast<uint8_t>(v * 0.114f), 0};
        }
        return table;
    }
    constexpr std::array<LuminanceTableEntry, 256> kLuminanceTable = BuildLuminanceTable();

    // The common form between any two formats. The decoders fill it by position, so the order
    // alpha, red, green, blue must not change.
    struct Pixel8
    {
        uint8_t a, r, g, b;
    };

    // Repeats the nibble in both halves, so the range ends are exact: 0 stays 0, 9 becomes 153 and
    // 15 becomes 255.
    inline uint8_t Widen4(uint32_t v) { return static_cast<uint8_t>(v * 17u); }
    // Fills the low bits with the top bits of the value, so 31 reaches 255 and not 248; 16 becomes
    // 128 + 4 = 132.
    inline uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
    // The same for six bits: 63 becomes 255 and 32 becomes 128 + 2 = 130.
    inline uint8_t Widen6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

    // Copying through memcpy allows odd addresses, which a cast to uint16_t* would not. The value
    // is in the host's byte order.
    inline uint32_t Load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
    inline void Store16(uint8_t* p, uint32_t v) { const uint16_t w = static_cast<uint16_t>(v); std::memcpy(p, &w, 2); }

    // Decodes to opaque grey; encoding weighs the colours and drops alpha. Going out to colour and
    // back can lose a step: 255 returns as 254.
    struct Luminance8Pixel
    {
        static constexpr int kBytes = 1;
        static Pixel8 Decode(const uint8_t* p) { return Pixel8{255, p[0], p[0], p[0]}; }
        static void Encode(uint8_t* p, Pixel8 c) { p[0] = ComputeLuminance(c.r, c.g, c.b); }
    };
    // Carries alpha alone: decoding gives black with that alpha, and encoding throws the colour
    // away.
    struct Alpha8Pixel
    {
        static constexpr int kBytes = 1;
        static Pixel8 Decode(const uint8_t* p) { return Pixel8{p[0], 0, 0, 0}; }
        static void Encode(uint8_t* p, Pixel8 c) { p[0] = c.a; }
    };
    // Red sits in the top five bits, green in the middle six and blue in the low five. Encoding
    // cuts the low bits without rounding: 200, 100, 50 is stored as 25, 25, 6, or 0xCB26, and
    // decodes to 206, 101, 49.
    struct RGB565Pixel
    {
        static constexpr int kBytes = 2;
        static Pixel8 Decode(const uint8_t* p)
        {
            const uint32_t v = Load16(p);
            return Pixel8{255, Widen5(v >> 11), Widen6((v >> 5) & 63u), Widen5(v & 31u)};
        }
        static void Encode(uint8_t* p, Pixel8 c)
        {
            Store16(p, ((c.r >> 3u) << 11) | ((c.g >> 2u) << 5) | (c.b >> 3u));
        }
    };
    // One alpha bit above three 5-bit colours. Encoding keeps the top bit of alpha, so 127 becomes
    // 0 and 128 becomes 1, which decodes to 255.
    struct ARGB1555Pixel
    {
        static constexpr int kBytes = 2;
        static Pixel8 Decode(const uint8_t* p)
        {
            const uint32_t v = Load16(p);
            return Pixel8{static_cast<uint8_t>((v & 0x8000u) ? 255 : 0), Widen5((v >> 10) & 31u), Widen5((v >> 5) & 31u), Widen5(v & 31u)};
        }
        static void Encode(uint8_t* p, Pixel8 c)
        {
            Store16(p, ((c.a >> 7u) << 15) | ((c.r >> 3u) << 10) | ((c.g >> 3u) << 5) | (c.b >> 3u));
        }
    };
    // Four nibbles with alpha, red, green and blue at the given shifts.
    template<int A, int R, int G, int B>
    struct Nibble4Pixel
    {
        static constexpr int kBytes = 2;
        static Pixel8 Decode(const uint8_t* p)
        {
            const uint32_t v = Load16(p);
            return Pixel8{Widen4((v >> A) & 15u), Widen4((v >> R) & 15u), Widen4((v >> G) & 15u), Widen4((v >> B) & 15u)};
        }
        static void Encode(uint8_t* p, Pixel8 c)
        {
            // Keeps the upper nibble of each channel without rounding: 0x7F is stored as 7 and
            // decodes to 0x77.
            Store16(p, ((c.a >> 4u) << A) | ((c.r >> 4u) << R) | ((c.g >> 4u) << G) | ((c.b >> 4u) << B));
        }
    };
    // The arguments are bit positions in the 16-bit value. 0xF123 read this way has alpha 255 and
    // colours 17, 34, 51; read as RGBA4444 it has red 255, green 17, blue 34 and alpha 51.
    typedef Nibble4Pixel<12, 8, 4, 0> ARGB4444Pixel;
    typedef Nibble4Pixel<0, 12, 8, 4> RGBA4444Pixel;
    // Bytes in memory order: the index of each channel, -1 when absent (alpha only).
    template<int Bytes, int A, int R, int G, int B>
    struct BytePixel
    {
        static constexpr int kBytes = Bytes;
        // Picks the formats that ConvertRowFunc may handle as whole 32-bit words: four bytes with
        // a real alpha position.
        static constexpr bool kIsByteQuad = Bytes == 4 && A >= 0;
        static constexpr int kA = A, kR = R, kG = G, kB = B;
        static Pixel8 Decode(const uint8_t* p)
        {
            // The inner condition keeps the index in range when A is -1, because the unused branch
            // is compiled too. Formats without alpha decode as opaque.
            return Pixel8{static_cast<uint8_t>(A >= 0 ? p[A < 0 ? 0 : A] : 255), p[R], p[G], p[B]};
        }
        static void Encode(uint8_t* p, Pixel8 c)
        {
            // Without alpha there is no byte to write, and p[-1] would belong to the previous
            // pixel.
            if constexpr (A >= 0)
                p[A] = c.a;
            p[R] = c.r;
            p[G] = c.g;
            p[B] = c.b;
        }
    };
    typedef BytePixel<3, -1, 0, 1, 2> RGB24Pixel;
    typedef BytePixel<3, -1, 2, 1, 0> BGR24Pixel;
    // The numbers are byte offsets of alpha, red, green and blue, in that order, so these names
    // describe memory order and not the position within an integer.
    typedef BytePixel<4, 0, 1, 2, 3> ARGB32Pixel;
    typedef BytePixel<4, 0, 3, 2, 1> ABGR32Pixel;
    typedef BytePixel<4, 3, 2, 1, 0> BGRA32Pixel;
    typedef BytePixel<4, 3, 0, 1, 2> RGBA32Pixel;

    // The fallback for pixel types that have no kIsByteQuad member, such as the 16-bit ones, so
    // that ConvertRowFunc can ask the question of any type.
    template<typename T, typename = void>
    struct IsByteQuad
    {
        static constexpr bool value = false;
    };
    // Chosen when the member exists. The answer is still the member's value, so the three-byte
    // formats come out false.
    template<typename T>
    struct IsByteQuad<T, std::void_t<decltype(T::kIsByteQuad)>>
    {
        static constexpr bool value = T::kIsByteQuad;
    };

    // A byte move from position From to position To of a little-endian 32-bit pixel.
    template<int From, int To>
    inline uint32_t MoveByte(uint32_t word)
    {
        // With From = 0 and To = 3, the word 0x44332211 yields 0x11000000: the first byte in
        // memory moves to the last place.
        const uint32_t byte = (word >> (8 * From)) & 0xFFu;
        return byte << (8 * To);
    }

    // Converts one row, with a separate instance for each format pair so that the loops contain no
    // format tests. A fast routine may take the first pixels and the plain loop does the rest.
    // Pixels must stay independent of their neighbours, since PackedConversionPlan::ConvertRow
    // cuts rows into pieces.
    template<typename Src, typename Dst>
    void ConvertRowFunc(const BlitRowArgs& args)
    {
        const uint8_t* src = static_cast<const uint8_t*>(args.src);
        uint8_t* dst = static_cast<uint8_t*>(args.dst);
        uint32_t done = 0;
        if constexpr (IsByteQuad<Src>::value && IsByteQuad<Dst>::value)
        {
            // Lists, for each destination byte, the source byte it comes from. For ARGB32 to
            // BGRA32 this is 3, 2, 1, 0.
            uint8_t from[4];
            from[Dst::kA] = uint8_t(Src::kA);
            from[Dst::kR] = uint8_t(Src::kR);
            from[Dst::kG] = uint8_t(Src::kG);
            from[Dst::kB] = uint8_t(Src::kB);
            // Returns the number of pixels it handled, which may be less than the row. Both
            // pointers move past them, and the loop below starts its count there.
            done = SwizzleByteQuadsFast(src, dst, args.count, from);
            src += size_t(done) * 4;
            dst += size_t(done) * 4;
            // Four-byte reorders work on whole words.
            for (uint32_t i = done; i < args.count; ++i, src += 4, dst += 4)
            {
                uint32_t in;
                std::memcpy(&in, src, 4);
                // Each term places one channel and leaves the other bytes zero, so ORing the four
                // gives the complete pixel.
                const uint32_t out = MoveByte<Src::kA, Dst::kA>(in) | MoveByte<Src::kR, Dst::kR>(in)
                    | MoveByte<Src::kG, Dst::kG>(in) | MoveByte<Src::kB, Dst::kB>(in);
                std::memcpy(dst, &out, 4);
            }
        }
        else
        {
            // This is the one pair outside the byte reorders with a fast routine of its own; for
            // the others done stays 0 and the loop below covers the whole row.
            if constexpr (std::is_same_v<Src, RGB565Pixel> && std::is_same_v<Dst, ARGB32Pixel>)
            {
                done = RGB565ToARGB32Fast(src, dst, args.count);
                src += size_t(done) * Src::kBytes;
                dst += size_t(done) * Dst::kBytes;
            }
            for (uint32_t i = done; i < args.count; ++i, src += Src::kBytes, dst += Dst::kBytes)
                Dst::Encode(dst, Src::Decode(src));
        }
    }

    struct TableEntry
    {
        PackedFormatClass source;
        PackedFormatClass destination;
        BlitRowFunc func;
    };

    // The format is named twice: the pixel types choose the code and the classes choose the table
    // cell. The compiler does not compare them, so a new entry has to keep the two in step.
    template<typename Src, typename Dst>
    constexpr TableEntry Entry(PackedFormatClass s, PackedFormatClass d)
    {
        return TableEntry{s, d, ConvertRowFunc<Src, Dst>};
    }

    // ARGB32 is the hub: each other class has one entry into it and one out of it, which is what
    // lets a two-step plan join pairs that are not listed. No entry converts a class to itself.
    constexpr TableEntry kConverters[] = {
        Entry<Luminance8Pixel, RGB565Pixel>(kPackedClassLuminance8, kPackedClassRGB565),
        Entry<Luminance8Pixel, RGB24Pixel>(kPackedClassLuminance8, kPackedClassRGB24),
        Entry<Luminance8Pixel, ARGB4444Pixel>(kPackedClassLuminance8, kPackedClassARGB4444),
        Entry<Luminance8Pixel, ARGB32Pixel>(kPackedClassLuminance8, kPackedClassARGB32),
        Entry<Alpha8Pixel, ARGB32Pixel>(kPackedClassAlpha8, kPackedClassARGB32),
        Entry<RGB565Pixel, Luminance8Pixel>(kPackedClassRGB565, kPackedClassLuminance8),
        Entry<RGB565Pixel, RGB24Pixel>(kPackedClassRGB565, kPackedClassRGB24),
        Entry<RGB565Pixel, ARGB4444Pixel>(kPackedClassRGB565, kPackedClassARGB4444),
        Entry<RGB565Pixel, ARGB32Pixel>(kPackedClassRGB565, kPackedClassARGB32),
        Entry<RGB565Pixel, BGR24Pixel>(kPackedClassRGB565, kPackedClassBGR24),
        Entry<RGB24Pixel, Luminance8Pixel>(kPackedClassRGB24, kPackedClassLuminance8),
        Entry<RGB24Pixel, RGB565Pixel>(kPackedClassRGB24, kPackedClassRGB565),
        Entry<RGB24Pixel, ARGB4444Pixel>(kPackedClassRGB24, kPackedClassARGB4444),
        Entry<RGB24Pixel, ARGB32Pixel>(kPackedClassRGB24, kPackedClassARGB32),
        Entry<ARGB1555Pixel, ARGB32Pixel>(kPackedClassARGB1555, kPackedClassARGB32),
        Entry<ARGB1555Pixel, RGBA32Pixel>(kPackedClassARGB1555, kPackedClassRGBA32),
        Entry<ARGB4444Pixel, Luminance8Pixel>(kPackedClassARGB4444, kPackedClassLuminance8),
        Entry<ARGB4444Pixel, RGB565Pixel>(kPackedClassARGB4444, kPackedClassRGB565),
        Entry<ARGB4444Pixel, RGB24Pixel>(kPackedClassARGB4444, kPackedClassRGB24),
        Entry<ARGB4444Pixel, ARGB32Pixel>(kPackedClassARGB4444, kPackedClassARGB32),
        Entry<ARGB4444Pixel, ABGR32Pixel>(kPackedClassARGB4444, kPackedClassABGR32),
        Entry<ARGB32Pixel, Luminance8Pixel>(kPackedClassARGB32, kPackedClassLuminance8),
        Entry<ARGB32Pixel, Alpha8Pixel>(kPackedClassARGB32, kPackedClassAlpha8),
        Entry<ARGB32Pixel, RGB565Pixel>(kPackedClassARGB32, kPackedClassRGB565),
        Entry<ARGB32Pixel, RGB24Pixel>(kPackedClassARGB32, kPackedClassRGB24),
        Entry<ARGB32Pixel, ARGB1555Pixel>(kPackedClassARGB32, kPackedClassARGB1555),
        Entry<ARGB32Pixel, ARGB4444Pixel>(kPackedClassARGB32, kPackedClassARGB4444),
        Entry<ARGB32Pixel, BGR24Pixel>(kPackedClassARGB32, kPackedClassBGR24),
        Entry<ARGB32Pixel, ABGR32Pixel>(kPackedClassARGB32, kPackedClassABGR32),
        Entry<ARGB32Pixel, RGBA4444Pixel>(kPackedClassARGB32, kPackedClassRGBA4444),
        Entry<ARGB32Pixel, BGRA32Pixel>(kPackedClassARGB32, kPackedClassBGRA32),
        Entry<ARGB32Pixel, RGBA32Pixel>(kPackedClassARGB32, kPackedClassRGBA32),
        Entry<BGR24Pixel, ARGB32Pixel>(kPackedClassBGR24, kPackedClassARGB32),
        Entry<ABGR32Pixel, ARGB32Pixel>(kPackedClassABGR32, kPackedClassARGB32),
        Entry<RGBA4444Pixel, ARGB32Pixel>(kPackedClassRGBA4444, kPackedClassARGB32),
        Entry<RGBA4444Pixel, ABGR32Pixel>(kPackedClassRGBA4444, kPackedClassABGR32),
        Entry<BGRA32Pixel, ARGB32Pixel>(kPackedClassBGRA32, kPackedClassARGB32),
        Entry<BGRA32Pixel, ABGR32Pixel>(kPackedClassBGRA32, kPackedClassABGR32),
        Entry<RGBA32Pixel, ARGB1555Pixel>(kPackedClassRGBA32, kPackedClassARGB1555),
        Entry<RGBA32Pixel, ARGB32Pixel>(kPackedClassRGBA32, kPackedClassARGB32),
        Entry<RGBA32Pixel, ABGR32Pixel>(kPackedClassRGBA32, kPackedClassABGR32),
    };
    // Update the number when adding or removing an entry.
    static_assert(sizeof(kConverters) / sizeof(kConverters[0]) == 41, "the conversion table holds 41 converters");

    typedef std::array<std::array<BlitRowFunc, kPackedClassCount>, kPackedClassCount> ConversionTable;

    constexpr ConversionTable BuildConversionTable()
    {
        // The braces set all cells to null, so a pair without an entry reads as having no
        // converter. If a pair were listed twice, the later entry would win.
        ConversionTable table{};
        for (const TableEntry& entry : kConverters)
            table[entry.source][entry.destination] = entry.func;
        return table;
    }
    constexpr ConversionTable kConversionTable = BuildConversionTable();

    BlitRowFunc TableEntryFor(PackedFormatClass source, PackedFormatClass destination)
    {
        // Checked before indexing, because kPackedClassNone stands for formats that have no place
        // in the table.
        if (source == kPackedClassNone || destination == kPackedClassNone)
            return nullptr;
        return kConversionTable[source][destination];
    }
}

// Points to 256 entries with static lifetime, indexed by channel value; the caller must not free
// them.
const LuminanceTableEntry* GetLuminanceTable()
{
    return kLuminanceTable.data();
}

uint8_t ComputeLuminance(uint8_t r, uint8_t g, uint8_t b)
{
    // The shares add up to at most 76 + 149 + 29 = 254, so the cast cannot overflow. For 200, 100,
    // 50 the sum is 59 + 58 + 5 = 122.
    return static_cast<uint8_t>(kLuminanceTable[r].red + kLuminanceTable[g].green + kLuminanceTable[b].blue);
}

// Formats outside this list map to kPackedClassNone, for which the table lookup returns null. A
// new packed format needs a case here as well as its converter entries.
PackedFormatClass GetPackedFormatClass(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::kLuminance8: return kPackedClassLuminance8;
    case TextureFormat::kAlpha8: return kPackedClassAlpha8;
    case TextureFormat::kRGB565: return kPackedClassRGB565;
    case TextureFormat::kRGB24: return kPackedClassRGB24;
    case TextureFormat::kARGB1555: return kPackedClassARGB1555;
    case TextureFormat::kARGB4444: return kPackedClassARGB4444;
    case TextureFormat::kARGB32: return kPackedClassARGB32;
    case TextureFormat::kBGR24: return kPackedClassBGR24;
    case TextureFormat::kABGR32: return kPackedClassABGR32;
    case TextureFormat::kRGBA4444: return kPackedClassRGBA4444;
    case TextureFormat::kBGRA32: return kPackedClassBGRA32;
    case TextureFormat::kRGBA32: return kPackedClassRGBA32;
    default: return kPackedClassNone;
    }
}

// Kind 0 converts between formats, kind 1 scales a row by nearest pixel and kind 2 scales it
// bilinearly; other values give null. The two scalers keep the format, so they ignore the
// destination.
BlitRowFunc GetPackedRowFunc(int32_t kind, TextureFormat source, TextureFormat destination)
{
    // Picking the nearest pixel just copies bytes, so the pixel size is enough to choose the
    // function.
    if (kind == 1)
        return GetNearestRowScaler(GetPixelFormatInfo(source).bytesPerPixel);
    if (kind == 2)
        return GetPackedBilinearRowScaler(GetPackedFormatClass(source));
    if (kind != 0)
        return nullptr;
    return TableEntryFor(GetPackedFormatClass(source), GetPackedFormatClass(destination));
}

PackedConversionPlan PlanPackedConversion(TextureFormat source, TextureFormat destination)
{
    const PackedFormatClass s = GetPackedFormatClass(source);
    const PackedFormatClass d = GetPackedFormatClass(destination);
    // Looks up the direct converter and both halves of the detour through ARGB32; the constructor
    // decides which to keep. RGB565 to RGBA32 has no direct entry, so it takes the detour. The 4
    // is the size of an ARGB32 pixel.
    PackedConversionPlan plan(TableEntryFor(s, d), TableEntryFor(s, kPackedClassARGB32), TableEntryFor(kPackedClassARGB32, d), 4);
    plan.SetPixelBytes(source, destination);
    return plan;
}

// A direct converter wins, and the two steps are then ignored. Otherwise the steps are stored even
// if they are null, as for ARGB32 to itself, so ConvertRow asks IsUsable before calling them.
PackedConversionPlan::PackedConversionPlan(BlitRowFunc direct, BlitRowFunc firstStep, BlitRowFunc secondStep, int32_t elementSize)
{
    if (direct != nullptr)
    {
        first = direct;
        return;
    }
    twoStep = true;
    first = firstStep;
    second = secondStep;
    scratchElementSize = elementSize;
}

PackedConversionPlan::PackedConversionPlan(PackedConversionPlan&& other)
    : twoStep(other.twoStep), first(other.first), second(other.second), scratch(other.scratch),
      scratchCapacity(other.scratchCapacity), scratchElementSize(other.scratchElementSize),
      sourcePixelBytes(other.sourcePixelBytes), destinationPixelBytes(other.destinationPixelBytes)
{
    // The scratch buffer now belongs to this plan. Clearing the pointer prevents a second free,
    // and the zero capacity makes the old plan allocate again if it is used.
    other.scratch = nullptr;
    other.scratchCapacity = 0;
}

PackedConversionPlan& PackedConversionPlan::operator=(PackedConversionPlan&& other)
{
    // Without this test, assigning a plan to itself would free the buffer it goes on to keep.
    if (this != &other)
    {
        // Release the old buffer before its pointer is overwritten, or it would leak.
        KavriFree(scratch, kMemTempAlloc);
        twoStep = other.twoStep;
        first = other.first;
        second = other.second;
        scratch = other.scratch;
        scratchCapacity = other.scratchCapacity;
        scratchElementSize = other.scratchElementSize;
        sourcePixelBytes = other.sourcePixelBytes;
        destinationPixelBytes = other.destinationPixelBytes;
        other.scratch = nullptr;
        other.scratchCapacity = 0;
    }
    return *this;
}

PackedConversionPlan::~PackedConversionPlan()
{
    // Uses the same allocation label as the KAVRI_MALLOC call in ConvertRow; the two must match.
    KavriFree(scratch, kMemTempAlloc);
}

// Records the strides ConvertRow needs to step through a row in pieces. If either size is not
// positive, a two-step row goes through in one piece.
void PackedConversionPlan::SetPixelBytes(TextureFormat source, TextureFormat destination)
{
    sourcePixelBytes = GetPixelFormatInfo(source).bytesPerPixel;
    destinationPixelBytes = GetPixelFormatInfo(destination).bytesPerPixel;
}

// Converts count pixels, either directly or by way of the scratch row. Returns false if the plan
// is not usable or the scratch row cannot be allocated; nothing has been written to dst in either
// case. The scratch row stays with the plan for later calls, so two threads must not share one
// plan.
bool PackedConversionPlan::ConvertRow(void* dst, const void* src, uint32_t count)
{
    if (!IsUsable())
        return false;
    // Zeroes the fields that plain conversion does not set.
    BlitRowArgs args = {};
    if (!twoStep)
    {
        args.dst = dst;
        args.src = src;
        args.count = count;
        first(args);
        return true;
    }
    // The buffer grows but does not shrink, so rows of equal width allocate once. The old contents
    // are not needed, hence a free and a new allocation without copying.
    if (scratchCapacity < count)
    {
        KavriFree(scratch, kMemTempAlloc);
        // Reset before allocating, so that after a failure the next call tries again and does not
        // trust a null buffer.
        scratchCapacity = 0;
        // One spare zeroed element after the row, for row code that reads one pixel ahead.
        const size_t bytes = (static_cast<size_t>(count) + 1) * static_cast<size_t>(scratchElementSize);
        scratch = static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, bytes));
        if (scratch == nullptr)
            return false;
        // Clears just the spare element: for 100 pixels of 4 bytes the buffer has 404 bytes, and
        // bytes 400 to 403 are zeroed.
        std::memset(scratch + bytes - scratchElementSize, 0, static_cast<size_t>(scratchElementSize));
        scratchCapacity = count;
    }
    // The converters treat each pixel alone, so the row may go through in pieces: a piece of
    // the intermediate row is read back while it is still in the first-level cache.
    uint32_t piece = count;
    // For 4-byte elements a piece is 8192 / 4 = 2048 pixels, so a row of 5000 goes through as
    // 2048, 2048 and 904. The lower bound of 1 matters for elements above 8192 bytes, where a
    // piece of 0 would keep the loop from advancing.
    if (sourcePixelBytes > 0 && destinationPixelBytes > 0 && scratchElementSize > 0)
        piece = std::max(kTwoStepPieceBytes / uint32_t(scratchElementSize), 1u);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint8_t* out = static_cast<uint8_t*>(dst);
    // With a count of 0 the body does not run and the call still succeeds.
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t n = count - done < piece ? count - done : piece;
        // Each piece starts again at the front of the scratch row, overwriting the previous one,
        // which the second step has already consumed.
        args.dst = scratch;
        args.src = in;
        args.count = n;
        first(args);
        args.dst = out;
        args.src = scratch;
        second(args);
        done += n;
        in += size_t(n) * size_t(sourcePixelBytes);
        // The pixel sizes may be unset when the row is a single piece; the loop then ends before
        // the moved pointers are used.
        out += size_t(n) * size_t(destinationPixelBytes);
    }
    return true;
}
