// Framebuffers of the OpenGL device: the call layer's framebuffer operations (create and delete
// with context ownership, draw buffers, blits and resolves, the completeness report) and the
// per-context FramebufferManagerGLES, which builds one framebuffer object per distinct set of
// attached surfaces, binds it lazily (viewport, scissor and load actions go with the bind at the
// next operation that needs the target) and purges framebuffers of destroyed surfaces.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <cstdint>

class GfxDeviceGLES;

// The window's own framebuffer as the manager names it.
inline constexpr ContextBoundName kDefaultFramebufferGLES = {0, uintptr_t(-1)};

// ---- Operations of the call layer ----
ContextBoundName CreateFramebufferGLES(CallLayerGLES& layer);
// Rebinds the replacement (the window's framebuffer when it is the handle itself) where the
// handle is bound, deletes it and marks the handle deleted.
void DeleteFramebufferGLES(CallLayerGLES& layer, ContextBoundName& framebuffer, const ContextBoundName& replacement);
// Desktop contexts take one buffer through glDrawBuffer.
void SetDrawBuffersGLES(CallLayerGLES& layer, int32_t count, const GLenum* buffers);
// ReadAttachmentIndex: 0 none, 1 keep, 2 back buffer, 3..10 colour attachments 0..7.
// BlitMaskIndex: 0 colour, 1 depth, 2 stencil, 3 colour and depth.
void BlitColorGLES(CallLayerGLES& layer, const ContextBoundName& source, int32_t readAttachment, const ContextBoundName& destination,
    const ContextBoundName& intermediate, const RectInt& sourceRect, const RectInt& destinationRect, int32_t mask);
void BlitDepthGLES(CallLayerGLES& layer, const ContextBoundName& source, int32_t readAttachment, const ContextBoundName& destination,
    int32_t width, int32_t height, int32_t mask);
struct AttachmentInfoGLES
{
    GLenum type; // GL_NONE, GL_TEXTURE or GL_RENDERBUFFER
    GLuint name;
};
// What the framebuffer has at the attachment point; the draw binding is restored afterwards.
AttachmentInfoGLES QueryAttachmentGLES(CallLayerGLES& layer, const ContextBoundName& framebuffer, GLenum attachment);
// The bit depths and sample counts of the bound draw framebuffer; zero where not queried.
struct FramebufferBitsGLES
{
    GLint red, green, blue, alpha, depth, stencil;
    GLint samples, sampleBuffers, coverageSamples, coverageBuffers;
};
FramebufferBitsGLES ReadFramebufferBitsGLES(CallLayerGLES& layer);
// True when complete; otherwise, with report set, logs which attachments the framebuffer holds.
bool CheckFramebufferStatusGLES(CallLayerGLES& layer, const ContextBoundName& framebuffer, bool report);
const char* GetFramebufferStatusName(GLenum status);

// The framebuffer map's key: what a set-up attaches.
struct FramebufferKeyGLES
{
    uint32_t colorCount;
    uint32_t colorTexture[kMaxSupportedRenderTargets];
    uint32_t colorRenderbuffer[kMaxSupportedRenderTargets];
    uint32_t depthTexture;
    uint32_t depthRenderbuffer;
    uint32_t stencilRenderbuffer;
    uint32_t mipLevel;
    int32_t depthSlice;
    int32_t cubemapFace;
    uint8_t hasDepth;
};
FramebufferKeyGLES MakeFramebufferKey(const RenderTargetSetup& setup);
bool FramebufferKeyLess(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b);
bool FramebufferKeysEqual(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b);

class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(CallLayerGLES& layer, GfxDeviceGLES* device);
    ~FramebufferManagerGLES();
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;

    ContextBoundName GetFramebuffer(const RenderTargetSetup& setup);
    ContextBoundName GetSingleColorFramebuffer(RenderSurfaceGLES* color);
    ContextBoundName GetDepthOnlyFramebuffer(RenderSurfaceGLES* depth);
    void SetRenderTargets(const RenderTargetSetup& setup);
    // which: 0 back buffer, 1 active, 2 bound.
    void SetRenderTargetsToKnownSetup(int32_t which, bool resetLoadActions);
    void BindSetup(int32_t which);
    void ApplyPendingBind();
    void RestoreRenderTarget();
    void InvalidateState();
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil);
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    void InvalidateAttachments(const bool colors[kMaxSupportedRenderTargets], bool depth, bool separateStencil);
    void ApplyStoreActions();
    void InvalidateDepth(bool onlyBackBuffer, bool separateStencil);
    void DiscardContents(RenderSurfaceGLES* surface);
    void RegisterDefaultFramebuffers();
    // The context's objects are gone (lost context): forget them without deleting.
    void ReleaseFramebuffers();
    void InitBackBufferSurfaces(RenderSurfaceGLES** outColor, RenderSurfaceGLES** outDepth, const ContextBoundName& framebuffer);
    void SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth);
    void OnContextActivated(RenderSurfaceGLES** outColor, RenderSurfaceGLES** outDepth);
    // others: the managers of the other contexts, which forget the surface when next activated.
    void DestroySurface(RenderSurfaceGLES* surface, FramebufferManagerGLES* const* others, int32_t otherCount);
    void ForgetSurfaceDeferred(RenderSurfaceGLES* surface);
    void ProcessPendingDeletions();

    const RenderTargetSetup& GetActiveSetup() const { return m_ActiveSetup; }
    const RenderTargetSetup& GetBoundSetup() const { return m_BoundSetup; }
    ContextBoundName GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    ContextBoundName GetBoundFramebuffer() const { return m_BoundFramebuffer; }
    ContextBoundName GetBackBufferFramebuffer() const { return m_BackBufferFramebuffer; }
    RenderSurfaceGLES& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceGLES& GetBackBufferDepth() { return m_BackBufferDepth; }
    bool IsBindPending() const { return m_BindPending; }
    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }
    BlitProgramGLES& GetBlitProgram() { return m_BlitProgram; }
    // Sets the back-buffer surfaces' size (the window's drawable size).
    void SetBackBufferSize(int32_t width, int32_t height);

private:
    struct Entry
    {
        FramebufferKeyGLES key;
        ContextBoundName framebuffer;
    };
    void DefaultSetup(RenderTargetSetup& setup);
    Entry* FindEntry(const FramebufferKeyGLES& key);
    void InsertEntry(const FramebufferKeyGLES& key, const ContextBoundName& framebuffer);
    void AttachTexture(RenderSurfaceGLES& surface, const RenderTargetSetup& setup, GLenum attachment, const struct TextureRecordGLES& record,
        GLenum target, bool multiview);
    // Detaches, deletes and erases every entry the predicate picks; answers whether the draw
    // binding in force before was one of them.
    template <typename Predicate>
    bool PurgeFramebuffers(Predicate pick);
    void SendPendingRectangles();

    CallLayerGLES& m_Layer;
    GfxDeviceGLES* m_Device;
    dynamic_array<Entry> m_Framebuffers;
    RenderTargetSetup m_BackBufferSetup;
    RenderTargetSetup m_BoundSetup;
    ContextBoundName m_BoundFramebuffer;
    RectInt m_AppliedViewport;
    RectInt m_AppliedScissor;
    bool m_BoundSetupValid;
    RenderTargetSetup m_ActiveSetup;
    ContextBoundName m_ActiveFramebuffer;
    RectInt m_PendingViewport;
    RectInt m_PendingScissor;
    bool m_ActiveSetupValid;
    bool m_BindPending;
    BlitProgramGLES m_BlitProgram;
    ContextBoundName m_BackBufferFramebuffer;
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    dynamic_array<TextureID> m_TexturesToForget;
    dynamic_array<GLuint> m_RenderbuffersToForget;
    bool m_DefaultFramebuffersRegistered;
};
