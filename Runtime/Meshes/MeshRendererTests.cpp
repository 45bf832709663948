// The mesh filter's hand-over to the mesh renderer, the renderer's resolved meshes, user links
// and bounds, and the render nodes it fills through the extraction of type 1, with the references
// its nodes hold dropped again when the queue is cleared; the stored forms of both.
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <string>
#include <vector>

namespace
{
    // One entry per kMeshFilterChanged message that reaches a FilterListener. SetUp empties it, so
    // a test can compare its size with the number of hand-overs it has made so far.
    std::vector<std::string> s_Messages;
    // The registry, the message table and FilterListener::GetType all refer to this one record by
    // address. It therefore has static storage and must not become a member of the fixture, which
    // is built anew for each test.
    TypeRecord g_ListenerType;

    // Another component of the game object that takes its shape from the filter.
    class FilterListener : public Component
    {
    public:
        explicit FilterListener(MemLabel label) : Component(label) {}
        const TypeRecord* GetType() const override { return &g_ListenerType; }
    };

    // Gives a test a message table that knows the filter, the renderer and the listener type, plus
    // helpers for meshes and game objects. A test hands a mesh to the filter and then looks at
    // what the renderer resolved, what the listener heard or what the extraction put into a queue.
    class MeshRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The flag outlives the fixture object, so the first test of the process registers the
            // listener type and later tests reuse it. The message table below is rebuilt for every
            // test instead.
            static bool registered = false;
            if (!registered)
            {
                registered = true;
                TypeRegistrationDesc desc = {};
                desc.init.base = &kTypeRecordComponent;
                desc.init.className = "MeshFilterListener";
                desc.init.persistentTypeID = 931307;
                desc.type = &g_ListenerType;
                GetTypeRegistry()->Register(desc);
                GetTypeRegistry()->AssignRuntimeTypeIndices();
            }
            MessageHandlers* table = GetMessageHandlers();
            // The table is emptied first so that the registrations below start from nothing,
            // whatever ran before. The listener's handler has to be in before
            // BuildMessageHandlerTable, which closes the sequence.
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
            MeshFilter::RegisterMessageHandlers(*table);
            MeshRenderer::RegisterMessageHandlers(*table);
            table->RegisterMessageHandler(&g_ListenerType, kMeshFilterChanged, [](Object*, int, MessageData*) { s_Messages.push_back("changed"); }, nullptr);
            table->BuildMessageHandlerTable();
            s_Messages.clear();
        }
        void TearDown() override
        {
            // Takes the listener's handler and the two mesh classes' handlers out again and leaves
            // the engine's own, so that tests of other fixtures do not write into s_Messages.
            GetMessageHandlers()->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
        }

        // A mesh with three sub-meshes side by side along x.
        Mesh* MakeMesh()
        {
            Mesh* mesh = m_Objects.Make<Mesh>();
            mesh->SetSubMeshCount(3, false);
            for (uint32_t i = 0; i < 3; ++i)
                mesh->SetSubMeshBounds(i, AABB(Vector3f(float(i) * 2.0f, 0, 0), Vector3f(0.5f, 1, 1)));
            // The union of the three sub-mesh boxes: their centres are at x = 0, 2 and 4 with
            // half-width 0.5, so they span -0.5 to 4.5, which is centre 2 and extent 2.5. A batch
            // range over all three must give this same box.
            mesh->SetLocalAABB(AABB(Vector3f(2, 0, 0), Vector3f(2.5f, 1, 1)));
            return mesh;
        }
        // The same with one triangle of positions, waiting for its upload.
        Mesh* MakeTriangleMesh()
        {
            Mesh* mesh = MakeMesh();
            const VertexStreamLayout streams = {{0x01, 0, 0, 0}};
            mesh->ResizeVertices(3, 1u << kShaderChannelVertex, 0, streams, kDefaultVertexChannelFormats);
            // Writing the positions marks the vertex data as changed. Without a CreateMesh call
            // afterwards the mesh stays in that waiting state, which the upload tests start from.
            SetTriangle(mesh);
            return mesh;
        }
        // Rewriting the same three positions still counts as a change, so calling this on an
        // uploaded mesh makes it wait for an upload again. The test with many jobs uses it that
        // way in every round.
        static void SetTriangle(Mesh* mesh)
        {
            const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
            mesh->SetVertices(positions, 3);
        }
        // Builds a game object with a filter, and with a renderer unless the renderer argument is
        // null. The filter holds no mesh yet, so the caller decides when the hand-over happens.
        // With listener set to false nothing is logged in s_Messages for this object.
        GameObject* MakeObject(MeshFilter** filter, MeshRenderer** renderer, bool listener = true)
        {
            GameObject* gameObject = m_Objects.MakeGameObject("Mesh");
            *filter = m_Objects.Make<MeshFilter>();
            gameObject->AddComponentInternal(*filter);
            if (renderer != nullptr)
            {
                *renderer = m_Objects.Make<MeshRenderer>();
                gameObject->AddComponentInternal(*renderer);
            }
            if (listener)
                gameObject->AddComponentInternal(m_Objects.Make<FilterListener>());
            return gameObject;
        }

        // Each test has its own update registry, so that a class set-up in one test cannot make a
        // later test's reads refresh through it; the scene objects go before it.
        struct ScopedUpdateRegistry
        {
            RendererUpdateRegistry registry;
            // Read by its initialiser before the constructor body installs the new registry, so it
            // holds the one that was current. The destructor body puts that one back before the
            // registry member itself is destroyed.
            RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
            ScopedUpdateRegistry() { SetRendererUpdateRegistry(&registry); }
            ~ScopedUpdateRegistry() { SetRendererUpdateRegistry(previous); }
        } m_UpdateRegistry;
        // Must stay declared after m_UpdateRegistry: members are destroyed in reverse order, so
        // the renderers made here go while the test's registry is still installed.
        SceneObjects m_Objects;
    };
}

// Follows one mesh id from the filter to the renderer. Each SetSharedMesh, the load and the
// destruction add exactly one message, so the running count from 1 to 4 shows that none is dropped
// or doubled.
TEST_F(MeshRendererTest, FilterHandsTheMeshOverAndTellsTheComponents)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    Mesh* mesh = MakeMesh();
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Extent, Vector3f(0, 0, 0), 0));

    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedMesh(), mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetResolvedMesh(), mesh);
    // No static batch range is set, so the box is the mesh's own local one, centred at x = 2.
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Center, Vector3f(2, 0, 0), 0));
    EXPECT_EQ(s_Messages.size(), 1u);
    // The same mesh again still hands over and tells.
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(s_Messages.size(), 2u);
    // Loading with a renderer that already has it only tells.
    filter->OnLoaded();
    EXPECT_EQ(s_Messages.size(), 3u);

    // Destroying clears the renderer's mesh, not the filter's.
    filter->OnWillDestroy();
    // On destruction the filter hands over id 0, which unlinks the renderer and still tells the
    // components, hence the fourth message. The filter's own id stays readable.
    EXPECT_EQ(renderer->GetCachedMesh(), 0);
    EXPECT_EQ(renderer->GetResolvedMesh(), nullptr);
    EXPECT_EQ(filter->GetSharedMesh(), mesh->GetInstanceID());
    EXPECT_EQ(s_Messages.size(), 4u);
}

TEST_F(MeshRendererTest, RendererAddedLaterGetsTheMeshThroughTheAddMessage)
{
    MeshFilter* filter;
    GameObject* gameObject = MakeObject(&filter, nullptr);
    Mesh* mesh = MakeMesh();
    // No renderer exists on the object yet, so the id waits in the filter until one is added.
    filter->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = m_Objects.Make<MeshRenderer>();
    gameObject->AddComponentInternal(renderer);
    // The test sends the add message itself. The new component travels as a pointer stored in the
    // integer field, and the answer to it is what brings the filter's stored mesh to the renderer.
    MessageData data = {&kTypeRecordComponent, reinterpret_cast<intptr_t>(renderer), 0};
    gameObject->SendMessage(kDidAddComponent, &data);
    EXPECT_EQ(renderer->GetResolvedMesh(), mesh);

    // A filter without a game object stores the id and does nothing else.
    MeshFilter* loose = m_Objects.Make<MeshFilter>();
    s_Messages.clear();
    loose->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(loose->GetSharedMesh(), mesh->GetInstanceID());
    EXPECT_TRUE(s_Messages.empty());
}

TEST_F(MeshRendererTest, StaticBatchRangeBoundsAndReset)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    Mesh* mesh = MakeMesh();
    // First sub-mesh 1, count 1: the box must be that of the middle sub-mesh. Its centre (2, 0, 0)
    // is also the centre of the whole mesh, so the extent of 0.5 instead of 2.5 is what tells the
    // two apart.
    renderer->SetStaticBatchInfo(1, 1);
    filter->SetSharedMesh(mesh->GetInstanceID());
    // The range belonged to no mesh yet: it stays, and the bounds are its one sub-mesh.
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 1);
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Center, Vector3f(2, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Extent, Vector3f(0.5f, 1, 1), 1e-6f));
    renderer->SetStaticBatchInfo(0, 3);
    // Recomputes the local bounds for the new range. Sub-meshes 0 to 2 reach from x = -0.5 to 4.5,
    // which gives centre 2 and extent 2.5 again.
    renderer->UpdateCachedMesh();
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Center, Vector3f(2, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Extent, Vector3f(2.5f, 1, 1), 1e-6f));
    // The same mesh again keeps the range; another mesh clears it.
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 3);
    // A second MakeMesh has equal contents but another instance id, and the id decides: a range
    // indexes the sub-meshes of one particular mesh and would mean nothing for the next.
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 0);
}

TEST_F(MeshRendererTest, DeletedMeshKeepsTheIdAndRelinksWhenHandedOverAgain)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    Mesh* mesh = MakeMesh();
    filter->SetSharedMesh(mesh->GetInstanceID());
    // Sends the deletion notice without deleting the object, so the id still resolves when it is
    // handed over again below.
    mesh->NotifyUsers(kDidModifyMeshDelete);
    EXPECT_EQ(renderer->GetResolvedMesh(), nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(), mesh->GetInstanceID());
    // The renderer already holds this id, so the setter must not return early when the ids are
    // equal; it has to resolve and link again.
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetResolvedMesh(), mesh);
    // Bounds changes reach the renderer through the user list.
    mesh->SetLocalAABB(AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1)));
    // The notice travels through the user list, so its arrival also shows that the hand-over above
    // linked the renderer back into the mesh after the deletion notice.
    mesh->NotifyUsers(kDidModifyMeshBounds);
    EXPECT_TRUE(VectorsNear(renderer->GetLocalAABB().m_Center, Vector3f(0, 5, 0), 0));
}

// The argument of UpdateTransformInfo tells one update from the next. At the first call the
// previous matrix equals the current one. A second call with 1 moves the object to x = 4 and keeps
// x = 1 as previous; the call with 2 then takes x = 4 as previous although the object stood still.
TEST_F(MeshRendererTest, TransformRecordKeepsThePreviousMatrixPerUpdate)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    GameObject* gameObject = MakeObject(&filter, &renderer);
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    gameObject->GetTransform()->SetPosition(Vector3f(1, 0, 0));
    renderer->UpdateTransformInfo(1);
    const RendererTransformInfo& first = renderer->GetTransformInfo();
    EXPECT_TRUE(MatricesNear(first.previousWorldMatrix, first.worldMatrix, 0));
    // The mesh's local centre x = 2 plus the object's position x = 1.
    EXPECT_TRUE(VectorsNear(first.worldAABB.m_Center, Vector3f(3, 0, 0), 1e-6f));
    gameObject->GetTransform()->SetPosition(Vector3f(4, 0, 0));
    renderer->UpdateTransformInfo(1);
    EXPECT_TRUE(VectorsNear(renderer->GetTransformInfo().previousWorldMatrix.GetPosition(), Vector3f(1, 0, 0), 0));
    renderer->UpdateTransformInfo(2);
    EXPECT_TRUE(VectorsNear(renderer->GetTransformInfo().previousWorldMatrix.GetPosition(), Vector3f(4, 0, 0), 0));
}

TEST_F(MeshRendererTest, NodesHoldTheMeshDataUntilTheQueueIsCleared)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    Mesh* mesh = MakeMesh();
    MeshRenderer* withoutMesh;
    MeshFilter* emptyFilter;
    MakeObject(&emptyFilter, &withoutMesh, false);
    // Gives this renderer a resolved second mesh but no main one, the case that must not yield a
    // node. Its mesh is the one whose references are counted below.
    withoutMesh->SetAdditionalVertexStreams(mesh);

    filter->SetSharedMesh(mesh->GetInstanceID());
    // Taken after the hand-over, so references held by the renderers themselves are already in the
    // baseline and the difference below is the node's alone.
    const int32_t sharedBefore = mesh->GetSharedData().refCount.load();
    RenderNodeQueue queue(kMemRenderer);
    RenderNodeProvider* providers[] = {renderer, withoutMesh};
    AddRenderNodesImmediate(providers, 2, queue);
    // A renderer with only an additional-streams mesh produces no node.
    ASSERT_EQ(queue.GetSize(), 1u);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.rendererInstanceID, renderer->GetInstanceID());
    EXPECT_EQ(node.rendererType, kRendererTypeMesh);
    EXPECT_EQ(node.subMeshCount, 3);
    EXPECT_EQ(node.flags, 0u) << "a node added outside extraction is neither batched nor instanced";
    const MeshDrawData* drawData = static_cast<const MeshDrawData*>(node.userData);
    ASSERT_NE(drawData, nullptr);
    EXPECT_EQ(drawData->meshData, &mesh->GetSharedData());
    EXPECT_EQ(drawData->extraStreamsMeshData, nullptr);
    // Filling the node takes one reference on the mesh's shared data, so the data the node points
    // to stays alive while the node is queued. Clearing the queue must give it back, or the count
    // would grow with every extraction.
    EXPECT_EQ(mesh->GetSharedData().refCount.load(), sharedBefore + 1);
    queue.Clear();
    EXPECT_EQ(mesh->GetSharedData().refCount.load(), sharedBefore);
}

namespace
{
    // One visible renderer in list 0, extracted through the jobs.
    struct OneVisibleRenderer
    {
        // The world box is copied here, so the renderer needs its mesh and position before this
        // object is made. The tables point at this object's own members; a copy or a move would
        // leave them pointing into the old one.
        explicit OneVisibleRenderer(MeshRenderer* renderer) : bounds(renderer->GetTransformInfo().worldAABB)
        {
            entry.provider = renderer;
            tables[0] = RendererList{&bounds, &entry, 1};
            // The visible list holds indices into the renderer table of the same list number: here
            // one index, 0, for the single entry. The other lists stay zeroed, with no entries.
            visible[0] = VisibleList{&index, 1, 0};
        }
        // Schedules the jobs and finishes them in one call, so nodes from both the jobs and the
        // main thread are in the queue on return. A false result means that the extraction failed.
        bool Extract(RenderNodeQueue& queue) { return FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr)); }

        SceneRendererEntry entry = {};
        AABB bounds;
        int32_t index = 0;
        RendererList tables[kRendererListCount] = {};
        VisibleList visible[kRendererListCount] = {};
    };
}

TEST_F(MeshRendererTest, ExtractionJobsUseTheMeshRendererFunctions)
{
    // The class initialisation registers type 1; entries of mesh renderers extract in the jobs.
    MeshRenderer::InitializeClass();
    const RenderNodeExtractionEntry& entry = GetRenderNodeExtraction(kRendererTypeMesh);
    // The function the jobs call. With none registered for a type, its renderers are extracted on
    // the main thread, as the last test of this file arranges on purpose.
    ASSERT_NE(entry.extractNoLoad, nullptr);
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    OneVisibleRenderer visible(renderer);
    CreateJobQueue("Mesh Extraction", "Mesh Extraction Worker", 2);
    {
        // The inner scope ends the node queue before the job queue is destroyed.
        RenderNodeQueue queue(kMemRenderer);
        EXPECT_TRUE(visible.Extract(queue));
        ASSERT_EQ(queue.GetSize(), 1u);
        EXPECT_EQ(queue.GetNode(0).rendererInstanceID, renderer->GetInstanceID());
        EXPECT_NE(queue.GetNode(0).userData, nullptr);
    }
    DestroyJobQueue();
}

namespace
{
    // Counts buffer creations and updates, and those made off the main thread.
    class UploadThreadDevice : public RecordingGfxDevice
    {
    public:
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
        {
            ++created;
            offMainThread += CurrentThreadIsMainThread() ? 0 : 1;
            return RecordingGfxDevice::CreateBuffer(desc, data, flags);
        }
        void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
        {
            ++updated;
            offMainThread += CurrentThreadIsMainThread() ? 0 : 1;
            RecordingGfxDevice::UpdateBuffer(buffer, data, flags);
        }
        // Creations and updates together, because a waiting mesh may be written either into a new
        // buffer or into the one it already has.
        int Writes() const { return created.load() + updated.load(); }
        // Atomic because a write made on a worker thread, the very thing these counters are to
        // reveal, could run at the same time as another one.
        std::atomic<int> created{0};
        std::atomic<int> updated{0};
        std::atomic<int> offMainThread{0};
    };

    // The device of a test, both as the client and the backend, for its scope.
    struct InstalledDevice
    {
        // Both former devices are read by the initialisers before the body replaces them. Declare
        // this after the device it installs: it is then destroyed first, and the former devices
        // are back before the test's device goes.
        explicit InstalledDevice(GfxDevice& device) : savedDevice(GetGfxDevice()), savedBackend(GetBackendGfxDevice())
        {
            SetGfxDevice(&device);
            SetBackendGfxDevice(&device);
        }
        ~InstalledDevice()
        {
            SetGfxDevice(savedDevice);
            SetBackendGfxDevice(savedBackend);
        }
        GfxDevice* savedDevice;
        GfxDevice* savedBackend;
    };
}

// Extraction jobs never upload: a renderer whose mesh still waits for its upload is deferred to
// the main thread, which uploads the mesh before making the node; an uploaded mesh stays in the
// jobs and is not uploaded again.
TEST_F(MeshRendererTest, AMeshWaitingForItsUploadIsUploadedOnTheMainThreadBeforeItsNode)
{
    MeshRenderer::InitializeClass();
    UploadThreadDevice device;
    InstalledDevice installed(device);

    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    Mesh* mesh = MakeTriangleMesh();
    filter->SetSharedMesh(mesh->GetInstanceID());
    // The premise of the test: the mesh has changed data and was not uploaded. If it started out
    // uploaded, the first pass would stay in the jobs and show nothing about the deferral.
    ASSERT_NE(0, mesh->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));

    OneVisibleRenderer visible(renderer);
    CreateJobQueue("Mesh Extraction", "Mesh Extraction Worker", 2);
    int createdByTheFirstPass = 0;
    // The first pass takes the deferred route and uploads; the second finds the mesh uploaded and
    // stays in the jobs. Each pass has a fresh queue, so one node is expected both times.
    for (int pass = 0; pass < 2; ++pass)
    {
        RenderNodeQueue queue(kMemRenderer);
        EXPECT_TRUE(visible.Extract(queue));
        ASSERT_EQ(queue.GetSize(), 1u) << pass;
        EXPECT_EQ(queue.GetNode(0).rendererInstanceID, renderer->GetInstanceID()) << pass;
        // The changed-data flags are cleared by the time the extraction has finished, so the node
        // in the queue refers to a mesh whose buffers are up to date.
        EXPECT_EQ(0, mesh->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData)) << pass;
        if (pass == 0)
            createdByTheFirstPass = device.created.load();
    }
    DestroyJobQueue();
    EXPECT_GT(createdByTheFirstPass, 0);
    EXPECT_EQ(createdByTheFirstPass, device.created.load()) << "the uploaded mesh is not uploaded again";
    EXPECT_EQ(0, device.offMainThread.load());
    // The mesh belongs to the fixture and outlives the local device, so its buffers have to be
    // released here, while that device still exists and is installed.
    mesh->ReleaseGpuBuffers();
}

// Many renderers over several extraction jobs, a rotating third of their meshes waiting for an
// upload in each round: the jobs extract the others while the main thread is idle, the waiting
// ones reach the main thread, which alone uploads; every renderer gives exactly one node. Run under
// the race checks, this also shows that the jobs only read the meshes the main thread writes after
// the fence.
TEST_F(MeshRendererTest, UploadsDeferredFromManyJobsRunOnTheMainThreadOnly)
{
    MeshRenderer::InitializeClass();
    UploadThreadDevice device;
    InstalledDevice installed(device);

    // Enough renderers for several jobs of at least 128 each.
    constexpr int kRenderers = 900;
    // The third that waits moves on by one each round, so over 12 rounds every mesh waits four
    // times and is ready eight times.
    constexpr int kRounds = 12;
    std::vector<Mesh*> meshes(kRenderers);
    std::vector<SceneRendererEntry> entries(kRenderers, SceneRendererEntry());
    std::vector<AABB> bounds(kRenderers);
    std::vector<int32_t> indices(kRenderers);
    for (int i = 0; i < kRenderers; ++i)
    {
        MeshFilter* filter;
        MeshRenderer* renderer;
        MakeObject(&filter, &renderer, false);
        meshes[i] = MakeTriangleMesh();
        // Uploads the mesh before the first round, so that the rewriting inside the loop alone
        // decides which meshes are waiting.
        meshes[i]->CreateMesh();
        filter->SetSharedMesh(meshes[i]->GetInstanceID());
        entries[i].provider = renderer;
        bounds[i] = renderer->GetTransformInfo().worldAABB;
        indices[i] = i;
    }
    // The tables hold raw pointers into the vectors, which got their full size above and must not
    // grow while the tables are in use. All 900 renderers are in list 0 and visible.
    RendererList tables[kRendererListCount] = {{bounds.data(), entries.data(), kRenderers}};
    VisibleList visible[kRendererListCount] = {{indices.data(), kRenderers, 0}};

    CreateJobQueue("Mesh Extraction", "Mesh Extraction Worker", 3);
    for (int round = 0; round < kRounds; ++round)
    {
        // Round 4, for example, starts at index 1 and rewrites meshes 1, 4, 7 up to 898, which is
        // 300 of the 900. This happens before the jobs are scheduled, so no job reads a mesh while
        // it is being changed.
        for (int i = round % 3; i < kRenderers; i += 3)
            SetTriangle(meshes[i]);
        const int writesBefore = device.Writes();
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr))) << round;
        ASSERT_EQ(uint32_t(kRenderers), queue.GetSize()) << round;
        std::vector<int32_t> extracted, expected;
        for (uint32_t n = 0; n < queue.GetSize(); ++n)
            extracted.push_back(queue.GetNode(n).rendererInstanceID);
        for (const SceneRendererEntry& entry : entries)
            expected.push_back(static_cast<MeshRenderer*>(entry.provider)->GetInstanceID());
        // The order of the nodes depends on how the jobs ran and on which renderers were deferred,
        // so both lists are sorted. Their equality then shows that no renderer is missing and none
        // appears twice.
        std::sort(extracted.begin(), extracted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, extracted) << round;
        for (int i = 0; i < kRenderers; ++i)
            ASSERT_EQ(0, meshes[i]->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData)) << round << " " << i;
        // At least one write for each of the 300 rewritten meshes. It is a lower bound because one
        // upload may take more than one buffer write.
        EXPECT_GE(device.Writes() - writesBefore, kRenderers / 3) << "each waiting mesh is uploaded in its round";
    }
    DestroyJobQueue();
    // Read after the job queue is gone, when no worker is left to add to the count.
    EXPECT_EQ(0, device.offMainThread.load());

    for (Mesh* mesh : meshes)
        mesh->ReleaseGpuBuffers();
}

TEST_F(MeshRendererTest, PrimitiveCreationReachesTheRendererSlotAndKeepsOtherInstalls)
{
    // Stands for the materials' install, with a single member filled and the rest null. The
    // renderer's class set-up has to add its own member to what is installed and not replace the
    // whole set.
    PrimitiveProvider other = {};
    other.getDefaultMaterialForPrimitives = [] { return int32_t(77); };
    SetPrimitiveProvider(&other);
    MeshRenderer::InitializeClass();
    const PrimitiveProvider& installed = GetPrimitiveProvider();
    ASSERT_NE(nullptr, installed.getDefaultMaterialForPrimitives) << "the materials' member survives the renderer's install";
    ASSERT_NE(nullptr, installed.setMaterial);
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer, false);
    // Makes slot 0 exist before the installed function writes to it. The id 77 need not name a
    // material, since the renderer is only asked to hand the id back.
    renderer->SetMaterialCount(1);
    installed.setMaterial(*renderer, 0, installed.getDefaultMaterialForPrimitives());
    EXPECT_EQ(77, renderer->GetMaterial(0));
    // Works on a copy of the installed set and takes out just the member this test added, so the
    // one from the renderer's class set-up stays installed for whatever runs next.
    PrimitiveProvider restored = GetPrimitiveProvider();
    restored.getDefaultMaterialForPrimitives = nullptr;
    SetPrimitiveProvider(&restored);
}

TEST_F(MeshRendererTest, ExtractedNodesMayBatchUnlessWindSwayedAndInstanceUnlessStaticBatched)
{
    MeshRenderer::InitializeClass();
    struct Case
    {
        uint8_t treeWind;
        uint16_t staticSubMeshes;
        uint32_t flags;
    };
    // The two inputs act independently: wind takes away batching and a static range takes away
    // instancing. The four rows cover every combination, so with both set no flag is left.
    const Case cases[] = {
        {0, 0, kRenderNodeFlagBatchable | kRenderNodeFlagInstancing},
        {1, 0, kRenderNodeFlagInstancing},
        {0, 2, kRenderNodeFlagBatchable},
        {1, 2, 0u},
    };
    const int count = int(sizeof(cases) / sizeof(cases[0]));
    std::vector<SceneRendererEntry> entries(count, SceneRendererEntry{});
    std::vector<AABB> bounds(count);
    std::vector<int32_t> visibleIndices(count);
    std::vector<int32_t> ids(count);
    for (int i = 0; i < count; ++i)
    {
        MeshFilter* filter;
        MeshRenderer* renderer;
        MakeObject(&filter, &renderer);
        filter->SetSharedMesh(MakeMesh()->GetInstanceID());
        renderer->m_TreeWindFlag = cases[i].treeWind;
        if (cases[i].staticSubMeshes != 0)
            renderer->SetStaticBatchInfo(0, cases[i].staticSubMeshes);
        entries[size_t(i)].provider = renderer;
        bounds[size_t(i)] = renderer->GetTransformInfo().worldAABB;
        visibleIndices[size_t(i)] = i;
        ids[size_t(i)] = renderer->GetInstanceID();
    }
    RendererList tables[kRendererListCount] = {{bounds.data(), entries.data(), count}};
    VisibleList visible[kRendererListCount] = {{visibleIndices.data(), count, 0}};
    CreateJobQueue("Mesh Extraction", "Mesh Extraction Worker", 2);
    {
        RenderNodeQueue queue(kMemRenderer);
        EXPECT_TRUE(FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr)));
        ASSERT_EQ(queue.GetSize(), uint32_t(count));
        for (uint32_t n = 0; n < queue.GetSize(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            // Nodes may arrive in a different order from the cases, so the renderer's id leads
            // back to its row. An id that is not found gives the list's size, which the next check
            // rejects before the row is read.
            const size_t i = size_t(std::find(ids.begin(), ids.end(), node.rendererInstanceID) - ids.begin());
            ASSERT_LT(i, ids.size());
            SCOPED_TRACE(i);
            EXPECT_EQ(cases[i].flags, node.flags);
        }
    }
    DestroyJobQueue();
}

TEST_F(MeshRendererTest, BoundsQueriesReachTheRendererThroughTheInstalledAnswers)
{
    // Bounds queries go through an installed provider; this makes the renderers' own answers the
    // ones that TryGetRendererWorldBounds reaches.
    SetRendererProvider(&GetRendererQueries());
    MeshFilter* filter;
    MeshRenderer* renderer;
    GameObject* gameObject = MakeObject(&filter, &renderer);
    AABB box;
    // No mesh: the zero box counts as no bounds.
    EXPECT_FALSE(TryGetRendererWorldBounds(gameObject, &box));
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    gameObject->GetTransform()->SetPosition(Vector3f(0, 3, 0));
    // The object moved after the mesh was handed over, so the renderer is queued to refresh its
    // world box. The query must then see the local centre (2, 0, 0) moved by (0, 3, 0), with the
    // extent unchanged.
    renderer->QueueBoundsUpdate();
    ASSERT_TRUE(TryGetRendererWorldBounds(gameObject, &box));
    EXPECT_TRUE(VectorsNear(box.m_Center, Vector3f(2, 3, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(box.m_Extent, Vector3f(2.5f, 1, 1), 1e-6f));
}

// ---------------------------------------------------------------------------------------------
// Stored forms

namespace
{
    struct StoredNode
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
    };

    // The reference node and its two children, as every PPtr<Mesh> field stores them.
    void ExpectMeshReferenceNode(TypeTreeIterator node, const char* name, uint32_t metaFlags)
    {
        ASSERT_FALSE(node.IsNull()) << name;
        EXPECT_STREQ(name, TypeTreeFieldName(node));
        EXPECT_STREQ("PPtr<Mesh>", TypeTreeTypeName(node));
        // Four bytes of file id and eight of path id, without padding between them.
        EXPECT_EQ(12, TypeTreeNodeAt(node)->m_ByteSize);
        // The two alignment flags are masked out, so the comparison covers the field's remaining
        // flags only.
        EXPECT_EQ(metaFlags, TypeTreeNodeAt(node)->m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag));
        const StoredNode children[] = {{"m_FileID", "int", 4, 0x800001}, {"m_PathID", "SInt64", 8, 0x800001}};
        TypeTreeIterator child = TypeTreeFirstChild(node);
        for (const StoredNode& expected : children)
        {
            ASSERT_FALSE(child.IsNull()) << expected.name;
            EXPECT_STREQ(expected.name, TypeTreeFieldName(child));
            EXPECT_STREQ(expected.type, TypeTreeTypeName(child));
            EXPECT_EQ(expected.size, TypeTreeNodeAt(child)->m_ByteSize);
            EXPECT_EQ(expected.metaFlags, TypeTreeNodeAt(child)->m_MetaFlag);
            child = TypeTreeNextSibling(child);
        }
        // Nothing may follow the two expected children. The ASSERT checks above leave only this
        // helper when they fail; the calling test goes on.
        EXPECT_TRUE(child.IsNull());
    }

    // Walks the root's direct children, counting them without going into their own children. The
    // count is reset here, so a caller can reuse one variable. A root without children gives a
    // null iterator and 0.
    TypeTreeIterator LastChild(const TypeTree& tree, int* count)
    {
        TypeTreeIterator last;
        *count = 0;
        for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node), ++*count)
            last = node;
        return last;
    }

    // Copied byte by byte because the offset need not be aligned for an int32_t. The caller makes
    // sure that four bytes remain from the offset on.
    int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t offset)
    {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
}

TEST_F(MeshRendererTest, StoredFormsEndWithTheirMeshReference)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer, false);

    TypeTree filterTree(kMemTempAlloc);
    GenerateTypeTree(*filter, filterTree, 0);
    int count = 0;
    const TypeTreeIterator mesh = LastChild(filterTree, &count);
    EXPECT_EQ(2, count) << "m_GameObject, then m_Mesh";
    ExpectMeshReferenceNode(mesh, "m_Mesh", 0);

    TypeTree rendererTree(kMemTempAlloc);
    GenerateTypeTree(*renderer, rendererTree, 0);
    const TypeTreeIterator streams = LastChild(rendererTree, &count);
    EXPECT_EQ(21, count) << "m_GameObject, the renderer level's 19 fields, then the extra streams";
    ExpectMeshReferenceNode(streams, "m_AdditionalVertexStreams", 1);
}

TEST_F(MeshRendererTest, StoredFormsRoundTripTheReferencesButNeverTheFiltersMeshInTheRenderer)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer, false);
    Mesh* mesh = MakeMesh();
    Mesh* streams = MakeMesh();
    filter->SetSharedMesh(mesh->GetInstanceID());
    renderer->SetAdditionalVertexStreams(streams);

    // Without reference conversion the instance id is the file id and the path id is 0.
    const std::vector<uint8_t> filterBytes = WriteWithStreamTransfer(*filter);
    // Two references of 12 bytes: the game object at 0 and the mesh at 12. The mesh's file id is
    // therefore at 12, and the two halves of its 8-byte path id are at 16 and 20.
    ASSERT_EQ(24u, filterBytes.size());
    EXPECT_EQ(mesh->GetInstanceID(), ReadInt32(filterBytes, 12));
    EXPECT_EQ(0, ReadInt32(filterBytes, 16));
    EXPECT_EQ(0, ReadInt32(filterBytes, 20));
    MeshFilter* filterCopy = m_Objects.Make<MeshFilter>();
    EXPECT_EQ(filterBytes.size(), ReadWithStreamTransfer(*filterCopy, filterBytes));
    EXPECT_EQ(mesh->GetInstanceID(), filterCopy->GetSharedMesh());

    const std::vector<uint8_t> rendererBytes = WriteWithStreamTransfer(*renderer);
    // Counted from the end, since the streams reference is the last field and takes 12 bytes. The
    // check holds however long the renderer level before it is.
    EXPECT_EQ(streams->GetInstanceID(), ReadInt32(rendererBytes, rendererBytes.size() - 12));
    MeshRenderer* rendererCopy = m_Objects.Make<MeshRenderer>();
    EXPECT_EQ(rendererBytes.size(), ReadWithStreamTransfer(*rendererCopy, rendererBytes));
    // Writing the copy again and comparing the bytes covers all the stored fields of the renderer
    // level without naming them.
    EXPECT_EQ(rendererBytes, WriteWithStreamTransfer(*rendererCopy));
    EXPECT_EQ(0, rendererCopy->GetCachedMesh()) << "the filter's mesh comes from the filter at load time";
    // Loading resolves and links the stored mesh.
    EXPECT_EQ(nullptr, rendererCopy->GetResolvedAdditionalMesh());
    // Reading fills in the id alone, as the null mesh above shows. The mesh is resolved in this
    // later step, which a loader has to run after the transfer.
    rendererCopy->OnLoaded();
    EXPECT_EQ(streams, rendererCopy->GetResolvedAdditionalMesh());
}

TEST_F(MeshRendererTest, AFilterStoredUnderTheOldFieldNameLoadsItsMesh)
{
    MeshFilter::InitializeClass();
    MeshFilter* filter;
    MakeObject(&filter, nullptr, false);
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*filter, tree, 0);
    int count = 0;
    // Only the name in the tree changes; the bytes written below keep the layout of today's form.
    // The reader thus sees data described under the old name and has to match it to the current
    // field.
    tree.SetNodeName(LastChild(tree, &count), "m_LodMesh");
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*filter);

    MeshFilter* copy = m_Objects.Make<MeshFilter>();
    ReadWithTypeTree(*copy, tree, bytes);
    EXPECT_EQ(filter->GetSharedMesh(), copy->GetSharedMesh());
}

TEST_F(MeshRendererTest, RemappingVisitsTheMeshReferencesAndStoresOnlyWhenAsked)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer, false);
    // An id that belongs to no mesh: the filter stores it unresolved, so it can be compared before
    // and after the remapping.
    filter->SetSharedMesh(501);
    renderer->SetAdditionalVertexStreams(MakeMesh());
    const int32_t streams = renderer->GetAdditionalVertexStreams()->GetInstanceID();

    RemapAdd remap;
    // With false the ids are shown to the functor but its results are not stored, so the filter
    // still holds 501 afterwards. The second transfer passes true and keeps them: 501 becomes
    // 1501.
    PPtrRemapTransfer visitOnly(0, false);
    visitOnly.SetGenerateIDFunctor(&remap);
    filter->VirtualTransfer(visitOnly);
    renderer->VirtualTransfer(visitOnly);
    ASSERT_FALSE(remap.seen.empty());
    EXPECT_EQ(501, remap.seen[1]) << "the filter's game object, then its mesh";
    EXPECT_EQ(streams, remap.seen.back());
    EXPECT_EQ(501, filter->GetSharedMesh());

    PPtrRemapTransfer store(0, true);
    store.SetGenerateIDFunctor(&remap);
    filter->VirtualTransfer(store);
    renderer->VirtualTransfer(store);
    EXPECT_EQ(1501, filter->GetSharedMesh());
    EXPECT_EQ(nullptr, renderer->GetAdditionalVertexStreams()) << "the remapped id names no mesh";
}

TEST_F(MeshRendererTest, StaticBatchMeshIdAndCleanupBeforeDestroy)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer, false);
    EXPECT_EQ(0, renderer->GetStaticBatchMeshID()) << "no mesh";
    Mesh* mesh = MakeMesh();
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(0, renderer->GetStaticBatchMeshID()) << "not statically batched";
    // A batch mesh id needs both a resolved mesh and a range with sub-meshes. Either one alone
    // gives 0, as the two checks above show.
    renderer->SetStaticBatchInfo(1, 2);
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetStaticBatchMeshID());

    // Once cleaned up the renderer is off the mesh's user list: the mesh's deletion no longer
    // reaches it.
    renderer->CleanupBeforeDestroy();
    mesh->NotifyUsers(kDidModifyMeshDelete);
    // Clean-up takes the renderer off the list but leaves its mesh pointer as it was. Were it
    // still linked, the notice would have set the pointer to null, as in the test of the deleted
    // mesh.
    EXPECT_EQ(mesh, renderer->GetResolvedMesh());
}

TEST_F(MeshRendererTest, TheFiltersOwnMeshIsCopiedOnceAndKeepsTheStaticBatchRange)
{
    MeshFilter* filter;
    MeshRenderer* renderer;
    MakeObject(&filter, &renderer);
    Mesh* shared = MakeMesh();
    shared->SetName("Rock");
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    shared->SetVertices(positions, 3);
    filter->SetSharedMesh(shared->GetInstanceID());
    renderer->SetStaticBatchInfo(1, 2);
    s_Messages.clear();

    // Copies the shared mesh, records the filter as the copy's owner and hands the copy over in
    // place of the original. The owner id is what lets the next call recognise the copy and return
    // it without another one.
    Mesh* own = filter->GetInstantiatedMesh();
    ASSERT_NE(nullptr, own);
    ASSERT_NE(shared, own);
    EXPECT_STREQ("Rock Instance", own->GetName());
    EXPECT_EQ(filter->GetInstanceID(), own->GetOwnerID());
    EXPECT_EQ(3u, own->GetVertexCount());
    EXPECT_EQ(3u, own->GetSubMeshCount());
    EXPECT_EQ(own->GetInstanceID(), filter->GetSharedMesh());
    EXPECT_EQ(own, renderer->GetResolvedMesh());
    // Taking a new mesh clears a batch range; the swap puts it back.
    EXPECT_EQ(1, renderer->GetStaticBatchInfo().firstSubMesh);
    EXPECT_EQ(2, renderer->GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(1u, s_Messages.size());
    // The second call finds its own mesh and tells no one.
    EXPECT_EQ(own, filter->GetInstantiatedMesh());
    EXPECT_EQ(1u, s_Messages.size());
    EXPECT_EQ(0, shared->GetOwnerID());

    // Handing a mesh object over is the shared setter; without a mesh a new empty one is adopted.
    filter->SetInstantiatedMesh(nullptr);
    // A null mesh object becomes id 0, and the renderer lets go of its mesh as well.
    EXPECT_EQ(0, filter->GetSharedMesh());
    EXPECT_EQ(nullptr, renderer->GetResolvedMesh());
    Mesh* empty = filter->GetInstantiatedMesh();
    ASSERT_NE(nullptr, empty);
    // The former copy still exists but the filter no longer refers to it, so it is not picked up
    // again; a fresh mesh is made.
    EXPECT_NE(own, empty);
    EXPECT_EQ(0u, empty->GetVertexCount());
    EXPECT_EQ(filter->GetInstanceID(), empty->GetOwnerID());
    EXPECT_EQ(empty, renderer->GetResolvedMesh());
    filter->SetInstantiatedMesh(shared);
    EXPECT_EQ(shared->GetInstanceID(), filter->GetSharedMesh());
    // These two meshes were made by the filter and not through m_Objects, so the test deletes them
    // itself. By now the filter and renderer use the shared mesh, and neither deleted mesh is in
    // use.
    DeleteObject(own);
    DeleteObject(empty);
}

TEST_F(MeshRendererTest, RenderersGoneOrLeavingAfterCullingAreNotExtracted)
{
    MeshRenderer::InitializeClass();
    MeshFilter* filter;
    MeshRenderer* kept;
    MeshRenderer* leaving;
    MakeObject(&filter, &kept);
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    MakeObject(&filter, &leaving);
    filter->SetSharedMesh(MakeMesh()->GetInstanceID());
    // A renderer destroyed while the table was locked leaves its entry without a provider; one
    // disabled then waits for its removal.
    SceneRendererEntry entries[3] = {};
    // Entry 1 keeps its null provider and entry 2 is marked for removal, while all three indices
    // stay in the visible list, as if culling had run before the two changed. Both kinds must be
    // skipped without being touched as renderers.
    entries[0].provider = kept;
    entries[2].provider = leaving;
    entries[2].lodGroupWord = kSceneRendererRemovalPending;
    AABB bounds[3] = {};
    int32_t visibleIndices[3] = {0, 1, 2};
    RendererList tables[kRendererListCount] = {{bounds, entries, 3}};
    VisibleList visible[kRendererListCount] = {{visibleIndices, 3, 0}};
    CreateJobQueue("Mesh Extraction", "Mesh Extraction Worker", 2);
    // The jobs come first, because the second round replaces the registration of type 1 with one
    // that has no job function. Both routes have to skip the same entries.
    for (bool jobs : {true, false})
    {
        // Without a job function the renderers are extracted on the main thread.
        if (!jobs)
            RegisterRenderNodeExtraction(kRendererTypeMesh, GetRenderNodeExtraction(kRendererTypeMesh).extract, nullptr, nullptr, nullptr);
        RenderNodeQueue queue(kMemRenderer);
        EXPECT_TRUE(FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr)));
        ASSERT_EQ(queue.GetSize(), 1u) << jobs;
        EXPECT_EQ(queue.GetNode(0).rendererInstanceID, kept->GetInstanceID()) << jobs;
    }
    // Registers the job function for type 1 again. The registration is shared by the whole
    // process, so later tests would otherwise extract mesh renderers on the main thread.
    MeshRenderer::InitializeClass();
    DestroyJobQueue();
}
