// Render surfaces of the OpenGL device: format tables and the GL objects behind a surface.
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cstring>

namespace
{
// Render-texture format index -> {linear, sRGB} graphics formats (0: no sRGB variant).
const int32_t kColorFormats[28][2] = {{8, 4}, {143, 0}, {48, 0}, {144, 0}, {53, 0}, {55, 0}, {54, 0}, {141, 0}, {56, 0}, {142, 0},
    {24, 0}, {52, 0}, {50, 0}, {46, 0}, {49, 0}, {45, 0}, {5, 0}, {44, 0}, {42, 0}, {41, 0}, {66, 64}, {145, 0}, {60, 0}, {22, 0},
    {32, 0}, {6, 2}, {83, 82}, {81, 80}};
// Used for the separate stencil renderbuffer that CreateRenderSurfaceGLObjects adds when GL has no
// packed depth-stencil.
constexpr int32_t kStencilFormat = 92;

GfxFormat AsFormat(int32_t format) { return static_cast<GfxFormat>(uint32_t(format)); }
}

// Index 0 gives 8, or 4 with sRGB; index 2 gives 48 either way, because a 0 in the second column
// falls back to the linear format. An index outside 0 to 27 is read as index 0, so the result is
// always a format from the table.
int32_t GetColorSurfaceGraphicsFormat(int32_t renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= 28)
        renderTextureFormat = 0;
    const int32_t* row = kColorFormats[renderTextureFormat];
    return sRGB && row[1] != 0 ? row[1] : row[0];
}

// Any depth format other than 1 or 2 yields 0, for which CreateRenderSurfaceGLObjects makes no
// renderbuffer.
int32_t GetDepthSurfaceGraphicsFormat(int32_t depthFormat)
{
    switch (depthFormat)
    {
        case 1: return 87;
        case 2: return 89;
        default: return 0;
    }
}

GLuint CreateRenderbufferGLES(CallLayerGLES& layer, int32_t samples, int32_t format, int32_t width, int32_t height)
{
    GLuint name = 0;
    layer.gl.glGenRenderbuffers(1, &name);
    layer.gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    // The clamp keeps the table read in range: a negative format takes entry 0 and one above 145
    // takes entry 145.
    const GLenum internalFormat = layer.GetTranslation().formats[std::clamp(format, 0, 145)].internalFormat;
    // Without the capability or the entry point the storage silently becomes single-sampled; the
    // caller's sample count is not changed to match.
    if (samples > 1 && layer.GetCaps().hasMultiSample && layer.gl.glRenderbufferStorageMultisample != nullptr)
        layer.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        layer.gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    layer.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Name 0 and the kDeletedGLName mark left by an earlier call are both skipped, so deleting the
// same variable twice reaches GL only once.
void DeleteRenderbufferGLES(CallLayerGLES& layer, GLuint& name)
{
    if (name == 0 || name == kDeletedGLName)
        return;
    layer.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    layer.gl.glDeleteRenderbuffers(1, &name);
    name = kDeletedGLName;
}

// Chooses between the two kinds of backing: a null result means the surface has no texture ID or
// already holds a renderbuffer, and the caller then takes the renderbuffer path.
TextureRecordGLES* PrepareSurfaceTextureRecord(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat)
{
    if (surface.textureID == 0 || surface.renderbuffer != 0)
        return nullptr;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(surface.textureID);
    if (record == nullptr)
        return nullptr;
    // A record that already has a GL name keeps both name and target; only the format is
    // refreshed. The target has to be settled here because storage, binding and deletion all use
    // it later.
    if (record->name == 0)
    {
        record->target = surface.dimension == 2 && (surface.flags & kSurfaceMultisampleTexture) != 0
            ? GLenum(GL_TEXTURE_2D_MULTISAMPLE)
            : GetGLTextureTargetOfDimension(surface.dimension);
        record->name = GenTextureGLES(layer);
    }
    record->format = graphicsFormat;
    return record;
}

TextureRecordGLES* PrepareRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat)
{
    surface.format = graphicsFormat;
    // An existing counter is kept, so that the surface goes on sharing it with its other holders;
    // a new one starts at 1 for this surface.
    if (surface.refCount == nullptr)
        surface.refCount = KAVRI_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
    // The sample count is corrected before any storage is made from it: with a limit of 8, a
    // request for 16 becomes 8 and 0 becomes 1. A reported limit of 0 counts as 1, which keeps the
    // clamp's bounds in order.
    const int32_t maxSamples = std::max(1, layer.GetCaps().glCaps.maxSamples);
    surface.samples = std::clamp(surface.samples, 1, maxSamples);
    return PrepareSurfaceTextureRecord(layer, surface, graphicsFormat);
}

namespace
{
// A surface meant for the VR device offers its texture first. The device may put a texture of its
// own into the record, which retires the one made here, and answers true when it gave the storage.
bool OfferSurfaceTextureToVRDevice(CallLayerGLES& layer, RenderSurfaceGLES& surface, TextureRecordGLES& record)
{
    VRDeviceInterface* vr = (surface.flags & kSurfaceVR) != 0 ? GetVRDevice() : nullptr;
    if (vr == nullptr)
        return false;
    // The name is remembered before the call, since the device may overwrite the one in the
    // record. If it does so yet answers false, the caller allocates storage for the device's name.
    GLuint offered = record.name;
    const bool provided = vr->ProvideSurfaceTextureGL(offered, &surface, nullptr, &record);
    if (record.name != offered)
        DeleteTextureGLES(layer, offered, record.target);
    return provided;
}
}

void CreateRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat)
{
    const GraphicsCaps& caps = layer.GetCaps();
    // A fresh surface always gets a counter of its own.
    surface.refCount = nullptr;
    TextureRecordGLES* record = PrepareRenderSurfaceGLObjects(layer, surface, graphicsFormat);
    // By now the surface has its counter, its clamped sample count and, given a texture ID, a
    // named record; only the storage is left out.
    if ((surface.flags & kSurfaceNoStorage) != 0)
        return;
    if (record != nullptr && record->name != 0 && OfferSurfaceTextureToVRDevice(layer, surface, *record))
    {
        // Only the extent is recorded for storage the VR device gave; mip count, internal format
        // and sampler state are not touched here.
        record->width = surface.width;
        record->height = surface.height;
        record->depth = surface.dimension == 4 ? 6 : std::max(1, surface.depth);
    }
    else if (record != nullptr && record->name != 0)
    {
        int32_t mips = 1;
        if ((surface.flags & kSurfaceHasMips) != 0)
        {
            // Counts the full chain by halving the largest side down to 1: 64 x 16 goes through
            // 32, 16, 8, 4 and 2 to 1, giving 7 levels. Depth takes part only for dimension 3, as
            // the layers of other textures do not shrink with the mips.
            int32_t largest = std::max(surface.width, surface.height);
            if (surface.dimension == 3)
                largest = std::max(largest, surface.depth);
            mips = 1;
            while (largest > 1)
            {
                largest >>= 1;
                ++mips;
            }
        }
        // Dimension 4 has six faces whatever the surface's depth says; other surfaces get at least
        // one layer.
        const int32_t depth = surface.dimension == 4 ? 6 : std::max(1, surface.depth);
        record->mipCount = AllocateTextureStorageGLES(layer, record->name, record->target, graphicsFormat, mips, surface.width,
            surface.height, depth, surface.samples);
        record->width = surface.width;
        record->height = surface.height;
        record->depth = depth;
        record->glInternalFormat = layer.GetTranslation().formats[std::clamp(graphicsFormat, 0, 145)].internalFormat;
        if (record->target == GL_TEXTURE_2D)
        {
            // Render textures sample bilinear and clamped until the renderer sets their sampler.
            layer.BindTexture(0, record->name, record->target);
            const TextureSamplerStateGLES sampler = {1, 1, 1, 1, 0, 0.0f, mips > 1, 2};
            ApplySamplerStateGLES(layer, record->target, sampler, 1);
        }
    }
    else if (record == nullptr)
    {
        // A renderbuffer the surface already holds is kept as it is, and format 0 means there is
        // nothing to allocate.
        if (surface.renderbuffer == 0 && graphicsFormat != 0)
            surface.renderbuffer = CreateRenderbufferGLES(layer, surface.samples, graphicsFormat, surface.width, surface.height);
        // Where GL cannot pack depth and stencil together, a depth surface whose format has
        // stencil gets a second renderbuffer of the same size and sample count.
        const bool depthOrStencil = IsDepthGfxFormat(AsFormat(graphicsFormat)) || IsStencilGfxFormat(AsFormat(graphicsFormat));
        if (surface.colorSurface == 0 && depthOrStencil && surface.stencilRenderbuffer == 0 && !caps.glCaps.hasPackedDepthStencil &&
            IsStencilGfxFormat(AsFormat(graphicsFormat)))
            surface.stencilRenderbuffer = CreateRenderbufferGLES(layer, surface.samples, kStencilFormat, surface.width, surface.height);
    }
    // Applies to single-sampled depth textures, including one whose storage came from the VR
    // device. Sampling then returns the comparison result instead of the depth: reference 0.4
    // against a stored 0.5 passes, 0.6 fails.
    if (surface.colorSurface == 0 && record != nullptr && record->name != 0 && surface.samples == 1 &&
        (surface.flags & kSurfaceShadowCompare) != 0)
    {
        layer.BindTexture(0, record->name, record->target);
        layer.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        layer.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

// Gives up this surface's share of the GL objects; the last holder deletes them. A null counter
// means nothing is owned, which covers back buffer surfaces and a second release of the same
// surface.
void ReleaseRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface)
{
    if (surface.refCount == nullptr)
        return;
    // fetch_sub returns the value before the subtraction, so 1 identifies the last holder. With 2,
    // the surface just forgets the counter and the objects live on for the other one. The
    // acquire-release order makes the other holders' earlier writes visible before the deletion.
    if (surface.refCount->fetch_sub(1, std::memory_order_acq_rel) != 1)
    {
        surface.refCount = nullptr;
        return;
    }
    KAVRI_DELETE(surface.refCount, kMemGfxDevice);
    surface.refCount = nullptr;
    if (surface.textureID != 0)
    {
        // The record holds the only names used for deletion here, so it is erased after the
        // texture and its optional view are gone.
        if (TextureRecordGLES* record = FindTextureRecordGLES(surface.textureID))
        {
            DeleteTextureGLES(layer, record->name, record->target);
            if (record->viewName != 0)
                DeleteTextureGLES(layer, record->viewName, record->target);
            EraseTextureRecordGLES(surface.textureID);
        }
    }
    DeleteRenderbufferGLES(layer, surface.renderbuffer);
    DeleteRenderbufferGLES(layer, surface.stencilRenderbuffer);
    // DeleteRenderbufferGLES may leave kDeletedGLName, which other code here would take for a live
    // renderbuffer as it tests against 0.
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
}

void InitBackBufferSurface(RenderSurfaceGLES& surface, bool color, int32_t width, int32_t height)
{
    // Clearing also leaves the counter null, so ReleaseRenderSurfaceGLObjects does nothing for a
    // back buffer.
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.samples = 1;
    surface.dimension = 2;
    surface.backBuffer = 1;
    surface.colorSurface = color ? 1 : 0;
    surface.width = width;
    surface.height = height;
    surface.depth = 1;
}

void InitWrappedRenderSurface(RenderSurfaceGLES& surface, bool color, const NativeRenderSurfaceDescGLES& desc)
{
    // The counter is carried across the clearing, as other surfaces may share it; a surface
    // without one gets a new counter at 1.
    std::atomic<int32_t>* refCount = surface.refCount;
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.samples = 1;
    surface.dimension = 2;
    surface.depth = 1;
    surface.colorSurface = color ? 1 : 0;
    surface.width = desc.width;
    surface.height = desc.height;
    surface.backBuffer = desc.backBuffer;
    // Makes CreateRenderSurfaceGLObjects stop before it allocates storage.
    surface.flags = kSurfaceNoStorage;
    surface.refCount = refCount != nullptr ? refCount : KAVRI_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
}

namespace
{
RenderSurfaceGLES* AllocBackendSurface(bool color)
{
    GfxDevice* backend = GetBackendGfxDevice();
    return backend != nullptr ? static_cast<RenderSurfaceGLES*>(backend->AllocRenderSurface(color)) : nullptr;
}
}

RenderSurfaceGLES* CreateWrappedRenderSurface(bool color, const NativeRenderSurfaceDescGLES& desc)
{
    RenderSurfaceGLES* surface = AllocBackendSurface(color);
    if (surface != nullptr)
        InitWrappedRenderSurface(*surface, color, desc);
    return surface;
}

// Fills the given surface, or one allocated from the backend device when it is null; returns null
// if that allocation fails. No GL call is made here.
RenderSurfaceGLES* CreateRenderSurfaceFromNative(uint32_t flags, RenderSurfaceGLES* surface, bool color,
    TextureID textureID, const NativeRenderSurfaceDescGLES& desc, GLuint renderbuffer, int32_t format)
{
    if (surface == nullptr)
        surface = AllocBackendSurface(color);
    if (surface == nullptr)
        return nullptr;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The wrapped form ignores the texture ID, renderbuffer and format arguments and leaves those
    // fields zero.
    if ((flags & kSurfaceNoStorage) != 0)
    {
        InitWrappedRenderSurface(*surface, color, desc);
        return surface;
    }
    surface->flags = flags;
    surface->colorSurface = color ? 1 : 0;
    surface->textureID = textureID;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->depth = std::max(1, desc.depth);
    surface->dimension = desc.dimension != 0 ? desc.dimension : 2;
    surface->samples = std::clamp(desc.samples, 1, std::max(1, caps.glCaps.maxSamples));
    surface->backBuffer = desc.backBuffer;
    surface->renderbuffer = renderbuffer;
    surface->format = format;
    if ((flags & kSurfaceMemoryless) != 0 && caps.supportsMemorylessRenderTargets)
    {
        surface->loadAction = kSurfaceDontCare;
        surface->storeAction = kSurfaceDiscard;
    }
    if (surface->refCount == nullptr)
        surface->refCount = KAVRI_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
    // Ensures the ID has a record that later lookups, such as the one on release, can find.
    if (textureID != 0)
        FindOrCreateTextureRecordGLES(textureID);
    return surface;
}
