// Curves and sample arrays handed between the audio components and scripts.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

namespace AudioBindings
{
// The managed object's constructor makes its own native curve; the copy's keys and modes move in.
MonoObject* NewManagedCurve(AnimationCurve* copy)
{
    if (copy == nullptr)
        return nullptr;
    MonoClass* klass = GetCoreScriptingClasses().animationCurve;
    MonoObject* managed = klass != nullptr ? CreateManagedObjectLoggingException(klass) : nullptr;
    AnimationCurve* native = GetWrappedNativeValue<AnimationCurve>(managed);
    if (native != nullptr)
    {
        native->Assign(copy->GetKeys().begin(), copy->GetKeys().end());
        native->m_PreInfinity = copy->m_PreInfinity;
        native->m_PostInfinity = copy->m_PostInfinity;
        native->m_RotationOrder = copy->m_RotationOrder;
        native->InvalidateCache();
    }
    KAVRI_DELETE(copy, kMemDynamicArray);
    return native != nullptr ? managed : nullptr;
}

float* ManagedFloats(void* array, int* count)
{
    *count = array != nullptr ? int(GetManagedArrayLength(array)) : 0;
    return *count > 0 ? static_cast<float*>(GetManagedArrayElementAddress(array, 0, 4)) : nullptr;
}

const AnimationCurve* NativeCurveOf(MonoObject* curve)
{
    return GetWrappedNativeValue<AnimationCurve>(curve);
}
}
