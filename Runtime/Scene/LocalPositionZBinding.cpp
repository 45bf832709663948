// The depth binding of RectTransform.
#include "Runtime/Scene/LocalPositionZBinding.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

namespace
{
// Owned by this file: RegisterLocalPositionZBinding sets it and UnregisterLocalPositionZBinding
// frees and nulls it, so non-null also means "already registered".
LocalPositionZBinding* s_Binding = nullptr;
constexpr int32_t kLocalPositionZAwakeMode = 16;

// BindPath stores this hash and GetBoundType compares against it, so both must go on using the
// same function.
uint32_t PropertyHash()
{
    return ComputeCRC32(kLocalPositionZPropertyPath, std::strlen(kLocalPositionZPropertyPath));
}

// A null target and an object of another class both come back as null, so callers need one test
// before using the result.
Transform* AsTransform(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordTransform) ? static_cast<Transform*>(object) : nullptr;
}
}

float LocalPositionZBinding::GetFloatValue(const BoundCurve& curve) const
{
    const Transform* transform = AsTransform(curve.targetObject);
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

void LocalPositionZBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    Transform* transform = AsTransform(curve.targetObject);
    if (transform == nullptr)
        return;
    // The whole position is read first so that x and y go back unchanged; z alone is replaced.
    Vector3f position = transform->GetLocalPosition();
    // A curve that holds its value stops here: with z at 5 and a value of 5, neither the store nor
    // the CallOnLoaded below happens.
    if (position.z == value)
        return;
    position.z = value;
    transform->SetLocalPositionNoQueue(position, 0);
    // Mode 16: the values were changed in place, the object only refreshes what depends on them.
    CallOnLoaded(*transform, kLocalPositionZAwakeMode);
}

bool LocalPositionZBinding::BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const
{
    // The path must match in full, and binding is left untouched when the answer is false.
    if (isPPtrCurve || std::strcmp(propertyPath.c_str(), kLocalPositionZPropertyPath) != 0)
        return false;
    binding.attribute = PropertyHash();
    return true;
}

const TypeRecord* LocalPositionZBinding::GetBoundType(Object*, const GenericBinding& binding, BoundCurve&) const
{
    return binding.attribute == PropertyHash() ? &kTypeRecordFloat : nullptr;
}

void RegisterLocalPositionZBinding()
{
    IAnimationModule* animation = GetAnimationModule();
    // A second call while registered returns here, so the existing binding is neither leaked nor
    // replaced.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, sizeof(LocalPositionZBinding), 16);
    if (memory == nullptr)
        return;
    // Placement new into labelled memory: the matching release is an explicit destructor call
    // followed by KAVRI_FREE with the same kMemAnimation label, as UnregisterLocalPositionZBinding
    // does.
    s_Binding = new (memory) LocalPositionZBinding();
    animation->RegisterCustomBinding(&kTypeRecordRectTransform, kBindRectTransform, s_Binding);
}

void UnregisterLocalPositionZBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module must not call a binding that is about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&kTypeRecordRectTransform, kBindRectTransform, nullptr);
    s_Binding->~LocalPositionZBinding();
    KAVRI_FREE(kMemAnimation, s_Binding);
    // Nulling the pointer lets a later registration allocate again and makes a repeated unregister
    // return early.
    s_Binding = nullptr;
}

LocalPositionZBinding* GetLocalPositionZBinding()
{
    return s_Binding;
}
