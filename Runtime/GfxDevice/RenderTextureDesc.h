// RenderTextureDesc: the description of a render texture as the temporary-texture pool and the
// stereo targets hand it to the textures, twelve 32-bit words in this order.
#pragma once

#include <cstdint>

// The dimension numbering of every texture and render texture.
enum TextureDimension : int32_t
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// Colour formats that stand for the device's own choice.
inline constexpr int32_t kRTFormatDefault = 7;
inline constexpr int32_t kRTFormatDefaultHDR = 9;

enum RenderTextureCreationFlags : uint32_t
{
    // Every texture the pool creates carries these two.
    kRTFlagPoolDefaults = 0x82,
    kRTFlagSRGB = 0x04,
    // From the pool's option bit 4.
    kRTFlagOption4 = 0x10,
    // Created on first use, and its contents discarded when handed out again.
    kRTFlagCreateOnDemand = 0x20,
    // From the pool's option bit 2.
    kRTFlagOption2 = 0x40,
    kRTFlagDynamicallyScalable = 0x400,
    // The render texture's own names of the bits.
    kRTFlagMipMap = 0x01,
    kRTFlagAutoGenerateMips = 0x02,
    kRTFlagEyeTexture = 0x08,
    kRTFlagEnableRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagExtraDepthSurface = 0x40,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagKeepTextureOnMultisampledDepth = 0x200,
    kRTFlagUseDynamicScale = 0x400,
    kRTFlagBindDepthAsTexture = 0x800,
};

enum RenderTextureMemorylessMode : int32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

// The creation flags two descriptions must share for one pooled texture to serve the other.
inline constexpr uint32_t kRTMatchFlagsMask = 0x554;

// A render texture reads the words mipCount, depthBufferBits, mode and perEye as its bind-as-
// multisampled flag, depth-buffer format (0 none, 1 16-bit, 2 with stencil), shadow comparison
// mode and XR usage.
struct RenderTextureDesc
{
    int32_t width;
    int32_t height;
    int32_t antiAliasing;
    int32_t volumeDepth;
    int32_t mipCount;
    int32_t colorFormat;
    int32_t depthBufferBits;
    int32_t dimension;
    int32_t mode;
    // 1 asks a stereo target for one texture per eye.
    int32_t perEye;
    uint32_t flags;
    int32_t memoryless;
};

static_assert(sizeof(RenderTextureDesc) == 48, "twelve 32-bit words");
