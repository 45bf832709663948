// The human model's tables through their inverse maps (bone -> muscle -> bone, human id -> bone
// -> human id), names, required bones, parents and default ranges against the model's own table.
#include "Modules/Animation/avatars/HumanTrait.h"

#include <gtest/gtest.h>

namespace
{
    // Each test starts with the name lists freshly built and ends with them dropped, so no test
    // depends on another's state. One test walks every bone and degree of freedom and demands that
    // the maps invert each other, which catches gaps and duplicates but not a consistently swapped
    // pair. The other two pin chosen numbers and names, mostly at the edges of the body, left hand
    // and right hand blocks, and so fix the order itself.
    class HumanTraitTest : public ::testing::Test
    {
    protected:
        void SetUp() override { HumanTrait::InitializeTables(); }
        void TearDown() override { HumanTrait::Cleanup(); }
    };
}

TEST_F(HumanTraitTest, EveryMuscleMapsToABoneWhoseDegreeOfFreedomMapsBack)
{
    // Counting hits instead of setting a flag lets the final loop tell a muscle that is never
    // reached (0) from one claimed twice (2).
    int32_t seen[HumanTrait::kMuscleCount] = {};
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        for (int32_t dof = 0; dof < 3; ++dof)
        {
            const int32_t muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle < 0)
                continue;
            // Must stop the test, not merely record a failure, because the value indexes seen on
            // the next line.
            ASSERT_LT(muscle, HumanTrait::kMuscleCount);
            ++seen[muscle];
            EXPECT_EQ(bone, HumanTrait::BoneFromMuscle(muscle)) << "muscle " << muscle;
        }
    // 55 bones with 3 degrees of freedom make 165 pairs, so exactly 70 of them have to answer -1.
    for (int32_t muscle = 0; muscle < HumanTrait::kMuscleCount; ++muscle)
        EXPECT_EQ(1, seen[muscle]) << "muscle " << muscle << " belongs to exactly one degree of freedom";
    // The round trip also proves that no two ids share a bone, since one of them would come back
    // as the other.
    for (int32_t id = 0; id < HumanTrait::kBoneCount; ++id)
        EXPECT_EQ(id, HumanTrait::HumanIdFromBoneIndex(HumanTrait::BoneIndexFromHumanId(id)));
}

TEST_F(HumanTraitTest, QueriesAnswerTheModel)
{
    struct Case
    {
        const char* what;
        int32_t actual;
        int32_t expected;
    };
    // Within a bone the muscles run against the dof order: the left thumb's dof 2 is muscle 55 and
    // its dof 1 is 56. The last finger entry checks both right hand offsets, bone 40 + 14 = 54 and
    // muscle 75 + 19 = 94.
    const Case cases[] = {
        {"required bones", HumanTrait::RequiredBoneCount(), 15},
        {"Y of LeftLowerLeg is fixed", HumanTrait::MuscleFromBone(3, 1), -1},
        {"left thumb spread", HumanTrait::MuscleFromBone(25, 1), 56},
        {"left thumb 1 stretched", HumanTrait::MuscleFromBone(25, 2), 55},
        {"right little 3 stretched", HumanTrait::MuscleFromBone(54, 2), 94},
        {"X of a phalanx is fixed", HumanTrait::MuscleFromBone(25, 0), -1},
        {"Z of LeftUpperLeg", HumanTrait::MuscleFromBone(1, 2), 21},
        {"X of LeftUpperLeg", HumanTrait::MuscleFromBone(1, 0), 23},
        {"bone out of range", HumanTrait::MuscleFromBone(55, 0), -1},
        {"dof out of range", HumanTrait::MuscleFromBone(1, 3), -1},
        {"muscle 57 moves the left thumb's intermediate phalanx", HumanTrait::BoneFromMuscle(57), 26},
        {"muscle out of range", HumanTrait::BoneFromMuscle(95), -1},
        {"human id 54 is UpperChest", HumanTrait::BoneIndexFromHumanId(54), 9},
        {"human id 9 is Neck", HumanTrait::BoneIndexFromHumanId(9), 10},
        {"parent of Head in human ids", HumanTrait::HumanIdFromBoneIndex(HumanTrait::GetParentBone(HumanTrait::BoneIndexFromHumanId(10))), 9},
        {"parent of the hips", HumanTrait::GetParentBone(0), -1},
        {"parent of a right proximal phalanx", HumanTrait::GetParentBone(40), 19},
        {"parent past the bones", HumanTrait::GetParentBone(55), -1},
        {"finger bones are not required", HumanTrait::RequiredBone(25), 0},
        {"Head is required", HumanTrait::RequiredBone(11), 1},
        {"Chest is not", HumanTrait::RequiredBone(8), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.what;

    struct Range
    {
        int32_t muscle;
        float min;
        float max;
    };
    // Exact comparison works because whole numbers and 7.5 have exact float values. The last two
    // entries are one step outside 0-94 on either side.
    for (const Range& r : {Range{21, -90, 50}, Range{24, -80, 80}, Range{37, -15, 30}, Range{15, -10, 15}, Range{55, -20, 20}, Range{56, -25, 25}, Range{64, -7.5f, 7.5f}, Range{63, -50, 50},
             Range{77, -40, 35}, Range{95, 0, 0}, Range{-1, 0, 0}})
    {
        EXPECT_EQ(r.min, HumanTrait::GetMuscleDefaultMin(r.muscle)) << "muscle " << r.muscle;
        EXPECT_EQ(r.max, HumanTrait::GetMuscleDefaultMax(r.muscle)) << "muscle " << r.muscle;
    }
}

TEST_F(HumanTraitTest, NamesComeInModelAndScriptOrder)
{
    // The copies need names of their own because Case below holds references into them.
    const std::vector<EngineString> muscles = HumanTrait::GetMuscleNames();
    const std::vector<EngineString> bones = HumanTrait::GetBoneNames();
    const std::vector<EngineString> scripting = HumanTrait::GetScriptingBoneNames();
    // The sizes are asserted first, as the table indexes up to the last element of each list.
    ASSERT_EQ(95u, muscles.size());
    ASSERT_EQ(55u, bones.size());
    ASSERT_EQ(55u, scripting.size());
    struct Case
    {
        const EngineString& name;
        const char* expected;
    };
    const Case cases[] = {
        {muscles[0], "Spine Front-Back"},
        {muscles[21], "Left Upper Leg Front-Back"},
        {muscles[54], "Right Hand In-Out"},
        {muscles[55], "Left Thumb 1 Stretched"},
        {muscles[94], "Right Little 3 Stretched"},
        {bones[9], "UpperChest"},
        {bones[25], "Left Thumb Proximal"},
        {bones[54], "Right Little Distal"},
        {scripting[8], "Chest"},
        {scripting[9], "Neck"},
        {scripting[54], "UpperChest"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, c.name.c_str());
    // 15 and 20 are one past the last hand bone and hand muscle. The expected prefix keeps its
    // trailing space.
    EXPECT_STREQ("Left ", HumanTrait::GetFingerBoneName(15, true).c_str());
    EXPECT_STREQ("Right ", HumanTrait::GetFingerMuscleName(20, false).c_str());
    // Each finger has four muscles, so 5 = 1 * 4 + 1 is the second muscle of the second finger.
    EXPECT_STREQ("Right Index Spread", HumanTrait::GetFingerMuscleName(5, false).c_str());

    // TearDown calls Cleanup again after this, so a repeated call has to be harmless.
    HumanTrait::Cleanup();
    EXPECT_TRUE(HumanTrait::GetBoneNames().empty());
    EXPECT_EQ(10, HumanTrait::BoneIndexFromHumanId(9)) << "the map answers without the tables too";
}
