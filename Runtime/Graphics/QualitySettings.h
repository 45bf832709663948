// QualitySettings: the global manager of slot 11 holding the project's named quality levels and
// the index of the level in force. Readers look the current level up each time they need it; the
// few settings owned elsewhere (texture limit and filtering, LOD bias and maximum, the back buffer)
// are pushed to their owners through QualitySettingsTargetsProvider. The stored form and the
// conversion of old data live in Settings/QualitySettingsTransfer.cpp.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>

// One quality level. In memory vSyncCount sits before the four flags; the stored form writes it
// after them.
struct QualitySetting
{
    // The values of default level 0 ("Very Low"), which a level made while loading starts with.
    QualitySetting();

    EngineString name;
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowProjection;
    int32_t shadowCascades;
    float shadowDistance;
    float shadowNearPlaneOffset;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    int32_t shadowmaskMode;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t maximumLODLevel;
    int32_t particleRaycastBudget;
    int32_t asyncUploadTimeSlice;
    int32_t asyncUploadBufferSize;
    float resolutionScalingFixedDPIFactor;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The default level of an index 0..5 ("Very Low" .. "Ultra"); other indices give level 0.
QualitySetting MakeDefaultQualityLevel(int index);

enum { kDefaultQualityLevelCount = 6 };

// Where a level's pushed settings go. A null member is an owner that is absent (no LOD group
// manager, no screen, no VR device): that step is skipped.
struct QualitySettingsTargetsProvider
{
    // The global anisotropic filtering mode (0 off, 1 per texture, 2 forced on).
    void (*setAnisotropicFiltering)(int32_t mode);
    // The master texture limit; reload asks for the affected textures to be reloaded.
    void (*setMasterTextureLimit)(int32_t limit, bool reload);
    void (*setLODBias)(float bias);
    void (*setMaximumLODLevel)(int32_t level);
    // The screen requests its current resolution again (the back buffer takes the new
    // anti-aliasing and vertical sync).
    void (*reapplyResolution)();
    // The active VR device recreates its eye textures.
    void (*requestEyeTextureRebuild)();
};
// Copies the table; owners read it back, change their own members and set it again.
void SetQualitySettingsTargetsProvider(const QualitySettingsTargetsProvider& targets);
const QualitySettingsTargetsProvider& GetQualitySettingsTargetsProvider();

class QualitySettings : public GlobalGameManager
{
public:
    explicit QualitySettings(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void VirtualTransfer(StreamWriteTransfer& transfer) override;
    void VirtualTransfer(StreamReadTransfer& transfer) override;
    void VirtualTransfer(PPtrRemapTransfer& transfer) override;
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override;
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override;

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded() override;

    // The level in force. CheckConsistency runs first when the list is empty or the index is
    // outside it, so a reader always gets a level.
    QualitySetting& GetCurrent();
    int32_t GetCurrentIndex();
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_QualitySettings.size()); }
    const QualitySetting& GetLevel(int32_t index) const { return m_QualitySettings[index]; }

    void SetQualityLevel(int32_t index, bool applyExpensive);
    bool SetQualityLevelByName(const EngineString& levelName, bool applyExpensive);
    // Pushes the current level; the expensive step only with the flag set and when the previous
    // level's anti-aliasing or vertical sync differs.
    void ApplySettings(int32_t previousIndex, bool applyExpensive);
    static void ApplyExpensiveChanges();
    dynamic_array<EngineString> GetLevelNames() const;

    // Setters of the current level's fields (clamping as each field allows).
    void SetPixelLightCount(int32_t value);
    void SetShadows(int32_t value);
    void SetShadowResolution(int32_t value);
    void SetShadowProjection(int32_t value);
    void SetShadowCascades(int32_t value);
    void SetShadowDistance(float value);
    void SetShadowNearPlaneOffset(float value);
    void SetShadowCascade2Split(float value);
    // Clamps the caller's vector in place too.
    void SetShadowCascade4Split(Vector3f& value);
    void SetShadowmaskMode(int32_t value);
    void SetSoftParticles(bool value);
    void SetSoftVegetation(bool value);
    void SetRealtimeReflectionProbes(bool value);
    void SetBillboardsFaceCameraPosition(bool value);
    void SetVSyncCount(int32_t value);
    void SetAntiAliasing(int32_t value);
    void SetAnisotropicTextures(int32_t value);
    void SetLODBias(float value);
    void SetMaximumLODLevel(int32_t value);
    void SetParticleRaycastBudget(int32_t value);
    void SetBlendWeights(int32_t value);
    void SetTextureQuality(int32_t value);
    void SetAsyncUploadTimeSliceOfLevel(int32_t value);
    void SetAsyncUploadBufferSizeOfLevel(int32_t value);
    void SetResolutionScalingFixedDPIFactor(float value);

    // The current level's asynchronous upload time slice (milliseconds) and buffer size
    // (megabytes); the level-0 defaults 2 and 4 while no manager is present.
    static int32_t GetAsyncUploadTimeSlice();
    static int32_t GetAsyncUploadBufferSize();
    // The current level's bones per vertex for skinning (1, 2 or 4); 4 while no manager is present.
    static int32_t GetBlendWeights();
    // The current level's "softVegetation" (passes that require it run only when it is on); on
    // while no manager is present.
    static bool GetCurrentSoftVegetation();

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;

private:
    void ApplyCheapSettings();
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsIfPresent();
// The current level's shadow distance.
float GetQualityShadowDistance();
// The cheap push of the current level at the end of a scene load (nothing without the manager).
void ApplyQualitySettingsAfterLevelLoad();
// What a swap chain or window surface takes from the current level: its vertical-sync count and
// its sample count, read together; both 0 without the manager.
struct QualityPresentSettings
{
    int32_t vSyncCount;
    int32_t antiAliasing;
};
QualityPresentSettings GetQualityPresentSettings();
// The current level's vSyncCount, 0 without the manager.
int32_t GetQualityVSyncCount();

// The player preference holding the chosen level.
extern const char* const kGraphicsQualityPreferenceName;
