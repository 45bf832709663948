// The sprite mask: its range rules and keys, the invalid-layer texts, the cut-off, its stored
// form, the nodes it makes (two from extraction, the front end alone when added directly), the
// stencil states its ends and the clipped sprite renderers draw under, and the order of stencil
// changes around their draws.
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskBindings.h"
#include "Runtime/2D/Sprites/SpriteSceneTestSupport.h"

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Keeps every stencil descriptor it is asked for (each state its own object) and logs which state
// is set with which reference.
class StencilRecordingDevice : public RecordingGfxDevice
{
public:
    // Each request stores a new descriptor, even for equal input, so the number of logged
    // creations tells how often the tested code asked the device instead of using a state it had
    // kept.
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        states.push_back(DeviceStencilState{state});
        calls.push_back("CreateStencilState");
        return &states.back();
    }
    void SetStencilState(const DeviceStencilState* state, int32_t ref) override
    {
        calls.push_back("SetStencilState(" + Describe(state) + ", " + std::to_string(ref) + ")");
    }
    // Names a state from its descriptor alone. A write mask of 0 means that it only tests, so the
    // compare function tells inside (4) from outside (5); otherwise the pass operation tells
    // increment (3) from decrement (4). The names with a question mark match no expected text, so
    // an unforeseen value fails a comparison readably.
    static std::string Describe(const DeviceStencilState* state)
    {
        if (state == nullptr)
            return "null";
        const GfxStencilState& s = state->sourceState;
        // Has to come before the mask check: the descriptor of mode 0 is disabled but has write
        // mask 0xFF, and would otherwise be named as a writing state.
        if (!s.stencilEnable)
            return "off";
        if (s.writeMask == 0)
            return s.stencilFuncFront == 4 ? "inside" : s.stencilFuncFront == 5 ? "outside" : "test?";
        return s.stencilPassOpFront == 3 ? "increment" : s.stencilPassOpFront == 4 ? "decrement" : "write?";
    }
    // A deque, because appending leaves the earlier elements where they are. The pointers handed
    // out by CreateStencilState stay valid as more states are added, which a vector would not
    // promise.
    std::deque<DeviceStencilState> states;
};

struct DeviceFixture : ::testing::Test
{
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        SetThreadGfxDevice(&device);
    }
    void TearDown() override
    {
        SetThreadGfxDevice(m_SavedDevice);
        // The registry is reached through a global and can outlast the test, so the declarations
        // it gathered are dropped while this fixture's device still exists. There may be no
        // registry, hence the check.
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
    }
    StencilRecordingDevice device;
    GfxDevice* m_SavedDevice = nullptr;
};

// A 32 x 32 texture and a sprite over all of it, prepared on the recording device.
struct MaskFixture : DeviceFixture
{
    void SetUp() override
    {
        DeviceFixture::SetUp();
        texture = ProduceSpriteTestObject<Texture2D>();
        sprite = ProduceSpriteTestObject<Sprite>();
        ASSERT_TRUE(texture->InitTexture(32, 32, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f, Vector4f(0, 0, 0, 0));
        mask = ProduceSpriteTestObject<SpriteMask>();
    }
    void TearDown() override
    {
        // Users go before what they use: the mask names the sprite by instance id, and the sprite
        // the texture. The base part comes last, so the objects are destroyed while the recording
        // device is still current.
        DestroySpriteTestObject(mask);
        DestroySpriteTestObject(sprite);
        DeleteObject(texture);
        DeviceFixture::TearDown();
    }
    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    SpriteMask* mask = nullptr;
};
}

// The expected numbers show how a key is built: the layer plus 0x8000 fills the upper 16 bits and
// the order plus 0x8000 the lower 16, so an unsigned comparison sorts by layer first and then by
// order. Layer -1 with order 5 gives 0x7FFF and 0x8005, hence 0x7FFF8005, which is below the
// 0x80008000 of layer 0.
TEST(SpriteMaskRange, EndsKeepTheirOrderAndGiveTheirKeys)
{
    // The layer values are set directly (without a tag manager only the default layer's id is
    // valid).
    struct Case
    {
        const char* what;
        bool customRange;
        int16_t frontLayer, frontOrder, backLayer, backOrder;
        // The back end once the rule has run. With front (-2, 5) and back (3, 1) the back layer
        // drops to -2 while its order 1 stays, being no greater than 5. With front (2, -3) and
        // back (1, 7) nothing changes, since the lower layer already puts the back end behind.
        int16_t expectBackLayer, expectBackOrder;
        uint32_t expectBackKey, expectFrontKey;
    };
    const Case cases[] = {
        {"no custom range: the whole order", false, 0, 0, 0, 0, 0, 0, 0u, 0xFFFFFFFFu},
        {"custom range at layer 0, order 0", true, 0, 0, 0, 0, 0, 0, 0x80008000u, 0x80008000u},
        {"front layer below the back layer moves the back down", true, -2, 5, 3, 1, -2, 1, MakeSpriteMaskSortKey(-2, 1), MakeSpriteMaskSortKey(-2, 5)},
        {"same layer, back order above front is lowered", true, 1, 4, 1, 9, 1, 4, MakeSpriteMaskSortKey(1, 4), MakeSpriteMaskSortKey(1, 4)},
        {"back below front is kept", true, 2, -3, 1, 7, 1, 7, MakeSpriteMaskSortKey(1, 7), MakeSpriteMaskSortKey(2, -3)},
        {"the largest key", true, 32767, 32767, 32767, 32767, 32767, 32767, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"layer -1 order 5 below layer 0", true, 0, 0, -1, 5, -1, 5, 0x7FFF8005u, 0x80008000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SpriteMask* mask = ProduceSpriteTestObject<SpriteMask>();
        mask->m_FrontSortingLayer = c.frontLayer;
        mask->m_BackSortingLayer = c.backLayer;
        mask->m_BackSortingOrder = c.backOrder;
        mask->m_FrontSortingOrder = c.frontOrder;
        // A change of the switch runs the rule and recomputes the keys.
        mask->m_IsCustomRangeActive = !c.customRange;
        mask->SetCustomRangeActive(c.customRange);
        EXPECT_EQ(mask->GetBackSortingLayer(), c.expectBackLayer);
        EXPECT_EQ(mask->GetBackSortingOrder(), c.expectBackOrder);
        // Without a custom range the ends take the smallest and the largest 32-bit key, so every
        // layer and order falls between them.
        EXPECT_EQ(mask->GetEndSortKey(SpriteMask::kBackEnd), c.expectBackKey);
        EXPECT_EQ(mask->GetEndSortKey(SpriteMask::kFrontEnd), c.expectFrontKey);
        EXPECT_EQ(mask->GetSortableElementCount(), 2);
        // The bits above the lowest 12 hold the group's index, and a mask outside any sorting
        // group has kSortingGroupNone there. The 12 bits shifted out can count to 4095, the member
        // limit checked in the last test.
        EXPECT_EQ(mask->GetEndGroupWord(SpriteMask::kBackEnd) >> 12, kSortingGroupNone);
        DestroySpriteTestObject(mask);
    }
}

TEST(SpriteMaskRange, InvalidLayerIdsChangeNothingAndNameTheEnd)
{
    SpriteMask* mask = ProduceSpriteTestObject<SpriteMask>();
    mask->m_FrontSortingLayer = 0;
    for (int end : {SpriteMask::kFrontEnd, SpriteMask::kBackEnd})
    {
        LogTestCapture capture;
        mask->SetSortingLayerID(end, 12345);
        const std::string expected = "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : 12345 Node : "
            + std::to_string(end);
        EXPECT_NE(capture.AllPrinted().find(expected), std::string::npos) << capture.AllPrinted();
    }
    EXPECT_EQ(mask->GetFrontSortingLayer(), 0);
    EXPECT_EQ(mask->GetBackSortingLayer(), 0);
    // The renderer's own text has no end number.
    {
        LogTestCapture capture;
        mask->Renderer::SetSortingLayerID(12345);
        EXPECT_NE(capture.AllPrinted().find(kInvalidSortingLayerMessage), std::string::npos);
        EXPECT_EQ(capture.AllPrinted().find("Node :"), std::string::npos);
    }
    DestroySpriteTestObject(mask);
}

TEST(SpriteMaskCutoff, ClampedAndTinyChangesIgnored)
{
    struct Case
    {
        float start, set, expect;
    };
    const Case cases[] = {{0.2f, 1.5f, 1.0f}, {0.2f, -0.5f, 0.0f}, {0.5f, 0.5f + 1e-7f, 0.5f}, {0.5f, 0.75f, 0.75f}};
    for (const Case& c : cases)
    {
        SpriteMask* mask = ProduceSpriteTestObject<SpriteMask>();
        // Stored directly, past the setter, so that each case begins from a known cut-off and one
        // SetAlphaCutoff call is judged. From 0.2, setting 1.5 ends at 1 and setting -0.5 ends at
        // 0.
        mask->m_MaskAlphaCutoff = c.start;
        mask->SetAlphaCutoff(c.set);
        EXPECT_FLOAT_EQ(mask->GetAlphaCutoff(), c.expect) << c.set;
        DestroySpriteTestObject(mask);
    }
}

TEST(SpriteMaskStoredForm, RoundTripsAndKeepsTheRuleOnLoad)
{
    SpriteMask* mask = ProduceSpriteTestObject<SpriteMask>();
    mask->m_Sprite = 4321;
    mask->m_MaskAlphaCutoff = 0.35f;
    mask->m_IsCustomRangeActive = true;
    // The layers and orders all differ (2, -7, 1, 300), so a value read back into the wrong field
    // would show. Back layer 1 is below front layer 2, so the rule has nothing to change although
    // order 300 is above -7.
    mask->m_FrontSortingLayer = 2;
    mask->m_FrontSortingOrder = -7;
    mask->m_BackSortingLayer = 1;
    mask->m_BackSortingOrder = 300;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*mask);
    SpriteMask* loaded = ProduceSpriteTestObject<SpriteMask>();
    ReadWithStreamTransfer(*loaded, bytes, 0);
    EXPECT_EQ(loaded->m_Sprite, 4321);
    EXPECT_FLOAT_EQ(loaded->m_MaskAlphaCutoff, 0.35f);
    EXPECT_TRUE(loaded->m_IsCustomRangeActive);
    EXPECT_EQ(loaded->m_FrontSortingLayer, 2);
    EXPECT_EQ(loaded->m_FrontSortingOrder, -7);
    EXPECT_EQ(loaded->m_BackSortingLayer, 1);
    EXPECT_EQ(loaded->m_BackSortingOrder, 300);

    // Data whose back end lies in front and whose cut-off is out of range is mended on its check.
    loaded->m_BackSortingLayer = 5;
    loaded->m_MaskAlphaCutoff = 3.0f;
    // The back layer 5 is lowered to the front's 2. The layers are then equal, so the back order
    // 300, still there from the load, is above the front's -7 and is lowered too.
    loaded->CheckConsistency();
    EXPECT_EQ(loaded->m_BackSortingLayer, 2);
    EXPECT_EQ(loaded->m_BackSortingOrder, -7);
    EXPECT_FLOAT_EQ(loaded->m_MaskAlphaCutoff, 1.0f);
    DestroySpriteTestObject(mask);
    DestroySpriteTestObject(loaded);
}

TEST(MaskInteractionStencil, DescriptorsOfTheThreeModes)
{
    struct Case
    {
        int32_t mode;
        bool valid;
        // Modes 1 and 2 switch the test on with write mask 0, so clipped sprites read the stencil
        // the masks left and cannot alter it. Mode 0 leaves the test off.
        uint8_t enabled, writeMask, compare;
    };
    const Case cases[] = {{0, true, 0, 0xFF, 8}, {1, true, 1, 0, 4}, {2, true, 1, 0, 5}, {3, false, 0, 0, 0}, {-1, false, 0, 0, 0}};
    for (const Case& c : cases)
    {
        GfxStencilState s;
        EXPECT_EQ(MakeMaskInteractionStencilDescriptor(c.mode, s), c.valid) << c.mode;
        EXPECT_EQ(s.stencilEnable, c.enabled) << c.mode;
        EXPECT_EQ(s.readMask, c.valid ? 0xFF : 0) << c.mode;
        EXPECT_EQ(s.writeMask, c.writeMask) << c.mode;
        EXPECT_EQ(s.stencilFuncFront, c.compare) << c.mode;
        EXPECT_EQ(s.stencilFuncBack, c.compare) << c.mode;
        for (uint8_t op : {s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack})
            EXPECT_EQ(op, 0) << c.mode;
    }
}

TEST_F(DeviceFixture, InteractionStatesAreMadeOncePerDeviceAndNoneForOtherModes)
{
    EXPECT_EQ(CreateMaskInteractionStencilState(3), nullptr);
    EXPECT_EQ(device.CallsStartingWith("CreateStencilState").size(), 0u);
    const DeviceStencilState* inside = GetMaskInteractionStencilState(1);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(GetMaskInteractionStencilState(1), inside);
    EXPECT_EQ(StencilRecordingDevice::Describe(inside), "inside");
    EXPECT_EQ(StencilRecordingDevice::Describe(GetMaskInteractionStencilState(2)), "outside");
    EXPECT_EQ(GetMaskInteractionStencilState(3), nullptr);
    // Modes 1 and 2 account for the two creations: the repeated request for mode 1 was answered
    // with the kept state, and mode 3 was refused without asking the device.
    EXPECT_EQ(device.CallsStartingWith("CreateStencilState").size(), 2u);

    // Another device gets states of its own.
    StencilRecordingDevice other;
    SetThreadGfxDevice(&other);
    // The first state still lives in the fixture's device, so a different address here really
    // means a second object and not reused memory.
    EXPECT_NE(GetMaskInteractionStencilState(1), inside);
    EXPECT_EQ(other.CallsStartingWith("CreateStencilState").size(), 1u);
    SetThreadGfxDevice(&device);
    ApplyMaskInteractionStencilState(device, GetMaskInteractionStencilState(0));
    EXPECT_EQ(device.calls.back(), "SetStencilState(off, 1)");
}

TEST_F(MaskFixture, AddedDirectlyTheMaskGivesItsFrontEndAloneAndNoSpriteNoNode)
{
    RenderNodeQueue queue(kMemRenderer);
    AddRenderNodeImmediate(mask, queue);
    EXPECT_EQ(queue.GetSize(), 0u) << "no sprite, no node";

    mask->SetSprite(sprite->GetInstanceID());
    ASSERT_TRUE(sprite->PrepareForRendering(true));
    const int32_t before = sprite->GetRenderData().GetMeshData()->refCount.load();
    AddRenderNodeImmediate(mask, queue);
    ASSERT_EQ(queue.GetSize(), 1u);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.sortingKey, 0xFFFFFFFFu) << "the front end";
    EXPECT_EQ(node.flags, 0u) << "mask nodes are never batched";
    EXPECT_EQ(node.callbacks.drawBatched, nullptr);
    // The node holds one reference on the sprite's mesh data for as long as it is queued. Clear
    // must give it back, or the count would stay raised and keep the data alive after its sprite.
    EXPECT_EQ(sprite->GetRenderData().GetMeshData()->refCount.load(), before + 1);
    queue.Clear();
    EXPECT_EQ(sprite->GetRenderData().GetMeshData()->refCount.load(), before);

    // set_sprite with null: the mask stops producing nodes.
    mask->SetSprite(0);
    AddRenderNodeImmediate(mask, queue);
    EXPECT_EQ(queue.GetSize(), 0u);
    EXPECT_EQ(mask->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(MaskFixture, ExtractionWritesBothEndsBehindTheOtherRenderers)
{
    SpriteMask::InitializeClass();
    mask->SetSprite(sprite->GetInstanceID());
    mask->SetCustomRangeActive(true);
    mask->m_FrontSortingLayer = 0;
    // The front order is set first: the rule holds the back end at or behind the front, so a front
    // at 5 leaves room for the back at -5. The keys become 0x80008005 and 0x80007FFB.
    mask->SetFrontSortingOrder(5);
    mask->SetBackSortingOrder(-5);
    SpriteMask* second = ProduceSpriteTestObject<SpriteMask>();
    second->SetSprite(sprite->GetInstanceID());
    SpriteMask* withoutSprite = ProduceSpriteTestObject<SpriteMask>();

    // The mask without a sprite stands in the middle, so the nodes of the last mask also show that
    // a provider giving nothing leaves no gap in the queue.
    RenderNodeProvider* providers[] = {mask, withoutSprite, second};
    SceneRendererEntry entries[3] = {};
    AABB bounds[3];
    int32_t indices[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        entries[i].provider = providers[i];
        bounds[i] = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    }
    RendererList tables[kRendererListCount] = {{bounds, entries, 3}};
    VisibleList visible[kRendererListCount] = {{indices, 3, 0}};
    RenderNodeQueue queue(kMemRenderer);
    // The extraction is scheduled as jobs, so the job queue must exist before it starts and may be
    // destroyed only after FinishRenderNodeExtraction has returned.
    CreateJobQueue("Mask Extraction", "Mask Extraction Worker", 2);
    EXPECT_TRUE(FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr)));
    DestroyJobQueue();
    // Two nodes for each mask with a sprite, back end first.
    ASSERT_EQ(queue.GetRendererNodeCount(), 4);
    // The nodes follow the order of the providers and are not sorted by key yet: the second mask's
    // key 0 comes after the larger keys of the first mask.
    const uint32_t keys[] = {MakeSpriteMaskSortKey(0, -5), MakeSpriteMaskSortKey(0, 5), 0u, 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(i));
        EXPECT_EQ(node.sortingKey, keys[i]) << i;
        EXPECT_EQ(node.rendererInstanceID, (i < 2 ? mask : second)->GetInstanceID()) << i;
        EXPECT_EQ(node.flags, 0u) << i;
    }
    queue.Clear();
    DestroySpriteTestObject(second);
    DestroySpriteTestObject(withoutSprite);
}

namespace
{
// Points at the device's own call log during a test, so mesh draws and stencil calls land in one
// list and their order can be compared. While it is null, LogMeshDraw does nothing.
std::vector<std::string>* s_DrawLog = nullptr;
void LogMeshDraw(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t)
{
    if (s_DrawLog != nullptr)
        s_DrawLog->push_back("draw " + std::to_string(nodeIndex));
}
const MeshNodeDrawProvider kLoggingDraw = {LogMeshDraw, nullptr};
}

TEST_F(MaskFixture, EndsAndClippedSpritesSetTheirStencilAroundTheirDraw)
{
    // Call order only: the mesh draw stands in for the device's draw.
    const MeshNodeDrawProvider* saved = GetMeshNodeDrawProvider();
    SetMeshNodeDrawProvider(&kLoggingDraw);
    s_DrawLog = &device.calls;
    SpriteMask::InitializeClass();
    mask->SetSprite(sprite->GetInstanceID());
    ASSERT_TRUE(sprite->PrepareForRendering(true));

    SpriteRenderer* inside = ProduceSpriteTestObject<SpriteRenderer>();
    inside->SetSprite(sprite->GetInstanceID());
    inside->SetMaskInteraction(kSpriteMaskInteractionVisibleInside);
    SpriteRenderer* plain = ProduceSpriteTestObject<SpriteRenderer>();
    plain->SetSprite(sprite->GetInstanceID());

    RenderNodeQueue queue(kMemRenderer);
    RenderNodeProvider* providers[] = {inside, plain};
    AddRenderNodesImmediate(providers, 2, queue);
    ASSERT_EQ(queue.GetSize(), 2u);
    EXPECT_EQ(queue.GetNode(0).callbacks.draw, DrawMaskedSpriteNode);
    EXPECT_EQ(queue.GetNode(1).callbacks.draw, DrawSpriteRenderNode) << "an unclipped sprite draws without a stencil state";

    // The sprite's own chunk draw between its stencil state and the test switched off again.
    device.calls.clear();
    queue.GetNode(0).callbacks.draw(queue, 0, (1 << kShaderChannelVertex) | (1 << kShaderChannelTexCoord0), 0);
    std::vector<std::string> order;
    for (const std::string& call : device.calls)
        if (call.rfind("SetStencilState", 0) == 0 || call.rfind("DrawChunk", 0) == 0)
            order.push_back(call);
    // Switching the test off after the draw matters because DrawSpriteRenderNode sets no stencil
    // state of its own: a plain sprite drawn next would otherwise still be clipped.
    EXPECT_EQ(order, (std::vector<std::string>{"SetStencilState(inside, 1)", "DrawChunk(9, 13, 0)", "SetStencilState(off, 1)"}));
    queue.Clear();

    // The mask's two ends through the extraction: increment at the back, decrement at the front.
    ASSERT_TRUE(ExtractRenderNodesOf({mask}, queue));
    ASSERT_EQ(queue.GetRendererNodeCount(), 2);
    device.calls.clear();
    for (uint32_t i = 0; i < 2; ++i)
        queue.GetNode(i).callbacks.draw(queue, i, 0, 0);
    // The two creations are the increment and decrement states, both made at the first draw, so
    // the second draw finds its state ready. The off state is not among them, as the sprite's draw
    // above already had it made for this device. Each end switches the stencil off behind itself,
    // so draws between the two ends do not change the mask's values.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CreateStencilState", "CreateStencilState", "SetStencilState(increment, 0)", "draw 0",
                                "SetStencilState(off, 1)", "SetStencilState(decrement, 0)", "draw 1", "SetStencilState(off, 1)"}));
    queue.Clear();

    s_DrawLog = nullptr;
    SetMeshNodeDrawProvider(saved);
    DestroySpriteTestObject(inside);
    DestroySpriteTestObject(plain);
}

TEST(SpriteMaskModule, RegistersItsClassAndFifteenCalls)
{
    ASSERT_NE(GetStaticModuleRegistration(kStaticModuleSpriteMask), nullptr);
    GetStaticModuleRegistration(kStaticModuleSpriteMask)();
    EXPECT_STREQ(kTypeRecordSpriteMask.module, "SpriteMask");
    int count = 0;
    // The table carries no length, so the count runs to the closing null; a lost entry or a null
    // in the middle would change the result.
    while (kSpriteMaskCallNames[count] != nullptr)
        ++count;
    EXPECT_EQ(count, 15);
    EXPECT_STREQ(kSpriteMaskCallNames[14], "KavriEngine.SpriteMask::INTERNAL_CALL_GetSpriteBounds");
}

TEST(SpriteMaskSortingGroup, AMaskCountsTwiceTowardsTheGroupLimitAndItsEndsFrameTheWindow)
{
    // Swaps in a fresh registry for this test. Member initialisers run before the constructor's
    // body, so previous holds the old registry by the time the new one is installed, and the
    // destructor puts it back on every return from the test.
    struct ScopedUpdateRegistry
    {
        RendererUpdateRegistry registry;
        RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
        ScopedUpdateRegistry() { SetRendererUpdateRegistry(&registry); }
        ~ScopedUpdateRegistry() { SetRendererUpdateRegistry(previous); }
    } updateRegistry;
    EnsureEngineClassesNumbered();
    SortingGroup::InitializeClass();
    struct Case
    {
        int renderers;
        bool ordered;
    };
    // The group, the mask's two ends and the renderers: 4095 members are ordered, 4096 are not.
    for (const Case& c : {Case{4092, true}, Case{4093, false}})
    {
        SceneObjects objects;
        GameObject* root = objects.MakeGameObject("Group");
        SortingGroup* group = objects.Make<SortingGroup>();
        root->AddComponentInternal(group);
        group->OnLoaded();
        SpriteMask* mask = objects.Make<SpriteMask>();
        objects.MakeGameObject("Mask", root)->AddComponentInternal(mask);
        for (int i = 0; i < c.renderers; ++i)
        {
            MeshRenderer* renderer = objects.Make<MeshRenderer>();
            objects.MakeGameObject("Member", root)->AddComponentInternal(renderer);
        }
        LogTestCapture capture;
        GetSortingGroupManager()->Update();
        const bool limited = capture.AllPrinted().find("is greater than the limit (4095), Sorting Group is disabled.") != std::string::npos;
        EXPECT_EQ(limited, !c.ordered) << c.renderers;
        if (c.ordered)
        {
            // The back end (key 0) first, the front end (key 0xFFFFFFFF) last, both in the group.
            EXPECT_EQ(mask->GetSortingGroupOrder(SpriteMask::kBackEnd), 1u);
            // The orders run without gaps: the back end has 1, the 4092 renderers take 2 to 4093,
            // and the front end follows at 4092 + 2 = 4094. With the group itself that makes the
            // 4095 members allowed.
            EXPECT_EQ(mask->GetSortingGroupOrder(SpriteMask::kFrontEnd), uint32_t(c.renderers + 2));
            EXPECT_EQ(mask->GetSortingGroupID(SpriteMask::kFrontEnd), group->GetIndex());
        }
        group->CleanupBeforeDestroy();
        mask->CleanupBeforeDestroy();
    }
    SortingGroup::CleanupClass();
}
