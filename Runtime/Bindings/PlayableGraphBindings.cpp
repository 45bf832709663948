// KavriEngine.Playables.PlayableGraph. Each call validates first, before it owns anything, so a
// raise leaves nothing behind.
#include "Runtime/Bindings/PlayableGraphBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/TexturePlayableBindings.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Settings/ModuleStartup.h"


// Backs the script-side graph handle: each call takes the handle by pointer, validates it, and
// passes the work to the native graph, its outputs or the connection code. Bad handles raise, a
// playable of another graph is refused silently, and a locked one is refused with a logged error.
// Calls that hand back an output or a playable write a handle, never a native pointer. The tables
// at the end bind the functions to their script names, and the registrar continues with the
// texture playables.
const char kLockedInputsMessage[] = "Cannot change inputs on playables where canChangeInputs is false.";

namespace
{
// Turns a handle into its native graph, raising first if the handle is stale or was never created.
// Most calls start here, so a bad graph is reported ahead of any other bad argument.
PlayableGraph& CheckedGraph(PlayableGraphHandle* self)
{
    PlayableGraphHandle::CheckValid(*self);
    return *self->Resolve();
}

// The membership and argument checks of a playable argument: false (silently) for a playable of
// another graph.
bool CheckedOwnedPlayable(PlayableGraphHandle* self, PlayableHandle* playable)
{
    // Membership is asked first, so a valid playable of another graph ends here without an
    // exception.
    if (!PlayableGraphHandle::OwnsPlayable(*self, *playable))
        return false;
    return PlayableHandle::CheckValidArgument(*playable, false);
}
}

void PlayableGraph_Create_Injected(PlayableGraphHandle* ret)
{
    // With no director manager the script receives the null handle, and the first checked call on
    // it has to deal with that.
    DirectorManager* manager = GetDirectorManager();
    *ret = manager != nullptr ? manager->CreateGraph() : PlayableGraphHandle::Null();
}

void PlayableGraph_Destroy_Injected(PlayableGraphHandle* self)
{
    // The handle goes stale once its graph is destroyed, so a second Destroy raises here.
    PlayableGraphHandle::CheckValid(*self);
    if (DirectorManager* manager = GetDirectorManager())
        manager->DestroyGraph(*self);
}

bool PlayableGraph_IsValid_Injected(PlayableGraphHandle* self)
{
    // The one call taking a graph that skips the raising check: it must answer false for a deleted
    // or default handle so that scripts can ask first.
    return self->IsValid();
}

bool PlayableGraph_IsPlaying_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).IsPlaying(); }
bool PlayableGraph_IsDone_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).IsDone(); }
void PlayableGraph_Play_Injected(PlayableGraphHandle* self) { CheckedGraph(self).Play(); }
void PlayableGraph_Stop_Injected(PlayableGraphHandle* self) { CheckedGraph(self).Stop(); }
// The script passes a float, widened here to the double that the graph's clock step takes.
void PlayableGraph_Evaluate_Injected(PlayableGraphHandle* self, float deltaTime) { CheckedGraph(self).Evaluate(double(deltaTime)); }
int32_t PlayableGraph_GetTimeUpdateMode_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).GetTimeUpdateMode(); }
void PlayableGraph_SetTimeUpdateMode_Injected(PlayableGraphHandle* self, int32_t mode) { CheckedGraph(self).SetTimeUpdateMode(mode); }
MonoObject* PlayableGraph_GetResolver_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).GetResolver(); }
void PlayableGraph_SetResolver_Injected(PlayableGraphHandle* self, MonoObject* resolver) { CheckedGraph(self).SetResolver(resolver); }
int32_t PlayableGraph_GetPlayableCount_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).GetPlayableCount(); }
int32_t PlayableGraph_GetRootPlayableCount_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).GetRootPlayableCount(); }

void PlayableGraph_GetRootPlayableInternal_Injected(PlayableGraphHandle* self, int32_t index, PlayableHandle* ret)
{
    *ret = CheckedGraph(self).GetRootPlayable(index);
}

int32_t PlayableGraph_GetOutputCount_Injected(PlayableGraphHandle* self) { return CheckedGraph(self).GetOutputCount(); }

bool PlayableGraph_GetOutputInternal_Injected(PlayableGraphHandle* self, int32_t index, PlayableOutputHandle* handle)
{
    // A null output means that the index names none. With a single output, index 0 fills the
    // handle and index 1 returns false.
    PlayableOutput* output = CheckedGraph(self).GetOutput(index);
    // Returns before the write, so the caller's handle keeps its old value.
    if (output == nullptr)
        return false;
    *handle = output->GetHandle();
    // Tells the caller that the handle was written.
    return true;
}

int32_t PlayableGraph_GetOutputCountByTypeInternal_Injected(PlayableGraphHandle* self, MonoObject* outputType)
{
    PlayableGraph& graph = CheckedGraph(self);
    // The graph is validated before the type is looked at. A null type is passed on as a null
    // class instead of being looked up.
    return graph.GetOutputCountByType(outputType != nullptr ? GetClassOfSystemType(outputType) : nullptr);
}

bool PlayableGraph_GetOutputByTypeInternal_Injected(PlayableGraphHandle* self, MonoObject* outputType, int32_t index, PlayableOutputHandle* handle)
{
    PlayableGraph& graph = CheckedGraph(self);
    // The index is handed over together with the class, and a null result is treated as in
    // GetOutputInternal: false, with the handle untouched.
    PlayableOutput* output = graph.GetOutputByType(outputType != nullptr ? GetClassOfSystemType(outputType) : nullptr, index);
    if (output == nullptr)
        return false;
    *handle = output->GetHandle();
    return true;
}

void PlayableGraph_CreatePlayableHandle_Injected(PlayableGraphHandle* self, PlayableHandle* ret)
{
    *ret = CheckedGraph(self).CreatePlayable();
}

bool PlayableGraph_CreateScriptOutputInternal_Injected(PlayableGraphHandle* self, MonoString* name, PlayableOutputHandle* handle)
{
    PlayableGraph& graph = CheckedGraph(self);
    // A null name becomes empty text and so gets the hash of "". Only the hash is passed to the
    // new output, not the text.
    const EngineString text = ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(name));
    *handle = CreateScriptPlayableOutput(graph, ComputeOutputNameHash(text.c_str()))->GetHandle();
    // There is no false path: a bad graph raises before this point.
    return true;
}

// The checks run in a fixed order that decides what a script sees: graph, source membership,
// destination membership, destination validity, then the input lock. The two playables differ in
// that an invalid source is allowed and an invalid destination is not.
bool PlayableGraph_ConnectInternal_Injected(PlayableGraphHandle* self, PlayableHandle* source, int32_t sourceOutputPort, PlayableHandle* destination,
    int32_t destinationInputPort)
{
    PlayableGraphHandle::CheckValid(*self);
    // An invalid source stands for no playable: the destination's input is cleared.
    if (source->IsValid() && !PlayableGraphHandle::OwnsPlayable(*self, *source))
        return false;
    // Silent, unlike the lock below: false comes back with nothing logged.
    if (!PlayableGraphHandle::OwnsPlayable(*self, *destination))
        return false;
    PlayableHandle::CheckValidArgument(*destination, false);
    // Asked only once the destination is known to be valid, since the answer is read from the
    // playable itself.
    if (!PlayableHandle::CanChangeInputs(*destination))
    {
        // A locked playable is logged as an error and not raised, so the script carries on with
        // false.
        ReportLogEntry(kLockedInputsMessage, 0, "", 0, kLogModeError, 0);
        return false;
    }
    // ResolveOrNull lets an invalid source through as null, which clears the input and still
    // returns true. The ports go on unchecked by this function, including the -1 that leaves the
    // choice of input port to the connection.
    return PlayableConnections::Connect(source->ResolveOrNull(), sourceOutputPort, destination->Resolve(), destinationInputPort);
}

void PlayableGraph_DisconnectInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable, int32_t inputPort)
{
    PlayableGraphHandle::CheckValid(*self);
    // Leaves quietly for a playable of another graph; the call has no result to report it with.
    if (!CheckedOwnedPlayable(self, playable))
        return;
    // The same lock as for connecting. The connection stays in place and only the log tells.
    if (!PlayableHandle::CanChangeInputs(*playable))
    {
        ReportLogEntry(kLockedInputsMessage, 0, "", 0, kLogModeError, 0);
        return;
    }
    PlayableConnections::Disconnect(*playable->Resolve(), inputPort);
}

// The playable's destroy lock is not consulted here; scripts have to ask CanDestroy themselves.
void PlayableGraph_DestroyPlayableInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable)
{
    PlayableGraph& graph = CheckedGraph(self);
    if (!CheckedOwnedPlayable(self, playable))
        return;
    graph.DestroyPlayable(*playable);
    // Carries out the destroy before returning, so the script's handle is already invalid and the
    // playable count already lower on its next line.
    graph.FlushPendingDestroys();
}

void PlayableGraph_DestroySubgraphInternal_Injected(PlayableGraphHandle* self, PlayableHandle* playable)
{
    PlayableGraph& graph = CheckedGraph(self);
    if (!CheckedOwnedPlayable(self, playable))
        return;
    // Takes the playables feeding this one too: with a leaf connected to a root, destroying from
    // the root ends both.
    graph.DestroySubgraph(*playable);
    // Flushed once, after the whole subgraph has been handed over.
    graph.FlushPendingDestroys();
}

void PlayableGraph_DestroyOutputInternal_Injected(PlayableGraphHandle* self, PlayableOutputHandle* output)
{
    PlayableGraphHandle::CheckValid(*self);
    PlayableOutputHandle::CheckValid(*output);
    // Resolved only after both handles have passed their checks, so target comes from a live
    // output.
    PlayableOutput* target = output->Resolve();
    target->GetGraph()->DestroyOutput(*target);
}

namespace
{
// The script-side names, closed by a nullptr. Each one's position selects its function in the next
// table.
const char* const kPlayableGraphNames[] = {
    "KavriEngine.Playables.PlayableGraph::Create_Injected",
    "KavriEngine.Playables.PlayableGraph::Destroy_Injected",
    "KavriEngine.Playables.PlayableGraph::IsValid_Injected",
    "KavriEngine.Playables.PlayableGraph::IsPlaying_Injected",
    "KavriEngine.Playables.PlayableGraph::IsDone_Injected",
    "KavriEngine.Playables.PlayableGraph::Play_Injected",
    "KavriEngine.Playables.PlayableGraph::Stop_Injected",
    "KavriEngine.Playables.PlayableGraph::Evaluate_Injected",
    "KavriEngine.Playables.PlayableGraph::GetTimeUpdateMode_Injected",
    "KavriEngine.Playables.PlayableGraph::SetTimeUpdateMode_Injected",
    "KavriEngine.Playables.PlayableGraph::GetResolver_Injected",
    "KavriEngine.Playables.PlayableGraph::SetResolver_Injected",
    "KavriEngine.Playables.PlayableGraph::GetPlayableCount_Injected",
    "KavriEngine.Playables.PlayableGraph::GetRootPlayableCount_Injected",
    "KavriEngine.Playables.PlayableGraph::GetRootPlayableInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::GetOutputCount_Injected",
    "KavriEngine.Playables.PlayableGraph::GetOutputInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::GetOutputCountByTypeInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::GetOutputByTypeInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::CreatePlayableHandle_Injected",
    "KavriEngine.Playables.PlayableGraph::CreateScriptOutputInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::ConnectInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::DisconnectInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::DestroyPlayableInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::DestroySubgraphInternal_Injected",
    "KavriEngine.Playables.PlayableGraph::DestroyOutputInternal_Injected",
    nullptr,
};
// Must follow the order of kPlayableGraphNames: the casts erase the signatures, so the compiler
// cannot notice two entries that changed places.
const void* const kPlayableGraphFunctions[] = {
    reinterpret_cast<const void*>(&PlayableGraph_Create_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_Destroy_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_IsValid_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_IsPlaying_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_IsDone_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_Play_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_Stop_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_Evaluate_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetTimeUpdateMode_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_SetTimeUpdateMode_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetResolver_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_SetResolver_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetPlayableCount_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetRootPlayableCount_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetRootPlayableInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetOutputCount_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetOutputInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetOutputCountByTypeInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_GetOutputByTypeInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_CreatePlayableHandle_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_CreateScriptOutputInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_ConnectInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_DisconnectInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_DestroyPlayableInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_DestroySubgraphInternal_Injected),
    reinterpret_cast<const void*>(&PlayableGraph_DestroyOutputInternal_Injected),
};
// Compares lengths only, 27 names with the terminator against 26 functions, so adding to one table
// alone stops the build.
static_assert(sizeof(kPlayableGraphNames) / sizeof(kPlayableGraphNames[0]) == sizeof(kPlayableGraphFunctions) / sizeof(kPlayableGraphFunctions[0]) + 1);

// Runs during static initialization and only installs the registrar for its group. The calls
// themselves are bound when that function is run.
const bool s_PlayableGraphBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsPlayableGraph, RegisterPlayableGraphBindings), true);
}

void RegisterPlayableGraphBindings()
{
    (void)s_PlayableGraphBindingsInstalled;
    RegisterBindingTable(kPlayableGraphNames, kPlayableGraphFunctions);
    // The texture playable calls have no installation of their own here; they are registered as
    // part of this group.
    RegisterTexturePlayableBindings();
}
