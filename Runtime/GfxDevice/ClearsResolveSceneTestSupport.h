// Test support: the golden scene of clears, copies and a resolve, drawn on each real device: the
// 64 x 64 target cleared grey with a yellow corner through the scissor, a 32 x 32 texture cleared
// red with its right half green through the scissor, a 4-sample 16 x 16 surface cleared blue and
// resolved; the texture and the resolved surface are then copied onto the target (the device's
// own way), against the golden image "opengl-clears-blit-resolve".
#pragma once

#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace clears_resolve_scene
{
// The texture lands with its lower-left corner at (0, 16), the resolved surface at (44, 44).
inline constexpr RectInt kTextureTile = {0, 16, 32, 32};
inline constexpr RectInt kResolvedTile = {44, 44, 16, 16};

struct Surfaces
{
    TextureID textureID;
    // 0 unless the resolved surface was asked for as a texture.
    TextureID resolvedID;
    RenderSurfaceHandle texture;
    RenderSurfaceHandle multisampled;
    RenderSurfaceHandle resolved;

    void Destroy(GfxDevice& device)
    {
        for (RenderSurfaceHandle* surface : {&texture, &multisampled, &resolved})
            device.DestroyRenderSurface(*surface);
    }
};

// The clears and the resolve; the target (with its depth) is bound again at the end. The
// surfaces are made with surfaceFlags (the texture with its id, the resolved surface with one
// when resolvedAsTexture: a device that copies between textures takes it). clearRect(rect, colour)
// clears a part of the bound target the device's way (OpenGL's clear keeps to the scissor,
// Vulkan's to the viewport); whole targets are cleared over the viewport set to them.
template <class ClearRect>
Surfaces ClearAndResolve(GfxDevice& device, const RenderTargetSetup& target, uint32_t surfaceFlags, bool resolvedAsTexture, ClearRect clearRect)
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    const float yellow[4] = {1, 1, 0, 1};
    device.SetRenderTargetsNative(target);
    device.SetViewport(RectInt{0, 0, 64, 64});
    device.Clear(kGfxClearAll, grey, 1.0f, 0);
    clearRect(RectInt{40, 0, 24, 24}, yellow);

    Surfaces made = {};
    made.textureID = device.AllocateTextureID();
    made.texture = device.CreateRenderColorSurface(made.textureID, 32, 32, 1, 1, 2, 0, surfaceFlags);
    device.SetRenderTargetsNative(OneColorSetup(made.texture.object, nullptr));
    device.SetViewport(RectInt{0, 0, 32, 32});
    device.Clear(kGfxClearColor, red, 1.0f, 0);
    clearRect(RectInt{16, 0, 16, 32}, green);

    made.multisampled = device.CreateRenderColorSurface(0, 16, 16, 4, 1, 2, 0, surfaceFlags);
    made.resolvedID = resolvedAsTexture ? device.AllocateTextureID() : TextureID(0);
    made.resolved = device.CreateRenderColorSurface(made.resolvedID, 16, 16, 1, 1, 2, 0, surfaceFlags);
    device.SetRenderTargetsNative(OneColorSetup(made.multisampled.object, nullptr));
    device.SetViewport(RectInt{0, 0, 16, 16});
    device.Clear(kGfxClearColor, blue, 1.0f, 0);
    device.ResolveColorSurface(made.multisampled, made.resolved);
    device.SetRenderTargetsNative(target);
    device.SetViewport(RectInt{0, 0, 64, 64});
    return made;
}
}
