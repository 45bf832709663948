// GraphicsSettings: construction and reset, the built-in shader records by type number, the
// define words, the pipeline asset with its managed cleanup and the light flags.
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"

// Supplies the graphics settings manager's defaults, range-tolerant lookups and setters, and hands
// work owned by other subsystems to replaceable function pointers. Static initialisation registers
// the class's construction and its two class callbacks with the type record; those callbacks
// forward to whatever pair is installed when they run, so an installer has to come first. Tier and
// shader type lookups fall back to record 0 when out of range. The pipeline and light setters
// reach their subsystems through the provider table, where a null entry is skipped.
static const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordGraphicsSettings,
    ProduceEngineObject<GraphicsSettings>, sizeof(GraphicsSettings), InitializeGraphicsSettingsClass, nullptr, CleanupGraphicsSettingsClass);

namespace
{
// These null values are constant initialisers, in place before any dynamic initialiser runs, so a
// table installed during another file's static initialisation is not overwritten.
GraphicsSettingsProvider s_Provider = {nullptr, nullptr, nullptr};
GraphicsSettingsClassCallback s_InitializeClass = nullptr;
GraphicsSettingsClassCallback s_CleanupClass = nullptr;
}

void SetGraphicsSettingsClassCallbacks(GraphicsSettingsClassCallback initialize, GraphicsSettingsClassCallback cleanup)
{
    // Each call replaces both callbacks; passing null for one removes it.
    s_InitializeClass = initialize;
    s_CleanupClass = cleanup;
}

void InitializeGraphicsSettingsClass()
{
    if (s_InitializeClass != nullptr)
        s_InitializeClass();
}

void CleanupGraphicsSettingsClass()
{
    if (s_CleanupClass != nullptr)
        s_CleanupClass();
}

void SetGraphicsSettingsProvider(const GraphicsSettingsProvider* provider)
{
    // The whole table is replaced, not merged, and the caller's struct need not outlive the call.
    s_Provider = provider != nullptr ? *provider : GraphicsSettingsProvider{nullptr, nullptr, nullptr};
}

const GraphicsSettingsProvider& GetGraphicsSettingsProvider()
{
    return s_Provider;
}

const TypeRecord* GraphicsSettings::GetTypeRecord()
{
    return &kTypeRecordGraphicsSettings;
}

GraphicsSettings& GetGraphicsSettings()
{
    // Dereferences the slot without a test, so the manager must already be registered.
    return *static_cast<GraphicsSettings*>(GetManagerByIndex(kManagerGraphicsSettings));
}

GraphicsSettings* GetGraphicsSettingsIfPresent()
{
    return GetManagerAs<GraphicsSettings>(kManagerGraphicsSettings);
}

// Members not listed start from their own initialisers: shader records in mode 1 and all active
// define words 0.
GraphicsSettings::GraphicsSettings(MemLabel label)
    : GlobalGameManager(label)
    , m_AlwaysIncludedShaders(label)
    , m_PreloadedShaders(label)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
    , m_ShaderDefinesPerShaderCompiler(label)
    , m_LightsUseLinearIntensity(false)
    , m_LightsUseColorTemperature(false)
{
}

void GraphicsSettings::ScriptReset()
{
    // Only the mode changes; each record keeps its shader reference.
    for (BuiltinShaderSettings& record : m_BuiltinShaders)
        record.m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // Written directly instead of through the setters, which would refresh every light.
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t type)
{
    // The cast folds both range checks into one: -1 becomes 4294967295, which is not below 8, and
    // so selects record 0.
    const uint32_t index = static_cast<uint32_t>(type);
    return m_BuiltinShaders[index < kBuiltinShaderTypeCount ? index : 0u];
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier) const
{
    return m_TierSettings[tier >= 0 && tier < kGraphicsTierCount ? tier : 0];
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier)
{
    return m_TierSettings[tier >= 0 && tier < kGraphicsTierCount ? tier : 0];
}

bool GraphicsSettings::HasShaderDefine(int32_t tier, int32_t define) const
{
    const uint32_t word = m_ActivePlatformDefines.defines[tier >= 0 && tier < kGraphicsTierCount ? tier : 0];
    // The unsigned remainder keeps the shift within 0 to 31, since shifting a 32-bit word further
    // is undefined. Define 33 therefore reads bit 1.
    return (word >> (static_cast<uint32_t>(define) % 32u)) & 1u;
}

void GraphicsSettings::SelectPlatformShaderDefinesFor(int32_t shaderPlatform)
{
    for (const PlatformShaderDefines& entry : m_ShaderDefinesPerShaderCompiler)
    {
        if (entry.shaderPlatform == shaderPlatform)
        {
            // Copied by value, so later edits to the list do not show until a platform is selected
            // again. The first match wins over any duplicate.
            m_ActivePlatformDefines = entry;
            return;
        }
    }
}

PPtr<Material> GraphicsSettings::GetDefaultSpriteMaterial(bool noMaterial) const
{
    // The caller's wish for no material comes before both the pipeline's and the project's
    // default.
    if (noMaterial)
        return PPtr<Material>();
    // A missing provider function counts as 0, the same as a pipeline without a default, and both
    // lead to the project's sprite material.
    const int32_t fromPipeline = s_Provider.getDefault2DMaterialFromPipeline != nullptr ? s_Provider.getDefault2DMaterialFromPipeline() : 0;
    return fromPipeline != 0 ? PPtr<Material>(fromPipeline) : m_SpritesDefaultMaterial;
}

void CleanupManagedRenderPipeline()
{
    if (s_Provider.cleanupManagedRenderPipeline != nullptr)
        s_Provider.cleanupManagedRenderPipeline();
}

// Setting the same asset again cleans up too: the managed pipeline is rebuilt from the asset.
void GraphicsSettings::SetCustomRenderPipeline(int32_t instanceID)
{
    // A reference whose object can neither be found nor loaded needs no cleanup. The test may
    // itself load the asset, and it must precede the assignment, which overwrites the old
    // reference.
    if (!m_CustomRenderPipeline.IsNull() && FindOrLoadPPtrTarget(m_CustomRenderPipeline.GetInstanceID()) != nullptr)
        CleanupManagedRenderPipeline();
    m_CustomRenderPipeline = PPtr<MonoBehaviour>(instanceID);
}

void RefreshAllLightsDerivedData()
{
    if (s_Provider.refreshAllLightsDerivedData != nullptr)
        s_Provider.refreshAllLightsDerivedData();
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool value)
{
    // An unchanged value returns early and spares the refresh of all lights.
    if (m_LightsUseLinearIntensity == value)
        return;
    // Stored before the refresh, so that a callback reading the setting sees the new value.
    m_LightsUseLinearIntensity = value;
    RefreshAllLightsDerivedData();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool value)
{
    if (m_LightsUseColorTemperature == value)
        return;
    // The same order matters here: store first, then refresh.
    m_LightsUseColorTemperature = value;
    RefreshAllLightsDerivedData();
}
