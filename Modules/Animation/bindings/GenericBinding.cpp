// Bound values: the built-in kinds written in place, the active flag and custom bindings.
#include "Modules/Animation/bindings/GenericBinding.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kTransformPersistentTypeID = 4;
}

void MakeTransformBinding(const char* path, uint32_t attributeCode, GenericBinding& out)
{
    out.path = ComputeCRC32(path, std::strlen(path));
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
    const double rounded = std::floor(double(value) + 0.5);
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
            return *static_cast<const uint8_t*>(curve.targetAddress) != 0 ? 1.0f : 0.0f;
        case kBindInt:
        case kBindEnum:
            return float(*static_cast<const int32_t*>(curve.targetAddress));
        case kBindGameObjectActive:
            return static_cast<GameObject*>(curve.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default:
            return curve.customBinding != nullptr ? curve.customBinding->GetFloatValue(curve) : 0.0f;
    }
}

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
            const uint8_t stored = FloatToBool(value) ? 1 : 0;
            const bool changed = field != stored;
            field = stored;
            return changed;
        }
        case kBindInt:
        case kBindEnum:
        {
            int32_t& field = *static_cast<int32_t*>(curve.targetAddress);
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
    return curve.customBinding != nullptr ? curve.customBinding->GetPPtrValue(curve) : 0;
}

bool SetBoundCurvePPtr(const BoundCurve& curve, int32_t instanceID)
{
    if (curve.customBinding != nullptr)
        curve.customBinding->SetPPtrValue(curve, instanceID);
    return false;
}
