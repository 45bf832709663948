// Rotation curve compression. Built without multiply-add contraction: the quantisation is single
// precision in a fixed order, so both builds store and read back the same codes.
#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>

namespace
{
    // The component after the left-out one has 9 bits, the other two 10: 3 + 9 + 10 + 10 = 32.
    inline uint32_t ComponentBits(uint32_t dropped, uint32_t component)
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

namespace PackedBitVector
{
void EncodeQuaternions(PackedBitVectorQuat& vector, const Quaternionf* quaternions, uint32_t count)
{
    vector.numItems = count;
    vector.data.clear();
    vector.data.resize_initialized(size_t(count) * 4, 0);
    for (uint32_t k = 0; k < count; ++k)
    {
        const Quaternionf& q = quaternions[k];
        const uint32_t dropped = LargestComponent(q);
        uint32_t word = dropped | (q[int(dropped)] < 0.0f ? 4u : 0u);
        uint32_t shift = 3;
        for (uint32_t c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const uint32_t bits = ComponentBits(dropped, c);
            float unit = (q[int(c)] + 1.0f) * 0.5f;
            unit = unit > 0.0f ? (unit < 1.0f ? unit : 1.0f) : 0.0f;
            const float scaled = float((1u << bits) - 1) * unit;
            word |= uint32_t(scaled) << shift;
            shift += bits;
        }
        // One rotation is one little-endian 32-bit group of the bit stream.
        uint8_t* group = vector.data.data() + size_t(k) * 4;
        for (int b = 0; b < 4; ++b)
            group[b] = uint8_t(word >> (8 * b));
    }
}

namespace
{
    // Every code of the 9- and 10-bit components, by the same arithmetic as a per-key division.
    struct StoredComponent
    {
        uint32_t component;
        uint32_t shift;
        uint32_t mask;
    };

    struct ComponentTables
    {
        float nine[512];
        float ten[1024];
        // Per left-out component: the three stored ones in order with their place in the word.
        StoredComponent layouts[4][3];
        ComponentTables()
        {
            for (uint32_t dropped = 0; dropped < 4; ++dropped)
            {
                uint32_t shift = 3, slot = 0;
                for (uint32_t c = 0; c < 4; ++c)
                {
                    if (c == dropped)
                        continue;
                    const uint32_t bits = ComponentBits(dropped, c);
                    layouts[dropped][slot++] = StoredComponent{c, shift, (1u << bits) - 1};
                    shift += bits;
                }
            }
            for (uint32_t code = 0; code < 512; ++code)
                nine[code] = float(double(code) / (double(511) * 0.5) - 1.0);
            for (uint32_t code = 0; code < 1024; ++code)
                ten[code] = float(double(code) / (double(1023) * 0.5) - 1.0);
        }
    };

    const ComponentTables& GetComponentTables()
    {
        static const ComponentTables tables;
        return tables;
    }
}

uint32_t DecodeQuaternions(const PackedBitVectorQuat& vector, Quaternionf* destination, uint32_t maxCount)
{
    const ComponentTables& tables = GetComponentTables();
    uint64_t count = vector.data.size() / 4;
    count = count < vector.numItems ? count : vector.numItems;
    count = count < maxCount ? count : maxCount;
    const uint8_t* data = vector.data.data();
    for (uint32_t k = 0; k < uint32_t(count); ++k)
    {
        // One rotation is one little-endian 32-bit group of the bit stream.
        const uint8_t* group = data + size_t(k) * 4;
        const uint32_t word = uint32_t(group[0]) | uint32_t(group[1]) << 8 | uint32_t(group[2]) << 16 | uint32_t(group[3]) << 24;
        const uint32_t dropped = word & 3u;
        const bool negative = (word & 4u) != 0;
        // Straight into the destination: a rotation built in a local and copied out would be
        // four narrow stores read back as one wide load, which the processor cannot forward.
        float* q = destination[k].GetPtr();
        float sum = 0.0f;
        for (const StoredComponent& stored : tables.layouts[dropped])
        {
            const uint32_t code = (word >> stored.shift) & stored.mask;
            const float value = stored.mask == 511u ? tables.nine[code] : tables.ten[code];
            q[stored.component] = value;
            sum += value * value;
        }
        const float left = std::sqrt(1.0f - sum);
        q[dropped] = negative ? -left : left;
    }
    return uint32_t(count);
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
    uint32_t previous = 0;
    for (int k = 0; k < n; ++k)
    {
        const float hundredths = (curve.GetKey(k).time - base) * 100.0f;
        const uint32_t h = TruncateToUnsigned(hundredths);
        items[size_t(k)] = h - previous;
        previous = h;
    }
    PackedBitVector::EncodeIntegers(vector, items.data(), n);
}

bool CompressedAnimationCurve::DecodeKeyTimes(const PackedBitVectorInt& vector, QuaternionKeys& keys, uint32_t maxKeys)
{
    const uint64_t present = PresentItems(vector.data.size(), vector.bitSize, vector.numItems);
    const uint32_t count = uint32_t(present < maxKeys ? present : maxKeys);
    keys.resize_uninitialized(count);
    uint32_t sum = 0;
    PackedBitVector::PackedBitReader reader(vector.data.data(), vector.data.size(), vector.bitSize, 0);
    for (uint32_t k = 0; k < count; ++k)
    {
        sum += reader.Next();
        keys[k].time = float(double(sum) * 0.01);
    }
    return present == vector.numItems;
}

void CompressedAnimationCurve::EncodeRotationCurve(CompressedAnimationCurve& record, const AnimationCurveQuaternionf& curve, const EngineString& curvePath)
{
    const uint32_t n = uint32_t(curve.GetKeyCount());
    EncodeKeyTimes(record.times, curve);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    values.resize_uninitialized(n);
    slopes.resize_uninitialized(size_t(n) * 8);
    bool inSlopesAreNumbers = true;
    for (uint32_t k = 0; k < n; ++k)
    {
        const QuaternionKey& key = curve.GetKey(int(k));
        values[k] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[size_t(k) * 4 + c] = key.inSlope[c];
            slopes[size_t(n) * 4 + size_t(k) * 4 + c] = key.outSlope[c];
            inSlopesAreNumbers = inSlopesAreNumbers && !std::isnan(key.inSlope[c]);
        }
    }
    PackedBitVector::EncodeQuaternions(record.values, values.data(), n);
    // Slopes that are all numbers are stored once and serve as both in- and out-slopes.
    PackedBitVector::EncodeFloats(record.slopes, slopes.data(), 4, 16, inSlopesAreNumbers ? n : n * 2, 6, false);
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

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(n);
    PackedBitVector::DecodeQuaternions(record.values, values.data(), n);

    const uint64_t slopeItems = record.slopes.numItems;
    const bool separateOutSlopes = slopeItems == uint64_t(n) * 8;
    uint64_t slopesWanted = separateOutSlopes ? uint64_t(n) * 8 : uint64_t(n) * 4;
    uint64_t slopesPresent = PresentItems(record.slopes.data.size(), record.slopes.bitSize, record.slopes.numItems);
    slopesPresent = slopesPresent < slopesWanted ? slopesPresent : slopesWanted;
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_initialized(size_t(slopesWanted), 0.0f);
    const uint32_t slopeChunks = uint32_t(slopesPresent / 4);
    if (slopeChunks != 0)
        PackedBitVector::DecodeFloats(record.slopes, slopes.data(), 4, 16, 0, slopeChunks);

    for (uint32_t k = 0; k < n; ++k)
    {
        QuaternionKey& key = keys[k];
        key.value = values[k];
        const float* in = slopes.data() + size_t(k) * 4;
        const float* out = separateOutSlopes ? slopes.data() + size_t(n) * 4 + size_t(k) * 4 : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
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
