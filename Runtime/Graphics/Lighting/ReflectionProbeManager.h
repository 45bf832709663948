// ReflectionProbeManager: the one object that knows every enabled reflection probe. It rebuilds,
// every frame in place, the per-probe drawing values the render paths read (bounds and data slots
// of the cube probes, the default pair made from the scene's default reflection); it schedules the
// refreshes of realtime probes and runs them over frames by each probe's time-slicing mode; and it
// owns the hidden capture camera and a pool of render-target pairs the refreshes render into.
// Everything here runs on the main thread.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class Camera;
class ReflectionProbe;
class RenderTexture;
class Transform;

// One slot of the per-frame probe arrays: what the render paths and the node blends read of a
// cube probe.
struct ReflectionProbeData
{
    // Device id of the probe's texture, or of the built-in black cube without one.
    uint32_t textureID = 0;
    Vector4f hdrDecode = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    // The box's offset from the probe's position (neither rotated nor scaled).
    Vector3f boxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float blendDistance = 1.0f;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    int16_t importance = 1;
    // Instance id of the probe's texture, 0 without one.
    int32_t textureInstanceID = 0;
    uint8_t boxProjection = 0;
    // Instance id of the probe component, 0 without one.
    int32_t probeInstanceID = 0;
    uint8_t inUse = 0;
    uint64_t sceneCullingMask = 0;
    // The box size; half of it is the box extent.
    Vector3f size = Vector3f(10.0f, 10.0f, 10.0f);
    // World bounds of the probe's box.
    Vector3f boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boundsExtent = Vector3f(5.0f, 5.0f, 5.0f);
    // Where the probe's transform is.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
};

// One probe of a blend (15 floats): its box, texture, decode values, position and projection flag.
struct ProbeBlendEntry
{
    Vector3f boundsCenter;
    Vector3f boundsExtent;
    // The device id's bits in a float slot.
    uint32_t textureID;
    Vector4f hdrDecode;
    Vector3f probePosition;
    float boxProjection;
};
static_assert(sizeof(ProbeBlendEntry) == 15 * 4, "a probe blend entry is 15 floats");

struct ReflectionProbeBlendData
{
    ProbeBlendEntry probes[2];
    // Of the first entry.
    float blendWeight;
};
static_assert(sizeof(ReflectionProbeBlendData) == 31 * 4, "a probe blend is 31 floats");

// The per-frame arrays: one bounds entry and one data slot per cube probe, and the default pair.
struct ReflectionProbeSceneData
{
    ReflectionProbeSceneData();
    dynamic_array<AABB> bounds;
    dynamic_array<ReflectionProbeData> data;
    ReflectionProbeBlendData defaults;
};

// One probe of the closest-probes query and its weight.
struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe;
    float weight;
};

enum ProbeRefreshStepKind : int32_t
{
    kProbeStepRenderFaces = 0,
    kProbeStepConvolveFirst = 1,
    kProbeStepConvolveSecondAndFinish = 2,
    // The whole refresh, once per reflection bounce; immediate steps only.
    kProbeStepWholeRefresh = 3,
};

inline constexpr int32_t kProbeAllFaces = 63;

struct ProbeRefreshStep
{
    ReflectionProbe* probe;
    // Bit f selects cube face f.
    int32_t faceMask;
    int32_t kind;
};

// What a probe's render texture is made with.
struct ReflectionProbeTextureDesc
{
    int32_t size;
    int32_t colorFormat;
    // 4 cube, 2 flat.
    int32_t dimension;
    bool sRGB;
    bool mipMaps;
    // The probe's name, which the texture takes.
    const char* name;
};

// What the manager asks of the textures and of the capture (installed by the camera render code,
// Runtime/Camera/Render/ReflectionProbeRenderServices.cpp; tests install a recorder). Without them
// no texture is made and nothing renders.
struct ReflectionProbeRenderFunctions
{
    // The texture's device id by instance id, 0 when the id names no texture.
    uint32_t (*textureID)(int32_t instanceID) = nullptr;
    // The decode values of the texture (none: usage 0 in gamma space) with the intensity.
    Vector4f (*decodeValues)(int32_t textureInstanceID, float intensity) = nullptr;
    // The live render texture the id names, else null.
    RenderTexture* (*resolveRenderTexture)(int32_t instanceID) = nullptr;
    uint32_t (*blackCubeTextureID)() = nullptr;

    RenderTexture* (*createTexture)(const ReflectionProbeTextureDesc& desc) = nullptr;
    void (*destroyTexture)(RenderTexture* texture) = nullptr;
    int32_t (*instanceIDOf)(RenderTexture* texture) = nullptr;
    int32_t (*textureWidth)(RenderTexture* texture) = nullptr;
    bool (*hasMipMaps)(RenderTexture* texture) = nullptr;

    // The cube capture (or the flat one, or the sky alone for no probe) into the pair's first texture.
    void (*renderFaces)(ReflectionProbeRenderData& targets, const ReflectionProbeCaptureSettings* probe, uint32_t faceMask, bool occlusionCulling) = nullptr;
    // The convolution of the pair's first texture when it has mip maps.
    void (*convolve)(ReflectionProbeRenderData& targets, bool skipCopy, uint32_t faceMask, int32_t first, int32_t count, bool finalize) = nullptr;
    // The source cube blended (factor 1) into the destination.
    void (*blend)(RenderTexture* source, RenderTexture* destination) = nullptr;
};
// Copied; null restores none.
void SetReflectionProbeRenderFunctions(const ReflectionProbeRenderFunctions* functions);
const ReflectionProbeRenderFunctions& GetReflectionProbeRenderFunctions();

inline constexpr char kRecursiveProbeScheduleMessage[] =
    "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.";
inline constexpr char kDisabledProbeRefreshMessage[] = "Attempting to update a disabled Reflection Probe. Action will be ignored.";
inline constexpr char kProbeMinimumResolutionMessage[] =
    "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.";
inline constexpr char kProbeMaximumResolutionMessage[] =
    "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.";
inline constexpr int32_t kMinProbeResolution = 16;
inline constexpr int32_t kMaxProbeResolution = 2048;

class ReflectionProbeManager
{
public:
    ReflectionProbeManager();
    ~ReflectionProbeManager();
    ReflectionProbeManager(const ReflectionProbeManager&) = delete;
    ReflectionProbeManager& operator=(const ReflectionProbeManager&) = delete;

    // The probe list: registration order, except that a removal moves the last probe into the
    // removed place.
    void AddProbe(ReflectionProbe& probe);
    // Drops the probe's slot, its steps and its render-target pair.
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }
    int32_t CountRealtimeProbes() const;

    // The scene's default reflection (a texture instance id, 0 none) and its intensity; the
    // scene data is rebuilt at once.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultReflectionTextureID() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }
    // The default reflection's instance id when it names a texture, else 0 with the fallback flag
    // set (the built-in black cube stands in).
    int32_t GetDefaultTexture(bool& fallback) const;
    Vector4f GetDefaultTextureHDRDecodeValues(int32_t textureInstanceID) const;
    Vector4f GetDefaultReflectionHDRDecode() const { return GetDefaultTextureHDRDecodeValues(m_DefaultTexture); }

    // The per-frame arrays of the cube probes and the default pair.
    const ReflectionProbeSceneData& GetSceneData() const { return m_SceneData; }
    void RebuildSceneData();
    void UpdateProbeData(ReflectionProbe& probe, int32_t index);
    void UpdateProbeDataIfIndexed(ReflectionProbe& probe, int32_t index);
    // Only the texture id and decode values of a cube probe's slot.
    void UpdateProbeTexture(ReflectionProbe& probe);
    // Every cube probe's slot shows the black cube (no probe sees another's reflection).
    void UseBlackCubesForProbes();
    ReflectionProbeBlendData MakeDefaultBlendData() const;
    // The probes of every type around a renderer (or its anchor), best first, with their weights
    // (usage 0 leaves out untouched). ReflectionProbeBlending.cpp.
    void GetClosestProbes(const AABB& rendererBounds, const Transform* anchor, int32_t usage, dynamic_array<ReflectionProbeBlendInfo>& out) const;

    // The render paths' view of the probes: every filled slot, then the records other code
    // registers (kept alive by their owner while listed). Valid until the next rebuild.
    void AddActiveProbe(const ReflectionProbeData* probe);
    void RemoveActiveProbe(const ReflectionProbeData* probe);
    const dynamic_array<const ReflectionProbeData*>& GetActiveProbes() const { return m_ActiveProbes; }

    // Refresh scheduling.
    void ScheduleStep(int32_t kind, ReflectionProbe& probe, int32_t faceMask);
    void QueueFaceStep(ReflectionProbe& probe, int32_t faceMask);
    const dynamic_array<ProbeRefreshStep>& GetImmediateSteps() const { return m_ImmediateSteps; }
    const dynamic_array<ProbeRefreshStep>& GetQueuedSteps() const { return m_StepQueue; }
    bool IsSchedulingAllowed() const { return m_SchedulingAllowed; }
    // Once per frame from the texture-camera pass: every-frame requests, the scene data, the steps.
    void Update();
    void ScheduleEveryFrameProbes();
    void ProcessRefreshSteps();
    void ExecuteStep(const ProbeRefreshStep& step);
    void RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask);
    void FinishProbeRefresh(ReflectionProbe& probe);
    void ConvolveStep1(ReflectionProbe& probe, int32_t faceMask);
    void ConvolveStep2(ReflectionProbe& probe, int32_t stage);
    void ConvolveStep3(ReflectionProbe& probe, int32_t stage);
    // The screen's size changed: every registered probe is refreshed at once.
    void RefreshAllProbes();

    // The render-target pool: pairs keyed by the hash of what decides their shape.
    ReflectionProbeRenderData* AcquireRenderTargets(ReflectionProbe& probe);
    ReflectionProbeRenderData* GetRenderTargets(ReflectionProbe& probe);
    void ReleaseRenderTargets(ReflectionProbe& probe);
    // Removes the free pairs (destroying their textures when destroyTextures is set and they own
    // them).
    void ReleaseFreeRenderTargets(bool destroyTextures);
    const dynamic_array<ReflectionProbeRenderData*>& GetRenderTargetPool() const { return m_RenderTargetPool; }

    // The hidden, disabled capture camera ("Reflection Probes Camera"), made on first use.
    Camera* GetProbeCamera();

private:
    int32_t m_DefaultTexture;
    float m_DefaultIntensity;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_QualityGateCache;
    bool m_SchedulingAllowed;
    dynamic_array<ReflectionProbeRenderData*> m_RenderTargetPool;
    dynamic_array<ProbeRefreshStep> m_ImmediateSteps;
    // First in, first out: one step a frame from the front.
    dynamic_array<ProbeRefreshStep> m_StepQueue;
    ReflectionProbeSceneData m_SceneData;
    dynamic_array<const ReflectionProbeData*> m_ExternalProbes;
    dynamic_array<const ReflectionProbeData*> m_ActiveProbes;

    void RebuildActiveProbes();
    void WarnRecursiveSchedule(const ReflectionProbe& probe) const;
};

// Made by the render settings class's initialisation (and on first use outside the engine's life);
// destroyed by its clean-up, which also removes the manager's event callbacks.
void InitializeReflectionProbeManager();
void CleanupReflectionProbeManager();
ReflectionProbeManager& GetReflectionProbeManager();
ReflectionProbeManager* GetReflectionProbeManagerIfPresent();
// The same as the clean-up, for the older name the textures' class clean-up calls.
void DestroyReflectionProbeManager();

// The decode values of a texture (or of none) with an intensity, through the installed functions.
Vector4f GetTextureDecodeValues(int32_t textureInstanceID, float intensity);
