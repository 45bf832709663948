// The value array blending kernels: one loop per group and kernel, shared by the whole-array, float
// and TQS forms (a TQS entry is a loop of one element).
#include "Modules/Animation/runtime/ValueArrayBlend.h"

#include "Modules/Animation/runtime/AnimationMath.h"

#include <cstring>

namespace
{
    // Positions and scales blend linearly on x, y, z; quaternions on all four components.
    enum class VectorKind
    {
        kLinear,
        kRotation,
    };

    // _mm_set_epi32 lists its lanes from high to low, so the leading 0 lands in w and the three
    // all-ones words cover z, y and x.
    inline __m128 XYZMask()
    {
        return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    }

    // x, y, z of the first, w of the second (bit for bit).
    inline __m128 SelectXYZ(__m128 xyz, __m128 w)
    {
        const __m128 mask = XYZMask();
        return _mm_or_ps(_mm_and_ps(mask, xyz), _mm_andnot_ps(mask, w));
    }

    // Flips the sign bit by xor with -0.0f instead of multiplying by -1, so the magnitude bits of
    // each lane stay exactly as they were.
    inline __m128 NegateIf(bool negate, __m128 value)
    {
        return negate ? _mm_xor_ps(value, _mm_set1_ps(-0.0f)) : value;
    }

    // The two-argument form ends the recursion of the variadic one below, which folds from the
    // left: Least(5, 3, 4) becomes Least(3, 4) and gives 3.
    inline uint32_t Least(uint32_t a, uint32_t b)
    {
        return a < b ? a : b;
    }
    template<class... Rest>
    inline uint32_t Least(uint32_t a, uint32_t b, Rest... rest)
    {
        return Least(Least(a, b), rest...);
    }

    // An index of a TQS form that names an element of every array of that group.
    inline bool Visits(int32_t index, uint32_t count)
    {
        // The sign is tested first because a negative index cast to uint32_t would turn into a
        // huge number. A count of 0 rejects any index, so -1 can be passed to leave a group out.
        return index >= 0 && uint32_t(index) < count;
    }

    // The group pointers and counts of the blended groups: 0 position, 1 quaternion, 2 scale.
    struct VectorGroups
    {
        float4* values[3];
        uint32_t counts[3];
    };
    // Gathers the three groups so that callers can loop over them by number. The view holds raw
    // pointers that do not carry the array's constness: writing through the view of an output
    // array changes that array's own elements.
    VectorGroups VectorsOf(const ValueArray& array)
    {
        return VectorGroups{{array.m_PositionValues.Get(), array.m_QuaternionValues.Get(), array.m_ScaleValues.Get()}, {array.m_PositionCount, array.m_QuaternionCount, array.m_ScaleCount}};
    }
    struct MaskVectorGroups
    {
        uint8_t* bytes[3];
        uint32_t counts[3];
    };
    MaskVectorGroups VectorsOf(const ValueArrayMask& mask)
    {
        return MaskVectorGroups{{mask.m_PositionValues.Get(), mask.m_QuaternionValues.Get(), mask.m_ScaleValues.Get()}, {mask.m_PositionCount, mask.m_QuaternionCount, mask.m_ScaleCount}};
    }
    struct WeightVectorGroups
    {
        float* weights[3];
        uint32_t counts[3];
    };
    WeightVectorGroups VectorsOf(const ValueArrayWeight& weights)
    {
        return WeightVectorGroups{{weights.m_PositionValues.Get(), weights.m_QuaternionValues.Get(), weights.m_ScaleValues.Get()}, {weights.m_PositionCount, weights.m_QuaternionCount, weights.m_ScaleCount}};
    }
    // Ties the group number to the math. The order must match the initialisers of the VectorsOf
    // overloads, where the quaternions sit at 1; reordering one without the other would blend
    // positions as rotations.
    inline VectorKind KindOfGroup(int group)
    {
        return group == 1 ? VectorKind::kRotation : VectorKind::kLinear;
    }

    // Accumulation.

    template<VectorKind kKind>
    void AccumulateVectors(const float4* source, const uint8_t* sourceMask, float4* output, uint8_t* written, float* weights, uint32_t count, float weight)
    {
        const __m128 w = _mm_set1_ps(weight);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (sourceMask[i] == 0)
                continue;
            __m128 out;
            // The first source to reach an entry resets both its sum and its weight. Old contents
            // of output and weights therefore do not matter, but written has to be zero for the
            // entries that should start afresh.
            if (written[i] == 0)
            {
                weights[i] = 0.0f;
                out = _mm_setzero_ps();
                written[i] = 1;
            }
            else
                out = Load(output[i]);
            // The total grows by the plain weight even when the rotation below is added negated,
            // since completion needs to know how much weight has arrived, not its sign.
            weights[i] += weight;
            const __m128 src = Load(source[i]);
            // q and -q are the same rotation, yet adding them would cancel out. Negating the
            // weight when src points away from the sum so far has the same effect as negating src.
            // The linear case adds x, y, z and keeps the w already in out, which is 0 on a first
            // write.
            if constexpr (kKind == VectorKind::kRotation)
                out = _mm_add_ps(out, _mm_mul_ps(NegateIf(SignBitSet(Dot4Broadcast(out, src)), w), src));
            else
                out = SelectXYZ(_mm_add_ps(out, _mm_mul_ps(w, src)), out);
            Store(out, output[i]);
        }
    }

    void AccumulateVectorGroup(int group, const float4* source, const uint8_t* sourceMask, float4* output, uint8_t* written, float* weights, uint32_t count, float weight)
    {
        if (KindOfGroup(group) == VectorKind::kRotation)
            AccumulateVectors<VectorKind::kRotation>(source, sourceMask, output, written, weights, count, weight);
        else
            AccumulateVectors<VectorKind::kLinear>(source, sourceMask, output, written, weights, count, weight);
    }

    // The scalar counterpart of AccumulateVectors, with the same first-write reset and the same
    // running weight, so CompleteFloats can later fill up what is missing.
    void AccumulateFloats(const float* source, const uint8_t* sourceMask, float* output, uint8_t* written, float* weights, uint32_t count, float weight)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (sourceMask[i] == 0)
                continue;
            if (written[i] == 0)
            {
                weights[i] = 0.0f;
                output[i] = 0.0f;
                written[i] = 1;
            }
            weights[i] += weight;
            output[i] += source[i] * weight;
        }
    }

    // The value of the largest weight wins; on equal weights the earlier source stays.
    void AccumulateInts(const int32_t* source, const uint8_t* sourceMask, int32_t* output, uint8_t* written, float* weights, uint32_t count, float weight)
    {
        // Ints cannot be mixed, so weights holds the largest weight seen so far here, not a sum as
        // in the other groups.
        for (uint32_t i = 0; i < count; ++i)
        {
            if (sourceMask[i] == 0)
                continue;
            if (written[i] == 0)
            {
                // Starting below zero lets a source of weight 0 still win an entry that nobody has
                // claimed. With weights 0, 0.3 and 0.2 in that order, the first value is taken,
                // the second replaces it and the third is ignored.
                weights[i] = -1.0f;
                output[i] = 0;
                written[i] = 1;
            }
            if (weight > weights[i])
            {
                weights[i] = weight;
                output[i] = source[i];
            }
        }
    }

    // The count is the smallest of the five arrays, so a shorter source, mask or weight array
    // trims the loop, and output entries past it keep their values and flags.
    void AccumulateFloatGroup(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight)
    {
        const uint32_t count = Least(output.m_FloatCount, source.m_FloatCount, sourceMask.m_FloatCount, written.m_FloatCount, weights.m_FloatCount);
        AccumulateFloats(source.m_FloatValues.Get(), sourceMask.m_FloatValues.Get(), output.m_FloatValues.Get(), written.m_FloatValues.Get(), weights.m_FloatValues.Get(), count, weight);
    }

    // Default completion.

    template<VectorKind kKind>
    void CompleteVectors(const float4* defaults, uint32_t defaultCount, const uint8_t* mask, const float* weights, float4* output, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (mask[i] == 0)
                continue;
            // A total of 1 or more needs no default, and a linear sum above 1 is not scaled back.
            // The index test comes before any read of defaults, which may be shorter than the
            // loop.
            const bool missing = defaults != nullptr && i < defaultCount && weights[i] < 1.0f;
            __m128 out = Load(output[i]);
            if constexpr (kKind == VectorKind::kRotation)
            {
                if (missing)
                {
                    // The default goes through the same sign test as the accumulated sources, so
                    // it pulls the sum towards the nearer of its two equivalent quaternions.
                    const __m128 d = Load(defaults[i]);
                    const __m128 r = _mm_set1_ps(1.0f - weights[i]);
                    out = _mm_add_ps(out, _mm_mul_ps(NegateIf(SignBitSet(Dot4Broadcast(out, d)), r), d));
                }
                // This runs even when nothing is missing: a weighted sum of differing unit
                // quaternions is shorter than 1 although the weights add up to 1.
                Store(QuaternionNormalize(out), output[i]);
            }
            else if (missing)
            {
                // The remaining share of the default is added to x, y and z; w of the output is
                // put back unchanged. A linear entry that has its full weight is not written at
                // all.
                const __m128 r = _mm_set1_ps(1.0f - weights[i]);
                Store(SelectXYZ(_mm_add_ps(out, _mm_mul_ps(r, Load(defaults[i]))), out), output[i]);
            }
        }
    }

    void CompleteVectorGroup(int group, const float4* defaults, uint32_t defaultCount, const uint8_t* mask, const float* weights, float4* output, uint32_t count)
    {
        if (KindOfGroup(group) == VectorKind::kRotation)
            CompleteVectors<VectorKind::kRotation>(defaults, defaultCount, mask, weights, output, count);
        else
            CompleteVectors<VectorKind::kLinear>(defaults, defaultCount, mask, weights, output, count);
    }

    void CompleteFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
    {
        // Without defaults there is nothing to do, since floats need no normalising. The vector
        // groups differ: they are still walked without defaults because rotations have to be
        // normalised.
        if (defaults == nullptr)
            return;
        const uint32_t count = Least(output.m_FloatCount, mask.m_FloatCount, weights.m_FloatCount, defaults->m_FloatCount);
        const float* from = defaults->m_FloatValues.Get();
        const uint8_t* set = mask.m_FloatValues.Get();
        const float* weight = weights.m_FloatValues.Get();
        float* out = output.m_FloatValues.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            // Adds the default's share to the sum accumulation left behind: 2 at total weight 0.5
            // with a default of 6 becomes 2 + 0.5 * 6 = 5. Entries with a total of 1 or more are
            // left alone.
            if (set[i] != 0 && weight[i] < 1.0f)
                out[i] += (1.0f - weight[i]) * from[i];
        }
    }

    // Blending.

    // The three cases of a blend, fixed for a whole loop.
    enum class BlendMode
    {
        // Scales the source by the weight and applies it on top of the base, whatever the weight
        // is; weights above 1 are not clamped.
        kAdditive,
        // Moves from the base towards the source. Zero and negative weights fall in here too, so a
        // blend at weight 0 still stores the base and marks the entry as written.
        kInterpolate,
        // Weight 1 and above, or not a number.
        kCopy,
    };

    // The additive flag is tested first, so an additive blend at weight 1 still adds to the base
    // instead of replacing it.
    inline BlendMode ModeOf(float weight, bool additive)
    {
        if (additive)
            return BlendMode::kAdditive;
        return weight < 1.0f ? BlendMode::kInterpolate : BlendMode::kCopy;
    }

    // src, negated when the sign bit of dot(base, src) is set. A branch, not a select: blended
    // rotations nearly always share a hemisphere, and the interpolation need not wait for the dot.
    inline __m128 SameHemisphere(__m128 base, __m128 src)
    {
        // Without the flip, blending (0, 0, 0, 1) halfway to (0, 0, 0, -1), which is the same
        // rotation, would give a zero quaternion that has no direction to normalise.
        return NegateIf(SignBitSet(Dot4Broadcast(base, src)), src);
    }

    // Whether 16 mask bytes are all set.
    inline bool AllSet16(const uint8_t* bytes)
    {
        // Each byte is compared with zero and the results are packed into 16 bits, so a single
        // clear byte makes the packed value non-zero. Any non-zero byte counts as set, not just 1.
        // The load needs no alignment, but 16 bytes must be readable.
        const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(loaded, _mm_setzero_si128())) == 0;
    }

    // Blends one entry; kind and mode are template arguments, so no choice is left inside the
    // loops. With base 2, src 10 and weight 0.25, the linear kind interpolates to 2 + 8 * 0.25 = 4
    // and adds to 10 * 0.25 + 2 = 4.5. The linear forms run on all four lanes, so w is blended as
    // well, unlike in accumulation.
    template<VectorKind kKind, BlendMode kMode>
    inline __m128 BlendVector(__m128 base, __m128 src, __m128 w)
    {
        // A copy passes src through without normalising it. An additive rotation scales x, y, z of
        // src, keeps its w and normalises, which yields a partial rotation: at weight 0 and a
        // non-zero w it is the identity. The result is multiplied on the right of base, and the
        // order matters because quaternion products do not commute.
        if constexpr (kMode == BlendMode::kCopy)
            return src;
        else if constexpr (kMode == BlendMode::kAdditive && kKind == VectorKind::kRotation)
            return QuaternionMultiply(base, QuaternionNormalize(SelectXYZ(_mm_mul_ps(src, w), src)));
        else if constexpr (kMode == BlendMode::kAdditive)
            return _mm_add_ps(_mm_mul_ps(src, w), base);
        else if constexpr (kKind == VectorKind::kRotation)
            return QuaternionNormalize(_mm_add_ps(base, _mm_mul_ps(_mm_sub_ps(SameHemisphere(base, src), base), w)));
        else
            return _mm_add_ps(base, _mm_mul_ps(_mm_sub_ps(src, base), w));
    }

    // Handles one entry with its flags. An entry the source does not set keeps both its output and
    // its written flag, so a later layer still sees it as it was.
    template<VectorKind kKind, BlendMode kMode>
    inline void BlendVectorEntry(const float4* defaults, const float4* source, const uint8_t* sourceMask, __m128 w, float4* output, uint8_t* written, uint32_t i)
    {
        if (sourceMask[i] == 0)
            return;
        const __m128 src = Load(source[i]);
        // An entry already written by an earlier layer continues from the output; an unwritten one
        // starts from its default, because its output may hold stale data. A copy ignores the
        // base, so src stands in and neither array is read.
        const __m128 base = kMode == BlendMode::kCopy ? src : Load(written[i] != 0 ? output[i] : defaults[i]);
        Store(BlendVector<kKind, kMode>(base, src, w), output[i]);
        // The flag is raised after the base has been chosen. Setting it earlier would make the
        // line above take the old output where the default is needed.
        written[i] = 1;
    }

    // Walks blocks of 16 and then a tail: a count of 40 gives the blocks at 0 and 16 and leaves
    // entries 32 to 39 to the last loop. Both paths produce the same values and flags, the block
    // path merely skips the tests per entry.
    template<VectorKind kKind, BlendMode kMode>
    void BlendVectorLoop(const float4* defaults, const float4* source, const uint8_t* sourceMask, float weight, float4* output, uint8_t* written, uint32_t count)
    {
        const __m128 w = _mm_set1_ps(weight);
        uint32_t i = 0;
        // Runs of entries that are all in the source and all written already blend straight
        // from the output: the common case of a layer over full bindings.
        for (; i + 16 <= count; i += 16)
        {
            // A block with a gap in either mask goes entry by entry, after which the loop tries
            // the fast path again on the next block. One unbound entry therefore slows down just
            // its own block.
            if (!AllSet16(sourceMask + i) || !AllSet16(written + i))
            {
                for (uint32_t k = i; k < i + 16; ++k)
                    BlendVectorEntry<kKind, kMode>(defaults, source, sourceMask, w, output, written, k);
                continue;
            }
            // With both masks full the base is the output itself, so defaults are not touched
            // here.
            for (uint32_t k = i; k < i + 16; ++k)
                Store(BlendVector<kKind, kMode>(Load(output[k]), Load(source[k]), w), output[k]);
            // The test above accepts any non-zero flag, while the path per entry stores 1. Storing
            // 1 here leaves the same flags whichever path ran.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(written + i), _mm_set1_epi8(1));
        }
        for (; i < count; ++i)
            BlendVectorEntry<kKind, kMode>(defaults, source, sourceMask, w, output, written, i);
    }

    // Weight and flag are the same for the whole call, so the mode is picked once and each case
    // runs its own instantiation of the loop.
    template<VectorKind kKind>
    void BlendVectors(const float4* defaults, const float4* source, const uint8_t* sourceMask, float weight, bool additive, float4* output, uint8_t* written, uint32_t count)
    {
        switch (ModeOf(weight, additive))
        {
        case BlendMode::kAdditive: BlendVectorLoop<kKind, BlendMode::kAdditive>(defaults, source, sourceMask, weight, output, written, count); break;
        case BlendMode::kInterpolate: BlendVectorLoop<kKind, BlendMode::kInterpolate>(defaults, source, sourceMask, weight, output, written, count); break;
        case BlendMode::kCopy: BlendVectorLoop<kKind, BlendMode::kCopy>(defaults, source, sourceMask, weight, output, written, count); break;
        }
    }

    void BlendVectorGroup(int group, const float4* defaults, const float4* source, const uint8_t* sourceMask, float weight, bool additive, float4* output, uint8_t* written, uint32_t count)
    {
        if (KindOfGroup(group) == VectorKind::kRotation)
            BlendVectors<VectorKind::kRotation>(defaults, source, sourceMask, weight, additive, output, written, count);
        else
            BlendVectors<VectorKind::kLinear>(defaults, source, sourceMask, weight, additive, output, written, count);
    }

    // Four lanes of 0 or all ones from four mask bytes (set where the byte is not 0).
    inline __m128 LaneMask(const uint8_t* bytes)
    {
        // memcpy reads the four bytes without demanding alignment or breaking aliasing rules. At
        // least four bytes must remain, so callers use this just while i + 4 <= count.
        uint32_t word;
        memcpy(&word, bytes, 4);
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zero twice widens each byte to a 32-bit lane, keeping the order: byte
        // 0 ends up in lane 0.
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(word)), zero), zero);
        // The comparison marks the lanes that are zero, so it is inverted. Bytes 1, 0, 255, 0 give
        // all ones, 0, all ones, 0.
        return _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(lanes, zero), _mm_set1_epi32(-1)));
    }

    inline __m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
    {
        return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
    }

    // Serves the last entries that do not fill four lanes. Interpolation is written as two
    // products, (1 - 0.25) * 2 + 0.25 * 10 = 4, in the same form as the lanes use, so that an
    // entry's result does not depend on where it falls in the array.
    template<BlendMode kMode>
    inline float BlendFloat(float base, float source, float weight)
    {
        if constexpr (kMode == BlendMode::kAdditive)
            return source * weight + base;
        else if constexpr (kMode == BlendMode::kInterpolate)
            return (1.0f - weight) * base + weight * source;
        else
            return source;
    }

    // Four floats at a time with lane masks, the same operations in each lane as one at a time.
    template<BlendMode kMode>
    void BlendFloatLoop(const float* fallback, const float* from, const uint8_t* set, float weight, float* out, uint8_t* done, uint32_t count)
    {
        const __m128 w = _mm_set1_ps(weight);
        // The base's share is computed once for all lanes. It is used by interpolation alone; the
        // other modes ignore it.
        const __m128 keep = _mm_set1_ps(1.0f - weight);
        uint32_t i = 0;
        for (; i + 16 <= count; i += 16)
        {
            // The first block with a gap ends this loop for good, unlike in BlendVectorLoop. i
            // stays at the start of that block, and the masked loop below takes over from there,
            // as it copes with gaps without branching per entry.
            if (!AllSet16(set + i) || !AllSet16(done + i))
                break;
            for (uint32_t k = i; k < i + 16; k += 4)
            {
                const __m128 base = _mm_loadu_ps(out + k);
                const __m128 src = _mm_loadu_ps(from + k);
                __m128 result = src;
                if constexpr (kMode == BlendMode::kAdditive)
                    result = _mm_add_ps(_mm_mul_ps(src, w), base);
                else if constexpr (kMode == BlendMode::kInterpolate)
                    result = _mm_add_ps(_mm_mul_ps(keep, base), _mm_mul_ps(w, src));
                // All 16 entries are in the source and already written, so the result can
                // overwrite the output without a select.
                _mm_storeu_ps(out + k, result);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(done + i), _mm_set1_epi8(1));
        }
        for (; i + 4 <= count; i += 4)
        {
            const __m128 setMask = LaneMask(set + i);
            // When the source sets none of the four, output and flags are left alone and the loads
            // are saved.
            if (_mm_movemask_ps(setMask) == 0)
                continue;
            const __m128 current = _mm_loadu_ps(out + i);
            // Chooses the base per lane: the output where an earlier layer has written, the
            // default elsewhere. Stale values in unwritten lanes are loaded but masked out, unless
            // the source leaves the lane unset, in which case they are stored back as they were.
            const __m128 base = Select(LaneMask(done + i), current, _mm_loadu_ps(fallback + i));
            const __m128 src = _mm_loadu_ps(from + i);
            __m128 result = src;
            if constexpr (kMode == BlendMode::kAdditive)
                result = _mm_add_ps(_mm_mul_ps(src, w), base);
            else if constexpr (kMode == BlendMode::kInterpolate)
                result = _mm_add_ps(_mm_mul_ps(keep, base), _mm_mul_ps(w, src));
            // Lanes the source does not set get back the value just loaded, bit for bit, even
            // though the store covers all four.
            _mm_storeu_ps(out + i, Select(setMask, result, current));
            // Flags are updated after LaneMask has read them for the base. Lanes outside the
            // source keep their old flag, so their output still counts as unwritten if it did
            // before.
            for (uint32_t k = i; k < i + 4; ++k)
                done[k] = set[k] != 0 ? 1 : done[k];
        }
        // At most three entries are left here, too few for a load of four lanes to stay inside the
        // arrays.
        for (; i < count; ++i)
        {
            if (set[i] == 0)
                continue;
            out[i] = BlendFloat<kMode>(done[i] != 0 ? out[i] : fallback[i], from[i], weight);
            done[i] = 1;
        }
    }

    void BlendFloatGroup(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written)
    {
        // The defaults take part in the limit because any entry may need its fallback. Entries
        // past the end of the defaults are not blended, even if they have already been written.
        const uint32_t count = Least(source.m_FloatCount, sourceMask.m_FloatCount, defaults.m_FloatCount, output.m_FloatCount, written.m_FloatCount);
        const float* from = source.m_FloatValues.Get();
        const float* fallback = defaults.m_FloatValues.Get();
        const uint8_t* set = sourceMask.m_FloatValues.Get();
        float* out = output.m_FloatValues.Get();
        uint8_t* done = written.m_FloatValues.Get();
        switch (ModeOf(weight, additive))
        {
        case BlendMode::kAdditive: BlendFloatLoop<BlendMode::kAdditive>(fallback, from, set, weight, out, done, count); break;
        case BlendMode::kInterpolate: BlendFloatLoop<BlendMode::kInterpolate>(fallback, from, set, weight, out, done, count); break;
        case BlendMode::kCopy: BlendFloatLoop<BlendMode::kCopy>(fallback, from, set, weight, out, done, count); break;
        }
    }

    // Reference subtraction and difference addition.

    template<VectorKind kKind>
    inline __m128 SubtractReference(__m128 value, __m128 reference)
    {
        if constexpr (kKind == VectorKind::kRotation)
            return QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(reference), value));
        else
            return SelectXYZ(_mm_sub_ps(value, reference), value);
    }

    // Applies the weighted step from b to a on top of out. In the linear kind out = 1, a = 5, b =
    // 3 at weight 0.5 gives 1 + 2 * 0.5 = 2, with w of out untouched.
    template<VectorKind kKind>
    inline __m128 AddDifference(__m128 out, __m128 a, __m128 b, __m128 w)
    {
        if constexpr (kKind == VectorKind::kRotation)
        {
            // The step is expressed relative to b, which is why it is multiplied on the right of
            // out below. Swapping either product would apply the rotation in another frame.
            const __m128 d = QuaternionMultiply(QuaternionConjugate(b), a);
            // Scaling x, y, z while keeping w shrinks the rotation, and normalising restores unit
            // length. It is the same approximation that additive blending uses, not an exact
            // fraction of the angle.
            const __m128 r = QuaternionNormalize(SelectXYZ(_mm_mul_ps(d, w), d));
            return QuaternionNormalize(QuaternionMultiply(out, r));
        }
        else
            return SelectXYZ(_mm_add_ps(out, _mm_mul_ps(_mm_sub_ps(a, b), w)), out);
    }

    // Works in place: running it twice subtracts the reference twice. Entries with a clear mask
    // byte keep their absolute value.
    template<VectorKind kKind>
    void SubtractReferenceVectors(const float4* reference, const uint8_t* mask, float4* values, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (mask[i] != 0)
                Store(SubtractReference<kKind>(Load(values[i]), Load(reference[i])), values[i]);
        }
    }

    // The mask selects entries and is not changed. There is no fallback to defaults, so output
    // must already hold a valid pose for the selected entries.
    template<VectorKind kKind>
    void AddDifferenceVectors(const float4* a, const float4* b, const uint8_t* mask, float4* output, uint32_t count, float weight)
    {
        const __m128 w = _mm_set1_ps(weight);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (mask[i] != 0)
                Store(AddDifference<kKind>(Load(output[i]), Load(a[i]), Load(b[i]), w), output[i]);
        }
    }

    void SubtractReferenceFloatGroup(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        const uint32_t count = Least(values.m_FloatCount, mask.m_FloatCount, reference.m_FloatCount);
        const float* from = reference.m_FloatValues.Get();
        const uint8_t* set = mask.m_FloatValues.Get();
        float* out = values.m_FloatValues.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            // As with the vectors, the result replaces the value in the same array, and unmasked
            // entries stay absolute.
            if (set[i] != 0)
                out[i] -= from[i];
        }
    }

    void AddDifferenceFloatGroup(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float weight)
    {
        const uint32_t count = Least(output.m_FloatCount, mask.m_FloatCount, a.m_FloatCount, b.m_FloatCount);
        const float* first = a.m_FloatValues.Get();
        const float* second = b.m_FloatValues.Get();
        const uint8_t* set = mask.m_FloatValues.Get();
        float* out = output.m_FloatValues.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            // Adds the weighted step: first 7, second 4 and weight 0.5 raise the output by 1.5.
            // When both inputs are equal the output does not move.
            if (set[i] != 0)
                out[i] += (first[i] - second[i]) * weight;
        }
    }

    // The three TQS indices by group.
    struct TQSIndices
    {
        // Ordered position, quaternion, scale, matching the group numbers. A negative entry makes
        // the forms skip that group.
        int32_t index[3];
    };

    // The entries of a group a form visits: all count of them, or the one a TQS index names.
    struct GroupRange
    {
        // Offset to add to each of the group's pointers; meaningful just when RangeOf has returned
        // true.
        uint32_t first;
        uint32_t count;
    };
    // Lets the whole-array and the TQS forms share the same loops. A null indices means the entire
    // group, otherwise one element. It returns false when there is nothing to visit, and the
    // caller must then not use the range.
    inline bool RangeOf(const TQSIndices* indices, int group, uint32_t count, GroupRange& range)
    {
        if (indices == nullptr)
        {
            range = GroupRange{0, count};
            return count != 0;
        }
        const int32_t i = indices->index[group];
        // An index of -1 becomes a huge offset here, but Visits then returns false and the offset
        // goes unused.
        range = GroupRange{uint32_t(i), 1};
        return Visits(i, count);
    }

    // Feeds each group to its kernel. The pointers are moved forward by the range's start, so the
    // kernels can count from 0: for index 7 all five pointers advance by 7 and the count is 1.
    void AccumulateVectorGroups(const TQSIndices* indices, const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight)
    {
        const VectorGroups from = VectorsOf(source);
        const MaskVectorGroups set = VectorsOf(sourceMask);
        const VectorGroups out = VectorsOf(output);
        const MaskVectorGroups done = VectorsOf(written);
        const WeightVectorGroups sum = VectorsOf(weights);
        for (int group = 0; group < 3; ++group)
        {
            GroupRange r;
            // RangeOf runs before any pointer is moved, so an index beyond the shortest array ends
            // here. The arrays must be aligned with each other, as one index addresses all of
            // them.
            if (RangeOf(indices, group, Least(out.counts[group], from.counts[group], set.counts[group], done.counts[group], sum.counts[group]), r))
                AccumulateVectorGroup(group, from.values[group] + r.first, set.bytes[group] + r.first, out.values[group] + r.first, done.bytes[group] + r.first, sum.weights[group] + r.first, r.count, weight);
        }
    }

    void CompleteVectorGroups(const TQSIndices* indices, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
    {
        const MaskVectorGroups set = VectorsOf(mask);
        const WeightVectorGroups sum = VectorsOf(weights);
        const VectorGroups out = VectorsOf(output);
        // Missing defaults become empty groups, so the loop below needs no special case for them.
        const VectorGroups from = defaults != nullptr ? VectorsOf(*defaults) : VectorGroups{{nullptr, nullptr, nullptr}, {0, 0, 0}};
        for (int group = 0; group < 3; ++group)
        {
            GroupRange r;
            if (!RangeOf(indices, group, Least(out.counts[group], set.counts[group], sum.counts[group]), r))
                continue;
            // Defaults of their own count: entries past them are normalised but not completed.
            const uint32_t defaultCount = from.counts[group] > r.first ? from.counts[group] - r.first : 0;
            // The defaults left after the offset are counted from the same start: 10 defaults and
            // index 7 leave 3, while index 12 leaves none. In the latter case null is passed, and
            // the kernel just normalises a rotation and leaves a linear value alone.
            CompleteVectorGroup(group, defaultCount != 0 ? from.values[group] + r.first : nullptr, defaultCount, set.bytes[group] + r.first, sum.weights[group] + r.first, out.values[group] + r.first, r.count);
        }
    }

    // Blends one layer into the three vector groups. In contrast to completion, the defaults limit
    // the count here, because an unwritten entry has to have one to start from.
    void BlendVectorGroups(const TQSIndices* indices, const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written)
    {
        const VectorGroups fallback = VectorsOf(defaults);
        const VectorGroups from = VectorsOf(source);
        const MaskVectorGroups set = VectorsOf(sourceMask);
        const VectorGroups out = VectorsOf(output);
        const MaskVectorGroups done = VectorsOf(written);
        for (int group = 0; group < 3; ++group)
        {
            GroupRange r;
            // A TQS call arrives with a count of 1, too short for a block of 16, so it goes
            // straight to the tail loop, which checks the flags per entry.
            if (RangeOf(indices, group, Least(from.counts[group], set.counts[group], fallback.counts[group], out.counts[group], done.counts[group]), r))
                BlendVectorGroup(group, fallback.values[group] + r.first, from.values[group] + r.first, set.bytes[group] + r.first, weight, additive, out.values[group] + r.first, done.bytes[group] + r.first, r.count);
        }
    }
}

// Call it once per source with the same output, written and weights. Clear written before the
// first source, and run the default completion after the last one, since rotations stay
// unnormalised until then.
void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight)
{
    AccumulateVectorGroups(nullptr, source, sourceMask, output, written, weights, weight);
    AccumulateFloatGroup(source, sourceMask, output, written, weights, weight);
    // Ints have no kernel for single elements, so they are accumulated by this whole-array form
    // alone.
    const uint32_t ints = Least(output.m_IntCount, source.m_IntCount, sourceMask.m_IntCount, written.m_IntCount, weights.m_IntCount);
    AccumulateInts(source.m_IntValues.Get(), sourceMask.m_IntValues.Get(), output.m_IntValues.Get(), written.m_IntValues.Get(), weights.m_IntValues.Get(), ints, weight);
}

// Leaves the vector groups and ints alone, so it can be combined with the TQS form for selected
// transforms without adding a float source twice.
void ValueArrayAccumulateFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight)
{
    AccumulateFloatGroup(source, sourceMask, output, written, weights, weight);
}

// Each index is checked against its own group, so a transform without a scale, say, can pass -1
// there and still accumulate the other two.
void ValueArrayAccumulateTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float weight)
{
    const TQSIndices indices{{positionIndex, quaternionIndex, scaleIndex}};
    AccumulateVectorGroups(&indices, source, sourceMask, output, written, weights, weight);
}

// Finishes a series of accumulate calls. It is not repeatable: weights is not raised to 1, so a
// second run would add the defaults' share again. Ints are left as they are, since the winning
// value needs no filling up.
void ValueArrayAccumulateDefault(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
{
    CompleteVectorGroups(nullptr, defaults, mask, weights, output);
    CompleteFloats(defaults, mask, weights, output);
}

void ValueArrayAccumulateDefaultFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
{
    CompleteFloats(defaults, mask, weights, output);
}

// Each rotation it visits is normalised even when defaults is null, so the call is still needed
// when there is nothing to fill up.
void ValueArrayAccumulateDefaultTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output)
{
    const TQSIndices indices{{positionIndex, quaternionIndex, scaleIndex}};
    CompleteVectorGroups(&indices, defaults, mask, weights, output);
}

// Blends one layer over the result so far. Calls build on each other through output and written:
// the first layer to reach an entry starts from the default, later ones from what is there.
// Rotations that were interpolated or added leave normalised, so no completion step follows.
void ValueArrayBlend(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written)
{
    BlendVectorGroups(nullptr, defaults, source, sourceMask, weight, additive, output, written);
    BlendFloatGroup(defaults, source, sourceMask, weight, additive, output, written);
    // Ints switch at half weight; below it the entry counts as unwritten again.
    const uint32_t ints = Least(source.m_IntCount, sourceMask.m_IntCount, defaults.m_IntCount, output.m_IntCount, written.m_IntCount);
    // The additive flag plays no part for ints: they are replaced or kept, not summed.
    const int32_t* fromInts = source.m_IntValues.Get();
    const int32_t* fallbackInts = defaults.m_IntValues.Get();
    const uint8_t* setInts = sourceMask.m_IntValues.Get();
    int32_t* outInts = output.m_IntValues.Get();
    uint8_t* doneInts = written.m_IntValues.Get();
    // A weight of exactly 0.5 takes the other branch, and so does one that is not a number,
    // although the other groups treat that as a full copy.
    if (weight > 0.5f)
    {
        for (uint32_t i = 0; i < ints; ++i)
        {
            if (setInts[i] == 0)
                continue;
            outInts[i] = fromInts[i];
            doneInts[i] = 1;
        }
    }
    else
    {
        for (uint32_t i = 0; i < ints; ++i)
        {
            if (setInts[i] == 0)
                continue;
            // The flag is read before the next line clears it. If a layer at 0.8 wrote 5, a layer
            // at 0.3 keeps the 5 but clears the flag, and another one at 0.3 then puts the default
            // there.
            outInts[i] = doneInts[i] != 0 ? outInts[i] : fallbackInts[i];
            doneInts[i] = 0;
        }
    }
}

void ValueArrayBlendFloats(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written)
{
    BlendFloatGroup(defaults, source, sourceMask, weight, additive, output, written);
}

// The caller picks the elements, but sourceMask still decides: an indexed entry the source does
// not set is left as it was.
void ValueArrayBlendTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask, float weight, bool additive, ValueArray& output, ValueArrayMask& written)
{
    const TQSIndices indices{{positionIndex, quaternionIndex, scaleIndex}};
    BlendVectorGroups(&indices, defaults, source, sourceMask, weight, additive, output, written);
}

// Converts absolute values to offsets in place, in the form an additive ValueArrayBlend expects.
// At weight 1, over a base equal to the reference, that blend gives the original rotation back up
// to its sign and rounding. Ints are not changed.
void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    const VectorGroups from = VectorsOf(reference);
    const MaskVectorGroups set = VectorsOf(mask);
    const VectorGroups out = VectorsOf(values);
    for (int group = 0; group < 3; ++group)
    {
        // The reference limits the count as well, so values past its end stay absolute even if
        // their mask byte is set.
        const uint32_t count = Least(out.counts[group], set.counts[group], from.counts[group]);
        if (KindOfGroup(group) == VectorKind::kRotation)
            SubtractReferenceVectors<VectorKind::kRotation>(from.values[group], set.bytes[group], out.values[group], count);
        else
            SubtractReferenceVectors<VectorKind::kLinear>(from.values[group], set.bytes[group], out.values[group], count);
    }
    SubtractReferenceFloatGroup(reference, mask, values);
}

void ValueArraySubtractReferenceFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
{
    SubtractReferenceFloatGroup(reference, mask, values);
}

// Takes the reference from a single transform instead of an array. No mask is consulted: each
// index in range is changed, so the caller decides by passing -1 for a part to leave out.
void ValueArraySubtractReferenceTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& reference, ValueArray& values)
{
    if (Visits(positionIndex, values.m_PositionCount))
    {
        float4& value = values.m_PositionValues[positionIndex];
        Store(SubtractReference<VectorKind::kLinear>(Load(value), Load(reference.t)), value);
    }
    if (Visits(quaternionIndex, values.m_QuaternionCount))
    {
        float4& value = values.m_QuaternionValues[quaternionIndex];
        Store(SubtractReference<VectorKind::kRotation>(Load(value), Load(reference.q)), value);
    }
    if (Visits(scaleIndex, values.m_ScaleCount))
    {
        float4& value = values.m_ScaleValues[scaleIndex];
        Store(SubtractReference<VectorKind::kLinear>(Load(value), Load(reference.s)), value);
    }
}

// Moves output by the weighted change from b to a. The order of the two matters: swapping them
// reverses the motion. Ints are not touched, and output has to be filled beforehand, as its
// current values are the starting point.
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float weight)
{
    const VectorGroups first = VectorsOf(a);
    const VectorGroups second = VectorsOf(b);
    const MaskVectorGroups set = VectorsOf(mask);
    const VectorGroups out = VectorsOf(output);
    for (int group = 0; group < 3; ++group)
    {
        const uint32_t count = Least(out.counts[group], set.counts[group], first.counts[group], second.counts[group]);
        if (KindOfGroup(group) == VectorKind::kRotation)
            AddDifferenceVectors<VectorKind::kRotation>(first.values[group], second.values[group], set.bytes[group], out.values[group], count, weight);
        else
            AddDifferenceVectors<VectorKind::kLinear>(first.values[group], second.values[group], set.bytes[group], out.values[group], count, weight);
    }
    AddDifferenceFloatGroup(a, b, mask, output, weight);
}

void ValueArrayAddDifferenceFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float weight)
{
    AddDifferenceFloatGroup(a, b, mask, output, weight);
}

// Like the TQS subtraction it has no mask and relies on the indices alone. Both transforms serve
// the three parts, so one index per part is enough.
void ValueArrayAddDifferenceTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& a, const xform& b, ValueArray& output, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    if (Visits(positionIndex, output.m_PositionCount))
    {
        float4& value = output.m_PositionValues[positionIndex];
        Store(AddDifference<VectorKind::kLinear>(Load(value), Load(a.t), Load(b.t), w), value);
    }
    if (Visits(quaternionIndex, output.m_QuaternionCount))
    {
        float4& value = output.m_QuaternionValues[quaternionIndex];
        Store(AddDifference<VectorKind::kRotation>(Load(value), Load(a.q), Load(b.q), w), value);
    }
    if (Visits(scaleIndex, output.m_ScaleCount))
    {
        float4& value = output.m_ScaleValues[scaleIndex];
        Store(AddDifference<VectorKind::kLinear>(Load(value), Load(a.s), Load(b.s), w), value);
    }
}

// Copies whole elements, w included, and neither reads nor updates a mask. A caller that tracks
// written entries has to copy or set the flags separately.
void ValueArrayCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source, ValueArray& destination)
{
    const TQSIndices indices{{positionIndex, quaternionIndex, scaleIndex}};
    const VectorGroups from = VectorsOf(source);
    const VectorGroups to = VectorsOf(destination);
    for (int group = 0; group < 3; ++group)
    {
        const int32_t i = indices.index[group];
        // The index must be valid on both sides; otherwise that group is skipped and the
        // destination keeps its element.
        if (Visits(i, Least(from.counts[group], to.counts[group])))
            to.values[group][i] = from.values[group][i];
    }
}

namespace
{
    // Serves the three public mask calls below. With a null source the constant goes into the
    // indexed bytes; with a source its bytes are copied and value is ignored.
    void SetMaskTQS(const TQSIndices& indices, ValueArrayMask& mask, const ValueArrayMask* source, uint8_t value)
    {
        const MaskVectorGroups to = VectorsOf(mask);
        for (int group = 0; group < 3; ++group)
        {
            const int32_t i = indices.index[group];
            if (source == nullptr)
            {
                // Checked per group, so one index out of range does not stop the other two from
                // being set.
                if (Visits(i, to.counts[group]))
                    to.bytes[group][i] = value;
                continue;
            }
            const MaskVectorGroups from = VectorsOf(*source);
            // Copies the byte as it is, without reducing it to 0 or 1; the kernels treat any
            // non-zero byte as set.
            if (Visits(i, Least(to.counts[group], from.counts[group])))
                to.bytes[group][i] = from.bytes[group][i];
        }
    }
}

// Makes the three entries count as unwritten, so the next accumulation restarts their sums and the
// next blend starts from their defaults.
void ValueArrayMaskClearTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask)
{
    SetMaskTQS(TQSIndices{{positionIndex, quaternionIndex, scaleIndex}}, mask, nullptr, 0);
}

// Marking an entry as written by hand means its output is used as a base from then on, so the
// output should hold a valid value first.
void ValueArrayMaskSetTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask, uint8_t value)
{
    SetMaskTQS(TQSIndices{{positionIndex, quaternionIndex, scaleIndex}}, mask, nullptr, value);
}

void ValueArrayMaskCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArrayMask& source, ValueArrayMask& destination)
{
    // The 0 at the end is a placeholder: with a source given, SetMaskTQS does not look at it.
    SetMaskTQS(TQSIndices{{positionIndex, quaternionIndex, scaleIndex}}, destination, &source, 0);
}
