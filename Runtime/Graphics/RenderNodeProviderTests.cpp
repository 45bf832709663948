// The render node provider base: its initial state, the lightmap index query, the previous
// transform, the will-render dispatch by renderer type and the material part of the node fill.
#include "Runtime/Graphics/RenderNode.h"

#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Opens provider state to the tests: a raw write of one lightmap index and the mutable transform
// record, with no conversion or range rule in between.
class BareProvider : public RenderNodeProvider
{
public:
    explicit BareProvider(uint8_t type) : RenderNodeProvider(type) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
    void SetLightmapIndex(int which, uint16_t index) { m_LightmapIndex[which] = index; }
    RendererTransformInfo& Transform() { return m_TransformInfo; }
};

// One callback as the recorder saw it: which list it came through, the first provider passed and
// the camera parameters.
struct WillRenderCall
{
    int list;
    void* provider;
    void* cameraParameters;
};
std::vector<WillRenderCall> s_Calls;
// The callback receives no list number, so the number is baked in as a template argument. Each
// instantiation is a function of its own, and unregistering needs the same instantiation as
// registering.
template<int List>
void RecordWillRender(void* providers, void*, void* cameraParameters, void*)
{
    s_Calls.push_back(WillRenderCall{List, *static_cast<void**>(providers), cameraParameters});
}
// Its address is all that counts: the test compares the pointer and does not read the value.
int s_CameraParameters = 0;
}

TEST(RenderNodeProvider, StartsWithNoLightmapsTheDefaultFlagsAndItsTypeInSixBits)
{
    BareProvider provider(3);
    EXPECT_EQ(-1, provider.GetLightmapIndex(0));
    EXPECT_EQ(-1, provider.GetLightmapIndex(1));
    EXPECT_EQ(3, provider.GetRendererType());
    // 3 | 64 is 67: the type sits in the low six bits and the shadow mode starts at bit 6.
    EXPECT_EQ(3 | (1 << 6), provider.GetTypeByte()) << "casts shadows";
    EXPECT_EQ(5, provider.GetFlagByte()) << "receives shadows, motion vectors 1, no reflection probes";
    EXPECT_EQ(4, provider.GetProbeUsageByte()) << "no light probes, a dynamic occludee";
    // Layer 0 and order 0 are each stored with 0x8000 added, so both 16-bit halves read 0x8000.
    EXPECT_EQ(0x80008000u, provider.GetSortingKeyWord());
    // The group part starts at bit 12 and is all ones here, with the twelve bits below it zero.
    EXPECT_EQ(0xFFFFF000u, provider.GetSortingGroupWord());
    EXPECT_EQ(-1, provider.GetLightProbeHint());
    EXPECT_EQ(1.0f, provider.GetLightmapST(0).x);
    EXPECT_EQ(0, provider.GetStaticBatchInfo().subMeshCount);
    // 69 has bit 6 set, which is where the shadow mode begins; masking with 63 leaves 5.
    BareProvider wide(64 + 5);
    EXPECT_EQ(5, wide.GetRendererType()) << "a type above 63 keeps its low six bits";
}

TEST(RenderNodeProvider, TheLightmapIndexOf65535IsNoneAndEveryOtherValueStays)
{
    // 0xFFFE is the telling row: read as a signed 16-bit number it would be -2, so 65534 shows
    // that just the one value 0xFFFF is turned into -1.
    const struct
    {
        uint16_t stored;
        int32_t reported;
    } cases[] = {{0xFFFF, -1}, {0xFFFE, 65534}, {0, 0}, {7, 7}};
    BareProvider provider(1);
    for (const auto& c : cases)
    {
        provider.SetLightmapIndex(1, c.stored);
        EXPECT_EQ(c.reported, provider.GetLightmapIndex(1)) << c.stored;
        // Slot 0 is not written in this test, so a setter or getter that mixed up the two slots
        // would show here.
        EXPECT_EQ(-1, provider.GetLightmapIndex(0)) << "the static index is apart";
    }
}

TEST(RenderNodeProvider, UpdatingThePreviousTransformCopiesTheCurrentOne)
{
    BareProvider provider(1);
    // The position goes into the current matrix alone, so finding it in the previous one proves
    // the copy.
    provider.Transform().worldMatrix.SetTranslate(Vector3f(1, 2, 3));
    provider.UpdatePreviousTransform();
    EXPECT_EQ(Vector3f(1, 2, 3), provider.PeekTransformInfo().previousWorldMatrix.GetPosition());
}

// The will-render dispatch walks the list of the provider's own type with the current camera's
// parameters (none without a camera); a type beyond the 12 renderer lists reaches none of them,
// nor the lists of the events that follow them.
TEST(RenderNodeProvider, WillRenderReachesOnlyTheListOfItsOwnType)
{
    // These lists are shared by the whole process, which is why the test unregisters both
    // recorders at its end.
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.rendererCulling[2].Register(RecordWillRender<2>);
    events.rendererCulling[11].Register(RecordWillRender<11>);
    s_Calls.clear();
    BareProvider second(2);
    BareProvider last(11);
    BareProvider beyond(12);
    // No camera is current: the installed lookup finds none.
    second.DispatchWillRender();
    last.DispatchWillRender();
    beyond.DispatchWillRender();
    // Three dispatches gave two calls, so type 12 added none. The size is asserted because the
    // next lines index the vector.
    ASSERT_EQ(2u, s_Calls.size());
    EXPECT_EQ(2, s_Calls[0].list);
    EXPECT_EQ(&second, s_Calls[0].provider);
    EXPECT_EQ(11, s_Calls[1].list);

    s_Calls.clear();
    // Kept so that the last steps can put the lookup back for later tests.
    const WillRenderCameraParametersFunction installed = GetWillRenderCameraParametersFunction();
    SetWillRenderCameraParametersFunction([]() -> void* { return &s_CameraParameters; });
    second.DispatchWillRender();
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(&s_CameraParameters, s_Calls[0].cameraParameters) << "the current camera's parameters";
    // With no lookup function at all the dispatch must still call the list, passing null
    // parameters.
    SetWillRenderCameraParametersFunction(nullptr);
    s_Calls.clear();
    second.DispatchWillRender();
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(nullptr, s_Calls[0].cameraParameters);
    SetWillRenderCameraParametersFunction(installed);
    events.rendererCulling[2].Unregister(RecordWillRender<2>);
    events.rendererCulling[11].Unregister(RecordWillRender<11>);
}

namespace
{
// Feeds the fill a chosen list of material ids through the virtual getters. Layer 9 is a
// recognizable value that the base fill has to fetch through the override.
class MaterialSlotsProvider : public RenderNodeProvider
{
public:
    explicit MaterialSlotsProvider(std::vector<int32_t> ids) : RenderNodeProvider(1), m_IDs(std::move(ids)) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
    int GetMaterialCount() const override { return int(m_IDs.size()); }
    // The index is not checked, so callers must stay below GetMaterialCount.
    int32_t GetMaterial(int index) const override { return m_IDs[size_t(index)]; }
    int GetLayer() const override { return 9; }

private:
    std::vector<int32_t> m_IDs;
};
}

TEST(RenderNodeProvider, MaterialFillsTakeOneReferencePerEntryAndTheJobFormGivesThemBackWhenItCannotFinish)
{
    TestShaders shaders;
    Shader* shader = shaders.MakeShader("Test/NodeFill", TestShaderRecipe());
    Material* own = shaders.MakeMaterial(shader, "Own");
    Material* fallback = GetBuiltinDefaultMaterial();
    ASSERT_NE(nullptr, fallback);
    // The test holds its own reference to both blocks until the end, so their counts can still be
    // read after a fill has given its references back.
    MaterialStateBlock* ownBlock = own->AcquireStateBlock();
    MaterialStateBlock* defaultBlock = fallback->AcquireStateBlock();
    // Baselines taken after the test's own references; the table's numbers are added to them.
    const int ownCount = ownBlock->GetRefCount(), defaultCount = defaultBlock->GetRefCount();
    const int32_t missing = 0x7FFFFF0;

    PageAllocator pages;
    pages.Initialize("NodeFillTest", kMemRenderer);
    PagedBumpAllocator allocator(pages);

    struct Case
    {
        const char* what;
        std::vector<int32_t> ids;
        bool load;
        bool result;
        int ownReferences;
        int defaultReferences;
    };
    // In the last row the slots are empty, own and unknown, giving one reference to the own block
    // and two to the default: three slots, three references. In the third row the reference taken
    // for the first slot is returned when the second cannot be resolved, leaving zero.
    const Case cases[] = {
        {"no materials", {}, false, true, 0, 0},
        {"loaded and current", {own->GetInstanceID(), own->GetInstanceID()}, false, true, 2, 0},
        {"second not loaded: the first reference given back", {own->GetInstanceID(), missing}, false, false, 0, 0},
        {"an empty slot waits for the main thread", {own->GetInstanceID(), 0}, false, false, 0, 0},
        {"main thread: empty and unknown slots take the default", {0, own->GetInstanceID(), missing}, true, true, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MaterialSlotsProvider provider(c.ids);
        RenderNode node;
        provider.FillRenderNodeBase(0.5f, node);
        EXPECT_EQ(9, node.layer);
        EXPECT_EQ(&provider, node.provider);
        EXPECT_EQ(0.5f, node.lodFade);
        const uint32_t usedBefore = allocator.used;
        // The loading form may substitute the default material, while the no-load form answers
        // false and leaves the work to the main thread.
        const bool result = c.load ? provider.FillRenderNodeMaterials(allocator, node) : provider.FillRenderNodeMaterialsNoLoad(allocator, node);
        EXPECT_EQ(c.result, result);
        if (c.ids.empty())
        {
            EXPECT_EQ(nullptr, node.materials);
            EXPECT_EQ(usedBefore, allocator.used) << "no page space for no materials";
        }
        EXPECT_EQ(ownCount + c.ownReferences, ownBlock->GetRefCount());
        EXPECT_EQ(defaultCount + c.defaultReferences, defaultBlock->GetRefCount());
        // A failed fill has already returned what it took, so releasing after it would drop the
        // counts below the baseline.
        if (result)
            ReleaseRenderNodeMaterials(node, node.materialCount);
        // Both outcomes must end at the baseline, which also lets the next case start from the
        // same counts.
        EXPECT_EQ(ownCount, ownBlock->GetRefCount());
        EXPECT_EQ(defaultCount, defaultBlock->GetRefCount());
    }
    pages.ReleaseAllPages();
    ownBlock->Release();
    defaultBlock->Release();
}

TEST(RenderNode, ClearingZeroesEveryByteAndLeavesItsNeighboursAlone)
{
    // Three nodes side by side: the middle one is cleared, and its last partial store must end at
    // its own last byte.
    constexpr uint8_t kFill = 0xA5;
    // Raw bytes let the test inspect padding too; the alignment makes the cast to RenderNode
    // pointers properly aligned.
    alignas(RenderNode) uint8_t bytes[3 * sizeof(RenderNode)];
    // The fill is nonzero, so an untouched byte cannot be mistaken for a cleared one.
    std::memset(bytes, kFill, sizeof(bytes));
    RenderNode* nodes = reinterpret_cast<RenderNode*>(bytes);
    ClearRenderNode(nodes[1]);
    // One offset is checked in all three nodes per step, so a store that runs over either edge is
    // reported with its byte position.
    for (size_t i = 0; i < sizeof(RenderNode); ++i)
    {
        ASSERT_EQ(kFill, bytes[i]) << "byte " << i << " of the node before";
        ASSERT_EQ(0, bytes[sizeof(RenderNode) + i]) << "byte " << i << " of the cleared node";
        ASSERT_EQ(kFill, bytes[2 * sizeof(RenderNode) + i]) << "byte " << i << " of the node after";
    }
}
