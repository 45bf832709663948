// Test support for particle drawing on a real device (64 x 64, OpenGL core on llvmpipe or Vulkan
// on lavapipe, directly or through the threaded client): one cyan billboard and one yellow ribbon
// trail whose world positions are their clip positions, built by the draw path's jobs straight into
// the device's dynamic chunks and drawn from the renderers' draw states as their render nodes draw
// them, and the check that their edges land on the computed pixels.
#pragma once

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleDrawingTestSupport.h"
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystemRenderNodes.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace particle_device_drawing
{
// A quad of side 0.5 centred at (0.25, 0.25): clip x and y 0 .. 0.5, pixels 32 .. 47.
inline ParticleSystemRenderer* MakeSpark(ParticleTest::World& world)
{
    ManagedParticle spark = particle_drawing::Spark(Vector3f(0.25f, 0.25f, 0.5f), 0.5f, ColorRGBA32(0, 255, 255, 255), 7);
    particle_drawing::DrawnSystem drawn(world, "spark", {spark});
    drawn.renderer->GetWritableSettings().m_MaxParticleSize = 100.0f;
    return drawn.renderer;
}

// A trails-only system (render mode 5): a yellow ribbon through three particles of size 0.25 along
// y = -0.5 from x = -0.75 to -0.25, pixels 8 .. 23 in x and 12 .. 19 in y.
inline ParticleSystemRenderer* MakeRibbon(ParticleTest::World& world)
{
    std::vector<ManagedParticle> points;
    for (int i = 0; i < 3; ++i)
    {
        points.push_back(particle_drawing::Spark(Vector3f(-0.75f + 0.25f * float(i), -0.5f, 0.5f), 0.25f, ColorRGBA32(255, 255, 0, 255), uint32_t(i + 1)));
        // The first the oldest: the ribbon runs left to right.
        points.back().remainingLifetime = 1.0f + float(i);
    }
    particle_drawing::DrawnSystem drawn(world, "ribbon", points);
    drawn.renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeNone;
    drawn.system->GetModules().trail.SetEnabled(true);
    drawn.system->GetModules().trail.mode = 1;
    return drawn.renderer;
}

// The draw path for the renderers under an orthographic camera whose space is the world with z
// turned round, waited for, and drawn from gfx's dynamic buffer as the render nodes draw them:
// billboards from the geometry chunk, trails from the trail chunk.
inline void ScheduleAndDraw(GfxDevice& gfx, std::vector<ParticleSystemRenderer*> renderers)
{
    ParticleCullingCamera camera;
    camera.orthographic = true;
    camera.farClip = 100.0f;
    camera.farClipViewWidth = 200.0f;
    camera.worldToCamera = Matrix4x4f::identity;
    camera.worldToCamera.Get(2, 2) = -1.0f;
    camera.velocity = Vector3f(0, 0, 0);
    // A ribbon winds by the way its particles run, so it is drawn from both sides, as trail
    // materials draw it.
    GfxRasterState raster = {};
    raster.cullMode = 0;
    gfx.SetRasterState(gfx.CreateRasterState(raster));
    ScheduleParticleGeometryJobs(renderers.data(), int32_t(renderers.size()), camera, camera.worldToCamera);
    ParticleSystem::WaitForPendingGeometryJobs();
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    for (ParticleSystemRenderer* renderer : renderers)
    {
        const ParticleDrawState& state = renderer->GetDrawState();
        if (renderer->GetSettings().m_RenderMode != kParticleRenderModeNone)
        {
            DynamicChunkRange ranges[4];
            const int32_t count = AppendBillboardRanges(state, ranges);
            ASSERT_NE(nullptr, state.vertexFormat);
            VertexDeclaration* declaration = state.vertexFormat->LookUpDeclaration(channels, nullptr, 0);
            gfx.GetDynamicGeometryBuffer()->DrawChunk(state.chunk, channels, state.vertexFormat->GetAvailableChannels(), declaration, ranges, count);
        }
        if (state.trailVertexCount != 0)
        {
            VertexFormat* format = GetParticleTrailVertexFormat(state.trailLighting != 0);
            ASSERT_NE(nullptr, format);
            const uint32_t stride = state.trailLighting != 0 ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
            const DynamicChunkRange range = {stride, state.trailFirstVertexByte, state.trailVertexCount, 2, 0, 0};
            VertexDeclaration* declaration = format->LookUpDeclaration(channels, nullptr, 0);
            gfx.GetDynamicGeometryBuffer()->DrawChunk(state.trailChunk, channels, format->GetAvailableChannels(), declaration, &range, 1);
        }
    }
}

// Rows from the bottom: the spark covers pixels 32 .. 47 in x and y, cyan, and the ribbon 8 .. 23
// in x and 12 .. 19 in y, yellow, each within a pixel at its edges.
inline void ExpectSparkAndRibbonPixels(const std::vector<uint8_t>& pixels)
{
    ASSERT_EQ(size_t(64 * 64 * 4), pixels.size());
    auto at = [&pixels](int x, int y) { return &pixels[size_t((y * 64 + x) * 4)]; };
    auto cyan = [&](int x, int y) { return at(x, y)[0] < 64 && at(x, y)[1] > 192 && at(x, y)[2] > 192; };
    auto yellow = [&](int x, int y) { return at(x, y)[0] > 192 && at(x, y)[1] > 192 && at(x, y)[2] < 64; };
    auto black = [&](int x, int y) { return at(x, y)[0] < 64 && at(x, y)[1] < 64 && at(x, y)[2] < 64; };
    struct Box
    {
        int left, bottom, right, top; // inclusive
    };
    const Box spark = {32, 32, 47, 47}, ribbon = {8, 12, 23, 19};
    auto inside = [](const Box& b, int x, int y, int margin) {
        return x >= b.left + margin && x <= b.right - margin && y >= b.bottom + margin && y <= b.top - margin;
    };
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            bool ok = true;
            if (inside(spark, x, y, 1))
                ok = cyan(x, y);
            else if (inside(ribbon, x, y, 1))
                ok = yellow(x, y);
            else if (!inside(spark, x, y, -1) && !inside(ribbon, x, y, -1))
                ok = black(x, y);
            if (!ok && wrong++ == 0)
                first = std::to_string(x) + ", " + std::to_string(y);
        }
    EXPECT_EQ(0, wrong) << "pixels off the computed boxes, the first at " << first;
    const size_t centre = size_t((40 * 64 + 40) * 4);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 255, 255}), std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4));
}
} // namespace particle_device_drawing
