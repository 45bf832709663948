/*
 * Lets managed scripts create texture playables and texture outputs in a playable graph, and read
 * or change the camera, material, pass and render target they carry.
 * RegisterTexturePlayableBindings ties each managed method name to one of the functions here. A
 * call arrives with a pointer to a handle, which is checked first and only then resolved to the
 * native object. Managed arguments go through NativeOrNull on the way in, and native results go
 * through WrapperOrNull on the way out. No state is kept here: everything lives in the graph, its
 * playables and its outputs.
 */
#include "Runtime/Bindings/TexturePlayableBindings.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Playables/CameraPlayable.h"
#include "Runtime/Playables/MaterialEffectPlayable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/TextureMixerPlayable.h"
#include "Runtime/Playables/TexturePlayableOutput.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"

#include <new>

namespace
{
// The accessors touch only a playable of their own class; another class gets the neutral answer.
template<class T>
T* Checked(const PlayableHandle* handle)
{
    // The handle is tested before Resolve runs below, so a stale or missing handle ends here as
    // null and the callers need only one null test.
    if (handle == nullptr || !PlayableHandle::CheckValidArgument(*handle, false))
        return nullptr;
    return T::FromPlayable(handle->Resolve());
}

// The counterpart of Checked for outputs: null for a missing handle, an invalid one, or an output
// of another kind.
TexturePlayableOutput* TextureOutput(const PlayableOutputHandle* handle)
{
    if (handle == nullptr || !PlayableOutputHandle::CheckValid(*handle))
        return nullptr;
    PlayableOutput* output = handle->Resolve();
    // static_cast checks nothing at run time, so the kind comparison is what makes this downcast
    // valid.
    return output->GetOutputKind() == kPlayableOutputTexture ? static_cast<TexturePlayableOutput*>(output) : nullptr;
}

// Keeps a null native object away from the wrapper lookup; scripts then receive a plain null
// reference.
MonoObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Each creation call runs this before graph->Resolve().
bool ValidGraph(const PlayableGraphHandle* graph)
{
    return graph != nullptr && PlayableGraphHandle::CheckValid(*graph);
}

// Returns 1 once the playable exists, or 0 for an invalid graph, in which case out is left
// untouched.
uint8_t CameraPlayable_InternalCreateCameraPlayable(const PlayableGraphHandle* graph, MonoObject* camera, PlayableHandle* out)
{
    if (!ValidGraph(graph))
        return 0;
    AddNewPlayable<CameraPlayable>(*graph->Resolve(), out)->SetCamera(NativeOrNull<Camera>(camera));
    return 1;
}

// Null can mean an invalid handle, a playable of another class or a camera playable without a
// camera; the caller cannot tell these apart.
MonoObject* CameraPlayable_GetCameraInternal(const PlayableHandle* handle)
{
    CameraPlayable* playable = Checked<CameraPlayable>(handle);
    return playable != nullptr ? WrapperOrNull(playable->GetCamera()) : nullptr;
}

// A handle that fails the check makes this a silent no-op, as in the other setters here.
void CameraPlayable_SetCameraInternal(const PlayableHandle* handle, MonoObject* camera)
{
    if (CameraPlayable* playable = Checked<CameraPlayable>(handle))
        playable->SetCamera(NativeOrNull<Camera>(camera));
}

// Gives 0 for an invalid handle as well as for a playable of another class, because both come back
// from Checked as null.
uint8_t CameraPlayable_ValidateType(const PlayableHandle* handle)
{
    return Checked<CameraPlayable>(handle) != nullptr ? 1 : 0;
}

// Material and pass are set before returning, so a script does not see the playable without them.
// The pass is stored as given, with no range check at this point.
uint8_t MaterialEffectPlayable_InternalCreateMaterialEffectPlayable(const PlayableGraphHandle* graph, MonoObject* material, int32_t pass,
    PlayableHandle* out)
{
    if (!ValidGraph(graph))
        return 0;
    MaterialEffectPlayable* playable = AddNewPlayable<MaterialEffectPlayable>(*graph->Resolve(), out);
    playable->SetMaterial(NativeOrNull<Material>(material));
    playable->SetPass(pass);
    return 1;
}

MonoObject* MaterialEffectPlayable_GetMaterialInternal(const PlayableHandle* handle)
{
    MaterialEffectPlayable* playable = Checked<MaterialEffectPlayable>(handle);
    return playable != nullptr ? WrapperOrNull(playable->GetMaterial()) : nullptr;
}

void MaterialEffectPlayable_SetMaterialInternal(const PlayableHandle* handle, MonoObject* material)
{
    if (MaterialEffectPlayable* playable = Checked<MaterialEffectPlayable>(handle))
        playable->SetMaterial(NativeOrNull<Material>(material));
}

// The neutral answer is -1 rather than 0, since 0 is a usable pass index. A playable whose stored
// pass is -1 reads the same as a failed check.
int32_t MaterialEffectPlayable_GetPassInternal(const PlayableHandle* handle)
{
    MaterialEffectPlayable* playable = Checked<MaterialEffectPlayable>(handle);
    return playable != nullptr ? playable->GetPass() : -1;
}

void MaterialEffectPlayable_SetPassInternal(const PlayableHandle* handle, int32_t pass)
{
    if (MaterialEffectPlayable* playable = Checked<MaterialEffectPlayable>(handle))
        playable->SetPass(pass);
}

uint8_t MaterialEffectPlayable_ValidateType(const PlayableHandle* handle)
{
    return Checked<MaterialEffectPlayable>(handle) != nullptr ? 1 : 0;
}

uint8_t TextureMixerPlayable_CreateTextureMixerPlayableInternal(const PlayableGraphHandle* graph, PlayableHandle* out)
{
    if (!ValidGraph(graph))
        return 0;
    // The mixer gets its two inputs, 0 and 1, at creation, before the script can connect anything
    // to it.
    AddNewPlayable<TextureMixerPlayable>(*graph->Resolve(), out)->SetInputCount(2);
    return 1;
}

uint8_t TexturePlayableGraphExtensions_InternalCreateTextureOutput(const PlayableGraphHandle* graph, MonoString* name, PlayableOutputHandle* out)
{
    if (!ValidGraph(graph))
        return 0;
    // Held in a named local so that the c_str() pointer stays valid for the whole creation call
    // below.
    const EngineString text = ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(name));
    *out = CreateTexturePlayableOutput(*graph->Resolve(), text.c_str())->GetHandle();
    return 1;
}

MonoObject* TexturePlayableOutput_InternalGetTarget(const PlayableOutputHandle* handle)
{
    TexturePlayableOutput* output = TextureOutput(handle);
    return output != nullptr ? WrapperOrNull(output->GetTarget()) : nullptr;
}

// Does nothing unless the handle names a valid texture output.
void TexturePlayableOutput_InternalSetTarget(const PlayableOutputHandle* handle, MonoObject* target)
{
    if (TexturePlayableOutput* output = TextureOutput(handle))
        output->SetTarget(NativeOrNull<RenderTexture>(target));
}

// The prefix joins name by literal concatenation, so name must be a string literal. The cast drops
// the function's type: a signature that differs from the managed declaration is not caught when
// compiling.
#define KAVRI_TEXTURE_PLAYABLE_CALL(name, function) \
    RegisterInternalCall("KavriEngine.Experimental.Playables." name, reinterpret_cast<const void*>(&function))
} // namespace

// Names and functions are paired by hand here; a new internal call needs its own line.
void RegisterTexturePlayableBindings()
{
    KAVRI_TEXTURE_PLAYABLE_CALL("CameraPlayable::InternalCreateCameraPlayable", CameraPlayable_InternalCreateCameraPlayable);
    KAVRI_TEXTURE_PLAYABLE_CALL("CameraPlayable::GetCameraInternal", CameraPlayable_GetCameraInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("CameraPlayable::SetCameraInternal", CameraPlayable_SetCameraInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("CameraPlayable::ValidateType", CameraPlayable_ValidateType);
    KAVRI_TEXTURE_PLAYABLE_CALL("MaterialEffectPlayable::InternalCreateMaterialEffectPlayable", MaterialEffectPlayable_InternalCreateMaterialEffectPlayable);
    KAVRI_TEXTURE_PLAYABLE_CALL("MaterialEffectPlayable::GetMaterialInternal", MaterialEffectPlayable_GetMaterialInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("MaterialEffectPlayable::SetMaterialInternal", MaterialEffectPlayable_SetMaterialInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("MaterialEffectPlayable::GetPassInternal", MaterialEffectPlayable_GetPassInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("MaterialEffectPlayable::SetPassInternal", MaterialEffectPlayable_SetPassInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("MaterialEffectPlayable::ValidateType", MaterialEffectPlayable_ValidateType);
    KAVRI_TEXTURE_PLAYABLE_CALL("TextureMixerPlayable::CreateTextureMixerPlayableInternal", TextureMixerPlayable_CreateTextureMixerPlayableInternal);
    KAVRI_TEXTURE_PLAYABLE_CALL("TexturePlayableGraphExtensions::InternalCreateTextureOutput", TexturePlayableGraphExtensions_InternalCreateTextureOutput);
    KAVRI_TEXTURE_PLAYABLE_CALL("TexturePlayableOutput::InternalGetTarget", TexturePlayableOutput_InternalGetTarget);
    KAVRI_TEXTURE_PLAYABLE_CALL("TexturePlayableOutput::InternalSetTarget", TexturePlayableOutput_InternalSetTarget);
}
