// KavriEngine.Rendering.GraphicsSettings: the calls on plain values. Nothing raises.
#include "Runtime/Bindings/GraphicsSettingsBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/QualitySettingsBindings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Settings/ModuleStartup.h"

// Gives scripts access to the engine's shared GraphicsSettings object. Plain values are read and
// written in place, while shaders and the pipeline asset cross over as instance ids and are turned
// back into wrappers when read. A static initializer enters the registrar in the core call groups.
// When run, the registrar binds the table, registers the quality settings calls as well and adds
// the hook that cleans up the managed render pipeline.
int32_t GraphicsSettings_get_transparencySortMode()
{
    return GetGraphicsSettings().m_TransparencySortMode;
}

// Writes the field directly, while the light settings below go through setters of
// GraphicsSettings.
void GraphicsSettings_set_transparencySortMode(int32_t mode)
{
    GetGraphicsSettings().m_TransparencySortMode = mode;
}

void GraphicsSettings_INTERNAL_get_transparencySortAxis(Vector3f* axis)
{
    *axis = GetGraphicsSettings().m_TransparencySortAxis;
}

void GraphicsSettings_INTERNAL_set_transparencySortAxis(const Vector3f* axis)
{
    // A reference, so the assignment below changes the settings themselves. Storing (0, 0, 1) over
    // (0, 0, 1) writes nothing, and 0 and -0 compare equal, so a change of sign on a zero is not
    // stored.
    Vector3f& stored = GetGraphicsSettings().m_TransparencySortAxis;
    // Written as "not equal" so that a NaN component counts as a change.
    if (!(stored.x == axis->x) || !(stored.y == axis->y) || !(stored.z == axis->z))
        stored = *axis;
}

bool GraphicsSettings_get_lightsUseLinearIntensity()
{
    return GetGraphicsSettings().GetLightsUseLinearIntensity();
}

// Goes through the setter rather than a field, so that anything GraphicsSettings ties to the
// change stays in one place.
void GraphicsSettings_set_lightsUseLinearIntensity(bool value)
{
    GetGraphicsSettings().SetLightsUseLinearIntensity(value);
}

bool GraphicsSettings_get_lightsUseColorTemperature()
{
    return GetGraphicsSettings().GetLightsUseColorTemperature();
}

void GraphicsSettings_set_lightsUseColorTemperature(bool value)
{
    GetGraphicsSettings().SetLightsUseColorTemperature(value);
}

int32_t GraphicsSettings_GetShaderMode(int32_t type)
{
    return GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode;
}

// Works because GetBuiltinShaderSettings returns a reference to the stored record; with a copy the
// new mode would be lost. The record's shader is left as it was.
void GraphicsSettings_SetShaderMode(int32_t type, int32_t mode)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode = mode;
}

bool GraphicsSettings_HasShaderDefineImpl(int32_t tier, int32_t define)
{
    return GetGraphicsSettings().HasShaderDefine(tier, define);
}

namespace
{
// The managed pipeline is torn down only while a runtime is loaded; its exceptions are logged by
// the call.
void CleanupRenderPipelineThroughRuntime()
{
    // Tested at the time of the call, not at registration, so the hook can stay installed while no
    // runtime is present.
    if (GetMonoManagerIfPresent() == nullptr)
        return;
    InvokeRenderPipelineManagerCleanupRenderPipeline();
}
}

// Stores a reference made from the wrapper's instance id, without looking up the Shader object.
// The mode of the same record does not change; a script sets that separately through
// SetShaderMode.
void GraphicsSettings_SetCustomShader(int32_t type, MonoObject* shader)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader = PPtr<Shader>(InstanceIDOfManaged(shader));
}

// The way back from SetCustomShader: the stored id is turned into a wrapper, and the reference
// itself is not resolved to a Shader here.
MonoObject* GraphicsSettings_GetCustomShader(int32_t type)
{
    return WrapperOfInstanceID(GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader.GetInstanceID());
}

MonoObject* GraphicsSettings_get_INTERNAL_renderPipelineAsset()
{
    return WrapperOfInstanceID(GetGraphicsSettings().GetCustomRenderPipeline().GetInstanceID());
}

// Only the asset's id is passed on, and the setter of GraphicsSettings makes the change, so this
// call needs no native type for the asset.
void GraphicsSettings_set_INTERNAL_renderPipelineAsset(MonoObject* asset)
{
    GetGraphicsSettings().SetCustomRenderPipeline(InstanceIDOfManaged(asset));
}

MonoObject* GraphicsSettings_GetGraphicsSettings()
{
    // Looks in the manager table instead of calling GetGraphicsSettings, because a script needs
    // the object's wrapper and the table can answer that there is no manager. The script then gets
    // null.
    Object* manager = GetManagerByIndexOrNull(kManagerGraphicsSettings);
    return manager != nullptr ? GetOrCreateScriptingWrapper(manager) : nullptr;
}

namespace
{
// Kept by hand in the same order as the function table below, since a name is paired with the
// function at its own position. A new call needs a row at the same place in both.
const char* const kGraphicsSettingsNames[] = {
    "KavriEngine.Rendering.GraphicsSettings::get_transparencySortMode",
    "KavriEngine.Rendering.GraphicsSettings::set_transparencySortMode",
    "KavriEngine.Rendering.GraphicsSettings::INTERNAL_get_transparencySortAxis",
    "KavriEngine.Rendering.GraphicsSettings::INTERNAL_set_transparencySortAxis",
    "KavriEngine.Rendering.GraphicsSettings::get_lightsUseLinearIntensity",
    "KavriEngine.Rendering.GraphicsSettings::set_lightsUseLinearIntensity",
    "KavriEngine.Rendering.GraphicsSettings::get_lightsUseColorTemperature",
    "KavriEngine.Rendering.GraphicsSettings::set_lightsUseColorTemperature",
    "KavriEngine.Rendering.GraphicsSettings::GetShaderMode",
    "KavriEngine.Rendering.GraphicsSettings::SetShaderMode",
    "KavriEngine.Rendering.GraphicsSettings::HasShaderDefineImpl",
    "KavriEngine.Rendering.GraphicsSettings::SetCustomShader",
    "KavriEngine.Rendering.GraphicsSettings::GetCustomShader",
    "KavriEngine.Rendering.GraphicsSettings::get_INTERNAL_renderPipelineAsset",
    "KavriEngine.Rendering.GraphicsSettings::set_INTERNAL_renderPipelineAsset",
    "KavriEngine.Rendering.GraphicsSettings::GetGraphicsSettings",
    nullptr,
};
const void* const kGraphicsSettingsFunctions[] = {
    reinterpret_cast<const void*>(&GraphicsSettings_get_transparencySortMode),
    reinterpret_cast<const void*>(&GraphicsSettings_set_transparencySortMode),
    reinterpret_cast<const void*>(&GraphicsSettings_INTERNAL_get_transparencySortAxis),
    reinterpret_cast<const void*>(&GraphicsSettings_INTERNAL_set_transparencySortAxis),
    reinterpret_cast<const void*>(&GraphicsSettings_get_lightsUseLinearIntensity),
    reinterpret_cast<const void*>(&GraphicsSettings_set_lightsUseLinearIntensity),
    reinterpret_cast<const void*>(&GraphicsSettings_get_lightsUseColorTemperature),
    reinterpret_cast<const void*>(&GraphicsSettings_set_lightsUseColorTemperature),
    reinterpret_cast<const void*>(&GraphicsSettings_GetShaderMode),
    reinterpret_cast<const void*>(&GraphicsSettings_SetShaderMode),
    reinterpret_cast<const void*>(&GraphicsSettings_HasShaderDefineImpl),
    reinterpret_cast<const void*>(&GraphicsSettings_SetCustomShader),
    reinterpret_cast<const void*>(&GraphicsSettings_GetCustomShader),
    reinterpret_cast<const void*>(&GraphicsSettings_get_INTERNAL_renderPipelineAsset),
    reinterpret_cast<const void*>(&GraphicsSettings_set_INTERNAL_renderPipelineAsset),
    reinterpret_cast<const void*>(&GraphicsSettings_GetGraphicsSettings),
};
// Compares lengths only: 16 calls give 17 names with the closing null. Rows in a different order
// would still compile.
static_assert(sizeof(kGraphicsSettingsNames) / sizeof(kGraphicsSettingsNames[0]) ==
    sizeof(kGraphicsSettingsFunctions) / sizeof(kGraphicsSettingsFunctions[0]) + 1);

// The comma expression makes the call for its effect and yields true to initialize the constant,
// so the group is entered during static initialization, before the registrar itself is run.
const bool s_GraphicsSettingsBindingsInstalled =
    (SetCoreInternalCallGroup(kCoreInternalCallsGraphicsSettings, RegisterGraphicsSettingsBindings), true);
}

void RegisterGraphicsSettingsBindings()
{
    (void)s_GraphicsSettingsBindingsInstalled;
    RegisterBindingTable(kGraphicsSettingsNames, kGraphicsSettingsFunctions);
    // The quality settings calls have their own table but are registered as part of this group, so
    // dropping this line would leave them out of it.
    RegisterQualitySettingsBindings();
    // Takes the present provider as a copy, replaces one callback and sets it again, so that
    // callbacks installed by others survive. Starting from an empty provider would clear them.
    GraphicsSettingsProvider provider = GetGraphicsSettingsProvider();
    provider.cleanupManagedRenderPipeline = CleanupRenderPipelineThroughRuntime;
    // The address is that of a local, so the record has to be copied during the call; a kept
    // pointer would dangle once this function returns.
    SetGraphicsSettingsProvider(&provider);
}
