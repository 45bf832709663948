// Tests of the avatar builder on real hierarchies: generic avatars (skeleton parents, path and
// name identifiers against zlib's CRC-32, the table of strings, the root-motion chain), humanoid
// avatars (the required bones with and without optional chest and fingers, hands, limits), one
// case per failure message, and a duplicate transform name outside the hips.
#include "Modules/Animation/avatars/AvatarBuilder.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanHands.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Gives the tests a reference for the builder's identifiers that does not come from the engine:
// zlib's CRC-32 from seed 0 over the bytes of the string, terminator left out. For "" no byte is
// fed in, so the result is 0.
uint32_t ZlibCRC(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

class AvatarBuilderTest : public ::testing::Test
{
protected:
    // gtest runs this before every test on a fresh fixture, so both calls are repeated within one
    // process and have to tolerate that. The tables must be ready before a test asks HumanTrait
    // for required bones or bone names.
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        HumanTrait::InitializeTables();
    }

    // The position is local to the parent. Nothing here rotates or scales, so offsets simply add
    // up along a chain. A null parent makes a separate top-level object.
    GameObject* Make(const char* name, GameObject* parent, float x = 0.0f, float y = 0.0f, float z = 0.0f)
    {
        GameObject* object = m_Objects.MakeGameObject(name, parent);
        object->GetTransform()->SetLocalPosition(Vector3f(x, y, z));
        return object;
    }

    // Returned by value: the description is a plain value that a test may alter before building,
    // while the pointers refer to objects made through m_Objects. leftHand is kept because fingers
    // and some failure cases hang further transforms below it.
    struct Rig
    {
        GameObject* root = nullptr;
        GameObject* hips = nullptr;
        GameObject* leftHand = nullptr;
        HumanDescription description;
    };

    // Appends without looking for an earlier entry of the same human name or transform; the
    // duplicate cases below depend on that. Only names are stored, so the transform may be made
    // later or not at all.
    void Map(HumanDescription& description, const char* human, const char* bone)
    {
        HumanBoneMapping& entry = description.m_Human.push_back(HumanBoneMapping(human));
        entry.m_BoneName = EngineString(bone, kMemString);
    }

    // A standing humanoid: the 15 required bones, optionally a chest between spine and arms and
    // the three phalanges of the left thumb and index finger. Every transform is in m_Skeleton.
    Rig MakeHumanoid(bool chest, bool fingers)
    {
        Rig rig;
        rig.root = Make("Root", nullptr);
        rig.hips = Make("HipsBone", rig.root, 0, 1, 0);
        GameObject* spine = Make("SpineBone", rig.hips, 0, 0.2f, 0);
        // Without a chest this is the spine itself, so head and arms hang directly from it. The
        // head then stands at 1 + 0.2 + 0.4 = 1.6 above the root, against 1.8 with the chest in
        // between.
        GameObject* upper = chest ? Make("ChestBone", spine, 0, 0.2f, 0) : spine;
        Make("HeadBone", upper, 0, 0.4f, 0);
        GameObject* lastHand[2] = {};
        for (int side = 0; side < 2; ++side)
        {
            // Left is the positive x side, and the sign mirrors every sideways offset. The left
            // hand ends at 0.2 + 0.3 + 0.25 = 0.75 and the right at -0.75; both feet end at 1 -
            // 0.05 - 0.45 - 0.45 = 0.05 above the root.
            const float s = side == 0 ? 1.0f : -1.0f;
            const std::string prefix = side == 0 ? "Left" : "Right";
            GameObject* upperArm = Make((prefix + "Arm").c_str(), upper, 0.2f * s, 0.3f, 0);
            GameObject* lowerArm = Make((prefix + "ForeArm").c_str(), upperArm, 0.3f * s, 0, 0);
            lastHand[side] = Make((prefix + "HandBone").c_str(), lowerArm, 0.25f * s, 0, 0);
            GameObject* upperLeg = Make((prefix + "Thigh").c_str(), rig.hips, 0.1f * s, -0.05f, 0);
            GameObject* lowerLeg = Make((prefix + "Shin").c_str(), upperLeg, 0, -0.45f, 0);
            Make((prefix + "FootBone").c_str(), lowerLeg, 0, -0.45f, 0.05f);
            // Body bones use human names without spaces ("LeftUpperArm"), unlike the finger names
            // further down ("Left Thumb Proximal"). The limbs are mapped before the hips, so the
            // position of an entry in m_Human says nothing about its bone number.
            Map(rig.description, (prefix + "UpperArm").c_str(), (prefix + "Arm").c_str());
            Map(rig.description, (prefix + "LowerArm").c_str(), (prefix + "ForeArm").c_str());
            Map(rig.description, (prefix + "Hand").c_str(), (prefix + "HandBone").c_str());
            Map(rig.description, (prefix + "UpperLeg").c_str(), (prefix + "Thigh").c_str());
            Map(rig.description, (prefix + "LowerLeg").c_str(), (prefix + "Shin").c_str());
            Map(rig.description, (prefix + "Foot").c_str(), (prefix + "FootBone").c_str());
        }
        rig.leftHand = lastHand[0];
        Map(rig.description, "Hips", "HipsBone");
        Map(rig.description, "Spine", "SpineBone");
        Map(rig.description, "Head", "HeadBone");
        if (chest)
            Map(rig.description, "Chest", "ChestBone");
        if (fingers)
        {
            for (const char* finger : {"Thumb", "Index"})
            {
                // Starts again at the hand for each finger; otherwise the index finger would hang
                // from the tip of the thumb.
                GameObject* parent = rig.leftHand;
                const char* phalanges[] = {"Proximal", "Intermediate", "Distal"};
                for (int p = 0; p < 3; ++p)
                {
                    // For the thumb and p = 1 this gives "LThumb1", made below "LThumb0" and
                    // mapped to "Left Thumb Intermediate". Each phalanx becomes the parent of the
                    // next.
                    const std::string bone = std::string("L") + finger + std::to_string(p);
                    parent = Make(bone.c_str(), parent, 0.03f, 0, finger[0] == 'T' ? 0.02f : 0.0f);
                    Map(rig.description, (std::string("Left ") + finger + " " + phalanges[p]).c_str(), bone.c_str());
                }
            }
        }
        // Has to come after the last Make, since it records the hierarchy as it stands. A test
        // that adds a transform later must call AddSkeleton for it too, or the description will
        // not name it.
        AddSkeleton(rig.description, rig.root->GetTransform());
        return rig;
    }

    // Appends the transform and then its children, depth first, so a parent's entry comes before
    // those of its descendants and the rig's root is entry 0. The local pose is copied, so moving
    // a transform afterwards leaves the description as it was.
    void AddSkeleton(HumanDescription& description, Transform* transform)
    {
        // This reference is filled completely before the recursion below, because further
        // push_back calls may move the array's storage and leave it dangling.
        SkeletonBone& bone = description.m_Skeleton.push_back(SkeletonBone());
        bone.m_Name = EngineString(transform->GetGameObjectPtr()->GetName(), kMemString);
        // A top-level transform keeps the default parent name. When only a subtree is added, its
        // first entry still names the parent outside it: "StrayThumb" below the hips records
        // "HipsBone".
        if (transform->GetParent() != nullptr)
            bone.m_ParentName = EngineString(transform->GetParent()->GetGameObjectPtr()->GetName(), kMemString);
        bone.m_Position = transform->GetLocalPosition();
        bone.m_Rotation = transform->GetLocalRotation();
        bone.m_Scale = transform->GetLocalScale();
        for (Transform* child : transform->GetChildren())
            AddSkeleton(description, child);
    }

    SceneObjects m_Objects;
};
}

// The nodes come out depth first: Root 0, A 1, B 2, Side 3. The chain to B therefore takes nodes 0
// to 2 and leaves Side out.
TEST_F(AvatarBuilderTest, GenericAvatarWithRootMotionBone)
{
    GameObject* root = Make("Root", nullptr);
    GameObject* a = Make("A", root, 1, 0, 0);
    Make("B", a, 0, 2, 0);
    Make("Side", root, 0, 0, 3);
    HumanDescription description;
    description.m_RootMotionBoneName = EngineString("B", kMemString);
    // A quarter turn about y: the half angle is 45 degrees, so both y and w are 0.7071. It should
    // arrive unchanged in m_RootMotionBoneX.
    description.m_RootMotionBoneRotation = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    Avatar* avatar = m_Objects.Make<Avatar>();

    // With options 0 the skeleton names do not filter the transforms, so all four are collected
    // although the description has no skeleton entries.
    EXPECT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *root, description, kAvatarTypeGeneric, 0).c_str()));
    const AvatarConstant* constant = avatar->GetAsset();
    ASSERT_NE(nullptr, constant);
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    ASSERT_EQ(4u, skeleton.m_Count);
    const int32_t parents[] = {-1, 0, 1, 0};
    const char* paths[] = {"", "A", "A/B", "Side"};
    // The root's name identifier is also that of the empty string, not of "Root", so renaming the
    // root object does not change it.
    const char* names[] = {"", "A", "B", "Side"};
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(parents[i], skeleton.m_Node[i].m_ParentId);
        EXPECT_EQ(-1, skeleton.m_Node[i].m_AxesId);
        EXPECT_EQ(ZlibCRC(paths[i]), skeleton.m_ID[i]);
        EXPECT_EQ(ZlibCRC(names[i]), constant->m_SkeletonNameIDArray[i]);
        // The table of strings must lead back from the hash of a path to the path itself, for the
        // root's empty path as well.
        EXPECT_EQ(std::string(paths[i]), std::string(LookupTOS(avatar->GetTOS(), ZlibCRC(paths[i])).c_str()));
    }
    EXPECT_EQ(0u, skeleton.m_ID[0]) << "the root's path is empty";
    EXPECT_FLOAT_EQ(2.0f, constant->m_DefaultPose->m_X[2].t.y);
    EXPECT_EQ(2, constant->m_RootMotionBoneIndex);
    EXPECT_FLOAT_EQ(0.70710677f, constant->m_RootMotionBoneX.q.y);
    ASSERT_FALSE(constant->m_RootMotionSkeleton.IsNull());
    const Skeleton& motion = *constant->m_RootMotionSkeleton;
    // The chain is a straight line, so each node's parent is the one before it: -1, 0, 1. The
    // identifiers can be compared index by index only because A and B also sit at 1 and 2 in the
    // full skeleton.
    ASSERT_EQ(3u, motion.m_Count);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(int32_t(i) - 1, motion.m_Node[i].m_ParentId);
        EXPECT_EQ(skeleton.m_ID[i], motion.m_ID[i]);
    }
    EXPECT_FALSE(avatar->IsHuman());
}

TEST_F(AvatarBuilderTest, GenericAvatarWithoutRootMotionAndSkeletonPoses)
{
    GameObject* root = Make("Root", nullptr);
    Make("Hips", Make("Body", root), 0, 1, 0);
    HumanDescription description;
    // The first skeleton entry sets node 0 whatever its name; an entry naming no transform is ignored.
    SkeletonBone& first = description.m_Skeleton.push_back(SkeletonBone());
    first.m_Name = EngineString("Elsewhere", kMemString);
    first.m_Position = Vector3f(5, 0, 0);
    SkeletonBone& hips = description.m_Skeleton.push_back(SkeletonBone());
    hips.m_Name = EngineString("Hips", kMemString);
    hips.m_Position = Vector3f(0, 7, 0);
    description.m_Skeleton.push_back(SkeletonBone()).m_Name = EngineString("Missing", kMemString);
    Avatar* avatar = m_Objects.Make<Avatar>();

    ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *root, description, kAvatarTypeGeneric, 0).c_str()));
    const AvatarConstant& constant = *avatar->GetAsset();
    // With no root motion bone named, the build still succeeds: the index stays -1, the chain is
    // null and the rotation is the identity, w = 1.
    EXPECT_EQ(-1, constant.m_RootMotionBoneIndex);
    EXPECT_TRUE(constant.m_RootMotionSkeleton.IsNull());
    EXPECT_FLOAT_EQ(1.0f, constant.m_RootMotionBoneX.q.w);
    // Two identifiers exist for one node: m_ID hashes the whole path "Body/Hips",
    // m_SkeletonNameIDArray only the last name "Hips".
    EXPECT_EQ(ZlibCRC("Body/Hips"), constant.m_AvatarSkeleton->m_ID[2]);
    EXPECT_EQ(ZlibCRC("Hips"), constant.m_SkeletonNameIDArray[2]);
    // The skeleton pose takes its positions from the description, 5 for node 0 and 7 for the hips,
    // while the default pose keeps the 1 that the scene has.
    EXPECT_FLOAT_EQ(5.0f, constant.m_AvatarSkeletonPose->m_X[0].t.x);
    EXPECT_FLOAT_EQ(7.0f, constant.m_AvatarSkeletonPose->m_X[2].t.y);
    EXPECT_FLOAT_EQ(1.0f, constant.m_DefaultPose->m_X[2].t.y) << "the default pose is the scene's";
    EXPECT_EQ(0.0f, constant.m_AvatarSkeletonPose->m_X[2].t.w);
}

TEST_F(AvatarBuilderTest, HumanoidAvatars)
{
    struct Case
    {
        bool chest;
        bool fingers;
    };
    // The three rigs map 15, 16 and 22 bones. Each pass makes a new hierarchy with its own root,
    // so rigs left from earlier passes are not below the one being built.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}})
    {
        SCOPED_TRACE(std::string(c.chest ? "chest" : "no chest") + (c.fingers ? ", fingers" : ""));
        Rig rig = MakeHumanoid(c.chest, c.fingers);
        // A limit set in degrees arrives in radians; one left unmodified keeps the defaults.
        for (HumanBoneMapping& bone : rig.description.m_Human)
        {
            if (std::strcmp(bone.m_HumanName.c_str(), "LeftLowerLeg") == 0)
            {
                bone.m_Limit.m_Modified = true;
                bone.m_Limit.m_Min = Vector3f(-90, 0, 0);
                bone.m_Limit.m_Max = Vector3f(90, 0, 0);
            }
        }
        Avatar* avatar = m_Objects.Make<Avatar>();
        ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *rig.root, rig.description, kAvatarTypeHuman, kAvatarOptionUseSkeletonNames).c_str()));
        ASSERT_TRUE(avatar->IsHuman());
        const AvatarConstant& constant = *avatar->GetAsset();
        const Human& human = *constant.m_Human;
        const Skeleton& humanSkeleton = *human.m_Skeleton;
        EXPECT_EQ(-1, constant.m_RootMotionBoneIndex);
        EXPECT_EQ(ZlibCRC(""), humanSkeleton.m_ID[0]) << "node 0 stands for the hips' parent, the root";
        EXPECT_EQ(-1, humanSkeleton.m_Node[0].m_ParentId);
        EXPECT_EQ(1, human.m_HumanBoneIndex[0]) << "the hips follow node 0";
        EXPECT_EQ(ZlibCRC("HipsBone"), humanSkeleton.m_ID[1]);
        // There is one set of axes per mapped bone and none for node 0, so the full rig has 16 + 6
        // = 22, and taking off the six phalanges leaves 16. The arithmetic is unsigned: a count
        // below six would wrap to a huge number and still fail.
        EXPECT_EQ(c.chest ? 16u : 15u, humanSkeleton.m_AxesCount - (c.fingers ? 6u : 0u));
        for (int32_t bone = 0; bone < 25; ++bone)
        {
            // Bone 8 is the chest, the only optional body bone the rig can map. Other optional
            // bones must keep a negative index.
            const bool mapped = HumanTrait::RequiredBone(bone) || (c.chest && bone == 8);
            EXPECT_EQ(mapped, human.m_HumanBoneIndex[bone] >= 0) << HumanTrait::BoneName(bone).c_str();
        }
        // Bone 3 is the left lower leg, whose limit was set above. The lookup goes from bone
        // number to skeleton node and from the node's m_AxesId to its axes; 90 degrees must arrive
        // as pi / 2 = 1.5707963.
        const int32_t shin = human.m_HumanBoneIndex[3];
        ASSERT_GE(shin, 0);
        const Axes& shinAxes = humanSkeleton.m_AxesArray[size_t(humanSkeleton.m_Node[size_t(shin)].m_AxesId)];
        EXPECT_NEAR(1.5707963f, shinAxes.m_Limit.m_Max.x, 1e-6f);
        EXPECT_NEAR(-1.5707963f, shinAxes.m_Limit.m_Min.x, 1e-6f);
        EXPECT_EQ(c.fingers, human.m_HasLeftHand);
        EXPECT_FALSE(human.m_HasRightHand);
        if (c.fingers)
        {
            // The hand's bones are numbered finger by finger, three phalanges each: thumb 0 to 2,
            // index 3 to 5, middle from 6. Index distal is thus 1 * 3 + 2 = 5.
            const Hand& hand = *human.m_LeftHand;
            EXPECT_GE(hand.m_HandBoneIndex[0], 0) << "thumb proximal";
            EXPECT_GE(hand.m_HandBoneIndex[5], 0) << "index distal";
            EXPECT_EQ(-1, hand.m_HandBoneIndex[6]) << "middle proximal is not mapped";
        }
        EXPECT_FLOAT_EQ(0.5f, human.m_ArmTwist);
        EXPECT_FLOAT_EQ(0.05f, human.m_LegStretch);
        // Node 0 has no parent, so the check starts at 1. With parents ahead of their children,
        // one forward pass over the nodes can work out global poses.
        for (uint32_t i = 1; i < humanSkeleton.m_Count; ++i)
        {
            const int32_t parent = humanSkeleton.m_Node[i].m_ParentId;
            EXPECT_TRUE(parent >= 0 && uint32_t(parent) < i) << "node " << i << " hangs below an earlier node";
        }
    }
}

// One broken description or hierarchy per message; the avatar keeps what it had.
TEST_F(AvatarBuilderTest, EveryFailureIsOneMessage)
{
    struct Case
    {
        const char* name;
        // A std::function, because some of the lambdas capture the fixture and the helpers below.
        // Each gets a fresh rig and spoils it just before the build.
        std::function<void(Rig&)> breakIt;
        int32_t type;
        std::string message;
    };
    // Removes the first entry with that human name and returns at once, since erasing shifts the
    // entries the loop would go on to read. An unknown name changes nothing.
    auto removeHuman = [](Rig& rig, const char* human) {
        auto& bones = rig.description.m_Human;
        for (size_t i = 0; i < bones.size(); ++i)
            if (std::strcmp(bones[i].m_HumanName.c_str(), human) == 0)
            {
                bones.erase(bones.begin() + i);
                return;
            }
    };
    // Points into m_Skeleton, so the result is valid only until that array changes size. It is
    // null for an unknown name, and the cases use it unchecked, so they must ask for an entry that
    // exists.
    auto skeletonEntry = [](Rig& rig, const char* name) -> SkeletonBone* {
        for (SkeletonBone& bone : rig.description.m_Skeleton)
            if (std::strcmp(bone.m_Name.c_str(), name) == 0)
                return &bone;
        return nullptr;
    };
    const Case cases[] = {
        {"empty mapping", [](Rig& rig) { rig.description.m_Human.clear_dealloc(); }, kAvatarTypeHuman, "Required human bone 'Hips' not found"},
        {"required bone missing", [&](Rig& rig) { removeHuman(rig, "LeftFoot"); }, kAvatarTypeHuman, "Required human bone 'LeftFoot' not found"},
        {"duplicate human bone", [&](Rig& rig) { Map(rig.description, "Hips", ""); }, kAvatarTypeHuman,
            "Found duplicate human bone 'Hips' with transform '' and 'HipsBone'"},
        {"duplicate transform", [&](Rig& rig) { Map(rig.description, "Neck", "SpineBone"); }, kAvatarTypeHuman,
            "Found duplicate transform 'SpineBone' for human bone 'Neck' and 'Spine'"},
        {"not the top", [&](Rig& rig) { Make("Stage", nullptr); Transform::SetParent(rig.root->GetTransform(), m_Objects.MakeGameObject("Above")->GetTransform(), Transform::kLocalPositionStays); },
            kAvatarTypeGeneric, "Transform 'Root' must be the top most parent, found 'Above'."},
        {"root motion missing", [](Rig& rig) { rig.description.m_RootMotionBoneName = EngineString("Tail", kMemString); }, kAvatarTypeGeneric,
            "Cannot find root motion transform 'Tail'."},
        {"mapped transform missing", [&](Rig& rig) {
             // The mapping for the head stays, so the check for required bones passes and the
             // build fails only when it looks for the transform.
             for (HumanBoneMapping& bone : rig.description.m_Human)
                 if (std::strcmp(bone.m_HumanName.c_str(), "Head") == 0)
                     bone.m_BoneName = EngineString("NoSuchHead", kMemString);
         }, kAvatarTypeHuman, "Transform 'NoSuchHead' for human bone 'Head' not found"},
        {"hips on the root", [&](Rig& rig) {
             for (HumanBoneMapping& bone : rig.description.m_Human)
                 if (std::strcmp(bone.m_HumanName.c_str(), "Hips") == 0)
                     bone.m_BoneName = EngineString("Root", kMemString);
         }, kAvatarTypeHuman, "Hips bone 'Root' must have a parent"},
        {"hips without parent in skeleton", [&](Rig& rig) { rig.description.m_Skeleton.erase(rig.description.m_Skeleton.begin()); }, kAvatarTypeHuman,
            "Hips bone parent 'Root' must be included in the HumanDescription Skeleton"},
        {"finger outside its hand", [&](Rig& rig) {
             // The stray thumb hangs from the hips instead of the left hand. It is added to the
             // skeleton so that the name filter still collects it and the failure is about the
             // ancestor, not about a transform that was not found.
             Map(rig.description, "Left Thumb Proximal", "StrayThumb");
             AddSkeleton(rig.description, Make("StrayThumb", rig.hips)->GetTransform());
         }, kAvatarTypeHuman, "Transform 'LeftHandBone' is not an ancestor of 'StrayThumb'"},
        {"intermediate left out", [&](Rig& rig) {
             // Extra lies between the hand and the mapped Tip. Both get skeleton entries, then
             // Extra's is renamed, which leaves Tip listed below a parent that the description no
             // longer names. The rename must follow AddSkeleton, which creates the entry.
             GameObject* extra = Make("Extra", rig.leftHand);
             Map(rig.description, "Left Index Proximal", "Tip");
             Make("Tip", extra);
             AddSkeleton(rig.description, extra->GetTransform());
             SkeletonBone* skipped = skeletonEntry(rig, "Extra");
             skipped->m_Name = EngineString("Renamed", kMemString);
         }, kAvatarTypeHuman, "Transform 'Tip' parent 'Extra' must be included in the HumanDescription Skeleton"},
        {"skeleton parent differs", [&](Rig& rig) { skeletonEntry(rig, "HeadBone")->m_ParentName = EngineString("HipsBone", kMemString); }, kAvatarTypeHuman,
            "Parent for 'HeadBone' differs from one found in HumanDescription. 'SpineBone' was found instead of 'HipsBone'."},
        {"transform not in skeleton", [&](Rig& rig) {
             rig.description.m_Skeleton.clear_dealloc();
         }, kAvatarTypeHuman, "Transform 'HipsBone' not found in HumanDescription."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new rig for every case keeps one case's damage out of the next.
        Rig rig = MakeHumanoid(false, false);
        c.breakIt(rig);
        Avatar* avatar = m_Objects.Make<Avatar>();
        // An empty skeleton with the skeleton-name filter collects everything.
        const int32_t options = c.type == kAvatarTypeHuman ? kAvatarOptionUseSkeletonNames : 0;
        const EngineString result = AvatarBuilder::BuildAvatar(*avatar, *rig.root, rig.description, c.type, options);
        // The prefix carries the name of the object passed to the build, even in the case where
        // that object is no longer the top of its hierarchy.
        const std::string rootName = rig.root->GetName();
        EXPECT_EQ("AvatarBuilder '" + rootName + "': " + c.message, std::string(result.c_str()));
        EXPECT_EQ(nullptr, avatar->GetAsset()) << "a failed build leaves the avatar alone";
    }
}

// A second transform named like a mapped bone but outside the hips subtree: the build neither
// walks off the skeleton nor gives that record a human index.
TEST_F(AvatarBuilderTest, DuplicateBoneNameOutsideTheHipsGetsNoHumanIndex)
{
    Rig rig = MakeHumanoid(false, false);
    // Same name as the mapped bone, but its path is "LeftThigh" and not "HipsBone/LeftThigh".
    // Identifiers hash the path, which is how the checks below tell the two apart.
    GameObject* prop = Make("LeftThigh", rig.root, 3, 0, 0);
    AddSkeleton(rig.description, prop->GetTransform());
    // The parent check would find the first skeleton entry of that name and refuse the prop.
    rig.description.m_CheckSkeletonParents = false;
    Avatar* avatar = m_Objects.Make<Avatar>();
    ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *rig.root, rig.description, kAvatarTypeHuman, kAvatarOptionUseSkeletonNames).c_str()));
    const Human& human = *avatar->GetAsset()->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    for (uint32_t i = 0; i < humanSkeleton.m_Count; ++i)
        EXPECT_NE(ZlibCRC("LeftThigh"), humanSkeleton.m_ID[i]) << "the stray record is no human node";
    // Bone 1 is the left upper leg. It must still resolve to the transform below the hips, not
    // merely to some node.
    ASSERT_GE(human.m_HumanBoneIndex[1], 0);
    EXPECT_EQ(ZlibCRC("HipsBone/LeftThigh"), humanSkeleton.m_ID[size_t(human.m_HumanBoneIndex[1])]);
}

TEST_F(AvatarBuilderTest, ChainMarkingStopsAtTheSkeletonEdge)
{
    // Depth first the nodes are Root 0, A 1, B 2 and C 3, with C on a branch of its own.
    GameObject* root = Make("Root", nullptr);
    Make("B", Make("A", root));
    Make("C", root);
    HumanDescription description;
    Avatar* avatar = m_Objects.Make<Avatar>();
    ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *root, description, kAvatarTypeGeneric, 0).c_str()));
    const Skeleton& skeleton = *avatar->GetAsset()->m_AvatarSkeleton;
    dynamic_array<uint8_t> marks(kMemTempAlloc);
    marks.resize_initialized(skeleton.m_Count, 0);
    EXPECT_TRUE(AvatarBuilder::MarkChainToAncestor(skeleton, marks, 2, 0));
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 0}), std::vector<uint8_t>(marks.begin(), marks.end()));
    // Shrinking to nothing first makes the next resize fill every element with 0 again; resizing
    // to the same count would add no elements and keep the old marks.
    marks.resize_initialized(0);
    marks.resize_initialized(skeleton.m_Count, 0);
    // The walk goes 2, 1, 0 and then meets parent -1 without having seen 3. The marks set on the
    // way are kept, so a caller that gets false must not take them for a complete chain.
    EXPECT_FALSE(AvatarBuilder::MarkChainToAncestor(skeleton, marks, 2, 3)) << "C is no ancestor of B";
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 0}), std::vector<uint8_t>(marks.begin(), marks.end()));
}

// The pose check: a scene posed as the description's skeleton has no errors; moving the left
// thigh two millimetres (in the human's scale) before the build reports that one transform.
TEST_F(AvatarBuilderTest, PoseErrorsNameTheMovedBone)
{
    Rig rig = MakeHumanoid(false, false);
    Avatar* avatar = m_Objects.Make<Avatar>();
    ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*avatar, *rig.root, rig.description, kAvatarTypeHuman, kAvatarOptionUseSkeletonNames).c_str()));
    NamedTransformList list(kMemTempAlloc);
    // An empty filter lets every transform through. The list still agrees with the filtered build
    // because MakeHumanoid names each of its transforms in m_Skeleton.
    AvatarBuilder::CollectTransformsBelow(*rig.root->GetTransform(), list, dynamic_array<EngineString>(kMemTempAlloc));
    EngineString positions(kMemString), rotations(kMemString);
    EXPECT_TRUE(AvatarBuilder::CheckPoseErrors(*avatar->GetAsset(), list, positions, rotations));
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(rotations.empty());

    const float scale = avatar->GetAsset()->m_Human->m_Scale;
    Transform* thigh = AvatarBuilder::FindTransformByName(EngineString("LeftThigh", kMemString), list);
    ASSERT_NE(nullptr, thigh);
    // Multiplying by the human's scale cancels the scaling in the check, so the error is 2
    // millimetres whatever the size of the rig, clear of the one millimetre limit.
    thigh->SetLocalPosition(thigh->GetLocalPosition() + Vector3f(0.002f * scale, 0.0f, 0.0f));
    // The default pose is taken from the scene during the build, so the first avatar still holds
    // the old position and a second one is needed. The description is unchanged and stays the
    // reference.
    Avatar* moved = m_Objects.Make<Avatar>();
    ASSERT_EQ("", std::string(AvatarBuilder::BuildAvatar(*moved, *rig.root, rig.description, kAvatarTypeHuman, kAvatarOptionUseSkeletonNames).c_str()));
    EXPECT_FALSE(AvatarBuilder::CheckPoseErrors(*moved->GetAsset(), list, positions, rotations));
    const std::string text = positions.c_str();
    // Position 0 means the report starts with this line. Only the first decimal is compared, which
    // leaves room for rounding in the later digits.
    EXPECT_EQ(0u, text.find("\t'LeftThigh' : position error = 2.0")) << text;
    // The left shin and foot move along with the thigh in the world but keep their local
    // positions, so they must not add lines of their own.
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_TRUE(rotations.empty());
}
