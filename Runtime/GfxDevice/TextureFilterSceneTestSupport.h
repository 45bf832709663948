// Test support: the texture filter and wrap golden scene drawn on each real device: a 2 x 2
// checker over texture coordinates from -0.5 to 1.5 in each quarter of a 64 x 64 target, point
// and bilinear filtered with repeat, point sampled clamped and mirrored, against the golden image
// "opengl-texture-filters-wraps".
#pragma once

#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace texture_filter_scene
{
// Red, green / blue, white: rows bottom to top.
inline const uint8_t kChecker[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// The scene on the bound target, cleared black by the caller: drawQuad(filter mode, wrap mode)
// draws the viewport's square sampling a fresh checker texture with that sampler.
template <class DrawQuad>
void CheckScene(GfxDevice& device, DrawQuad drawQuad, int tolerance)
{
    struct Case
    {
        int32_t filter, wrap;
        RectInt viewport;
    };
    // Coordinates from -0.5 to 1.5 show the wrap mode around the texture's own square. Mirroring
    // is point-sampled: the emulated i386 llvmpipe filters mirrored bilinear lookups differently.
    const Case cases[] = {{0, 0, {0, 0, 32, 32}}, {1, 0, {32, 0, 32, 32}}, {0, 1, {0, 32, 32, 32}}, {0, 2, {32, 32, 32, 32}}};
    for (const Case& c : cases)
    {
        device.SetViewport(c.viewport);
        drawQuad(c.filter, c.wrap);
    }
    device.SetViewport(RectInt{0, 0, 64, 64});
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadTargetPixels(device, RectInt{0, 0, 64, 64}, pixels));
    EXPECT_EQ("", CompareWithGoldenImage("opengl-texture-filters-wraps", pixels, 64, 64, tolerance));
    // Point sampling with repeat: the texel under (0.6, 0.6) of the middle square is white; the
    // clamped quad's lower-left corner keeps red.
    const struct
    {
        int x, y;
        uint8_t rgba[4];
        const char* what;
    } points[] = {{16 + 2, 16 + 2, {255, 255, 255, 255}, "point, repeat"}, {1, 33, {255, 0, 0, 255}, "point, clamp"}};
    for (const auto& point : points)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(point.rgba[c], pixels[size_t(point.y * 64 + point.x) * 4 + c], tolerance) << point.what << " channel " << c;
}
}
