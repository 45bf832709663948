// The UI's place in the frame: the module's registration, the hooks it installs, overlay drawing
// per display on a recording device, and the hand-over of camera and world canvases to cameras
// (which cameras, ids, sorting keys, clipping).
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/IntermediateRendererKinds/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// The main screen is 320 x 240; display 1 is 800 x 600.
int32_t TwoDisplays() { return 2; }
// Any index but 1 yields 0 x 0, including 0 and 5, so a pass on those displays can only get its
// 320 x 240 from MainScreen.
Vector2f DisplaySize(int32_t display) { return display == 1 ? Vector2f(800, 600) : Vector2f(0, 0); }
Vector2f MainScreen() { return Vector2f(320, 240); }
// The fixture hands over this table's address, not a copy, so it sits at namespace scope and
// outlives each test.
const RenderingDisplaySizeFunctions kTestDisplays = {TwoDisplays, DisplaySize, MainScreen};

// Reads the depth-test mode back from the global property sheet, where the code under test leaves
// it. A missing property gives -1, which matches neither of the expected values (8 after an
// overlay pass, 4 after the hand-over to cameras), so a value that was never set fails the check.
float GUIZTestMode()
{
    const PropertySheet& sheet = GetGlobalPropertySheet();
    const int entry = sheet.FindEntry(FastPropertyName("kavri_GUIZTestMode").index, kPropertyKindFloat);
    return entry >= 0 ? sheet.GetFloatAt(entry) : -1.0f;
}

// Adds two displays, a scene renderer table and queue readers to the element fixture. Batches
// handed over for a camera are counted through QueuedOn; batches handed over with a null camera
// land in the scene table's list and are read through SceneQueued.
class UIFrameFlow : public UIElementTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it makes the shader and the two materials that
        // MakeCanvasWith gives its elements.
        UIElementTest::SetUp();
        SetRenderingDisplaySizeFunctionsForTests(&kTestDisplays);
    }
    void TearDown() override
    {
        // The per-camera lists are global, so entries left here would be counted by the next test.
        // Both they and the scene table are emptied while the canvases still exist: the fixture's
        // members are destroyed only after TearDown.
        if (PerCameraIntermediateRenderers* lists = GetPerCameraIntermediateRenderers())
            lists->ClearAll();
        table.table.ClearIntermediateRenderers();
        SetRenderingDisplaySizeFunctionsForTests(nullptr);
    }

    RecordingGfxDevice& Device() { return shaders.Device(); }
    // Counts the draw calls logged since the last ClearLog. The cast is needed only because
    // Device() is not const.
    size_t Draws() const { return const_cast<UIFrameFlow*>(this)->Device().CallsStartingWith("DrawBuffers").size(); }

    // Places elements 10 units wide at x = 0, 20, 40 and so on, so they never overlap, and
    // alternates the two materials. Neighbours therefore cannot share a batch: two elements give
    // the two draws expected of the "Second" canvas.
    Canvas* MakeCanvasWith(const char* name, int32_t mode, int32_t elements)
    {
        Canvas* canvas = scene.MakeCanvas(name, mode);
        for (int32_t i = 0; i < elements; ++i)
            MakeElement("Element", canvas->GetGameObjectPtr(), float(i) * 20, 0, 10, 10, i % 2 == 0 ? material : other);
        return canvas;
    }

    // Number of renderers queued for this camera, looked up by its instance ID. It is 0 both when
    // no lists exist yet and when the camera has none, so a camera that was skipped needs no
    // special case.
    static size_t QueuedOn(const Camera* camera)
    {
        PerCameraIntermediateRenderers* lists = GetPerCameraIntermediateRenderers();
        IntermediateRenderers* list = lists != nullptr ? lists->Find(camera->GetInstanceID()) : nullptr;
        return list != nullptr ? list->GetRendererCount() : 0;
    }

    // The renderers in the scene-wide list, in queue order, which the draw id checks depend on.
    // The downcast is unchecked: it holds because these tests queue nothing but canvas batches in
    // this table.
    std::vector<CanvasBatchIntermediateRenderer*> SceneQueued()
    {
        std::vector<CanvasBatchIntermediateRenderer*> renderers;
        IntermediateRenderers& list = table.table.GetIntermediateRenderers();
        for (size_t i = 0; i < list.GetRendererCount(); ++i)
            renderers.push_back(static_cast<CanvasBatchIntermediateRenderer*>(list.GetRenderer(i)));
        return renderers;
    }

    ScopedSceneRendererTable table;
};
}

TEST(UIModule, TheStaticListEntryAddsOneCallbackToEachListEvenWhenOneIsFull)
{
    EnsureUIClasses();
    EXPECT_STREQ("UI", kTypeRecordCanvas.module);
    EXPECT_STREQ("UI", kTypeRecordCanvasRenderer.module);
    EXPECT_STREQ("UI", kTypeRecordCanvasGroup.module);

    ModuleRegistrationFunction registration = GetStaticModuleRegistration(kStaticModuleUI);
    // Asserted before any list is cleared, so a failure that returns here leaves the process-wide
    // callback lists as they were.
    ASSERT_NE(nullptr, registration);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // A copy of the entries of all three lists. The rounds below clear the real lists, and later
    // tests in the same process still need what other modules registered.
    std::vector<FixedCallbackListCore::Entry> saved[3];
    for (int i = 0; i < 3; ++i)
    {
        FixedCallbackListCore& list = callbacks.GetList(static_cast<ModuleCallbackList>(i));
        for (uint32_t e = 0; e < list.GetCount(); ++e)
            saved[i].push_back(list.GetEntry(e));
    }
    for (bool fullScriptingList : {false, true})
    {
        SCOPED_TRACE(fullScriptingList ? "the scripting list full" : "room everywhere");
        for (int i = 0; i < 3; ++i)
            callbacks.GetList(static_cast<ModuleCallbackList>(i)).Clear();
        // Fills the scripting list to its capacity with empty callbacks, so that the module's
        // first registration is refused while the other two lists still have room.
        if (fullScriptingList)
            while (callbacks.registerInternalCalls.GetCount() < FixedCallbackListCore::kMaxCallback)
                callbacks.registerInternalCalls.RegisterAny([] {}, nullptr, nullptr);
        LogTestCapture log;
        registration();
        // A full list keeps its count, as the refused callback is dropped rather than overwriting
        // an entry. The two counts that follow must be 1 in both rounds, which shows that the
        // refusal does not end the registration early.
        EXPECT_EQ(fullScriptingList ? FixedCallbackListCore::kMaxCallback : 1u, callbacks.registerInternalCalls.GetCount());
        EXPECT_EQ(1u, callbacks.initialize.GetCount());
        EXPECT_EQ(1u, callbacks.cleanup.GetCount());
        EXPECT_EQ(0, callbacks.initialize.GetEntry(0).hasUserData);
        const std::vector<std::string> texts = log.ListenedTexts();
        if (fullScriptingList)
            EXPECT_EQ((std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}), texts);
        else
            EXPECT_TRUE(texts.empty());
    }
    // Puts the saved entries back in their old order, after removing what the last round
    // registered.
    for (int i = 0; i < 3; ++i)
    {
        FixedCallbackListCore& list = callbacks.GetList(static_cast<ModuleCallbackList>(i));
        list.Clear();
        for (const FixedCallbackListCore::Entry& entry : saved[i])
        {
            // An entry holds one function, and hasUserData tells which form it has. It must go
            // back through the matching parameter, or it would later be called with the wrong
            // arguments.
            if (entry.hasUserData)
                list.RegisterAny(nullptr, entry.function, entry.userData);
            else
                list.RegisterAny(entry.function, nullptr, entry.userData);
        }
    }
}

TEST(UIModule, TheManagerFillsItsPlayerLoopSlotsAndHooks)
{
    EnsureUIClasses();
    ASSERT_NE(nullptr, GetUIManager());
    const PlayerLoopSlots& slots = GetPlayerLoopSlots();
    EXPECT_NE(nullptr, PlayerLoopSlot(kPlayerLoopUIHierarchyChanges));
    // Both slots must hold the same function, so canvases are placed at two points of the frame.
    EXPECT_EQ(PlayerLoopSlot(kPlayerLoopUIHierarchyChanges), PlayerLoopSlot(kPlayerLoopUICanvasesUpdate)) << "slots 24 and 79 both place";
    EXPECT_NE(nullptr, slots.canvasHookA);
    EXPECT_NE(nullptr, slots.canvasHookB);
    EXPECT_NE(nullptr, slots.canvasHookC);
    EXPECT_NE(nullptr, slots.canvasHookD);
    EXPECT_NE(nullptr, slots.displayUIHook);
    // A lower bound, because other modules may have added their own callbacks to this list.
    EXPECT_GE(GetEngineEventCallbacks().cameraRenderStarted.GetCount(), 1u);
}

// Draws four canvases display by display: three overlays on displays 0, 1 and 5, and a world
// canvas that must not appear in any overlay pass. The draw counts tell the overlays apart, since
// only "Second" has two elements.
TEST_F(UIFrameFlow, OverlayCanvasesAreDrawnOnTheirDisplayAfterAStencilOnlyClear)
{
    MakeCanvasWith("Main", kRenderModeScreenSpaceOverlay, 1);
    Canvas* second = MakeCanvasWith("Second", kRenderModeScreenSpaceOverlay, 2);
    second->SetTargetDisplay(1);
    Canvas* beyond = MakeCanvasWith("Beyond", kRenderModeScreenSpaceOverlay, 1);
    beyond->SetTargetDisplay(5);
    MakeCanvasWith("World", kRenderModeWorldSpace, 1);
    UIManager* manager = GetUIManager();
    // Batches are built here once for all canvases; the passes below only draw them.
    manager->UpdateCanvases();

    const struct
    {
        int32_t display;
        const char* viewport;
        float width;
        float height;
        size_t draws;
    } cases[] = {
        {0, "SetViewport(0, 0, 320, 240)", 320, 240, 1},
        {1, "SetViewport(0, 0, 800, 600)", 800, 600, 2},
        {5, "SetViewport(0, 0, 320, 240)", 320, 240, 1}, // beyond the display list: the main screen's size
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.display);
        // The log is emptied for each display, so the exact comparisons below also prove that a
        // pass clears once and sets one viewport.
        Device().ClearLog();
        manager->DrawOverlayCanvases(c.display);
        EXPECT_EQ((std::vector<std::string>{"Clear(4, 0 0 0 0, 1, 0)"}), Device().CallsStartingWith("Clear"));
        EXPECT_EQ((std::vector<std::string>{c.viewport}), Device().CallsStartingWith("SetViewport"));
        const Vector4f screen = Device().GetBuiltinParamValues().vectors[kShaderVecScreenParams];
        // The z and w components are one plus the reciprocal of the size: for 320 x 240, 1.003125
        // and about 1.004167.
        EXPECT_EQ(Vector4f(c.width, c.height, 1.0f + 1.0f / c.width, 1.0f + 1.0f / c.height), screen);
        EXPECT_EQ(8.0f, GUIZTestMode());
        EXPECT_EQ(c.draws, Draws());
    }

    // No overlay canvas on display 2: nothing is cleared and the viewport stays.
    Device().ClearLog();
    manager->DrawOverlayCanvases(2);
    EXPECT_TRUE(Device().CallsStartingWith("Clear").empty());
    EXPECT_TRUE(Device().CallsStartingWith("SetViewport").empty());
    EXPECT_EQ(0u, Draws());
}

TEST_F(UIFrameFlow, TheHandOverReachesTextureThenScreenCamerasAndOnRequestAlsoDisabledOnes)
{
    Camera* screen = scene.Add<Camera>(scene.MakeObject("Screen"));
    Camera* texture = scene.Add<Camera>(scene.MakeObject("Texture"));
    // Only the ID matters to the sorting of cameras into lists, so no render texture with this ID
    // is made.
    texture->SetTargetTextureID(123456);
    // The camera was added to its game object before it had a target ID, so it is registered again
    // now. The assertion below checks that it is then the one texture camera.
    GetCameraRegistry().AddCamera(texture);
    Camera* disabled = scene.Add<Camera>(scene.MakeObject("Disabled"));
    disabled->SetEnabled(false);
    ASSERT_EQ(1u, GetCameraRegistry().GetTextureCameras().size());

    MakeCanvasWith("World", kRenderModeWorldSpace, 1);
    Canvas* cameraCanvas = MakeCanvasWith("CameraCanvas", kRenderModeScreenSpaceCamera, 1);
    cameraCanvas->SetWorldCamera(screen->GetInstanceID());
    MakeCanvasWith("Overlay", kRenderModeScreenSpaceOverlay, 1);
    UIManager* manager = GetUIManager();
    manager->UpdateCanvases();

    // The lists are handed over one at a time, so the counts show which cameras each call reaches.
    // The screen camera stays at 0 after the first call, and the texture camera stays at 1 after
    // the second instead of being served twice.
    manager->AddCanvasesToCameras(kCameraListTexture);
    EXPECT_EQ(4.0f, GUIZTestMode());
    EXPECT_EQ(1u, QueuedOn(texture)) << "the world canvas";
    EXPECT_EQ(0u, QueuedOn(screen));
    manager->AddCanvasesToCameras(kCameraListScreen);
    EXPECT_EQ(2u, QueuedOn(screen)) << "the world canvas and its own camera canvas";
    EXPECT_EQ(1u, QueuedOn(texture));
    EXPECT_EQ(0u, QueuedOn(disabled)) << "a disabled camera is on no list";

    // Rendered on request (event list 40), a disabled camera gets the world canvases.
    manager->AddCanvasesToCamera(*disabled);
    EXPECT_EQ(1u, QueuedOn(disabled));
    // Called directly with a camera that is not added to its manager, the hand-over stops there
    // unless the enabled check is ignored.
    uint16_t counter = 0;
    // With the last argument false the disabled camera is refused before any id is taken: its
    // queue stays at 1 and the counter at 0.
    cameraCanvas->AddBatchesToCamera(disabled, counter, false);
    EXPECT_EQ(1u, QueuedOn(disabled));
    EXPECT_EQ(0, counter);
}

TEST_F(UIFrameFlow, DrawIdsCountFromOneAndWrapAtSixteenBits)
{
    // Three overlapping elements of alternating materials: three batches in hierarchy order.
    Canvas* world = scene.MakeCanvas("World", kRenderModeWorldSpace);
    // All three share one rectangle, so draw order matters and the first and third cannot merge
    // across the second, although they use the same material.
    for (Material* m : {material, other, material})
        MakeElement("Element", world->GetGameObjectPtr(), 0, 0, 10, 10, m);
    Update(world);
    ASSERT_EQ(3u, world->GetBatchData().batches.size());
    const struct
    {
        uint16_t start;
        std::vector<uint16_t> ids;
    } cases[] = {{0, {1, 2, 3}}, {65534, {65535, 0, 1}}};
    // The counter is raised before each use: from 0 the ids are 1, 2, 3, and from 65534 they are
    // 65535, then 0 after the overflow, then 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        // Removes the previous round's renderers, which also unlinks them from the canvas. That is
        // why the canvas's list holds 3 at the end and not 6.
        table.table.ClearIntermediateRenderers();
        uint16_t counter = c.start;
        world->AddBatchesToCamera(nullptr, counter, true);
        std::vector<uint16_t> ids;
        for (CanvasBatchIntermediateRenderer* renderer : SceneQueued())
            ids.push_back(renderer->GetCanvasWord());
        EXPECT_EQ(c.ids, ids);
        // The counter is passed by reference and ends at the last id used, so a following canvas
        // would go on from there.
        EXPECT_EQ(c.ids.back(), counter);
    }
    EXPECT_EQ(3u, world->GetIntermediateRenderers().GetCount()) << "linked into the canvas's list";
}

TEST_F(UIFrameFlow, HandedOverBatchesCarryTheSortingRootsKey)
{
    // Layer value and order are each shifted by 32768 to become unsigned, with the layer in the
    // upper 16 bits. For (2, -1) that gives 0x8002 and 0x7FFF, so 0x80027FFF. Comparing keys as
    // unsigned numbers thus sorts by layer first, then by order, negatives before positives.
    const struct
    {
        int32_t layerValue;
        int16_t order;
        uint32_t key;
    } keys[] = {{-1, -32768, 0x7FFF0000u}, {0, 0, 0x80008000u}, {32767, 32767, 0xFFFFFFFFu}, {-32768, -32768, 0u}, {2, -1, 0x80027FFFu}};
    for (const auto& k : keys)
        EXPECT_EQ(k.key, CanvasSortingKey(k.layerValue, k.order)) << k.layerValue << ", " << k.order;

    Canvas* world = MakeCanvasWith("World", kRenderModeWorldSpace, 1);
    world->SetSortingOrder(5);
    // The nested canvas gets no sorting order of its own, so a key built from its own values could
    // not contain the root's 5.
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", world->GetGameObjectPtr()));
    MakeElement("Inner", nested->GetGameObjectPtr(), 0, 50, 10, 10);
    Update(world);
    uint16_t counter = 0;
    world->AddBatchesToCamera(nullptr, counter, true);
    const std::vector<CanvasBatchIntermediateRenderer*> queued = SceneQueued();
    ASSERT_EQ(2u, queued.size()) << "the root's batch and the nested canvas's";
    // The low half is the root's key: layer 0 gives 0x8000 and order 5 gives 0x8005. Both batches
    // must carry it, whichever canvas they came from.
    for (CanvasBatchIntermediateRenderer* renderer : queued)
        EXPECT_EQ(uint64_t(0x80008005u) | (uint64_t(0xFFFFF000u) << 32), renderer->GetSortingKey(0)) << "the nested canvas sorts by its root";
}

TEST_F(UIFrameFlow, AWorldCanvasWithNothingVisibleQueuesNoRenderer)
{
    Canvas* world = MakeCanvasWith("World", kRenderModeWorldSpace, 2);
    // Culls every element but leaves the canvas and its objects active, so the empty result comes
    // from visibility alone.
    for (Transform* child : world->GetTransform()->GetChildren())
    {
        CanvasRenderer* renderer = static_cast<CanvasRenderer*>(child->GetGameObjectPtr()->GetComponentOfType(&kTypeRecordCanvasRenderer));
        renderer->SetCull(true);
    }
    Update(world);
    EXPECT_TRUE(world->GetBatchData().batches.empty());
    const BoundsMinMax bounds = world->GetSortingRootHierarchyBounds();
    // Empty bounds have their minimum at positive infinity, so they are recognisable as empty
    // rather than as a point at the origin.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), bounds.m_Min.x);
    uint16_t counter = 0;
    world->AddBatchesToCamera(nullptr, counter, true);
    EXPECT_TRUE(SceneQueued().empty());
    // No id is used up when there is no batch.
    EXPECT_EQ(0, counter);
}

TEST_F(UIFrameFlow, AClippedBatchTurnsOnTheClipKeywordAndTheRenderersClipFlag)
{
    Canvas* overlay = MakeCanvasWith("Overlay", kRenderModeScreenSpaceOverlay, 1);
    CanvasRenderer* element =
        static_cast<CanvasRenderer*>(overlay->GetTransform()->GetChildren()[0]->GetGameObjectPtr()->GetComponentOfType(&kTypeRecordCanvasRenderer));
    const EngineString keyword("KAVRI_UI_CLIP_RECT");
    // Clipped comes first on purpose: the second round then shows that drawing also turns the
    // keyword off again on the same material.
    for (bool clipped : {true, false})
    {
        SCOPED_TRACE(clipped ? "clipped" : "not clipped");
        if (clipped)
            element->EnableRectClipping(Rectf(0, 0, 5, 5));
        else
            element->DisableRectClipping();
        // The clip state reaches the batch's property sheet through an update, so both the check
        // of the batch and the draw must come after it.
        Update(overlay);
        ASSERT_EQ(1u, overlay->GetBatchData().batches.size());
        EXPECT_EQ(clipped, overlay->BatchUsesClipRect(overlay->GetBatchData().batches[0]));
        // The keyword is set on the material during drawing, so it can be checked only after this
        // call.
        GetUIManager()->DrawOverlayCanvases(0);
        EXPECT_EQ(clipped, material->IsKeywordEnabled(keyword));
    }

    // A NaN in the sheet counts as set; a sheet without the property as 0.
    PropertySheet* sheet = overlay->GetBatchData().drawCalls[0].properties;
    ASSERT_NE(nullptr, sheet);
    sheet->SetFloat(FastPropertyName("_UseClipRect").index, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(overlay->BatchUsesClipRect(overlay->GetBatchData().batches[0]));
    sheet->Clear(true);
    EXPECT_FALSE(overlay->BatchUsesClipRect(overlay->GetBatchData().batches[0]));

    // The same clipping on the camera path: here no overlay pass draws the batch, and the clip
    // state travels as a flag on the queued renderer.
    Canvas* world = MakeCanvasWith("World", kRenderModeWorldSpace, 1);
    CanvasRenderer* worldElement =
        static_cast<CanvasRenderer*>(world->GetTransform()->GetChildren()[0]->GetGameObjectPtr()->GetComponentOfType(&kTypeRecordCanvasRenderer));
    worldElement->EnableRectClipping(Rectf(0, 0, 5, 5));
    Update(world);
    uint16_t counter = 0;
    world->AddBatchesToCamera(nullptr, counter, true);
    ASSERT_EQ(1u, SceneQueued().size());
    EXPECT_EQ(1, SceneQueued()[0]->GetClipping());
}
