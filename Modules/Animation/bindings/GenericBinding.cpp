// Bound values: the built-in kinds written in place, script references, the active flag and custom
// bindings.
#include "Modules/Animation/bindings/GenericBinding.h"

#include "Modules/Animation/bindings/BindingCache.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstring>

namespace
{
// Must agree with the ID of kTypeRecordTransform, because IsTransformBinding looks the record up
// by this number.
constexpr int32_t kTransformPersistentTypeID = 4;
}

void MakeTransformBinding(const char* path, uint32_t attributeCode, GenericBinding& out)
{
    // Only the hash is kept, so the path cannot be read back from the binding. The path must not
    // be null; an empty one is hashed over zero bytes.
    out.path = ComputeCRC32(path, std::strlen(path));
    // The attribute holds the small code itself, where a generated plain binding holds the hash of
    // a property name.
    out.attribute = attributeCode;
    out.script = 0;
    out.typeID = kTransformPersistentTypeID;
    out.customType = 0;
    out.isPPtrCurve = 0;
}

bool IsTransformBinding(const GenericBinding& binding)
{
    // Exact class: a RectTransform binding is not a Transform binding.
    return FindTypeByPersistentID(binding.typeID) == &kTypeRecordTransform;
}

int GetCurveCountForBinding(uint32_t attributeCode)
{
    // Counts the floats in one value: x, y and z, or the four parts of a quaternion.
    switch (attributeCode)
    {
        case kBindTransformPosition:
        case kBindTransformScale:
        case kBindTransformEuler:
            return 3;
        case kBindTransformRotation:
            return 4;
        default:
            return 1;
    }
}

int32_t RoundFloatToInt32(float value)
{
    // Halves go up: 2.5 gives 3 and -2.5 gives -2. The sum is made in double because in float
    // 0.49999997 + 0.5 would round to 1 and give 1 instead of 0.
    const double rounded = std::floor(double(value) + 0.5);
    // Written as a negated range test so that NaN, which fails both comparisons, lands here too.
    // The cast below is undefined for values outside the range.
    if (!(rounded >= -2147483648.0 && rounded < 2147483648.0))
        return int32_t(0x80000000u);
    return int32_t(rounded);
}

float GetBoundCurveFloat(const BoundCurve& curve)
{
    switch (curve.bindType)
    {
        case kBindFloat:
            return *static_cast<const float*>(curve.targetAddress);
        case kBindBool:
            // Any nonzero byte reads as 1.
            return *static_cast<const uint8_t*>(curve.targetAddress) != 0 ? 1.0f : 0.0f;
        case kBindInt:
        case kBindEnum:
            // Integers over 2^24 in size may lose their low bits: 16777217 reads as 16777216.
            return float(*static_cast<const int32_t*>(curve.targetAddress));
        case kBindGameObjectActive:
            return static_cast<GameObject*>(curve.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default:
            // Every other kind belongs to a custom binding; without one the value reads as 0.
            return curve.customBinding != nullptr ? curve.customBinding->GetFloatValue(curve) : 0.0f;
    }
}

// The caller must keep the answer and notify the owner itself; nothing here does so.
bool SetBoundCurveFloat(const BoundCurve& curve, float value)
{
    switch (curve.bindType)
    {
        case kBindFloat:
        {
            float& field = *static_cast<float*>(curve.targetAddress);
            // A NaN on either side compares unequal, so it counts as a change.
            const bool changed = !(field == value);
            field = value;
            return changed;
        }
        case kBindBool:
        {
            uint8_t& field = *static_cast<uint8_t*>(curve.targetAddress);
            // Compared as the stored byte, so writing 0.5 over a field that holds 1 is no change.
            const uint8_t stored = FloatToBool(value) ? 1 : 0;
            const bool changed = field != stored;
            field = stored;
            return changed;
        }
        case kBindInt:
        case kBindEnum:
        {
            int32_t& field = *static_cast<int32_t*>(curve.targetAddress);
            // The comparison is made after rounding: 2.6 written over 3 stores 3 again and reports
            // no change, which spares the owner a notification.
            const int32_t stored = RoundFloatToInt32(value);
            const bool changed = field != stored;
            field = stored;
            return changed;
        }
        case kBindGameObjectActive:
            static_cast<GameObject*>(curve.targetObject)->SetActive(FloatToBool(value));
            return false;
        default:
            if (curve.customBinding != nullptr)
                curve.customBinding->SetFloatValue(curve, value);
            return false;
    }
}

int32_t GetBoundCurvePPtr(const BoundCurve& curve)
{
    if (curve.bindType == kBindObjectReference)
    {
        MonoObject* held = *static_cast<MonoObject* const*>(curve.targetAddress);
        // Null and instance ID 0 stand for each other in both directions.
        return held != nullptr ? GetInstanceIDOfManagedObject(held) : 0;
    }
    return curve.customBinding != nullptr ? curve.customBinding->GetPPtrValue(curve) : 0;
}

bool SetBoundCurvePPtr(const BoundCurve& curve, int32_t instanceID)
{
    if (curve.bindType == kBindObjectReference)
    {
        // A managed field holds only objects of its own class: an object of another class (a
        // clip's table entry bound elsewhere) would break the script's type safety, so it is
        // stored as null.
        Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
        const BindingCache* cache = GetBindingCache();
        // Without a cache or a known field type the class cannot be checked, and the reference is
        // then stored as null.
        const TypeRecord* fieldType = cache != nullptr ? cache->GetReferencedType(curve) : nullptr;
        if (object != nullptr && (fieldType == nullptr || !object->IsDerivedFrom(fieldType)))
            object = nullptr;
        MonoObject* wrapper = object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
        uint8_t* field = static_cast<uint8_t*>(curve.targetAddress);
        // Read before the store below, which overwrites it.
        MonoObject* previous = *reinterpret_cast<MonoObject* const*>(field);
        StoreManagedReference(field, wrapper);
        // Compares wrappers, not IDs: an object refused for its class over a field already null is
        // no change, while over a held object it is one.
        return previous != wrapper;
    }
    if (curve.customBinding != nullptr)
        curve.customBinding->SetPPtrValue(curve, instanceID);
    return false;
}
