// Wind zones against a stepped clock: the pulse and force formulas of both modes, reach and
// falloff of spherical zones, the summed direction per mode, the list's order, moves and
// removals, a zone destroyed while listed, and the snapshot job threads read.
#include "Modules/Wind/WindManager.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Checks the force and direction that zones add up to in the global wind manager, against formulas
// written out here. The fixture empties the manager and makes SteppedTime its clock, so a test
// picks the time by setting s_Time. MakeZone hangs a zone on a new game object, and activating
// that object is what lists the zone. TearDown deactivates the objects again and expects an empty
// list, because the manager is shared by the tests.
float s_Time = 0.0f;
float SteppedTime() { return s_Time; }

class WindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, which uses the manager without a
        // check.
        ASSERT_NE(nullptr, GetWindManager());
        GetWindManager()->Clear();
        s_Time = 0.0f;
        SetWindTimeFunctionForTests(SteppedTime);
    }
    void TearDown() override
    {
        // Deactivating takes the zones off the list. The raw pointers still hold, since objects is
        // a member and is destroyed after TearDown.
        for (WindZone* zone : m_Zones)
            zone->GetGameObjectPtr()->Deactivate(0);
        // The time function is global, so it would otherwise stay SteppedTime after this fixture
        // is gone.
        SetWindTimeFunctionForTests(nullptr);
        EXPECT_EQ(0u, GetWindManager()->GetZoneCount());
    }
    WindZone* MakeZone(const char* name, int32_t mode, const Vector3f& position, bool active = true)
    {
        GameObject* gameObject = objects.MakeGameObject(name, nullptr, false);
        // Position and mode are set before activation, so the zone is complete when it enters the
        // list.
        gameObject->GetTransform()->SetPosition(position);
        WindZone* zone = objects.Make<WindZone>();
        zone->SetMode(mode);
        gameObject->AddComponentInternal(zone);
        if (active)
            gameObject->Activate();
        m_Zones.push_back(zone);
        return zone;
    }
    SceneObjects objects;

private:
    std::vector<WindZone*> m_Zones;
};

// The pulse written out as the formula reads, in single precision.
float Pulse(float t, float frequency, float magnitude, const Vector3f& c)
{
    // The height of the box does not enter the phase. At t 1.5, frequency 0.01 and centre (3, 1,
    // 4), p is 0.047 + 0.3 + 0.4, about 0.747.
    const float p = 3.1415927f * t * frequency + 0.1f * c.x + 0.1f * c.z;
    // With p 0 and magnitude 0.5 this gives 3 * 0.333 * 0.5 + 1 = 1.4995; with magnitude 0 it is
    // exactly 1.
    return (std::cos(p) + std::cos(0.375f * p) + std::cos(0.05f * p)) * 0.333f * magnitude + 1.0f;
}
} // namespace

TEST_F(WindTest, ADirectionalZoneBlowsAlongItsForwardAxisWithThePulse)
{
    WindZone* zone = MakeZone("wind", kWindZoneDirectional, Vector3f(100, 0, 0));
    // A quarter turn about y carries the forward axis from +z to +x, so the force is expected in x
    // alone. The scale of 5 and the zone's position must not show in the result.
    zone->GetGameObjectPtr()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 3.1415927f / 2, 0)));
    zone->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(5, 5, 5));
    zone->SetWindMain(2.0f);
    zone->SetWindTurbulence(0.5f);
    const AABB box(Vector3f(3, 1, 4), Vector3f(1, 1, 1));
    const struct
    {
        float time;
        float magnitude;
        // The last step has a negative magnitude: its cosines sum to about 0.295, so the factor
        // drops below 1, to about 0.705.
        float frequency;
    } steps[] = {{0.0f, 0.5f, 0.01f}, {1.5f, 0.5f, 0.01f}, {40.0f, 0.5f, 2.0f}, {40.0f, 0.0f, 2.0f}, {7.25f, -3.0f, 0.3f}};
    for (const auto& s : steps)
    {
        s_Time = s.time;
        zone->SetWindPulseMagnitude(s.magnitude);
        zone->SetWindPulseFrequency(s.frequency);
        const float k = Pulse(s.time, s.frequency, s.magnitude, box.m_Center);
        const Vector4f force = GetWindManager()->ComputeWindForce(box);
        // The main strength 2 scales the direction and the turbulence 0.5 scales w, both by the
        // same pulse factor k.
        EXPECT_NEAR(2.0f * k, force.x, 1e-5f) << s.time;
        EXPECT_NEAR(0.0f, force.y, 1e-5f) << s.time;
        EXPECT_NEAR(0.0f, force.z, 1e-5f) << s.time;
        EXPECT_FLOAT_EQ(0.5f * k, force.w) << s.time;
        if (s.magnitude == 0.0f)
            EXPECT_EQ(1.0f, k) << "no pulse without a magnitude";
    }
    // At time 0 and a box at the origin the three cosines are 1.
    s_Time = 0.0f;
    zone->SetWindPulseMagnitude(0.5f);
    EXPECT_FLOAT_EQ(0.5f * (3 * 0.333f * 0.5f + 1.0f), GetWindManager()->ComputeWindForce(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))).w);
}

TEST_F(WindTest, ASphericalZoneFallsOffToItsRadiusAndAimsAboveTheBoxCentre)
{
    WindZone* zone = MakeZone("wind", kWindZoneSpherical, Vector3f(0, 0, 0));
    // Without a magnitude the pulse factor is 1, which leaves the falloff alone in the results.
    zone->SetWindPulseMagnitude(0.0f);
    zone->SetRadius(10.0f);
    const struct
    {
        const char* name;
        AABB box;
        float radius;
        // Falloff is 1 - d * d / (r * r), with d measured to the box and not to its centre. In the
        // second case the near face is at 7.0710678, so d * d is 50 and the falloff 1 - 50 / 100 =
        // 0.5.
        float falloff;
    } cases[] = {
        {"inside the box: full strength", AABB(Vector3f(0, 0, 0), Vector3f(1, 4, 1)), 10.0f, 1.0f},
        {"half way in squared distance", AABB(Vector3f(8.0710678f, 0, 0), Vector3f(1, 2, 1)), 10.0f, 0.5f},
        {"at the radius: nothing", AABB(Vector3f(11, 0, 0), Vector3f(1, 1, 1)), 10.0f, 0.0f},
        {"beyond: nothing", AABB(Vector3f(30, 0, 0), Vector3f(1, 1, 1)), 10.0f, 0.0f},
        {"radius zero never reaches", AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1)), 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        zone->SetRadius(c.radius);
        const Vector4f force = GetWindManager()->ComputeWindForce(c.box);
        // Main and turbulence are left unset; the expected values count on both defaulting to 1.
        EXPECT_NEAR(c.falloff, force.w, 1e-4f) << c.name;
        // The aim point is the centre raised by a quarter of the box's full height: extent 4 gives
        // 2 * 4 * 0.25 = 2.
        const Vector3f target(c.box.m_Center.x, c.box.m_Center.y + 2 * c.box.m_Extent.y * 0.25f, c.box.m_Center.z);
        if (c.falloff > 0.0f)
        {
            const Vector3f d = target / Magnitude(target);
            EXPECT_NEAR(d.x * c.falloff, force.x, 1e-4f) << c.name;
            EXPECT_NEAR(d.y * c.falloff, force.y, 1e-4f) << c.name;
            const Vector3f direction = GetWindManager()->ComputeWindDirection(c.box, kWindZoneSpherical);
            EXPECT_NEAR(d.x, direction.x, 1e-5f) << c.name << ": no falloff in the direction";
            EXPECT_NEAR(d.y, direction.y, 1e-5f) << c.name;
        }
        else
        {
            EXPECT_EQ(0.0f, force.x) << c.name;
            // Out of reach a zone adds nothing, so the direction is exactly zero and can be
            // compared without a tolerance.
            EXPECT_EQ(Vector3f(0, 0, 0), GetWindManager()->ComputeWindDirection(c.box, kWindZoneSpherical)) << c.name;
        }
    }
}

TEST_F(WindTest, DirectionsSumTheZonesOfOneModeOnly)
{
    const AABB box(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    EXPECT_EQ(Vector3f(0, 0, 0), GetWindManager()->ComputeWindDirection(box, kWindZoneDirectional)) << "an empty list";
    EXPECT_EQ(0.0f, GetWindManager()->ComputeWindForce(box).w);
    WindZone* directional = MakeZone("d", kWindZoneDirectional, Vector3f(0, 0, 0));
    // The strengths 3 and 2 differ and both zones blow along +z, so mixing the modes would show as
    // 5 in either sum.
    directional->SetWindMain(3.0f);
    WindZone* spherical = MakeZone("s", kWindZoneSpherical, Vector3f(0, 0.5f, 0));
    spherical->SetWindMain(2.0f);
    const Vector3f d = GetWindManager()->ComputeWindDirection(box, kWindZoneDirectional);
    EXPECT_NEAR(3.0f, d.z, 1e-6f);
    EXPECT_NEAR(0.0f, d.y, 1e-6f);
    const Vector3f s = GetWindManager()->ComputeWindDirection(box, kWindZoneSpherical);
    // The aim point is 2 * 1 * 0.25 = 0.5 above the box centre, level with the zone, hence no y
    // part. The near face is 4 away, within the default radius of 20.
    EXPECT_NEAR(2.0f, s.z, 1e-6f) << "towards (0, 0.5, 5) from (0, 0.5, 0)";
    EXPECT_NEAR(0.0f, s.y, 1e-6f);
}

TEST_F(WindTest, TheListKeepsTheOrderOfTheLastAdditionAndLeavesOnDeactivation)
{
    WindZone* a = MakeZone("a", 0, Vector3f());
    WindZone* b = MakeZone("b", 0, Vector3f());
    WindZone* c = MakeZone("c", 0, Vector3f(), false);
    WindManager& manager = *GetWindManager();
    ASSERT_EQ(2u, manager.GetZoneCount());
    // The list goes from a, b to b, a.
    a->AddToManager();
    EXPECT_EQ(b, manager.GetZone(0)) << "adding a listed zone moves it to the end";
    EXPECT_EQ(a, manager.GetZone(1));
    EXPECT_EQ(2u, manager.GetZoneCount());
    c->RemoveFromManager();
    EXPECT_EQ(2u, manager.GetZoneCount()) << "removing an unlisted zone changes nothing";
    // The list is now b, a, c; disabling b leaves a, c, and enabling it again puts it last.
    c->GetGameObjectPtr()->Activate();
    b->SetEnabled(false);
    EXPECT_EQ(a, manager.GetZone(0));
    EXPECT_EQ(c, manager.GetZone(1));
    b->SetEnabled(true);
    EXPECT_EQ(b, manager.GetZone(2));

    // The state the jobs read is a copy taken here.
    dynamic_array<WindZoneState> snapshot(kMemTempAlloc);
    manager.SnapshotWindZones(snapshot);
    ASSERT_EQ(3u, snapshot.size());
    std::vector<std::thread> readers;
    std::vector<float> results(8);
    // Each thread writes its own slot of results, and t is captured by value because the loop goes
    // on changing it.
    for (size_t t = 0; t < results.size(); ++t)
        readers.emplace_back([&snapshot, &results, t] {
            float sum = 0.0f;
            for (int i = 0; i < 2000; ++i)
                for (const WindZoneState& zone : snapshot)
                    sum += ComputeWindZoneForce(zone, AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1)), 0.5f).w;
            results[t] = sum;
        });
    // This changes the zone while readers may be running; they read the snapshot, so their sums
    // must not move.
    b->SetWindTurbulence(100.0f);
    for (std::thread& reader : readers)
        reader.join();
    // The threads add the same numbers in the same order, so even float sums must match exactly.
    for (float r : results)
        EXPECT_EQ(results[0], r);
}

TEST_F(WindTest, AZoneDestroyedWhileListedTakesItselfOutAndTheStoredFormRoundTrips)
{
    WindZone* zone = MakeZone("w", kWindZoneSpherical, Vector3f());
    // A negative radius and a zero frequency would expose clamping on write or read.
    zone->SetRadius(-3.0f);
    zone->SetWindPulseFrequency(0.0f);
    WindZone* copy = objects.Make<WindZone>();
    ReadWithStreamTransfer(*copy, WriteWithStreamTransfer(*zone));
    EXPECT_EQ(kWindZoneSpherical, copy->GetMode());
    EXPECT_EQ(-3.0f, copy->GetRadius()) << "stored values are not clamped";
    EXPECT_EQ(0.0f, copy->GetWindPulseFrequency());
    copy->Reset();
    EXPECT_EQ(20.0f, copy->GetRadius());
    EXPECT_EQ(0.01f, copy->GetWindPulseFrequency());

    // This zone has no game object, so it is listed by hand and no deactivation will take it out.
    WindZone* stray = KAVRI_NEW(WindZone, kMemBaseObject)(kMemBaseObject);
    stray->AddToManager();
    ASSERT_EQ(2u, GetWindManager()->GetZoneCount());
    // The capture must start before the delete, since the message is printed while the zone is
    // destroyed.
    LogTestCapture capture;
    KAVRI_DELETE(stray, kMemBaseObject);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find(kWindZoneDestroyedListedMessage));
    EXPECT_EQ(1u, GetWindManager()->GetZoneCount());
    EXPECT_EQ(zone, GetWindManager()->GetZone(0));
}
