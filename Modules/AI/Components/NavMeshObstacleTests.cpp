// NavMeshObstacle with a stepped clock: carving from the first update, joining the crowd when it
// moves and carving again after resting, rotation and scale thresholds, fitting, the unknown-shape
// message, the stored form with its older layouts, and the velocity message.
#include "Modules/AI/Carving/CarveTypes.h"
#include "Modules/AI/Components/NavComponentsFuzzSupport.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace NavMeshTest;

namespace
{
    // The clock hooks are free functions with no object to refer to, so the time they report lives
    // at namespace scope. Two SteppedClock objects alive at once would share it.
    double s_Now = 0.0;
    double ReadNow() { return s_Now; }
    // Returns at once, so a wait requested through the hook costs the test no real time.
    void NoSleep(double) {}
    bool Human() { return true; }

    // A frame clock the test steps by hand.
    struct SteppedClock
    {
        // The start time is set first because s_Now keeps its value from the test that ran before.
        // The hooks go in before ResetTime so that the manager starts from the stepped clock and
        // not from a real one.
        SteppedClock() : time(kMemDefault)
        {
            s_Now = 10.0;
            SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
            SetManagerByIndex(kManagerTimeManager, &time);
            time.ResetTime(true);
        }
        // The body runs before the member time is destroyed, so the manager slot is emptied while
        // its pointer is still valid. The hooks are cleared as well, so later tests do not read
        // s_Now by accident.
        ~SteppedClock()
        {
            SetManagerByIndex(kManagerTimeManager, nullptr);
            SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
        }
        // Time has to advance before Update, or the manager would see a frame of zero length.
        void Step(double seconds)
        {
            s_Now += seconds;
            time.Update();
        }
        TimeManager time;
    };

    struct ObstacleWorld
    {
        // The body runs once world, objects and clock are built. The transform system is static
        // and shared by successive worlds, so it is initialized only while its index still reads
        // -1.
        ObstacleWorld()
        {
            if (NavMeshObstacle::GetTransformSystem() == -1)
                NavMeshObstacle::InitializeClass();
            world.manager->AddNavMeshData(world.MakeGridData({{0, 0}}));
        }
        // The transform is placed before the obstacle is attached, so the starting position is not
        // a move the obstacle has to react to.
        NavMeshObstacle* Add(const Vector3f& position)
        {
            GameObject* gameObject = objects.MakeGameObject("obstacle");
            gameObject->GetTransform()->SetPosition(position);
            NavMeshObstacle* obstacle = objects.Make<NavMeshObstacle>();
            gameObject->AddComponentInternal(obstacle);
            return obstacle;
        }
        // The obstacles slot after a frame of the given length.
        void Frame(double seconds)
        {
            // The clock goes first so that the obstacle update, and with it the stationary timer,
            // sees the length of this frame.
            clock.Step(seconds);
            world.manager->UpdateObstacleSlot();
        }
        // Members are destroyed in reverse order: the clock, then the scene objects, then the
        // world. Declaring world first keeps its manager alive until the other two are gone.
        NavigationWorld world;
        SceneObjects objects;
        SteppedClock clock;
    };

    // Compares each component with an absolute tolerance. The text in what names the table row,
    // since a failure line alone would not tell which pass of a loop it came from.
    void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

}

TEST(NavMeshObstacleComponent, RestsCarvesMovesJoinsTheCrowdAndRestsAgain)
{
    ObstacleWorld w;
    NavMeshObstacle* obstacle = w.Add(Vector3f(4, 0.5f, 4));
    obstacle->SetCarving(true);
    // Chosen against the 0.2 second frames below: one quiet frame gives 0.2 and is too short, two
    // give 0.4 and pass 0.3.
    obstacle->SetTimeToStationary(0.3f);
    const int32_t start = obstacle->GetCarveVersion();
    w.Frame(0.1);
    EXPECT_EQ(kNavMeshObstacleStationary, obstacle->GetCarveState()) << "carves from its first update";
    // Asks just for a rise over the starting version, because the set-up and the first update may
    // raise it more than once. The later checks read the version right before the step they test
    // and can expect exactly one.
    EXPECT_GT(obstacle->GetCarveVersion(), start);

    // A move past the threshold: moving in the same frame.
    Transform& transform = *obstacle->GetGameObjectPtr()->GetTransform();
    transform.SetPosition(Vector3f(4.5f, 0.5f, 4));
    int32_t version = obstacle->GetCarveVersion();
    w.Frame(0.1);
    EXPECT_EQ(kNavMeshObstacleMoving, obstacle->GetCarveState());
    EXPECT_EQ(version + 1, obstacle->GetCarveVersion());
    // The comparison is folded to 1 or 0, so it asks for some obstacle capacity in the crowd and
    // does not depend on how much the crowd reserves.
    EXPECT_EQ(1, w.world.manager->GetCrowd()->GetObstacleCapacity() > 0 ? 1 : 0);

    // Small moves (within a tenth of the threshold) let the timer run; a larger one restarts it.
    transform.SetPosition(Vector3f(4.505f, 0.5f, 4));
    w.Frame(0.2);
    // The value is 0.2 and not 0.3: the 0.1 second frame that turned the obstacle to moving left
    // the timer at zero, and the 0.005 step since then is small enough to let this frame count.
    EXPECT_NEAR(0.2f, obstacle->GetStationaryTime(), 1e-4f);
    transform.SetPosition(Vector3f(4.53f, 0.5f, 4));
    w.Frame(0.2);
    EXPECT_EQ(0.0f, obstacle->GetStationaryTime()) << "a move past a tenth of the threshold restarts the timer";
    EXPECT_EQ(kNavMeshObstacleMoving, obstacle->GetCarveState());
    // Read while the obstacle still counts as moving. The first of the two frames leaves the timer
    // at 0.2 and the second brings it to 0.4, so the single rise expected below covers both frames
    // and belongs to the return to rest.
    version = obstacle->GetCarveVersion();
    w.Frame(0.2);
    w.Frame(0.2);
    EXPECT_EQ(kNavMeshObstacleStationary, obstacle->GetCarveState()) << "rested longer than the time to stationary";
    EXPECT_EQ(version + 1, obstacle->GetCarveVersion());

    // Without carve-only-stationary it never counts as moving.
    obstacle->SetCarveOnlyStationary(false);
    // This frame lets whatever the switch itself changes settle, so that the rise checked below
    // comes from the move to x = 6 alone. The obstacle then carves again at its new place without
    // passing through the moving state.
    w.Frame(0.1);
    transform.SetPosition(Vector3f(6, 0.5f, 4));
    version = obstacle->GetCarveVersion();
    w.Frame(0.1);
    EXPECT_EQ(kNavMeshObstacleStationary, obstacle->GetCarveState());
    EXPECT_EQ(version + 1, obstacle->GetCarveVersion());
}

// Calls HasMovedMoreThan directly and runs no frames, so the snapshot and the change flags are set
// by hand for each row.
TEST(NavMeshObstacleComponent, RotationAndScaleThresholds)
{
    ObstacleWorld w;
    NavMeshObstacle* obstacle = w.Add(Vector3f(4, 0.5f, 4));
    // Half extents of 0.5 have a squared length of 3 * 0.25 = 0.75, the size used in the worked
    // figure in the table. Other extents would shift the rotation results.
    obstacle->SetExtents(Vector3f(0.5f, 0.5f, 0.5f));
    obstacle->StoreCarveSnapshot();
    Transform& transform = *obstacle->GetGameObjectPtr()->GetTransform();
    struct Case
    {
        const char* name;
        Quaternionf rotation;
        Vector3f scale;
        uint32_t flags;
        float threshold;
        bool moved;
    };
    // A quaternion holds the sine and cosine of half the angle, so 0.05 here is a turn of 0.1
    // radians. With the threshold at 0.2 the same turn gives 0.0225 against 0.04 and does not
    // count.
    const float half = 0.05f;
    const Case cases[] = {
        // 3 * 0.75 * 0.01 = 0.0225 > 0.01.
        {"a unit box turned by 0.1 radians", Quaternionf(0, std::sin(half), 0, std::cos(half)), Vector3f(1, 1, 1), kObstacleChangedRotation, 0.1f, true},
        {"turned less than the threshold allows", Quaternionf(0, std::sin(half), 0, std::cos(half)), Vector3f(1, 1, 1), kObstacleChangedRotation, 0.2f, false},
        {"scaled by 0.3", Quaternionf(0, 0, 0, 1), Vector3f(1.3f, 1, 1), kObstacleChangedScale, 0.1f, true},
        {"scaled a little", Quaternionf(0, 0, 0, 1), Vector3f(1.01f, 1, 1), kObstacleChangedScale, 0.1f, false},
        {"no flags, no test", Quaternionf(0, 1, 0, 0), Vector3f(1, 1, 1), 0, 0.1f, false},
    };
    // Each pass returns the transform to identity before taking the snapshot, so rows do not build
    // on each other. The last row also needs StoreCarveSnapshot to clear the flags raised by the
    // row before, as HasMovedMoreThan is const and cannot. Its half turn about y must then go
    // unnoticed.
    for (const Case& c : cases)
    {
        transform.SetRotation(Quaternionf(0, 0, 0, 1));
        transform.SetLocalScale(Vector3f(1, 1, 1));
        obstacle->StoreCarveSnapshot();
        transform.SetRotation(c.rotation);
        transform.SetLocalScale(c.scale);
        // FlagTransformChanged raises position, rotation and scale together, so c.flags matters
        // here just as zero or non-zero. The position flag adds nothing, because no row moves the
        // object.
        if (c.flags != 0)
            obstacle->FlagTransformChanged();
        EXPECT_EQ(c.moved, obstacle->HasMovedMoreThan(c.threshold)) << c.name;
    }
}

TEST(NavMeshObstacleComponent, FittingShapesAndBounds)
{
    ObstacleWorld w;
    NavMeshObstacle* obstacle = w.Add(Vector3f(0, 0, 0));
    // Choosing a different shape refits the extents and centre, which is why defaults can be
    // checked straight after the call. The capsule's y of 1.0 is half its height, so GetHeight
    // would give 2.
    obstacle->SetShape(kNavMeshObstacleCapsule);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), obstacle->GetExtents()) << "no renderer: the capsule's defaults";
    obstacle->SetShape(kNavMeshObstacleBox);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), obstacle->GetExtents());
    EXPECT_EQ(Vector3f(0, 0, 0), obstacle->GetCenter());
    {
        LogTestCapture capture;
        obstacle->SetShape(7);
        // An assertion that ends the test, because the next line indexes the first captured entry
        // and needs it to exist.
        ASSERT_EQ(std::vector<std::string>{"Unknown NavMeshObstacle shape"}, capture.ListenedTexts());
        EXPECT_EQ(obstacle->GetInstanceID(), capture.listened[0].instanceID);
    }
    // The shape was the box before SetShape(7). It ends as a capsule here, so the unknown value
    // was stored despite the message, and it is CheckConsistency that replaces it.
    obstacle->CheckConsistency();
    EXPECT_EQ(kNavMeshObstacleCapsule, obstacle->GetShape()) << "any stored shape but the box becomes a capsule";

    obstacle->SetHeight(2);
    EXPECT_EQ(2.0f, obstacle->GetHeight());
    // Negative and NaN radii both have to end at the small positive minimum. NaN compares false
    // with every number, so the order of operands in a clamp decides whether it is caught; keep
    // this case when changing the clamp.
    obstacle->SetRadius(-1);
    EXPECT_EQ(1e-5f, obstacle->GetRadius());
    obstacle->SetRadius(std::nanf(""));
    EXPECT_EQ(1e-5f, obstacle->GetRadius());

    // The carve shape: a box turned a quarter about y at (4, 0.5, 4).
    obstacle->SetShape(kNavMeshObstacleBox);
    // Must follow SetShape, since the change of shape refits the extents and would overwrite
    // these.
    obstacle->SetExtents(Vector3f(1, 0.5f, 2));
    Transform& transform = *obstacle->GetGameObjectPtr()->GetTransform();
    transform.SetPosition(Vector3f(4, 0.5f, 4));
    // With the quarter turn the local z extent of 2 lies along world x and the x extent of 1 along
    // world z, so the upper bounds are 4 + 2 = 6 in x and 4 + 1 = 5 in z.
    transform.SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    CarveShape shape;
    obstacle->FillCarveShape(shape);
    EXPECT_EQ(kCarveShapeBox, shape.kind);
    EXPECT_NEAR(2.0f, shape.boundsMax.x - 4.0f, 1e-4f) << "the z extent turned onto x";
    EXPECT_NEAR(1.0f, shape.boundsMax.z - 4.0f, 1e-4f);
}

// A mesh renderer beside the obstacle: both shapes fit the renderer's box in its transform's
// space (so the object's scale does not enter), snapped to thousandths; the capsule's radius is
// the larger horizontal extent.
TEST(NavMeshObstacleComponent, FittingToARealRenderersBounds)
{
    // The test puts in its own registry and keeps the previous one to restore at the end. The
    // inner scope destroys the world and its renderers while this registry is still installed and
    // alive.
    RendererUpdateRegistry registry;
    RendererUpdateRegistry* previousRegistry = GetRendererUpdateRegistry();
    SetRendererUpdateRegistry(&registry);
    SetRendererProvider(&GetRendererQueries());
    MeshFilter::RegisterMessageHandlers(*GetMessageHandlers());
    MeshRenderer::RegisterMessageHandlers(*GetMessageHandlers());
    // Built after both classes have registered, so that the table includes their handlers before
    // the first filter or renderer is made.
    GetMessageHandlers()->BuildMessageHandlerTable();
    {
        ObstacleWorld w;
        struct Case
        {
            const char* name;
            Vector3f boxCenter;
            Vector3f boxExtent;
            Vector3f objectScale;
            int32_t shape;
            Vector3f center;
            Vector3f extents;
        } cases[] = {
            {"a box", Vector3f(0.2f, 0.5f, -0.1f), Vector3f(0.75f, 0.5f, 1.25f), Vector3f(1, 1, 1), kNavMeshObstacleBox, Vector3f(0.2f, 0.5f, -0.1f),
                Vector3f(0.75f, 0.5f, 1.25f)},
            {"a box snapped to thousandths", Vector3f(0.12345f, 0, 0.3336f), Vector3f(0.41849f, 1.00049f, 0.2f), Vector3f(1, 1, 1), kNavMeshObstacleBox,
                Vector3f(0.123f, 0, 0.334f), Vector3f(0.418f, 1.0f, 0.2f)},
            {"a box on a scaled object", Vector3f(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f), Vector3f(2, 3, -1), kNavMeshObstacleBox, Vector3f(0, 0.5f, 0),
                Vector3f(0.5f, 0.5f, 0.5f)},
            {"a capsule wider in z", Vector3f(0, 1, 0), Vector3f(0.3f, 1.0f, 0.6f), Vector3f(1, 1, 1), kNavMeshObstacleCapsule, Vector3f(0, 1, 0),
                Vector3f(0.6f, 1.0f, 0.6f)},
            {"a capsule wider in x", Vector3f(0, 1, 0), Vector3f(0.9f, 2.0f, 0.6f), Vector3f(1, 1, 1), kNavMeshObstacleCapsule, Vector3f(0, 1, 0),
                Vector3f(0.9f, 2.0f, 0.9f)},
        };
        for (const Case& c : cases)
        {
            Mesh* mesh = w.objects.Make<Mesh>();
            mesh->SetLocalAABB(AABB(c.boxCenter, c.boxExtent));
            NavMeshObstacle* obstacle = w.Add(Vector3f(4, 0, 4));
            GameObject* gameObject = obstacle->GetGameObjectPtr();
            gameObject->GetTransform()->SetLocalScale(c.objectScale);
            MeshFilter* filter = w.objects.Make<MeshFilter>();
            MeshRenderer* renderer = w.objects.Make<MeshRenderer>();
            gameObject->AddComponentInternal(filter);
            gameObject->AddComponentInternal(renderer);
            filter->SetSharedMesh(mesh->GetInstanceID());
            // Queued after the mesh is assigned, so that the bounds the fit reads belong to this
            // mesh.
            renderer->QueueBoundsUpdate();
            // The other shape first, so that choosing this one fits it.
            obstacle->SetShape(c.shape == kNavMeshObstacleBox ? kNavMeshObstacleCapsule : kNavMeshObstacleBox);
            obstacle->SetShape(c.shape);
            // Snapping goes to the nearest thousandth: 0.41849 becomes 0.418 and 0.3336 becomes
            // 0.334. For the capsule with extents 0.3 and 0.6, both x and z become 0.6. The
            // object's position of (4, 0, 4) does not enter the centre, which is local.
            ExpectVectorNear(c.center, obstacle->GetCenter(), 1e-6f, c.name);
            ExpectVectorNear(c.extents, obstacle->GetExtents(), 1e-6f, c.name);
            // Fitting again after the renderer got another mesh follows the new box.
            Mesh* other = w.objects.Make<Mesh>();
            // Equal extents on all axes fit a box and a capsule alike, so one expected value
            // serves every row.
            other->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f)));
            filter->SetSharedMesh(other->GetInstanceID());
            renderer->QueueBoundsUpdate();
            // Called directly because the shape stays the same, and choosing the same shape again
            // is not relied on to refit.
            obstacle->FitExtents();
            ExpectVectorNear(Vector3f(0, 0, 0), obstacle->GetCenter(), 1e-6f, std::string(c.name) + ", refitted");
            ExpectVectorNear(Vector3f(0.25f, 0.25f, 0.25f), obstacle->GetExtents(), 1e-6f, std::string(c.name) + ", refitted");
        }
    }
    SetRendererUpdateRegistry(previousRegistry);
}

TEST(NavMeshObstacleComponent, StoredFormAndOlderLayouts)
{
    NavigationWorld world;
    NavMeshObstacle* source = world.Make<NavMeshObstacle>();
    source->SetCarving(true);
    source->SetExtents(Vector3f(1, 2, 3));
    source->SetCenter(Vector3f(0, 1, 0));
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    ASSERT_EQ(16u + 56u - 16u, bytes.size()) << "56 bytes in all";
    // The 1 is kNavMeshObstacleBox, the shape of a new obstacle. It takes four bytes, so the
    // extents start at 20 with y at 24. The carve flag is a single byte at 36, and the centre
    // starts at 40 with y at 44. Reordering or resizing a stored field shifts these offsets and
    // breaks existing data.
    EXPECT_EQ(1, ReadAt<int32_t>(bytes, 16));
    EXPECT_EQ(2.0f, ReadAt<float>(bytes, 24));
    EXPECT_EQ(1, bytes[36]);
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 44));
    NavMeshObstacle* read = world.Make<NavMeshObstacle>();
    EXPECT_EQ(56u, ReadWithStreamTransfer(*read, bytes));
    EXPECT_TRUE(read->GetCarving());
    EXPECT_EQ(Vector3f(1, 2, 3), read->GetExtents());

    for (bool withSize : {true, false})
    {
        // Version 1 stored a capsule by radius and height; a record without them keeps the values.
        NavComponentsFuzz::ObstacleOld old;
        old.version = 1;
        old.withRadiusAndHeight = withSize;
        TypeTree tree(kMemTypeTree);
        const std::vector<uint8_t> oldBytes = WriteStoredLayout(old, "NavMeshObstacle", tree);
        NavMeshObstacle* upgraded = world.Make<NavMeshObstacle>();
        // A value that is neither the default nor the stored size, so the checks can tell whether
        // the read replaced the extents or left them alone.
        upgraded->SetExtents(Vector3f(7, 7, 7));
        ReadWithTypeTree(*upgraded, tree, oldBytes);
        if (withSize)
        {
            EXPECT_EQ(kNavMeshObstacleCapsule, upgraded->GetShape());
            // The radius fills both x and z, and y holds half the height, so these extents stand
            // for a radius of 0.3 and a height of 2.
            EXPECT_EQ(Vector3f(0.3f, 1.0f, 0.3f), upgraded->GetExtents());
            EXPECT_EQ(1.0f, upgraded->GetCenter().y);
            // A new obstacle has this on, as the first test relies on, so the upgrade itself has
            // to turn it off for old records.
            EXPECT_FALSE(upgraded->GetCarveOnlyStationary());
        }
        else
        {
            EXPECT_EQ(Vector3f(7, 7, 7), upgraded->GetExtents()) << "no radius or height stored: the current values stay";
            EXPECT_EQ(kNavMeshObstacleBox, upgraded->GetShape());
        }
    }
}

TEST(NavMeshObstacleComponent, TheVelocityMessageSetsTheCrowdVelocity)
{
    ObstacleWorld w;
    NavMeshObstacle* obstacle = w.Add(Vector3f(4, 0.5f, 4));
    const MessageIdentifierList* list = GetMessageIdentifierList();
    const MessageIdentifier* message = nullptr;
    // The identifier is looked up by name among the linked messages, so this test builds without
    // the module that defines it and is skipped when the name is not found.
    for (const MessageIdentifier* identifier : *list)
        if (std::strcmp(identifier->messageName, "OnDidVelocityChange") == 0)
            message = identifier;
    if (message == nullptr)
        GTEST_SKIP() << "the physics module's message is not linked into this program";
    NavMeshObstacle::RegisterMessageHandlers(*GetMessageHandlers());
    GetMessageHandlers()->BuildMessageHandlerTable();
    // A non-zero mask shows that the rebuilt table holds a handler for this type; it has to be
    // built before the message is sent.
    EXPECT_NE(0u, obstacle->GetSupportedMessages());
    Vector3f velocity(1, 0, 2);
    // The payload is the address of the vector carried as an integer, so velocity has to stay
    // alive until SendMessage returns. The handler takes the value unchanged, which allows an
    // exact comparison.
    MessageData data = {nullptr, reinterpret_cast<intptr_t>(&velocity), 0};
    obstacle->GetGameObjectPtr()->SendMessage(*message, &data);
    EXPECT_EQ(velocity, obstacle->GetVelocity());
}
