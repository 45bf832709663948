// The connection of an Animator's evaluated values to the objects of its hierarchy: one bound
// curve per float, int and object-reference slot of its AnimationSetBindings, one per Transform
// slot it keeps, the default values read from the scene, and the slots of the root transform. The
// Animator decides when each operation runs; bound objects that are destroyed are forgotten.
#pragma once

#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

class AnimationAllocator;
class Object;
class Transform;
struct AnimationSet;
struct AnimationSetBindings;
struct ValueArray;
struct ValueArrayConstant;

struct AnimatorBindingValues
{
    // The first kept entries of the set's value layout, and default values for them.
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaultValues = nullptr;
    // Per skeleton node, its position, rotation and scale slots (the avatar's, with its skeleton).
    int32_t* skeletonMap = nullptr;
    AnimationSet* clipBindings = nullptr;
};

struct AnimatorGenericBindings
{
    // Per kept Transform slot: the attribute code in bindType and the Transform in targetObject.
    uint32_t transformBoundCurveCount = 0;
    BoundCurve* transformBoundCurves = nullptr;
    uint32_t floatBoundCurveCount = 0;
    BoundCurve* floatBoundCurves = nullptr;
    uint32_t intBoundCurveCount = 0;
    BoundCurve* intBoundCurves = nullptr;
    uint32_t pptrBoundCurveCount = 0;
    BoundCurve* pptrBoundCurves = nullptr;
    uint8_t* exposedTransformScaleFlags = nullptr;
    AnimatorBindingValues* bindingValues = nullptr;
    // Every constant Transform value already equals the scene's, so none needs writing.
    bool allConstantsMatch = false;
    int32_t rootPositionSlot = -1;
    int32_t rootRotationSlot = -1;
    int32_t rootScaleSlot = -1;
};

// For a full transform hierarchy of a generic rig. With the constant optimisation, trailing
// constant Transform values that equal the scene's within 1e-5 are not kept.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, bool allowConstantOptimisation, AnimationAllocator& allocator);
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, AnimationAllocator& allocator);

// Transforms: their local values into the default slots; then every bound float, object reference
// and int (truncated toward zero).
void ReadDefaultValues(AnimatorGenericBindings& bindings);
// Each notifies a changed object once per run of its consecutive curves (OnLoaded, mode 16).
void WriteFloatValues(AnimatorGenericBindings& bindings, const ValueArray& values);
void WriteIntValues(AnimatorGenericBindings& bindings, const ValueArray& values);
void WritePPtrValues(AnimatorGenericBindings& bindings, const ValueArray& values);
// The NoQueue setters with the mask; skip is left alone. The caller queues the changes.
void WriteTransformValues(AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* skip, uint64_t mask);
bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool skipPositionAndRotation);

void RegisterBoundTargetCallbacks(AnimatorGenericBindings& bindings);
void UnregisterBoundTargetCallbacks(AnimatorGenericBindings& bindings);
// Event kind 2 (being destroyed) clears every curve of the object.
void OnBoundTargetEvent(void* bindings, Object* object, int eventKind);

// The transform's local value of an attribute code: 3 floats of position, 4 of rotation, 3 of
// scale, or 3 Euler angles in degrees (order 4); nothing for another code. The count written.
int ReadTransformValue(const Transform& transform, uint32_t attribute, float* out);
