// The enabled state of script components as an animated bool property.
#include "Runtime/Mono/Manager/EnabledPropertyBinding.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstring>
#include <new>

namespace
{
    // Null means not installed. Install and remove both test this pointer, so repeating either
    // call does nothing.
    EnabledPropertyBinding* s_Binding = nullptr;

    constexpr float kEnabledThreshold = 0.001f;
    constexpr size_t kBindingAlignment = 16;

    // The animation module hands curves of MonoBehaviour objects only.
    Behaviour* BoundBehaviour(const BoundCurve& curve)
    {
        Object* target = curve.targetObject;
        // Any other target yields null, which makes reads return 0 and writes do nothing.
        return target != nullptr && target->Is<MonoBehaviour>() ? static_cast<Behaviour*>(target) : nullptr;
    }
}

float EnabledPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    const Behaviour* behaviour = BoundBehaviour(curve);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void EnabledPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    // The comparisons are strict and work on both signs: 0.5 and -0.5 enable the behaviour, while
    // 0, 0.001 and NaN disable it.
    if (Behaviour* behaviour = BoundBehaviour(curve))
        behaviour->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool EnabledPropertyBinding::BindPath(GenericBinding&, const EngineString& propertyPath, bool isPPtrCurve) const
{
    // The match is exact and case-sensitive, and a curve flagged isPPtrCurve is refused even when
    // its path matches.
    return !isPPtrCurve && std::strcmp(propertyPath.c_str(), "m_Enabled") == 0;
}

const TypeRecord* EnabledPropertyBinding::GetBoundType(Object*, const GenericBinding&, BoundCurve&) const
{
    // The property is declared bool although its values travel as floats, 1 or 0 on reading.
    return &kTypeRecordBool;
}

void InstallEnabledPropertyBinding()
{
    IAnimationModule* animation = GetAnimationModule();
    // Without an animation module nothing is allocated and the pointer stays null, so a later call
    // can still install.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(EnabledPropertyBinding), kMemAnimation, kBindingAlignment, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    // Placement new on raw storage means removal has to pair an explicit destructor call with
    // KavriFree under the same kMemAnimation label.
    s_Binding = new (memory) EnabledPropertyBinding();
    animation->RegisterCustomBinding(&kTypeRecordMonoBehaviour, kEnabledPropertyBindingType, s_Binding);
}

void RemoveEnabledPropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module must not keep a binding that is about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&kTypeRecordMonoBehaviour, kEnabledPropertyBindingType, nullptr);
    s_Binding->~EnabledPropertyBinding();
    KavriFree(s_Binding, kMemAnimation);
    // Resetting the pointer allows a fresh install and keeps GetEnabledPropertyBinding from
    // returning freed memory.
    s_Binding = nullptr;
}

const EnabledPropertyBinding* GetEnabledPropertyBinding()
{
    return s_Binding;
}
