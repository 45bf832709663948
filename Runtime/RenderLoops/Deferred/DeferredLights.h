// The lighting stage of the deferred shading path: every light of the camera's light list drawn
// into the lighting target with pass 0 of the deferred shading material, as a full-screen quad or
// as its volume; point and spot lights wholly inside the view depth range are first marked in
// stencil bit 4. The shadow part of a light reaches it through DeferredLightShadowFunction.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"

#include <cstdint>

class GfxDevice;
class Material;
struct VisibleLightEntry;
struct DeviceStencilState;

// A light's shadows set up for its pass (keywords, receiver values, "_ShadowMapTexture" on the
// material): true when it has a shadow texture. Installed by the shadow stage; until then no light
// has shadows.
typedef bool (*DeferredLightShadowFunction)(DeferredShadingData& data, const DeferredLightEntry& entry, Material& material,
    ShaderPassState& state);
void SetDeferredLightShadowFunction(DeferredLightShadowFunction function);

// The stage as the path calls it: the list's lights in order, then the main light.
void RenderDeferredLights(DeferredShadingData& data, DeferredLightList& lights, const DeferredLightingInputs& inputs);
void RenderDeferredLight(DeferredShadingData& data, const DeferredLightEntry& entry, const DeferredLightingInputs& inputs, Material& material,
    const DeviceStencilState* stencilOff, ShaderPassState& state);

// What the light passes of both deferred paths set alike: the light's type keywords, cookie space
// and cookie, "_LightAsQuad", "_LightPos", "_LightDir", "_LightColor" and the attenuation texture.
// True when the light draws as a full-screen quad.
bool SetupDeferredLightValues(GfxDevice& device, const VisibleLightEntry& light, Material& material, ShaderPassState& state);
void ClearDeferredShadowKeywords(ShaderPassState& state);
// "kavri_LightmapFade" and the light's shadow data from the fade vector, by the light's lightmap usage.
void SetDeferredLightFadeValues(GfxDevice& device, const VisibleLightEntry& light, const Vector4f& fade);
// The light pass's stencil test, and its faces and depth test: the back faces against a greater
// depth for a point or spot light whose volume holds the near plane only.
void SetDeferredLightPassStates(GfxDevice& device, const VisibleLightEntry& light, uint32_t lightBits, bool marked);

// Marks the light's volume in stencil bit 4 with the "Hidden/Internal-StencilWrite" material;
// returns the pass id of its pass 0 (-1 without the shader).
int32_t SetupStencilMarkPass(GfxDevice& device, ShaderPassState& state, uint32_t lightBits, uint32_t base);
// Every target writing all channels, one/zero, add.
void RestoreDefaultColorWrites(GfxDevice& device);

// The stencil of a light's pass: bits 7 (and 6 for a mixed light) plus the light's layer bits,
// tested equal; with marking also bit 4, which the pass clears.
GfxStencilState MakeLightPassStencilState(int32_t bakeUsage, uint32_t lightBits, bool marked, int32_t& outReference);
// Whether a light is drawn as a full-screen quad, and whether its volume is marked first.
bool IsDeferredLightQuad(const VisibleLightEntry& light, int32_t lightType);
bool IsDeferredLightMarked(const VisibleLightEntry& light, int32_t lightType);
