// GraphicsCaps: the one process-wide record of what the graphics hardware and driver can do,
// with the shader-level rule, the format queries and the start-up requirement check.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <cstdint>

enum ShaderRequirements : uint32_t
{
    kShaderRequireBaseShaders = 0x1,
    kShaderRequireMRT4 = 0x10,
    kShaderRequireDeferredFeatures = 0x80,
    kShaderRequire2DArray = 0x400,
    kShaderRequireInstancing = 0x800,
    kShaderRequireGeometry = 0x1000,
    kShaderRequireCubeArray = 0x2000,
    kShaderRequireCompute = 0x4000,
    kShaderRequireRandomWrite = 0x8000,
    kShaderRequireTessHW = 0x10000,
    kShaderRequireTessellation = 0x20000,
    kShaderRequireSparseTex = 0x40000,
    kShaderRequireMRT8 = 0x200000,
};

enum FormatUsageFlags : uint32_t
{
    kFormatUsageSample = 0x2,
    kFormatUsageSecond = 0x4,
    kFormatUsageBlend = 0x8,
    kFormatUsageRender1x = 0x10,
    kFormatUsageRender2x = 0x20,
    kFormatUsageRender4x = 0x40,
    kFormatUsageRender8x = 0x80,
};

inline constexpr int kGraphicsFormatCount = static_cast<int>(kGfxFormatCount);
inline constexpr int kTextureFormatCount = 66;
inline constexpr int kRenderTextureFormatCount = 28;
inline constexpr int kVertexFormatCount = 13;

// The OpenGL block: filled by the OpenGL device's capability query (opengles/CapsGLES.cpp), zero
// until then. It also carries the few device-wide answers only the OpenGL query gives so far.
struct GraphicsCapsGL
{
    int32_t glLevel;
    int32_t majorVersion;
    int32_t minorVersion;

    bool clampedToCoreLevel;
    int32_t maxVertexAttributes;
    int32_t maxSamples;
    int32_t hasVertexTextureFetch;
    int32_t maxUniformBufferBindings;
    int32_t maxTransformFeedbackBuffers;
    int32_t maxShaderStorageBindings;
    int32_t maxAtomicCounterBindings;
    int32_t maxUniformBlockSize;
    int32_t maxUniformComponents;
    int32_t uniformAlignment;
    int32_t esMajorVersionFromString;
    int32_t gpuProgramKinds[10];
    int32_t gpuProgramKindCount;
    int32_t defaultColorFormatCode;
    int32_t defaultBufferTargetIndex;
    bool isVideoCore, isPowerVR, isMali, isAdreno, isTegra, isIntel, isNvidia, isAmd, isVivante, isOldMobileGpu,
        isAdrenoDriver, isPowerVROrMali;
    bool hasSRGBDecode, hasSRGBWriteControl, hasTextureViews, hasES3Compatibility, hasES31Compatibility,
        hasUniformBuffers, hasDebugLabel, hasBlitFramebuffer, hasSeparateReadDrawFramebuffers;
    uint16_t resolveFramebufferTarget;
    bool hasScaledBlit, hasInvalidateFramebuffer, hasDrawBuffers, desktopNoES2CompatOrIntelAmd, hasDepth24,
        hasTextureSwizzle, hasTextureStorage, hasTextureBuffer, isES, hasBaseLevel, hasDirectStateAccess,
        hasSeamlessCubeMap, hasTextureStorageES2, hasSamplerObjects, hasMapBuffer, hasMapBufferRange, hasCopyBuffer,
        hasMapBufferRangeForUpload, hasVertexArrayObject, hasIndirectDraw, hasBaseVertexDraw, hasPackedDepthStencil,
        isES3OrDesktop, hasProgramPointSize, hasMultiview, hasClipDistance, hasDepthClamp, isES31OrDesktop,
        hasMultisampleTextures, hasHighpFragmentES2, hasShaderTextureLod, isVivanteDriver, adrenoNoDepthCubeMaps,
        useRealBufferTargets, hasPolygonMode, hasClearDepthf, hasDisjointTimerQuery, es2CompatNotIntel,
        hasInternalFormatQuery, hasNvDepthNonlinear, hasCoverageSample, hasFboRenderMipmap;
    int32_t contextMajorVersion;
    int32_t contextMinorVersion;

    // Device-wide answers the OpenGL query writes that the shared record has no field for yet.
    int32_t maxConstantBufferSize;
    int32_t maxComputeBufferInputs;
    int32_t npotRenderTextureSupport;
    bool hasMipMaxLevel, hasMipLodBias, hasNativeStereo, hasMultiSampleAutoResolve, hasIndependentBlend,
        hasBlendAdvanced, hasBlendAdvancedCoherent, hasBlendMinMax, supportsDepthRenderTextures,
        supportsReadableDepthStencil, supportsShadowMapRenderTextures, supportsRawDepthSampling, hasTiledGPU,
        vendorIsImagination, hasMultiviewMultisampledRenderToTexture, hasMultisampled2DArrayRenderTextures,
        isOpenGLES, isOpenGLES2, isDesktopGL, skipSharedGeometryBufferCreation;
    bool supportsRandomWriteOnRenderTextureFormat[28];

    // The buffer pool's answers: fence sync objects tell GPU progress, mapped ranges are flushed
    // explicitly, and pooled buffers are never smaller than the minimum.
    bool hasFenceSync, useExplicitMappedFlush;
    int32_t minPooledBufferSize;
    // Driver quirks: texture uploads wait for the GPU once a frame first; rendering into a linear
    // render texture turns sRGB writes off.
    bool requiresTextureUploadSync, suppressSRGBWriteOnLinearTargets;
};
using CapsGLES = GraphicsCapsGL;

// The Vulkan block: filled by FillVulkanGraphicsCaps (Runtime/GfxDevice/vulkan/VKGraphicsCaps.h),
// which also gives the two record pointers their Vulkan types.
struct GraphicsCapsVulkan
{
    // The chosen physical device's VkPhysicalDeviceProperties and VkPhysicalDeviceLimits.
    const void* vulkanProperties;
    const void* vulkanLimits;
    // VkFormat of render-texture format 1; 0 when the device has none.
    uint32_t depthStencilFormat;
    uint64_t colorSampleCounts;
    uint64_t depthSampleCounts;
    uint64_t depthStencilSampleCounts;
    uint64_t renderTextureSampleCounts[kRenderTextureFormatCount];
    uint64_t renderTextureSampleCountsSRGB[kRenderTextureFormatCount];
    bool supportsRandomWriteOnRenderTextureFormat[kRenderTextureFormatCount];
    int32_t defaultHDRRenderTextureFormat;
    int32_t maxConstantBufferSize;
    int32_t maxComputeBufferInputs;
    float timestampPeriod;
    int32_t usePushConstantsForUniforms;
    bool hasNonDeviceLocalHeap;
    bool hasLazilyAllocatedMemory;
    bool hasHostCachedMemory;
    bool hasIndependentBlend;
    bool hasLogicOp;
    bool hasMipMaxLevel;
    bool hasNativeStereo;
    bool hasMultiSampleAutoResolve;
    bool hasBlendAdvanced;
    bool hasBlendAdvancedCoherent;
    bool hasFontTextureInPlaceUpdate;
    bool supportsDepthRenderTextures;
    bool supportsReadableDepthStencil;
    bool supportsShadowMapRenderTextures;
    bool hasShaderClipDistance;
    bool supportsObjectDebugNames;
    bool hasWireframe;
    bool hasTiledGPU;
    bool vendorIsImagination;
    bool vendorIsARM;
    bool vendorIsQualcomm;
    bool qualcommOldDriverWorkaround;
    bool qualcommPipelineStateWorkaround;
    bool readbackNeedsIntermediateCopy;
    bool forbidMultisampledBackBuffer;
    bool useSubmissionThread;
    // Read by the sky and ambient lighting code (100 on ARM).
    float ambientProbeScale;
};

struct GraphicsCaps
{
    GraphicsCaps();

    EngineString rendererString;
    EngineString vendorString;
    EngineString versionString;
    EngineString fixedVersionString;
    EngineString driverVersionString;
    int32_t vendorID;
    int32_t deviceID;
    uint32_t shaderCaps;
    int32_t activeTier;
    uint32_t defaultVertexChannelMask;
    float videoMemoryMB;
    bool usesOpenGLTextureCoords;
    bool usesReversedZBuffer;
    int32_t maxVSyncCount;
    int32_t maxAnisoLevel;
    int32_t maxTexUnits;
    int32_t maxTextureSize;
    int32_t maxCubemapSize;
    int32_t maxRenderTextureSize;
    int32_t maxTextureArraySlices;
    int32_t maxMRTs;
    int32_t maxRandomWriteTargets;
    bool hasAnisoFilter;
    bool hasMultiSample;
    bool supportsMemorylessRenderTargets;
    bool has32BitIndexBuffer;
    bool hasTimerQuery;
    bool hasMipMappedRenderTextures;
    bool supportsMultisampledTextures;
    uint32_t formatUsage[kGraphicsFormatCount];
    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    bool supportsBlendingOnRenderTextureFormat[kRenderTextureFormatCount];
    bool supportsTextureWrapMirrorOnce;
    // Whether half-float, float and depth textures can be sampled with filtering.
    bool hasHalfFloatTextureFiltering;
    bool hasFloatTextureFiltering;
    bool hasDepthTextureFiltering;
    bool has3DTextures;
    int32_t npotSupport;
    int32_t imageEffectsSupport;
    bool hasSRGBReadWrite;
    bool clearHonorsViewport;
    bool hasRenderToCubemap;
    bool has3DRenderTextures;
    bool hasRawShadowDepth;
    bool hasGPUSkinning;
    bool hasComputeSkinning;
    int32_t vertexFormatDimensionMask[kVertexFormatCount];
    bool strideZeroDefaultVertices;
    bool supportsAsyncCompute;
    // Quads drawn as they are; without it the dynamic geometry buffer turns them into triangles.
    bool hasNativeQuad;
    bool supportsGPUFence;
    // Draws may read their arguments from a GPU buffer.
    bool hasIndirectArguments;
    bool hasDeferredLighting;
    bool hasDeferredShading;
    // Depth-only draws of objects that draw lit afterwards take a depth bias of (1, 0): for devices
    // whose depth-only programs may land a little in front of the lit draw. No device here sets it.
    bool usesDepthBiasForDepthOnlyDraws;
    int32_t sparseTextures;
    int32_t copyTextureSupport;
    GraphicsCapsGL glCaps;
    GraphicsCapsVulkan vulkanCaps;

    // Device-specific fields read only inside one device's code.
    // The API's clip space has depth -1..1, so projections keep their depth row.
    bool usesMinusOneToOneClipDepth;
    bool hasRenderPasses;
    // Multisampled rendering straight into the VR device's eye textures in its stereo texture modes
    // 2 and 5, and whether a multisampled stereo pair stays flippable when the eye texture is not.
    bool hasMSAAIntoEyeTexturesMode2;
    bool hasMSAAIntoEyeTexturesMode5;
    bool keepsStereoPairFlip;
    // Render targets may follow the dynamic-resolution scale factors.
    bool supportsDynamicResolution;
    // Restricted non-power-of-two support leaves out block-compressed formats.
    bool npotRestrictedExcludesCompressed;
    // What render textures are checked against when they are created.
    bool supportsRandomWrite;
    bool supportsRandomWriteFormat[kRenderTextureFormatCount];
    bool supportsDepthCubemapRenderTextures;
    bool supports2DArrayTextures;
    bool supportsCubemapArrayTextures;
    bool supportsMemorylessMSAA;
    bool hasNativeDepthTexture;
    bool hasNativeShadowMap;
    bool supportsMultisampled2DArrayTextures;
    bool multisampleAutoResolve;
    bool multisampleAutoResolve2DArray;
    bool supportsDepthBufferTextures;
    bool noMipMapsOn3DRenderTextures;
    bool noRenderTextureFlip;
    // Drivers that keep stale contents in a cube face, or in a face's mip level, unless the face
    // is cleared before a full-face quad is drawn into it.
    bool clearBeforeCubeFaceDraw;
    bool clearBeforeCubeMipDraw;
    // Bit n set: n samples per pixel can be rendered.
    uint64_t msaaSampleMask[kRenderTextureFormatCount];
    uint64_t msaaSampleMaskSRGB[kRenderTextureFormatCount];
    uint64_t depthMsaaSampleMask[3];
    uint8_t deviceTable0[224];
    uint8_t deviceTable1[224];
    int32_t deviceLimits[6];

    bool HasShaderCaps(uint32_t mask) const;
    bool IsFormatSupported(GfxFormat format, int32_t renderUsageIndex, int32_t mode) const;
    bool IsFormatSampleSupported(GfxFormat format, int32_t mode) const;
    bool IsFormatSupportedUsage4(GfxFormat format, int32_t mode) const;
    bool IsFormatBlendSupported(GfxFormat format, int32_t mode) const;
    GfxFormat GetFallbackFormat(GfxFormat format) const;
    GfxFormat GetFallbackFormatUsage4(GfxFormat format) const;
    GfxFormat GetCompatibleFormat(GfxFormat format, int32_t renderUsageIndex) const;
};

// Valid from runtime initialisation on; written on the main thread during device creation only.
GraphicsCaps& GetGraphicsCaps();

bool HasShaderCaps(uint32_t mask);
// The level SystemInfo.graphicsShaderLevel reports for a set of shader capability bits.
int32_t GetShaderLevel(uint32_t shaderCaps);

// Empty when the device meets the build's requirements, else the message start-up prints.
// The renderer is the main device's (the null renderer while none is registered).
EngineString CheckGraphicsRequirements(const GraphicsCaps& caps);
EngineString CheckGraphicsRequirements(const GraphicsCaps& caps, int32_t rendererKind);
// Called once by device creation after the device has filled the record.
void FinishGraphicsCapsInitialization(GraphicsCaps& caps);
void ReleaseGraphicsCapsStrings(GraphicsCaps& caps);

// The texture and render-texture support tables from formatUsage, as the OpenGL device derives
// them once its capability query has filled the usages: a texture format is supported when its
// graphics format can be sampled, a render-texture format when its graphics format can be
// rendered to with one sample, and blending when blending on it is supported. The mappings to
// graphics formats are the textures'.
typedef GfxFormat (*FormatToGraphicsFormatFunction)(int32_t format);
void ComputeFormatSupportTables(GraphicsCaps& caps, FormatToGraphicsFormatFunction textureFormatToGraphics,
    FormatToGraphicsFormatFunction renderTextureFormatToGraphics);

// The fallback chain of graphics formats belongs to the texture formats, which install their
// table's chain at start-up; without a provider every chain ends at the format itself.
typedef GfxFormat (*GraphicsFormatFallbackProvider)(GfxFormat format);
void SetGraphicsFormatFallbackProvider(GraphicsFormatFallbackProvider provider);

// The machine's physical memory in megabytes, installed by the player shell's system information.
typedef int32_t (*PhysicalMemoryMBProvider)();
void SetPhysicalMemoryMBProvider(PhysicalMemoryMBProvider provider);
