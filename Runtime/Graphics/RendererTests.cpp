// The renderer base: its defaults over the provider's, materials and sub-mesh mapping, lighting
// and sorting setters, property overrides, the default render-node fill, and the
// class-level hooks: the identity transform, per-game-object counts, sorting groups, culling masks.
#include "Runtime/Graphics/RendererTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
    class RendererTest : public ::testing::Test
    {
    protected:
        // Registers the test class before a test makes a renderer of it. The registration happens
        // once per record, so repeating it for each test adds nothing.
        void SetUp() override { TestRendererType(); }
        SceneObjects m_Objects;
        ScopedSceneRendererTable m_Table;
    };

    // A provider that is no renderer component.
    class PlainProvider : public RenderNodeProvider
    {
    public:
        PlainProvider() : RenderNodeProvider(kRendererTypeIntermediate) {}
        int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
        int GetLayer() const override { return 9; }
    };
}

TEST_F(RendererTest, DefaultsOverTheProvidersDefaults)
{
    PlainProvider plain;
    // Each half is biased by 0x8000, so layer value 0 and order 0 give 0x8000 in both the high and
    // the low 16 bits.
    EXPECT_EQ(0x80008000u, plain.GetSortingKeyWord());
    // The upper 20 bits hold the group id and the lower 12 the order within the group. All ones in
    // the id is the value before a group is set.
    EXPECT_EQ(0xFFFFF000u, plain.GetSortingGroupWord());
    EXPECT_EQ(5, plain.GetFlagByte()) << "receive shadows and motion vectors, reflection probes off";
    EXPECT_EQ(kProviderDynamicOccludeeBit, plain.GetProbeUsageByte());
    // The type index fills the low six bits, so the next field starts at bit 6 and holds 1 here.
    EXPECT_EQ(kRendererTypeIntermediate | (1 << 6), plain.GetTypeByte());

    TestRenderer* renderer = m_Objects.Make<TestRenderer>();
    EXPECT_EQ(1, renderer->GetReflectionProbeUsage()) << "the renderer's defaults override the provider's";
    EXPECT_EQ(1, renderer->GetLightProbeUsage());
    EXPECT_TRUE(renderer->GetAllowOcclusionWhenDynamic());
    EXPECT_TRUE(renderer->GetReceiveShadows());
    EXPECT_EQ(1, renderer->GetMotionVectorGenerationMode());
    EXPECT_EQ(1, renderer->GetShadowCastingMode());
    EXPECT_EQ(kRendererTypeMesh, renderer->GetRendererType());
    EXPECT_EQ(-1, renderer->GetLightmapIndex(0));
    EXPECT_EQ(1.0f, renderer->GetLightmapST(1).x);
    // Made without a game object, the renderer has not entered the scene, and -1 stands for no
    // entry in the table.
    EXPECT_EQ(-1, renderer->GetSceneHandle());
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_EQ(0, renderer->GetMaterialCount());
}

TEST_F(RendererTest, TypeIndexRangesHaveOneAnswer)
{
    // Components take the indices 1 to 10. The cases sit on both sides of each end, and 63 is the
    // largest index that six bits can hold.
    const struct
    {
        uint32_t type;
        bool component;
    } cases[] = {{0, false}, {1, true}, {2, true}, {10, true}, {11, false}, {63, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.component, IsRendererComponentType(c.type)) << c.type;
}

TEST_F(RendererTest, SortingGroupWordsAndSubMeshMapping)
{
    PlainProvider plain;
    // Only 12 bits are kept for the order, so 0x1234 is cut to 0x234 and must not spill into the
    // id, which stays 0xFFFFF.
    plain.SetSortingGroupOrder(0x1234, 0);
    EXPECT_EQ(0xFFFFFu, plain.GetSortingGroupID(0));
    EXPECT_EQ(0x234u, plain.GetSortingGroupOrder(0));
    // Without a static batch the material index is the sub-mesh index.
    EXPECT_EQ(7, plain.GetSubMeshIndexForMaterial(7));

    TestRenderer* renderer = m_Objects.Make<TestRenderer>();
    renderer->SetMaterialCount(4);
    renderer->SetStaticBatchInfo(5, 2);
    // The batch starts at sub-mesh 5 and has two, so material i maps to 5 + min(i, 1). Materials
    // past the batch's end reuse its last sub-mesh.
    const int expected[] = {5, 6, 6, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], renderer->GetSubMeshIndexForMaterial(i));
    renderer->SetMaterialCount(6);
    renderer->SetStaticBatchInfo(10, 3);
    // The same rule with a first sub-mesh of 10 and a count of 3: material 5 is held at offset 2,
    // which gives 12.
    EXPECT_EQ(12, renderer->GetSubMeshIndexForMaterial(5));
    renderer->SetMaterialCount(2);
    EXPECT_EQ(2, renderer->GetStaticBatchInfo().subMeshCount) << "the material count clamps the batch";
}

TEST_F(RendererTest, MaterialCountChangesAndScriptReset)
{
    TestRenderer* renderer = MakeTestRenderer(m_Objects, "r");
    // The checks below need a renderer with no bounds update queued, so that a queued one can only
    // come from SetMaterialCount.
    renderer->GetTransformInfo();
    renderer->SetMaterialCount(0);
    EXPECT_FALSE(renderer->IsBoundsUpdateQueued()) << "the current count queues nothing";
    renderer->SetMaterialCount(3);
    EXPECT_TRUE(renderer->IsBoundsUpdateQueued());
    renderer->SetMaterial(0, 11);
    renderer->SetMaterial(2, 33);
    // With three materials the last valid index is 2. Setting index 3 must neither grow the list
    // nor write past it.
    renderer->SetMaterial(3, 44);
    EXPECT_EQ(3, renderer->GetMaterialCount()) << "an index past the list is refused";
    renderer->SetStaticBatchInfo(0, 3);
    // The reset leaves one slot and keeps its material, 11. The shorter list also cuts the batch's
    // sub-mesh count from 3 to 1.
    renderer->ScriptReset();
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(11, renderer->GetMaterial(0));
    EXPECT_EQ(1, renderer->GetStaticBatchInfo().subMeshCount);

    TestRenderer* empty = m_Objects.Make<TestRenderer>();
    // An empty list grows to one slot instead, holding id 0 for no material.
    empty->ScriptReset();
    EXPECT_EQ(1, empty->GetMaterialCount());
    EXPECT_EQ(0, empty->GetMaterial(0));
}

TEST_F(RendererTest, LightmapIndexRange)
{
    TestRenderer* renderer = m_Objects.Make<TestRenderer>();
    // Both -1 and 0xFFFF mean no lightmap and are stored as 0xFFFF without a message. 0x10000 and
    // -2 fit neither the range nor that meaning, so they log and fall back to 0xFFFF.
    const struct
    {
        int32_t value;
        uint16_t stored;
        bool logs;
    } cases[] = {{-1, 0xFFFF, false}, {0xFFFF, 0xFFFF, false}, {0x10000, 0xFFFF, true}, {-2, 0xFFFF, true}, {3, 3, false}};
    for (const auto& c : cases)
    {
        // A capture for each case keeps the message of one value from being found when the next is
        // checked.
        LogTestCapture capture;
        // Slot 1 is the dynamic lightmap and slot 0 the baked one, so the last check can show that
        // these writes left the baked index alone.
        renderer->SetLightmapIndex(c.value, 1);
        EXPECT_EQ(c.stored, renderer->GetStoredLightmapIndex(1)) << c.value;
        EXPECT_EQ(c.logs, capture.AllPrinted().find("Lightmap index must be less than 65535") != std::string::npos) << c.value;
    }
    EXPECT_EQ(-1, renderer->GetLightmapIndex(0)) << "the baked index is apart";
}

TEST_F(RendererTest, SortingKeyFollowsLayerAndOrder)
{
    TestRenderer* renderer = m_Objects.Make<TestRenderer>();
    renderer->SetSortingOrder(-3);
    // The order is stored as 0x8000 + order, so -3 becomes 0x7FFD. The bias makes negative orders
    // compare below positive ones as unsigned numbers. The layer half stays at 0x8000.
    EXPECT_EQ(0x80007FFDu, renderer->GetSortingKeyWord());
    {
        LogTestCapture capture;
        // No layer has this id, so the call logs and the renderer ends up on layer 0.
        renderer->SetSortingLayerID(0x7654321);
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(kInvalidSortingLayerMessage));
    }
    EXPECT_EQ(0, renderer->GetSortingLayer());
    renderer->SetSortingLayerID(0);
    EXPECT_EQ(0x80007FFDu, renderer->GetSortingKeyWord()) << "the default layer has value 0";
}

TEST_F(RendererTest, PropertySheetIsCopiedOnWrite)
{
    TestRenderer* renderer = m_Objects.Make<TestRenderer>();
    // The first call gives the renderer a sheet of its own. The reference is kept so that later
    // calls can be compared with it by address.
    PropertySheet& sheet = renderer->GetWritablePropertySheet();
    EXPECT_EQ(&sheet, &renderer->GetWritablePropertySheet()) << "a private sheet is returned as it is";
    // Stands in for a second holder, such as a filled render node. With two references the
    // renderer may no longer write to this sheet in place.
    sheet.AddRef();
    PropertySheet& copy = renderer->GetWritablePropertySheet();
    EXPECT_NE(&sheet, &copy) << "a shared sheet is replaced by a private copy";
    // The renderer dropped its reference when it took the copy, so only the one added above is
    // left. Releasing it below ends the use of this sheet.
    EXPECT_EQ(1, sheet.GetRefCount());
    sheet.Release();
    renderer->ClearPropertyBlock();
    EXPECT_EQ(nullptr, renderer->GetCustomProperties());
}

TEST_F(RendererTest, DefaultFillCopiesTheTemplateAndTakesReferences)
{
    // The node's material array comes from these pages, so they may be released only after the
    // last use of the node.
    PageAllocator pages;
    pages.Initialize("RendererTest", kMemTempAlloc);
    PagedBumpAllocator allocator(pages);
    TestRenderer* renderer = MakeTestRenderer(m_Objects, "r");
    renderer->GetGameObjectPtr()->SetLayer(4);
    renderer->SetStaticBatchInfo(2, 0);
    renderer->SetLightmapIndex(6, 0);
    RenderNode node;
    RenderNodeRequest request = {renderer, 0.5f, 0, &allocator};
    // First fill: no sheet and no materials, so the optional parts of the node must come out null
    // or zero.
    FillNodeFromRenderer(node, *renderer, request);
    EXPECT_EQ(nullptr, node.customProperties);
    EXPECT_EQ(0u, node.customPropertiesHash);
    EXPECT_EQ(nullptr, node.materials) << "no materials, no array";
    EXPECT_EQ(4, node.layer);
    EXPECT_EQ(6, node.lightmapIndex);
    EXPECT_EQ(renderer->GetInstanceID(), node.rendererInstanceID);
    EXPECT_EQ(renderer, node.provider);
    EXPECT_EQ(0.5f, node.lodFade);
    // Index 0 could be a real probe or volume, so -1 marks that none is assigned.
    EXPECT_EQ(-1, node.lightProbeProxyVolumeIndex);
    EXPECT_EQ(-1, node.probeIndices[0]);

    renderer->SetMaterialCount(2);
    renderer->SetMaterial(1, 77);
    PropertySheet& sheet = renderer->GetWritablePropertySheet();
    // Fills the same node again, now with two materials and a sheet. The first fill left no sheet
    // in the node, so no reference is lost by writing over it.
    FillNodeFromRenderer(node, *renderer, request);
    ASSERT_NE(nullptr, node.materials);
    EXPECT_EQ(77, node.materials[1].materialInstanceID);
    EXPECT_EQ(&sheet, node.customProperties);
    // One reference belongs to the renderer and one to the node. The node's keeps the sheet alive,
    // and unchanged by copy on write, until it is released.
    EXPECT_EQ(2, sheet.GetRefCount());
    ReleaseRenderNodeCustomProperties(node);
    EXPECT_EQ(1, sheet.GetRefCount());

    PlainProvider plain;
    // The node still holds the renderer's id from the fill before, so the 0 expected below must be
    // written, not merely left. The request still names the renderer, yet the node has to follow
    // the provider passed in.
    FillNodeFromRenderer(node, plain, request);
    EXPECT_EQ(0, node.rendererInstanceID) << "providers that are no renderer component have no owner";
    EXPECT_EQ(9, node.layer);
    pages.ReleaseAllPages();
}

namespace
{
    // A provider whose whole state, layer and owning renderer the test draws at random.
    class RandomStateProvider : public RenderNodeProvider
    {
    public:
        // The type given here is only a start: Randomise overwrites the whole type byte.
        RandomStateProvider() : RenderNodeProvider(0) {}
        int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
        int GetLayer() const override { return m_Layer; }
        Renderer* GetRendererComponent() override { return m_Owner; }

        // Writes the protected fields directly instead of through setters, so the fills also meet
        // combinations that the setters would clamp or refuse. The sheet is stored without adding
        // a reference, which leaves the count to the fills.
        void Randomise(std::mt19937& random, PropertySheet* sheet, Renderer* owner)
        {
            std::uniform_real_distribution<float> value(-100.0f, 100.0f);
            auto word = [&random]() { return static_cast<uint32_t>(random()); };
            for (Matrix4x4f* matrix : {&m_TransformInfo.worldMatrix, &m_TransformInfo.previousWorldMatrix})
                for (int i = 0; i < 16; ++i)
                    matrix->m_Data[i] = value(random);
            m_TransformInfo.worldAABB = AABB(Vector3f(value(random), value(random), value(random)), Vector3f(value(random), value(random), value(random)));
            m_TransformInfo.localAABB = AABB(Vector3f(value(random), value(random), value(random)), Vector3f(1, 2, 3));
            m_TransformInfo.transformType = static_cast<int32_t>(word() % 16);
            // About a third of the rounds, and a few more by chance, get a sub-mesh count of 0,
            // the case of a renderer outside a static batch.
            m_StaticBatchInfo = RendererStaticBatchInfo{static_cast<uint16_t>(word()), static_cast<uint16_t>(word() % 3 == 0 ? 0 : word())};
            m_SortingKey = word();
            m_SortingGroupWord = word();
            m_CustomProperties = word() % 2 == 0 ? sheet : nullptr;
            for (int which = 0; which < 2; ++which)
            {
                m_LightmapST[which] = Vector4f(value(random), value(random), value(random), value(random));
                // Drawing 0xFFFF at random would take about 65536 tries, so the value for no
                // lightmap is forced in about a third of the cases.
                m_LightmapIndex[which] = word() % 3 == 0 ? 0xFFFF : static_cast<uint16_t>(word());
            }
            // Gives -1 to 62, so that the hint's lowest value, -1, is drawn too.
            SetLightProbeHint(static_cast<int32_t>(word() % 64) - 1);
            // All 64 type indices: renderer components and other providers.
            m_RendererTypeByte = static_cast<uint8_t>(word());
            m_FlagByte = static_cast<uint8_t>(word());
            m_ProbeUsageByte = static_cast<uint8_t>(word());
            m_Layer = static_cast<int>(word() % 32);
            // A null owner in a quarter of the rounds covers a provider whose type index is a
            // component's but which returns no renderer.
            m_Owner = word() % 4 == 0 ? nullptr : owner;
        }

    private:
        int m_Layer = 0;
        Renderer* m_Owner = nullptr;
    };

    // The base fill as it was first written: the whole node cleared, then the provider's fields.
    void ClearThenFillRenderNodeBase(RenderNodeProvider& provider, float lodFade, RenderNode& node)
    {
        // Clears the padding between fields as well, which the byte comparison in the test depends
        // on. The cast to void* tells the compiler that clearing a class type this way is
        // intended.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        // Zero is a valid index for these four fields, so after the clear they need -1 to say that
        // nothing is assigned.
        node.lightProbeProxyVolumeIndex = -1;
        node.probeIndices[0] = -1;
        node.probeIndices[1] = -1;
        node.probeSample.cell = -1;
        const RendererTransformInfo& info = provider.PeekTransformInfo();
        node.worldMatrix = info.worldMatrix;
        node.previousWorldMatrix = info.previousWorldMatrix;
        node.worldAABB = info.worldAABB;
        node.transformType = info.transformType;
        node.firstSubMesh = provider.GetStaticBatchInfo().firstSubMesh;
        node.subMeshCount = provider.GetStaticBatchInfo().subMeshCount;
        node.sortingKey = provider.GetSortingKeyWord();
        node.sortingGroupWord = provider.GetSortingGroupWord();
        node.lightmapST = provider.GetLightmapST(0);
        node.lightmapSTDynamic = provider.GetLightmapST(1);
        // Takes the stored 16-bit value, where no lightmap is 0xFFFF, and not the -1 that
        // GetLightmapIndex turns it into.
        node.lightmapIndex = provider.GetStoredLightmapIndex(0);
        node.lightmapIndexDynamic = provider.GetStoredLightmapIndex(1);
        node.lightProbeHint = provider.GetLightProbeHint();
        node.typeByte = provider.GetTypeByte();
        node.flagByte = provider.GetFlagByte();
        node.probeUsageByte = provider.GetProbeUsageByte();
        node.rendererType = provider.GetRendererType();
        // The node owns a reference of its own, which ReleaseRenderNodeCustomProperties gives
        // back. Without a sheet the pointer and both hashes keep the zeros of the clear.
        if (PropertySheet* sheet = provider.GetCustomProperties())
        {
            sheet->AddRef();
            node.customProperties = sheet;
            node.customPropertiesHash = sheet->GetHash();
            node.customPropertiesLayoutHash = sheet->GetLayoutHash();
        }
        node.lodFade = lodFade;
        node.layer = provider.GetLayer();
        // The type decides before the owner is asked for. A provider of type 0 or 11 to 63 keeps
        // instance id 0 and LOD mask 0 even if it would return a renderer.
        Renderer* renderer = IsRendererComponentType(provider.GetRendererType()) ? provider.GetRendererComponent() : nullptr;
        if (renderer != nullptr)
        {
            // The call fills both values, but the node takes only the mask from here.
            int32_t lodIndex = -1;
            uint8_t lodMask = 0;
            renderer->GetLODGroupIndexAndMask(lodIndex, lodMask);
            node.lodMask = lodMask;
            node.rendererInstanceID = renderer->GetInstanceID();
        }
        node.provider = &provider;
        // The reflection probe bounds start out as the world box.
        node.reflectionProbeBounds = info.worldAABB;
    }
}

// The base fill writes each field once instead of clearing the node first: over random providers
// it gives the node the clear-then-fill gave, byte for byte, whatever the node held before.
TEST_F(RendererTest, BaseFillGivesTheBytesOfTheClearThenFillOverRandomProviders)
{
    TestRenderer* owner = MakeTestRenderer(m_Objects, "owner");
    // The test holds this sheet's reference through all rounds and releases it after the loop. The
    // float set next gives the sheet content to hash.
    PropertySheet* sheet = PropertySheet::CreateStandalone(kMemRenderer);
    sheet->SetFloat(17, 2.5f);
    // The fixed seed makes a failing round, whose number the trace prints, come up again on the
    // next run of the same build.
    std::mt19937 random(20270101);
    for (int round = 0; round < 500; ++round)
    {
        SCOPED_TRACE(round);
        RandomStateProvider provider;
        provider.Randomise(random, sheet, owner);
        const float lodFade = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        RenderNode expected, filled;
        // Whatever the nodes held before must not show through.
        uint8_t* bytes[2] = {reinterpret_cast<uint8_t*>(&expected), reinterpret_cast<uint8_t*>(&filled)};
        for (uint8_t* node : bytes)
            for (size_t i = 0; i < sizeof(RenderNode); ++i)
                node[i] = static_cast<uint8_t>(random());
        // Read before either fill. With a sheet in the provider, each of the two fills adds one
        // reference, so the count must rise by 2, and otherwise by 0.
        const int references = sheet->GetRefCount();
        ClearThenFillRenderNodeBase(provider, lodFade, expected);
        provider.FillRenderNodeBase(lodFade, filled);
        // Compares padding too, so a field that the direct fill forgets shows up as random bytes
        // left in the node.
        ASSERT_EQ(0, std::memcmp(&expected, &filled, sizeof(RenderNode)));
        EXPECT_EQ(references + (provider.GetCustomProperties() != nullptr ? 2 : 0), sheet->GetRefCount()) << "one reference per fill";
        // Both nodes give their reference back, so the count does not grow from round to round.
        ReleaseRenderNodeCustomProperties(expected);
        ReleaseRenderNodeCustomProperties(filled);
    }
    sheet->Release();
}

namespace
{
    // The recording functions are plain function pointers and cannot carry state, so they write to
    // this shared list. It outlives a test, which is why SetUp clears it.
    std::vector<std::string>& SortingGroupCalls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    // The cast to TestRenderer holds because the tests that install these functions create no
    // other kind of renderer. The first entry is called for a changed sorting key, the second for
    // a changed parent.
    const RendererSortingGroupFunctions kRecordingSortingGroups = {
        [](Renderer& renderer) { SortingGroupCalls().push_back("update " + static_cast<TestRenderer&>(renderer).name); },
        [](Renderer& renderer) { SortingGroupCalls().push_back("reevaluate " + static_cast<TestRenderer&>(renderer).name); },
    };

    class RendererClassHooksTest : public RendererTest
    {
    protected:
        void SetUp() override
        {
            // The base registers the test type, and the class hooks must be in place before a test
            // body makes renderers or moves transforms.
            RendererTest::SetUp();
            Renderer::InitializeClass();
            SortingGroupCalls().clear();
            SetRendererSortingGroupFunctions(&kRecordingSortingGroups);
        }
        void TearDown() override
        {
            // Uninstalls the recording functions so that later tests do not call into this list.
            SetRendererSortingGroupFunctions(nullptr);
            Renderer::CleanupClass();
        }
    };
}

TEST_F(RendererClassHooksTest, PostInitialisationMakesTheInternalIdentityTransformAndCleanupForgetsIt)
{
    Renderer::PostInitializeClass();
    Transform* identity = GetInternalIdentityTransform();
    ASSERT_NE(nullptr, identity);
    // Kept because the transform can no longer be reached through GetInternalIdentityTransform
    // after the cleanup, while its game object still has to be destroyed.
    GameObject* owner = identity->GetGameObjectPtr();
    ASSERT_NE(nullptr, owner);
    EXPECT_STREQ("InternalIdentityTransform", owner->GetName());
    EXPECT_EQ(0x7Du, owner->GetHideFlags());
    const Matrix4x4f matrix = identity->GetLocalToWorldMatrix();
    // In a 4x4 matrix stored as 16 floats the diagonal sits at 0, 5, 10 and 15, the multiples of
    // 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, matrix.m_Data[i]) << i;

    // A statically batched renderer whose root is not loaded is placed by it.
    TestRenderer* renderer = m_Objects.Make<TestRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetStaticBatchInfo(0, 1);
    EXPECT_EQ(identity, renderer->GetEffectiveTransform());

    // Cleanup only forgets the pointer; the object itself lives on, so the test destroys it on the
    // next lines.
    Renderer::CleanupClass();
    EXPECT_EQ(nullptr, GetInternalIdentityTransform());
    DestroyObjectImmediate(owner, true);
    // Pairs with the CleanupClass call in TearDown, since the test has already used up the one
    // from SetUp.
    Renderer::InitializeClass();
}

// The game object's count follows scene membership, and only while it has a registered renderer
// does a parent change re-evaluate its renderers' sorting groups.
TEST_F(RendererClassHooksTest, ParentChangesReachRenderersOnlyWhileTheirGameObjectHasOneInTheScene)
{
    GameObject* parent = m_Objects.MakeGameObject("Parent");
    TestRenderer* first = MakeTestRenderer(m_Objects, "first");
    GameObject* gameObject = first->GetGameObjectPtr();
    TestRenderer* second = m_Objects.Make<TestRenderer>();
    second->name = "second";
    gameObject->AddComponentInternal(second);
    // The component joined a game object that was already active. Turning it off and on again
    // makes sure that it is registered in the scene, which brings the count to 2.
    second->SetEnabled(false);
    second->SetEnabled(true);
    EXPECT_EQ(2, GetSceneRendererCountOfGameObject(gameObject->GetInstanceID()));

    // One parent change reaches both renderers, in the order in which they were added.
    Transform::SetParent(gameObject->GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
    EXPECT_EQ((std::vector<std::string>{"reevaluate first", "reevaluate second"}), SortingGroupCalls());

    second->SetEnabled(false);
    EXPECT_EQ(1, GetSceneRendererCountOfGameObject(gameObject->GetInstanceID()));
    // This removes the last registered renderer, and with the count at 0 the watch on the
    // transform ends.
    first->SetEnabled(false);
    EXPECT_EQ(0, GetSceneRendererCountOfGameObject(gameObject->GetInstanceID()));
    SortingGroupCalls().clear();
    Transform::SetParent(gameObject->GetTransform(), nullptr, Transform::kLocalPositionStays);
    EXPECT_TRUE(SortingGroupCalls().empty()) << "no renderer in the scene: the transform is no longer watched";

    first->SetEnabled(true);
    EXPECT_EQ(1, GetSceneRendererCountOfGameObject(gameObject->GetInstanceID()));
    Transform::SetParent(gameObject->GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
    // Only the first renderer is enabled here. Its registration starts the watch again, but the
    // callback goes through the game object's components, so the disabled second one is called as
    // well.
    EXPECT_EQ((std::vector<std::string>{"reevaluate first", "reevaluate second"}), SortingGroupCalls())
        << "every renderer component of the game object, registered or not";
}

TEST_F(RendererClassHooksTest, ASortingKeyChangeUpdatesOnlyARendererInASortingGroup)
{
    TestRenderer* renderer = MakeTestRenderer(m_Objects, "grouped");
    renderer->SetSortingOrder(4);
    // The order changed from 0 to 4, but the renderer is in no sorting group yet, so there is
    // nothing to update.
    EXPECT_TRUE(SortingGroupCalls().empty());
    renderer->SetSortingGroupID(7, 0);
    // Changes the key from order 4 to 5 and so makes the one expected call. The repeat below
    // leaves the key as it is and must add none.
    renderer->SetSortingOrder(5);
    renderer->SetSortingOrder(5);
    EXPECT_EQ((std::vector<std::string>{"update grouped"}), SortingGroupCalls()) << "an unchanged order changes no key";
}

// A hierarchy added to a scene as a root takes the scene's culling mask in the entries of the first
// renderer of every game object in it.
TEST_F(RendererClassHooksTest, ARootAddedToASceneGivesItsRenderersTheScenesCullingMask)
{
    TestRenderer* root = MakeTestRenderer(m_Objects, "root");
    TestRenderer* child = MakeTestRenderer(m_Objects, "child");
    // Puts the child below the root before the root joins the scene, so the mask has to travel
    // down the hierarchy. The third renderer stays out of it.
    Transform::SetParent(child->GetGameObjectPtr()->GetTransform(), root->GetGameObjectPtr()->GetTransform(), Transform::kLocalPositionStays);
    TestRenderer* outside = MakeTestRenderer(m_Objects, "outside");
    SceneRendererTable& table = m_Table.table;
    // Starts all three entries at 0, so a mask of 0x30 found later can only have come from adding
    // the root.
    for (TestRenderer* renderer : {root, child, outside})
        table.GetEntry(renderer->GetSceneHandle()).sceneCullingMask = 0;

    SceneManager* manager = GetSceneManager();
    Scene* scene = manager->CreateScene();
    // Set before AddRoot, because adding the root is what hands the scene's mask to the entries.
    scene->SetSceneCullingMask(0x30);
    scene->AddRoot(*root->GetGameObjectPtr()->GetTransform());
    EXPECT_EQ(0x30u, table.GetEntry(root->GetSceneHandle()).sceneCullingMask);
    EXPECT_EQ(0x30u, table.GetEntry(child->GetSceneHandle()).sceneCullingMask);
    EXPECT_EQ(0u, table.GetEntry(outside->GetSceneHandle()).sceneCullingMask);
    // The game objects belong to the fixture's m_Objects, so they are detached before the scene is
    // removed.
    scene->DetachAllRoots();
    manager->RemoveScene(scene);
}
