// The physics module's interface object on a small scene: collider shape descriptions per kind,
// the colliders of a hierarchy, a body's state, the collision meshes a mesh caches, the refusal
// of objects the module did not make, and its callers with the module absent.
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModuleInterface.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Primitives.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/FakeManagedExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Each component is compared on its own with an absolute tolerance of 1e-4, and a miss is
// non-fatal, so one run reports all the components that are off, each tagged with the case label.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The world direction the rotation turns the description's Y axis to.
Vector3f YAxisOf(const Quaternionf& q)
{
    // Rotating (0, 1, 0) by q.
    return Vector3f(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x));
}
}

TEST(PhysicsModuleRegistration, NamesItsSixteenClassesAndItsCallbacksInstallAndWithdrawTheInterface)
{
    ModuleRegistrationFunction registration = GetStaticModuleRegistration(kStaticModulePhysics);
    ASSERT_NE(nullptr, registration);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The counts are taken before registration because the lists may already hold other entries.
    // The test then looks for growth by one, and the old count doubles as the index of the new
    // entry: with 2 entries before, the new one is entry 2 and the count becomes 3.
    const uint32_t counts[3] = {callbacks.registerInternalCalls.GetCount(), callbacks.initialize.GetCount(), callbacks.cleanup.GetCount()};
    registration();
    const TypeRecord* const classes[] = {&kTypeRecordRigidbody, &kTypeRecordPhysicsManager, &kTypeRecordCollider, &kTypeRecordJoint,
        &kTypeRecordHingeJoint, &kTypeRecordMeshCollider, &kTypeRecordBoxCollider, &kTypeRecordConstantForce, &kTypeRecordPhysicMaterial,
        &kTypeRecordSphereCollider, &kTypeRecordCapsuleCollider, &kTypeRecordFixedJoint, &kTypeRecordCharacterController, &kTypeRecordCharacterJoint,
        &kTypeRecordSpringJoint, &kTypeRecordConfigurableJoint};
    for (const TypeRecord* type : classes)
        EXPECT_STREQ("Physics", type->module) << type->className;
    // These three stop the test on failure, since the lookups below index the lists with the old
    // counts and would read past the end if nothing had been appended.
    ASSERT_EQ(counts[0] + 1, callbacks.registerInternalCalls.GetCount());
    ASSERT_EQ(counts[1] + 1, callbacks.initialize.GetCount());
    ASSERT_EQ(counts[2] + 1, callbacks.cleanup.GetCount());
    EXPECT_TRUE(callbacks.registerInternalCalls.IsRegistered(RegisterPhysicsBindings));
    typedef void (*Callback)();
    // The list stores a generic function pointer, so it is cast back to the no-argument form
    // before being called. The same pointers later serve as the keys for unregistering, so they
    // are fetched while the entries still exist.
    const Callback initialize = reinterpret_cast<Callback>(callbacks.initialize.GetEntry(counts[1]).function);
    const Callback cleanup = reinterpret_cast<Callback>(callbacks.cleanup.GetEntry(counts[2]).function);
    // Engine initialisation installs the interface object and the capsule height of primitives;
    // cleanup withdraws both.
    ASSERT_EQ(nullptr, GetPhysicsModule());
    // Only this module's callback runs, not the whole list. With the null check just before it, a
    // non-null interface can only come from this call.
    initialize();
    EXPECT_NE(nullptr, GetPhysicsModule());
    EXPECT_NE(nullptr, GetPrimitiveProvider().setCapsuleHeight);
    cleanup();
    EXPECT_EQ(nullptr, GetPhysicsModule());
    EXPECT_EQ(nullptr, GetPrimitiveProvider().setCapsuleHeight);
    // The callback lists outlive this test, so the three entries added by registration() are taken
    // out again. Left in, they would still be there for whatever uses the lists next in this
    // process.
    callbacks.registerInternalCalls.Unregister(RegisterPhysicsBindings);
    callbacks.initialize.Unregister(initialize);
    callbacks.cleanup.Unregister(cleanup);
}

// A table drives the primitive colliders, all placed at (1, 2, 3), through one set of checks.
// Refusals and the mesh collider follow separately, because they need a different setup and expect
// different fields.
TEST(PhysicsModuleInterface, DescribesEachColliderKindInWorldSpace)
{
    PhysicsWorld world;
    // The world has to be built first: outside a physics world GetPhysicsModule() returns null, as
    // the test for the absent module asserts.
    PhysicsModuleInterface* physics = GetPhysicsModule();
    ASSERT_NE(nullptr, physics);
    struct Case
    {
        const char* name;
        // 0, 1 and 2 select X, Y and Z. The box and the sphere carry -1, which is never passed on.
        int direction; // capsules only
        Vector3f scale;
        // 1 is a box, 2 a sphere and 3 a capsule. The value both picks the collider to build and
        // is the kind expected back; kind 0, the mesh, is checked after the loop.
        int kind;
        // The size is given in the description's own axes, before rotation. A capsule of radius
        // 0.5 and height 2 is therefore (1, 2, 1) whichever way it points, with its length always
        // in Y.
        Vector3f size;
        // This is where the description's Y axis must end up in the world. For a capsule it is the
        // direction of its length, so it is what tells the three capsule cases apart.
        Vector3f axis;
    };
    // The box starts as a unit cube, so its expected size equals the scale. The sphere's radius is
    // never set here: scale (1, -3, 2) gives a factor of 3, and the expected 3 relies on a default
    // diameter of 1.
    const Case cases[] = {
        {"box", -1, Vector3f(2, 1, 3), 1, Vector3f(2, 1, 3), Vector3f(0, 1, 0)},
        // The largest absolute scale component sizes the sphere.
        {"sphere", -1, Vector3f(1, -3, 2), 2, Vector3f(3, 3, 3), Vector3f(0, 1, 0)},
        {"capsule along Y", 1, Vector3f(1, 1, 1), 3, Vector3f(1, 2, 1), Vector3f(0, 1, 0)},
        {"capsule along X", 0, Vector3f(1, 1, 1), 3, Vector3f(1, 2, 1), Vector3f(1, 0, 0)},
        {"capsule along Z", 2, Vector3f(1, 1, 1), 3, Vector3f(1, 2, 1), Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        GameObject* object = world.MakeObject(c.name, Vector3f(1, 2, 3));
        object->GetTransform()->SetLocalScale(c.scale);
        Component* collider = nullptr;
        if (c.kind == 1)
            collider = world.AddBox(object, Vector3f(1, 1, 1));
        else if (c.kind == 2)
            collider = world.Add<SphereCollider>(object);
        else
        {
            CapsuleCollider* capsule = world.Add<CapsuleCollider>(object);
            capsule->SetDirection(c.direction);
            capsule->SetRadius(0.5f);
            capsule->SetHeight(2.0f);
            collider = capsule;
        }
        // A fresh shape for each case keeps fields filled in for the previous collider from
        // satisfying these checks.
        PhysicsColliderShape shape{};
        ASSERT_TRUE(physics->DescribeColliderShape(collider, shape)) << c.name;
        EXPECT_EQ(c.kind, shape.kind) << c.name;
        EXPECT_EQ(collider, shape.collider) << c.name;
        EXPECT_EQ(nullptr, shape.mesh) << c.name;
        ExpectVector(shape.position, Vector3f(1, 2, 3), c.name);
        ExpectVector(shape.size, c.size, c.name);
        // The turned axis is compared instead of the quaternion, because q and -q are the same
        // rotation and a spin about the capsule's own length makes no difference. For example q =
        // (0, 0, -0.7071, 0.7071) gives x = 2 * 0.5 = 1 and y = 1 - 2 * 0.5 = 0, which is the X
        // axis.
        ExpectVector(YAxisOf(shape.rotation), c.axis, c.name);
    }

    // A mesh collider without a mesh, and anything that is no collider, describe nothing.
    GameObject* empty = world.MakeObject("mesh collider", Vector3f(0, 0, 0));
    PhysicsColliderShape shape{};
    // Only the return value is checked for the three refusals. Callers have to test it before they
    // read the shape.
    EXPECT_FALSE(physics->DescribeColliderShape(world.Add<MeshCollider>(empty), shape));
    EXPECT_FALSE(physics->DescribeColliderShape(world.Add<Rigidbody>(empty), shape));
    EXPECT_FALSE(physics->DescribeColliderShape(nullptr, shape));

    GameObject* meshed = world.MakeObject("meshed", Vector3f(0, 1, 0));
    Mesh* mesh = world.MakeCubeMesh();
    MeshCollider* meshCollider = world.Add<MeshCollider>(meshed);
    // The mesh is assigned by instance ID, yet the description hands back the Mesh object itself,
    // so the collider's reference has to be resolved on the way.
    meshCollider->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_TRUE(physics->DescribeColliderShape(meshCollider, shape));
    // Kind 0 is also what a zeroed shape holds, so the return value asserted above is what
    // separates a mesh description from an empty one.
    EXPECT_EQ(0, shape.kind);
    EXPECT_EQ(mesh, shape.mesh);
    ExpectVector(shape.size, Vector3f(1, 1, 1), "mesh");
}

TEST(PhysicsModuleInterface, CollidersInChildrenDropDisabledOnesUnlessAsked)
{
    PhysicsWorld world;
    GameObject* root = world.MakeObject("Root", Vector3f(0, 0, 0));
    GameObject* child = world.MakeObject("Child", Vector3f(0, 0, 0), root);
    // Two colliders sit on the root and one on the child, so the result shows both that an
    // object's own colliders are gathered and that the walk goes down the hierarchy.
    BoxCollider* first = world.AddBox(root, Vector3f(1, 1, 1));
    BoxCollider* disabled = world.AddBox(root, Vector3f(1, 1, 1));
    SphereCollider* last = world.Add<SphereCollider>(child);
    disabled->SetEnabled(false);
    dynamic_array<Component*> all(kMemTempAlloc);
    // The last flag decides whether disabled colliders are kept; the other arguments are the same
    // in both calls, so the drop from three entries to two comes from that flag alone.
    GetPhysicsModule()->GetCollidersInChildren(root, true, true, all);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(first, all[0]);
    EXPECT_EQ(disabled, all[1]);
    EXPECT_EQ(last, all[2]);
    // A second array is used so that the count does not depend on whether the call clears its
    // output or appends to it.
    dynamic_array<Component*> enabled(kMemTempAlloc);
    GetPhysicsModule()->GetCollidersInChildren(root, true, false, enabled);
    ASSERT_EQ(2u, enabled.size());
    // The last collider took the disabled one's place.
    EXPECT_EQ(first, enabled[0]);
    EXPECT_EQ(last, enabled[1]);
}

TEST(PhysicsModuleInterface, RigidbodyStateRoundTripsAndParticleReadsFollowTheBody)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    world.AddBox(object, Vector3f(1, 1, 1));
    Rigidbody* body = world.Add<Rigidbody>(object);
    PhysicsModuleInterface* physics = GetPhysicsModule();
    // The members are position, rotation, velocity and angular velocity. The rotation is a quarter
    // turn about Y and has unit length: 0.7071 squared, twice, is 1.
    const PhysicsRigidbodyState state = {Vector3f(1, 2, 3), Quaternionf(0, 0.70710677f, 0, 0.70710677f), Vector3f(4, 0, 0), Vector3f(0, 0, 1)};
    physics->SetRigidbodyState(body, state);
    PhysicsRigidbodyState read{};
    physics->GetRigidbodyState(body, read);
    ExpectVector(read.position, state.position, "position");
    // The absolute value is taken because the body may return the negated quaternion, which stands
    // for the same rotation.
    EXPECT_NEAR(std::fabs(read.rotation.y), 0.70710677f, 1e-4f);
    ExpectVector(read.velocity, state.velocity, "velocity");
    ExpectVector(read.angularVelocity, state.angularVelocity, "angular velocity");
    // The velocity has its own short read beside the full state, and both must agree.
    ExpectVector(physics->GetRigidbodyVelocity(body), state.velocity, "particle velocity");
    // The flag is read before and after the switch, so an answer that never changes cannot pass.
    EXPECT_FALSE(physics->GetRigidbodyIsKinematic(body));
    body->SetIsKinematic(true);
    EXPECT_TRUE(physics->GetRigidbodyIsKinematic(body));
    // The value differs from the interface's default of -9.81, so an answer that ignored the
    // manager's setting would be noticed.
    world.manager->SetGravity(Vector3f(0, -3, 0));
    ExpectVector(physics->GetGravity(), Vector3f(0, -3, 0), "gravity");
    // A component that is no body reads as still.
    ExpectVector(physics->GetRigidbodyVelocity(world.AddBox(world.MakeObject("Static", Vector3f(5, 0, 0)), Vector3f(1, 1, 1))), Vector3f(0, 0, 0),
        "no body");
}

TEST(PhysicsModuleInterface, CollisionMeshCookedBakedAndMadeAgain)
{
    PhysicsWorld world;
    PhysicsModuleInterface* physics = GetPhysicsModule();
    Mesh* mesh = world.MakeCubeMesh();
    // The false asks for a triangle mesh; passing true gives a convex one, which goes back through
    // ReleaseConvexMesh instead. The caller owns the result and has to release it.
    void* triangles = physics->CookMesh(mesh, false, 14, Matrix4x4f::identity, 0, 0.0f);
    ASSERT_NE(nullptr, triangles);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // This path delivers a byte stream and no PhysX object. CreateMeshFromCookedData turns the
    // stream into an object later, with its first flag matching the convex choice made when
    // cooking.
    ASSERT_TRUE(physics->CookMeshToBytes(mesh, false, false, false, bytes));
    EXPECT_FALSE(bytes.empty());
    void* again = physics->CreateMeshFromCookedData(false, bytes.data(), unsigned(bytes.size()));
    ASSERT_NE(nullptr, again);
    // The two are separate objects, so their PhysX types are compared and not their addresses:
    // cooking directly and going through bytes must give the same type of mesh.
    EXPECT_EQ(static_cast<PxBase*>(triangles)->getConcreteType(), static_cast<PxBase*>(again)->getConcreteType());
    // One mesh goes through the typed release and the other through the general one, since the
    // module accepts a triangle mesh in both.
    physics->ReleaseTriangleMesh(triangles);
    physics->ReleasePhysXObject(again);
    // Damaged bytes make nothing.
    bytes.resize_uninitialized(bytes.size() / 2);
    EXPECT_EQ(nullptr, physics->CreateMeshFromCookedData(false, bytes.data(), unsigned(bytes.size())));
    EXPECT_FALSE(physics->CookMeshToBytes(nullptr, false, false, false, bytes));
}

TEST(PhysicsModuleInterface, ObjectsTheModuleDidNotMakeAreRefusedNotFreed)
{
    PhysicsWorld world;
    PhysicsModuleInterface* physics = GetPhysicsModule();
    PhysicsLogCapture log;
    // A live heap block and a stack word: releasing or freeing either would corrupt memory.
    int onStack = 7;
    void* block = KAVRI_MALLOC(kMemTempAlloc, 64);
    // Two foreign pointers pass through three release functions each, which makes the 6 reports
    // expected below.
    for (void* foreign : {static_cast<void*>(&onStack), block})
    {
        physics->ReleasePhysXObject(foreign);
        physics->ReleaseTriangleMesh(foreign);
        physics->DeletePointer(foreign);
    }
    EXPECT_EQ(6, log.Count("did not make")) << "each refusal is reported";
    EXPECT_EQ(7, onStack);
    // The block is freed here by its real owner. Had the module freed it already, this would be a
    // double free.
    KAVRI_FREE(kMemTempAlloc, block);
    // A mesh is released once; a second release is refused too.
    void* mesh = physics->CookMesh(world.MakeCubeMesh(), true, 14, Matrix4x4f::identity, 0, 0.0f);
    ASSERT_NE(nullptr, mesh);
    // The second call passes a pointer whose object is already gone, so the module has to refuse
    // it by its address without looking inside. That adds one report to the earlier 6.
    physics->ReleaseConvexMesh(mesh);
    physics->ReleaseConvexMesh(mesh);
    EXPECT_EQ(7, log.Count("did not make"));
}

TEST(PhysicsModuleInterface, HeightFieldsComeFromTheTerrainsDescriptionAndAreReleasedOnce)
{
    PhysicsWorld world;
    PhysicsModuleInterface* physics = GetPhysicsModule();
    PhysicsLogCapture log;
    // A terrain's description: 3 x 2 samples {height, 0x80, 0}, row after row.
    PxHeightFieldSample samples[6];
    for (int i = 0; i < 6; ++i)
    {
        // The heights run 0, 1000, up to 5000, all different, so a mix-up of rows and columns
        // shows in the value read back. The largest still fits the signed 16-bit field.
        samples[i].height = PxI16(1000 * i);
        samples[i].materialIndex0 = 0x80;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 2;
    desc.samples.stride = sizeof(PxHeightFieldSample);
    // The description only points at the local array, so the samples must stay alive until
    // CreateHeightField has returned.
    desc.samples.data = samples;
    desc.thickness = -1.0f;
    desc.convexEdgeThreshold = 4.0f;
    void* made = physics->CreateHeightField(&desc);
    ASSERT_NE(nullptr, made);
    PxHeightField* field = static_cast<PxHeightField*>(made);
    EXPECT_EQ(PxConcreteType::eHEIGHTFIELD, field->getConcreteType());
    EXPECT_EQ(3u, field->getNbRows());
    EXPECT_EQ(2u, field->getNbColumns());
    // Row 1, column 1 is sample 1 * 2 + 1 = 3, whose height is 3000.
    EXPECT_FLOAT_EQ(3000.0f, field->getHeight(1, 1));
    physics->ReleasePhysXObject(made);
    // PhysX's own count confirms that the object is really gone and not merely dropped from the
    // module's records. It holds only while no other height field is alive.
    EXPECT_EQ(0u, GetPxPhysics()->getNbHeightFields());
    physics->ReleasePhysXObject(made);
    EXPECT_EQ(1, log.Count("did not make")) << "a second release is refused";
    EXPECT_EQ(nullptr, physics->CreateHeightField(nullptr));
    // A height field needs at least two rows to form a cell. The rest of the description stays as
    // it was, so the row count alone causes the refusal.
    desc.nbRows = 1;
    EXPECT_EQ(nullptr, physics->CreateHeightField(&desc));
}

TEST(PhysicsModuleInterface, CallersKeepTheirDefaultsWithTheModuleAbsent)
{
    ASSERT_EQ(nullptr, GetPhysicsModule()) << "no module outside a physics world";
    // The base interface's answers are the callers' defaults.
    struct Bare final : PhysicsModuleInterface
    {
        // These overrides only make the struct usable. The functions tested below are deliberately
        // left out, so the calls land in the base class.
        void* CookMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
        void ReleaseTriangleMesh(void*) override {}
        void ReleaseConvexMesh(void*) override {}
        void* CreateMeshFromCookedData(bool, const void*, unsigned) override { return nullptr; }
        void SyncTransformsIfAutoSync() override {}
        bool GetAutoSyncTransforms() override { return false; }
        void SetAutoSyncTransforms(bool) override {}
    } bare;
    ExpectVector(bare.GetGravity(), Vector3f(0, -9.81f, 0), "default gravity");
    ExpectVector(bare.GetRigidbodyVelocity(nullptr), Vector3f(0, 0, 0), "default velocity");
    EXPECT_FALSE(bare.GetRigidbodyIsKinematic(nullptr));
    EXPECT_EQ(nullptr, bare.ToManagedCollision(0));
    EXPECT_EQ(nullptr, bare.CreateHeightField(nullptr));
    PhysicsColliderShape shape{};
    EXPECT_FALSE(bare.DescribeColliderShape(nullptr, shape));
}

TEST(PhysicsBindings, TheTableNamesEveryCallOnceInTheEngineNamespace)
{
    int count = 0;
    const PhysicsBindingEntry* table = GetPhysicsBindingTable(count);
    ASSERT_NE(nullptr, table);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = table[i].name;
        EXPECT_EQ(0u, name.find("KavriEngine.")) << name;
        EXPECT_NE(std::string::npos, name.find("::")) << name;
        EXPECT_NE(nullptr, table[i].function) << name;
        // Inserting into the set reports false when the name is already there, which is how a
        // duplicate shows up.
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        // Only the Physics, RaycastHit and ContactPoint calls and the material's obsolete
        // members are static.
        const bool staticClass = name.find("KavriEngine.Physics::") == 0 || name.find("KavriEngine.RaycastHit::") == 0 ||
                                 name.find("KavriEngine.ContactPoint::") == 0;
        // This checks one direction only: calls of these classes must not be marked as instance
        // calls. The next test checks the flag both ways for the whole table.
        if (staticClass)
            EXPECT_FALSE(table[i].instance) << name;
    }
}

TEST(PhysicsBindings, EveryClassHasItsCallsAndInstanceCallsTakeTheirObjectFirst)
{
    int count = 0;
    const PhysicsBindingEntry* table = GetPhysicsBindingTable(count);
    // The numbers add up to 350, the size of the table. Adding or removing a binding means
    // changing its class's number here.
    const std::pair<const char*, int> expected[] = {{"Rigidbody", 70}, {"Physics", 63}, {"ConfigurableJoint", 62}, {"Joint", 24},
        {"CharacterController", 23}, {"CharacterJoint", 20}, {"PhysicMaterial", 15}, {"Collider", 15}, {"HingeJoint", 14}, {"SpringJoint", 10},
        {"MeshCollider", 8}, {"ConstantForce", 8}, {"CapsuleCollider", 8}, {"SphereCollider", 4}, {"BoxCollider", 4}, {"RaycastHit", 1},
        {"ContactPoint", 1}};
    int total = 0;
    for (const auto& entry : expected)
    {
        // The prefix includes the namespace and the closing "::", so "Joint" counts only
        // KavriEngine.Joint:: and not HingeJoint or SpringJoint.
        const std::string prefix = std::string("KavriEngine.") + entry.first + "::";
        int found = 0;
        for (int i = 0; i < count; ++i)
            found += std::string(table[i].name).compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        EXPECT_EQ(entry.second, found) << entry.first;
        total += entry.second;
    }
    // The prefixes do not overlap, so no entry is counted twice, and an equal total means that
    // each entry belongs to a listed class.
    EXPECT_EQ(total, count) << "no call outside these classes";
    // Every call of a component or material class takes its object, except the material's
    // constructor path and its obsolete static members.
    for (int i = 0; i < count; ++i)
    {
        const std::string name = table[i].name;
        const bool staticByDesign = name.find("KavriEngine.Physics::") == 0 || name.find("KavriEngine.RaycastHit::") == 0 ||
                                    name.find("KavriEngine.ContactPoint::") == 0 || name.find("Friction2") != std::string::npos ||
                                    name.find("Internal_CreateDynamicsMaterial") != std::string::npos;
        // The flag must match in both directions: a static call marked as instance fails, and so
        // does an instance call marked as static.
        EXPECT_EQ(!staticByDesign, table[i].instance) << name;
    }
}

TEST(PhysicsBindings, EveryInstanceCallWithANullObjectRaisesAndDoesNothingElse)
{
    // A scene the calls could reach if they touched anything before checking their object.
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 1, 0));
    world.Add<Rigidbody>(object);
    world.AddBox(object, Vector3f(1, 1, 1));
    LogTestCapture log;
    FakeManagedExceptions exceptions;
    int count = 0;
    const PhysicsBindingEntry* table = GetPhysicsBindingTable(count);
    // Every argument after the object points at its own block; a call that wrote through one
    // before its check would change the pattern.
    constexpr size_t kBlock = 256;
    constexpr unsigned char kPattern = 0xA5;
    // There is one block for each of the seven arguments after the object, so a stray write lands
    // in memory that is checked.
    unsigned char blocks[7][kBlock];
    std::memset(blocks, kPattern, sizeof(blocks));
    // One signature covers calls with differing parameters: the object, then seven pointers. What
    // the later arguments mean does not matter as long as a call raises before it uses them.
    typedef void (*AnyCall)(MonoObject*, void*, void*, void*, void*, void*, void*, void*);
    int walked = 0;
    for (int i = 0; i < count; ++i)
    {
        // Static calls have no object to check and might do real work with these arguments, so
        // they are skipped.
        if (!table[i].instance)
            continue;
        ++walked;
        const AnyCall call = reinterpret_cast<AnyCall>(const_cast<void*>(table[i].function));
        // The count is remembered so that exactly one exception per call can be demanded; it also
        // guarantees that back() below refers to this call's exception.
        const size_t before = exceptions.raised.size();
        const bool raised =
            exceptions.Catch([&] { call(nullptr, blocks[0], blocks[1], blocks[2], blocks[3], blocks[4], blocks[5], blocks[6]); });
        ASSERT_TRUE(raised) << table[i].name << " returned with a null object";
        ASSERT_EQ(before + 1, exceptions.raised.size()) << table[i].name;
        EXPECT_EQ("System", exceptions.raised.back().nameSpace) << table[i].name;
        EXPECT_EQ("NullReferenceException", exceptions.raised.back().className) << table[i].name;
        EXPECT_EQ("", exceptions.raised.back().message) << table[i].name;
        for (const auto& block : blocks)
            for (unsigned char byte : block)
                ASSERT_EQ(kPattern, byte) << table[i].name << " wrote through an argument";
        EXPECT_TRUE(log.printed.empty()) << table[i].name << " logged: " << log.AllPrinted();
        // The log is emptied after each call so that a message is blamed only on the entry that
        // wrote it.
        log.printed.clear();
    }
    // Without this, a table in which no entry is marked as an instance call would pass with
    // nothing tested.
    EXPECT_GT(walked, 0);
}

TEST(PhysicsBindings, TextureCoordinatesOfAHitStayInsideTheMesh)
{
    PhysicsWorld world;
    // One triangle with coordinates in set 0 only.
    Mesh* mesh = world.MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2});
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    mesh->SetUV2D(0, uvs, 3);
    GameObject* object = world.MakeObject("Meshed", Vector3f(0, 0, 0));
    MeshCollider* collider = world.Add<MeshCollider>(object);
    collider->SetSharedMesh(mesh->GetInstanceID());
    MeshCollider* empty = world.Add<MeshCollider>(world.MakeObject("Empty", Vector3f(5, 0, 0)));
    struct Case
    {
        const char* name;
        // The type is the general Object, since the function must cope with null and with objects
        // of the wrong kind.
        Object* collider;
        int32_t triangle;
        int32_t channel;
        Vector2f expected;
    };
    // With corners (0, 0), (1, 0) and (0, 1), the valid case gives 0.25 * (1, 0) + 0.5 * (0, 1) =
    // (0.25, 0.5). Triangle 1 is the first index past the end. For 0x7FFFFFFF, three indices per
    // triangle no longer fit in 32 bits, so a range check must not rely on that product.
    const Case cases[] = {
        {"inside", collider, 0, 0, Vector2f(0.25f, 0.5f)},
        {"negative triangle", collider, -1, 0, Vector2f(0, 0)},
        {"past the triangles", collider, 1, 0, Vector2f(0, 0)},
        {"far past the triangles", collider, 0x7FFFFFFF, 0, Vector2f(0, 0)},
        {"missing second set", collider, 0, 1, Vector2f(0, 0)},
        {"collider without mesh", empty, 0, 0, Vector2f(0, 0)},
        {"no collider", nullptr, 0, 0, Vector2f(0, 0)},
        {"not a mesh collider", world.AddBox(world.MakeObject("Box", Vector3f(9, 0, 0)), Vector3f(1, 1, 1)), 0, 0, Vector2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        // Barycentric (u, v) = (0.25, 0.5): (1 - u - v) t0 + u t1 + v t2.
        const Vector2f result = CalculateRaycastTexCoord(c.collider, Vector2f(0.25f, 0.5f), Vector3f(0, 0, 0), c.triangle, c.channel);
        EXPECT_NEAR(result.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(result.y, c.expected.y, 1e-5f) << c.name;
    }
}

TEST(PhysicsBindings, ATerrainColliderGivesTheHitsOffsetTimesItsFactors)
{
    PhysicsWorld world;
    // Stands in for the terrain physics module: the box on "Terrain" is its collider.
    class TerrainStandIn final : public TerrainPhysicsModuleInterface
    {
    public:
        bool GetTerrainColliderTexCoordFactors(Component* collider, Vector2f& factors) override
        {
            // The question is recorded before it is answered, so colliders that are turned down
            // appear in the list too.
            asked.push_back(collider);
            if (collider != terrain)
                return false;
            factors = Vector2f(0.5f, 0.25f);
            return true;
        }
        Component* terrain = nullptr;
        std::vector<Component*> asked;
    } standIn;
    BoxCollider* terrain = world.AddBox(world.MakeObject("Terrain", Vector3f(10, 0, 20)), Vector3f(1, 1, 1));
    BoxCollider* other = world.AddBox(world.MakeObject("Other", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    standIn.terrain = terrain;
    const Vector3f point(14, 3, 28);
    EXPECT_EQ(nullptr, GetTerrainPhysicsModule());
    // This is the same call as the one made after installation, so the change from (0, 0) to (2,
    // 2) comes from the module alone.
    const Vector2f absent = CalculateRaycastTexCoord(terrain, Vector2f(0, 0), point, 0, 0);
    EXPECT_EQ(0.0f, absent.x) << "(0, 0) while no terrain module is there";
    EXPECT_EQ(0.0f, absent.y);
    SetTerrainPhysicsModule(&standIn);
    // Only X and Z of the offset from the object's position count; the point's height of 3 plays
    // no part.
    const Vector2f found = CalculateRaycastTexCoord(terrain, Vector2f(0, 0), point, 0, 0);
    EXPECT_FLOAT_EQ(2.0f, found.x) << "(14 - 10) * 0.5";
    EXPECT_FLOAT_EQ(2.0f, found.y) << "(28 - 20) * 0.25";
    const Vector2f notTerrain = CalculateRaycastTexCoord(other, Vector2f(0, 0), point, 0, 0);
    EXPECT_EQ(0.0f, notTerrain.x);
    EXPECT_EQ(0.0f, notTerrain.y);
    // An object that is no collider never reaches the terrain module.
    const Vector2f notCollider = CalculateRaycastTexCoord(world.MakeCubeMesh(), Vector2f(0, 0), point, 0, 0);
    EXPECT_EQ(0.0f, notCollider.x);
    // The exact list shows that each box was asked about once and in order, and that neither the
    // call before installation nor the one with the mesh got here.
    EXPECT_EQ((std::vector<Component*>{terrain, other}), standIn.asked);
    SetTerrainPhysicsModule(nullptr);
}
