// The humanoid channels: names by number, ids checked against zlib's CRC-32, the id lookup and
// the installed humanoid hooks, the pose reads and the mask, and the name table's release.
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Tables are set up and cleaned up around each test, so the test that frees the names cannot
    // starve the ones after it.
    class HumanoidChannelsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { InitializeAvatarRuntime(); }
        void TearDown() override { CleanupAvatarRuntime(); }
    };

    // A second CRC-32 implementation, so a mistake in ComputeCRC32 cannot confirm itself.
    uint32_t ZlibCrc(const char* text)
    {
        return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
    }

    // Every entry must be set to -1, because 0 is a valid index and would bind the channel to the
    // first value. The caller deletes the result.
    ClipMuscleConstant* NewUnboundConstant()
    {
        ClipMuscleConstant* constant = new ClipMuscleConstant();
        for (int32_t& index : constant->m_IndexArray)
            index = -1;
        return constant;
    }
}

TEST_F(HumanoidChannelsTest, NamesByChannelNumber)
{
    // The cases sit on the first and last channels of the groups, where a wrong offset shows: 41
    // ends the goals, 42 starts the muscles, and 96 and 97 part muscles from fingers.
    const struct
    {
        int32_t channel;
        const char* name;
    } cases[] = {
        {0, "MotionT.x"},
        {6, "MotionQ.w"},
        {7, "RootT.x"},
        {13, "RootQ.w"},
        {14, "LeftFootT.x"},
        {21, "RightFootT.x"},
        {41, "RightHandQ.w"},
        {42, "Spine Front-Back"},
        {96, "Right Hand In-Out"},
        {97, "LeftHand.Thumb.1 Stretched"},
        {98, "LeftHand.Thumb.Spread"},
        {116, "LeftHand.Little.3 Stretched"},
        {117, "RightHand.Thumb.1 Stretched"},
        {136, "RightHand.Little.3 Stretched"},
        {137, "SpineTDOF.x"},
        {199, "RightHandTDOF.z"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetHumanoidChannelName(c.channel).c_str(), c.name) << c.channel;
}

TEST_F(HumanoidChannelsTest, IdsAreZlibCrcsDistinctAndSortedTableIsAPermutation)
{
    const HumanoidChannelId* table = GetHumanoidChannelIdTable();
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < kHumanoidChannelCount; ++i)
    {
        // Collected in id order and sorted again below; equality with 0 to 199 then shows that no
        // channel is missing or listed twice.
        indices.push_back(table[i].index);
        if (i > 0)
            EXPECT_LT(table[i - 1].id, table[i].id) << "ids ascend and are distinct";
        // Ties each id to the name of the channel stored beside it, which catches a sort that
        // moved ids without their indices.
        EXPECT_EQ(table[i].id, ZlibCrc(GetHumanoidChannelName(table[i].index).c_str()));
    }
    std::sort(indices.begin(), indices.end());
    for (int32_t i = 0; i < kHumanoidChannelCount; ++i)
        EXPECT_EQ(indices[size_t(i)], i);
}

TEST_F(HumanoidChannelsTest, FindByIdEveryChannelAndNonHumanoidIds)
{
    // Looks up all 200 entries, so the halving search is tried at every position, both ends
    // included.
    for (int32_t i = 0; i < kHumanoidChannelCount; ++i)
    {
        const EngineString& name = GetHumanoidChannelName(i);
        EXPECT_EQ(FindHumanoidChannel(ComputeCRC32(name.c_str(), name.size())), i);
    }
    EXPECT_EQ(FindHumanoidChannel(ZlibCrc("MotionT.x")), 0);
    EXPECT_EQ(FindHumanoidChannel(ZlibCrc("RootQ.w")), 13);
    // Ids that belong to no channel still end the search on some entry, and must be turned away
    // there.
    EXPECT_EQ(FindHumanoidChannel(ZlibCrc("m_LocalPosition.x")), -1);
    EXPECT_EQ(FindHumanoidChannel(ZlibCrc("LeftFoot.WeightT")), -1) << "hashed with its dot, not a channel";
}

TEST_F(HumanoidChannelsTest, ComponentsAndPoseValues)
{
    const struct
    {
        int32_t channel;
        int32_t component;
    } components[] = {{0, 0}, {6, 6}, {13, 6}, {14, 0}, {41, 6}, {42, -1}, {199, -1}, {-1, -1}};
    for (const auto& c : components)
        EXPECT_EQ(GetHumanoidChannelComponent(c.channel), c.component) << c.channel;

    HumanPose pose;
    pose.Reset();
    // Deliberately not of unit length: the read has to return stored components without
    // normalising them.
    pose.m_RootX.q = float4{0.1f, 0.2f, 0.3f, 0.9f};
    pose.m_GoalArray[3].m_X.t = float3{5.0f, 6.0f, 7.0f, 0.0f};
    pose.m_DoFArray[54] = 0.25f;
    pose.m_LeftHandPose.m_DoFArray[0] = 0.5f;
    pose.m_RightHandPose.m_DoFArray[19] = -0.5f;
    pose.m_TDoFArray[20] = float3{1.0f, 2.0f, 3.0f, 0.0f};
    xform motion;
    // Only the translation is set; the expected 1 for channel 6 relies on a new xform having w =
    // 1.
    motion.t = float3{8.0f, 9.0f, 10.0f, 0.0f};
    // Channel 35 is 14 + 7 * 3, the x of goal 3; 197 is 137 + 3 * 20, the x of the last
    // translation entry; 10 is 7 + 3, the root's rotation x. 200 and -1 lie just outside. Values
    // are copied, so exact comparison holds.
    const struct
    {
        int32_t channel;
        float value;
    } values[] = {{0, 8.0f}, {2, 10.0f}, {6, 1.0f}, {13, 0.9f}, {10, 0.1f}, {35, 5.0f}, {37, 7.0f}, {96, 0.25f}, {97, 0.5f}, {136, -0.5f}, {197, 1.0f}, {199, 3.0f}, {200, 0.0f}, {-1, 0.0f}};
    for (const auto& v : values)
        EXPECT_EQ(GetHumanPoseChannelValue(pose, motion, v.channel), v.value) << v.channel;
}

TEST_F(HumanoidChannelsTest, MaskChannels)
{
    HumanPoseMask empty;
    for (int32_t channel = 0; channel < 7; ++channel)
        EXPECT_TRUE(HumanPoseMaskHasChannel(empty, channel));
    // Runs past 199 so that numbers beyond the last channel are refused as well.
    for (int32_t channel = 7; channel < 205; ++channel)
        EXPECT_FALSE(HumanPoseMaskHasChannel(empty, channel)) << channel;

    // Each row is a mask bit with the first and last channel it governs, taken from both ends of
    // the groups: goals use bits 56 to 59, muscles 1 to 55 and translations 62 to 82.
    const struct
    {
        uint32_t bit;
        int32_t first;
        int32_t last;
    } groups[] = {{0, 7, 13}, {56, 14, 20}, {59, 35, 41}, {1, 42, 42}, {55, 96, 96}, {60, 97, 116}, {61, 117, 136}, {62, 137, 139}, {82, 197, 199}};
    for (const auto& g : groups)
    {
        // With a single bit set, sweeping all channels above motion shows both a channel the bit
        // misses and one it wrongly reaches.
        HumanPoseMask mask;
        mask.Set(g.bit, true);
        for (int32_t channel = 7; channel < 200; ++channel)
            EXPECT_EQ(HumanPoseMaskHasChannel(mask, channel), channel >= g.first && channel <= g.last) << "bit " << g.bit << " channel " << channel;
    }
    HumanPoseMask full;
    // Channel 200 would work out to bit 62 + 63 / 3 = 83, which is set here, so only the range
    // check can make the answer false.
    full.word0 = full.word1 = full.word2 = ~0u;
    EXPECT_FALSE(HumanPoseMaskHasChannel(full, 200));
}

TEST_F(HumanoidChannelsTest, PoseFromChannelValues)
{
    ClipMuscleConstant* constant = NewUnboundConstant();
    HumanPose pose;
    pose.Reset();
    // A leftover value, to show that an unbound channel is written with its default and not
    // skipped.
    pose.m_DoFArray[3] = 7.0f;
    // Null is allowed here because no channel is bound and the reader is therefore never called.
    HumanPoseFromChannelValues(*constant, nullptr, pose);
    EXPECT_EQ(pose.m_RootX.q.w, 1.0f);
    EXPECT_EQ(pose.m_RootX.t.x, 0.0f);
    EXPECT_EQ(pose.m_RootX.s.x, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_X.q.w, 1.0f);
    EXPECT_EQ(pose.m_DoFArray[3], 0.0f) << "an unbound muscle reads 0";

    // Only "RootQ.y" bound, at 1: (0, 1, 0, 1) normalised.
    const float values[] = {1.0f, 0.3f, -0.2f, 0.1f, 0.4f, 0.05f};
    // The map goes from channel to position in values, in no particular order. Channel 11 is 7 + 3
    // + 1, the root's rotation y; the others are the first or last channel of their groups.
    constant->m_IndexArray[11] = 0;
    constant->m_IndexArray[42 + 54] = 1;
    constant->m_IndexArray[97] = 2;
    constant->m_IndexArray[136] = 3;
    constant->m_IndexArray[199] = 4;
    constant->m_IndexArray[14] = 5;
    HumanPoseFromChannelValues(*constant, values, pose);
    EXPECT_NEAR(pose.m_RootX.q.y, 0.70710678, 1e-6);
    EXPECT_NEAR(pose.m_RootX.q.w, 0.70710678, 1e-6);
    EXPECT_EQ(pose.m_DoFArray[54], 0.3f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], -0.2f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[19], 0.1f);
    EXPECT_EQ(pose.m_TDoFArray[20].z, 0.4f);
    EXPECT_EQ(pose.m_GoalArray[0].m_X.t.x, 0.05f);

    // The start values of value deltas give the same pose.
    const ValueDelta deltas[] = {{1.0f, 9.0f}, {0.3f, 9.0f}, {-0.2f, 9.0f}, {0.1f, 9.0f}, {0.4f, 9.0f}, {0.05f, 9.0f}};
    // The second member of each delta is 9, so a read of the wrong member would stand out.
    HumanPose fromDeltas;
    fromDeltas.Reset();
    HumanPoseFromChannelValueDeltas(*constant, deltas, fromDeltas);
    // Bytes can be compared because both poses pass through the same arithmetic, normalisation
    // included.
    EXPECT_EQ(std::memcmp(&fromDeltas.m_RootX, &pose.m_RootX, sizeof(xform)), 0);
    EXPECT_EQ(fromDeltas.m_DoFArray[54], 0.3f);
    EXPECT_EQ(fromDeltas.m_TDoFArray[20].z, 0.4f);

    // Four bound rotation channels all zero have no direction: NaN, as documented.
    // (The channels bound above still read entries 1 to 5.)
    const float zeros[6] = {};
    // All four channels share entry 0. w has to be bound too, since its default of 1 would
    // otherwise give the identity.
    for (int32_t channel = 10; channel <= 13; ++channel)
        constant->m_IndexArray[channel] = 0;
    HumanPoseFromChannelValues(*constant, zeros, pose);
    EXPECT_TRUE(std::isnan(pose.m_RootX.q.w));
    delete constant;
}

TEST_F(HumanoidChannelsTest, FreeTwiceAndNamesAfterTheFreeOrOutOfRange)
{
    // Asked while the names still exist, so these two answers come from the range check alone.
    EXPECT_TRUE(GetHumanoidChannelName(-1).empty());
    EXPECT_TRUE(GetHumanoidChannelName(200).empty());
    FreeHumanoidChannelNames();
    FreeHumanoidChannelNames();
    // Channels 0 and 199 had names before the free, so an empty answer now shows that the table is
    // gone.
    EXPECT_TRUE(GetHumanoidChannelName(0).empty());
    EXPECT_TRUE(GetHumanoidChannelName(199).empty());
    // The id table stays: lookups keep answering for clips bound before the cleanup.
    EXPECT_EQ(FindHumanoidChannel(ZlibCrc("RootQ.w")), 13);
}
