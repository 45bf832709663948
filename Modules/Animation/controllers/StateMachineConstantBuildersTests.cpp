// The state machine constant builders: a small controller built through them (one layer, one
// state machine, two states, one transition with one condition, a 1D blend tree, a value array of
// each kind) against its golden stream bytes and stored tree; the compact blend-tree indices; the
// queries by hash and of the active transition; the sampling controller, whose state ids are
// zlib's CRC-32 of the clip's name, released without a leak.
#include "Modules/Animation/controllers/SamplingControllerConstant.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/clips/BlobAllocator.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>

using namespace AnimationTransferTest;

namespace
{
    // The constant at the root of a stored layout, as the controller asset holds it.
    struct Root
    {
        // Being an offset pointer, it reaches the controller only when both lie within the same
        // allocator's blocks. Its stored name is the first step of the type tree path looked up
        // below.
        OffsetPtr<ControllerConstant> m_Data;
        static const char* GetTypeString() { return "Root"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Data, "m_Data"); }
    };

    // Builds the fixture shared by the tests, leaves first. The parts are never released one by
    // one, so callers pass a BlobAllocator that keeps them until it is destroyed. Changing any
    // value here changes the golden bytes, and the checks by hash and by default value depend on
    // it too.
    ControllerConstant* BuildSmallController(AnimationAllocator& allocator)
    {
        ConditionConstant* condition = CreateConditionConstant(kConditionModeGreater, 2, 0.5f, allocator);
        TransitionSettings toWalk;
        // The index of the walk state in the states array below, where idle is 0.
        toWalk.destination = 1;
        toWalk.id = 0x1234u;
        toWalk.duration = 0.25f;
        toWalk.exitTime = 0.75f;
        toWalk.hasExitTime = true;
        TransitionConstant* transition = CreateTransitionConstant(&condition, 1, toWalk, allocator);
        // Children are named by their position in the nodes array: node 0 is the blend node, and
        // nodes 1 and 2 are its two leaves.
        const uint32_t children[] = {1, 2};
        const float thresholds[] = {0.0f, 1.0f};
        BlendTreeNodeConstant* nodes[] = {CreateBlend1dNode(2, 2, children, thresholds, allocator), CreateLeafNode(0, 1.0f, false, 0.0f, allocator),
            CreateLeafNode(1, 0.5f, false, 0.0f, allocator)};
        BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 3, allocator);
        // Neither state sets a path id, so both keep 0 there; the lookup by hash 0 relies on it.
        StateSettings idle;
        idle.nameID = 10;
        idle.fullPathID = 110;
        idle.loop = true;
        StateSettings walk;
        walk.nameID = 11;
        walk.fullPathID = 111;
        walk.speed = 1.5f;
        walk.speedParamID = 2;
        BlendTreeConstant* idleTrees[] = {CreateSingleClipBlendTree(0, allocator)};
        BlendTreeConstant* walkTrees[] = {tree};
        // The only transition leaves idle. Walk passes a null list with a count of 0, which covers
        // the empty case.
        StateConstant* states[] = {CreateStateConstant(&transition, 1, idleTrees, 1, idle, allocator), CreateStateConstant(nullptr, 0, walkTrees, 1, walk, allocator)};
        StateMachineConstant* machine = CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, allocator);
        LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
        const uint32_t types[] = {kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale};
        ValueArrayConstant* values = CreateValueArrayConstant(types, 7, allocator);
        // The ids run from 1 to 7, so each value in the golden bytes can be told apart and none
        // has the id 0.
        for (uint32_t i = 0; i < 7; ++i)
            values->m_ValueArray[i].m_ID = i + 1;
        ValueArray* defaults = AllocateValueArray(*values, allocator);
        // Only the first float and the first int are changed, to 0.5 and 3. These are the two
        // values the other tests look for to see that the defaults were carried over.
        defaults->m_FloatValues[0] = 0.5f;
        defaults->m_IntValues[0] = 3;
        return CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    }

    // Turns bytes into text so that a mismatch prints readably and can be compared with the golden
    // string. The buffer holds two digits and the terminator; a byte of 10 becomes 0a, so every
    // byte takes exactly two characters.
    std::string Hex(const Bytes& bytes)
    {
        std::string text;
        char digits[3];
        for (uint8_t byte : bytes)
        {
            std::snprintf(digits, sizeof(digits), "%02x", byte);
            text += digits;
        }
        return text;
    }
}

// Checks the stored form from four sides: the bytes written, the object read back from them, the
// bytes written again from that object, and the field order in the type tree. A change to the
// order, type or alignment of a transferred field should show up in at least one of them.
TEST(StateMachineConstantBuilders, ASmallControllerWritesItsGoldenBytesAndReadsBack)
{
    BlobAllocator allocator(kMemAnimation);
    // Offset pointers reach only within the blocks: the root lives there too.
    Root& root = *NewAnimationRecord<Root>(allocator);
    // Linking can fail when the target is out of reach, and all that follows needs the pointer, so
    // a failure stops the test here.
    ASSERT_TRUE(root.m_Data.Set(BuildSmallController(allocator)));
    const Bytes bytes = WriteStream(root, &allocator);
    // Layer, state machine, the two states (the transition with its condition inline), the trees,
    // then the value description and the defaults.
    const char* golden =
        "0100000000000000000000000000000000000000000000000000000000000000000000000000803f010000000100000002000000010000000100000003000000"
        "020000000000003f00000000010000000000000034120000000000000000803e000000000000403f010000000000000001000000010000000000000001000000"
        "0100000000000000ffffffffffffffff000000000000000000000000000000000000000000000000000000000000000000000000000000000000803f00000000"
        "000000000a000000000000006e00000000000000000000000000000000000000000000000000803f000000000101010000000000010000000000000001000000"
        "030000000000000002000000ffffffff02000000010000000200000002000000000000000000803f000000000000000000000000000000000000000000000000"
        "00000000ffffffff00000000000000000000000000000000ffffffffffffffff0000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000803f000000000000000000000000ffffffffffffffff0000000000000000000000000000000000000000000000000000000000000000"
        "00000000010000000000003f00000000000000000b000000000000006f00000000000000020000000000000000000000000000000000c03f0000000001010000"
        "00000000000000000000000001000000070000000100000001000000000000000200000003000000000000000300000004000000000000000400000009000000"
        "01000000050000000600000000000000060000000700000000000000070000000800000000000000010000000000000000000000000000000100000000000000"
        "00000000000000000000803f010000000000803f0000803f0000803f010000000000003f01000000030000000200000000000000";
    EXPECT_EQ(std::string(golden), Hex(bytes));

    // The same bytes are read twice, once directly and once through a type tree, and both reads
    // must give the same controller.
    for (bool typeTree : {false, true})
    {
        BlobAllocator readAllocator(kMemAnimation);
        Root& read = *NewAnimationRecord<Root>(readAllocator);
        if (typeTree)
        {
            TypeTree tree(kMemTypeTree);
            // The tree is built from the written root, since it has to describe the layout of the
            // bytes and not that of the still empty object being read.
            BuildTree(root, tree);
            ReadTypeTree(read, tree, bytes, &readAllocator);
        }
        else
            ReadStream(read, bytes, &readAllocator);
        // The lines below dereference the controller, so these checks are assertions that end the
        // test instead of letting it go on with a null pointer.
        ASSERT_FALSE(read.m_Data.IsNull());
        const StateMachineConstant* machine = read.m_Data->GetStateMachine(0);
        ASSERT_NE(nullptr, machine);
        ASSERT_EQ(2u, machine->m_StateConstantCount);
        const TransitionConstant* transition = machine->GetState(0)->GetTransition(0);
        ASSERT_NE(nullptr, transition);
        EXPECT_EQ(1u, transition->m_DestinationState);
        EXPECT_EQ(0.5f, transition->GetCondition(0)->m_EventThreshold);
        // Three nodes: the blend node and its two leaves. Walk's tree is in slot 0 because it is
        // that state's only tree.
        EXPECT_EQ(3u, machine->GetState(1)->m_BlendTreeConstantArray[0]->m_NodeCount);
        EXPECT_EQ(1.5f, machine->GetState(1)->m_Speed);
        EXPECT_EQ(3, read.m_Data->m_DefaultValues->m_IntValues[0]);
        // Writing the copy again must give identical bytes, which covers the fields that are not
        // checked by name above.
        EXPECT_EQ(bytes, WriteStream(read, &readAllocator));
    }

    // The state's stored fields, in order.
    TypeTree tree(kMemTypeTree);
    BuildTree(root, tree);
    // In this path an array element is reached through Array.data, and one more data step follows
    // the offset pointer to the record it points to. Hence the two data steps after each Array.
    const TypeTreeIterator state = FindTypeTreeNodeByPath(tree.Root(), "m_Data.data.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data");
    ASSERT_FALSE(state.IsNull());
    std::vector<std::string> names;
    // The iterator has no end value to compare with; a null tree marks that there are no more
    // siblings.
    for (TypeTreeIterator child = TypeTreeFirstChild(state); child.tree != nullptr; child = TypeTreeNextSibling(child))
        names.push_back(TypeTreeFieldName(child));
    const std::vector<std::string> expected = {"m_TransitionConstantArray", "m_BlendTreeConstantIndexArray", "m_BlendTreeConstantArray", "m_NameID", "m_PathID",
        "m_FullPathID", "m_TagID", "m_SpeedParamID", "m_MirrorParamID", "m_CycleOffsetParamID", "m_TimeParamID", "m_Speed", "m_CycleOffset", "m_IKOnFeet",
        "m_WriteDefaultValues", "m_Loop", "m_Mirror"};
    // Compares the order as well as the names, because the fields are stored in the order in which
    // they are transferred. That order differs from the one in StateSettings.
    EXPECT_EQ(expected, names);
}

TEST(StateMachineConstantBuilders, BlendTreeIndicesAreCompactPerMotionSet)
{
    PoisoningAllocator allocator;
    BlendTreeConstant* first = CreateSingleClipBlendTree(0, allocator);
    BlendTreeConstant* second = CreateSingleClipBlendTree(1, allocator);
    // Motion sets 0 and 2 have no tree, so a gap comes both before the first tree and between the
    // two.
    BlendTreeConstant* trees[] = {nullptr, first, nullptr, second};
    StateConstant* state = CreateStateConstant(nullptr, 0, trees, 4, StateSettings(), allocator);
    ASSERT_NE(nullptr, state);
    // The index array keeps one entry per motion set, empty ones included, while the tree count
    // below is only 2.
    ASSERT_EQ(4u, state->m_BlendTreeConstantIndexCount);
    const int32_t expected[] = {-1, 0, -1, 1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], state->m_BlendTreeConstantIndexArray[i]) << i;
    ASSERT_EQ(2u, state->m_BlendTreeConstantCount);
    // The tree of motion set 3 sits in slot 1, the slot that indices[3] names.
    EXPECT_EQ(second, state->m_BlendTreeConstantArray[1].Get());
    // These two flags are true in a default StateSettings, unlike its other flags.
    EXPECT_TRUE(state->m_IKOnFeet);
    EXPECT_TRUE(state->m_WriteDefaultValues);
    // Destroying the state leaves its trees alive, so each is released on its own. If the state
    // released them too, they would be released twice; if nobody did, the live count would not
    // return to 0.
    DestroyStateConstant(state, allocator);
    DestroyBlendTreeConstant(first, allocator);
    DestroyBlendTreeConstant(second, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
}

TEST(StateMachineConstantBuilders, StatesByHashAndTheActiveTransition)
{
    BlobAllocator allocator(kMemAnimation);
    ControllerConstant* controller = BuildSmallController(allocator);
    const StateMachineConstant& machine = *controller->GetStateMachine(0);
    struct Case
    {
        uint32_t hash;
        int32_t index;
    };
    // Idle has the ids name 10, path 0 and full path 110; walk has 11, 0 and 111. So 110 finds
    // idle by full path, 11 finds walk by name and 111 by full path. 0 matches the unset path id
    // of both, and the first state wins; 999 matches nothing.
    for (const Case& c : {Case{110, 0}, Case{11, 1}, Case{111, 1}, Case{0, 0}, Case{999, -1}})
        EXPECT_EQ(c.index, FindStateIndexByHash(machine, c.hash)) << c.hash;

    // A new memory runs no transition, yet its source index is already -1, so the any-state query
    // answers true while the active transition is null.
    StateMachineMemory memory;
    EXPECT_EQ(nullptr, GetActiveTransition(machine, memory));
    EXPECT_TRUE(IsAnyStateTransition(memory));
    memory.m_TransitionIndex = 0;
    memory.m_TransitionSourceStateIndex = 0;
    EXPECT_EQ(machine.GetState(0)->GetTransition(0), GetActiveTransition(machine, memory));
    EXPECT_FALSE(IsAnyStateTransition(memory));
    // The machine has two states, so index 7 must give null and not read past the array.
    memory.m_TransitionSourceStateIndex = 7;
    EXPECT_EQ(nullptr, GetActiveTransition(machine, memory)) << "a source outside the states";
    // With a source of -1 the index 0 is looked up in the any-state list, which is empty in this
    // controller.
    memory.m_TransitionSourceStateIndex = -1;
    EXPECT_EQ(nullptr, GetActiveTransition(machine, memory)) << "no any-state transitions";
}

TEST(SamplingControllerConstant, OneLoopingStateNamedAfterTheClipWithTheControllersDefaults)
{
    // The source controller lives in its own allocator, so the counts checked at the end cover
    // only what the sampling build allocated.
    BlobAllocator source(kMemAnimation);
    ControllerConstant* controller = BuildSmallController(source);
    AnimationClip clip(kMemAnimation);
    clip.SetName("Walk Forward");
    PoisoningAllocator allocator;
    // This call must leave nothing allocated either, as the live count at the end also includes
    // it.
    EXPECT_EQ(nullptr, BuildSamplingControllerConstant(nullptr, controller, allocator));
    ControllerConstant* sampling = BuildSamplingControllerConstant(&clip, controller, allocator);
    ASSERT_NE(nullptr, sampling);
    // The expected id comes from zlib and not from the engine's own CRC-32, so the two are checked
    // against each other. The length 12 counts the characters of the name without the terminator,
    // as strlen does in the builder.
    const uint32_t id = uint32_t(crc32(0, reinterpret_cast<const Bytef*>("Walk Forward"), 12));
    const StateConstant* state = sampling->GetStateMachine(0)->GetState(0);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(id, state->m_NameID);
    EXPECT_EQ(id, state->m_PathID);
    EXPECT_EQ(id, state->m_FullPathID);
    EXPECT_TRUE(state->m_Loop);
    EXPECT_EQ(0u, state->m_TransitionConstantCount);
    // The clip is not stored in the controller; the state's tree just refers to clip index 0.
    EXPECT_EQ(0u, state->m_BlendTreeConstantArray[0]->GetNode(0)->m_ClipID);
    EXPECT_EQ(0x0007FFFFu, sampling->GetLayer(0)->m_BodyMask.word2);
    EXPECT_EQ(7u, sampling->m_Values->m_ValueCount);
    // The defaults set in the small controller have to survive two copies: into the scratch parts,
    // then into the final block.
    EXPECT_EQ(0.5f, sampling->m_DefaultValues->m_FloatValues[0]);
    EXPECT_EQ(3, sampling->m_DefaultValues->m_IntValues[0]);
    DestroySamplingControllerConstant(sampling, allocator);
    // A single release brings the count to 0 only if the result is one block and the scratch parts
    // took nothing from this allocator.
    EXPECT_EQ(0u, allocator.GetLiveCount()) << "every part is released";
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
}

TEST(StateMachineConstantBuilders, EvaluationIsAbortedOnlyOnceTheBehaviourContextIsGone)
{
    StateMachineInput input;
    // A default input has a null dispatcher, and state machines must still be evaluated without
    // one.
    EXPECT_FALSE(StateMachineEvaluationAborted(input)) << "no context";
    StateMachineTest::FakeDispatcher context;
    input.m_Dispatcher = &context;
    EXPECT_FALSE(StateMachineEvaluationAborted(input));
    // The check above has already asked the context once, so the next check makes the second query
    // and finds it invalid. The input itself is unchanged between the two calls.
    context.m_InvalidFromQuery = 2;
    EXPECT_TRUE(StateMachineEvaluationAborted(input)) << "the controller was reset while its behaviours ran";
}
