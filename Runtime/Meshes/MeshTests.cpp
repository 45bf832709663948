// Tests of the mesh data model: a new mesh's state, copy-on-write of both shared records, the
// dirty bits and messages of each change, user and listener lists, the collision-mesh cache and
// its absent-module checks, mesh ids and production through the type registry.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RuntimeRegistrationRows.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Type record shared by all recorders. SetUp registers it once and then attaches the three
// handlers to it, so a message sent by a mesh to a linked recorder ends up as a line of text in
// s_Received, which the tests compare as a whole.
TypeRecord g_MeshUserType;
// Handlers and listeners append to this one list, so the order between the two kinds of receiver
// can be checked too. It outlives each test and has to be emptied between them.
std::vector<std::string> s_Received;

// A user of meshes that records the messages it receives; it may unlink itself on the first.
class MeshUserRecorder : public Component
{
public:
    explicit MeshUserRecorder(MemLabel label) : Component(label) {}
    const TypeRecord* GetType() const override { return &g_MeshUserType; }
    std::string tag;
    // Links the recorder into the user list of a mesh. The fixture unlinks it before deleting the
    // recorder.
    MeshUserNode node;
    bool unlinkOnModify = false;
};

// Factory given to the type registry; the creation mode makes no difference here. MakeUser
// allocates its recorders directly instead.
Object* ProduceMeshUserRecorder(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(MeshUserRecorder, label)(label);
}

// Builds a line from the tag, the message and a suffix telling that the message carried data: tag
// "a" with a non-zero payload gives "a modify mesh".
void Record(Object* receiver, const char* what, MessageData* data)
{
    // The cast holds because the handlers are registered for g_MeshUserType alone.
    MeshUserRecorder* user = static_cast<MeshUserRecorder*>(receiver);
    s_Received.push_back(user->tag + " " + what + (data->data != 0 ? " mesh" : ""));
}

void HandleModify(Object* receiver, int, MessageData* data)
{
    Record(receiver, "modify", data);
    MeshUserRecorder* user = static_cast<MeshUserRecorder*>(receiver);
    // Unlinking happens while the mesh is still going through its users, which is the case the
    // list has to survive. The message is recorded first, so it shows up even for a user that
    // leaves.
    if (user->unlinkOnModify)
        user->node.Unlink();
}
void HandleBounds(Object* receiver, int, MessageData* data) { Record(receiver, "bounds", data); }
void HandleDelete(Object* receiver, int, MessageData* data)
{
    // The type sent along is written into the text, so a delete message without the mesh type
    // would fail the comparison.
    Record(receiver, data->type == &kTypeRecordMesh ? "delete(Mesh)" : "delete", data);
}

class RecordingListener : public MeshListener
{
public:
    void OnMeshDeleted(Mesh&) override { s_Received.push_back("listener deleted"); }
    void OnMeshBoundsChanged(Mesh&) override { s_Received.push_back("listener bounds"); }
};

// Stands in for the physics module: it logs cook and release calls in order and hands out
// addresses of its own members as the cooked meshes. Those handles are distinct, non-null and need
// no freeing, but stay valid only while this object lives.
class CountingPhysics : public PhysicsModuleInterface
{
public:
    void* CookMesh(Mesh*, bool convex, int options, const Matrix4x4f&, int, float) override
    {
        // Logged before the failure check, so a failed attempt to cook counts as a call as well.
        log.push_back(std::string(convex ? "cook convex " : "cook triangle ") + std::to_string(options));
        return failCooking ? nullptr : (convex ? &convexHandle : &triangleHandle);
    }
    void* CreateMeshFromCookedData(bool, const void*, unsigned) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override { log.push_back("release triangle"); }
    void ReleaseConvexMesh(void*) override { log.push_back("release convex"); }
    void SyncTransformsIfAutoSync() override {}
    bool GetAutoSyncTransforms() override { return false; }
    void SetAutoSyncTransforms(bool) override {}
    std::vector<std::string> log;
    bool failCooking = false;
    int triangleHandle = 0, convexHandle = 0;
};

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry lasts for the whole process, so the core classes are registered only if
        // nothing has done so yet.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        // SetUp runs before every test, but the recorder type must enter the registry a single
        // time.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            TypeRegistrationDesc desc = {};
            desc.init.base = &kTypeRecordComponent;
            desc.init.factory = ProduceMeshUserRecorder;
            desc.init.className = "MeshUserRecorder";
            desc.init.persistentTypeID = 931201;
            desc.type = &g_MeshUserType;
            GetTypeRegistry()->Register(desc);
            // Indices are assigned again because a type was added after the earlier assignment;
            // this comes before the handler table is built from the types.
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        MessageHandlers* table = GetMessageHandlers();
        table->Initialize(&kTypeRecordObject, GetTypeRegistry());
        // Drops handlers registered earlier, so that the ones added below are the only receivers
        // during a test. The table is built last, once they are all in.
        table->ClearMessageHandlers();
        table->RegisterMessageHandler(&g_MeshUserType, kDidModifyMesh, HandleModify, nullptr);
        table->RegisterMessageHandler(&g_MeshUserType, kDidModifyMeshBounds, HandleBounds, nullptr);
        table->RegisterMessageHandler(&g_MeshUserType, kDidModifyMeshDelete, HandleDelete, &kTypeRecordMesh);
        table->BuildMessageHandlerTable();
        s_Received.clear();
    }
    void TearDown() override
    {
        SetPhysicsModule(nullptr);
        // The fixture replaced the engine's handlers, so they are set up again for tests that run
        // afterwards in the same process.
        GetMessageHandlers()->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        s_Received.clear();
    }

    // Makes a recorder owned by the fixture; callers must not delete it. The type index is cached
    // by hand because the object does not come out of the registry's factory path.
    MeshUserRecorder* MakeUser(const char* tag)
    {
        MeshUserRecorder* user = KAVRI_NEW(MeshUserRecorder, kMemBaseObject)(kMemBaseObject);
        Object::CacheTypeIndex(user);
        user->tag = tag;
        users.push_back(user);
        return user;
    }
    // Runs after the test body, when its local meshes are gone. Unlink is therefore also called on
    // nodes that a cleanup or a handler has already unlinked.
    ~MeshTest() override
    {
        for (MeshUserRecorder* user : users)
        {
            user->node.Unlink();
            KAVRI_DELETE(user, kMemBaseObject);
        }
    }

    std::vector<MeshUserRecorder*> users;
};

// Gives the mesh a buffer with positions alone and reports the change. Asking for writable data
// first is what separates the mesh from a record that others still hold.
void WritePositions(Mesh& mesh, uint32_t count, float base)
{
    SharedMeshData& data = mesh.GetWritableSharedData();
    ASSERT_TRUE(data.vertexData.Resize(count, 1u << kShaderChannelVertex, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    // With positions as the sole channel a vertex is three floats, so v * 3 is its x: count 3 and
    // base 10 write 10, 11 and 12. The y and z values are not set here.
    for (uint32_t v = 0; v < count; ++v)
        reinterpret_cast<float*>(data.vertexData.GetDataPtr())[v * 3] = base + float(v);
    mesh.MarkChannelsModified(1u << kShaderChannelVertex);
}

float FirstX(const SharedMeshData& data)
{
    return reinterpret_cast<const float*>(data.vertexData.GetDataPtr())[0];
}
}

TEST_F(MeshTest, NewMeshState)
{
    Mesh mesh(kMemBaseObject);
    // Both bits are set from the start, before any geometry has been written.
    EXPECT_EQ(Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, mesh.GetDirtyFlags());
    ASSERT_EQ(1u, mesh.GetSubMeshCount());
    const SubMesh& subMesh = mesh.GetSharedData().subMeshes[0];
    EXPECT_EQ(0u, subMesh.indexCount);
    EXPECT_EQ(0.0f, subMesh.localAABB.m_Extent.x);
    EXPECT_EQ(1, mesh.GetSharedData().refCount.load());
    EXPECT_EQ(1, mesh.GetGpuBuffers().refCount.load());
    EXPECT_EQ(nullptr, mesh.GetGpuBuffers().indexBuffer);
    EXPECT_EQ(kMeshIndexFormat16, mesh.GetIndexFormat());
    EXPECT_TRUE(mesh.GetIsReadable());
    // Zero means no id yet; a mesh gets one in OnLoaded.
    EXPECT_EQ(0u, mesh.GetMeshID());
    EXPECT_EQ(-1, mesh.GetMaxBoneIndexCache());
    EXPECT_EQ(0.0f, mesh.GetLocalAABB().m_Extent.y);
    EXPECT_STREQ("Mesh", mesh.GetType()->className);
}

TEST_F(MeshTest, RetainedSharedDataSurvivesAWriteAndIsFreedOnce)
{
    // The records are counted by a label of their own.
    MallocAllocator counting("ALLOC_MESH_TEST");
    const MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    {
        Mesh mesh(label);
        WritePositions(mesh, 3, 10);
        // Retaining raises the count to 2, so the next write has to move the mesh to a copy and
        // leave this record with its three vertices starting at 10.
        SharedMeshData* retained = mesh.RetainSharedData();
        EXPECT_EQ(2, retained->refCount.load());
        WritePositions(mesh, 4, 20);
        EXPECT_NE(retained, &mesh.GetSharedData());
        EXPECT_EQ(1, retained->refCount.load()) << "the mesh gave its reference back";
        EXPECT_EQ(1, mesh.GetSharedData().refCount.load());
        EXPECT_EQ(3u, retained->vertexData.GetVertexCount());
        EXPECT_EQ(10.0f, FirstX(*retained));
        EXPECT_EQ(20.0f, FirstX(mesh.GetSharedData()));
        const size_t allocations = counting.GetNumberOfAllocations();
        ReleaseSharedMeshData(retained);
        // The record and its sub-mesh array go (the vertex buffer is under "VertexData").
        EXPECT_EQ(allocations - 2, counting.GetNumberOfAllocations()) << "the retained record is freed";
        // A private record is written in place.
        const SharedMeshData* before = &mesh.GetSharedData();
        WritePositions(mesh, 5, 30);
        EXPECT_EQ(before, &mesh.GetSharedData());

        MeshGpuBuffers* gpu = mesh.RetainGpuBuffers();
        // The old buffers are still retained here, so their address cannot be reused and the
        // comparison below is meaningful.
        mesh.UnshareGpuBuffers();
        EXPECT_NE(gpu, &mesh.GetGpuBuffers());
        ReleaseMeshGpuBuffers(gpu);
        mesh.CleanupBeforeDestroy();
    }
    // Checked after the inner block, once the mesh itself is destroyed, so a record released too
    // few times would show up as a remaining allocation.
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST_F(MeshTest, DirtyBitsCachesAndMessagesOfEachChange)
{
    // Declared before the mesh so that it outlives it.
    CountingPhysics physics;
    SetPhysicsModule(&physics);
    Mesh mesh(kMemBaseObject);
    MeshUserRecorder* user = MakeUser("a");
    mesh.AddUser(user->node, user);
    // Cooks a triangle mesh up front, so the changes below act on a cache that is in use.
    mesh.GetCollisionMeshCache().GetTriangleMesh(mesh);

    // Each row is one change with the exact dirty bits expected and whether collision data is
    // affected. Positions and indices affect it, normals do not, and a change of nothing leaves
    // all bits clear yet still sends its message.
    const struct
    {
        void (*change)(Mesh&);
        uint8_t dirty;
        bool collisionModified;
    } cases[] = {
        {[](Mesh& m) { m.MarkModified(0, false); }, 0, false},
        {[](Mesh& m) { m.MarkChannelsModified(1u << kShaderChannelNormal); }, Mesh::kDirtyVertexData, false},
        {[](Mesh& m) { m.MarkChannelsModified(0); }, 0, false},
        {[](Mesh& m) { m.MarkChannelsModified(1u << kShaderChannelVertex); }, Mesh::kDirtyVertexData, true},
        {[](Mesh& m) { m.MarkModified(1u << kShaderChannelColor, true); }, Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, true},
        {[](Mesh& m) { m.MarkIndicesModified(false); }, Mesh::kDirtyIndexData, true},
        {[](Mesh& m) { m.MarkIndicesModified(true); }, Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, true},
    };
    for (const auto& c : cases)
    {
        mesh.ClearDirtyFlags(0xFF);
        mesh.GetCollisionMeshCache().modified = 0;
        // A placeholder entry makes dropping the cached bone bounds visible: the list must be
        // empty after a change to positions or indices and still filled after the others.
        mesh.GetCachedBonesBoundsForWriting().push_back(BoundsMinMax());
        s_Received.clear();
        c.change(mesh);
        EXPECT_EQ(c.dirty, mesh.GetDirtyFlags());
        EXPECT_EQ(c.collisionModified ? 1 : 0, mesh.GetCollisionMeshCache().modified);
        EXPECT_EQ(c.collisionModified, mesh.PeekCachedBonesBounds().empty());
        // Exactly one message is expected, even where both the vertex and the index bit get set.
        EXPECT_EQ(std::vector<std::string>{"a modify mesh"}, s_Received);
        mesh.GetCachedBonesBoundsForWriting().clear();
    }
    mesh.CleanupBeforeDestroy();
}

TEST_F(MeshTest, MarkDynamicWorksOnce)
{
    Mesh mesh(kMemBaseObject);
    MeshUserRecorder* user = MakeUser("a");
    mesh.AddUser(user->node, user);
    mesh.ClearDirtyFlags(0xFF);
    mesh.MarkDynamic();
    EXPECT_EQ(Mesh::kDirtyDynamic | Mesh::kDirtyIndexData, mesh.GetDirtyFlags()) << "no channels, no vertex bit";
    // The dynamic bit stays set on purpose. It is what makes the second call do nothing, so the
    // index bit does not come back and the message count stays at 1.
    mesh.ClearDirtyFlags(Mesh::kDirtyIndexData);
    mesh.MarkDynamic();
    EXPECT_EQ(Mesh::kDirtyDynamic, mesh.GetDirtyFlags());
    EXPECT_EQ(1u, s_Received.size());
    mesh.CleanupBeforeDestroy();
}

TEST_F(MeshTest, UsersAndListenersInOrderAndAHandlerMayUnlinkItself)
{
    Mesh mesh(kMemBaseObject);
    MeshUserRecorder* a = MakeUser("a");
    MeshUserRecorder* b = MakeUser("b");
    MeshUserRecorder* c = MakeUser("c");
    b->unlinkOnModify = true;
    for (MeshUserRecorder* user : {a, b, c})
        mesh.AddUser(user->node, user);
    RecordingListener listener;
    MeshListenerNode listenerNode;
    mesh.AddListener(listenerNode, &listener);

    // b leaves the list inside its own handler, and c must still be reached afterwards.
    mesh.MarkModified(1, false);
    EXPECT_EQ((std::vector<std::string>{"a modify mesh", "b modify mesh", "c modify mesh"}), s_Received);
    EXPECT_FALSE(b->node.IsLinked());
    s_Received.clear();
    mesh.NotifyBoundsChanged();
    // Users are told before listeners, and b no longer appears.
    EXPECT_EQ((std::vector<std::string>{"a bounds mesh", "c bounds mesh", "listener bounds"}), s_Received);
    s_Received.clear();

    BlendShapeData shapes;
    shapes.fullWeights.push_back(100);
    // Replacing the blend shapes sends the modify message too, without a separate Mark call.
    mesh.SetBlendShapeData(shapes);
    EXPECT_EQ(1u, mesh.GetBlendShapeData().fullWeights.size());
    EXPECT_EQ((std::vector<std::string>{"a modify mesh", "c modify mesh"}), s_Received);
    s_Received.clear();

    // Cleanup notifies users, then listeners, and leaves all their nodes unlinked, so none points
    // at a mesh that is gone.
    mesh.CleanupBeforeDestroy();
    EXPECT_EQ((std::vector<std::string>{"a delete(Mesh) mesh", "c delete(Mesh) mesh", "listener deleted"}), s_Received);
    EXPECT_FALSE(a->node.IsLinked());
    EXPECT_FALSE(c->node.IsLinked());
    EXPECT_FALSE(listenerNode.IsLinked());
}

TEST_F(MeshTest, CollisionMeshCacheCooksOnceAndSurvivesAnAbsentModule)
{
    Mesh mesh(kMemBaseObject);
    CollisionMeshCache& cache = mesh.GetCollisionMeshCache();
    // Without the module nothing is cooked, marked or released.
    EXPECT_EQ(nullptr, cache.GetTriangleMesh(mesh));
    mesh.SetMeshUsageFlags(Mesh::kBakeConvexCollisionMesh | Mesh::kBakeTriangleCollisionMesh);
    cache.PrepareFromUsageFlags(mesh);
    cache.MarkModified();
    // Marking has no effect without a module, so the flag stays at 0.
    EXPECT_EQ(0, cache.modified);
    cache.Release();

    CountingPhysics physics;
    SetPhysicsModule(&physics);
    physics.failCooking = true;
    // A failed cook returns null and is not remembered, which is why the convex mesh is cooked
    // again below.
    EXPECT_EQ(nullptr, cache.GetConvexMesh(mesh));
    physics.failCooking = false;
    cache.PrepareFromUsageFlags(mesh);
    // The second call and the getter after it find both meshes in place. The log therefore holds
    // three entries: the failed convex attempt, then one triangle and one convex cook.
    cache.PrepareFromUsageFlags(mesh);
    EXPECT_EQ(&physics.triangleHandle, cache.GetTriangleMesh(mesh));
    EXPECT_EQ((std::vector<std::string>{"cook convex 14", "cook triangle 14", "cook convex 14"}), physics.log);
    physics.log.clear();
    // The release calls go to the physics object, which is declared after the mesh and destroyed
    // before it, so cleanup is called here while it still exists.
    mesh.CleanupBeforeDestroy();
    EXPECT_EQ((std::vector<std::string>{"release triangle", "release convex"}), physics.log);
}

TEST_F(MeshTest, MeshIdsComeFromThePoolAndGoBack)
{
    ASSERT_NE(nullptr, GetMeshIDGenerator());
    const RuntimeRegistrationRow* row = GetRuntimeRegistrationRow(35);
    ASSERT_NE(nullptr, row);
    EXPECT_TRUE(row->presentInBuild);
    Mesh first(kMemBaseObject), second(kMemBaseObject);
    first.OnLoaded();
    second.OnLoaded();
    const uint32_t id = first.GetMeshID();
    EXPECT_NE(0u, id);
    EXPECT_NE(id, second.GetMeshID());
    // Loading again keeps the id already held instead of taking another from the pool.
    first.OnLoaded();
    EXPECT_EQ(id, first.GetMeshID());
    // Cleanup gives the id back and resets the field to 0.
    first.CleanupBeforeDestroy();
    EXPECT_EQ(0u, first.GetMeshID());
    second.CleanupBeforeDestroy();
}

TEST_F(MeshTest, ProducedThroughTheTypeRegistry)
{
    ASSERT_NE(nullptr, kTypeRecordMesh.factory);
    Object* object = kTypeRecordMesh.factory(kMemBaseObject, ObjectCreationMode());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&kTypeRecordMesh, object->GetType());
    EXPECT_TRUE(object->HasCustomTransfer());
    // Cleanup comes before the delete, as with the meshes made directly in the other tests.
    object->CleanupBeforeDestroy();
    KAVRI_DELETE(object, kMemBaseObject);
}

TEST_F(MeshTest, ReferencesReleasedOnWorkerThreadsWhileTheMeshIsWritten)
{
    // The main thread retains, the workers read what they were given and release; meanwhile the
    // main thread keeps writing, which copies whatever is still shared.
    Mesh mesh(kMemBaseObject);
    WritePositions(mesh, 16, 0);
    const int kThreads = 8;
    const int kRounds = 50;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<SharedMeshData*> handed(kThreads);
        // All eight references are taken before any worker starts, so the count is 9 and a worker
        // cannot see its record freed before it releases it.
        for (SharedMeshData*& data : handed)
            data = mesh.RetainSharedData();
        // No round writes -1, so a worker that did not read would be noticed.
        std::vector<float> seen(kThreads, -1.0f);
        std::vector<std::thread> workers;
        // The thread number is captured by value because the loop changes it; the rest is captured
        // by reference and lives until the joins. Each worker writes its own element, so no lock
        // is needed.
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([&, t]() {
                seen[t] = FirstX(*handed[t]);
                ReleaseSharedMeshData(handed[t]);
            });
        // Runs alongside the workers. If any reference is still held the mesh moves to a copy,
        // otherwise it may write in place; either way round 0 workers must read 0 while the mesh
        // goes on to 1.
        WritePositions(mesh, 16, float(round + 1));
        for (std::thread& worker : workers)
            worker.join();
        for (float x : seen)
            EXPECT_EQ(float(round), x) << "a worker sees the geometry it was given";
        // After the joins the eight references are gone, whichever path the write took, and the
        // mesh is the sole owner.
        EXPECT_EQ(1, mesh.GetSharedData().refCount.load());
    }
    mesh.CleanupBeforeDestroy();
}
