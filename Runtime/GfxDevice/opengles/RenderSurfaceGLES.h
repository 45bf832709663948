// RenderSurfaceGLES: the OpenGL device's render surface record (the shared head followed by the GL
// objects behind it), the render-texture and depth format tables, and the creation and release of
// a surface's texture storage or renderbuffers. Framebuffers are never kept in a surface: the
// framebuffer manager builds them from surfaces (FramebufferGLES.h).
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include <atomic>
#include <cstdint>

// Surface flag bits the OpenGL device reads besides the shared ones.
enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceHasMips = 0x2,
    kSurfaceSRGB = 0x4,
    kSurfaceShadowCompare = 0x8,
    kSurfaceAutoMips = 0x80,
    kSurfaceMultiview = 0x200,
    kSurfaceVR = 0x400,
    kSurfaceMultisampleTexture = 0x4000,
};

struct RenderSurfaceGLES : RenderSurfaceBase
{
    // Shared by records that are copies of each other; the GL objects go with the last one.
    std::atomic<int32_t>* refCount;
    GLuint renderbuffer;
    int32_t format;
    GLuint stencilRenderbuffer;
};
#if defined(__i386__)
static_assert(sizeof(RenderSurfaceGLES) == 48, "the GL surface record is 48 bytes on i386");
#endif

// Render-texture format index (0..27) to graphics format; the sRGB column when asked and present.
int32_t GetColorSurfaceGraphicsFormat(int32_t renderTextureFormat, bool sRGB);
// 0 none, 1 16-bit depth, 2 24-bit depth with stencil.
int32_t GetDepthSurfaceGraphicsFormat(int32_t depthFormat);

// Creates the surface's texture storage or renderbuffers for the graphics format.
void CreateRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat);
// Drops one reference; the last deletes the texture (and its record) and the renderbuffers.
void ReleaseRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface);
// A context's back-buffer surface: zero-filled, one sample, 2D, marked as back buffer.
void InitBackBufferSurface(RenderSurfaceGLES& surface, bool color, int32_t width, int32_t height);

GLuint CreateRenderbufferGLES(CallLayerGLES& layer, int32_t samples, int32_t format, int32_t width, int32_t height);
void DeleteRenderbufferGLES(CallLayerGLES& layer, GLuint& name);
