// PlayableGraph: owns playables connected into trees and the outputs that read the trees' roots;
// the unit that is played, stopped, evaluated and destroyed. Graphs are made and freed by the
// Director manager; everyone else holds a PlayableGraphHandle.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableList.h"

#include <cstdint>

class Playable;
class PlayableOutput;

enum PlayableGraphFlags : uint8_t
{
    kGraphPlaying = 1u << 0,
    kGraphEvaluateNextFrame = 1u << 1,
    kGraphWorkerEvaluable = 1u << 2,
    kGraphTopologyChanged = 1u << 3,
};

enum DirectorTimeUpdateMode : int32_t
{
    kTimeUpdateDSPClock = 0,
    kTimeUpdateGameTime = 1,
    kTimeUpdateUnscaledGameTime = 2,
    kTimeUpdateManual = 3,
};

inline constexpr uint64_t kInitialGraphFrameId = 0xDEADBEEFull;
inline constexpr int32_t kDefaultGraphUpdatePhase = 2;

// Whether the output waits for its graph to finish before it is freed.
bool OutputIsDestroyPending(const PlayableOutput& output);

extern const char kRecursiveEvaluationMessage[];
extern const char kNoOutputsWarning[];

class PlayableGraph
{
public:
    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    // The handle node back to its pool, the resolver released, both arrays freed and both lists
    // emptied (their objects were destroyed before).
    void Cleanup();

    // --- State and queries ---
    void Play();
    void Stop();
    bool IsPlaying() const;
    bool IsPlayingFlagSet() const { return (m_Flags & kGraphPlaying) != 0; }
    bool IsDone() const;
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    void SetTimeUpdateMode(int32_t mode);
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }
    // Stored only while the graph is not playing; phases outside 0..6 are ignored.
    void SetUpdatePhase(int32_t phase);
    MonoObject* GetResolver() const;
    void SetResolver(MonoObject* resolver);
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    int32_t GetOutputCount() const;
    // Null when index is past the end; negative indexes give the first output.
    PlayableOutput* GetOutput(int32_t index) const;
    int32_t GetOutputCountByType(MonoClass* type) const;
    PlayableOutput* GetOutputByType(MonoClass* type, int32_t index) const;
    int32_t GetOutputCountByKind(int32_t kind) const;
    PlayableOutput* GetOutputByKind(int32_t kind, int32_t index) const;
    int32_t GetRootPlayableCount();
    PlayableHandle GetRootPlayable(int32_t index);
    // The null graph handle once destruction was asked for.
    PlayableGraphHandle GetGraphHandle();
    void NotifyPlayables(bool flag);
    void NotifyOutputs(int32_t value);
    uint64_t GetFrameId() const { return m_FrameId; }
    void IncrementFrameId() { ++m_FrameId; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsEvaluating() const { return m_Evaluating != 0; }
    void SetEvaluating(bool evaluating) { m_Evaluating = evaluating ? 1 : 0; }
    bool IsWorkerEvaluable() const { return (m_Flags & kGraphWorkerEvaluable) != 0; }

    // --- Membership ---
    // A plain playable (output kind 3) added to the graph, which stops being worker-evaluable when
    // the playable cannot run on a worker.
    PlayableHandle CreatePlayable();
    void AddPlayable(Playable& playable);
    void SetTopologyChanged() { m_Flags |= kGraphTopologyChanged; }
    void QueuePendingCommand();
    void RequestWorkerSafetyRecompute();
    // True when the worker-thread bit changed.
    bool RecomputeWorkerSafety();
    // Links the output as the newest of the output list.
    void AddOutput(PlayableOutput& output);
    template<class Function>
    void ForEachPlayable(Function&& function) const { m_Playables.ForEach(function); }
    // Every output that is not being destroyed, oldest first.
    template<class Function>
    void ForEachOutput(Function&& function) const;

    // --- Destruction ---
    void DestroyPlayable(const PlayableHandle& handle);
    void DestroySubgraph(const PlayableHandle& handle);
    void DestroyAllPlayables();
    // Frees the playables flagged as destroyed. While the graph is being evaluated or flushed the
    // flush waits for the end of that work, so no playable is freed under a running walk.
    void FlushPendingDestroys();
    // Frees the output at once, or when the graph's running evaluation or flush ends.
    void DestroyOutput(PlayableOutput& output);
    void DestroyAllOutputs();
    size_t GetPendingDestroyCount() const { return m_PendingDestroys.size(); }

    // --- Evaluation ---
    // The prepare pass of every output.
    void EvaluateOutputs(int32_t kind, double deltaTime, uint64_t updateClock, int32_t updateValue, int32_t workerEvaluation);
    // Manual evaluation: the prepare pass, the process pass, the destroy flush.
    void Evaluate(double deltaTime);
    void RequestEvaluateNextFrame();
    void ClearEvaluateNextFrame() { m_Flags &= uint8_t(~kGraphEvaluateNextFrame); }
    void NotifyOutputsOfTopologyChange();

    // Work of the graph that may run scripts (evaluation, flush): objects destroyed meanwhile wait.
    void BeginBusy() { ++m_BusyDepth; }
    void EndBusy();
    bool IsBusy() const { return m_BusyDepth > 0; }

    // Destruction was asked for: the handle is gone and no command but the destroy is queued.
    bool IsDestroyRequested() const { return m_DestroyRequested; }
    // Invalidates every handle of the graph at once.
    void RequestDestroy();
    // Graph commands go through the Director module's stack; none once destruction was asked for.
    void QueueCommand(int32_t kind);

    PlayableListLink<PlayableGraph>& GetListLink() { return m_ListLink; }
    void SetPlayingFlag(bool playing) { m_Flags = playing ? uint8_t(m_Flags | kGraphPlaying) : uint8_t(m_Flags & ~kGraphPlaying); }
    void ClearWorkerEvaluable() { m_Flags &= uint8_t(~kGraphWorkerEvaluable); }

private:
    void RebuildRootCache();
    void DestroyTreeBelow(Playable& playable);
    void DestroyOutputNow(PlayableOutput& output);
    void DestroyPendingOutputs();

    PlayableListLink<PlayableGraph> m_ListLink;
    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kTimeUpdateDSPClock;
    uint64_t m_FrameId = kInitialGraphFrameId;
    int32_t m_UpdatePhase = kDefaultGraphUpdatePhase;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    PlayableIntrusiveList<Playable> m_Playables;
    dynamic_array<PlayableHandle> m_PendingDestroys;
    PlayableIntrusiveList<PlayableOutput> m_Outputs;
    dynamic_array<PlayableHandle> m_RootPlayables;
    uint8_t m_Flags = kGraphWorkerEvaluable | kGraphTopologyChanged;
    ManagedHandle m_Resolver;
    // The recursion guard; a plain byte, since the manager gives each graph to one job.
    uint8_t m_Evaluating = 0;
    int32_t m_BusyDepth = 0;
    bool m_DestroyRequested = false;
    dynamic_array<PlayableOutput*> m_PendingOutputDestroys;
};

template<class Function>
void PlayableGraph::ForEachOutput(Function&& function) const
{
    m_Outputs.ForEach([&function](PlayableOutput& output) {
        if (!OutputIsDestroyPending(output))
            function(output);
    });
}

// A native playable (label "Director") added to the graph, its handle written to out; a playable
// that must stay on the main thread makes the graph do so.
template<class T>
T* AddNewPlayable(PlayableGraph& graph, PlayableHandle* out)
{
    T* playable = NewPlayable<T>();
    graph.AddPlayable(*playable);
    if (!playable->CanEvaluateOnWorkerThread())
        graph.QueuePendingCommand();
    *out = playable->GetHandle();
    return playable;
}
