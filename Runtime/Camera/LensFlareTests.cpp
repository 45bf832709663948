// Lens flares: the image layouts, registration and handle reuse, the fade of one visibility step,
// the quad geometry against the camera's own projection, and the stored forms.
#include "Runtime/Camera/LensFlare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // Works out each expected rectangle by hand, with a half texel taken off the inner edges so
    // that filtering stays within one image. Layout 5 is a 4×4 grid, so image 15 is column 3, row
    // 3 and spans 0.75 to 1 on both axes before the inset. Layout 4 is a 3×3 grid, where image 5
    // is column 2, row 1. Images 0 to 2 of layout 1 are the exception: their left and top edges
    // carry no inset.
    TEST(FlareLayout, ImageRectanglesFollowTheLayoutTable)
    {
        // Two different half texel sizes, as for a 256×128 texture, so that a mix-up of the two
        // axes changes the result.
        const float hx = 1.0f / 512.0f, hy = 1.0f / 256.0f;
        struct Row
        {
            int32_t layout;
            uint32_t image;
            FlareImageRect expected;
        } kRows[] = {
            {0, 0, {hx, hy, 1 - hx, 0.5f - hy}},
            {0, 1, {hx, 0.5f + hy, 0.5f - hx, 0.75f - hy}},
            {0, 4, {0.5f + hx, 0.75f + hy, 1 - hx, 1 - hy}},
            {1, 0, {0, 0, 1 - hx, 0.5f - hy}},
            {1, 1, {0, 0.5f, 0.5f - hx, 0.75f - hy}},
            {1, 2, {0, 0.75f, 0.5f - hx, 1 - hy}},
            {1, 3, {0.5f + hx, 0.5f + hy, 0.75f - hx, 0.625f - hy}},
            {1, 10, {0.75f + hx, 0.875f + hy, 1 - hx, 1 - hy}},
            {2, 0, {hx, hy, 1 - hx, 1 - hy}},
            {3, 2, {hx, 0.5f + hy, 0.5f - hx, 1 - hy}},
            {4, 5, {2.0f / 3 + hx, 1.0f / 3 + hy, 1 - hx, 2.0f / 3 - hy}},
            {5, 15, {0.75f + hx, 0.75f + hy, 1 - hx, 1 - hy}},
            // Past a layout's images: a rectangle outside the texture, not a refusal.
            {3, 4, {hx, 1 + hy, 0.5f - hx, 1.5f - hy}},
        };
        for (const Row& row : kRows)
        {
            const FlareImageRect r = GetFlareImageRect(row.layout, row.image, hx, hy);
            const std::string what = "layout " + std::to_string(row.layout) + " image " + std::to_string(row.image);
            EXPECT_FLOAT_EQ(row.expected.uMin, r.uMin) << what;
            EXPECT_FLOAT_EQ(row.expected.vMin, r.vMin) << what;
            EXPECT_FLOAT_EQ(row.expected.uMax, r.uMax) << what;
            EXPECT_FLOAT_EQ(row.expected.vMax, r.vMax) << what;
        }
    }

    // Each row is one step. From 0.9, a step of 3 × 0.1 = 0.3 would reach 1.2 and has to stop at
    // the target 1. Fading out takes 0.5 × 3 × 0.1 = 0.15, so 1 becomes 0.85, while 0.1 would pass
    // below the target and stops at 0. A fade already at its target must not move.
    TEST(FlareFade, FadesInAtTheSpeedAndOutAtHalfOfIt)
    {
        struct Row
        {
            float fade, target, speed, dt, expected;
        } kRows[] = {
            {0.0f, 1.0f, 3.0f, 0.1f, 0.3f},
            {0.9f, 1.0f, 3.0f, 0.1f, 1.0f},
            {1.0f, 0.0f, 3.0f, 0.1f, 0.85f},
            {0.1f, 0.0f, 3.0f, 0.1f, 0.0f},
            {0.5f, 0.5f, 3.0f, 0.1f, 0.5f},
        };
        for (const Row& row : kRows)
            EXPECT_FLOAT_EQ(row.expected, StepFlareFade(row.fade, row.target, row.speed, row.dt)) << row.fade << " -> " << row.target;
    }

    // Gives each test a camera registered with the global flare manager, a fixed time step and a
    // job queue for the visibility rays. Since the manager outlives the test, whatever a test
    // registers there has to be taken out again in TearDown.
    class LensFlareTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CreateJobQueue("Flare Jobs", "Flare Worker", 2);
            // A square 64×64 screen makes the horizontal and vertical fields of view equal, and
            // turns a projected coordinate p into the pixel (p + 1) × 32, which the quad test
            // relies on.
            SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
            // With a frame time of 0.1 s and the fade speed of 3 that the sources have after
            // Reset, one step fades in by 0.3 and out by 0.15. The expected fades in the tests
            // below come from these two numbers.
            SetFlareDeltaTimeFunction([] { return 0.1f; });
            GameObject* gameObject = m_Objects.MakeGameObject("Camera");
            m_Camera = m_Objects.Make<Camera>();
            gameObject->AddComponentInternal(m_Camera);
            m_Camera->Reset();
            // Set after Reset, which would otherwise put the default back. The visibility test
            // places a source at depth 150 to be beyond this plane, and the batch test keeps its
            // sources well in front of it.
            m_Camera->SetFarClipPlane(100.0f);
            // Registers the camera directly, without a FlareLayer component. This creates the fade
            // vector that FadeOf reads.
            GetFlareManager().AddCamera(m_Camera);
            // UpdateVisibility takes no camera argument, so the camera the tests look through is
            // made current before any of them calls it.
            GetCameraRegistry().SetCurrentCamera(m_Camera);
        }
        void TearDown() override
        {
            // Runs while m_Objects still owns the components, because the fixture's members are
            // destroyed only after TearDown. A source that a test has already removed has handle
            // -1 and is skipped.
            for (LensFlare* lens : m_Lenses)
                if (lens->GetHandle() != -1)
                    lens->RemoveFromManager();
            GetFlareManager().RemoveCamera(m_Camera);
            GetCameraRegistry().SetCurrentCamera(nullptr);
            SetFlareDeltaTimeFunction(nullptr);
            SetCameraScreenSizeQuery(nullptr);
            DestroyJobQueue();
        }
        // Creates a source that is registered with the manager when this returns, and remembers it
        // for TearDown. The order matters: Reset comes first because it clears m_Directional, and
        // the flag is set before registration because no setter pushes it to the entry later.
        LensFlare* MakeSource(const Vector3f& position, bool directional = false)
        {
            GameObject* gameObject = m_Objects.MakeGameObject("Source");
            gameObject->GetTransform()->SetPosition(position);
            LensFlare* lens = m_Objects.Make<LensFlare>();
            lens->Reset();
            lens->m_Directional = directional;
            gameObject->AddComponentInternal(lens);
            // Attaching the component may already have registered it. The handle tells, and a
            // second AddToManager is avoided so that one source does not ask for two slots.
            if (lens->GetHandle() == -1)
                lens->AddToManager();
            m_Lenses.push_back(lens);
            return lens;
        }
        // A camera's fade vector is indexed by the source's handle, just as the entry table is.
        // Valid only while the camera is registered and the source has a handle, since neither a
        // null vector nor -1 is checked here.
        float FadeOf(const LensFlare* lens) { return (*GetFlareManager().GetCameraFades(m_Camera))[size_t(lens->GetHandle())]; }

        SceneObjects m_Objects;
        Camera* m_Camera = nullptr;
        // Does not own the sources; m_Objects does.
        std::vector<LensFlare*> m_Lenses;
    };

    // Places one source per case and runs a single step over all of them. With a 60 degree field
    // of view, half the view's width at depth 10 is 10 × tan 30° = 5.774, so the source at x =
    // -5.779 misses the left edge by about 0.006. The directional source sits at the camera's own
    // position and is still expected to fade in, as its position does not count.
    TEST_F(LensFlareTest, OneVisibilityStepFadesOnScreenSourcesInAndLeavesOthersAtZero)
    {
        struct Row
        {
            const char* what;
            Vector3f position;
            bool directional;
            float expected;
        } kRows[] = {
            {"in view", Vector3f(1, 1, 10), false, 0.3f},
            {"behind the far plane", Vector3f(0, 0, 150), false, 0.0f},
            {"behind the camera", Vector3f(0, 0, -10), false, 0.0f},
            {"just past the left edge", Vector3f(-10.01f * std::tan(3.14159265f / 6), 0, 10), false, 0.0f},
            {"directional along the view", Vector3f(0, 0, 0), true, 0.3f},
        };
        std::vector<LensFlare*> lenses;
        for (const Row& row : kRows)
            lenses.push_back(MakeSource(row.position, row.directional));
        GetFlareManager().UpdateVisibility();
        for (size_t i = 0; i < lenses.size(); ++i)
            EXPECT_NEAR(kRows[i].expected, FadeOf(lenses[i]), 1e-5f) << kRows[i].what;

        // Out of view again: fading out runs at half the rate.
        lenses[0]->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, -10));
        // The entry holds the source's Transform pointer, so the move is seen without telling the
        // manager. The fade goes from 0.3 to 0.3 - 0.15 = 0.15.
        GetFlareManager().UpdateVisibility();
        EXPECT_NEAR(0.15f, FadeOf(lenses[0]), 1e-5f);
    }

    // Physics modules that hide rays shorter than their reach and note what the visibility step
    // asks of them; rays come from the job workers.
    struct PhysicsQueryLog
    {
        // Guards calls and also the rays vectors of both fakes, since Cast locks this same mutex.
        std::mutex mutex;
        std::vector<std::string> calls;
        void Add(const std::string& call)
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
        }
    };
    struct RecordedRay
    {
        Ray ray;
        float length;
        unsigned layerMask;
        // The module's setting at the moment of the cast, kept with the ray because it has been
        // restored by the time the test looks.
        bool autoSyncDuringQuery;
    };
    // A module's automatic synchronisation setting and its rays, noted under one prefix.
    struct FakeQueries
    {
        FakeQueries(PhysicsQueryLog& log, const char* name, bool autoSyncAtStart) : log(log), name(name), autoSync(autoSyncAtStart) {}
        // Notes whether the request would have synchronised anything, so the log shows the setting
        // that was in force at the time of the call as well as the call itself.
        void Sync() { log.Add(name + (autoSync ? " sync" : " no sync")); }
        void SetAutoSync(bool enabled)
        {
            log.Add(name + (enabled ? " auto on" : " auto off"));
            autoSync = enabled;
        }
        // Called from several workers at once, hence the lock around rays. It must not call
        // log.Add while holding it, because Add takes the same non-recursive mutex. A ray counts
        // as blocked when it is shorter than reach: with a reach of 15, a ray of length 10 hits
        // and one of 20 misses.
        bool Cast(const Ray& ray, float length, unsigned layerMask)
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            rays.push_back(RecordedRay{ray, length, layerMask, autoSync});
            return length < reach;
        }
        PhysicsQueryLog& log;
        std::string name;
        // Atomic because the workers read it in Cast while another thread may be the one that sets
        // it.
        std::atomic<bool> autoSync;
        // At the default of 0 no ray is blocked, as no length is below it.
        float reach = 0.0f;
        std::vector<RecordedRay> rays;
    };
    // Implements the module and the raycast interface in one object, so that setting changes and
    // rays end up in the same FakeQueries. It therefore has to be installed through both
    // SetPhysicsModule and SetPhysicsRaycastModule. Automatic synchronisation starts on here and
    // off in the 2D fake, so that restoring one fixed value to both would be noticed.
    class FakePhysics : public PhysicsModuleInterface, public IRaycast
    {
    public:
        explicit FakePhysics(PhysicsQueryLog& log) : queries(log, "3D", true) {}
        void* CookMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
        void* CreateMeshFromCookedData(bool, const void*, unsigned) override { return nullptr; }
        void ReleaseTriangleMesh(void*) override {}
        void ReleaseConvexMesh(void*) override {}
        void SyncTransformsIfAutoSync() override { queries.Sync(); }
        bool GetAutoSyncTransforms() override { return queries.autoSync; }
        void SetAutoSyncTransforms(bool enabled) override { queries.SetAutoSync(enabled); }
        void CollideParticles(const float[4], const void*, int, int, const CollisionQuerySettings&, dynamic_array<ParticleCollision, 0>&,
            dynamic_array<CollisionForce, 0>&) override
        {
        }
        void ApplyCollisionForces(const dynamic_array<CollisionForce, 0>&) override {}
        void TestParticlesAgainstColliders(void*, int, Collider* const*, int) override {}
        int RaycastAll(const Ray&, float, unsigned, int, dynamic_array<RaycastHit, 0>&) override { return 0; }
        bool RaycastContactPoint(const Ray&, float, unsigned, int, RaycastContact&) override { return false; }
        GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
        bool Raycast(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastHit* hit) override
        {
            EXPECT_EQ(0, queryTriggerInteraction);
            // The visibility step needs only a yes or no, so it passes no hit record to fill in.
            EXPECT_EQ(nullptr, hit);
            return queries.Cast(ray, length, layerMask);
        }
        FakeQueries queries;
    };
    class FakePhysics2D : public Physics2DModuleInterface
    {
    public:
        explicit FakePhysics2D(PhysicsQueryLog& log) : queries(log, "2D", false) {}
        void SimulateFixedStep() override {}
        void Interpolate() override {}
        MonoObject* CreateManagedCollision2D(const void*) override { return nullptr; }
        GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
        void CollideParticles(void*) override {}
        void TestParticlesInColliders(void*) override {}
        void ApplyForces(const Physics2DForceRecord*, int) override {}
        Vector2f GetRigidbodyVelocity(Component*) override { return Vector2f(0.0f, 0.0f); }
        bool IsRigidbodyKinematic(Component*) override { return false; }
        void Unused() override {}
        void AutoSyncTransforms() override { queries.Sync(); }
        bool GetAutoSyncTransforms() override { return queries.autoSync; }
        void SetAutoSyncTransforms(bool enabled) override { queries.SetAutoSync(enabled); }
        bool GetRayIntersection(const Ray& ray, float length, int layerMask, RaycastHit2D* hit) override
        {
            EXPECT_EQ(nullptr, hit);
            // The 2D interface takes the mask as a signed int; converting it back lets both fakes'
            // rays be compared with the same unsigned mask.
            return queries.Cast(ray, length, unsigned(layerMask));
        }
        FakeQueries queries;
    };

    // The 3D query answers first and the 2D one only when it missed; both modules synchronise
    // once before the jobs and have automatic synchronisation off while the rays are cast, then
    // get their own settings back.
    TEST_F(LensFlareTest, PhysicsModulesHideSourcesAndStopSynchronisingDuringTheRays)
    {
        PhysicsQueryLog log;
        FakePhysics physics(log);
        FakePhysics2D physics2D(log);
        // With these reaches the source at 10 is blocked in 3D, the one at 20 passes 3D but is
        // blocked in 2D, and the one at 30 and the directional one pass both.
        physics.queries.reach = 15.0f;
        physics2D.queries.reach = 25.0f;
        SetPhysicsModule(&physics);
        SetPhysicsRaycastModule(&physics);
        SetPhysics2DModule(&physics2D);
        LensFlare* near = MakeSource(Vector3f(0, 0, 10));
        LensFlare* middle = MakeSource(Vector3f(0, 0, 20));
        LensFlare* far = MakeSource(Vector3f(0, 0, 30));
        LensFlare* sun = MakeSource(Vector3f(0, 0, 0), true);
        GetFlareManager().UpdateVisibility();
        // The fakes live on this test's stack, so they are uninstalled before the checks: a
        // failing ASSERT returns at once and would otherwise leave the global pointers dangling.
        SetPhysics2DModule(nullptr);
        SetPhysicsRaycastModule(nullptr);
        SetPhysicsModule(nullptr);

        EXPECT_EQ(0.0f, FadeOf(near)) << "hidden by a 3D collider";
        EXPECT_EQ(0.0f, FadeOf(middle)) << "hidden by a 2D collider";
        EXPECT_NEAR(0.3f, FadeOf(far), 1e-5f);
        EXPECT_NEAR(0.3f, FadeOf(sun), 1e-5f);
        // The whole sequence is compared, order included. 2D is switched off although it was off
        // already, and the last two entries are each module's own starting value: on for 3D, off
        // for 2D.
        EXPECT_EQ((std::vector<std::string>{"3D sync", "2D no sync", "3D auto off", "2D auto off", "3D auto on", "2D auto off"}), log.calls);
        EXPECT_TRUE(physics.queries.autoSync);
        EXPECT_FALSE(physics2D.queries.autoSync);

        const std::vector<RecordedRay>& rays = physics.queries.rays;
        // Each of the four sources casts a 3D ray. Only three go on to 2D, because the nearest was
        // already blocked.
        ASSERT_EQ(4u, rays.size());
        ASSERT_EQ(3u, physics2D.queries.rays.size());
        // The complement of the ignored layers a source has after Reset: 6 is bits 1 and 2, so the
        // rays test every layer except those two.
        const unsigned mask = ~6u;
        for (const RecordedRay& ray : rays)
        {
            EXPECT_FALSE(ray.autoSyncDuringQuery);
            EXPECT_EQ(mask, ray.layerMask);
            EXPECT_EQ(Vector3f(0, 0, 0), ray.ray.m_Origin);
        }
        for (const RecordedRay& ray : physics2D.queries.rays)
        {
            EXPECT_FALSE(ray.autoSyncDuringQuery);
            EXPECT_EQ(mask, ray.layerMask);
        }
        std::vector<float> lengths;
        for (const RecordedRay& ray : rays)
            lengths.push_back(ray.length);
        // The jobs may record their rays in any order, so the lengths are sorted before comparing.
        // A positioned source's ray is as long as its distance from the camera; the directional
        // one has no distance and uses 10000.
        std::sort(lengths.begin(), lengths.end());
        EXPECT_EQ((std::vector<float>{10.0f, 20.0f, 30.0f, 10000.0f}), lengths);
        // The sun shines along its forward axis: the ray goes against it.
        for (const RecordedRay& ray : rays)
            if (ray.length == 10000.0f)
                EXPECT_EQ(Vector3f(0, 0, -1), ray.ray.m_Direction);
            else
                EXPECT_EQ(Vector3f(0, 0, 1), ray.ray.m_Direction);
    }

    // Makes 3 × 10 + 3 = 33 sources, so the last batch is only partly filled. They lie at depths
    // 10 to 42 close to the view axis, so all are in view. After two steps each must stand at 0.3
    // + 0.3 = 0.6: a source missed in one step would show 0.3, and one faded twice in a step at
    // least 0.9.
    TEST_F(LensFlareTest, SourcesBeyondOneBatchAreEachFadedOnce)
    {
        std::vector<LensFlare*> lenses;
        for (int i = 0; i < 3 * kFlareVisibilityBatchSize + 3; ++i)
            lenses.push_back(MakeSource(Vector3f(0.1f * float(i % 7) - 0.3f, 0.05f * float(i % 5), 10.0f + float(i))));
        GetFlareManager().UpdateVisibility();
        GetFlareManager().UpdateVisibility();
        for (size_t i = 0; i < lenses.size(); ++i)
            EXPECT_NEAR(0.6f, FadeOf(lenses[i]), 1e-5f) << i;
    }

    TEST_F(LensFlareTest, RemovedHandlesAreReusedAndStartAtZeroFade)
    {
        LensFlare* first = MakeSource(Vector3f(0, 0, 10));
        LensFlare* second = MakeSource(Vector3f(0, 0, 10));
        GetFlareManager().UpdateVisibility();
        const int32_t freed = first->GetHandle();
        EXPECT_GT(FadeOf(first), 0.0f);
        first->RemoveFromManager();
        EXPECT_EQ(-1, first->GetHandle());
        // Takes over the slot just freed, whose fade was above zero. The fade must be cleared on
        // reuse, or the new source would appear partly faded in.
        LensFlare* third = MakeSource(Vector3f(0, 0, 10));
        EXPECT_EQ(freed, third->GetHandle());
        EXPECT_EQ(0.0f, FadeOf(third));
        EXPECT_NE(second->GetHandle(), third->GetHandle());

        // A camera without a fade vector (no flare layer) keeps none and updates nothing.
        GetFlareManager().RemoveCamera(m_Camera);
        EXPECT_EQ(nullptr, GetFlareManager().GetCameraFades(m_Camera));
        // With no fade vector for the camera this has nothing to write to and must simply return.
        // FadeOf cannot be used until the camera is added again, because it dereferences the
        // vector.
        GetFlareManager().UpdateVisibility();
        GetFlareManager().AddCamera(m_Camera);
        // Adding the camera again starts a new vector with zeros for the sources that already
        // exist, so the fade this source had gained before is gone.
        EXPECT_EQ(0.0f, FadeOf(second));
    }

    TEST_F(LensFlareTest, SettersPushTheirValuesToTheEntry)
    {
        LensFlare* lens = MakeSource(Vector3f(0, 0, 10));
        lens->SetBrightness(2.5f);
        lens->SetFadeSpeed(7.0f);
        lens->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        // A reference into the manager's array, so no flare may be added while it is in use:
        // growing the array can move the entries.
        const FlareEntry& entry = GetFlareManager().GetEntry(lens->GetHandle());
        EXPECT_EQ(2.5f, entry.brightness);
        EXPECT_EQ(7.0f, entry.fadeSpeed);
        EXPECT_EQ(0.5f, entry.color.g);
        EXPECT_EQ(6u, entry.ignoreLayers);
        // The layer mask has one bit, that of the source's game object: layer 0 gives 1 << 0 = 1.
        EXPECT_EQ(1u, entry.layerMask);
        EXPECT_EQ(lens->GetGameObjectPtr()->GetTransform(), entry.transform);
        EXPECT_EQ(0, entry.flareId);
    }

    TEST_F(LensFlareTest, FlareLayerKeepsTheCameraFadesAndLightsUpdateTheirEntries)
    {
        GameObject* gameObject = m_Objects.MakeGameObject("Layered");
        Camera* camera = m_Objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        // Made before the layer is added, so the new camera's vector has to be sized for entries
        // that already exist and not only for later ones.
        LensFlare* lens = MakeSource(Vector3f(0, 0, 10));
        FlareLayer* layer = m_Objects.Make<FlareLayer>();
        gameObject->AddComponentInternal(layer);
        layer->AddToManager();
        ASSERT_NE(nullptr, GetFlareManager().GetCameraFades(camera));
        EXPECT_EQ(GetFlareManager().GetEntryCount(), GetFlareManager().GetCameraFades(camera)->size());
        layer->RemoveFromManager();
        EXPECT_EQ(nullptr, GetFlareManager().GetCameraFades(camera));
        // The camera is already gone from the manager; removing it a second time must do nothing.
        layer->RemoveFromManager();

        // The lights' path: every field written, the slot in use; handles outside the table are ignored.
        Transform* transform = gameObject->GetTransform();
        const int32_t handle = lens->GetHandle();
        // Overwrites the source's entry through the manager alone, without the component. Values
        // differ from those the source registered with, so a field left unwritten shows up below;
        // the layer mask 1 << 3 reads back as 8.
        GetFlareManager().UpdateFlare(handle, nullptr, transform, 1, 4.0f, ColorRGBAf(1, 0, 0, 1), 9.0f, 1u << 3, 0x10u);
        const FlareEntry& entry = GetFlareManager().GetEntry(handle);
        EXPECT_EQ(transform, entry.transform);
        EXPECT_EQ(1, entry.directional);
        EXPECT_EQ(4.0f, entry.brightness);
        EXPECT_EQ(9.0f, entry.fadeSpeed);
        EXPECT_EQ(8u, entry.layerMask);
        EXPECT_EQ(0x10u, entry.ignoreLayers);
        EXPECT_EQ(1, entry.inUse);
        // The entry count is the first handle past the end, and -5 lies below the table. Nothing
        // is compared afterwards: these calls pass by returning without touching an entry.
        GetFlareManager().UpdateFlare(int32_t(GetFlareManager().GetEntryCount()), nullptr, transform, 0, 0, ColorRGBAf(0, 0, 0, 0), 0, 0, 0);
        GetFlareManager().DeleteFlare(-5);
    }

    // FlareDrawRecord::Elements() reads from the address just past the record, so the elements
    // must follow it without a gap. They do here, since the record's size is a multiple of the
    // alignment FlareElement needs. Adding a member between the two would break this.
    struct RecordWithElements
    {
        FlareDrawRecord record;
        FlareElement elements[2];
    };

    TEST_F(LensFlareTest, QuadsSurroundTheSourceWhereTheCameraProjectsIt)
    {
        const Vector3f source(2, 1, 10);
        // Zeroing everything leaves stereo, fog and linear colour off and both half texels at 0.
        // With layout 2, one image over the whole texture, the corner coordinates are then exactly
        // 0 and 1.
        RecordWithElements data = {};
        FlareDrawRecord& record = data.record;
        record.worldToCamera = m_Camera->GetWorldToCameraMatrix();
        record.cameraToWorld = m_Camera->GetCameraToWorldMatrix();
        record.intensity = 1.0f;
        record.color = ColorRGBAf(1, 0.5f, 0.25f, 1);
        record.textureLayout = 2;
        record.position = source;
        record.elementCount = 2;
        record.directionalDepth = 2.0f * m_Camera->GetNearClipPlane();
        // Position 0 puts an element on the source itself and position 1 on the centre of the
        // view. Neither element rotates or zooms, so the quads stay upright and their size follows
        // the plain formula checked below.
        data.elements[0] = FlareElement{0, 0.0f, 4.0f, ColorRGBAf(1, 1, 1, 1), 1, 0, 0, 1};
        data.elements[1] = FlareElement{0, 1.0f, 4.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 0, 0, 0, 0};
        FlareVertex vertices[8];
        BuildFlareVertices(record, vertices);

        // The first quad is centred on the source: drawn with the camera's projection it lands on
        // the source's own screen position.
        Vector3f centre(0, 0, 0);
        // The average of the four corners is the quad's centre, whatever order the corners are
        // written in.
        for (int i = 0; i < 4; ++i)
            centre = centre + vertices[i].position * 0.25f;
        const Matrix4x4f& projection = m_Camera->GetProjectionMatrix();
        // The vertices are already in camera space, so only the projection is applied. The matrix
        // is stored by columns: elements 3, 7, 11 and 15 form the bottom row, which gives the w to
        // divide by.
        const float cw = projection[3] * centre.x + projection[7] * centre.y + projection[11] * centre.z + projection[15];
        const float sx = (projection[0] * centre.x + projection[4] * centre.y + projection[8] * centre.z + projection[12]) / cw;
        const float sy = (projection[1] * centre.x + projection[5] * centre.y + projection[9] * centre.z + projection[13]) / cw;
        const Vector3f screen = m_Camera->WorldToScreenPoint(source);
        EXPECT_NEAR(screen.x, (sx + 1.0f) * 32.0f, 1e-3f);
        EXPECT_NEAR(screen.y, (sy + 1.0f) * 32.0f, 1e-3f);
        // Half size: depth × size × 0.01 without zoom; the corners' texture coordinates flip v.
        const float s = std::fabs(vertices[0].position.z) * 4.0f * 0.01f;
        EXPECT_NEAR(s, std::fabs(vertices[2].position.x - centre.x), 1e-4f);
        EXPECT_FLOAT_EQ(1.0f - 0.0f, vertices[0].uv.y);
        EXPECT_FLOAT_EQ(1.0f, vertices[0].uv.x);
        EXPECT_FLOAT_EQ(0.0f, vertices[2].uv.y);
        // Light colour × element colour × gamma intensity (1 stays 1).
        EXPECT_EQ(255, vertices[0].color[0]);
        // 0.5 × 255 = 127.5 is stored as 128, and for blue 0.25 × 255 = 63.75 as 64, so colours
        // are rounded and not cut off.
        EXPECT_EQ(128, vertices[0].color[1]);
        EXPECT_EQ(64, vertices[0].color[2]);
        // The second element sits at the view's centre line, at the source's depth.
        EXPECT_NEAR(0.0f, (vertices[4].position.x + vertices[6].position.x) * 0.5f, 1e-5f);
        EXPECT_NEAR(centre.z, vertices[4].position.z, 1e-5f);
        EXPECT_EQ(128, vertices[4].color[0]);
    }

    TEST_F(LensFlareTest, StereoQuadsAreWorldBillboardsAroundTheElementCentre)
    {
        RecordWithElements data = {};
        FlareDrawRecord& record = data.record;
        record.worldToCamera = m_Camera->GetWorldToCameraMatrix();
        record.cameraToWorld = m_Camera->GetCameraToWorldMatrix();
        record.intensity = 1.0f;
        record.color = ColorRGBAf(1, 1, 1, 1);
        record.textureLayout = 2;
        record.position = Vector3f(1, 2, 10);
        record.elementCount = 1;
        // In stereo the vertices come out in world space instead of camera space, so the centre is
        // compared with the source's world position directly, with no projection.
        record.stereo = 1;
        record.cameraUp = Vector3f(0, 1, 0);
        data.elements[0] = FlareElement{0, 0.0f, 3.0f, ColorRGBAf(1, 1, 1, 1), 1, 0, 0, 0};
        FlareVertex vertices[4];
        BuildFlareVertices(record, vertices);
        Vector3f centre(0, 0, 0);
        for (const FlareVertex& vertex : vertices)
            centre = centre + vertex.position * 0.25f;
        EXPECT_NEAR(1.0f, centre.x, 1e-4f);
        EXPECT_NEAR(2.0f, centre.y, 1e-4f);
        EXPECT_NEAR(10.0f, centre.z, 1e-4f);
        // The billboard faces the camera: every corner lies in the plane through the centre
        // perpendicular to the line of sight.
        const Vector3f sight = centre - m_Camera->GetPosition();
        for (const FlareVertex& vertex : vertices)
            EXPECT_NEAR(0.0f, Dot(vertex.position - centre, sight), 1e-3f);
        // Without this, a quad collapsed to a single point would pass all the checks above.
        EXPECT_GT(Magnitude(vertices[0].position - vertices[2].position), 0.1f);
    }

    TEST(LensFlareStoredForm, FlareAndSourceRoundTripAndTruncatedDataIsRefused)
    {
        SceneObjects objects;
        Flare* flare = objects.Make<Flare>();
        flare->Reset();
        flare->m_TextureLayout = 3;
        flare->m_UseFog = false;
        // Reset has already given the flare one element, so this becomes the second and is read
        // back at index 1.
        flare->m_Elements.push_back(FlareElement{2, 0.5f, 1.5f, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), 0, 1, 0, 1});
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*flare);
        Flare* loaded = objects.Make<Flare>();
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
        ASSERT_EQ(2u, loaded->m_Elements.size());
        EXPECT_EQ(2u, loaded->m_Elements[1].m_ImageIndex);
        EXPECT_EQ(1, loaded->m_Elements[1].m_Rotate);
        EXPECT_EQ(3, loaded->m_TextureLayout);
        EXPECT_FALSE(loaded->m_UseFog);
        // Writing the loaded flare again and comparing bytes also covers the fields that are not
        // checked one by one above.
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));

        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*flare, tree, 0);
        const std::string dump = DumpTree(tree);
        // The order of names in the dump is the order in which the fields are stored, so moving a
        // field in Transfer changes the stored form and fails here.
        EXPECT_LT(dump.find("m_FlareTexture"), dump.find("m_TextureLayout")) << dump;
        EXPECT_LT(dump.find("m_TextureLayout"), dump.find("m_Elements")) << dump;
        EXPECT_LT(dump.find("m_Elements"), dump.find("m_UseFog")) << dump;
        EXPECT_NE(std::string::npos, dump.find("FlareElement")) << dump;
        Flare* viaTree = objects.Make<Flare>();
        // Reads the same bytes again, this time guided by the type tree, and has to arrive at the
        // same flare.
        ReadWithTypeTree(*viaTree, tree, bytes);
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));

        // Wherever the data ends early, the target must keep all the values Reset gave it: one
        // element, layout 0, fog on. The stored flare differs in each of these (two elements,
        // layout 3, fog off), so a partly applied read would show.
        for (size_t cut : {bytes.size() - 1, bytes.size() - 20, size_t(10)})
        {
            Flare* target = objects.Make<Flare>();
            target->Reset();
            ReadWithStreamTransfer(*target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
            EXPECT_EQ(1u, target->m_Elements.size()) << cut;
            EXPECT_EQ(0, target->m_TextureLayout) << cut;
            EXPECT_TRUE(target->m_UseFog) << cut;
        }

        LensFlare* lens = objects.Make<LensFlare>();
        lens->Reset();
        lens->m_Brightness = 2.0f;
        lens->m_FadeSpeed = 5.0f;
        lens->m_IgnoreLayers = 0x30u;
        lens->m_Directional = true;
        lens->m_Color = ColorRGBAf(0.5f, 0.25f, 1, 1);
        const std::vector<uint8_t> lensBytes = WriteWithStreamTransfer(*lens);
        LensFlare* lensLoaded = objects.Make<LensFlare>();
        EXPECT_EQ(lensBytes.size(), ReadWithStreamTransfer(*lensLoaded, lensBytes));
        EXPECT_EQ(2.0f, lensLoaded->m_Brightness);
        EXPECT_EQ(5.0f, lensLoaded->m_FadeSpeed);
        EXPECT_EQ(0x30u, lensLoaded->m_IgnoreLayers);
        EXPECT_TRUE(lensLoaded->m_Directional);
        EXPECT_EQ(lensBytes, WriteWithStreamTransfer(*lensLoaded));
        TypeTree lensTree(kMemTypeTree);
        GenerateTypeTree(*lens, lensTree, 0);
        const std::string lensDump = DumpTree(lensTree);
        EXPECT_LT(lensDump.find("m_Flare"), lensDump.find("m_Color")) << lensDump;
        EXPECT_LT(lensDump.find("m_FadeSpeed"), lensDump.find("m_IgnoreLayers")) << lensDump;
        EXPECT_LT(lensDump.find("m_IgnoreLayers"), lensDump.find("m_Directional")) << lensDump;

        LensFlare* truncated = objects.Make<LensFlare>();
        truncated->Reset();
        // Refused as a whole, like the cut flare: brightness stays at 1 and not the stored 2, and
        // the ignored layers stay at 6 and not 0x30.
        ReadWithStreamTransfer(*truncated, std::vector<uint8_t>(lensBytes.begin(), lensBytes.end() - 6));
        EXPECT_EQ(1.0f, truncated->m_Brightness);
        EXPECT_EQ(6u, truncated->m_IgnoreLayers);
        EXPECT_FALSE(truncated->m_Directional);

        // The flare layer declares no fields of its own, so it is enough that reading consumes
        // exactly as many bytes as writing produced.
        FlareLayer* layer = objects.Make<FlareLayer>();
        const std::vector<uint8_t> layerBytes = WriteWithStreamTransfer(*layer);
        FlareLayer* layerLoaded = objects.Make<FlareLayer>();
        EXPECT_EQ(layerBytes.size(), ReadWithStreamTransfer(*layerLoaded, layerBytes));
    }
}
