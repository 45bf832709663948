// What the playables tests share: a fixture with a fresh Director manager per test (every graph it
// made destroyed at the end), and a native playable that records what the graph does to it.
#pragma once

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Records the operations the traversals call; the clock itself is the base class's.
class RecordingPlayable : public Playable
{
public:
    // The script kind, which SetSourcePlayable accepts on an output of any kind.
    RecordingPlayable() : Playable(int32_t(kPlayableOutputScript)) {}

    // workerSafe can only take permission away: when the base class refuses, true doesn't override
    // it.
    bool CanEvaluateOnWorkerThread() const override { return workerSafe && Playable::CanEvaluateOnWorkerThread(); }
    void AdvanceTime(double delta) override
    {
        // Records the delta asked for, not the time gained: after SetTime(4.0), an advance of 0.5
        // is listed here although the clock stays at 4.0.
        advances.push_back(delta);
        Playable::AdvanceTime(delta);
    }
    void PrepareData(const PlayableVisit& visit) override
    {
        ++prepareDataCount;
        Playable::PrepareData(visit);
    }
    void PrepareFrame(const PlayableVisit& visit) override
    {
        ++prepareFrameCount;
        // Values are copied at each visit, so entry i of both vectors belongs to the same
        // PrepareFrame call.
        effectiveWeights.push_back(visit.frame->effectiveWeight);
        effectiveSpeeds.push_back(visit.frame->effectiveSpeed);
        // Runs after the recording and before the base class, so a hook that changes the graph in
        // mid-traversal already sees this visit counted.
        if (onPrepareFrame)
            onPrepareFrame(visit);
        Playable::PrepareFrame(visit);
    }
    void ProcessFrame(uintptr_t word0, const PlayableFrameInfo& frame, uintptr_t word1) override
    {
        ++processFrameCount;
        // Bare pointers in a std::vector keep no managed object alive: compare them, but don't
        // dereference them later.
        processedPlayerData.push_back(frame.playerData);
        Playable::ProcessFrame(word0, frame, word1);
    }
    void OnPlayStateChanged(int32_t state) override
    {
        // The base version isn't called here, unlike in the clock and frame overrides above.
        playStates.push_back(state);
        if (onPlayStateChanged)
            onPlayStateChanged(state);
    }
    void OnNotify(bool flag) override { notifications.push_back(flag); }
    void Lock(uint32_t flags) { SetCapabilityFlags(flags); }

    bool workerSafe = true;
    std::vector<double> advances;
    std::vector<float> effectiveWeights;
    std::vector<float> effectiveSpeeds;
    std::vector<int32_t> playStates;
    std::vector<bool> notifications;
    std::vector<MonoObject*> processedPlayerData;
    int prepareDataCount = 0;
    int prepareFrameCount = 0;
    int processFrameCount = 0;
    std::function<void(const PlayableVisit&)> onPrepareFrame;
    std::function<void(int32_t)> onPlayStateChanged;
};

// Tests build their scene through the helpers, which return references that are valid only as long
// as the graph lives. NewGraph notes each graph for TearDown; one made directly through Manager()
// is not in that list.
class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever manager exists, so that no graph, queued command or clock carries over
        // from an earlier test.
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        LogTestCapture quiet;
        DirectorManager& manager = Manager();
        // Handles are never taken out of m_Graphs, so a graph that a test destroyed itself is
        // passed to DestroyGraph once more.
        for (const PlayableGraphHandle& handle : m_Graphs)
            manager.DestroyGraph(handle);
        // Works off the commands still queued, such as a Play that was never processed, while
        // their manager exists.
        manager.ProcessCommands();
        DestroyDirectorManager();
        // Leaves a new manager behind for tests that don't use this fixture.
        CreateDirectorManager();
    }

    DirectorManager& Manager() { return *GetDirectorManager(); }

    PlayableGraph& NewGraph()
    {
        const PlayableGraphHandle handle = Manager().CreateGraph();
        m_Graphs.push_back(handle);
        return *handle.Resolve();
    }

    RecordingPlayable& NewPlayable(PlayableGraph& graph)
    {
        // The leading :: is needed: inside the class this member hides the free function template
        // of the same name.
        RecordingPlayable* playable = ::NewPlayable<RecordingPlayable>();
        graph.AddPlayable(*playable);
        return *playable;
    }

    ScriptPlayableOutput& NewOutput(PlayableGraph& graph, Playable* source = nullptr)
    {
        // Every output gets the same name hash, so tests can't tell outputs apart by it.
        ScriptPlayableOutput* output = CreateScriptPlayableOutput(graph, ComputeOutputNameHash("output"));
        // The result is dropped: a playable of a kind other than script would be refused, leaving
        // the output without a source.
        if (source != nullptr)
            output->SetSourcePlayable(source);
        return *output;
    }

    // A graph of the phase and time update mode, one recording playable under a script output,
    // asked to play (the command waits for the next processing).
    RecordingPlayable& StartedGraph(int32_t phase, int32_t mode, PlayableGraph** graphOut = nullptr)
    {
        PlayableGraph& graph = NewGraph();
        graph.SetUpdatePhase(phase);
        graph.SetTimeUpdateMode(mode);
        RecordingPlayable& playable = NewPlayable(graph);
        NewOutput(graph, &playable);
        // Comes last, when phase, time mode, playable and output are all in place for the
        // processing that carries out the command.
        graph.Play();
        if (graphOut != nullptr)
            *graphOut = &graph;
        return playable;
    }

    // source feeds destination through a new input of the destination.
    static bool Feed(Playable& source, Playable& destination, int32_t sourceOutputPort = -1)
    {
        // Returns the result of Connect so that a test can assert it before relying on the link.
        return PlayableConnections::Connect(&source, sourceOutputPort, &destination, -1);
    }

    std::vector<PlayableGraphHandle> m_Graphs;
};
