// GraphicsSettings: the global manager of slot 6 telling the renderers which shaders serve the
// built-in rendering features, which shaders and variant collections must be available, the
// default sprite material, the scriptable render pipeline asset, the default transparency sort,
// the graphics tiers, the built-in shader defines per shader compiler platform and how lights
// interpret intensity and colour temperature. Readers look the active tier's record up each time.
// The stored form and the work that reaches shaders, materials and the device are in
// Settings/GraphicsSettingsTransfer.cpp and Settings/GraphicsSettingsServices.cpp.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Shader;
class ShaderVariantCollection;
class Material;
class MonoBehaviour;

// The built-in shader records by type number; the stored order differs (types 2 and 3 are
// stored as "m_LegacyDeferred" after "m_ScreenSpaceShadows").
enum BuiltinShaderType
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderTypeCount = 8
};

// Mode 0 switches the feature off where the render loops test it; 1 and 2 use the shader alike.
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Keeps the caller's material for the record's shader: created once (hide flags 61) or given
    // the shader; a shader whose active subshader has fewer passes than required is reported and
    // leaves the slot as it was. The mode is the caller's to test.
    static void UpdateMaterial(const BuiltinShaderSettings& settings, Material*& slot, int32_t requiredPasses);
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum { kGraphicsTierCount = 3 };

// Bit n of a tier's word: built-in define n was on for that tier.
struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    uint32_t defines[kGraphicsTierCount] = {0, 0, 0};

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What the settings ask of subsystems not built yet; null members do nothing (or answer none).
struct GraphicsSettingsProvider
{
    // The managed "CleanupRenderPipeline" of the render pipeline manager (scripting runtime).
    void (*cleanupManagedRenderPipeline)();
    // The pipeline asset's default 2D material as an instance id, 0 for none.
    int32_t (*getDefault2DMaterialFromPipeline)();
    // Recomputes the derived data (colours) of every live light.
    void (*refreshAllLightsDerivedData)();
};
// Copies the table (null: none); owners read it back, change their own members and set it again.
void SetGraphicsSettingsProvider(const GraphicsSettingsProvider* provider);
const GraphicsSettingsProvider& GetGraphicsSettingsProvider();

class GraphicsSettings : public GlobalGameManager
{
public:
    explicit GraphicsSettings(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void VirtualTransfer(StreamWriteTransfer& transfer) override;
    void VirtualTransfer(StreamReadTransfer& transfer) override;
    void VirtualTransfer(PPtrRemapTransfer& transfer) override;
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override;
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override;

    // The project defaults; shader references, the always-included list, the sprite material,
    // the pipeline asset and the defines stay. Nothing is notified.
    void ScriptReset() override;
    // Loading the settings changes nothing else.
    void OnLoaded() override {}

    // Any type outside 0..7 (compared unsigned) gives the deferred record.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t type);
    // The record of the graphics capabilities' active tier (0..2).
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const;
    TierGraphicsSettings& GetTierSettings(int32_t tier);
    const TierGraphicsSettings& GetActiveTierSettings() const;

    // Bit (define mod 32) of the active platform's word for the tier.
    bool HasShaderDefine(int32_t tier, int32_t define) const;
    // The first stored define record of the running device's shader compiler platform, copied
    // whole; without one the active record keeps its contents.
    void SelectPlatformShaderDefines();
    void SelectPlatformShaderDefinesFor(int32_t shaderPlatform);
    const PlatformShaderDefines& GetActivePlatformDefines() const { return m_ActivePlatformDefines; }
    // Warms up each preloaded collection once; returns the number of list entries.
    int32_t WarmUpPreloadedShaders();

    PPtr<Material> GetDefaultSpriteMaterial(bool noMaterial) const;
    PPtr<MonoBehaviour> GetCustomRenderPipeline() const { return m_CustomRenderPipeline; }
    // Cleans the managed pipeline of the current asset up (when it exists), then stores the new one.
    void SetCustomRenderPipeline(int32_t instanceID);

    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    void SetLightsUseLinearIntensity(bool value);
    void SetLightsUseColorTemperature(bool value);

    BuiltinShaderSettings m_BuiltinShaders[kBuiltinShaderTypeCount];
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PPtr<MonoBehaviour> m_CustomRenderPipeline;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    TierGraphicsSettings m_TierSettings[kGraphicsTierCount];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    bool m_LightsUseLinearIntensity;
    bool m_LightsUseColorTemperature;

private:
    template<class TransferFunction>
    void TransferLayout(TransferFunction& transfer);

    PlatformShaderDefines m_ActivePlatformDefines;
};

// The class's initialise and clean-up callbacks forward to these (the cameras install the
// creation and destruction of their registry); null forwards nothing.
typedef void (*GraphicsSettingsClassCallback)();
void SetGraphicsSettingsClassCallbacks(GraphicsSettingsClassCallback initialize, GraphicsSettingsClassCallback cleanup);
// What the type registry runs for the class, at the end of engine start-up and at engine clean-up.
void InitializeGraphicsSettingsClass();
void CleanupGraphicsSettingsClass();

GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsIfPresent();
// The managed pipeline's cleanup alone, without the asset test.
void CleanupManagedRenderPipeline();
void RefreshAllLightsDerivedData();
// Graphics start-up: registers the warm-up of the preloaded collections before the first scene's
// load and selects the running platform's defines.
void InitializeGraphicsSettingsAtGraphicsStartup();
