// The small types of the device interface: renderer kinds, topologies, texture identifiers,
// render surfaces and target set-ups, buffers and the render-state records.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

// The kind of renderer a device is. Only Null, the two OpenGL ES kinds, OpenGL Core and Vulkan
// are ever created by this player; the other numbers name devices of other platforms.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererPSVita = 12,
    kGfxRendererPS4 = 13,
    kGfxRendererXboxOne = 14,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererN3DS = 19,
    kGfxRendererWiiU = 20,
    kGfxRendererVulkan = 21,
    kGfxRendererSwitch = 22,
    kGfxRendererXboxOneD3D12 = 23,
    kGfxRendererCount = 24,
};

// Quads are no GPU topology: each quad (i0, i1, i2, i3) becomes (i0, i1, i2) and (i0, i2, i3).

// Device-side texture identifier; 0 is none.
typedef uint32_t TextureID;

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceNoStorage = 0x40,
    kSurfaceDynamicallyScalable = 0x100,
    kSurfaceScalableColorOnly = 0x1000,
    kSurfaceMemoryless = 0x2000,
    // A multisampled surface that is read unresolved: its store action is left as asked.
    kSurfaceKeepsSamples = 0x4000,
    kSurfaceFlippedRows = 0x8000,
};

enum RenderSurfaceLoadAction : uint8_t
{
    kSurfaceLoad = 0,
    kSurfaceDontCare = 2,
};

enum RenderSurfaceStoreAction : uint8_t
{
    kSurfaceStore = 0,
    kSurfaceDiscard = 3,
};

// The device-independent head of every render surface record; devices append their own fields
// and report the whole record size through GetRenderSurfaceRecordSize.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t colorSurface;
    uint8_t backBuffer;
};
static_assert(sizeof(RenderSurfaceBase) == 32, "the bare surface record is 32 bytes on both builds");

struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;

    RenderSurfaceHandle() = default;
    explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
    bool IsValid() const { return object != nullptr; }
};

inline constexpr int kMaxSupportedRenderTargets = 8;

struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;
    uint32_t flags;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreAction[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};
#if defined(__i386__)
static_assert(sizeof(RenderTargetSetup) == 76, "i386 layout of the render-target set-up");
#endif


enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 0,
    kGfxBufferTargetIndex = 1,
    kGfxBufferTargetCompute = 2,
};

// What CreateBuffer is asked for; six words, copied whole by devices that keep it.
struct GfxBufferDesc
{
    uint32_t size;
    uint32_t target;
    uint32_t usage;
    uint32_t stride;
    uint32_t mode;
    uint32_t flags;
};
static_assert(sizeof(GfxBufferDesc) == 24, "six 32-bit words");

// A device buffer; every buffer a device creates sits in that device's buffer list until deleted.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) { m_Prev = m_Next = this; }
    virtual ~GfxBuffer() {}

    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint32_t GetBufferSize() const { return m_Desc.size; }
    bool IsInList() const { return m_Next != this; }

private:
    friend class GfxDevice;
    GfxBufferDesc m_Desc;
    GfxBuffer* m_Prev;
    GfxBuffer* m_Next;
};

// Render-state numbering: blend factor 0 zero, 1 one, ...; blend operation 0 add; compare function
// 1 never .. 8 always (0 behaves as always); stencil operation 0 keep; cull mode 2 back.
struct RenderTargetBlendState
{
    uint8_t writeMask;
    uint8_t srcBlend;
    uint8_t dstBlend;
    uint8_t srcBlendAlpha;
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
};

struct GfxBlendState
{
    RenderTargetBlendState renderTarget[kMaxSupportedRenderTargets];
    uint8_t separateMRTBlend;
    uint8_t alphaToMask;
};

struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
};

struct GfxStencilState
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t stencilFuncFront;
    uint8_t stencilPassOpFront;
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;
};

struct GfxRasterState
{
    int32_t cullMode;
    float depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
};

// The state objects devices hand out: one per distinct description, owned by the device.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

enum ShaderStage : int32_t
{
    kShaderVertex = 0,
    kShaderFragment = 1,
    kShaderStageCount = 6,
};

class PropertySheet;
class SubProgram;

// What SetShadersMainThread receives from a pass on a device that is not threadable, one variant
// (or null) per stage; valid for the duration of the call only, so a device that uses it later
// copies what it needs.
struct MainThreadShaderSetup
{
    SubProgram* variants[kShaderStageCount];
    const PropertySheet* localProperties;
    const PropertySheet* globalProperties;
};

struct ConstantBufferBinding
{
    int32_t bufferID;
    int32_t bindIndex;
};

struct GfxTextureBinding
{
    TextureID textureID;
    int32_t bindPoint;
    int32_t samplerBindPoint;
    int32_t dimension;
};

// The sampler state of one texture as SetTextureParams receives it, fields in the device's order:
// dimension (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array), filter mode, the three wrap modes,
// anisotropic level, mip bias, whether the texture has mips, the colour-space value (passed
// through) and the comparison mode (0 less-or-equal, 1 none, 2 leave as it is). The textures fit
// it to the capabilities before they hand it over.
struct TextureSamplerRecord
{
    int32_t dimension;
    int32_t filterMode;
    int32_t wrapU;
    int32_t wrapV;
    int32_t wrapW;
    int32_t anisoLevel;
    float mipBias;
    uint8_t hasMipMaps;
    int32_t colorSpace;
    int32_t comparisonMode;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(TextureSamplerRecord) == 40, "a threaded device copies the record by its size");
#endif

struct GfxDefaultVertexBuffer
{
    GfxBuffer* buffer;
    int32_t stride;
};

// A device's compute program; null when the device has none.
struct ComputeProgramHandle
{
    void* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};

typedef void (*GfxPluginEventCallback)(int32_t eventId);
typedef void (*GfxPluginEventWithDataCallback)(int32_t eventId, void* data);
// What a plug-in's custom blit receives: the source texture, the destination colour surface
// (null for none), the script's command and two words of user data.
struct GfxCustomBlitParams
{
    TextureID source;
    RenderSurfaceBase* destination;
    uint32_t command;
    uint32_t userData;
    uint32_t userData2;
};
typedef void (*GfxPluginCustomBlitCallback)(uint32_t command, const GfxCustomBlitParams* params);
// A plug-in's texture update gets {0, user data, texture id, 0, 0, 0, 0}.
struct GfxCustomTextureUpdateParams
{
    uint32_t words[7];
};
typedef void (*GfxPluginTextureUpdateCallback)(int32_t eventId, void* data);

// A GPU timer query made by a device; only the device knows what it records.
class GfxTimerQuery
{
public:
    virtual ~GfxTimerQuery() {}
    // Records the query's time stamp in the GPU command stream.
    virtual void Measure() = 0;
    // Elapsed nanoseconds since the previous measured query; the two largest values mean no result.
    virtual uint64_t GetElapsed(uint32_t flags) = 0;
};

struct VertexDeclaration;
struct VertexStreamSource
{
    GfxBuffer* buffer;
    uint32_t stride;
};
// DrawBuffersRange lives beside the primitive types (Meshes/MeshTopology.h).
