// The deferred shading path: the opaque objects' deferred passes into a G-buffer of up to five
// targets, lights and reflections into the lighting target, and the final copy into the camera
// target. Objects that cannot go deferred come back in the forward list for the dispatcher's
// forward leftovers. The sort, the forward/deferred split and the G-buffer draws run as jobs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Deferred/DeferredStencil.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class Material;
class Object;
class ShaderPass;
class Texture2D;
class MaterialStateBlock;
struct SharedLightmapSettingsData;

inline constexpr int32_t kGBufferTargetCount = 5;
// The lighting target: the camera target itself when the camera renders in HDR.
inline constexpr int32_t kGBufferLightingTarget = 3;
// The shadow-mask target, only for shadow-mask mode 1.
inline constexpr int32_t kGBufferShadowMaskTarget = 4;
// Built-in temporary texture type of G-buffer target 0; the others follow (4 is type 16).
inline constexpr int32_t kGBufferBuiltinTextureTypes[kGBufferTargetCount] = {10, 11, 12, 13, 16};
extern const char* const kGBufferTextureNames[kGBufferTargetCount];

enum DeferredShadingFlags : uint8_t
{
    kDeferredReflectionsDrawn = 1 << 0,
    kDeferredDynamicBatching = 1 << 1,
};

// What a render target is to the path: its texture (null for the back buffer), surfaces and size.
struct DeferredRenderTarget
{
    Object* texture = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    TextureID depthTextureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool dynamicScale = false;
};

// One camera render of the path, shared by the path and its jobs (TempJobAlloc, freed by the last holder).
class alignas(16) DeferredShadingData : public GfxRenderJobData
{
public:
    explicit DeferredShadingData(RenderLoopContext& context);
    ~DeferredShadingData() override;

    // One reference held.
    RenderLoopContext* context;
    dynamic_array<RenderObjectData> objects;
    // Byte i belongs to the object at order[i]; bit 0: it goes forward.
    dynamic_array<uint8_t> forwardFlags;
    DeferredReceiverBounds receiverBounds;
    uint8_t receiversNear = 0;
    // The camera's shadow distance, taken on the main thread for the preparation job.
    float shadowDistance = 0.0f;
    dynamic_array<RenderObjectData>* forwardList = nullptr;
    dynamic_array<int32_t> order;
    LightLayerStencilMap lightLayers;
    // The scene's lightmaps, taken by the G-buffer stage on the main thread; null without any.
    const SharedLightmapSettingsData* lightmapData = nullptr;
    Vector4f staticLightmapDecode;
    Vector4f dynamicLightmapDecode;
    SceneLightingData sceneLighting;
    // The proxy volumes the objects may name; an index outside takes the default volume values.
    ProbeVolumeTable probeVolumes = {nullptr, 0};
    // The record objects without reflection probes of their own draw with.
    ReflectionProbeBlend defaultReflection;
    uint8_t flags = 0;
    // The G-buffer of this render (null where none) and the number of targets bound.
    Object* gbuffer[kGBufferTargetCount] = {};
    int32_t gbufferCount = 0;
};

// One G-buffer drawing job, or the preparation instance whose settings the drawing jobs copy.
class alignas(16) GBufferJobData : public GraphicsJobData
{
public:
    GBufferJobData(const ShaderPassState& state, RenderLoopContext* context);
    ~GBufferJobData() override;
    void OnJobDone() override { device = nullptr; }

    ShaderPassState passState;
    // One reference held, or null (the preparation instance).
    RenderLoopContext* context;
    const DeviceStencilState* stencilState = nullptr;
    // 0 none, 1 shadow-mask data in target 4, 2 needed but the device has at most four targets.
    int32_t shadowMaskMode = 0;
    uint8_t mixedForward = 0;
    uint32_t first = 0;
    uint32_t end = 0;
};

// What the lights stage gets once the G-buffer is drawn and published.
struct DeferredLightingInputs
{
    const DeferredRenderTarget* target;
    TextureID depthTextureID;
    Object* const* gbuffer;
    int32_t gbufferCount;
    Vector4f lightShadowData;
    const LightLayerStencilMap* lightLayers;
    RenderSurfaceBase* depth;
    bool hdr;
};

// The camera facts and the stages other folders own, as the path reaches them. The defaults: the
// camera's HDR flag of this frame and its depth texture modes; until the camera has them, the
// default opaque sort and no stencil clear; a colour clear with the background colour, the current
// target of the camera (else the back buffer), no extra stencil bits, the graphics settings'
// built-in materials, no shadow fade, and the reflections and lights of DeferredReflections.h and
// DeferredLights.h.
struct DeferredShadingFunctions
{
    bool (*hdrActive)(Camera& camera);
    int32_t (*depthTextureMode)(Camera& camera);
    int32_t (*opaqueSortMode)(Camera& camera);
    bool (*clearStencilAfterLighting)(Camera& camera);
    void (*clearCameraColor)(Camera& camera, GfxDevice& device);
    void (*resolveTarget)(Camera& camera, GfxDevice& device, DeferredRenderTarget& out);
    int32_t (*extraStencilRefBits)(GfxDevice& device);
    // The built-in shader setting's material, refreshed (null without one).
    Material* (*builtinMaterial)(int32_t type);
    // The camera's built-in temporaries by type, and one given back.
    Object* (*acquireBuiltinTexture)(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t flags,
        int32_t readWriteMode, int32_t antiAliasing);
    void (*releaseBuiltinTexture)(int32_t type);
    // The fade sphere and the light-shadow data vector of the camera's shadow culling context.
    void (*shadowFade)(CullResults& cullResults, Camera& camera, Vector4f& outFadeSphere, Vector4f& outLightShadowData);
    // Draws the reflection probes; returns the reflections texture or null.
    Object* (*renderReflections)(DeferredShadingData& data, const DeferredRenderTarget& target);
    void (*renderLights)(DeferredShadingData& data, DeferredLightList& lights, const DeferredLightingInputs& inputs);
};
// Members left null keep their defaults; null restores every default.
void SetDeferredShadingFunctions(const DeferredShadingFunctions* functions);
const DeferredShadingFunctions& GetDeferredShadingFunctions();

// The dispatcher's deferred shading stage; the forward list receives what the caller draws forward.
DeferredPathOutput DoDeferredShadingRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cullResults);

struct DeferredPreparationInput
{
    GBufferJobData* preparation;
    DeferredShadingData* data;
    uint32_t lightExcludedLayers;
};
// Splits the sorted objects into deferred and forward ones, gathers the receiver bounds and builds
// the light-layer stencil map; frees its input record.
void PrepareDeferredObjectsJob(void* input);

// Whether the material turns the pass off by its light mode.
bool PassDisabledByMaterial(const MaterialStateBlock* block, const ShaderPass& pass);
// The sub-shader an object draws deferred with, -1 when it cannot.
int32_t GetDeferredSubShader(const RenderObjectData& object);

// Obtains, clears and binds the G-buffer and draws the deferred objects on the device's render jobs.
// False, with every texture it obtained given back and nothing drawn, when a target cannot be had.
bool RenderGBuffer(DeferredShadingData& data, const DeferredRenderTarget& target, Object* outTargets[kGBufferTargetCount], bool hdr,
    JobFence& preparationFence, const GBufferJobData& preparation, int32_t& inOutCount, RenderSurfaceBase* depthOverride);
void GBufferDrawJob(GfxRenderJob* job, GfxRenderJobData* userData);

// The stencil state every G-buffer draw uses: always pass, replace, write mask 0xCF.
GfxStencilState MakeGBufferStencilState();

void RenderDeferredFinalPass(DeferredShadingData& data, const DeferredRenderTarget& target, Object* lightingTarget,
    RenderSurfaceBase* depthOverride);
// "_LightBuffer": the light buffer, else the fallback texture with scale (1, 1) and offset (0, 0).
void SetLightBufferTexture(ShaderPassState& state, Object* lightBuffer, Texture2D* fallback);
// The reflections texture added onto the lighting target: (1, 1) blending in HDR, (2, 0) otherwise.
void CompositeDeferredReflections(DeferredShadingData& data, Object* reflections, const DeferredRenderTarget& target, bool hdr);
// Where the lights and the reflections go: the camera target in HDR, G-buffer target 3 (the
// encoded buffer the final pass copies into the camera target) otherwise.
RenderSurfaceBase* GetDeferredLightingColor(const DeferredShadingData& data, const DeferredRenderTarget& target, bool hdr);
// The blend factors of the reflections and lights onto the lighting target.
inline void GetDeferredLightingBlend(bool hdr, float& outSrc, float& outDst)
{
    outSrc = hdr ? 1.0f : 2.0f;
    outDst = hdr ? 1.0f : 0.0f;
}

// Built-in vector "kavri_Ambient": the render settings' ambient sky colour, linear in linear space.
Vector4f ComputeDeferredAmbient();
