// QualitySettings: default levels, level choice, clamping, the setters and the pushes of the
// current level to the owners of the settings that live elsewhere.
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/PlayerPrefs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Holds the quality levels and the index of the one in force, keeps them in range and pushes some
// values to owners elsewhere. Access to the current level goes through GetCurrent, which mends an
// empty list or a stray index first. Setters of pushed values store, run CheckConsistency and then
// push; most others just store, since readers look the value up. Pushes go through the function
// pointers in s_Targets, and null ones are skipped. The cheap push follows loads and changes; the
// expensive one follows a new vSyncCount or a level switch that asks for it.
static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordQualitySettings, ProduceEngineObject<QualitySettings>, sizeof(QualitySettings));

const char* const kGraphicsQualityPreferenceName = "KavriGraphicsQuality";

const TypeRecord* QualitySettings::GetTypeRecord()
{
    return &kTypeRecordQualitySettings;
}

QualitySettings& GetQualitySettings()
{
    // Dereferenced without a null check, so the manager must exist; code that may run without it
    // uses GetQualitySettingsIfPresent.
    return *static_cast<QualitySettings*>(GetManagerByIndex(kManagerQualitySettings));
}

QualitySettings* GetQualitySettingsIfPresent()
{
    return GetManagerAs<QualitySettings>(kManagerQualitySettings);
}

namespace
{
// All null at first, so pushes do nothing until a table is set.
QualitySettingsTargetsProvider s_Targets = {};

// Only the values that differ between default levels; FillDefaultLevel writes the shared ones as
// constants.
struct DefaultLevelColumn
{
    const char* name;
    int32_t pixelLightCount, shadows, shadowResolution, shadowCascades;
    float shadowDistance;
    int32_t shadowmaskMode, blendWeights, textureQuality, anisotropicTextures, antiAliasing;
    bool softParticles, rich;
    int32_t vSyncCount;
    float lodBias;
    int32_t particleRaycastBudget;
};

// "rich" stands for the three flags that switch on together from "High" up (soft vegetation,
// realtime reflection probes, billboards facing the camera position).
const DefaultLevelColumn kDefaultLevels[kDefaultQualityLevelCount] = {
    {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, false, false, 0, 0.3f, 4},
    {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, false, false, 0, 0.4f, 16},
    {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, false, false, 1, 0.7f, 64},
    {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, false, true, 1, 1.0f, 256},
    {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, true, true, 1, 1.5f, 1024},
    {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, true, true, 1, 2.0f, 4096},
};

void FillDefaultLevel(QualitySetting& level, int index)
{
    const DefaultLevelColumn& column = kDefaultLevels[index >= 0 && index < kDefaultQualityLevelCount ? index : 0];
    level.name.Assign(column.name);
    level.pixelLightCount = column.pixelLightCount;
    level.shadows = column.shadows;
    level.shadowResolution = column.shadowResolution;
    level.shadowProjection = 1;
    level.shadowCascades = column.shadowCascades;
    level.shadowDistance = column.shadowDistance;
    level.shadowNearPlaneOffset = 3.0f;
    level.shadowCascade2Split = 1.0f / 3.0f;
    // Taken as positions from 0 to 1, these cut the range into 1, 2, 4 and 8 fifteenths, each part
    // twice the one before; the two-cascade split of one third doubles in the same way.
    level.shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    level.shadowmaskMode = column.shadowmaskMode;
    level.blendWeights = column.blendWeights;
    level.textureQuality = column.textureQuality;
    level.anisotropicTextures = column.anisotropicTextures;
    level.antiAliasing = column.antiAliasing;
    level.vSyncCount = column.vSyncCount;
    level.softParticles = column.softParticles;
    level.softVegetation = column.rich;
    level.realtimeReflectionProbes = column.rich;
    level.billboardsFaceCameraPosition = column.rich;
    level.lodBias = column.lodBias;
    level.maximumLODLevel = 0;
    level.particleRaycastBudget = column.particleRaycastBudget;
    level.asyncUploadTimeSlice = 2;
    level.asyncUploadBufferSize = 4;
    level.resolutionScalingFixedDPIFactor = 1.0f;
}

// 0 or less gives 1, 3 gives 2, more than 4 gives 4: the counts the shaders and skinning support.
int32_t ClampToOneTwoFour(int32_t value)
{
    if (value <= 0)
        return 1;
    if (value == 3)
        return 2;
    return value > 4 ? 4 : value;
}

// Rounds down to 0, 2, 4 or 8 samples: 1 gives 0, 3 gives 2, 7 gives 4 and 16 gives 8.
int32_t ClampAntiAliasing(int32_t value)
{
    if (value <= 1)
        return 0;
    if (value < 4)
        return 2;
    return value < 8 ? 4 : 8;
}

// Needs a count of at least 1: index 9 of 6 levels gives 5, but index 0 of an empty list would
// give -1. Callers therefore fill an empty list first.
int32_t ClampLevelIndex(int32_t index, int32_t count)
{
    return index < 0 ? 0 : std::min(index, count - 1);
}

// A level already in range comes out unchanged, so CheckConsistency can run after each edit
// without values drifting.
void ClampLevel(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
    level.shadowCascades = ClampToOneTwoFour(level.shadowCascades);
    level.shadowDistance = std::max(level.shadowDistance, 0.0f);
    level.shadowNearPlaneOffset = std::max(level.shadowNearPlaneOffset, 0.0f);
    level.antiAliasing = ClampAntiAliasing(level.antiAliasing);
    level.blendWeights = ClampToOneTwoFour(level.blendWeights);
    level.textureQuality = std::clamp(level.textureQuality, 0, 10);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 2);
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 4);
    // Written as a negated comparison so that NaN, for which the comparison is false, also becomes
    // 0.01.
    if (!(level.lodBias >= 0.01f))
        level.lodBias = 0.01f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
}
}

QualitySetting::QualitySetting()
    : name(kMemString)
{
    // Only the name has an initializer, because Assign needs a constructed string; the other
    // fields get their first value here, so a new field must be added to FillDefaultLevel as well.
    FillDefaultLevel(*this, 0);
}

QualitySetting MakeDefaultQualityLevel(int index)
{
    QualitySetting level;
    FillDefaultLevel(level, index);
    return level;
}

void SetQualitySettingsTargetsProvider(const QualitySettingsTargetsProvider& targets)
{
    s_Targets = targets;
}

const QualitySettingsTargetsProvider& GetQualitySettingsTargetsProvider()
{
    return s_Targets;
}

// The list starts empty; levels come from Reset, from loading, or from the repair in GetCurrent.
QualitySettings::QualitySettings(MemLabel label)
    : GlobalGameManager(label)
    , m_QualitySettings(label)
    , m_StrippedMaximumLODLevel(0)
    , m_CurrentQuality(0)
{
}

void QualitySettings::Reset()
{
    m_QualitySettings.clear();
    for (int i = 0; i < kDefaultQualityLevelCount; ++i)
        m_QualitySettings.push_back(MakeDefaultQualityLevel(i));
    // The last default level, index 5 ("Ultra"), is in force after a reset.
    m_CurrentQuality = kDefaultQualityLevelCount - 1;
}

void QualitySettings::CheckConsistency()
{
    // An empty list gets a single level with the values of "High". With a count of 1, the index
    // below then clamps to 0.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(MakeDefaultQualityLevel(3));
    for (QualitySetting& level : m_QualitySettings)
        ClampLevel(level);
    m_CurrentQuality = ClampLevelIndex(m_CurrentQuality, GetLevelCount());
}

QualitySetting& QualitySettings::GetCurrent()
{
    // Every reader assumes a level exists: an empty list (or an index a loader left outside it)
    // is mended before it is read.
    if (m_QualitySettings.empty() || m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        CheckConsistency();
    // The reference points into the list, so do not hold it across a change to the list.
    return m_QualitySettings[m_CurrentQuality];
}

int32_t QualitySettings::GetCurrentIndex()
{
    // Called for its repair alone, so that the index returned is one the list really has.
    GetCurrent();
    return m_CurrentQuality;
}

void QualitySettings::OnLoaded()
{
    if (m_QualitySettings.empty())
        CheckConsistency();
    // The player's saved choice takes precedence over the loaded index, which is passed as the
    // default. The saved number may come from a longer list, hence the clamp: 5 with three levels
    // gives 2.
    const int32_t stored = PlayerPrefs::GetInt(EngineString(kGraphicsQualityPreferenceName), m_CurrentQuality);
    m_CurrentQuality = ClampLevelIndex(stored, GetLevelCount());
    ApplyCheapSettings();
}

// Out-of-range indices are clamped, not refused. The old index must be read before it is
// overwritten, because ApplySettings compares the two levels, and the preference receives the
// clamped index, not the requested one.
void QualitySettings::SetQualityLevel(int32_t index, bool applyExpensive)
{
    if (m_QualitySettings.empty())
        CheckConsistency();
    const int32_t chosen = ClampLevelIndex(index, GetLevelCount());
    const int32_t previous = m_CurrentQuality;
    m_CurrentQuality = chosen;
    PlayerPrefs::SetInt(EngineString(kGraphicsQualityPreferenceName), chosen);
    ApplySettings(previous, applyExpensive);
}

// Names match byte for byte, so case counts; the length check keeps memcmp within both strings.
// With duplicate names the first level wins, and an unknown name changes nothing and returns
// false.
bool QualitySettings::SetQualityLevelByName(const EngineString& levelName, bool applyExpensive)
{
    for (size_t i = 0; i < m_QualitySettings.size(); ++i)
    {
        const EngineString& candidate = m_QualitySettings[i].name;
        if (candidate.size() == levelName.size() && memcmp(candidate.c_str(), levelName.c_str(), levelName.size()) == 0)
        {
            SetQualityLevel(static_cast<int32_t>(i), applyExpensive);
            return true;
        }
    }
    return false;
}

void QualitySettings::ApplyCheapSettings()
{
    const QualitySetting& level = GetCurrent();
    if (s_Targets.setAnisotropicFiltering != nullptr)
        s_Targets.setAnisotropicFiltering(level.anisotropicTextures);
    // The true asks for the affected textures to be reloaded.
    if (s_Targets.setMasterTextureLimit != nullptr)
        s_Targets.setMasterTextureLimit(level.textureQuality, true);
    if (s_Targets.setLODBias != nullptr)
        s_Targets.setLODBias(level.lodBias);
    // The manager's own minimum can raise the level's value: 0 in the level with
    // m_StrippedMaximumLODLevel at 2 pushes 2.
    if (s_Targets.setMaximumLODLevel != nullptr)
        s_Targets.setMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensive)
{
    ApplyCheapSettings();
    if (!applyExpensive)
        return;
    const QualitySetting& level = GetCurrent();
    // A previous index outside the list (a scene load passes -1) compares as a change.
    const bool previousValid = previousIndex >= 0 && previousIndex < GetLevelCount();
    // With the default levels, "Medium" to "High" has the same two values (0 and 1) and stops
    // here, while "High" to "Very High" raises antiAliasing from 0 to 2 and goes on. Choosing the
    // level already in force compares it with itself, so it does not get past this test. The
    // validity check must stay first, since it guards the indexing.
    if (!previousValid || m_QualitySettings[previousIndex].antiAliasing != level.antiAliasing
        || m_QualitySettings[previousIndex].vSyncCount != level.vSyncCount)
        ApplyExpensiveChanges();
}

// Hands over no values, so the new ones must already be in the current level when this runs.
void QualitySettings::ApplyExpensiveChanges()
{
    if (s_Targets.reapplyResolution != nullptr)
        s_Targets.reapplyResolution();
    if (s_Targets.requestEyeTextureRebuild != nullptr)
        s_Targets.requestEyeTextureRebuild();
}

// Being const, this does not mend the list: an empty one gives no names. The order follows the
// level indices, so a position here can be passed to SetQualityLevel.
dynamic_array<EngineString> QualitySettings::GetLevelNames() const
{
    dynamic_array<EngineString> names(kMemString);
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(EngineString(level.name, level.name.GetLabel()));
    return names;
}

// Stored as given; the lower bound of 0 is applied by ClampLevel the next time CheckConsistency
// runs.
void QualitySettings::SetPixelLightCount(int32_t value) { GetCurrent().pixelLightCount = value; }
void QualitySettings::SetShadows(int32_t value) { GetCurrent().shadows = std::clamp(value, 0, 2); }
void QualitySettings::SetShadowResolution(int32_t value) { GetCurrent().shadowResolution = std::clamp(value, 0, 3); }
void QualitySettings::SetShadowProjection(int32_t value) { GetCurrent().shadowProjection = std::clamp(value, 0, 1); }
// Uses the same rounding as ClampLevel, so a later consistency check leaves the value alone: 3 is
// stored as 2.
void QualitySettings::SetShadowCascades(int32_t value) { GetCurrent().shadowCascades = ClampToOneTwoFour(value); }
void QualitySettings::SetShadowDistance(float value) { GetCurrent().shadowDistance = std::max(value, 0.0f); }
void QualitySettings::SetShadowNearPlaneOffset(float value) { GetCurrent().shadowNearPlaneOffset = std::max(value, 0.0f); }
void QualitySettings::SetShadowCascade2Split(float value) { GetCurrent().shadowCascade2Split = std::clamp(value, 0.0f, 1.0f); }

void QualitySettings::SetShadowCascade4Split(Vector3f& value)
{
    // Each component is clamped on its own: (-0.5, 0.2, 3) becomes (0, 0.2, 1).
    for (int i = 0; i < 3; ++i)
        value[i] = std::clamp(value[i], 0.0f, 1.0f);
    GetCurrent().shadowCascade4Split = value;
}

void QualitySettings::SetShadowmaskMode(int32_t value) { GetCurrent().shadowmaskMode = std::clamp(value, 0, 1); }
void QualitySettings::SetSoftParticles(bool value) { GetCurrent().softParticles = value; }
void QualitySettings::SetSoftVegetation(bool value) { GetCurrent().softVegetation = value; }
void QualitySettings::SetRealtimeReflectionProbes(bool value) { GetCurrent().realtimeReflectionProbes = value; }
void QualitySettings::SetBillboardsFaceCameraPosition(bool value) { GetCurrent().billboardsFaceCameraPosition = value; }

void QualitySettings::SetVSyncCount(int32_t value)
{
    // Compares the value as given, before clamping: 9 while 4 is stored counts as a change, ends
    // as 4 again and still runs the expensive step.
    if (GetCurrent().vSyncCount == value)
        return;
    GetCurrent().vSyncCount = value;
    // Must come before the expensive step, so that a value outside 0 to 4 is never in the level
    // when the resolution is applied again.
    CheckConsistency();
    ApplyExpensiveChanges();
}

// The back buffer keeps its samples until an expensive change.
void QualitySettings::SetAntiAliasing(int32_t value)
{
    if (GetCurrent().antiAliasing == value)
        return;
    GetCurrent().antiAliasing = value;
    // Rounds the count just stored to a supported one: 3 becomes 2.
    CheckConsistency();
}

namespace
{
// Tells the caller whether there is anything to clamp and push. The field holds the raw value on
// return, so CheckConsistency has to run before ApplyCheapSettings.
template<class T>
bool StoreIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
}

void QualitySettings::SetAnisotropicTextures(int32_t value)
{
    if (StoreIfChanged(GetCurrent().anisotropicTextures, value))
    {
        // A mode of 5 becomes 2 here, before the filtering owner sees it.
        CheckConsistency();
        ApplyCheapSettings();
    }
}

// Compared as floats: a NaN is always a change (and becomes 0.01).
void QualitySettings::SetLODBias(float value)
{
    if (StoreIfChanged(GetCurrent().lodBias, value))
    {
        CheckConsistency();
        ApplyCheapSettings();
    }
}

void QualitySettings::SetMaximumLODLevel(int32_t value)
{
    if (StoreIfChanged(GetCurrent().maximumLODLevel, value))
    {
        // Limits the value to 0 to 7; the push may still send a higher one when
        // m_StrippedMaximumLODLevel exceeds it.
        CheckConsistency();
        ApplyCheapSettings();
    }
}

void QualitySettings::SetParticleRaycastBudget(int32_t value)
{
    if (StoreIfChanged(GetCurrent().particleRaycastBudget, value))
    {
        CheckConsistency();
        ApplyCheapSettings();
    }
}

void QualitySettings::SetBlendWeights(int32_t value)
{
    // A request for 3 ends as 2 after the clamp. The value is not among those pushed;
    // GetBlendWeights fetches it on demand.
    if (StoreIfChanged(GetCurrent().blendWeights, value))
    {
        CheckConsistency();
        ApplyCheapSettings();
    }
}

void QualitySettings::SetTextureQuality(int32_t value)
{
    // The push asks for texture reloads, so the early comparison spares that work when nothing
    // changes.
    if (StoreIfChanged(GetCurrent().textureQuality, value))
    {
        CheckConsistency();
        ApplyCheapSettings();
    }
}

// Clamped before storing, so 0 becomes 1 and 100 becomes 33; no push follows, because
// GetAsyncUploadTimeSlice reads the level on demand.
void QualitySettings::SetAsyncUploadTimeSliceOfLevel(int32_t value) { GetCurrent().asyncUploadTimeSlice = std::clamp(value, 1, 33); }
void QualitySettings::SetAsyncUploadBufferSizeOfLevel(int32_t value) { GetCurrent().asyncUploadBufferSize = std::clamp(value, 2, 512); }

void QualitySettings::SetResolutionScalingFixedDPIFactor(float value)
{
    GetCurrent().resolutionScalingFixedDPIFactor = std::clamp(value, 0.1f, 10.0f);
}

int32_t QualitySettings::GetAsyncUploadTimeSlice()
{
    QualitySettings* settings = GetQualitySettingsIfPresent();
    return settings != nullptr ? settings->GetCurrent().asyncUploadTimeSlice : 2;
}

int32_t QualitySettings::GetAsyncUploadBufferSize()
{
    QualitySettings* settings = GetQualitySettingsIfPresent();
    return settings != nullptr ? settings->GetCurrent().asyncUploadBufferSize : 4;
}

int32_t QualitySettings::GetBlendWeights()
{
    QualitySettings* settings = GetQualitySettingsIfPresent();
    // The fallback is the largest count ClampToOneTwoFour allows, not the 1 of default level 0.
    return settings != nullptr ? settings->GetCurrent().blendWeights : 4;
}

bool QualitySettings::GetCurrentSoftVegetation()
{
    QualitySettings* settings = GetQualitySettingsIfPresent();
    // The fallback is on, although default level 0 has it off, so passes that need it still run
    // without a manager.
    return settings != nullptr ? settings->GetCurrent().softVegetation : true;
}

float GetQualityShadowDistance()
{
    // Unlike the static getters above, this has no fallback and needs the manager to exist.
    return GetQualitySettings().GetCurrent().shadowDistance;
}

void ApplyQualitySettingsAfterLevelLoad()
{
    // With the flag false, ApplySettings returns before it looks at the previous index, so -1 is
    // not compared with anything.
    if (QualitySettings* settings = GetQualitySettingsIfPresent())
        settings->ApplySettings(-1, false);
}

QualityPresentSettings GetQualityPresentSettings()
{
    QualitySettings* settings = GetQualitySettingsIfPresent();
    if (settings == nullptr)
        return QualityPresentSettings{0, 0};
    // One lookup serves both values, so they come from the same level.
    const QualitySetting& level = settings->GetCurrent();
    return QualityPresentSettings{level.vSyncCount, level.antiAliasing};
}

int32_t GetQualityVSyncCount() { return GetQualityPresentSettings().vSyncCount; }
