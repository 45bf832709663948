// What a clip's runtime constant summarises of the whole clip, computed once when it is built:
// the curve values at the start and stop, the root there, the start-to-stop pose difference and
// the feet at the start, and the mean motion speeds.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Serialization/AnimationAllocator.h"

struct ClipMuscleConstant;
struct HumanPose;

void InitClipMuscleDeltaValues(ClipMuscleConstant& constant, bool humanoid);
// sampleCount below 1 gives zero speeds (there is no step to average).
void ComputeClipAverageSpeeds(ClipMuscleConstant& constant, int32_t sampleCount);
void ComputeClipDeltaPose(const ClipMuscleConstant& constant, float time0, float time1, HumanPose& deltaPose, xform& rootX0, xform& rootX1, xform& leftFootX0, xform& rightFootX0, AnimationAllocator& allocator);
