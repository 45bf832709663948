// Graphs: manual evaluation with its frame ids and recursion guard, deferred destruction of
// playables and outputs (never under a running walk), the root cache and the queries, and the
// commands that Play, Stop and the time update mode queue.
#include "Runtime/Playables/PlayableGraph.h"

#include "Runtime/Playables/PlayableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives graphs through their public calls and checks what shows afterwards: frame ids, logged
// texts, handle validity, counts and queued commands. The recording playables have an
// onPrepareFrame callback that runs test code in the middle of a walk, which is how nested
// evaluation and destruction during evaluation are provoked. Destruction is looked at in two
// stages, the request that flags and disconnects, then the flush that frees. Where queued commands
// matter, a test calls ProcessCommands itself before it checks their effect.
class PlayableGraphTest : public DirectorTest
{
};

typedef std::vector<std::string> Texts;

TEST_F(PlayableGraphTest, EvaluatingWithoutOutputsWarnsAndStepsTheFrameIdTwice)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    EXPECT_EQ(0xDEADBEEFull, graph.GetFrameId());
    LogTestCapture capture;
    graph.Evaluate(0.5);
    EXPECT_EQ(Texts{"PlayableGraph being evaluated with no outputs. Playables will not be updated"}, capture.ListenedTexts());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(unsigned(kLogModeWarning), capture.listened[0].mode);
    // Two steps from the initial id, 0xDEADBEEF + 2 = 0xDEADBEF1: the early exit with the warning
    // advances the id as far as an evaluation that walks outputs.
    EXPECT_EQ(0xDEADBEF1ull, graph.GetFrameId());
    EXPECT_EQ(0, playable.prepareFrameCount) << "no playable is touched";
    EXPECT_DOUBLE_EQ(0.5, graph.GetLastDeltaTime());
}

TEST_F(PlayableGraphTest, ARecursiveEvaluationIsRefusedAndLeavesTheInnerFrameIdAlone)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    NewOutput(graph, &playable);
    uint64_t frameIdInside = 0;
    uint64_t frameIdAfterInner = 0;
    // This runs inside the outer prepare pass, so the nested Evaluate meets the recursion guard.
    // Reading the id on both sides of it shows that a refused call does not move the counter.
    playable.onPrepareFrame = [&](const PlayableVisit&) {
        frameIdInside = graph.GetFrameId();
        graph.Evaluate(0.1);
        frameIdAfterInner = graph.GetFrameId();
    };
    LogTestCapture capture;
    graph.Evaluate(0.1);
    EXPECT_EQ(Texts{"A PlayableGraph is being directly or indirectly evaluated recursively."}, capture.ListenedTexts());
    EXPECT_EQ(frameIdInside, frameIdAfterInner);
    EXPECT_EQ(1, playable.prepareFrameCount);
    // Both steps belong to the outer call; a step taken by the refused one would leave the id
    // above 0xDEADBEF1.
    EXPECT_EQ(0xDEADBEF1ull, graph.GetFrameId());
}

TEST_F(PlayableGraphTest, DestroyedPlayablesCountUntilTheFlushAndAManualEvaluationFlushes)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = NewPlayable(graph);
    RecordingPlayable& child = NewPlayable(graph);
    ASSERT_TRUE(Feed(child, root));
    ScriptPlayableOutput& output = NewOutput(graph, &child);
    const PlayableHandle handle = child.GetHandle();
    // Only flags and disconnects the child. Its handle node is released by the flush, so until
    // then the handle still resolves and the count stays at 2.
    graph.DestroyPlayable(handle);
    EXPECT_EQ(2, graph.GetPlayableCount());
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(nullptr, root.GetInputPlayable(0)) << "disconnected at once";
    EXPECT_EQ(nullptr, output.GetSourcePlayable()) << "outputs treat it as gone";
    // The raw getter skips the destroyed test, so it shows that the output still stores the
    // pointer until the flush clears it.
    EXPECT_EQ(&child, output.GetSourcePlayableRaw());
    LogTestCapture quiet;
    // A zero delta is enough, because the flush at the end of a manual evaluation does not depend
    // on time passing.
    graph.Evaluate(0.0);
    EXPECT_EQ(1, graph.GetPlayableCount());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(PlayableHandle::Null(), output.GetSourceHandle()) << "the flush dropped the dead source";
}

TEST_F(PlayableGraphTest, APlayableDestroyedInsideAWalkIsFreedWhenTheWalkEnds)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = NewPlayable(graph);
    RecordingPlayable& child = NewPlayable(graph);
    ASSERT_TRUE(Feed(child, root));
    NewOutput(graph, &root);
    const PlayableHandle childHandle = child.GetHandle();
    root.onPrepareFrame = [&](const PlayableVisit&) {
        graph.DestroyPlayable(childHandle);
        // An explicit flush while the graph is busy is put off, because freeing the child here
        // would pull it from under the walk that is about to visit root's inputs.
        graph.FlushPendingDestroys();
        EXPECT_TRUE(childHandle.IsValid()) << "not freed under the running walk";
    };
    graph.Evaluate(0.1);
    EXPECT_FALSE(childHandle.IsValid());
    EXPECT_EQ(1, graph.GetPlayableCount());
}

TEST_F(PlayableGraphTest, AnOutputDestroyedInsideAWalkIsFreedWhenTheWalkEnds)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& first = NewPlayable(graph);
    RecordingPlayable& second = NewPlayable(graph);
    // Creation order matters: outputs are walked oldest first, so first's callback runs before the
    // turn of the doomed output and can still keep second from being prepared.
    NewOutput(graph, &first);
    ScriptPlayableOutput& doomed = NewOutput(graph, &second);
    // Copied out beforehand, since the reference to the output dangles once Evaluate has freed it;
    // the handle can still be tested.
    const PlayableOutputHandle handle = doomed.GetHandle();
    first.onPrepareFrame = [&](const PlayableVisit&) { graph.DestroyOutput(doomed); };
    graph.Evaluate(0.1);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(1, graph.GetOutputCount());
    EXPECT_EQ(0, second.prepareFrameCount) << "the pending output is skipped by the rest of the walk";
}

TEST_F(PlayableGraphTest, RootQueriesRebuildTheCacheAndAnswerNullOutOfRange)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& a = NewPlayable(graph);
    RecordingPlayable& b = NewPlayable(graph);
    RecordingPlayable& c = NewPlayable(graph);
    // Feeding a takes b out of the roots, which leaves a and c.
    ASSERT_TRUE(Feed(b, a));
    EXPECT_EQ(2, graph.GetRootPlayableCount());
    EXPECT_EQ(a.GetHandle(), graph.GetRootPlayable(0)) << "in list order";
    EXPECT_EQ(c.GetHandle(), graph.GetRootPlayable(1));
    EXPECT_EQ(PlayableHandle::Null(), graph.GetRootPlayable(-1));
    EXPECT_EQ(PlayableHandle::Null(), graph.GetRootPlayable(2));
    // The count is 2 before and after these changes but the members differ, a and c at first, then
    // b and c. The check of index 0 is therefore what proves that the cache was rebuilt.
    c.SetOutputCount(0);
    graph.DestroyPlayable(a.GetHandle());
    EXPECT_EQ(2, graph.GetRootPlayableCount()) << "b feeds nothing now; c has no outputs; a is destroyed";
    EXPECT_EQ(b.GetHandle(), graph.GetRootPlayable(0));
}

TEST_F(PlayableGraphTest, DestroySubgraphDisconnectsEveryConsumerBeforeItsInputs)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& firstConsumer = NewPlayable(graph);
    RecordingPlayable& secondConsumer = NewPlayable(graph);
    RecordingPlayable& shared = NewPlayable(graph);
    RecordingPlayable& leaf = NewPlayable(graph);
    // Each connection below takes an output port of its own, 0 and 1, so shared needs two of them.
    shared.SetOutputCount(2);
    ASSERT_TRUE(PlayableConnections::Connect(&shared, 0, &firstConsumer, -1));
    ASSERT_TRUE(PlayableConnections::Connect(&shared, 1, &secondConsumer, -1));
    ASSERT_TRUE(Feed(leaf, shared));
    graph.DestroySubgraph(shared.GetHandle());
    EXPECT_EQ(nullptr, firstConsumer.GetInputPlayable(0));
    EXPECT_EQ(nullptr, secondConsumer.GetInputPlayable(0));
    EXPECT_TRUE(shared.IsDestroyed());
    EXPECT_TRUE(leaf.IsDestroyed());
    EXPECT_EQ(2u, graph.GetPendingDestroyCount()) << "the leaf, then the node";
    graph.FlushPendingDestroys();
    // Four playables less the two flagged ones: destroying a subgraph goes down to the inputs and
    // leaves the consumers alive.
    EXPECT_EQ(2, graph.GetPlayableCount());
}

TEST_F(PlayableGraphTest, IsDoneNeedsAnOutputAndCountsMissingSourcesAsDone)
{
    PlayableGraph& graph = NewGraph();
    EXPECT_FALSE(graph.IsDone()) << "no outputs";
    ScriptPlayableOutput& empty = NewOutput(graph);
    EXPECT_TRUE(graph.IsDone()) << "an output without a source is done";
    RecordingPlayable& playable = NewPlayable(graph);
    // IsDone is not latched: it was true a moment ago and turns false as soon as an unfinished
    // source is attached.
    empty.SetSourcePlayable(&playable);
    EXPECT_FALSE(graph.IsDone());
    playable.SetDone(true);
    EXPECT_TRUE(graph.IsDone());
}

TEST_F(PlayableGraphTest, QueriesCountOutputsByTypeKindAndPosition)
{
    PlayableGraph& graph = NewGraph();
    ScriptPlayableOutput& first = NewOutput(graph);
    ScriptPlayableOutput& second = NewOutput(graph);
    EXPECT_EQ(2, graph.GetOutputCount());
    EXPECT_EQ(&first, graph.GetOutput(0));
    EXPECT_EQ(&first, graph.GetOutput(-3)) << "negative indexes give the first output";
    EXPECT_EQ(&second, graph.GetOutput(1));
    EXPECT_EQ(nullptr, graph.GetOutput(2));
    EXPECT_EQ(2, graph.GetOutputCountByKind(kPlayableOutputScript));
    EXPECT_EQ(&second, graph.GetOutputByKind(kPlayableOutputScript, 1));
    EXPECT_EQ(nullptr, graph.GetOutputByKind(kPlayableOutputAudio, 0));
    EXPECT_EQ(first.GetNameHash(), second.GetNameHash()) << "the same name, the same hash";
    // A fixed value ties the hash to one algorithm; the comparison above would also pass for a
    // function that returned a constant.
    EXPECT_EQ(0x16F4F95Bu, ComputeOutputNameHash("root")) << "the reflected CRC-32";
    EXPECT_EQ(ComputeOutputNameHash(""), ComputeOutputNameHash(nullptr));
}

TEST_F(PlayableGraphTest, PlayAndStopQueueCommandsUnlessManualAndTheManagerPausesIsPlaying)
{
    PlayableGraph& graph = NewGraph();
    graph.SetTimeUpdateMode(kTimeUpdateManual);
    // Works off whatever has been queued so far, so that the HasGraphCommands check below speaks
    // for Play alone.
    Manager().ProcessCommands();
    graph.Play();
    EXPECT_TRUE(graph.IsPlaying());
    EXPECT_FALSE(HasGraphCommands()) << "a manual graph joins no update list";
    // Pausing masks the playing state without clearing it, so IsPlaying is true again after the
    // pause with no second Play.
    Manager().SetPaused(true);
    EXPECT_FALSE(graph.IsPlaying());
    Manager().SetPaused(false);
    EXPECT_TRUE(graph.IsPlaying());
    graph.Stop();
    // Manual mode holds back the command of Play, not that of Stop.
    EXPECT_TRUE(HasGraphCommands());
    Manager().ProcessCommands();

    graph.SetTimeUpdateMode(kTimeUpdateGameTime);
    graph.Play();
    Manager().ProcessCommands();
    EXPECT_EQ(1u, Manager().GetPlayingGraphCount());
    // Membership of the update lists and the playing bit are separate: the queued command takes
    // the graph off the lists, while the bit stays set until Stop.
    graph.SetTimeUpdateMode(kTimeUpdateManual);
    Manager().ProcessCommands();
    EXPECT_EQ(0u, Manager().GetPlayingGraphCount()) << "manual mode leaves the update lists";
    EXPECT_TRUE(graph.IsPlayingFlagSet()) << "the playing bit is not changed";
}

TEST_F(PlayableGraphTest, UpdatePhaseChangesOnlyWhileStopped)
{
    PlayableGraph& graph = NewGraph();
    graph.SetUpdatePhase(kPhaseFixedUpdate);
    EXPECT_EQ(kPhaseFixedUpdate, graph.GetUpdatePhase());
    // Phases run from 0 to 6, so 9 is ignored and the earlier value stays.
    graph.SetUpdatePhase(9);
    EXPECT_EQ(kPhaseFixedUpdate, graph.GetUpdatePhase()) << "no such phase";
    // Play sets the playing bit at once, so the phase is locked without any command being
    // processed first.
    graph.Play();
    graph.SetUpdatePhase(kPhaseLateUpdate);
    EXPECT_EQ(kPhaseFixedUpdate, graph.GetUpdatePhase());
}

TEST_F(PlayableGraphTest, WorkerSafetyFollowsThePlayables)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& playable = NewPlayable(graph);
    EXPECT_TRUE(graph.IsWorkerEvaluable());
    playable.workerSafe = false;
    graph.Play();
    EXPECT_FALSE(graph.IsWorkerEvaluable()) << "Play asks every playable";
    playable.workerSafe = true;
    // Returns whether the bit changed, not whether the graph is worker-evaluable: the first call
    // flips it back to true, the second finds it already right.
    EXPECT_TRUE(graph.RecomputeWorkerSafety());
    EXPECT_TRUE(graph.IsWorkerEvaluable());
    EXPECT_FALSE(graph.RecomputeWorkerSafety()) << "nothing changed";
    // Drops the bit although the playable still reports that it is worker-safe; only a recompute
    // can set it again.
    graph.QueuePendingCommand();
    EXPECT_FALSE(graph.IsWorkerEvaluable()) << "cleared at once";
}
}
