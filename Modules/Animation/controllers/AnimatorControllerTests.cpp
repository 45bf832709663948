// The animator controller asset: its stored form in every transfer kind and both byte orders
// (written by the data writer, constant from the runtime's builders), the string table's rules,
// the bounded reads of truncated and hostile data, and the change notification from clips to
// users.
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Modules/Animation/controllers/ControllerAssetsTestSupport.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Tools/DataWriter/ControllerAssetData.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

namespace
{
    // The tests fill a controller, turn it into bytes, sometimes patch or cut those bytes, and
    // read them into a fresh controller to compare. Small helpers locate and overwrite words in
    // the stored form, so a test can alter one ID or size and leave the rest valid. The
    // notification tests instead build live clips, controllers and users in a test world and
    // compare the exact order of messages in the shared log. The last test carries the controller,
    // an override controller and an avatar mask through a whole serialized file.
    enum class Kind
    {
        kStream,
        kTypeTree,
    };

    // The controller is not const because writing can change it: one without a constant gets an
    // empty one attached.
    Bytes Write(AnimatorController& controller, bool big)
    {
        return AnimatorControllerBytes(controller, big, 0);
    }

    // Reading goes through the fuzz targets' entry point, so these tests and the fuzz targets
    // share one read path. The byte order comes before the tree flag there, the reverse of this
    // helper's parameters.
    void Read(AnimatorController& controller, const Bytes& bytes, Kind kind, bool big)
    {
        ControllerAssetsFuzz::Read(controller, "AnimatorController", bytes, big, kind == Kind::kTypeTree);
    }

    // The byte offset of the first aligned word equal to value at or after from.
    size_t FindWord(const Bytes& bytes, uint32_t value, size_t from = 0)
    {
        // The step is four bytes from the starting offset, so from must itself be a multiple of
        // four for the words to be aligned. The bound is written as a sum because size minus 4
        // would wrap around for a buffer shorter than one word. A missing value gives the buffer
        // size, which callers must not use as a position.
        for (size_t i = from; i + 4 <= bytes.size(); i += 4)
        {
            uint32_t word;
            // The word is compared in the machine's own byte order, so the searches here run on
            // bytes written with big set to false.
            std::memcpy(&word, bytes.data() + i, 4);
            if (word == value)
                return i;
        }
        return bytes.size();
    }

    // The caller must leave four bytes at the offset; a failed FindWord result doesn't, since it
    // is the buffer's end.
    void PutWord(Bytes& bytes, size_t at, uint32_t value)
    {
        std::memcpy(bytes.data() + at, &value, 4);
    }

    // After the name: the constant's stored size is the first word.
    size_t SizeWordOffset(const AnimatorController& controller)
    {
        // Four bytes of name length, then the characters rounded up to a multiple of four. For
        // "locomotion" that is 4 + ((10 + 3) & ~3) = 16, for "t" it is 8, and for an empty name 4.
        return 4 + ((std::strlen(controller.GetName()) + 3) & ~size_t(3));
    }
}

TEST(AnimatorControllerTransfer, TheWrittenControllerReadsBackInEveryKindAndByteOrder)
{
    struct Case
    {
        Kind kind;
        bool big;
    };
    // Both readers get both byte orders, since swapping takes place separately in the stream and
    // the type tree path.
    const Case cases[] = {{Kind::kStream, false}, {Kind::kStream, true}, {Kind::kTypeTree, false}, {Kind::kTypeTree, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind == Kind::kStream ? "stream" : "type tree") + (c.big ? " big-endian" : " little-endian"));
        AnimatorController written(kMemAnimation);
        // Clip 1001 is listed twice on purpose: the list must keep duplicates and their order, as
        // the checks on the three entries below show.
        FillSampleAnimatorController(written, {1001, 1002, 1001});
        const Bytes bytes = Write(written, c.big);

        AnimatorController read(kMemAnimation);
        Read(read, bytes, c.kind, c.big);
        EXPECT_STREQ("locomotion", read.GetName());
        EXPECT_EQ(written.GetControllerSize(), read.GetControllerSize());
        // Records carved from blocks of separate allocations may lie beyond an offset pointer's
        // reach of each other: the whole constant comes from the one block its stored size reserves.
        EXPECT_EQ(1u, read.GetBlobAllocator().GetBlockCount());
        // The constant is checked for null before its members are used, and the nested state
        // machine and layer likewise, so a failed read ends the test instead of crashing it.
        ControllerConstant* constant = read.GetControllerConstant(true);
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(2u, constant->m_LayerCount);
        EXPECT_EQ(2u, constant->m_StateMachineCount);
        ASSERT_NE(nullptr, constant->GetStateMachine(0));
        EXPECT_EQ(3u, constant->GetStateMachine(0)->m_StateConstantCount);
        ASSERT_NE(nullptr, constant->GetLayer(0));
        EXPECT_EQ(0.75f, constant->GetLayer(0)->m_DefaultWeight);
        EXPECT_EQ(3.5f, constant->m_DefaultValues->m_FloatValues[1]);

        EXPECT_STREQ("Idle", read.StringFromID(10).c_str());
        EXPECT_STREQ("Speed", read.StringFromID(2).c_str());
        // An ID that is not in the table gives an empty string, not an error.
        EXPECT_TRUE(read.StringFromID(99).empty());
        EXPECT_EQ(5u, read.GetStringTable().size());

        const AnimationClipList& clips = read.GetAnimationClips();
        ASSERT_EQ(3u, clips.size());
        EXPECT_EQ(1001, clips[0].GetInstanceID()) << "without file-relative references the ids are stored as they are";
        EXPECT_EQ(1002, clips[1].GetInstanceID());
        EXPECT_EQ(1001, clips[2].GetInstanceID());

        const StateMachineBehaviourVectorDescription& description = read.GetStateMachineBehaviourVectorDescription();
        ASSERT_EQ(2u, description.m_StateMachineBehaviourRanges.size());
        EXPECT_EQ(10u, description.m_StateMachineBehaviourRanges[0].key.m_StateID);
        EXPECT_EQ(2u, description.m_StateMachineBehaviourRanges[0].value.m_Count);
        EXPECT_EQ(1, description.m_StateMachineBehaviourRanges[1].key.m_LayerIndex);
        // The second range starts at 2, matching the first range's count of 2, and the three
        // indices cover both ranges.
        EXPECT_EQ(2u, description.m_StateMachineBehaviourRanges[1].value.m_StartIndex);
        ASSERT_EQ(3u, description.m_StateMachineBehaviourIndices.size());
        // Entry 1 holds 2, not 1, so a reader that filled in positions instead of the stored
        // values would be caught.
        EXPECT_EQ(2u, description.m_StateMachineBehaviourIndices[1]);
        ASSERT_EQ(3u, read.GetStateMachineBehaviours().size());
        EXPECT_EQ(73, read.GetStateMachineBehaviours()[2].GetInstanceID());
        // A new controller has this flag set to true, so false here can only come from the stored
        // data.
        EXPECT_FALSE(read.GetMultiThreadedStateMachine());

        // This also covers the fields that are not checked one by one above: any that got lost or
        // altered in reading would change the second output.
        EXPECT_EQ(bytes, Write(read, c.big)) << "written again, the controller gives the same bytes";
    }
}

TEST(AnimatorControllerTransfer, TheStoredTreeNamesTheFieldsInOrderWithVersionFive)
{
    AnimatorController controller(kMemAnimation);
    TypeTree tree(kMemTypeTree);
    BuildTree(controller, tree, "AnimatorController");
    // The version is stored on the root node of the tree, not among the fields.
    EXPECT_EQ(AnimatorController::kVersion, TypeTreeNodeAt(tree.Root())->m_Version);
    std::vector<std::string> names;
    // Only the root's direct children are listed. Their order is the order in the stored bytes, so
    // moving a field in the transfer function breaks this list.
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); child.tree != nullptr; child = TypeTreeNextSibling(child))
        names.push_back(std::string(TypeTreeFieldName(child)) + ":" + TypeTreeTypeName(child));
    const std::vector<std::string> expected = {"m_Name:string", "m_ControllerSize:unsigned int", "m_Controller:ControllerConstant", "m_TOS:map",
        "m_AnimationClips:vector", "m_StateMachineBehaviourVectorDescription:StateMachineBehaviourVectorDescription",
        "m_StateMachineBehaviours:vector", "m_MultiThreadedStateMachine:bool"};
    EXPECT_EQ(expected, names);
}

TEST(AnimatorControllerTransfer, AnIdStoredTwiceKeepsItsFirstStringAndWritingGoesInIdOrder)
{
    AnimatorController written(kMemAnimation);
    written.SetName("t");
    written.GetStringTable().Insert(1, "one");
    written.GetStringTable().Insert(2, "two");
    Bytes bytes = Write(written, false);
    // The pairs follow the constant; the second pair's id is the word before "two"'s length.
    const size_t second = FindWord(bytes, 2u, FindWord(bytes, 1u, SizeWordOffset(written) + 4));
    // A failed search gives the buffer size, and patching there would write past the end, so the
    // test stops here.
    ASSERT_LT(second, bytes.size());

    Bytes duplicated = bytes;
    // The stored pairs become (1, "one") and (1, "two"). The table ends up with one entry, and the
    // later string is dropped.
    PutWord(duplicated, second, 1u);
    AnimatorController read(kMemAnimation);
    ReadStream(read, duplicated, nullptr);
    EXPECT_EQ(1u, read.GetStringTable().size());
    EXPECT_STREQ("one", read.StringFromID(1).c_str());

    Bytes unordered = bytes;
    // The stored pairs become (5, "one") and (2, "two"), out of order. Reading accepts them, and
    // writing the table again puts 2 before 5.
    PutWord(unordered, FindWord(bytes, 1u, SizeWordOffset(written) + 4), 5u);
    AnimatorController reordered(kMemAnimation);
    ReadStream(reordered, unordered, nullptr);
    const Bytes again = Write(reordered, false);
    EXPECT_EQ(2u, *reinterpret_cast<const uint32_t*>(again.data() + FindWord(again, 2u, SizeWordOffset(written) + 4))) << "id 2 comes first";
    EXPECT_LT(FindWord(again, 2u, SizeWordOffset(written) + 4), FindWord(again, 5u, SizeWordOffset(written) + 4));
}

TEST(AnimatorControllerTransfer, AControllerWithoutConstantStoresAnEmptyOneAndKeepsIt)
{
    AnimatorController fresh(kMemAnimation);
    // These checks must come before the write, which attaches a constant and would make the first
    // of them fail.
    EXPECT_EQ(nullptr, fresh.GetControllerConstant(true));
    EXPECT_EQ(nullptr, fresh.GetAnimationSetBindings());
    EXPECT_TRUE(fresh.StringFromID(7).empty());
    EXPECT_TRUE(fresh.GetMultiThreadedStateMachine());
    EXPECT_EQ(nullptr, fresh.GetOverrideClips());

    const Bytes bytes = Write(fresh, false);
    ASSERT_NE(nullptr, fresh.GetControllerConstant(true)) << "the write attached a new empty constant";
    EXPECT_EQ(0u, fresh.GetControllerConstant(true)->m_LayerCount);
    // Name (4), size 0, two empty pointer arrays, then the value description and defaults.
    EXPECT_EQ(0u, *reinterpret_cast<const uint32_t*>(bytes.data() + 4));
    const uint8_t flag[] = {1, 0, 0, 0};
    ASSERT_GE(bytes.size(), 4u);
    // The flag is the last field, so its byte and the padding after it are the final four bytes of
    // the output.
    EXPECT_EQ(0, std::memcmp(bytes.data() + bytes.size() - 4, flag, 4)) << "the threading flag is one byte and three zero bytes";

    AnimatorController read(kMemAnimation);
    ReadStream(read, bytes, nullptr);
    ASSERT_NE(nullptr, read.GetControllerConstant(true)) << "size 0 reserves nothing and still gives a root constant";
    // Zero blocks or one block both pass; only a second block fails the check.
    EXPECT_EQ(0u, read.GetBlobAllocator().GetBlockCount() > 1 ? 1u : 0u);
}

TEST(AnimatorControllerTransfer, AHostileStoredSizeReservesABoundedBlock)
{
    AnimatorController written(kMemAnimation);
    FillSampleAnimatorController(written, {5});
    Bytes bytes = Write(written, false);
    // The size word is replaced by a value 16 below the 32-bit limit, while the data after it
    // stays as written.
    PutWord(bytes, SizeWordOffset(written), 0xFFFFFFF0u);
    AnimatorController read(kMemAnimation);
    // The reader reports the full buffer length, so the false size did not shift the position of
    // the fields that follow it.
    EXPECT_EQ(uint32_t(bytes.size()), ReadStream(read, bytes, nullptr));
    ASSERT_NE(nullptr, read.GetControllerConstant(true));
    EXPECT_EQ(2u, read.GetControllerConstant(true)->m_LayerCount);
    EXPECT_EQ(0xFFFFFFF0u, read.GetControllerSize()) << "the stored size is kept as stored";
}

TEST(AnimatorControllerTransfer, EveryTruncationOfTheStoredFormReadsBounded)
{
    LogTestCapture capture;
    for (bool big : {false, true})
    {
        AnimatorController written(kMemAnimation);
        FillSampleAnimatorController(written, {5, 6});
        const Bytes bytes = Write(written, big);
        // The lengths run 1, 4, 7, 10 and so on. A step of 3 against four-byte words leaves
        // remainders 1, 0, 3, 2 in turn, so cuts fall on word boundaries and at every position
        // inside a word. The full length is left out, as it would be no truncation.
        for (size_t length = 1; length < bytes.size(); length += 3)
        {
            // The shortened data gets a buffer of its own, so its end is the real end of the
            // vector and not the start of the bytes that were cut off.
            const Bytes cut(bytes.begin(), bytes.begin() + length);
            AnimatorController read(kMemAnimation);
            Read(read, cut, Kind::kStream, big);
            // Loading and a string lookup run on the partly filled controller as well, because
            // they must cope with whatever the read left behind.
            read.OnLoaded();
            read.StringFromID(10);
            // Two clips were written, so a list longer than that would mean a count was accepted
            // without the data for it.
            EXPECT_LE(read.GetAnimationClips().size(), 2u);
        }
    }
}

TEST(AnimatorControllerTransfer, FileRelativeReferencesGoThroughTheRemap)
{
    AnimatorController controller(kMemAnimation);
    FillSampleAnimatorController(controller, {1001, 1002});
    RemapAdd functor;
    // The second argument turns write-back on, so the new IDs replace the old ones in the
    // controller and can be checked below.
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    controller.VirtualTransfer(remap);
    EXPECT_EQ((std::vector<int32_t>{1001, 1002, 71, 72, 73}), functor.seen) << "the clips, then the behaviours";
    // The functor's result is 1000 above the ID it gets: 1001 becomes 2001, and behaviour 73
    // becomes 1073.
    EXPECT_EQ(2001, controller.GetAnimationClips()[0].GetInstanceID());
    EXPECT_EQ(1073, controller.GetStateMachineBehaviours()[2].GetInstanceID());
}

TEST(AnimatorController, AClipChangeReachesEveryUserOncePerLinkAndDestructionTellsThemOnce)
{
    ControllerAssetWorld world;
    AnimationClip* walk = world.MakeClip("walk");
    AnimationClip* run = world.MakeClip("run");
    AnimatorController* controller = world.objects.Make<AnimatorController>();
    AttachSampleControllerConstant(*controller);
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(walk->GetInstanceID()));
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(run->GetInstanceID()));
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(walk->GetInstanceID()));
    // A null reference and an ID that names no object are added, so the three links expected below
    // come from five entries: walk, run and walk again.
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(0));
    controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(987654));
    controller->OnLoaded();
    // Loading a second time must replace the links. If it added to them, the count would be 6 and
    // walk would have 4 dependants.
    controller->OnLoaded();
    EXPECT_EQ(3u, controller->GetDependencyList().size()) << "one link per live clip, a clip listed twice linked twice, loading again links anew";
    EXPECT_EQ(2u, walk->GetDependants().size());

    world.LinkUser(*controller, "a");
    world.LinkUser(*controller, "b");
    // Walk is linked twice, so the controller passes its message on twice, and each time both
    // users are told, the last linked first: b, a, b, a.
    walk->NotifyUsers(kDidDeleteMotionMessage);
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController b", "OnDidModifyAnimatorController a", "OnDidModifyAnimatorController b",
                  "OnDidModifyAnimatorController a"}),
        SceneTestLog());

    SceneTestLog().clear();
    // Cleanup tells each user once, however many clip links there were, and then drops both the
    // users and the links to the clips.
    controller->CleanupBeforeDestroy();
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController b", "OnDidModifyAnimatorController a"}), SceneTestLog());
    EXPECT_TRUE(controller->GetUserList().empty());
    EXPECT_TRUE(walk->GetDependants().empty());
    // After cleanup the controller answers like a new one: no constant, no clips, empty strings
    // and the threading flag true.
    EXPECT_EQ(nullptr, controller->GetControllerConstant(true));
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_TRUE(controller->StringFromID(10).empty());
    EXPECT_TRUE(controller->GetMultiThreadedStateMachine());
}

TEST(AnimatorController, UsersThatUnlinkWhileBeingToldAreSkippedSafely)
{
    ControllerAssetWorld world;
    AnimatorController* controller = world.objects.Make<AnimatorController>();
    RecordingComponent* a = world.LinkUser(*controller, "a");
    RecordingComponent* b = world.LinkUser(*controller, "b");
    RecordingComponent* c = world.LinkUser(*controller, "c");
    // c, told first, unlinks itself and b.
    c->onMessage = [&](int) {
        // Users are told in reverse order of linking, so b is still waiting when c's callback
        // removes it. The notification must go on past both removed entries and still reach a.
        world.UserListOf(c).Clear();
        world.UserListOf(b).Clear();
    };
    controller->NotifyControllerModified();
    // c is logged because it was told before it unlinked, b is missing because it was gone before
    // its turn, and a remains as the only user.
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController c", "OnDidModifyAnimatorController a"}), SceneTestLog());
    EXPECT_EQ(1u, controller->GetUserList().size());
    (void)a;
}

TEST(AnimatorControllerTransfer, TheAssetsReadBackFromADataFileWithAndWithoutTypeTrees)
{
    EnsureEngineClassesNumbered();
    for (bool typeTrees : {true, false})
    {
        for (bool big : {false, true})
        {
            // The loader reads big-endian objects only through their stored trees.
            if (big && !typeTrees)
                continue;
            SCOPED_TRACE(std::string(typeTrees ? "type trees" : "no type trees") + (big ? " big-endian" : " little-endian"));
            AnimatorController controller(kMemAnimation);
            // The clip list is empty here, so the file needs no clip objects for the controller to
            // refer to.
            FillSampleAnimatorController(controller, {});
            AnimatorOverrideController overrides(kMemAnimation);
            FillSampleOverrideController(overrides, 0, {});
            AvatarMask mask(kMemAnimation);
            FillSampleAvatarMask(mask);
            SerializedFileModel model;
            model.hasTypeTrees = typeTrees;
            model.bigEndian = big;
            // The numbers 1, 2 and 3 identify the objects within the file, and the reads below
            // must ask for the same ones.
            AddAnimatorController(model, 1, controller);
            AddAnimatorOverrideController(model, 2, overrides);
            AddAvatarMask(model, 3, mask);
            const std::vector<uint8_t> file = WriteSerializedFile(model);

            AnimatorController readController(kMemAnimation);
            // Each object is read from the same file into a new instance, so what is checked below
            // comes from the file and not from the objects that were written.
            ASSERT_TRUE(ReadObjectFromFile(file, readController, 1));
            ASSERT_NE(nullptr, readController.GetControllerConstant(true));
            EXPECT_EQ(2u, readController.GetControllerConstant(true)->m_LayerCount);
            EXPECT_STREQ("Walk", readController.StringFromID(11).c_str());
            EXPECT_EQ(3u, readController.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices.size());
            EXPECT_FALSE(readController.GetMultiThreadedStateMachine());
            AnimatorOverrideController readOverrides(kMemAnimation);
            ASSERT_TRUE(ReadObjectFromFile(file, readOverrides, 2));
            EXPECT_STREQ("override", readOverrides.GetName());
            AvatarMask readMask(kMemAnimation);
            ASSERT_TRUE(ReadObjectFromFile(file, readMask, 3));
            EXPECT_EQ(4, readMask.GetTransformCount());
            EXPECT_FALSE(readMask.HasFeetIK());
        }
    }
}
