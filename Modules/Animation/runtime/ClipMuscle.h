// The runtime constant of one animation clip (its curves, the map from humanoid channels to curve
// numbers, its time range, start and stop values, reference transforms and loop settings), the
// per-evaluation clip input, the mapping from normalized to clip time and the readers that build
// transforms from a clip's channel values.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;

inline constexpr uint32_t kClipChannelCount = 200;
// The first channels of the motion transform, the root transform and the four goals; seven
// channels each (T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w).
inline constexpr uint32_t kClipMotionChannel = 0;
inline constexpr uint32_t kClipRootChannel = 7;
inline constexpr uint32_t kClipGoalChannel = 14;
inline constexpr uint32_t kClipTransformChannelCount = 7;

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct ClipMuscleConstant
{
    static constexpr int kVersion = 3;

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kClipChannelCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    // Identity transforms, a reset delta pose, no clip, range 0 to 1, every channel unbound.
    ClipMuscleConstant();
};

static_assert(sizeof(ValueDelta) == 8, "a delta is a start and a stop");
static_assert(alignof(ClipMuscleConstant) == 16, "the constant is 16-aligned for its transforms");

struct ClipMuscleInput
{
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_AccumulateCycles = false;
    bool m_RemoveStartOffset = true;
};

// clip must not be null: the constant refers to it. One {0, 0} delta per curve of the clip.
ClipMuscleConstant* CreateClipMuscleConstant(const Clip* clip, AnimationAllocator& allocator);
// The reference pose and delta arrays, then the record; the clip stays.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, AnimationAllocator& allocator);
ClipMuscleInput* CreateClipMuscleInput(const ClipMuscleConstant& constant, AnimationAllocator& allocator);
void DestroyClipMuscleInput(ClipMuscleInput* input, AnimationAllocator& allocator);

// Streamed, dense and constant curves of the constant's clip; 0 without a clip.
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
bool HasHumanCurves(const ClipMuscleConstant& constant);

// The clip time of a normalized time: looping takes the fraction of the time plus the cycle
// offset (plus 1 with wrapNegative) and counts the whole cycles, otherwise the time is clamped to
// [0, 1]; a speed with its sign bit set plays the unit range backwards.
float ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop, float speed, float* effectiveNormalizedTime, float* cycles, bool wrapNegative);

// Transforms from seven channels at a base: the curve each channel is bound to, 0 for an unbound
// channel (1 for Q.w), the rotation normalised. values holds one float per curve of the clip.
xform GetXAt(const ClipMuscleConstant& constant, const float* values, uint32_t baseChannel);
xform GetMotionX(const ClipMuscleConstant& constant, const float* values);
xform GetRootX(const ClipMuscleConstant& constant, const float* values);
xform GetGoalX(const ClipMuscleConstant& constant, const float* values, uint32_t goal);
// The same from the start or stop values of m_ValueArrayDelta.
xform GetStartXAt(const ClipMuscleConstant& constant, uint32_t baseChannel);
xform GetStopXAt(const ClipMuscleConstant& constant, uint32_t baseChannel);
xform GetMotionStartX(const ClipMuscleConstant& constant);
xform GetMotionStopX(const ClipMuscleConstant& constant);
xform GetRootStartX(const ClipMuscleConstant& constant);
xform GetRootStopX(const ClipMuscleConstant& constant);
