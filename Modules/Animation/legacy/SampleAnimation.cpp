// One-shot clip sampling and the curve range copy.
#include "Modules/Animation/legacy/SampleAnimation.h"

#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/legacy/AnimationState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <utility>

namespace
{
// Null until SetAnimatorSampleClipFunction installs a function. SampleAnimation tests it before
// each call, so null leaves the binder path as the only way to pose the object.
AnimatorSampleClipFunction s_AnimatorSampleClip = nullptr;

constexpr float kDegreesToRadians = 0.017453294f;

template<class Curve>
bool IsUsable(const Curve& curve)
{
    // A curve without keys has no range to ask for and nothing to evaluate, so it is turned away
    // before GetRange.
    if (curve.GetKeyCount() == 0)
        return false;
    float first = 0, last = 0;
    curve.GetRange(first, last);
    // A NaN or infinite end makes the whole curve unusable, and SampleAnimation then leaves its
    // target untouched.
    return std::isfinite(first) && std::isfinite(last);
}

// Divides by the length, so (0, 0, 0, 2) becomes (0, 0, 0, 1). Below 0.00001 the division would
// blow up or give NaN, so the identity rotation is returned instead.
Quaternionf NormalisedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 0.00001f)
        return Quaternionf(0, 0, 0, 1);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Resolves a curve path below root to the Transform it drives, or null when the binder finds none.
// Callers skip the curve on null.
Transform* BoundTransform(AnimationBinder& binder, const char* path, const char* attribute, Transform& root)
{
    CurveID key;
    key.path = path;
    key.type = &kTypeRecordTransform;
    key.attribute = attribute;
    // The hash is computed last, once path, type and attribute are filled in.
    key.ComputeTransformHash();
    AnimationBoundCurve bound{};
    if (!binder.BindCurve(key, bound, root))
        return nullptr;
    // The cast relies on the key having asked for the Transform type above.
    return static_cast<Transform*>(bound.curve.targetObject);
}

// Appends, per source record, the keys between start and end moved to start at 0, clamped at
// both ends; a record whose range holds nothing is left out.
template<class Records>
void CopyRange(const Records& from, Records& to, float start, float end, float sampleRate, bool addLoopFrame)
{
    // The loop appends to one list while walking the other, so from and to must be different
    // lists.
    for (const auto& record : from)
    {
        // Copying the whole record keeps its path and other binding fields; only the curve is then
        // replaced by the extracted range.
        typename Records::value_type fresh = record;
        if (!record.curve.ExtractRange(fresh.curve, start, end))
            continue;
        fresh.curve.SetPostWrapMode(1);
        fresh.curve.SetPreWrapMode(1);
        fresh.curve.SetRotationOrder(record.curve.GetRotationOrder());
        // The closing key lands one sample after the range: for 1 to 3 at 30 samples per second it
        // sits at 2 + 1/30, about 2.033. The rate must not be zero.
        if (addLoopFrame)
            fresh.curve.AddLoopKey((end - start) + 1.0f / sampleRate);
        to.push_back(fresh);
    }
}
}

void SetAnimatorSampleClipFunction(AnimatorSampleClipFunction function)
{
    s_AnimatorSampleClip = function;
}

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode)
{
    float start = 0, stop = 0;
    clip.GetRange(start, stop);
    // Only the curve evaluation below uses the wrapped time; the Animator function receives the
    // time as the caller gave it.
    const float t = WrapTime(time, start, stop, wrapMode);
    Transform* root = gameObject.GetTransform();
    if (root == nullptr)
        return;
    // The Animator's own sampling needs no legacy binder.
    if (s_AnimatorSampleClip != nullptr && gameObject.GetComponentOfType(&kTypeRecordAnimator) != nullptr && s_AnimatorSampleClip(gameObject, clip, time))
        return;
    AnimationBinder* binder = GetAnimationBinder();
    if (binder == nullptr)
        return;
    if (!clip.IsLegacy())
        ErrorStringObject(kNonLegacySampleMessage, gameObject.GetInstanceID());

    // The NoQueue setters write each target without queuing changes, which is left to the one
    // QueueChanges call on the root at the end.
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        if (IsUsable(curve.curve))
            if (Transform* target = BoundTransform(*binder, curve.path.c_str(), "m_LocalRotation", *root))
                target->SetLocalRotationNoQueue(NormalisedOrIdentity(curve.curve.EvaluateWithoutCache(t)), 0);
    // Euler curves write the same local rotation as quaternion curves, so where both drive one
    // path the Euler value, written second, stands. Keys are in degrees: 90 becomes about 1.571
    // radians before conversion.
    for (Vector3Curve& curve : clip.GetEulerCurves())
        if (IsUsable(curve.curve))
            if (Transform* target = BoundTransform(*binder, curve.path.c_str(), "m_LocalRotation", *root))
                target->SetLocalRotationNoQueue(
                    EulerToQuaternion(curve.curve.EvaluateWithoutCache(t) * kDegreesToRadians, RotationOrder(curve.curve.GetRotationOrder())), 0);
    for (Vector3Curve& curve : clip.GetPositionCurves())
        if (IsUsable(curve.curve))
            if (Transform* target = BoundTransform(*binder, curve.path.c_str(), "m_LocalPosition", *root))
                target->SetLocalPositionNoQueue(curve.curve.EvaluateWithoutCache(t), 0);
    for (Vector3Curve& curve : clip.GetScaleCurves())
        if (IsUsable(curve.curve))
            if (Transform* target = BoundTransform(*binder, curve.path.c_str(), "m_LocalScale", *root))
                target->SetLocalScaleNoQueue(curve.curve.EvaluateWithoutCache(t), 0);
    // Float curves may drive other types than Transform, so type, attribute and script come from
    // the record and the value goes through the generic binding.
    for (FloatCurve& curve : clip.GetFloatCurves())
    {
        if (!IsUsable(curve.curve))
            continue;
        CurveID key;
        key.path = curve.path.c_str();
        key.type = curve.classID;
        key.attribute = curve.attribute.c_str();
        key.script = curve.script.IsNull() ? nullptr : curve.script.Get();
        key.ComputeTransformHash();
        AnimationBoundCurve bound{};
        if (!binder->BindCurve(key, bound, *root))
            continue;
        SetBoundCurveFloatValue(bound, curve.curve.EvaluateClamp(t));
        // The notification follows the write, so whoever handles it finds the new value in place.
        NotifyBoundCurveWritten(bound);
    }
    root->QueueChanges();
}

void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, float start, float end, bool addLoopFrame)
{
    // Bounds given backwards are accepted: 3 and 1 become 1 and 3, which keeps end - start from
    // being negative in CopyRange.
    if (start > end)
        std::swap(start, end);
    const float rate = source.GetSampleRate();
    CopyRange(source.GetRotationCurves(), destination.GetRotationCurves(), start, end, rate, addLoopFrame);
    if (addLoopFrame)
        for (QuaternionCurve& record : destination.GetRotationCurves())
        {
            // The closing key copies the first one: keep it on the hemisphere of the key before.
            const int count = record.curve.GetKeyCount();
            // A single key has no neighbour to compare with.
            if (count < 2)
                continue;
            KeyframeTpl<Quaternionf>& last = record.curve.GetKey(count - 1);
            // q and -q are the same rotation, but interpolating between keys with a negative dot
            // product takes the long way round. With (0, 0, 0, -1) before (0, 0, 0, 1) the dot is
            // -1, so the last key is negated.
            if (Dot(last.value, record.curve.GetKey(count - 2).value) < 0.0f)
            {
                last.value = last.value * -1.0f;
                // The slopes change sign together with the value, otherwise the tangents would
                // point away from the negated key.
                last.inSlope = last.inSlope * -1.0f;
                last.outSlope = last.outSlope * -1.0f;
                // The key was edited in place, so anything the curve cached from the old value
                // must be dropped.
                record.curve.InvalidateCache();
            }
        }
    CopyRange(source.GetEulerCurves(), destination.GetEulerCurves(), start, end, rate, addLoopFrame);
    CopyRange(source.GetPositionCurves(), destination.GetPositionCurves(), start, end, rate, addLoopFrame);
    CopyRange(source.GetScaleCurves(), destination.GetScaleCurves(), start, end, rate, addLoopFrame);
    CopyRange(source.GetFloatCurves(), destination.GetFloatCurves(), start, end, rate, addLoopFrame);
}
