// The null device: neutral answers, the back-buffer surfaces and the fixed capability block.
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/SubProgram.h"

#include <cstring>

// No blending, every channel written, depth written and tested with less, stencil off, back faces
// culled: the device abstraction's default state.
static constexpr RenderTargetBlendState kDefaultTargetBlend = {0x0F, 1, 0, 1, 0, 0, 0};
// Repeats the same target record for all eight slots, so the answer does not depend on which
// target is looked at. The two trailing zeros switch off separate blending per target and alpha to
// mask.
const DeviceBlendState kNullDeviceBlendState = {{{kDefaultTargetBlend, kDefaultTargetBlend, kDefaultTargetBlend, kDefaultTargetBlend,
    kDefaultTargetBlend, kDefaultTargetBlend, kDefaultTargetBlend, kDefaultTargetBlend}, 0, 0}};
const DeviceDepthState kNullDeviceDepthState = {{1, 2}};
const DeviceStencilState kNullDeviceStencilState = {{0, 0xFF, 0xFF, 8, 0, 0, 0, 8, 0, 0, 0}};
const DeviceRasterState kNullDeviceRasterState = {{2, 0.0f, 0.0f, 1}};

// Static storage shared by every null device. The handles a device gives out point here, so the
// surfaces outlive the device and are not freed with it.
static RenderSurfaceBase s_NullBackBufferColor;
static RenderSurfaceBase s_NullBackBufferDepth;

namespace
{
// Adds nothing to the base class; it exists so that CreateGpuProgram has a real object to return.
class NullGpuProgram : public GpuProgram
{
};

class NullGfxBuffer : public GfxBuffer
{
public:
    explicit NullGfxBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
};
}

// Clears both records and then sets the few fields that are not zero. The two differ only in
// colorSurface, which tells the color buffer from the depth buffer.
static void ResetNullBackBuffers()
{
    std::memset(&s_NullBackBufferColor, 0, sizeof(s_NullBackBufferColor));
    s_NullBackBufferColor.samples = 1;
    s_NullBackBufferColor.dimension = 2;
    s_NullBackBufferColor.colorSurface = 1;
    s_NullBackBufferColor.backBuffer = 1;
    std::memset(&s_NullBackBufferDepth, 0, sizeof(s_NullBackBufferDepth));
    s_NullBackBufferDepth.samples = 1;
    s_NullBackBufferDepth.dimension = 2;
    s_NullBackBufferDepth.colorSurface = 0;
    s_NullBackBufferDepth.backBuffer = 1;
}

// Leaves the active slots null but sets the color count to 1, so a fresh device reports one target
// and GetActiveColorSurface answers with the back buffer. The shared back-buffer records are
// filled before the handles to them are stored.
NullGfxDevice::NullGfxDevice(MemLabel label) : GfxBackendDevice(label)
{
    InvalidateState();
    ResetFrameStats();
    for (RenderSurfaceBase*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    m_ActiveColorCount = 1;
    m_Renderer = kGfxRendererNull;
    m_Builtins.globalDepthBias = 0.0f;
    m_Builtins.globalSlopeDepthBias = 0.0f;
    m_Builtins.builtinsDirty = 1;
    m_MaxQueuedFrames = -1;
    m_ThreadableDevice = true;
    ResetNullBackBuffers();
    m_BackBufferColor = RenderSurfaceHandle(&s_NullBackBufferColor);
    m_BackBufferDepth = RenderSurfaceHandle(&s_NullBackBufferDepth);
}

// The cleanup runs here rather than being left to the base destructor, because once this body has
// ended virtual calls no longer reach the overrides of this class, such as DeleteBuffer.
NullGfxDevice::~NullGfxDevice()
{
    ReleaseDeviceObjects();
    DestroyDynamicGeometryBuffer();
}

// Unlike most state setters of this device, this one keeps its value, so GetInvertCulling can
// report it, and marks the built-in values dirty.
void NullGfxDevice::SetInvertCulling(bool invert)
{
    m_Builtins.invertCulling = invert ? 1 : 0;
    m_Builtins.builtinsDirty = 1;
}

const RectInt& NullGfxDevice::GetViewport() const
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const RectInt kUnitViewport = {0, 0, 1, 1};
    return kUnitViewport;
}

// Ignores the program type and the code, so unknown types and empty code also yield a program. It
// is allocated under m_MemLabel, the label DestroyGpuProgram frees it with.
GpuProgram* NullGfxDevice::CreateGpuProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationData&)
{
    return KAVRI_NEW(NullGpuProgram, m_MemLabel)();
}

void NullGfxDevice::DestroySubProgram(SubProgram* subProgram)
{
    KAVRI_DELETE(subProgram, m_MemLabel);
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    KAVRI_DELETE(program, m_MemLabel);
}

// Keeps the description but ignores the initial data, so the buffer has no contents. Registering
// it adds it to the device's buffer count until DeleteBuffer takes it out.
GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t)
{
    NullGfxBuffer* buffer = KAVRI_NEW(NullGfxBuffer, m_MemLabel)(desc);
    RegisterBuffer(buffer);
    return buffer;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Must come before the delete, or the list would briefly hold a pointer to freed memory.
    UnregisterBuffer(buffer);
    KAVRI_DELETE(buffer, m_MemLabel);
}

// An index out of range and an empty slot both give the back buffer. With one target bound, index
// 0 returns that target, while index 1 or -1 returns the back-buffer color surface.
RenderSurfaceHandle NullGfxDevice::GetActiveColorSurface(int32_t index)
{
    if (index < 0 || index >= kMaxSupportedRenderTargets || m_ActiveColorSurfaces[index] == nullptr)
        return m_BackBufferColor;
    return RenderSurfaceHandle(m_ActiveColorSurfaces[index]);
}

RenderSurfaceHandle NullGfxDevice::GetActiveDepthSurface()
{
    return m_ActiveDepthSurface != nullptr ? RenderSurfaceHandle(m_ActiveDepthSurface) : m_BackBufferDepth;
}

void NullGfxDevice::BeginFrame()
{
    m_Builtins.insideFrame = 1;
    m_Builtins.builtinsDirty = 1;
}

void NullGfxDevice::EndFrame()
{
    m_Builtins.insideFrame = 0;
    m_Builtins.builtinsDirty = 1;
}

// Nothing was rendered, so the answer is black pixels rather than whatever the caller's buffer held.
bool NullGfxDevice::CaptureScreenshot(int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba32)
{
    // The sizes are widened before multiplying, so a large image does not overflow 32-bit
    // arithmetic; 4 by 3 pixels clear 48 bytes. A null buffer or a size that is not positive skips
    // the write, and the call still reports success.
    if (rgba32 != nullptr && width > 0 && height > 0)
        std::memset(rgba32, 0, size_t(width) * size_t(height) * 4);
    return true;
}

// The amount cleared follows destinationBytes, not the rectangle, so the write stays within the
// size the caller gave.
bool NullGfxDevice::ReadPixels(const RectInt&, uint8_t* destination, int32_t destinationBytes)
{
    if (destination != nullptr && destinationBytes > 0)
        std::memset(destination, 0, size_t(destinationBytes));
    return true;
}

DynamicGeometryBuffer* NullGfxDevice::CreateDynamicGeometryBuffer()
{
    return KAVRI_NEW(PooledDynamicGeometryBuffer, m_MemLabel)(*this, 1, 0, 0);
}

void NullGfxDevice::SetRenderTargetsNative(const RenderTargetSetup& setup)
{
    int32_t count = setup.colorCount;
    if (count < 0)
        count = 0;
    m_ActiveColorCount = setup.colorCount;
    // Walks all slots, not just the used ones, so surfaces of an earlier setup do not stay active.
    // With a count of 1, slot 0 takes color[0] and the rest become null; a count above the limit
    // cannot run past the array.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
}

// Overwrites the process-wide GraphicsCaps, so the values describe the null device to all code
// that reads them afterwards. The strings are set before the log lines because the log prints
// them.
void InitializeNullCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = kNullDeviceVendor;
    caps.versionString = "1.0";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverVersionString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.vendorID = 0;
    caps.deviceID = 0;
    PrintConsole("NullGfxDevice:\n");
    PrintConsole("    Version:  %s\n", caps.fixedVersionString.c_str());
    PrintConsole("    Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("    Vendor:   %s\n", caps.vendorString.c_str());
    caps.shaderCaps = 0xE3;
    caps.hasAnisoFilter = false;
    caps.maxAnisoLevel = 0;
    caps.hasMultiSample = false;
    caps.maxTexUnits = 16;
    caps.maxTextureSize = 4096;
    caps.maxCubemapSize = 512;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    // Clears the whole table first, so that index 0 ends up as the one supported render texture
    // format.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    caps.supportsRenderTextureFormat[0] = true;
    caps.has3DTextures = false;
    caps.npotSupport = 2;
    caps.imageEffectsSupport = 2;
    caps.hasRenderToCubemap = false;
    // 15 has the low four bits set.
    for (int32_t& mask : caps.vertexFormatDimensionMask)
        mask = 15;
}

// Fills the capabilities before constructing the device, so anything that reads them during
// construction already sees the null values. The caller owns the result and has to free it under
// kMemGfxDevice.
GfxDevice* CreateNullGfxDevice()
{
    InitializeNullCaps();
    return KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice);
}
