// The step end to end on the stock library: bodies fall, write back by depth, keep their tilt,
// and the refusals of Simulate.
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Physics2DStep, ABallFallsOntoAPostAndComesToRestOnTop)
{
    Physics2DWorld world;
    GameObject* post = world.MakeBall("Post", Vector3f(0, 0, 0), 0.5f, kRigidbodyStatic);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 3, 0), 0.25f);
    ASSERT_NE(nullptr, Physics2DWorld::BodyOf(ball)->GetBody());
    EXPECT_EQ(1, Physics2DWorld::CircleOf(ball)->GetShapeCount());
    world.Steps(200);
    const Vector3f rest = ball->GetTransform()->GetPosition();
    EXPECT_NEAR(0.0f, rest.x, 0.01f);
    EXPECT_NEAR(0.75f, rest.y, 0.02f) << "post centre + both radii";
    (void)post;
}
