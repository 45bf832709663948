// The traversals: effective weights, speeds, delays and play states on the way down, one prepare
// per frame id, the process pass of script outputs and the worker rule.
#include "Runtime/Playables/PlayableTraversal.h"

#include "Runtime/Playables/PlayableTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Evaluates small trees of recording playables and compares what they recorded, such as time
// advances, play states, weights and call counts, with values worked out by hand. SetUp builds the
// shared tree, m_Child feeding m_Root with one output on m_Root. The delay and play state tables
// instead add a new pair and output to the same graph for each case, while the process test reuses
// one tree and resets its counters.
class PlayableTraversal : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        m_Graph = &NewGraph();
        m_Root = &NewPlayable(*m_Graph);
        m_Child = &NewPlayable(*m_Graph);
        ASSERT_TRUE(Feed(*m_Child, *m_Root));
        m_Output = &NewOutput(*m_Graph, m_Root);
    }

    PlayableGraph* m_Graph = nullptr;
    RecordingPlayable* m_Root = nullptr;
    RecordingPlayable* m_Child = nullptr;
    ScriptPlayableOutput* m_Output = nullptr;
};

typedef std::vector<double> Deltas;
typedef std::vector<int32_t> States;

// One row of the delay test, checked after a single evaluation. An empty expectedAdvances means
// that AdvanceTime must not have been called at all, not that it was called with zero.
struct DelayCase
{
    const char* name;
    double delay;
    double expectedDelay;
    Deltas expectedAdvances;
    int expectedPrepareData;
};

TEST_F(PlayableTraversal, DelaysCountDownInTheParentsTimeScale)
{
    // Parent speed 2, delta 0.1: the child's delay loses 0.2 s of its own time this frame.
    const DelayCase cases[] = {
        {"still delayed", 0.5, 0.3, Deltas{}, 1},
        // (0.2 - 0.15) / 2 = 0.025 of the frame remains, advanced at the effective speed 2.
        {"starts within the frame", 0.15, 0.0, Deltas{0.05}, 0},
    };
    for (const DelayCase& c : cases)
    {
        // A new pair for each row, since both the recordings and the delay left by one row would
        // carry over into the next.
        RecordingPlayable& root = NewPlayable(*m_Graph);
        RecordingPlayable& child = NewPlayable(*m_Graph);
        ASSERT_TRUE(Feed(child, root));
        NewOutput(*m_Graph, &root);
        root.SetSpeed(2.0);
        child.SetDelay(c.delay);
        m_Graph->Evaluate(0.1);
        EXPECT_NEAR(c.expectedDelay, child.GetDelay(), 1e-12) << c.name;
        // Fatal on a mismatch, because the loop below indexes child.advances by the expected size.
        ASSERT_EQ(c.expectedAdvances.size(), child.advances.size()) << c.name;
        for (size_t i = 0; i < c.expectedAdvances.size(); ++i)
            EXPECT_NEAR(c.expectedAdvances[i], child.advances[i], 1e-9) << c.name;
        EXPECT_EQ(c.expectedPrepareData, child.prepareDataCount) << c.name;
        // The root has no delay, so it advances by 0.1 x 2 in both rows, whatever the child does.
        ASSERT_EQ(Deltas{0.2}, root.advances) << c.name;
    }
}

TEST_F(PlayableTraversal, ParentsPassTheirPlayStatesDown)
{
    struct Case
    {
        const char* name;
        bool pauseRoot;
        double rootDelay;
        double childDelay;
        int32_t expectedChild;
    };
    const Case cases[] = {
        {"playing parent", false, 0.0, 0.0, kPlayStatePlaying},
        {"paused parent", true, 0.0, 0.0, kPlayStatePaused},
        {"paused parent, delayed child", true, 0.0, 1.0, kPlayStateDelayed},
        {"delayed parent", false, 1.0, 0.0, kPlayStateDelayed},
    };
    for (const Case& c : cases)
    {
        RecordingPlayable& root = NewPlayable(*m_Graph);
        RecordingPlayable& child = NewPlayable(*m_Graph);
        ASSERT_TRUE(Feed(child, root));
        NewOutput(*m_Graph, &root);
        if (c.pauseRoot)
            root.Pause();
        // In the delayed parent row 0.9 of the root's delay is left after the evaluation, so the
        // child counts as delayed although it has no delay of its own.
        root.SetDelay(c.rootDelay);
        child.SetDelay(c.childDelay);
        m_Graph->Evaluate(0.1);
        // Comparing the whole list also proves that the state was reported once and not repeated.
        EXPECT_EQ(States{c.expectedChild}, child.playStates) << c.name;
        // Paused and delayed playables must not get PrepareFrame.
        EXPECT_EQ(c.expectedChild == kPlayStatePlaying ? 1 : 0, child.prepareFrameCount) << c.name;
    }
}

TEST_F(PlayableTraversal, SpeedsAndWeightsMultiplyDownTheTree)
{
    RecordingPlayable& grandChild = NewPlayable(*m_Graph);
    ASSERT_TRUE(Feed(grandChild, *m_Child));
    // The speeds and weights are powers of two, so the products are exact and can be compared
    // without a tolerance.
    m_Root->SetSpeed(0.5);
    m_Child->SetSpeed(2.0);
    m_Root->SetInputWeight(0, 0.5f);
    m_Child->SetInputWeight(0, 0.5f);
    m_Graph->Evaluate(1.0);
    EXPECT_EQ(Deltas{0.5}, m_Root->advances);
    EXPECT_EQ(Deltas{1.0}, m_Child->advances) << "0.5 x 2";
    EXPECT_EQ(std::vector<float>{1.0f}, m_Child->effectiveSpeeds);
    EXPECT_EQ(std::vector<float>{0.5f}, m_Child->effectiveWeights);
    // Weights multiply along the path: 1 at the root, 0.5 at the child, 0.5 x 0.5 at the
    // grandchild.
    EXPECT_EQ(std::vector<float>{0.25f}, grandChild.effectiveWeights);
}

TEST_F(PlayableTraversal, TwoOutputsOnOneSourceAdvanceItOnce)
{
    // The second walk finds m_Root already stamped with this frame id and stops there, so m_Child
    // is not reached again.
    NewOutput(*m_Graph, m_Root);
    m_Graph->Evaluate(0.25);
    EXPECT_EQ(Deltas{0.25}, m_Root->advances);
    EXPECT_EQ(Deltas{0.25}, m_Child->advances);
    EXPECT_EQ(1, m_Child->prepareFrameCount);
}

TEST_F(PlayableTraversal, ConnectionChangesReachTheOutputOnce)
{
    m_Graph->EvaluateOutputs(kEvaluationUpdate, 0.0, 0, 0, 0);
    EXPECT_TRUE(m_Output->IsTopologyChanged()) << "new playables start changed";
    m_Graph->NotifyOutputsOfTopologyChange();
    EXPECT_FALSE(m_Output->IsTopologyChanged());
    // Without a new frame id the prepare pass would turn the root away as already prepared, and
    // the flag would stay false without the connections being looked at.
    m_Graph->IncrementFrameId();
    m_Graph->EvaluateOutputs(kEvaluationUpdate, 0.0, 0, 0, 0);
    EXPECT_FALSE(m_Output->IsTopologyChanged());
    // Makes the empty input that the Connect call below fills, so the count change and the
    // connection are tested apart.
    m_Child->SetInputCount(1);
    m_Graph->IncrementFrameId();
    m_Graph->EvaluateOutputs(kEvaluationUpdate, 0.0, 0, 0, 0);
    EXPECT_FALSE(m_Output->IsTopologyChanged()) << "a count change alone is no connection change";
    RecordingPlayable& extra = NewPlayable(*m_Graph);
    ASSERT_TRUE(PlayableConnections::Connect(&extra, 0, m_Child, 0));
    m_Graph->IncrementFrameId();
    m_Graph->EvaluateOutputs(kEvaluationUpdate, 0.0, 0, 0, 0);
    EXPECT_TRUE(m_Output->IsTopologyChanged());
}

TEST_F(PlayableTraversal, StartAndStopEvaluationsSendTheGraphNotifications)
{
    m_Graph->EvaluateOutputs(kEvaluationGraphStart, 0.0, 0, 0, 0);
    EXPECT_NE(0, m_Child->GetFlags() & kPlayableGraphStarted);
    EXPECT_EQ(States{kPlayStatePlaying}, m_Child->playStates);
    EXPECT_TRUE(m_Child->advances.empty()) << "start evaluations prepare nothing";
    // Set between the two evaluations, so that the stop finds a delay that the start did not have.
    m_Child->SetDelay(1.0);
    m_Graph->EvaluateOutputs(kEvaluationGraphStop, 0.0, 0, 0, 0);
    // The lists hold the whole history: the first entry comes from the start evaluation, the
    // second from the stop.
    EXPECT_EQ((States{kPlayStatePlaying, kPlayStatePaused}), m_Root->playStates);
    EXPECT_EQ((States{kPlayStatePlaying, kPlayStateDelayed}), m_Child->playStates) << "still delayed under the stop";
    EXPECT_NE(0, m_Child->GetFlags() & kPlayableGraphStopped);
    EXPECT_EQ(0, m_Child->GetFlags() & kPlayableGraphStarted);
}

TEST_F(PlayableTraversal, TheProcessPassStartsAtTheSourceInputPortAndSkipsWhatDoesNotPlay)
{
    RecordingPlayable& second = NewPlayable(*m_Graph);
    // Input 0 holds m_Child, input 1 stays empty and input 2 gets the second playable, so each
    // port value gives a different set of calls.
    m_Root->SetInputCount(3);
    ASSERT_TRUE(PlayableConnections::Connect(&second, 0, m_Root, 2));
    struct Case
    {
        const char* name;
        int32_t port;
        int rootCalls, childCalls, secondCalls;
    };
    const Case cases[] = {
        {"from the source", -1, 1, 1, 1},
        {"from input 0", 0, 0, 1, 0},
        {"from an empty input", 1, 0, 0, 0},
        {"from input 2", 2, 0, 0, 1},
        {"past the inputs", 3, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        // The same three playables serve all the rows, so their counts start again from zero each
        // time.
        m_Root->processFrameCount = m_Child->processFrameCount = second.processFrameCount = 0;
        m_Output->SetSourceInputPort(c.port);
        m_Graph->Evaluate(0.1);
        EXPECT_EQ(c.rootCalls, m_Root->processFrameCount) << c.name;
        EXPECT_EQ(c.childCalls, m_Child->processFrameCount) << c.name;
        EXPECT_EQ(c.secondCalls, second.processFrameCount) << c.name;
    }
    // Back to walking from the source, so that the paused child is reached through its parent and
    // not as the start.
    m_Output->SetSourceInputPort(-1);
    m_Child->Pause();
    m_Root->processFrameCount = m_Child->processFrameCount = 0;
    m_Graph->Evaluate(0.1);
    EXPECT_EQ(1, m_Root->processFrameCount);
    EXPECT_EQ(0, m_Child->processFrameCount) << "a paused playable is not processed";
}

TEST_F(PlayableTraversal, AWorkerEvaluationStopsAtAPlayableThatMustRunOnTheMainThread)
{
    m_Graph->Play();
    Manager().ProcessCommands();
    ASSERT_TRUE(m_Graph->IsWorkerEvaluable());
    // Changed only after the graph counted as fit for a worker, so the walk itself has to discover
    // the unsafe playable.
    m_Child->workerSafe = false;
    m_Graph->IncrementFrameId();
    // The last argument makes this a worker evaluation. The root passes the worker test and is
    // prepared; the child fails it before its visitor runs.
    m_Graph->EvaluateOutputs(kEvaluationUpdate, 0.1, 0, 0, 1);
    EXPECT_EQ(Deltas{0.1}, m_Root->advances);
    EXPECT_TRUE(m_Child->advances.empty()) << "its subtree is not visited on a worker";
    EXPECT_FALSE(m_Graph->IsWorkerEvaluable());
    ASSERT_TRUE(HasGraphCommands()) << "the graph moves to the main thread through a command";
    // The walk only queues the move, so the buckets are checked after the commands have run.
    Manager().ProcessCommands();
    EXPECT_EQ(1u, Manager().GetMainBucket(kPhaseUpdate).size());
    EXPECT_TRUE(Manager().GetWorkerBucket(kPhaseUpdate).empty());
}
}
