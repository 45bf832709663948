// MuscleClipBuilder: compiles a clip's curves into its runtime constant. Each curve is classified
// as constant (one value), dense (samples at the sample rate) or streamed (keyed segments) by
// which form is smaller; the values are laid out streamed, dense, constant, each by kind, one
// binding per curve, and the constant gets the index from humanoid muscles to values.
#pragma once

#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

class AnimationAllocator;
struct AnimationClipBindingConstant;
struct PPtrCurve;

inline constexpr const char* kGenericCurveOnTransformMessage =
    "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.";

// The curves of one storage kind; pointers to curves the driver keeps alive until Build returns.
struct MuscleClipCurveGroup
{
    dynamic_array<const AnimationCurveVector3f*> positionCurves{kMemDynamicArray};
    dynamic_array<const AnimationCurveVector3f*> eulerCurves{kMemDynamicArray};
    dynamic_array<const AnimationCurveQuaternionf*> rotationCurves{kMemDynamicArray};
    dynamic_array<const AnimationCurveVector3f*> scaleCurves{kMemDynamicArray};
    dynamic_array<const AnimationCurve*> floatCurves{kMemDynamicArray};
    dynamic_array<const PPtrCurve*> pptrCurves{kMemDynamicArray};
    int32_t valueCount = 0;
    int32_t keyCount = 0;
    // One per curve, in the order of addition.
    dynamic_array<GenericBinding> bindings{kMemDynamicArray};
};

enum MuscleClipCurveKind : int32_t
{
    kMuscleClipCurveRejected = -1,
    kMuscleClipCurveStreamed = 0,
    kMuscleClipCurveDense = 1,
    kMuscleClipCurveConstant = 2,
};

struct MuscleClipBuilder
{
    MuscleClipBuilder();

    int32_t muscleIndexArray[kClipChannelCount];
    MuscleClipCurveGroup groups[3];
    int32_t totalBindingCount = 0;
    int32_t totalValueCount = 0;
    bool forceBuild = false;
    float startTime;
    float stopTime;
    float sampleRate = 30.0f;
};

// Class Animator with custom type 8: a humanoid muscle value.
bool IsHumanCurveBinding(const GenericBinding& binding);

MuscleClipCurveKind ClassifyVector3Curve(const AnimationCurveVector3f& curve, const MuscleClipBuilder& builder, bool forceStreamed);
MuscleClipCurveKind ClassifyQuaternionCurve(const AnimationCurveQuaternionf& curve, const MuscleClipBuilder& builder, bool forceStreamed);
MuscleClipCurveKind ClassifyFloatCurve(const AnimationCurve& curve, const MuscleClipBuilder& builder, bool forceStreamed);

// The driver adds curves kind by kind in the value order: positions, rotations, Euler rotations,
// scales, floats, object references.
void AddPositionCurve(const AnimationCurveVector3f& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed);
void AddRotationCurve(const AnimationCurveQuaternionf& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed);
void AddEulerCurve(const AnimationCurveVector3f& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed);
void AddScaleCurve(const AnimationCurveVector3f& curve, const char* path, MuscleClipBuilder& builder, bool forceStreamed);
// A binding on the Transform class is refused with a warning.
void AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder, bool forceStreamed);
// Always streamed; a curve without keys or on the Transform class is skipped.
void AddPPtrCurve(const PPtrCurve& curve, const GenericBinding& binding, MuscleClipBuilder& builder);

// Counts the values and keys and fills the muscle index; true when there is a value to build (or
// forceBuild).
bool PrepareMuscleClip(MuscleClipBuilder& builder);
// Fills the binding constant and creates the compiled clip in the allocator; null without memory.
ClipMuscleConstant* BuildMuscleClip(const MuscleClipBuilder& builder, AnimationClipBindingConstant& bindings, AnimationAllocator& allocator);
