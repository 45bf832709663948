// Animation: binding the states' curves and blending the enabled states onto the hierarchy, with
// layered remaining weights, quaternion sign alignment and additive states on top.
#include "Modules/Animation/legacy/Animation.h"

#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kDegreesToRadians = 0.0174532924f;
// Weights at or below this count as nothing: such states are left out of the blend, and a total
// this small is not divided by.
constexpr float kZeroWeight = 0.0001f;

// Relies on the Transform kinds being numbered together, with position first and Euler last. A
// kind added outside that range would be skipped by the additive pass and by the mixing test in
// RebuildBindings.
bool IsTransformKind(uint32_t kind)
{
    return kind >= kBindTransformPosition && kind <= kBindTransformEuler;
}

// The clip's curves in binding order, each with its key.
template<class Visit>
void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    // The visitor gets the address of the curve inside the clip, not a copy. RebuildBindings
    // stores that pointer in the states, so the clip's curve lists must stay in place until the
    // next rebuild.
    for (QuaternionCurve& c : clip.GetRotationCurves())
        visit(c.path.c_str(), &kTypeRecordTransform, "m_LocalRotation", static_cast<Object*>(nullptr), static_cast<void*>(&c.curve), c.curve.GetKeyCount() > 0, c.curve);
    for (Vector3Curve& c : clip.GetEulerCurves())
        visit(c.path.c_str(), &kTypeRecordTransform, "m_LocalEuler", static_cast<Object*>(nullptr), static_cast<void*>(&c.curve), c.curve.GetKeyCount() > 0, c.curve);
    for (Vector3Curve& c : clip.GetPositionCurves())
        visit(c.path.c_str(), &kTypeRecordTransform, "m_LocalPosition", static_cast<Object*>(nullptr), static_cast<void*>(&c.curve), c.curve.GetKeyCount() > 0, c.curve);
    for (Vector3Curve& c : clip.GetScaleCurves())
        visit(c.path.c_str(), &kTypeRecordTransform, "m_LocalScale", static_cast<Object*>(nullptr), static_cast<void*>(&c.curve), c.curve.GetKeyCount() > 0, c.curve);
    for (FloatCurve& c : clip.GetFloatCurves())
        visit(c.path.c_str(), c.classID, c.attribute.c_str(), c.script.IsNull() ? static_cast<Object*>(nullptr) : static_cast<Object*>(c.script.Get()),
            static_cast<void*>(&c.curve), c.curve.GetKeyCount() > 0, c.curve);
}

template<class Curve>
bool HasFiniteRange(const Curve& curve)
{
    float first = 0, last = 0;
    curve.GetRange(first, last);
    // Both ends must be finite; an infinite or NaN end makes RebuildBindings leave the curve out,
    // so it cannot feed a bad time or value into the blend.
    return std::isfinite(first) && std::isfinite(last);
}

// The void pointer carries no type, so kind decides the cast: quaternion keys for a rotation
// binding, Euler degrees for the other. Passing any other kind would read the curve as the wrong
// type.
Quaternionf EvaluateRotation(uint32_t kind, void* curve, float time)
{
    if (kind == kBindTransformRotation)
        return static_cast<AnimationCurveQuaternionf*>(curve)->Evaluate(time);
    const Vector3f degrees = static_cast<AnimationCurveVector3f*>(curve)->Evaluate(time);
    // Keys are in degrees and the conversion takes radians, so a key of 90 goes in as about
    // 1.5708.
    return EulerToQuaternion(degrees * kDegreesToRadians, RotationOrder(4));
}

// Reads key 0 without a check. That holds because RebuildBindings gives a state no curve without
// keys.
Quaternionf FirstKeyRotation(uint32_t kind, void* curve)
{
    if (kind == kBindTransformRotation)
        return static_cast<AnimationCurveQuaternionf*>(curve)->GetKey(0).value;
    const Vector3f degrees = static_cast<AnimationCurveVector3f*>(curve)->GetKey(0).value;
    return EulerToQuaternion(degrees * kDegreesToRadians, RotationOrder(4));
}

Quaternionf NormaliseOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    // A sum of nearly zero length has no direction to keep, and dividing by it would give huge or
    // NaN parts, so identity is returned instead.
    return length < 0.00001f ? Quaternionf(0, 0, 0, 1) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Layered remaining weights over the listed states; participates(k) says whether state k
// drives this value.
// Scratch of one float or int per state: on the stack up to kStackStates, else "TempAlloc".
template<class T>
class StateScratch
{
public:
    static constexpr int kStackStates = 64;
    explicit StateScratch(int count) : m_Heap(kMemTempAlloc)
    {
        // The stack array is not initialised while the heap one is, so callers must write an entry
        // before reading it.
        if (count > kStackStates)
        {
            m_Heap.resize_initialized(size_t(count), T());
            m_Data = m_Heap.data();
        }
    }
    T& operator[](int i) { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    T m_Stack[kStackStates];
    // Points into the object itself while the stack array is in use, so a member-wise copy would
    // still refer to the source's array.
    T* m_Data = m_Stack;
    dynamic_array<T> m_Heap;
};

// Turns raw state weights into shares that add up to 1. The states must come sorted by layer,
// highest first, because earlier groups take their share before later ones. out must have room for
// count entries.
template<class Participates>
void ComputeLayerWeights(AnimationState* const* states, int count, Participates participates, float* out)
{
    StateScratch<int> groups(count);
    // One entry more than there are states, so that sums[0] exists even for an empty list.
    StateScratch<float> sums(count + 1);
    int group = 0;
    sums[0] = 0.0f;
    int32_t previousLayer = count > 0 ? states[0]->GetLayer() : 0;
    for (int k = 0; k < count; ++k)
    {
        if (participates(k))
        {
            if (states[k]->GetLayer() != previousLayer)
                sums[++group] = 0.0f;
            sums[group] += states[k]->GetWeight();
            groups[k] = group;
            out[k] = states[k]->GetWeight();
        }
        else
        {
            groups[k] = group;
            out[k] = 0.0f;
        }
        previousLayer = states[k]->GetLayer();
    }
    // The sums become the groups' scales.
    float remaining = 1.0f;
    for (int h = 0; h <= group; ++h)
    {
        const float sum = sums[h];
        // A group whose sum is above 1 is scaled down to fit, while a smaller one keeps its
        // weights and leaves the rest to later groups. With 0.3 on the upper layer and 1.0 below,
        // the scales are 1 and 0.7, giving shares of 0.3 and 0.7.
        sums[h] = remaining / (sum > 1.0f ? sum : 1.0f);
        // Two upper states of weight 1 sum to 2: each is scaled to 0.5, and the remainder, 1 - 2,
        // is clamped to 0, so later groups get nothing.
        remaining = std::max(remaining - sum * remaining, 0.0f);
    }
    float total = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        out[k] *= sums[groups[k]];
        total += out[k];
    }
    // Dividing by the total makes a partial blend a full one: a lone state of weight 0.4 ends up
    // with 1. The value already on the object is therefore not mixed in.
    for (int k = 0; k < count; ++k)
        out[k] = total > kZeroWeight ? out[k] / total : 0.0f;
}

// Writes one blended value of any kind; contributing(k) gives each state's curve and weight.
struct NotifyRun
{
    // Target of the current run of in-place writes, or null when no call is owed. Consecutive
    // records of one object lead to a single CallOnLoaded once its values are written; targets in
    // the order A, B, A would notify A twice.
    Object* last = nullptr;
    void Note(const AnimationBoundCurve& record)
    {
        // Records that are not written in place, or that have a custom binding, need no call and
        // do not end the current run.
        if (!IsWrittenInPlace(record.curve.bindType) || record.curve.customBinding != nullptr)
            return;
        if (record.curve.targetObject != last)
        {
            Flush();
            last = record.curve.targetObject;
        }
    }
    // Must also be called after the last record, since Note only flushes when the target changes.
    void Flush()
    {
        if (last != nullptr)
            CallOnLoaded(*last, kAnimationBindingAwake);
        last = nullptr;
    }
};

// states, weights and curves share one index, and a null curve means that state does not drive
// this value. Transform values go through the NoQueue setters, so the caller has to queue the
// changes afterwards; other values are noted in notify.
void WriteBlended(const AnimationBoundCurve& record, AnimationState* const* states, const float* weights, int count, void* const* curves, uint64_t extraSystems,
    NotifyRun& notify)
{
    const uint32_t kind = record.curve.bindType;
    Transform* transform = static_cast<Transform*>(record.curve.targetObject);
    if (kind == kBindTransformPosition || kind == kBindTransformScale)
    {
        Vector3f sum(0, 0, 0);
        for (int k = 0; k < count; ++k)
            if (curves[k] != nullptr)
                sum += static_cast<AnimationCurveVector3f*>(curves[k])->Evaluate(states[k]->GetWrappedTime()) * weights[k];
        if (kind == kBindTransformPosition)
            transform->SetLocalPositionNoQueue(sum, extraSystems);
        else
            transform->SetLocalScaleNoQueue(sum, extraSystems);
        return;
    }
    if (kind == kBindTransformRotation || kind == kBindTransformEuler)
    {
        // Starting from all zeros makes the first dot product 0, so the first rotation is taken
        // with its own sign and the later ones are aligned to the running sum.
        Quaternionf sum(0, 0, 0, 0);
        for (int k = 0; k < count; ++k)
            if (curves[k] != nullptr)
            {
                Quaternionf q = EvaluateRotation(kind, curves[k], states[k]->GetWrappedTime());
                // q and -q are the same rotation, but adding them with equal weights would cancel
                // to zero. Flipping the sign keeps both on the same side of the sum.
                if (Dot(sum, q) < 0.0f)
                    q = q * -1.0f;
                sum = Quaternionf(sum.x + q.x * weights[k], sum.y + q.y * weights[k], sum.z + q.z * weights[k], sum.w + q.w * weights[k]);
            }
        transform->SetLocalRotationNoQueue(NormaliseOrIdentity(sum), extraSystems);
        return;
    }
    float value = 0.0f;
    if (kind == kBindEnum)
    {
        // Enum values cannot be averaged, so the heaviest state supplies the value alone. The
        // comparison is strict, so on a tie the earlier state in the list wins: with weights 0.5
        // and 0.5 the first is used.
        float best = kZeroWeight;
        for (int k = 0; k < count; ++k)
            if (curves[k] != nullptr && weights[k] > best)
            {
                best = weights[k];
                value = static_cast<AnimationCurve*>(curves[k])->EvaluateClamp(states[k]->GetWrappedTime());
            }
    }
    else
        for (int k = 0; k < count; ++k)
            if (curves[k] != nullptr)
                value += static_cast<AnimationCurve*>(curves[k])->EvaluateClamp(states[k]->GetWrappedTime()) * weights[k];
    SetBoundCurveFloatValue(record, value);
    notify.Note(record);
}
}

// The mask handed to the NoQueue setters. It is 0 unless the component animates with physics and a
// dispatch exists.
uint64_t Animation::ExtraSystems() const
{
    if (!m_AnimatePhysics)
        return 0;
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr ? dispatch->GetInterestMask(0x40) : 0;
}

void Animation::SampleInternal()
{
    // Comes first because it can set the rebuild flag, which the next test then acts on in the
    // same sample. Sorting has to precede the masks, whose bits follow the state order.
    ValidateBoundCurves();
    if ((m_DirtyMask & kRebuildBindings) != 0)
        RebuildBindings();
    if ((m_DirtyMask & kResortStates) != 0)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    // False means more active states than a mask has bits for, so the slower path without masks
    // takes over.
    if (!RebuildActiveStateMasks())
        BlendGeneric();
    else if (m_ActiveAnimationStatesSize != 0)
        BlendMasked();
    // Runs after the base blend because it reads the local values back from the transforms and
    // adds to them.
    BlendAdditive();
    // Queued once per transform after all writes, so one whose position, rotation and scale all
    // changed is queued here a single time.
    for (Transform* transform : m_AffectedTransforms)
        transform->QueueChanges();
}

// Checks that each record's instance id still names the object the record points to. When no id
// was removed since the last successful check, the walk over the records is skipped.
void Animation::ValidateBoundCurves()
{
    // Only a removal from the instance-id map can change what a found id names.
    const uint32_t removals = GetInstanceIDMapRemovalCount();
    if (m_TargetsValidated && removals == m_ValidatedRemovals)
        return;
    // Records of one target follow each other: one lookup serves the run.
    int32_t checkedID = 0;
    const Object* checkedObject = nullptr;
    for (const AnimationBoundCurve& record : m_BoundCurves)
    {
        if (record.targetInstanceID != checkedID || checkedObject == nullptr)
        {
            checkedID = record.targetInstanceID;
            checkedObject = checkedID != 0 ? FindObjectByInstanceID(checkedID) : nullptr;
        }
        const Object* current = checkedID != 0 ? checkedObject : nullptr;
        if (current != record.curve.targetObject)
        {
            // A destroyed or replaced target: nothing may be written to the stale one.
            m_BoundCurves.clear();
            // SampleInternal tests this flag right after the call, so the curves are bound again
            // before anything is written.
            m_DirtyMask |= kRebuildBindings;
            m_TargetsValidated = false;
            return;
        }
    }
    m_TargetsValidated = true;
    m_ValidatedRemovals = removals;
}

void Animation::RebuildBindings()
{
    m_TargetsValidated = false;
    // Equal keys from different states share one entry, so two clips moving the same transform get
    // one record. The entry's index is used both for m_BoundCurves and for the curve array of each
    // state.
    CurveIDSet set(kMemHashMap);
    set.ReserveInitial();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    for (AnimationState* state : m_AnimationStates)
        if (AnimationClip* clip = state->GetClip())
            ForEachClipCurve(*clip, [&](const char* path, const TypeRecord* type, const char* attribute, Object* script, void*, bool, auto&) {
                CurveID key{path, type, attribute, script, 0};
                key.ComputeTransformHash();
                set.FindOrInsert(key);
            });
    AnimationBinder* binder = GetAnimationBinder();
    if (root != nullptr && binder != nullptr)
        binder->BindCurves(set, *root, m_BoundCurves, m_AffectedTransforms);
    else
    {
        // Without a root or a binder nothing can be bound. With the records empty, the index test
        // below rejects every curve and SampleInternal returns early.
        m_BoundCurves.clear();
        m_AffectedTransforms.clear();
    }
    for (AnimationState* state : m_AnimationStates)
    {
        state->FreeCurves();
        // Sized by the whole set, not by the state's own clip, so that index j means the same
        // record in every state.
        state->AllocateCurves(set.GetCount());
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr)
            continue;
        ForEachClipCurve(*clip, [&](const char* path, const TypeRecord* type, const char* attribute, Object* script, void* curve, bool hasKeys, auto& typed) {
            // Skipped curves keep their entry in the set, but this state does not drive it. The
            // blending code can then count on at least one key.
            if (!hasKeys || !HasFiniteRange(typed))
                return;
            CurveID key{path, type, attribute, script, 0};
            key.ComputeTransformHash();
            const int32_t index = set.Find(key);
            if (index < 0 || size_t(index) >= m_BoundCurves.size())
                return;
            const AnimationBoundCurve& bound = m_BoundCurves[size_t(index)];
            // Mixing is a matter of the hierarchy, so it is asked for Transform bindings alone,
            // where the target may be cast to Transform. A state that does not mix this transform
            // leaves the slot unset.
            if (IsTransformKind(bound.curve.bindType) && !state->ShouldMixTransform(*static_cast<Transform*>(bound.curve.targetObject)))
                return;
            state->GetCurves()[index] = curve;
        });
    }
    m_DirtyMask &= ~uint32_t(kRebuildBindings);
    // The masks belong to the old records. A size of 0 makes RebuildActiveStateMasks see a change
    // as soon as any state is active.
    m_ActiveAnimationStatesSize = 0;
}

void Animation::SortStates()
{
    // Highest layer first, as ComputeLayerWeights needs, then names in descending byte order: on
    // one layer "Walk" comes before "Idle".
    std::sort(m_AnimationStates.begin(), m_AnimationStates.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
    });
    m_DirtyMask &= ~uint32_t(kResortStates);
    // Bit k of a mask means the state at position k, so a new order makes the old masks useless.
    m_ActiveAnimationStatesSize = 0;
}

// Collects the active states of blend mode 0 in list order and gives each record a bit mask of the
// states that drive it. Returns false if they do not fit.
bool Animation::RebuildActiveStateMasks()
{
    int count = 0;
    bool changed = false;
    for (AnimationState* state : m_AnimationStates)
    {
        // Written as a negated comparison so that a NaN weight is rejected too.
        if (state->GetClip() == nullptr || !state->IsEnabled() || !(state->GetWeight() > kZeroWeight) || state->GetBlendMode() != 0)
            continue;
        if (count == kMaxMaskedStates)
            return false;
        if (m_ActiveAnimationStates[count] != state)
            changed = true;
        m_ActiveAnimationStates[count++] = state;
    }
    // The same states at the same positions leave the masks valid. Changes of weight or time alone
    // need no rebuild, since they are read while blending.
    if (!changed && count == m_ActiveAnimationStatesSize)
        return true;
    m_ActiveAnimationStatesSize = count;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        // If states 0 and 2 have a curve for this record, the mask is 1 | 4 = 5.
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
            if (m_ActiveAnimationStates[k]->GetCurves() != nullptr && m_ActiveAnimationStates[k]->GetCurves()[j] != nullptr)
                mask |= 1u << k;
        m_BoundCurves[j].stateMask = mask;
    }
    return true;
}

void Animation::BlendMasked()
{
    const uint64_t extra = ExtraSystems();
    const int count = m_ActiveAnimationStatesSize;
    // Only the first count entries are read, and both are filled before: zeroing all 32 of each
    // would cost more than a component's whole blend of a few curves.
    float weights[kMaxMaskedStates];
    void* curves[kMaxMaskedStates];
    uint32_t previousMask = 0;
    bool haveWeights = false;
    NotifyRun notify;
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const AnimationBoundCurve& record = m_BoundCurves[j];
        // A record no active state drives is left alone, so its target keeps the value it has.
        if (record.stateMask == 0 || record.curve.bindType == kUnbound)
            continue;
        // Within one pass the shares depend on the mask alone, so neighbouring records with equal
        // masks reuse them. The flag covers the first record, for which there is no previous mask.
        if (!haveWeights || record.stateMask != previousMask)
        {
            const uint32_t mask = record.stateMask;
            ComputeLayerWeights(m_ActiveAnimationStates, count, [mask](int k) { return (mask & (1u << k)) != 0; }, weights);
            previousMask = mask;
            haveWeights = true;
        }
        for (int k = 0; k < count; ++k)
            curves[k] = (record.stateMask & (1u << k)) != 0 ? m_ActiveAnimationStates[k]->GetCurves()[j] : nullptr;
        WriteBlended(record, m_ActiveAnimationStates, weights, count, curves, extra, notify);
    }
    notify.Flush();
}

// Same blend without masks, for any number of states. The shares are worked out anew for each
// record, since there is no mask to compare.
void Animation::BlendGeneric()
{
    const uint64_t extra = ExtraSystems();
    const int count = int(m_AnimationStates.size());
    StateScratch<float> weights(count);
    StateScratch<void*> curves(count);
    NotifyRun notify;
    AnimationState* const* states = m_AnimationStates.data();
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const AnimationBoundCurve& record = m_BoundCurves[j];
        if (record.curve.bindType == kUnbound)
            continue;
        ComputeLayerWeights(states, count,
            [&](int k) {
                const AnimationState& s = *states[k];
                return s.GetClip() != nullptr && s.IsEnabled() && s.GetWeight() > kZeroWeight && s.GetCurves() != nullptr && s.GetCurves()[j] != nullptr
                    && s.GetBlendMode() == 0;
            },
            weights.data());
        bool any = false;
        for (int k = 0; k < count; ++k)
        {
            // A state whose share came out as zero, for instance below a layer that used up the
            // whole weight, gets a null curve and is not evaluated.
            const bool contributes = weights[k] > kZeroWeight && states[k]->GetCurves() != nullptr && states[k]->GetCurves()[j] != nullptr;
            curves[k] = contributes ? states[k]->GetCurves()[j] : nullptr;
            any = any || contributes;
        }
        // With no contributor WriteBlended would write zero or identity over the current value, so
        // the call is skipped.
        if (any)
            WriteBlended(record, states, weights.data(), count, curves.data(), extra, notify);
    }
    notify.Flush();
}

void Animation::BlendAdditive()
{
    // A cheap first look, so components without additive states leave before the temporary list is
    // built.
    bool anyAdditive = false;
    for (AnimationState* state : m_AnimationStates)
        anyAdditive = anyAdditive || state->GetBlendMode() == 1;
    if (!anyAdditive)
        return;
    dynamic_array<AnimationState*> additive(kMemTempAlloc);
    for (AnimationState* state : m_AnimationStates)
        if (state->GetBlendMode() == 1 && state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kZeroWeight)
            additive.push_back(state);
    if (additive.empty())
        return;
    const uint64_t extra = ExtraSystems();
    for (size_t j = 0; j < m_BoundCurves.size(); ++j)
    {
        const AnimationBoundCurve& record = m_BoundCurves[j];
        const uint32_t kind = record.curve.bindType;
        if (!IsTransformKind(kind))
            continue;
        Transform& transform = *static_cast<Transform*>(record.curve.targetObject);
        const bool rotation = kind == kBindTransformRotation || kind == kBindTransformEuler;
        // Begins with the transform's present value, which includes what the base blend just
        // wrote. For rotation kinds this vector is not used.
        Vector3f vector = kind == kBindTransformPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
        Quaternionf quaternion = transform.GetLocalRotation();
        bool touched = false;
        for (AnimationState* state : additive)
        {
            void* curve = state->GetCurves() != nullptr ? state->GetCurves()[j] : nullptr;
            if (curve == nullptr)
                continue;
            touched = true;
            // Additive weights are clamped to 0..1 on their own and not shared out by layer, so
            // two states of weight 1 both apply in full.
            const float w = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
            const float t = state->GetWrappedTime();
            if (rotation)
            {
                const Quaternionf q = EvaluateRotation(kind, curve, t);
                const Quaternionf q0 = FirstKeyRotation(kind, curve);
                // Conjugate of the first key times the current rotation: the turn made since the
                // clip's first key, given unit quaternions. At the first key itself this is
                // identity and adds nothing.
                Quaternionf d = Quaternionf(-q0.x, -q0.y, -q0.z, q0.w) * q;
                // Makes w non-negative so that the scaling below follows the shorter way round.
                if (d.w < 0.0f)
                    d = d * -1.0f;
                // Blends from identity towards d by w, then normalises. For a 90 degree turn about
                // z, d is (0, 0, 0.707, 0.707); with w = 0.5 this gives (0, 0, 0.354, 0.854),
                // normalised to (0, 0, 0.383, 0.924), a turn of 45 degrees.
                const Quaternionf scaled = NormaliseOrIdentity(Quaternionf(w * d.x, w * d.y, w * d.z, (d.w - 1.0f) * w + 1.0f));
                // Multiplied on the right, so the turn is applied in the already rotated frame,
                // and the order of the additive states matters.
                quaternion = quaternion * scaled;
            }
            else
            {
                AnimationCurveVector3f& typed = *static_cast<AnimationCurveVector3f*>(curve);
                // Adds the offset from the first key: a key of 1, a current value of 3 and a
                // weight of 0.5 add 1.
                vector += (typed.Evaluate(t) - typed.GetKey(0).value) * w;
            }
        }
        if (!touched)
            continue;
        if (rotation)
            transform.SetLocalRotationNoQueue(NormaliseOrIdentity(quaternion), extra);
        else if (kind == kBindTransformPosition)
            transform.SetLocalPositionNoQueue(vector, extra);
        else
            transform.SetLocalScaleNoQueue(vector, extra);
    }
}
