/*
 * Turns quality settings, device capabilities and light properties into the numbers a shadow map
 * is made from: its size, format and cascade splits. GetShadowCapabilities and
 * GetShadowQualityValues gather snapshots, and the sizing, format and split functions work from
 * the values passed in. Further functions write the constants and keywords that receivers sample
 * with. ShadowMapJobData carries a light's casters, bounds and matrices through the jobs and lives
 * by a reference count. The last functions build caster sort keys, order the draws and share them
 * out among jobs.
 */
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Render-texture format codes the map may take.
enum : int32_t
{
    kFormatARGB32 = 0,
    kFormatDepth = 1,
    kFormatShadowmap = 3,
    kFormatRHalf = 12,
    kFormatRFloat = 14,
    kFormatRGHalf = 15,
};

// The test against this is inclusive: exactly 480 already counts as large memory.
constexpr float kLargeVideoMemoryMB = 480.0f;

// The minimum is applied last and so wins over the limit: a spot light with a limit of 8 still
// gets 16. A negative limit is raised to 0 before the unsigned conversion, where it would
// otherwise become huge.
int32_t ClampShadowSize(int32_t lightType, uint32_t size, int32_t limit)
{
    const int32_t minimum = lightType == kLightDirectional ? 32 : 16;
    const int32_t clamped = int32_t(std::min<uint32_t>(size, uint32_t(std::max(limit, 0))));
    return std::max(minimum, clamped);
}

uint32_t TruncateToSize(float value)
{
    // Written as a negated comparison so that NaN also ends up as 0, along with zero and negative
    // values.
    if (!(value > 0.0f))
        return 0;
    // Screen-derived sizes stay far below this; the cap keeps the conversion defined.
    return value >= 1073741824.0f ? 1073741824u : uint32_t(value);
}
}

ShadowCapabilities GetShadowCapabilities()
{
    const GraphicsCaps& graphics = GetGraphicsCaps();
    ShadowCapabilities caps = {};
    caps.maxRenderTextureSize = graphics.maxRenderTextureSize;
    caps.maxCubemapSize = graphics.maxCubemapSize;
    caps.videoMemoryMB = graphics.videoMemoryMB;
    caps.noSoftShadows = false;
    caps.softShadowFilter = graphics.hasNativeShadowMap;
    caps.forceFilteredShadowMaps = false;
    caps.renderToCubemap = graphics.hasRenderToCubemap;
    // The cube maps store distances in a colour channel: no device compares them in hardware here.
    caps.shadowComparisonCubemaps = false;
    caps.depthCubemaps = graphics.supportsDepthCubemapRenderTextures;
    caps.nativeShadowMaps = graphics.hasNativeShadowMap;
    // Stops at the smaller of the two bounds; entries past the known formats stay false from the
    // initialiser.
    for (int32_t format = 0; format < 32 && format < kRenderTextureFormatCount; ++format)
        caps.renderableFormats[format] = graphics.supportsRenderTextureFormat[format];
    caps.reversedDepth = graphics.usesReversedZBuffer;
    caps.minusOneToOneDepth = graphics.usesMinusOneToOneClipDepth;
    caps.shadowRenderTextures = graphics.supportsRenderTextureFormat[kFormatShadowmap] || graphics.supportsRenderTextureFormat[kFormatDepth];
    caps.depthTextures = graphics.supportsRenderTextureFormat[kFormatDepth];
    caps.shadowSampling = graphics.hasNativeShadowMap || graphics.hasRawShadowDepth;
    GfxDevice* device = GetGfxDevice();
    // Without a device, shadow casters get a single job.
    caps.parallelJobLimit = device != nullptr ? device->GetGraphicsJobCount(std::numeric_limits<int32_t>::max()) : 1;
    caps.rendererKind = device != nullptr ? int32_t(device->GetRenderer()) : int32_t(kGfxRendererNull);
    return caps;
}

ShadowQualityValues GetShadowQualityValues()
{
    ShadowQualityValues values = {};
    QualitySettings* quality = GetQualitySettingsIfPresent();
    // Without quality settings the values come from a default-constructed level, so callers need
    // no null check.
    const QualitySetting level = quality != nullptr ? quality->GetCurrent() : QualitySetting();
    values.shadows = level.shadows;
    values.shadowResolution = level.shadowResolution;
    values.shadowProjection = level.shadowProjection;
    values.shadowCascades = level.shadowCascades;
    values.shadowDistance = level.shadowDistance;
    values.shadowNearPlaneOffset = level.shadowNearPlaneOffset;
    values.shadowCascade2Split = level.shadowCascade2Split;
    values.shadowCascade4Split = level.shadowCascade4Split;
    // Without graphics settings the two tier values keep the zeros they were initialised with.
    if (GraphicsSettings* settings = GetGraphicsSettingsIfPresent())
    {
        // The active tier is clamped because it selects an entry among kGraphicsTierCount tiers.
        const TierGraphicsSettings& tier = settings->GetTierSettings(std::clamp(GetGraphicsCaps().activeTier, 0, kGraphicsTierCount - 1));
        values.useCascadedShadowMaps = tier.useCascadedShadowMaps;
        values.prefer32BitShadowMaps = tier.prefer32BitShadowMaps;
    }
    return values;
}

// Rounds up and keeps exact powers: 1000 gives 1024, 1024 stays 1024 and 0 stays 0.
uint32_t NextPowerOfTwo(uint32_t value)
{
    if (value == 0)
        return 0;
    // Above 2^31 no larger power fits in 32 bits. Without this cap the shift would reach 0 and the
    // loop would never end.
    if (value > 0x80000000u)
        return 0x80000000u;
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// The upper limit for ComputeShadowMapSize. A custom resolution is held back only by the device
// and 8192; otherwise the limit also depends on the light type and video memory.
int32_t GetMaxShadowMapSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift, const ShadowCapabilities& caps)
{
    const bool largeMemory = caps.videoMemoryMB >= kLargeVideoMemoryMB;
    switch (lightType)
    {
        case kLightDirectional:
        {
            const int32_t base = std::min(caps.maxRenderTextureSize, 8192);
            if (customResolution > 0)
                return base;
            // Full resolution (shift 0) keeps 4096 even with little memory. With 256 MB and a
            // shift of 1, the limit is 2048.
            return std::min(base, largeMemory || resolutionShift == 0 ? 4096 : 2048);
        }
        case kLightPoint:
        {
            const int32_t base = std::min(caps.maxCubemapSize, 8192);
            if (customResolution > 0)
                return base;
            return std::min(base, largeMemory ? 1024 : 512);
        }
        case kLightSpot:
        {
            const int32_t base = std::min(caps.maxRenderTextureSize, 8192);
            if (customResolution > 0)
                return base;
            return std::min(base, largeMemory ? 2048 : 1024);
        }
        default:
            return 8192;
    }
}

// Sizes the map from the light's screen coverage, or from the custom resolution if one is set. A
// light type other than these three gets a fixed 128, whatever the other inputs.
int32_t ComputeShadowMapSize(const ShadowCullingContext& culling, int32_t lightType, const Vector2f& rectSize, int32_t resolutionShift,
    int32_t customResolution, const ShadowCapabilities& caps)
{
    if (lightType != kLightDirectional && lightType != kLightPoint && lightType != kLightSpot)
        return 128;
    const int32_t limit = GetMaxShadowMapSize(lightType, customResolution, resolutionShift, caps);
    // Shifting a 32-bit value by 32 or more is undefined, and so is a negative shift, hence the
    // clamp.
    const uint32_t shift = uint32_t(std::clamp(resolutionShift, 0, 31));
    uint32_t size;
    // The resolution shift is not applied to a custom size: 1000 gives 1024 at any quality,
    // provided the limit allows it.
    if (customResolution > 0)
        // The stored value is clamped before rounding: a huge one cannot overflow the power of two.
        size = NextPowerOfTwo(uint32_t(std::min(customResolution, std::max(limit, 1))));
    else if (lightType == kLightDirectional)
    {
        // Directional lights cover the whole view. For 1920 by 1080, 1920 * 3.8 is 7296, rounded
        // up to 8192; a shift of 1 makes that 4096 and a shift of 2 makes it 2048.
        const float pixels = std::trunc(std::max(culling.pixelRectWidth, culling.pixelRectHeight));
        size = NextPowerOfTwo(TruncateToSize(pixels * 3.8f)) >> shift;
    }
    else
    {
        // The light's rectangle is a share of the view. A quarter of 1920 by 1080 each way gives
        // an extent of 480, so a point light gets 512 and a spot light, which doubles it to 960,
        // gets 1024, before the shift.
        const float extent = std::max(rectSize.y * culling.pixelRectHeight, rectSize.x * culling.pixelRectWidth);
        size = NextPowerOfTwo(TruncateToSize(lightType == kLightSpot ? 2.0f * extent : extent)) >> shift;
    }
    // Also lifts a size of 0, from an empty rectangle or a large shift, to the light type's
    // minimum.
    return ClampShadowSize(lightType, size, limit);
}

// A light resolution of -1 means the quality level's value is used. Level 3 gives a shift of 0,
// the full size, and level 0 gives 3, an eighth of it. Levels outside 0 to 3 are clamped to the
// nearest end.
int32_t GetShadowResolutionShift(int32_t lightResolution, int32_t qualityResolution)
{
    const int32_t level = lightResolution == -1 ? qualityResolution : lightResolution;
    return std::clamp(3 - level, 0, 3);
}

// Fractions run from 0 to 1 and are mapped onto the range from near clip to shadow distance. With
// a near clip of 0.5 and a distance of 100.5, a split of 0.1 ends the first cascade at 10.5.
ShadowSplits ComputeShadowSplits(bool cascaded, const ShadowQualityValues& quality, float nearClip, float shadowDistance)
{
    ShadowSplits splits = {};
    int32_t count = 1;
    splits.fractions[0] = 0.0f;
    // Only 2 and 4 cascades are split; any other count, such as 3, gives a single cascade.
    if (cascaded && (quality.shadowCascades == 2 || quality.shadowCascades == 4))
    {
        count = quality.shadowCascades;
        if (count == 2)
            splits.fractions[1] = quality.shadowCascade2Split;
        else
        {
            splits.fractions[1] = quality.shadowCascade4Split.x;
            splits.fractions[2] = quality.shadowCascade4Split.y;
            splits.fractions[3] = quality.shadowCascade4Split.z;
        }
    }
    splits.fractions[count] = 1.0f;
    splits.cascadeCount = count;
    for (int32_t i = 0; i <= count; ++i)
        splits.distances[i] = splits.fractions[i] * (shadowDistance - nearClip) + nearClip;
    // SetShadowReceiverParameters reads five distances whatever the cascade count, so the slots
    // left over are filled too. Each lies one percent past the one before: a single cascade ending
    // at 50 is followed by 50.5 and 51.005.
    for (int32_t i = count + 1; i < kShadowSplitSlots; ++i)
    {
        splits.distances[i] = splits.distances[i - 1] * 1.01f;
        splits.fractions[i] = splits.fractions[i - 1] * 1.01f;
    }
    return splits;
}

// Returns -1 when a point light finds no usable format, so callers must test the result before
// creating a map.
int32_t ChooseShadowMapFormat(int32_t lightType, const ShadowCapabilities& caps, bool& outCube)
{
    outCube = false;
    // Every light type except point takes this path and gets a plain 2D map.
    if (lightType != kLightPoint)
        return caps.nativeShadowMaps ? kFormatShadowmap : kFormatDepth;
    if (!caps.renderToCubemap)
        return -1;
    outCube = true;
    // GetShadowCapabilities sets this flag to false, so only capabilities filled in some other way
    // reach this return.
    if (caps.shadowComparisonCubemaps)
        return kFormatShadowmap;
    if (caps.depthCubemaps)
        return caps.renderableFormats[kFormatARGB32] ? kFormatARGB32 : -1;
    // Tried in order of preference; the first format the device can render to is taken.
    for (int32_t format : {kFormatRFloat, kFormatRHalf, kFormatRGHalf})
        if (caps.renderableFormats[format])
            return format;
    outCube = false;
    return -1;
}

int32_t ResolveShadowMapDepthFormat(int32_t rendererKind, int32_t recordDepthFormat, bool vrForcesDepth16)
{
    // The VR override wins over the renderer, even for those that would pass the recorded format
    // through.
    if (vrForcesDepth16)
        return 1;
    switch (rendererKind)
    {
        case 2:
        case 13:
        case 18:
        case 22:
        case 23:
            return recordDepthFormat;
        default:
            return 1;
    }
}

// The first two projection values are chosen so that y / d - x is 0 at distance n and 1 at
// distance a. For a range of 10 and a near plane of at most 0.1, a is 10.1 and n is 0.1, which
// gives x = -1.01 and y = -0.101.
void SetPointShadowRangeValues(BuiltinShaderParamValues& builtins, const Vector3f& position, float range, float nearPlane, float bias)
{
    const float a = 1.01f * range;
    // The near distance is one percent of the range but at most 0.1, and the light's own near
    // plane can only raise it: a range of 5 gives 0.05 unless the near plane is larger.
    const float n = std::max(std::min(0.1f, 0.01f * range), nearPlane);
    builtins.vectors[kShaderVecLightPositionRange] = Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f);
    builtins.vectors[kShaderVecLightProjectionParams] = Vector4f(a / (n - a), n * a / (n - a), bias, 0.97f);
    builtins.dirty = 1;
}

bool IsSoftShadowAllowed(int32_t qualityShadows, float shadowDistance, const ShadowCapabilities& caps)
{
    return !caps.noSoftShadows && qualityShadows >= 2 && shadowDistance > 0.0f;
}

// Clears the shadow keywords first, then enables exactly one of screen, cube and depth. Screen
// wins over the light type, so a directional light can switch from sampling its map to sampling
// the mask. The clearing loop relies on these keywords having consecutive numbers.
void SetShadowKeywords(ShaderPassState& state, int32_t lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace,
    bool softAllowed)
{
    // The single-cascade bit belongs to the receiver constants and is left alone.
    for (uint32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSplitSpheres; ++keyword)
        state.keywords.Disable(keyword);
    if (shadowType == 2 && softAllowed)
        state.keywords.Enable(kKeywordShadowsSoft);
    // Split spheres need a directional light, shadows switched on and projection 1; type 0 leaves
    // the keyword off.
    if (lightType == kLightDirectional && shadowType != 0 && shadowProjection == 1)
        state.keywords.Enable(kKeywordShadowsSplitSpheres);
    if (screenSpace)
        state.keywords.Enable(kKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        state.keywords.Enable(kKeywordShadowsCube);
    else
        state.keywords.Enable(kKeywordShadowsDepth);
}

void ClearShadowKeywords(ShaderPassState& state)
{
    // The range reaches one group further than in SetShadowKeywords and takes in the
    // single-cascade bit as well.
    for (uint32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        state.keywords.Disable(keyword);
}

// Reads four matrices, four spheres and five distances whatever the cascade count, so callers must
// pass full arrays with the unused entries filled. The matrix of cascade 0 is not written here; it
// only feeds the scale ratios.
void SetShadowReceiverParameters(BuiltinShaderParamValues& builtins, const Matrix4x4f* cascadeMatrices, int32_t cascadeCount,
    const float* splitDistances, const Vector4f* splitSpheres, ShaderPassState& state)
{
    builtins.vectors[kShaderVecLightSplitsNear] = Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]);
    builtins.vectors[kShaderVecLightSplitsFar] = Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]);
    builtins.vectors[kShaderVecShadowSplitSpheres0] = splitSpheres[0];
    builtins.vectors[kShaderVecShadowSplitSpheres1] = splitSpheres[1];
    builtins.vectors[kShaderVecShadowSplitSpheres2] = splitSpheres[2];
    builtins.vectors[kShaderVecShadowSplitSpheres3] = splitSpheres[3];
    // The w values are copied as they are; nothing is squared here.
    builtins.vectors[kShaderVecShadowSplitSqRadii] = Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
    builtins.matrices[kShaderMatWorldToShadow1] = cascadeMatrices[1];
    builtins.matrices[kShaderMatWorldToShadow2] = cascadeMatrices[2];
    builtins.matrices[kShaderMatWorldToShadow3] = cascadeMatrices[3];
    float lengths[4];
    // The small constant keeps the ratios below finite when an unused cascade's matrix is all
    // zeros. Lengths of 0.1 for cascade 0 and 0.05 for cascade 1 give a scale of about 2.
    for (int32_t i = 0; i < 4; ++i)
        lengths[i] = Magnitude(Vector3f(cascadeMatrices[i].Get(0, 0), cascadeMatrices[i].Get(1, 0), cascadeMatrices[i].Get(2, 0))) + 0.000001f;
    builtins.vectors[kShaderVecShadowCascadeScales] = Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]);
    builtins.dirty = 1;
    if (cascadeCount < 2)
        state.keywords.Enable(kKeywordShadowsSingleCascade);
    else
        state.keywords.Disable(kKeywordShadowsSingleCascade);
}

// Starts with one reference, which belongs to the creator, and takes its own reference on the
// light so that the light outlives the jobs.
ShadowMapJobData::ShadowMapJobData(MemLabel memLabel, SharedLightData* light, const ShadowCullingContext& context, const BoundsMinMax* receivers)
    : label(memLabel), refCount(1), lightData(light), casterEntries(kMemTempJobAlloc), casterNodes(kMemTempJobAlloc), casterBoxes(kMemTempJobAlloc), queue(nullptr)
{
    if (lightData != nullptr)
        lightData->AddRef();
    const float inf = std::numeric_limits<float>::infinity();
    // An inverted box is the neutral start for growing bounds: the first point merged by minimum
    // and maximum replaces both corners.
    const BoundsMinMax empty(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    receiverBounds = receivers != nullptr ? *receivers : empty;
    casterBounds = empty;
    otherCasterBounds = empty;
    culling = context;
    lightToWorld.SetIdentity();
    worldToLight.SetIdentity();
    // A w of minus infinity makes a sphere that holds no point, since no squared distance lies
    // below it.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0, 0, 0, -inf);
    for (ShadowCascade& cascade : cascades)
        cascade = ShadowCascade{};
    for (Matrix4x4f& matrix : worldToShadow)
        matrix.SetZero();
    for (int32_t f = 0; f < 6; ++f)
    {
        faceViews[f].SetZero();
        faceProjections[f].SetZero();
    }
    spotView.SetZero();
    spotProjection.SetZero();
    cameraProjection.SetIdentity();
    cameraToWorld.SetIdentity();
    queue = KAVRI_NEW(RenderNodeQueue, kMemTempJobAlloc)(kMemTempJobAlloc);
}

ShadowMapJobData::~ShadowMapJobData()
{
    // Jobs may still be using this data, so the fence is waited on before anything is torn down.
    // The queue then waits for its own jobs before it is deleted, and the light is released last.
    WaitForJobFence(fence);
    if (queue != nullptr)
    {
        queue->WaitForJobs();
        KAVRI_DELETE(queue, kMemTempJobAlloc);
    }
    if (lightData != nullptr)
        lightData->Release();
}

// The caller gets the only reference and gives it back through ReleaseShadowMapJobData, not with a
// direct delete.
ShadowMapJobData* CreateShadowMapJobData(SharedLightData* light, const ShadowCullingContext& culling, const BoundsMinMax* receivers)
{
    return KAVRI_NEW(ShadowMapJobData, kMemTempJobAlloc)(kMemTempJobAlloc, light, culling, receivers);
}

void ReleaseShadowMapJobData(ShadowMapJobData* data)
{
    if (data == nullptr)
        return;
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other holders' writes visible before the destructor runs.
    if (data->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first because the label is stored inside the object being deleted.
    const MemLabel label = data->label;
    KAVRI_DELETE(data, label);
}

// Packs the key so that more significant bits group first: two-sided in bit 63, the low 23 bits of
// the batching key in 40 to 62, and the lightmap index in 24 to 39. Static batches use bits 0 to
// 15 for their first sub-mesh; other casters use 16 to 23 for the sub-mesh and 0 to 13 for depth.
uint64_t MakeShadowCasterSortKey(bool twoSided, uint32_t batchingKey, uint16_t lightmapIndex, bool staticBatched,
    int32_t firstStaticSubMesh, int32_t subMeshIndex, float depth)
{
    // The lightmap index straddles the two halves: 0x1234 puts 0x12 here and 0x34 at the top of
    // the low half.
    uint32_t high = (twoSided ? 0x80000000u : 0u) | ((batchingKey & 0x7FFFFFu) << 8) | ((lightmapIndex >> 8) & 0xFFu);
    uint32_t low = uint32_t(lightmapIndex & 0xFFu) << 24;
    if (staticBatched)
        low |= uint32_t(firstStaticSubMesh) & 0xFFFFu;
    else
    {
        // NaN would pass through the clamp, and converting it to an integer is undefined, so it
        // becomes 0. A depth of 0.5 is stored as 8191, and smaller depths sort first.
        const float clamped = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
        low |= (uint32_t(subMeshIndex) & 0xFFu) << 16;
        low |= uint32_t(clamped * 16383.0f) & 0x3FFFu;
    }
    return (uint64_t(high) << 32) | low;
}

// Sorts by ascending key. Draws with equal keys may change places, so anything that must stay in
// order has to be part of the key.
void SortShadowCasterDraws(ShadowCasterDraw* draws, int32_t count)
{
    if (count < 2)
        return;
    RenderLoopIntroSort(draws, draws + count, count, [](const ShadowCasterDraw& a, const ShadowCasterDraw& b) { return a.key < b.key; });
}

// Rounds up, so one caster more than kShadowCastersPerJob asks for two jobs. The result is at
// least 1, even with no casters or with a limit of zero or less.
int32_t ComputeShadowCasterJobCount(int32_t casterCount, int32_t parallelJobLimit)
{
    const int32_t wanted = casterCount > 0 ? (casterCount + kShadowCastersPerJob - 1) / kShadowCastersPerJob : 1;
    return std::max(1, std::min(wanted, parallelJobLimit));
}

// Splits the casters into runs without gaps or overlaps, for shares numbered from 0 to shareCount
// - 1. Ten casters in three shares start at 0, 3 and 6 with counts of 3, 3 and 4.
void GetShadowCasterShare(int32_t casterCount, int32_t shareCount, int32_t share, int32_t& outFirst, int32_t& outCount)
{
    const int32_t shares = std::max(shareCount, 1);
    const int32_t count = std::max(casterCount, 0);
    const int32_t each = count / shares;
    outFirst = share * each;
    // The last share takes the remainder. With fewer casters than shares, the others get none and
    // the last gets them all: two casters in four shares give 0, 0, 0 and 2.
    outCount = share == shares - 1 ? count - outFirst : each;
}
