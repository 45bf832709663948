/*
 * Names the humanoid channels, hashes each name to a CRC-32 and sorts the ids for binary search,
 * then uses the same channel numbering to move values between clips, poses and masks.
 * InitHumanoidChannelTables has to run before a lookup can succeed. Names and ids are file-wide
 * state without a lock, so building or freeing them must not overlap with readers. Filling a pose
 * goes through one template that takes a reader, which lets plain values and value deltas share
 * one layout. The naming, the pose read and the mask test each spell out that layout again and
 * must change together.
 */
#include "Modules/Animation/runtime/HumanoidChannels.h"

#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/HumanHands.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/CRC32.h"

#include <algorithm>
#include <cstring>

// ChannelValue indexes the clip's map by channel without a range check, so the two counts have to
// be equal.
static_assert(kHumanoidChannelCount == int32_t(kClipChannelCount), "a clip's channel map covers every humanoid channel");
// 137 + 3 * 21 = 200. Adding a translation bone stops the build here until the channel count
// follows.
static_assert(kHumanoidTDoFChannel + 3 * int32_t(kTDoFCount) == kHumanoidChannelCount, "the channel groups fill the 200 channels");

namespace
{
    // Empty until the module's initialisation names the channels; destroyed at exit.
    dynamic_array<EngineString> s_ChannelNames(kMemDynamicArray);
    // In ascending id order once initialised, so a position in this table is not a channel number.
    HumanoidChannelId s_ChannelIds[kHumanoidChannelCount];
    // Without this flag the zero-filled table would answer channel 0 for id 0 before
    // initialisation.
    bool s_ChannelIdsBuilt = false;

    const char* const kTranslationSuffix[3] = {".x", ".y", ".z"};
    const char* const kRotationSuffix[4] = {".x", ".y", ".z", ".w"};

    void AssignName(int32_t channel, const char* a, const char* b = "", const char* c = "", const char* d = "")
    {
        EngineString& name = s_ChannelNames[size_t(channel)];
        name.Assign(a);
        name.Append(b);
        name.Append(c);
        name.Append(d);
    }

    // Takes seven entries in a row, translation first: from 14 with "LeftFoot", 14 becomes
    // "LeftFootT.x", 17 "LeftFootQ.x" and 20 "LeftFootQ.w". GetXformComponent relies on the same
    // order.
    void AssignTransformNames(int32_t first, const char* prefix)
    {
        for (int32_t c = 0; c < 3; ++c)
            AssignName(first + c, prefix, "T", kTranslationSuffix[c]);
        for (int32_t c = 0; c < 4; ++c)
            AssignName(first + 3 + c, prefix, "Q", kRotationSuffix[c]);
    }

    // The kinds of one finger lie together: finger 0, kind 1 from 97 is channel 98,
    // "LeftHand.Thumb.Spread". The prefix brings its own dot.
    void AssignFingerNames(int32_t first, const char* prefix)
    {
        for (uint32_t finger = 0; finger < kFingerCount; ++finger)
        {
            for (uint32_t kind = 0; kind < kFingerDoFCount; ++kind)
            {
                EngineString& name = s_ChannelNames[size_t(first) + finger * kFingerDoFCount + kind];
                name.Assign(prefix);
                name.Append(GetFingerName(finger));
                name.Append(".");
                name.Append(GetFingerDoFName(kind));
            }
        }
    }

    // A function-local static, so the reference handed out for a bad channel stays valid after the
    // call.
    const EngineString& EmptyName()
    {
        static const EngineString empty;
        return empty;
    }

    // An unbound channel reads its default.
    template<class Read>
    float ChannelValue(const ClipMuscleConstant& constant, int32_t channel, float fallback, Read read)
    {
        // read runs for bound channels only, so the value array may be null when the whole map is
        // -1. A bound index is passed on unchecked.
        const int32_t index = constant.m_IndexArray[channel];
        return index == -1 ? fallback : read(index);
    }

    template<class Read>
    void ReadTransformChannels(const ClipMuscleConstant& constant, int32_t first, xform& x, Read read)
    {
        x.t = float3{ChannelValue(constant, first, 0.0f, read), ChannelValue(constant, first + 1, 0.0f, read), ChannelValue(constant, first + 2, 0.0f, read), 0.0f};
        // Only w defaults to 1, which makes a wholly unbound rotation the identity. With y alone
        // bound at 0.5, (0, 0.5, 0, 1) has length 1.118 and becomes (0, 0.447, 0, 0.894). The
        // scale of x is left to the caller.
        const float4 q{ChannelValue(constant, first + 3, 0.0f, read), ChannelValue(constant, first + 4, 0.0f, read), ChannelValue(constant, first + 5, 0.0f, read), ChannelValue(constant, first + 6, 1.0f, read)};
        x.q = QuaternionNormalize(q);
    }

    // Overwrites every field it covers, bound or not, so old values there do not survive. Motion
    // channels 0 to 6 have no field in the pose and are skipped; goal weights and look-at keep
    // what they held.
    template<class Read>
    void PoseFromChannels(const ClipMuscleConstant& constant, HumanPose& pose, Read read)
    {
        ReadTransformChannels(constant, kHumanoidRootChannel, pose.m_RootX, read);
        pose.m_RootX.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
        for (int32_t goal = 0; goal < int32_t(kGoalCount); ++goal)
            ReadTransformChannels(constant, kHumanoidGoalChannel + 7 * goal, pose.m_GoalArray[goal].m_X, read);
        for (int32_t m = 0; m < int32_t(kMuscleCount); ++m)
            pose.m_DoFArray[m] = ChannelValue(constant, kHumanoidMuscleChannel + m, 0.0f, read);
        for (int32_t m = 0; m < int32_t(kHandDoFCount); ++m)
        {
            pose.m_LeftHandPose.m_DoFArray[m] = ChannelValue(constant, kHumanoidLeftFingerChannel + m, 0.0f, read);
            pose.m_RightHandPose.m_DoFArray[m] = ChannelValue(constant, kHumanoidRightFingerChannel + m, 0.0f, read);
        }
        for (int32_t t = 0; t < int32_t(kTDoFCount); ++t)
        {
            const int32_t first = kHumanoidTDoFChannel + 3 * t;
            pose.m_TDoFArray[t] = float3{ChannelValue(constant, first, 0.0f, read), ChannelValue(constant, first + 1, 0.0f, read), ChannelValue(constant, first + 2, 0.0f, read), 0.0f};
        }
    }
}

void BuildHumanoidChannelNames()
{
    // Must come first, since the helpers below assign to existing elements and do not grow the
    // array.
    s_ChannelNames.resize_initialized(size_t(kHumanoidChannelCount), EngineString(kMemDynamicArray));
    AssignTransformNames(0, "Motion");
    AssignTransformNames(kHumanoidRootChannel, "Root");
    for (uint32_t goal = 0; goal < kGoalCount; ++goal)
        AssignTransformNames(kHumanoidGoalChannel + 7 * int32_t(goal), HumanBoneName(uint32_t(kGoalChains[goal].m_GoalBone)));
    for (uint32_t m = 0; m < kMuscleCount; ++m)
        AssignName(kHumanoidMuscleChannel + int32_t(m), MuscleName(m));
    AssignFingerNames(kHumanoidLeftFingerChannel, "LeftHand.");
    AssignFingerNames(kHumanoidRightFingerChannel, "RightHand.");
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        for (int32_t c = 0; c < 3; ++c)
            AssignName(kHumanoidTDoFChannel + 3 * int32_t(t) + c, HumanBoneName(uint32_t(TDoFBone(t))), "TDOF", kTranslationSuffix[c]);
    }
}

void InitHumanoidChannelTables()
{
    BuildHumanoidChannelNames();
    for (int32_t i = 0; i < kHumanoidChannelCount; ++i)
    {
        const EngineString& name = s_ChannelNames[size_t(i)];
        // The channel number is stored beside its id because sorting loses the original position.
        // The hash covers the characters without the terminator.
        s_ChannelIds[i] = HumanoidChannelId{i, ComputeCRC32(name.c_str(), name.size())};
    }
    std::sort(s_ChannelIds, s_ChannelIds + kHumanoidChannelCount, [](const HumanoidChannelId& a, const HumanoidChannelId& b) { return a.id < b.id; });
    s_ChannelIdsBuilt = true;
}

// Leaves the id table and its flag alone, so FindHumanoidChannel goes on answering while names
// read as empty.
void FreeHumanoidChannelNames()
{
    // Each string returns its buffer under its own label, then the array its storage.
    s_ChannelNames.clear_dealloc();
}

const HumanoidChannelId* GetHumanoidChannelIdTable()
{
    return s_ChannelIds;
}

int32_t FindHumanoidChannel(uint32_t id)
{
    if (!s_ChannelIdsBuilt)
        return -1;
    // Sorted by id: a binary search finds the one entry an id can have. Its halving steps select
    // without branching, since the ids a clip binds come in no order a predictor could follow.
    const HumanoidChannelId* base = s_ChannelIds;
    // The first entry with an id not below the wanted one, if there is one, stays within the count
    // entries from base. 200 entries shrink to 100, 50, 25, 13, 7, 4, 2 and 1, so each lookup
    // takes eight steps.
    size_t count = kHumanoidChannelCount;
    while (count > 1)
    {
        const size_t half = count / 2;
        // The comparison gives 0 or 1, and subtracting it from zero gives a mask of no bits or all
        // bits. base thus moves by half only when the last entry of the lower half is still below
        // id.
        base += half & (size_t(0) - size_t(base[half - 1].id < id));
        count -= half;
    }
    // The entry left over may be a mere neighbour of a foreign id, hence the final comparison.
    return base->id == id ? base->index : -1;
}

const EngineString& GetHumanoidChannelName(int32_t channel)
{
    // Tested against the array's present size, so an unbuilt or freed table also gives the empty
    // name.
    if (channel < 0 || size_t(channel) >= s_ChannelNames.size())
        return EmptyName();
    return s_ChannelNames[size_t(channel)];
}

int32_t GetHumanoidChannelComponent(int32_t channel)
{
    // One modulo serves motion, root and goals because each group starts at a multiple of 7: 37 %
    // 7 = 2, a translation z.
    return channel >= 0 && channel < kHumanoidMuscleChannel ? channel % 7 : -1;
}

float GetFloat3Component(const float3& value, int32_t component)
{
    switch (component)
    {
        case 0: return value.x;
        case 1: return value.y;
        case 2: return value.z;
        default: return 0.0f;
    }
}

float GetXformComponent(const xform& value, int32_t component)
{
    switch (component)
    {
        case 0: return value.t.x;
        case 1: return value.t.y;
        case 2: return value.t.z;
        case 3: return value.q.x;
        case 4: return value.q.y;
        case 5: return value.q.z;
        case 6: return value.q.w;
        default: return 0.0f;
    }
}

// The tests run in ascending order, so each needs only its upper bound. Channel 37 is 23 into the
// goals: goal 23 / 7 = 3, component 23 % 7 = 2.
float GetHumanPoseChannelValue(const HumanPose& pose, const xform& motionX, int32_t channel)
{
    if (channel < 0 || channel >= kHumanoidChannelCount)
        return 0.0f;
    if (channel < kHumanoidRootChannel)
        return GetXformComponent(motionX, channel);
    if (channel < kHumanoidGoalChannel)
        return GetXformComponent(pose.m_RootX, channel - kHumanoidRootChannel);
    if (channel < kHumanoidMuscleChannel)
        return GetXformComponent(pose.m_GoalArray[(channel - kHumanoidGoalChannel) / 7].m_X, (channel - kHumanoidGoalChannel) % 7);
    if (channel < kHumanoidLeftFingerChannel)
        return pose.m_DoFArray[channel - kHumanoidMuscleChannel];
    if (channel < kHumanoidRightFingerChannel)
        return pose.m_LeftHandPose.m_DoFArray[channel - kHumanoidLeftFingerChannel];
    if (channel < kHumanoidTDoFChannel)
        return pose.m_RightHandPose.m_DoFArray[channel - kHumanoidRightFingerChannel];
    return GetFloat3Component(pose.m_TDoFArray[(channel - kHumanoidTDoFChannel) / 3], (channel - kHumanoidTDoFChannel) % 3);
}

bool HumanPoseMaskHasChannel(const HumanPoseMask& mask, int32_t channel)
{
    if (channel < 0 || channel >= kHumanoidChannelCount)
        return false;
    // Motion has no mask bit and always counts as present.
    if (channel < kHumanoidRootChannel)
        return true;
    if (channel < kHumanoidGoalChannel)
        return mask.Test(0);
    if (channel < kHumanoidMuscleChannel)
        return mask.Test(56 + uint32_t(channel - kHumanoidGoalChannel) / 7);
    // Bit 0 is the root, so muscles start at bit 1: channel 42 tests bit 1 and channel 96 bit 55.
    if (channel < kHumanoidLeftFingerChannel)
        return mask.Test(uint32_t(channel - 41));
    // One bit stands for all twenty channels of a hand.
    if (channel < kHumanoidRightFingerChannel)
        return mask.Test(60);
    if (channel < kHumanoidTDoFChannel)
        return mask.Test(61);
    // Three channels share a bit: 199 gives 62 + 62 / 3 = 82.
    return mask.Test(62 + uint32_t(channel - kHumanoidTDoFChannel) / 3);
}

// values is indexed by the entries of the clip's map, not by channel number.
void HumanPoseFromChannelValues(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    PoseFromChannels(constant, pose, [values](int32_t index) { return values[index]; });
}

void HumanPoseFromChannelValueDeltas(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose)
{
    PoseFromChannels(constant, pose, [deltas](int32_t index) { return deltas[index].m_Start; });
}
