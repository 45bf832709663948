// Building the Animator's bindings on a hierarchy (transforms by path hash, properties through the
// binding cache), the default values, the writes with their notification, and the forgetting of
// destroyed targets.
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"

#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/bindings/TransformPathHash.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    constexpr float kRadiansToDegrees = 57.295776f;
    constexpr float kConstantTolerance = 1e-5f;

    struct TransformPathEntry
    {
        uint32_t pathHash;
        Transform* transform;
    };

    // Every transform under root, parents before children, children in order; the root's path is 0.
    void CollectTransformPaths(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathEntry>& out)
    {
        out.push_back(TransformPathEntry{PathHashOfRegister(pathRegister), &transform});
        for (Transform* child : transform.GetChildren())
        {
            if (child != nullptr)
                CollectTransformPaths(*child, AppendPathHash(pathRegister, child->GetName()), out);
        }
    }

    Transform* FindByPath(const dynamic_array<TransformPathEntry>& paths, uint32_t hash)
    {
        for (const TransformPathEntry& entry : paths)
        {
            if (entry.pathHash == hash)
                return entry.transform;
        }
        return nullptr;
    }

    size_t RoundUp(size_t value, size_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // Slot counters of the three Transform kinds, advanced in set order.
    struct TransformSlots
    {
        int32_t position = 0, rotation = 0, scale = 0;
        // The slot of the curve and its kind's array in the value array; -1 for another code.
        int32_t Next(uint32_t attribute)
        {
            switch (attribute)
            {
                case kBindTransformPosition: return position++;
                case kBindTransformRotation:
                case kBindTransformEuler: return rotation++;
                case kBindTransformScale: return scale++;
                default: return -1;
            }
        }
    };

    float4* SlotValue(const ValueArray& values, uint32_t attribute, int32_t slot)
    {
        if (slot < 0)
            return nullptr;
        switch (attribute)
        {
            case kBindTransformPosition:
                return uint32_t(slot) < values.m_PositionCount ? const_cast<float4*>(&values.m_PositionValues[slot]) : nullptr;
            case kBindTransformRotation:
            case kBindTransformEuler:
                return uint32_t(slot) < values.m_QuaternionCount ? const_cast<float4*>(&values.m_QuaternionValues[slot]) : nullptr;
            case kBindTransformScale:
                return uint32_t(slot) < values.m_ScaleCount ? const_cast<float4*>(&values.m_ScaleValues[slot]) : nullptr;
            default:
                return nullptr;
        }
    }

    // One pending object at a time: a change to another object notifies the pending one first.
    class ChangeNotifier
    {
    public:
        void Changed(Object* target)
        {
            if (target == m_Pending)
                return;
            Flush();
            m_Pending = target;
        }
        void Flush()
        {
            if (m_Pending != nullptr)
                CallOnLoaded(*m_Pending, kAnimationBindingAwake);
            m_Pending = nullptr;
        }

    private:
        Object* m_Pending = nullptr;
    };

    template<class Visit>
    void ForEachCurve(AnimatorGenericBindings& bindings, Visit visit)
    {
        for (uint32_t i = 0; i < bindings.transformBoundCurveCount; ++i)
            visit(bindings.transformBoundCurves[i]);
        for (uint32_t i = 0; i < bindings.floatBoundCurveCount; ++i)
            visit(bindings.floatBoundCurves[i]);
        for (uint32_t i = 0; i < bindings.intBoundCurveCount; ++i)
            visit(bindings.intBoundCurves[i]);
        for (uint32_t i = 0; i < bindings.pptrBoundCurveCount; ++i)
            visit(bindings.pptrBoundCurves[i]);
    }
}

int ReadTransformValue(const Transform& transform, uint32_t attribute, float* out)
{
    switch (attribute)
    {
        case kBindTransformPosition:
        {
            const Vector3f p = transform.GetLocalPosition();
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            return 3;
        }
        case kBindTransformRotation:
        {
            const Quaternionf q = transform.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            return 4;
        }
        case kBindTransformScale:
        {
            const Vector3f s = transform.GetLocalScale();
            out[0] = s.x, out[1] = s.y, out[2] = s.z;
            return 3;
        }
        case kBindTransformEuler:
        {
            const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), kOrderZXY);
            out[0] = e.x * kRadiansToDegrees, out[1] = e.y * kRadiansToDegrees, out[2] = e.z * kRadiansToDegrees;
            return 3;
        }
        default:
            return 0;
    }
}

AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, bool allowConstantOptimisation, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPaths(root, kPathHashInitialRegister, paths);

    dynamic_array<Transform*> transforms(kMemTempAlloc);
    transforms.resize_initialized(set.transformBindingCount, nullptr);
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
        transforms[i] = FindByPath(paths, set.transformBindings[i].path);

    // How many Transform slots to keep: the trailing constant ones that equal the scene can go.
    uint32_t keep = set.transformBindingCount;
    bool allConstantsMatch = false;
    if (allowConstantOptimisation)
    {
        keep = set.animatedTransformCount;
        uint32_t constantAt = 0;
        for (uint32_t i = set.animatedTransformCount; i < set.transformBindingCount; ++i)
        {
            const uint32_t attribute = set.transformBindings[i].attribute;
            const uint32_t count = uint32_t(GetCurveCountForBinding(attribute));
            if (transforms[i] != nullptr)
            {
                float scene[4] = {0, 0, 0, 0};
                ReadTransformValue(*transforms[i], attribute, scene);
                // The Euler constants are compared against the scene in degrees as written;
                // harmless, since clips always store these constants.
                for (uint32_t k = 0; k < count && constantAt + k < set.constantValueCount; ++k)
                {
                    if (!(std::fabs(scene[k] - set.constantValues[constantAt + k]) <= kConstantTolerance))
                        keep = i + 1;
                }
            }
            constantAt += count;
        }
        allConstantsMatch = keep == set.animatedTransformCount;
    }

    const size_t header = RoundUp(sizeof(AnimatorGenericBindings), 16);
    const size_t curves = size_t(keep) + set.floatBindingCount + set.intBindingCount + set.pptrBindingCount;
    void* block = allocator.Allocate(header + curves * sizeof(BoundCurve), 64);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, header + curves * sizeof(BoundCurve));
    AnimatorGenericBindings* bindings = new (block) AnimatorGenericBindings();
    BoundCurve* cursor = reinterpret_cast<BoundCurve*>(static_cast<uint8_t*>(block) + header);
    bindings->transformBoundCurveCount = keep;
    bindings->transformBoundCurves = keep > 0 ? cursor : nullptr;
    cursor += keep;
    bindings->floatBoundCurveCount = set.floatBindingCount;
    bindings->floatBoundCurves = set.floatBindingCount > 0 ? cursor : nullptr;
    cursor += set.floatBindingCount;
    bindings->pptrBoundCurveCount = set.pptrBindingCount;
    bindings->pptrBoundCurves = set.pptrBindingCount > 0 ? cursor : nullptr;
    cursor += set.pptrBindingCount;
    bindings->intBoundCurveCount = set.intBindingCount;
    bindings->intBoundCurves = set.intBindingCount > 0 ? cursor : nullptr;
    bindings->allConstantsMatch = allowConstantOptimisation && allConstantsMatch;

    TransformSlots slots;
    for (uint32_t i = 0; i < keep; ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        BoundCurve& curve = bindings->transformBoundCurves[i];
        curve.bindType = attribute;
        curve.targetObject = transforms[i];
        const int32_t slot = slots.Next(attribute);
        if (transforms[i] != &root || slot < 0)
            continue;
        if (attribute == kBindTransformPosition)
            bindings->rootPositionSlot = slot;
        else if (attribute == kBindTransformScale)
            bindings->rootScaleSlot = slot;
        else
            bindings->rootRotationSlot = slot;
    }

    if (BindingCache* cache = GetBindingCache())
    {
        for (uint32_t i = 0; i < set.floatBindingCount; ++i)
            if (Transform* target = FindByPath(paths, set.floatBindings[i].path))
                cache->BindCurve(set.floatBindings[i], *target, bindings->floatBoundCurves[i]);
        for (uint32_t i = 0; i < set.pptrBindingCount; ++i)
            if (Transform* target = FindByPath(paths, set.pptrBindings[i].path))
                cache->BindCustomOrScriptCurve(set.pptrBindings[i], *target, bindings->pptrBoundCurves[i]);
        for (uint32_t i = 0; i < set.intBindingCount; ++i)
            if (Transform* target = FindByPath(paths, set.intBindings[i].path))
                cache->BindCurve(set.intBindings[i], *target, bindings->intBoundCurves[i]);
    }

    // The kept value layout: every non-Transform entry and the kept Transform entries.
    const ValueArrayConstant* layout = set.clipBindings != nullptr ? set.clipBindings->m_ValuesConstant : nullptr;
    void* valuesMemory = allocator.Allocate(sizeof(AnimatorBindingValues), alignof(AnimatorBindingValues));
    if (valuesMemory != nullptr)
    {
        AnimatorBindingValues* values = new (valuesMemory) AnimatorBindingValues();
        values->clipBindings = set.clipBindings;
        const uint32_t keptEntries = set.floatBindingCount + set.intBindingCount + set.pptrBindingCount + keep;
        if (layout != nullptr)
            values->valueConstant = CopyValueArrayConstant(*layout, keptEntries < layout->m_ValueCount ? keptEntries : layout->m_ValueCount, allocator);
        if (values->valueConstant != nullptr)
            values->defaultValues = AllocateValueArray(*values->valueConstant, allocator);
        bindings->bindingValues = values;
    }

    RegisterBoundTargetCallbacks(*bindings);
    ReadDefaultValues(*bindings);
    return bindings;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    UnregisterBoundTargetCallbacks(*bindings);
    if (AnimatorBindingValues* values = bindings->bindingValues)
    {
        FreeValueArray(values->defaultValues, allocator);
        DestroyValueArrayConstant(values->valueConstant, allocator);
        allocator.Deallocate(values->skeletonMap);
        allocator.Deallocate(values);
    }
    allocator.Deallocate(bindings);
}

void ReadDefaultValues(AnimatorGenericBindings& bindings)
{
    ValueArray* defaults = bindings.bindingValues != nullptr ? bindings.bindingValues->defaultValues : nullptr;
    if (defaults == nullptr)
        return;
    TransformSlots slots;
    for (uint32_t i = 0; i < bindings.transformBoundCurveCount; ++i)
    {
        const BoundCurve& curve = bindings.transformBoundCurves[i];
        float4* value = SlotValue(*defaults, curve.bindType, slots.Next(curve.bindType));
        const Transform* transform = static_cast<const Transform*>(curve.targetObject);
        if (value == nullptr || transform == nullptr)
            continue;
        float read[4] = {0, 0, 0, 0};
        if (curve.bindType == kBindTransformEuler)
            ReadTransformValue(*transform, kBindTransformRotation, read);
        else
            ReadTransformValue(*transform, curve.bindType, read);
        *value = float4{read[0], read[1], read[2], read[3]};
    }
    for (uint32_t i = 0; i < bindings.floatBoundCurveCount && i < defaults->m_FloatCount; ++i)
        if (bindings.floatBoundCurves[i].bindType != kUnbound)
            defaults->m_FloatValues[i] = GetBoundCurveFloat(bindings.floatBoundCurves[i]);
    for (uint32_t i = 0; i < bindings.pptrBoundCurveCount && bindings.intBoundCurveCount + i < defaults->m_IntCount; ++i)
        if (bindings.pptrBoundCurves[i].bindType != kUnbound)
            defaults->m_IntValues[bindings.intBoundCurveCount + i] = GetBoundCurvePPtr(bindings.pptrBoundCurves[i]);
    for (uint32_t i = 0; i < bindings.intBoundCurveCount && i < defaults->m_IntCount; ++i)
        if (bindings.intBoundCurves[i].bindType != kUnbound)
            defaults->m_IntValues[i] = int32_t(std::trunc(GetBoundCurveFloat(bindings.intBoundCurves[i])));
}

void WriteFloatValues(AnimatorGenericBindings& bindings, const ValueArray& values)
{
    ChangeNotifier notifier;
    for (uint32_t i = 0; i < bindings.floatBoundCurveCount && i < values.m_FloatCount; ++i)
    {
        const BoundCurve& curve = bindings.floatBoundCurves[i];
        if (curve.bindType != kUnbound && SetBoundCurveFloat(curve, values.m_FloatValues[i]))
            notifier.Changed(curve.targetObject);
    }
    notifier.Flush();
}

void WriteIntValues(AnimatorGenericBindings& bindings, const ValueArray& values)
{
    ChangeNotifier notifier;
    for (uint32_t i = 0; i < bindings.intBoundCurveCount && i < values.m_IntCount; ++i)
    {
        const BoundCurve& curve = bindings.intBoundCurves[i];
        if (curve.bindType != kUnbound && SetBoundCurveFloat(curve, float(values.m_IntValues[i])))
            notifier.Changed(curve.targetObject);
    }
    notifier.Flush();
}

void WritePPtrValues(AnimatorGenericBindings& bindings, const ValueArray& values)
{
    ChangeNotifier notifier;
    for (uint32_t i = 0; i < bindings.pptrBoundCurveCount && bindings.intBoundCurveCount + i < values.m_IntCount; ++i)
    {
        const BoundCurve& curve = bindings.pptrBoundCurves[i];
        if (curve.bindType != kUnbound && SetBoundCurvePPtr(curve, values.m_IntValues[bindings.intBoundCurveCount + i]))
            notifier.Changed(curve.targetObject);
    }
    notifier.Flush();
}

void WriteTransformValues(AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* skip, uint64_t mask)
{
    TransformSlots slots;
    for (uint32_t i = 0; i < bindings.transformBoundCurveCount; ++i)
    {
        const BoundCurve& curve = bindings.transformBoundCurves[i];
        const float4* value = SlotValue(values, curve.bindType, slots.Next(curve.bindType));
        Transform* transform = static_cast<Transform*>(curve.targetObject);
        if (value == nullptr || transform == nullptr || transform == skip)
            continue;
        if (curve.bindType == kBindTransformPosition)
            transform->SetLocalPositionNoQueue(Vector3f(value->x, value->y, value->z), mask);
        else if (curve.bindType == kBindTransformScale)
            transform->SetLocalScaleNoQueue(Vector3f(value->x, value->y, value->z), mask);
        else
            transform->SetLocalRotationNoQueue(Quaternionf(value->x, value->y, value->z, value->w), mask);
    }
}

bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool skipPositionAndRotation)
{
    if (bindings.rootScaleSlot != -1)
        return true;
    return !skipPositionAndRotation && (bindings.rootPositionSlot != -1 || bindings.rootRotationSlot != -1);
}

void RegisterBoundTargetCallbacks(AnimatorGenericBindings& bindings)
{
    ForEachCurve(bindings, [&](BoundCurve& curve) {
        if (curve.targetObject != nullptr && !curve.targetObject->HasEventCallback(OnBoundTargetEvent, &bindings))
            curve.targetObject->AddEventCallback(OnBoundTargetEvent, &bindings);
    });
}

void UnregisterBoundTargetCallbacks(AnimatorGenericBindings& bindings)
{
    ForEachCurve(bindings, [&](BoundCurve& curve) {
        if (curve.targetObject != nullptr && curve.targetObject->HasEventCallback(OnBoundTargetEvent, &bindings))
            curve.targetObject->RemoveEventCallback(OnBoundTargetEvent, &bindings);
    });
}

void OnBoundTargetEvent(void* user, Object* object, int eventKind)
{
    if (eventKind != Object::kWillDestroyEvent || object == nullptr)
        return;
    AnimatorGenericBindings& bindings = *static_cast<AnimatorGenericBindings*>(user);
    ForEachCurve(bindings, [&](BoundCurve& curve) {
        if (curve.targetObject == object)
            std::memset(static_cast<void*>(&curve), 0, sizeof(BoundCurve));
    });
}
