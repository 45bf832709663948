// Building the Animator's bindings on a hierarchy (transforms by path hash, properties through the
// binding cache), the default values, the writes with their notification, and the forgetting of
// destroyed targets.
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"

#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/bindings/TransformPathHash.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    // Connects the values an Animator evaluates to the objects that receive them. A create
    // function resolves path hashes to transforms or skeleton nodes, decides how many Transform
    // slots to keep, lays out the curves in one block, copies the value layout, registers
    // destruction callbacks and reads the defaults. The write functions later walk the same curve
    // arrays, with a curve's position in its array deciding which value it takes. Slot numbers
    // come from counting bindings in set order, so creation, the skeleton map, default reading and
    // writing all share one counter type. Callbacks hold the address of the bindings, so
    // destruction unregisters them before freeing anything.
    constexpr float kConstantTolerance = 1e-5f;

    // Turns a failed lookup (a negative index) into a null transform, so callers can chain a path
    // search and test only the pointer.
    Transform* EntryTransform(const dynamic_array<TransformPathEntry>& entries, int32_t index)
    {
        return index >= 0 ? entries[index].transform : nullptr;
    }

    // Folds a null avatar and an avatar without a skeleton into one null result, which lets
    // SkeletonNodeCount and the create functions treat both as having no nodes.
    const Skeleton* AvatarSkeletonOf(const AvatarConstant* avatar)
    {
        return avatar != nullptr && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton.Get() : nullptr;
    }

    // The human bone of a node, -1 for none or a node beyond the reverse map.
    int32_t HumanBoneOfNode(const AvatarConstant& avatar, int32_t node)
    {
        if (node < 0 || uint32_t(node) >= avatar.m_HumanSkeletonReverseIndexCount || avatar.m_HumanSkeletonReverseIndexArray.IsNull())
            return -1;
        return avatar.m_HumanSkeletonReverseIndexArray[node];
    }

    // Compares one binding's components with its run of constants starting at constantAt. A
    // current 0.5 against a constant 0.50002 is 2e-5 apart and differs; against 0.500001 it does
    // not. The negated comparison makes a NaN count as different, so such a value is kept and not
    // optimised away. Components past the end of the constants are not compared and so count as
    // equal.
    bool DiffersFromConstants(const float* current, uint32_t count, const AnimationSetBindings& set, uint32_t constantAt)
    {
        for (uint32_t k = 0; k < count && constantAt + k < set.constantValueCount; ++k)
        {
            if (!(std::fabs(current[k] - set.constantValues[constantAt + k]) <= kConstantTolerance))
                return true;
        }
        return false;
    }

    // Works only for a power-of-two alignment, because the mask clears the low bits: 20 with 16
    // gives 35 & ~15 = 32, and 32 stays 32.
    size_t RoundUp(size_t value, size_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // Slot counters of the three Transform kinds, advanced in set order.
    struct TransformSlots
    {
        // One counter per value array. Bindings in the order position, Euler, scale, rotation
        // receive slots 0, 0, 0, 1: the last is 1 because Euler and quaternion rotations share an
        // array. Ask for a number even for a binding that has no target, or the later ones of its
        // kind would move down by one.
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

    // Finds a slot's storage, or null when the slot is negative, the code is not a Transform one
    // or the array is too short. The bounds matter because the value array may be built from a
    // shortened layout. The const_cast lets ReadDefaultValues fill values through the same lookup
    // the writers read with; those only read through the result.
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
        // Remembers the target and notifies it only when another one follows. Changes to A, A, B,
        // A lead to notifications for A, B and A again, so curves of one object are cheapest when
        // they lie next to each other.
        void Changed(Object* target)
        {
            if (target == m_Pending)
                return;
            Flush();
            m_Pending = target;
        }
        // Must be called once after the last change: there is no destructor to do it, and the
        // final object would otherwise go without its notification.
        void Flush()
        {
            if (m_Pending != nullptr)
                CallOnLoaded(*m_Pending, kAnimationBindingAwake);
            m_Pending = nullptr;
        }

    private:
        // Not owned. It lives only for the length of one write loop.
        Object* m_Pending = nullptr;
    };

    // Hands each curve over by reference, so a visitor may alter or clear it in place. An empty
    // array has a null pointer and a count of zero, and its loop does not run.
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

namespace
{
    // The kept transform curves, then float, object-reference and int curves, in one block.
    AnimatorGenericBindings* AllocateBindings(const AnimationSetBindings& set, uint32_t transformCurves, uint32_t exposedCount, AnimationAllocator& allocator)
    {
        // Header and flags are each rounded to 16 bytes so that the curve array after them starts
        // on a 16-byte boundary of the block. With 5 exposed transforms the flags take 16 bytes,
        // with 17 they take 32, and with none they take no room.
        const size_t header = RoundUp(sizeof(AnimatorGenericBindings), 16);
        const size_t flags = RoundUp(exposedCount, 16);
        const size_t curves = size_t(transformCurves) + set.floatBindingCount + set.intBindingCount + set.pptrBindingCount;
        const size_t size = header + flags + curves * sizeof(BoundCurve);
        void* block = allocator.Allocate(size, 64);
        if (block == nullptr)
            return nullptr;
        // The curves are not constructed one by one, so this clearing is what gives them their
        // initial state. It has to come before the placement new, which then sets the header's own
        // defaults such as the root slots of -1.
        std::memset(block, 0, size);
        AnimatorGenericBindings* bindings = new (block) AnimatorGenericBindings();
        uint8_t* cursor = static_cast<uint8_t*>(block) + header;
        if (exposedCount > 0)
            bindings->exposedTransformScaleFlags = cursor;
        // The four curve arrays are cut from this one run by advancing the pointer, so their order
        // here must add up to the total counted above. They have no allocation of their own and go
        // when the block is freed.
        BoundCurve* curve = reinterpret_cast<BoundCurve*>(cursor + flags);
        bindings->transformBoundCurveCount = transformCurves;
        bindings->transformBoundCurves = transformCurves > 0 ? curve : nullptr;
        curve += transformCurves;
        bindings->floatBoundCurveCount = set.floatBindingCount;
        bindings->floatBoundCurves = set.floatBindingCount > 0 ? curve : nullptr;
        curve += set.floatBindingCount;
        bindings->pptrBoundCurveCount = set.pptrBindingCount;
        bindings->pptrBoundCurves = set.pptrBindingCount > 0 ? curve : nullptr;
        curve += set.pptrBindingCount;
        bindings->intBoundCurveCount = set.intBindingCount;
        bindings->intBoundCurves = set.intBindingCount > 0 ? curve : nullptr;
        return bindings;
    }

    // Float, object-reference and int curves on the transform each binding's path gives.
    template<class FindTarget>
    void BindPropertyCurves(const AnimationSetBindings& set, AnimatorGenericBindings& bindings, FindTarget findTarget)
    {
        BindingCache* cache = GetBindingCache();
        if (cache == nullptr)
            return;
        for (uint32_t i = 0; i < set.floatBindingCount; ++i)
            if (Transform* target = findTarget(set.floatBindings[i].path))
                cache->BindCurve(set.floatBindings[i], *target, bindings.floatBoundCurves[i]);
        for (uint32_t i = 0; i < set.pptrBindingCount; ++i)
            if (Transform* target = findTarget(set.pptrBindings[i].path))
                cache->BindCustomOrScriptCurve(set.pptrBindings[i], *target, bindings.pptrBoundCurves[i]);
        for (uint32_t i = 0; i < set.intBindingCount; ++i)
            if (Transform* target = findTarget(set.intBindings[i].path))
                cache->BindCurve(set.intBindings[i], *target, bindings.intBoundCurves[i]);
    }

    // The slot of binding i goes to node's entry of the map.
    void MapSkeletonSlot(TransformValueBinding* map, uint32_t nodeCount, int32_t node, uint32_t attribute, int32_t slot)
    {
        if (map == nullptr || node < 0 || uint32_t(node) >= nodeCount || slot < 0)
            return;
        if (attribute == kBindTransformPosition)
            map[node].m_PositionIndex = slot;
        else if (attribute == kBindTransformScale)
            map[node].m_ScaleIndex = slot;
        else
            map[node].m_RotationIndex = slot;
    }

    // Zero stands for a missing avatar, a missing skeleton and an empty one alike; a result above
    // zero therefore guarantees that AvatarSkeletonOf gives a skeleton.
    uint32_t SkeletonNodeCount(const AvatarConstant* avatar)
    {
        const Skeleton* skeleton = AvatarSkeletonOf(avatar);
        return skeleton != nullptr ? skeleton->m_Count : 0;
    }

    // How many Transform slots to keep: every one without the optimisation; with it the varying
    // ones and up to the last constant whose current value (read(i, attribute, out) gives false
    // when unknown) differs from the set's by more than 1e-5.
    template<class ReadCurrent>
    uint32_t KeptTransformCount(const AnimationSetBindings& set, bool allowConstantOptimisation, bool& allConstantsMatch, ReadCurrent readCurrent)
    {
        // Without the optimisation nothing is compared, so no claim about matching constants is
        // made and the result stays false.
        allConstantsMatch = false;
        if (!allowConstantOptimisation)
            return set.transformBindingCount;
        // Varying bindings come first in the set and constants after them, so only a tail can be
        // dropped. With 4 varying of 9 bindings and a difference at index 6, keep becomes 7: the
        // constants at 4 and 5 stay although they match, and 7 and 8 go.
        uint32_t keep = set.animatedTransformCount;
        uint32_t constantAt = 0;
        for (uint32_t i = set.animatedTransformCount; i < set.transformBindingCount; ++i)
        {
            const uint32_t attribute = set.transformBindings[i].attribute;
            const uint32_t count = uint32_t(GetCurveCountForBinding(attribute));
            float current[4] = {0, 0, 0, 0};
            // A value that cannot be read does not extend the kept range, so a constant whose path
            // leads nowhere can be dropped with the tail.
            if (readCurrent(i, attribute, current) && DiffersFromConstants(current, count, set, constantAt))
                keep = i + 1;
            // Advances for unread bindings too, because the constants are packed one binding after
            // another; skipping one would compare all later bindings with the wrong numbers.
            constantAt += count;
        }
        // True also when the set has no constant Transform bindings, since nothing was added to
        // the varying ones.
        allConstantsMatch = keep == set.animatedTransformCount;
        return keep;
    }

    // The running slot of each kept Transform binding into its node's entry of the map.
    template<class NodeOf>
    void MapKeptTransformSlots(const AnimationSetBindings& set, uint32_t keep, TransformValueBinding* map, uint32_t nodeCount, NodeOf nodeOf)
    {
        TransformSlots slots;
        // The slot is taken before the node is looked up, so a binding without a node still uses
        // up its number and the following ones keep theirs.
        for (uint32_t i = 0; i < keep; ++i)
        {
            const uint32_t attribute = set.transformBindings[i].attribute;
            const int32_t slot = slots.Next(attribute);
            MapSkeletonSlot(map, nodeCount, nodeOf(i), attribute, slot);
        }
    }

    // The result is used as the length of a prefix of the value layout, so the Transform entries
    // that are dropped have to be the last ones in it. With 3 floats, 2 ints, 1 object reference
    // and 7 kept transforms it is 13.
    uint32_t KeptEntries(const AnimationSetBindings& set, uint32_t keptTransforms)
    {
        return set.floatBindingCount + set.intBindingCount + set.pptrBindingCount + keptTransforms;
    }
}

// Resolves each Transform binding once into entryOf, then uses that table for the constant
// comparison, the curves and the skeleton map, so all three agree on which bindings have a target.
// Returns null only when the bindings block cannot be allocated; if just the binding values fail,
// the result comes back without defaults.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar, bool allowConstantOptimisation,
    AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPathsWithSkeleton(root, kPathHashInitialRegister, paths, avatar);

    // Each Transform binding's entry; a humanoid's bones are the human pose's to drive.
    const bool humanoid = avatar != nullptr && AvatarIsHuman(*avatar);
    dynamic_array<int32_t> entryOf(kMemTempAlloc);
    // Starting at -1 lets the humanoid case below simply continue: the binding keeps its place and
    // its slot number, but gets no transform, no comparison with the scene and no map entry.
    entryOf.resize_initialized(set.transformBindingCount, -1);
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
    {
        const int32_t entry = FindTransformPathEntry(paths, set.transformBindings[i].path);
        if (entry >= 0 && humanoid && HumanBoneOfNode(*avatar, paths[entry].node) != -1)
            continue;
        entryOf[i] = entry;
    }

    // The trailing constant Transform values that equal the scene's can go.
    bool allConstantsMatch = false;
    // Reads the live local value in the binding's own form. Bindings left at -1 give a null
    // transform here and so report an unknown value.
    const uint32_t keep = KeptTransformCount(set, allowConstantOptimisation, allConstantsMatch, [&](uint32_t i, uint32_t attribute, float* current) {
        Transform* transform = EntryTransform(paths, entryOf[i]);
        return transform != nullptr && ReadTransformValue(*transform, attribute, current) > 0;
    });

    AnimatorGenericBindings* bindings = AllocateBindings(set, keep, 0, allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->allConstantsMatch = allConstantsMatch;

    TransformSlots slots;
    for (uint32_t i = 0; i < keep; ++i)
    {
        const uint32_t attribute = set.transformBindings[i].attribute;
        BoundCurve& curve = bindings->transformBoundCurves[i];
        Transform* transform = EntryTransform(paths, entryOf[i]);
        curve.bindType = attribute;
        curve.targetObject = transform;
        // Counted before the root test because the root's slot number depends on all earlier
        // bindings of the same kind, not only on those of the root.
        const int32_t slot = slots.Next(attribute);
        // Only the root's slots are remembered, for WriteRootTransformValues and
        // HasRootTransformValues. A kind the set does not animate on the root keeps its -1.
        if (transform != &root || slot < 0)
            continue;
        if (attribute == kBindTransformPosition)
            bindings->rootPositionSlot = slot;
        else if (attribute == kBindTransformScale)
            bindings->rootScaleSlot = slot;
        else
            bindings->rootRotationSlot = slot;
    }

    // Looks the path up again instead of using entryOf, so float, int and object-reference curves
    // on a humanoid's bones are still bound; only their Transform values are left to the human
    // pose.
    BindPropertyCurves(set, *bindings, [&](uint32_t path) { return EntryTransform(paths, FindTransformPathEntry(paths, path)); });

    const ValueArrayConstant* layout = set.clipBindings != nullptr ? set.clipBindings->m_ValuesConstant : nullptr;
    bindings->bindingValues = CreateAnimatorBindingValues(set.clipBindings, layout, KeptEntries(set, keep), avatar, allocator);
    // The map is filled with the kept bindings alone, because the copied layout holds no values
    // for the dropped ones.
    if (bindings->bindingValues != nullptr && bindings->bindingValues->skeletonMap != nullptr)
        MapKeptTransformSlots(set, keep, bindings->bindingValues->skeletonMap, SkeletonNodeCount(avatar), [&](uint32_t i) { return entryOf[i] >= 0 ? paths[entryOf[i]].node : -1; });

    // Has to follow the binding of all curves, since it walks their targets; an object bound later
    // would have no callback. The address of the bindings is registered with it, so the block must
    // stay where it is until it is destroyed.
    RegisterBoundTargetCallbacks(*bindings);
    ReadDefaultValues(*bindings, avatar, true);
    return bindings;
}

// Works through skeleton nodes instead of transforms, as most of the hierarchy need not exist.
// Transform values are reached through the skeleton map, so no Transform curves are made and the
// three root slots stay -1, which makes HasRootTransformValues false for this form. Bones of a
// humanoid are not filtered out of the map here.
AnimatorGenericBindings* CreateOptimizedAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant& avatar,
    const SkeletonTransformBindings& exposed, bool allowConstantOptimisation, AnimationAllocator& allocator)
{
    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPaths(root, kPathHashInitialRegister, paths, &avatar, false);
    const Skeleton* skeleton = AvatarSkeletonOf(&avatar);
    const uint32_t nodeCount = SkeletonNodeCount(&avatar);
    const SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.IsNull() ? nullptr : avatar.m_AvatarSkeletonPose.Get();
    auto nodeOfPath = [&](uint32_t path) { return skeleton != nullptr ? FindIDInOffsetArray(*skeleton, path) : -1; };

    // Constants are compared with the avatar's skeleton pose; bindings of unknown paths are skipped.
    bool allConstantsMatch = false;
    const uint32_t keep = KeptTransformCount(set, allowConstantOptimisation, allConstantsMatch, [&](uint32_t i, uint32_t attribute, float* current) {
        const int32_t node = nodeOfPath(set.transformBindings[i].path);
        // A path outside the skeleton, or a node outside the pose, counts as unknown and does not
        // by itself keep a constant.
        if (node < 0 || avatarPose == nullptr || uint32_t(node) >= avatarPose->m_Count)
            return false;
        const xform& x = avatarPose->m_X[node];
        if (attribute == kBindTransformPosition)
            current[0] = x.t.x, current[1] = x.t.y, current[2] = x.t.z;
        else if (attribute == kBindTransformScale)
            current[0] = x.s.x, current[1] = x.s.y, current[2] = x.s.z;
        else if (attribute == kBindTransformRotation)
            current[0] = x.q.x, current[1] = x.q.y, current[2] = x.q.z, current[3] = x.q.w;
        else
        {
            // Kept as it has always been: radians against the constants' degrees, so a constant
            // Euler value is in effect always kept and written. Harmless, since clips always
            // store these constants.
            const Vector3f e = QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), kOrderZXY);
            current[0] = e.x, current[1] = e.y, current[2] = e.z;
        }
        return true;
    });

    // Zero Transform curves are allocated while keep is still used below for the value layout and
    // the map: the values exist, only the direct links to transforms do not.
    AnimatorGenericBindings* bindings = AllocateBindings(set, 0, exposed.exposedCount, allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->allConstantsMatch = allConstantsMatch;

    // Scale marks: nodes any scale binding names, passed down to children except through a
    // humanoid's bones (the human pose carries no scale).
    if (nodeCount > 0 && bindings->exposedTransformScaleFlags != nullptr)
    {
        dynamic_array<uint8_t> scaled(kMemTempAlloc);
        scaled.resize_initialized(nodeCount, 0);
        // Goes over all Transform bindings of the set, not just the kept ones, so a scale constant
        // dropped by the optimisation still marks its node.
        for (uint32_t i = 0; i < set.transformBindingCount; ++i)
        {
            const int32_t node = set.transformBindings[i].attribute == kBindTransformScale ? nodeOfPath(set.transformBindings[i].path) : -1;
            if (node >= 0)
                scaled[node] = 1;
        }
        const bool humanoid = AvatarIsHuman(avatar);
        // One forward pass is enough because a parent is used only when its index is lower, so its
        // mark is already final. Take a chain 0, 1, 2, 3 with node 1 scaled and node 2 a human
        // bone: 1 stays marked, 2 is cleared, and 3 sees a cleared parent and is marked only if a
        // binding scales it directly. Node 0 is not visited and keeps its own mark.
        for (uint32_t n = 1; n < nodeCount; ++n)
        {
            const int32_t parent = skeleton->m_Node[n].m_ParentId;
            if (humanoid && HumanBoneOfNode(avatar, int32_t(n)) != -1)
                scaled[n] = 0;
            else if (parent >= 0 && uint32_t(parent) < n && scaled[parent] != 0)
                scaled[n] = 1;
        }
        for (uint32_t k = 0; k < exposed.exposedCount; ++k)
        {
            const int32_t node = exposed.exposedTransforms[k].skeletonNode;
            // Flag k follows the order of the exposed transforms, not of the nodes. An exposed
            // transform without a valid node gets 0.
            bindings->exposedTransformScaleFlags[k] = node >= 0 && uint32_t(node) < nodeCount ? scaled[node] : 0;
        }
    }

    // Goes from path to skeleton node and from there to a collected transform. The detour is
    // needed because the binding's path describes the place in the skeleton, which need not be
    // where the transform sits in the reduced hierarchy.
    BindPropertyCurves(set, *bindings, [&](uint32_t path) {
        const int32_t node = nodeOfPath(path);
        return node >= 0 ? EntryTransform(paths, FindTransformPathEntryByNode(paths, node)) : nullptr;
    });

    const ValueArrayConstant* layout = set.clipBindings != nullptr ? set.clipBindings->m_ValuesConstant : nullptr;
    bindings->bindingValues = CreateAnimatorBindingValues(set.clipBindings, layout, KeptEntries(set, keep), &avatar, allocator);
    if (bindings->bindingValues != nullptr && bindings->bindingValues->skeletonMap != nullptr)
        MapKeptTransformSlots(set, keep, bindings->bindingValues->skeletonMap, nodeCount, [&](uint32_t i) { return nodeOfPath(set.transformBindings[i].path); });

    RegisterBoundTargetCallbacks(*bindings);
    ReadDefaultValues(*bindings, &avatar, false);
    return bindings;
}

// Unregisters first, while the curves still name their targets and the callbacks' user pointer is
// still valid. The curves and scale flags need no freeing of their own, being part of the block
// released last. Null is accepted.
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    UnregisterBoundTargetCallbacks(*bindings);
    DestroyAnimatorBindingValues(bindings->bindingValues, allocator);
    allocator.Deallocate(bindings);
}

// Returns null only if the record itself cannot be allocated. The map, the layout copy and the
// defaults may each be null in a returned record, through lack of memory or because there is no
// skeleton or layout, so users must test them one by one.
AnimatorBindingValues* CreateAnimatorBindingValues(AnimationSet* clipBindings, const ValueArrayConstant* layout, uint32_t keep, const AvatarConstant* avatar,
    AnimationAllocator& allocator)
{
    AnimatorBindingValues* values = NewAnimationRecord<AnimatorBindingValues>(allocator);
    if (values == nullptr)
        return nullptr;
    // Borrowed from the set: DestroyAnimatorBindingValues leaves it alone.
    values->clipBindings = clipBindings;
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    if (nodeCount > 0)
    {
        values->skeletonMap = static_cast<TransformValueBinding*>(allocator.Allocate(size_t(nodeCount) * sizeof(TransformValueBinding), alignof(TransformValueBinding)));
        if (values->skeletonMap != nullptr)
            std::fill(values->skeletonMap, values->skeletonMap + nodeCount, TransformValueBinding());
    }
    // The count is clamped to what the layout has: a keep of 13 on a layout of 10 entries copies
    // 10.
    if (layout != nullptr)
        values->valueConstant = CopyValueArrayConstant(*layout, keep < layout->m_ValueCount ? keep : layout->m_ValueCount, allocator);
    // Sized from the shortened copy and not from the full layout, so dropped Transform entries
    // have no storage. This is why readers and writers check their index against the array's
    // counts.
    if (values->valueConstant != nullptr)
        values->defaultValues = AllocateValueArray(*values->valueConstant, allocator);
    return values;
}

void DestroyAnimatorBindingValues(AnimatorBindingValues* values, AnimationAllocator& allocator)
{
    if (values == nullptr)
        return;
    FreeValueArray(values->defaultValues, allocator);
    DestroyValueArrayConstant(values->valueConstant, allocator);
    allocator.Deallocate(values->skeletonMap);
    allocator.Deallocate(values);
}

// Differs from the map inside the binding values by counting all Transform bindings, so its slots
// fit a value array of the full set and not one cut down by the constant optimisation. The caller
// owns the result.
TransformValueBinding* BuildSkeletonValueSlots(const AvatarConstant& avatar, const AnimationSetBindings& set, AnimationAllocator& allocator)
{
    const Skeleton* skeleton = AvatarSkeletonOf(&avatar);
    const uint32_t nodeCount = SkeletonNodeCount(&avatar);
    if (nodeCount == 0)
        return nullptr;
    TransformValueBinding* map = static_cast<TransformValueBinding*>(allocator.Allocate(size_t(nodeCount) * sizeof(TransformValueBinding), alignof(TransformValueBinding)));
    if (map == nullptr)
        return nullptr;
    std::fill(map, map + nodeCount, TransformValueBinding());
    // The skeleton is not tested again, since a node count above zero already implies it.
    MapKeptTransformSlots(set, set.transformBindingCount, map, nodeCount, [&](uint32_t i) { return FindIDInOffsetArray(*skeleton, set.transformBindings[i].path); });
    return map;
}

// Fills the defaults in place and does nothing when they were not allocated. An entry whose target
// is missing or unbound is skipped and keeps what the array already held.
void ReadDefaultValues(AnimatorGenericBindings& bindings, const AvatarConstant* avatar, bool fromScene)
{
    ValueArray* defaults = bindings.bindingValues != nullptr ? bindings.bindingValues->defaultValues : nullptr;
    if (defaults == nullptr)
        return;
    if (fromScene)
    {
        TransformSlots slots;
        for (uint32_t i = 0; i < bindings.transformBoundCurveCount; ++i)
        {
            const BoundCurve& curve = bindings.transformBoundCurves[i];
            // The slot is counted before the null test below, so a curve whose path found no
            // transform still uses up its number.
            float4* value = SlotValue(*defaults, curve.bindType, slots.Next(curve.bindType));
            const Transform* transform = static_cast<const Transform*>(curve.targetObject);
            if (value == nullptr || transform == nullptr)
                continue;
            float read[4] = {0, 0, 0, 0};
            // An Euler curve is read as a quaternion, because its slot lies in the quaternion
            // array and is later written back as four components. Position and scale go through
            // the same four floats.
            ReadTransformValue(*transform, curve.bindType == kBindTransformEuler ? uint32_t(kBindTransformRotation) : curve.bindType, read);
            *value = float4{read[0], read[1], read[2], read[3]};
        }
    }
    else if (const Skeleton* skeleton = AvatarSkeletonOf(avatar))
    {
        if (!avatar->m_AvatarSkeletonPose.IsNull() && bindings.bindingValues->skeletonMap != nullptr)
            SkeletonPoseToValueArray(*skeleton, *avatar->m_AvatarSkeletonPose, bindings.bindingValues->skeletonMap, *defaults);
    }
    for (uint32_t i = 0; i < bindings.floatBoundCurveCount && i < defaults->m_FloatCount; ++i)
        if (bindings.floatBoundCurves[i].bindType != kUnbound)
            defaults->m_FloatValues[i] = GetBoundCurveFloat(bindings.floatBoundCurves[i]);
    // Object references share the int array and follow the ints: with 2 int curves, reference 1 is
    // at index 3. WritePPtrValues uses the same offset, and the two must change together.
    for (uint32_t i = 0; i < bindings.pptrBoundCurveCount && bindings.intBoundCurveCount + i < defaults->m_IntCount; ++i)
        if (bindings.pptrBoundCurves[i].bindType != kUnbound)
            defaults->m_IntValues[bindings.intBoundCurveCount + i] = GetBoundCurvePPtr(bindings.pptrBoundCurves[i]);
    // Ints are read through the float getter, matching WriteIntValues, which sends them through
    // the float setter. A value of -2.7 becomes -2.
    for (uint32_t i = 0; i < bindings.intBoundCurveCount && i < defaults->m_IntCount; ++i)
        if (bindings.intBoundCurves[i].bindType != kUnbound)
            defaults->m_IntValues[i] = int32_t(std::trunc(GetBoundCurveFloat(bindings.intBoundCurves[i])));
}

// Value i goes to curve i, stopping at the shorter of the two arrays. An object is put up for
// notification only when the setter reports true, so curves for which it gives false cause no
// callback.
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
    // Only the leading part of the int array is read here; the entries after the int curves belong
    // to the object references.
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

// Leaves the changes unqueued so the caller can write many transforms and queue them together. The
// skipped transform still uses up its slots, so passing the root here and writing it through
// WriteRootTransformValues does not disturb the others.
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
        // A non-null value means the code is one of the four Transform kinds, so the last branch
        // takes both rotation forms, each held as a quaternion.
        if (curve.bindType == kBindTransformPosition)
            transform->SetLocalPositionNoQueue(Vector3f(value->x, value->y, value->z), mask);
        else if (curve.bindType == kBindTransformScale)
            transform->SetLocalScaleNoQueue(Vector3f(value->x, value->y, value->z), mask);
        else
            transform->SetLocalRotationNoQueue(Quaternionf(value->x, value->y, value->z, value->w), mask);
    }
}

// Uses the slots recorded at creation instead of walking the curves. A slot of -1 makes SlotValue
// return null, and that part of the root is left as it is.
void WriteRootTransformValues(AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root, bool skipPositionAndRotation, bool useInterestMask)
{
    // The mask stays 0 when it is not asked for, and also when there is no change dispatch.
    uint64_t mask = 0;
    if (useInterestMask)
    {
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            mask = dispatch->GetInterestMask(kTransformInterestWrittenByAnimation);
    }
    if (!skipPositionAndRotation)
    {
        if (const float4* p = SlotValue(values, kBindTransformPosition, bindings.rootPositionSlot))
            root.SetLocalPositionNoQueue(Vector3f(p->x, p->y, p->z), mask);
        if (const float4* q = SlotValue(values, kBindTransformRotation, bindings.rootRotationSlot))
            root.SetLocalRotationNoQueue(Quaternionf(q->x, q->y, q->z, q->w), mask);
    }
    if (const float4* s = SlotValue(values, kBindTransformScale, bindings.rootScaleSlot))
        root.SetLocalScaleNoQueue(Vector3f(s->x, s->y, s->z), mask);
    // Called once after the setters, which do not queue by themselves, and also when no slot was
    // written.
    root.QueueChanges();
}

// Applies the same rule as WriteRootTransformValues: scale counts regardless of the flag. A root
// with only a rotation slot gives true normally and false when position and rotation are skipped.
bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool skipPositionAndRotation)
{
    if (bindings.rootScaleSlot != -1)
        return true;
    return !skipPositionAndRotation && (bindings.rootPositionSlot != -1 || bindings.rootRotationSlot != -1);
}

void RegisterBoundTargetCallbacks(AnimatorGenericBindings& bindings)
{
    ForEachCurve(bindings, [&](BoundCurve& curve) {
        // Several curves often share an object, for example the position and rotation of one
        // transform. The test keeps it to one callback per object and bindings, which is enough
        // because OnBoundTargetEvent searches all curves.
        if (curve.targetObject != nullptr && !curve.targetObject->HasEventCallback(OnBoundTargetEvent, &bindings))
            curve.targetObject->AddEventCallback(OnBoundTargetEvent, &bindings);
    });
}

void UnregisterBoundTargetCallbacks(AnimatorGenericBindings& bindings)
{
    ForEachCurve(bindings, [&](BoundCurve& curve) {
        // The first curve of an object removes the callback and its other curves then find none.
        // Curves already cleared by OnBoundTargetEvent have a null target and are passed over, so
        // a destroyed object is not touched.
        if (curve.targetObject != nullptr && curve.targetObject->HasEventCallback(OnBoundTargetEvent, &bindings))
            curve.targetObject->RemoveEventCallback(OnBoundTargetEvent, &bindings);
    });
}

// The user pointer must be the bindings passed at registration. All four arrays are searched,
// because one object can be the target of many curves.
void OnBoundTargetEvent(void* user, Object* object, int eventKind)
{
    if (eventKind != Object::kWillDestroyEvent || object == nullptr)
        return;
    AnimatorGenericBindings& bindings = *static_cast<AnimatorGenericBindings*>(user);
    ForEachCurve(bindings, [&](BoundCurve& curve) {
        // Clears the whole record and not just the target, since the float, int and
        // object-reference loops decide by bindType and do not look at the pointer.
        if (curve.targetObject == object)
            std::memset(static_cast<void*>(&curve), 0, sizeof(BoundCurve));
    });
}
