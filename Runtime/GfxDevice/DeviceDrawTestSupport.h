// Test support for tests that draw on a real device (OpenGL core on llvmpipe, Vulkan on
// lavapipe): buffers made from data, the viewport's square with texture coordinates, one-colour
// target setups, the bound target's pixels in the engine's row order, and the deletion of what a
// test made.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <algorithm>
#include <vector>

// A buffer of the data for the target (kGfxBufferTargetVertex bit 0x1, the index bit 0x2 ...),
// kept in made so that the test deletes it.
inline GfxBuffer* CreateTestBuffer(GfxDevice& device, const void* data, uint32_t size, uint32_t target, uint32_t stride,
    std::vector<GfxBuffer*>& made)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateBuffer(desc, data, 0);
    if (buffer != nullptr)
        made.push_back(buffer);
    return buffer;
}

// The viewport's square with texture coordinates from lowUV to highUV (position and first texture
// coordinate), drawn with the program and textures set; clockwise on screen, the winding of the
// engine's front faces.
inline void DrawViewportSquare(GfxDevice& device, float lowUV, float highUV, std::vector<GfxBuffer*>& made)
{
    const float l = lowUV, h = highUV;
    const float vertices[6][5] = {{-1, -1, 0, l, l}, {1, 1, 0, h, h}, {1, -1, 0, h, l}, {-1, -1, 0, l, l}, {-1, 1, 0, l, h}, {1, 1, 0, h, h}};
    GfxBuffer* square = CreateTestBuffer(device, vertices, sizeof(vertices), 0x1, 20, made);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kVertexFormatFloat, 2};
    VertexDeclaration* declaration = device.GetVertexDeclaration(&layout);
    const VertexStreamSource stream = {square, 20};
    DrawBuffersRange range = {};
    range.vertexCount = 6;
    device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
}

// The targets of one colour surface and a depth surface (either may be null), no cube face.
inline RenderTargetSetup OneColorSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return setup;
}

// What a test made on the device, deleted before the device goes.
inline void DeleteTestObjects(GfxDevice& device, const std::vector<GfxBuffer*>& buffers, const std::vector<GpuProgram*>& programs,
    const std::vector<TextureID>& textures)
{
    for (GfxBuffer* buffer : buffers)
        device.DeleteBuffer(buffer);
    for (GpuProgram* program : programs)
        device.DestroyGpuProgram(program);
    for (TextureID texture : textures)
        device.DeleteTexture(texture);
}

// The bound target's pixels, bottom row first. The Vulkan device reads every target as if its
// rows ran top-down (as the back buffer's and those of render textures drawn without a flip do);
// a render texture drawn flipped holds its rows bottom-up, so its read-back comes back upside
// down, and the rows are put back as scripts' read-backs put them back. OpenGL reads its own
// bottom-up rows.
inline bool ReadTargetPixels(GfxDevice& device, const RectInt& rect, std::vector<uint8_t>& pixels)
{
    pixels.assign(size_t(rect.width) * size_t(rect.height) * 4, 0);
    if (!device.ReadPixels(rect, pixels.data(), int32_t(pixels.size())))
        return false;
    const RenderSurfaceBase* surface = device.GetActiveColorSurface(0).object;
    const bool drawnFlipped = surface != nullptr && surface->backBuffer == 0 && (surface->flags & kSurfaceFlippedRows) == 0;
    if (device.GetRenderer() == kGfxRendererVulkan && drawnFlipped)
        for (int32_t y = 0; y < rect.height / 2; ++y)
            std::swap_ranges(pixels.begin() + ptrdiff_t(y) * rect.width * 4, pixels.begin() + ptrdiff_t(y + 1) * rect.width * 4,
                pixels.begin() + ptrdiff_t(rect.height - 1 - y) * rect.width * 4);
    return true;
}
