// Playable: clock, script instance and its method invocations, and the one-end connection operations.
#include "Runtime/Playables/Playable.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/ScriptMethodCache.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

namespace
{
// Every entry is null. Returning this table when no methods can be looked up lets callers test the
// single entry they need.
const ScriptMethodTable kNoScriptMethods = {};

// fmin without the library call: the other value when one is not a number.
inline double SmallerTime(double a, double b)
{
    // Only a NaN differs from itself. When a is the NaN the comparison below is false and b is
    // returned, so a NaN comes out only if both are.
    if (b != b)
        return a;
    return a < b ? a : b;
}

void ReportPlayableError(const char* message)
{
    ReportLogEntry(message, 0, "", 0, kLogModeError, 0);
}
}

// --- Bound script fields ---

void WriteBoundValue(const BoundScriptField& field, void* data, float value)
{
    // Offsets count bytes from data, and memcpy moves the values, so the field's address needs no
    // particular alignment.
    uint8_t* address = static_cast<uint8_t*>(data) + field.offset;
    switch (field.kind)
    {
        case kBoundFieldSingle:
            std::memcpy(address, &value, sizeof(value));
            break;
        case kBoundFieldDouble:
        {
            // A double field is written whole, not as a float in its low half.
            const double wide = value;
            std::memcpy(address, &wide, sizeof(wide));
            break;
        }
        // Values within 0.001 of zero count as false, and so does NaN, which fails both
        // comparisons; 0.5 and -1 are true.
        case kBoundFieldBoolean:
            *address = (value > 0.001f || value < -0.001f) ? 1 : 0;
            break;
        default:
            break;
    }
}

float ReadBoundValue(const BoundScriptField& field, const void* data)
{
    const uint8_t* address = static_cast<const uint8_t*>(data) + field.offset;
    switch (field.kind)
    {
        case kBoundFieldSingle:
        {
            float value;
            std::memcpy(&value, address, sizeof(value));
            return value;
        }
        case kBoundFieldDouble:
        {
            double value;
            std::memcpy(&value, address, sizeof(value));
            // Bound values travel as float, so a double field loses precision when read.
            return float(value);
        }
        case kBoundFieldBoolean:
            return *address != 0 ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

// --- Construction ---

Playable::Playable(int32_t outputKind)
    : m_Connections(GetPlayableConnectionPool().Acquire(0)), m_OutputKind(outputKind)
{
    // One unconnected output exists from the start, so ConnectOutput has a port 0 to fall back on.
    m_Connections->outputs.push_back(PlayableOutputRecord{0.0f, PlayableLink(), 0});
}

Playable::Playable(MonoClass* klass, int32_t outputKind)
    : Playable(outputKind)
{
    // With no class, or when the object cannot be created, the playable is still valid and simply
    // has no script.
    if (klass == nullptr)
        return;
    MonoObject* instance = NewManagedObject(klass);
    if (instance == nullptr)
        return;
    m_ScriptInstance.AcquireStrong(instance);
    // Only the method index is looked up here; playableCreate is called by SetScriptInstance, not
    // by the constructors.
    ResolveScriptMethodIndex(instance);
}

Playable::Playable(MonoObject* instance, int32_t outputKind)
    : Playable(outputKind)
{
    if (instance == nullptr)
        return;
    m_ScriptInstance.AcquireStrong(instance);
    ResolveScriptMethodIndex(instance);
}

// A given instance wins; the class is used only to create an object when there is none.
Playable::Playable(MonoObject* instance, MonoClass* klass, int32_t outputKind)
    : Playable(instance != nullptr ? instance : (klass != nullptr ? NewManagedObject(klass) : nullptr), outputKind)
{
}

// No script method runs from here. Graph stop and destroy callbacks belong to OnDestroy, which
// must come earlier, while the script instance is still held.
Playable::~Playable()
{
    if (m_AnimatedProperties != nullptr)
        if (IAnimationModule* animation = GetAnimationModule())
            animation->DestroyAnimatedProperties(&m_AnimatedProperties);
    m_ScriptInstance.Release();
    GetPlayableConnectionPool().Release(m_Connections);
    m_Connections = nullptr;
    GetPlayableNodePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
}

void DeletePlayable(Playable* playable)
{
    if (playable == nullptr)
        return;
    // Destructor and release are separate steps, so the playable's memory must have been allocated
    // under kMemDirector.
    playable->~Playable();
    KAVRI_FREE(kMemDirector, playable);
}

PlayableHandle Playable::GetHandle()
{
    PlayableHandleNode* node = TakeHandleNode(GetPlayableNodePool(), m_HandleNode, this);
    // The handle carries a copy of the node's version. Once the node's version moves on, as in
    // OnDestroy, the copy no longer matches.
    return PlayableHandle{node, node->version};
}

void Playable::Destroy()
{
    // Destruction goes through the graph; a playable without a graph is left as it is.
    if (m_Graph != nullptr)
        m_Graph->DestroyPlayable(GetHandle());
}

// --- Clock ---

void Playable::Play()
{
    m_PlayState = kPlayStatePlaying;
    // Play and Pause both cancel a pending delay.
    m_Delay = 0.0;
}

void Playable::Pause()
{
    m_PlayState = kPlayStatePaused;
    m_Delay = 0.0;
}

double Playable::GetNormalizedTime() const
{
    // Durations up to 1e-6, negative ones included, give 0 rather than a huge quotient. The result
    // is not clamped: time 9 over duration 6 gives 1.5.
    return m_Duration > double(1e-6f) ? m_Time / m_Duration : 0.0;
}

void Playable::SetTime(double time)
{
    // Only the first set since the last AdvanceTime saves the previous time. At time 2, SetTime(5)
    // then SetTime(7) leaves previous 2 and time 7.
    if ((m_Flags & kPlayableTimeWasSet) == 0)
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kPlayableTimeWasSet;
    if ((m_Flags & kPlayablePropagateSetTime) == 0)
        return;
    // Each input decides by its own propagate flag whether the time goes further up.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* source = GetInputPlayable(i))
            source->SetTime(time);
}

void Playable::AdvanceTime(double delta)
{
    // Looped and held describe one step only, so they are cleared even when the time was set by
    // hand.
    m_TimeFlags = 0;
    // A time set by SetTime stands for this whole step: delta is not added, and no wrap mode is
    // applied.
    if ((m_Flags & kPlayableTimeWasSet) == 0)
    {
        m_PreviousTime = m_Time;
        switch (m_WrapMode)
        {
            case kPlayableWrapStopAtDuration:
                // At time 1.9 with delta 0.2 and duration 2 the time becomes 2 and the playable is
                // done. With a NaN duration SmallerTime returns the advanced time and the test
                // below fails, so it runs on without finishing.
                m_Time = SmallerTime(m_Time + delta, m_Duration);
                if (std::fabs(m_Time - m_Duration) <= 1e-30)
                    m_Flags |= kPlayableDone;
                break;
            case kPlayableWrapHold:
            {
                const double time = m_Time + delta;
                // A NaN sum, such as infinity minus infinity, goes to the duration. The held flag
                // is then set again on each advance that ends there.
                m_Time = std::isnan(time) ? m_Duration : (time < m_Duration ? time : m_Duration);
                if (m_Time == m_Duration)
                    m_TimeFlags |= kPlayableTimeHeld;
                break;
            }
            case kPlayableWrapLoop:
            {
                const double previous = m_Time;
                double time = m_Time + delta;
                // At time 1.5 with delta 1 and duration 2, fmod(2.5, 2) gives 0.5; that is below
                // the previous 1.5, so the step is marked looped. A duration within 1e-6 of zero
                // restarts at 0, because fmod by zero would give NaN.
                if (time >= m_Duration)
                    time = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(time, m_Duration);
                m_Time = time;
                if (previous >= m_Time)
                    m_TimeFlags |= kPlayableTimeLooped;
                break;
            }
            default:
                m_Time += delta;
                break;
        }
    }
    // This must read the was-set flag before the next line clears it. MakeScriptFrameInfo later
    // reports a missing advanced flag to scripts as a set time.
    SetFlag(kPlayableTimeAdvanced, (m_Flags & kPlayableTimeWasSet) == 0);
    m_Flags &= uint8_t(~kPlayableTimeWasSet);
}

// --- Script instance ---

MonoObject* Playable::GetScriptInstance() const
{
    return static_cast<MonoObject*>(m_ScriptInstance.GetTarget());
}

void Playable::ResolveScriptMethodIndex(MonoObject* instance)
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr || instance == nullptr)
    {
        // Unresolved is not final: GetScriptMethods tries again once there is a manager.
        m_ScriptMethodIndex = kScriptMethodIndexUnresolved;
        return;
    }
    ScriptMethodCache& cache = manager->GetMethodCache();
    m_ScriptMethodIndex = cache.ResolveMethodIndex(GetManagedObjectClass(instance));
    // The index is stored with the cache's clear count of the same moment. Both go to
    // GetMethodTable together, so they must be updated together.
    m_ScriptMethodCacheClears = cache.GetClearCount();
}

const ScriptMethodTable& Playable::GetScriptMethods()
{
    if (!HasScript())
        return kNoScriptMethods;
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
        return kNoScriptMethods;
    // Reached when the script was attached while no manager existed.
    if (m_ScriptMethodIndex == kScriptMethodIndexUnresolved)
    {
        MonoObject* instance = GetScriptInstance();
        if (instance == nullptr)
            return kNoScriptMethods;
        ResolveScriptMethodIndex(instance);
    }
    return manager->GetMethodCache().GetMethodTable(m_ScriptMethodIndex, m_ScriptMethodCacheClears);
}

void Playable::SetScriptInstance(MonoObject* instance)
{
    // The old instance is let go without any callback to it.
    m_ScriptInstance.Release();
    if (instance != nullptr)
    {
        m_ScriptInstance.AcquireStrong(instance);
        ResolveScriptMethodIndex(instance);
        // The index must be resolved first, since the method table is looked up through it.
        if (m_ScriptMethodIndex > 0)
            InvokeScriptMethod(GetScriptMethods().playableCreate, nullptr, false, nullptr);
    }
    else
    {
        m_ScriptMethodIndex = kScriptMethodIndexUnresolved;
    }
    if (m_Graph != nullptr)
        m_Graph->QueuePendingCommand();
}

void Playable::SetAnimatedProperties(Object* clip)
{
    IAnimationModule* animation = GetAnimationModule();
    if (animation == nullptr)
        return;
    // The old properties go first, and are gone even if there is no script instance to make new
    // ones for.
    if (m_AnimatedProperties != nullptr)
        animation->DestroyAnimatedProperties(&m_AnimatedProperties);
    if (MonoObject* instance = GetScriptInstance())
        m_AnimatedProperties = animation->CreateAnimatedProperties(clip, instance);
}

MonoClass* Playable::GetManagedClass() const
{
    // The script's own class comes first; the plain playable class is the answer only without an
    // instance.
    if (MonoObject* instance = GetScriptInstance())
        return GetManagedObjectClass(instance);
    return GetCoreScriptingClasses().playable;
}

MonoObject* Playable::GetPlayableType() const
{
    MonoClass* klass = GetManagedClass();
    return klass != nullptr ? GetSystemTypeOfClass(klass) : nullptr;
}

void Playable::InvokeScriptMethod(MonoMethod* method, const ScriptFrameInfo* info, bool withPlayerData, MonoObject* playerData)
{
    // Accepting null lets callers pass a method table entry without testing it.
    if (method == nullptr)
        return;
    MonoObject* instance = GetScriptInstance();
    if (instance == nullptr)
        return;
    ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
    const PlayableHandle handle = GetHandle();
    // Arguments are added in the order the script method declares them: handle, frame info, player
    // data. The structs go by pointer, so handle and info must live until Invoke returns.
    call.AddStructPointer(&handle);
    if (info != nullptr)
        call.AddStructPointer(info);
    if (withPlayerData)
        call.AddObject(playerData);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}

ScriptFrameInfo Playable::MakeScriptFrameInfo(const PlayableVisit& visit, double deltaTime) const
{
    const PlayableFrameInfo& frame = *visit.frame;
    ScriptFrameInfo info{};
    info.frameId = frame.frameId;
    info.deltaTime = deltaTime;
    info.weight = frame.localWeight;
    info.effectiveWeight = frame.effectiveWeight;
    info.effectiveParentDelay = frame.effectiveParentDelay;
    info.effectiveParentSpeed = frame.effectiveParentSpeed;
    info.effectiveSpeed = frame.effectiveSpeed;
    uint32_t flags = 0;
    if (frame.evaluationKind == kEvaluationManual)
        flags |= kScriptFrameManualEvaluation;
    // After SetTime, the next AdvanceTime leaves the advanced flag clear, and the script sees that
    // frame as one with a set time.
    if ((m_Flags & kPlayableTimeAdvanced) == 0)
        flags |= kScriptFrameTimeSet;
    if ((m_TimeFlags & kPlayableTimeLooped) != 0)
        flags |= kScriptFrameTimeLooped;
    if ((m_TimeFlags & kPlayableTimeHeld) != 0)
        flags |= kScriptFrameTimeHeld;
    info.flags = flags;
    return info;
}

void Playable::PrepareData(const PlayableVisit& visit)
{
    if (!HasScript())
        return;
    MonoMethod* method = GetScriptMethods().prepareData;
    if (method == nullptr)
        return;
    // The frame info is built only once a method is known to exist, so scripts without this
    // callback cost no more than the lookup.
    const ScriptFrameInfo info = MakeScriptFrameInfo(visit, visit.localDeltaTime);
    InvokeScriptMethod(method, &info, false, nullptr);
}

void Playable::PrepareFrame(const PlayableVisit& visit)
{
    if (!HasScript())
        return;
    const ScriptMethodTable& methods = GetScriptMethods();
    // Animated values are written into the script object before its prepareFrame runs, so the
    // callback sees this frame's values. They are written even when the script has no
    // prepareFrame.
    if (m_AnimatedProperties != nullptr && m_ScriptMethodIndex != kScriptMethodIndexUnresolved)
        m_AnimatedProperties->Update(float(m_Time), GetScriptInstance());
    if (methods.prepareFrame == nullptr)
        return;
    const ScriptFrameInfo info = MakeScriptFrameInfo(visit, visit.localDeltaTime);
    InvokeScriptMethod(methods.prepareFrame, &info, false, nullptr);
}

void Playable::ProcessFrame(uintptr_t, const PlayableFrameInfo& frame, uintptr_t)
{
    if (!HasScript())
        return;
    MonoMethod* method = GetScriptMethods().processFrame;
    if (method == nullptr)
        return;
    // MakeScriptFrameInfo takes a visit but reads only its frame, and only for reading, so this
    // minimal visit is enough and the const_cast changes nothing.
    PlayableVisit visit{};
    visit.frame = const_cast<PlayableFrameInfo*>(&frame);
    visit.playable = this;
    // The delta comes from the frame here, while the prepare callbacks use the visit's local
    // delta.
    const ScriptFrameInfo info = MakeScriptFrameInfo(visit, frame.deltaTime);
    InvokeScriptMethod(method, &info, true, frame.playerData);
}

void Playable::ForwardToInputs(void* first, void* second, int32_t third)
{
    // Nothing is done with the arguments at this level. A playable reachable along two paths
    // receives the call twice.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* source = GetInputPlayable(i))
            source->ForwardToInputs(first, second, third);
}

void Playable::UpdatePlayStateChanged(const PlayableVisit& visit)
{
    const PlayableFrameInfo& frame = *visit.frame;
    // Starting comes before the state change and stopping after it, so a script gets graphStart
    // before behaviourPlay and behaviourPause before graphStop. Manual evaluations may come here
    // repeatedly; GraphStart ignores all but the first.
    if (frame.evaluationKind == kEvaluationGraphStart || frame.evaluationKind == kEvaluationManual)
        GraphStart();
    const int32_t state = frame.effectivePlayState;
    if (state != m_LastEffectivePlayState)
    {
        // Remembering the state before the callbacks means each change is announced once, however
        // many frames it lasts.
        m_LastEffectivePlayState = state;
        OnPlayStateChanged(state);
        const ScriptMethodTable& methods = GetScriptMethods();
        MonoMethod* method = state == kPlayStatePlaying ? methods.behaviourPlay
            : state == kPlayStateDelayed               ? methods.behaviourDelay
            : state == kPlayStatePaused                ? methods.behaviourPause
                                                       : nullptr;
        if (method != nullptr)
        {
            const ScriptFrameInfo info = MakeScriptFrameInfo(visit, visit.localDeltaTime);
            InvokeScriptMethod(method, &info, false, nullptr);
        }
    }
    // Stops only a playable that was started and not yet stopped, so repeated stop visits call
    // graphStop once.
    if (frame.evaluationKind == kEvaluationGraphStop && (m_Flags & (kPlayableGraphStarted | kPlayableGraphStopped)) == kPlayableGraphStarted)
        GraphStop();
}

void Playable::GraphStart()
{
    if ((m_Flags & kPlayableGraphStarted) != 0)
        return;
    if (GetScriptInstance() != nullptr)
        InvokeScriptMethod(GetScriptMethods().graphStart, nullptr, false, nullptr);
    m_Flags |= kPlayableGraphStarted;
    // Clearing done lets a playable that had reached its duration finish again after a restart.
    m_Flags &= uint8_t(~(kPlayableGraphStopped | kPlayableDone));
}

void Playable::GraphStop()
{
    // There is no check of the flags here; UpdatePlayStateChanged and OnDestroy make it before
    // calling.
    if (GetScriptInstance() != nullptr)
        InvokeScriptMethod(GetScriptMethods().graphStop, nullptr, false, nullptr);
    m_Flags |= kPlayableGraphStopped;
    m_Flags &= uint8_t(~kPlayableGraphStarted);
}

void Playable::OnDestroy()
{
    // A running playable is stopped first, so its script gets graphStop before playableDestroy.
    // Both need the instance that is released further down.
    if ((m_Flags & (kPlayableGraphStarted | kPlayableGraphStopped)) == kPlayableGraphStarted)
        GraphStop();
    InvokeScriptMethod(GetScriptMethods().playableDestroy, nullptr, false, nullptr);
    if (m_AnimatedProperties != nullptr)
        if (IAnimationModule* animation = GetAnimationModule())
            animation->DestroyAnimatedProperties(&m_AnimatedProperties);
    if (m_ScriptInstance.HasHandle())
    {
        m_ScriptInstance.Release();
        m_ScriptMethodIndex = kScriptMethodIndexUnresolved;
        // Handles die with the script instance, not only at the destructor.
        if (m_HandleNode != nullptr)
            ++m_HandleNode->version;
    }
}

void Playable::SetConnectionsChanged()
{
    m_Flags |= kPlayableConnectionsChanged;
    if (m_Graph != nullptr)
        m_Graph->SetTopologyChanged();
}

// --- Connections, one end ---

Playable* Playable::GetOutputPlayable(int32_t index) const
{
    // Null means either a bad index or a slot with no playable; callers cannot tell which.
    if (index < 0 || index >= GetOutputCount())
        return nullptr;
    return m_Connections->outputs[size_t(index)].consumer.GetPlayable();
}

void Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    // A dropped input still named by its source as that source's consumer would outlive this
    // playable there: both ends are disconnected first.
    for (int32_t i = GetInputCount() - 1; i >= count; --i)
        if (GetInput(i).source.GetPlayable() != nullptr)
            PlayableConnections::Disconnect(*this, i);
    // Added inputs have weight 0 and no source, unlike one appended by ConnectInput, which starts
    // at weight 1. Shrinking from 4 to 2 has disconnected inputs 3 and 2 by now.
    m_Connections->inputs.reserve(size_t(count));
    m_Connections->inputs.resize_initialized(size_t(count), PlayableInputRecord{0.0f, PlayableLink(), 0});
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    // The same for a dropped output slot: its consumer's input would keep naming this playable.
    for (int32_t i = GetOutputCount() - 1; i >= count; --i)
        if (Playable* consumer = GetOutput(i).consumer.GetPlayable())
            PlayableConnections::DisconnectConsumerOfSlot(*this, *consumer, i);
    m_Connections->outputs.reserve(size_t(count));
    m_Connections->outputs.resize_initialized(size_t(count), PlayableOutputRecord{0.0f, PlayableLink(), 0});
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    // Bad indices and negative weights are ignored without a report, and so is NaN, which fails
    // the comparison.
    if (index >= 0 && index < GetInputCount() && weight >= 0.0f)
        m_Connections->inputs[size_t(index)].weight = weight;
}

float Playable::GetInputWeight(int32_t index) const
{
    // The -1 cannot be mistaken for a weight stored by SetInputWeight, which refuses negative
    // ones.
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Connections->inputs[size_t(index)].weight;
}

bool Playable::ConnectInput(PlayableLink source, int32_t inputPort, int32_t sourceOutputPort)
{
    const int32_t count = GetInputCount();
    // Ports below -1 name no input at all.
    if (inputPort >= count || inputPort < -1)
        return false;
    // For the source's output, -1 means port 0; for inputPort it means a new input at the end.
    if (sourceOutputPort == -1)
        sourceOutputPort = 0;
    if (inputPort == -1)
    {
        // The record grows one element early: with capacity 4 it happens at count 3, not at 2.
        // Grow's result replaces m_Connections, so references into the old arrays must not be kept
        // across this call.
        if (size_t(count) + 1 >= m_Connections->inputs.capacity())
            m_Connections = GetPlayableConnectionPool().Grow(m_Connections);
        m_Connections->inputs.push_back(PlayableInputRecord{1.0f, source, sourceOutputPort});
    }
    else
    {
        PlayableInputRecord& input = m_Connections->inputs[size_t(inputPort)];
        if (input.source.IsSentinel())
            return false;
        // An ordinary earlier source is overwritten and the slot keeps its weight. Only this end
        // is written; the source's output slot is for the caller to update.
        input.source = source;
        input.sourceOutputPort = sourceOutputPort;
    }
    SetConnectionsChanged();
    return true;
}

bool Playable::ConnectOutput(PlayableLink consumer, int32_t outputPort)
{
    if (outputPort == -1)
        outputPort = 0;
    if (outputPort < 0 || outputPort >= GetOutputCount())
    {
        ReportPlayableError("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayableOutputRecord& output = m_Connections->outputs[size_t(outputPort)];
    // Unlike an input, an occupied output refuses the new link, while a sentinel consumer may be
    // replaced. Inputs treat the sentinel the other way round.
    if (output.consumer.IsSet() && !output.consumer.IsSentinel())
    {
        ReportPlayableError(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", outputPort).c_str());
        return false;
    }
    output.consumer = consumer;
    SetConnectionsChanged();
    return true;
}

void Playable::ClearOutputSlot(int32_t index)
{
    if (index < 0 || index >= GetOutputCount())
        return;
    // Only the consumer is cleared. The weight stays and a bad index is not reported, whereas
    // DisconnectOutput resets the weight to 1 and reports.
    m_Connections->outputs[size_t(index)].consumer = PlayableLink();
    SetConnectionsChanged();
}

void Playable::DisconnectInput(int32_t index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ReportPlayableError(Format("Attempt to disconnect invalid input (%d)", index).c_str());
        return;
    }
    // The slot is emptied, not removed, so later inputs keep their indices.
    m_Connections->inputs[size_t(index)] = PlayableInputRecord{1.0f, PlayableLink(), -1};
    SetConnectionsChanged();
}

void Playable::DisconnectOutput(int32_t index)
{
    if (index < 0 || index >= GetOutputCount())
    {
        ReportPlayableError(Format("Attempt to disconnect invalid output (%d)", index).c_str());
        return;
    }
    // As with inputs the slot remains, and ConnectOutput can fill it again because its consumer is
    // no longer set.
    PlayableOutputRecord& output = m_Connections->outputs[size_t(index)];
    output.weight = 1.0f;
    output.consumer = PlayableLink();
    SetConnectionsChanged();
}

void Playable::ResetConnections()
{
    // Both directions must be disconnected while the old record still exists, since it holds the
    // links that lead to the neighbours.
    PlayableConnections::DisconnectAllInputs(*this);
    // Consumers left naming this playable would reach it after it is gone.
    PlayableConnections::DisconnectFromConsumers(*this);
    GetPlayableConnectionPool().Release(m_Connections);
    m_Connections = GetPlayableConnectionPool().Acquire(0);
    SetConnectionsChanged();
}
