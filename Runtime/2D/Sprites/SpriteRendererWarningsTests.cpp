// The sprite renderer's warnings: two materials (no node), a tiled or sliced mode over a tight
// mesh (the mode applies all the same), and the generated render data registered twice.
#include "Runtime/2D/Sprites/SpriteCreation.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>

// Runs real sprite renderers on scene game objects and checks both their printed warnings and
// their resulting state. Each test puts its own update registry in place before any object exists
// and gives the previous one back at the end. The first test goes through the material count, the
// draw modes and the render data registry in turn, reusing one renderer and sprite. The second
// switches the draw mode and reads the scale that this leaves on the transform.
TEST(SpriteRendererWarnings, TwoMaterialsTightMeshModesAndTheRegistry)
{
    // Declared ahead of the scene objects, so it is destroyed after them and they never outlive
    // the registry in use. The previous pointer is read by its member initializer, before the
    // constructor body replaces it.
    struct ScopedUpdateRegistry
    {
        RendererUpdateRegistry registry;
        RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
        ScopedUpdateRegistry() { SetRendererUpdateRegistry(&registry); }
        ~ScopedUpdateRegistry() { SetRendererUpdateRegistry(previous); }
    } updateRegistry;
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Crate");
    SpriteRenderer* renderer = objects.Make<SpriteRenderer>();
    gameObject->AddComponentInternal(renderer);
    Sprite* sprite = objects.Make<Sprite>();
    sprite->Initialize(0, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f, Vector4f(0, 0, 0, 0));
    renderer->SetSprite(sprite->GetInstanceID());

    {
        // Two materials: the warning names the game object and no node is made.
        renderer->SetMaterialCount(2);
        // Capture starts after the material count is set, so only what adding the node prints is
        // examined.
        LogTestCapture capture;
        RenderNodeQueue queue(kMemRenderer);
        AddRenderNodeImmediate(renderer, queue);
        EXPECT_EQ(queue.GetSize(), 0u);
        EXPECT_NE(capture.AllPrinted().find("Crate has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                                            "SpriteRenderer's material list."),
            std::string::npos)
            << capture.AllPrinted();
        // Back to one material, so this block's state does not carry over into the draw mode
        // cases.
        renderer->SetMaterialCount(1);
    }
    struct Case
    {
        bool tight;
        int32_t mode;
        bool warns;
    };
    for (const Case& c : {Case{false, kSpriteDrawModeSliced, false}, Case{true, kSpriteDrawModeTiled, true}, Case{true, kSpriteDrawModeSimpleValue, false}})
    {
        // Moves to a different mode first, so that the call under test is a real change: simple is
        // reached from sliced, the other two from simple. This happens before the capture opens,
        // so anything it prints is not counted.
        renderer->SetDrawMode(c.mode == kSpriteDrawModeSimpleValue ? kSpriteDrawModeSliced : kSpriteDrawModeSimpleValue);
        // The setting is written straight into the render data, which lets each case choose a
        // tight or full rectangle without building a mesh.
        sprite->GetRenderData().settingsRaw = c.tight ? kSpriteSettingTightMesh : 0u;
        LogTestCapture capture;
        renderer->SetDrawMode(c.mode);
        EXPECT_EQ(renderer->GetDrawMode(), c.mode);
        EXPECT_EQ(capture.AllPrinted().find("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect.") !=
                std::string::npos,
            c.warns)
            << c.tight << " " << c.mode;
    }

    // Every live renderer's generated render data is listed once.
    const size_t before = NineSliceRenderDataRegistry::GetCount();
    SpriteRenderData extra;
    EXPECT_TRUE(NineSliceRenderDataRegistry::Add(&extra));
    {
        LogTestCapture capture;
        EXPECT_FALSE(NineSliceRenderDataRegistry::Add(&extra));
        EXPECT_NE(capture.AllPrinted().find("Attempt to insert 9Slice RenderData twice"), std::string::npos);
    }
    // The refused second add must not be counted, so a single remove brings the count back. The
    // check is relative to the earlier count because live renderers have entries of their own.
    EXPECT_EQ(NineSliceRenderDataRegistry::GetCount(), before + 1);
    NineSliceRenderDataRegistry::Remove(&extra);
    EXPECT_EQ(NineSliceRenderDataRegistry::GetCount(), before);
    renderer->CleanupBeforeDestroy();
    sprite->CleanupBeforeDestroy();
}

// The new scale is the old bounds divided by the new mode's bounds: 2 / 4 and 1 / 2 both give 0.5,
// and z is left alone. When the size or the pixels per unit is zero there is no usable ratio, and
// the scale has to stay at 1.
TEST(SpriteRendererDrawMode, TheDrawnSizeIsKeptAndAnEmptySpriteKeepsTheScale)
{
    struct ScopedUpdateRegistry
    {
        RendererUpdateRegistry registry;
        RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
        ScopedUpdateRegistry() { SetRendererUpdateRegistry(&registry); }
        ~ScopedUpdateRegistry() { SetRendererUpdateRegistry(previous); }
    } updateRegistry;
    struct Case
    {
        const char* what;
        float pixelsPerUnit;
        Vector2f size;
        Vector3f expected;
    };
    // A 200 x 100 sprite at 100 ppu is 2 x 1 units; sliced at 4 x 2 the scale halves.
    const Case cases[] = {{"sliced at twice the size", 100.0f, Vector2f(4, 2), Vector3f(0.5f, 0.5f, 1)},
        {"zero size", 100.0f, Vector2f(0, 0), Vector3f(1, 1, 1)},
        {"zero pixels per unit", 0.0f, Vector2f(4, 2), Vector3f(1, 1, 1)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh objects for each case, so the scale starts from 1 and does not build on the case
        // before.
        SceneObjects objects;
        GameObject* gameObject = objects.MakeGameObject("Sized");
        SpriteRenderer* renderer = objects.Make<SpriteRenderer>();
        gameObject->AddComponentInternal(renderer);
        Sprite* sprite = objects.Make<Sprite>();
        sprite->Initialize(0, Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), c.pixelsPerUnit, Vector4f(0, 0, 0, 0));
        renderer->SetSprite(sprite->GetInstanceID());
        // The size must be in place before the mode switch, which uses it for the ratio. With the
        // default size of 1 x 1 the first case would give a scale of 2 and 1 instead.
        renderer->m_Size = c.size;
        renderer->SetDrawMode(kSpriteDrawModeSliced);
        const Vector3f scale = gameObject->GetTransform()->GetLocalScale();
        EXPECT_FLOAT_EQ(scale.x, c.expected.x);
        EXPECT_FLOAT_EQ(scale.y, c.expected.y);
        EXPECT_FLOAT_EQ(scale.z, c.expected.z);
        // Both cleanups run while the two objects still exist, the renderer's before that of the
        // sprite it links to.
        renderer->CleanupBeforeDestroy();
        sprite->CleanupBeforeDestroy();
    }
}
