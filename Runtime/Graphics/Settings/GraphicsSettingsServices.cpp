// GraphicsSettings' work that reaches shaders, materials, variant collections and the graphics
// device: the built-in shader materials, the active tier, the running platform's defines and the
// warm-up of the preloaded collections before the first scene loads.
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Hide flags of a material that is neither saved nor shown.
const uint32_t kHiddenMaterialFlags = 61;

// Gives -1 when the shader has no runtime form or no sub-shaders, which is below any requirement
// of 0 or more passes. The caller therefore handles that case with the same comparison as a shader
// with too few passes.
int32_t ActivePassCount(Shader& shader)
{
    RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    const int32_t selected = runtime->GetSelectedSubShaderIndex();
    // A selected index outside the list falls back to the first sub-shader: -1 with three
    // sub-shaders counts the passes of sub-shader 0.
    const int32_t index = selected >= 0 && selected < runtime->GetSubShaderCount() ? selected : 0;
    return runtime->GetSubShader(index).GetPassCount();
}

// Looks the settings up when the callback fires, not when it is registered, so absent settings
// simply mean no warm-up.
void WarmUpPreloadedShadersBeforeFirstScene()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsIfPresent())
        settings->WarmUpPreloadedShaders();
}
}

// The slot changes only after all checks have passed. Each early return leaves the material it
// already held.
void BuiltinShaderSettings::UpdateMaterial(const BuiltinShaderSettings& settings, Material*& slot, int32_t requiredPasses)
{
    if (settings.m_Shader.IsNull())
        return;
    Shader* shader = settings.m_Shader.Get();
    if (shader == nullptr)
        return;
    const int32_t passes = ActivePassCount(*shader);
    if (passes < requiredPasses)
    {
        ErrorStringObject(Format("This custom render path shader needs to have at least %i passes.", requiredPasses).c_str(),
            shader->GetInstanceID());
        return;
    }
    // The material is created once and kept; a different shader is put into the same object, so
    // pointers to the material stay valid.
    if (slot == nullptr)
        slot = Material::CreateMaterial(shader, kHiddenMaterialFlags);
    else if (slot->GetShader() != shader)
        slot->SetShader(shader);
}

const TierGraphicsSettings& GraphicsSettings::GetActiveTierSettings() const
{
    return GetTierSettings(GetGraphicsCaps().activeTier);
}

void GraphicsSettings::SelectPlatformShaderDefines()
{
    // Without a device there is no renderer to derive the platform from, and the earlier selection
    // stays.
    const GfxDevice* device = GetBackendGfxDevice();
    if (device == nullptr)
        return;
    SelectPlatformShaderDefinesFor(GetShaderCompilerPlatform(device->GetRenderer()));
}

int32_t GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
    {
        if (reference.IsNull())
            continue;
        // A collection warms up once until it changes.
        if (ShaderVariantCollection* collection = reference.Get())
            collection->WarmUp();
    }
    // This is the length of the list, with null and unresolved entries included, not the number of
    // collections warmed.
    return static_cast<int32_t>(m_PreloadedShaders.size());
}

void InitializeGraphicsSettingsAtGraphicsStartup()
{
    GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    if (settings == nullptr)
        return;
    FixedCallbackList<>& beforeFirstScene = GetEngineEventCallbacks().playerInitEngineGraphicsFinished;
    // The test keeps a single registration when this function runs again, so the warm-up is not
    // called twice.
    if (!beforeFirstScene.IsRegistered(WarmUpPreloadedShadersBeforeFirstScene))
        beforeFirstScene.Register(WarmUpPreloadedShadersBeforeFirstScene);
    settings->SelectPlatformShaderDefines();
}
