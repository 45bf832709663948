// Forward shadows: the shadowed lights a forward pass collects while it prepares its objects (one
// main shadow light and the additional ones, each with its receivers' bounds) turned into shadow
// maps before the draws, reusing the maps another render of this camera already made (the camera's
// shadow map cache), and the per-light constants and keywords the draws set.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include <cstdint>

class Camera;
class CameraShadowCache;
class Object;
struct BuiltinShaderParamValues;
struct CameraShadowEntry;
struct CullResults;
struct VisibleLightEntry;
struct TexturePropertyInfo;

// What a draw binds a texture by.
struct TextureBinding
{
    TextureID textureID = 0;
    int32_t dimension = 0;
    int32_t usage = 0;
    uint8_t usageFlag = 0;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector4f hdrDecode = Vector4f(1, 1, 0, 0);
};
// A null texture gives texture id 0 and nothing else. An asset texture decodes by its usage (its
// colour space counting in linear colour space only); render textures decode plainly.
TextureBinding MakeTextureBinding(Object* texture);
// The binding as the light constants take a texture.
TexturePropertyInfo ToTexturePropertyInfo(const TextureBinding& binding);
// The pass-state keyword of a device stereo target mode: 2 instancing, 3 multiview, else single pass.
int32_t GetStereoModeKeyword(int32_t stereoMode);

struct ForwardShadowLight
{
    // Identity matrix, empty receiver bounds.
    ForwardShadowLight();
    const VisibleLightEntry* light = nullptr;
    TextureBinding binding;
    // The screen-space mask this record made, given back when the pass ends.
    Object* screenSpace = nullptr;
    Matrix4x4f worldToShadow;
    BoundsMinMax receivers;
    const CameraShadowEntry* cached = nullptr;
    // One reference held, or null.
    ShadowMapJobData* job = nullptr;
    // A rendered map the cache could not keep, given back when the pass ends.
    Object* ownedShadowMap = nullptr;
    uint8_t ownsScreenSpace = 0;
};

// Flag bits of a forward pass's shadows.
enum : uint8_t
{
    kForwardShadowsAny = 1 << 0,
    kForwardShadowsSoft = 1 << 3,
};

// The shadows of one forward pass.
struct ForwardShadows
{
    ForwardShadows();
    ForwardShadowLight main;
    bool hasMain = false;
    dynamic_array<ForwardShadowLight> additional;
    uint8_t flags = 0;
    int32_t shadowProjection = 0;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
};

// The receivers' bounds of the record grown by a shadow-receiving object's bounds.
void AddForwardShadowReceiver(ForwardShadowLight& record, const AABB& bounds);
// An object receiving a shadowed light that is not the pass's main shadow light: the light's record
// in the list grows by the bounds, or a new one is appended, except for a local light whose range
// ends before the shadow distance begins to matter (its view depth beyond shadowDistance + range).
void AddShadowReceiverBounds(const AABB& bounds, const VisibleLightEntry& light, const Matrix4x4f& worldToCamera, float shadowDistance,
    dynamic_array<ForwardShadowLight>& records);

// Each record takes its map from the cache or prepares one (its bounds widened by 0.01); the main
// light is dropped (null returned) when it gets neither.
const VisibleLightEntry* ResolveForwardShadowMaps(ForwardShadows& shadows, const VisibleLightEntry* mainLight, CullResults& cullResults,
    const CameraShadowCache* cache);
// The maps drawn (or copied from the cache) before the pass's draws; renderFlags reach the camera's
// render set-up that restores its target afterwards.
void RenderForwardShadowMaps(ForwardShadows& shadows, Camera* camera, CameraShadowCache* cache, const ShadowCullingContext* culling,
    uint32_t renderFlags, ShaderPassState& state);
void RenderForwardLightShadow(ForwardShadows& shadows, ForwardShadowLight& record, Camera* camera, CameraShadowCache* cache, bool soft,
    ShaderPassState& state);
// A cascaded directional light's screen-space mask: the camera's render set-up, no stereo target
// while it draws, the map's constants and cascades, the light's cookie, the settings' spot cookie
// and the attenuation texture in the light's constants; null when no mask could be made.
Object* RenderForwardScreenSpaceShadow(const ForwardShadows& shadows, const ForwardShadowLight& record, const ShadowReceiverData& data,
    Object* shadowMap, Camera& camera, const SharedLightData& light, ShaderPassState& state);
// "kavri_WorldToShadow0", "_ShadowMapTexture", the point-light range values, the fade data and the
// four filter offsets of the binding's texel size.
bool SetForwardShadowConstants(const ForwardShadows& shadows, const SharedLightData& light, const TextureBinding& binding,
    const Matrix4x4f& worldToShadow, float cameraFarClip, BuiltinShaderParamValues& builtins, ShaderPassState& state);
// The light's shadow constants and keywords when its record has a texture, else no shadow keywords;
// returns whether they were applied.
bool ApplyForwardLightShadow(const ForwardShadows& shadows, const ForwardShadowLight& record, float cameraFarClip, bool screenSpace,
    BuiltinShaderParamValues& builtins, ShaderPassState& state);
// Drops every record's job reference once, and gives back the textures the records made (the pool
// hands them out again only to later requests, which the pass's draws precede); the bindings stay
// for draw jobs still running.
void FinishForwardShadows(ForwardShadows& shadows);
