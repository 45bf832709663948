// Playable: the base of every node of a playable graph. It keeps its own clock (time, previous time,
// duration, speed, delay, wrap mode, play state), its connection record, its handle node, an
// optional managed script instance whose methods the graph invokes, and the flags through which
// the traversals learn what happened to it during a frame.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Playables/PlayableConnectionPool.h"
#include "Runtime/Playables/PlayableFrameInfo.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Playables/PlayableList.h"

#include <cstdint>
#include <new>

class ManagedFieldCurveSet;
class Object;
class PlayableGraph;
struct ScriptMethodTable;

enum PlayableFlags : uint8_t
{
    kPlayableDestroyed = 1u << 0,
    kPlayableTimeWasSet = 1u << 1,
    kPlayablePropagateSetTime = 1u << 2,
    kPlayableGraphStarted = 1u << 3,
    kPlayableGraphStopped = 1u << 4,
    kPlayableDone = 1u << 5,
    kPlayableTimeAdvanced = 1u << 6,
    kPlayableConnectionsChanged = 1u << 7,
};

enum PlayableTimeFlags : uint8_t
{
    kPlayableTimeLooped = 1u << 0,
    kPlayableTimeHeld = 1u << 1,
};

// Fixed by a playable's creator; a set bit forbids the operation through the scripting API.
enum PlayableCapabilityFlags : uint32_t
{
    kPlayableInputsLocked = 1u << 0,
    kPlayableWeightsLocked = 1u << 1,
    kPlayableDestroyLocked = 1u << 2,
};

enum PlayableWrapMode : int32_t
{
    kPlayableWrapHold = 0,
    kPlayableWrapLoop = 1,
    kPlayableWrapStopAtDuration = 2,
};

// The element-type codes of bindable fields, and a bound field inside a script instance.
inline constexpr int32_t kBoundFieldBoolean = 2;
inline constexpr int32_t kBoundFieldSingle = 12;
inline constexpr int32_t kBoundFieldDouble = 13;
struct BoundScriptField
{
    int32_t kind;
    int32_t offset;
    int32_t reserved;
};

// Writes a curve value into the field at its offset in the instance's data: floats as floats,
// doubles as doubles, booleans as one byte (1 beyond +-0.001); other kinds are left alone.
void WriteBoundValue(const BoundScriptField& field, void* data, float value);
float ReadBoundValue(const BoundScriptField& field, const void* data);

class Playable
{
public:
    explicit Playable(int32_t outputKind);
    // With a class: a new instance of it (fields zeroed, no constructor run) is held.
    Playable(MonoClass* klass, int32_t outputKind);
    // Holds the given instance.
    Playable(MonoObject* instance, int32_t outputKind);
    // The instance when one is given, else a new instance of the class.
    Playable(MonoObject* instance, MonoClass* klass, int32_t outputKind);
    // Returns the connection record and the handle node; every handle becomes invalid.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // --- Virtual operations, in slot order ---
    virtual bool CanEvaluateOnWorkerThread() const { return m_ScriptMethodIndex == 0; }
    // A negative count raises ArgumentException; dropped inputs are disconnected first.
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    virtual void SetInputWeight(int32_t index, float weight);
    virtual float GetInputWeight(int32_t index) const;
    virtual void PrepareData(const PlayableVisit& visit);
    virtual void PrepareFrame(const PlayableVisit& visit);
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    // Forwards to every connected input source; a hook for native classes.
    virtual void ForwardToInputs(void* first, void* second, int32_t third);
    virtual void ProcessFrame(uintptr_t callerWord0, const PlayableFrameInfo& frame, uintptr_t callerWord1);
    virtual MonoClass* GetManagedClass() const;
    virtual bool IsManagedTypeOf(MonoClass* klass) const { return GetManagedClass() == klass; }
    virtual void OnNotify(bool flag) {}
    virtual void OnPlayStateChanged(int32_t state) {}
    virtual void OnDestroy();
    virtual void AdvanceTime(double delta);
    virtual bool ConnectInput(PlayableLink source, int32_t inputPort, int32_t sourceOutputPort);
    virtual bool ConnectOutput(PlayableLink consumer, int32_t outputPort);
    virtual void DisconnectInput(int32_t index);
    virtual void DisconnectOutput(int32_t index);
    // A tag of the native class for playables a module makes, null otherwise: the module's calls
    // refuse a handle of another class without compiler type information.
    virtual const void* GetNativeClassTag() const { return nullptr; }

    // --- Clock ---
    void Play();
    void Pause();
    int32_t GetPlayState() const { return m_Delay > 0.0 ? kPlayStateDelayed : m_PlayState; }
    int32_t GetStoredPlayState() const { return m_PlayState; }
    void SetDelay(double delay) { m_Delay = delay > 0.0 ? delay : 0.0; }
    double GetDelay() const { return m_Delay; }
    bool IsDelayed() const { return m_Delay > 0.0; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetPreviousTime() const { return m_PreviousTime; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPropagateSetTime() const { return (m_Flags & kPlayablePropagateSetTime) != 0; }
    void SetPropagateSetTime(bool propagate) { SetFlag(kPlayablePropagateSetTime, propagate); }
    bool IsDone() const { return (m_Flags & kPlayableDone) != 0; }
    void SetDone(bool done) { SetFlag(kPlayableDone, done); }
    double GetNormalizedTime() const;
    void SetNormalizedTime(double normalized) { m_Time = normalized * m_Duration; }
    uint8_t GetTimeFlags() const { return m_TimeFlags; }

    PlayableHandle GetHandle();
    // Asks the owning graph to destroy this playable.
    void Destroy();

    // --- Script instance ---
    MonoObject* GetScriptInstance() const;
    // Releases the held instance; a new one is held strongly, its class's methods resolved and its
    // OnPlayableCreate invoked. In every case the graph stops being evaluated on workers.
    void SetScriptInstance(MonoObject* instance);
    void SetAnimatedProperties(Object* clip);
    ManagedFieldCurveSet* GetAnimatedPropertiesObject() const { return m_AnimatedProperties; }
    // The managed type object of GetManagedClass.
    MonoObject* GetPlayableType() const;
    int16_t GetScriptMethodIndex() const { return m_ScriptMethodIndex; }
    // The method table of the script class (the empty table without one); resolves lazily.
    const ScriptMethodTable& GetScriptMethods();

    // --- Evaluation (Part of the traversal) ---
    // Play-state notifications of one visit; the graph start and stop notifications.
    void UpdatePlayState(const PlayableVisit& visit)
    {
        // The common visit of an update: nothing to tell.
        if (visit.frame->evaluationKind == kEvaluationUpdate && visit.frame->effectivePlayState == m_LastEffectivePlayState)
            return;
        UpdatePlayStateChanged(visit);
    }
    void GraphStart();
    void GraphStop();
    uint64_t GetLastPreparedFrameId() const { return m_LastPreparedFrameId; }
    void SetLastPreparedFrameId(uint64_t frameId) { m_LastPreparedFrameId = frameId; }
    int32_t GetLastEffectivePlayState() const { return m_LastEffectivePlayState; }
    bool TakeConnectionsChanged()
    {
        if ((m_Flags & kPlayableConnectionsChanged) == 0)
            return false;
        m_Flags &= uint8_t(~kPlayableConnectionsChanged);
        return true;
    }
    void SetConnectionsChanged();
    void SetDelayValue(double delay) { m_Delay = delay; }
    void SetStoredPlayState(int32_t state) { m_PlayState = state; }

    // --- Connections ---
    int32_t GetInputCount() const { return int32_t(m_Connections->inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(m_Connections->outputs.size()); }
    const PlayableInputRecord& GetInput(int32_t index) const { return m_Connections->inputs[size_t(index)]; }
    const PlayableOutputRecord& GetOutput(int32_t index) const { return m_Connections->outputs[size_t(index)]; }
    // The source at an input, null when the index is out of range, the input empty or the sentinel.
    Playable* GetInputPlayable(int32_t index) const
    {
        if (index < 0 || index >= GetInputCount())
            return nullptr;
        return m_Connections->inputs[size_t(index)].source.GetPlayable();
    }
    Playable* GetOutputPlayable(int32_t index) const;
    // Frees an output slot without the checks of ConnectOutput (the undo of a half-made connection).
    void ClearOutputSlot(int32_t index);
    PlayableConnectionRecord* GetConnectionRecord() const { return m_Connections; }
    // Drops every connection: inputs and consumers are disconnected, then a fresh class-0 record.
    void ResetConnections();

    // --- Ownership and flags ---
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    uint32_t GetCapabilityFlags() const { return m_CapabilityFlags; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsDestroyed() const { return (m_Flags & kPlayableDestroyed) != 0; }
    void MarkDestroyed() { m_Flags |= kPlayableDestroyed; }
    PlayableListLink<Playable>& GetListLink() { return m_ListLink; }
    // Scratch stamp of the connection cycle check.
    uint32_t m_TopologyMark = 0;

protected:
    void SetCapabilityFlags(uint32_t flags) { m_CapabilityFlags = flags; }
    void SetFlag(uint8_t flag, bool set) { m_Flags = set ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    // Invokes one script method with the playable's handle first; info and playerData only when
    // the method takes them.
    void InvokeScriptMethod(MonoMethod* method, const ScriptFrameInfo* info, bool withPlayerData, MonoObject* playerData);
    ScriptFrameInfo MakeScriptFrameInfo(const PlayableVisit& visit, double deltaTime) const;
    // A script instance is held or its methods were resolved: only then is there anything to call.
    bool HasScript() const { return m_ScriptMethodIndex != 0 || m_ScriptInstance.HasHandle(); }
    void UpdatePlayStateChanged(const PlayableVisit& visit);
    void ResolveScriptMethodIndex(MonoObject* instance);

private:
    // What every visit of an update reads comes first, in one cache line with the table pointer.
    PlayableConnectionRecord* m_Connections;
    uint64_t m_LastPreparedFrameId = ~uint64_t(0);
    double m_Delay = 0.0;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Speed = 1.0;
    int32_t m_PlayState = kPlayStatePlaying;
    int32_t m_LastEffectivePlayState = -1;
    double m_Duration = 1.7976931348623157e308;
    uint8_t m_Flags = kPlayableConnectionsChanged;
    uint8_t m_TimeFlags = 0;
    int16_t m_ScriptMethodIndex = 0;
    int32_t m_WrapMode = kPlayableWrapStopAtDuration;
    ManagedHandle m_ScriptInstance;
    // The method cache's clear count when the index was resolved: an index resolved before a clear
    // addresses the empty table whatever its generation bits say.
    uint32_t m_ScriptMethodCacheClears = 0;
    int32_t m_OutputKind;
    uint32_t m_CapabilityFlags = 0;
    PlayableGraph* m_Graph = nullptr;
    PlayableHandleNode* m_HandleNode = nullptr;
    ManagedFieldCurveSet* m_AnimatedProperties = nullptr;
    PlayableListLink<Playable> m_ListLink;
};

// Made with label "Director", 16-byte aligned; freed by DeletePlayable.
template<class T, class... Arguments>
T* NewPlayable(Arguments&&... arguments)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(T), 16);
    return new (memory) T(static_cast<Arguments&&>(arguments)...);
}
void DeletePlayable(Playable* playable);
