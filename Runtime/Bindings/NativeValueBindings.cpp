// KavriEngine.AnimationCurve, Gradient and RectOffset: the native value behind each object. The
// finalizer thread frees them, so only the allocator is touched; the collector's hand-over of the
// object to that thread is marked for the race checker. Nothing raises.
#include "Runtime/Bindings/NativeValueBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Threads/ThreadHandOff.h"

namespace
{
template<class T>
T* CreateFinalizedValue(MemLabel label)
{
    T* value = KAVRI_NEW(T, label)();
    FinalizerHandOff::Publish();
    return value;
}

// The value was last written by any thread before the collector found its object unreachable.
template<class T>
void DestroyFinalizedValue(void* value, MemLabel label)
{
    FinalizerHandOff::Accept();
    KAVRI_DELETE(static_cast<T*>(value), label);
}
}

void* AnimationCurve_Internal_Create()
{
    return CreateFinalizedValue<AnimationCurve>(kMemAnimation);
}

void AnimationCurve_Internal_Destroy(void* curve)
{
    DestroyFinalizedValue<AnimationCurve>(curve, kMemAnimation);
}

void* Gradient_Init()
{
    return CreateFinalizedValue<Gradient>(kMemDefault);
}

void Gradient_Cleanup(void* gradient)
{
    DestroyFinalizedValue<Gradient>(gradient, kMemDefault);
}

void* RectOffset_InternalCreate()
{
    return CreateFinalizedValue<RectOffset>(kMemDefault);
}

void RectOffset_InternalDestroy(void* offset)
{
    DestroyFinalizedValue<RectOffset>(offset, kMemDefault);
}

namespace
{
const char* const kGradientNames[] = {
    "KavriEngine.Gradient::Init",
    "KavriEngine.Gradient::Cleanup",
    "KavriEngine.AnimationCurve::Internal_Create",
    "KavriEngine.AnimationCurve::Internal_Destroy",
    nullptr,
};
const void* const kGradientFunctions[] = {
    reinterpret_cast<const void*>(&Gradient_Init),
    reinterpret_cast<const void*>(&Gradient_Cleanup),
    reinterpret_cast<const void*>(&AnimationCurve_Internal_Create),
    reinterpret_cast<const void*>(&AnimationCurve_Internal_Destroy),
};
static_assert(sizeof(kGradientNames) / sizeof(kGradientNames[0]) == sizeof(kGradientFunctions) / sizeof(kGradientFunctions[0]) + 1);

const char* const kRectOffsetNames[] = {
    "KavriEngine.RectOffset::InternalCreate",
    "KavriEngine.RectOffset::InternalDestroy",
    nullptr,
};
const void* const kRectOffsetFunctions[] = {
    reinterpret_cast<const void*>(&RectOffset_InternalCreate),
    reinterpret_cast<const void*>(&RectOffset_InternalDestroy),
};
static_assert(sizeof(kRectOffsetNames) / sizeof(kRectOffsetNames[0]) == sizeof(kRectOffsetFunctions) / sizeof(kRectOffsetFunctions[0]) + 1);

const bool s_NativeValueBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsGradient, RegisterGradientBindings),
    SetCoreInternalCallGroup(kCoreInternalCallsRectOffset, RegisterRectOffsetBindings), true);
}

void RegisterGradientBindings()
{
    (void)s_NativeValueBindingsInstalled;
    RegisterBindingTable(kGradientNames, kGradientFunctions);
}

void RegisterRectOffsetBindings()
{
    (void)s_NativeValueBindingsInstalled;
    RegisterBindingTable(kRectOffsetNames, kRectOffsetFunctions);
}
