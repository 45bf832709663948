// The animatable depth of a RectTransform: curves on "m_LocalPosition.z" read and write the local
// position's z through this binding, registered with the animation module (binding kind 28) while
// the RectTransform class is initialised and the module is present.
#pragma once

#include "Runtime/Objects/AnimationBinding.h"

inline constexpr const char* kLocalPositionZPropertyPath = "m_LocalPosition.z";

class LocalPositionZBinding final : public IAnimationBinding
{
public:
    // The target's local z when it is a Transform (or derived), else 0.
    float GetFloatValue(const BoundCurve& curve) const override;
    // A changed z is stored without queueing the change, then the object reloads its derived state.
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Exactly "m_LocalPosition.z", never an object-reference curve.
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;
    EngineString GetAttributeName(Object*, uint32_t) const override { return EngineString(kLocalPositionZPropertyPath, kMemString); }
    EngineString GetBoundPropertyName(const BoundCurve&) const override { return EngineString(kLocalPositionZPropertyPath, kMemString); }
};

// RectTransform's class initialisation and cleanup; nothing without the animation module.
void RegisterLocalPositionZBinding();
void UnregisterLocalPositionZBinding();
LocalPositionZBinding* GetLocalPositionZBinding();
