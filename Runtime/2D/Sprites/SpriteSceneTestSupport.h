// Test helpers of the sprite draws: a 32 x 32 texture with a sprite over all of it at 32 pixels
// per unit (a unit quad around the origin, prepared on the current device) and renderers of it,
// taken down together; and the render-node extraction of a few renderers as a frame runs it.
#pragma once

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <vector>

struct SpriteTestScene
{
    // False (with a test failure) when the texture or the sprite's preparation failed.
    bool Make()
    {
        texture = ProduceSpriteTestObject<Texture2D>();
        sprite = ProduceSpriteTestObject<Sprite>();
        EXPECT_TRUE(texture->InitTexture(32, 32, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f, Vector4f(0, 0, 0, 0));
        const bool prepared = sprite->PrepareForRendering(true);
        EXPECT_TRUE(prepared);
        return prepared;
    }
    SpriteRenderer* AddRenderer(ColorRGBAf color, bool flipX, bool flipY, int32_t maskInteraction)
    {
        SpriteRenderer* renderer = ProduceSpriteTestObject<SpriteRenderer>();
        renderer->SetSprite(sprite->GetInstanceID());
        renderer->SetColor(color);
        renderer->SetFlipX(flipX);
        renderer->SetFlipY(flipY);
        renderer->SetMaskInteraction(maskInteraction);
        renderers.push_back(renderer);
        return renderer;
    }
    // Clear the queues that hold nodes of the renderers first.
    void Destroy()
    {
        for (SpriteRenderer* renderer : renderers)
            DestroySpriteTestObject(renderer);
        renderers.clear();
        if (sprite != nullptr)
            DestroySpriteTestObject(sprite);
        if (texture != nullptr)
            DeleteObject(texture);
        sprite = nullptr;
        texture = nullptr;
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
    }

    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    std::vector<SpriteRenderer*> renderers;
};

// The extraction of the renderers, every one visible, on a job queue of one worker when the test
// has none; true when nodes were added.
inline bool ExtractRenderNodesOf(std::initializer_list<RenderNodeProvider*> providers, RenderNodeQueue& queue)
{
    std::vector<SceneRendererEntry> entries(providers.size());
    std::vector<AABB> bounds(providers.size(), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    std::vector<int32_t> indices;
    for (RenderNodeProvider* provider : providers)
    {
        entries[indices.size()].provider = provider;
        indices.push_back(int32_t(indices.size()));
    }
    RendererList tables[kRendererListCount] = {{bounds.data(), entries.data(), int32_t(entries.size())}};
    VisibleList visible[kRendererListCount] = {{indices.data(), int32_t(indices.size()), 0}};
    const bool ownQueue = GetJobQueue() == nullptr;
    if (ownQueue)
        CreateJobQueue("Sprite Test Extraction", "Sprite Test Extraction Worker", 1);
    const bool added = FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr));
    if (ownQueue)
        DestroyJobQueue();
    return added;
}
