// The OpenGL device's operations on engine texture ids: binding to units with sampler parameters,
// copies between textures with their checks, textures registered from outside, image bindings
// for random writes, and grabs of the current target into a texture. Each keeps the write
// ordering of ComputeGLES.cpp: a texture that a shader wrote since the barrier its use needs
// makes that barrier pending (or issues it, for transfers that run at once).
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Images/GraphicsFormatImages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Utilities/BuildInfo.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

#if KAVRI_I386_LAYOUT
// The struct is a data pointer followed by six values, so it matches the seven words only where a
// pointer takes one word; hence the check is limited to this layout.
static_assert(sizeof(PluginTextureUpdateGLES) == sizeof(GfxCustomTextureUpdateParams), "plug-ins read seven words");
#endif

namespace
{
constexpr int32_t kGLFormatRowCount = 146;

// A record can outlive its GL texture, so finding one is not enough: name 0 means none was made,
// and kDeletedGLName marks one that is gone.
bool HasGLTexture(const TextureRecordGLES* record)
{
    return record != nullptr && record->name != 0 && record->name != kDeletedGLName;
}

// The record's own internal format wins; otherwise the translation table supplies it. The index is
// clamped to the table, so format -1 reads row 0 and 200 reads row 145 instead of running past the
// end.
GLenum InternalFormatOf(const CallLayerGLES& layer, const TextureRecordGLES& record)
{
    if (record.glInternalFormat != 0)
        return record.glInternalFormat;
    return layer.GetTranslation().formats[std::clamp(record.format, 0, kGLFormatRowCount - 1)].internalFormat;
}

// Both textures exist in GL and their formats move the same bytes per block; otherwise the reason
// is logged and nothing is copied.
bool CheckCopyTextures(const CallLayerGLES& layer, const TextureRecordGLES* from, const TextureRecordGLES* to)
{
    if (!HasGLTexture(from))
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (!HasGLTexture(to))
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    // Only the block size has to agree, not the format: RGBA8 and single-channel 32-bit float both
    // take 4 bytes and pass, while RGBA8 to 16-bit float RGBA is 4 against 8 and fails.
    const uint32_t sourceBlock = GetGfxFormatBlockSize(static_cast<GfxFormat>(uint32_t(from->format)));
    const uint32_t destinationBlock = GetGfxFormatBlockSize(static_cast<GfxFormat>(uint32_t(to->format)));
    if (sourceBlock != destinationBlock)
    {
        ErrorString(Format("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, "
                           "blockSize=%i ; dst=%i, blockSize=%i)",
            int(InternalFormatOf(layer, *from)), int(sourceBlock), int(InternalFormatOf(layer, *to)), int(destinationBlock))
                        .c_str());
        return false;
    }
    return true;
}

bool IsFloatFormat(int32_t format)
{
    return IsFloatingPointGfxFormat(static_cast<GfxFormat>(uint32_t(format)));
}

// Whether glCopyTexSubImage2D can take the format: no compressed, depth or stencil formats, and
// on OpenGL ES no float ones.
bool CanCopyTexSubImage(int32_t format, bool es)
{
    const GfxFormat gfx = static_cast<GfxFormat>(uint32_t(format));
    return !IsCompressedGfxFormat(gfx) && !IsDepthGfxFormat(gfx) && !IsStencilGfxFormat(gfx) && !(es && IsFloatingPointGfxFormat(gfx));
}

// Depth and stencil formats count as 0 channels, which makes the "> 0" tests in
// GrabIntoRenderTexture reject them.
uint32_t ColorChannels(int32_t format)
{
    const GfxFormat gfx = static_cast<GfxFormat>(uint32_t(format));
    return IsDepthGfxFormat(gfx) || IsStencilGfxFormat(gfx) ? 0 : GetGfxFormatColorComponents(gfx);
}

uint32_t AlphaChannels(int32_t format)
{
    const GfxFormat gfx = static_cast<GfxFormat>(uint32_t(format));
    return IsDepthGfxFormat(gfx) || IsStencilGfxFormat(gfx) ? 0 : GetGfxFormatAlphaComponents(gfx);
}

// Whether the source reads as multisampled; the back buffer's count is the bound framebuffer's.
bool IsMultisampledSource(CallLayerGLES& layer, const RenderSurfaceGLES& source)
{
    // The two thresholds differ on purpose: a surface stores 1 for single-sampled, while
    // GL_SAMPLES reports 0 for it. The query answers for the framebuffer bound for drawing, so the
    // back buffer must be bound when this is called.
    if (source.backBuffer == 0)
        return source.samples > 1;
    GLint samples = 0;
    layer.gl.glGetIntegerv(GL_SAMPLES, &samples);
    return samples > 0;
}
}

// Reads come from the first colour target of the bound setup, or from the back buffer when there
// is no such target, so callers get a surface in either case.
RenderSurfaceGLES& GfxDeviceGLES::GetReadSourceSurface(FramebufferManagerGLES& manager)
{
    const RenderTargetSetup& bound = manager.GetBoundSetup();
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(bound.colorCount > 0 ? bound.color[0] : nullptr);
    return source != nullptr ? *source : manager.GetBackBufferColor();
}

// Makes a single-sampled 2D surface to resolve into. The caller owns it and must hand it to
// DestroyTemporaryColorSurface.
RenderSurfaceGLES* GfxDeviceGLES::CreateTemporaryColorSurface(int32_t width, int32_t height, int32_t format)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(true));
    surface->width = width;
    surface->height = height;
    surface->depth = 1;
    surface->samples = 1;
    surface->flags = 0;
    surface->dimension = 2;
    surface->backBuffer = 0;
    // The GL objects are made from the surface's fields, so these must all be set before this
    // call.
    CreateRenderSurfaceGLObjects(m_Api, *surface, format);
    return surface;
}

void GfxDeviceGLES::DestroyTemporaryColorSurface(FramebufferManagerGLES& manager, RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // The order matters: the manager is told while the surface is still whole, then the GL objects
    // go, and the surface's own memory goes last.
    manager.DestroySurface(surface, nullptr, 0);
    ReleaseRenderSurfaceGLObjects(m_Api, *surface);
    DeallocRenderSurface(surface);
}

// Copies the whole source into a new single-sampled surface in formatSurface's format. Null means
// that no copy was made and the caller goes on with its own source; otherwise the caller owns the
// result, and the read framebuffer has been changed to it.
RenderSurfaceGLES* GfxDeviceGLES::ResolveToTemporary(FramebufferManagerGLES& manager, RenderSurfaceGLES& source, const RenderSurfaceGLES& formatSurface)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without framebuffer blits nothing can resolve; with implicit resolves nothing needs to.
    if (caps.glCaps.hasMultiSampleAutoResolve || !caps.glCaps.hasBlitFramebuffer || m_Api.gl.glBlitFramebuffer == nullptr)
        return nullptr;
    // A surface format of 0 is treated as 8-bit RGBA, as GrabIntoRenderTexture does too.
    const int32_t format = formatSurface.format != 0 ? formatSurface.format : int32_t(GfxFormat::kRGBA8_UNorm);
    // A float source with a non-float destination, or the reverse, goes through the temporary even
    // when it is single-sampled, because the blit also converts the format.
    const bool floatMismatch = IsFloatFormat(source.format) != IsFloatFormat(format);
    if (!floatMismatch && !IsMultisampledSource(m_Api, source))
        return nullptr;
    const int32_t width = source.backBuffer != 0 ? manager.GetBackBufferColor().width : source.width;
    const int32_t height = source.backBuffer != 0 ? manager.GetBackBufferColor().height : source.height;
    RenderSurfaceGLES* temporary = CreateTemporaryColorSurface(width, height, format);
    const ContextBoundName destination = manager.GetSingleColorFramebuffer(temporary);
    const RectInt rect = {0, 0, width, height};
    BlitColorGLES(m_Api, manager.GetBoundFramebuffer(), source.backBuffer != 0 ? 2 : 3, destination, destination, rect, rect, 0);
    // Leaves the resolved pixels as the read source, so that the caller's next glCopyTexSubImage2D
    // or glReadPixels takes them and not the multisampled original.
    m_Api.BindFramebuffer(1, destination);
    return temporary;
}

// An id without a GL texture binds name 0, so that the unit does not go on showing the texture of
// an earlier draw.
void GfxDeviceGLES::BindTextureToUnit(TextureID textureID, int32_t unit)
{
    const TextureRecordGLES* record = FindTextureRecordGLES(textureID);
    if (HasGLTexture(record))
    {
        NeedBarrierIfWritten(record->writeSerial, kBarrierKindTextureFetch);
        m_Api.BindTexture(unit, record->name, record->target);
    }
    else
        m_Api.BindTexture(unit, 0, GL_TEXTURE_2D);
}

// The stage is ignored because bindPoint is already the texture unit.
void GfxDeviceGLES::SetTextures(ShaderStage, int32_t count, const GfxTextureBinding* textures)
{
    if (m_Level == 0 || textures == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        BindTextureToUnit(textures[i].textureID, textures[i].bindPoint);
}

void GfxDeviceGLES::SetStageTextures(ShaderStage, int32_t count, const SamplerTextureBinding* bindings)
{
    if (m_Level == 0 || bindings == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        BindTextureToUnit(TextureID(bindings[i].textureID), int32_t(bindings[i].textureUnit));
}

void GfxDeviceGLES::SetTextureParams(TextureID textureID, const TextureSamplerRecord& params)
{
    // Checked before the lookup, since FindOrCreateTextureRecordGLES would otherwise leave a
    // record behind for a dimension that has no use here.
    if (m_Level == 0 || params.dimension < 2 || params.dimension > 6)
        return;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(textureID);
    if (record == nullptr)
        return;
    // Sampler parameters may arrive before the texture has any GL object, so the name is made here
    // and its target follows the dimension. A texture that already exists keeps its target
    // whatever params says, because GL fixes the target at the first bind.
    if (!HasGLTexture(record))
    {
        record->name = GenTextureGLES(m_Api);
        record->target = GetGLTextureTargetOfDimension(params.dimension);
    }
    // Multisampled textures take no sampler state: GL refuses it.
    if (record->target == GL_TEXTURE_2D_MULTISAMPLE || record->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return;
    // The state is applied by target and not by name, so the texture has to be bound first. This
    // replaces whatever unit 0 held.
    m_Api.BindTexture(0, record->name, record->target);
    const TextureSamplerStateGLES state = {params.filterMode, params.wrapU, params.wrapV, params.wrapW, params.anisoLevel, params.mipBias,
        params.hasMipMaps != 0, params.comparisonMode};
    ApplySamplerStateGLES(m_Api, record->target, state, 1);
}

void GfxDeviceGLES::CopyTextureFull(TextureID source, TextureID destination)
{
    const TextureRecordGLES* from = FindTextureRecordGLES(source);
    const TextureRecordGLES* to = FindTextureRecordGLES(destination);
    if (!CheckCopyTextures(m_Api, from, to))
        return;
    // Into a volume the depth is one element deep; otherwise it counts slices or faces.
    const bool volume = to->target == GL_TEXTURE_3D;
    // A six-slice array is copied as 6 elements of depth 1, a volume 32 deep as 1 element of depth
    // 32. Only levels that both textures have are copied: mip counts 9 and 1 give one level.
    CopyTextureGLES(m_Api, from->name, from->target, to->name, to->target, 0, 0, 0, 0, volume ? 1 : from->depth,
        std::min(from->mipCount, to->mipCount), from->width, from->height, volume ? from->depth : 1);
}

void GfxDeviceGLES::CopyTextureSlice(TextureID source, int32_t sourceElement, int32_t sourceMip, TextureID destination,
    int32_t destinationElement, int32_t destinationMip)
{
    const TextureRecordGLES* from = FindTextureRecordGLES(source);
    const TextureRecordGLES* to = FindTextureRecordGLES(destination);
    // CheckCopyTextures must stay first in the condition: it rejects null records, and the mip
    // tests after it read through both pointers.
    if (!CheckCopyTextures(m_Api, from, to) || sourceMip < 0 || sourceMip >= from->mipCount || destinationMip < 0 ||
        destinationMip >= to->mipCount)
        return;
    // The copied size is that of the source mip: 256 texels wide at mip 3 gives 32. A width of 4
    // at mip 3 would shift to 0, so it is held at 1.
    CopyTextureGLES(m_Api, from->name, from->target, to->name, to->target, sourceMip, sourceElement, destinationMip, destinationElement, 1,
        1, std::max(1, from->width >> sourceMip), std::max(1, from->height >> sourceMip), 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
    int32_t destinationY)
{
    const TextureRecordGLES* from = FindTextureRecordGLES(source);
    const TextureRecordGLES* to = FindTextureRecordGLES(destination);
    // A region copy has no fallback here: without glCopyImageSubData it does nothing and logs
    // nothing, whereas the full and slice copies go through CopyTextureGLES.
    if (!CheckCopyTextures(m_Api, from, to) || width <= 0 || height <= 0 || m_Api.GetCaps().copyTextureSupport == 0 ||
        m_Api.gl.glCopyImageSubData == nullptr)
        return;
    // The element is passed as the z coordinate with a depth of 1, which is how this call
    // addresses an array slice, cube face or volume layer.
    m_Api.gl.glCopyImageSubData(from->name, from->target, sourceMip, sourceX, sourceY, sourceElement, to->name, to->target,
        destinationMip, destinationX, destinationY, destinationElement, width, height, 1);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID textureID, void* nativeTexture, int32_t dimension)
{
    // The pointer is not an address: it carries the GL texture name as an integer. Name 0 is GL's
    // "no texture" and is refused below.
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(nativeTexture));
    if (m_Level == 0 || textureID == 0 || name == 0)
        return;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(textureID);
    if (record == nullptr)
        return;
    record->name = name;
    record->target = QueryTextureTargetGLES(m_Api, dimension, name);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID textureID)
{
    // The GL texture belongs to whoever registered it: only the record goes.
    if (FindTextureRecordGLES(textureID) != nullptr)
        EraseTextureRecordGLES(textureID);
}

// Binds the texture's first level for shader writes and records that it is about to be written, so
// that later uses know they need a barrier.
void GfxDeviceGLES::BindImageTexture(TextureID textureID, int32_t unit)
{
    TextureRecordGLES* record = textureID != 0 ? FindTextureRecordGLES(textureID) : nullptr;
    if (!HasGLTexture(record) || m_Api.gl.glBindImageTexture == nullptr)
        return;
    GLenum imageFormat = InternalFormatOf(m_Api, *record);
    GLuint name = record->name;
    // Image units take no sRGB formats: the texture is bound through a linear view of itself.
    if (imageFormat == GL_SRGB8 || imageFormat == GL_SRGB8_ALPHA8)
    {
        imageFormat = imageFormat == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        // The view is made once and kept in the record. It shares the texture's storage, so what a
        // shader writes through it lands in the texture itself. Without view support an sRGB
        // texture is not bound at all.
        if (record->viewName == 0)
        {
            if (!GetGraphicsCaps().glCaps.hasTextureViews || m_Api.gl.glTextureView == nullptr)
                return;
            // glTextureView needs a generated name that has never been bound, so a new one is
            // taken and goes straight to the call.
            record->viewName = GenTextureGLES(m_Api);
            m_Api.gl.glTextureView(record->viewName, record->target, record->name, imageFormat, 0, GLuint(std::max(1, record->mipCount)), 0,
                GLuint(std::max(1, record->depth)));
        }
        name = record->viewName;
    }
    // This must come before writeSerial changes: it has to judge the earlier write, not the one
    // about to be made.
    NeedBarrierIfWritten(record->writeSerial, kBarrierKindImageAccess);
    // The dispatch or draw that follows may write it.
    record->writeSerial = m_BarrierSerial + 1;
    // With GL_TRUE the whole level is bound as layered, so a shader can reach every slice and the
    // layer argument of 0 has no effect.
    m_Api.gl.glBindImageTexture(GLuint(unit), name, 0, GL_TRUE, 0, GL_WRITE_ONLY, imageFormat);
}

// Copies a rectangle of the current colour target to the origin of the given surface. A
// multisampled source, or one that differs in being float, is resolved first where blits exist.
// The pixels then travel by glCopyTexSubImage2D, a blit, system memory or the blit program,
// depending on the formats and on whether the source is a texture. The framebuffer bindings are
// put back on the way out.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width, int32_t height)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(color.object);
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (surface == nullptr || surface->backBuffer != 0 || manager == nullptr || width <= 0 || height <= 0)
        return;
    // A target change may still be waiting. It has to reach GL before the bound framebuffer and
    // its sample count are read below.
    manager->ApplyPendingBind();
    TextureRecordGLES* record = FindTextureRecordGLES(surface->textureID);
    if (!HasGLTexture(record))
        return;
    RenderSurfaceGLES* source = &GetReadSourceSurface(*manager);
    const ContextBoundName drawFramebuffer = manager->GetBoundFramebuffer();
    // The read binding is kept because the copies below change it; both the early return and the
    // normal end restore it.
    const ContextBoundName previousRead = m_Api.GetBoundFramebuffer(1);
    // glCopyTexSubImage2D and glReadPixels take their pixels from the read framebuffer, so it is
    // pointed at the current target.
    m_Api.BindFramebuffer(1, drawFramebuffer);

    const GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    const bool canBlit = gl.hasBlitFramebuffer && m_Api.gl.glBlitFramebuffer != nullptr;
    const int32_t sourceFormat = source->format != 0 ? source->format : int32_t(GfxFormat::kRGBA8_UNorm);
    const bool floatMismatch = IsFloatFormat(sourceFormat) != IsFloatFormat(surface->format);
    RenderSurfaceGLES* temporary = nullptr;
    if (canBlit && (floatMismatch || IsMultisampledSource(m_Api, *source)))
    {
        BarrierBeforeUse(record->writeSerial, kBarrierKindFramebuffer);
        const int32_t sourceWidth = source->backBuffer != 0 ? manager->GetBackBufferColor().width : source->width;
        const int32_t sourceHeight = source->backBuffer != 0 ? manager->GetBackBufferColor().height : source->height;
        // Equal formats leave multisampling as the only reason to be here, and a resolving blit
        // can do that directly when nothing is cropped. A 1920x1080 target grabbed whole takes
        // this path; grabbed from x = 10 it goes through the temporary.
        if (x == 0 && y == 0 && width == sourceWidth && height == sourceHeight && sourceFormat == surface->format)
        {
            // The whole target in its own format: one resolving blit and nothing else.
            const RectInt rect = {0, 0, width, height};
            const ContextBoundName destination = manager->GetSingleColorFramebuffer(surface);
            BlitColorGLES(m_Api, drawFramebuffer, source->backBuffer != 0 ? 2 : 3, destination, destination, rect, rect, 0);
            m_Api.BindFramebuffer(0, drawFramebuffer);
            m_Api.BindFramebuffer(1, previousRead);
            return;
        }
        temporary = ResolveToTemporary(*manager, *source, *surface);
        // Null leaves the original source and the read binding as they were. Otherwise source now
        // means the resolved copy, and the tests below judge that copy.
        if (temporary != nullptr)
            source = temporary;
    }
    // Worked out again because source may have become the temporary, which was created for the
    // destination's format.
    const int32_t fromFormat = source->format != 0 ? source->format : int32_t(GfxFormat::kRGBA8_UNorm);
    // The transfer runs at once, so the barrier is issued here and not merely left pending as it
    // is for a bind.
    BarrierBeforeUse(record->writeSerial, kBarrierKindTextureUpdate);
    // glCopyTexSubImage2D writes into the texture bound to the active unit, so the destination has
    // to be bound before it.
    m_Api.BindTexture(0, record->name, record->target);

    const bool es = gl.isES;
    const bool sourceCopyable = CanCopyTexSubImage(fromFormat, es);
    const bool destinationCopyable = CanCopyTexSubImage(surface->format, es);
    // The blit program has to sample its source. A renderbuffer or the back buffer cannot be
    // sampled, so those take the framebuffer routes whatever their format.
    const bool sourceIsTexture = source->textureID != 0 && source->renderbuffer == 0 && source->backBuffer == 0;
    if (!sourceIsTexture || sourceCopyable)
    {
        // OpenGL ES cannot copy into channels that the source lacks. RGBA8 to RGB565 passes with 3
        // >= 3 colour and 1 >= 0 alpha channels; RGB565 to RGBA8 fails on alpha, 0 >= 1.
        const bool channelsFit = !IsFloatFormat(fromFormat) && ColorChannels(fromFormat) > 0 && ColorChannels(surface->format) > 0 &&
            ColorChannels(fromFormat) >= ColorChannels(surface->format) && AlphaChannels(fromFormat) >= AlphaChannels(surface->format);
        // Equal formats copy directly. Different ones need both sides to be alike in copyability
        // and, on OpenGL ES, the channels to fit; failing only the latter leads to the blit below.
        if (fromFormat == surface->format || (sourceCopyable == destinationCopyable && (!es || channelsFit)))
            m_Api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (canBlit && sourceCopyable == destinationCopyable)
        {
            const RectInt from = {x, y, width, height};
            const RectInt to = {0, 0, width, height};
            const ContextBoundName destination = manager->GetSingleColorFramebuffer(surface);
            // After a resolve the pixels are in the temporary's framebuffer, not in the one that
            // was bound on entry.
            const ContextBoundName read = temporary != nullptr ? manager->GetSingleColorFramebuffer(temporary) : drawFramebuffer;
            BlitColorGLES(m_Api, read, source->backBuffer != 0 ? 2 : 3, destination, destination, from, to, 0);
            m_Api.BindFramebuffer(0, drawFramebuffer);
        }
        else
        {
            // Through memory: read as 8-bit RGBA and upload that into the texture's first level.
            BarrierBeforeUse(record->writeSerial, kBarrierKindPixelBuffer);
            // Four bytes per pixel, so 1920x1080 needs 8,294,400. The casts to size_t make the
            // product wide before it is multiplied, and the temporary memory is released at the
            // end of this block.
            dynamic_array<uint8_t> pixels(size_t(width) * size_t(height) * 4, uint8_t(0), kMemTempAlloc);
            m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            UpdateTextureRegionGLES(m_Api, record->name, record->target, int32_t(GfxFormat::kRGBA8_UNorm), 0, 0, 0, 0, width, height, 1,
                int32_t(pixels.size()), pixels.data());
        }
    }
    else
    {
        // A texture GL cannot copy from is drawn into the destination with the blit program.
        const ContextBoundName destination = manager->GetSingleColorFramebuffer(surface);
        // The source texture is sampled by this draw, so the destination replaces it as the render
        // target; GL leaves sampling from the texture being drawn to undefined.
        m_Api.BindFramebuffer(0, destination);
        m_Api.BindFramebuffer(1, destination);
        BlitProgramGLES& blit = manager->GetBlitProgram();
        // If the program cannot be set up nothing is drawn, but the bindings below are still
        // restored.
        if (blit.Initialize(*this, m_Api, 1, 0))
            blit.BlitRect(*this, m_Api, source->width, source->height, source->textureID, x, y, width, height, 0, 0, width, height);
        m_Api.BindFramebuffer(0, drawFramebuffer);
    }
    m_Api.BindFramebuffer(1, previousRead);
    if (temporary != nullptr)
    {
        // Both bindings are moved off the temporary before it is destroyed.
        m_Api.BindFramebuffer(0, drawFramebuffer);
        DestroyTemporaryColorSurface(*manager, temporary);
    }
}

// Lets a plug-in supply the pixels of a texture's first level: the begin call lets it set
// update.data, the level is uploaded from there, and the end call closes the exchange. With no
// callback or no record neither call is made.
void GfxDeviceGLES::IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, const GfxCustomTextureUpdateParams& params)
{
    const TextureID textureID = TextureID(params.words[2]);
    const TextureRecordGLES* record = FindTextureRecordGLES(textureID);
    if (callback == nullptr || record == nullptr)
        return;
    // The data pointer starts out null so that a plug-in which sets nothing causes no upload. The
    // last value is the row size of a one-texel-wide image, which is 4 for RGBA8.
    PluginTextureUpdateGLES update = {nullptr, params.words[1], params.words[2], uint32_t(record->format), uint32_t(record->width),
        uint32_t(record->height), uint32_t(ComputeGfxFormatRowSize(1, static_cast<GfxFormat>(uint32_t(record->format))))};
    callback(kPluginTextureUpdateBegin, &update);
    // The callback may have deleted the texture: its record is looked up again.
    record = FindTextureRecordGLES(textureID);
    // Size and format come from the record, not from what the plug-in left in update, so its data
    // must cover the whole level: 1024x1024 in RGBA8 is 4,194,304 bytes.
    if (update.data != nullptr && HasGLTexture(record) && m_Level != 0)
    {
        BarrierBeforeUse(record->writeSerial, kBarrierKindTextureUpdate);
        const int64_t size = GetGraphicsFormatLevelSize(record->format, record->width, record->height, 1);
        UpdateTextureRegionGLES(m_Api, record->name, record->target, record->format, 0, 0, 0, 0, record->width, record->height, 1,
            int32_t(size), update.data);
    }
    // Sent even when nothing was uploaded, so each begin has its end. The plug-in must keep its
    // data valid until this call, since the upload above reads it.
    callback(kPluginTextureUpdateEnd, &update);
}
