// Rotation curve compression. Built without multiply-add contraction: the quantisation is single
// precision in a fixed order, so both builds store and read back the same codes.
#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace
{
    // The component after the left-out one has 9 bits, the other two 10: 3 + 9 + 10 + 10 = 32.
    constexpr uint32_t ComponentBits(uint32_t dropped, uint32_t component)
    {
        return component == ((dropped + 1) & 3) ? 9u : 10u;
    }

    inline uint32_t LargestComponent(const Quaternionf& q)
    {
        const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
        const float xy = ax > ay ? ax : ay;
        const float xyz = xy > az ? xy : az;
        if (aw > xyz)
            return 3;
        if (az > xy)
            return 2;
        return ax >= ay ? 0 : 1;
    }

    // The items that the data bytes hold of vector's numItems.
    uint64_t PresentItems(size_t byteCount, uint32_t bitSize, uint32_t numItems)
    {
        if (bitSize == 0)
            return numItems;
        // Items are 32 bits at most: a wider stored size holds none of them.
        if (bitSize > 32)
            return 0;
        const uint64_t held = uint64_t(byteCount) * 8 / bitSize;
        return held < numItems ? held : numItems;
    }

    inline uint32_t TruncateToUnsigned(float value)
    {
        if (!(value > 0.0f))
            return 0;
        if (value >= 4294967296.0f)
            return 0xFFFFFFFFu;
        return uint32_t(value);
    }
}

namespace
{
    // Per left-out component: the three stored ones in order with their place in the word.
    struct StoredComponent
    {
        uint32_t component = 0;
        uint32_t shift = 0;
        uint32_t mask = 0;
    };

    struct ComponentLayouts
    {
        StoredComponent layouts[4][3] = {};
        constexpr ComponentLayouts()
        {
            for (uint32_t dropped = 0; dropped < 4; ++dropped)
            {
                uint32_t shift = 3, slot = 0;
                for (uint32_t c = 0; c < 4; ++c)
                {
                    if (c == dropped)
                        continue;
                    const uint32_t bits = ComponentBits(dropped, c);
                    layouts[dropped][slot++] = {c, shift, (1u << bits) - 1};
                    shift += bits;
                }
            }
        }
    };

    constexpr ComponentLayouts kLayouts;

#if defined(__SSE2__)
    // One rotation's word for a left-out component known at compile time (its places in the word
    // are then constants). All four components' steps at once: (q + 1) / 2, kept below 1 and
    // above 0 (not a number gives 0), times the largest code, truncated.
    template<uint32_t Dropped>
    inline uint32_t EncodeQuaternionWord(__m128 q, bool negative)
    {
        constexpr StoredComponent s0 = kLayouts.layouts[Dropped][0], s1 = kLayouts.layouts[Dropped][1], s2 = kLayouts.layouts[Dropped][2];
        float top[4] = {0, 0, 0, 0};
        top[s0.component] = float(s0.mask);
        top[s1.component] = float(s1.mask);
        top[s2.component] = float(s2.mask);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 unit = _mm_mul_ps(_mm_add_ps(q, one), _mm_set1_ps(0.5f));
        const __m128 clamped = _mm_and_ps(_mm_cmpgt_ps(unit, _mm_setzero_ps()), _mm_min_ps(unit, one));
        alignas(16) uint32_t codes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(codes), _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(top), clamped)));
        return Dropped | (negative ? 4u : 0u) | codes[s0.component] << s0.shift | codes[s1.component] << s1.shift |
            codes[s2.component] << s2.shift;
    }
#endif

#if defined(__SSE2__)
    // One component of four rotations quantised to 9 and to 10 bits: (q + 1) / 2, kept below 1
    // and above 0 (not a number gives 0), times the largest code, truncated.
    struct ComponentCodes
    {
        __m128i code9;
        __m128i code10;
    };

    inline ComponentCodes QuantiseComponent(__m128 q)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 unit = _mm_mul_ps(_mm_add_ps(q, one), _mm_set1_ps(0.5f));
        const __m128 clamped = _mm_and_ps(_mm_cmpgt_ps(unit, _mm_setzero_ps()), _mm_min_ps(unit, one));
        return {_mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(511.0f), clamped)), _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(1023.0f), clamped))};
    }

    // The stored component's code at its width.
    inline __m128i StoredCode(const StoredComponent& s, const ComponentCodes& x, const ComponentCodes& y, const ComponentCodes& z, const ComponentCodes& w)
    {
        const ComponentCodes& c = s.component == 0 ? x : (s.component == 1 ? y : (s.component == 2 ? z : w));
        return s.mask == 511u ? c.code9 : c.code10;
    }

    // The words of four rotations were each one's left-out component D: the stored components'
    // 9- or 10-bit codes in their places, with D in the low bits.
    template<uint32_t D>
    inline __m128i WordsLeavingOut(const ComponentCodes& x, const ComponentCodes& y, const ComponentCodes& z, const ComponentCodes& w)
    {
        constexpr StoredComponent s0 = kLayouts.layouts[D][0], s1 = kLayouts.layouts[D][1], s2 = kLayouts.layouts[D][2];
        const __m128i c0 = StoredCode(s0, x, y, z, w), c1 = StoredCode(s1, x, y, z, w), c2 = StoredCode(s2, x, y, z, w);
        return _mm_or_si128(_mm_or_si128(_mm_set1_epi32(int32_t(D)), _mm_slli_epi32(c0, int(s0.shift))),
            _mm_or_si128(_mm_slli_epi32(c1, int(s1.shift)), _mm_slli_epi32(c2, int(s2.shift))));
    }

    // Four rotations at once, component by component in lanes, with the steps of LargestComponent
    // and EncodeQuaternionWord (maxps keeps its first operand exactly where ?: does).
    inline __m128i EncodeFourQuaternionWords(const uint8_t* base, size_t stride)
    {
        __m128 qx = _mm_loadu_ps(reinterpret_cast<const float*>(base)), qy = _mm_loadu_ps(reinterpret_cast<const float*>(base + stride));
        __m128 qz = _mm_loadu_ps(reinterpret_cast<const float*>(base + 2 * stride)), qw = _mm_loadu_ps(reinterpret_cast<const float*>(base + 3 * stride));
        _MM_TRANSPOSE4_PS(qx, qy, qz, qw);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 ax = _mm_and_ps(qx, absMask), ay = _mm_and_ps(qy, absMask), az = _mm_and_ps(qz, absMask), aw = _mm_and_ps(qw, absMask);
        const __m128 xy = _mm_max_ps(ax, ay);
        const __m128 xyz = _mm_max_ps(xy, az);
        const __m128 is3 = _mm_cmpgt_ps(aw, xyz);
        const __m128 is2 = _mm_andnot_ps(is3, _mm_cmpgt_ps(az, xy));
        const __m128 rest = _mm_andnot_ps(_mm_or_ps(is3, is2), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        const __m128 xFirst = _mm_cmpge_ps(ax, ay);
        const __m128 is0 = _mm_and_ps(rest, xFirst), is1 = _mm_andnot_ps(xFirst, rest);
        const __m128 left = _mm_or_ps(_mm_or_ps(_mm_and_ps(is0, qx), _mm_and_ps(is1, qy)), _mm_or_ps(_mm_and_ps(is2, qz), _mm_and_ps(is3, qw)));
        const __m128i negative = _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(left, _mm_setzero_ps())), _mm_set1_epi32(4));

        const ComponentCodes x = QuantiseComponent(qx), y = QuantiseComponent(qy), z = QuantiseComponent(qz), w = QuantiseComponent(qw);
        const __m128i words = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_castps_si128(is0), WordsLeavingOut<0>(x, y, z, w)),
                _mm_and_si128(_mm_castps_si128(is1), WordsLeavingOut<1>(x, y, z, w))),
            _mm_or_si128(_mm_and_si128(_mm_castps_si128(is2), WordsLeavingOut<2>(x, y, z, w)),
                _mm_and_si128(_mm_castps_si128(is3), WordsLeavingOut<3>(x, y, z, w))));
        return _mm_or_si128(words, negative);
    }
#endif

    // count rotations, rotation k at base + k x stride bytes, into count 32-bit groups.
    void EncodeQuaternionWords(const uint8_t* base, size_t stride, uint32_t count, uint8_t* out)
    {
        uint32_t k = 0;
#if defined(__SSE2__)
        // Lane order is memory order: the little-endian groups of the bit stream.
        for (; k + 4 <= count; k += 4, base += 4 * stride, out += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), EncodeFourQuaternionWords(base, stride));
#endif
        for (; k < count; ++k, base += stride, out += 4)
        {
            float q[4];
            std::memcpy(q, base, sizeof(q));
            const uint32_t dropped = LargestComponent(Quaternionf(q[0], q[1], q[2], q[3]));
            const bool negative = q[dropped] < 0.0f;
#if defined(__SSE2__)
            const __m128 v = _mm_loadu_ps(q);
            uint32_t word;
            switch (dropped)
            {
                case 0: word = EncodeQuaternionWord<0>(v, negative); break;
                case 1: word = EncodeQuaternionWord<1>(v, negative); break;
                case 2: word = EncodeQuaternionWord<2>(v, negative); break;
                default: word = EncodeQuaternionWord<3>(v, negative); break;
            }
#else
            uint32_t word = dropped | (negative ? 4u : 0u);
            for (const StoredComponent& stored : kLayouts.layouts[dropped])
            {
                float unit = (q[stored.component] + 1.0f) * 0.5f;
                unit = unit > 0.0f ? (unit < 1.0f ? unit : 1.0f) : 0.0f;
                const float scaled = float(stored.mask) * unit;
                word |= uint32_t(scaled) << stored.shift;
            }
#endif
            // One rotation is one little-endian 32-bit group of the bit stream.
            const uint8_t group[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
            std::memcpy(out, group, sizeof(group));
        }
    }
}

namespace PackedBitVector
{
void EncodeQuaternions(PackedBitVectorQuat& vector, const Quaternionf* quaternions, uint32_t count)
{
    vector.numItems = count;
    vector.data.clear();
    vector.data.resize_uninitialized(size_t(count) * 4);
    if (vector.data.size() != size_t(count) * 4)
    {
        vector.numItems = 0;
        vector.data.clear();
        return;
    }
    EncodeQuaternionWords(reinterpret_cast<const uint8_t*>(quaternions), sizeof(Quaternionf), count, vector.data.data());
}

}

namespace
{
    // Every code of the 9- and 10-bit components, by the same arithmetic as a per-key division.
    struct ComponentTables
    {
        // The 9-bit codes' values, then the 10-bit codes'.
        float values[512 + 1024];
        ComponentTables()
        {
            for (uint32_t code = 0; code < 512; ++code)
                values[code] = float(double(code) / (double(511) * 0.5) - 1.0);
            for (uint32_t code = 0; code < 1024; ++code)
                values[512 + code] = float(double(code) / (double(1023) * 0.5) - 1.0);
        }
    };

    const ComponentTables& GetComponentTables()
    {
        static const ComponentTables tables;
        return tables;
    }

    // One rotation from its word for a left-out component known at compile time (the stored
    // components' places are then constants), straight into the destination: a rotation built in
    // a local and copied out would be four narrow stores read back as one wide load, which the
    // processor cannot forward.
    template<uint32_t Dropped>
    inline void DecodeQuaternionWord(uint32_t word, const float* values, float* q)
    {
        constexpr StoredComponent s0 = kLayouts.layouts[Dropped][0], s1 = kLayouts.layouts[Dropped][1], s2 = kLayouts.layouts[Dropped][2];
        // The 9-bit codes' values come first in the table, then the 10-bit codes'.
        constexpr uint32_t f0 = s0.mask == 511u ? 0u : 512u, f1 = s1.mask == 511u ? 0u : 512u, f2 = s2.mask == 511u ? 0u : 512u;
        const float a = values[f0 + ((word >> s0.shift) & s0.mask)];
        const float b = values[f1 + ((word >> s1.shift) & s1.mask)];
        const float c = values[f2 + ((word >> s2.shift) & s2.mask)];
        q[s0.component] = a;
        q[s1.component] = b;
        q[s2.component] = c;
        // The squares summed in slot order.
        const float sum = (a * a + b * b) + c * c;
        const float left = std::sqrt(1.0f - sum);
        q[Dropped] = (word & 4u) != 0 ? -left : left;
    }

    // count 32-bit groups into rotations, rotation k at out + k x stride bytes.
    void DecodeQuaternionWords(const uint8_t* data, uint32_t count, uint8_t* out, size_t stride)
    {
        const float* values = GetComponentTables().values;
        for (uint32_t k = 0; k < count; ++k, out += stride)
        {
            // One rotation is one little-endian 32-bit group of the bit stream.
            const uint8_t* group = data + size_t(k) * 4;
            const uint32_t word = uint32_t(group[0]) | uint32_t(group[1]) << 8 | uint32_t(group[2]) << 16 | uint32_t(group[3]) << 24;
            float* q = reinterpret_cast<float*>(out);
            switch (word & 3u)
            {
                case 0: DecodeQuaternionWord<0>(word, values, q); break;
                case 1: DecodeQuaternionWord<1>(word, values, q); break;
                case 2: DecodeQuaternionWord<2>(word, values, q); break;
                default: DecodeQuaternionWord<3>(word, values, q); break;
            }
        }
    }
}

namespace PackedBitVector
{
uint32_t DecodeQuaternions(const PackedBitVectorQuat& vector, Quaternionf* destination, uint32_t maxCount)
{
    uint64_t count = vector.data.size() / 4;
    count = count < vector.numItems ? count : vector.numItems;
    count = count < maxCount ? count : maxCount;
    DecodeQuaternionWords(vector.data.data(), uint32_t(count), reinterpret_cast<uint8_t*>(destination), sizeof(Quaternionf));
    return uint32_t(count);
}
}

namespace
{
    // Items [0, count) are the deltas of keys [0, count)'s hundredths above base, each after the
    // one before (previous is the hundredths of the key before the first, and is updated).
    // Returns whether a key's time is below base.
    bool KeyTimeDeltas(const CompressedAnimationCurve::QuaternionKey* keys, uint32_t count, float base, uint32_t& previous, uint32_t* items)
    {
        uint32_t k = 0;
        bool below = false;
#if defined(__SSE2__)
        // Four keys at a time with TruncateToUnsigned's steps: not above zero (or not a number) is 0,
        // 2^32 and above all ones, [2^31, 2^32) truncated after taking 2^31 off (exact there).
        const __m128 baseTimes = _mm_set1_ps(base), hundred = _mm_set1_ps(100.0f), zero = _mm_setzero_ps();
        const __m128 two31 = _mm_set1_ps(2147483648.0f), two32 = _mm_set1_ps(4294967296.0f);
        const __m128i high = _mm_set1_epi32(int32_t(0x80000000u));
        __m128 belowBase = _mm_setzero_ps();
        for (; k + 4 <= count; k += 4)
        {
            const __m128 times = _mm_set_ps(keys[k + 3].time, keys[k + 2].time, keys[k + 1].time, keys[k].time);
            belowBase = _mm_or_ps(belowBase, _mm_cmplt_ps(times, baseTimes));
            const __m128 hundredths = _mm_mul_ps(_mm_sub_ps(times, baseTimes), hundred);
            const __m128 wide = _mm_cmpge_ps(hundredths, two31);
            const __m128i low = _mm_cvttps_epi32(hundredths);
            const __m128i upper = _mm_xor_si128(_mm_cvttps_epi32(_mm_sub_ps(hundredths, two31)), high);
            __m128i h = _mm_or_si128(_mm_andnot_si128(_mm_castps_si128(wide), low), _mm_and_si128(_mm_castps_si128(wide), upper));
            h = _mm_and_si128(h, _mm_castps_si128(_mm_cmpgt_ps(hundredths, zero)));
            h = _mm_or_si128(h, _mm_castps_si128(_mm_cmpge_ps(hundredths, two32)));
            const __m128i before = _mm_or_si128(_mm_slli_si128(h, 4), _mm_cvtsi32_si128(int32_t(previous)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(items + k), _mm_sub_epi32(h, before));
            previous = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(h, _MM_SHUFFLE(3, 3, 3, 3))));
        }
        below = _mm_movemask_ps(belowBase) != 0;
#endif
        for (; k < count; ++k)
        {
            below = below || keys[k].time < base;
            const float hundredths = (keys[k].time - base) * 100.0f;
            const uint32_t h = TruncateToUnsigned(hundredths);
            items[k] = h - previous;
            previous = h;
        }
        return below;
    }

    void ClearKeyTimes(PackedBitVectorInt& vector)
    {
        vector.numItems = 0;
        vector.bitSize = 0;
        vector.data.clear();
    }
}

void CompressedAnimationCurve::EncodeKeyTimes(PackedBitVectorInt& vector, const AnimationCurveQuaternionf& curve)
{
    const int n = curve.GetKeyCount();
    float base = 0.0f;
    for (int k = 0; k < n; ++k)
        base = curve.GetKey(k).time < base ? curve.GetKey(k).time : base;
    dynamic_array<uint32_t> items(kMemTempAlloc);
    items.resize_uninitialized(size_t(n));
    // Out of memory (already reported): no times rather than writes through a null array.
    if (items.size() != size_t(n))
    {
        ClearKeyTimes(vector);
        return;
    }
    uint32_t previous = 0;
    KeyTimeDeltas(curve.GetKeys().data(), uint32_t(n), base, previous, items.data());
    PackedBitVector::EncodeIntegers(vector, items.data(), n);
}

bool CompressedAnimationCurve::DecodeKeyTimes(const PackedBitVectorInt& vector, QuaternionKeys& keys, uint32_t maxKeys)
{
    const uint64_t present = PresentItems(vector.data.size(), vector.bitSize, vector.numItems);
    const uint32_t count = uint32_t(present < maxKeys ? present : maxKeys);
    keys.resize_uninitialized(count);
    if (keys.size() != count)
        return false;
    // The present items are covered by the bytes; they are unpacked a batch at a time.
    uint32_t sum = 0;
    const uint32_t kBatch = 256;
    uint32_t deltas[kBatch];
    for (uint32_t k = 0; k < count; k += kBatch)
    {
        const uint32_t n = count - k < kBatch ? count - k : kBatch;
        PackedBitVector::ReadItems(vector.data.data(), vector.data.size(), vector.bitSize, k, n, deltas);
        QuaternionKey* batch = keys.data() + k;
        for (uint32_t i = 0; i < n; ++i)
        {
            sum += deltas[i];
            batch[i].time = float(double(sum) * 0.01);
        }
    }
    return present == vector.numItems;
}

void CompressedAnimationCurve::EncodeRotationCurve(CompressedAnimationCurve& record, const AnimationCurveQuaternionf& curve, const EngineString& curvePath)
{
    const uint32_t n = uint32_t(curve.GetKeyCount());
    const QuaternionKey* keyArray = curve.GetKeys().data();

    // Values and slopes are read where the keys hold them.
    const uint8_t* keys = reinterpret_cast<const uint8_t*>(keyArray);
    record.values.numItems = n;
    record.values.data.clear();
    record.values.data.resize_uninitialized(size_t(n) * 4);
    const bool valuesHeld = record.values.data.size() == size_t(n) * 4;
    if (!valuesHeld)
        record.values.numItems = 0;
    dynamic_array<uint32_t> timeItems(kMemTempAlloc);
    timeItems.resize_uninitialized(n);
    const bool timesHeld = timeItems.size() == n;

    // One pass over the keys a block at a time, which stays in the first-level cache between its
    // steps: the rotation words, the in-slopes' range, and the key times' hundredths above zero
    // (which is the base unless a key is before zero).
    PackedBitVector::FloatRange inSlopeRange;
    bool timeBeforeZero = false;
    uint32_t previous = 0;
    const uint32_t kBlock = 256;
    for (uint32_t first = 0; first < n; first += kBlock)
    {
        const uint32_t count = n - first < kBlock ? n - first : kBlock;
        const uint8_t* block = keys + size_t(first) * sizeof(QuaternionKey);
        if (valuesHeld)
            EncodeQuaternionWords(block + offsetof(QuaternionKey, value), sizeof(QuaternionKey), count, record.values.data.data() + size_t(first) * 4);
        PackedBitVector::ExtendFloatRange(inSlopeRange, reinterpret_cast<const float*>(block + offsetof(QuaternionKey, inSlope)), 4,
            sizeof(QuaternionKey), count);
        if (timesHeld && KeyTimeDeltas(keyArray + first, count, 0.0f, previous, timeItems.data() + first))
            timeBeforeZero = true;
    }
    // Out of memory (already reported): no times rather than writes through a null array.
    if (!timesHeld)
        ClearKeyTimes(record.times);
    else if (timeBeforeZero)
        EncodeKeyTimes(record.times, curve);
    else
        PackedBitVector::EncodeIntegers(record.times, timeItems.data(), n);

    const bool inSlopesAreNumbers = !inSlopeRange.notANumber;
    // Slopes that are all numbers are stored once and serve as both in- and out-slopes.
    if (inSlopesAreNumbers)
        PackedBitVector::EncodeFloatsInRange(record.slopes, n != 0 ? reinterpret_cast<const float*>(keys + offsetof(QuaternionKey, inSlope)) : nullptr,
            4, sizeof(QuaternionKey), n, 6, false, inSlopeRange);
    else
    {
        dynamic_array<float> slopes(kMemTempAlloc);
        slopes.resize_uninitialized(size_t(n) * 8);
        if (slopes.size() == size_t(n) * 8)
        {
            for (uint32_t k = 0; k < n; ++k)
            {
                const QuaternionKey& key = curve.GetKey(int(k));
                std::memcpy(&slopes[size_t(k) * 4], &key.inSlope, 4 * sizeof(float));
                std::memcpy(&slopes[size_t(n) * 4 + size_t(k) * 4], &key.outSlope, 4 * sizeof(float));
            }
            PackedBitVector::EncodeFloats(record.slopes, slopes.data(), 4, 16, n * 2, 6, false);
        }
    }
    record.preInfinity = curve.m_PreInfinity;
    record.postInfinity = curve.m_PostInfinity;
    record.path = curvePath;
}

void CompressedAnimationCurve::DecodeRotationCurve(const CompressedAnimationCurve& record, AnimationCurveQuaternionf& curve, EngineString& curvePath)
{
    QuaternionKeys& keys = curve.GetKeys();
    // Every key needs a value: the key count is never more than the whole rotations present.
    const uint32_t valuesPresent = uint32_t(record.values.data.size() / 4 < record.values.numItems ? record.values.data.size() / 4 : record.values.numItems);
    const bool timesComplete = DecodeKeyTimes(record.times, keys, valuesPresent);
    const uint32_t n = uint32_t(keys.size());

    // Values and slopes go straight into the keys (n is at most the whole rotations present).
    uint8_t* keyBytes = reinterpret_cast<uint8_t*>(keys.data());
    if (n != 0)
        DecodeQuaternionWords(record.values.data.data(), n, keyBytes + offsetof(QuaternionKey, value), sizeof(QuaternionKey));

    const uint64_t slopeItems = record.slopes.numItems;
    const bool separateOutSlopes = slopeItems == uint64_t(n) * 8;
    uint64_t slopesWanted = separateOutSlopes ? uint64_t(n) * 8 : uint64_t(n) * 4;
    uint64_t slopesPresent = PresentItems(record.slopes.data.size(), record.slopes.bitSize, record.slopes.numItems);
    slopesPresent = slopesPresent < slopesWanted ? slopesPresent : slopesWanted;
    const uint32_t slopeChunks = uint32_t(slopesPresent / 4);
    // In-slopes are chunks [0, n), separate out-slopes chunks [n, 2n); the missing ones are zero.
    const uint32_t inChunks = slopeChunks < n ? slopeChunks : n;
    const uint32_t outChunks = separateOutSlopes ? slopeChunks - inChunks : 0;
    if (inChunks != 0)
        PackedBitVector::DecodeFloats(record.slopes, reinterpret_cast<float*>(keyBytes + offsetof(QuaternionKey, inSlope)), 4,
            sizeof(QuaternionKey), 0, inChunks);
    for (uint32_t k = inChunks; k < n; ++k)
        keys[k].inSlope = Quaternionf(0, 0, 0, 0);
    if (!separateOutSlopes)
        for (uint32_t k = 0; k < n; ++k)
            keys[k].outSlope = keys[k].inSlope;
    else
    {
        if (outChunks != 0)
            PackedBitVector::DecodeFloats(record.slopes, reinterpret_cast<float*>(keyBytes + offsetof(QuaternionKey, outSlope)), 4,
                sizeof(QuaternionKey), n * 4, outChunks);
        for (uint32_t k = outChunks; k < n; ++k)
            keys[k].outSlope = Quaternionf(0, 0, 0, 0);
    }

    if (!timesComplete || n != record.times.numItems || uint64_t(slopeChunks) * 4 != slopesWanted)
    {
        WarningString(Format("Compressed rotation curve \"%s\" is incomplete: %u key times, %u values and %u slopes give %u keys",
            record.path.c_str(), record.times.numItems, record.values.numItems, record.slopes.numItems, n).c_str());
    }

    curve.m_PreInfinity = record.preInfinity;
    curve.m_PostInfinity = record.postInfinity;
    curve.InvalidateCache();
    curvePath = record.path;
}
