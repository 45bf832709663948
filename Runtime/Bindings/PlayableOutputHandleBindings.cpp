// KavriEngine.Playables.PlayableOutputHandle. Each call validates first, before it owns anything.
#include "Runtime/Bindings/PlayableOutputHandleBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Forwards script calls on a playable output to the native PlayableOutput. This helper is the
// common entry: it validates the handle, which raises if it is bad, and only then resolves it, so
// callers use the result without a null test. Only the validity query goes round it. Values pass
// straight through, except that reference objects are converted between managed wrappers and
// native objects, and source playables between handles and pointers. The name and function tables
// at the end are paired by position and reach RegisterBindingTable through a registrar installed
// during static initialisation.
PlayableOutput* O(PlayableOutputHandle* self)
{
    PlayableOutputHandle::CheckValid(*self);
    return self->Resolve();
}
}

// Must not use O, because its purpose is to give an answer for handles on which O would raise.
bool PlayableOutputHandle_IsValid_Injected(PlayableOutputHandle* self)
{
    return self->IsValid();
}

MonoObject* PlayableOutputHandle_GetPlayableOutputType_Injected(PlayableOutputHandle* self)
{
    return O(self)->GetPlayableOutputType();
}

MonoObject* PlayableOutputHandle_GetReferenceObject_Injected(PlayableOutputHandle* self)
{
    // The output supplies an instance ID and not a pointer, so the wrapper is looked up afresh on
    // each call.
    return WrapperOfInstanceID(O(self)->GetReferenceObjectInstanceID());
}

// Null is a legal argument and clears the reference object.
void PlayableOutputHandle_SetReferenceObject_Injected(PlayableOutputHandle* self, MonoObject* object)
{
    PlayableOutput* output = O(self);
    // The test keeps a null wrapper away from GetNativeObjectOfWrapper; the output is given
    // nullptr directly instead.
    output->SetReferenceObject(object != nullptr ? GetNativeObjectOfWrapper(object) : nullptr);
}

void PlayableOutputHandle_GetSourcePlayable_Injected(PlayableOutputHandle* self, PlayableHandle* ret)
{
    // An output with no source yields the null playable handle, which can be handed back to
    // SetSourcePlayable unchanged.
    Playable* source = O(self)->GetSourcePlayable();
    *ret = source != nullptr ? source->GetHandle() : PlayableHandle::Null();
}

// Connects the output to a playable, or detaches it when given the null handle. Both handles are
// validated before the output is touched, so a stale playable raises and leaves the old source in
// place.
void PlayableOutputHandle_SetSourcePlayable_Injected(PlayableOutputHandle* self, PlayableHandle* playable)
{
    PlayableOutput* output = O(self);
    // Here true lets the null handle pass, while a handle that names a playable must still be
    // valid.
    PlayableHandle::CheckValidArgument(*playable, true);
    // A null node is the mark of the null handle and must not be resolved. PlayableHandle::Null()
    // therefore ends as SetSourcePlayable(nullptr), and any other handle as its resolved Playable.
    output->SetSourcePlayable(playable->node != nullptr ? playable->Resolve() : nullptr);
}

int32_t PlayableOutputHandle_GetSourceInputPort_Injected(PlayableOutputHandle* self)
{
    return O(self)->GetSourceInputPort();
}

void PlayableOutputHandle_SetSourceInputPort_Injected(PlayableOutputHandle* self, int32_t port)
{
    // The port is set separately from the source playable and is not compared with it here.
    O(self)->SetSourceInputPort(port);
}

float PlayableOutputHandle_GetWeight_Injected(PlayableOutputHandle* self)
{
    return O(self)->GetWeight();
}

void PlayableOutputHandle_SetWeight_Injected(PlayableOutputHandle* self, float weight)
{
    O(self)->SetWeight(weight);
}

MonoObject* PlayableOutputHandle_GetInternalUserData_Injected(PlayableOutputHandle* self)
{
    return O(self)->GetUserData();
}

// The object is forwarded without a null test or conversion, unlike the reference object, which is
// unwrapped first.
void PlayableOutputHandle_SetInternalUserData_Injected(PlayableOutputHandle* self, MonoObject* userData)
{
    O(self)->SetUserData(userData);
}

namespace
{
// Entry i names the function at entry i of kPlayableOutputHandleFunctions; the nullptr ends the
// list.
const char* const kPlayableOutputHandleNames[] = {
    "KavriEngine.Playables.PlayableOutputHandle::IsValid_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::GetPlayableOutputType_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::GetReferenceObject_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::SetReferenceObject_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::GetSourcePlayable_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::SetSourcePlayable_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::GetSourceInputPort_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::SetSourceInputPort_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::GetWeight_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::SetWeight_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::GetInternalUserData_Injected",
    "KavriEngine.Playables.PlayableOutputHandle::SetInternalUserData_Injected",
    nullptr,
};
const void* const kPlayableOutputHandleFunctions[] = {
    reinterpret_cast<const void*>(&PlayableOutputHandle_IsValid_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_GetPlayableOutputType_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_GetReferenceObject_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_SetReferenceObject_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_GetSourcePlayable_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_SetSourcePlayable_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_GetSourceInputPort_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_SetSourceInputPort_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_GetWeight_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_SetWeight_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_GetInternalUserData_Injected),
    reinterpret_cast<const void*>(&PlayableOutputHandle_SetInternalUserData_Injected),
};
// With 12 functions the name table must have 13 entries, the last being the terminator. Order is
// not checked, so a pair has to be added at the same position in both tables.
static_assert(sizeof(kPlayableOutputHandleNames) / sizeof(kPlayableOutputHandleNames[0]) == sizeof(kPlayableOutputHandleFunctions) / sizeof(kPlayableOutputHandleFunctions[0]) + 1);

// Runs during static initialisation for the sake of the call; the value true is only there to
// initialise the constant.
const bool s_PlayableOutputHandleBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsPlayableOutputHandle, RegisterPlayableOutputHandleBindings), true);
}

void RegisterPlayableOutputHandleBindings()
{
    (void)s_PlayableOutputHandleBindingsInstalled;
    // Nothing is bound until the registrar is run and reaches this call.
    RegisterBindingTable(kPlayableOutputHandleNames, kPlayableOutputHandleFunctions);
}
