// The legacy deferred lighting path (a light pre-pass): a base pass writing normals and specular
// into "Deferred NormalsSpec" and the stencil bits into the camera's depth-stencil buffer, every
// visible light accumulated into a light buffer, and a final pass shading the objects with the
// light buffer bound. Objects without a sub-shader for this path come back in the forward list.
// The camera facts and built-in temporaries come through the same DeferredShadingFunctions as the
// deferred shading path's.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Deferred/DeferredStencil.h"

#include <cstdint>

class DeviceViewProjectionBackup;
class Material;
class Object;

// Built-in temporary texture types of the path.
inline constexpr int32_t kPrePassNormalsTextureType = 7;
inline constexpr int32_t kPrePassLightBufferTextureType = 8;
inline constexpr int32_t kFakeLightBufferSize = 16;

// One call of the path, on its stack.
struct PrePassContext
{
    PrePassContext(RenderLoopContext& renderContext, dynamic_array<RenderObjectData>& opaque);

    RenderLoopContext& context;
    // The dispatcher's opaque list, sorted in place.
    dynamic_array<RenderObjectData>& objects;
    SceneLightingData sceneLighting;
    // 0..n-1 over the objects: the stages walk them through it.
    dynamic_array<int32_t> indices;
};

// The dispatcher's legacy deferred stage; the forward list receives what the caller draws forward.
// textureA: the depth texture for later stages; textureB: the depth-normals texture; depthCopied:
// the depth came from a separate base-pass depth render or a resolve.
DeferredPathOutput DoPrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cullResults);

// The sub-shader an object draws with on this path, -1 when it has none.
int32_t GetPrePassSubShader(const RenderObjectData& object);

// Returns "Deferred NormalsSpec" (null when it cannot be had: nothing is drawn, every object goes forward).
Object* RenderPrePassBase(PrePassContext& prePass, const DeferredRenderTarget& target, RenderSurfaceBase* depth,
    const LightLayerStencilMap& lightLayers, dynamic_array<RenderObjectData>& forward, bool& outReceiversInForward,
    DeferredReceiverBounds& receiverBounds);

struct PrePassLightingInputs
{
    const DeferredRenderTarget* target;
    RenderSurfaceBase* depth;
    TextureID depthTextureID;
    Object* normals;
    Vector4f lightmapFade;
    const LightLayerStencilMap* lightLayers;
    bool receiversInForward;
    bool hdr;
};
// Every light of the list, then the main light, into the light buffer (made by the first light,
// else the 16x16 "Fake Light Buffer"); returns the light buffer, null without the lighting material.
Object* RenderPrePassLighting(PrePassContext& prePass, DeferredLightList& lights, const PrePassLightingInputs& inputs);

// One light into the light buffer; the buffer is made and cleared when the slot is empty.
void RenderPrePassLight(PrePassContext& prePass, const DeferredLightEntry& entry, const PrePassLightingInputs& inputs, Material& material,
    Object*& inOutLightBuffer, const DeviceStencilState* stencilOff, DeviceViewProjectionBackup& savedMatrices, ShaderPassState& state);

void RenderPrePassFinal(PrePassContext& prePass, const DeferredRenderTarget& target, RenderSurfaceBase* depth, Object* lightBuffer, bool hdr);

// A light's shadows as the shadow stage sets them up for its light-buffer pass (keywords, receiver
// values, "_ShadowMapTexture" on the material): true when it has a shadow texture; and, after the
// light is drawn, what the set-up marked for release given back. Until that stage installs itself
// lights draw unshadowed.
struct PrePassLightShadowFunctions
{
    bool (*setupShadows)(PrePassContext& prePass, const DeferredLightEntry& entry, int32_t qualityShadows, int32_t shadowProjection,
        bool receiversInForward, Material& material, ShaderPassState& state);
    void (*lightDrawn)(PrePassContext& prePass, const DeferredLightEntry& entry);
};
// Members left null keep their defaults; null restores every default.
void SetPrePassLightShadowFunctions(const PrePassLightShadowFunctions* functions);
