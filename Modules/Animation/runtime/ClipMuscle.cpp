// Clip muscle constant and input: creation, curve-group queries, clip time and transform readers.
#include "Modules/Animation/runtime/ClipMuscle.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <new>

namespace
{
    // The range is half open, so callers pass the first channel of the next group as the end.
    // Whatever is not -1 counts as bound here, without comparing the curve number with the clip's
    // curve count.
    bool AnyBound(const ClipMuscleConstant& constant, uint32_t first, uint32_t end)
    {
        for (uint32_t channel = first; channel < end; ++channel)
        {
            if (constant.m_IndexArray[channel] != -1)
                return true;
        }
        return false;
    }

    // The curve of a channel below the limit, or -1.
    int32_t BoundCurve(const ClipMuscleConstant& constant, uint32_t channel, uint32_t limit)
    {
        // The base channel comes from the caller, so base plus offset can run past the array. Goal
        // 27, for example, would start at 14 + 189 = 203; such channels read as unbound.
        if (channel >= kClipChannelCount)
            return -1;
        const int32_t curve = constant.m_IndexArray[channel];
        // The sign is tested before the cast because uint32_t(-1) is the largest value. A limit of
        // 0 leaves no curve below it, which is how missing value arrays fall back to the defaults.
        return curve >= 0 && uint32_t(curve) < limit ? curve : -1;
    }

    // The limit must not exceed the number of elements that read can reach, since read is called
    // with curve numbers below it and does no check of its own.
    template<class Read>
    xform ReadTransform(const ClipMuscleConstant& constant, uint32_t baseChannel, uint32_t limit, Read read)
    {
        // These defaults form an identity transform, so a partly bound group still works: with
        // only T.x bound, the other positions stay 0 and the rotation has w = 1.
        float channels[kClipTransformChannelCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        for (uint32_t i = 0; i < kClipTransformChannelCount; ++i)
        {
            const int32_t curve = BoundCurve(constant, baseChannel + i, limit);
            if (curve != -1)
                channels[i] = read(uint32_t(curve));
        }
        xform result;
        result.t = float3{channels[0], channels[1], channels[2], 0.0f};
        // The four components come from separate curves, so nothing keeps their length at 1 until
        // they are normalised together.
        result.q = QuaternionNormalize(float4{channels[3], channels[4], channels[5], channels[6]});
        return result;
    }

    // A null delta array turns the count into 0, so the lambda is not reached and the result is
    // the identity transform.
    xform DeltaTransform(const ClipMuscleConstant& constant, uint32_t baseChannel, bool stop)
    {
        const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
        const uint32_t count = deltas != nullptr ? constant.m_ValueArrayDeltaCount : 0;
        return ReadTransform(constant, baseChannel, count, [&](uint32_t curve) { return stop ? deltas[curve].m_Stop : deltas[curve].m_Start; });
    }
}

ClipMuscleConstant::ClipMuscleConstant()
{
    // 0 is a valid curve number, so unbound needs -1. The array has no initialiser in the struct
    // and would otherwise hold indeterminate values.
    for (int32_t& index : m_IndexArray)
        index = -1;
}

// Null is returned when the record itself cannot be allocated. If the delta array is too large or
// its allocation fails, the constant is still returned with a delta count of 0.
ClipMuscleConstant* CreateClipMuscleConstant(const Clip* clip, AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
    if (record == nullptr)
        return nullptr;
    ClipMuscleConstant* constant = new (record) ClipMuscleConstant();
    constant->m_DeltaPose.Reset();
    // The cast is needed because m_Clip holds a non-const pointer. The clip is not owned and must
    // outlive the constant; it is set first because GetClipCurveCount reads it from there.
    constant->m_Clip.Set(const_cast<Clip*>(clip));
    const uint32_t curves = GetClipCurveCount(*constant);
    // The product is formed in 64 bits so that it cannot wrap. At 8 bytes per delta, 536870911
    // curves pass and 536870912 do not.
    if (curves != 0 && uint64_t(curves) * sizeof(ValueDelta) <= UINT32_MAX)
    {
        ValueDelta* deltas = static_cast<ValueDelta*>(allocator.Allocate(size_t(curves) * sizeof(ValueDelta), alignof(ValueDelta)));
        if (deltas != nullptr)
        {
            for (uint32_t i = 0; i < curves; ++i)
                new (&deltas[i]) ValueDelta();
            // Pointer and count are set together, after the elements are constructed, so a
            // non-zero count implies a readable array.
            constant->m_ValueArrayDelta.Set(deltas);
            constant->m_ValueArrayDeltaCount = curves;
        }
    }
    return constant;
}

// The arrays go before the record because their pointers are stored inside it. The allocator has
// to be the one that supplied all of them.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArrayReferencePose.IsNull())
        allocator.Deallocate(constant->m_ValueArrayReferencePose.Get());
    if (!constant->m_ValueArrayDelta.IsNull())
        allocator.Deallocate(constant->m_ValueArrayDelta.Get());
    allocator.Deallocate(constant);
}

ClipMuscleInput* CreateClipMuscleInput(const ClipMuscleConstant&, AnimationAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(ClipMuscleInput), alignof(ClipMuscleInput));
    return record == nullptr ? nullptr : new (record) ClipMuscleInput();
}

void DestroyClipMuscleInput(ClipMuscleInput* input, AnimationAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    // Creation sizes the delta array with this count and GetXAt uses it as the limit for value
    // arrays, so both agree on the valid curve numbers.
    const Clip* clip = constant.m_Clip.Get();
    return clip != nullptr ? GetTotalCurveCount(*clip) : 0;
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    // One bound channel among 0 to 6 is enough; the transform need not be complete.
    return AnyBound(constant, kClipMotionChannel, kClipRootChannel);
}

bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return AnyBound(constant, kClipRootChannel, kClipGoalChannel);
}

bool HasHumanCurves(const ClipMuscleConstant& constant)
{
    // Covers channels 14 to 199, so the goals count as human curves as well as everything after
    // them.
    return AnyBound(constant, kClipGoalChannel, kClipChannelCount);
}

// Looping over the range 0 to 2 with time 1.25 and offset 0.5 gives a sum of 1.75: one cycle,
// fraction 0.75, clip time 1.5. Without looping the offset is ignored, and the same call clamps to
// 1 and returns 2.
float ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop, float speed, float* effectiveNormalizedTime, float* cycles, bool wrapNegative)
{
    const float sum = normalizedTime + cycleOffset;
    const float whole = TruncateToWhole(sum);
    const float fraction = sum - whole;
    // The comparisons let a NaN through, as the clamp of the reference does.
    const float clamped = normalizedTime < 0.0f ? 0.0f : (normalizedTime > 1.0f ? 1.0f : normalizedTime);
    float u = clamped;
    float c = 0.0f;
    if (loop)
    {
        // A sum of -0.25 leaves the fraction -0.25, which becomes 0.75. The 1 is added whatever
        // the sign of the sum, so the caller decides when it applies.
        u = wrapNegative ? fraction + 1.0f : fraction;
        c = whole;
    }
    // Testing the sign bit makes a speed of -0.0 play backwards too, which a comparison with zero
    // would miss. The flip follows wrapping and clamping, so the cycle count is unaffected.
    if (SignBitSet(speed))
        u = 1.0f - u;
    if (effectiveNormalizedTime != nullptr)
        *effectiveNormalizedTime = u;
    if (cycles != nullptr)
        *cycles = c;
    return startTime + (stopTime - startTime) * u;
}

xform GetXAt(const ClipMuscleConstant& constant, const float* values, uint32_t baseChannel)
{
    // values has no length of its own, so it must hold one float for each curve of the clip; null
    // makes the limit 0 and yields the identity.
    const uint32_t limit = values != nullptr ? GetClipCurveCount(constant) : 0;
    return ReadTransform(constant, baseChannel, limit, [&](uint32_t curve) { return values[curve]; });
}

xform GetMotionX(const ClipMuscleConstant& constant, const float* values)
{
    return GetXAt(constant, values, kClipMotionChannel);
}

xform GetRootX(const ClipMuscleConstant& constant, const float* values)
{
    return GetXAt(constant, values, kClipRootChannel);
}

xform GetGoalX(const ClipMuscleConstant& constant, const float* values, uint32_t goal)
{
    // Goal 0 starts at channel 14, goal 1 at 21 and goal 3 at 35. A larger goal is not rejected
    // here and reads the channels that follow.
    return GetXAt(constant, values, kClipGoalChannel + kClipTransformChannelCount * goal);
}

xform GetStartXAt(const ClipMuscleConstant& constant, uint32_t baseChannel)
{
    // Until the deltas are filled by InitClipMuscleDeltaValues they are all zero, so a bound Q.w
    // reads 0 here and not its default of 1.
    return DeltaTransform(constant, baseChannel, false);
}

xform GetStopXAt(const ClipMuscleConstant& constant, uint32_t baseChannel)
{
    return DeltaTransform(constant, baseChannel, true);
}

xform GetMotionStartX(const ClipMuscleConstant& constant)
{
    return GetStartXAt(constant, kClipMotionChannel);
}

xform GetMotionStopX(const ClipMuscleConstant& constant)
{
    return GetStopXAt(constant, kClipMotionChannel);
}

xform GetRootStartX(const ClipMuscleConstant& constant)
{
    return GetStartXAt(constant, kClipRootChannel);
}

xform GetRootStopX(const ClipMuscleConstant& constant)
{
    return GetStopXAt(constant, kClipRootChannel);
}
