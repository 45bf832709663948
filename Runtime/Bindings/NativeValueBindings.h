// The internal calls of the scripting classes that own a native value (KavriEngine.AnimationCurve,
// Gradient and RectOffset): creating the value for a new object and freeing it when the object
// is finalized.
#pragma once


// The registrars of the core table's Gradient group (curves and gradients) and RectOffset group
// (installed by static registration).
void RegisterGradientBindings();
void RegisterRectOffsetBindings();

// A default value on the heap (a curve without keys in clamp modes, white gradient, zero insets);
// the destroy calls accept null.
void* AnimationCurve_Internal_Create();
void AnimationCurve_Internal_Destroy(void* curve);
void* Gradient_Init();
void Gradient_Cleanup(void* gradient);
void* RectOffset_InternalCreate();
void RectOffset_InternalDestroy(void* offset);
