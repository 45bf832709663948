// The connection of an Animator's evaluated values to the objects of its hierarchy: one bound
// curve per float, int and object-reference slot of its AnimationSetBindings, one per Transform
// slot it keeps, the default values read from the scene or the avatar, the avatar skeleton's
// slots and the slots of the root transform; for a full hierarchy, and for an optimised one in
// which only the root's children exist. The Animator decides when each operation runs; bound
// objects that are destroyed are forgotten.
#pragma once

#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/runtime/SkeletonPoseValues.h"
#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

class AnimationAllocator;
class Object;
class Transform;
struct AnimationSet;
struct AvatarConstant;
struct AnimationSetBindings;
struct ValueArray;
struct ValueArrayConstant;

struct AnimatorBindingValues
{
    // The first kept entries of the set's value layout, and default values for them.
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaultValues = nullptr;
    // Per avatar skeleton node, its position, rotation and scale slots; null without nodes.
    TransformValueBinding* skeletonMap = nullptr;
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
    // Optimised form: per exposed transform, 1 when its node or a non-human ancestor is scaled.
    uint8_t* exposedTransformScaleFlags = nullptr;
    AnimatorBindingValues* bindingValues = nullptr;
    // Every constant Transform value already equals the scene's, so none needs writing.
    bool allConstantsMatch = false;
    int32_t rootPositionSlot = -1;
    int32_t rootRotationSlot = -1;
    int32_t rootScaleSlot = -1;
};

// For a full transform hierarchy. Transforms of a humanoid avatar's bones get no Transform slot
// (the human pose drives them). With the constant optimisation, trailing constant Transform values
// that equal the scene's within 1e-5 are not kept. The avatar may be null.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar, bool allowConstantOptimisation,
    AnimationAllocator& allocator);
// For an optimised hierarchy: no Transform curves, constants compared with the avatar's skeleton
// pose, properties bound only on the transforms of skeleton nodes that exist.
AnimatorGenericBindings* CreateOptimizedAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant& avatar,
    const SkeletonTransformBindings& exposed, bool allowConstantOptimisation, AnimationAllocator& allocator);
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings, AnimationAllocator& allocator);

// The first keep entries of the set's layout with a value array for them, and the skeleton map
// (every entry -1) when the avatar has skeleton nodes. Null without memory.
AnimatorBindingValues* CreateAnimatorBindingValues(AnimationSet* clipBindings, const ValueArrayConstant* layout, uint32_t keep, const AvatarConstant* avatar,
    AnimationAllocator& allocator);
void DestroyAnimatorBindingValues(AnimatorBindingValues* values, AnimationAllocator& allocator);
// Per avatar skeleton node, the slots of every Transform binding of the set on its path; null
// without skeleton nodes. Freed with the allocator's Deallocate.
TransformValueBinding* BuildSkeletonValueSlots(const AvatarConstant& avatar, const AnimationSetBindings& set, AnimationAllocator& allocator);

// Transforms: from the scene their local values into the default slots, otherwise the avatar's
// skeleton pose through the skeleton map; then every bound float, object reference and int
// (truncated toward zero).
void ReadDefaultValues(AnimatorGenericBindings& bindings, const AvatarConstant* avatar, bool fromScene);
// Each notifies a changed object once per run of its consecutive curves (OnLoaded, mode 16).
void WriteFloatValues(AnimatorGenericBindings& bindings, const ValueArray& values);
void WriteIntValues(AnimatorGenericBindings& bindings, const ValueArray& values);
void WritePPtrValues(AnimatorGenericBindings& bindings, const ValueArray& values);
// The NoQueue setters with the mask; skip is left alone. The caller queues the changes.
void WriteTransformValues(AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* skip, uint64_t mask);
// The root's slots with the NoQueue setters (position and rotation unless skipped; scale always),
// masked by the animation-written interest when asked, then the root's changes queued.
void WriteRootTransformValues(AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root, bool skipPositionAndRotation, bool useInterestMask);
bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool skipPositionAndRotation);

void RegisterBoundTargetCallbacks(AnimatorGenericBindings& bindings);
void UnregisterBoundTargetCallbacks(AnimatorGenericBindings& bindings);
// Event kind 2 (being destroyed) clears every curve of the object.
void OnBoundTargetEvent(void* bindings, Object* object, int eventKind);
