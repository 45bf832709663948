// Merging the clips' bindings: one pass to find every distinct value and whether some clip varies
// it, one sort that puts varying values and Transforms first, the slot numbering of the value
// array, then per clip the maps from slot to curve.
#include "Modules/Animation/bindings/AnimationSetBindings.h"

#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // The numbers carry the order: ValueLess puts the higher state first, so varying values lead.
    // During the merge a state only rises, from new to constant to varying, so one clip that
    // disagrees settles the value for the whole set.
    enum ValueState : uint8_t
    {
        kStateNew = 0,
        kStateConstant = 2,
        kStateVarying = 3,
    };

    // Entries 0 to 13 of a muscle clip's index array are the root and motion values.
    constexpr int kRootMotionChannels = 14;
    // Map entries are 16-bit: a curve beyond this cannot be addressed and is left unmapped.
    constexpr uint32_t kMostMappedCurve = uint32_t(std::numeric_limits<int16_t>::max());

    // One distinct value of the set. It is found by its binding, gets its state while the clips
    // are merged, and gets its type and slot after the sort.
    struct MergedValue
    {
        // The first binding met for this value. Later equal bindings do not replace it, so for a
        // rotation it may be the Euler or the quaternion form, depending on clip order.
        GenericBinding binding;
        uint8_t state = kStateNew;
        uint32_t type = kValueTypeUnset;
        // Counts within the value's own type, so position 0 and rotation 0 can both exist. It
        // stays -1 for muscle curves and for Transform attributes without a case in the numbering,
        // and such values are left out of the maps.
        int32_t slot = -1;
        float constant[4] = {0, 0, 0, 0};
    };

    uint32_t NormalisedAttribute(uint32_t attribute)
    {
        return attribute == kBindTransformEuler ? uint32_t(kBindTransformRotation) : attribute;
    }

    bool IsRotationAttribute(uint32_t attribute)
    {
        return attribute == kBindTransformRotation || attribute == kBindTransformEuler;
    }

    // Null for id 0, for an id that does not load, and for an object that is not a MonoScript.
    const void* ScriptClass(int32_t script)
    {
        Object* object = script != 0 ? FindOrLoadPPtrTarget(script) : nullptr;
        return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object)->GetManagedClass() : nullptr;
    }

    // Equal ids match without loading anything. Different ids still match when both load as
    // MonoScripts with the same managed class, so the ids alone cannot serve as a key.
    bool SameScript(int32_t a, int32_t b)
    {
        if (a == b)
            return true;
        if (a == 0 || b == 0)
            return false;
        Object* first = FindOrLoadPPtrTarget(a);
        Object* second = FindOrLoadPPtrTarget(b);
        if (first == nullptr || second == nullptr || !first->Is<MonoScript>() || !second->Is<MonoScript>())
            return false;
        return ScriptClass(a) == ScriptClass(b);
    }

    // Only a Transform's Euler and quaternion curves drive one value; any other binding's attribute
    // is a name hash that may equal a Transform attribute code.
    uint32_t ValueAttribute(const GenericBinding& binding)
    {
        return IsTransformBinding(binding) ? NormalisedAttribute(binding.attribute) : binding.attribute;
    }

    // An Euler binding keeps its rotation order in customType, so that field is ignored between
    // two rotations. A quaternion with customType 0 and an Euler curve with order 4 on path 100
    // are therefore one value.
    bool SameValue(const GenericBinding& a, const GenericBinding& b)
    {
        const bool rotations = IsTransformBinding(a) && IsTransformBinding(b) && IsRotationAttribute(a.attribute) && IsRotationAttribute(b.attribute);
        return a.path == b.path && ValueAttribute(a) == ValueAttribute(b) && a.typeID == b.typeID && (a.customType == b.customType || rotations)
            && a.isPPtrCurve == b.isPPtrCurve && SameScript(a.script, b.script);
    }

    // Mixes in only fields that are equal whenever SameValue holds. Script ids must stay out,
    // because two different ids can name one class. Bindings that differ just in type or script
    // share a hash and are told apart while probing. Path 100 with Euler gives 100 ^ (2 * 65537) =
    // 131174, the same as with a quaternion.
    uint32_t HashValue(const GenericBinding& binding)
    {
        return binding.path ^ (ValueAttribute(binding) * 65537u);
    }

    // The distinct values, found through an open-addressed table of indices.
    class ValueTable
    {
    public:
        // expected must be an upper bound on the values added, since the buckets are not grown
        // later. The size is a power of two so that a mask can replace the modulo, and at least
        // twice expected so that probing meets an empty bucket. 8 expected values give 16 buckets,
        // 9 give 32.
        explicit ValueTable(size_t expected) : m_Values(kMemTempAlloc), m_Buckets(kMemTempAlloc)
        {
            size_t size = 16;
            while (size < expected * 2)
                size *= 2;
            m_Buckets.resize_initialized(size, -1);
            m_Values.reserve(expected);
        }
        // The index of the binding's value, adding it when new (-1 only when not adding).
        int32_t Find(const GenericBinding& binding, bool add)
        {
            const size_t mask = m_Buckets.size() - 1;
            // Linear probing that wraps at the end of the table. Nothing is ever removed, so an
            // empty bucket proves that the value is absent.
            for (size_t at = HashValue(binding) & mask;; at = (at + 1) & mask)
            {
                const int32_t index = m_Buckets[at];
                if (index < 0)
                {
                    if (!add)
                        return -1;
                    // Taken before the append, so the size is the index the new value is about to
                    // get.
                    m_Buckets[at] = int32_t(m_Values.size());
                    MergedValue& value = m_Values.emplace_back();
                    value.binding = binding;
                    return m_Buckets[at];
                }
                if (SameValue(m_Values[size_t(index)].binding, binding))
                    return index;
            }
        }
        // The values in the order they were first met. The buckets hold indices into this array,
        // so reordering it would break Find.
        dynamic_array<MergedValue>& Values() { return m_Values; }

    private:
        dynamic_array<MergedValue> m_Values;
        dynamic_array<int32_t> m_Buckets;
    };

    bool IsMuscleCurve(const GenericBinding& binding)
    {
        return binding.customType == kBindAnimatorMuscle && FindTypeByPersistentID(binding.typeID) == &kTypeRecordAnimator;
    }

    // True when x goes first: varying before constant, Transforms first, then a fixed key order.
    bool ValueLess(const MergedValue* x, const MergedValue* y)
    {
        // States compare in descending order, so kStateVarying (3) comes before kStateConstant
        // (2).
        if (x->state != y->state)
            return x->state > y->state;
        const bool xTransform = IsTransformBinding(x->binding);
        const bool yTransform = IsTransformBinding(y->binding);
        if (xTransform != yTransform)
            return xTransform;
        const GenericBinding& a = x->binding;
        const GenericBinding& b = y->binding;
        // Transforms are grouped by attribute and then ordered by path. The attribute is
        // normalised so that a rotation first met as Euler sorts among the quaternions.
        if (xTransform)
        {
            if (NormalisedAttribute(a.attribute) != NormalisedAttribute(b.attribute))
                return NormalisedAttribute(a.attribute) < NormalisedAttribute(b.attribute);
            return a.path < b.path;
        }
        if (a.typeID != b.typeID)
            return a.typeID < b.typeID;
        if (a.isPPtrCurve != b.isPPtrCurve)
            return a.isPPtrCurve < b.isPPtrCurve;
        if (a.customType != b.customType)
            return a.customType < b.customType;
        if (a.path != b.path)
            return a.path < b.path;
        if (a.script != b.script)
            return a.script < b.script;
        return NormalisedAttribute(a.attribute) < NormalisedAttribute(b.attribute);
    }

    // Null when the clip, its muscle data or the clip data inside it is absent. Each pass over the
    // clips skips on this same test, so a clip left out of the merge gets no maps either.
    const Clip* ClipOf(AnimationClip* clip)
    {
        if (clip == nullptr)
            return nullptr;
        const ClipMuscleConstant* muscle = clip->GetMuscleClip();
        return muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    }

    // An empty source gives null without allocating. The copy is bytewise, so T has to be
    // trivially copyable.
    template<class T>
    T* CopyOut(const dynamic_array<T>& source, AnimationAllocator& allocator)
    {
        if (source.empty())
            return nullptr;
        T* copy = static_cast<T*>(allocator.Allocate(source.size() * sizeof(T), alignof(T) < 4 ? 4 : alignof(T)));
        if (copy != nullptr)
            std::memcpy(static_cast<void*>(copy), source.data(), source.size() * sizeof(T));
        return copy;
    }

    // The fill is what a slot reads when the clip has no curve for it: -1 in the index maps, 0 in
    // the rotation orders and object-reference flags. A failed allocation returns null.
    int16_t* AllocateMap(uint32_t count, int16_t fill, AnimationAllocator& allocator)
    {
        int16_t* map = AllocateZeroedElements<int16_t>(count, allocator, 2);
        for (uint32_t i = 0; map != nullptr && i < count; ++i)
            map[i] = fill;
        return map;
    }
}

AnimationSetBindings* BuildAnimationSetBindings(const dynamic_array<int32_t>& clipIDs, AnimationAllocator& allocator)
{
    dynamic_array<AnimationClip*> clips(kMemDynamicArray);
    clips.reserve(clipIDs.size());
    for (int32_t id : clipIDs)
    {
        Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
        // Ids that give no clip still push an entry, so clip c of the set remains clipIDs[c].
        clips.push_back(object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr);
    }
    return CreateAnimationSetBindings(clips.data(), uint32_t(clips.size()), allocator);
}

// Null is returned only when the table or the set record cannot be allocated. The clips must
// outlive the result: the entries keep the clip pointers and point into the clips' own object
// tables.
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t clipCount, AnimationAllocator& allocator)
{
    AnimationSet* table = CreateAnimationSet(clipCount, allocator);
    if (table == nullptr)
        return nullptr;
    table->m_ObjectReferenceStride = 4;
    // Counts a binding again for each clip that has it, which makes it an upper bound on the
    // distinct values and so a valid size for the ValueTable.
    size_t bindingTotal = 0;
    for (uint32_t c = 0; c < clipCount; ++c)
    {
        AnimationSetClip* entry = table->m_ClipArray != nullptr ? &table->m_ClipArray[c] : nullptr;
        if (entry == nullptr)
            break;
        // Stored before the check below, so an entry names its clip even when that clip has no
        // data to bind.
        entry->m_Clip = clips[c];
        if (ClipOf(clips[c]) == nullptr)
            continue;
        const dynamic_array<PPtr<Object>>& objects = clips[c]->GetBindingConstant().pptrCurveMapping;
        static_assert(sizeof(PPtr<Object>) == sizeof(int32_t), "an object table entry is one instance id");
        // Borrowed from the clip's array, not copied. Growing or freeing that array would leave
        // this pointer dangling.
        entry->m_Binding.m_PPtrCurveMapping = reinterpret_cast<const int32_t*>(objects.data());
        entry->m_Binding.m_PPtrCurveMappingCount = uint32_t(objects.size());
        const ClipMuscleConstant* muscle = clips[c]->GetMuscleClip();
        // A single root or motion channel with a curve, in any clip, sets the flag for the whole
        // set. An index of -1 means no curve, while 0 is a real one.
        for (int i = 0; i < kRootMotionChannels; ++i)
            table->m_HasRootMotion = table->m_HasRootMotion || muscle->m_IndexArray[i] != -1;
        bindingTotal += clips[c]->GetBindingConstant().genericBindings.size();
    }

    // The distinct values and whether any clip varies them.
    ValueTable merged(bindingTotal);
    for (uint32_t c = 0; c < clipCount && table->m_ClipArray != nullptr; ++c)
    {
        const Clip* clip = ClipOf(clips[c]);
        if (clip == nullptr)
            continue;
        // Curves are numbered with the streamed and dense ones first and the constant ones after
        // them, so a curve index from this number up refers to the stored constants.
        const uint32_t animated = GetStreamedCurveCount(*clip) + GetDenseCurveCount(*clip);
        const uint32_t constantCount = GetConstantCurveCount(*clip);
        const float* constants = clip->m_ConstantClip.data.IsNull() ? nullptr : clip->m_ConstantClip.data.Get();
        // Counts curves, not bindings. With a quaternion (4 curves) and a float (1) ahead of it, a
        // position starts at curve 5.
        uint32_t v = 0;
        for (const GenericBinding& binding : clips[c]->GetBindingConstant().genericBindings)
        {
            const bool transform = IsTransformBinding(binding);
            const uint32_t curves = transform ? uint32_t(GetCurveCountForBinding(binding.attribute)) : 1u;
            MergedValue& value = merged.Values()[size_t(merged.Find(binding, true))];
            // A constant outside the clip's stored constants cannot be compared: it counts as
            // varying rather than being read past the data.
            const bool inConstants = constants != nullptr && v >= animated && uint64_t(v - animated) + curves <= constantCount;
            // Only Transform constants are kept apart in constantValues. Other values count as
            // varying even when their curve is constant, so the evaluation still has to reach
            // them.
            if (v < animated || !transform || !inConstants)
                value.state = kStateVarying;
            else if (value.state == kStateNew)
            {
                value.state = kStateConstant;
                // The first clip to supply a constant sets the reference that later clips are
                // compared with.
                for (uint32_t k = 0; k < curves && k < 4; ++k)
                    value.constant[k] = constants[v - animated + k];
            }
            else if (value.state == kStateConstant)
            {
                for (uint32_t k = 0; k < curves && k < 4; ++k)
                {
                    // Written as a negated <= so that a NaN, which fails the comparison, counts as
                    // a difference. 3.0 against 3.5 differs by 0.5, far over the tolerance, and
                    // makes the value varying.
                    if (!(std::fabs(value.constant[k] - constants[v - animated + k]) <= 1e-6f))
                        value.state = kStateVarying;
                }
            }
            v += curves;
        }
    }

    dynamic_array<MergedValue>& values = merged.Values();
    // Pointers are sorted instead of the values because the table's indices must stay valid for
    // the lookups in the mapping pass. Nothing is added to the table from here on, so the pointers
    // stay valid too.
    dynamic_array<MergedValue*> sorted(kMemTempAlloc);
    sorted.reserve(values.size());
    for (MergedValue& value : values)
        sorted.push_back(&value);
    std::sort(sorted.begin(), sorted.end(), ValueLess);

    // Slots in sorted order; the ints come before the object references in the int group.
    uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0, pptrs = 0;
    // Each type has its own counter, so the slots of a type run without gaps from 0, with varying
    // values ahead of constant ones among the Transforms.
    for (MergedValue* value : sorted)
    {
        const GenericBinding& binding = value->binding;
        if (IsTransformBinding(binding))
        {
            // Either rotation attribute takes a quaternion slot, so it does not matter which form
            // was met first.
            switch (binding.attribute)
            {
                case kBindTransformPosition:
                    value->type = kValueTypePosition;
                    value->slot = int32_t(positions++);
                    break;
                case kBindTransformRotation:
                case kBindTransformEuler:
                    value->type = kValueTypeQuaternion;
                    value->slot = int32_t(rotations++);
                    break;
                case kBindTransformScale:
                    value->type = kValueTypeScale;
                    value->slot = int32_t(scales++);
                    break;
                default:
                    break;
            }
        }
        else if (binding.isIntCurve != 0 && binding.isPPtrCurve == 0)
        {
            value->type = kValueTypeInt;
            value->slot = int32_t(ints++);
        }
        else if (binding.isPPtrCurve != 0)
            value->type = kValueTypeInt;
        else if (!IsMuscleCurve(binding))
        {
            value->type = kValueTypeFloat;
            value->slot = int32_t(floats++);
        }
    }
    // A second walk is needed because the sort can put an object reference ahead of an int, and
    // the final number of ints is its base. With one int and one reference, the reference gets
    // slot 1 even if it sorted first.
    for (MergedValue* value : sorted)
    {
        if (value->binding.isPPtrCurve != 0 && !IsTransformBinding(value->binding))
            value->slot = int32_t(ints + pptrs++);
    }

    // These lists are filled in the sorted order with the same conditions as the numbering, so
    // floatBindings[i] is float slot i, intBindings[i] is int slot i and pptrBindings[i] is int
    // slot ints + i. The Transform list mixes types, so its index is not a slot.
    dynamic_array<AnimationSetTransformBinding> transformBindings(kMemTempAlloc);
    dynamic_array<GenericBinding> floatBindings(kMemTempAlloc), intBindings(kMemTempAlloc), pptrBindings(kMemTempAlloc);
    dynamic_array<float> constantValues(kMemTempAlloc);
    uint32_t animatedTransforms = 0;
    for (MergedValue* value : sorted)
    {
        const GenericBinding& binding = value->binding;
        if (IsTransformBinding(binding))
        {
            transformBindings.push_back(AnimationSetTransformBinding{binding.path, binding.attribute});
            // Varying Transforms are sorted ahead of constant ones, so the size at the last
            // varying one is their number.
            if (value->state == kStateVarying)
                animatedTransforms = uint32_t(transformBindings.size());
            else
            {
                // Constants are packed back to back in the order of the constant Transform
                // bindings. A reader has to step by each binding's curve count to find the next
                // one.
                const uint32_t curves = uint32_t(GetCurveCountForBinding(binding.attribute));
                for (uint32_t k = 0; k < curves && k < 4; ++k)
                    constantValues.push_back(value->constant[k]);
            }
        }
        else if (binding.isPPtrCurve != 0)
            pptrBindings.push_back(binding);
        else if (binding.isIntCurve != 0)
            intBindings.push_back(binding);
        else if (!IsMuscleCurve(binding))
            floatBindings.push_back(binding);
    }

    AnimationSetBindings* set = NewAnimationRecord<AnimationSetBindings>(allocator);
    if (set == nullptr)
    {
        // The table does not belong to a set record yet, so it has to be released here.
        DestroyAnimationSet(table, allocator);
        return nullptr;
    }
    set->clipBindings = table;
    set->clipCurveCounts = AllocateZeroedElements<uint32_t>(clipCount, allocator);

    // Per clip: slot -> first curve of the value.
    const uint32_t intSlots = ints + pptrs;
    for (uint32_t c = 0; c < clipCount && table->m_ClipArray != nullptr; ++c)
    {
        if (ClipOf(clips[c]) == nullptr)
            continue;
        ClipValueBinding& maps = table->m_ClipArray[c].m_Binding;
        // Each clip gets full-length maps, including slots it does not animate, so one slot number
        // can be used with any mapped clip.
        maps.m_PositionIndex = AllocateMap(positions, -1, allocator);
        maps.m_QuaternionIndex = AllocateMap(rotations, -1, allocator);
        // As long as the quaternion map, because both forms share the rotation slots. Which of the
        // two maps is not -1 tells which form the clip supplies.
        maps.m_EulerIndex = AllocateMap(rotations, -1, allocator);
        maps.m_RotationOrder = AllocateMap(rotations, 0, allocator);
        maps.m_ScaleIndex = AllocateMap(scales, -1, allocator);
        maps.m_FloatIndex = AllocateMap(floats, -1, allocator);
        maps.m_IntIndex = AllocateMap(intSlots, -1, allocator);
        maps.m_IntIsPPtrCurve = AllocateMap(intSlots, 0, allocator);
        // Walks the curves just as v does in the merge pass. The two must advance alike, or the
        // maps would point at other curves than those that were compared.
        uint32_t s = 0;
        uint32_t curveCount = 0;
        for (const GenericBinding& binding : clips[c]->GetBindingConstant().genericBindings)
        {
            const uint32_t curves = IsTransformBinding(binding) ? uint32_t(GetCurveCountForBinding(binding.attribute)) : 1u;
            // Looks up without adding, since the merge pass has already entered the bindings of
            // each clip handled here.
            const int32_t found = merged.Find(binding, false);
            const MergedValue* value = found >= 0 ? &values[size_t(found)] : nullptr;
            if (value != nullptr && value->slot >= 0 && s <= kMostMappedCurve)
            {
                const size_t slot = size_t(value->slot);
                const int16_t curve = int16_t(s);
                switch (value->type)
                {
                    case kValueTypeFloat:
                        if (maps.m_FloatIndex != nullptr)
                            maps.m_FloatIndex[slot] = curve;
                        break;
                    case kValueTypeInt:
                        if (maps.m_IntIndex != nullptr)
                            maps.m_IntIndex[slot] = curve;
                        // Ints and object references share one map, so this flag is what tells
                        // them apart within a clip.
                        if (binding.isPPtrCurve != 0 && maps.m_IntIsPPtrCurve != nullptr)
                            maps.m_IntIsPPtrCurve[slot] = 1;
                        break;
                    case kValueTypePosition:
                        if (maps.m_PositionIndex != nullptr)
                            maps.m_PositionIndex[slot] = curve;
                        break;
                    case kValueTypeQuaternion:
                        // Tests this clip's own attribute, not that of the merged value, which may
                        // have come from a clip using the other form.
                        if (binding.attribute == kBindTransformRotation && maps.m_QuaternionIndex != nullptr)
                            maps.m_QuaternionIndex[slot] = curve;
                        else if (binding.attribute == kBindTransformEuler && maps.m_EulerIndex != nullptr && maps.m_RotationOrder != nullptr)
                        {
                            maps.m_EulerIndex[slot] = curve;
                            maps.m_RotationOrder[slot] = int16_t(binding.customType);
                        }
                        break;
                    case kValueTypeScale:
                        if (maps.m_ScaleIndex != nullptr)
                            maps.m_ScaleIndex[slot] = curve;
                        break;
                    default:
                        break;
                }
            }
            // Advances for unmapped bindings as well, otherwise the curves after them would be
            // off.
            s += curves;
            // Ends after the last value that varies anywhere in the set, even if it is constant in
            // this clip. If another clip changes a position held at curves 5 to 7 here, the count
            // becomes 8.
            if (value != nullptr && value->state == kStateVarying)
                curveCount = s;
        }
        const ClipMuscleConstant* muscle = clips[c]->GetMuscleClip();
        // The muscle clip's index array refers to curves directly, so the count must reach past
        // the highest of them: index 120 needs 121 curves. Negative entries add nothing.
        for (int32_t index : muscle->m_IndexArray)
            curveCount = std::max(curveCount, index < 0 ? 0u : uint32_t(index) + 1u);
        if (set->clipCurveCounts != nullptr)
            set->clipCurveCounts[c] = curveCount;
        // The clip playables size their clip memory from the entry's own count: without it they
        // sample none of the clip's constant curves.
        table->m_ClipArray[c].m_Reserved = curveCount;
    }

    // The value layout: floats, ints, object references, then Transforms, each in slot order.
    dynamic_array<uint32_t> types(kMemTempAlloc), ids(kMemTempAlloc);
    // types and ids are filled in step, so entry i of both describes the same value.
    for (const GenericBinding& binding : floatBindings)
        types.push_back(kValueTypeFloat), ids.push_back(binding.attribute);
    for (const GenericBinding& binding : intBindings)
        types.push_back(kValueTypeInt), ids.push_back(binding.attribute);
    for (const GenericBinding& binding : pptrBindings)
        types.push_back(kValueTypeInt), ids.push_back(binding.attribute);
    for (const AnimationSetTransformBinding& binding : transformBindings)
    {
        const uint32_t type = binding.attribute == kBindTransformPosition ? kValueTypePosition
            : IsRotationAttribute(binding.attribute)                    ? kValueTypeQuaternion
            : binding.attribute == kBindTransformScale                   ? kValueTypeScale
                                                                         : kValueTypeUnset;
        // A Transform value is identified by its path, so a position and a rotation on one object
        // share an id and differ in type.
        types.push_back(type), ids.push_back(binding.path);
    }
    table->m_ValuesConstant = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
    if (table->m_ValuesConstant != nullptr && !table->m_ValuesConstant->m_ValueArray.IsNull())
    {
        ValueConstant* entries = table->m_ValuesConstant->m_ValueArray.Get();
        // The array is created from the types alone, so the ids are written in afterwards.
        for (size_t i = 0; i < ids.size(); ++i)
            entries[i].m_ID = ids[i];
        static const uint32_t kGravityWeightID = ComputeCRC32("GravityWeight", 13);
        // Floats come first in the layout, so the first floatBindings.size() entries are exactly
        // the floats. The first match wins, and without one the index keeps the value it was
        // created with.
        for (size_t i = 0; i < floatBindings.size(); ++i)
        {
            if (entries[i].m_ID == kGravityWeightID)
            {
                table->m_GravityWeightIndex = int32_t(entries[i].m_Index);
                break;
            }
        }
    }

    set->animatedTransformCount = animatedTransforms;
    set->transformBindingCount = uint32_t(transformBindings.size());
    // The lists built above use temporary memory and end with this function, so the set gets
    // copies from the caller's allocator.
    set->transformBindings = CopyOut(transformBindings, allocator);
    set->floatBindingCount = uint32_t(floatBindings.size());
    set->floatBindings = CopyOut(floatBindings, allocator);
    set->intBindingCount = uint32_t(intBindings.size());
    set->intBindings = CopyOut(intBindings, allocator);
    set->pptrBindingCount = uint32_t(pptrBindings.size());
    set->pptrBindings = CopyOut(pptrBindings, allocator);
    set->constantValueCount = uint32_t(constantValues.size());
    set->constantValues = CopyOut(constantValues, allocator);
    return set;
}

// Takes null. The allocator must be the one the set was built with, and the record goes last
// because the other pointers are read from it.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, AnimationAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    allocator.Deallocate(bindings->transformBindings);
    allocator.Deallocate(bindings->floatBindings);
    allocator.Deallocate(bindings->intBindings);
    allocator.Deallocate(bindings->pptrBindings);
    allocator.Deallocate(bindings->constantValues);
    allocator.Deallocate(bindings->clipCurveCounts);
    DestroyAnimationSet(bindings->clipBindings, allocator);
    allocator.Deallocate(bindings);
}

void FindParameterCurves(const ValueArrayConstant& parameters, const AnimationSetBindings& bindings, int32_t* indices)
{
    const ValueConstant* entries = parameters.m_ValueArray.Get();
    // Done before the early return, so the caller gets -1 for each parameter even when there is
    // nothing to match.
    for (uint32_t p = 0; p < parameters.m_ValueCount; ++p)
        indices[p] = -1;
    if (entries == nullptr || bindings.floatBindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings.floatBindingCount; ++i)
    {
        const GenericBinding& binding = bindings.floatBindings[i];
        // The Animator's own object (the empty path), a plain float: a muscle is no parameter.
        if (binding.path != 0 || binding.customType != 0 || binding.isPPtrCurve != 0 || binding.isIntCurve != 0 ||
            FindTypeByPersistentID(binding.typeID) != &kTypeRecordAnimator)
            continue;
        for (uint32_t p = 0; p < parameters.m_ValueCount; ++p)
        {
            // The id alone is not enough: an int or other parameter with the same name hash is
            // passed over.
            if (entries[p].m_ID == binding.attribute && entries[p].m_Type == kValueTypeFloat)
            {
                // The index in floatBindings is also the float slot. If several bindings match one
                // parameter, the last one stays.
                indices[p] = int32_t(i);
                break;
            }
        }
    }
}
