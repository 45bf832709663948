// The avatar asset: its stored form through every transfer kind and both byte orders (sample
// avatars of the data writer), truncated and hostile data, the table of strings, the users'
// notification and the human-bone queries and edits over the sample humanoid's axes.
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/HumanTrait.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/AvatarData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace AnimationTransferTest;

namespace
{
    // Checks avatars by filling them with sample data, turning them into bytes, reading those into
    // a second avatar and comparing both queries and bytes. Further tests feed cut or altered
    // bytes, enter repeated paths in the table, link recording users to see who gets the message,
    // and run the bone queries and edits against known sample values. Engine classes must be
    // numbered before the first read or message, and the human trait tables are set up and cleaned
    // up around the bone test. The message test swaps the process-wide handler table and puts the
    // engine's handlers back at its end.
    const uint32_t kMixedTypes[4] = {1, 2, 0, 1};

    void Read(Avatar& avatar, const Bytes& bytes, bool big, bool typeTree)
    {
        ControllerAssetsFuzz::Read(avatar, "Avatar", bytes, big, typeTree);
    }

    // The quaternion product a b: on vectors b acts first and then a. Written out here, it gives
    // the tests an expected value that does not come from the runtime's own math.
    float4 Multiply(const float4& a, const float4& b)
    {
        return float4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    void ExpectSameRotation(const float4& expected, const float4& actual, float tolerance)
    {
        // q and -q are one rotation.
        const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
        // The dot product of two unit quaternions is 1 or -1 when they describe the same rotation.
        // A tolerance of 0 asks for exactly that, which identity against identity meets.
        EXPECT_NEAR(1.0f, std::fabs(dot), tolerance) << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
    }
}

TEST(AvatarAsset, EveryTransferKindAndByteOrderReadsBackWhatWasWritten)
{
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    // The enumerators index the expected table, so its rows must stay in this order.
    enum Sample
    {
        kHuman,
        kGeneric,
        kEmpty
    };
    struct Expected
    {
        bool human;
        bool rootMotion;
        float scale;
        size_t strings;
    };
    // Columns are human, root motion, scale and number of strings. Only the human sample has a
    // scale other than the neutral 1.
    const Expected expected[] = {{true, false, 1.25f, 5}, {false, true, 1.0f, 5}, {false, false, 1.0f, 0}};
    for (Sample sample : {kHuman, kGeneric, kEmpty})
        for (bool big : {false, true})
            for (bool typeTree : {false, true})
            {
                SCOPED_TRACE(std::to_string(int(sample)) + (big ? " big" : " little") + (typeTree ? " tree" : " stream"));
                Avatar written(kMemAnimation);
                if (sample == kHuman)
                    FillSampleHumanAvatar(written, kMixedTypes);
                else if (sample == kGeneric)
                    FillSampleGenericAvatar(written);
                // This must come before AvatarBytes: writing an empty avatar gives it an empty
                // constant, after which IsValid would be true for that sample as well.
                EXPECT_EQ(sample != kEmpty, written.IsValid());
                const Bytes bytes = AvatarBytes(written, big);
                Avatar back(kMemAnimation);
                Read(back, bytes, big, typeTree);
                const Expected& e = expected[sample];
                EXPECT_TRUE(back.IsValid()) << "an empty avatar writes and reads an empty constant";
                EXPECT_EQ(e.human, back.IsHuman());
                EXPECT_EQ(e.rootMotion, back.HasRootMotion());
                EXPECT_EQ(e.scale, back.GetHumanScale());
                EXPECT_EQ(e.strings, back.GetTOS().size());
                if (e.strings > 0)
                {
                    // 17 is the length of the path without its terminator, which is what AddToTOS
                    // hashes.
                    EXPECT_STREQ("Hips/LeftUpperLeg", LookupTOS(back.GetTOS(), ComputeCRC32("Hips/LeftUpperLeg", 17)).c_str());
                    EXPECT_STREQ("", LookupTOS(back.GetTOS(), 0).c_str()) << "the root's empty path has the hash 0";
                }
                // Compared exactly, because storing a float and swapping its bytes must not change
                // its value.
                if (sample == kHuman)
                    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
                        EXPECT_EQ(written.GetAxisLength(bone), back.GetAxisLength(bone)) << "bone " << bone;
                // Writing the read avatar again has to give the same bytes, which also covers
                // stored fields that no query above looks at.
                EXPECT_EQ(bytes, AvatarBytes(back, big));
            }
    // Nothing may have been logged in the 12 combinations of sample, byte order and transfer kind.
    EXPECT_TRUE(capture.listened.empty());
}

TEST(AvatarAsset, TruncatedAndHostileDataFailBounded)
{
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    Avatar human(kMemAnimation);
    FillSampleHumanAvatar(human, kMixedTypes);
    for (bool big : {false, true})
    {
        const Bytes bytes = AvatarBytes(human, big);
        // A step of 7 shares no factor with 4, so the cuts 0, 7, 14, 21 fall at the offsets 0, 3,
        // 2, 1 within a four-byte word and the data ends inside words as well as between them.
        for (size_t length = 0; length < bytes.size(); length += 7)
        {
            Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
            for (bool typeTree : {false, true})
            {
                Avatar read(kMemAnimation);
                Read(read, cut, big, typeTree);
                // The range includes one number below the first bone and one past the last. The
                // results are ignored: the point is that a half-read avatar can still be queried.
                for (int32_t bone = -1; bone <= HumanTrait::kBoneCount; ++bone)
                    (void)read.GetAxisLength(bone);
            }
        }
    }

    // A table of strings claiming more entries than the data holds is rejected.
    Avatar generic(kMemAnimation);
    FillSampleGenericAvatar(generic);
    AvatarStringTable none;
    generic.SetAsset(generic.GetAsset(), none);
    Bytes bytes = AvatarBytes(generic, false);
    ASSERT_GE(bytes.size(), 4u);
    // From a claim that is one entry too high up to the largest 32-bit count, which would overflow
    // a size computed in 32 bits.
    for (uint32_t count : {1u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // With an empty table nothing follows its count, so the last four bytes of the data are
        // that count.
        std::memcpy(bytes.data() + bytes.size() - 4, &count, 4);
        Avatar read(kMemAnimation);
        Read(read, bytes, false, false);
        EXPECT_TRUE(read.GetTOS().empty()) << count;
        EXPECT_FALSE(read.IsHuman());
    }
    // A stored size beyond any reservation reserves no more than the bound.
    std::memcpy(bytes.data() + 4 + 8, "\xFF\xFF\xFF\xFF", 4);
    Avatar huge(kMemAnimation);
    // The trailing count still holds 0xFFFFFFFF from the last turn of the loop, so this read meets
    // a huge size and a huge count together. There is no expectation; the test passes by
    // returning.
    Read(huge, bytes, false, false);
}

TEST(AvatarAsset, TableOfStringsKeepsTheFirstPathOfAHash)
{
    AvatarStringTable tos;
    // The checksum of no bytes is 0, so the root's empty path takes the key 0 and counts as one
    // entry.
    EXPECT_EQ(0u, AddToTOS(tos, EngineString("")));
    const uint32_t hash = AddToTOS(tos, EngineString("Hips/Spine"));
    // Entering the path again returns the same key and adds nothing, which leaves two entries: the
    // empty path and this one.
    EXPECT_EQ(hash, AddToTOS(tos, EngineString("Hips/Spine")));
    EXPECT_EQ(2u, tos.size());
    EXPECT_EQ(ComputeCRC32("Hips/Spine", 10), hash);
    EXPECT_STREQ("", LookupTOS(tos, 12345).c_str());
}

namespace
{
    // Sets up users that record the avatar's message. The handler table is shared by the whole
    // process, so the constructor fills it afresh with the engine's handlers plus the recorder,
    // and the destructor restores the engine's set for later tests.
    struct AvatarUserWorld
    {
        AvatarUserWorld()
        {
            EnsureEngineClassesNumbered();
            MessageHandlers* table = GetMessageHandlers();
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
            // The handler has to be registered before BuildMessageHandlerTable, which builds the
            // lookup from the registrations made so far.
            table->RegisterMessageHandler(&kTypeRecordMeshFilter, kDidModifyAvatarMessage, Record, nullptr);
            table->BuildMessageHandlerTable();
            SceneTestLog().clear();
        }
        // The body of a destructor runs before the members are destroyed, so the lists are
        // unlinked and deleted while the users and avatars in objects still exist.
        ~AvatarUserWorld()
        {
            for (BackReferenceList* list : lists)
            {
                list->Clear();
                delete list;
            }
            MessageHandlers* table = GetMessageHandlers();
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
        }
        RecordingComponent* Link(Avatar& avatar, const char* tag)
        {
            RecordingComponent* user = objects.Make<RecordingComponent>();
            user->tag = tag;
            // The world owns the list through lists. Its position there follows the order of the
            // Link calls, which the test relies on to find a user's list.
            BackReferenceList* list = new BackReferenceList(user, kMemDynamicArray);
            lists.push_back(list);
            BackReferenceList::LinkMutual(*list, avatar.GetUserList());
            return user;
        }
        static void Record(Object* receiver, int messageID, MessageData*)
        {
            RecordingComponent* user = static_cast<RecordingComponent*>(receiver);
            // Logged before the user's own callback, so a user that unlinks itself in the callback
            // has already been recorded.
            SceneTestLog().push_back(std::string(GetMessageIdentifier(messageID)->messageName) + " " + user->tag);
            if (user->onMessage)
                user->onMessage(messageID);
        }
        SceneObjects objects;
        std::vector<BackReferenceList*> lists;
    };
}

TEST(AvatarAsset, UsersHearOfEveryChangeEvenWhenOneUnlinksItself)
{
    AvatarUserWorld world;
    Avatar* avatar = world.objects.Make<Avatar>();
    world.Link(*avatar, "a");
    RecordingComponent* b = world.Link(*avatar, "b");
    world.Link(*avatar, "c");
    BackReferenceList* bList = world.lists[1];
    // lists[1] belongs to b, the second user linked. Clearing it inside the callback changes the
    // avatar's user list while NotifyAll is still going through it.
    b->onMessage = [bList](int) { bList->Clear(); };
    FillSampleGenericAvatar(*avatar);
    // The list's own order; every user once.
    auto sorted = [] {
        std::vector<std::string> log = SceneTestLog();
        std::sort(log.begin(), log.end());
        return log;
    };
    const std::vector<std::string> once = {"OnDidModifyAvatar a", "OnDidModifyAvatar b", "OnDidModifyAvatar c"};
    // Filling the sample must send the message once per user, and b's unlinking must not make a or
    // c miss it.
    EXPECT_EQ(once, sorted());
    SceneTestLog().clear();
    // The second round shows that b's unlinking lasted: just a and c are told.
    avatar->OnLoaded();
    const std::vector<std::string> twice = {"OnDidModifyAvatar a", "OnDidModifyAvatar c"};
    EXPECT_EQ(twice, sorted());
}

TEST(AvatarHumanBones, AxesQueriesAndEditsOverEachDecompositionType)
{
    EnsureEngineClassesNumbered();
    // The muscle queries depend on these tables; the matching Cleanup is at the end of the test.
    HumanTrait::InitializeTables();
    const float4 identity{0, 0, 0, 1};
    // Types 1 (hips), 2 (left upper leg) and another (left lower leg).
    for (uint32_t type : {1u, 2u, 0u})
    {
        SCOPED_TRACE(type);
        // The four sample axes get the same type, so the checks on bone 1 cover each type in turn.
        const uint32_t types[4] = {type, type, type, type};
        Avatar avatar(kMemAnimation);
        FillSampleHumanAvatar(avatar, types);
        ASSERT_TRUE(avatar.IsHuman());
        struct Bone
        {
            int32_t bone;
            int32_t node;
            float length;
        };
        // Each row is bone, expected node, expected axis length. Bones 0, 1, 3 and 25 sit at nodes
        // 1 to 4, bones 2 and 40 are absent from the sample, and 55 is one past the last bone. The
        // last three must give -1 and 0.
        for (const Bone& b : {Bone{0, 1, 0.1f}, Bone{1, 2, 0.2f}, Bone{3, 3, 0.3f}, Bone{25, 4, 0.4f}, Bone{2, -1, 0.0f}, Bone{40, -1, 0.0f}, Bone{55, -1, 0.0f}})
        {
            EXPECT_EQ(b.node, avatar.HumanBoneToSkeletonNode(b.bone)) << b.bone;
            EXPECT_FLOAT_EQ(b.length, avatar.GetAxisLength(b.bone)) << b.bone;
        }
        // Neutral answers for a finger of the hand the avatar lacks.
        const float4 sign = avatar.GetLimitSign(40);
        // Neutral signs are 1, 1, 1, so the sum is 3 - 2 = 1. One flipped sign would make it 1 - 2
        // = -1.
        EXPECT_EQ(1.0f, sign.x + sign.y + sign.z - 2.0f);
        ExpectSameRotation(identity, avatar.GetPostRotation(40), 0.0f);
        EXPECT_EQ(-1.0f, avatar.GetLimitSign(1).y);
        ExpectSameRotation(identity, avatar.GetPostRotation(1), 1e-6f);
        // 0.92387953 is the cosine of 22.5 degrees, half the angle: the sample's pre-rotation
        // turns by 45 degrees.
        EXPECT_NEAR(0.92387953f, avatar.GetPreRotation(1).w, 1e-6f);

        ExpectSameRotation(identity, avatar.GetZYRoll(1, float4{0, 0, 0, 0}), 1e-6f);
        // At rest (Q = P PreQ conj(PostQ)) the answer is P PreQ up to rounding.
        const float4 parent{0.0f, 0.47942554f, 0.0f, 0.87758256f};
        const float4 pre = avatar.GetPreRotation(1);
        // parent holds the sine and cosine of 0.5, a turn of 1 radian about Y. With an identity
        // post-rotation the bone at rest is the parent's rotation times the pre-rotation.
        const float4 rest = Multiply(parent, pre);
        ExpectSameRotation(rest, avatar.GetZYPostQ(1, parent, rest), 1e-5f);
        // A twist about the muscle frame's X is removed, a bend about Z stays.
        const float4 twist{std::sin(0.3f), 0.0f, 0.0f, std::cos(0.3f)};
        // The twist has a half angle of 0.3, so it turns by 0.6 radians. Multiplied on the right,
        // it acts in the bone's own frame, and the answer must be the same as at rest.
        ExpectSameRotation(rest, avatar.GetZYPostQ(1, parent, Multiply(rest, twist)), 1e-4f);
        const float4 bend{0.0f, 0.0f, std::sin(0.2f), std::cos(0.2f)};
        // The bend of 0.4 radians about Z must come back unchanged, which shows that the query
        // removes the twist alone.
        ExpectSameRotation(Multiply(rest, bend), avatar.GetZYPostQ(1, parent, Multiply(rest, bend)), 1e-4f);
    }

    Avatar avatar(kMemAnimation);
    FillSampleHumanAvatar(avatar, kMixedTypes);
    const Skeleton& skeleton = *avatar.GetAsset()->m_Human->m_Skeleton;
    // A copy, while after below is a reference into the live skeleton, so the two can be compared
    // once the edit is done.
    const Limit before = skeleton.m_AxesArray[1].m_Limit;
    avatar.SetMuscleMinMax(21, -45.0f, 45.0f);
    const Limit& after = skeleton.m_AxesArray[1].m_Limit;
    // Degrees go in and radians are stored: 45 * pi / 180 = 0.7853982. Muscle 21 maps to the z
    // component here, and the x and y limits checked below must keep their values.
    EXPECT_FLOAT_EQ(-0.7853982f, after.m_Min.z);
    EXPECT_FLOAT_EQ(0.7853982f, after.m_Max.z);
    EXPECT_EQ(before.m_Min.x, after.m_Min.x);
    EXPECT_EQ(before.m_Max.y, after.m_Max.y);
    unsigned char before7[sizeof(Human)];
    std::memcpy(before7, avatar.GetAsset()->m_Human.Get(), sizeof(Human));
    avatar.SetParameter(7, 5.0f);
    // Parameter 7 lies outside the known range. Comparing the raw bytes shows that no field of the
    // human changed.
    EXPECT_EQ(0, std::memcmp(before7, avatar.GetAsset()->m_Human.Get(), sizeof(Human)));
    avatar.SetParameter(2, 0.25f);
    EXPECT_EQ(0.25f, avatar.GetAsset()->m_Human->m_UpperLegTwist);
    EXPECT_TRUE(avatar.HasCollider(1));
    EXPECT_FALSE(avatar.HasCollider(0));
    EXPECT_FALSE(avatar.HasCollider(25));
    EXPECT_FLOAT_EQ(0.0f, avatar.GetRightFeetBottomHeight());

    Avatar empty(kMemAnimation);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(1.0f, empty.GetHumanScale());
    EXPECT_EQ(0.0f, empty.GetLeftFeetBottomHeight());
    ExpectSameRotation(identity, empty.GetZYPostQ(1, identity, identity), 0.0f);
    // Edits on an avatar without a constant must return quietly; there is nothing they could
    // change.
    empty.SetParameter(0, 1.0f);
    empty.SetMuscleMinMax(21, 0, 0);
    HumanTrait::Cleanup();
}
