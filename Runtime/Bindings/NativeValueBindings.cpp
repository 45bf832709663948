// KavriEngine.AnimationCurve, Gradient and RectOffset: the native value behind each object. The
// finalizer thread frees them, so only the allocator is touched; the collector's hand-over of the
// object to that thread is marked for the race checker. Nothing raises.
#include "Runtime/Bindings/NativeValueBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/FinalizedValueRelease.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Runs the releases still pending before it allocates, so creating new values also clears away
// finalized ones. The empty parentheses construct the value with its defaults.
template<class T>
T* CreateFinalizedValue(MemLabel label)
{
    RunPendingFinalizedReleases();
    return KAVRI_NEW(T, label)();
}

// The type and the label are template arguments, so each instance is a plain function taking one
// void pointer. That lets it be handed over as a callback together with the value and no other
// state.
template<class T, const MemLabel& Label>
void DeleteFinalizedValue(void* value)
{
    KAVRI_DELETE(static_cast<T*>(value), Label);
}

// Bindings, serialised reads and tests on the main thread write the value; it goes there too.
template<class T, const MemLabel& Label>
void DestroyFinalizedValue(void* value)
{
    // Nothing is deleted at this point: the delete function and the pointer are handed on as a
    // pair. The caller must treat the value as gone from here on.
    ReleaseFinalizedValueOnMainThread(&DeleteFinalizedValue<T, Label>, value);
}
}

void* AnimationCurve_Internal_Create()
{
    return CreateFinalizedValue<AnimationCurve>(kMemAnimation);
}

void AnimationCurve_Internal_Destroy(void* curve)
{
    // Type and label must match those used in Internal_Create. Curves use the animation label,
    // gradients and offsets the default one, so a change on one side needs the same change on the
    // other.
    DestroyFinalizedValue<AnimationCurve, kMemAnimation>(curve);
}

void* Gradient_Init()
{
    return CreateFinalizedValue<Gradient>(kMemDefault);
}

void Gradient_Cleanup(void* gradient)
{
    DestroyFinalizedValue<Gradient, kMemDefault>(gradient);
}

void* RectOffset_InternalCreate()
{
    return CreateFinalizedValue<RectOffset>(kMemDefault);
}

void RectOffset_InternalDestroy(void* offset)
{
    DestroyFinalizedValue<RectOffset, kMemDefault>(offset);
}

namespace
{
// The curve calls are in this table too, so they are registered with the Gradient group and have
// no group of their own.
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
// Four functions and five name entries, the closing null included. A pair swapped in one table
// would still compile and bind a create name to a destroy function.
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

// One initialiser installs both groups: the comma operator runs the two calls from left to right
// and leaves true as the value.
const bool s_NativeValueBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsGradient, RegisterGradientBindings),
    SetCoreInternalCallGroup(kCoreInternalCallsRectOffset, RegisterRectOffsetBindings), true);
}

void RegisterGradientBindings()
{
    (void)s_NativeValueBindingsInstalled;
    RegisterBindingTable(kGradientNames, kGradientFunctions);
}

// Registers the offset calls alone; the Gradient registrar does not include them, so each group
// needs its own run.
void RegisterRectOffsetBindings()
{
    (void)s_NativeValueBindingsInstalled;
    RegisterBindingTable(kRectOffsetNames, kRectOffsetFunctions);
}
