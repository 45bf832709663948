// BlitProgramGLES: the built-in GLSL program that copies a texture into the current render target
// with one triangle covering the viewport, sampling a sub-rectangle of the source through a
// per-draw offset and scale. One per GL context, held by that context's framebuffer manager.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLDefinitions.h"

#include <cstdint>

class GfxDevice;
class CallLayerGLES;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceBlendState;
struct DeviceRasterState;

// The vertex and fragment texts for a context level, alpha mode (0 alpha written as 1, 1 kept)
// and sRGB conversion flag. The texts stay valid until the next call.
const char* GetBlitVertexShaderText(int32_t level);
const char* GetBlitFragmentShaderText(int32_t level, int32_t alphaMode, int32_t convertToSRGB);

struct BlitProgramGLES
{
    GLuint program;
    GLuint vertexBuffer;
    GLuint indexBuffer;
    GLint textureLocation;
    GLint uvOffsetAndScaleLocation;
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;

    // Creates the program on first call (a failed compile or link is logged once per record).
    bool Initialize(GfxDevice& device, CallLayerGLES& layer, int32_t alphaMode, int32_t convertToSRGB);
    void Release(CallLayerGLES& layer);
    void Draw(GfxDevice& device, CallLayerGLES& layer, TextureID textureID, const float uvOffsetAndScale[4]);
    void Blit(GfxDevice& device, CallLayerGLES& layer, TextureID textureID);
    void BlitRect(GfxDevice& device, CallLayerGLES& layer, int32_t sourceWidth, int32_t sourceHeight, TextureID textureID, int32_t sourceX,
        int32_t sourceY, int32_t sourceW, int32_t sourceH, int32_t destX, int32_t destY, int32_t destW, int32_t destH);
    // Set when a compile or link failure was reported, so that it is reported once.
    bool failureReported;
};

// The holder form: the options beside the program; changing one releases the program.
struct BlitProgramHolderGLES
{
    BlitProgramGLES program;
    int32_t alphaMode;
    int32_t convertToSRGB;

    void SetAlphaMode(CallLayerGLES& layer, int32_t mode);
    void SetConvertToSRGB(CallLayerGLES& layer, int32_t convert);
    void Blit(CallLayerGLES& layer, TextureID textureID);
    void BlitRect(CallLayerGLES& layer, int32_t sourceWidth, int32_t sourceHeight, TextureID textureID, int32_t sourceX, int32_t sourceY,
        int32_t sourceW, int32_t sourceH, int32_t destX, int32_t destY, int32_t destW, int32_t destH);
};
