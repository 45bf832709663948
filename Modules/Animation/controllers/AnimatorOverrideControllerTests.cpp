// The override controller on real controllers and clips: effective, original and dependency clips
// as a table of clip lists and entries, lookups by clip and by name, the nesting message, the
// clean-up of stale entries, notification through the controller link, destruction of either end
// while linked, cycles of loaded override controllers and the stored form.
#include "Modules/Animation/controllers/AnimatorOverrideController.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Modules/Animation/controllers/ControllerAssetsTestSupport.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Tools/DataWriter/ControllerAssetData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

namespace
{
    // The controller lists {A, B, A}: the repeat separates results that keep the controller's
    // order from those that hold distinct clips. The override controller starts without a
    // controller, so each test chooses how to attach it, through SetController, sample data or a
    // load.
    class OverrideWorld : public ControllerAssetWorld
    {
    public:
        OverrideWorld()
        {
            a = MakeClip("A");
            b = MakeClip("B");
            x = MakeClip("X");
            y = MakeClip("Y");
            z = MakeClip("Z");
            controller = objects.Make<AnimatorController>();
            controller->SetName("base");
            // BuildAnimationSetBindings empties the override table when the controller has no
            // constant, so the fixture has to supply one.
            AttachSampleControllerConstant(*controller);
            controller->GetStringTable().Insert(10, "Idle");
            for (AnimationClip* clip : {a, b, a})
                controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
            controller->OnLoaded();
            overrides = objects.Make<AnimatorOverrideController>();
            overrides->SetName("o");
        }
        // Turns a clip list into plain ids, which EXPECT_EQ can compare and print.
        std::vector<int32_t> Ids(const AnimationClipList& clips)
        {
            std::vector<int32_t> ids;
            for (const PPtr<AnimationClip>& clip : clips)
                ids.push_back(clip.GetInstanceID());
            return ids;
        }
        AnimationClip *a, *b, *x, *y, *z;
        AnimatorController* controller;
        AnimatorOverrideController* overrides;
    };
}

// Each case states its table by name and checks three views of it: effective clips in the
// controller's order, originals in id order, and the stored overrides parallel to the originals.
TEST(AnimatorOverrideController, EffectiveOriginalAndDependencyClipsFollowTheFirstEntryOfEachOriginal)
{
    // Clip names: A and B are the controller's {A, B, A}; X and Y override; "gone" names an id
    // that resolves to nothing.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;
        // Expected for the controller's three slots, so an override of A shows up twice.
        std::vector<const char*> effective;
        // The stored override of A's entry and of B's.
        const char* dependencyOfA;
        const char* dependencyOfB;
    };
    // The empty and missing overrides differ only in the stored view. {"B", "gone"} plays B, since
    // the id does not resolve, but the dependency list still reports the stored id.
    const Case cases[] = {
        {"no entries", {}, {"A", "B", "A"}, "0", "0"},
        {"one override", {{"A", "X"}}, {"X", "B", "X"}, "X", "0"},
        {"an empty override plays the original", {{"A", "0"}}, {"A", "B", "A"}, "0", "0"},
        {"only the first entry counts", {{"A", "X"}, {"A", "Y"}}, {"X", "B", "X"}, "X", "0"},
        {"a missing override plays the original", {{"B", "gone"}}, {"A", "B", "A"}, "0", "gone"},
        {"both overridden", {{"B", "Y"}, {"A", "X"}}, {"X", "Y", "X"}, "X", "Y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no entries or cached lists carry over from the previous
        // one.
        OverrideWorld world;
        // Maps a name from the table to an id of this world. An unknown name gives -1, so a slip
        // in the table shows up as a failed comparison.
        auto id = [&](const char* name) -> int32_t {
            if (std::strcmp(name, "0") == 0)
                return 0;
            if (std::strcmp(name, "gone") == 0)
                return 987650;
            for (AnimationClip* clip : {world.a, world.b, world.x, world.y, world.z})
                if (std::strcmp(clip->GetName(), name) == 0)
                    return clip->GetInstanceID();
            return -1;
        };
        std::vector<std::pair<int32_t, int32_t>> entries;
        for (const auto& entry : c.entries)
            entries.push_back({id(entry.first), id(entry.second)});
        FillSampleOverrideController(*world.overrides, world.controller->GetInstanceID(), entries);
        std::vector<int32_t> effective;
        for (const char* name : c.effective)
            effective.push_back(id(name));
        EXPECT_EQ(effective, world.Ids(world.overrides->GetAnimationClips()));
        // Ids are given out at run time, so the test does not assume that A comes before B. If A
        // were 7 and B 4, the originals would be {4, 7}, and the dependencies for "one override"
        // would be {0, X}.
        const bool aFirst = world.a->GetInstanceID() < world.b->GetInstanceID();
        const std::vector<int32_t> originals = aFirst ? std::vector<int32_t>{world.a->GetInstanceID(), world.b->GetInstanceID()}
                                                      : std::vector<int32_t>{world.b->GetInstanceID(), world.a->GetInstanceID()};
        const std::vector<int32_t> dependencies = aFirst ? std::vector<int32_t>{id(c.dependencyOfA), id(c.dependencyOfB)}
                                                         : std::vector<int32_t>{id(c.dependencyOfB), id(c.dependencyOfA)};
        EXPECT_EQ(originals, world.Ids(world.overrides->GetOriginalClips())) << "distinct, in ascending id order";
        // Held in a local because begin and end must come from the same array; two calls would
        // return two temporaries.
        const dynamic_array<int32_t> stored = world.overrides->GetDependencyClips();
        EXPECT_EQ(dependencies, std::vector<int32_t>(stored.begin(), stored.end()));
        // Comparing pointers shows that the constant is the controller's own and not a copy.
        EXPECT_EQ(world.controller->GetControllerConstant(true), world.overrides->GetControllerConstant(true));
        EXPECT_STREQ("Idle", world.overrides->StringFromID(10).c_str()) << "the strings are the controller's";
    }
}

TEST(AnimatorOverrideController, LookupsBySomeClipAndByName)
{
    OverrideWorld world;
    AnimatorOverrideController& o = *world.overrides;
    o.SetController(world.controller->GetInstanceID());
    const int32_t A = world.a->GetInstanceID(), B = world.b->GetInstanceID(), X = world.x->GetInstanceID();
    // Creates an entry with nothing in it, the case in which the two modes of GetClip differ.
    o.SetOverride(A, 0, false);
    EXPECT_EQ(A, o.GetClip(A, true)) << "an empty override gives the original as the effective clip";
    EXPECT_EQ(0, o.GetClip(A, false));
    EXPECT_EQ(B, o.GetClip(B, true)) << "without an entry, the original itself";
    EXPECT_EQ(0, o.GetClip(X, true)) << "not a clip of the controller";
    EXPECT_FALSE(o.IsOriginalClip(X));
    EXPECT_FALSE(o.IsOriginalClip(0));

    // X is not in the controller's list, so SetClip returns before it reaches SetOverride, and the
    // table still holds only the entry for A.
    o.SetClip(X, world.y->GetInstanceID(), true);
    EXPECT_EQ(1u, o.GetClipList().size()) << "SetClip of a clip the controller does not play changes nothing";
    o.SetClipByName("B", X, true);
    EXPECT_EQ(X, o.GetClipByName("B", true));
    EXPECT_EQ(0, o.GetClipByName("b", true)) << "names match byte for byte";
    EXPECT_EQ(0, o.FindOriginalClipByName(""));
    EXPECT_EQ(B, o.FindOriginalClipByName("B"));
    EXPECT_EQ(std::min(A, B), o.GetOriginalClip(0)) << "originals go in ascending id order";
    // Two distinct clips are listed, so 2 is the first index past the end.
    EXPECT_EQ(0, o.GetOriginalClip(2));
    EXPECT_EQ(0, o.GetOriginalClip(-1));

    // A has an empty entry and plays itself, B was overridden by X above, which gives {A, X, A}.
    // This first query also fills the cache that the next step relies on.
    const std::vector<int32_t> stale = {A, X, A};
    EXPECT_EQ(stale, world.Ids(o.GetAnimationClips()));
    // The entry changes at once but the cached list does not, because notify is false.
    // SendNotification then drops the cache, and the next query gives X in all three slots.
    o.SetOverride(A, X, false);
    EXPECT_EQ(stale, world.Ids(o.GetAnimationClips())) << "without notification the cached list stays";
    o.SendNotification();
    const std::vector<int32_t> fresh = {X, X, X};
    EXPECT_EQ(fresh, world.Ids(o.GetAnimationClips()));
}

// Follows one linked user through refusals, a change of controller, clip messages and the removal
// of the controller, reading the message log after each step.
TEST(AnimatorOverrideController, SetControllerRefusesOverrideControllersAndTellsUsersOfEveryChange)
{
    OverrideWorld world;
    AnimatorOverrideController& o = *world.overrides;
    world.LinkUser(o, "user");
    {
        LogTestCapture capture;
        // Passing the object's own id is caught by the same type test as any other override
        // controller. The text names the refused controller first and the receiver second.
        o.SetController(o.GetInstanceID());
        AnimatorOverrideController* other = world.objects.Make<AnimatorOverrideController>();
        other->SetName("other");
        o.SetController(other->GetInstanceID());
        EXPECT_EQ((std::vector<std::string>{"Cannot nest AnimatorOverrideController 'o' with 'o'.", "Cannot nest AnimatorOverrideController 'other' with 'o'."}),
            capture.ListenedTexts());
    }
    // The refusal returns before the id or the link is touched, so nothing is stored and no user
    // hears of it.
    EXPECT_EQ(0, o.GetController());
    EXPECT_TRUE(SceneTestLog().empty());

    o.SetController(world.controller->GetInstanceID());
    EXPECT_TRUE(o.IsLinkedToController());
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController user"}), SceneTestLog());
    // The log is not cleared in between, so a size of one means that this second call added
    // nothing.
    o.SetController(world.controller->GetInstanceID());
    EXPECT_EQ(1u, SceneTestLog().size()) << "the same controller again sends nothing";

    SceneTestLog().clear();
    // The message goes from the clip to the controller, over the link to HandleSomethingChanged,
    // and on to the user. A sits in the controller's list twice, hence two entries.
    world.a->NotifyUsers(kDidModifyMotionMessage);
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController user", "OnDidModifyAnimatorController user"}), SceneTestLog())
        << "a clip the controller lists twice reaches the override's users through the controller, once per link";

    SceneTestLog().clear();
    o.SetOverride(world.a->GetInstanceID(), world.x->GetInstanceID(), true);
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyOverrideClip user"}), SceneTestLog());
    // SetOverride with notify drops the derived data but builds nothing, so X is not yet tied to
    // the override controller. Registering by hand does what the next build would do.
    o.RegisterClipDependencies();
    // Cleared after registering, so that only the message caused by X is counted.
    SceneTestLog().clear();
    world.x->NotifyUsers(kDidModifyMotionMessage);
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController user"}), SceneTestLog()) << "an override clip reaches it directly";

    SceneTestLog().clear();
    // Id 0 detaches the controller and sends the usual message. The queries that follow must all
    // give their fallbacks.
    o.SetController(0);
    EXPECT_FALSE(o.IsLinkedToController());
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController user"}), SceneTestLog());
    EXPECT_EQ(nullptr, o.GetControllerConstant(true));
    EXPECT_TRUE(o.GetAnimationClips().empty());
    EXPECT_FALSE(o.GetMultiThreadedStateMachine());
    EXPECT_TRUE(o.StringFromID(10).empty());
    // Must come before the check of the table: asking for bindings starts the build that finds no
    // constant and empties m_Clips. The queries above leave the table alone.
    EXPECT_EQ(nullptr, o.GetAnimationSetBindings());
    EXPECT_TRUE(o.GetClipList().empty()) << "without a controller to play, building drops the overrides";
}

TEST(AnimatorOverrideController, CleanupDropsStaleEntriesOnceEach)
{
    OverrideWorld world;
    AnimatorOverrideController& o = *world.overrides;
    const int32_t A = world.a->GetInstanceID(), B = world.b->GetInstanceID(), X = world.x->GetInstanceID(), Y = world.y->GetInstanceID();
    // One entry for each reason to go and one to keep: {A, 0} has an empty override, X is not a
    // clip of the controller, and 987650 resolves to nothing. Only {B, X} passes all the tests.
    FillSampleOverrideController(o, world.controller->GetInstanceID(), {{A, 0}, {X, Y}, {B, X}, {987650, X}});
    // The user is linked after the table is filled, so the log holds only what the clean-up sends.
    world.LinkUser(o, "user");
    o.CleanupOverrideClipList();
    ASSERT_EQ(1u, o.GetClipList().size());
    EXPECT_EQ(B, o.GetClipList()[0].m_OriginalClip.GetInstanceID());
    // Three entries are removed, yet one message goes out.
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController user"}), SceneTestLog());
    SceneTestLog().clear();
    o.CleanupOverrideClipList();
    EXPECT_TRUE(SceneTestLog().empty()) << "nothing stale, nothing sent";
}

// Each block has its own world, because each destroys one of the two linked objects.
TEST(AnimatorOverrideController, EitherEndMayBeDestroyedWhileLinked)
{
    {
        OverrideWorld world;
        AnimatorOverrideController& o = *world.overrides;
        o.SetController(world.controller->GetInstanceID());
        world.LinkUser(o, "user");
        SceneTestLog().clear();
        world.controller->CleanupBeforeDestroy();
        // The world gives up the object first, since DeleteObject below ends its life here and it
        // must not be deleted a second time.
        world.objects.Disown(world.controller);
        DeleteObject(world.controller);
        // The user learns of the controller's end through the override controller, exactly once.
        EXPECT_EQ((std::vector<std::string>{"OnDidModifyAnimatorController user"}), SceneTestLog());
        EXPECT_FALSE(o.IsLinkedToController());
        // The override controller was not told to forget the id, but the id no longer resolves, so
        // the queries give their fallbacks.
        EXPECT_EQ(nullptr, o.GetControllerConstant(true));
        EXPECT_TRUE(o.GetAnimationClips().empty());
    }
    {
        OverrideWorld world;
        world.overrides->SetController(world.controller->GetInstanceID());
        // The link is the controller's only user at this point, so the empty list further down
        // shows that CleanupBeforeDestroy removed it.
        EXPECT_EQ(1u, world.controller->GetUserList().size());
        world.overrides->CleanupBeforeDestroy();
        world.objects.Disown(world.overrides);
        DeleteObject(world.overrides);
        EXPECT_TRUE(world.controller->GetUserList().empty());
        // Sends a message after the override controller is gone; a link left behind would lead to
        // the deleted object.
        world.controller->NotifyControllerModified();
    }
}

// Each walk must stop by its own means: ResolveBaseController with its visited list, the forwarded
// queries with m_Forwarding.
TEST(AnimatorOverrideController, LoadedOverrideControllersThatFormACycleEndEveryWalk)
{
    OverrideWorld world;
    AnimatorOverrideController* first = world.overrides;
    AnimatorOverrideController* second = world.objects.Make<AnimatorOverrideController>();
    // Loaded data names each as the other's controller (SetController would refuse it).
    for (auto [from, to] : {std::pair{first, second}, std::pair{second, first}})
    {
        AnimatorOverrideController written(kMemAnimation);
        written.SetName("o");
        Bytes bytes = AnimatorOverrideControllerBytes(written, false);
        const int32_t id = to->GetInstanceID();
        // The name "o" takes 8 bytes, four for the length and one character padded to four. Offset
        // 12 is thus four bytes into the 12-byte controller reference, where the object's id is
        // stored.
        std::memcpy(bytes.data() + 12, &id, 4);
        ReadStream(*from, bytes, nullptr);
    }
    world.LinkUser(*first, "user");
    // Loading links each controller into the other's user list, so messages can go round as well
    // as queries.
    first->OnLoaded();
    second->OnLoaded();
    EXPECT_EQ(nullptr, ResolveBaseController(first));
    EXPECT_EQ(world.controller, ResolveBaseController(world.controller));
    // first passes the query to second, which passes it back to first; first is already forwarding
    // and answers null, and that answer travels back.
    EXPECT_EQ(nullptr, first->GetControllerConstant(true));
    EXPECT_TRUE(first->GetAnimationClips().empty());
    EXPECT_TRUE(first->StringFromID(1).empty());
    // Both OnLoaded calls sent messages of their own, which must not be counted below.
    SceneTestLog().clear();
    first->SendMessageToUsers(kDidModifyAnimatorControllerMessage);
    EXPECT_EQ(1u, SceneTestLog().size()) << "the send through the other returns here and is dropped";
}

TEST(AnimatorOverrideController, ResolveBaseControllerWalksToTheAssetController)
{
    OverrideWorld world;
    world.overrides->SetController(world.controller->GetInstanceID());
    EXPECT_EQ(world.controller, ResolveBaseController(world.overrides));
    EXPECT_EQ(nullptr, ResolveBaseController(nullptr));
    // With id 0 the chain ends in nothing, so the result is null and not the override controller
    // itself.
    world.overrides->SetController(0);
    EXPECT_EQ(nullptr, ResolveBaseController(world.overrides));
}

// Runs little and big endian, each with and without a type tree. The controller is 0 and the ids
// name no objects, because only the stored values matter here.
TEST(AnimatorOverrideControllerTransfer, TheTableReadsBackInEveryKindAndByteOrder)
{
    for (bool big : {false, true})
    {
        for (bool typeTree : {false, true})
        {
            SCOPED_TRACE(std::string(big ? "big" : "little") + (typeTree ? " tree" : " stream"));
            AnimatorOverrideController written(kMemAnimation);
            FillSampleOverrideController(written, 0, {{11, 21}, {12, 0}});
            const Bytes bytes = AnimatorOverrideControllerBytes(written, big);
            // Length and text of "override", the controller reference, the entry count and two
            // entries of two 12-byte references each: 4 + 8 + 12 + 4 + 48 = 76 bytes.
            EXPECT_EQ(4u + 8u + 12u + 4u + 2u * 24u, bytes.size());
            AnimatorOverrideController read(kMemAnimation);
            ControllerAssetsFuzz::Read(read, "AnimatorOverrideController", bytes, big, typeTree);
            ASSERT_EQ(2u, read.GetClipList().size());
            EXPECT_EQ(11, read.GetClipList()[0].m_OriginalClip.GetInstanceID());
            EXPECT_EQ(21, read.GetClipList()[0].m_OverrideClip.GetInstanceID());
            // The empty override must come back as an entry with id 0, not be dropped from the
            // table.
            EXPECT_EQ(0, read.GetClipList()[1].m_OverrideClip.GetInstanceID());
            EXPECT_STREQ("override", read.GetName());
        }
    }
}

// One entry of 24 bytes follows the count, so all three counts ask for more than is there; the
// largest has every bit set.
TEST(AnimatorOverrideControllerTransfer, AStoredCountBeyondTheBytesLeftReadsNothing)
{
    LogTestCapture capture;
    AnimatorOverrideController written(kMemAnimation);
    FillSampleOverrideController(written, 0, {{11, 21}});
    for (uint32_t count : {1000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // Written anew in each pass, so that only the count differs from valid data.
        Bytes bytes = AnimatorOverrideControllerBytes(written, false);
        // After the name (12 bytes) and the controller reference (12 bytes).
        std::memcpy(bytes.data() + 24, &count, 4);
        AnimatorOverrideController read(kMemAnimation);
        // The table starts with an entry, so finding it empty afterwards proves that the read
        // cleared it and did not merely leave it alone.
        read.GetClipList().push_back(AnimationClipOverride{});
        ReadStream(read, bytes, nullptr);
        EXPECT_TRUE(read.GetClipList().empty()) << count;
    }
}

TEST(AnimatorOverrideControllerTransfer, TheRemapVisitsTheControllerThenEachPair)
{
    AnimatorOverrideController controller(kMemAnimation);
    FillSampleOverrideController(controller, 0, {{11, 21}, {12, 0}});
    controller.GetClipList()[0].m_OriginalClip.SetInstanceID(11);
    RemapAdd functor;
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    controller.VirtualTransfer(remap);
    // The first 0 is the controller, followed by original and override of each entry; the last 0
    // is the second entry's empty override.
    EXPECT_EQ((std::vector<int32_t>{0, 11, 21, 12, 0}), functor.seen);
    // The functor adds 1000 to the ids it is given, but an empty reference stays 0 although it is
    // visited.
    EXPECT_EQ(1011, controller.GetClipList()[0].m_OriginalClip.GetInstanceID());
    EXPECT_EQ(1021, controller.GetClipList()[0].m_OverrideClip.GetInstanceID());
    EXPECT_EQ(0, controller.GetClipList()[1].m_OverrideClip.GetInstanceID());
}
