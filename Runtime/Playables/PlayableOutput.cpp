// Playable outputs and the script output.
#include "Runtime/Playables/PlayableOutput.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableProcessLists.h"
#include "Runtime/Playables/PlayableTraversal.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

// Connects a graph to a consumer through a source playable that is held by handle and resolved at
// each use, so the output keeps no bare pointer to it. Setting a non-null source or a new reserved
// pair raises one flag, which FlushTopologyChange turns into a single OnTopologyChanged call.
// Teardown goes in steps: MarkDestroyPending cuts off existing handles, Cleanup runs the virtual
// OnDestroy and gives back the node and the user data, and the destructor comes last.
PlayableOutput::PlayableOutput(PlayableGraph* graph, uint32_t nameHash)
    : m_Graph(graph), m_NameHash(nameHash)
{
}

PlayableOutput::~PlayableOutput()
{
    // Covers an output that is destroyed without passing through Cleanup, which releases the same
    // handle.
    m_UserData.Release();
}

PlayableOutputHandle PlayableOutput::GetHandle()
{
    PlayableHandleNode* node = TakeHandleNode(GetOutputNodePool(), m_HandleNode, this);
    return PlayableOutputHandle{node, node->version};
}

void PlayableOutput::MarkDestroyPending()
{
    m_DestroyPending = true;
    // Scripts must not reach an output that is already gone for them.
    if (m_HandleNode != nullptr)
    {
        m_HandleNode->target = nullptr;
        // A handle carries the version it was made with: one made at version 4 no longer matches
        // once the node is at 5.
        ++m_HandleNode->version;
    }
}

void PlayableOutput::Cleanup()
{
    // Has to run here and not in the destructor: in a base destructor the derived part is already
    // gone, and the virtual call would reach only the base version.
    OnDestroy();
    GetOutputNodePool().Release(m_HandleNode);
    // Keeps a later MarkDestroyPending from writing into a node that has gone back to the pool.
    m_HandleNode = nullptr;
    m_UserData.Release();
}

MonoClass* PlayableOutput::GetManagedClass() const
{
    return GetCoreScriptingClasses().playableOutput;
}

MonoObject* PlayableOutput::GetPlayableOutputType() const
{
    MonoClass* klass = GetManagedClass();
    return klass != nullptr ? GetSystemTypeOfClass(klass) : nullptr;
}

Playable* PlayableOutput::GetSourcePlayableRaw() const
{
    return m_Source.ResolveOrNull();
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_Source.ResolveOrNull();
    return source != nullptr && !source->IsDestroyed() ? source : nullptr;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = PlayableHandle::Null();
        return true;
    }
    // A playable of the script kind fits every output. One of kind 0 offered to an output of kind
    // 1 is refused, and the old source stays.
    if (playable->GetOutputKind() != kPlayableOutputScript && playable->GetOutputKind() != GetOutputKind())
        return false;
    m_TopologyChanged = 1;
    m_Source = playable->GetHandle();
    return true;
}

void PlayableOutput::DropDeadSource()
{
    // Catches both a handle that no longer resolves and a playable that is destroyed but still
    // resolves.
    if (GetSourcePlayable() == nullptr)
        SetSourcePlayable(nullptr);
}

bool PlayableOutput::IsSourceDone() const
{
    // A missing source counts as done. The raw lookup lets a destroyed playable that still
    // resolves answer for itself.
    Playable* source = m_Source.ResolveOrNull();
    return source == nullptr || source->IsDone();
}

Object* PlayableOutput::GetReferenceObject() const
{
    return m_ReferenceObject != 0 ? FindObjectByInstanceID(m_ReferenceObject) : nullptr;
}

void PlayableOutput::SetReferenceObject(Object* object)
{
    m_ReferenceObject = object != nullptr ? object->GetInstanceID() : 0;
}

MonoObject* PlayableOutput::GetUserData() const
{
    return static_cast<MonoObject*>(m_UserData.GetTarget());
}

void PlayableOutput::SetUserData(MonoObject* userData)
{
    // The old handle goes first, whatever follows, so replacing the data leaks nothing and null
    // simply clears it.
    m_UserData.Release();
    if (userData != nullptr)
        m_UserData.AcquireStrong(userData);
}

void PlayableOutput::SetReservedPair(uint32_t first, uint32_t second)
{
    // Setting the same pair again, for instance every frame, must not cause another topology
    // change.
    if (m_Reserved[0] == first && m_Reserved[1] == second)
        return;
    m_Reserved[0] = first;
    m_Reserved[1] = second;
    m_TopologyChanged = 1;
}

void PlayableOutput::FlushTopologyChange()
{
    if (m_TopologyChanged == 0)
        return;
    // Cleared before the call, so that a change made inside OnTopologyChanged raises the flag
    // again for the next flush.
    m_TopologyChanged = 0;
    OnTopologyChanged();
}

MonoClass* ScriptPlayableOutput::GetManagedClass() const
{
    return GetCoreScriptingClasses().scriptPlayableOutput;
}

bool ScriptPlayableOutput::IsManagedTypeOf(MonoClass* klass) const
{
    if (klass != nullptr && klass == GetCoreScriptingClasses().scriptPlayableOutput)
        return true;
    return PlayableOutput::IsManagedTypeOf(klass);
}

void ScriptPlayableOutput::RegisterProcessFunctions(PlayableProcessLists& lists)
{
    // Script outputs register the same function, so they share one entry in phase 2 and are
    // processed in one call.
    lists.Add(ProcessScriptOutputs, 2, this);
}

ScriptPlayableOutput* CreateScriptPlayableOutput(PlayableGraph& graph, uint32_t nameHash)
{
    // Placement new in labelled, aligned memory: the output must be freed by an explicit
    // destructor call and the matching deallocation, not by plain delete.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(ScriptPlayableOutput), 16);
    ScriptPlayableOutput* output = new (memory) ScriptPlayableOutput(&graph, nameHash);
    graph.AddOutput(*output);
    return output;
}

uint32_t ComputeOutputNameHash(const char* name)
{
    const char* text = name != nullptr ? name : "";
    return CRC32Finish(CRC32Update(CRC32Init(), text, std::strlen(text)));
}
