// The 200 scalar channels a humanoid clip animates (motion, root, four goals, 55 muscles, 40
// finger muscles, 21 translation degrees of freedom), their names and name ids, the id lookup,
// and the reads between channel values and a human pose.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct ClipMuscleConstant;
struct HumanPose;
struct HumanPoseMask;
struct ValueDelta;

inline constexpr int32_t kHumanoidChannelCount = 200;
inline constexpr int32_t kHumanoidRootChannel = 7;
inline constexpr int32_t kHumanoidGoalChannel = 14;
inline constexpr int32_t kHumanoidMuscleChannel = 42;
inline constexpr int32_t kHumanoidLeftFingerChannel = 97;
inline constexpr int32_t kHumanoidRightFingerChannel = 117;
inline constexpr int32_t kHumanoidTDoFChannel = 137;

struct HumanoidChannelId
{
    int32_t index;
    uint32_t id;
};

// Names in channel order, then the {channel, CRC-32} table sorted by id. Main thread, before any
// clip is bound; read-only afterwards.
void BuildHumanoidChannelNames();
void InitHumanoidChannelTables();
// Releases the names (a second call finds nothing to free).
void FreeHumanoidChannelNames();
const HumanoidChannelId* GetHumanoidChannelIdTable();

// The channel whose name has the id, -1 for none (also before the tables are built).
int32_t FindHumanoidChannel(uint32_t id);
// Empty outside 0-199 and once the names are freed.
const EngineString& GetHumanoidChannelName(int32_t channel);

// The component within a seven-channel transform group for channels 0-41, -1 above.
int32_t GetHumanoidChannelComponent(int32_t channel);
float GetFloat3Component(const float3& value, int32_t component);
float GetXformComponent(const xform& value, int32_t component);
float GetHumanPoseChannelValue(const HumanPose& pose, const xform& motionX, int32_t channel);
bool HumanPoseMaskHasChannel(const HumanPoseMask& mask, int32_t channel);

// Fills the channel fields of the pose from values indexed by the constant's channel map
// (unbound channels: zero, identity rotations). Four bound rotation channels all zero normalise
// to NaN: a clip that animates them so has no rotation to give.
void HumanPoseFromChannelValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void HumanPoseFromChannelValueDeltas(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
