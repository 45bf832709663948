// KavriEngine.QualitySettings: the level calls and the current level's fields. Getters read the
// current level (CheckConsistency first when the list is empty); setters go through the manager's
// setters, which clamp and push as each field needs. Nothing raises.
#include "Runtime/Bindings/QualitySettingsBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingString.h"

namespace
{
// Exposes the quality levels and the current level's settings to script as static calls without a
// handle. Getters come through this helper, which asks the manager for the current level on every
// call, so after a level change they read the new level at once. Setters do not write through the
// reference it returns but call the manager, so that its clamping and its follow-up work take
// place. The level calls all end in SetQualityLevel, and the names are copied into a new managed
// array. Two parallel tables at the end bind everything when the registrar runs.
QualitySetting& Current()
{
    return GetQualitySettings().GetCurrent();
}
}

// Asks for the index alone and so does not go through Current.
int32_t QualitySettings_GetQualityLevel()
{
    return GetQualitySettings().GetCurrentIndex();
}

// Both arguments go to the manager untouched, so an index outside the list is for SetQualityLevel
// to deal with.
void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    GetQualitySettings().SetQualityLevel(index, applyExpensiveChanges);
}

// Steps up by asking for the current index plus one. No upper bound is tested here: with three
// levels and index 2, it requests 3 and relies on the manager for the range.
void QualitySettings_IncreaseLevel(bool applyExpensiveChanges)
{
    QualitySettings& settings = GetQualitySettings();
    settings.SetQualityLevel(settings.GetCurrentIndex() + 1, applyExpensiveChanges);
}

// The counterpart of IncreaseLevel. At index 0 it requests -1, which stays negative because the
// index is signed, and the manager again handles the range.
void QualitySettings_DecreaseLevel(bool applyExpensiveChanges)
{
    QualitySettings& settings = GetQualitySettings();
    settings.SetQualityLevel(settings.GetCurrentIndex() - 1, applyExpensiveChanges);
}

// Builds a managed string array with one entry per level, in the manager's order. It returns null,
// without raising, if the string class is not available or the array cannot be allocated; callers
// on the managed side then see a null array, not an empty one.
MonoArray* QualitySettings_get_names()
{
    // The element class is needed to create the array, so its absence ends the call before any
    // allocation.
    ScriptingClass* stringClass = GetCommonManagedClasses().stringClass;
    if (stringClass == nullptr)
        return nullptr;
    // The local list supplies both the array length and the loop bound, so the two cannot disagree
    // while the array is filled.
    const dynamic_array<EngineString> names = GetQualitySettings().GetLevelNames();
    // Elements are references, so the element size is that of a pointer. With no levels the length
    // is 0, the loop is skipped and an empty array is returned.
    void* array = NewManagedArray(stringClass, int(sizeof(void*)), uint32_t(names.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The address is worked out per element: with 8-byte pointers, index 2 lies 16 bytes after
        // the first element.
        void* element = GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)));
        // The string reference is stored through the write barrier, because a generational
        // collector must learn of references written into an object on its heap. A plain pointer
        // store could leave it unaware of the new string, which might then be freed or moved while
        // the array still refers to it.
        g_MonoFunctions.mono_gc_wbarrier_generic_store(element, reinterpret_cast<MonoObject*>(NewManagedStringFromEngineString(names[i])));
    }
    return static_cast<MonoArray*>(array);
}

// The vector is returned through a pointer and not by value; the INTERNAL_ prefix in its managed
// name goes with that form.
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* value)
{
    *value = Current().shadowCascade4Split;
}

// Takes the vector by pointer, matching the getter.
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    // The manager is handed this local copy, so nothing it does to its argument can reach the
    // caller's vector.
    Vector3f split = *value;
    GetQualitySettings().SetShadowCascade4Split(split);
}

int32_t QualitySettings_get_pixelLightCount()
{
    // The pattern for the scalar getters that follow: one field of the current level is read and
    // returned as stored, with no conversion.
    return Current().pixelLightCount;
}

void QualitySettings_set_pixelLightCount(int32_t value)
{
    // The pattern for the scalar setters: the raw value goes to the manager's setter for that
    // field. Assigning Current().pixelLightCount instead would skip whatever that setter does
    // besides storing.
    GetQualitySettings().SetPixelLightCount(value);
}

int32_t QualitySettings_get_shadows()
{
    return Current().shadows;
}

void QualitySettings_set_shadows(int32_t value)
{
    // The enum crosses as a plain int32_t and is not checked against its valid values here.
    GetQualitySettings().SetShadows(value);
}

int32_t QualitySettings_get_shadowProjection()
{
    return Current().shadowProjection;
}

void QualitySettings_set_shadowProjection(int32_t value)
{
    GetQualitySettings().SetShadowProjection(value);
}

int32_t QualitySettings_get_shadowCascades()
{
    return Current().shadowCascades;
}

void QualitySettings_set_shadowCascades(int32_t value)
{
    // A count that the manager adjusts shows only on the next read, since the setter returns
    // nothing to script.
    GetQualitySettings().SetShadowCascades(value);
}

float QualitySettings_get_shadowDistance()
{
    return Current().shadowDistance;
}

void QualitySettings_set_shadowDistance(float value)
{
    GetQualitySettings().SetShadowDistance(value);
}

int32_t QualitySettings_get_shadowResolution()
{
    return Current().shadowResolution;
}

void QualitySettings_set_shadowResolution(int32_t value)
{
    GetQualitySettings().SetShadowResolution(value);
}

int32_t QualitySettings_get_shadowmaskMode()
{
    return Current().shadowmaskMode;
}

void QualitySettings_set_shadowmaskMode(int32_t value)
{
    GetQualitySettings().SetShadowmaskMode(value);
}

float QualitySettings_get_shadowNearPlaneOffset()
{
    return Current().shadowNearPlaneOffset;
}

void QualitySettings_set_shadowNearPlaneOffset(float value)
{
    GetQualitySettings().SetShadowNearPlaneOffset(value);
}

float QualitySettings_get_shadowCascade2Split()
{
    // A single fraction, so it travels by value, unlike the three-part split for four cascades.
    return Current().shadowCascade2Split;
}

void QualitySettings_set_shadowCascade2Split(float value)
{
    GetQualitySettings().SetShadowCascade2Split(value);
}

float QualitySettings_get_lodBias()
{
    return Current().lodBias;
}

void QualitySettings_set_lodBias(float value)
{
    GetQualitySettings().SetLODBias(value);
}

// The managed name and the native field differ: masterTextureLimit reads textureQuality. The
// setter below must keep to the same field, or a value written by script would not be the one read
// back.
int32_t QualitySettings_get_masterTextureLimit()
{
    return Current().textureQuality;
}

void QualitySettings_set_masterTextureLimit(int32_t value)
{
    GetQualitySettings().SetTextureQuality(value);
}

int32_t QualitySettings_get_maximumLODLevel()
{
    return Current().maximumLODLevel;
}

void QualitySettings_set_maximumLODLevel(int32_t value)
{
    GetQualitySettings().SetMaximumLODLevel(value);
}

int32_t QualitySettings_get_particleRaycastBudget()
{
    return Current().particleRaycastBudget;
}

void QualitySettings_set_particleRaycastBudget(int32_t value)
{
    GetQualitySettings().SetParticleRaycastBudget(value);
}

bool QualitySettings_get_softParticles()
{
    return Current().softParticles;
}

void QualitySettings_set_softParticles(bool value)
{
    GetQualitySettings().SetSoftParticles(value);
}

bool QualitySettings_get_softVegetation()
{
    return Current().softVegetation;
}

void QualitySettings_set_softVegetation(bool value)
{
    GetQualitySettings().SetSoftVegetation(value);
}

int32_t QualitySettings_get_vSyncCount()
{
    // Reads the level's stored setting, not the state of the display.
    return Current().vSyncCount;
}

void QualitySettings_set_vSyncCount(int32_t value)
{
    GetQualitySettings().SetVSyncCount(value);
}

int32_t QualitySettings_get_antiAliasing()
{
    return Current().antiAliasing;
}

void QualitySettings_set_antiAliasing(int32_t value)
{
    GetQualitySettings().SetAntiAliasing(value);
}

int32_t QualitySettings_get_asyncUploadTimeSlice()
{
    return Current().asyncUploadTimeSlice;
}

// Uses the OfLevel setter, which belongs with the getter above: both deal with the value held by
// the quality level.
void QualitySettings_set_asyncUploadTimeSlice(int32_t value)
{
    GetQualitySettings().SetAsyncUploadTimeSliceOfLevel(value);
}

int32_t QualitySettings_get_asyncUploadBufferSize()
{
    return Current().asyncUploadBufferSize;
}

// Goes to the OfLevel setter like the time slice, so both upload settings are handled in the same
// way.
void QualitySettings_set_asyncUploadBufferSize(int32_t value)
{
    GetQualitySettings().SetAsyncUploadBufferSizeOfLevel(value);
}

bool QualitySettings_get_realtimeReflectionProbes()
{
    return Current().realtimeReflectionProbes;
}

void QualitySettings_set_realtimeReflectionProbes(bool value)
{
    GetQualitySettings().SetRealtimeReflectionProbes(value);
}

bool QualitySettings_get_billboardsFaceCameraPosition()
{
    return Current().billboardsFaceCameraPosition;
}

void QualitySettings_set_billboardsFaceCameraPosition(bool value)
{
    GetQualitySettings().SetBillboardsFaceCameraPosition(value);
}

float QualitySettings_get_resolutionScalingFixedDPIFactor()
{
    return Current().resolutionScalingFixedDPIFactor;
}

void QualitySettings_set_resolutionScalingFixedDPIFactor(float value)
{
    GetQualitySettings().SetResolutionScalingFixedDPIFactor(value);
}

// Another pair whose names differ: script's anisotropicFiltering is the level's
// anisotropicTextures, in the getter and in the setter.
int32_t QualitySettings_get_anisotropicFiltering()
{
    return Current().anisotropicTextures;
}

void QualitySettings_set_anisotropicFiltering(int32_t value)
{
    GetQualitySettings().SetAnisotropicTextures(value);
}

int32_t QualitySettings_get_blendWeights()
{
    return Current().blendWeights;
}

void QualitySettings_set_blendWeights(int32_t value)
{
    GetQualitySettings().SetBlendWeights(value);
}

namespace
{
// Names are matched to kQualitySettingsFunctions by position, not by the order of the definitions
// above: the shadowCascade4Split pair is defined early but listed after shadowCascade2Split in
// both tables. A new property needs its getter and setter inserted at the same places in both,
// before the nullptr.
const char* const kQualitySettingsNames[] = {
    "KavriEngine.QualitySettings::GetQualityLevel",
    "KavriEngine.QualitySettings::SetQualityLevel",
    "KavriEngine.QualitySettings::IncreaseLevel",
    "KavriEngine.QualitySettings::DecreaseLevel",
    "KavriEngine.QualitySettings::get_names",
    "KavriEngine.QualitySettings::get_pixelLightCount",
    "KavriEngine.QualitySettings::set_pixelLightCount",
    "KavriEngine.QualitySettings::get_shadows",
    "KavriEngine.QualitySettings::set_shadows",
    "KavriEngine.QualitySettings::get_shadowProjection",
    "KavriEngine.QualitySettings::set_shadowProjection",
    "KavriEngine.QualitySettings::get_shadowCascades",
    "KavriEngine.QualitySettings::set_shadowCascades",
    "KavriEngine.QualitySettings::get_shadowDistance",
    "KavriEngine.QualitySettings::set_shadowDistance",
    "KavriEngine.QualitySettings::get_shadowResolution",
    "KavriEngine.QualitySettings::set_shadowResolution",
    "KavriEngine.QualitySettings::get_shadowmaskMode",
    "KavriEngine.QualitySettings::set_shadowmaskMode",
    "KavriEngine.QualitySettings::get_shadowNearPlaneOffset",
    "KavriEngine.QualitySettings::set_shadowNearPlaneOffset",
    "KavriEngine.QualitySettings::get_shadowCascade2Split",
    "KavriEngine.QualitySettings::set_shadowCascade2Split",
    "KavriEngine.QualitySettings::INTERNAL_get_shadowCascade4Split",
    "KavriEngine.QualitySettings::INTERNAL_set_shadowCascade4Split",
    "KavriEngine.QualitySettings::get_lodBias",
    "KavriEngine.QualitySettings::set_lodBias",
    "KavriEngine.QualitySettings::get_masterTextureLimit",
    "KavriEngine.QualitySettings::set_masterTextureLimit",
    "KavriEngine.QualitySettings::get_maximumLODLevel",
    "KavriEngine.QualitySettings::set_maximumLODLevel",
    "KavriEngine.QualitySettings::get_particleRaycastBudget",
    "KavriEngine.QualitySettings::set_particleRaycastBudget",
    "KavriEngine.QualitySettings::get_softParticles",
    "KavriEngine.QualitySettings::set_softParticles",
    "KavriEngine.QualitySettings::get_softVegetation",
    "KavriEngine.QualitySettings::set_softVegetation",
    "KavriEngine.QualitySettings::get_vSyncCount",
    "KavriEngine.QualitySettings::set_vSyncCount",
    "KavriEngine.QualitySettings::get_antiAliasing",
    "KavriEngine.QualitySettings::set_antiAliasing",
    "KavriEngine.QualitySettings::get_asyncUploadTimeSlice",
    "KavriEngine.QualitySettings::set_asyncUploadTimeSlice",
    "KavriEngine.QualitySettings::get_asyncUploadBufferSize",
    "KavriEngine.QualitySettings::set_asyncUploadBufferSize",
    "KavriEngine.QualitySettings::get_realtimeReflectionProbes",
    "KavriEngine.QualitySettings::set_realtimeReflectionProbes",
    "KavriEngine.QualitySettings::get_billboardsFaceCameraPosition",
    "KavriEngine.QualitySettings::set_billboardsFaceCameraPosition",
    "KavriEngine.QualitySettings::get_resolutionScalingFixedDPIFactor",
    "KavriEngine.QualitySettings::set_resolutionScalingFixedDPIFactor",
    "KavriEngine.QualitySettings::get_anisotropicFiltering",
    "KavriEngine.QualitySettings::set_anisotropicFiltering",
    "KavriEngine.QualitySettings::get_blendWeights",
    "KavriEngine.QualitySettings::set_blendWeights",
    nullptr,
};
// The addresses lose their types here, so a changed parameter list still compiles. The managed
// declaration has to be updated by hand to match.
const void* const kQualitySettingsFunctions[] = {
    reinterpret_cast<const void*>(&QualitySettings_GetQualityLevel),
    reinterpret_cast<const void*>(&QualitySettings_SetQualityLevel),
    reinterpret_cast<const void*>(&QualitySettings_IncreaseLevel),
    reinterpret_cast<const void*>(&QualitySettings_DecreaseLevel),
    reinterpret_cast<const void*>(&QualitySettings_get_names),
    reinterpret_cast<const void*>(&QualitySettings_get_pixelLightCount),
    reinterpret_cast<const void*>(&QualitySettings_set_pixelLightCount),
    reinterpret_cast<const void*>(&QualitySettings_get_shadows),
    reinterpret_cast<const void*>(&QualitySettings_set_shadows),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowProjection),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowProjection),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowCascades),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowCascades),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowDistance),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowDistance),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowResolution),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowResolution),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowmaskMode),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowmaskMode),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowNearPlaneOffset),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowNearPlaneOffset),
    reinterpret_cast<const void*>(&QualitySettings_get_shadowCascade2Split),
    reinterpret_cast<const void*>(&QualitySettings_set_shadowCascade2Split),
    reinterpret_cast<const void*>(&QualitySettings_INTERNAL_get_shadowCascade4Split),
    reinterpret_cast<const void*>(&QualitySettings_INTERNAL_set_shadowCascade4Split),
    reinterpret_cast<const void*>(&QualitySettings_get_lodBias),
    reinterpret_cast<const void*>(&QualitySettings_set_lodBias),
    reinterpret_cast<const void*>(&QualitySettings_get_masterTextureLimit),
    reinterpret_cast<const void*>(&QualitySettings_set_masterTextureLimit),
    reinterpret_cast<const void*>(&QualitySettings_get_maximumLODLevel),
    reinterpret_cast<const void*>(&QualitySettings_set_maximumLODLevel),
    reinterpret_cast<const void*>(&QualitySettings_get_particleRaycastBudget),
    reinterpret_cast<const void*>(&QualitySettings_set_particleRaycastBudget),
    reinterpret_cast<const void*>(&QualitySettings_get_softParticles),
    reinterpret_cast<const void*>(&QualitySettings_set_softParticles),
    reinterpret_cast<const void*>(&QualitySettings_get_softVegetation),
    reinterpret_cast<const void*>(&QualitySettings_set_softVegetation),
    reinterpret_cast<const void*>(&QualitySettings_get_vSyncCount),
    reinterpret_cast<const void*>(&QualitySettings_set_vSyncCount),
    reinterpret_cast<const void*>(&QualitySettings_get_antiAliasing),
    reinterpret_cast<const void*>(&QualitySettings_set_antiAliasing),
    reinterpret_cast<const void*>(&QualitySettings_get_asyncUploadTimeSlice),
    reinterpret_cast<const void*>(&QualitySettings_set_asyncUploadTimeSlice),
    reinterpret_cast<const void*>(&QualitySettings_get_asyncUploadBufferSize),
    reinterpret_cast<const void*>(&QualitySettings_set_asyncUploadBufferSize),
    reinterpret_cast<const void*>(&QualitySettings_get_realtimeReflectionProbes),
    reinterpret_cast<const void*>(&QualitySettings_set_realtimeReflectionProbes),
    reinterpret_cast<const void*>(&QualitySettings_get_billboardsFaceCameraPosition),
    reinterpret_cast<const void*>(&QualitySettings_set_billboardsFaceCameraPosition),
    reinterpret_cast<const void*>(&QualitySettings_get_resolutionScalingFixedDPIFactor),
    reinterpret_cast<const void*>(&QualitySettings_set_resolutionScalingFixedDPIFactor),
    reinterpret_cast<const void*>(&QualitySettings_get_anisotropicFiltering),
    reinterpret_cast<const void*>(&QualitySettings_set_anisotropicFiltering),
    reinterpret_cast<const void*>(&QualitySettings_get_blendWeights),
    reinterpret_cast<const void*>(&QualitySettings_set_blendWeights),
};
// The names must outnumber the functions by exactly one: 55 functions against 55 names and the
// terminator, 56 in all. A forgotten entry stops the build, but a swapped getter and setter would
// pass.
static_assert(sizeof(kQualitySettingsNames) / sizeof(kQualitySettingsNames[0]) ==
    sizeof(kQualitySettingsFunctions) / sizeof(kQualitySettingsFunctions[0]) + 1);
}

// Unlike the two playable registrars, this one is not installed by a static initialiser here, so
// it has to be called explicitly by whoever sets up the bindings.
void RegisterQualitySettingsBindings()
{
    // Registers the whole group in one call; a function left out of the tables is not bound by it,
    // even if it is defined above.
    RegisterBindingTable(kQualitySettingsNames, kQualitySettingsFunctions);
}
