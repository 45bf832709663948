// The animated enabled state of script components: a float curve on "m_Enabled" of a
// MonoBehaviour reads and writes the behaviour's enabled state through one binding object that
// the script component registers with the animation module (when that module is present) under
// custom binding type 24.
//
// Threads: main thread (class initialisation and cleanup, and the animation module's writes).
#pragma once

#include "Runtime/Objects/AnimationBinding.h"

inline constexpr int kEnabledPropertyBindingType = 24;

class EnabledPropertyBinding final : public IAnimationBinding
{
public:
    // 1.0 when the bound behaviour is enabled, else 0.0.
    float GetFloatValue(const BoundCurve& curve) const override;
    // Enabled when the value lies outside [-0.001, 0.001].
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Only "m_Enabled", and only on a float curve.
    bool BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const override;
    // The bool type record.
    const TypeRecord* GetBoundType(Object* target, const GenericBinding& binding, BoundCurve& curve) const override;
};

// From the script component's class initialiser: allocates the binding (label Animation) and
// registers it for MonoBehaviour, only when the animation module is present; once.
void InstallEnabledPropertyBinding();
// From the class cleanup: withdraws the registration while the module is still there, then frees it.
void RemoveEnabledPropertyBinding();
// Null while none is installed.
const EnabledPropertyBinding* GetEnabledPropertyBinding();
