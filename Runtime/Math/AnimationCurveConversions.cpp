// Curve form conversions used by clip loading, sub-clip extraction and the scripting curve API.
#include "Runtime/Math/AnimationCurveConversions.h"

#include <cmath>

namespace
{
    // Wrap modes travel through their scripting numbers, so an unknown stored mode arrives clamped.
    template<typename From, typename To>
    void CopyWrapModes(const From& from, To& to)
    {
        to.SetPreWrapMode(from.GetPreWrapMode());
        to.SetPostWrapMode(from.GetPostWrapMode());
    }

    // Key i of each output comes from key i of the input, so all the component curves share the
    // same key times. Whatever the outputs held before is replaced.
    template<typename T, int kComponents>
    void SplitCurve(const AnimationCurveTpl<T>& in, AnimationCurve* out[kComponents])
    {
        const int count = in.GetKeyCount();
        for (int c = 0; c < kComponents; ++c)
        {
            AnimationCurve& curve = *out[c];
            // The resized keys hold no defined data, so the loop below has to write each one in
            // full before the curve is used.
            curve.ResizeUninitialized(count);
            for (int i = 0; i < count; ++i)
            {
                const KeyframeTpl<T>& key = in.GetKey(i);
                curve.GetKey(i) = Keyframe(key.time, key.value[c], key.inSlope[c], key.outSlope[c]);
            }
            CopyWrapModes(in, curve);
            // The order is stored directly on each part, so merging the parts again can recover it
            // from component 0.
            curve.m_RotationOrder = in.m_RotationOrder;
            curve.InvalidateCache();
        }
    }

    // An absolute distance, not one scaled to the time. Near 0.5 a key at 0.500001 counts as the
    // same key; above 32 neighbouring floats lie about 0.0000038 apart, so only equal times match.
    const float kMergeTimeTolerance = 0.000002f;

    // Value and slopes of F at time, as one key.
    Keyframe SampleForMerge(const AnimationCurve& in, float time, int& hint)
    {
        const int count = in.GetKeyCount();
        // A curve with no keys or without a finite range contributes zero with zero slopes.
        if (count == 0 || !in.IsRangeFinite())
            return Keyframe(time, 0.0f);
        // A single key means a constant, so its stored slopes are dropped and the sample has zero
        // slopes.
        if (count == 1)
            return Keyframe(time, in.GetKey(0).value);
        // Needs at least two keys, since segment + 1 is read below. The hint lives in the caller
        // and carries the last segment over to the next key.
        int segment = in.FindSegmentIndexHinted(hint, time);
        const Keyframe& left = in.GetKey(segment);
        const Keyframe& right = in.GetKey(segment + 1);
        // Close to a key the whole key is returned, so different in and out slopes both survive.
        // Its time may be slightly off the requested one, which does no harm because the caller
        // copies only value and slopes.
        if (std::fabs(time - left.time) <= kMergeTimeTolerance)
            return left;
        if (std::fabs(time - right.time) <= kMergeTimeTolerance)
            return right;
        return SplitSegmentAtTime(left, right, time);
    }

    // Writes one component and leaves the others as they are. Callers merge component 0 first,
    // since wrap modes come from that component alone; defaults matters only while the output is
    // empty.
    template<typename T, int kComponents>
    void MergeIntoCurve(const AnimationCurve& in, int component, AnimationCurveTpl<T>& out, const T& defaults)
    {
        typedef KeyframeTpl<T> Key;
        if (component < 0 || component >= kComponents)
            return;
        if (component == 0)
            CopyWrapModes(in, out);

        // An empty output adopts the input's keys as they are. The components not yet merged hold
        // defaults with zero slopes until their own merge overwrites them.
        if (out.GetKeyCount() == 0)
        {
            const int count = in.GetKeyCount();
            out.ResizeUninitialized(count);
            for (int i = 0; i < count; ++i)
            {
                const Keyframe& source = in.GetKey(i);
                Key key(source.time, defaults);
                key.value[component] = source.value;
                key.inSlope[component] = source.inSlope;
                key.outSlope[component] = source.outSlope;
                out.GetKey(i) = key;
            }
            out.m_RotationOrder = in.m_RotationOrder;
            out.InvalidateCache();
            return;
        }

        // Give the output a key at every time of the input, on the output's own shape.
        int hint = 0;
        for (int i = 0; i < in.GetKeyCount(); ++i)
        {
            const float time = in.GetKey(i).time;
            if (out.GetKeyCount() > 1 && out.IsRangeFinite())
            {
                int segment = out.FindSegmentIndexHinted(hint, time);
                const Key& left = out.GetKey(segment);
                const Key& right = out.GetKey(segment + 1);
                // An output key this close already serves the input time; adding another would
                // leave two nearly coincident keys.
                if (std::fabs(time - left.time) <= kMergeTimeTolerance || std::fabs(time - right.time) <= kMergeTimeTolerance)
                    continue;
                // The split is a separate value because left and right refer into the array that
                // AddKey changes; neither may be used after the call.
                Key split = SplitSegmentAtTime(left, right, time);
                out.AddKey(split);
            }
            else
            {
                // With one key or a range that isn't finite there is no segment to split, so the
                // new key repeats key 0 at the input's time.
                Key copy = out.GetKey(0);
                copy.time = time;
                out.AddKey(copy);
            }
        }

        // A second pass visits all output keys, old and new, once the key set is complete. It
        // needs its own hint because this one indexes the input's segments, not the output's.
        int inputHint = 0;
        for (int i = 0; i < out.GetKeyCount(); ++i)
        {
            Key& key = out.GetKey(i);
            Keyframe sample = SampleForMerge(in, key.time, inputHint);
            key.value[component] = sample.value;
            key.inSlope[component] = sample.inSlope;
            key.outSlope[component] = sample.outSlope;
        }
        out.InvalidateCache();
    }

    // Maps an angle into [-180, 180): 190 becomes 370 - 360 - 180 = -170, and 180 itself becomes
    // -180.
    float WrapDegrees(float angle)
    {
        return (angle + 180.0f) - 360.0f * std::floor((angle + 180.0f) / 360.0f) - 180.0f;
    }

    Vector3f EulerDegrees(const Quaternionf& q, RotationOrder order)
    {
        // Callers also pass a key value plus a slope step, which isn't of unit length, so it is
        // normalised before conversion.
        return QuaternionToEuler(NormalizeSafe(q), order) * kCurveDegreesPerRadian;
    }

    Quaternionf EulerDegreesToQuaternion(float x, float y, float z, int order)
    {
        return EulerToQuaternion(Vector3f(x, y, z) * kCurveRadiansPerDegree, static_cast<RotationOrder>(order));
    }
}

void SplitQuaternionCurve(const AnimationCurveQuaternionf& in, AnimationCurve* out[4])
{
    SplitCurve<Quaternionf, 4>(in, out);
}

void SplitVector3Curve(const AnimationCurveVector3f& in, AnimationCurve* out[3])
{
    SplitCurve<Vector3f, 3>(in, out);
}

void MergeIntoVector3Curve(const AnimationCurve& in, int component, AnimationCurveVector3f& out, const Vector3f& defaults)
{
    MergeIntoCurve<Vector3f, 3>(in, component, out, defaults);
}

void MergeIntoQuaternionCurve(const AnimationCurve& in, int component, AnimationCurveQuaternionf& out, const Quaternionf& defaults)
{
    MergeIntoCurve<Quaternionf, 4>(in, component, out, defaults);
}

// Keys convert one by one at unchanged times. Slopes have no direct Euler equivalent, so each is
// measured: step a third of the interval along the quaternion slope, convert, and divide the
// change in degrees by that third.
void QuaternionCurveToEulerCurves(const AnimationCurveQuaternionf& in, AnimationCurve* out[3])
{
    const int count = in.GetKeyCount();
    const RotationOrder order = static_cast<RotationOrder>(in.m_RotationOrder);
    for (int c = 0; c < 3; ++c)
        out[c]->ResizeUninitialized(count);

    for (int i = 0; i < count; ++i)
    {
        const KeyframeTpl<Quaternionf>& key = in.GetKey(i);
        const Vector3f euler = EulerDegrees(key.value, order);
        if (count < 2)
        {
            // A single key has no neighbour to measure its slopes over.
            for (int c = 0; c < 3; ++c)
                out[c]->GetKey(i) = Keyframe(key.time, euler[c]);
            continue;
        }
        // The first key has no interval before it and the last none after it, so each borrows the
        // one it has.
        const float dtIn = i == 0 ? in.GetKey(1).time - in.GetKey(0).time : key.time - in.GetKey(i - 1).time;
        const float dtOut = i == count - 1 ? key.time - in.GetKey(i - 1).time : in.GetKey(i + 1).time - key.time;
        // The in slope is also stepped forwards in time, so its sign comes out the same way as the
        // out slope's.
        const Vector3f eulerIn = EulerDegrees(key.value + key.inSlope * (dtIn / 3.0f), order);
        const Vector3f eulerOut = EulerDegrees(key.value + key.outSlope * (dtOut / 3.0f), order);
        for (int c = 0; c < 3; ++c)
        {
            // Wrapping keeps a step across the half turn short: from 179 to -179 the raw
            // difference is -358, which becomes 2.
            float inSlope = WrapDegrees(eulerIn[c] - euler[c]) * 3.0f / dtIn;
            float outSlope = WrapDegrees(eulerOut[c] - euler[c]) * 3.0f / dtOut;
            out[c]->GetKey(i) = Keyframe(key.time, euler[c], inSlope, outSlope);
        }
    }

    for (int c = 0; c < 3; ++c)
    {
        CopyWrapModes(in, *out[c]);
        out[c]->InvalidateCache();
    }
}

Quaternionf EvaluateEulerCurvesAsQuaternion(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, float time)
{
    // Angles are in degrees, and x alone supplies the rotation order; the orders stored on y and z
    // are ignored.
    return EulerDegreesToQuaternion(x.Evaluate(time), y.Evaluate(time), z.Evaluate(time), x.m_RotationOrder);
}

void EulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, AnimationCurveQuaternionf& out)
{
    typedef KeyframeTpl<Quaternionf> Key;
    // The output holds exactly the keys of the three inputs, whatever it held before.
    out.RemoveKeys(out.GetKeys().begin(), out.GetKeys().end());

    const Quaternionf zero(0.0f, 0.0f, 0.0f, 0.0f);
    AnimationCurve* inputs[3] = {&x, &y, &z};
    // Collects the key times of all three curves with placeholder values. The zero slopes given
    // here remain on the first key's in side and the last key's out side.
    for (AnimationCurve* input : inputs)
        for (int i = 0; i < input->GetKeyCount(); ++i)
            out.AddKey(Key(input->GetKey(i).time, zero));

    const int count = out.GetKeyCount();
    // All values must be in place before the slope loop, which reads both ends of each segment.
    for (int i = 0; i < count; ++i)
    {
        Key& key = out.GetKey(i);
        key.value = EvaluateEulerCurvesAsQuaternion(x, y, z, key.time);
    }

    for (int i = 0; i + 1 < count; ++i)
    {
        Key& left = out.GetKey(i);
        Key& right = out.GetKey(i + 1);
        const float ta = left.time, tb = right.time;
        // Slopes are differences over a thousandth of the segment: for keys at 0 and 2 the sample
        // lies at 0.002 and the scale is 500. Neighbouring keys need different times, or this
        // divides by zero.
        const float scale = 1000.0f / (tb - ta);
        Quaternionf qa = EvaluateEulerCurvesAsQuaternion(x, y, z, 0.999f * ta + 0.001f * tb);
        left.outSlope = (qa - left.value) * scale;
        Quaternionf qb = EvaluateEulerCurvesAsQuaternion(x, y, z, 0.001f * ta + 0.999f * tb);
        right.inSlope = (right.value - qb) * scale;
    }

    CopyWrapModes(x, out);
    out.InvalidateCache();
    // Comes last because it works on finished keys, comparing their values and negating slopes
    // along with them.
    out.EnsureContinuity();
}

void EnsureQuaternionComponentCurvesContinuity(AnimationCurve* curves[4])
{
    const int count = curves[0]->GetKeyCount();
    if (count == 0)
        return;
    for (int c = 1; c < 4; ++c)
        if (curves[c]->GetKeyCount() != count)
            return;
    // All checks come before the first write, so a refused set of curves stays untouched.
    for (int c = 0; c < 4; ++c)
        if (!curves[c]->IsRangeFinite())
            return;

    auto valueAt = [curves](int i) {
        return Quaternionf(curves[0]->GetKey(i).value, curves[1]->GetKey(i).value, curves[2]->GetKey(i).value, curves[3]->GetKey(i).value);
    };
    // Starting from the last key lines the first one up with the end of the curve. After that each
    // key is compared with its predecessor as already corrected.
    Quaternionf reference = valueAt(count - 1);
    for (int i = 0; i < count; ++i)
    {
        Quaternionf value = valueAt(i);
        if (Dot(reference, value) < 0.0f)
        {
            // q and -q are the same rotation, but interpolating between opposite signs takes the
            // long way round. Slopes can stay unnegated here because the next loop overwrites them
            // all.
            value = -value;
            for (int c = 0; c < 4; ++c)
                curves[c]->GetKey(i).value = value[c];
        }
        reference = value;
    }

    for (int c = 0; c < 4; ++c)
    {
        AnimationCurve& curve = *curves[c];
        for (int i = 0; i < count; ++i)
        {
            float slope = 0.0f;
            auto segment = [&curve](int a, int b) {
                const Keyframe& ka = curve.GetKey(a);
                const Keyframe& kb = curve.GetKey(b);
                float dt = kb.time - ka.time;
                // Keys at almost the same time give a flat slope instead of a huge quotient.
                return std::fabs(dt) > 0.00001f ? (kb.value - ka.value) / dt : 0.0f;
            };
            if (count >= 2)
            {
                // End keys take the slope of their one segment, inner keys the mean of both:
                // values 0, 0.6, 1 at times 0, 1, 2 give 0.6, 0.5 and 0.4. A lone key keeps 0.
                if (i == 0)
                    slope = segment(0, 1);
                else if (i == count - 1)
                    slope = segment(count - 2, count - 1);
                else
                    slope = 0.5f * segment(i - 1, i) + 0.5f * segment(i, i + 1);
            }
            curve.GetKey(i).inSlope = slope;
            curve.GetKey(i).outSlope = slope;
        }
        curve.InvalidateCache();
    }
}
