// The playable internal calls without a runtime: the order of their checks (which exception a
// script sees), the refusals on locked playables that are logged rather than raised, and the
// neutral answers of the queries.
#include "Runtime/Bindings/PlayableGraphBindings.h"
#include "Runtime/Bindings/PlayableHandleBindings.h"
#include "Runtime/Bindings/PlayableOutputHandleBindings.h"
#include "Runtime/Playables/PlayableTestSupport.h"
#include "Runtime/Testing/FakeManagedExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives the playable internal calls directly on native graphs, with managed exceptions replaced
// by a fake that records them. The fixture makes graphs and playables mostly through the calls
// under test, so a handle here is what a script would hold. Each test then looks at one of three
// outcomes: a raised exception, a logged refusal, or a neutral answer such as false, -1 or the
// null handle. Handles written as {nullptr, 0} stand for ones that were never created, which the
// calls treat differently from PlayableHandle::Null().
typedef std::vector<std::string> Texts;

// Adds handle-making helpers and the exception recorder to the director fixture, whose m_Graphs
// list receives each graph made here.
class PlayableBindings : public DirectorTest
{
protected:
    PlayableGraphHandle NewGraphHandle()
    {
        PlayableGraphHandle handle;
        PlayableGraph_Create_Injected(&handle);
        m_Graphs.push_back(handle);
        return handle;
    }
    PlayableHandle NewPlayableHandle(PlayableGraphHandle& graph)
    {
        PlayableHandle handle;
        PlayableGraph_CreatePlayableHandle_Injected(&graph, &handle);
        return handle;
    }
    // A playable of the graph with capability bits set.
    PlayableHandle LockedPlayable(PlayableGraphHandle& graph, uint32_t flags)
    {
        // Made natively rather than by the internal call, because only a RecordingPlayable offers
        // Lock.
        RecordingPlayable& playable = NewPlayable(*graph.Resolve());
        playable.Lock(flags);
        return playable.GetHandle();
    }

    // Catch tells whether the callback raised. The raised list keeps growing during a test, so
    // checks read back() for the latest one.
    FakeManagedExceptions m_Exceptions;
};

// Runs one connect per table row and compares the exception, the result and the logged lines. The
// rows share their handles, so they are not independent: the last one undoes the connection the
// row before it made.
TEST_F(PlayableBindings, ConnectChecksTheGraphTheSourceTheDestinationThenItsLock)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableGraphHandle other = NewGraphHandle();
    PlayableHandle source = NewPlayableHandle(graph);
    PlayableHandle destination = NewPlayableHandle(graph);
    PlayableHandle foreign = NewPlayableHandle(other);
    PlayableHandle locked = LockedPlayable(graph, kPlayableInputsLocked);
    // Never created, unlike a deleted handle. As a source it means no playable, as a destination
    // it raises.
    PlayableHandle never{nullptr, 0};
    PlayableGraphHandle neverGraph{nullptr, 0};
    // Gives the destination a port 0, the one the rows connect to.
    PlayableHandle_SetInputCount_Injected(&destination, 1);
    struct Case
    {
        const char* name;
        PlayableGraphHandle* graph;
        PlayableHandle* source;
        PlayableHandle* destination;
        const char* exception;
        bool result;
        Texts logged;
    };
    // In the first row all three handles are bad, so getting the graph's message shows that the
    // graph is checked first.
    const Case cases[] = {
        {"default graph first", &neverGraph, &never, &never, "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.", false, {}},
        {"a source of another graph", &graph, &foreign, &destination, nullptr, false, {}},
        {"a destination of another graph", &graph, &source, &foreign, nullptr, false, {}},
        // Membership comes before the argument check, so a default destination reads as deleted.
        {"a default destination", &graph, &source, &never, "The playable passed as an argument is invalid. It may have been deleted.", false, {}},
        {"a locked destination", &graph, &source, &locked, nullptr, false, {"Cannot change inputs on playables where canChangeInputs is false."}},
        {"connects", &graph, &source, &destination, nullptr, true, {}},
        // A default source stands for nothing: the destination's input is cleared.
        {"no source", &graph, &never, &destination, nullptr, true, {}},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each row, so the logged texts belong to that row alone.
        LogTestCapture capture;
        // Starts as the opposite of the expected answer, so a call that never delivers a result
        // cannot pass by luck.
        bool result = !c.result;
        const bool raised = m_Exceptions.Catch([&] { result = PlayableGraph_ConnectInternal_Injected(c.graph, c.source, 0, c.destination, 0); });
        ASSERT_EQ(c.exception != nullptr, raised) << c.name;
        if (raised)
        {
            // After a raise there is no result to compare, so the row ends with the message.
            EXPECT_EQ(c.exception, m_Exceptions.raised.back().message) << c.name;
            continue;
        }
        EXPECT_EQ(c.result, result) << c.name;
        EXPECT_EQ(c.logged, capture.ListenedTexts()) << c.name;
    }
    PlayableHandle input;
    // Needs the table order: "connects" fills port 0 and "no source" empties it again.
    PlayableHandle_GetInputHandle_Injected(&destination, 0, &input);
    EXPECT_EQ(PlayableHandle::Null(), input) << "the last case cleared it";
}

TEST_F(PlayableBindings, LockedInputsAndWeightsAreLoggedErrorsNotExceptions)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableHandle source = NewPlayableHandle(graph);
    // Starts with no lock bits, since a locked playable would refuse the connection made next.
    PlayableHandle inputsLocked = LockedPlayable(graph, 0);
    // Port -1 leaves the choice of port to the connection; the checks below find the source at
    // port 0.
    ASSERT_TRUE(PlayableGraph_ConnectInternal_Injected(&graph, &source, 0, &inputsLocked, -1));
    // Stored before the lock goes on. It differs from the 0.75 tried later, so a write that
    // slipped through would show.
    inputsLocked.Resolve()->SetInputWeight(0, 0.25f);
    // The cast holds because LockedPlayable made this object as a RecordingPlayable.
    static_cast<RecordingPlayable*>(inputsLocked.Resolve())->Lock(kPlayableInputsLocked | kPlayableWeightsLocked);
    LogTestCapture capture;
    EXPECT_FALSE(m_Exceptions.Catch([&] {
        PlayableGraph_DisconnectInternal_Injected(&graph, &inputsLocked, 0);
        PlayableHandle_SetInputWeightFromIndex_Injected(&inputsLocked, 0, 0.75f);
    }));
    // The whole list is compared, so both the order of the two refusals and the absence of further
    // lines matter.
    EXPECT_EQ((Texts{"Cannot change inputs on playables where canChangeInputs is false.", "Cannot change weights on playables where canSetWeights is false."}),
        capture.ListenedTexts());
    // Both refused calls must leave the connection and its weight as they were.
    EXPECT_EQ(source.Resolve(), inputsLocked.Resolve()->GetInputPlayable(0));
    EXPECT_FLOAT_EQ(0.25f, PlayableHandle_GetInputWeightFromIndex_Injected(&inputsLocked, 0));
    // The form that names the input playable does not consult the lock.
    PlayableHandle_SetInputWeight_Injected(&inputsLocked, &source, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, PlayableHandle_GetInputWeightFromIndex_Injected(&inputsLocked, 0));
    PlayableHandle unconnected = NewPlayableHandle(graph);
    PlayableHandle_SetInputWeight_Injected(&inputsLocked, &unconnected, 0.9f);
    EXPECT_FLOAT_EQ(0.5f, PlayableHandle_GetInputWeightFromIndex_Injected(&inputsLocked, 0)) << "not an input: nothing happens";
    // The playable has its one input at port 0; asking for port 1 answers -1 instead of raising.
    EXPECT_FLOAT_EQ(-1.0f, PlayableHandle_GetInputWeightFromIndex_Injected(&inputsLocked, 1));
}

// The lock only changes the answer of CanDestroy. The destroy call does not ask it, and the handle
// is already invalid when the call returns.
TEST_F(PlayableBindings, DestroyIgnoresTheDestroyLockAndFreesAtOnce)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableGraphHandle other = NewGraphHandle();
    PlayableHandle locked = LockedPlayable(graph, kPlayableDestroyLocked);
    EXPECT_FALSE(PlayableHandle_CanDestroy_Injected(&locked));
    PlayableGraph_DestroyPlayableInternal_Injected(&other, &locked);
    EXPECT_TRUE(locked.IsValid()) << "a playable of another graph is left alone";
    PlayableGraph_DestroyPlayableInternal_Injected(&graph, &locked);
    EXPECT_FALSE(locked.IsValid());
    EXPECT_EQ(0, PlayableGraph_GetPlayableCount_Injected(&graph));

    PlayableHandle root = NewPlayableHandle(graph);
    PlayableHandle leaf = NewPlayableHandle(graph);
    // The leaf feeds the root, so destroying the subgraph from the root must take the leaf as
    // well.
    ASSERT_TRUE(PlayableGraph_ConnectInternal_Injected(&graph, &leaf, 0, &root, -1));
    PlayableGraph_DestroySubgraphInternal_Injected(&graph, &root);
    EXPECT_FALSE(root.IsValid());
    EXPECT_FALSE(leaf.IsValid());
}

TEST_F(PlayableBindings, HandleQueriesAnswerTheNullHandleOutsideTheirPorts)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableHandle playable = NewPlayableHandle(graph);
    PlayableHandle source = NewPlayableHandle(graph);
    PlayableHandle_SetInputCount_Injected(&playable, 2);
    ASSERT_TRUE(PlayableGraph_ConnectInternal_Injected(&graph, &source, 0, &playable, 1));
    // Port 1 holds the source and port 0 exists but is empty, so of the inputs -1, 0, 1 and 2 only
    // 1 gives a valid handle. Nothing consumes the playable, so output 0 is null too.
    const struct
    {
        int32_t index;
        bool input;
        bool valid;
    } cases[] = {{-1, true, false}, {0, true, false}, {1, true, true}, {2, true, false}, {0, false, false}, {-1, false, false}};
    for (const auto& c : cases)
    {
        // Seeded with a value other than Null(), so the comparison below proves that the call
        // wrote its answer.
        PlayableHandle result{nullptr, 0};
        if (c.input)
            PlayableHandle_GetInputHandle_Injected(&playable, c.index, &result);
        else
            PlayableHandle_GetOutputHandle_Injected(&playable, c.index, &result);
        EXPECT_EQ(c.valid, PlayableHandle_IsValid_Injected(&result)) << c.index << " " << c.input;
        if (!c.valid)
        {
            EXPECT_EQ(PlayableHandle::Null(), result) << c.index << " " << c.input;
        }
    }
    PlayableHandle consumer;
    // The same connection seen from the other end: the source's output 0 leads back to the
    // playable.
    PlayableHandle_GetOutputHandle_Injected(&source, 0, &consumer);
    EXPECT_EQ(playable, consumer);
    PlayableGraphHandle owner;
    PlayableHandle_GetGraph_Injected(&playable, &owner);
    EXPECT_EQ(graph, owner);
}

TEST_F(PlayableBindings, ClockCallsStoreWithoutClampingExceptTheDelay)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableHandle playable = NewPlayableHandle(graph);
    // A negative delay is stored as 0, which counts as no delay, so the state stays playing.
    PlayableHandle_SetDelay_Injected(&playable, -1.0);
    EXPECT_DOUBLE_EQ(0.0, PlayableHandle_GetDelay_Injected(&playable));
    EXPECT_EQ(kPlayStatePlaying, PlayableHandle_GetPlayState_Injected(&playable)) << "the stored state, not delayed";
    PlayableHandle_SetDelay_Injected(&playable, 0.5);
    EXPECT_EQ(kPlayStateDelayed, PlayableHandle_GetPlayState_Injected(&playable));
    EXPECT_TRUE(PlayableHandle_IsDelayed_Injected(&playable));
    PlayableHandle_Pause_Injected(&playable);
    // Paused is reported even though a delay of 0.5 was set just before.
    EXPECT_EQ(kPlayStatePaused, PlayableHandle_GetPlayState_Injected(&playable));
    PlayableHandle_SetSpeed_Injected(&playable, -3.0);
    EXPECT_DOUBLE_EQ(-3.0, PlayableHandle_GetSpeed_Injected(&playable));
    PlayableHandle_SetDuration_Injected(&playable, -1.0);
    EXPECT_DOUBLE_EQ(-1.0, PlayableHandle_GetDuration_Injected(&playable));
    PlayableHandle_SetDone_Injected(&playable, 2);
    EXPECT_TRUE(PlayableHandle_IsDone_Injected(&playable)) << "any non-zero byte is true";
    PlayableHandle_SetPropagateSetTime_Injected(&playable, 7);
    EXPECT_TRUE(PlayableHandle_GetPropagateSetTime_Injected(&playable));
    // Two sets in a row leave the previous time at 0: the 1.5 is not carried over when 2.5
    // replaces it.
    PlayableHandle_SetTime_Injected(&playable, 1.5);
    PlayableHandle_SetTime_Injected(&playable, 2.5);
    EXPECT_DOUBLE_EQ(2.5, PlayableHandle_GetTime_Injected(&playable));
    EXPECT_DOUBLE_EQ(0.0, PlayableHandle_GetPreviousTime_Injected(&playable));
}

TEST_F(PlayableBindings, OutputCallsCheckTheOutputAndLeaveMissingResultsAlone)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableOutputHandle output{nullptr, 0};
    // Asserted rather than expected, because the next line resolves the handle.
    ASSERT_TRUE(PlayableGraph_CreateScriptOutputInternal_Injected(&graph, nullptr, &output));
    EXPECT_EQ(ComputeOutputNameHash(""), output.Resolve()->GetNameHash()) << "a null name counts as empty";
    PlayableOutputHandle found{nullptr, 0};
    EXPECT_TRUE(PlayableGraph_GetOutputInternal_Injected(&graph, 0, &found));
    EXPECT_EQ(output, found);
    // A made-up node and version that are never resolved. The graph has one output, so index 1
    // must fail and leave the 77 in place.
    PlayableOutputHandle untouched{reinterpret_cast<PlayableHandleNode*>(0x10), 77};
    EXPECT_FALSE(PlayableGraph_GetOutputInternal_Injected(&graph, 1, &untouched));
    EXPECT_EQ(77u, untouched.version);

    PlayableHandle playable = NewPlayableHandle(graph);
    PlayableOutputHandle_SetSourcePlayable_Injected(&output, &playable);
    PlayableHandle source;
    PlayableOutputHandle_GetSourcePlayable_Injected(&output, &source);
    EXPECT_EQ(playable, source);
    // Null() is an accepted argument that clears the source, while the {nullptr, 0} handle further
    // down raises.
    PlayableHandle none = PlayableHandle::Null();
    PlayableOutputHandle_SetSourcePlayable_Injected(&output, &none);
    PlayableOutputHandle_GetSourcePlayable_Injected(&output, &source);
    EXPECT_EQ(PlayableHandle::Null(), source) << "the null handle clears the source";
    PlayableHandle never{nullptr, 0};
    EXPECT_TRUE(m_Exceptions.Catch([&] { PlayableOutputHandle_SetSourcePlayable_Injected(&output, &never); }));
    EXPECT_EQ("ArgumentException", m_Exceptions.raised.back().className);
    PlayableOutputHandle_SetWeight_Injected(&output, 2.5f);
    // The weight is not limited to 1.
    EXPECT_FLOAT_EQ(2.5f, PlayableOutputHandle_GetWeight_Injected(&output));
    EXPECT_EQ(-1, PlayableOutputHandle_GetSourceInputPort_Injected(&output));

    PlayableGraph_DestroyOutputInternal_Injected(&graph, &output);
    // On a deleted output the validity query answers false, while the weight getter raises.
    EXPECT_FALSE(PlayableOutputHandle_IsValid_Injected(&output));
    EXPECT_TRUE(m_Exceptions.Catch([&] { PlayableOutputHandle_GetWeight_Injected(&output); }));
    EXPECT_EQ("This PlayableOutput is invalid. It may have been deleted.", m_Exceptions.raised.back().message);
    EXPECT_EQ(0, PlayableGraph_GetOutputCount_Injected(&graph));
}

// Two messages tell a script what went wrong: a graph never created points to CreateGraph, and one
// that existed reads as deleted.
TEST_F(PlayableBindings, ADestroyedGraphRaisesDeletedAndIsNoLongerValid)
{
    PlayableGraphHandle graph = NewGraphHandle();
    PlayableGraphHandle never{nullptr, 0};
    EXPECT_TRUE(m_Exceptions.Catch([&] { PlayableGraph_Play_Injected(&never); }));
    EXPECT_EQ("This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.", m_Exceptions.raised.back().message);
    EXPECT_TRUE(PlayableGraph_IsValid_Injected(&graph));
    PlayableGraph_Destroy_Injected(&graph);
    EXPECT_FALSE(PlayableGraph_IsValid_Injected(&graph));
    EXPECT_TRUE(m_Exceptions.Catch([&] { PlayableGraph_Play_Injected(&graph); }));
    EXPECT_EQ("This PlayableGraph is invalid. It may have been deleted.", m_Exceptions.raised.back().message);
    // The first destroy made the handle stale, so the second fails its validity check like the
    // Play call above.
    EXPECT_TRUE(m_Exceptions.Catch([&] { PlayableGraph_Destroy_Injected(&graph); })) << "destroying twice raises";
}
}
