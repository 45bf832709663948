// ConstantForce: its four vectors in their spaces at every fixed step through the fixed-update
// behaviour manager, nothing while disabled or on a kinematic body, and the missing-body error
// at every step.
#include "Modules/Physics/ConstantForce.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Scene/BehaviourManager.h"

#include <gtest/gtest.h>

namespace
{
// Exercises ConstantForce through fixed steps of a test physics world. FixedStep first runs the
// fixed-update manager, which lets the behaviours hand over their forces, and then the simulation,
// which turns them into velocity. The fixture makes the behaviour managers when none exist and
// cleans up only those it made. The cases then read velocity, sleep state or captured log lines to
// tell whether a force reached the body.
class ConstantForceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFixedUpdateBehaviourManager() == nullptr)
        {
            Behaviour::InitializeClass();
            m_OwnsManagers = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnsManagers)
            Behaviour::CleanupClass();
    }
    // One fixed step as the player makes it: the behaviours, then the simulation.
    static void FixedStep(PhysicsWorld& world)
    {
        // The order matters: simulating first would leave this step's forces for the next one, and
        // the checks made after a single step would see no velocity.
        GetFixedUpdateBehaviourManager()->Update();
        world.Step();
    }
    bool m_OwnsManagers = false;
};
}

TEST_F(ConstantForceTest, VectorsActInTheirSpacesEveryStep)
{
    PhysicsWorld world;
    struct Case
    {
        const char* name;
        Vector3f force, relativeForce, torque, relativeTorque;
        // A direction per axis, not a speed: 0 expects no motion, 1 expects motion towards
        // positive.
        Vector3f velocitySign;   // of the body's velocity after the steps
        Vector3f angularSign;
    };
    // The body is turned 90 degrees about y: its local z is world x.
    const Case cases[] = {
        {"nothing", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
        {"world force", Vector3f(0, 0, 5), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)},
        {"relative force", Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
        {"world torque", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1)},
        {"relative torque", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        GameObject* object = world.MakeObject(c.name, Vector3f(x, 0, 0));
        // Ten units apart, the boxes of earlier cases stay clear of the next one.
        x += 10.0f;
        // The components are the sine and cosine of 45 degrees, half of the 90-degree turn. A
        // relative force of (0, 0, 1) must therefore show up as velocity on x.
        object->GetTransform()->SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
        world.AddBox(object, Vector3f(1, 1, 1));
        Rigidbody* body = world.Add<Rigidbody>(object);
        // Gravity would add velocity on y, where each case expects none.
        body->SetUseGravity(false);
        body->SetAngularDrag(0.0f);
        ConstantForce* push = world.Add<ConstantForce>(object);
        push->m_Force = c.force;
        push->m_RelativeForce = c.relativeForce;
        push->m_Torque = c.torque;
        push->m_RelativeTorque = c.relativeTorque;
        PhysicsLogCapture log;
        for (int i = 0; i < 5; ++i)
            FixedStep(world);
        const Vector3f v = body->GetVelocity();
        const Vector3f w = body->GetAngularVelocity();
        const float vs[3] = {v.x, v.y, v.z}, ws[3] = {w.x, w.y, w.z};
        const float ev[3] = {c.velocitySign.x, c.velocitySign.y, c.velocitySign.z};
        const float ew[3] = {c.angularSign.x, c.angularSign.y, c.angularSign.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // An expected 0 allows only rounding noise. Otherwise the product with the sign must
            // be clearly positive: a speed of 0.3 with sign 1 gives 0.3 and passes, while -0.3
            // fails.
            if (ev[axis] == 0.0f)
                EXPECT_NEAR(vs[axis], 0.0f, 1e-4f) << c.name << " velocity axis " << axis;
            else
                EXPECT_GT(vs[axis] * ev[axis], 0.05f) << c.name << " velocity axis " << axis;
            if (ew[axis] == 0.0f)
                EXPECT_NEAR(ws[axis], 0.0f, 1e-4f) << c.name << " angular axis " << axis;
            else
                EXPECT_GT(ws[axis] * ew[axis], 0.05f) << c.name << " angular axis " << axis;
        }
        EXPECT_EQ(0, log.Count("ConstantForce")) << c.name;
        // Each case's body is left still for the next ones.
        push->SetEnabled(false);
    }
}

TEST_F(ConstantForceTest, DisabledOrKinematicAppliesNothingAndEnablingAppliesNext)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Pushed", Vector3f(0, 0, 0));
    world.AddBox(object, Vector3f(1, 1, 1));
    Rigidbody* body = world.Add<Rigidbody>(object);
    body->SetUseGravity(false);
    ConstantForce* push = world.Add<ConstantForce>(object);
    push->m_Force = Vector3f(10, 0, 0);
    // Switched off before the first step, so that no push has been applied yet when the velocity
    // is read.
    push->SetEnabled(false);
    FixedStep(world);
    EXPECT_NEAR(body->GetVelocity().x, 0.0f, 1e-5f) << "disabled";
    push->SetEnabled(true);
    FixedStep(world);
    EXPECT_GT(body->GetVelocity().x, 0.1f) << "enabled from the next step";
    // The speed gained in the enabled step is cleared, so anything measured afterwards would come
    // from the kinematic step.
    body->SetVelocity(Vector3f(0, 0, 0));
    body->SetIsKinematic(true);
    PhysicsLogCapture log;
    FixedStep(world);
    EXPECT_NEAR(body->GetVelocity().x, 0.0f, 1e-5f) << "kinematic";
    EXPECT_TRUE(log.lines.empty()) << "nothing reported for a kinematic body";
}

TEST_F(ConstantForceTest, AllZeroVectorsLeaveASleepingBodyAsleep)
{
    // Any force handed to the kit wakes the body, even a zero one: all-zero vectors make no call.
    PhysicsWorld world;
    struct Case
    {
        const char* name;
        Vector3f relativeTorque;
        bool asleep;
    };
    // The second case is the counter-check: a torque of 0.5 about y must wake the body, which
    // shows that the first body does not stay asleep merely because nothing runs.
    const Case cases[] = {{"all zero", Vector3f(0, 0, 0), true}, {"one vector set", Vector3f(0, 0.5f, 0), false}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        GameObject* object = world.MakeObject(c.name, Vector3f(x, 0, 0));
        x += 10.0f;
        world.AddBox(object, Vector3f(1, 1, 1));
        Rigidbody* body = world.Add<Rigidbody>(object);
        body->SetUseGravity(false);
        world.Add<ConstantForce>(object)->m_RelativeTorque = c.relativeTorque;
        // No step has run since the torque was set, so the body is put to sleep before the first
        // FixedUpdate can act on it.
        body->Sleep();
        ASSERT_TRUE(body->IsSleeping()) << c.name;
        for (int i = 0; i < 3; ++i)
            FixedStep(world);
        EXPECT_EQ(c.asleep, body->IsSleeping()) << c.name;
    }
}

TEST_F(ConstantForceTest, AMissingBodyIsReportedAtEveryStep)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Lonely", Vector3f(0, 0, 0));
    ConstantForce* push = world.Add<ConstantForce>(object);
    // The value plays no part: FixedUpdate returns at the failed body lookup before it reads a
    // vector.
    push->m_Force = Vector3f(1, 0, 0);
    PhysicsLogCapture log;
    for (int i = 0; i < 3; ++i)
        FixedStep(world);
    // One message per step over 3 steps gives 3: the error is not limited to its first occurrence.
    EXPECT_EQ(3, log.Count(kConstantForceWithoutBodyMessage));
}
