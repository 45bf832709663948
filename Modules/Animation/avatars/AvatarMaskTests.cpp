// Avatar masks: body parts to the human pose bits, the index messages, transform entries added and
// removed on a real hierarchy, the skeleton mask's path hashes against zlib, the users' messages
// and the stored form (written by the data writer) with short body-part lists padded on.
#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/clips/Motion.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Tools/DataWriter/ControllerAssetData.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

namespace
{
    std::vector<std::string> Paths(const AvatarMask& mask)
    {
        std::vector<std::string> paths;
        for (const TransformMaskElement& element : mask.GetElements())
            paths.push_back(element.m_Path.c_str());
        return paths;
    }

    // The mask's users, recorded through a component's handler.
    class MaskUsers
    {
    public:
        // Only the motion-changed message is recorded, so other messages do not disturb the
        // counts.
        MaskUsers() : m_Messages({&kDidModifyMotionMessage}) {}
        void Link(AvatarMask& mask)
        {
            // The mask notifies through back references, so a real component has to own the list
            // that is linked to it.
            RecordingComponent* user = objects.Make<RecordingComponent>();
            user->tag = "layer";
            m_List = std::make_unique<BackReferenceList>(user, kMemDynamicArray);
            mask.LinkUser(*m_List);
        }
        // This is the size of the whole log, so tests compare running totals rather than counts
        // for a single step.
        size_t Told() const { return SceneTestLog().size(); }
        // Declared before m_List so that it is destroyed after it: the list refers to a component
        // that lives in these objects.
        SceneObjects objects;

    private:
        RecordingMessages m_Messages;
        std::unique_ptr<BackReferenceList> m_List;
    };
}

TEST(AvatarMask, BodyPartsMapToTheirHumanPoseBits)
{
    struct Case
    {
        uint32_t part;
        uint32_t word0, word1, word2;
    };
    // The words are written out by hand instead of being computed from the table under test. Part
    // 4 has bits 30 to 37 and 71 to 74: the top two bits of word0, the low six of word1 (0x3F),
    // and bits 7 to 10 of word2 (0x780).
    const Case cases[] = {
        {0, 0x00000001u, 0, 0},
        {1, 0x000003FEu, 0xC0000000u, 0x00000001u},
        {2, 0x003FFC00u, 0, 0x00000006u},
        {3, 0x3FC00000u, 0, 0x00000078u},
        {4, 0xC0000000u, 0x0000003Fu, 0x00000780u},
        {5, 0, 0x00007FC0u, 0x00007800u},
        {6, 0, 0x00FF8000u, 0x00078000u},
        {7, 0, 0x10000000u, 0},
        {8, 0, 0x20000000u, 0},
        {9, 0, 0x01000000u, 0},
        {10, 0, 0x02000000u, 0},
        {11, 0, 0x04000000u, 0},
        {12, 0, 0x08000000u, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.part);
        AvatarMask mask(kMemAnimation);
        // A new mask has all parts on, so the others must be switched off to see one part's bits
        // alone.
        for (uint32_t part = 0; part < AvatarMask::kBodyPartCount; ++part)
            mask.SetBodyPartActive(part, part == c.part);
        const HumanPoseMask bits = mask.GetHumanPoseMask();
        EXPECT_EQ(c.word0, bits.word0);
        EXPECT_EQ(c.word1, bits.word1);
        EXPECT_EQ(c.word2, bits.word2);
    }
    // An untouched mask shows the defaults. Bits 0 to 82 fill two words and leave 19 bits for the
    // third, which is 0x7FFFF.
    AvatarMask all(kMemAnimation);
    const HumanPoseMask bits = all.GetHumanPoseMask();
    EXPECT_EQ(0xFFFFFFFFu, bits.word0);
    EXPECT_EQ(0xFFFFFFFFu, bits.word1);
    EXPECT_EQ(0x0007FFFFu, bits.word2);
    EXPECT_TRUE(all.HasFeetIK());
    // One of the two parts being off is enough to lose feet IK.
    all.SetBodyPartActive(10, false);
    EXPECT_FALSE(all.HasFeetIK());
}

TEST(AvatarMask, IndicesOutsideTheRangesReportAndChangeNothing)
{
    AvatarMask mask(kMemAnimation);
    // With a single entry, index 1 is the first one past the end, which tests the border itself.
    mask.SetTransformCount(1);
    LogTestCapture capture;
    // 13 is the first invalid part, and 0xFFFFFFFF is what -1 becomes as an unsigned index.
    EXPECT_FALSE(mask.GetBodyPartActive(13));
    mask.SetBodyPartActive(0xFFFFFFFFu, false);
    EXPECT_TRUE(mask.GetTransformPath(1).empty());
    EXPECT_EQ(0.0f, mask.GetTransformWeight(-1));
    mask.SetTransformPath(5, "x");
    mask.SetTransformWeight(-3, 1.0f);
    // Six rejected calls give six messages in call order, so getters and setters each report once.
    EXPECT_EQ((std::vector<std::string>{"Invalid BodyPart Index", "Invalid BodyPart Index", "Invalid Transform Index", "Invalid Transform Index",
                  "Invalid Transform Index", "Invalid Transform Index"}),
        capture.ListenedTexts());
    EXPECT_EQ(1, mask.GetTransformCount());
    mask.SetTransformCount(-4);
    EXPECT_EQ(0, mask.GetTransformCount()) << "a negative count is 0";
}

TEST(AvatarMask, PathsAreAddedAndRemovedOnARealHierarchy)
{
    EnsureEngineClassesNumbered();
    MaskUsers users;
    GameObject* root = users.objects.MakeGameObject("Root");
    GameObject* hips = users.objects.MakeGameObject("Hips", root);
    GameObject* spine = users.objects.MakeGameObject("Spine", hips);
    users.objects.MakeGameObject("Chest", spine);
    // A sibling whose name only extends "Spine" tells a character prefix apart from a true
    // descendant.
    users.objects.MakeGameObject("Spine1", hips);
    users.objects.MakeGameObject("LeftLeg", hips);

    AvatarMask mask(kMemAnimation);
    users.Link(mask);
    mask.AddTransformPath(*root->GetTransform(), true);
    // Entries come depth first, so Chest precedes its parent's sibling Spine1. The root
    // contributes the empty path and its child starts without a slash.
    EXPECT_EQ((std::vector<std::string>{"", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/Spine1", "Hips/LeftLeg"}), Paths(mask));
    EXPECT_EQ(1u, users.Told()) << "one message for the whole addition";
    // Entry 3 is Chest, reached through the recursion, so children get the full weight as well.
    EXPECT_EQ(1.0f, mask.GetTransformWeight(3));
    mask.AddTransformPath(*spine->GetTransform(), false);
    EXPECT_EQ("Hips/Spine", Paths(mask).back()) << "added again, not looked for";

    // Removal takes all equal entries: the copy from the subtree and the one added again both go,
    // and seven entries become five.
    mask.RemoveTransformPath(*spine->GetTransform(), false);
    EXPECT_EQ((std::vector<std::string>{"", "Hips", "Hips/Spine/Chest", "Hips/Spine1", "Hips/LeftLeg"}), Paths(mask));
    mask.RemoveTransformPath(*spine->GetTransform(), true);
    EXPECT_EQ((std::vector<std::string>{"", "Hips", "Hips/LeftLeg"}), Paths(mask)) << "a plain character prefix: Spine1 goes too";
    // The running total is two additions and two removals, one message each.
    EXPECT_EQ(4u, users.Told());
    mask.RemoveTransformPath(*root->GetTransform(), true);
    EXPECT_EQ(0, mask.GetTransformCount()) << "the root's empty path is a prefix of every path";
}

TEST(AvatarMask, EffectiveChangesTellTheUsersAndEqualOnesDoNot)
{
    EnsureEngineClassesNumbered();
    MaskUsers users;
    AvatarMask mask(kMemAnimation);
    users.Link(mask);
    // Part 2 is already on and there are no entries yet, so neither call changes anything.
    mask.SetBodyPartActive(2, true);
    mask.SetTransformCount(0);
    EXPECT_EQ(0u, users.Told());
    mask.SetBodyPartActive(2, false);
    mask.SetTransformCount(2);
    mask.SetTransformPath(0, "A");
    mask.SetTransformPath(0, "A");
    mask.SetTransformWeight(1, 0.0f);
    mask.SetTransformWeight(1, 0.5f);
    mask.OnLoaded();
    // The five are part 2 off, the new count, the path "A", the weight 0.5 and OnLoaded. The
    // repeated path and the weight 0, which a new entry already has, add nothing.
    EXPECT_EQ(5u, users.Told());
    // Cleanup must unlink the users by itself, before the destructor gets its turn.
    mask.CleanupBeforeDestroy();
    EXPECT_TRUE(mask.GetUserList().empty());
}

TEST(AvatarMask, SkeletonMaskHashesEachPathWithTheStandardCrc)
{
    AvatarMask mask(kMemAnimation);
    BlobAllocator allocator(kMemAnimation);
    EXPECT_EQ(nullptr, mask.CreateSkeletonMask(allocator)) << "no entries, no mask";
    FillSampleAvatarMask(mask);
    SkeletonMask* skeleton = mask.CreateSkeletonMask(allocator);
    ASSERT_NE(nullptr, skeleton);
    // Asserted rather than expected, because the loop below indexes four elements.
    ASSERT_EQ(4u, skeleton->m_Count);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const EngineString& path = mask.GetElements()[i].m_Path;
        // zlib serves as an independent implementation. The hash takes the path's bytes without
        // the terminating zero.
        EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(path.c_str()), uInt(path.size()))), skeleton->m_Data[i].m_PathHash) << path.c_str();
        // Exact equality is right here, since weights are passed on without arithmetic.
        EXPECT_EQ(mask.GetElements()[i].m_Weight, skeleton->m_Data[i].m_Weight);
    }
}

TEST(AvatarMaskTransfer, TheWrittenMaskReadsBackAndShortPartListsArePaddedOn)
{
    for (bool big : {false, true})
    {
        for (bool typeTree : {false, true})
        {
            SCOPED_TRACE(std::string(big ? "big" : "little") + (typeTree ? " tree" : " stream"));
            AvatarMask written(kMemAnimation);
            FillSampleAvatarMask(written);
            const Bytes bytes = AvatarMaskBytes(written, big);
            auto read = [&](AvatarMask& into, const Bytes& data) { ControllerAssetsFuzz::Read(into, "AvatarMask", data, big, typeTree); };
            AvatarMask back(kMemAnimation);
            read(back, bytes);
            EXPECT_STREQ("upper body", back.GetName());
            EXPECT_EQ(Paths(written), Paths(back));
            EXPECT_EQ(0.5f, back.GetTransformWeight(3));
            EXPECT_FALSE(back.GetBodyPartActive(3));
            EXPECT_TRUE(back.GetBodyPartActive(5));
            // Writing the loaded mask again must give identical bytes, which also covers fields
            // that the checks above do not look at.
            EXPECT_EQ(bytes, AvatarMaskBytes(back, big));

            // A mask stored with only two body-part words.
            AvatarMask shortMask(kMemAnimation);
            shortMask.SetName("s");
            shortMask.SetBodyPartActive(1, false);
            // The name "s" takes a 4-byte length plus one character padded to 4, so the part count
            // sits at offset 8 and its words start at 12.
            Bytes shortBytes = AvatarMaskBytes(shortMask, big);
            // On a little-endian host 0x02000000 lies in memory as 00 00 00 02, which is a
            // big-endian 2.
            const uint32_t two = big ? 0x02000000u : 2u;
            std::memcpy(shortBytes.data() + 8, &two, 4);
            // Keeps the first two words and cuts the other eleven, bytes 20 to 63, so the entry
            // count follows directly as the new part count promises.
            shortBytes.erase(shortBytes.begin() + 12 + 8, shortBytes.begin() + 12 + 13 * 4);
            AvatarMask padded(kMemAnimation);
            read(padded, shortBytes);
            ASSERT_EQ(AvatarMask::kBodyPartCount, padded.GetBodyPartWords().size());
            EXPECT_TRUE(padded.GetBodyPartActive(0));
            // The stored 0 must survive the padding, which may only fill the words after it.
            EXPECT_FALSE(padded.GetBodyPartActive(1));
            EXPECT_TRUE(padded.GetBodyPartActive(12)) << "parts missing from the data are on";
        }
    }
}

TEST(AvatarMaskTransfer, StoredCountsBeyondTheBytesLeftReadNothingAndKeepThirteenParts)
{
    LogTestCapture capture;
    AvatarMask written(kMemAnimation);
    FillSampleAvatarMask(written);
    // The part count follows the name ("upper body": 4 + 12 bytes); the entry count the 13 words.
    for (size_t at : {size_t(16), size_t(16 + 4 + 13 * 4)})
    {
        // 0x40000000 words of 4 bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic;
        // 0xFFFFFFFF is -1 when read as signed.
        for (uint32_t count : {0x40000000u, 0xFFFFFFFFu})
        {
            // Built afresh for each case so that only one count is damaged at a time.
            Bytes bytes = AvatarMaskBytes(written, false);
            std::memcpy(bytes.data() + at, &count, 4);
            AvatarMask read(kMemAnimation);
            ReadStream(read, bytes, nullptr);
            EXPECT_EQ(AvatarMask::kBodyPartCount, read.GetBodyPartWords().size()) << at << " " << count;
            // The sample has four entries. A bound is tested instead of an exact number, as the
            // two damaged positions need not leave the same entries.
            EXPECT_LE(read.GetTransformCount(), 4);
        }
    }
}
