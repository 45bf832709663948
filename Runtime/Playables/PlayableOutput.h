// Playable outputs: the base class that connects a graph to a consumer (a source playable and its
// input port, a weight, a reference object and a managed user-data object), and the script output.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Playables/PlayableFrameInfo.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Playables/PlayableList.h"

#include <cstdint>

class Object;
class Playable;
class PlayableGraph;
class PlayableProcessLists;

class PlayableOutput
{
public:
    PlayableOutput(PlayableGraph* graph, uint32_t nameHash);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // --- Virtual operations, in slot order ---
    virtual void OnDestroy() {}
    virtual MonoClass* GetManagedClass() const;
    virtual bool IsManagedTypeOf(MonoClass* klass) const { return GetManagedClass() == klass; }
    virtual int32_t GetOutputKind() const = 0;
    // Adds the output's {process function, phase} pairs.
    virtual void RegisterProcessFunctions(PlayableProcessLists& lists) = 0;
    // A playable whose output kind fits neither 3 nor this output's kind is refused (false);
    // null clears the source.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnNotify(int32_t value) {}
    virtual void SetSourceInputPort(int32_t port) { m_SourceInputPort = port; }
    virtual void OnTopologyChanged() = 0;
    virtual void PrepareOutput(PlayableFrameInfo& frame) {}

    PlayableOutputHandle GetHandle();
    // Before the destructor: OnDestroy, the handle node back to its pool, the user data released.
    void Cleanup();

    // The source when its handle is valid and it is not destroyed.
    Playable* GetSourcePlayable() const;
    // The source when its handle is valid, destroyed or not.
    Playable* GetSourcePlayableRaw() const;
    const PlayableHandle& GetSourceHandle() const { return m_Source; }
    void DropDeadSource();
    bool IsSourceDone() const;
    int32_t GetSourceInputPort() const { return m_SourceInputPort; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    Object* GetReferenceObject() const;
    int32_t GetReferenceObjectInstanceID() const { return m_ReferenceObject; }
    void SetReferenceObject(Object* object);
    MonoObject* GetUserData() const;
    void SetUserData(MonoObject* userData);
    void SetReservedPair(uint32_t first, uint32_t second);
    // OnTopologyChanged once when the source or the topology below it changed.
    void FlushTopologyChange();
    bool IsTopologyChanged() const { return m_TopologyChanged != 0; }
    void SetTopologyChanged() { m_TopologyChanged = 1; }
    // The managed type object of GetManagedClass.
    MonoObject* GetPlayableOutputType() const;

    PlayableGraph* GetGraph() const { return m_Graph; }
    PlayableListLink<PlayableOutput>& GetListLink() { return m_ListLink; }
    // Destroyed while its graph was busy: skipped by every walk until it is freed.
    bool IsDestroyPending() const { return m_DestroyPending; }
    void MarkDestroyPending();

private:
    PlayableListLink<PlayableOutput> m_ListLink;
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source = PlayableHandle::Null();
    float m_Weight = 1.0f;
    uint32_t m_Reserved[2] = {0, 0};
    uint32_t m_NameHash;
    int32_t m_SourceInputPort = -1;
    int32_t m_ReferenceObject = 0;
    ManagedHandle m_UserData;
    uint8_t m_TopologyChanged = 0;
    bool m_DestroyPending = false;
};

// The output of scripts: its process function calls ProcessFrame of the tree it reads in phase 2.
class ScriptPlayableOutput : public PlayableOutput
{
public:
    ScriptPlayableOutput(PlayableGraph* graph, uint32_t nameHash) : PlayableOutput(graph, nameHash) {}

    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    int32_t GetOutputKind() const override { return kPlayableOutputScript; }
    void RegisterProcessFunctions(PlayableProcessLists& lists) override;
    void OnTopologyChanged() override {}
};

// A script output (label "Director") linked as the newest output of the graph.
ScriptPlayableOutput* CreateScriptPlayableOutput(PlayableGraph& graph, uint32_t nameHash);

// The CRC-32 of the name's UTF-8 bytes (null counts as empty), by which outputs are named.
uint32_t ComputeOutputNameHash(const char* name);
