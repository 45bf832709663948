// Test support: one scripted frame that every device draws through GfxDevice calls alone, so
// that the OpenGL and the Vulkan device answer to one golden image: the back buffer cleared, an
// off-screen multisampled target cleared and drawn into, resolved into a texture, the texture
// copied into the back buffer by a draw, and the back buffer read back. Each device brings its
// own two programs (a flat colour, and a fetch of the texture's texels), both drawing a triangle
// over the whole viewport without vertex buffers.
#pragma once

#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

struct DeviceScenePrograms
{
    void* context;
    // Every pixel of the viewport takes the colour.
    void (*drawFlat)(void* context, GfxDevice& device, const float color[4]);
    // The pixel at (x, y) of the target takes the texel at (x - 16, y - 16), rows from the bottom.
    void (*drawFetched)(void* context, GfxDevice& device, TextureID texture);
};

inline constexpr int kDeviceSceneSize = 64;
inline constexpr const char* kDeviceSceneGoldenImage = "device-target-resolve-copy";

// The back buffer's pixels after the frame, RGBA rows from the bottom; empty when they could not
// be read.
inline std::vector<uint8_t> DrawDeviceScene(GfxDevice& device, const DeviceScenePrograms& programs)
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float green[4] = {0, 1, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    const float magenta[4] = {1, 0, 1, 1};
    auto bind = [&device](RenderSurfaceBase* color, RenderSurfaceBase* depth) { device.SetRenderTargets(OneColorSetup(color, depth)); };
    device.BeginFrame();
    // No culling and no depth test: the programs' triangles wind either way and lie at depth 0.
    GfxRasterState raster = {};
    raster.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(raster));
    const GfxDepthState depth = {0, 8};
    device.SetDepthState(device.CreateDepthState(depth));
    GfxBlendState blend = {};
    for (RenderTargetBlendState& target : blend.renderTarget)
        target = RenderTargetBlendState{15, 1, 0, 1, 0, 0, 0};
    device.SetBlendState(device.CreateBlendState(blend));
    RenderSurfaceBase* back = device.GetBackBufferColorSurface().object;
    bind(back, device.GetBackBufferDepthSurface().object);
    device.SetViewport(RectInt{0, 0, kDeviceSceneSize, kDeviceSceneSize});
    device.Clear(kGfxClearAll, grey, 1.0f, 0);

    // A 32x32 target of four samples: green, its right half red, its upper left quarter blue.
    const TextureID texture = device.AllocateTextureID();
    RenderSurfaceHandle multisampled = device.CreateRenderColorSurface(TextureID(), 32, 32, 4, 1, 2, 0, 0);
    // Without depth, as a render texture of depth format 0 has: a depth surface without storage.
    RenderSurfaceHandle noDepth = device.CreateRenderDepthSurface(TextureID(), 32, 32, 4, 1, 2, 0, 0);
    RenderSurfaceHandle resolved = device.CreateRenderColorSurface(texture, 32, 32, 1, 1, 2, 0, 0);
    std::vector<uint8_t> pixels;
    if (multisampled.object != nullptr && noDepth.object != nullptr && resolved.object != nullptr)
    {
        bind(multisampled.object, noDepth.object);
        device.SetViewport(RectInt{0, 0, 32, 32});
        device.Clear(kGfxClearColor, green, 1.0f, 0);
        device.SetViewport(RectInt{16, 0, 16, 32});
        programs.drawFlat(programs.context, device, red);
        device.SetViewport(RectInt{0, 16, 16, 16});
        programs.drawFlat(programs.context, device, blue);
        device.ResolveColorSurface(multisampled, resolved);

        // The texture into the middle of the back buffer, and a magenta corner.
        bind(back, device.GetBackBufferDepthSurface().object);
        device.SetViewport(RectInt{16, 16, 32, 32});
        programs.drawFetched(programs.context, device, texture);
        device.SetViewport(RectInt{0, 0, 8, 8});
        programs.drawFlat(programs.context, device, magenta);
        device.SetViewport(RectInt{0, 0, kDeviceSceneSize, kDeviceSceneSize});
        pixels.assign(size_t(kDeviceSceneSize) * kDeviceSceneSize * 4, 0x55);
        if (!device.ReadPixels(RectInt{0, 0, kDeviceSceneSize, kDeviceSceneSize}, pixels.data(), int32_t(pixels.size())))
            pixels.clear();
    }
    device.DestroyRenderSurface(multisampled);
    device.DestroyRenderSurface(noDepth);
    device.DestroyRenderSurface(resolved);
    device.EndFrame();
    return pixels;
}

// The pixels the scene computes (rows from the bottom), checked apart from any golden image: how
// many differ by more than the tolerance in a channel.
inline int CountDeviceScenePixelsOtherThanComputed(const std::vector<uint8_t>& pixels, int tolerance)
{
    if (pixels.size() != size_t(kDeviceSceneSize) * kDeviceSceneSize * 4)
        return kDeviceSceneSize * kDeviceSceneSize;
    const uint8_t grey[4] = {128, 128, 128, 255}, magenta[4] = {255, 0, 255, 255}, red[4] = {255, 0, 0, 255},
                  blue[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
    int wrong = 0;
    for (int y = 0; y < kDeviceSceneSize; ++y)
        for (int x = 0; x < kDeviceSceneSize; ++x)
        {
            const int tx = x - 16, ty = y - 16;
            const uint8_t* expected = grey;
            if (x < 8 && y < 8)
                expected = magenta;
            else if (tx >= 0 && tx < 32 && ty >= 0 && ty < 32)
                expected = tx >= 16 ? red : (ty >= 16 ? blue : green);
            const uint8_t* actual = &pixels[(size_t(y) * kDeviceSceneSize + x) * 4];
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near = near && std::abs(int(actual[c]) - int(expected[c])) <= tolerance;
            wrong += near ? 0 : 1;
        }
    return wrong;
}
