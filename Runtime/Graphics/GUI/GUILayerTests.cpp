// The GUI layer with real GUITexture elements on the recording device: draw order by depth,
// layers and culling masks, queued registry changes, hit-test edges and the sRGB state.
#include "Runtime/Graphics/GUI/GUITestSupport.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // The same size that GUISceneTest's screen-size query reports, so direct renders and camera
    // hit tests agree on coordinates.
    const Rectf kScreen(0, 0, 800, 600);
    const Rectf kNoInset(0, 0, 0, 0);
    // A 64-pixel square at the screen's centre: (368, 268) to (432, 332).
    const Rectf kCentreSquare(-32, -32, 64, 64);

    // Gives each element its own red value, so that a list of reds read back from the recorded
    // chunks tells which elements were drawn and in which order.
    class GUILayerTest : public GUISceneTest
    {
    protected:
        // The depth becomes the local z. With the default scale and inset the element covers the
        // whole screen: (0.5 - 0.5) * 800 = 0 to (0.5 + 0.5) * 800 = 800. The tests tell elements
        // apart by red: 0.2 reads back as 51 and 1.0 as 255.
        GUITexture* MakeColoured(float red, float depth, uint32_t layer = 0, const Rectf& inset = kNoInset, Vector3f scale = Vector3f(1, 1, 1))
        {
            if (texture == nullptr)
                texture = MakeTexture(64, 64);
            GUITexture* element = MakeElement(texture, Vector3f(0.5f, 0.5f, depth), scale, inset, layer);
            element->SetColor(ColorRGBAf(red, 0, 0, 1));
            return element;
        }
        // The red byte of every element drawn, in drawing order.
        std::vector<int> DrawnReds()
        {
            // One vertex is enough, since GUITexture writes the same colour to every vertex of its
            // grid.
            std::vector<int> reds;
            for (const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk : Buffer().released)
                reds.push_back(VertexOf(chunk, 0).color.r);
            // Emptied so that the next call reports only what was drawn after this one.
            Buffer().released.clear();
            return reds;
        }
        // Passes the rect and mask directly, without a camera; the default mask has every layer's
        // bit set.
        void Render(uint32_t mask = ~0u) { GUILayer::RenderGUILayer(kScreen, mask, GetDefaultPassContext()); }

        // Made at the first MakeColoured and shared by the test's elements; GUITest keeps it in
        // its list and deletes it.
        Texture2D* texture = nullptr;
    };

    // Both elements cover the whole screen, so depth alone decides. The deeper one is made first,
    // which means that drawing in order of creation would give the reds the other way round.
    TEST_F(GUILayerTest, DeeperElementsDrawLaterAndWinTheHitWhereTheyOverlap)
    {
        GUILayer* layer = MakeCameraWithLayer();
        GUITexture* far = MakeColoured(1.0f, 2.0f);
        GUITexture* near = MakeColoured(0.2f, 1.0f);
        (void)near;
        Render();
        EXPECT_EQ(std::vector<int>({51, 255}), DrawnReds());
        EXPECT_EQ(far, layer->HitTest(Vector2f(400, 300)));
        // Outside the viewport nothing is looked at.
        EXPECT_EQ(nullptr, layer->HitTest(Vector2f(-1, 300)));
        // The screen is 600 high, so y = 600 is the viewport's upper edge, which lies outside.
        EXPECT_EQ(nullptr, layer->HitTest(Vector2f(400, 600)));
    }

    // The default mask includes layer 2, so the element is drawn; only the hit test removes that
    // bit from the camera's mask.
    TEST_F(GUILayerTest, LayerTwoIsDrawnButNeverHit)
    {
        GUILayer* layer = MakeCameraWithLayer();
        MakeColoured(1.0f, 0.0f, 2);
        Render();
        EXPECT_EQ(std::vector<int>({255}), DrawnReds());
        EXPECT_EQ(nullptr, layer->HitTest(Vector2f(400, 300)));
    }

    // The element on layer 5 is also the deeper one, so it would win the hit if the mask did not
    // exclude it.
    TEST_F(GUILayerTest, TheCullingMaskChoosesWhatACameraDrawsAndHits)
    {
        Camera* camera = nullptr;
        GUILayer* layer = MakeCameraWithLayer(&camera);
        camera->SetCullingMask(~(1u << 5));
        GUITexture* hidden = MakeColoured(1.0f, 1.0f, 5);
        MakeColoured(0.2f, 0.0f, 0);
        Render(camera->GetCullingMask());
        EXPECT_EQ(std::vector<int>({51}), DrawnReds());
        EXPECT_NE(hidden, layer->HitTest(Vector2f(400, 300)));
        // Another camera whose mask has layer 5 draws and hits it.
        Camera* other = nullptr;
        GUILayer* otherLayer = MakeCameraWithLayer(&other);
        other->SetCullingMask(1u << 5);
        // The registry is shared by all cameras: the same two elements are in it, and the other
        // mask picks the other one.
        Render(other->GetCullingMask());
        EXPECT_EQ(std::vector<int>({255}), DrawnReds());
        EXPECT_EQ(hidden, otherLayer->HitTest(Vector2f(400, 300)));
    }

    // Follows one element through the queue: the pending changes count for nothing until a render
    // applies them, and hit tests read the set as the last render left it.
    TEST_F(GUILayerTest, ChangesTakeEffectAtTheNextRenderInTheOrderMade)
    {
        GUILayer* layer = MakeCameraWithLayer();
        GUITexture* element = MakeColoured(1.0f, 0.0f);
        // Enabled and disabled within one frame: never in the set.
        element->SetEnabled(false);
        Render();
        EXPECT_TRUE(GetGUIElementRegistry().GetElements().empty());
        EXPECT_TRUE(GetGUIElementRegistry().GetPending().empty());
        // Added twice: one entry.
        element->SetEnabled(true);
        // Queues a second add of the same id; the set keeps one entry, so the element is also
        // drawn once.
        element->AddToManager();
        Render();
        EXPECT_EQ(1u, GetGUIElementRegistry().GetElements().size());
        EXPECT_EQ(std::vector<int>({255}), DrawnReds());
        // A removal is not seen by hit tests before the next render, but is by drawing.
        element->SetEnabled(false);
        // The id is still in the set and still resolves, and the hit test does not ask whether the
        // element is enabled.
        EXPECT_EQ(element, layer->HitTest(Vector2f(400, 300)));
        // The removal is applied before the set is read, so this very render already leaves the
        // element out.
        Render();
        EXPECT_TRUE(DrawnReds().empty());
        EXPECT_EQ(nullptr, layer->HitTest(Vector2f(400, 300)));
    }

    // With a scale of 0 in x and y the rect comes from the inset alone: 0.5 * 800 - 32 = 368 and
    // 368 + 64 = 432 across, 0.5 * 600 - 32 = 268 and 268 + 64 = 332 up.
    TEST_F(GUILayerTest, HitTestEdgesLeftAndLowerInsideRightAndUpperOutside)
    {
        GUILayer* layer = MakeCameraWithLayer();
        GUITexture* square = MakeColoured(1.0f, 0.0f, 0, kCentreSquare, Vector3f(0, 0, 1));
        Render();
        struct Case
        {
            float x, y;
            bool hit;
        };
        const float nan = std::nanf("");
        // The first two points lie on the lower left corner and just within the upper right one;
        // the other four each leave the square over a single edge.
        for (const Case& c : {Case{368, 268, true}, Case{431.9f, 331.9f, true}, Case{432, 300, false}, Case{400, 332, false},
                 Case{367.9f, 300, false}, Case{400, 267.9f, false}})
        {
            // The same point goes through the camera's viewport here and straight to the element
            // below; both ways have to give the same answer.
            EXPECT_EQ(c.hit, layer->HitTest(Vector2f(c.x, c.y)) == square) << c.x << ", " << c.y;
            EXPECT_EQ(c.hit, square->HitTest(Vector2f(c.x, c.y), kScreen)) << c.x << ", " << c.y;
        }
        // Each coordinate gets a NaN in turn, since either one alone must make the test fail.
        EXPECT_FALSE(square->HitTest(Vector2f(nan, 300), kScreen));
        EXPECT_FALSE(square->HitTest(Vector2f(400, nan), kScreen));
    }

    // The empty registry is rendered first: RenderGUILayer returns before it reaches the device,
    // so the log shows no call at all.
    TEST_F(GUILayerTest, TheSRGBStateIsTurnedOffForElementsAndLeftAloneWithoutThem)
    {
        MakeCameraWithLayer();
        // Starts as true, so that a state left off after drawing would show in the last check.
        device.SetSRGBWrite(true);
        device.ClearLog();
        Render();
        EXPECT_TRUE(device.CallsStartingWith("SetSRGBWrite").empty());
        MakeColoured(1.0f, 0.0f);
        Render();
        EXPECT_EQ(std::vector<std::string>({"SetSRGBWrite(0)", "SetSRGBWrite(1)"}), device.CallsStartingWith("SetSRGBWrite"));
        EXPECT_TRUE(device.GetSRGBWrite());
    }

    // Goes through RenderCameraGUILayer, which finds the layer on the camera's game object,
    // instead of calling the static render directly.
    TEST_F(GUILayerTest, TheCameraDrawsThroughAnEnabledLayerOnly)
    {
        Camera* camera = nullptr;
        GUILayer* layer = MakeCameraWithLayer(&camera);
        MakeColoured(1.0f, 0.0f);
        RenderCameraGUILayer(*camera, GetDefaultPassContext());
        EXPECT_EQ(std::vector<int>({255}), DrawnReds());
        // The element stays registered; only the layer is switched off, so the empty result is due
        // to the layer.
        layer->SetEnabled(false);
        RenderCameraGUILayer(*camera, GetDefaultPassContext());
        EXPECT_TRUE(DrawnReds().empty());
        // A layer on a game object without a camera has no viewport to hit.
        GameObject* bare = objects.MakeGameObject("Bare", nullptr, false);
        GUILayer* lonely = objects.Make<GUILayer>();
        bare->AddComponentInternal(lonely);
        bare->Activate();
        EXPECT_EQ(nullptr, lonely->HitTest(Vector2f(400, 300)));
    }

    // A frame's render of whole cameras through the render steps the player installs: command
    // buffers at every camera event note how many chunks had been drawn when the event ran.
    class GUILayerCameraRenderTest : public GUILayerTest
    {
    protected:
        void SetUp() override
        {
            GUILayerTest::SetUp();
            // Set before the provider is installed, because OnCameraEvent reaches the running test
            // through this pointer.
            s_Fixture = this;
            CreateJobQueue("GUI Camera Render", "GUI Camera Render Worker", 2);
            SetCameraSurfaceQueries(&CameraRenderTestSurfaces());
            SetCommandBufferExecuteProvider(OnCameraEvent);
        }
        void TearDown() override
        {
            // Removed before s_Fixture is cleared, so that no event can call back through a null
            // fixture.
            SetCommandBufferExecuteProvider(nullptr);
            SetCameraSurfaceQueries(nullptr);
            GetCameraRegistry().SetCurrentCamera(nullptr);
            // The cameras are cleaned up while the job queue still exists; it is destroyed right
            // after.
            for (Camera* camera : cameras)
                camera->CleanupBeforeDestroy();
            DestroyJobQueue();
            s_Fixture = nullptr;
            GUILayerTest::TearDown();
        }
        // Puts a null command buffer on every event. The callback never looks at the buffer, so
        // null is enough to have the event reported. The camera is kept for TearDown.
        Camera* Listen(Camera* camera)
        {
            for (int32_t event = 0; event < kCameraEventCount; ++event)
                camera->GetCommandBuffers().AddCommandBuffer(event, nullptr, ~0u);
            cameras.push_back(camera);
            return camera;
        }
        // Starts both the event list and the call log from nothing, so the counts belong to this
        // frame. The chunks that DrawnReds() reads are not cleared here.
        void RenderFrame(Camera& camera)
        {
            events.clear();
            device.ClearLog();
            CullResults results;
            camera.Cull(results, 0);
            camera.RenderDefault(results, GetDefaultPassContext(), 0, nullptr);
        }
        // The chunks drawn by the time the event's command buffers ran.
        size_t DrawsAt(int32_t event) const
        {
            for (const std::pair<int32_t, size_t>& e : events)
                if (e.first == event)
                    return e.second;
            // Marks the test as failed but lets it run on, so a value still has to be returned.
            ADD_FAILURE() << "event " << event << " never ran";
            return 0;
        }

        std::vector<Camera*> cameras;
        // Each entry pairs an event with the number of chunk draws logged when it ran, in the
        // order the events came.
        std::vector<std::pair<int32_t, size_t>> events;

    private:
        // Static because it is installed as the provider without an object.
        static void OnCameraEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
        {
            s_Fixture->events.emplace_back(event, s_Fixture->DrawCount());
        }
        static GUILayerCameraRenderTest* s_Fixture;
    };
    GUILayerCameraRenderTest* GUILayerCameraRenderTest::s_Fixture = nullptr;

    TEST_F(GUILayerCameraRenderTest, ACameraWithALayerDrawsItsGUITexturesAfterTheSceneAndOneWithoutDrawsNone)
    {
        Camera* withLayer = nullptr;
        MakeCameraWithLayer(&withLayer);
        Listen(withLayer);
        MakeColoured(1.0f, 0.0f);
        RenderFrame(*withLayer);
        // Nothing of the GUI before the scene's opaque, transparent and image-effect stages...
        for (int32_t event : {kCameraEventBeforeForwardOpaque, kCameraEventAfterForwardAlpha, kCameraEventAfterImageEffects})
            EXPECT_EQ(0u, DrawsAt(event)) << event;
        // ...and the element's quad, once per pass of the two-pass test shader, before the camera's
        // last command buffers.
        EXPECT_EQ(2u, DrawsAt(kCameraEventAfterEverything));
        // Each pass logs a draw of its own, but the element fills a single chunk: two draws here,
        // one red value below.
        EXPECT_EQ(2u, DrawCount());
        EXPECT_EQ(std::vector<int>({255}), DrawnReds());

        // The element from the first half is still registered and enabled, so drawing nothing here
        // shows that the missing layer decides, not an empty registry.
        GameObject* bare = objects.MakeGameObject("Plain Camera", nullptr, false);
        Camera* plain = objects.Make<Camera>();
        bare->AddComponentInternal(plain);
        plain->Reset();
        bare->Activate();
        Listen(plain);
        RenderFrame(*plain);
        EXPECT_EQ(0u, DrawsAt(kCameraEventAfterEverything));
        EXPECT_EQ(0u, DrawCount());
        EXPECT_TRUE(DrawnReds().empty());
    }
}
