// PlayableDirector: when the graph exists and whether it plays. The Director manager advances and
// evaluates the graph by its time update mode; the director only builds, binds, plays, stops and
// tears down.
#include "Modules/Director/PlayableDirector.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableAssets.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Playables/PlayableOutputTargets.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObject.h"

#include <cstring>
#include <limits>
#include <new>

namespace
{
// Allocation and construction are separate steps so that the object lives in memory of the
// caller's label. A failed allocation gives null, and the constructor is not run.
Object* ProducePlayableDirector(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(PlayableDirector), 16);
    return memory != nullptr ? new (memory) PlayableDirector(label) : nullptr;
}

// The constant exists for its initializer, which fills the type record with the producer, the size
// and InitializeClass during static initialization.
const bool s_DirectorFunctions = SetEngineClassFunctions(kTypeRecordPlayableDirector, ProducePlayableDirector, sizeof(PlayableDirector),
    PlayableDirector::InitializeClass);

// The motion message of the animation module, matched by its name: a director has no other use
// for that module. Every definition of a message gets an id of its own, so the handler is
// registered for each definition of that name (the Animator sends the animation module's).
MessageIdentifier kDirectorDidDeleteMotion("OnDidDeleteMotion", 0);

// The cast holds because the handler is registered for the director's type record. Only the graph
// goes: nothing is saved from it, so m_Time and m_RequestedState keep the values they had.
void HandleDidDeleteMotion(Object* receiver, int, MessageData*)
{
    static_cast<PlayableDirector*>(receiver)->DestroyGraph();
}

// Id 0 stands for no object and is answered without a lookup.
Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return FindOrLoadObject(instanceID);
}
}

const TypeRecord* PlayableDirector::GetTypeRecord() { return &kTypeRecordPlayableDirector; }

void PlayableDirector::InitializeClass()
{
    MessageHandlers* table = GetMessageHandlers();
    if (table == nullptr)
        return;
    // The table's own identifier list comes first; the global list is used only when the table has
    // none.
    const MessageIdentifierList* identifiers = table->GetIdentifiers() != nullptr ? table->GetIdentifiers() : GetMessageIdentifierList();
    bool registered = false;
    if (identifiers != nullptr)
        for (MessageIdentifier* identifier : *identifiers)
            if (identifier->messageID >= 0 && std::strcmp(identifier->messageName, kDirectorDidDeleteMotion.messageName) == 0)
            {
                table->RegisterMessageHandler(&kTypeRecordPlayableDirector, *identifier, HandleDidDeleteMotion, nullptr);
                // Remembers whether the director's own identifier was in the list. A match on
                // another definition of the same name does not count.
                registered = registered || identifier == &kDirectorDidDeleteMotion;
            }
    // Covers a missing list and a list without the director's own identifier, so that one is
    // registered in either case and not twice.
    if (!registered)
        table->RegisterMessageHandler(&kTypeRecordPlayableDirector, kDirectorDidDeleteMotion, HandleDidDeleteMotion, nullptr);
}

// A new director asks to play from time 0 without wrapping, and both handles are null, so no graph
// exists until something calls BuildGraph.
PlayableDirector::PlayableDirector(MemLabel label)
    : Behaviour(label), m_InitialState(kDirectorPlaying), m_WrapMode(kDirectorWrapNone), m_DirectorUpdateMode(1), m_SceneBindings(kMemDirector),
      m_InitialTime(0.0), m_Time(0.0), m_RequestedState(kDirectorPlaying), m_Graph(PlayableGraphHandle::Null()), m_Playable(PlayableHandle::Null()),
      m_BoundAnimators(this, kMemDirector), m_LateUpdateNode(this)
{
}

PlayableDirector::~PlayableDirector()
{
    // A director freed without CleanupBeforeDestroy (a test's or a failed load's object) must not
    // leave a graph playing for nobody.
    DestroyGraph();
}

bool PlayableDirector::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

bool PlayableDirector::IsFinished() const
{
    // Hold and loop never finish by themselves; only wrap mode none lets the director end.
    if (m_WrapMode != kDirectorWrapNone)
        return false;
    PlayableGraph* graph = GetGraph();
    // A paused graph does not count as finished, even with its root done, so pausing at the end
    // keeps the graph and its time.
    if (graph == nullptr || !graph->IsPlaying())
        return false;
    Playable* root = m_Playable.ResolveOrNull();
    return root != nullptr && root->IsDone();
}

void PlayableDirector::FinishedCheck()
{
    // Play and Resume ask this first, and LateUpdate asks it too. With an initial time of 2 and a
    // root done at 10, Reset puts m_Time back to 2 and drops the graph; Play then builds a new one
    // starting at 2.
    if (IsFinished())
        Reset();
}

void PlayableDirector::Reset()
{
    m_Time = m_InitialTime;
    // Falls back to the play-on-awake choice, so a director that stopped plays again when it is
    // next added to the manager if that choice is on.
    m_RequestedState = m_InitialState;
    DestroyGraph();
}

void PlayableDirector::SaveGraphState()
{
    // The root holds the live time while a graph exists. Without a root, m_Time already has the
    // last known value and is kept.
    if (Playable* root = m_Playable.ResolveOrNull())
        m_Time = root->GetTime();
    PlayableGraph* graph = GetGraph();
    m_RequestedState = graph != nullptr && graph->IsPlaying() ? kDirectorPlaying : kDirectorPaused;
}

// --- Lifecycle ---

void PlayableDirector::OnLoaded()
{
    if (GetGraph() != nullptr)
        if (Playable* root = m_Playable.ResolveOrNull())
            root->SetWrapMode(m_WrapMode);
    // Loading drops any earlier playback position: time and requested state start again from the
    // serialized initial values.
    m_Time = m_InitialTime;
    m_RequestedState = m_InitialState;
    Behaviour::OnLoaded();
}

void PlayableDirector::AddToManager()
{
    // Done whatever the requested state is, since the end check in LateUpdate must also run for a
    // director that is played later.
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, kEngineExecutionOrder);
    if (m_RequestedState != kDirectorPlaying)
        return;
    // A graph that RemoveFromManager only stopped is still there and is reused, so playback goes
    // on from its root's time.
    if (GetGraph() == nullptr)
        BuildGraph();
    // Play would try to build again if there were no graph. The test keeps a failed build from
    // being repeated, along with its error.
    if (GetGraph() != nullptr)
        Play();
}

void PlayableDirector::RemoveFromManager()
{
    if (m_LateUpdateNode.IsLinked())
    {
        // Without a manager the node unlinks itself, so it does not stay in a list after the
        // director has left.
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->RemoveBehaviour(m_LateUpdateNode);
        else
            m_LateUpdateNode.Unlink();
    }
    PlayableGraph* graph = GetGraph();
    // Only a disabled director goes on to stop its graph. One removed while still enabled leaves
    // the graph alone here; Deactivate has its own rules for it.
    if (graph == nullptr || GetEnabled())
        return;
    // Must come before Stop: the state is read from the graph, and a stopped graph would be
    // recorded as paused, so enabling the director again would not resume it.
    SaveGraphState();
    graph->Stop();
}

void PlayableDirector::Deactivate(int deactivationMode)
{
    // Modes 1, 2 and 3 have one of the two low bits set and rewind to the initial values. Modes 0
    // and 4 have neither, so time and play state are saved and the next graph continues from
    // there.
    if ((deactivationMode & 3) != 0)
        Reset();
    else if (GetGraph() != nullptr)
    {
        SaveGraphState();
        DestroyGraph();
    }
    Behaviour::Deactivate(deactivationMode);
}

void PlayableDirector::CleanupBeforeDestroy()
{
    m_BoundAnimators.Clear();
    // The destructor calls this again; by then the handles are null and the second call returns
    // early.
    DestroyGraph();
    Behaviour::CleanupBeforeDestroy();
}

void PlayableDirector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    const int32_t asset = m_PlayableAsset.GetInstanceID();
    // Only an id that resolves to an object of the wrong kind is cleared. An id that finds nothing
    // is kept, so a reference to an absent asset is not lost.
    if (asset != 0 && ResolveInstanceID(asset) != nullptr && !IsPlayableAsset(asset))
        m_PlayableAsset = PPtr<Object>();
}

void PlayableDirector::LateUpdate()
{
    FinishedCheck();
}

// --- Playback ---

void PlayableDirector::Play()
{
    FinishedCheck();
    // An inactive game object gets no graph, but the request is still recorded below, so
    // AddToManager can build and play later.
    if (GetGraph() == nullptr && IsGameObjectActive())
        BuildGraph();
    if (PlayableGraph* graph = GetGraph())
        if (GetEnabled())
            graph->Play();
    m_RequestedState = kDirectorPlaying;
}

void PlayableDirector::Pause()
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    // The graph and its root stay, and with them the current time. Stop, by contrast, destroys the
    // graph and rewinds.
    graph->Stop();
    m_RequestedState = kDirectorPaused;
}

void PlayableDirector::Resume()
{
    FinishedCheck();
    PlayableGraph* graph = GetGraph();
    // Resume never builds a graph. If the end check above has just dropped a finished one, the
    // call ends here.
    if (graph == nullptr || !IsGameObjectActive() || !GetEnabled())
        return;
    m_RequestedState = kDirectorPlaying;
    graph->Play();
}

void PlayableDirector::Stop()
{
    Reset();
}

void PlayableDirector::Evaluate()
{
    if (GetGraph() == nullptr)
        BuildGraph();
    // A step of 0 evaluates at the current time without advancing it. Unlike EvaluateNextFrame,
    // this works for an inactive or disabled director as well.
    if (PlayableGraph* graph = GetGraph())
        graph->Evaluate(0.0);
}

void PlayableDirector::EvaluateNextFrame()
{
    if (!IsGameObjectActive() || !GetEnabled())
        return;
    if (GetGraph() == nullptr)
        BuildGraph();
    if (PlayableGraph* graph = GetGraph())
        graph->RequestEvaluateNextFrame();
}

void PlayableDirector::RebuildGraph()
{
    // A rebuild destroys the graph, which must not happen while that graph's own evaluation is
    // still running.
    if (PlayableGraph* graph = GetGraph())
        if (graph->IsEvaluating())
        {
            ErrorString(kRebuildWhileEvaluatingMessage);
            return;
        }
    // Read before the graph goes, since a director without a graph reports paused.
    const int32_t previous = GetPlayState();
    DestroyGraph();
    ProcessPendingGraphChanges();
    BuildGraph();
    ProcessPendingGraphChanges();
    // Paused is the starting point, so a failed build leaves it so; playing is recorded only once
    // the new graph has been started.
    m_RequestedState = kDirectorPaused;
    if (previous == kDirectorPlaying)
        if (PlayableGraph* graph = GetGraph())
        {
            graph->Play();
            m_RequestedState = kDirectorPlaying;
        }
}

void PlayableDirector::ProcessPendingGraphChanges()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->ProcessCommandsIfIdle();
}

int32_t PlayableDirector::GetPlayState() const
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return kDirectorPaused;
    // The graph keeps the mode it was built with, so the two can differ after SetUpdateMode. A
    // graph built with 3 under a director now set to 1 is reported as paused.
    if (graph->GetTimeUpdateMode() == 3 && m_DirectorUpdateMode != 3)
        return kDirectorPaused;
    if (!IsAddedToManager())
        return kDirectorPaused;
    // A root that is done reads as paused even while the graph itself is still playing.
    if (Playable* root = m_Playable.ResolveOrNull())
        if (root->IsDone())
            return kDirectorPaused;
    return graph->IsPlaying() ? kDirectorPlaying : kDirectorPaused;
}

double PlayableDirector::GetTime() const
{
    if (GetGraph() != nullptr)
        if (Playable* root = m_Playable.ResolveOrNull())
            return root->GetTime();
    return m_Time;
}

void PlayableDirector::SetTime(double time)
{
    // Both copies are written: the root moves a live graph, and m_Time serves the next build.
    // SetTime(3) without a graph makes BuildGraph start its root at 3.
    m_Time = time;
    if (GetGraph() != nullptr)
        if (Playable* root = m_Playable.ResolveOrNull())
            root->SetTime(time);
}

void PlayableDirector::SetInitialTime(double time)
{
    m_InitialTime = time;
    // The root of a live graph is not moved, so GetTime keeps giving the root's time until that
    // graph is gone.
    m_Time = time;
}

double PlayableDirector::GetDuration() const
{
    const int32_t asset = m_PlayableAsset.GetInstanceID();
    if (asset == 0 || ResolveInstanceID(asset) == nullptr)
        return 0.0;
    double duration = 0.0;
    // An asset that cannot tell its duration gives 0, the same as no asset.
    return GetPlayableAssetDuration(asset, duration) ? duration : 0.0;
}

void PlayableDirector::SetWrapMode(int32_t mode)
{
    // Kept for later graphs and also passed to the current root, so unlike the update mode it
    // takes effect without a rebuild.
    m_WrapMode = mode;
    if (Playable* root = m_Playable.ResolveOrNull())
        root->SetWrapMode(mode);
}

void PlayableDirector::SetUpdateMode(int32_t mode)
{
    if (m_DirectorUpdateMode != mode)
        m_DirectorUpdateMode = mode;
}

void PlayableDirector::SetPlayableAsset(Object* asset)
{
    DestroyGraph();
    // Nothing is built here, and m_Time and m_RequestedState stay as they are; the new asset is
    // instantiated by the next call that needs a graph.
    m_PlayableAsset = PPtr<Object>(asset != nullptr ? asset->GetInstanceID() : 0);
}

// --- The graph ---

PlayableHandle PlayableDirector::InstantiateRootPlayable(PlayableGraph& graph, double& duration)
{
    const int32_t asset = m_PlayableAsset.GetInstanceID();
    if (!IsPlayableAsset(asset))
        return PlayableHandle::Null();
    duration = std::numeric_limits<double>::infinity();
    const PlayableHandle handle = CreatePlayableFromAsset(asset, graph.GetGraphHandle(), GetGameObjectPtr());
    if (!handle.IsValid())
        return PlayableHandle::Null();
    // The asset's own duration wins: if it says 5, the root is set to 5 and 5 is returned. If it
    // says nothing and the playable has 8, the caller gets 8.
    if (GetPlayableAssetDuration(asset, duration))
        handle.Resolve()->SetDuration(duration);
    else
        duration = handle.Resolve()->GetDuration();
    return handle;
}

void PlayableDirector::BuildGraph()
{
    const int32_t asset = m_PlayableAsset.GetInstanceID();
    Object* assetObject = ResolveInstanceID(asset);
    if (assetObject == nullptr)
        return;
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
        return;
    // Comes after the asset and manager checks, so a call that cannot build leaves an existing
    // graph as it is.
    DestroyGraph();
    m_Graph = manager->CreateGraph();
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
    {
        m_Graph = PlayableGraphHandle::Null();
        return;
    }
    graph->SetTimeUpdateMode(m_DirectorUpdateMode);
    graph->SetResolver(GetOrCreateScriptingWrapper(this));

    double duration = std::numeric_limits<double>::infinity();
    const PlayableHandle handle = InstantiateRootPlayable(*graph, duration);
    if (!handle.IsValid())
    {
        // A graph without a root is of no use, so it is destroyed and its handle cleared before
        // the error is reported; GetGraph then gives null to the callers.
        manager->DestroyGraph(m_Graph);
        m_Graph = PlayableGraphHandle::Null();
        ErrorString(kNullPlayableOnInstantiateMessage);
        return;
    }
    m_Playable = handle;
    Playable* root = handle.Resolve();
    // A new root takes over the kept time, which is how playback continues after a deactivation
    // that saved it.
    root->SetTime(m_Time);
    root->SetWrapMode(m_WrapMode);
    root->SetDuration(duration);

    // Only after the asset has been instantiated, because that is when its outputs can exist in
    // the graph.
    ApplyBindings();

    // An asset that made no output gets a script output fed by the root, with the asset itself as
    // the reference object.
    if (graph->GetOutputCount() == 0)
    {
        PlayableOutput* output = CreateScriptPlayableOutput(*graph, ComputeOutputNameHash("root"));
        output->SetReferenceObject(ResolveInstanceID(asset));
        output->SetSourcePlayable(root);
        output->SetSourceInputPort(-1);
    }
}

void PlayableDirector::DestroyGraph()
{
    PlayableGraph* graph = GetGraph();
    // Also taken when the handle no longer resolves. Both handles are cleared so that no stale one
    // is kept.
    if (graph == nullptr)
    {
        m_Graph = PlayableGraphHandle::Null();
        m_Playable = PlayableHandle::Null();
        return;
    }
    // Must run before the graph is destroyed, while its outputs can still be reached. Setting
    // target 0 releases the scene object; script outputs get no target from ApplyBindings and are
    // passed over.
    graph->ForEachOutput([](PlayableOutput& output) {
        if (output.GetOutputKind() != kPlayableOutputScript)
            SetPlayableOutputTarget(output, 0);
    });
    if (DirectorManager* manager = GetDirectorManager())
        manager->DestroyGraph(m_Graph);
    m_Graph = PlayableGraphHandle::Null();
    m_Playable = PlayableHandle::Null();
}
