// Test support for particle drawing on a real device (64 x 64, OpenGL core on llvmpipe or Vulkan
// on lavapipe, directly or through the threaded client): one cyan billboard whose world position
// is its clip position, built by the draw path's jobs straight into the device's dynamic chunk and
// drawn from the renderer's draw state as its render nodes draw it, and the check that its corners
// land on the computed pixels.
#pragma once

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystemRenderNodes.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace particle_device_drawing
{
// A quad of side 0.5 centred at (0.25, 0.25): clip x and y 0 .. 0.5, pixels 32 .. 47.
inline ParticleSystemRenderer* MakeSpark(ParticleTest::World& world)
{
    GameObject* object = world.MakeObject("drawn");
    ParticleSystem* system = world.AddSystem(object);
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    object->AddComponentInternal(renderer);
    system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    renderer->GetWritableSettings().m_MaxParticleSize = 100.0f;
    ManagedParticle spark = {};
    spark.position = Vector3f(0.25f, 0.25f, 0.5f);
    spark.startSize = Vector3f(0.5f, 0.5f, 0.5f);
    spark.color = ColorRGBA32(0, 255, 255, 255);
    spark.randomSeed = 7;
    spark.startLifetime = 4.0f;
    spark.remainingLifetime = 3.0f;
    system->SetParticles(&spark, 1);
    return renderer;
}

// The draw path for one renderer under an orthographic camera whose space is the world with z
// turned round, waited for, and its billboards drawn from gfx's dynamic buffer.
inline void ScheduleAndDraw(GfxDevice& gfx, ParticleSystemRenderer& renderer)
{
    ParticleCullingCamera camera;
    camera.orthographic = true;
    camera.farClip = 100.0f;
    camera.farClipViewWidth = 200.0f;
    camera.worldToCamera = Matrix4x4f::identity;
    camera.worldToCamera.Get(2, 2) = -1.0f;
    camera.velocity = Vector3f(0, 0, 0);
    ParticleSystemRenderer* renderers[1] = {&renderer};
    ScheduleParticleGeometryJobs(renderers, 1, camera, camera.worldToCamera);
    ParticleSystem::WaitForPendingGeometryJobs();
    const ParticleDrawState& state = renderer.GetDrawState();
    DynamicChunkRange ranges[4];
    const int32_t count = AppendBillboardRanges(state, ranges);
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    ASSERT_NE(nullptr, state.vertexFormat);
    VertexDeclaration* declaration = state.vertexFormat->LookUpDeclaration(channels, nullptr, 0);
    gfx.GetDynamicGeometryBuffer()->DrawChunk(state.chunk, channels, state.vertexFormat->GetAvailableChannels(), declaration, ranges, count);
}

// Rows from the bottom: the quad covers pixels 32 .. 47 in x and y, within a pixel at its edges.
inline void ExpectSparkPixels(const std::vector<uint8_t>& pixels)
{
    ASSERT_EQ(size_t(64 * 64 * 4), pixels.size());
    auto lit = [&pixels](int x, int y) { return pixels[size_t((y * 64 + x) * 4 + 1)] > 128; };
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 33 && x <= 46 && y >= 33 && y <= 46;
            const bool outside = x < 31 || x > 48 || y < 31 || y > 48;
            if ((inside && !lit(x, y)) || (outside && lit(x, y)))
                ++wrong;
        }
    EXPECT_EQ(0, wrong) << "pixels off the quad's computed square";
    const size_t centre = size_t((40 * 64 + 40) * 4);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 255, 255}), std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4));
}
} // namespace particle_device_drawing
