// Projectors: the map keys and their order, the consistency rules, the stored form (old field
// names included), the matrices, and the node a projector adds for the receivers in its volume.
#include "Runtime/Camera/Projector.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Utilities/BitField.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A renderer node of a box at a position on a layer.
class BoxProvider : public RenderNodeProvider
{
public:
    BoxProvider(const Vector3f& center, int32_t layer, uint8_t rendererType = 1) : RenderNodeProvider(rendererType), m_Center(center), m_Layer(layer) {}
    // Fills the slot the request names and returns that index, so the boxes' order in the provider
    // list decides their place in the queue.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
        // Starts from a fresh node so nothing from an earlier use of the slot remains.
        node = RenderNode();
        node.worldMatrix = Matrix4x4f::identity;
        node.worldAABB = AABB(m_Center, Vector3f(0.5f, 0.5f, 0.5f));
        node.layer = m_Layer;
        node.provider = this;
        return request.nodeIndex;
    }

private:
    Vector3f m_Center;
    int32_t m_Layer;
};

// Supplies a current camera, one material and a queue to each test. The projectors are owned by
// the scene objects; the vector here only remembers which ones to take out of the registry.
class ProjectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameObject* cameraObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        cameraObject->AddComponentInternal(camera);
        camera->Reset();
        // PrepareRenderNode asks the registry for the camera instead of receiving one, so the
        // tests have to install it there.
        GetCameraRegistry().SetCurrentCamera(camera);
        material = shaders.MakeMaterial(shaders.MakeShader("Test/Projected", TestShaderRecipe()));
    }
    void TearDown() override
    {
        // The registry outlives the fixture, so its entries must go before the scene objects do.
        // Some tests have removed their projectors already, which relies on a repeated removal
        // being harmless.
        for (Projector* projector : projectors)
            projector->RemoveFromManager();
        GetCameraRegistry().SetCurrentCamera(nullptr);
        // Queued nodes point at the box providers, so the queue is emptied while the fixture still
        // owns them.
        queue.Clear();
    }
    // Adding the component registers the projector before it has a material, under 2501.
    // SetMaterial then moves it to the material's key; for ID 0 nothing changes and the first
    // entry stays.
    Projector* MakeProjector(int32_t materialID)
    {
        GameObject* gameObject = objects.MakeGameObject("Projector");
        Projector* projector = objects.Make<Projector>();
        gameObject->AddComponentInternal(projector);
        projector->Reset();
        projector->SetMaterial(materialID);
        projectors.push_back(projector);
        return projector;
    }
    // Flattens the registry's map to the projectors in iteration order, so one comparison checks
    // sorting, ties and duplicates together.
    std::vector<Projector*> MapOrder()
    {
        std::vector<Projector*> order;
        for (const ProjectorMapEntry& entry : GetCameraRegistry().GetProjectors())
            order.push_back(entry.projector);
        return order;
    }
    void AddBoxes(const std::vector<std::pair<Vector3f, int32_t>>& boxes)
    {
        std::vector<RenderNodeProvider*> list;
        for (const auto& box : boxes)
        {
            // Each provider is held through a pointer, so the raw addresses in the list stay valid
            // when the vector grows.
            providers.push_back(std::make_unique<BoxProvider>(box.first, box.second));
            list.push_back(providers.back().get());
        }
        // The spare box that Prepare overwrites. It comes last, so the boxes under test keep the
        // indices 0, 1, 2 and so on, in the order given.
        providers.push_back(std::make_unique<BoxProvider>(Vector3f(0, 0, -1e6f), 0));
        list.push_back(providers.back().get());
        AddRenderNodesImmediate(list.data(), int(list.size()), queue);
    }
    // Runs the projector's node preparation into the last slot, which a renderer node far outside
    // every volume holds (the extraction leaves that room behind the renderers).
    const ProjectorRenderData* Prepare(Projector* projector)
    {
        // This slot still counts as a renderer node, so the receiver loop visits it as well; its
        // distance is what keeps it out of the list.
        const int32_t index = queue.GetRendererNodeCount() - 1;
        PagedBumpAllocator allocator(queue.GetPages());
        // The returned record lives in the queue's pages, so it can be read after the local
        // allocator is gone. The 2501 is passed as it stands, whatever key the projector is
        // registered under.
        return Projector::PrepareRenderNode(2501, index, projector, queue, allocator)
            ? static_cast<const ProjectorRenderData*>(queue.GetNode(uint32_t(index)).userData)
            : nullptr;
    }

    TestShaders shaders;
    SceneObjects objects;
    Camera* camera = nullptr;
    Material* material = nullptr;
    std::vector<Projector*> projectors;
    RenderNodeQueue queue{kMemTempAlloc};
    std::vector<std::unique_ptr<BoxProvider>> providers;
};
}

TEST_F(ProjectorTest, MapKeysFollowTheMaterialQueueAndKeepTheOrderOfEqualKeys)
{
    struct Case
    {
        int32_t customQueue;
        bool withMaterial;
        int32_t key;
    };
    // The first row has no material, so its key comes from the fallback alone. The second shows
    // 2000 moving to 2501, and the last two show that queues on either side are left alone.
    const Case cases[] = {{-1, false, 2501}, {2000, true, 2501}, {3000, true, 3000}, {1000, true, 1000}};
    for (const Case& c : cases)
    {
        material->SetCustomRenderQueue(c.customQueue);
        Projector* projector = MakeProjector(c.withMaterial ? material->GetInstanceID() : 0);
        EXPECT_EQ(c.key, projector->ComputeRenderQueue()) << c.customQueue;
        // Takes each case's projector out again so the ordering checks below start from an empty
        // map.
        projector->RemoveFromManager();
    }
    EXPECT_TRUE(MapOrder().empty());

    // Here a and d get the key 3000 while b and c get 2501, so the expected order differs from the
    // order of creation.
    material->SetCustomRenderQueue(3000);
    Projector* a = MakeProjector(material->GetInstanceID());
    Projector* b = MakeProjector(0);
    Projector* c = MakeProjector(0);
    Projector* d = MakeProjector(material->GetInstanceID());
    // Enabled projectors on active game objects registered themselves when they were added.
    EXPECT_EQ((std::vector<Projector*>{b, c, a, d}), MapOrder());
    // Adding a registered projector again moves it to the end of its own key's run: a goes behind
    // d but stays behind the 2501 entries.
    a->AddToManager();
    EXPECT_EQ((std::vector<Projector*>{b, c, d, a}), MapOrder()) << "ascending by queue, equal keys in the order added, once each";

    // A material change re-keys a registered projector only through SetMaterial.
    material->SetCustomRenderQueue(1000);
    // The material's queue is now 1000, yet a and d keep the 3000 computed when they were added.
    EXPECT_EQ((std::vector<Projector*>{b, c, d, a}), MapOrder());
    // The material is new to b, so the early return for an unchanged ID doesn't apply and the key
    // is computed again.
    b->SetMaterial(material->GetInstanceID());
    EXPECT_EQ(b, MapOrder().front()) << "re-added under queue 1000";
    b->RemoveFromManager();
    // Even now d and a sort after c, because nothing has re-added them since the queue changed.
    EXPECT_EQ((std::vector<Projector*>{c, d, a}), MapOrder());
}

TEST_F(ProjectorTest, ConsistencyKeepsPlanesApartAndValuesAwayFromZero)
{
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane, fieldOfView;
        float expectedNear, expectedFar, expectedFieldOfView;
    };
    // Row one raises near to 0.01 and then far to 0.02. Row two lifts a far plane that lies in
    // front of near. Rows three and four widen orthographic gaps of 0 and -0.005, each in its own
    // direction, and row five leaves a reversed gap of -4 as it is.
    const Case cases[] = {
        {false, 0.0f, 0.0f, 60.0f, 0.01f, 0.02f, 60.0f},
        {false, 1.0f, 0.5f, 0.0f, 1.0f, 1.01f, 1e-8f},
        {true, 5.0f, 5.0f, -1e-9f, 5.0f, 5.01f, -1e-8f},
        {true, 5.0f, 4.995f, 60.0f, 5.0f, 4.99f, 60.0f},
        {true, 5.0f, 1.0f, 60.0f, 5.0f, 1.0f, 60.0f},
    };
    for (const Case& c : cases)
    {
        Projector* projector = MakeProjector(0);
        projector->m_Orthographic = c.orthographic;
        projector->m_NearClipPlane = c.nearPlane;
        projector->m_FarClipPlane = c.farPlane;
        projector->m_FieldOfView = c.fieldOfView;
        projector->CheckConsistency();
        // The expected planes come from sums that round in floating point, hence comparisons with
        // a tolerance.
        EXPECT_FLOAT_EQ(c.expectedNear, projector->m_NearClipPlane) << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(c.expectedFar, projector->m_FarClipPlane) << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(c.expectedFieldOfView, projector->m_FieldOfView);
    }
}

namespace
{
// The stored form of older data, which named the orthographic fields differently.
struct OldProjectorLayout
{
    // The projector whose fields are written; it is borrowed and must outlive the layout.
    Projector* source;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Follows Projector::Transfer in order, version and alignment, so the two field names are
        // the only difference in layout. A field added there at the same version has to be added
        // here too.
        source->Behaviour::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(source->m_NearClipPlane, "m_NearClipPlane");
        transfer.Transfer(source->m_FarClipPlane, "m_FarClipPlane");
        transfer.Transfer(source->m_FieldOfView, "m_FieldOfView");
        transfer.Transfer(source->m_AspectRatio, "m_AspectRatio");
        transfer.Transfer(source->m_Orthographic, "m_IsOrthoGraphic");
        transfer.Align();
        transfer.Transfer(source->m_OrthographicSize, "m_OrthoGraphicSize");
        // The old form stores an empty material reference whatever the source holds.
        PPtr<Material> material(0);
        transfer.Transfer(material, "m_Material");
        BitField ignore = {source->m_IgnoreLayers};
        transfer.Transfer(ignore, "m_IgnoreLayers");
    }
};
}

TEST_F(ProjectorTest, StoredFormRoundTripsReadsOldNamesAndRefusesTruncatedData)
{
    Projector* projector = MakeProjector(material->GetInstanceID());
    // Each value differs from its default, so a field that was skipped in the round trip can't
    // pass by chance.
    projector->m_NearClipPlane = 0.5f;
    projector->m_FarClipPlane = 40.0f;
    projector->m_FieldOfView = 30.0f;
    projector->m_AspectRatio = 2.0f;
    projector->m_Orthographic = true;
    projector->m_OrthographicSize = 3.0f;
    projector->m_IgnoreLayers = 0x110u;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*projector);
    Projector* loaded = objects.Make<Projector>();
    // The reader must consume exactly as many bytes as were written, which catches a field or
    // padding that only one side handles.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    // Writing the loaded object again compares all stored fields at once, including the ones
    // without a check of their own.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));
    EXPECT_TRUE(loaded->m_Orthographic);
    EXPECT_EQ(0x110u, loaded->m_IgnoreLayers);

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*projector, tree, 0);
    const std::string dump = DumpTree(tree);
    const char* order[] = {"m_NearClipPlane", "m_FarClipPlane", "m_FieldOfView", "m_AspectRatio", "m_Orthographic", "m_OrthographicSize",
        "m_Material", "m_IgnoreLayers", "m_Bits"};
    // The search for m_Orthographic would also match the start of m_OrthographicSize. If the two
    // fields were swapped, both searches would find the same position and the strict comparison
    // would fail.
    for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_LT(dump.find(order[i]), dump.find(order[i + 1])) << dump;

    Projector* old = objects.Make<Projector>();
    old->Reset();
    old->m_Orthographic = true;
    old->m_OrthographicSize = 7.0f;
    // The read further down depends on the field renames, so they are registered here instead of
    // relying on engine start-up.
    Projector::InitializeClass();
    OldProjectorLayout layout{old};
    TypeTree oldTree(kMemTypeTree);
    const std::vector<uint8_t> oldBytes = WriteStoredLayout(layout, "Projector", oldTree);
    Projector* renamed = objects.Make<Projector>();
    // Reset gives false and 10, so the true and 7 checked below can only come from the stored
    // data.
    renamed->Reset();
    ReadWithTypeTree(*renamed, oldTree, oldBytes);
    EXPECT_TRUE(renamed->m_Orthographic) << "read from \"m_IsOrthoGraphic\"";
    EXPECT_EQ(7.0f, renamed->m_OrthographicSize) << "read from \"m_OrthoGraphicSize\"";

    // The first cut loses just the last byte of the layer mask, after the other fields have been
    // read in full. This shows that complete fields aren't applied either when the data ends
    // early.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 9, size_t(6)})
    {
        Projector* target = objects.Make<Projector>();
        target->Reset();
        ReadWithStreamTransfer(*target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        // The stored data says true and 40, so seeing false and 100 means the defaults from Reset
        // survived.
        EXPECT_FALSE(target->m_Orthographic) << cut;
        EXPECT_EQ(100.0f, target->m_FarClipPlane) << cut;
    }
}

TEST_F(ProjectorTest, MatricesMapTheVolumeOntoTextureDistanceAndDepthRanges)
{
    Projector* projector = MakeProjector(material->GetInstanceID());
    // Planes at 1 and 11 leave a depth of 10, which makes the expected fractions easy to follow.
    projector->m_NearClipPlane = 1.0f;
    projector->m_FarClipPlane = 11.0f;
    ProjectorRenderData data = {};
    projector->ComputeRenderData(material, data);
    EXPECT_EQ(1, data.passCount);
    EXPECT_EQ(0, data.subShaderIndex);
    // A point on the axis 6 units ahead: centre of the texture, 6/11 of the distance, halfway in depth.
    const Vector3f ahead(0, 0, 6);
    const Vector3f texture = data.projectorMatrix.MultiplyPoint3(ahead);
    // MultiplyPoint3 doesn't divide by w, so w is worked out from the matrix's last row. For a
    // point on the axis only the z and constant columns contribute. The vector is just a holder,
    // with w in its x.
    const Vector3f textureW(data.projectorMatrix.Get(3, 2) * 6 + data.projectorMatrix.Get(3, 3), 0, 0);
    EXPECT_NEAR(0.5f, texture.x / textureW.x, 1e-5f);
    EXPECT_NEAR(0.5f, texture.y / textureW.x, 1e-5f);
    EXPECT_NEAR(6.0f / 11.0f, data.distanceMatrix.MultiplyPoint3(ahead).x, 1e-5f);
    // (6 - 1) / 10 gives 0.5. No division by w is needed here or for the distance, since neither
    // matrix contains the projection.
    EXPECT_NEAR(0.5f, data.clipMatrix.MultiplyPoint3(ahead).x, 1e-5f);
}

TEST_F(ProjectorTest, NodeListsTheReceiversInTheVolumeOutsideTheIgnoredLayers)
{
    // With the default field of view of 60 degrees, the volume reaches about 5.8 units sideways at
    // depth 10. Box 1 is behind, box 2 is on the layer ignored below and box 4 is 500 units to the
    // side, which leaves 0 and 3.
    AddBoxes({{Vector3f(0, 0, 10), 0}, {Vector3f(0, 0, -10), 0}, {Vector3f(1, 0, 20), 4}, {Vector3f(0, 1, 30), 2}, {Vector3f(500, 0, 10), 0}});
    Projector* projector = MakeProjector(material->GetInstanceID());
    projector->m_IgnoreLayers = 1u << 4;
    // Acquiring is also how the count is read, so this number already includes the reference taken
    // here.
    const int32_t references = material->AcquireStateBlock()->GetRefCount();
    const ProjectorRenderData* data = Prepare(projector);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ((std::vector<int32_t>{0, 3}), std::vector<int32_t>(data->receivers, data->receivers + data->receiverCount))
        << "ahead and not on an ignored layer";
    const RenderNode& node = queue.GetNode(uint32_t(queue.GetRendererNodeCount() - 1));
    EXPECT_EQ(1, node.customDraw);
    EXPECT_EQ(2501, node.layer) << "the render queue";
    // Compares with whichever function is installed, so the check holds when there is none as
    // well.
    EXPECT_EQ(GetProjectorNodeDrawFunction(), GetRenderNodeCustomDraw(node));
    EXPECT_EQ(references + 1, data->stateBlock->GetRefCount());
    // Called directly in place of the queue's own cleanup, so the count can be checked right
    // afterwards.
    ReleaseProjectorNode(queue, uint32_t(queue.GetRendererNodeCount() - 1));
    // The call that reads the count adds one reference itself, hence the subtraction.
    EXPECT_EQ(references, material->AcquireStateBlock()->GetRefCount() - 1);
    material->AcquireStateBlock()->Release();
    material->AcquireStateBlock()->Release();
    material->AcquireStateBlock()->Release();
}

TEST_F(ProjectorTest, NoNodeWithoutMaterialReceiversOrAnUnsuitableCamera)
{
    // This box lies inside the default volume, so in each case below the missing node comes from
    // the case's own condition and not from a lack of receivers.
    AddBoxes({{Vector3f(0, 0, 10), 0}});
    struct Case
    {
        const char* what;
        bool withMaterial;
        uint32_t cullingMask;
        bool replacement;
        Vector3f boxOffset;
    };
    // The mask ~1u clears only bit 0, the layer the projector's game object is on.
    const Case cases[] = {
        {"no material", false, ~0u, false, Vector3f(0, 0, 0)},
        {"layer culled by the camera", true, ~1u, false, Vector3f(0, 0, 0)},
        {"replacement-shader camera", true, ~0u, true, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // Mask and replacement shader are both set on every pass, so one case's camera settings
        // don't carry over into the next.
        camera->SetCullingMask(c.cullingMask);
        if (c.replacement)
            camera->SetReplacementShader(material->GetShader()->GetInstanceID(), "");
        else
            camera->ResetReplacementShader();
        Projector* projector = MakeProjector(c.withMaterial ? material->GetInstanceID() : 0);
        EXPECT_EQ(nullptr, Prepare(projector)) << c.what;
    }
    // With the camera back to accepting everything and a valid material, only the projector's
    // position can explain the last refusal.
    camera->SetCullingMask(~0u);
    camera->ResetReplacementShader();
    Projector* away = MakeProjector(material->GetInstanceID());
    // From z = 50 the projector looks towards larger z, so the box at 10 falls behind its near
    // plane.
    away->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, 50));
    EXPECT_EQ(nullptr, Prepare(away)) << "the box lies behind it";
}

TEST_F(ProjectorTest, ExtractionAddsTheNodesOfSeeingProjectorsBehindTheRenderersInMapOrder)
{
    // Both projectors share one material, but each key is taken when its projector is made. The
    // first is stored under 3000; the second uses the shader's queue and ends up under 2501.
    material->SetCustomRenderQueue(3000);
    MakeProjector(material->GetInstanceID());
    material->SetCustomRenderQueue(-1);
    MakeProjector(material->GetInstanceID());
    MakeProjector(0);
    // Renderer type 6 has no extraction of its own: the main thread asks the providers.
    std::vector<std::unique_ptr<BoxProvider>> boxes;
    SceneRendererEntry entries[2] = {};
    AABB bounds[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        boxes.push_back(std::make_unique<BoxProvider>(Vector3f(0, 0, 10.0f + float(i)), 0, 6));
        entries[i].provider = boxes.back().get();
    }
    // The visible lists are written by hand, so no culling runs and the zeroed bounds don't
    // matter.
    int32_t indices[2] = {0, 1};
    // Only the first list is filled. The others are zero-initialised and so hold no renderers.
    RendererList tables[kRendererListCount] = {{bounds, entries, 2}};
    VisibleList visible[kRendererListCount] = {{indices, 2, 0}};
    CreateJobQueue("Projector", "Projector Worker", 1);
    EXPECT_TRUE(FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, kExtractProjectors, nullptr)));
    EXPECT_EQ(2, queue.GetRendererNodeCount());
    EXPECT_EQ(2, queue.GetProjectorNodeCount()) << "the projector without a material adds none";
    // Stops the test on a wrong size, because the checks below read nodes 2 and 3.
    ASSERT_EQ(4u, queue.GetSize());
    EXPECT_EQ(2501, queue.GetNode(2).layer) << "the map's first key";
    EXPECT_EQ(3000, queue.GetNode(3).layer);
    // The nodes point at providers owned by this test's local vector, so the queue must be emptied
    // before that goes out of scope; TearDown would be too late.
    queue.Clear();
    DestroyJobQueue();
}

TEST_F(ProjectorTest, ADeletedProjectorLeavesTheMapEvenWhenNeverDeactivated)
{
    Projector* kept = MakeProjector(0);
    Projector* deleted = MakeProjector(0);
    ASSERT_EQ((std::vector<Projector*>{kept, deleted}), MapOrder());
    // Deleted straight away, as a torn-down scene does: a stale entry would be read by the next frame.
    objects.Disown(deleted);
    // TearDown calls RemoveFromManager on each remembered projector, so this one must be forgotten
    // before it is deleted.
    std::erase(projectors, deleted);
    // No RemoveFromManager call comes first, so the destructor alone has to take the entry out of
    // the map.
    DeleteObject(deleted);
    EXPECT_EQ((std::vector<Projector*>{kept}), MapOrder());
}
