// Shadow maps: the main-thread rules of a shadowed light's map (size, format, cascades and splits),
// the per-light record the shadow job fills, the receiver keywords and constants, and the caster
// draw keys. The job itself is ShadowJob (ShadowProjection.cpp); the drawing is ShadowRendering.cpp.
#pragma once

#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class Camera;
class GfxDevice;
class MaterialStateBlock;
class RenderNodeQueue;
class Shader;
class SharedLightData;
struct BuiltinShaderParamValues;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

inline constexpr int32_t kShadowCastersPerJob = 128;
inline constexpr int32_t kShadowSplitSlots = 5;

// Flag masks handed to a light's command buffers: bit f a cube face, bit 6 + i a cascade, bit 10 a
// spot light's single view.
inline constexpr uint32_t kShadowMaskAllFaces = 63;
inline constexpr uint32_t kShadowMaskAllCascades = 960;
inline constexpr uint32_t kShadowMaskSpot = 1024;

enum LightEventType : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};

// The device facts the shadow rules read, by role.
struct ShadowCapabilities
{
    int32_t maxRenderTextureSize;
    int32_t maxCubemapSize;
    float videoMemoryMB;
    // Soft shadows are forbidden on the device.
    bool noSoftShadows;
    // The device filters shadow comparisons (soft cascades widen their normal bias).
    bool softShadowFilter;
    bool forceFilteredShadowMaps;
    bool renderToCubemap;
    bool shadowComparisonCubemaps;
    bool depthCubemaps;
    bool nativeShadowMaps;
    bool renderableFormats[32];
    bool reversedDepth;
    bool minusOneToOneDepth;
    // The three the shadow stages need at all: shadow render textures, depth textures, shadow sampling.
    bool shadowRenderTextures;
    bool depthTextures;
    bool shadowSampling;
    int32_t parallelJobLimit;
    int32_t rendererKind;
};
// From the current device's graphics capabilities.
ShadowCapabilities GetShadowCapabilities();

// The quality level and tier values a shadow map is set up with.
struct ShadowQualityValues
{
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowProjection;
    int32_t shadowCascades;
    float shadowDistance;
    float shadowNearPlaneOffset;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    bool useCascadedShadowMaps;
    bool prefer32BitShadowMaps;
};
// The current quality level and the active tier (defaults when either manager is absent).
ShadowQualityValues GetShadowQualityValues();

// nextPow2(0) = 0.
uint32_t NextPowerOfTwo(uint32_t value);
int32_t GetMaxShadowMapSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift, const ShadowCapabilities& caps);
// rectSize: the light's normalized screen rect size (width, height).
int32_t ComputeShadowMapSize(const ShadowCullingContext& culling, int32_t lightType, const Vector2f& rectSize, int32_t resolutionShift,
    int32_t customResolution, const ShadowCapabilities& caps);
// 3 minus the light's resolution level (the quality level's when the light's is -1), clamped to 0..3.
int32_t GetShadowResolutionShift(int32_t lightResolution, int32_t qualityResolution);

struct ShadowSplits
{
    int32_t cascadeCount;
    float distances[kShadowSplitSlots];
    float fractions[kShadowSplitSlots];
};
// Cascades for a directional light of a perspective camera whose tier uses cascades, else one split
// from near to far; the slots beyond the count grow by 1.01 each so they never equal a real split.
ShadowSplits ComputeShadowSplits(bool cascaded, const ShadowQualityValues& quality, float nearClip, float shadowDistance);

// The render-texture format of a light's map (-1: none) and its cube flag.
int32_t ChooseShadowMapFormat(int32_t lightType, const ShadowCapabilities& caps, bool& outCube);
// The depth format a map is asked for with: the record's on device kinds 2, 13, 18, 22 and 23, else 1.
int32_t ResolveShadowMapDepthFormat(int32_t rendererKind, int32_t recordDepthFormat, bool vrForcesDepth16);

// A point light's receiver values: "_LightPositionRange" = (position, 1 / range) and
// "_LightProjectionParams" = (A / (n - A), n A / (n - A), bias, 0.97), A = 1.01 range, n = max(min(0.1,
// 0.01 range), near plane).
void SetPointShadowRangeValues(BuiltinShaderParamValues& builtins, const Vector3f& position, float range, float nearPlane, float bias);

bool IsSoftShadowAllowed(int32_t qualityShadows, float shadowDistance, const ShadowCapabilities& caps);
void SetShadowKeywords(ShaderPassState& state, int32_t lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace,
    bool softAllowed);
void ClearShadowKeywords(ShaderPassState& state);
// The receivers' split, sphere, matrix and scale constants, and "SHADOWS_SINGLE_CASCADE" below two cascades.
void SetShadowReceiverParameters(BuiltinShaderParamValues& builtins, const Matrix4x4f* cascadeMatrices, int32_t cascadeCount,
    const float* splitDistances, const Vector4f* splitSpheres, ShaderPassState& state);

// One (caster node, material) pair with a shadow-caster pass.
struct ShadowCasterEntry
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    MaterialStateBlock* material;
};

// One caster node: its entries are [firstEntry, endEntry).
struct ShadowCasterNode
{
    uint32_t scratch;
    const AABB* bounds;
    int32_t nodeIndex;
    uint32_t cascadeMask;
    int32_t firstEntry;
    int32_t endEntry;
};

struct ShadowCascade
{
    uint8_t enabled;
    Matrix4x4f lightBasis;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f shadowViewProjection;
    Matrix4x4f textureViewProjection;
    Vector3f sphereCenter;
    float sphereRadius;
    float texelWidth;
    float texelHeight;
    float splitNear;
    float splitFar;
    float nearPlane;
    float farPlane;
};

// One shadowed light's shadow set-up for one camera render (TempJobAlloc, 16-byte aligned, reference
// counted; the last reference destroys it).
struct alignas(16) ShadowMapJobData
{
    ShadowMapJobData(MemLabel label, SharedLightData* light, const ShadowCullingContext& culling, const BoundsMinMax* receivers);
    virtual ~ShadowMapJobData();
    ShadowMapJobData(const ShadowMapJobData&) = delete;
    ShadowMapJobData& operator=(const ShadowMapJobData&) = delete;
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

    MemLabel label;
    std::atomic<int32_t> refCount;
    // One reference held.
    SharedLightData* lightData;
    BoundsMinMax receiverBounds;
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t cube = 0;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t textureFormat = 3;
    int32_t depthFormat = 1;
    ShadowCullingContext culling;
    // Filled by the job.
    int32_t lightType = 0;
    float lightRange = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float lightNearPlane = 0.0f;
    Vector3f lightPosition = Vector3f(0, 0, 0);
    Vector3f lightDirection = Vector3f(0, 0, 1);
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLight;
    float spotCotangent = 1.0f;
    dynamic_array<ShadowCasterEntry> casterEntries;
    dynamic_array<ShadowCasterNode> casterNodes;
    // Each caster node's world box, in caster order, so that the cascade masks read one array
    // (BuildShadowCasterList fills it; the projection copies the nodes' boxes when it does not match).
    dynamic_array<AABB> casterBoxes;
    // Casters inside the camera frustum (directional lights), else all casters.
    BoundsMinMax casterBounds;
    BoundsMinMax otherCasterBounds;
    float splitDistances[kShadowSplitSlots] = {};
    float splitFractions[kShadowSplitSlots] = {};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 1;
    ShadowCascade cascades[4];
    Matrix4x4f worldToShadow[4];
    int32_t atlasColumns = 1;
    int32_t atlasRows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t tilesFilled = 0;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    JobFence fence;
    bool tierCascades = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
    bool reversedDepth = false;
    // The camera's projection and camera-to-world for the sphere fit (shadow projection 1).
    Matrix4x4f cameraProjection;
    Matrix4x4f cameraToWorld;
    // The render nodes of the light's casters.
    RenderNodeQueue* queue;
};

ShadowMapJobData* CreateShadowMapJobData(SharedLightData* light, const ShadowCullingContext& culling, const BoundsMinMax* receivers);
// Drops one reference; the last one waits for the job and destroys the record.
void ReleaseShadowMapJobData(ShadowMapJobData* data);

// The shadow job (a JobFunction over a ShadowMapJobData): the caster list, then the projections.
void ShadowJob(void* userData);
// The light's values and the caster entries and node records from the record's queue.
void BuildShadowCasterList(ShadowMapJobData& data);
// Views, projections and world-to-shadow matrices from the caster records and bounds.
void ComputeShadowProjection(ShadowMapJobData& data);

// One caster draw of a share, with its key.
struct ShadowCasterDraw
{
    uint64_t key;
    int32_t node;
    int32_t entry;
};
// High word: bit 31 two-sided, bits 8..30 the low 23 bits of the material's batching key, bits 0..7 byte 1
// of the lightmap index; low word: byte 0 of the lightmap index in bits 24..31, then the first static-batch
// sub-mesh, or the sub-mesh's low byte in bits 16..23 and the depth (0..1) times 16383 in bits 0..13.
uint64_t MakeShadowCasterSortKey(bool twoSided, uint32_t batchingKey, uint16_t lightmapIndex, bool staticBatched,
    int32_t firstStaticSubMesh, int32_t subMeshIndex, float depth);
void SortShadowCasterDraws(ShadowCasterDraw* draws, int32_t count);
// Jobs for a map's casters: min(ceil(count / 128), limit), at least one, times faces or cascades.
int32_t ComputeShadowCasterJobCount(int32_t casterCount, int32_t parallelJobLimit);
// Share k of n over count casters: equal shares, the last takes the remainder.
void GetShadowCasterShare(int32_t casterCount, int32_t shareCount, int32_t share, int32_t& outFirst, int32_t& outCount);
