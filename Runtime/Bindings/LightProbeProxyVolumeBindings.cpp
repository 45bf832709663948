// KavriEngine.LightProbeProxyVolume. Every call on a managed volume without a native one raises
// the null-object exception first.
#include "Runtime/Bindings/LightProbeProxyVolumeBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// The returned pointer is never null, so the calls below use it unchecked. It is fetched anew for
// each call and not kept.
LightProbeProxyVolume* VolumeOrRaise(MonoObject* self)
{
    return NativeOrRaise<LightProbeProxyVolume>(self);
}

// Read only: there is no matching setter for the world box.
void LightProbeProxyVolume_INTERNAL_get_boundsGlobal(MonoObject* self, AABB* out) { *out = VolumeOrRaise(self)->m_WorldBounds; }
void LightProbeProxyVolume_INTERNAL_get_sizeCustom(MonoObject* self, Vector3f* out) { *out = VolumeOrRaise(self)->m_BoundingBoxSize; }
void LightProbeProxyVolume_INTERNAL_set_sizeCustom(MonoObject* self, const Vector3f* value)
{
    // Held in a local because the volume is used twice: to read the half that stays and to store
    // the pair.
    LightProbeProxyVolume* volume = VolumeOrRaise(self);
    // Size and origin are set together, so the current origin is handed back unchanged. Setting
    // size (2, 2, 2) on a box at (0, 1, 0) leaves it at (0, 1, 0).
    volume->SetCustomBox(*value, volume->m_BoundingBoxOrigin);
}
void LightProbeProxyVolume_INTERNAL_get_originCustom(MonoObject* self, Vector3f* out) { *out = VolumeOrRaise(self)->m_BoundingBoxOrigin; }
void LightProbeProxyVolume_INTERNAL_set_originCustom(MonoObject* self, const Vector3f* value)
{
    // The mirror case: the size is handed back and the origin replaced.
    LightProbeProxyVolume* volume = VolumeOrRaise(self);
    volume->SetCustomBox(volume->m_BoundingBoxSize, *value);
}
int32_t LightProbeProxyVolume_get_boundingBoxMode(MonoObject* self) { return VolumeOrRaise(self)->m_BoundingBoxMode; }
// The mode crosses as a plain int with no range check at this level; the same goes for the other
// three mode setters.
void LightProbeProxyVolume_set_boundingBoxMode(MonoObject* self, int32_t value) { VolumeOrRaise(self)->SetBoundingBoxMode(value); }
int32_t LightProbeProxyVolume_get_resolutionMode(MonoObject* self) { return VolumeOrRaise(self)->m_ResolutionMode; }
void LightProbeProxyVolume_set_resolutionMode(MonoObject* self, int32_t value) { VolumeOrRaise(self)->SetResolutionMode(value); }
int32_t LightProbeProxyVolume_get_probePositionMode(MonoObject* self) { return VolumeOrRaise(self)->m_ProbePositionMode; }
void LightProbeProxyVolume_set_probePositionMode(MonoObject* self, int32_t value) { VolumeOrRaise(self)->SetProbePositionMode(value); }
int32_t LightProbeProxyVolume_get_refreshMode(MonoObject* self) { return VolumeOrRaise(self)->m_RefreshMode; }
void LightProbeProxyVolume_set_refreshMode(MonoObject* self, int32_t value) { VolumeOrRaise(self)->SetRefreshMode(value); }
float LightProbeProxyVolume_get_probeDensity(MonoObject* self) { return VolumeOrRaise(self)->m_ResolutionProbesPerUnit; }
void LightProbeProxyVolume_set_probeDensity(MonoObject* self, float value) { VolumeOrRaise(self)->SetProbeDensity(value); }
// The counts cross as int; a negative one is stored as it comes and the update limits it.
int32_t LightProbeProxyVolume_get_gridResolutionX(MonoObject* self) { return int32_t(VolumeOrRaise(self)->m_ResolutionX); }
// The three counts share one native setter, so each of these setters passes the other two back as
// they are.
void LightProbeProxyVolume_set_gridResolutionX(MonoObject* self, int32_t value)
{
    LightProbeProxyVolume* volume = VolumeOrRaise(self);
    // The conversion wraps: -1 is stored as 4294967295, and the getter's cast back to int shows -1
    // again.
    volume->SetResolution(uint32_t(value), volume->m_ResolutionY, volume->m_ResolutionZ);
}
int32_t LightProbeProxyVolume_get_gridResolutionY(MonoObject* self) { return int32_t(VolumeOrRaise(self)->m_ResolutionY); }
void LightProbeProxyVolume_set_gridResolutionY(MonoObject* self, int32_t value)
{
    LightProbeProxyVolume* volume = VolumeOrRaise(self);
    volume->SetResolution(volume->m_ResolutionX, uint32_t(value), volume->m_ResolutionZ);
}
int32_t LightProbeProxyVolume_get_gridResolutionZ(MonoObject* self) { return int32_t(VolumeOrRaise(self)->m_ResolutionZ); }
void LightProbeProxyVolume_set_gridResolutionZ(MonoObject* self, int32_t value)
{
    // On a 4 x 8 x 2 grid, setting Z to 16 passes 4, 8, 16.
    LightProbeProxyVolume* volume = VolumeOrRaise(self);
    volume->SetResolution(volume->m_ResolutionX, volume->m_ResolutionY, uint32_t(value));
}
// Only files a request; the refill is not done within this call.
void LightProbeProxyVolume_Update(MonoObject* self) { VolumeOrRaise(self)->RequestUpdate(); }

// The one list both tables are built from, which keeps names and functions in the same order. A
// new call needs an entry here and a function named LightProbeProxyVolume_ plus that entry.
#define KAVRI_PROXY_VOLUME_CALLS(X) \
    X(INTERNAL_get_boundsGlobal) \
    X(INTERNAL_get_sizeCustom) \
    X(INTERNAL_set_sizeCustom) \
    X(INTERNAL_get_originCustom) \
    X(INTERNAL_set_originCustom) \
    X(get_boundingBoxMode) \
    X(set_boundingBoxMode) \
    X(get_resolutionMode) \
    X(set_resolutionMode) \
    X(get_probePositionMode) \
    X(set_probePositionMode) \
    X(get_refreshMode) \
    X(set_refreshMode) \
    X(get_probeDensity) \
    X(set_probeDensity) \
    X(get_gridResolutionX) \
    X(set_gridResolutionX) \
    X(get_gridResolutionY) \
    X(set_gridResolutionY) \
    X(get_gridResolutionZ) \
    X(set_gridResolutionZ) \
    X(Update) \
    X(get_isFeatureSupported)

// Update, for example, becomes "KavriEngine.LightProbeProxyVolume::Update" followed by a comma, so
// the expansions line up as array elements.
#define KAVRI_PROXY_VOLUME_CALL_NAME(call) "KavriEngine.LightProbeProxyVolume::" #call,
// Pastes the entry onto the prefix, so an entry without a function of that name fails to compile.
#define KAVRI_PROXY_VOLUME_CALL_FUNCTION(call) reinterpret_cast<const void*>(&LightProbeProxyVolume_##call),
// The last expansion ends in a comma, so the terminator follows directly: 23 calls give 24
// entries.
const char* const kLightProbeProxyVolumeNames[] = {KAVRI_PROXY_VOLUME_CALLS(KAVRI_PROXY_VOLUME_CALL_NAME) nullptr};
const void* const kLightProbeProxyVolumeFunctions[] = {KAVRI_PROXY_VOLUME_CALLS(KAVRI_PROXY_VOLUME_CALL_FUNCTION)};
#undef KAVRI_PROXY_VOLUME_CALL_NAME
#undef KAVRI_PROXY_VOLUME_CALL_FUNCTION
#undef KAVRI_PROXY_VOLUME_CALLS
static_assert(sizeof(kLightProbeProxyVolumeNames) / sizeof(kLightProbeProxyVolumeNames[0])
    == sizeof(kLightProbeProxyVolumeFunctions) / sizeof(kLightProbeProxyVolumeFunctions[0]) + 1);

// Runs during static initialization and only records the registrar; the true is there to
// initialize the constant.
const bool s_LightProbeProxyVolumeBindingsInstalled
    = (SetCoreInternalCallGroup(kCoreInternalCallsLightProbeProxyVolume, RegisterLightProbeProxyVolumeBindings), true);
} // namespace

// Outside the unnamed namespace because the header declares it, yet bound through the same list as
// the rest. It takes no volume, so it cannot raise the null-object exception.
bool LightProbeProxyVolume_get_isFeatureSupported()
{
    const GfxDevice* device = GetGfxDevice();
    // The order matters: the device is tested for null before its renderer kind is read, and the
    // tier's switch is consulted only if the device qualifies.
    return device != nullptr && IsLightProbeProxyVolumeSupported(int32_t(device->GetRenderer()), GetGraphicsCaps())
        && GetGraphicsSettings().GetActiveTierSettings().enableLPPV;
}

void RegisterLightProbeProxyVolumeBindings()
{
    (void)s_LightProbeProxyVolumeBindingsInstalled;
    RegisterBindingTable(kLightProbeProxyVolumeNames, kLightProbeProxyVolumeFunctions);
}
