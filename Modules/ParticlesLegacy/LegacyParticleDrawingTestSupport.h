// Test support: one legacy emitter drawn for real at 64 x 64 on a device, as the render loops do:
// its renderer's node is filled and its draw callback builds the quads into the device's dynamic
// geometry buffer. There is no current camera, so world positions are clip positions.
#pragma once

#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <vector>

namespace legacy_particle_drawing
{
// What the vertex-colour programs read.
constexpr int32_t kChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor);

// A magenta quad of size 0.5 at clip (0, 0) and a smaller green one at (0.5, 0.5): the
// first covers pixels 24..39 both ways, the second 44..51.
inline void DrawPuff()
{
    EnsureEngineClassesNumbered();
    if (GetLegacyParticleVertexFormat() == nullptr)
        StaticVertexFormat::InitializeAll();
    ASSERT_NE(nullptr, GetLegacyParticleVertexFormat());
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("puff");
    EllipsoidParticleEmitter* emitter = objects.Make<EllipsoidParticleEmitter>();
    gameObject->AddComponentInternal(emitter);
    ParticleRenderer* renderer = objects.Make<ParticleRenderer>();
    gameObject->AddComponentInternal(renderer);
    renderer->Reset();
    emitter->EmitParticle(Vector3f(0, 0, 0.5f), Vector3f(0, 0, 0), 0.5f, 2.0f, ColorRGBA32(255, 0, 255, 255), 0.0f, 0.0f);
    emitter->EmitParticle(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, 0, 0), 0.25f, 2.0f, ColorRGBA32(0, 255, 0, 255), 0.0f, 0.0f);

    RenderNodeQueue queue(kMemTempAlloc);
    PageAllocator pages;
    pages.Initialize("legacy particle drawing nodes", kMemTempAlloc);
    queue.AppendEmptyNodes(1);
    {
        PagedBumpAllocator allocator(pages);
        RenderNodeRequest request{renderer, 0.0f, 0, &allocator};
        ASSERT_EQ(0, renderer->AddAsRenderNode(queue, request));
    }
    // The frame goes on drawing the node's copy even when the particles change after culling.
    emitter->ClearParticles();
    queue.GetNode(0).callbacks.draw(queue, 0, kChannels, 0);
    queue.Clear();
    pages.ReleaseAllPages();
    emitter->Deactivate(0);
}

inline void ExpectPuffPixels(const std::vector<uint8_t>& pixels)
{
    ASSERT_EQ(size_t(64 * 64 * 4), pixels.size());
    int magenta = 0, green = 0, other = 0;
    int minX = 64, maxX = -1, minY = 64, maxY = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t* p = &pixels[size_t((y * 64 + x) * 4)];
            if (p[0] > 200 && p[1] < 50 && p[2] > 200)
            {
                ++magenta;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
            else if (p[0] < 50 && p[1] > 200 && p[2] < 50)
                ++green;
            else if (p[0] > 20 || p[1] > 20 || p[2] > 20)
                ++other;
        }
    EXPECT_EQ(256, magenta);
    EXPECT_EQ(24, minX);
    EXPECT_EQ(39, maxX);
    EXPECT_EQ(24, minY);
    EXPECT_EQ(39, maxY);
    EXPECT_EQ(64, green);
    EXPECT_EQ(0, other);
}
} // namespace legacy_particle_drawing
