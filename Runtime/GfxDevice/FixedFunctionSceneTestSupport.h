// Test support: the fixed-function golden scene drawn on each real device: blending, colour
// masks, depth and stencil tests and culling, each in a quarter of a 64 x 64 target, as
// pixel-aligned rectangles, compared with an image computed from the states by a model of the
// target and with the golden image "opengl-fixed-function-states".
#pragma once

#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace fixed_function_scene
{
// What a draw of one pixel-aligned rectangle sets, and a model of the target that applies it to
// each covered pixel as GL does, so that the expected image is computed rather than recorded.
struct RectDraw
{
    int x0, y0, x1, y1;
    float z;
    float color[4];
    bool clockwise;
    GfxBlendState blend;
    GfxDepthState depth;
    GfxStencilState stencil;
    int32_t stencilRef;
    GfxRasterState raster;
};

struct TargetModel
{
    float color[64 * 64][4];
    float depth[64 * 64];
    int stencil[64 * 64];

    void Clear(const float rgba[4])
    {
        for (int i = 0; i < 64 * 64; ++i)
        {
            for (int c = 0; c < 4; ++c)
                color[i][c] = Quantize(rgba[c]);
            depth[i] = 1.0f;
            stencil[i] = 0;
        }
    }
    static float Quantize(float value) { return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; }
    static bool Compare(int function, float a, float b)
    {
        switch (function)
        {
            case 1: return false;
            case 2: return a < b;
            case 3: return a == b;
            case 4: return a <= b;
            case 5: return a > b;
            case 6: return a != b;
            case 7: return a >= b;
            default: return true;
        }
    }
    static float Factor(int factor, const float* source, const float* destination, int channel)
    {
        switch (factor)
        {
            case 0: return 0.0f;
            case 5: return source[3];
            case 10: return 1.0f - source[3];
            default: return 1.0f;
        }
    }
    void Draw(const RectDraw& d)
    {
        // Culling: back faces are those wound counter-clockwise on screen.
        if (d.raster.cullMode == 2 && !d.clockwise)
            return;
        const float z = d.z * 0.5f + 0.5f;
        const RenderTargetBlendState& b = d.blend.renderTarget[0];
        for (int y = d.y0; y < d.y1; ++y)
            for (int x = d.x0; x < d.x1; ++x)
            {
                const int i = y * 64 + x;
                if (d.stencil.stencilEnable != 0)
                {
                    if (!Compare(d.stencil.stencilFuncFront, float(d.stencilRef), float(stencil[i])))
                        continue;
                    if (d.stencil.stencilPassOpFront == 2)
                        stencil[i] = d.stencilRef;
                }
                if (!Compare(d.depth.depthFunc, z, depth[i]))
                    continue;
                if (d.depth.depthWrite != 0)
                    depth[i] = z;
                float source[4];
                for (int c = 0; c < 4; ++c)
                    source[c] = Quantize(d.color[c]);
                const float* destination = color[i];
                float out[4];
                for (int c = 0; c < 4; ++c)
                {
                    const int sf = c < 3 ? b.srcBlend : b.srcBlendAlpha;
                    const int df = c < 3 ? b.dstBlend : b.dstBlendAlpha;
                    out[c] = Quantize(source[c] * Factor(sf, source, destination, c) + destination[c] * Factor(df, source, destination, c));
                }
                const uint8_t bits[4] = {8, 4, 2, 1};
                for (int c = 0; c < 4; ++c)
                    if ((b.writeMask & bits[c]) != 0)
                        color[i][c] = out[c];
            }
    }
};

inline GfxBlendState Blend(uint8_t writeMask, uint8_t source, uint8_t destination)
{
    GfxBlendState state = {};
    state.renderTarget[0] = RenderTargetBlendState{writeMask, source, destination, source, destination, 0, 0};
    return state;
}
inline GfxStencilState Stencil(uint8_t enable, uint8_t function, uint8_t passOperation)
{
    return GfxStencilState{enable, 255, 255, function, passOperation, 0, 0, function, passOperation, 0, 0};
}

// The rectangle in clip coordinates (p / 32 - 1) with the draw's states, through the program
// setColor sets with the draw's colour; its buffer goes into made.
template <class SetColor>
void DrawRect(GfxDevice& device, const RectDraw& d, std::vector<GfxBuffer*>& made, SetColor setColor)
{
    const float x0 = d.x0 / 32.0f - 1, x1 = d.x1 / 32.0f - 1, y0 = d.y0 / 32.0f - 1, y1 = d.y1 / 32.0f - 1;
    // Clockwise on screen is the engine's front face.
    float clockwise[6][3] = {{x0, y0, d.z}, {x1, y1, d.z}, {x1, y0, d.z}, {x0, y0, d.z}, {x0, y1, d.z}, {x1, y1, d.z}};
    if (!d.clockwise)
    {
        std::swap(clockwise[1], clockwise[2]);
        std::swap(clockwise[4], clockwise[5]);
    }
    GfxBuffer* rect = CreateTestBuffer(device, clockwise, sizeof(clockwise), 0x1, 12, made);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(&layout);
    device.SetBlendState(device.CreateBlendState(d.blend));
    device.SetDepthState(device.CreateDepthState(d.depth));
    device.SetStencilState(device.CreateStencilState(d.stencil), d.stencilRef);
    device.SetRasterState(device.CreateRasterState(d.raster));
    setColor(d.color);
    const VertexStreamSource stream = {rect, 12};
    DrawBuffersRange range = {};
    range.vertexCount = 6;
    device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
}

// The scene on the bound 64 x 64 target with depth and stencil: cleared grey, every draw, read
// back and compared with the model (within 1) and the golden image (within the tolerance); the
// pixels read back go into drawn when given.
template <class SetColor>
void CheckScene(GfxDevice& device, std::vector<GfxBuffer*>& made, SetColor setColor, int tolerance, std::vector<uint8_t>* drawn = nullptr)
{
    TargetModel model;
    device.SetViewport(RectInt{0, 0, 64, 64});
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    device.Clear(kGfxClearAll, grey, 1.0f, 0);
    model.Clear(grey);

    const GfxBlendState opaque = Blend(15, 1, 0), alpha = Blend(15, 5, 10), redAlpha = Blend(8 | 1, 1, 0), blueOnly = Blend(2, 1, 0),
                        noColor = Blend(0, 1, 0);
    const GfxDepthState always = {0, 8}, writeLess = {1, 2}, testLess = {0, 2};
    const GfxStencilState off = Stencil(0, 8, 0), mark = Stencil(1, 8, 2), inside = Stencil(1, 3, 0);
    const GfxRasterState noCull = {0, 0, 0, 1}, cullBack = {2, 0, 0, 1};
    const RectDraw draws[] = {
        // Lower left: an opaque red square, a 60 % green one blended over it and the background.
        {0, 0, 24, 24, 0, {1, 0, 0, 1}, true, opaque, always, off, 0, noCull},
        {8, 8, 32, 32, 0, {0, 1, 0, 0.6f}, true, alpha, always, off, 0, noCull},
        // Lower right: white through a red-and-alpha mask, blue through a blue mask.
        {36, 4, 60, 28, 0, {1, 1, 1, 1}, true, redAlpha, always, off, 0, noCull},
        {40, 8, 56, 24, 0, {0, 0, 1, 1}, true, blueOnly, always, off, 0, noCull},
        // Upper left: a near blue square hides part of a farther yellow one; a nearest magenta
        // one that writes no depth covers both.
        {4, 36, 20, 60, 0, {0, 0, 1, 1}, true, opaque, writeLess, off, 0, noCull},
        {12, 40, 28, 56, 0.5f, {1, 1, 0, 1}, true, opaque, writeLess, off, 0, noCull},
        {16, 44, 24, 52, -0.5f, {1, 0, 1, 1}, true, opaque, testLess, off, 0, noCull},
        // Upper right: a colourless square marks the stencil, cyan over the whole quarter lands
        // only there; with back faces culled the clockwise orange bar shows, the other does not.
        {36, 36, 52, 52, 0, {1, 1, 1, 1}, true, noColor, always, mark, 1, noCull},
        {32, 32, 64, 64, 0, {0, 1, 1, 1}, true, opaque, always, inside, 1, noCull},
        {36, 54, 52, 62, 0, {1, 0.6f, 0, 1}, true, opaque, always, off, 0, cullBack},
        {54, 36, 62, 62, 0, {1, 0.6f, 0, 1}, false, opaque, always, off, 0, cullBack},
    };
    for (const RectDraw& d : draws)
    {
        DrawRect(device, d, made, setColor);
        model.Draw(d);
    }

    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadTargetPixels(device, RectInt{0, 0, 64, 64}, pixels));
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < 64 * 64; ++i)
        for (int c = 0; c < 4; ++c)
        {
            const int want = int(std::lround(model.color[i][c] * 255.0f));
            if (std::abs(want - int(pixels[size_t(i) * 4 + c])) > 1 && mismatches++ == 0)
                first = "pixel (" + std::to_string(i % 64) + ", " + std::to_string(i / 64) + ") channel " + std::to_string(c) + ": " +
                    std::to_string(pixels[size_t(i) * 4 + c]) + ", computed " + std::to_string(want);
        }
    EXPECT_EQ(0, mismatches) << first;
    EXPECT_EQ("", CompareWithGoldenImage("opengl-fixed-function-states", pixels, 64, 64, tolerance));
    if (drawn != nullptr)
        *drawn = std::move(pixels);
}
}
