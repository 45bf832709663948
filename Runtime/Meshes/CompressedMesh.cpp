#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PackedBitVector
{
bool CoversItems(size_t byteCount, uint32_t bitSize, uint64_t itemCount)
{
    if (bitSize > 32)
        return false;
    return (itemCount * bitSize + 7) / 8 <= byteCount;
}

uint32_t ReadItem(const uint8_t* data, uint32_t bitSize, uint64_t item)
{
    if (bitSize == 0)
        return 0;
    const uint64_t bit = item * bitSize;
    const size_t firstByte = size_t(bit / 8);
    const uint32_t shift = uint32_t(bit % 8);
    // Only the bytes the item touches are read: (shift + bitSize + 7) / 8 of them, at most 5.
    const uint32_t byteCount = (shift + bitSize + 7) / 8;
    uint64_t bits = 0;
    for (uint32_t k = 0; k < byteCount; ++k)
        bits |= uint64_t(data[firstByte + k]) << (8 * k);
    bits >>= shift;
    return bitSize >= 32 ? uint32_t(bits) : uint32_t(bits & ((uint64_t(1) << bitSize) - 1));
}

// Items [first, first + count) of bytes that cover them, one at a time: one eight-byte window an
// item while the window stays inside the bytes, the item's own bytes for the few at the end.
template<typename T>
static void UnpackEach(const uint8_t* data, size_t byteCount, uint32_t bitSize, uint64_t first, uint32_t count, T* out)
{
    const uint64_t mask = bitSize >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << bitSize) - 1;
    uint64_t bit = first * bitSize;
    uint32_t i = 0;
    // An item from bit b reads bytes [b / 8, b / 8 + 8).
    const uint64_t lastWideBit = byteCount >= 8 ? uint64_t(byteCount - 8) * 8 + 7 : 0;
    if (byteCount >= 8 && bit <= lastWideBit)
    {
        const uint64_t wide = (lastWideBit - bit) / bitSize + 1;
        const uint32_t n = uint32_t(wide < count ? wide : count);
        for (; i < n; ++i, bit += bitSize)
        {
            uint64_t word;
            std::memcpy(&word, data + size_t(bit >> 3), sizeof(word));
            out[i] = T((word >> (bit & 7)) & mask);
        }
    }
    for (; i < count; ++i, bit += bitSize)
        out[i] = T(ReadItem(data, bitSize, bit / bitSize));
}

#if defined(__SSE2__)
// A pair of items from its first bit, shifted down within eight bytes, needs 2B + 7 bits of them.
constexpr uint32_t kMostQuadBits = 28;

// Items 4Q to 4Q + 3 of a group of eight B-bit items as four 32-bit lanes: each pair's eight
// bytes shifted down to its first item in a register of its own, the two pairs joined, then each
// pair's second item moved up into its lane.
template<uint32_t B, uint32_t Q>
static inline __m128i UnpackQuad(const uint8_t* group)
{
    static_assert(B >= 1 && B <= kMostQuadBits, "a pair fits one eight-byte read");
    if constexpr (B == 16)
    {
        const __m128i items = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(group + 8 * Q));
        return _mm_unpacklo_epi16(items, _mm_setzero_si128());
    }
    else if constexpr (B == 8)
    {
        int32_t word;
        std::memcpy(&word, group + 4 * Q, sizeof(word));
        const __m128i items = _mm_cvtsi32_si128(word);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(items, _mm_setzero_si128()), _mm_setzero_si128());
    }
    else
    {
        constexpr uint32_t kFirst = 4 * Q * B, kThird = (4 * Q + 2) * B;
        constexpr int kMask = int((1u << B) - 1);
        __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(group + kFirst / 8));
        __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(group + kThird / 8));
        if constexpr (kFirst % 8 != 0)
            a = _mm_srli_epi64(a, kFirst % 8);
        if constexpr (kThird % 8 != 0)
            b = _mm_srli_epi64(b, kThird % 8);
        const __m128i pairs = _mm_unpacklo_epi64(a, b);
        const __m128i first = _mm_and_si128(pairs, _mm_set_epi32(0, kMask, 0, kMask));
        const __m128i second = _mm_and_si128(_mm_slli_epi64(pairs, 32 - B), _mm_set_epi32(kMask, 0, kMask, 0));
        return _mm_or_si128(first, second);
    }
}
#endif

// Eight items of B bits fill B whole bytes: with B fixed, every item of a group is one load from
// a fixed byte, a fixed shift and the mask. Returns the items written, eight a group, as many
// groups as there are (at most groupCount) whose reads stay inside the available bytes.
template<uint32_t B, typename T>
static uint32_t UnpackGroups(const uint8_t* bytes, size_t available, uint32_t groupCount, T* out)
{
    constexpr uint64_t kMask = B >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << B) - 1;
    constexpr size_t kReach = (7 * B) / 8 + 8;
    if (available < kReach)
        return 0;
    const size_t safe = (available - kReach) / B + 1;
    const uint32_t groups = uint32_t(safe < groupCount ? safe : groupCount);
#if defined(__SSE2__)
    // In registers: 32-bit items four at a time, 16-bit ones eight (below 2^15 they pack without
    // saturating). No read goes past a scalar group's reach.
    constexpr bool kQuads = B <= kMostQuadBits && (std::is_same_v<T, uint32_t> || (std::is_same_v<T, uint16_t> && B <= 15));
    if constexpr (kQuads)
    {
        for (uint32_t g = 0; g < groups; ++g, bytes += B, out += 8)
        {
            const __m128i low = UnpackQuad<B, 0>(bytes), high = UnpackQuad<B, 1>(bytes);
            if constexpr (std::is_same_v<T, uint32_t>)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), high);
            }
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
        }
        return groups * 8;
    }
#endif
    for (uint32_t g = 0; g < groups; ++g, bytes += B, out += 8)
    {
#pragma GCC unroll 8
        for (uint32_t j = 0; j < 8; ++j)
        {
            uint64_t word;
            std::memcpy(&word, bytes + (j * B) / 8, sizeof(word));
            out[j] = T((word >> ((j * B) % 8)) & kMask);
        }
    }
    return groups * 8;
}

template<typename T>
using GroupUnpacker = uint32_t (*)(const uint8_t*, size_t, uint32_t, T*);

template<typename T, uint32_t... B>
static constexpr std::array<GroupUnpacker<T>, sizeof...(B)> MakeGroupUnpackers(std::integer_sequence<uint32_t, B...>)
{
    return {{&UnpackGroups<B + 1, T>...}};
}

// Items [first, first + count) of bytes that cover them: one by one up to a group boundary, then
// whole groups by their bit size's unpacker, the rest one by one.
template<typename T>
static void UnpackItems(const uint8_t* data, size_t byteCount, uint32_t bitSize, uint64_t first, uint32_t count, T* out)
{
    if (bitSize == 0)
    {
        for (uint32_t i = 0; i < count; ++i)
            out[i] = T(0);
        return;
    }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Items as wide as T are T's own little-endian bytes.
    if (bitSize == 8 * sizeof(T))
    {
        std::memcpy(out, data + size_t(first) * sizeof(T), size_t(count) * sizeof(T));
        return;
    }
#endif
    static constexpr std::array<GroupUnpacker<T>, 32> kUnpackers = MakeGroupUnpackers<T>(std::make_integer_sequence<uint32_t, 32>());
    const uint32_t toBoundary = uint32_t((8 - first % 8) % 8);
    uint32_t i = toBoundary < count ? toBoundary : count;
    UnpackEach(data, byteCount, bitSize, first, i, out);
    if (count - i >= 8)
    {
        // Whole groups start on whole bytes.
        const uint64_t groupByte = (first + i) / 8 * bitSize;
        if (groupByte < byteCount)
            i += kUnpackers[bitSize - 1](data + size_t(groupByte), size_t(byteCount - groupByte), (count - i) / 8, out + i);
    }
    UnpackEach(data, byteCount, bitSize, first + i, count - i, out + i);
}

void ReadItems(const uint8_t* data, size_t byteCount, uint32_t bitSize, uint64_t firstItem, uint32_t count, uint32_t* destination)
{
    UnpackItems(data, byteCount, bitSize, firstItem, count, destination);
}

// The first count items of a vector whose data covers all of its items.
template<typename T>
static bool DecodeIntegersInto(const PackedBitVectorInt& vector, uint32_t count, T* destination)
{
    if (!CoversItems(vector.data.size(), vector.bitSize, vector.numItems) || count > vector.numItems)
        return false;
    UnpackItems(vector.data.data(), vector.data.size(), vector.bitSize, 0, count, destination);
    return true;
}

bool DecodeIntegers(const PackedBitVectorInt& vector, uint32_t* destination)
{
    return DecodeIntegersInto(vector, vector.numItems, destination);
}

bool DecodeIntegers(const PackedBitVectorInt& vector, uint16_t* destination)
{
    return DecodeIntegersInto(vector, vector.numItems, destination);
}

// start + code x scale in double, rounded once to float; two codes a register where they fit a
// signed 32-bit lane (the same double operations, so the same floats).
static void ScaleCodes(const uint32_t* codes, uint32_t count, uint32_t bitSize, double start, double scale, float* values)
{
    uint32_t j = 0;
#if defined(__SSE2__)
    if (bitSize <= 31)
    {
        const __m128d s = _mm_set1_pd(scale), o = _mm_set1_pd(start);
        for (; j + 4 <= count; j += 4)
        {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + j));
            const __m128d lo = _mm_add_pd(o, _mm_mul_pd(_mm_cvtepi32_pd(c), s));
            const __m128d hi = _mm_add_pd(o, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2))), s));
            _mm_storeu_ps(values + j, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
        }
    }
#endif
    for (; j < count; ++j)
        values[j] = float(start + double(codes[j]) * scale);
}

#if defined(__SSE2__)
// Four codes below 2^31 scaled with the ScaleCodes operations.
static inline __m128 ScaleFour(const uint32_t* codes, __m128d o, __m128d s)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    const __m128d lo = _mm_add_pd(o, _mm_mul_pd(_mm_cvtepi32_pd(c), s));
    const __m128d hi = _mm_add_pd(o, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2))), s));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// Scales whole groups of four chunks of N (2 to 4) codes below 2^31 straight to their strided
// places, storing exactly each chunk's bytes; returns the chunks done.
template<uint32_t N>
static uint32_t ScaleAndScatterGroups(const uint32_t* codes, uint32_t chunks, double start, double scale, uint8_t* out, uint32_t chunkStride)
{
    const __m128d s = _mm_set1_pd(scale), o = _mm_set1_pd(start);
    const uint32_t groups = chunks / 4;
    const size_t stride = chunkStride;
    for (uint32_t g = 0; g < groups; ++g, codes += 4 * N, out += 4 * stride)
    {
        if constexpr (N == 4)
        {
            for (uint32_t k = 0; k < 4; ++k)
                _mm_storeu_ps(reinterpret_cast<float*>(out + k * stride), ScaleFour(codes + 4 * k, o, s));
        }
        else if constexpr (N == 2)
        {
            const __m128 a = ScaleFour(codes, o, s), b = ScaleFour(codes + 4, o, s);
            _mm_storel_pi(reinterpret_cast<__m64*>(out), a);
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + stride), a);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * stride), b);
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3 * stride), b);
        }
        else
        {
            static_assert(N == 3, "chunks of 2 to 4 items");
            // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3.
            const __m128 a = ScaleFour(codes, o, s), b = ScaleFour(codes + 4, o, s), c = ScaleFour(codes + 8, o, s);
            uint8_t* o0 = out;
            uint8_t* o1 = out + stride;
            uint8_t* o2 = out + 2 * stride;
            uint8_t* o3 = out + 3 * stride;
            _mm_storel_pi(reinterpret_cast<__m64*>(o0), a);
            _mm_store_ss(reinterpret_cast<float*>(o0 + 8), _mm_movehl_ps(a, a));
            _mm_store_ss(reinterpret_cast<float*>(o1), _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)));
            _mm_storel_pi(reinterpret_cast<__m64*>(o1 + 4), b);
            _mm_storeh_pi(reinterpret_cast<__m64*>(o2), b);
            _mm_store_ss(reinterpret_cast<float*>(o2 + 8), c);
            _mm_store_ss(reinterpret_cast<float*>(o3), _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_storeh_pi(reinterpret_cast<__m64*>(o3 + 4), c);
        }
    }
    return groups * 4;
}
#endif

// Whole chunks of N floats from values to their strided places.
template<uint32_t N>
static void ScatterChunks(const float* values, uint32_t chunks, uint8_t* out, uint32_t chunkStride)
{
    for (uint32_t c = 0; c < chunks; ++c)
        std::memcpy(out + size_t(c) * chunkStride, values + size_t(c) * N, N * sizeof(float));
}

// Whole chunks of itemsPerChunk floats from values to their strided places.
static void ScatterValues(const float* values, uint32_t chunks, uint32_t itemsPerChunk, uint8_t* out, uint32_t chunkStride)
{
    switch (itemsPerChunk)
    {
        case 1: ScatterChunks<1>(values, chunks, out, chunkStride); break;
        case 2: ScatterChunks<2>(values, chunks, out, chunkStride); break;
        case 3: ScatterChunks<3>(values, chunks, out, chunkStride); break;
        case 4: ScatterChunks<4>(values, chunks, out, chunkStride); break;
        default:
            for (uint32_t k = 0; k < chunks; ++k)
                std::memcpy(out + size_t(k) * chunkStride, values + size_t(k) * itemsPerChunk, itemsPerChunk * sizeof(float));
    }
}

// Eight items of B bits at a time, as UnpackGroups reads them, each looked up in a table of the
// floats of every code.
template<uint32_t B>
static uint32_t LookUpGroups(const uint8_t* bytes, size_t available, uint32_t groupCount, const float* table, float* out)
{
    constexpr uint64_t kMask = (uint64_t(1) << B) - 1;
    constexpr size_t kReach = (7 * B) / 8 + 8;
    if (available < kReach)
        return 0;
    const size_t safe = (available - kReach) / B + 1;
    const uint32_t groups = uint32_t(safe < groupCount ? safe : groupCount);
    for (uint32_t g = 0; g < groups; ++g, bytes += B, out += 8)
    {
#pragma GCC unroll 8
        for (uint32_t j = 0; j < 8; ++j)
        {
            uint64_t word;
            std::memcpy(&word, bytes + (j * B) / 8, sizeof(word));
            out[j] = table[(word >> ((j * B) % 8)) & kMask];
        }
    }
    return groups * 8;
}

// Codes of up to this many bits are looked up in a table of their floats when a decode reads
// enough items to pay for building it.
constexpr uint32_t kMostTableBits = 12;

using GroupLookUp = uint32_t (*)(const uint8_t*, size_t, uint32_t, const float*, float*);

template<uint32_t... B>
static constexpr std::array<GroupLookUp, sizeof...(B)> MakeGroupLookUps(std::integer_sequence<uint32_t, B...>)
{
    return {{&LookUpGroups<B + 1>...}};
}

// The floats of a vector's items, start + code x scale in double rounded once to float (the
// ScaleCodes operations), read in runs. Small codes read often come from a table of every code's
// float, built once with those operations.
class FloatItemDecoder
{
public:
    static const uint32_t kBatch = 768; // a multiple of 1, 2, 3 and 4 items and of eight-item groups

    FloatItemDecoder(const PackedBitVectorFloat& vector, uint64_t itemsToRead)
        : m_Data(vector.data.data()), m_ByteCount(vector.data.size()), m_BitSize(vector.bitSize), m_Start(double(vector.start)),
          m_Scale(vector.bitSize != 0 ? double(vector.range) / double((uint64_t(1) << vector.bitSize) - 1) : double(vector.range))
    {
        const uint32_t codeCount = 1u << (m_BitSize <= kMostTableBits ? m_BitSize : 0);
        m_UseTable = m_BitSize != 0 && m_BitSize <= kMostTableBits && itemsToRead >= 2 * uint64_t(codeCount);
        if (!m_UseTable)
            return;
        uint32_t codes[kBatch];
        for (uint32_t first = 0; first < codeCount; first += kBatch)
        {
            const uint32_t count = codeCount - first < kBatch ? codeCount - first : kBatch;
            for (uint32_t k = 0; k < count; ++k)
                codes[k] = first + k;
            ScaleCodes(codes, count, m_BitSize, m_Start, m_Scale, m_Table + first);
        }
    }

    bool UsesTable() const { return m_UseTable; }
    uint32_t BitSize() const { return m_BitSize; }
    double Start() const { return m_Start; }
    double Scale() const { return m_Scale; }

    // Items [first, first + count) as codes; the bytes cover them.
    void Codes(uint64_t first, uint32_t count, uint32_t* codes) const
    {
        UnpackItems(m_Data, m_ByteCount, m_BitSize, first, count, codes);
    }

    // Items [first, first + count), count at most kBatch, as floats; the bytes cover them.
    void Floats(uint64_t first, uint32_t count, float* values) const
    {
        if (!m_UseTable)
        {
            uint32_t codes[kBatch];
            Codes(first, count, codes);
            ScaleCodes(codes, count, m_BitSize, m_Start, m_Scale, values);
            return;
        }
        static constexpr std::array<GroupLookUp, kMostTableBits> kLookUps = MakeGroupLookUps(std::make_integer_sequence<uint32_t, kMostTableBits>());
        // One by one up to a group boundary, whole groups by the bit size's look-up, the rest
        // one by one.
        uint32_t codes[8];
        const uint32_t toBoundary = uint32_t((8 - first % 8) % 8);
        uint32_t i = toBoundary < count ? toBoundary : count;
        LookUpEach(first, i, codes, values);
        if (count - i >= 8)
        {
            const uint64_t groupByte = (first + i) / 8 * m_BitSize;
            if (groupByte < m_ByteCount)
                i += kLookUps[m_BitSize - 1](m_Data + size_t(groupByte), size_t(m_ByteCount - groupByte), (count - i) / 8, m_Table, values + i);
        }
        for (; i < count; i += 8)
            LookUpEach(first + i, count - i < 8 ? count - i : 8, codes, values + i);
    }

private:
    // At most eight items.
    void LookUpEach(uint64_t first, uint32_t count, uint32_t* codes, float* values) const
    {
        UnpackEach(m_Data, m_ByteCount, m_BitSize, first, count, codes);
        for (uint32_t k = 0; k < count; ++k)
            values[k] = m_Table[codes[k]];
    }

    const uint8_t* m_Data;
    size_t m_ByteCount;
    uint32_t m_BitSize;
    double m_Start;
    double m_Scale;
    bool m_UseTable = false;
    float m_Table[1u << kMostTableBits];
};

bool DecodeFloats(const PackedBitVectorFloat& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t firstItem, int64_t chunkCount)
{
    if (itemsPerChunk == 0)
        return false;
    const uint64_t chunks = chunkCount < 0 ? vector.numItems / itemsPerChunk : uint64_t(chunkCount);
    const uint64_t end = uint64_t(firstItem) + chunks * itemsPerChunk;
    if (end > vector.numItems || !CoversItems(vector.data.size(), vector.bitSize, end))
        return false;
    const FloatItemDecoder decoder(vector, chunks * itemsPerChunk);
    const double scale = decoder.Scale(), start = decoder.Start();
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    // Batches of whole chunks: unpacked, scaled, then copied out chunk by chunk. A batch on a
    // group's start leaves the next one on a group's start.
    const uint32_t kBatch = FloatItemDecoder::kBatch;
    uint32_t codes[kBatch];
    float values[kBatch];
    const uint32_t batchChunks = itemsPerChunk <= kBatch ? kBatch / itemsPerChunk : 0;
    const bool contiguous = uint64_t(chunkStride) == uint64_t(itemsPerChunk) * sizeof(float);
    uint64_t item = firstItem;
    uint64_t c = 0;
    for (; batchChunks != 0 && c < chunks;)
    {
        const uint32_t n = uint32_t(chunks - c < batchChunks ? chunks - c : batchChunks);
        const uint32_t items = n * itemsPerChunk;
        uint32_t done = 0;
        if (decoder.UsesTable() || contiguous)
        {
            // Chunks without gaps are one run of floats; looked-up floats go through the values
            // buffer to their places.
            if (contiguous)
            {
                decoder.Floats(item, items, reinterpret_cast<float*>(out));
                done = n;
            }
            else
                decoder.Floats(item, items, values);
            ScatterValues(values, n - done, itemsPerChunk, out, chunkStride);
            out += size_t(n) * chunkStride;
            item += items;
            c += n;
            continue;
        }
        decoder.Codes(item, items, codes);
        // Groups of four chunks of two to four items go straight to their places; the rest
        // through the values buffer.
#if defined(__SSE2__)
        if (vector.bitSize <= 31)
            switch (itemsPerChunk)
            {
                case 2: done = ScaleAndScatterGroups<2>(codes, n, start, scale, out, chunkStride); break;
                case 3: done = ScaleAndScatterGroups<3>(codes, n, start, scale, out, chunkStride); break;
                case 4: done = ScaleAndScatterGroups<4>(codes, n, start, scale, out, chunkStride); break;
                default: break;
            }
#endif
        const uint32_t rest = n - done;
        uint8_t* restOut = out + size_t(done) * chunkStride;
        ScaleCodes(codes + size_t(done) * itemsPerChunk, rest * itemsPerChunk, vector.bitSize, start, scale, values);
        ScatterValues(values, rest, itemsPerChunk, restOut, chunkStride);
        out += size_t(n) * chunkStride;
        item += items;
        c += n;
    }
    // Chunks wider than a batch go a batch of their items at a time.
    for (; c < chunks; ++c, out += chunkStride)
        for (uint32_t k = 0; k < itemsPerChunk;)
        {
            const uint32_t n = itemsPerChunk - k < kBatch ? itemsPerChunk - k : kBatch;
            decoder.Floats(item, n, values);
            std::memcpy(out + size_t(k) * sizeof(float), values, n * sizeof(float));
            item += n;
            k += n;
        }
    return true;
}
}

bool CompressedMesh::IsConsistent() const
{
    if (vertices.numItems % 3 != 0)
        return false;
    const uint64_t n = vertices.numItems / 3;
    if (normals.numItems != 0 && (normals.numItems != 2 * n || normalSigns.numItems != n))
        return false;
    if (tangents.numItems != 0 && (tangents.numItems != 2 * n || tangentSigns.numItems != 2 * n))
        return false;
    if (floatColors.numItems != 0 && floatColors.numItems != 4 * n)
        return false;
    return true;
}

namespace
{
const char kCorrupt[] = "Corrupt compressed mesh";

struct UVSet
{
    bool present;
    uint32_t components;
};

void DescribeUVs(uint32_t uvInfo, uint32_t uvItems, uint32_t n, UVSet sets[4])
{
    for (int u = 0; u < 4; ++u)
    {
        const uint32_t group = (uvInfo >> (4 * u)) & 0xF;
        sets[u] = UVSet{(group & 4) != 0, (group & 3) + 1};
    }
    if (uvInfo == 0)
    {
        sets[0] = UVSet{uvItems != 0, 2};
        sets[1] = UVSet{n != 0 && uvItems == 4 * n, 2};
    }
}

// The channels a decode gives the mesh, with their formats.
uint32_t DecodedChannels(const CompressedMesh& record, const UVSet sets[4], VertexChannelFormats& formats)
{
    formats = kDefaultVertexChannelFormats;
    uint32_t channels = 0;
    if (record.vertices.numItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (record.normals.numItems != 0)
        channels |= 1u << kShaderChannelNormal;
    for (int u = 0; u < 4; ++u)
        if (sets[u].present)
        {
            channels |= 1u << (kShaderChannelTexCoord0 + u);
            formats.channels[kShaderChannelTexCoord0 + u] = ChannelFormat{kVertexFormatFloat, uint8_t(sets[u].components)};
        }
    if (record.tangents.numItems != 0)
        channels |= 1u << kShaderChannelTangent;
    if (record.floatColors.numItems != 0)
    {
        const PackedBitVectorFloat& colors = record.floatColors;
        const bool byteColors = colors.start >= 0 && colors.start + colors.range <= 1.0f;
        channels |= 1u << kShaderChannelColor;
        formats.channels[kShaderChannelColor] = ChannelFormat{byteColors ? kVertexFormatColor : kVertexFormatFloat, 4};
    }
    return channels;
}

// The sign-restored unit vector of a quantised x, y.
inline void RestoreZ(float& x, float& y, float& z, bool positive)
{
    const float d = 1.0f - x * x - y * y;
    if (d >= 0)
        z = std::sqrt(d);
    else
    {
        z = 0;
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    if (!positive)
        z = -z;
}

// Sign codes decoded one a vertex (any bit size): positive where not zero.
struct SignCodes
{
    const uint32_t* codes;
    bool Positive(uint32_t v) const { return codes[v] != 0; }
#if defined(__SSE2__)
    __m128i NegativeFour(uint32_t v) const
    {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + v)), _mm_setzero_si128());
    }
#endif
};

// Sign codes of one bit read where they are packed: four vertices from a multiple of four are
// one nibble.
struct SignBits
{
    const uint8_t* bytes;
    bool Positive(uint32_t v) const { return ((bytes[v >> 3] >> (v & 7)) & 1) != 0; }
#if defined(__SSE2__)
    __m128i NegativeFour(uint32_t v) const
    {
        const int nibble = (bytes[v >> 3] >> (v & 4)) & 0xF;
        const __m128i lanes = _mm_and_si128(_mm_set1_epi32(nibble), _mm_set_epi32(8, 4, 2, 1));
        return _mm_cmpeq_epi32(lanes, _mm_setzero_si128());
    }
#endif
};

// Normals from quantised x, y pairs and sign codes, written 12 bytes a vertex to their strided
// places. Four vertices whose x² + y² stays within the unit circle take one square root
// instruction (the same correctly rounded float operations as RestoreZ); a group holding a
// vertex outside it, or a NaN, goes through RestoreZ.
template<typename Signs>
void RestoreNormals(const float* xy, const Signs& signs, uint32_t n, uint8_t* out, size_t outStride)
{
    uint32_t v = 0;
#if defined(__SSE2__)
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), signBit = _mm_set1_ps(-0.0f);
    for (; v + 4 <= n; v += 4)
    {
        const __m128 a = _mm_loadu_ps(xy + v * 2), b = _mm_loadu_ps(xy + v * 2 + 4);
        const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 d = _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(x, x)), _mm_mul_ps(y, y));
        if (_mm_movemask_ps(_mm_cmpge_ps(d, zero)) != 0xF)
        {
            for (uint32_t k = v; k < v + 4; ++k)
            {
                float xyz[3] = {xy[k * 2], xy[k * 2 + 1], 0};
                RestoreZ(xyz[0], xyz[1], xyz[2], signs.Positive(k));
                std::memcpy(out + size_t(k) * outStride, xyz, sizeof(xyz));
            }
            continue;
        }
        const __m128i negative = signs.NegativeFour(v);
        const __m128 z = _mm_xor_ps(_mm_sqrt_ps(d), _mm_and_ps(_mm_castsi128_ps(negative), signBit));
        uint8_t* o = out + size_t(v) * outStride;
        _mm_storel_pi(reinterpret_cast<__m64*>(o), a);
        _mm_store_ss(reinterpret_cast<float*>(o + 8), z);
        o += outStride;
        _mm_storeh_pi(reinterpret_cast<__m64*>(o), a);
        _mm_store_ss(reinterpret_cast<float*>(o + 8), _mm_shuffle_ps(z, z, _MM_SHUFFLE(1, 1, 1, 1)));
        o += outStride;
        _mm_storel_pi(reinterpret_cast<__m64*>(o), b);
        _mm_store_ss(reinterpret_cast<float*>(o + 8), _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 2, 2, 2)));
        o += outStride;
        _mm_storeh_pi(reinterpret_cast<__m64*>(o), b);
        _mm_store_ss(reinterpret_cast<float*>(o + 8), _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 3, 3, 3)));
    }
#endif
    for (; v < n; ++v)
    {
        float xyz[3] = {xy[v * 2], xy[v * 2 + 1], 0};
        RestoreZ(xyz[0], xyz[1], xyz[2], signs.Positive(v));
        std::memcpy(out + size_t(v) * outStride, xyz, sizeof(xyz));
    }
}

// Zeroes one channel of every vertex: what the uncleared buffer holds where a channel could not
// be decoded.
void ClearChannel(const VertexData& vertexData, int channel, uint32_t n)
{
    uint8_t* p = vertexData.GetChannelPointer(channel);
    if (p == nullptr)
        return;
    const size_t channelStride = vertexData.GetChannelStride(channel), size = vertexData.GetChannel(channel).GetByteSize();
    for (uint32_t v = 0; v < n; ++v)
        std::memset(p + size_t(v) * channelStride, 0, size);
}
}

namespace
{
// What a decode gives the mesh, worked out once: the texture coordinate sets, the channels with
// their formats.
struct DecodedLayout
{
    uint32_t vertexCount;
    UVSet sets[4];
    uint32_t channels;
    VertexChannelFormats formats;
};

DecodedLayout DescribeDecode(const CompressedMesh& record)
{
    DecodedLayout layout;
    layout.vertexCount = record.vertices.numItems / 3;
    DescribeUVs(record.uvInfo, record.uv.numItems, layout.vertexCount, layout.sets);
    layout.channels = DecodedChannels(record, layout.sets, layout.formats);
    return layout;
}

bool RestsOnBits(const CompressedMesh& record, const DecodedLayout& layout)
{
    bool anyUVs = false;
    for (const UVSet& set : layout.sets)
        anyUVs = anyUVs || set.present;
    // The decode checks that each of these holds the items of every vertex and that its bytes
    // cover them; the sign vectors are only checked beside their values.
    auto withBits = [](uint32_t items, uint8_t bitSize) { return items != 0 && bitSize != 0; };
    const CompressedMesh& r = record;
    return layout.vertexCount != 0 &&
        (withBits(r.vertices.numItems, r.vertices.bitSize) || (anyUVs && withBits(r.uv.numItems, r.uv.bitSize)) ||
            withBits(r.normals.numItems, r.normals.bitSize) ||
            (r.normals.numItems != 0 && withBits(r.normalSigns.numItems, r.normalSigns.bitSize)) ||
            withBits(r.tangents.numItems, r.tangents.bitSize) ||
            (r.tangents.numItems != 0 && withBits(r.tangentSigns.numItems, r.tangentSigns.bitSize)) ||
            withBits(r.floatColors.numItems, r.floatColors.bitSize));
}

uint64_t VertexBytes(const CompressedMesh& record, const DecodedLayout& layout, const Mesh& mesh)
{
    VertexData probe;
    if (!probe.ComputeLayout(layout.vertexCount, layout.channels, 0, mesh.GetStreamLayout(), layout.formats))
        return UINT64_MAX;
    return uint64_t(probe.GetDataSize()) + (record.weights.numItems != 0 ? uint64_t(layout.vertexCount) * sizeof(BoneWeights4) : 0);
}

// Far more than a mesh of identical vertices has any use for, far less than the gigabytes a
// corrupt count asks; data with bits is bounded by its own bytes.
constexpr uint64_t kMostBytesDecodedFromNoBits = uint64_t(64) << 20;

// vertexBytes is asked for only when the vertex count rests on no bits.
template<typename VertexBytesOf>
bool TooMuchFromNoBits(const CompressedMesh& record, const DecodedLayout& layout, VertexBytesOf vertexBytesOf)
{
    const uint64_t indexBytes = record.triangles.bitSize == 0 ? uint64_t(record.triangles.numItems) * sizeof(uint16_t) : 0;
    const uint64_t vertexBytes = RestsOnBits(record, layout) ? 0 : vertexBytesOf();
    return indexBytes > kMostBytesDecodedFromNoBits || vertexBytes > kMostBytesDecodedFromNoBits - indexBytes;
}
}

bool CompressedMesh::VertexCountRestsOnBits() const
{
    return RestsOnBits(*this, DescribeDecode(*this));
}

uint64_t CompressedMesh::DecodedVertexBytes(const Mesh& mesh) const
{
    return VertexBytes(*this, DescribeDecode(*this), mesh);
}

bool CompressedMesh::DecodesTooMuchFromNoBits(const Mesh& mesh) const
{
    const DecodedLayout layout = DescribeDecode(*this);
    return TooMuchFromNoBits(*this, layout, [&] { return VertexBytes(*this, layout, mesh); });
}

bool CompressedMesh::Decode(Mesh& mesh) const
{
    using namespace PackedBitVector;
    const DecodedLayout layout = DescribeDecode(*this);
    const uint32_t n = layout.vertexCount;
    const UVSet* sets = layout.sets;
    uint64_t uvItemsNeeded = 0;
    for (int u = 0; u < 4; ++u)
        uvItemsNeeded += sets[u].present ? uint64_t(sets[u].components) * n : 0;

    // Everything the decoder reads is checked first, so that a corrupt record changes nothing.
    bool ok = IsConsistent();
    ok = ok && CoversItems(vertices.data.size(), vertices.bitSize, vertices.numItems);
    ok = ok && uvItemsNeeded <= uv.numItems && CoversItems(uv.data.size(), uv.bitSize, uvItemsNeeded);
    ok = ok && CoversItems(normals.data.size(), normals.bitSize, normals.numItems);
    ok = ok && CoversItems(normalSigns.data.size(), normalSigns.bitSize, normalSigns.numItems);
    ok = ok && CoversItems(tangents.data.size(), tangents.bitSize, tangents.numItems);
    ok = ok && CoversItems(tangentSigns.data.size(), tangentSigns.bitSize, tangentSigns.numItems);
    ok = ok && CoversItems(floatColors.data.size(), floatColors.bitSize, floatColors.numItems);
    ok = ok && CoversItems(weights.data.size(), weights.bitSize, weights.numItems);
    ok = ok && CoversItems(boneIndices.data.size(), boneIndices.bitSize, boneIndices.numItems);
    ok = ok && CoversItems(triangles.data.size(), triangles.bitSize, triangles.numItems);
    // Sizes as on i386, whatever this build's size_t.
    ok = ok && uint64_t(triangles.numItems) * 2 <= 0x7FFFFFFFu && uint64_t(n) * sizeof(BoneWeights4) <= 0x7FFFFFFFu;
    ok = ok && (weights.numItems == 0 || n != 0);
    // One layout computation answers both the size bound and whether a layout can hold the
    // vertices at all (which is refused before the mesh changes).
    const uint64_t vertexBytes = ok ? VertexBytes(*this, layout, mesh) : UINT64_MAX;
    ok = ok && !TooMuchFromNoBits(*this, layout, [&] { return vertexBytes; });
    ok = ok && vertexBytes != UINT64_MAX;
    // The weight walk must find a bone index for every weight it stores.
    dynamic_array<uint32_t> weightValues(kMemTempAlloc), boneValues(kMemTempAlloc);
    if (ok && weights.numItems != 0)
    {
        // The walk takes at most three weights and four bone indices a vertex: only those are
        // decoded, so that a zero-bit vector with a huge count (which its few bytes "cover") costs
        // no more than the vertices it can describe.
        const uint32_t weightCount = uint32_t(weights.numItems < uint64_t(n) * 3 ? weights.numItems : uint64_t(n) * 3);
        const uint32_t boneCount = uint32_t(boneIndices.numItems < uint64_t(n) * 4 ? boneIndices.numItems : uint64_t(n) * 4);
        weightValues.resize_uninitialized(weightCount);
        boneValues.resize_uninitialized(boneCount);
        ok = weightValues.size() == weightCount && boneValues.size() == boneCount &&
            DecodeIntegersInto(weights, weightCount, weightValues.data()) && DecodeIntegersInto(boneIndices, boneCount, boneValues.data());
        uint64_t v = 0, k = 0, s = 0, b = 0;
        for (size_t i = 0; ok && i < weightValues.size() && v < n; ++i)
        {
            b += 1;
            s += weightValues[i];
            if (s > 30)
                v += 1, k = 0, s = 0;
            else if (k == 2)
                b += 1, v += 1, k = 0, s = 0;
            else
                k += 1;
        }
        ok = ok && b <= boneValues.size();
    }
    if (!ok)
    {
        ErrorString(kCorrupt);
        return false;
    }

    const VertexChannelFormats& formats = layout.formats;
    const uint32_t channels = layout.channels;
    const bool byteColors = formats.channels[kShaderChannelColor].format == kVertexFormatColor;

    SharedMeshData& data = mesh.GetWritableSharedData();
    data.indexBuffer.resize_uninitialized(size_t(triangles.numItems) * 2);
    if (data.indexBuffer.size() == size_t(triangles.numItems) * 2 && triangles.numItems != 0)
        DecodeIntegers(triangles, reinterpret_cast<uint16_t*>(data.indexBuffer.data()));
    if (weights.numItems != 0)
        data.skin.resize_initialized(n, BoneWeights4{});
    // Every channel of every vertex is written below (one that cannot be decoded is cleared, as
    // are the gaps between streams), so a new buffer is not cleared first.
    mesh.ResizeVertices(n, channels, channels, mesh.GetStreamLayout(), formats, false);
    VertexData& vertexData = data.vertexData;
    if (vertexData.GetVertexCount() != n || (n != 0 && vertexData.GetDataPtr() == nullptr))
        return false;
    vertexData.ClearBytesBetweenStreams();

    auto view = [&](int channel) {
        return reinterpret_cast<float*>(vertexData.GetChannelPointer(channel));
    };
    auto stride = [&](int channel) { return vertexData.GetChannelStride(channel); };
    if (vertices.numItems != 0 && !DecodeFloats(vertices, view(kShaderChannelVertex), 3, stride(kShaderChannelVertex), 0, n))
        ClearChannel(vertexData, kShaderChannelVertex, n);
    uint32_t uvItem = 0;
    for (int u = 0; u < 4; ++u)
    {
        if (!sets[u].present)
            continue;
        const int channel = kShaderChannelTexCoord0 + u;
        if (!DecodeFloats(uv, view(channel), sets[u].components, stride(channel), uvItem, n))
            ClearChannel(vertexData, channel, n);
        uvItem += sets[u].components * n;
    }
    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    auto decodePairsAndSigns = [&](const PackedBitVectorFloat& values, const PackedBitVectorInt& signBits) {
        pairs.resize_uninitialized(values.numItems);
        signs.resize_uninitialized(signBits.numItems);
        return pairs.size() == values.numItems && signs.size() == signBits.numItems &&
            DecodeFloats(values, pairs.data(), 2, 8, 0, -1) && DecodeIntegers(signBits, signs.data());
    };
    if (normals.numItems != 0)
    {
        // Signs of one bit (what the writer stores) are read where they are packed, others are
        // decoded first.
        const bool signBits = normalSigns.bitSize == 1;
        bool signsDecoded = signBits;
        if (!signBits)
        {
            signs.resize_uninitialized(normalSigns.numItems);
            signsDecoded = signs.size() == normalSigns.numItems && DecodeIntegers(normalSigns, signs.data());
        }
        if (signsDecoded)
        {
            // The pairs go a run of vertices at a time through a buffer that stays in the cache.
            const FloatItemDecoder decoder(normals, normals.numItems);
            const uint32_t kRun = FloatItemDecoder::kBatch / 2; // a multiple of eight: sign bytes stay whole
            float runPairs[FloatItemDecoder::kBatch];
            uint8_t* out = vertexData.GetChannelPointer(kShaderChannelNormal);
            const size_t normalStride = stride(kShaderChannelNormal);
            for (uint32_t v = 0; v < n; v += kRun)
            {
                const uint32_t count = n - v < kRun ? n - v : kRun;
                decoder.Floats(uint64_t(v) * 2, count * 2, runPairs);
                uint8_t* runOut = out + size_t(v) * normalStride;
                if (signBits)
                    RestoreNormals(runPairs, SignBits{normalSigns.data.data() + v / 8}, count, runOut, normalStride);
                else
                    RestoreNormals(runPairs, SignCodes{signs.data() + v}, count, runOut, normalStride);
            }
        }
        else
            ClearChannel(vertexData, kShaderChannelNormal, n);
    }
    if (tangents.numItems != 0 && !decodePairsAndSigns(tangents, tangentSigns))
        ClearChannel(vertexData, kShaderChannelTangent, n);
    else if (tangents.numItems != 0)
    {
        uint8_t* out = vertexData.GetChannelPointer(kShaderChannelTangent);
        const size_t tangentStride = stride(kShaderChannelTangent);
        const float* xy = pairs.data();
        const uint32_t* positive = signs.data();
        for (uint32_t v = 0; v < n; ++v)
        {
            float xyzw[4] = {xy[v * 2], xy[v * 2 + 1], 0, positive[v * 2 + 1] != 0 ? 1.0f : -1.0f};
            RestoreZ(xyzw[0], xyzw[1], xyzw[2], positive[v * 2] != 0);
            std::memcpy(out + size_t(v) * tangentStride, xyzw, sizeof(xyzw));
        }
    }
    if (floatColors.numItems != 0)
    {
        dynamic_array<float> colors(kMemTempAlloc);
        colors.resize_uninitialized(floatColors.numItems);
        if (colors.size() == floatColors.numItems && DecodeFloats(floatColors, colors.data(), 4, 16, 0, -1))
        {
            uint8_t* out = vertexData.GetChannelPointer(kShaderChannelColor);
            for (uint32_t v = 0; v < n; ++v)
            {
                if (byteColors)
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        float c = colors[v * 4 + k];
                        c = c < 0 ? 0 : (c > 1 ? 1 : c);
                        out[size_t(v) * stride(kShaderChannelColor) + k] = uint8_t(std::floor(c * 255.0f + 0.5f));
                    }
                }
                else
                    std::memcpy(out + size_t(v) * stride(kShaderChannelColor), &colors[v * 4], 16);
            }
        }
        else
            ClearChannel(vertexData, kShaderChannelColor, n);
    }
    if (weights.numItems != 0 && data.skin.size() == n)
    {
        uint32_t v = 0, k = 0, b = 0;
        uint64_t s = 0;
        for (size_t i = 0; i < weightValues.size() && v < n; ++i)
        {
            const uint32_t w = weightValues[i];
            BoneWeights4& skin = data.skin[v];
            skin.weight[k] = float(double(w) / 31.0);
            skin.boneIndex[k] = int32_t(boneValues[b]);
            b += 1;
            s += w;
            if (s > 30)
            {
                for (uint32_t rest = k + 1; rest < 4; ++rest)
                    skin.weight[rest] = 0, skin.boneIndex[rest] = 0;
                v += 1, k = 0, s = 0;
            }
            else if (k == 2)
            {
                skin.weight[3] = float(double(31 - s) / 31.0);
                skin.boneIndex[3] = int32_t(boneValues[b]);
                b += 1;
                v += 1, k = 0, s = 0;
            }
            else
                k += 1;
        }
    }
    return true;
}

MeshCompressionBits GetMeshCompressionBits(int level)
{
    static const MeshCompressionBits kRows[4] = {{-1, -1, -1, -1}, {20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    return kRows[level < 0 ? 0 : (level > 3 ? 3 : level)];
}

namespace PackedBitVector
{
namespace
{
// Items in order into zeroed bytes: whole bytes leave a 64-bit buffer as they fill.
class PackedBitWriter
{
public:
    PackedBitWriter(uint8_t* data, uint32_t bitSize)
        : m_Data(data), m_BitSize(bitSize), m_Mask(bitSize >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << bitSize) - 1)
    {
    }
    // Four whole bytes leave at a time (little-endian), the last few at the end.
    void Put(uint32_t value)
    {
        m_Buffer |= (uint64_t(value) & m_Mask) << m_Bits;
        m_Bits += m_BitSize;
        if (m_Bits >= 32)
        {
            const uint8_t bytes[4] = {uint8_t(m_Buffer), uint8_t(m_Buffer >> 8), uint8_t(m_Buffer >> 16), uint8_t(m_Buffer >> 24)};
            std::memcpy(m_Data, bytes, 4);
            m_Data += 4;
            m_Buffer >>= 32;
            m_Bits -= 32;
        }
    }
    void Finish()
    {
        for (; m_Bits > 0; m_Bits = m_Bits > 8 ? m_Bits - 8 : 0, m_Buffer >>= 8)
            *m_Data++ = uint8_t(m_Buffer);
    }

private:
    uint8_t* m_Data;
    uint32_t m_BitSize;
    uint64_t m_Mask;
    uint64_t m_Buffer = 0;
    uint32_t m_Bits = 0;
};

// Eight codes of B bits fill B whole bytes: with B fixed, each code's word and shift within the
// group are constants and the group leaves as B bytes (the words in little-endian order).
template<uint32_t B>
void PackGroups(const uint32_t* codes, uint32_t groups, uint8_t* out)
{
    constexpr uint64_t kMask = B >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << B) - 1;
    for (uint32_t g = 0; g < groups; ++g, codes += 8, out += B)
    {
        uint64_t words[4] = {0, 0, 0, 0};
#pragma GCC unroll 8
        for (uint32_t j = 0; j < 8; ++j)
        {
            const uint64_t v = codes[j] & kMask;
            const uint32_t bit = j * B;
            words[bit / 64] |= v << (bit % 64);
            if (bit % 64 + B > 64)
                words[bit / 64 + 1] |= v >> (64 - bit % 64);
        }
        std::memcpy(out, words, B);
    }
}

#if defined(__SSE2__)
// Eight codes of at most 16 bits joined in registers into one group of bitSize bytes: code pairs
// into 2B-bit fields, pairs of those into 4B bits, then the two halves. The codes must be below
// 2^B (the encoders derive B from them); the group's bytes past B are zero.
class GroupJoiner
{
public:
    explicit GroupJoiner(uint32_t bitSize)
        : m_Low32(_mm_set_epi32(0, -1, 0, -1)), m_PairShift(_mm_cvtsi32_si128(int(32 - bitSize))),
          m_QuadShift(_mm_cvtsi32_si128(int(2 * bitSize))), m_HalfShift(_mm_cvtsi32_si128(int(4 * bitSize))),
          m_CarryShift(_mm_cvtsi32_si128(int(64 - 4 * bitSize)))
    {
    }
    // Codes 0-3 in a, 4-7 in b.
    __m128i Join(__m128i a, __m128i b) const
    {
        // 64-bit lanes c0 | c1 << B and c2 | c3 << B (c0 >> (32 - B) is zero for B <= 16).
        const __m128i pairsA = _mm_or_si128(_mm_and_si128(a, m_Low32), _mm_srl_epi64(a, m_PairShift));
        const __m128i pairsB = _mm_or_si128(_mm_and_si128(b, m_Low32), _mm_srl_epi64(b, m_PairShift));
        const __m128i pairs = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairsA), _mm_castsi128_ps(pairsB), _MM_SHUFFLE(2, 0, 2, 0)));
        // 64-bit lanes of four codes each: 4B bits.
        const __m128i quads = _mm_or_si128(_mm_and_si128(pairs, m_Low32), _mm_sll_epi64(_mm_srli_epi64(pairs, 32), m_QuadShift));
        const __m128i upper = _mm_srli_si128(quads, 8);
        return _mm_unpacklo_epi64(_mm_or_si128(quads, _mm_sll_epi64(upper, m_HalfShift)), _mm_srl_epi64(upper, m_CarryShift));
    }

private:
    __m128i m_Low32, m_PairShift, m_QuadShift, m_HalfShift, m_CarryShift;
};

// A group leaves as one 16-byte store while 16 bytes remain before end: its zero bytes past
// bitSize are overwritten by the next group or the tail, which are written after it.
inline void StoreGroup(__m128i group, uint32_t bitSize, uint8_t* out, const uint8_t* end)
{
    if (end - out >= 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), group);
    else
    {
        alignas(16) uint8_t bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), group);
        std::memcpy(out, bytes, bitSize);
    }
}

template<uint32_t B>
void PackGroupsInRegisters(const uint32_t* codes, uint32_t groups, uint8_t* out, const uint8_t* end)
{
    const GroupJoiner joiner(B);
    for (uint32_t g = 0; g < groups; ++g, codes += 8, out += B)
        StoreGroup(joiner.Join(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 4))),
            B, out, end);
}
#endif

using GroupPacker = void (*)(const uint32_t*, uint32_t, uint8_t*, const uint8_t*);

template<uint32_t B>
void PackGroupsUpTo(const uint32_t* codes, uint32_t groups, uint8_t* out, const uint8_t* end)
{
#if defined(__SSE2__)
    if constexpr (B <= 16)
        PackGroupsInRegisters<B>(codes, groups, out, end);
    else
#endif
        PackGroups<B>(codes, groups, out);
}

template<uint32_t... B>
constexpr std::array<GroupPacker, sizeof...(B)> MakeGroupPackers(std::integer_sequence<uint32_t, B...>)
{
    return {{&PackGroupsUpTo<B + 1>...}};
}

// Codes in order into zeroed bytes: whole groups of eight by their bit size's packer, the last
// few through the bit writer.
class CodePacker
{
public:
    CodePacker(uint8_t* data, size_t byteCount, uint32_t bitSize) : m_Data(data), m_End(data + byteCount), m_BitSize(bitSize) {}
    void Put(const uint32_t* codes, uint32_t count)
    {
        static constexpr std::array<GroupPacker, 32> kPackers = MakeGroupPackers(std::make_integer_sequence<uint32_t, 32>());
        while (count != 0)
        {
            if (m_Pending == 0 && count >= 8)
            {
                const uint32_t groups = count / 8;
                kPackers[m_BitSize - 1](codes, groups, m_Data, m_End);
                m_Data += size_t(groups) * m_BitSize;
                codes += size_t(groups) * 8;
                count -= groups * 8;
                continue;
            }
            m_Codes[m_Pending++] = *codes++;
            --count;
            if (m_Pending == 8)
            {
                kPackers[m_BitSize - 1](m_Codes, 1, m_Data, m_End);
                m_Data += m_BitSize;
                m_Pending = 0;
            }
        }
    }
    void Finish()
    {
        PackedBitWriter writer(m_Data, m_BitSize);
        for (uint32_t i = 0; i < m_Pending; ++i)
            writer.Put(m_Codes[i]);
        writer.Finish();
    }

private:
    uint8_t* m_Data;
    const uint8_t* m_End;
    uint32_t m_BitSize;
    uint32_t m_Codes[8] = {};
    uint32_t m_Pending = 0;
};

template<typename T>
void EncodeIntegersFrom(PackedBitVectorInt& vector, const T* values, int64_t count)
{
    vector.data.clear();
    if (count <= 0)
    {
        vector.numItems = 0;
        vector.bitSize = 0;
        return;
    }
    vector.numItems = uint32_t(count);
    // The largest value's bit length is that of all the values' bits together.
    uint32_t bits = 0;
    for (int64_t i = 0; i < count; ++i)
        bits |= uint32_t(values[i]);
    uint32_t bitSize = 0;
    while (bitSize < 32 && (bits >> bitSize) != 0)
        ++bitSize;
    vector.bitSize = uint8_t(bitSize);
    vector.data.resize_initialized(size_t((uint64_t(count) * bitSize + 7) / 8), 0);
    if (bitSize == 0)
        return;
    CodePacker packer(vector.data.data(), vector.data.size(), bitSize);
    if constexpr (std::is_same_v<T, uint32_t>)
    {
        for (int64_t i = 0; i < count; i += 0x40000000)
            packer.Put(values + i, uint32_t(count - i < 0x40000000 ? count - i : 0x40000000));
    }
    else
    {
        uint32_t codes[256];
        for (int64_t i = 0; i < count; i += 256)
        {
            const uint32_t n = uint32_t(count - i < 256 ? count - i : 256);
            for (uint32_t k = 0; k < n; ++k)
                codes[k] = uint32_t(values[i + k]);
            packer.Put(codes, n);
        }
    }
    packer.Finish();
}
}

void EncodeIntegers(PackedBitVectorInt& vector, const uint32_t* values, int64_t count)
{
    EncodeIntegersFrom(vector, values, count);
}

void EncodeIntegers(PackedBitVectorInt& vector, const uint16_t* values, int64_t count)
{
    EncodeIntegersFrom(vector, values, count);
}

namespace
{
// The float items of chunks [first, first + chunks) gathered into items, chunk after chunk.
void GatherChunks(const uint8_t* base, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t first, uint32_t chunks, float* items)
{
    const uint8_t* from = base + size_t(first) * chunkStride;
    switch (itemsPerChunk)
    {
        case 1:
            for (uint32_t c = 0; c < chunks; ++c)
                std::memcpy(items + c, from + size_t(c) * chunkStride, sizeof(float));
            break;
        case 2:
            for (uint32_t c = 0; c < chunks; ++c)
                std::memcpy(items + size_t(c) * 2, from + size_t(c) * chunkStride, 2 * sizeof(float));
            break;
        case 3:
            for (uint32_t c = 0; c < chunks; ++c)
                std::memcpy(items + size_t(c) * 3, from + size_t(c) * chunkStride, 3 * sizeof(float));
            break;
        case 4:
            for (uint32_t c = 0; c < chunks; ++c)
                std::memcpy(items + size_t(c) * 4, from + size_t(c) * chunkStride, 4 * sizeof(float));
            break;
        default:
            for (uint32_t c = 0; c < chunks; ++c)
                std::memcpy(items + size_t(c) * itemsPerChunk, from + size_t(c) * chunkStride, size_t(itemsPerChunk) * sizeof(float));
    }
}

// The code of one item: its place in [lo, lo + range] scaled to [0, maximum], rounded.
inline uint32_t QuantiseItem(float value, float lo, float r, uint32_t maximum)
{
    float unit = (value - lo) * r;
    // A value that is not a number takes the lowest code: converting it to an integer is
    // undefined, and the two builds' conversions gave opposite ends of the range.
    unit = !(unit >= 0) ? 0 : (unit > 1 ? 1 : unit);
    const uint32_t q = uint32_t(unit * float(maximum) + 0.5f);
    return q > maximum ? maximum : q;
}

#if defined(__SSE2__)
// QuantiseItem's single-precision steps on four items that are all numbers.
struct FourItemQuantiser
{
    __m128 low, scale, top;
    FourItemQuantiser(float lo, float r, uint32_t maximum) : low(_mm_set1_ps(lo)), scale(_mm_set1_ps(r)), top(_mm_set1_ps(float(maximum))) {}
    __m128i Codes(__m128 v) const
    {
        // unit > 1 ? 1 : unit, then unit < 0 ? 0 : unit (the operand order keeps the selects).
        const __m128 unit = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_sub_ps(v, low), scale)));
        // maximum + 0.5 rounds up to maximum + 1 at 23 and 24 bits: the clamp to maximum comes
        // before the truncation, which is the same for whole maxima. Below 2^25, the signed
        // conversion truncates as the unsigned one.
        const __m128 scaled = _mm_min_ps(_mm_add_ps(_mm_mul_ps(unit, top), _mm_set1_ps(0.5f)), top);
        return _mm_cvttps_epi32(scaled);
    }
};

inline bool AnyNotANumber(__m128 v)
{
    return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0;
}
#endif

// QuantiseItem over count items; four at a time where none of the four is not a number (whose
// conversion is left to the scalar code), with the same single-precision steps.
void QuantiseItems(const float* items, uint32_t count, float lo, float r, uint32_t maximum, uint32_t* codes)
{
    uint32_t j = 0;
#if defined(__SSE2__)
    const FourItemQuantiser quantiser(lo, r, maximum);
    for (; j + 4 <= count; j += 4)
    {
        const __m128 v = _mm_loadu_ps(items + j);
        if (AnyNotANumber(v))
        {
            for (uint32_t k = j; k < j + 4; ++k)
                codes[k] = QuantiseItem(items[k], lo, r, maximum);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + j), quantiser.Codes(v));
    }
#endif
    for (; j < count; ++j)
        codes[j] = QuantiseItem(items[j], lo, r, maximum);
}

#if defined(__SSE2__)
// Items read four at a time where they lie: vectors of four at base + k x stride bytes, then
// tailCount single items at tail.
struct FourItemRows
{
    const uint8_t* base;
    size_t stride;
    uint32_t vectors;
    const float* tail;
    uint32_t tailCount;

    __m128 Load(uint32_t k) const { return _mm_loadu_ps(reinterpret_cast<const float*>(base + size_t(k) * stride)); }
    float Item(uint64_t i) const
    {
        if (i < uint64_t(vectors) * 4)
        {
            float v;
            std::memcpy(&v, base + size_t(i / 4) * stride + size_t(i % 4) * sizeof(float), sizeof(float));
            return v;
        }
        return tail[i - uint64_t(vectors) * 4];
    }
};

// The rows' items folded into range in one pass of four lanes. The lanes' extremes are taken as
// they are where neither is a zero (other equal floats have the same bits, so the order of the
// lanes does not show); otherwise the items are folded again one by one in order, as the first of
// equal zeros decides the sign.
void RangeOfRows(const FourItemRows& rows, FloatRange& range)
{
    __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity()), high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 unordered = _mm_setzero_ps();
    for (uint32_t k = 0; k < rows.vectors; ++k)
    {
        const __m128 v = rows.Load(k);
        low = _mm_min_ps(v, low);
        high = _mm_max_ps(v, high);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
    }
    alignas(16) float lows[4], highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    float rowsLo = lows[0], rowsHi = highs[0];
    for (int k = 1; k < 4; ++k)
    {
        rowsLo = lows[k] < rowsLo ? lows[k] : rowsLo;
        rowsHi = highs[k] > rowsHi ? highs[k] : rowsHi;
    }
    bool notANumber = _mm_movemask_ps(unordered) != 0;
    for (uint32_t k = 0; k < rows.tailCount; ++k)
    {
        const float v = rows.tail[k];
        rowsLo = v < rowsLo ? v : rowsLo;
        rowsHi = v > rowsHi ? v : rowsHi;
        notANumber = notANumber || v != v;
    }
    range.notANumber = range.notANumber || notANumber;
    if (rowsLo != 0.0f && rowsHi != 0.0f)
    {
        range.lo = rowsLo < range.lo ? rowsLo : range.lo;
        range.hi = rowsHi > range.hi ? rowsHi : range.hi;
        return;
    }
    const uint64_t count = uint64_t(rows.vectors) * 4 + rows.tailCount;
    for (uint64_t i = 0; i < count; ++i)
    {
        const float v = rows.Item(i);
        range.lo = v < range.lo ? v : range.lo;
        range.hi = v > range.hi ? v : range.hi;
    }
}

// QuantiseItems over the rows' items, packed at bitSize into the zeroed bytes. Without
// not-a-number items (the range pass says) and at up to 16 bits, two vectors' codes are one group
// joined in registers; otherwise codes go through the packer a batch of vectors at a time.
void QuantiseRows(const FourItemRows& rows, float lo, float r, uint32_t bitSize, bool checkNotANumber, uint8_t* data, size_t byteCount)
{
    const uint32_t maximum = (1u << bitSize) - 1;
    const FourItemQuantiser quantiser(lo, r, maximum);
    uint32_t k = 0;
    uint8_t* out = data;
    const uint8_t* end = data + byteCount;
    if (!checkNotANumber && bitSize <= 16)
    {
        const GroupJoiner joiner(bitSize);
        for (; k + 2 <= rows.vectors; k += 2, out += bitSize)
            StoreGroup(joiner.Join(quantiser.Codes(rows.Load(k)), quantiser.Codes(rows.Load(k + 1))), bitSize, out, end);
    }
    CodePacker packer(out, size_t(end - out), bitSize);
    const uint32_t kBatchVectors = 64;
    uint32_t codes[kBatchVectors * 4];
    for (; k < rows.vectors; k += kBatchVectors)
    {
        const uint32_t m = rows.vectors - k < kBatchVectors ? rows.vectors - k : kBatchVectors;
        for (uint32_t i = 0; i < m; ++i)
        {
            const __m128 v = rows.Load(k + i);
            if (checkNotANumber && AnyNotANumber(v))
            {
                float items[4];
                _mm_storeu_ps(items, v);
                for (uint32_t j = 0; j < 4; ++j)
                    codes[i * 4 + j] = QuantiseItem(items[j], lo, r, maximum);
            }
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + i * 4), quantiser.Codes(v));
        }
        packer.Put(codes, m * 4);
    }
    for (uint32_t j = 0; j < rows.tailCount; ++j)
        codes[j] = QuantiseItem(rows.tail[j], lo, r, maximum);
    packer.Put(codes, rows.tailCount);
    packer.Finish();
}
#endif
}

namespace
{
// count items folded into range in item order (four at a time as rows where SSE2 is there).
void RangeOfItems(const float* items, uint32_t count, FloatRange& range)
{
#if defined(__SSE2__)
    RangeOfRows({reinterpret_cast<const uint8_t*>(items), 4 * sizeof(float), count / 4, items + size_t(count / 4) * 4, count % 4}, range);
#else
    for (uint32_t i = 0; i < count; ++i)
    {
        const float v = items[i];
        range.lo = v < range.lo ? v : range.lo;
        range.hi = v > range.hi ? v : range.hi;
        range.notANumber = range.notANumber || v != v;
    }
#endif
}

// Chunks that follow each other without a gap are one run of single items.
struct FloatLayout
{
    uint32_t itemsPerChunk;
    uint32_t chunkStride;
    uint32_t chunkCount;
    FloatLayout(uint32_t items, uint32_t stride, uint32_t chunks) : itemsPerChunk(items), chunkStride(stride), chunkCount(chunks)
    {
        if (items != 0 && (chunks == 1 || uint64_t(stride) == uint64_t(items) * sizeof(float)))
        {
            itemsPerChunk = 1;
            chunkStride = sizeof(float);
            chunkCount = items * chunks;
        }
    }
    bool Single() const { return itemsPerChunk == 1 && chunkStride == sizeof(float); }
#if defined(__SSE2__)
    // Chunks of four, and single items that follow each other, are read four at a time where
    // they lie instead of being gathered.
    bool InRows() const { return itemsPerChunk == 4 || Single(); }
    FourItemRows Rows(const uint8_t* base) const
    {
        if (Single())
            return {base, 4 * sizeof(float), chunkCount / 4, reinterpret_cast<const float*>(base) + size_t(chunkCount / 4) * 4, chunkCount % 4};
        return {base, chunkStride, chunkCount, nullptr, 0};
    }
#endif
};

// Batches of whole chunks (a chunk wider than a batch goes through on its own).
const uint32_t kFloatBatch = 252; // a multiple of 1, 2, 3 and 4 items
}

void ExtendFloatRange(FloatRange& range, const float* values, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount)
{
    const FloatLayout layout(itemsPerChunk, chunkStride, chunkCount);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
#if defined(__SSE2__)
    if (layout.InRows())
    {
        RangeOfRows(layout.Rows(base), range);
        return;
    }
#endif
    if (layout.Single())
    {
        RangeOfItems(values, layout.chunkCount, range);
        return;
    }
    if (layout.itemsPerChunk > kFloatBatch)
    {
        // Chunks wider than a batch are read item by item where they lie.
        for (uint32_t c = 0; c < layout.chunkCount; ++c)
            for (uint32_t k = 0; k < layout.itemsPerChunk; ++k)
            {
                float v;
                std::memcpy(&v, base + size_t(c) * layout.chunkStride + size_t(k) * sizeof(float), sizeof(float));
                RangeOfItems(&v, 1, range);
            }
        return;
    }
    const uint32_t batchChunks = layout.itemsPerChunk == 0 ? 1 : kFloatBatch / layout.itemsPerChunk;
    float batch[kFloatBatch];
    for (uint32_t c = 0; c < layout.chunkCount; c += batchChunks)
    {
        const uint32_t n = layout.chunkCount - c < batchChunks ? layout.chunkCount - c : batchChunks;
        GatherChunks(base, layout.itemsPerChunk, layout.chunkStride, c, n, batch);
        RangeOfItems(batch, n * layout.itemsPerChunk, range);
    }
}

void EncodeFloats(PackedBitVectorFloat& vector, const float* values, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t chunkCount, int32_t bitCount, bool adjust)
{
    FloatRange range;
    ExtendFloatRange(range, values, itemsPerChunk, chunkStride, chunkCount);
    EncodeFloatsInRange(vector, values, itemsPerChunk, chunkStride, chunkCount, bitCount, adjust, range);
}

void EncodeFloatsInRange(PackedBitVectorFloat& vector, const float* values, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t chunkCount, int32_t bitCount, bool adjust, const FloatRange& extent)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
    vector.data.clear();
    vector.numItems = itemsPerChunk * chunkCount;
    const FloatLayout layout(itemsPerChunk, chunkStride, chunkCount);
    const uint32_t batchChunks = layout.itemsPerChunk == 0 ? 1 : (layout.itemsPerChunk <= kFloatBatch ? kFloatBatch / layout.itemsPerChunk : 1);
    dynamic_array<float> wide(kMemTempAlloc);
    float batch[kFloatBatch];
    float* items = batch;
    if (layout.itemsPerChunk > kFloatBatch)
    {
        wide.resize_uninitialized(layout.itemsPerChunk);
        if (wide.size() != layout.itemsPerChunk)
        {
            vector.numItems = 0;
            return;
        }
        items = wide.data();
    }
    const float lo = extent.lo, hi = extent.hi;
    const float range = hi - lo;
    if (vector.numItems == 0)
    {
        vector.range = -std::numeric_limits<float>::infinity();
        vector.start = std::numeric_limits<float>::infinity();
        vector.bitSize = uint8_t(bitCount < 0 ? 0 : (bitCount > 24 ? 24 : bitCount));
        return;
    }
    if (adjust && range > 0)
        bitCount += int32_t(std::ceil(std::log2(range)));
    // A very small span can take the count below zero: only the start value is kept then.
    if (bitCount < 0)
        bitCount = 0;
    vector.range = range;
    vector.start = lo;
    if (lo == hi)
    {
        vector.bitSize = 0;
        return;
    }
    const uint32_t bitSize = uint32_t(bitCount > 24 ? 24 : bitCount);
    vector.bitSize = uint8_t(bitSize);
    vector.data.resize_initialized(size_t((uint64_t(vector.numItems) * bitSize + 7) / 8), 0);
    if (bitCount == 0)
        return;
    const float r = range > 0 ? 1.0f / range : 0.0f;
#if defined(__SSE2__)
    if (layout.InRows())
    {
        QuantiseRows(layout.Rows(base), lo, r, bitSize, extent.notANumber, vector.data.data(), vector.data.size());
        return;
    }
#endif
    const uint32_t maximum = (1u << bitSize) - 1;
    CodePacker packer(vector.data.data(), vector.data.size(), bitSize);
    uint32_t codes[kFloatBatch];
    for (uint32_t c = 0; c < layout.chunkCount; c += batchChunks)
    {
        const uint32_t n = layout.chunkCount - c < batchChunks ? layout.chunkCount - c : batchChunks;
        // Single items are read where they are; chunks are gathered into a batch first.
        const float* from = values + c;
        if (!layout.Single())
        {
            GatherChunks(base, layout.itemsPerChunk, layout.chunkStride, c, n, items);
            from = items;
        }
        // A chunk wider than a batch is quantised a batch of its items at a time.
        for (uint32_t done = 0; done < n * layout.itemsPerChunk; done += kFloatBatch)
        {
            const uint32_t m = n * layout.itemsPerChunk - done < kFloatBatch ? n * layout.itemsPerChunk - done : kFloatBatch;
            QuantiseItems(from + done, m, lo, r, maximum, codes);
            packer.Put(codes, m);
        }
    }
    packer.Finish();
}
}

bool CompressedMesh::Encode(const Mesh& mesh, const MeshCompressionBits& bits)
{
    using namespace PackedBitVector;
    if (mesh.GetIndexFormat() == kMeshIndexFormat32)
    {
        WarningString("A mesh with 32-bit indices cannot be compressed; it is written uncompressed");
        return false;
    }
    const SharedMeshData& data = mesh.GetSharedData();
    const VertexData& vertexData = data.vertexData;
    const uint32_t n = vertexData.GetVertexCount();
    dynamic_array<float> scratch(kMemTempAlloc);
    auto fill = [&](size_t count) {
        scratch.resize_uninitialized(count);
        return scratch.size() == count;
    };

    if (vertexData.HasChannel(kShaderChannelVertex) && fill(size_t(n) * 3))
    {
        mesh.GetVertices(reinterpret_cast<Vector3f*>(scratch.data()));
        EncodeFloats(vertices, scratch.data(), 3 * n, 0, 1, bits.positionBits, false);
    }
    EncodeIntegers(triangles, reinterpret_cast<const uint16_t*>(data.indexBuffer.data()), int64_t(data.indexBuffer.size() / 2));

    uvInfo = 0;
    size_t uvTotal = 0;
    for (int u = 0; u < 4; ++u)
    {
        const uint32_t c = vertexData.GetChannel(kShaderChannelTexCoord0 + u).dimension;
        if (c > 0)
        {
            uvInfo |= ((c - 1) | 4u) << (4 * u);
            uvTotal += size_t(c) * n;
        }
    }
    if (uvTotal != 0 && fill(uvTotal))
    {
        size_t at = 0;
        for (int u = 0; u < 4; ++u)
        {
            const uint32_t c = vertexData.GetChannel(kShaderChannelTexCoord0 + u).dimension;
            if (c == 0)
                continue;
            mesh.GetUVs(uint32_t(u), scratch.data() + at, c);
            at += size_t(c) * n;
        }
        EncodeFloats(uv, scratch.data(), uint32_t(uvTotal), 0, 1, bits.uvBits, true);
    }

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    if (normal.dimension >= 3 && normal.format == kVertexFormatFloat && fill(size_t(n) * 3))
    {
        mesh.GetNormals(reinterpret_cast<Vector3f*>(scratch.data()));
        signs.resize_uninitialized(n);
        dynamic_array<float> xy(kMemTempAlloc);
        xy.resize_uninitialized(size_t(n) * 2);
        if (signs.size() == n && xy.size() == size_t(n) * 2)
        {
            for (uint32_t v = 0; v < n; ++v)
            {
                xy[v * 2] = scratch[v * 3];
                xy[v * 2 + 1] = scratch[v * 3 + 1];
                signs[v] = scratch[v * 3 + 2] > 0 ? 1 : 0;
            }
            EncodeFloats(normals, xy.data(), 2 * n, 0, 1, bits.normalBits, false);
            EncodeIntegers(normalSigns, signs.data(), n);
        }
    }
    const ChannelInfo& tangent = vertexData.GetChannel(kShaderChannelTangent);
    if (tangent.dimension == 4 && tangent.format == kVertexFormatFloat && fill(size_t(n) * 4))
    {
        mesh.GetTangents(reinterpret_cast<Vector4f*>(scratch.data()));
        signs.resize_uninitialized(size_t(n) * 2);
        dynamic_array<float> xy(kMemTempAlloc);
        xy.resize_uninitialized(size_t(n) * 2);
        if (signs.size() == size_t(n) * 2 && xy.size() == size_t(n) * 2)
        {
            for (uint32_t v = 0; v < n; ++v)
            {
                xy[v * 2] = scratch[v * 4];
                xy[v * 2 + 1] = scratch[v * 4 + 1];
                signs[v * 2] = scratch[v * 4 + 2] > 0 ? 1 : 0;
                signs[v * 2 + 1] = scratch[v * 4 + 3] > 0 ? 1 : 0;
            }
            EncodeFloats(tangents, xy.data(), 2 * n, 0, 1, bits.normalBits, false);
            EncodeIntegers(tangentSigns, signs.data(), int64_t(n) * 2);
        }
    }
    if (vertexData.HasChannel(kShaderChannelColor) && fill(size_t(n) * 4))
    {
        mesh.GetColors(reinterpret_cast<ColorRGBAf*>(scratch.data()));
        EncodeFloats(floatColors, scratch.data(), 4 * n, 0, 1, bits.colorBits, false);
    }

    if (!data.skin.empty())
    {
        dynamic_array<uint32_t> weightList(kMemTempAlloc), boneList(kMemTempAlloc);
        for (const BoneWeights4& w : data.skin)
        {
            const int e = w.weight[3] != 0 ? 3 : (w.weight[2] != 0 ? 2 : (w.weight[1] != 0 ? 1 : 0));
            uint32_t q = uint32_t(w.weight[0] * 31.0f);
            weightList.push_back(q);
            boneList.push_back(uint32_t(w.boneIndex[0]));
            uint32_t s = q;
            bool ended = s > 30;
            for (int k = 1; k <= 2 && !ended && e >= k; ++k)
            {
                q = uint32_t(w.weight[k] * 31.0f);
                weightList.push_back(q);
                boneList.push_back(uint32_t(w.boneIndex[k]));
                s += q;
                ended = s > 30;
            }
            if (ended)
                continue;
            if (e == 3)
                boneList.push_back(uint32_t(w.boneIndex[3]));
            else
                weightList.back() += 31 - s;
        }
        EncodeIntegers(weights, weightList.data(), int64_t(weightList.size()));
        EncodeIntegers(boneIndices, boneList.data(), int64_t(boneList.size()));
    }
    return true;
}
