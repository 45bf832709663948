// Framebuffer operations of the call layer and the per-context framebuffer manager.
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Marks a handle whose framebuffer is gone. DeleteFramebufferGLES writes it and also recognises
// it, so deleting the same handle twice does nothing the second time.
constexpr ContextBoundName kDeletedFramebuffer = {kDeletedGLName, kNoGLContext};

GfxFormat AsFormat(int32_t format) { return static_cast<GfxFormat>(uint32_t(format)); }

// Index 0 means no buffer, 2 the back buffer, and 3 upward the colour attachments, so 5 gives
// GL_COLOR_ATTACHMENT2. Index 1 means "leave the read buffer alone" and callers must filter it out
// first. The window framebuffer has no colour attachments, so it gives GL_BACK for any index.
GLenum ReadBufferOf(const ContextBoundName& framebuffer, int32_t index)
{
    if (framebuffer.name == 0)
        return GL_BACK;
    if (index == 0)
        return GL_NONE;
    if (index == 2)
        return GL_BACK;
    return GLenum(GL_COLOR_ATTACHMENT0 + (index - 3));
}

// 1 is depth, 2 stencil and 3 colour with depth. Every other value, 0 included, means colour
// alone.
GLbitfield MaskOf(int32_t index)
{
    switch (index)
    {
        case 1: return GL_DEPTH_BUFFER_BIT;
        case 2: return GL_STENCIL_BUFFER_BIT;
        case 3: return GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        default: return GL_COLOR_BUFFER_BIT;
    }
}

// An unchecked downcast: surfaces in a setup must be RenderSurfaceGLES objects. Null passes
// through as null.
RenderSurfaceGLES* AsGL(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceGLES*>(surface); }

// A null surface counts as one without storage, so callers need no separate null test.
bool HasStorage(const RenderSurfaceBase* surface) { return surface != nullptr && (surface->flags & kSurfaceNoStorage) == 0; }

bool SameRect(const RectInt& a, const RectInt& b) { return a == b; }

// Whether a key names the surface (zero never matches).
bool KeyRefersTo(const FramebufferKeyGLES& key, const RenderSurfaceGLES& surface)
{
    // Unused slots of a key are zero and so are the unused names of a surface. Without the zero
    // test, two unset names would count as a match.
    auto match = [](uint32_t a, uint32_t b) { return a != 0 && a == b; };
    // The depth names mean something only when hasDepth is set.
    if (key.hasDepth && (match(key.depthTexture, surface.textureID) || match(key.depthRenderbuffer, surface.renderbuffer) ||
                            match(key.stencilRenderbuffer, surface.stencilRenderbuffer)))
        return true;
    for (uint32_t i = 0; i < key.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (match(key.colorTexture[i], surface.textureID) || match(key.colorRenderbuffer[i], surface.renderbuffer))
            return true;
    return false;
}

bool SetupUses(const RenderTargetSetup& setup, const RenderSurfaceGLES& surface)
{
    // The key finds another surface object that names the same texture or renderbuffer. The
    // pointer tests find surfaces the key leaves out, such as those without storage or with only
    // zero names.
    return KeyRefersTo(MakeFramebufferKey(setup), surface) || setup.depth == &surface ||
        std::find(setup.color, setup.color + std::min(setup.colorCount, kMaxSupportedRenderTargets), &surface) !=
        setup.color + std::min(setup.colorCount, kMaxSupportedRenderTargets);
}
}

// ---- Call layer ----

ContextBoundName CreateFramebufferGLES(CallLayerGLES& layer)
{
    GLuint name = 0;
    layer.gl.glGenFramebuffers(1, &name);
    // Framebuffer objects are not shared between GL contexts, so the name is only meaningful
    // together with the context that made it.
    return ContextBoundName{name, layer.GetContextId()};
}

void DeleteFramebufferGLES(CallLayerGLES& layer, ContextBoundName& framebuffer, const ContextBoundName& replacement)
{
    // Name 0 is the window's framebuffer, which is not an object that can be deleted.
    if (framebuffer.name == 0 || framebuffer == kDeletedFramebuffer)
        return;
    // A replacement that is itself being deleted would leave a dead name bound, so the default
    // framebuffer of this context takes its place.
    const ContextBoundName instead = replacement == framebuffer ? ContextBoundName{0, layer.GetContextId()} : replacement;
    // Both the draw (0) and the read (1) binding move away before the delete, so the layer's
    // record of what is bound does not keep a deleted name.
    for (int kind = 0; kind < 2; ++kind)
        if (layer.GetBoundFramebuffer(kind) == framebuffer)
            layer.BindFramebuffer(kind, instead);
    // A name from another context may belong to an unrelated framebuffer here, so its number is
    // not passed on.
    GLuint name = framebuffer.contextId == layer.GetContextId() ? framebuffer.name : kDeletedGLName;
    layer.gl.glDeleteFramebuffers(1, &name);
    framebuffer = kDeletedFramebuffer;
}

void SetDrawBuffersGLES(CallLayerGLES& layer, int32_t count, const GLenum* buffers)
{
    // The single-buffer call reads buffers[0] even when count is 0, so the array needs at least
    // one element. ES contexts lack this call and use the list form.
    if (IsGLContextLevelDesktop(layer.GetContextLevel()) && count < 2 && layer.gl.glDrawBuffer != nullptr)
        layer.gl.glDrawBuffer(buffers[0]);
    else if (layer.gl.glDrawBuffers != nullptr)
        layer.gl.glDrawBuffers(count, buffers);
}

void BlitColorGLES(CallLayerGLES& layer, const ContextBoundName& source, int32_t readAttachment, const ContextBoundName& destination,
    const ContextBoundName& intermediate, const RectInt& s, const RectInt& d, int32_t mask)
{
    const ContextBoundName previousDraw = layer.GetBoundFramebuffer(0);
    const ContextBoundName previousRead = layer.GetBoundFramebuffer(1);
    // GL_SAMPLES describes the draw framebuffer, so the source is bound there briefly just to
    // learn its sample count.
    layer.BindFramebuffer(0, source);
    GLint samples = 0;
    layer.gl.glGetIntegerv(GL_SAMPLES, &samples);
    const bool sameSize = s.width == d.width && s.height == d.height;
    // Equal sizes need no filtering. Going from 1920x1080 to 960x540 takes GL_LINEAR with one
    // sample and the scaled-resolve filter with four. The two-step path further down does not use
    // this value.
    const GLenum filter = sameSize ? GL_NEAREST : (samples <= 1 ? GL_LINEAR : GL_SCALED_RESOLVE_NICEST_EXT);
    GLint previousReadBuffer = GL_BACK;
    // The read buffer is state of the framebuffer bound for reading, so it is queried before the
    // source replaces that binding.
    layer.gl.glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    layer.BindFramebuffer(1, source);
    if (readAttachment != 1 && layer.gl.glReadBuffer != nullptr)
        layer.gl.glReadBuffer(ReadBufferOf(source, readAttachment));
    const GLbitfield bits = MaskOf(mask);
    // A direct blit is possible when the driver can scale while resolving, when nothing is scaled,
    // or when there is nothing to resolve.
    if (layer.GetCaps().glCaps.hasScaledBlit || sameSize || samples <= 1)
    {
        layer.BindFramebuffer(0, destination);
        // GL takes corners instead of sizes: a rectangle at 10, 20 of 100 by 50 becomes 10, 20,
        // 110, 70.
        layer.gl.glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, bits, filter);
    }
    else
    {
        // A scaled resolve without the scaled-blit extension: resolve at the source size first.
        layer.BindFramebuffer(0, intermediate);
        // Writes at the source's own coordinates, so the intermediate has to reach at least s.x +
        // s.width by s.y + s.height. GL requires the same rectangle on both sides when resolving.
        layer.gl.glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, s.x, s.y, s.x + s.width, s.y + s.height, bits, GL_NEAREST);
        // The second blit reads the resolved copy, which leaves only the scaling for GL_LINEAR to
        // do.
        layer.BindFramebuffer(1, intermediate);
        layer.BindFramebuffer(0, destination);
        layer.gl.glBlitFramebuffer(s.x, s.y, s.x + s.width, s.y + s.height, d.x, d.y, d.x + d.width, d.y + d.height, bits, GL_LINEAR);
    }
    // The read framebuffer comes back before its read buffer is restored. In the other order the
    // saved value would be written into the source or the intermediate.
    layer.BindFramebuffer(1, previousRead);
    if (readAttachment != 1 && layer.gl.glReadBuffer != nullptr)
        layer.gl.glReadBuffer(GLenum(previousReadBuffer));
    layer.BindFramebuffer(0, previousDraw);
}

void BlitDepthGLES(CallLayerGLES& layer, const ContextBoundName& source, int32_t readAttachment, const ContextBoundName& destination,
    int32_t width, int32_t height, int32_t mask)
{
    // Without blit support nothing is copied and the caller gets no sign of it.
    if (!layer.GetCaps().glCaps.hasBlitFramebuffer)
        return;
    const ContextBoundName previousDraw = layer.GetBoundFramebuffer(0);
    const ContextBoundName previousRead = layer.GetBoundFramebuffer(1);
    GLint previousReadBuffer = GL_BACK;
    // Read before the source is bound, because the value belongs to the framebuffer that is
    // restored at the end.
    layer.gl.glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    layer.BindFramebuffer(1, source);
    if (readAttachment != 1 && layer.gl.glReadBuffer != nullptr)
        layer.gl.glReadBuffer(ReadBufferOf(source, readAttachment));
    layer.BindFramebuffer(0, destination);
    // Source and destination cover the same area from the origin. GL accepts only GL_NEAREST when
    // depth or stencil is copied.
    layer.gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, MaskOf(mask), GL_NEAREST);
    layer.BindFramebuffer(1, previousRead);
    if (readAttachment != 1 && layer.gl.glReadBuffer != nullptr)
        layer.gl.glReadBuffer(GLenum(previousReadBuffer));
    layer.BindFramebuffer(0, previousDraw);
}

const char* GetFramebufferStatusName(GLenum status)
{
    // Returns string literals and never null, so the result can go straight into a format string
    // and needs no freeing.
    switch (status)
    {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
        case 0x8CD9: return "INCOMPLETE_DIMENSIONS";
        case 0x8CDA: return "INCOMPLETE_FORMATS";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "INCOMPLETE_DRAW_BUFFER";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "INCOMPLETE_MULTISAMPLE";
        case 0x9633: return "INCOMPLETE_VIEW_TARGETS_OVR";
        default: return "unknown error";
    }
}

AttachmentInfoGLES QueryAttachmentGLES(CallLayerGLES& layer, const ContextBoundName& framebuffer, GLenum attachment)
{
    // This is also the answer when the query function is absent, so callers cannot tell that case
    // from an empty attachment.
    AttachmentInfoGLES info = {GL_NONE, 0};
    if (layer.gl.glGetFramebufferAttachmentParameteriv == nullptr)
        return info;
    const ContextBoundName previous = layer.GetBoundFramebuffer(0);
    layer.BindFramebuffer(0, framebuffer);
    // Must be the target that binding kind 0 uses, or the query would describe a different
    // framebuffer.
    const GLenum target = layer.GetTranslation().drawFramebufferTarget;
    GLint type = GL_NONE;
    layer.gl.glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    info.type = GLenum(type);
    // The name is asked for only when something is attached. An empty attachment keeps name 0.
    if (info.type != GL_NONE)
    {
        GLint name = 0;
        layer.gl.glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        info.name = GLuint(name);
    }
    layer.BindFramebuffer(0, previous);
    return info;
}

FramebufferBitsGLES ReadFramebufferBitsGLES(CallLayerGLES& layer)
{
    // Zeroed first: fields whose queries are skipped below report 0. The function describes
    // whichever framebuffer is currently bound for drawing and does not change the binding.
    FramebufferBitsGLES bits = {};
    const GraphicsCaps& caps = layer.GetCaps();
    if (IsGLContextLevelDesktop(layer.GetContextLevel()) && layer.gl.glGetFramebufferAttachmentParameteriv != nullptr)
    {
        // Core profiles took the old bit queries away: each attachment reports its own sizes.
        const bool window = layer.GetBoundFramebuffer(0).name == 0;
        const GLenum target = layer.GetTranslation().drawFramebufferTarget;
        const GLenum color = window ? GL_BACK_LEFT : GL_COLOR_ATTACHMENT0;
        const GLenum depth = window ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        const GLenum stencil = window ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
        // The type is asked first, because asking for the sizes of an empty attachment can raise a
        // GL error. A missing attachment therefore gives 0 bits.
        auto size = [&](GLenum attachment, GLenum parameter) {
            GLint type = GL_NONE;
            layer.gl.glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            GLint value = 0;
            if (type != GL_NONE)
                layer.gl.glGetFramebufferAttachmentParameteriv(target, attachment, parameter, &value);
            return value;
        };
        bits.red = size(color, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
        bits.green = size(color, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
        bits.blue = size(color, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
        bits.alpha = size(color, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
        bits.depth = size(depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
        bits.stencil = size(stencil, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    }
    else
    {
        layer.gl.glGetIntegerv(GL_RED_BITS, &bits.red);
        layer.gl.glGetIntegerv(GL_GREEN_BITS, &bits.green);
        layer.gl.glGetIntegerv(GL_BLUE_BITS, &bits.blue);
        layer.gl.glGetIntegerv(GL_ALPHA_BITS, &bits.alpha);
        layer.gl.glGetIntegerv(GL_DEPTH_BITS, &bits.depth);
        layer.gl.glGetIntegerv(GL_STENCIL_BITS, &bits.stencil);
    }
    // The sample queries are made only where the capabilities report multisampling, since other
    // drivers may not know these parameters.
    if (caps.hasMultiSample)
    {
        layer.gl.glGetIntegerv(GL_SAMPLES, &bits.samples);
        layer.gl.glGetIntegerv(GL_SAMPLE_BUFFERS, &bits.sampleBuffers);
    }
    if (caps.glCaps.hasCoverageSample)
    {
        layer.gl.glGetIntegerv(GL_COVERAGE_SAMPLES_NV, &bits.coverageSamples);
        layer.gl.glGetIntegerv(GL_COVERAGE_BUFFERS_NV, &bits.coverageBuffers);
    }
    return bits;
}

bool CheckFramebufferStatusGLES(CallLayerGLES& layer, const ContextBoundName& framebuffer, bool report)
{
    const ContextBoundName previous = layer.GetBoundFramebuffer(0);
    layer.BindFramebuffer(0, framebuffer);
    // For this call GL_FRAMEBUFFER means the draw binding, which is the one just set.
    const GLenum status = layer.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
    {
        layer.BindFramebuffer(0, previous);
        return true;
    }
    // The description is built only on drivers with this capability. Elsewhere an incomplete
    // framebuffer gives just the false result, even when report is set.
    if (report && layer.GetCaps().glCaps.hasDirectStateAccess)
    {
        EngineString text = Format("Framebuffer fail: %s\nDetailed description:\n", GetFramebufferStatusName(status));
        auto describe = [&](GLenum attachment, GLint& type, GLint& name) {
            // Binds the framebuffer that is already bound and then puts it back, so the binding is
            // unchanged between these queries.
            const AttachmentInfoGLES info = QueryAttachmentGLES(layer, framebuffer, attachment);
            type = GLint(info.type);
            name = GLint(info.name);
        };
        auto typeName = [](GLint type) { return type == GL_TEXTURE ? "GL_TEXTURE" : (type == GL_RENDERBUFFER ? "GL_RENDERBUFFER" : "GL_NONE"); };
        // At least one attachment is described even when maxMRTs is 0, and never more than a setup
        // can hold.
        const int32_t colors = std::clamp(layer.GetCaps().maxMRTs, 1, kMaxSupportedRenderTargets);
        for (int32_t i = 0; i < colors; ++i)
        {
            GLint type = GL_NONE, name = 0;
            describe(GLenum(GL_COLOR_ATTACHMENT0 + i), type, name);
            if (type != GL_NONE)
                text += Format("GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", int(i), typeName(type), int(name));
        }
        GLint type = GL_NONE, name = 0;
        describe(GL_DEPTH_ATTACHMENT, type, name);
        if (type != GL_NONE)
            text += Format("GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", typeName(type), int(name));
        describe(GL_STENCIL_ATTACHMENT, type, name);
        if (type != GL_NONE)
            text += Format("GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", typeName(type), int(name));
        ErrorString(text.c_str());
    }
    // Comes after the description, and the success path does the same, so the caller's draw
    // binding survives either result.
    layer.BindFramebuffer(0, previous);
    return false;
}

// ---- Keys ----

FramebufferKeyGLES MakeFramebufferKey(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    // Clears every slot, so unused ones hold the zero that KeyRefersTo treats as "no name".
    std::memset(&key, 0, sizeof(key));
    int32_t count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    // A lone colour target without storage counts as no colour at all, so the setup gets the key
    // of a depth-only one. With two or more targets, one without storage keeps its slot, because
    // the positions of the others matter.
    if (count == 1 && setup.color[0] != nullptr && (setup.color[0]->flags & kSurfaceNoStorage) != 0)
        count = 0;
    key.colorCount = uint32_t(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceGLES* color = AsGL(setup.color[i]);
        if (color == nullptr)
            continue;
        key.colorTexture[i] = color->textureID;
        key.colorRenderbuffer[i] = color->renderbuffer;
    }
    // A depth surface without storage leaves hasDepth at 0, the same as having none.
    if (HasStorage(setup.depth))
    {
        const RenderSurfaceGLES* depth = AsGL(setup.depth);
        key.hasDepth = 1;
        key.depthTexture = depth->textureID;
        key.depthRenderbuffer = depth->renderbuffer;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    // The same texture needs a separate framebuffer for each mip level, slice and face, so these
    // belong to the key.
    key.mipLevel = uint32_t(setup.mipLevel);
    key.depthSlice = setup.depthSlice;
    key.cubemapFace = setup.cubemapFace;
    return key;
}

namespace
{
// -1, 0, 1 in the map's order.
int CompareKeys(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b)
{
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Counts come first: past this point both keys have the same number of colour slots, so
    // looping up to a.colorCount is right for both.
    if (int c = cmp(a.colorCount, b.colorCount))
        return c;
    for (uint32_t i = 0; i < a.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        if (int c = cmp(a.colorTexture[i], b.colorTexture[i]))
            return c;
        if (int c = cmp(a.colorRenderbuffer[i], b.colorRenderbuffer[i]))
            return c;
    }
    if (int c = cmp(a.hasDepth, b.hasDepth))
        return c;
    // The flags are equal by now. The depth names are compared only when both keys have a depth
    // surface.
    if (a.hasDepth && b.hasDepth)
    {
        if (int c = cmp(a.depthRenderbuffer, b.depthRenderbuffer))
            return c;
        if (int c = cmp(a.depthTexture, b.depthTexture))
            return c;
        if (int c = cmp(a.stencilRenderbuffer, b.stencilRenderbuffer))
            return c;
    }
    if (int c = cmp(a.mipLevel, b.mipLevel))
        return c;
    if (int c = cmp(a.depthSlice, b.depthSlice))
        return c;
    return cmp(a.cubemapFace, b.cubemapFace);
}
}

// Less and equal share one comparison, so they cannot disagree. FindEntry needs that, as it
// searches with the first and confirms with the second.
bool FramebufferKeyLess(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) { return CompareKeys(a, b) < 0; }
bool FramebufferKeysEqual(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) { return CompareKeys(a, b) == 0; }

// ---- Manager ----

FramebufferManagerGLES::FramebufferManagerGLES(CallLayerGLES& layer, GfxDeviceGLES* device)
    : m_Layer(layer),
      m_Device(device),
      m_Framebuffers(kMemGfxDevice),
      m_BoundFramebuffer(kDefaultFramebufferGLES),
      m_AppliedViewport{0, 0, 0, 0},
      m_AppliedScissor{0, 0, 0, 0},
      m_BoundSetupValid(false),
      m_ActiveFramebuffer(kDefaultFramebufferGLES),
      m_PendingViewport{0, 0, 0, 0},
      m_PendingScissor{0, 0, 0, 0},
      m_ActiveSetupValid(false),
      m_BindPending(true),
      m_BackBufferFramebuffer(kDefaultFramebufferGLES),
      m_TexturesToForget(kMemDynamicArray),
      m_RenderbuffersToForget(kMemDynamicArray),
      m_DefaultFramebuffersRegistered(false)
{
    std::memset(static_cast<void*>(&m_BlitProgram), 0, sizeof(m_BlitProgram));
    // The back buffer has no size until SetBackBufferSize is called.
    InitBackBufferSurface(m_BackBufferColor, true, 0, 0);
    InitBackBufferSurface(m_BackBufferDepth, false, 0, 0);
    // The setups point at this object's own back buffer surfaces, so a copied or moved manager
    // would still refer to the old one.
    DefaultSetup(m_BackBufferSetup);
    DefaultSetup(m_BoundSetup);
    DefaultSetup(m_ActiveSetup);
}

// Makes no GL calls: framebuffers still in the cache are not deleted here.
FramebufferManagerGLES::~FramebufferManagerGLES() = default;

void FramebufferManagerGLES::DefaultSetup(RenderTargetSetup& setup)
{
    // Everything not set below becomes zero, which includes mip level 0 and depth slice 0. A face
    // of -1 means that no cube face is chosen.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = &m_BackBufferColor;
    setup.depth = &m_BackBufferDepth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
}

void FramebufferManagerGLES::SetBackBufferSize(int32_t width, int32_t height)
{
    // The default setups see the new size through their pointers. The pending viewport keeps its
    // old value until render targets are set again.
    m_BackBufferColor.width = m_BackBufferDepth.width = width;
    m_BackBufferColor.height = m_BackBufferDepth.height = height;
}

FramebufferManagerGLES::Entry* FramebufferManagerGLES::FindEntry(const FramebufferKeyGLES& key)
{
    // The array is sorted by key, and lower_bound gives the first entry that is not less, which
    // may be a different key. Hence the equality test. The returned pointer is valid only until
    // the next insert or erase.
    Entry* found = std::lower_bound(m_Framebuffers.begin(), m_Framebuffers.end(), key,
        [](const Entry& entry, const FramebufferKeyGLES& k) { return FramebufferKeyLess(entry.key, k); });
    return found != m_Framebuffers.end() && FramebufferKeysEqual(found->key, key) ? found : nullptr;
}

void FramebufferManagerGLES::InsertEntry(const FramebufferKeyGLES& key, const ContextBoundName& framebuffer)
{
    if (Entry* found = FindEntry(key))
    {
        // An existing entry is redirected. The framebuffer it named before is not deleted here.
        found->framebuffer = framebuffer;
        return;
    }
    // Inserting at the lower bound keeps the array sorted, which the binary search in FindEntry
    // depends on.
    Entry* at = std::lower_bound(m_Framebuffers.begin(), m_Framebuffers.end(), key,
        [](const Entry& entry, const FramebufferKeyGLES& k) { return FramebufferKeyLess(entry.key, k); });
    m_Framebuffers.insert(at, Entry{key, framebuffer});
}

void FramebufferManagerGLES::AttachTexture(RenderSurfaceGLES& surface, const RenderTargetSetup& setup, GLenum attachment,
    const TextureRecordGLES& record, GLenum target, bool multiview)
{
    const GraphicsCaps& caps = m_Layer.GetCaps();
    int32_t level = setup.mipLevel;
    // The fallback renders into level 0 after the warning, instead of attaching a level the device
    // would refuse.
    if (level != 0 && !caps.glCaps.hasFboRenderMipmap)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // Level 7 of a texture with 5 mips becomes 4. A record with no mips gives 0 and not -1.
    if (level >= record.mipCount)
        level = std::max(0, record.mipCount - 1);
    const GLuint texture = record.name;
    switch (surface.dimension)
    {
        case 4:
            // A slice of -1 asks for all faces at once as a layered attachment. Otherwise, or
            // without that call, one face is attached, and a face of -1 is clamped to the first,
            // positive X.
            if (setup.depthSlice == -1 && m_Layer.gl.glFramebufferTexture != nullptr)
                m_Layer.gl.glFramebufferTexture(target, attachment, texture, level);
            else
                m_Layer.gl.glFramebufferTexture2D(target, attachment, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubemapFace, 0, 5)),
                    texture, level);
            return;
        case 5:
            // A definite slice is handled before multiview, since a single layer cannot supply
            // several views.
            if (setup.depthSlice != -1)
            {
                m_Layer.gl.glFramebufferTextureLayer(target, attachment, texture, level, setup.depthSlice);
                return;
            }
            if (multiview && caps.glCaps.hasMultiview && m_Layer.gl.glFramebufferTextureMultiviewOVR != nullptr)
            {
                // Stencil takes two passes: the texture is attached to the stencil point and then
                // to the combined depth-stencil point. Colour and depth take one.
                for (int pass = 0; pass < (attachment == GL_STENCIL_ATTACHMENT ? 2 : 1); ++pass)
                {
                    const GLenum a = pass == 0 ? attachment : GLenum(GL_DEPTH_STENCIL_ATTACHMENT);
                    // The views start at layer 0 and cover surface.depth layers, in both the
                    // multisampled and the plain form.
                    if (surface.samples > 1 && caps.glCaps.hasMultiviewMultisampledRenderToTexture &&
                        m_Layer.gl.glFramebufferTextureMultisampleMultiviewOVR != nullptr)
                        m_Layer.gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, a, texture, level, surface.samples, 0,
                            surface.depth);
                    else
                        m_Layer.gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, a, texture, level, 0, surface.depth);
                }
                return;
            }
            // Reached only with slice -1 and no multiview, so the shared code below attaches the
            // texture as a whole, layered.
            [[fallthrough]];
        case 3:
        case 6:
            // Without glFramebufferTexture a layered attachment is impossible, so slice -1 falls
            // back to layer 0.
            if (setup.depthSlice != -1)
                m_Layer.gl.glFramebufferTextureLayer(target, attachment, texture, level, setup.depthSlice);
            else if (m_Layer.gl.glFramebufferTexture != nullptr)
                m_Layer.gl.glFramebufferTexture(target, attachment, texture, level);
            else
                m_Layer.gl.glFramebufferTextureLayer(target, attachment, texture, level, 0);
            return;
        default:
            // A multisample texture has a target of its own. On ES the second form renders with
            // several samples into an ordinary texture, so the target stays GL_TEXTURE_2D and the
            // sample count is passed along.
            if ((surface.flags & kSurfaceMultisampleTexture) != 0)
                m_Layer.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D_MULTISAMPLE, texture, level);
            else if (surface.samples > 1 && caps.glCaps.isES && m_Layer.gl.glFramebufferTexture2DMultisample != nullptr)
                m_Layer.gl.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, texture, level, surface.samples);
            else
                m_Layer.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture, level);
            return;
    }
}

ContextBoundName FramebufferManagerGLES::GetFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = MakeFramebufferKey(setup);
    // A hit costs no GL call. Because the key is made of names, entries must be purged when a
    // surface dies, or a later surface that reuses the name would get the old framebuffer.
    if (Entry* found = FindEntry(key))
        return found->framebuffer;
    const GraphicsCaps& caps = m_Layer.GetCaps();
    const ContextBoundName framebuffer = CreateFramebufferGLES(m_Layer);
    // Building needs the new framebuffer bound, but this function is also called only to look one
    // up, so the caller's binding is put back at the end.
    const ContextBoundName previous = m_Layer.GetBoundFramebuffer(0);
    const GLenum target = m_Layer.GetTranslation().drawFramebufferTarget;
    m_Layer.BindFramebuffer(0, framebuffer);

    bool multiview = false;
    const int32_t colorCount = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int32_t j = 0; j < colorCount; ++j)
    {
        RenderSurfaceGLES* color = AsGL(setup.color[j]);
        // A skipped target leaves its attachment point empty, and the ones after it keep their own
        // numbers.
        if (!HasStorage(color))
            continue;
        const TextureRecordGLES* record = FindTextureRecordGLES(color->textureID);
        const bool mv = (color->flags & kSurfaceMultiview) != 0;
        // One multiview colour target is enough to make the depth surface attach as multiview too,
        // since the views have to match across a framebuffer.
        multiview |= mv;
        // A surface with no live texture, or with format 0, is attached through its renderbuffer.
        if (record != nullptr && record->name != 0 && color->format != 0)
            AttachTexture(*color, setup, GLenum(GL_COLOR_ATTACHMENT0 + j), *record, target, mv);
        else
            m_Layer.gl.glFramebufferRenderbuffer(target, GLenum(GL_COLOR_ATTACHMENT0 + j), GL_RENDERBUFFER, color->renderbuffer);
    }
    if (HasStorage(setup.depth))
    {
        RenderSurfaceGLES* depth = AsGL(setup.depth);
        const bool hasStencil = IsStencilGfxFormat(AsFormat(depth->format));
        const TextureRecordGLES* record = FindTextureRecordGLES(depth->textureID);
        if (record != nullptr && record->name != 0)
        {
            AttachTexture(*depth, setup, GL_DEPTH_ATTACHMENT, *record, target, multiview);
            if (hasStencil)
            {
                // The stencil comes from a renderbuffer of its own if there is one, and otherwise
                // from the depth texture itself, which then holds both.
                if (depth->stencilRenderbuffer != 0)
                    m_Layer.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilRenderbuffer);
                else
                    AttachTexture(*depth, setup, GL_STENCIL_ATTACHMENT, *record, target, multiview);
            }
            else
                m_Layer.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            // The same choice for renderbuffers: a separate stencil buffer if present, else the
            // depth buffer for a combined format. Without stencil, name 0 leaves the stencil point
            // empty.
            m_Layer.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            const GLuint stencil = hasStencil ? (depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer : depth->renderbuffer) : 0;
            m_Layer.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }
    // The draw buffer list is stored in the framebuffer, so it is set once here while the new one
    // is bound.
    if (caps.glCaps.hasDrawBuffers)
    {
        GLenum buffers[kMaxSupportedRenderTargets];
        // Tests the key's count, which is 0 for a lone target without storage, while the setup's
        // own count would be 1. Three targets with the middle one lacking storage give attachment
        // 0, GL_NONE and attachment 2.
        if (key.colorCount != 0)
        {
            for (int32_t j = 0; j < colorCount; ++j)
                buffers[j] = HasStorage(setup.color[j]) ? GLenum(GL_COLOR_ATTACHMENT0 + j) : GLenum(GL_NONE);
            SetDrawBuffersGLES(m_Layer, colorCount, buffers);
        }
        else
        {
            buffers[0] = GL_NONE;
            SetDrawBuffersGLES(m_Layer, 1, buffers);
        }
    }
    if (caps.glCaps.hasDebugLabel)
    {
        // The framebuffer takes its attachments' label when they all share one.
        char first[128] = {};
        bool firstRead = false;
        bool allSame = true;
        auto visit = [&](const RenderSurfaceGLES* surface) {
            // Stays empty when the surface has no label or no object, and an empty label counts as
            // different from a set one.
            char label[128] = {};
            const TextureRecordGLES* record = FindTextureRecordGLES(surface->textureID);
            if (record != nullptr && record->name != 0)
                m_Layer.GetObjectLabel(7, record->name, GLsizei(sizeof(label)), nullptr, label);
            else if (surface->renderbuffer != 0)
                m_Layer.GetObjectLabel(8, surface->renderbuffer, GLsizei(sizeof(label)), nullptr, label);
            if (!firstRead)
            {
                std::memcpy(first, label, sizeof(first));
                firstRead = true;
            }
            else if (std::strncmp(first, label, sizeof(label)) != 0)
                allSame = false;
        };
        for (int32_t j = 0; j < colorCount; ++j)
            if (HasStorage(setup.color[j]))
                visit(AsGL(setup.color[j]));
        if (HasStorage(setup.depth))
            visit(AsGL(setup.depth));
        // An empty shared label means nothing was named, so the framebuffer stays unlabelled too.
        if (firstRead && allSame && first[0] != 0)
            m_Layer.SetObjectLabel(9, framebuffer.name, first);
    }
    m_Layer.BindFramebuffer(0, previous);
    InsertEntry(key, framebuffer);
    return framebuffer;
}

ContextBoundName FramebufferManagerGLES::GetSingleColorFramebuffer(RenderSurfaceGLES* color)
{
    RenderTargetSetup setup;
    // Zeroing makes the depth slice 0 and not -1, so an array texture is attached by its first
    // layer and a cube by its first face, at mip level 0.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    return GetFramebuffer(setup);
}

ContextBoundName FramebufferManagerGLES::GetDepthOnlyFramebuffer(RenderSurfaceGLES* depth)
{
    RenderTargetSetup setup;
    // With a colour count of 0 the framebuffer is built with GL_NONE as its draw buffer.
    std::memset(&setup, 0, sizeof(setup));
    setup.depth = depth;
    setup.cubemapFace = -1;
    return GetFramebuffer(setup);
}

void FramebufferManagerGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The default keys must be in the cache before the lookup at the end. Otherwise GetFramebuffer
    // would build a new object for the back buffer.
    if (!m_DefaultFramebuffersRegistered)
        RegisterDefaultFramebuffers();
    // Has to run first, while the outgoing framebuffer is still bound and before its surfaces can
    // be overwritten below.
    ApplyStoreActions();
    m_ActiveSetup = setup;
    m_ActiveSetupValid = true;
    // A back buffer surface from elsewhere is copied into the manager's own, and the active setup
    // is pointed at that copy. The setup then does not depend on the caller's object staying
    // alive.
    if (setup.color[0] != nullptr && setup.color[0]->backBuffer != 0 && setup.color[0] != &m_BackBufferColor)
        m_BackBufferColor = *AsGL(setup.color[0]);
    if (setup.depth != nullptr && setup.depth->backBuffer != 0 && setup.depth != &m_BackBufferDepth)
        m_BackBufferDepth = *AsGL(setup.depth);
    if (setup.color[0] != nullptr && setup.color[0]->backBuffer != 0)
        m_ActiveSetup.color[0] = &m_BackBufferColor;
    if (setup.depth != nullptr && setup.depth->backBuffer != 0)
        m_ActiveSetup.depth = &m_BackBufferDepth;
    // The target is only noted here and bound by ApplyPendingBind, so switching to A and then to B
    // without drawing never runs A's load actions.
    m_BindPending = true;
    // Viewport and scissor restart at the full size of the first colour target. A setup without
    // one gets 0 by 0, so its caller has to set them.
    const RenderSurfaceBase* color = m_ActiveSetup.color[0];
    const int32_t width = color != nullptr ? color->width : 0;
    const int32_t height = color != nullptr ? color->height : 0;
    m_PendingViewport = RectInt{0, 0, width, height};
    m_PendingScissor = RectInt{0, 0, width, height};
    m_ActiveFramebuffer = GetFramebuffer(m_ActiveSetup);
}

void FramebufferManagerGLES::SetRenderTargetsToKnownSetup(int32_t which, bool resetLoadActions)
{
    // 0 selects the back buffer, 1 the active setup and anything else the bound one. A copy is
    // taken because SetRenderTargets overwrites the active setup while reading its argument.
    RenderTargetSetup setup = which == 0 ? m_BackBufferSetup : (which == 1 ? m_ActiveSetup : m_BoundSetup);
    if (resetLoadActions)
    {
        setup.colorLoadAction[0] = kSurfaceDontCare;
        setup.depthLoadAction = kSurfaceDontCare;
        // The action is also written into the surface, because that is where ApplyPendingBind
        // reads it. Colour targets after the first keep theirs.
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kSurfaceDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kSurfaceDontCare;
    }
    SetRenderTargets(setup);
}

// Acts on the bound setup, not the active one, so it must be called before the GL binding changes:
// the invalidation applies to whatever is bound at that moment.
void FramebufferManagerGLES::ApplyStoreActions()
{
    bool colors[kMaxSupportedRenderTargets] = {};
    bool anyColor = false;
    const int32_t count = std::clamp(m_BoundSetup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = m_BoundSetup.color[i];
        if (surface == nullptr)
            continue;
        colors[i] = surface->storeAction == kSurfaceDiscard;
        anyColor |= colors[i];
        // A discard works once. Left in place, it would also throw away the results of the
        // surface's next use.
        surface->storeAction = kSurfaceStore;
    }
    bool depth = false;
    if (m_BoundSetup.depth != nullptr)
    {
        depth = m_BoundSetup.depth->storeAction == kSurfaceDiscard;
        m_BoundSetup.depth->storeAction = kSurfaceStore;
    }
    // Without a combined depth-stencil format the stencil is a separate buffer and is invalidated
    // by its own call.
    const bool separateStencil = !m_Layer.GetCaps().glCaps.hasPackedDepthStencil;
    if (depth || anyColor)
        InvalidateAttachments(colors, depth, separateStencil);
}

void FramebufferManagerGLES::InvalidateAttachments(const bool colors[kMaxSupportedRenderTargets], bool depth, bool separateStencil)
{
    // Invalidation is only a hint that contents are no longer needed, so skipping it leaves the
    // rendered result correct.
    if (!m_Layer.GetCaps().glCaps.hasInvalidateFramebuffer || m_Layer.gl.glInvalidateFramebuffer == nullptr)
        return;
    // Room for every colour target plus depth and stencil.
    GLenum list[kMaxSupportedRenderTargets + 2];
    GLsizei count = 0;
    const bool defaultFramebuffer = m_BoundFramebuffer.name == 0;
    const int32_t colorCount = std::clamp(m_BoundSetup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int32_t i = 0; i < colorCount; ++i)
        if (colors[i])
            list[count++] = defaultFramebuffer ? GLenum(GL_COLOR) : GLenum(GL_COLOR_ATTACHMENT0 + i);
    bool stencil = false;
    if (depth)
    {
        if (!defaultFramebuffer)
        {
            list[count++] = GL_DEPTH_ATTACHMENT;
            // Stencil goes along with depth. For the window this happens only when the depth
            // surface has a depth format.
            stencil = true;
        }
        else if (m_BoundSetup.depth != nullptr && IsDepthGfxFormat(AsFormat(AsGL(m_BoundSetup.depth)->format)))
        {
            list[count++] = GL_DEPTH;
            stencil = true;
        }
    }
    if (stencil)
    {
        const GLenum stencilName = defaultFramebuffer ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
        // With packed formats, discarding the second colour target and depth gives one call with
        // three names: GL_COLOR_ATTACHMENT1, GL_DEPTH_ATTACHMENT and GL_STENCIL_ATTACHMENT.
        if (separateStencil)
            m_Layer.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &stencilName);
        else
            list[count++] = stencilName;
    }
    if (count > 0)
        m_Layer.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

void FramebufferManagerGLES::SendPendingRectangles()
{
    // Only a rectangle that differs from the last one sent costs a call. Viewport and scissor are
    // not part of a framebuffer in GL, so they carry over from the previous target.
    if (!SameRect(m_PendingViewport, m_AppliedViewport))
    {
        m_Layer.gl.glViewport(m_PendingViewport.x, m_PendingViewport.y, m_PendingViewport.width, m_PendingViewport.height);
        m_AppliedViewport = m_PendingViewport;
    }
    if (!SameRect(m_PendingScissor, m_AppliedScissor))
    {
        m_Layer.gl.glScissor(m_PendingScissor.x, m_PendingScissor.y, m_PendingScissor.width, m_PendingScissor.height);
        m_AppliedScissor = m_PendingScissor;
    }
}

void FramebufferManagerGLES::BindSetup(int32_t which)
{
    // Any value besides 0 and 1 binds again what the manager already holds as bound.
    if (which == 0)
    {
        m_BoundSetup = m_BackBufferSetup;
        m_BoundFramebuffer = m_BackBufferFramebuffer;
    }
    else if (which == 1)
    {
        m_BoundSetup = m_ActiveSetup;
        m_BoundFramebuffer = m_ActiveFramebuffer;
    }
    m_BoundSetupValid = true;
    // The rectangles are sent straight after the bind, because SetViewport and SetScissor hold
    // them back while a bind is pending.
    m_Layer.BindFramebuffer(0, m_BoundFramebuffer);
    SendPendingRectangles();
}

void FramebufferManagerGLES::ApplyPendingBind()
{
    if (!m_BindPending)
        return;
    // Makes the active setup the bound one, so the code below reads the new target through
    // m_BoundSetup.
    BindSetup(1);
    if (m_Device != nullptr)
        m_Device->GenerateQueuedMips();
    bool colors[kMaxSupportedRenderTargets] = {};
    bool depth = false;
    if (m_BoundSetup.depth != nullptr)
    {
        depth = m_BoundSetup.depth->loadAction == kSurfaceDontCare;
        // Load actions are used once and then return to loading. Otherwise, binding the surface
        // again would drop what was just drawn.
        m_BoundSetup.depth->loadAction = kSurfaceLoad;
    }
    const int32_t count = std::clamp(m_BoundSetup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = m_BoundSetup.color[i];
        if (surface == nullptr)
            continue;
        colors[i] = surface->loadAction == kSurfaceDontCare;
        surface->loadAction = kSurfaceLoad;
        // Both flags are needed: the surface must have mips and ask for them to be generated
        // automatically.
        if ((surface->flags & (kSurfaceHasMips | kSurfaceAutoMips)) == (kSurfaceHasMips | kSurfaceAutoMips) && m_Device != nullptr)
            m_Device->QueueMipGeneration(AsGL(surface));
    }
    const GraphicsCapsGL& glCaps = m_Layer.GetCaps().glCaps;
    if (glCaps.hasInvalidateFramebuffer)
        InvalidateAttachments(colors, depth, !glCaps.hasPackedDepthStencil);
    if (glCaps.hasTiledGPU && m_Device != nullptr)
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // On tiled GPUs a clear replaces the load. Only the first colour target's action decides
        // about colour, and stencil follows depth.
        const uint32_t flags = (colors[0] ? kGfxClearColor : 0u) | (depth ? kGfxClearDepth | kGfxClearStencil : 0u);
        if (flags != 0)
            m_Device->ApplyClearStates(flags, black, 1.0f, 0);
    }
    // Cleared last, once the binding and its load actions are complete.
    m_BindPending = false;
}

void FramebufferManagerGLES::Clear(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    const RenderSurfaceBase* color0 = m_ActiveSetup.color[0];
    // Applies only before the bind and only when the viewport covers the whole first target. With
    // a 256 by 256 viewport on a 1024 by 1024 target, the rest would still need the load-time
    // clear.
    if (m_Layer.GetCaps().glCaps.hasTiledGPU && m_BindPending && color0 != nullptr &&
        SameRect(m_PendingViewport, RectInt{0, 0, color0->width, color0->height}))
    {
        // The load-time clear would be overwritten by this one.
        m_ActiveSetup.color[0]->loadAction = kSurfaceLoad;
        if (m_ActiveSetup.depth != nullptr)
            m_ActiveSetup.depth->loadAction = kSurfaceLoad;
    }
    // Must come before the bound setup is read, since until then it may still describe the
    // previous target.
    ApplyPendingBind();
    uint32_t apply = 0;
    const RenderSurfaceBase* boundColor = m_BoundSetup.color[0];
    const RenderSurfaceGLES* boundDepth = AsGL(m_BoundSetup.depth);
    // Flags for attachments that are absent or have no storage are dropped, and if none remain the
    // device is not called.
    if ((flags & kGfxClearColor) != 0 && HasStorage(boundColor))
        apply |= kGfxClearColor;
    if ((flags & kGfxClearDepth) != 0 && HasStorage(boundDepth))
        apply |= kGfxClearDepth;
    // A back buffer accepts a stencil clear whatever its format field says. Other depth surfaces
    // need a format with stencil.
    if ((flags & kGfxClearStencil) != 0 && HasStorage(boundDepth) &&
        (boundDepth->backBuffer != 0 || IsStencilGfxFormat(AsFormat(boundDepth->format))))
        apply |= kGfxClearStencil;
    if (apply != 0 && m_Device != nullptr)
        m_Device->ApplyClearStates(apply, color, depth, stencil);
}

void FramebufferManagerGLES::SetViewport(const RectInt& rect)
{
    // Remembered even when it is not sent. While a bind is pending, SendPendingRectangles delivers
    // it after the new framebuffer is bound.
    m_PendingViewport = rect;
    if (!m_BindPending && !SameRect(rect, m_AppliedViewport))
    {
        m_Layer.gl.glViewport(rect.x, rect.y, rect.width, rect.height);
        m_AppliedViewport = rect;
    }
}

void FramebufferManagerGLES::SetScissor(const RectInt& rect)
{
    m_PendingScissor = rect;
    // Follows the same rule as the viewport: sent at once only when no bind is pending and the
    // rectangle has changed.
    if (!m_BindPending && !SameRect(rect, m_AppliedScissor))
    {
        m_Layer.gl.glScissor(rect.x, rect.y, rect.width, rect.height);
        m_AppliedScissor = rect;
    }
}

void FramebufferManagerGLES::InvalidateState()
{
    // Forces the next draw or clear to bind again, for use when GL state may have changed outside
    // this class. The zero rectangles stand for "unknown", so the next non-empty ones are sent.
    m_BindPending = true;
    m_BoundFramebuffer = m_Layer.GetBoundFramebuffer(0);
    m_AppliedViewport = RectInt{0, 0, 0, 0};
    m_AppliedScissor = RectInt{0, 0, 0, 0};
}

void FramebufferManagerGLES::InvalidateDepth(bool onlyBackBuffer, bool separateStencil)
{
    if (!m_Layer.GetCaps().glCaps.hasInvalidateFramebuffer)
        return;
    // Lets a caller ask for the back buffer only: with any other framebuffer bound, nothing
    // happens.
    if (onlyBackBuffer && m_BoundFramebuffer != m_BackBufferFramebuffer)
        return;
    // No colour target is marked, so only depth and its stencil are invalidated.
    const bool colors[kMaxSupportedRenderTargets] = {};
    InvalidateAttachments(colors, true, separateStencil);
}

void FramebufferManagerGLES::DiscardContents(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    bool inUse = false;
    // A colour surface is looked for among the active colour targets, a depth surface only in the
    // depth slot.
    if (surface->colorSurface != 0)
    {
        for (int32_t i = 0; i < std::clamp(m_ActiveSetup.colorCount, 0, kMaxSupportedRenderTargets); ++i)
            inUse |= m_ActiveSetup.color[i] == surface;
    }
    else
        inUse = m_ActiveSetup.depth == surface;
    const bool invalidation = m_Layer.GetCaps().glCaps.hasInvalidateFramebuffer;
    // The store action is set only on a surface in use. On an idle one it would linger until the
    // end of its next use and discard what was drawn then. The load action suits both cases, since
    // it takes effect when the surface is next bound.
    surface->storeAction = inUse && invalidation ? kSurfaceDiscard : kSurfaceStore;
    surface->loadAction = invalidation ? kSurfaceDontCare : kSurfaceLoad;
}

void FramebufferManagerGLES::RegisterDefaultFramebuffers()
{
    InsertEntry(MakeFramebufferKey(m_BackBufferSetup), m_BackBufferFramebuffer);
    // When the back buffer is an off-screen framebuffer, the window needs an entry of its own. Its
    // key has one colour and one depth surface, with no texture or renderbuffer names.
    if (m_BackBufferFramebuffer.name != 0)
    {
        FramebufferKeyGLES window;
        std::memset(&window, 0, sizeof(window));
        window.colorCount = 1;
        window.hasDepth = 1;
        window.cubemapFace = -1;
        InsertEntry(window, kDefaultFramebufferGLES);
    }
    m_DefaultFramebuffersRegistered = true;
}

void FramebufferManagerGLES::ReleaseFramebuffers()
{
    // Drops the entries without GL deletes, because the names belonged to a context that is gone.
    // Deleting those numbers now could hit objects of a new context.
    m_Framebuffers.clear();
    m_DefaultFramebuffersRegistered = false;
    m_BackBufferFramebuffer = kDefaultFramebufferGLES;
    m_ActiveFramebuffer = kDefaultFramebufferGLES;
    m_BoundFramebuffer = kDefaultFramebufferGLES;
    RegisterDefaultFramebuffers();
    // The program died with the context: forget it without deleting.
    const bool reported = m_BlitProgram.failureReported;
    std::memset(static_cast<void*>(&m_BlitProgram), 0, sizeof(m_BlitProgram));
    m_BlitProgram.failureReported = reported;
}

void FramebufferManagerGLES::InitBackBufferSurfaces(RenderSurfaceGLES** outColor, RenderSurfaceGLES** outDepth,
    const ContextBoundName& framebuffer)
{
    // The size is read first, because initialising the surfaces again would otherwise lose it.
    const int32_t width = m_BackBufferColor.width;
    const int32_t height = m_BackBufferColor.height;
    InitBackBufferSurface(m_BackBufferColor, true, width, height);
    InitBackBufferSurface(m_BackBufferDepth, false, width, height);
    DefaultSetup(m_BackBufferSetup);
    // Redirects the default key, so setups that use the back buffer now resolve to the given
    // framebuffer.
    InsertEntry(MakeFramebufferKey(m_BackBufferSetup), framebuffer);
    m_BackBufferFramebuffer = framebuffer;
    if (outColor != nullptr)
        *outColor = &m_BackBufferColor;
    if (outDepth != nullptr)
        *outDepth = &m_BackBufferDepth;
}

void FramebufferManagerGLES::SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    // The mark is what makes SetRenderTargets treat these surfaces as the back buffer.
    m_BackBufferColor.backBuffer = 1;
    m_BackBufferDepth.backBuffer = 1;
    DefaultSetup(m_BackBufferSetup);
    // A colour surface without a texture or renderbuffer stands for the window itself, which is
    // framebuffer 0. Anything else gets a framebuffer built around it.
    const bool windowSurfaces = color.textureID == 0 && color.renderbuffer == 0;
    const ContextBoundName framebuffer = windowSurfaces ? kDefaultFramebufferGLES : GetFramebuffer(m_BackBufferSetup);
    InsertEntry(MakeFramebufferKey(m_BackBufferSetup), framebuffer);
    m_BackBufferFramebuffer = framebuffer;
}

void FramebufferManagerGLES::OnContextActivated(RenderSurfaceGLES** outColor, RenderSurfaceGLES** outDepth)
{
    InitBackBufferSurfaces(outColor, outDepth, m_BackBufferFramebuffer);
    m_BindPending = true;
    // The GL state of this context is taken as unknown after the switch, so the next use binds
    // again and resends its rectangles.
    m_BoundFramebuffer = m_Layer.GetBoundFramebuffer(0);
    m_AppliedViewport = RectInt{0, 0, 0, 0};
    m_AppliedScissor = RectInt{0, 0, 0, 0};
    if (!m_BoundSetupValid)
    {
        if (m_ActiveSetupValid)
            BindSetup(1);
        else
        {
            // The back buffer becomes the bound setup first. SetRenderTargets then applies store
            // actions to it and not to a setup that has lost a surface.
            BindSetup(0);
            SetRenderTargets(m_BackBufferSetup);
        }
    }
    else if (!m_ActiveSetupValid)
        SetRenderTargets(m_BackBufferSetup);
    // Framebuffers can only be deleted in the context that owns them, so deletions noted while
    // another context was current are carried out now.
    ProcessPendingDeletions();
}

// Deletes the cached framebuffers whose key the predicate accepts. The result tells whether the
// one bound for drawing on entry was among them.
template <typename Predicate>
bool FramebufferManagerGLES::PurgeFramebuffers(Predicate pick)
{
    const ContextBoundName remembered = m_Layer.GetBoundFramebuffer(0);
    const GLenum target = m_Layer.GetTranslation().drawFramebufferTarget;
    bool rememberedDeleted = false;
    for (size_t i = 0; i < m_Framebuffers.size();)
    {
        Entry& entry = m_Framebuffers[i];
        // Entries for the window's framebuffer are kept whatever the predicate says.
        if (!pick(entry.key) || entry.framebuffer.name == 0)
        {
            ++i;
            continue;
        }
        m_Layer.BindFramebuffer(0, entry.framebuffer);
        // Attachments are taken off before the delete, which needs the framebuffer bound.
        for (uint32_t c = 0; c < entry.key.colorCount && c < kMaxSupportedRenderTargets; ++c)
            m_Layer.gl.glFramebufferTexture2D(target, GLenum(GL_COLOR_ATTACHMENT0 + c), GL_TEXTURE_2D, 0, 0);
        if (entry.key.hasDepth)
        {
            m_Layer.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            m_Layer.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        // Both comparisons must precede the delete, which overwrites the entry's handle with the
        // deleted marker.
        rememberedDeleted |= entry.framebuffer == remembered;
        if (entry.framebuffer == m_ActiveFramebuffer)
            m_ActiveFramebuffer = m_BackBufferFramebuffer;
        DeleteFramebufferGLES(m_Layer, entry.framebuffer, m_BackBufferFramebuffer);
        // The entries behind it move down by one, so the index stays where it is. The entry
        // reference is dead from here on.
        m_Framebuffers.erase(m_Framebuffers.begin() + i);
    }
    // A deleted framebuffer cannot be bound again. In that case the replacement chosen during the
    // delete stays bound.
    if (!rememberedDeleted)
        m_Layer.BindFramebuffer(0, remembered);
    return rememberedDeleted;
}

void FramebufferManagerGLES::DestroySurface(RenderSurfaceGLES* surface, FramebufferManagerGLES* const* others, int32_t otherCount)
{
    if (surface == nullptr)
        return;
    // Framebuffers of other contexts cannot be deleted from this one, so those managers only take
    // note and finish when their context becomes active.
    for (int32_t i = 0; i < otherCount; ++i)
        if (others[i] != nullptr && others[i] != this)
            others[i]->ForgetSurfaceDeferred(surface);
    if (m_Device != nullptr)
        m_Device->ForgetQueuedMips(surface);
    // The surface must still hold its names at this point, because entries are found by comparing
    // them with the keys.
    PurgeFramebuffers([surface](const FramebufferKeyGLES& key) { return KeyRefersTo(key, *surface); });
    // The purge can change the binding behind the manager's back, so it is read again from the
    // layer.
    m_BoundFramebuffer = m_Layer.GetBoundFramebuffer(0);
    const bool inActive = SetupUses(m_ActiveSetup, *surface);
    // A setup that still mentions the surface is marked unusable, which makes RestoreRenderTarget
    // move away from it.
    m_ActiveSetupValid = !inActive;
    m_BoundSetupValid = !SetupUses(m_BoundSetup, *surface);
    if (inActive)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    RestoreRenderTarget();
}

void FramebufferManagerGLES::RestoreRenderTarget()
{
    // If only the bound setup was hit, the active one takes over. If both were, everything returns
    // to the back buffer.
    if (!m_BoundSetupValid)
    {
        if (m_ActiveSetupValid)
        {
            m_BoundSetup = m_ActiveSetup;
            m_BoundSetupValid = true;
            m_BoundFramebuffer = m_ActiveFramebuffer;
            m_Layer.BindFramebuffer(0, m_BoundFramebuffer);
            SendPendingRectangles();
        }
        else
        {
            // Binding first keeps SetRenderTargets from applying store actions to the surface that
            // is being destroyed.
            BindSetup(0);
            SetRenderTargets(m_BackBufferSetup);
        }
    }
    else if (!m_ActiveSetupValid)
        SetRenderTargets(m_BackBufferSetup);
}

void FramebufferManagerGLES::ForgetSurfaceDeferred(RenderSurfaceGLES* surface)
{
    // Removes the surface from a setup and closes the gap: targets A, S, B with S destroyed become
    // A, B with a count of 2. The result tells whether anything was removed.
    auto strip = [surface](RenderTargetSetup& setup) {
        bool removed = false;
        int32_t count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
        for (int32_t i = 0; i < count;)
        {
            if (setup.color[i] == surface)
            {
                for (int32_t j = i; j + 1 < count; ++j)
                    setup.color[j] = setup.color[j + 1];
                setup.color[--count] = nullptr;
                removed = true;
            }
            else
                ++i;
        }
        setup.colorCount = count;
        if (setup.depth == surface)
        {
            setup.depth = nullptr;
            removed = true;
        }
        return removed;
    };
    m_ActiveSetupValid = !strip(m_ActiveSetup);
    m_BoundSetupValid = !strip(m_BoundSetup);
    // Only the names are kept, since the surface object may be gone when they are processed. Zero
    // is left out because it would match the unset slots of unrelated keys.
    if (surface->textureID != 0)
        m_TexturesToForget.push_back(surface->textureID);
    if (surface->renderbuffer != 0)
        m_RenderbuffersToForget.push_back(surface->renderbuffer);
    if (surface->stencilRenderbuffer != 0)
        m_RenderbuffersToForget.push_back(surface->stencilRenderbuffer);
}

void FramebufferManagerGLES::ProcessPendingDeletions()
{
    // Needs this manager's context to be current. The plain comparison is enough here because zero
    // names were never put on the list.
    for (TextureID id : m_TexturesToForget)
        PurgeFramebuffers([id](const FramebufferKeyGLES& key) {
            for (uint32_t i = 0; i < key.colorCount && i < kMaxSupportedRenderTargets; ++i)
                if (key.colorTexture[i] == id)
                    return true;
            return key.hasDepth && key.depthTexture == id;
        });
    for (GLuint name : m_RenderbuffersToForget)
        PurgeFramebuffers([name](const FramebufferKeyGLES& key) {
            for (uint32_t i = 0; i < key.colorCount && i < kMaxSupportedRenderTargets; ++i)
                if (key.colorRenderbuffer[i] == name)
                    return true;
            // Depth and stencil renderbuffers are in the same list as colour ones, so each name is
            // tested against all three places in a key.
            return key.hasDepth && (key.depthRenderbuffer == name || key.stencilRenderbuffer == name);
        });
    m_TexturesToForget.clear();
    m_RenderbuffersToForget.clear();
    // The purges may have deleted the bound framebuffer and switched to a replacement, so the
    // record is brought up to date once at the end.
    m_BoundFramebuffer = m_Layer.GetBoundFramebuffer(0);
}
