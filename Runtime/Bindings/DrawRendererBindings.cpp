// KavriEngine.Experimental.Rendering.ShaderPassName and DrawRendererSettings.
#include "Runtime/Bindings/DrawRendererBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstddef>
#include <cstring>

// Gives scripts the tag id of a shader pass name and the sort values of a camera, and registers
// both calls from paired name and function arrays. The sort call fills a complete native settings
// record on the stack, then copies only its leading part to the managed side.
int32_t ShaderPassName_Init(ScriptingStringObject* name)
{
    return GetShaderTagID(ManagedStringToString(name));
}

void DrawRendererSettings_InitializeSortSettings(MonoObject* camera, void* sortSettings)
{
    Object* object = camera != nullptr ? GetNativeObjectOfWrapper(camera) : nullptr;
    // Also catches an object that is not a camera, which the cast below depends on.
    if (object == nullptr || !object->Is<Camera>())
        RaiseNullObjectException(camera);
    if (sortSettings == nullptr)
        return;
    // Zeroed first, so a field that InitializeSortSettings leaves alone is copied out as zero.
    DrawRendererSettings settings = {};
    InitializeSortSettings(*static_cast<Camera*>(object), settings);
    // The managed record ends where shaderPassNames begins; copying sizeof(settings) would write
    // past it. The sort fields must stay ahead of that member.
    std::memcpy(sortSettings, &settings, offsetof(DrawRendererSettings, shaderPassNames));
}

namespace
{
const char* const kDrawRendererNames[] = {
    "KavriEngine.Experimental.Rendering.ShaderPassName::Init",
    "KavriEngine.Experimental.Rendering.DrawRendererSettings::InitializeSortSettings",
    nullptr,
};
const void* const kDrawRendererFunctions[] = {
    reinterpret_cast<const void*>(&ShaderPassName_Init),
    reinterpret_cast<const void*>(&DrawRendererSettings_InitializeSortSettings),
};
static_assert(sizeof(kDrawRendererNames) / sizeof(kDrawRendererNames[0]) == sizeof(kDrawRendererFunctions) / sizeof(kDrawRendererFunctions[0]) + 1);
}

void RegisterDrawRendererBindings()
{
    RegisterBindingTable(kDrawRendererNames, kDrawRendererFunctions);
}
