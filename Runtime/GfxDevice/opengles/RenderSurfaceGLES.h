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

struct TextureRecordGLES;

// Creates the surface's texture storage or renderbuffers for the graphics format. A surface meant
// for the VR device offers its texture to it first, which may provide the storage itself.
void CreateRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat);
// Drops one reference; the last deletes the texture (and its record) and the renderbuffers.
void ReleaseRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface);
// A context's back-buffer surface: zero-filled, one sample, 2D, marked as back buffer.
void InitBackBufferSurface(RenderSurfaceGLES& surface, bool color, int32_t width, int32_t height);

// The first steps of CreateRenderSurfaceGLObjects, without storage: the texture record of a surface
// with a texture (found or made, given a GL name of the surface's target, the format noted) ...
TextureRecordGLES* PrepareSurfaceTextureRecord(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat);
// ... and before it the format, the shared counter (kept when one exists) and the sample count
// lowered to what the driver supports.
TextureRecordGLES* PrepareRenderSurfaceGLObjects(CallLayerGLES& layer, RenderSurfaceGLES& surface, int32_t graphicsFormat);

// Surfaces over GL objects a native plug-in made. The description says what the plug-in knows of
// them; backBuffer marks one that stands for a window's framebuffer.
struct NativeRenderSurfaceDescGLES
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t dimension;
    int32_t samples;
    uint8_t backBuffer;
};
// A surface with no GPU object of its own (flag 0x40): zero-filled but for its shared counter,
// which is made when missing; one sample, 2D, the description's size and back-buffer byte.
void InitWrappedRenderSurface(RenderSurfaceGLES& surface, bool color, const NativeRenderSurfaceDescGLES& desc);
// The same on a record of the backend device; null without one.
RenderSurfaceGLES* CreateWrappedRenderSurface(bool color, const NativeRenderSurfaceDescGLES& desc);
// Fills a record (the given one, else a new one of the backend device) over the plug-in's texture id
// or renderbuffer: shape, samples (lowered to the driver's limit), format, the counter when missing,
// the id registered in the texture id map; a memoryless surface, where the capabilities allow them,
// neither loads nor stores. With flag 0x40 the record is only initialised as a wrapped surface.
RenderSurfaceGLES* CreateRenderSurfaceFromNative(uint32_t flags, RenderSurfaceGLES* surface, bool color,
    TextureID textureID, const NativeRenderSurfaceDescGLES& desc, GLuint renderbuffer, int32_t format);

GLuint CreateRenderbufferGLES(CallLayerGLES& layer, int32_t samples, int32_t format, int32_t width, int32_t height);
void DeleteRenderbufferGLES(CallLayerGLES& layer, GLuint& name);
