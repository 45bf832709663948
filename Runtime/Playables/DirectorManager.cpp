// The Director manager: its registration, the frame update of the player loop, graph commands and
// the update lists.
#include "Runtime/Playables/DirectorManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableConnectionPool.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Settings/CallbackLists.h"

#include <new>

namespace
{
// The player-loop slots call through the module's pointer, so a slot left behind by a manager
// that is gone does nothing.
template<int32_t Phase>
void PhaseSlot()
{
    // A slot function takes no arguments, so the phase is baked in as a template parameter and
    // each phase gets its own function address, which Unregister can compare against.
    if (DirectorManager* manager = GetDirectorManager())
        manager->UpdatePhase(Phase);
}

void FrameStartSlot()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->FrameStart();
}

void FixedFrameStartSlot()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->FixedFrameStart();
}

void EvaluateRequestedGraphsSlot()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->EvaluateRequestedGraphs();
}

void ClearMethodCacheEvent()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->ClearMethodCacheCallback();
}

void ResetClocksEvent()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->ResetClocksCallback();
}

void PlayerPauseChanged(bool paused)
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->SetPaused(paused);
}

// The cached classes and methods die with the scripting domain: the cache is emptied before it
// unloads or reloads.
void BeforeAssemblyUnload()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->GetMethodCache().ClearMethodCache();
}

struct SlotFunction
{
    int position;
    PlayerLoopFunction function;
};

// Register and Unregister both walk this table, so a slot added here is installed and removed
// without further changes.
const SlotFunction kDirectorSlots[] = {
    {kPlayerLoopDirectorPrepare, FrameStartSlot},
    {kPlayerLoopDirectorFixedUpdate, FixedFrameStartSlot},
    {kPlayerLoopDirectorFixedPhase0, PhaseSlot<kPhaseFixedUpdate>},
    {kPlayerLoopDirectorFixedPhase1, PhaseSlot<kPhaseFixedUpdatePostPhysics>},
    {kPlayerLoopDirectorPhase2, PhaseSlot<kPhaseUpdate>},
    {kPlayerLoopDirectorPhase3, PhaseSlot<kPhaseUpdatePostNavigation>},
    {kPlayerLoopDirectorPhase4, PhaseSlot<kPhaseUpdatePostLegacyAnimation>},
    {kPlayerLoopDirectorGraphProcessing, EvaluateRequestedGraphsSlot},
    {kPlayerLoopDirectorPhase5, PhaseSlot<kPhaseLateUpdate>},
    {kPlayerLoopDirectorPhase6, PhaseSlot<kPhasePreRender>},
};

// Keeps a repeated Register from adding the same callback twice.
template<typename List, typename Function>
void RegisterOnce(List& list, Function function)
{
    if (!list.IsRegistered(function))
        list.Register(function);
}

// Shared by the jobs of one EvaluatePhase call. It lives on that call's stack, so the call has to
// outlast the jobs.
struct WorkerBatch
{
    DirectorManager* manager;
    dynamic_array<DirectorBucketEntry>* bucket;
};
}

DirectorManager::DirectorManager()
    : m_NextFrameGraphs(kMemDynamicArray), m_DeferredCommands(kMemDynamicArray)
{
    Register();
}

DirectorManager::~DirectorManager()
{
    // Slots and callbacks are detached before the pools are emptied, so the player loop no longer
    // enters the manager while its nodes are being freed.
    Unregister();
    GetPlayableConnectionPool().FreeAll();
    GetPlayableNodePool().FreeAll();
    GetGraphNodePool().FreeAll();
    GetOutputNodePool().FreeAll();
    // Records still queued belong to graphs of this manager.
    GraphCommandRecord* record = TakeGraphCommands();
    while (record != nullptr)
    {
        // The link is read before the record that holds it is freed.
        GraphCommandRecord* next = record->Next();
        FreeGraphCommand(record);
        record = next;
    }
}

void DirectorManager::Register()
{
    for (const SlotFunction& slot : kDirectorSlots)
        PlayerLoopSlot(slot.position) = slot.function;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    RegisterOnce(events.engineCleanupFirst, ClearMethodCacheEvent);
    RegisterOnce(events.engineCleanupThird, ClearMethodCacheEvent);
    RegisterOnce(events.neverRaised36, ClearMethodCacheEvent);
    RegisterOnce(events.neverRaised34, ResetClocksEvent);
    RegisterAssemblyReloadCallbacks(nullptr, BeforeAssemblyUnload);
    SetDirectorPauseProvider(PlayerPauseChanged);
    // Handles taken early in a frame rarely allocate a node.
    PlayableHandleNode* nodes[kPrefilledPlayableNodes];
    for (PlayableHandleNode*& node : nodes)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableHandleNode), 16);
        node = new (memory) PlayableHandleNode{LockFreeNode{nullptr}, kNewHandleNodeVersion, nullptr};
    }
    // The nodes go to the pool without an owner; from then on the pool holds them until the
    // destructor calls FreeAll.
    for (PlayableHandleNode* node : nodes)
        GetPlayableNodePool().Release(node);
    m_NextFrameGraphs.reserve(10);
}

void DirectorManager::Unregister()
{
    // A slot is emptied only while it still holds the function from the table; one that has since
    // been given another function keeps it.
    for (const SlotFunction& slot : kDirectorSlots)
        if (PlayerLoopSlot(slot.position) == slot.function)
            PlayerLoopSlot(slot.position) = nullptr;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.engineCleanupFirst.Unregister(ClearMethodCacheEvent);
    events.engineCleanupThird.Unregister(ClearMethodCacheEvent);
    events.neverRaised36.Unregister(ClearMethodCacheEvent);
    events.neverRaised34.Unregister(ResetClocksEvent);
    SetDirectorPauseProvider(nullptr);
}

// --- Graphs ---

PlayableGraph* DirectorManager::CreateGraphObject()
{
    PlayableGraph* graph = KAVRI_NEW(PlayableGraph, kMemDirector)();
    // A new graph starts out stopped. The list link is part of the graph itself, so joining a list
    // allocates nothing, and the graph must be unlinked before its memory goes.
    if (graph != nullptr)
        m_StoppedGraphs.PushBack(graph->GetListLink(), graph);
    return graph;
}

PlayableGraphHandle DirectorManager::CreateGraph()
{
    PlayableGraph* graph = CreateGraphObject();
    return graph != nullptr ? graph->GetGraphHandle() : PlayableGraphHandle::Null();
}

// Destruction is split in two: the graph is marked here, and ApplyCommand frees it when the queued
// command is processed. Until then the graph object still exists, and EvaluatePhase skips
// main-thread graphs whose destroy was requested.
void DirectorManager::DestroyGraph(const PlayableGraphHandle& handle)
{
    PlayableGraph* graph = handle.ResolveOrNull();
    if (graph == nullptr)
        return;
    graph->SetResolver(nullptr);
    graph->RequestDestroy();
    graph->QueueCommand(kGraphCommandDestroy);
}

void DirectorManager::QueueCommand(const PlayableGraphHandle& handle, int32_t kind)
{
    if (PlayableGraph* graph = handle.ResolveOrNull())
        graph->QueueCommand(kind);
}

// Stores the handle rather than the graph, because the graph may be destroyed before
// EvaluateRequestedGraphs resolves it.
void DirectorManager::AddNextFrameGraph(const PlayableGraphHandle& handle)
{
    if (handle.IsValid())
        m_NextFrameGraphs.push_back(handle);
}

void DirectorManager::SetPaused(bool paused)
{
    m_Paused = paused;
    // Stopped graphs are not told about the pause.
    m_PlayingGraphs.ForEach([paused](PlayableGraph& graph) { graph.NotifyPlayables(paused); });
    // Time spent paused must not show up as a jump. After the reset the next DSP update adopts the
    // audio clock anew instead of catching up with it.
    if (!paused)
    {
        ResetClock(m_FrameClock);
        ResetClock(m_FixedClock);
    }
}

// --- Commands ---

void DirectorManager::EvaluateGraph(PlayableGraph& graph, const DirectorClock& clock, int32_t workerEvaluation)
{
    // These defaults serve a mode without a case of its own: it evaluates with a delta of 0. The
    // DSP mode is the one that also switches to the DSP sample position; the others report the
    // position driven by real time.
    double delta = 0.0;
    uint64_t updateClock = clock.realSamplePosition;
    switch (graph.GetTimeUpdateMode())
    {
        case kTimeUpdateDSPClock:
            delta = clock.dspDeltaTime;
            updateClock = clock.dspSamplePosition;
            break;
        case kTimeUpdateGameTime:
            delta = clock.deltaTime;
            break;
        case kTimeUpdateUnscaledGameTime:
            delta = clock.realDeltaTime;
            break;
        default:
            break;
    }
    graph.EvaluateOutputs(kEvaluationUpdate, delta, updateClock, int32_t(clock.sampleRate), workerEvaluation);
}

// Returns whether the update lists have to be rebuilt. After a destroy command the graph reference
// is dead, so callers must not touch it again.
bool DirectorManager::ApplyCommand(PlayableGraph& graph, int32_t kind)
{
    graph.IncrementFrameId();
    const uint64_t updateClock = graph.GetTimeUpdateMode() == kTimeUpdateDSPClock ? m_FrameClock.dspSamplePosition : m_FrameClock.realSamplePosition;
    const int32_t updateValue = int32_t(m_FrameClock.sampleRate);
    switch (kind)
    {
        case kGraphCommandPlay:
            // The graph is in neither list while its start evaluation runs, and joins the playing
            // list afterwards. Playing a graph that already plays moves it to the end, and so to
            // the end of its bucket at the next rebuild.
            graph.GetListLink().Unlink();
            graph.EvaluateOutputs(kEvaluationGraphStart, 0.0, updateClock, updateValue, 0);
            m_PlayingGraphs.PushBack(graph.GetListLink(), &graph);
            return true;
        case kGraphCommandStop:
            graph.GetListLink().Unlink();
            graph.EvaluateOutputs(kEvaluationGraphStop, 0.0, updateClock, updateValue, 0);
            m_StoppedGraphs.PushBack(graph.GetListLink(), &graph);
            return true;
        case kGraphCommandDestroy:
        {
            // The order matters: outputs get their destroy evaluation while the playables still
            // exist, then the playables go, then the graph's own state, and last its memory.
            graph.GetListLink().Unlink();
            graph.EvaluateOutputs(kEvaluationGraphDestroy, 0.0, updateClock, updateValue, 0);
            graph.DestroyAllPlayables();
            graph.Cleanup();
            PlayableGraph* memory = &graph;
            KAVRI_DELETE(memory, kMemDirector);
            return true;
        }
        case kGraphCommandRecomputeWorkerSafety:
            return graph.RecomputeWorkerSafety();
        case kGraphCommandLeaveWorkers:
            graph.ClearWorkerEvaluable();
            return true;
        default:
            return false;
    }
}

// Commands can free graphs and rebuild the buckets that EvaluatePhase is walking, so they wait
// while a phase runs.
void DirectorManager::ProcessCommandsIfIdle()
{
    if (!m_ProcessingCommands && !m_InPhase)
        ProcessCommands();
}

void DirectorManager::ProcessCommands()
{
    // A command's evaluation can lead back here. The nested call returns at once, and what it
    // wanted processed is picked up by a later pass of the outer call.
    if (m_ProcessingCommands)
        return;
    m_ProcessingCommands = true;
    bool changed = false;
    dynamic_array<DeferredCommand> commands(kMemTempAlloc);
    // Commands that waited for a busy graph are older than anything on the stack.
    commands.assign(m_DeferredCommands.begin(), m_DeferredCommands.end());
    m_DeferredCommands.clear();
    // Applying commands can queue more of them, hence several passes; the limit keeps graphs that
    // queue a command in every pass from holding the loop forever.
    for (int pass = 0; pass < kMaxCommandPasses; ++pass)
    {
        // Popped newest first, applied in the order they were queued. Commands queued during the
        // last pass stay on the stack for the next processing.
        dynamic_array<DeferredCommand> popped(kMemTempAlloc);
        GraphCommandRecord* record = TakeGraphCommands();
        while (record != nullptr)
        {
            GraphCommandRecord* next = record->Next();
            popped.push_back(DeferredCommand{record->graph, record->kind});
            FreeGraphCommand(record);
            record = next;
        }
        // Walking backwards restores the queue order: Play then Stop is popped as Stop, Play and
        // appended as Play, Stop.
        for (size_t i = popped.size(); i > 0; --i)
            commands.push_back(popped[i - 1]);
        if (commands.empty())
            break;
        for (const DeferredCommand& command : commands)
        {
            // A graph that is being evaluated or flushed is changed when that work has ended.
            if (command.graph->IsBusy())
            {
                m_DeferredCommands.push_back(command);
                continue;
            }
            // ApplyCommand stands on the left of the || because on the right it would be skipped
            // once changed is true.
            changed = ApplyCommand(*command.graph, command.kind) || changed;
        }
        commands.clear();
    }
    // One rebuild covers all passes. It has to happen before the next phase, since the buckets
    // hold plain pointers and a graph destroyed above may still be listed in them.
    if (changed)
        RebuildUpdateLists();
    m_ProcessingCommands = false;
}

void DirectorManager::RebuildUpdateLists()
{
    for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        m_WorkerBuckets[phase].clear();
        m_MainBuckets[phase].clear();
    }
    m_ProcessLists.Clear();
    // Each playing graph lands in exactly one bucket, in the order of the playing list. The phase
    // indexes the arrays directly, so it must lie below kDirectorPhaseCount.
    m_PlayingGraphs.ForEach([this](PlayableGraph& graph) {
        const int32_t phase = graph.GetUpdatePhase();
        // The clock is a blank here; EvaluatePhase fills it in for worker entries before they are
        // used.
        DirectorBucketEntry entry{DirectorClock{}, &graph};
        (graph.IsWorkerEvaluable() ? m_WorkerBuckets[phase] : m_MainBuckets[phase]).push_back(entry);
        graph.ForEachOutput([this](PlayableOutput& output) { output.RegisterProcessFunctions(m_ProcessLists); });
    });
}

// --- The frame update ---

void DirectorManager::FrameStart()
{
    GetPlayableConnectionPool().RefillIfRequested();
    const TimeManager* time = GetTimeManagerIfPresent();
    // Without a time manager the frame still runs, with deltas of 0 and a time scale of 1.
    const float delta = time != nullptr ? time->GetDynamicClock().deltaTime : 0.0f;
    const float realDelta = time != nullptr ? time->GetDynamicClock().unscaledDeltaTime : 0.0f;
    const float timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
    UpdateClock(m_FrameClock, delta, realDelta, timeScale, true);
    // Covers the phases that run on the frame clock; FixedFrameStart does the same for the two
    // fixed ones. The ids are raised before any of those phases evaluates.
    for (int32_t phase = kPhaseUpdate; phase <= kPhasePreRender; ++phase)
    {
        for (DirectorBucketEntry& entry : m_WorkerBuckets[phase])
            entry.graph->IncrementFrameId();
        for (DirectorBucketEntry& entry : m_MainBuckets[phase])
            entry.graph->IncrementFrameId();
    }
}

void DirectorManager::FixedFrameStart()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    const float delta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    const float realDelta = time != nullptr ? time->GetDynamicClock().unscaledDeltaTime : 0.0f;
    const float timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
    // Passing false leaves the DSP fields of the fixed clock untouched, so the audio module is not
    // consulted in fixed steps.
    UpdateClock(m_FixedClock, delta, realDelta, timeScale, false);
    for (int32_t phase = kPhaseFixedUpdate; phase <= kPhaseFixedUpdatePostPhysics; ++phase)
    {
        for (DirectorBucketEntry& entry : m_WorkerBuckets[phase])
            entry.graph->IncrementFrameId();
        for (DirectorBucketEntry& entry : m_MainBuckets[phase])
            entry.graph->IncrementFrameId();
    }
}

// Job body: the index picks the bucket entry. It reads the entry's own copy of the clock, and the
// final 1 marks the evaluation as running for a worker.
void DirectorManager::EvaluateWorkerEntry(void* userData, unsigned index)
{
    WorkerBatch& batch = *static_cast<WorkerBatch*>(userData);
    DirectorBucketEntry& entry = (*batch.bucket)[index];
    batch.manager->EvaluateGraph(*entry.graph, entry.clock, 1);
}

void DirectorManager::EvaluatePhase(int32_t phase)
{
    // Relies on the fixed phases being numbered before all others.
    const DirectorClock& clock = phase <= kPhaseFixedUpdatePostPhysics ? m_FixedClock : m_FrameClock;
    dynamic_array<DirectorBucketEntry>& workers = m_WorkerBuckets[phase];
    if (!workers.empty())
    {
        for (DirectorBucketEntry& entry : workers)
            entry.clock = clock;
        WorkerBatch batch{this, &workers};
        if (GetJobQueue() != nullptr)
        {
            JobFence fence;
            ClearJobFence(fence);
            ScheduleJobBatch(fence, EvaluateWorkerEntry, &batch, int(workers.size()), nullptr);
            // The wait keeps the batch on this stack valid for the jobs, and it means all worker
            // graphs are finished before the first main-thread graph evaluates.
            WaitForJobFence(fence);
        }
        else
        {
            // Without a job system the same jobs run here, one after another.
            for (unsigned i = 0; i < unsigned(workers.size()); ++i)
                EvaluateWorkerEntry(&batch, i);
        }
    }
    // Bucket size and entry are looked up anew at each step, so no iterator into the bucket is
    // held while a graph evaluates.
    for (size_t i = 0; i < m_MainBuckets[phase].size(); ++i)
    {
        PlayableGraph& graph = *m_MainBuckets[phase][i].graph;
        if (!graph.IsDestroyRequested())
            EvaluateGraph(graph, clock, 0);
    }
    // Outputs hear of topology changes on the calling thread, after both groups have evaluated.
    for (DirectorBucketEntry& entry : workers)
        entry.graph->NotifyOutputsOfTopologyChange();
    for (DirectorBucketEntry& entry : m_MainBuckets[phase])
        entry.graph->NotifyOutputsOfTopologyChange();
}

void DirectorManager::UpdatePhase(int32_t phase)
{
    bool guard;
    // Phases up to late update need the player to be playing this frame. The pre-render phase
    // instead needs an updating world and a usable graphics device.
    if (phase <= kPhaseLateUpdate)
        guard = IsPlayingThisFrame();
    else
    {
        GfxDevice* device = GetCurrentOrMainGfxDevice();
        guard = IsWorldUpdating() && device != nullptr && device->IsValidState();
    }
    if (guard)
    {
        // Pending commands go first so that graphs just started or stopped are reflected in this
        // phase's buckets. Process functions run after every graph of the phase has evaluated,
        // still under m_InPhase, so commands they queue wait.
        ProcessCommandsIfIdle();
        m_InPhase = true;
        EvaluatePhase(phase);
        m_ProcessLists.Run(phase);
        m_InPhase = false;
    }
    // Stands outside the guard: destroys and commands are worked off once per late update even
    // when the phase itself was skipped.
    if (phase == kPhaseLateUpdate)
    {
        m_PlayingGraphs.ForEach([](PlayableGraph& graph) { graph.FlushPendingDestroys(); });
        ProcessCommandsIfIdle();
    }
}

void DirectorManager::EvaluateRequestedGraphs()
{
    // Handles appended during the walk are visited too.
    for (size_t i = 0; i < m_NextFrameGraphs.size(); ++i)
    {
        PlayableGraph* graph = m_NextFrameGraphs[i].ResolveOrNull();
        // The handle may have died since it was added, or the flag may have been cleared; both are
        // passed over. The evaluation uses a delta of 0, so it does not advance time.
        if (graph != nullptr && (graph->GetFlags() & kGraphEvaluateNextFrame) != 0)
            graph->Evaluate(0.0);
    }
    // A request counts for one walk; a graph that wants another has to be added again.
    m_NextFrameGraphs.clear();
    ProcessCommandsIfIdle();
}

void DirectorManager::ClearMethodCacheCallback()
{
    // Commands run first so that anything they put into the cache is cleared along with the rest.
    ProcessCommandsIfIdle();
    m_MethodCache.ClearMethodCache();
}

void DirectorManager::ResetClocksCallback()
{
    ResetClock(m_FrameClock);
    ResetClock(m_FixedClock);
}

// --- Process lists ---

void DirectorManager::RegisterProcessLists(PlayableProcessLists* lists)
{
    // Pushes onto a linked list threaded through the objects themselves. The caller keeps
    // ownership and must unregister before the object dies, and must not register it twice, as it
    // would then link to itself.
    lists->m_NextActive = m_ActiveProcessLists;
    m_ActiveProcessLists = lists;
}

void DirectorManager::UnregisterProcessLists(PlayableProcessLists* lists)
{
    // Walking the address of each link lets the head and later entries be removed the same way.
    // Lists that were not registered are left alone.
    for (PlayableProcessLists** link = &m_ActiveProcessLists; *link != nullptr; link = &(*link)->m_NextActive)
    {
        if (*link == lists)
        {
            *link = lists->m_NextActive;
            lists->m_NextActive = nullptr;
            return;
        }
    }
}

// Lists registered by others can refer to the output as well as the manager's own, so each of them
// has to drop it.
void DirectorManager::ForgetOutput(const PlayableOutput* output)
{
    m_ProcessLists.Forget(output);
    for (PlayableProcessLists* lists = m_ActiveProcessLists; lists != nullptr; lists = lists->m_NextActive)
        lists->Forget(output);
}
