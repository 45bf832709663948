// Intermediate renderer kinds: creation (sub-mesh and layer limits, draw settings, bounds), which
// list queues them, the nodes they write and draw, a destroyed mesh, property blocks, and canvas
// batches with their shared geometry.
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"

#include "Runtime/Graphics/IntermediateRendererKinds/CanvasBatchIntermediateRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Drawing/MeshDrawPath.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Each test runs against a fresh renderer table, one material and one three-sub-mesh mesh. The
// helpers build renderers through the same Add functions a script draw would use, turn them into
// nodes of a queue that the test owns, and read back the call strings recorded by the device.
class MeshIntermediateRenderers : public DrawingTest
{
protected:
    void SetUp() override
    {
        // The shaders are made before the base SetUp and reset after the base TearDown, so they
        // outlive whatever the base fixture sets up and takes down. The material comes afterwards
        // because it needs both.
        m_Shaders = std::make_unique<TestShaders>();
        DrawingTest::SetUp();
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {{"P0"}};
        m_Material = m_Shaders->MakeMaterial(m_Shaders->MakeShader("Test/QueuedMesh", recipe), "QueuedMesh");
        m_Mesh = MakeMesh();
    }
    void TearDown() override
    {
        // Queued renderers go before the mesh: they are linked into its listeners and unlink when
        // destroyed. m_Mesh is null when a test has destroyed the mesh itself, which keeps it from
        // being deleted twice.
        m_Table.table.ClearIntermediateRenderers();
        if (m_Mesh != nullptr)
            DestroyMesh(m_Mesh);
        DrawingTest::TearDown();
        m_Shaders.reset();
    }
    // Canvas buffers of 64 bytes each: 16-byte vertices, 16-bit indices; one count, the caller's.
    CanvasGeometry* MakeCanvasGeometry()
    {
        // The size of 64 matters to the canvas tests: they recognise the release of a geometry by
        // "DeleteBuffer(64)" in the recorded calls, two per geometry because the vertex and the
        // index buffer have the same size.
        GfxBufferDesc vertices = {64, 0, 0, 16, 0, 0};
        GfxBufferDesc indices = {64, 0, 0, 2, 0, 0};
        return CreateCanvasGeometry(kMemRenderer, device.CreateBuffer(vertices, nullptr, 0), device.CreateBuffer(indices, nullptr, 0));
    }
    // Three sub-meshes over four vertices, local bounds centre (0.5, 0.5, 0) extent (0.5, 0.5, 0).
    static Mesh* MakeMesh()
    {
        Mesh* mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(mesh);
        mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(3, false);
        // The three sub-meshes share one triangle, which leaves out vertex 3 at (1, 1, 0). The
        // bounds do not depend on that vertex: vertices 0 to 2 already span (0, 0, 0) to (1, 1,
        // 0), which gives centre and extent (0.5, 0.5, 0).
        const uint16_t indices[3] = {0, 1, 2};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(mesh->SetIndices(indices, 3, i, kPrimitiveTriangles, true, 0));
        mesh->RecalculateBounds();
        mesh->CreateMesh();
        return mesh;
    }
    static void DestroyMesh(Mesh* mesh)
    {
        // Releases the buffers that CreateMesh made before the object that refers to them is
        // deleted.
        mesh->ReleaseGpuBuffers();
        DeleteObject(mesh);
    }
    // Queues the fixture's material with shadow casting mode 1 and received shadows. The matrix is
    // the identity, so the world bounds equal the mesh's local bounds; camera 0 selects the global
    // list.
    MeshIntermediateRenderer* Add(Mesh* mesh, int subMesh, int layer = 0, int32_t camera = 0)
    {
        return AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, m_Material->GetInstanceID(), layer, 1, true, subMesh,
            kDefaultSceneCullingMask, camera);
    }

    // One more node of the queue from the renderer; its index, or -1 when it wrote none.
    static int32_t AddNode(RenderNodeQueue& queue, IntermediateRenderer& renderer)
    {
        // The node is appended empty first and its index is handed over in the request, so the
        // renderer fills a slot that already exists. When the renderer writes nothing, that empty
        // slot stays in the queue until it is cleared.
        const uint32_t index = queue.AppendEmptyNodes(1);
        // The allocator works on the queue's own pages. Tests read a node's userData after this
        // function has returned, so the draw record has to live in the queue and not in the local
        // allocator.
        PagedBumpAllocator allocator(queue.GetPages());
        const RenderNodeRequest request = {&renderer, 0.0f, int32_t(index), &allocator};
        const int32_t written = renderer.AddAsRenderNode(queue, request);
        // A renderer may refuse the slot or fill exactly the one it was given; another index would
        // mean it wrote over a different node.
        EXPECT_TRUE(written == -1 || written == int32_t(index));
        return written;
    }

    // The device calls that start with one of the prefixes, in order.
    std::vector<std::string> CallsStartingWith(std::initializer_list<const char*> prefixes) const
    {
        // Calling rfind with position 0 compares at the start of the string alone, which makes it
        // a prefix test. The break keeps a call that matches two prefixes from being listed twice.
        // A short prefix also takes in longer names: "DrawBuffers" matches "DrawBuffersIndirect(1,
        // 0, 16)" too.
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            for (const char* prefix : prefixes)
                if (call.rfind(prefix, 0) == 0)
                {
                    seen.push_back(call);
                    break;
                }
        return seen;
    }

    // Holds the global list that camera id 0 queues on. It is declared before the other members,
    // so it is destroyed after them.
    ScopedSceneRendererTable m_Table;
    std::unique_ptr<TestShaders> m_Shaders;
    Material* m_Material = nullptr;
    // Set to null by a test that destroys the mesh itself, which tells TearDown to leave it alone.
    Mesh* m_Mesh = nullptr;
};
} // namespace

TEST_F(MeshIntermediateRenderers, SubMeshAndLayerOutsideTheirRangesBecomeZeroAndTheDrawSettingsAreStored)
{
    struct Case
    {
        int subMesh, layer, storedSubMesh, storedLayer;
    };
    // Valid sub-meshes are 0 to 2 and valid layers 0 to 31. The cases take both values far
    // outside, both at their upper limit, both one step outside (-1 and 32), and both well inside.
    // A value out of range becomes 0 and not the nearest limit: sub-mesh 7 is stored as 0, not 2.
    const Case cases[] = {{7, 40, 0, 0}, {2, 31, 2, 31}, {-1, 32, 0, 0}, {1, 5, 1, 5}};
    for (const Case& c : cases)
    {
        MeshIntermediateRenderer* renderer = Add(m_Mesh, c.subMesh, c.layer);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(c.storedSubMesh, renderer->GetSubMeshIndex()) << c.subMesh;
        // The sub-mesh is the same for whichever material index is asked, here 3, because the
        // renderer draws one sub-mesh with one material.
        EXPECT_EQ(c.storedSubMesh, renderer->GetSubMeshIndexForMaterial(3));
        EXPECT_EQ(c.storedLayer, renderer->GetLayer()) << c.layer;
        EXPECT_EQ(1u << c.storedLayer, renderer->GetLayerMask());
        EXPECT_EQ(kRendererTypeIntermediate, renderer->GetRendererType());
        // The type byte packs the shadow casting mode above the renderer type; the 1 shifted here
        // is the mode that Add passes.
        EXPECT_EQ(kRendererTypeIntermediate | (1 << kProviderCastShadowsShift), renderer->GetTypeByte());
        // Receive shadows in bit 0 over cleared bits 0 to 3, and visible from birth.
        EXPECT_EQ(kProviderReceiveShadowsBit | kProviderVisibleBit, renderer->GetFlagByte() & 0x1F);
        EXPECT_EQ(1, renderer->GetMaterialCount());
        // The index is beyond the material count of 1 and still gives the renderer's single
        // material.
        EXPECT_EQ(m_Material->GetInstanceID(), renderer->GetMaterial(9));
        EXPECT_EQ(kDefaultSceneCullingMask, renderer->GetSceneCullingMask());
    }
    // Without a mesh: empty bounds at the origin and the sub-mesh index as given.
    float translation[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1};
    // Elements 0, 5 and 10 hold a scale of 2 and elements 12 to 14 the position (3, 4, 5), so the
    // matrix is stored column by column. The equal scale on the three axes is what makes the
    // transform type uniform scale below.
    Matrix4x4f world;
    for (int i = 0; i < 16; ++i)
        world.m_Data[i] = translation[i];
    // There is no mesh to compare the index with, so 7 passes through unchanged, whereas the first
    // case above turned the same 7 into 0.
    MeshIntermediateRenderer* meshless = AddMeshIntermediateRenderer(world, nullptr, 0, 0, 0, false, 7, 1, 0);
    ASSERT_NE(nullptr, meshless);
    EXPECT_EQ(7, meshless->GetSubMeshIndex());
    EXPECT_EQ(Vector3f(3, 4, 5), meshless->PeekTransformInfo().worldAABB.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), meshless->PeekTransformInfo().worldAABB.m_Extent);
    EXPECT_EQ(kUniformScaleTransform, meshless->PeekTransformInfo().transformType);
    // With the mesh the world bounds are its bounds moved by the matrix.
    MeshIntermediateRenderer* moved = AddMeshIntermediateRenderer(world, m_Mesh, 0, 0, 0, false, 0, 1, 0);
    // The local centre (0.5, 0.5, 0) doubled is (1, 1, 0), and moved by (3, 4, 5) it is (4, 5, 5).
    // The extent is scaled but not moved: 0.5 becomes 1, and the flat z axis stays 0.
    EXPECT_EQ(Vector3f(4, 5, 5), moved->PeekTransformInfo().worldAABB.m_Center);
    EXPECT_EQ(Vector3f(1, 1, 0), moved->PeekTransformInfo().worldAABB.m_Extent);
    // Four cases, the renderer without a mesh and the moved one, all queued for camera 0.
    EXPECT_EQ(6u, m_Table.table.GetIntermediateRenderers().GetRendererCount());
}

TEST_F(MeshIntermediateRenderers, ProbeAnchorAndLightProbesReachTheNodeAndAreClearedForTheNextDraw)
{
    SceneObjects objects;
    Transform* anchor = objects.MakeGameObject("anchor")->GetTransform();
    anchor->SetLocalPosition(Vector3f(7, 8, 9));
    MeshIntermediateRenderer* renderer = Add(m_Mesh, 0, 0);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(0, renderer->GetFlagByte() >> kProviderReflectionProbesShift);
    EXPECT_EQ(0, renderer->GetProbeUsageByte() & 3);
    // The renderer stores the anchor's instance id, not a pointer, so the transform is looked up
    // when the node is filled.
    renderer->SetProbeAnchor(anchor->GetInstanceID());
    renderer->SetUseLightProbes(true);
    EXPECT_EQ(3, renderer->GetFlagByte() >> kProviderReflectionProbesShift) << "the anchor bits";
    EXPECT_EQ(1, renderer->GetProbeUsageByte() & 3);
    RenderNode node;
    // The default fill is called directly on a node outside any queue. It needs neither a mesh
    // record nor pages, so the request carries index 0 and no allocator.
    const RenderNodeRequest request = {renderer, 0.0f, 0, nullptr};
    FillNodeFromRenderer(node, *renderer, request);
    // The probe position comes from the anchor; without one, the mesh's own bounds would be
    // centred at (0.5, 0.5, 0).
    EXPECT_EQ(Vector3f(7, 8, 9), node.reflectionProbeBounds.GetCenter());
    EXPECT_EQ(1, node.probeUsageByte & 3);

    // Initialising the same renderer again has to reset what the two setters changed, because
    // Initialize takes neither an anchor nor a light probe setting and a value left behind would
    // carry over into the next draw.
    renderer->Initialize(Matrix4x4f::identity, AABB::zero, m_Material->GetInstanceID(), 0, kDefaultSceneCullingMask, 1, true);
    EXPECT_EQ(0, renderer->GetFlagByte() >> kProviderReflectionProbesShift);
    EXPECT_EQ(0, renderer->GetProbeUsageByte() & 3);
    EXPECT_EQ(0, renderer->GetProbeAnchor());
}

TEST_F(MeshIntermediateRenderers, CameraZeroQueuesGloballyOthersOnlyOnTheirCameraAndEmptyingDestroys)
{
    // Renderers of a camera sit in a list found by the camera's instance id, apart from the
    // table's global list. The id 4242 belongs to no real camera here; queueing is enough to
    // create its list.
    PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, cameras);
    MeshIntermediateRenderer* global = Add(m_Mesh, 0);
    MeshIntermediateRenderer* own = Add(m_Mesh, 0, 0, 4242);
    ASSERT_NE(nullptr, own);
    // Two renderers have been added, yet the global list counts one: a renderer for a camera is
    // not queued in both places.
    EXPECT_EQ(1u, m_Table.table.GetIntermediateRenderers().GetRendererCount());
    EXPECT_EQ(global, m_Table.table.GetIntermediateRenderers().GetRenderer(0));
    ASSERT_NE(nullptr, cameras->Find(4242));
    EXPECT_EQ(1u, cameras->Find(4242)->GetRendererCount());
    EXPECT_EQ(own, cameras->Find(4242)->GetRenderer(0));

    // The entries are what culling reads: scene mask, layer, shadow casting, enabled, world bounds.
    MeshIntermediateRenderer* second = Add(m_Mesh, 0, 9);
    // A reference, not a copy, so the checks after Resize below see the shortened list.
    const IntermediateRenderers& list = m_Table.table.GetIntermediateRenderers();
    ASSERT_EQ(2u, list.GetRendererCount());
    // The new renderer was added last, so it is at index 1, behind the first global one. Entries
    // and bounds are parallel arrays, and the same index must be used for both.
    const SceneRendererEntry& entry = list.GetNodes()[1];
    EXPECT_EQ(second, entry.provider);
    EXPECT_EQ(kDefaultSceneCullingMask, entry.sceneCullingMask);
    EXPECT_EQ(9, entry.layer);
    EXPECT_EQ(-1, entry.staticIndex);
    EXPECT_EQ(kSceneRendererEnabled, entry.flags);
    // The shadow casting mode shares a word with the LOD group and sits in its upper bits.
    // Shifting leaves the 1 that Add passed.
    EXPECT_EQ(1u, entry.lodGroupWord >> kSceneRendererShadowShift);
    EXPECT_EQ(second->PeekTransformInfo().worldAABB.m_Center, list.GetBounds()[1].m_Center);
    EXPECT_EQ(2, list.GetRendererList().count);
    // Shortening destroys only the renderers dropped.
    m_Table.table.GetIntermediateRenderers().Resize(1);
    ASSERT_EQ(1u, list.GetRendererCount());
    EXPECT_EQ(global, list.GetRenderer(0));

    // Emptying the lists destroys the renderers, which leave their mesh's listeners: destroying
    // the mesh afterwards touches nothing of them.
    cameras->Erase(4242);
    m_Table.table.ClearIntermediateRenderers();
    EXPECT_TRUE(m_Table.table.GetIntermediateRenderers().IsEmpty());
    DestroyMesh(m_Mesh);
    // Keeps TearDown from destroying the mesh a second time.
    m_Mesh = nullptr;
}

TEST_F(MeshIntermediateRenderers, NodeDrawsTheSubMeshWithTheMaterialsStateAndAMeshDestroyedMeanwhileGivesNone)
{
    // The second mesh exists to be destroyed between queueing and node creation, the gap in which
    // a script can delete a mesh it has just drawn.
    Mesh* doomed = MakeMesh();
    MeshIntermediateRenderer* renderer = Add(m_Mesh, 2);
    MeshIntermediateRenderer* orphan = Add(doomed, 1);
    MeshIntermediateRenderer* unresolved =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, m_Mesh, 987654, 0, 0, false, 0, kDefaultSceneCullingMask, 0);
    // Deleting the mesh reaches its listeners, and the orphan's OnMeshDeleted clears the pointer.
    // The renderer itself stays queued and must cope with having no mesh when its node is
    // requested.
    DestroyMesh(doomed);

    RenderNodeQueue queue(kMemRenderer);
    const int32_t written = AddNode(queue, *renderer);
    ASSERT_NE(-1, written);
    const uint32_t first = uint32_t(written);
    const RenderNode& node = queue.GetNode(first);
    EXPECT_EQ(m_Mesh->GetMeshID(), node.meshRenderID);
    EXPECT_EQ(2, node.firstSubMesh);
    // The value differs by kind: mesh nodes carry 3, and the tests below expect 4 for indirect and
    // 2 for instanced nodes.
    EXPECT_EQ(3u, node.customFlags);
    EXPECT_EQ(renderer, node.provider);
    EXPECT_NE(nullptr, node.userData);
    // Draw functions are stored in the node, so whoever draws the queue calls them without knowing
    // which kind of renderer wrote it.
    EXPECT_EQ(&DrawMeshNodeSingle, node.callbacks.draw);
    EXPECT_EQ(&DrawMeshNodesBatched, node.callbacks.drawBatched);
    ASSERT_EQ(1, node.materialCount);
    EXPECT_EQ(m_Material->GetInstanceID(), node.materials[0].materialInstanceID);
    ASSERT_NE(nullptr, node.materials[0].state);

    // The forgotten mesh makes the renderer decline the node, which is reported as -1; the other
    // renderers in the queue are unaffected.
    EXPECT_EQ(-1, AddNode(queue, *orphan));
    EXPECT_EQ(nullptr, orphan->GetMesh());

    // A material that resolves to nothing is drawn with the default material.
    const int32_t fallbackNode = AddNode(queue, *unresolved);
    ASSERT_NE(-1, fallbackNode);
    Material* fallback = GetBuiltinDefaultMaterial();
    // Holds with or without a built-in default material: where there is none, the node's material
    // id is 0.
    EXPECT_EQ(fallback != nullptr ? fallback->GetInstanceID() : 0, queue.GetNode(uint32_t(fallbackNode)).materials[0].materialInstanceID);
    queue.Clear();
}

TEST_F(MeshIntermediateRenderers, TheSameBlockIsNotCopiedTwiceAndASharedOwnSheetIsCopiedBeforeWriting)
{
    // Follows the reference counts of the renderer's two sheet pointers. A property block is
    // copied into a sheet the renderer owns, and the custom properties then point at that same
    // sheet, so one sheet carries two of the renderer's references.
    MeshIntermediateRenderer* renderer = Add(m_Mesh, 0);
    PropertySheet block(kMemRenderer);
    block.SetFloat(5, 2.0f);
    block.UpdateHash();
    renderer->SetPropertyBlock(block);
    PropertySheet* own = renderer->GetOwnProperties();
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(own, renderer->GetCustomProperties());
    EXPECT_EQ(2, own->GetRefCount()) << "own and custom sheet references";
    // Same block: nothing is copied (a value written into the own sheet survives).
    own->SetFloat(6, 1.0f);
    // Property 6 is in the own sheet but not in the block. Copying the block again would replace
    // the sheet's contents and drop it, so finding it afterwards shows that the copy was skipped.
    renderer->SetPropertyBlock(block);
    EXPECT_EQ(own, renderer->GetOwnProperties());
    EXPECT_TRUE(own->HasProperty(6));

    // A node still holds the own sheet: a new block goes into a private copy.
    own->AddRef();
    // The extra reference stands for a node waiting to be drawn. Writing the new block into the
    // shared sheet would change the values that node is about to use, which is why the renderer
    // must move to another sheet.
    PropertySheet other(kMemRenderer);
    other.SetFloat(7, 3.0f);
    other.UpdateHash();
    renderer->SetPropertyBlock(other);
    PropertySheet* copy = renderer->GetOwnProperties();
    EXPECT_NE(own, copy);
    EXPECT_EQ(copy, renderer->GetCustomProperties());
    EXPECT_TRUE(copy->HasProperty(7));
    // A block replaces the earlier values and is not merged with them: property 5 from the first
    // block is gone.
    EXPECT_FALSE(copy->HasProperty(5));
    EXPECT_EQ(1, own->GetRefCount()) << "the renderer let go of both of its references";
    EXPECT_TRUE(own->HasProperty(5));
    own->Release();

    // A sheet set as custom properties is not copied.
    PropertySheet* terrain = PropertySheet::CreateStandalone(kMemRenderer);
    renderer->SetCustomProperties(terrain);
    EXPECT_EQ(terrain, renderer->GetCustomProperties());
    // One reference belongs to the test, which created the sheet, and one to the renderer. Setting
    // the same sheet again leaves the count at 2.
    EXPECT_EQ(2, terrain->GetRefCount());
    renderer->SetCustomProperties(terrain);
    EXPECT_EQ(2, terrain->GetRefCount());
    terrain->Release();
}

TEST_F(MeshIntermediateRenderers, IndirectDrawsNeedArgumentsSitAtTheBoundsCentreAndDrawFromTheirBuffer)
{
    // The first vector is the centre and the second the extent, as the checks on the renderer's
    // bounds below show.
    const AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_EQ(nullptr, AddIndirectMeshIntermediateRenderer(m_Mesh, 0, m_Material->GetInstanceID(), bounds, nullptr, 0, false, 0,
                           kDefaultSceneCullingMask, 0, nullptr, 0));
    EXPECT_TRUE(m_Table.table.GetIntermediateRenderers().IsEmpty()) << "nothing is queued without arguments";

    // Room for five 4-byte values. The draw below starts reading at byte 16, so the offset is in
    // bytes and not in elements.
    GfxBufferDesc desc = {20, 0, 0, 4, 0, 0};
    GfxBuffer* arguments = device.CreateBuffer(desc, nullptr, 0);
    PropertySheet block(kMemRenderer);
    block.SetFloat(5, 2.0f);
    // The sub-mesh index is not limited for indirect draws.
    IndirectMeshIntermediateRenderer* renderer = AddIndirectMeshIntermediateRenderer(m_Mesh, 9, m_Material->GetInstanceID(), bounds, &block, 0,
        false, 40, kDefaultSceneCullingMask, 0, arguments, 16);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(9, renderer->GetSubMeshIndex());
    EXPECT_EQ(0, renderer->GetLayer());
    // The bounds are split in two: their centre becomes the position of the world matrix, and the
    // local box keeps the extent (4, 5, 6) around the origin. Put together again they give the
    // world box that was passed in.
    EXPECT_EQ(Vector3f(1, 2, 3), renderer->PeekTransformInfo().worldMatrix.GetPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->PeekTransformInfo().localAABB.m_Center);
    EXPECT_EQ(Vector3f(4, 5, 6), renderer->PeekTransformInfo().localAABB.m_Extent);
    EXPECT_EQ(Vector3f(1, 2, 3), renderer->PeekTransformInfo().worldAABB.m_Center);
    ASSERT_NE(nullptr, renderer->GetOwnProperties());
    EXPECT_NE(0u, block.GetHash()) << "the block's hashes were brought up to date first";
    // The test never calls UpdateHash on this block, unlike the property block test. The function
    // does it, which is why it takes the block as non-const, and the renderer's copy then has the
    // same hash.
    EXPECT_EQ(block.GetHash(), renderer->GetOwnProperties()->GetHash());
    EXPECT_EQ(renderer->GetOwnProperties(), renderer->GetCustomProperties());

    RenderNodeQueue queue(kMemRenderer);
    const int32_t written = AddNode(queue, *renderer);
    ASSERT_NE(-1, written);
    const uint32_t first = uint32_t(written);
    const RenderNode& node = queue.GetNode(first);
    EXPECT_EQ(4u, node.customFlags);
    const IndirectMeshNodeRecord* record = static_cast<const IndirectMeshNodeRecord*>(node.userData);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(arguments, record->arguments);
    // Buffer and offset are copied into the node's record, so drawing reads them from the node and
    // does not go back to the renderer.
    EXPECT_EQ(16u, record->argumentOffset);

    // The single draw and a batch of the node twice: winding and base instance once per call, the
    // node's sheet before each draw (the recording device copies a shared sheet).
    device.calls.clear();
    node.callbacks.draw(queue, first, 1 << kShaderChannelVertex, 0);
    // Each pair is a node index and a sub-mesh. Naming the same node twice makes a batch of two
    // entries.
    const RenderNodeBatchPair pairs[2] = {{int32_t(first), 0}, {int32_t(first), 1}};
    node.callbacks.drawBatched(queue, RenderNodeBatch{pairs, 2, nullptr}, 1 << kShaderChannelVertex);
    // The expected calls are put together from two parts: begin is issued once per callback, draw
    // once per entry. The single draw gives 2 + 3 calls and the batch of two gives 2 + 3 + 3, so
    // 13 in all. Were the winding set for each entry, the batch would show begin twice.
    const std::string begin[2] = {"SetNegativeScaleWinding(0, 0)", "SetShaderPropertiesCopied"};
    const std::string draw[3] = {"SetShaderPropertiesShared", "SetShaderPropertiesCopied", "DrawBuffersIndirect(1, 0, 16)"};
    std::vector<std::string> drawn(begin, begin + 2);
    drawn.insert(drawn.end(), draw, draw + 3);
    drawn.insert(drawn.end(), begin, begin + 2);
    drawn.insert(drawn.end(), draw, draw + 3);
    drawn.insert(drawn.end(), draw, draw + 3);
    EXPECT_EQ(drawn, CallsStartingWith({"SetNegative", "SetShaderProperties", "DrawBuffersIndirect"}));
    // The nodes go first, then the renderer, and the buffer last, because both the node's record
    // and the renderer point at it.
    queue.Clear();
    m_Table.table.ClearIntermediateRenderers();
    device.DeleteBuffer(arguments);
}

TEST_F(MeshIntermediateRenderers, AForgottenArgumentsBufferAddsNoNodeAndOthersKeepTheirs)
{
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    GfxBufferDesc desc = {20, 0, 0, 4, 0, 0};
    GfxBuffer* released = device.CreateBuffer(desc, nullptr, 0);
    GfxBuffer* kept = device.CreateBuffer(desc, nullptr, 0);
    IndirectMeshIntermediateRenderer* renderers[3] = {};
    // Two renderers share the released buffer, with another one between them. Forgetting must
    // therefore go through the whole set of indirect renderers and not stop at the first match.
    GfxBuffer* const buffers[3] = {released, kept, released};
    for (int i = 0; i < 3; ++i)
    {
        renderers[i] = AddIndirectMeshIntermediateRenderer(m_Mesh, 0, m_Material->GetInstanceID(), bounds, nullptr, 0, false, 0,
            kDefaultSceneCullingMask, 0, buffers[i], 0);
        ASSERT_NE(nullptr, renderers[i]);
    }
    // The buffer's owner deletes it before a camera draws the queue.
    ForgetIndirectMeshArguments(released);
    // By now no queued renderer points at the buffer, so the nodes requested below cannot pick up
    // a deleted one.
    device.DeleteBuffer(released);

    const struct
    {
        int renderer;
        GfxBuffer* arguments;
    } cases[] = {{0, nullptr}, {1, kept}, {2, nullptr}};
    RenderNodeQueue queue(kMemRenderer);
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.arguments, renderers[c.renderer]->GetArguments()) << c.renderer;
        const int32_t written = AddNode(queue, *renderers[c.renderer]);
        // Written as an equivalence: a node is missing exactly when the arguments are gone. The
        // kept buffer's renderer must still write its node.
        EXPECT_EQ(c.arguments == nullptr, written == -1) << c.renderer;
    }
    queue.Clear();
    m_Table.table.ClearIntermediateRenderers();
    // Destroyed renderers are no longer visited.
    ForgetIndirectMeshArguments(kept);
    // The call before this one ran after the list was emptied. Destroying an indirect renderer has
    // to take it out of the set that is searched, or that call would reach freed blocks.
    device.DeleteBuffer(kept);
}

TEST_F(MeshIntermediateRenderers, InstancedDrawsBoundAllInstancesAndTheirNodesHoldTheInstanceSheet)
{
    // Translations alone, so each instance's box is the mesh's box shifted: the first covers x -2
    // to -1 and y 0 to 1, the second x 4 to 5 and y 1 to 2.
    Matrix4x4f matrices[2];
    matrices[0].SetTranslate(Vector3f(-2, 0, 0));
    matrices[1].SetTranslate(Vector3f(4, 1, 0));
    PropertySheet block(kMemRenderer);
    block.SetFloat(5, 2.0f);
    InstancedMeshIntermediateRenderer* renderer = AddInstancedMeshIntermediateRenderer(m_Mesh, 6, m_Material->GetInstanceID(), 0, false, 3,
        kDefaultSceneCullingMask, 0, matrices, 2, &block);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(6, renderer->GetSubMeshIndex()) << "not limited for instanced draws";
    // No instances give no box to place a renderer at: nothing is queued.
    EXPECT_EQ(nullptr, AddInstancedMeshIntermediateRenderer(m_Mesh, 0, m_Material->GetInstanceID(), 0, false, 3, kDefaultSceneCullingMask, 0,
                           matrices, 0, nullptr));
    EXPECT_EQ(nullptr, AddInstancedMeshIntermediateRenderer(m_Mesh, 0, m_Material->GetInstanceID(), 0, false, 3, kDefaultSceneCullingMask, 0,
                           nullptr, 2, nullptr));
    // Neither refused call left a renderer behind; the count is that of the first draw.
    EXPECT_EQ(1u, m_Table.table.GetIntermediateRenderers().GetRendererCount());
    // The mesh spans (0..1, 0..1, 0): moved, x -2..5 and y 0..2.
    EXPECT_EQ(Vector3f(1.5f, 1, 0), renderer->PeekTransformInfo().worldMatrix.GetPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->PeekTransformInfo().localAABB.m_Center);
    // Half the size of the joint box: (5 - -2) / 2 = 3.5 and (2 - 0) / 2 = 1. The local box is
    // centred at the origin because the matrix already carries the centre (1.5, 1, 0).
    EXPECT_EQ(Vector3f(3.5f, 1, 0), renderer->PeekTransformInfo().localAABB.m_Extent);

    PropertySheet* sheet = renderer->GetInstanceProperties();
    ASSERT_NE(nullptr, sheet);
    // The matrices travel as an ordinary matrix array property under this name, so the sheet is
    // all an instanced draw needs to hand on. The element count of the array is the instance
    // count.
    FastPropertyName objectToWorld("kavri_ObjectToWorldArray");
    const int entry = sheet->FindEntry(objectToWorld.index, kPropertyKindMatrix);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(2, PropertySheet::GetElementCount(sheet->GetDescriptionAt(entry)));
    EXPECT_EQ(0, std::memcmp(matrices, sheet->GetValueAt(entry), sizeof(matrices)));
    // The block's values are merged into the same sheet, next to the matrices.
    EXPECT_TRUE(sheet->HasProperty(5));

    RenderNodeQueue queue(kMemRenderer);
    const int32_t written = AddNode(queue, *renderer);
    ASSERT_NE(-1, written);
    const uint32_t first = uint32_t(written);
    const RenderNode& node = queue.GetNode(first);
    EXPECT_EQ(2u, node.customFlags);
    const InstancedMeshNodeRecord* record = static_cast<const InstancedMeshNodeRecord*>(node.userData);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(sheet, record->instanceProperties);
    // The renderer has the other one. With its own reference the node could still be drawn if the
    // renderer were destroyed first.
    EXPECT_EQ(2, sheet->GetRefCount()) << "the node holds one reference";
    device.calls.clear();
    node.callbacks.draw(queue, first, 1 << kShaderChannelVertex, 0);
    EXPECT_TRUE(device.calls.empty()) << "instanced nodes draw only in instancing batches";
    queue.Clear();
    // Clearing the queue runs the node's cleanup, which gives the node's reference back and leaves
    // the renderer's.
    EXPECT_EQ(1, sheet->GetRefCount());
}

namespace
{
// Instanced draws as the render loops' instanced drawing receives them.
struct InstancedMeshDraw
{
    const PropertySheet* instances;
    uint32_t indexCount;
    uint32_t channels;
};
// The provider is handed a free function with no way to reach the fixture, so the recorded draws
// are kept at file level. The test empties the list before and after use so that no draw carries
// over.
std::vector<InstancedMeshDraw> s_InstancedMeshDraws;
// Keeps just what the checks need: which sheet was drawn, how many indices, which tell the
// sub-meshes apart, and the channel mask. Nothing reaches the device.
void RecordInstancedMeshDraw(InstancedDrawBatch&, PropertySheet& instances, const MeshBuffers&, const DrawBuffersRange& range, uint32_t channels)
{
    s_InstancedMeshDraws.push_back({&instances, range.indexCount, channels});
}
} // namespace

TEST_F(MeshIntermediateRenderers, InstancedNodesDrawEachBatchEntryThroughTheInstancingBatchAndCleanUpOnce)
{
    // The provider is shared by the whole process, so the one in place is remembered here and put
    // back at the end.
    const InstancedDrawProvider* saved = GetInstancedDrawProvider();
    const InstancedDrawProvider recorder = {nullptr, nullptr, RecordInstancedMeshDraw};
    SetInstancedDrawProvider(&recorder);
    s_InstancedMeshDraws.clear();

    // A mesh whose three sub-meshes have 3, 6 and 9 indices.
    Mesh& mesh = DrawingTest::MakeMesh(6, {{0, 1, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 0, 2, 4}}, kPrimitiveTriangles);
    Matrix4x4f matrices[3];
    InstancedMeshIntermediateRenderer* renderer = AddInstancedMeshIntermediateRenderer(&mesh, 0, m_Material->GetInstanceID(), 0, false, 0,
        kDefaultSceneCullingMask, 0, matrices, 3, nullptr);
    ASSERT_NE(nullptr, renderer);
    PropertySheet* sheet = renderer->GetInstanceProperties();
    RenderNodeQueue queue(kMemRenderer);
    const int32_t a = AddNode(queue, *renderer);
    const int32_t b = AddNode(queue, *renderer);
    ASSERT_TRUE(a != -1 && b != -1);
    // One reference for the renderer and one for each of the two nodes; both nodes share the one
    // instance sheet.
    EXPECT_EQ(3, sheet->GetRefCount());
    const RenderNode& node = queue.GetNode(uint32_t(a));
    EXPECT_EQ(&IntermediateNodeNoOp, node.callbacks.draw);
    EXPECT_EQ(&IntermediateNodeDrawBatch, node.callbacks.drawBatched);
    EXPECT_EQ(&IntermediateNodeCleanup, node.callbacks.cleanup);

    // The sub-mesh comes from the pair and not from the renderer, which was made with sub-mesh 0.
    // The index 9 lies outside the mesh's 0 to 2 and is expected to draw the last sub-mesh, with 9
    // indices, unlike AttachMesh, where an index out of range becomes 0.
    const RenderNodeBatchPair pairs[3] = {{a, 1}, {b, 9}, {a, 0}};
    InstancedDrawBatch instancing;
    // The state refers to the instancing batch by pointer, so the layout index set further down is
    // seen through it without building the state again.
    RenderNodeBatchState state = {0, {0, 0}, &instancing};
    const int32_t channels = 1 << kShaderChannelVertex;
    node.callbacks.drawBatched(queue, RenderNodeBatch{pairs, 3, nullptr}, channels);
    node.callbacks.drawBatched(queue, RenderNodeBatch{pairs, 3, &state}, channels);
    EXPECT_TRUE(s_InstancedMeshDraws.empty()) << "without an instancing batch, or one without a layout";
    // From here the batch has a layout, and the same call that drew nothing before is expected to
    // draw.
    instancing.layoutIndex = 16;
    node.callbacks.drawBatched(queue, RenderNodeBatch{pairs, 0, &state}, channels);
    EXPECT_TRUE(s_InstancedMeshDraws.empty()) << "an empty batch";
    node.callbacks.drawBatched(queue, RenderNodeBatch{pairs, 3, &state}, channels);
    ASSERT_EQ(3u, s_InstancedMeshDraws.size());
    // In the order of the pairs: sub-mesh 1 has 6 indices, the clamped 9 gives sub-mesh 2 with 9,
    // and sub-mesh 0 has 3. The distinct counts make a swapped or skipped entry visible.
    const uint32_t indexCounts[3] = {6, 9, 3};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sheet, s_InstancedMeshDraws[size_t(i)].instances) << i;
        EXPECT_EQ(indexCounts[i], s_InstancedMeshDraws[size_t(i)].indexCount) << "the entry's sub-mesh, clamped; entry " << i;
        EXPECT_EQ(uint32_t(channels), s_InstancedMeshDraws[size_t(i)].channels);
    }

    // The cleanup runs once per node with the queue's clear; a node without data is left alone.
    const uint32_t bare = queue.AppendEmptyNodes(1);
    // An appended node that no renderer has filled has no record to release, so the cleanup must
    // return without touching any sheet. The two filled nodes are cleaned up by the Clear that
    // follows.
    IntermediateNodeCleanup(queue, bare);
    queue.Clear();
    EXPECT_EQ(1, sheet->GetRefCount());
    SetInstancedDrawProvider(saved);
    s_InstancedMeshDraws.clear();
}

TEST_F(MeshIntermediateRenderers, CanvasBatchesShareTheirGeometryUntilTheLastGoesAndDrawEachSubBatch)
{
    CanvasGeometry* geometry = MakeCanvasGeometry();
    ASSERT_NE(nullptr, geometry);
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    // The three batches share one geometry and differ in one respect each: this one belongs to
    // camera 31 and asks for clipping, the next has neither, and the third has material id 0.
    CanvasBatchIntermediateRenderer* clipped = AddCanvasBatchIntermediateRenderer(nullptr, geometry, nullptr, 16, Matrix4x4f::identity, 0x1234, bounds,
        m_Material->GetInstanceID(), 5, 0, false, 31, 1);
    CanvasBatchIntermediateRenderer* plain = AddCanvasBatchIntermediateRenderer(nullptr, geometry, nullptr, 16, Matrix4x4f::identity, 7, bounds,
        m_Material->GetInstanceID(), 5, 0, false, 0, 0);
    CanvasBatchIntermediateRenderer* unlit = AddCanvasBatchIntermediateRenderer(nullptr, geometry, nullptr, 16, Matrix4x4f::identity, 7, bounds, 0, 5, 0,
        false, 0, 0);
    ASSERT_NE(nullptr, clipped);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, unlit);
    // The test gives up the count it got on creation. 1 + 3 - 1 leaves 3, and from now on the
    // batches alone keep the buffers alive.
    ReleaseCanvasGeometry(geometry);
    EXPECT_EQ(3, geometry->refCount) << "one count per batch renderer";
    EXPECT_EQ(kDefaultSceneCullingMask, clipped->GetSceneCullingMask());

    RenderNodeQueue queue(kMemRenderer);
    // A new batch has nothing to draw until AddSubBatch is called, so it declines the node even
    // though its material and geometry are valid.
    EXPECT_EQ(-1, AddNode(queue, *plain)) << "no sub-batches";
    PropertySheet* clip = PropertySheet::CreateStandalone(kMemRenderer);
    DrawBuffersRange range = {};
    range.indexCount = 6;
    clipped->AddSubBatch(range, clip);
    clipped->AddSubBatch(range, nullptr);
    plain->AddSubBatch(range, nullptr);
    unlit->AddSubBatch(range, nullptr);
    // One reference for the test and one for the sub-batch that was given the sheet; the
    // sub-batches added with null take none.
    EXPECT_EQ(2, clip->GetRefCount());
    // Material id 0 gives no node here, although the batch now has a sub-batch. A mesh renderer
    // whose material cannot be resolved falls back to the default material instead.
    EXPECT_EQ(-1, AddNode(queue, *unlit)) << "no material";

    const EngineString keyword("KAVRI_UI_CLIP_RECT");
    const int32_t clippedNode = AddNode(queue, *clipped);
    ASSERT_NE(-1, clippedNode);
    // The keyword is set on the material itself while the node is being written. Both batches use
    // the same material, so its keyword state follows whichever batch wrote its node last, as the
    // plain batch shows below.
    EXPECT_TRUE(m_Material->IsKeywordEnabled(keyword));
    EXPECT_EQ(3, clip->GetRefCount()) << "the node's copy holds one";
    EXPECT_EQ(0x1234, queue.GetNode(uint32_t(clippedNode)).canvasWord);
    device.calls.clear();
    queue.GetNode(uint32_t(clippedNode)).callbacks.draw(queue, uint32_t(clippedNode), 1 << kShaderChannelVertex, 0);
    // The clipped batch has two sub-batches, and a single call of the draw callback issues one
    // draw for each of them.
    const std::vector<std::string> drawn = {"SetShaderPropertiesCopied", "DrawBuffers(2, 1, 1, 1)", "DrawBuffers(2, 1, 1, 1)"};
    EXPECT_EQ(drawn, CallsStartingWith({"SetShaderProperties", "DrawBuffers"}));
    ASSERT_NE(-1, AddNode(queue, *plain));
    EXPECT_FALSE(m_Material->IsKeywordEnabled(keyword)) << "a batch without clipping switches the keyword off";
    queue.Clear();
    // The node's copy of the sub-batches has released the sheet; the test and the batch's own
    // sub-batch still hold it.
    EXPECT_EQ(2, clip->GetRefCount());

    // The camera's batch goes first: the buffers stay until the global ones go too.
    GetPerCameraIntermediateRenderers()->Erase(31);
    // Destroying the clipped batch takes one count off the geometry and also releases its
    // sub-batches, which is why the clip sheet is back to the test's own reference.
    EXPECT_EQ(2, geometry->refCount);
    EXPECT_EQ(1, clip->GetRefCount());
    device.calls.clear();
    m_Table.table.ClearIntermediateRenderers();
    // The recorded calls were emptied just before, so these two are the vertex and the index
    // buffer. They are deleted once, by the last batch to go, and not once per batch.
    EXPECT_EQ(2, int(std::count(device.calls.begin(), device.calls.end(), std::string("DeleteBuffer(64)"))));
    clip->Release();
}

TEST_F(MeshIntermediateRenderers, ACanvasGoingAwayReleasesItsBatchesAndABatchDestroyedFirstLeavesItsList)
{
    CanvasGeometry* geometry = MakeCanvasGeometry();
    ASSERT_NE(nullptr, geometry);
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    DrawBuffersRange range = {};
    range.indexCount = 6;
    PropertySheet* clip = PropertySheet::CreateStandalone(kMemRenderer);
    // A user list links the batches of one canvas so that the canvas can reach them when it goes
    // away. The lists are locals, and the renderers linked into them are destroyed before the test
    // ends.
    CanvasBatchUserList canvas;
    CanvasBatchUserList other;
    CanvasBatchIntermediateRenderer* first = AddCanvasBatchIntermediateRenderer(&canvas, geometry, nullptr, 16, Matrix4x4f::identity, 0, bounds,
        m_Material->GetInstanceID(), 0, 0, false, 31, 0);
    CanvasBatchIntermediateRenderer* second = AddCanvasBatchIntermediateRenderer(&canvas, geometry, nullptr, 16, Matrix4x4f::identity, 0, bounds,
        m_Material->GetInstanceID(), 0, 0, false, 0, 0);
    CanvasBatchIntermediateRenderer* elsewhere = AddCanvasBatchIntermediateRenderer(&other, geometry, nullptr, 16, Matrix4x4f::identity, 0, bounds,
        m_Material->GetInstanceID(), 0, 0, false, 0, 0);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, elsewhere);
    ReleaseCanvasGeometry(geometry);
    // The clip sheet now has four references: the test's and one for each batch.
    for (CanvasBatchIntermediateRenderer* renderer : {first, second, elsewhere})
        renderer->AddSubBatch(range, clip);
    EXPECT_EQ(2u, canvas.GetCount());
    EXPECT_EQ(&canvas, first->GetCanvasUsers());

    // The camera's batch is destroyed with the camera's list: it leaves the canvas's list.
    GetPerCameraIntermediateRenderers()->Erase(31);
    EXPECT_EQ(1u, canvas.GetCount());
    // Three batches shared the geometry and the camera's one is gone, so two counts are left.
    EXPECT_EQ(2, geometry->refCount);

    // The batch itself is not destroyed by this; it stays queued on the global list. It is
    // unlinked and gives up its sub-batches and its geometry count, so it remains as an empty
    // renderer until the list is cleared.
    canvas.NotifyCanvasDestroyed();
    EXPECT_EQ(0u, canvas.GetCount());
    EXPECT_EQ(nullptr, second->GetCanvasUsers());
    EXPECT_EQ(0u, second->GetSubBatchCount()) << "the canvas's batches let go of what they drew";
    EXPECT_EQ(1, geometry->refCount) << "the other canvas's batch keeps the buffers";
    RenderNodeQueue queue(kMemRenderer);
    EXPECT_EQ(-1, AddNode(queue, *second)) << "and draws nothing more";
    // The batch of the other canvas still has its sub-batch and its geometry count and draws as
    // before.
    EXPECT_NE(-1, AddNode(queue, *elsewhere));
    queue.Clear();
    // Of the four references, those of the first two batches are gone and the node's went with
    // Clear, which leaves the test's and the one of the other canvas's batch.
    EXPECT_EQ(2, clip->GetRefCount());

    device.calls.clear();
    // Destroys one batch that was already unlinked and one that is still in a list. The first must
    // not try to leave its canvas's list a second time; the second must leave and, as the last
    // holder, free both buffers.
    m_Table.table.ClearIntermediateRenderers();
    EXPECT_EQ(0u, other.GetCount()) << "emptying the list unlinks its batches";
    EXPECT_EQ(2, int(std::count(device.calls.begin(), device.calls.end(), std::string("DeleteBuffer(64)"))));
    EXPECT_EQ(1, clip->GetRefCount());
    clip->Release();
}
