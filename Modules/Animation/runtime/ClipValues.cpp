// Clip curve values to controller values, Euler conversion, and a clip's start, stop and
// reference values.
#include "Modules/Animation/runtime/ClipValues.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <cstring>

namespace
{
    // The two factors multiply to 1/360, so AxisRotation turns degrees into turns without a
    // division; its extra 0.5 makes that degrees / 720 for the half angle.
    constexpr float kDegreesToRadians = 0.017453292f;
    constexpr float kRadiansToTurns = 0.15915494f;
    // Compared with the squared length, so a quaternion shorter than about 1e-15 counts as having
    // no direction.
    constexpr float kQuaternionLengthFloor = 1e-30f;

    // Truncation rounds a negative fraction up towards zero, so the result is lowered by one when
    // it lies above the value: -0.25 truncates to 0 and becomes -1.
    float Floor(float value)
    {
        const float whole = TruncateToWhole(value);
        return whole > value ? whole - 1.0f : whole;
    }

    // sin(2 pi x) of a turn, by the odd polynomial on the turn reduced to [-1/4, 1/4].
    float SineOfTurn(float turn)
    {
        // Removes whole turns, which leaves x from -1/2 up to but not including 1/2. The branches
        // then mirror the outer quarters inwards, because sin(180 - a) equals sin(a): turn 0.4
        // (144 degrees) becomes 0.1 (36 degrees), which has the same sine.
        float x = turn - Floor(turn + 0.5f);
        if (x > 0.25f)
            x = 0.5f - x;
        else if (x < -0.25f)
            x = -0.5f - x;
        const float x2 = x * x;
        // With x factored out and the rest in powers of x squared, the result changes sign exactly
        // with x. The first coefficient is 2 pi, the slope of the sine at zero.
        return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
    }

    // The rotation by an angle in degrees about one axis (0 x, 1 y, 2 z).
    __m128 AxisRotation(float degrees, int axis)
    {
        // A quaternion holds the sine and cosine of half the angle, here as a fraction of a turn.
        // For 90 degrees this is 0.125, so the axis component and w both come out near 0.7071. For
        // 360 degrees w is about -1, which is still no rotation.
        const float halfTurn = degrees * kDegreesToRadians * 0.5f * kRadiansToTurns;
        // The cosine is the sine a quarter turn further on, so one polynomial serves both. The
        // components are in x, y, z, w order.
        float components[4] = {0.0f, 0.0f, 0.0f, SineOfTurn(halfTurn + 0.25f)};
        components[axis] = SineOfTurn(halfTurn);
        return _mm_loadu_ps(components);
    }

    // Whether a value's whole run of curves lies inside the buffer: index 6 with width 4 needs 10
    // curves and is absent from 9. A negative index means unbound.
    bool CurvesPresent(int32_t index, uint32_t width, uint32_t curveCount)
    {
        // The sign test must come first: -1 converted to uint64_t and added to a width of 3 wraps
        // round to 2 and would pass. The 64-bit sum keeps a large index from wrapping in the same
        // way.
        return index >= 0 && uint64_t(index) + width <= curveCount;
    }

    // The first curve bound to value i. A null index array leaves the whole group unbound. The
    // length of the array isn't known here, so it must have an entry for each i passed in.
    int32_t BindingAt(const int16_t* indices, uint32_t i)
    {
        return indices != nullptr ? indices[i] : -1;
    }

    // A byte of a mask group; 0 beyond it.
    uint8_t MaskByte(const OffsetPtr<uint8_t>& bytes, uint32_t count, uint32_t i)
    {
        return i < count && !bytes.IsNull() ? bytes[i] : 0;
    }

    // A write beyond the group, or to a group without bytes, is dropped. The value itself may
    // still have been stored, so a mask shorter than its values loses marks, not values.
    void SetMaskByte(OffsetPtr<uint8_t>& bytes, uint32_t count, uint32_t i, uint8_t value)
    {
        if (i < count && !bytes.IsNull())
            bytes[i] = value;
    }

    // Takes three neighbouring curves and sets w to 0. The caller must have checked a width of 3
    // with CurvesPresent.
    float4 ReadVector(const float* curves, int32_t index)
    {
        return float4{curves[index], curves[index + 1], curves[index + 2], 0.0f};
    }

    // Reads four neighbouring curves and scales them to unit length, since separately sampled
    // components need not form a unit quaternion. Curves 0, 0, 3, 4 give 0, 0, 0.6, 0.8.
    float4 ReadRotation(const float* curves, int32_t index)
    {
        const float4 q{curves[index], curves[index + 1], curves[index + 2], curves[index + 3]};
        const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // Written as a negated "greater than" so that a NaN length also takes this branch and
        // yields the identity, along with zero and tiny lengths.
        if (!(lengthSquared > kQuaternionLengthFloor))
            return float4{0.0f, 0.0f, 0.0f, 1.0f};
        const float length = __builtin_sqrtf(lengthSquared);
        return float4{q.x / length, q.y / length, q.z / length, q.w / length};
    }

    // Without an order array every Euler value uses ZXY. The stored number isn't checked here;
    // EulerToQuaternion treats an unknown one as ZXY too.
    int16_t RotationOrderAt(const ClipValueBinding& binding, uint32_t i)
    {
        return binding.m_RotationOrder != nullptr ? binding.m_RotationOrder[i] : int16_t(kOrderZXY);
    }

    // The table entry at byte offset (value truncated to an unsigned integer) x stride; a NaN or
    // negative value reads entry 0 and an offset past the table reads its last entry.
    bool ReadObjectReference(const ClipValueBinding& binding, int32_t stride, float value, int32_t& result)
    {
        // With no table the result stays untouched, and the caller falls back to the default value
        // instead of storing a reference.
        if (binding.m_PPtrCurveMapping == nullptr || binding.m_PPtrCurveMappingCount == 0)
            return false;
        uint64_t index = 0;
        // NaN fails this comparison and keeps index 0. Values from 2^32 upwards, infinity
        // included, are capped before the conversion, which is undefined for a float outside the
        // integer's range.
        if (value > 0.0f)
            index = value < 4294967296.0f ? uint64_t(value) : uint64_t(UINT32_MAX);
        // A zero or negative stride means tightly packed four-byte entries.
        const uint64_t entryStride = stride > 0 ? uint64_t(stride) : sizeof(int32_t);
        // The byte offset of the last entry. With 5 entries it is 16: at stride 8 a value of 2.7
        // gives index 2 and offset 16, while a value of 3 gives 24 and is pulled back to 16.
        const uint64_t last = (uint64_t(binding.m_PPtrCurveMappingCount) - 1) * sizeof(int32_t);
        // Cannot overflow: an index below 2^32 times a stride below 2^31 stays under 2^63.
        uint64_t offset = index * entryStride;
        if (offset > last)
            offset = last;
        // The copy goes through bytes because a stride that isn't a multiple of four can give an
        // offset that is unaligned for an int32_t.
        memcpy(&result, reinterpret_cast<const uint8_t*>(binding.m_PPtrCurveMapping) + offset, sizeof(int32_t));
        return true;
    }

    // The sampled curves of one clip. Buffer sets the count to 0 for a null pointer, so a
    // CurvesPresent test against the count also covers missing curves.
    struct CurveBuffer
    {
        const float* values;
        uint32_t count;
    };

    // One group of four-float values (positions or scales).
    void VectorFromCurves(uint32_t i, const int16_t* indices, const CurveBuffer& curves, const OffsetPtr<float4>& defaults, uint32_t defaultCount,
        OffsetPtr<float4>& values, OffsetPtr<uint8_t>& mask, uint32_t maskCount, uint8_t defaultMaskByte)
    {
        // Three outcomes: bound curves win and mark the mask 1; otherwise the default is copied
        // and marked with defaultMaskByte; with neither, value and mask both keep what they held.
        // The caller has already checked that i lies inside values.
        const int32_t index = BindingAt(indices, i);
        if (CurvesPresent(index, 3, curves.count))
        {
            values[i] = ReadVector(curves.values, index);
            SetMaskByte(mask, maskCount, i, 1);
        }
        else if (i < defaultCount && !defaults.IsNull())
        {
            values[i] = defaults[i];
            SetMaskByte(mask, maskCount, i, defaultMaskByte);
        }
    }

    void RotationFromCurves(uint32_t i, const ClipValueBinding& binding, const CurveBuffer& curves, const ValueArray& defaults, ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte)
    {
        // A quaternion binding takes precedence over an Euler one. Euler curves are considered
        // when the quaternion index is negative; a quaternion index that points beyond the curves
        // goes to the default even if Euler curves are present.
        const int32_t quaternion = BindingAt(binding.m_QuaternionIndex, i);
        const int32_t euler = BindingAt(binding.m_EulerIndex, i);
        if (CurvesPresent(quaternion, 4, curves.count))
        {
            values.m_QuaternionValues[i] = ReadRotation(curves.values, quaternion);
            SetMaskByte(mask.m_QuaternionValues, mask.m_QuaternionCount, i, 1);
        }
        else if (quaternion < 0 && CurvesPresent(euler, 3, curves.count))
        {
            values.m_QuaternionValues[i] = EulerToQuaternion(curves.values[euler], curves.values[euler + 1], curves.values[euler + 2], RotationOrderAt(binding, i));
            SetMaskByte(mask.m_QuaternionValues, mask.m_QuaternionCount, i, 1);
        }
        else if (i < defaults.m_QuaternionCount && !defaults.m_QuaternionValues.IsNull())
        {
            values.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
            SetMaskByte(mask.m_QuaternionValues, mask.m_QuaternionCount, i, defaultMaskByte);
        }
    }

    void FloatFromCurves(uint32_t i, const ClipValueBinding& binding, const CurveBuffer& curves, const ValueArray& defaults, ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte)
    {
        const int32_t index = BindingAt(binding.m_FloatIndex, i);
        if (CurvesPresent(index, 1, curves.count))
        {
            // Copies the four bytes as they are, so even a NaN arrives with its bits unchanged.
            memcpy(&values.m_FloatValues[i], &curves.values[index], sizeof(float));
            SetMaskByte(mask.m_FloatValues, mask.m_FloatCount, i, 1);
        }
        else if (i < defaults.m_FloatCount && !defaults.m_FloatValues.IsNull())
        {
            values.m_FloatValues[i] = defaults.m_FloatValues[i];
            SetMaskByte(mask.m_FloatValues, mask.m_FloatCount, i, defaultMaskByte);
        }
    }

    // Without an input mask nothing is skipped. With one, an entry beyond its count reads as 0 and
    // is skipped: a mask of 2 floats lets through values 0 and 1 and no later ones. The member
    // pointers choose the group, so one test serves them all.
    bool Skipped(const ValueArrayMask* inputMask, const OffsetPtr<uint8_t> ValueArrayMask::*group, uint32_t ValueArrayMask::*count, uint32_t i)
    {
        return inputMask != nullptr && MaskByte(inputMask->*group, inputMask->*count, i) == 0;
    }

    // The float pass shared by the full conversion and the floats-only one, so both treat masks
    // and defaults alike. A skipped float keeps its value and its mask byte.
    void FloatsFromCurves(const ValueArray& defaults, const CurveBuffer& curves, const ClipValueBinding& binding, ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte, const ValueArrayMask* inputMask)
    {
        if (values.m_FloatValues.IsNull())
            return;
        for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        {
            if (!Skipped(inputMask, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_FloatCount, i))
                FloatFromCurves(i, binding, curves, defaults, values, mask, defaultMaskByte);
        }
    }

    CurveBuffer Buffer(const float* curves, uint32_t curveCount)
    {
        return CurveBuffer{curves, curves != nullptr ? curveCount : 0};
    }

    // A view of a clip's per-curve start and stop values and its optional reference pose, indexed
    // by curve like a sampled buffer. It holds plain pointers into the constant, which must
    // outlive it.
    struct Deltas
    {
        const ValueDelta* start;
        uint32_t count;
        const float* reference;
        uint32_t referenceCount;

        // The initialisers run in the order the members are declared, and each count tests the
        // pointer before it. Reordering the members would make a count read a pointer that isn't
        // set yet.
        explicit Deltas(const ClipMuscleConstant& constant)
            : start(constant.m_ValueArrayDelta.Get()), count(start != nullptr ? constant.m_ValueArrayDeltaCount : 0),
              reference(constant.m_ValueArrayReferencePose.Get()), referenceCount(reference != nullptr ? constant.m_ValueArrayReferencePoseCount : 0)
        {
        }
        bool Present(int32_t index, uint32_t width) const { return CurvesPresent(index, width, count); }
        // The reference values when the clip has a reference pose that holds them.
        bool HasReference(int32_t index, uint32_t width) const { return referenceCount != 0 && CurvesPresent(index, width, referenceCount); }
        float4 Start(int32_t k, uint32_t width) const { return Gather(k, width, false); }
        float4 Stop(int32_t k, uint32_t width) const { return Gather(k, width, true); }
        float4 Reference(int32_t k, uint32_t width) const
        {
            // The fallback covers the value as a whole, so reference and start components never
            // mix. With 5 reference values, a position at curves 3 to 5 doesn't fit and takes its
            // start for all three. The caller must have checked Present for that read.
            if (!HasReference(k, width))
                return Start(k, width);
            float4 result;
            float* out = &result.x;
            for (uint32_t c = 0; c < width; ++c)
                out[c] = reference[k + c];
            return result;
        }
        // Collects neighbouring curves into one vector, writing through a pointer to x and so
        // relying on the four floats of float4 lying in a row. There is no range check here;
        // Present comes first.
        float4 Gather(int32_t k, uint32_t width, bool stop) const
        {
            float4 result;
            float* out = &result.x;
            for (uint32_t c = 0; c < width; ++c)
                out[c] = stop ? start[k + c].m_Stop : start[k + c].m_Start;
            return result;
        }
    };

    struct StartStopVectors
    {
        float4 start;
        float4 stop;
        float4 reference;
    };

    // Returns false and leaves out untouched when the curves aren't in the delta table, so callers
    // must test the result before using it.
    bool VectorStartStop(const Deltas& deltas, int32_t index, StartStopVectors& out)
    {
        if (!deltas.Present(index, 3))
            return false;
        out = StartStopVectors{deltas.Start(index, 3), deltas.Stop(index, 3), deltas.Reference(index, 3)};
        return true;
    }

    // Follows the precedence of RotationFromCurves, so a clip's end values come from the same
    // curves as its sampled rotation. Quaternion components are taken as stored, without the
    // scaling that ReadRotation does.
    bool RotationStartStop(const Deltas& deltas, const ClipValueBinding& binding, uint32_t i, StartStopVectors& out)
    {
        const int32_t quaternion = BindingAt(binding.m_QuaternionIndex, i);
        if (deltas.Present(quaternion, 4))
        {
            out = StartStopVectors{deltas.Start(quaternion, 4), deltas.Stop(quaternion, 4), deltas.Reference(quaternion, 4)};
            return true;
        }
        const int32_t euler = BindingAt(binding.m_EulerIndex, i);
        // An out-of-range quaternion binding fails here rather than trying the Euler curves.
        if (quaternion >= 0 || !deltas.Present(euler, 3))
            return false;
        const int16_t order = RotationOrderAt(binding, i);
        const float4 start = deltas.Start(euler, 3);
        const float4 stop = deltas.Stop(euler, 3);
        // The choice between reference and start is made on the angles, before conversion; without
        // a reference pose the reference rotation equals the start rotation.
        const float4 reference = deltas.Reference(euler, 3);
        out = StartStopVectors{EulerToQuaternion(start.x, start.y, start.z, order), EulerToQuaternion(stop.x, stop.y, stop.z, order),
            EulerToQuaternion(reference.x, reference.y, reference.z, order)};
        return true;
    }

    // Checks each destination on its own, so start, stop and reference arrays may differ in size
    // or lack a group; what doesn't fit is dropped.
    void StoreVector(ValueArray& values, OffsetPtr<float4> ValueArray::*group, uint32_t ValueArray::*count, uint32_t i, const float4& value)
    {
        if (i < values.*count && !(values.*group).IsNull())
            (values.*group)[i] = value;
    }

    // Here the mask is an input that selects floats, and its count bounds the loop. Floats that
    // are masked out or unbound leave all three outputs as they were.
    void FloatStartStop(const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
    {
        const Deltas deltas(constant);
        ValueArray* outputs[3] = {&start, &stop, &reference};
        for (uint32_t i = 0; i < mask.m_FloatCount; ++i)
        {
            const int32_t index = BindingAt(binding.m_FloatIndex, i);
            if (MaskByte(mask.m_FloatValues, mask.m_FloatCount, i) == 0 || !deltas.Present(index, 1))
                continue;
            // A start of 0.5 and a stop of 1.5 without a reference pose store 0.5, 1.5 and 0.5.
            const float values[3] = {deltas.start[index].m_Start, deltas.start[index].m_Stop, deltas.HasReference(index, 1) ? deltas.reference[index] : deltas.start[index].m_Start};
            for (int o = 0; o < 3; ++o)
            {
                if (i < outputs[o]->m_FloatCount && !outputs[o]->m_FloatValues.IsNull())
                    outputs[o]->m_FloatValues[i] = values[o];
            }
        }
    }
}

// Angles are in degrees. Each axis gets its own quaternion and the order decides how they are
// multiplied; with a single non-zero angle the order makes no difference: (90, 0, 0) gives about
// (0.7071, 0, 0, 0.7071) in all six.
float4 EulerToQuaternion(float x, float y, float z, int32_t order)
{
    const __m128 rx = AxisRotation(x, 0);
    const __m128 ry = AxisRotation(y, 1);
    const __m128 rz = AxisRotation(z, 2);
    // The first rotation of the order is applied first, so it stands last in the product.
    __m128 first = rz, second = rx, third = ry;
    // ZXY has no case of its own: it is the initial assignment, which unknown order numbers also
    // keep.
    switch (order)
    {
    case kOrderXYZ: first = rx; second = ry; third = rz; break;
    case kOrderXZY: first = rx; second = rz; third = ry; break;
    case kOrderYZX: first = ry; second = rz; third = rx; break;
    case kOrderYXZ: first = ry; second = rx; third = rz; break;
    case kOrderZYX: first = rz; second = ry; third = rx; break;
    default: break;
    }
    return ToFloat4(QuaternionMultiply(QuaternionMultiply(third, second), first));
}

// Fills a controller's values group by group from one clip's curves. The mask is an output that
// records where values came from: with defaultMaskByte 0, a written value marked 1 came from a
// curve and one marked 0 from the defaults. Null curves send all values to the defaults. Each
// non-null index array in the binding must cover its group's count.
void ValuesFromClipCurves(const ValueArray& defaults, const float* curves, uint32_t curveCount, const ClipValueBinding& binding, int32_t objectReferenceStride,
    ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte, const ValueArrayMask* inputMask)
{
    const CurveBuffer buffer = Buffer(curves, curveCount);
    if (!values.m_PositionValues.IsNull())
    {
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        {
            if (!Skipped(inputMask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount, i))
                VectorFromCurves(i, binding.m_PositionIndex, buffer, defaults.m_PositionValues, defaults.m_PositionCount, values.m_PositionValues, mask.m_PositionValues, mask.m_PositionCount, defaultMaskByte);
        }
    }
    if (!values.m_QuaternionValues.IsNull())
    {
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
        {
            if (!Skipped(inputMask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount, i))
                RotationFromCurves(i, binding, buffer, defaults, values, mask, defaultMaskByte);
        }
    }
    if (!values.m_ScaleValues.IsNull())
    {
        for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
        {
            if (!Skipped(inputMask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount, i))
                VectorFromCurves(i, binding.m_ScaleIndex, buffer, defaults.m_ScaleValues, defaults.m_ScaleCount, values.m_ScaleValues, mask.m_ScaleValues, mask.m_ScaleCount, defaultMaskByte);
        }
    }
    FloatsFromCurves(defaults, buffer, binding, values, mask, defaultMaskByte, inputMask);
    // This return ends the whole function, so the ints have to stay the last group.
    if (values.m_IntValues.IsNull())
        return;
    // Ints are written whatever the input mask says.
    for (uint32_t i = 0; i < values.m_IntCount; ++i)
    {
        const int32_t index = BindingAt(binding.m_IntIndex, i);
        int32_t result = 0;
        bool fromCurve = false;
        if (CurvesPresent(index, 1, buffer.count))
        {
            // The flag is looked up by value index, not by curve index.
            const bool objectReference = binding.m_IntIsPPtrCurve != nullptr && binding.m_IntIsPPtrCurve[i] != 0;
            // A failed lookup leaves fromCurve false, so a missing table gives the default just as
            // an unbound int does.
            if (objectReference)
                fromCurve = ReadObjectReference(binding, objectReferenceStride, buffer.values[index], result);
            else
            {
                result = TruncateToInt(buffer.values[index]);
                fromCurve = true;
            }
        }
        if (fromCurve)
        {
            values.m_IntValues[i] = result;
            SetMaskByte(mask.m_IntValues, mask.m_IntCount, i, 1);
        }
        else if (i < defaults.m_IntCount && !defaults.m_IntValues.IsNull())
        {
            values.m_IntValues[i] = defaults.m_IntValues[i];
            SetMaskByte(mask.m_IntValues, mask.m_IntCount, i, defaultMaskByte);
        }
    }
}

void FloatValuesFromClipCurves(const ValueArray& defaults, const float* curves, uint32_t curveCount, const ClipValueBinding& binding,
    ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte, const ValueArrayMask* inputMask)
{
    FloatsFromCurves(defaults, Buffer(curves, curveCount), binding, values, mask, defaultMaskByte, inputMask);
}

// The indices name entries of the value arrays, not curves; the binding leads from them to the
// curves. A negative or out-of-range index skips that part alone. There is no input mask here.
void TransformValuesFromClipCurves(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults, const float* curves, uint32_t curveCount,
    const ClipValueBinding& binding, ValueArray& values, ValueArrayMask& mask, uint8_t defaultMaskByte)
{
    const CurveBuffer buffer = Buffer(curves, curveCount);
    // The sign is tested before the conversion to unsigned, as in the two checks below.
    if (positionIndex >= 0 && uint32_t(positionIndex) < values.m_PositionCount && !values.m_PositionValues.IsNull())
        VectorFromCurves(uint32_t(positionIndex), binding.m_PositionIndex, buffer, defaults.m_PositionValues, defaults.m_PositionCount, values.m_PositionValues, mask.m_PositionValues, mask.m_PositionCount, defaultMaskByte);
    if (rotationIndex >= 0 && uint32_t(rotationIndex) < values.m_QuaternionCount && !values.m_QuaternionValues.IsNull())
        RotationFromCurves(uint32_t(rotationIndex), binding, buffer, defaults, values, mask, defaultMaskByte);
    if (scaleIndex >= 0 && uint32_t(scaleIndex) < values.m_ScaleCount && !values.m_ScaleValues.IsNull())
        VectorFromCurves(uint32_t(scaleIndex), binding.m_ScaleIndex, buffer, defaults.m_ScaleValues, defaults.m_ScaleCount, values.m_ScaleValues, mask.m_ScaleValues, mask.m_ScaleCount, defaultMaskByte);
}

// The mask chooses which values to fetch. A non-zero byte isn't enough: a value marked through
// defaultMaskByte may have no curves, and then the outputs keep their contents.
void ClipStartStopValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const Deltas deltas(constant);
    ValueArray* outputs[3] = {&start, &stop, &reference};
    // Sends one result to the same group and index of all three outputs, each with its own bounds
    // check.
    auto store = [&](OffsetPtr<float4> ValueArray::*group, uint32_t ValueArray::*count, uint32_t i, const StartStopVectors& value) {
        StoreVector(*outputs[0], group, count, i, value.start);
        StoreVector(*outputs[1], group, count, i, value.stop);
        StoreVector(*outputs[2], group, count, i, value.reference);
    };
    // Shared by the three loops. It is filled when the lookup succeeds, and the && in each loop
    // keeps a failed lookup from storing the previous entry's result.
    StartStopVectors value;
    for (uint32_t i = 0; i < mask.m_PositionCount; ++i)
    {
        if (MaskByte(mask.m_PositionValues, mask.m_PositionCount, i) != 0 && VectorStartStop(deltas, BindingAt(binding.m_PositionIndex, i), value))
            store(&ValueArray::m_PositionValues, &ValueArray::m_PositionCount, i, value);
    }
    for (uint32_t i = 0; i < mask.m_QuaternionCount; ++i)
    {
        if (MaskByte(mask.m_QuaternionValues, mask.m_QuaternionCount, i) != 0 && RotationStartStop(deltas, binding, i, value))
            store(&ValueArray::m_QuaternionValues, &ValueArray::m_QuaternionCount, i, value);
    }
    for (uint32_t i = 0; i < mask.m_ScaleCount; ++i)
    {
        if (MaskByte(mask.m_ScaleValues, mask.m_ScaleCount, i) != 0 && VectorStartStop(deltas, BindingAt(binding.m_ScaleIndex, i), value))
            store(&ValueArray::m_ScaleValues, &ValueArray::m_ScaleCount, i, value);
    }
    FloatStartStop(constant, binding, mask, start, stop, reference);
}

void ClipStartStopFloatValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    FloatStartStop(constant, binding, mask, start, stop, reference);
}

// Unlike the array versions, this writes all three transforms in full. A part whose index is
// negative, masked out or unbound gets zero position, identity rotation or unit scale, so a
// rotationIndex of -1 still gives a usable transform.
void ClipStartStopTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& constant, const ClipValueBinding& binding,
    const ValueArrayMask& mask, xform& start, xform& stop, xform& reference)
{
    const Deltas deltas(constant);
    StartStopVectors value;
    StartStopVectors position{float4{}, float4{}, float4{}};
    // The lookup fills value, and position is replaced on success alone, so the zero default
    // survives any failed test. The index sign is checked before the unsigned conversions.
    if (positionIndex >= 0 && MaskByte(mask.m_PositionValues, mask.m_PositionCount, uint32_t(positionIndex)) != 0 && VectorStartStop(deltas, BindingAt(binding.m_PositionIndex, uint32_t(positionIndex)), value))
        position = value;
    const float4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    StartStopVectors rotation{identity, identity, identity};
    if (rotationIndex >= 0 && MaskByte(mask.m_QuaternionValues, mask.m_QuaternionCount, uint32_t(rotationIndex)) != 0 && RotationStartStop(deltas, binding, uint32_t(rotationIndex), value))
        rotation = value;
    const float4 unit{1.0f, 1.0f, 1.0f, 1.0f};
    StartStopVectors scale{unit, unit, unit};
    if (scaleIndex >= 0 && MaskByte(mask.m_ScaleValues, mask.m_ScaleCount, uint32_t(scaleIndex)) != 0 && VectorStartStop(deltas, BindingAt(binding.m_ScaleIndex, uint32_t(scaleIndex)), value))
        scale = value;
    // Builds each transform from the parts of one moment. The float3 members are given four
    // components here, so w is passed along with x, y and z.
    auto assemble = [](const float4& t, const float4& q, const float4& s) {
        xform result;
        result.t = float3{t.x, t.y, t.z, t.w};
        result.q = q;
        result.s = float3{s.x, s.y, s.z, s.w};
        return result;
    };
    start = assemble(position.start, rotation.start, scale.start);
    stop = assemble(position.stop, rotation.stop, scale.stop);
    reference = assemble(position.reference, rotation.reference, scale.reference);
}
