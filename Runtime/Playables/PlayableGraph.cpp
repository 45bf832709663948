// PlayableGraph: lists, evaluation, deferred destruction and the queries of the scripting API.
#include "Runtime/Playables/PlayableGraph.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Playables/PlayableProcessLists.h"
#include "Runtime/Playables/PlayableTraversal.h"

// Keeps a graph's playables and outputs in linked lists, evaluates them, and delays freeing them
// until no walk can hold them. EvaluateOutputs prepares every output's tree; Evaluate does that
// and then runs the outputs' process functions phase by phase. Destroying a playable disconnects,
// flags and queues it, and FlushPendingDestroys frees it later. m_BusyDepth joins the two sides:
// while it is above zero, flushes return at once and destroyed outputs wait for EndBusy. Play,
// stop and worker changes set flags here and queue commands for the director.
const char kRecursiveEvaluationMessage[] = "A PlayableGraph is being directly or indirectly evaluated recursively.";
const char kNoOutputsWarning[] = "PlayableGraph being evaluated with no outputs. Playables will not be updated";

bool OutputIsDestroyPending(const PlayableOutput& output)
{
    return output.IsDestroyPending();
}

PlayableGraph::PlayableGraph()
    : m_PendingDestroys(kMemDirector), m_RootPlayables(kMemDirector), m_PendingOutputDestroys(kMemDirector)
{
}

PlayableGraph::~PlayableGraph()
{
    m_Resolver.Release();
}

void PlayableGraph::Cleanup()
{
    GetGraphNodePool().Release(m_HandleNode);
    // The node belongs to the pool again after the release, so a pointer kept here would let
    // RequestDestroy change the version of a node someone else may have taken.
    m_HandleNode = nullptr;
    m_Resolver.Release();
    m_PendingDestroys.clear_dealloc();
    m_RootPlayables.clear_dealloc();
    m_PendingOutputDestroys.clear_dealloc();
    m_Playables.Clear();
    m_Outputs.Clear();
}

// --- State and queries ---

void PlayableGraph::QueueCommand(int32_t kind)
{
    // Once destruction has been requested only the destroy command may still be queued; a later
    // play or stop is dropped silently.
    if (m_DestroyRequested && kind != kGraphCommandDestroy)
        return;
    PushGraphCommand(this, kind);
}

// Handles carry the version their node had when they were made, so raising it makes those already
// handed out stale, and GetGraphHandle gives null from now on. The destroy command itself is not
// queued here.
void PlayableGraph::RequestDestroy()
{
    m_DestroyRequested = true;
    if (m_HandleNode != nullptr)
    {
        ++m_HandleNode->version;
        m_HandleNode->target = nullptr;
    }
}

void PlayableGraph::Play()
{
    if ((m_Flags & kGraphPlaying) != 0)
        return;
    // Settled before the play command is queued. The loop can only withdraw the worker flag, not
    // grant it, and one playable that must stay on the main thread is enough to do so;
    // RecomputeWorkerSafety is what can set the flag again.
    if ((m_Flags & kGraphWorkerEvaluable) != 0)
    {
        for (Playable* playable = m_Playables.First(); playable != nullptr; playable = m_Playables.Next(playable->GetListLink()))
        {
            if (!playable->CanEvaluateOnWorkerThread())
            {
                m_Flags &= uint8_t(~kGraphWorkerEvaluable);
                break;
            }
        }
    }
    // A manual graph gets the playing bit but no command, since it is not on the automatic update
    // lists.
    if (m_TimeUpdateMode != kTimeUpdateManual)
        QueueCommand(kGraphCommandPlay);
    m_Flags |= kGraphPlaying;
}

void PlayableGraph::Stop()
{
    if ((m_Flags & kGraphPlaying) == 0)
        return;
    QueueCommand(kGraphCommandStop);
    m_Flags &= uint8_t(~kGraphPlaying);
}

// The flag alone is not the answer: a paused director makes a playing graph report false while its
// flag stays set. Without a director the flag decides.
bool PlayableGraph::IsPlaying() const
{
    const DirectorManager* manager = GetDirectorManager();
    return (m_Flags & kGraphPlaying) != 0 && (manager == nullptr || !manager->IsPaused());
}

// A graph without outputs is not done. After the first unfinished output the remaining ones are
// not asked any more.
bool PlayableGraph::IsDone() const
{
    bool any = false;
    bool done = true;
    ForEachOutput([&](PlayableOutput& output) {
        any = true;
        if (done && !output.IsSourceDone())
            done = false;
    });
    return any && done;
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    // Manual graphs leave the automatic update lists; the playing bit stays as it is.
    if (mode == kTimeUpdateManual)
        QueueCommand(kGraphCommandStop);
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetUpdatePhase(int32_t phase)
{
    // Phases outside 0 to kDirectorPhaseCount - 1 are ignored, as is any change while the graph
    // plays; the caller gets no report in either case.
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    if ((m_Flags & kGraphPlaying) == 0 && phase != m_UpdatePhase)
        m_UpdatePhase = phase;
}

MonoObject* PlayableGraph::GetResolver() const
{
    return static_cast<MonoObject*>(m_Resolver.GetTarget());
}

// The former handle is released before a new one is acquired, so the graph holds at most one. The
// strong handle keeps the resolver from being collected; passing null leaves none.
void PlayableGraph::SetResolver(MonoObject* resolver)
{
    m_Resolver.Release();
    if (resolver != nullptr)
        m_Resolver.AcquireStrong(resolver);
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    ForEachOutput([&count](PlayableOutput&) { ++count; });
    return count;
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    PlayableOutput* found = nullptr;
    int32_t position = 0;
    ForEachOutput([&](PlayableOutput& output) {
        // The first output at or after the index is taken, so 0 and negative indices give the
        // first output, and an index past the end gives null. The walk runs to the end regardless,
        // and the null test keeps the first match.
        if (found == nullptr && position >= index)
            found = &output;
        ++position;
    });
    return found;
}

int32_t PlayableGraph::GetOutputCountByType(MonoClass* type) const
{
    int32_t count = 0;
    ForEachOutput([&](PlayableOutput& output) {
        // Classes are compared by pointer, so an output of a derived class is not counted for its
        // base.
        if (output.GetManagedClass() == type)
            ++count;
    });
    return count;
}

// The index counts matching outputs only. With outputs of classes A, B, A, index 1 of A gives the
// third output, because B does not advance the position. A negative or too large index gives null.
PlayableOutput* PlayableGraph::GetOutputByType(MonoClass* type, int32_t index) const
{
    PlayableOutput* found = nullptr;
    int32_t position = 0;
    ForEachOutput([&](PlayableOutput& output) {
        if (found != nullptr || output.GetManagedClass() != type)
            return;
        if (position == index)
            found = &output;
        ++position;
    });
    return found;
}

int32_t PlayableGraph::GetOutputCountByKind(int32_t kind) const
{
    int32_t count = 0;
    ForEachOutput([&](PlayableOutput& output) {
        if (output.GetOutputKind() == kind)
            ++count;
    });
    return count;
}

PlayableOutput* PlayableGraph::GetOutputByKind(int32_t kind, int32_t index) const
{
    PlayableOutput* found = nullptr;
    int32_t position = 0;
    ForEachOutput([&](PlayableOutput& output) {
        // Outputs of other kinds return before the position advances, so the index runs over this
        // kind alone, matching GetOutputCountByKind.
        if (found != nullptr || output.GetOutputKind() != kind)
            return;
        if (position == index)
            found = &output;
        ++position;
    });
    return found;
}

// A root is a playable that is not destroyed and has no output slot with a consumer; one without
// any outputs qualifies too. The returns inside the lambda only move on to the next playable.
void PlayableGraph::RebuildRootCache()
{
    m_RootPlayables.clear();
    m_Playables.ForEach([this](Playable& playable) {
        if (playable.IsDestroyed())
            return;
        for (int32_t i = 0; i < playable.GetOutputCount(); ++i)
            if (playable.GetOutput(i).consumer.IsSet())
                return;
        // Handles are cached instead of pointers, so an entry whose playable has been freed no
        // longer resolves, where a pointer would dangle.
        m_RootPlayables.push_back(playable.GetHandle());
    });
    m_Flags &= uint8_t(~kGraphTopologyChanged);
}

int32_t PlayableGraph::GetRootPlayableCount()
{
    // The cache is rebuilt on demand: changes only set the flag, and the first query afterwards
    // pays for the walk.
    if ((m_Flags & kGraphTopologyChanged) != 0)
        RebuildRootCache();
    return int32_t(m_RootPlayables.size());
}

PlayableHandle PlayableGraph::GetRootPlayable(int32_t index)
{
    if ((m_Flags & kGraphTopologyChanged) != 0)
        RebuildRootCache();
    if (index < 0 || size_t(index) >= m_RootPlayables.size())
        return PlayableHandle::Null();
    return m_RootPlayables[size_t(index)];
}

PlayableGraphHandle PlayableGraph::GetGraphHandle()
{
    // Without this test a call after RequestDestroy could hand out a handle with the new version,
    // to a graph that is about to go.
    if (m_DestroyRequested)
        return PlayableGraphHandle::Null();
    PlayableHandleNode* node = TakeHandleNode(GetGraphNodePool(), m_HandleNode, this);
    return PlayableGraphHandle{node, node->version};
}

void PlayableGraph::NotifyPlayables(bool flag)
{
    m_Playables.ForEach([flag](Playable& playable) { playable.OnNotify(flag); });
}

void PlayableGraph::NotifyOutputs(int32_t value)
{
    ForEachOutput([value](PlayableOutput& output) { output.OnNotify(value); });
}

// --- Membership ---

PlayableHandle PlayableGraph::CreatePlayable()
{
    Playable* playable = NewPlayable<Playable>(int32_t(kPlayableOutputScript));
    AddPlayable(*playable);
    // A single playable that must stay on the main thread takes the whole graph off the workers.
    if (!playable->CanEvaluateOnWorkerThread())
        QueuePendingCommand();
    return playable->GetHandle();
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.PushBack(playable.GetListLink(), &playable);
    ++m_PlayableCount;
    // A playable that has just been added may be a root, so the cached list is out of date.
    // AddOutput needs no such flag, because roots depend on playables alone.
    m_Flags |= kGraphTopologyChanged;
    playable.SetGraph(this);
}

void PlayableGraph::AddOutput(PlayableOutput& output)
{
    m_Outputs.PushBack(output.GetListLink(), &output);
}

void PlayableGraph::QueuePendingCommand()
{
    // Tested before the flag is cleared, so the command is queued once: a second call finds the
    // flag gone and does nothing. A graph that is not playing just loses the flag.
    if ((m_Flags & (kGraphWorkerEvaluable | kGraphPlaying)) == (kGraphWorkerEvaluable | kGraphPlaying))
        QueueCommand(kGraphCommandLeaveWorkers);
    m_Flags &= uint8_t(~kGraphWorkerEvaluable);
}

void PlayableGraph::RequestWorkerSafetyRecompute()
{
    if ((m_Flags & kGraphPlaying) != 0)
        QueueCommand(kGraphCommandRecomputeWorkerSafety);
}

// Returns whether the flag changed, so a caller can act on a transition only. A graph without
// playables counts as able to run on a worker.
bool PlayableGraph::RecomputeWorkerSafety()
{
    const uint8_t before = m_Flags & kGraphWorkerEvaluable;
    bool safe = true;
    // The call stands left of the && so that every playable is asked, even after one has already
    // said no.
    m_Playables.ForEach([&safe](Playable& playable) { safe = playable.CanEvaluateOnWorkerThread() && safe; });
    m_Flags = safe ? uint8_t(m_Flags | kGraphWorkerEvaluable) : uint8_t(m_Flags & ~kGraphWorkerEvaluable);
    return (m_Flags & kGraphWorkerEvaluable) != before;
}

// --- Destruction ---

namespace
{
// Both directions are cut at once, so no neighbour points at the playable while it waits in the
// queue or after it is freed. The flag is what makes later destroy calls skip it.
void DisconnectAndFlag(Playable& playable)
{
    PlayableConnections::DisconnectAllInputs(playable);
    PlayableConnections::DisconnectFromConsumers(playable);
    playable.MarkDestroyed();
}
}

void PlayableGraph::DestroyPlayable(const PlayableHandle& handle)
{
    Playable* playable = handle.ResolveOrNull();
    // A playable already waiting for the flush is destroyed once.
    if (playable == nullptr || playable->IsDestroyed())
        return;
    DisconnectAndFlag(*playable);
    // The handle may name a playable of another graph. It has to go into its owner's queue,
    // because the flush that frees it also lowers that graph's playable count.
    PlayableGraph* owner = playable->GetGraph() != nullptr ? playable->GetGraph() : this;
    owner->m_PendingDestroys.push_back(handle);
    owner->m_Flags |= kGraphTopologyChanged;
}

// Sources are destroyed before the playable they feed: for a chain c -> b -> a, called on a, the
// queue becomes c, b, a. Destroying a source empties the input it fed but leaves the slot in
// place, so the index stays valid. A source that feeds two branches is flagged on the first visit
// and skipped on the second.
void PlayableGraph::DestroyTreeBelow(Playable& playable)
{
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
    {
        Playable* source = playable.GetInputPlayable(i);
        if (source != nullptr && !source->IsDestroyed())
            DestroyTreeBelow(*source);
    }
    DisconnectAndFlag(playable);
    PlayableGraph* owner = playable.GetGraph() != nullptr ? playable.GetGraph() : this;
    owner->m_PendingDestroys.push_back(playable.GetHandle());
    owner->m_Flags |= kGraphTopologyChanged;
}

void PlayableGraph::DestroySubgraph(const PlayableHandle& handle)
{
    Playable* playable = handle.ResolveOrNull();
    if (playable == nullptr || playable->IsDestroyed())
        return;
    PlayableConnections::DisconnectFromConsumers(*playable);
    DestroyTreeBelow(*playable);
    // DestroyTreeBelow marks the graphs that own the playables; this marks the graph the call was
    // made on, which may be a different one.
    m_Flags |= kGraphTopologyChanged;
}

void PlayableGraph::DestroyAllPlayables()
{
    m_Playables.ForEach([this](Playable& playable) {
        // Playables already flagged are in the queue from their own destroy call; queueing them
        // again would add a second entry.
        if (playable.IsDestroyed())
            return;
        DisconnectAndFlag(playable);
        m_PendingDestroys.push_back(playable.GetHandle());
    });
    // Flushed while the outputs still exist, so that they can let go of their sources before the
    // playables are freed. If the graph is busy the flush returns at once and the queue is kept.
    FlushPendingDestroys();
    DestroyAllOutputs();
}

void PlayableGraph::FlushPendingDestroys()
{
    // Nothing is lost by returning: the queue stays for a later flush. EndBusy does not flush
    // playables itself, so whoever ends the work has to call this again, as Evaluate does.
    if (m_BusyDepth > 0)
        return;
    // Being busy turns a flush started from an OnDestroy script into a no-op and defers the
    // destruction of outputs while they are walked here.
    BeginBusy();
    // Outputs let go of destroyed sources while those are still allocated; after DeletePlayable
    // they would hold a dangling pointer.
    ForEachOutput([](PlayableOutput& output) { output.DropDeadSource(); });
    // Scripts run by OnDestroy may destroy more playables; they are freed before the flush ends.
    while (!m_PendingDestroys.empty())
    {
        // The batch is copied and the queue emptied before any OnDestroy runs, because scripts may
        // append to the queue, which could move its storage under the loop. The outer loop picks
        // up whatever they added.
        dynamic_array<PlayableHandle> pending(kMemTempAlloc);
        pending.assign(m_PendingDestroys.begin(), m_PendingDestroys.end());
        m_PendingDestroys.clear();
        for (const PlayableHandle& handle : pending)
        {
            Playable* playable = handle.ResolveOrNull();
            if (playable == nullptr)
                continue;
            // OnDestroy runs while the playable is still linked and allocated; only then is it
            // taken off the list, counted out and freed.
            playable->OnDestroy();
            playable->GetListLink().Unlink();
            --m_PlayableCount;
            DeletePlayable(playable);
        }
        // Repeated because scripts may have destroyed further playables that are still the source
        // of an output, and the next round frees those.
        ForEachOutput([](PlayableOutput& output) { output.DropDeadSource(); });
    }
    EndBusy();
}

void PlayableGraph::DestroyOutputNow(PlayableOutput& output)
{
    // The director drops the output first, then it cleans up and leaves the list while still a
    // whole object. The destructor is called by hand because the memory is returned separately
    // with KAVRI_FREE.
    if (DirectorManager* manager = GetDirectorManager())
        manager->ForgetOutput(&output);
    output.Cleanup();
    output.GetListLink().Unlink();
    output.~PlayableOutput();
    KAVRI_FREE(kMemDirector, &output);
}

void PlayableGraph::DestroyOutput(PlayableOutput& output)
{
    if (output.IsDestroyPending())
        return;
    if (m_BusyDepth > 0)
    {
        // A walk of the outputs or a process function may hold it: it goes when the work ends.
        output.MarkDestroyPending();
        // The director forgets the output now, not only when it is freed, so it does not go on
        // using one that is already condemned. DestroyOutputNow repeats the call later.
        if (DirectorManager* manager = GetDirectorManager())
            manager->ForgetOutput(&output);
        m_PendingOutputDestroys.push_back(&output);
        return;
    }
    DestroyOutputNow(output);
}

void PlayableGraph::DestroyPendingOutputs()
{
    while (!m_PendingOutputDestroys.empty())
    {
        PlayableOutput* output = m_PendingOutputDestroys.back();
        // Taken off the list before it is destroyed, so the list does not hold a freed pointer;
        // the loop also covers outputs added meanwhile.
        m_PendingOutputDestroys.pop_back();
        DestroyOutputNow(*output);
    }
}

void PlayableGraph::DestroyAllOutputs()
{
    // Destroying an output unlinks it from the list being walked, so the outputs are collected
    // first. While the graph is busy, DestroyOutput only marks and queues each of them.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    m_Outputs.ForEach([&outputs](PlayableOutput& output) {
        if (!output.IsDestroyPending())
            outputs.push_back(&output);
    });
    for (PlayableOutput* output : outputs)
        DestroyOutput(*output);
}

void PlayableGraph::EndBusy()
{
    // Only the outermost end does the work. With two nested BeginBusy calls the depth goes 2 -> 1
    // and returns, then 1 -> 0 and frees the waiting outputs.
    if (--m_BusyDepth > 0)
        return;
    m_BusyDepth = 0;
    DestroyPendingOutputs();
}

// --- Evaluation ---

void PlayableGraph::EvaluateOutputs(int32_t kind, double deltaTime, uint64_t updateClock, int32_t updateValue, int32_t workerEvaluation)
{
    // m_Evaluating refuses nesting, whereas m_BusyDepth allows it. A script that evaluates its own
    // graph during the traversal gets the error instead of endless recursion.
    if (m_Evaluating != 0)
    {
        ReportLogEntry(kRecursiveEvaluationMessage, 0, "", 0, kLogModeError, 0);
        return;
    }
    m_Evaluating = 1;
    BeginBusy();
    PlayableFrameInfo frame = MakeFrameInfo(m_FrameId, deltaTime, updateClock, updateValue, kind, workerEvaluation);
    m_LastDeltaTime = deltaTime;
    // Only a warning: the walk below then has nothing to do and the evaluation ends normally.
    if (m_Outputs.IsEmpty())
        ReportLogEntry(kNoOutputsWarning, 0, "", 0, kLogModeWarning, 0);
    ForEachOutput([&frame](PlayableOutput& output) { PrepareTraversal(output, frame); });
    m_Evaluating = 0;
    EndBusy();
}

void PlayableGraph::Evaluate(double deltaTime)
{
    // Checked here as well as in EvaluateOutputs, because a refused call must not advance the
    // frame id or run the process functions.
    if (m_Evaluating != 0)
    {
        ReportLogEntry(kRecursiveEvaluationMessage, 0, "", 0, kLogModeError, 0);
        return;
    }
    // The id moves before and after the evaluation: from 10, the frame is prepared as 11 and the
    // graph is left at 12, so a later evaluation does not share the id of this one.
    ++m_FrameId;
    EvaluateOutputs(kEvaluationManual, deltaTime, 0, 0, 0);
    {
        PlayableProcessLists lists;
        DirectorManager* manager = GetDirectorManager();
        // The lists live on the stack, so they must be unregistered before this block ends, or the
        // director would keep a pointer to a dead object.
        if (manager != nullptr)
            manager->RegisterProcessLists(&lists);
        // EvaluateOutputs has already ended its own busy span. This second one keeps outputs
        // destroyed by a process function allocated until every phase has run.
        BeginBusy();
        // All outputs register before the first phase runs, so each phase covers every output
        // before the next begins.
        ForEachOutput([&lists](PlayableOutput& output) { output.RegisterProcessFunctions(lists); });
        for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
            lists.Run(phase);
        if (manager != nullptr)
            manager->UnregisterProcessLists(&lists);
        EndBusy();
    }
    m_Flags &= uint8_t(~kGraphEvaluateNextFrame);
    // Placed after EndBusy, since a flush inside the busy span would return without freeing
    // anything.
    FlushPendingDestroys();
    ++m_FrameId;
}

void PlayableGraph::RequestEvaluateNextFrame()
{
    if ((m_Flags & kGraphEvaluateNextFrame) != 0)
        return;
    DirectorManager* manager = GetDirectorManager();
    // Leaves before the flag is set. A flag without an entry in the director's list would make
    // every later request return early.
    if (manager == nullptr)
        return;
    // A playing graph is evaluated this frame anyway.
    if (IsPlayingThisFrame() && (m_Flags & kGraphPlaying) != 0 && !manager->IsPaused())
        return;
    m_Flags |= kGraphEvaluateNextFrame;
    manager->AddNextFrameGraph(GetGraphHandle());
}

void PlayableGraph::NotifyOutputsOfTopologyChange()
{
    ForEachOutput([](PlayableOutput& output) { output.FlushTopologyChange(); });
}
