// KavriEngine.Playables.PlayableHandle. Each call validates first, before it owns anything, so a
// raise leaves nothing behind.
#include "Runtime/Bindings/PlayableHandleBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Settings/ModuleStartup.h"

// Forwards script calls on a single playable to the native object behind its handle. Control
// normally passes through P, which validates the handle and resolves it to a Playable, or through
// Check where the operation takes the handle itself; only the validity query skips both. Results
// that are themselves handles are written through a trailing ret pointer, with the null handle
// meaning that nothing is there. Two tables at the end pair managed names with these functions by
// position, and a static initialiser hands over the registrar that later passes both tables to
// RegisterBindingTable.
const char kLockedWeightsMessage[] = "Cannot change weights on playables where canSetWeights is false.";

namespace
{
// Validates without resolving, for the three Can... calls, whose static predicates take the handle
// and not the Playable.
void Check(PlayableHandle* self)
{
    PlayableHandle::CheckValidArgument(*self, false);
}

// Turns a handle into its Playable for the calls below, which use the result at once without
// testing it for null. That is sound only because validation comes first and raises on a null or
// stale handle, so a new call should go through here instead of resolving by itself.
Playable* P(PlayableHandle* self)
{
    // The false argument refuses the null handle; SetSourcePlayable in the output bindings passes
    // true because null has a meaning there.
    PlayableHandle::CheckValidArgument(*self, false);
    return self->Resolve();
}
}

// Answers for handles that the other calls would raise on, so it must not go through Check or P: a
// script uses it to find out whether a handle can still be used.
bool PlayableHandle_IsValid_Injected(PlayableHandle* self)
{
    return self->IsValid();
}

MonoObject* PlayableHandle_GetPlayableType_Injected(PlayableHandle* self)
{
    return P(self)->GetPlayableType();
}

MonoObject* PlayableHandle_GetScriptInstance_Injected(PlayableHandle* self)
{
    return P(self)->GetScriptInstance();
}

// The instance is passed on as it came, null included; only the handle is checked here.
void PlayableHandle_SetScriptInstance_Injected(PlayableHandle* self, MonoObject* instance)
{
    P(self)->SetScriptInstance(instance);
}

bool PlayableHandle_CanChangeInputs_Injected(PlayableHandle* self)
{
    Check(self);
    // The predicate is the same kind of static query that guards the weight setter below, so
    // script can ask first instead of running into the logged refusal.
    return PlayableHandle::CanChangeInputs(*self);
}

bool PlayableHandle_CanSetWeights_Injected(PlayableHandle* self)
{
    Check(self);
    return PlayableHandle::CanSetWeights(*self);
}

bool PlayableHandle_CanDestroy_Injected(PlayableHandle* self)
{
    Check(self);
    return PlayableHandle::CanDestroy(*self);
}

void PlayableHandle_Play_Injected(PlayableHandle* self)
{
    P(self)->Play();
}

void PlayableHandle_Pause_Injected(PlayableHandle* self)
{
    P(self)->Pause();
}

int32_t PlayableHandle_GetPlayState_Injected(PlayableHandle* self)
{
    return P(self)->GetPlayState();
}

double PlayableHandle_GetSpeed_Injected(PlayableHandle* self)
{
    return P(self)->GetSpeed();
}

void PlayableHandle_SetSpeed_Injected(PlayableHandle* self, double speed)
{
    P(self)->SetSpeed(speed);
}

double PlayableHandle_GetTime_Injected(PlayableHandle* self)
{
    return P(self)->GetTime();
}

void PlayableHandle_SetTime_Injected(PlayableHandle* self, double time)
{
    P(self)->SetTime(time);
}

bool PlayableHandle_IsDone_Injected(PlayableHandle* self)
{
    return P(self)->IsDone();
}

// The flag arrives as a byte, and comparing it with zero makes any nonzero value true: 0 clears
// the done state, while 1 and 2 both set it.
void PlayableHandle_SetDone_Injected(PlayableHandle* self, uint8_t done)
{
    P(self)->SetDone(done != 0);
}

double PlayableHandle_GetDuration_Injected(PlayableHandle* self)
{
    return P(self)->GetDuration();
}

void PlayableHandle_SetDuration_Injected(PlayableHandle* self, double duration)
{
    P(self)->SetDuration(duration);
}

bool PlayableHandle_GetPropagateSetTime_Injected(PlayableHandle* self)
{
    return P(self)->GetPropagateSetTime();
}

// Takes its flag as a byte for the same reason as SetDone, so the playable receives a proper bool
// whatever nonzero value was sent.
void PlayableHandle_SetPropagateSetTime_Injected(PlayableHandle* self, uint8_t propagate)
{
    P(self)->SetPropagateSetTime(propagate != 0);
}

double PlayableHandle_GetPreviousTime_Injected(PlayableHandle* self)
{
    return P(self)->GetPreviousTime();
}

// Returns the graph handle through ret, since the result is a struct. If validation raises, ret is
// left unwritten.
void PlayableHandle_GetGraph_Injected(PlayableHandle* self, PlayableGraphHandle* ret)
{
    // A playable without a graph is not an error: the next statement gives the null graph handle,
    // which script can test with the graph's own IsValid.
    PlayableGraph* graph = P(self)->GetGraph();
    *ret = graph != nullptr ? graph->GetGraphHandle() : PlayableGraphHandle::Null();
}

int32_t PlayableHandle_GetInputCount_Injected(PlayableHandle* self)
{
    return P(self)->GetInputCount();
}

void PlayableHandle_SetInputCount_Injected(PlayableHandle* self, int32_t count)
{
    // The count is not range checked here; a negative or shrinking count reaches the playable as
    // given.
    P(self)->SetInputCount(count);
}

int32_t PlayableHandle_GetOutputCount_Injected(PlayableHandle* self)
{
    return P(self)->GetOutputCount();
}

void PlayableHandle_SetOutputCount_Injected(PlayableHandle* self, int32_t count)
{
    P(self)->SetOutputCount(count);
}

// Finds what feeds the given input port. A null result from the playable becomes the null handle,
// so script sees an unconnected port as an invalid handle and not as an exception.
void PlayableHandle_GetInputHandle_Injected(PlayableHandle* self, int32_t index, PlayableHandle* ret)
{
    Playable* source = P(self)->GetInputPlayable(index);
    *ret = source != nullptr ? source->GetHandle() : PlayableHandle::Null();
}

// The mirror of GetInputHandle: it looks downstream, at the playable that consumes the given
// output port.
void PlayableHandle_GetOutputHandle_Injected(PlayableHandle* self, int32_t index, PlayableHandle* ret)
{
    Playable* consumer = P(self)->GetOutputPlayable(index);
    *ret = consumer != nullptr ? consumer->GetHandle() : PlayableHandle::Null();
}

// Sets a weight by port number, subject to the weights lock. A locked playable keeps its old
// weight, the refusal is logged as an error, and the call returns normally, so script code after
// it still runs.
void PlayableHandle_SetInputWeightFromIndex_Injected(PlayableHandle* self, int32_t index, float weight)
{
    // Resolving comes before the lock test, so a bad handle raises and never reaches CanSetWeights
    // or the log.
    Playable* playable = P(self);
    if (!PlayableHandle::CanSetWeights(*self))
    {
        ReportLogEntry(kLockedWeightsMessage, 0, "", 0, kLogModeError, 0);
        return;
    }
    // The index is forwarded unchecked, so any range handling belongs to SetInputWeight.
    playable->SetInputWeight(index, weight);
}

float PlayableHandle_GetInputWeightFromIndex_Injected(PlayableHandle* self, int32_t index)
{
    return P(self)->GetInputWeight(index);
}

// Sets a weight by naming the connected playable instead of its port. The port is looked up first:
// if input sits on port 2, the effect is SetInputWeight(2, weight) on self.
void PlayableHandle_SetInputWeight_Injected(PlayableHandle* self, PlayableHandle* input, float weight)
{
    Playable* playable = P(self);
    // The second handle needs its own check before the Resolve below, and null is refused because
    // there would be nothing to search for.
    PlayableHandle::CheckValidArgument(*input, false);
    // The weights lock is not consulted by this form.
    const int32_t index = PlayableConnections::FindInputIndex(*playable, input->Resolve());
    // A result of -1 means input is not connected to this playable; the call then does nothing and
    // reports nothing.
    if (index != -1)
        playable->SetInputWeight(index, weight);
}

void PlayableHandle_SetDelay_Injected(PlayableHandle* self, double delay)
{
    P(self)->SetDelay(delay);
}

double PlayableHandle_GetDelay_Injected(PlayableHandle* self)
{
    return P(self)->GetDelay();
}

bool PlayableHandle_IsDelayed_Injected(PlayableHandle* self)
{
    return P(self)->IsDelayed();
}

namespace
{
// Managed names in the same order as kPlayableHandleFunctions: entry i here belongs to entry i
// there. The nullptr closes the list, so new names go before it.
const char* const kPlayableHandleNames[] = {
    "KavriEngine.Playables.PlayableHandle::IsValid_Injected",
    "KavriEngine.Playables.PlayableHandle::GetPlayableType_Injected",
    "KavriEngine.Playables.PlayableHandle::GetScriptInstance_Injected",
    "KavriEngine.Playables.PlayableHandle::SetScriptInstance_Injected",
    "KavriEngine.Playables.PlayableHandle::CanChangeInputs_Injected",
    "KavriEngine.Playables.PlayableHandle::CanSetWeights_Injected",
    "KavriEngine.Playables.PlayableHandle::CanDestroy_Injected",
    "KavriEngine.Playables.PlayableHandle::Play_Injected",
    "KavriEngine.Playables.PlayableHandle::Pause_Injected",
    "KavriEngine.Playables.PlayableHandle::GetPlayState_Injected",
    "KavriEngine.Playables.PlayableHandle::GetSpeed_Injected",
    "KavriEngine.Playables.PlayableHandle::SetSpeed_Injected",
    "KavriEngine.Playables.PlayableHandle::GetTime_Injected",
    "KavriEngine.Playables.PlayableHandle::SetTime_Injected",
    "KavriEngine.Playables.PlayableHandle::IsDone_Injected",
    "KavriEngine.Playables.PlayableHandle::SetDone_Injected",
    "KavriEngine.Playables.PlayableHandle::GetDuration_Injected",
    "KavriEngine.Playables.PlayableHandle::SetDuration_Injected",
    "KavriEngine.Playables.PlayableHandle::GetPropagateSetTime_Injected",
    "KavriEngine.Playables.PlayableHandle::SetPropagateSetTime_Injected",
    "KavriEngine.Playables.PlayableHandle::GetPreviousTime_Injected",
    "KavriEngine.Playables.PlayableHandle::GetGraph_Injected",
    "KavriEngine.Playables.PlayableHandle::GetInputCount_Injected",
    "KavriEngine.Playables.PlayableHandle::SetInputCount_Injected",
    "KavriEngine.Playables.PlayableHandle::GetOutputCount_Injected",
    "KavriEngine.Playables.PlayableHandle::SetOutputCount_Injected",
    "KavriEngine.Playables.PlayableHandle::GetInputHandle_Injected",
    "KavriEngine.Playables.PlayableHandle::GetOutputHandle_Injected",
    "KavriEngine.Playables.PlayableHandle::SetInputWeightFromIndex_Injected",
    "KavriEngine.Playables.PlayableHandle::GetInputWeightFromIndex_Injected",
    "KavriEngine.Playables.PlayableHandle::SetInputWeight_Injected",
    "KavriEngine.Playables.PlayableHandle::SetDelay_Injected",
    "KavriEngine.Playables.PlayableHandle::GetDelay_Injected",
    "KavriEngine.Playables.PlayableHandle::IsDelayed_Injected",
    nullptr,
};
// Casting to const void* drops each signature, so the compiler cannot notice when a function's
// parameters stop matching the managed declaration. Both sides must be changed together.
const void* const kPlayableHandleFunctions[] = {
    reinterpret_cast<const void*>(&PlayableHandle_IsValid_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetPlayableType_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetScriptInstance_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetScriptInstance_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_CanChangeInputs_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_CanSetWeights_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_CanDestroy_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_Play_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_Pause_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetPlayState_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetSpeed_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetSpeed_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetTime_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetTime_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_IsDone_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetDone_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetDuration_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetDuration_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetPropagateSetTime_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetPropagateSetTime_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetPreviousTime_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetGraph_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetInputCount_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetInputCount_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetOutputCount_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetOutputCount_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetInputHandle_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetOutputHandle_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetInputWeightFromIndex_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetInputWeightFromIndex_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetInputWeight_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_SetDelay_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_GetDelay_Injected),
    reinterpret_cast<const void*>(&PlayableHandle_IsDelayed_Injected),
};
// Holds the tables to equal length apart from the terminator: 34 names plus nullptr make 35,
// against 34 functions. It catches a missing entry but not two entries in swapped order, which
// would bind a name to the wrong function.
static_assert(sizeof(kPlayableHandleNames) / sizeof(kPlayableHandleNames[0]) == sizeof(kPlayableHandleFunctions) / sizeof(kPlayableHandleFunctions[0]) + 1);

// The comma expression calls SetCoreInternalCallGroup for its effect during static initialisation
// and then yields true, which merely gives the variable a value. Only the registrar's address is
// handed over here.
const bool s_PlayableHandleBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsPlayableHandle, RegisterPlayableHandleBindings), true);
}

// Reading the flag and casting it to void has no effect at run time; it counts as a use, which
// keeps the otherwise unread constant from being reported as unused.
void RegisterPlayableHandleBindings()
{
    (void)s_PlayableHandleBindingsInstalled;
    // Both arrays are passed by name, so they must stay in step up to the terminator.
    RegisterBindingTable(kPlayableHandleNames, kPlayableHandleFunctions);
}
