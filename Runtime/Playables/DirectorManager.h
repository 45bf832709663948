// The Director manager: the one global object of the playables. It owns every graph (the playing
// and the stopped list), the per-phase update lists built from the playing graphs (worker and main
// buckets, process lists), the script method cache, the frame and fixed clocks and the graphs
// asked to evaluate at the next frame; it evaluates graphs at ten points of the player loop and
// applies the graph commands.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Playables/DirectorClock.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Playables/PlayableList.h"
#include "Runtime/Playables/PlayableProcessLists.h"
#include "Runtime/Playables/ScriptMethodCache.h"

#include <cstdint>

class PlayableGraph;
class PlayableOutput;
struct GraphCommandRecord;

enum DirectorPhase : int32_t
{
    kPhaseFixedUpdate = 0,
    kPhaseFixedUpdatePostPhysics = 1,
    kPhaseUpdate = 2,
    kPhaseUpdatePostNavigation = 3,
    kPhaseUpdatePostLegacyAnimation = 4,
    kPhaseLateUpdate = 5,
    kPhasePreRender = 6,
};

inline constexpr int kMaxCommandPasses = 10;
inline constexpr int kPrefilledPlayableNodes = 128;

struct DirectorBucketEntry
{
    DirectorClock clock;
    PlayableGraph* graph;
};

class DirectorManager
{
public:
    // Both clocks new, the player-loop slots, engine-event callbacks and pause hook registered, the
    // playable node pool filled with 128 nodes.
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // A new graph, the newest of the stopped list.
    PlayableGraphHandle CreateGraph();
    PlayableGraph* CreateGraphObject();
    // The scripting API's Destroy: the resolver released, every handle invalid at once, the
    // destroy command queued.
    void DestroyGraph(const PlayableGraphHandle& handle);
    // Nothing for an invalid handle; safe from any thread.
    void QueueCommand(const PlayableGraphHandle& handle, int32_t kind);
    void AddNextFrameGraph(const PlayableGraphHandle& handle);
    void ProcessCommandsIfIdle();
    void ProcessCommands();
    void RebuildUpdateLists();
    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused; }
    bool IsProcessingCommands() const { return m_ProcessingCommands; }
    ScriptMethodCache& GetMethodCache() { return m_MethodCache; }

    // --- The player-loop callbacks ---
    void FrameStart();
    void FixedFrameStart();
    // Phase 0..6 with its guard, commands, evaluation and process functions (and phase 5's flush).
    void UpdatePhase(int32_t phase);
    void EvaluateRequestedGraphs();
    // The phase's worker bucket as one job batch (waited for), then its main bucket.
    void EvaluatePhase(int32_t phase);
    void ClearMethodCacheCallback();
    void ResetClocksCallback();

    // Lists of process entries alive at once; a destroyed output is forgotten in all of them.
    void RegisterProcessLists(PlayableProcessLists* lists);
    void UnregisterProcessLists(PlayableProcessLists* lists);
    void ForgetOutput(const PlayableOutput* output);

    const DirectorClock& GetFrameClock() const { return m_FrameClock; }
    const DirectorClock& GetFixedClock() const { return m_FixedClock; }
    DirectorClock& GetFrameClockForTests() { return m_FrameClock; }
    const dynamic_array<DirectorBucketEntry>& GetWorkerBucket(int32_t phase) const { return m_WorkerBuckets[phase]; }
    const dynamic_array<DirectorBucketEntry>& GetMainBucket(int32_t phase) const { return m_MainBuckets[phase]; }
    const PlayableProcessLists& GetProcessLists() const { return m_ProcessLists; }
    size_t GetPlayingGraphCount() const { return m_PlayingGraphs.Count(); }
    size_t GetStoppedGraphCount() const { return m_StoppedGraphs.Count(); }
    size_t GetNextFrameGraphCount() const { return m_NextFrameGraphs.size(); }
    template<class Function>
    void ForEachPlayingGraph(Function&& function) const { m_PlayingGraphs.ForEach(function); }

private:
    // Applies one command; true when it changed the update lists.
    bool ApplyCommand(PlayableGraph& graph, int32_t kind);
    void EvaluateGraph(PlayableGraph& graph, const DirectorClock& clock, int32_t workerEvaluation);
    static void EvaluateWorkerEntry(void* userData, unsigned index);
    void Register();
    void Unregister();

    DirectorClock m_FrameClock;
    DirectorClock m_FixedClock;
    dynamic_array<DirectorBucketEntry> m_WorkerBuckets[kDirectorPhaseCount];
    dynamic_array<DirectorBucketEntry> m_MainBuckets[kDirectorPhaseCount];
    PlayableProcessLists m_ProcessLists;
    ScriptMethodCache m_MethodCache;
    PlayableIntrusiveList<PlayableGraph> m_PlayingGraphs;
    PlayableIntrusiveList<PlayableGraph> m_StoppedGraphs;
    dynamic_array<PlayableGraphHandle> m_NextFrameGraphs;
    struct DeferredCommand
    {
        PlayableGraph* graph;
        int32_t kind;
    };
    // Commands of a graph that was busy when they came up, applied first at the next processing.
    dynamic_array<DeferredCommand> m_DeferredCommands;
    bool m_Paused = false;
    bool m_ProcessingCommands = false;
    // While a phase evaluates or runs its process functions the lists must not be rebuilt.
    bool m_InPhase = false;
    PlayableProcessLists* m_ActiveProcessLists = nullptr;
};
