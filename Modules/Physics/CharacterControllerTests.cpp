// The character controller component on the real kit: steps and slopes, SimpleMove's gravity and
// ground handling, hit delivery in the kit's order (and its end when a handler disables the
// controller), the scaled capsule, the setters' clamps and texts, the description's diagnostics,
// the refused trigger flag, the teleport check, and a step with joints breaking and a controller
// moving on several workers.
#include "Modules/Animation/RootMotionData.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/PhysicsFuzzSupport.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Equal to the component's default skin width. The kit keeps this gap to what the capsule touches,
// so expected stopping places include it.
constexpr float kSkin = 0.08f;
// Defaults: height 2, radius 0.3; the centre stands this far above the feet.
constexpr float kCentreAboveFeet = 1.0f + kSkin + 0.002f;

// Shared by the provider callback and the test bodies, as the callback is a plain function and
// cannot capture. The fixture empties it before each test.
std::vector<Collider*>& ProvidedHits()
{
    static std::vector<Collider*> hits;
    return hits;
}

// Pushes first and then returns the new count as a made-up pointer, so the first hit gives 1 and
// no hit gives null. It must not be dereferenced.
MonoObject* RecordHit(CharacterController&, const ControllerHitRecord& record)
{
    ProvidedHits().push_back(record.collider);
    // Stands for the managed object: the recording receivers never look inside it.
    return reinterpret_cast<MonoObject*>(uintptr_t(ProvidedHits().size()));
}

class CharacterControllers : public ::testing::Test
{
protected:
    CharacterControllers()
    {
        ProvidedHits().clear();
        SetControllerColliderHitProvider(RecordHit);
        // The component reads its time through the global manager slot, so the test's clock is
        // installed there. The fixed step is set before the clock is reset and advanced.
        time = world.objects.Make<TimeManager>();
        time->Reset();
        SetManagerByIndex(kManagerTimeManager, time);
        time->SetFixedDeltaTime(0.02f);
        time->ResetTime(true);
        // Inside a fixed step the active clock is the fixed one.
        time->StepFixedTime();
        // Centre at -0.5 with height 1 puts the top face at exactly 0, so feet heights can be read
        // as heights above the floor.
        floorObject = world.MakeObject("Floor", Vector3f(0, -0.5f, 0));
        floor = world.AddBox(floorObject, Vector3f(40, 1, 40));
    }
    // The provider and the time manager are process-wide. Both are taken out again, or later tests
    // would call into this fixture's state.
    ~CharacterControllers() override
    {
        SetControllerColliderHitProvider(nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
    }
    // Takes the position of the feet and raises the object by kCentreAboveFeet, because the
    // default capsule is centred on the transform. With receiver false the object has no handler
    // for the hit message, so the component records no hits for it.
    CharacterController* MakeController(const Vector3f& feet, GameObject** out = nullptr, bool receiver = true)
    {
        GameObject* object = world.MakeObject("Player", feet + Vector3f(0, kCentreAboveFeet, 0));
        if (receiver)
            world.AddReceiver(object, "player", {});
        if (out != nullptr)
            *out = object;
        return world.Add<CharacterController>(object);
    }
    static Vector3f Feet(const CharacterController& controller)
    {
        return controller.GetGameObjectPtr()->GetTransform()->GetPosition() - Vector3f(0, kCentreAboveFeet, 0);
    }
    // Moves forward with a small push down, which keeps the capsule on the ground. The flags of
    // the single moves are combined, so a side contact in the middle of the walk is not lost. 60
    // moves ask for 3 m.
    uint32_t Walk(CharacterController& controller, int moves)
    {
        uint32_t all = 0;
        for (int i = 0; i < moves; ++i)
            all |= controller.Move(Vector3f(0.05f, -0.02f, 0));
        return all;
    }
    int HitMessages() const
    {
        int count = 0;
        for (const ReceivedPhysicsMessage& message : ReceivedPhysicsMessages())
            count += message.message == "OnControllerColliderHit" ? 1 : 0;
        return count;
    }

    PhysicsWorld world;
    PhysicsLogCapture log;
    TimeManager* time = nullptr;
    GameObject* floorObject = nullptr;
    BoxCollider* floor = nullptr;
};

// Each case walks the same 3 m from the origin into one obstacle that begins at about x = 1. With
// the default step offset of 0.3 and slope limit of 45 degrees, the two cases of each kind lie on
// either side of the limit.
TEST_F(CharacterControllers, StepsUpToTheOffsetAreClimbedHigherStepsAndSteepRampsBlock)
{
    struct Case
    {
        const char* what;
        float stepHeight;
        float rampDegrees;
        bool climbed;
    };
    const Case cases[] = {
        {"0.25 m step", 0.25f, 0, true},
        {"0.5 m step", 0.5f, 0, false},
        {"50 degree ramp", 0, 50, false},
        {"30 degree ramp", 0, 30, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* obstacle;
        if (c.stepHeight > 0)
        {
            // A box 3 wide centred at 2.5 has its front face at x = 1, and half the height as
            // centre puts its bottom on the floor.
            obstacle = world.MakeObject("Step", Vector3f(2.5f, c.stepHeight * 0.5f, 0));
            world.AddBox(obstacle, Vector3f(3, c.stepHeight, 4));
        }
        else
        {
            // The centre is chosen so that the lower end of the ramp's top face meets the floor
            // near x = 1: going back 3 along the slope and 0.1 out along its normal gives y = 0.
            // That leaves no lip to step over.
            const float a = c.rampDegrees * 3.1415927f / 180.0f;
            // Made inactive and activated below, so that the collider is built with the rotation
            // already in place.
            obstacle = world.MakeObject("Ramp", Vector3f(1 + 3 * std::cos(a), 3 * std::sin(a) - 0.1f * std::cos(a), 0), nullptr, false);
            obstacle->GetTransform()->SetRotation(Quaternionf(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f)));
            world.AddBox(obstacle, Vector3f(6, 0.2f, 4));
            obstacle->Activate();
        }
        GameObject* player;
        CharacterController* controller = MakeController(Vector3f(0, 0, 0), &player);
        ASSERT_NE(controller->GetController(), nullptr);
        EXPECT_FLOAT_EQ(controller->GetController()->getStepOffset(), 0.3f);
        // The kit holds the cosine of the limit, about 0.707 for 45 degrees, not the angle.
        EXPECT_NEAR(controller->GetController()->getSlopeLimit(), std::cos(45.0f / 360.0f * 2.0f * 3.14159265f), 1e-6f);
        const uint32_t flags = Walk(*controller, 60);
        const Vector3f feet = Feet(*controller);
        if (c.stepHeight > 0 && c.climbed)
        {
            // Past 1.5 the capsule is well beyond the front face at 1, so it stands on the step
            // and not against its edge.
            EXPECT_GT(feet.x, 1.5f);
            EXPECT_NEAR(feet.y, c.stepHeight, 0.02f);
        }
        else if (c.stepHeight > 0)
        {
            // The centre stops one radius and one skin before the face: 1 - 0.3 - 0.08 = 0.62,
            // with 0.02 of tolerance.
            EXPECT_LT(feet.x, 1.0f - 0.3f - kSkin + 0.02f);
            EXPECT_NEAR(feet.y, 0.0f, 0.02f);
            EXPECT_NE(flags & kControllerCollidedSides, 0u);
        }
        else if (c.climbed)
            EXPECT_GT(feet.y, 0.8f);
        else
            EXPECT_LT(feet.y, 0.15f);
        EXPECT_TRUE(controller->IsGrounded());
        // Removes player and obstacle, so the next case starts with the floor alone.
        player->Deactivate(0);
        obstacle->Deactivate(0);
    }
}

// Follows one fall from 1 m up: two steps in the air, the landing, then a step on the ground.
// Gravity adds 9.81 * 0.02 = 0.1962 to the downward speed with each call.
TEST_F(CharacterControllers, SimpleMoveFallsWithGravityKeepsItsAirSpeedAndResetsWhenGrounded)
{
    // The numbers below depend on this step length, so the test stops here if the clock is not in
    // the fixed step.
    ASSERT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    CharacterController* controller = MakeController(Vector3f(0, 1, 0));
    // Airborne from the start: the horizontal speed asked for is not taken.
    EXPECT_FALSE(controller->SimpleMove(Vector3f(3, 100, 0)));
    EXPECT_NEAR(controller->GetVerticalSpeed(), -9.81f * 0.02f, 1e-5f);
    EXPECT_FALSE(controller->SimpleMove(Vector3f(3, 0, 0)));
    EXPECT_NEAR(controller->GetVerticalSpeed(), -2 * 9.81f * 0.02f, 1e-5f);
    EXPECT_NEAR(Feet(*controller).x, 0.0f, 1e-4f);
    int calls = 2;
    // The fall takes about 23 calls. The bound of 200 turns a missing floor into a failure instead
    // of an endless loop.
    while (!controller->SimpleMove(Vector3f(3, 0, 0)) && calls < 200)
        ++calls;
    ASSERT_LT(calls, 200);
    EXPECT_NEAR(Feet(*controller).y, 0.0f, 0.02f);
    EXPECT_NEAR(Feet(*controller).x, 0.0f, 1e-4f) << "landed where it fell";
    // The landing move cleared the speed after gravity had been added in the same call, which is
    // why it reads exactly 0.
    EXPECT_FLOAT_EQ(controller->GetVerticalSpeed(), 0.0f) << "the move that reported the ground reset the fall";
    // Grounded: the new speed is taken, and the velocity measured.
    EXPECT_TRUE(controller->SimpleMove(Vector3f(3, 0, 0)));
    // One step at 3 per second covers 0.06. Divided by the step of 0.02 this gives back the
    // velocity of 3 checked next.
    EXPECT_NEAR(Feet(*controller).x, 3 * 0.02f, 1e-3f);
    EXPECT_NEAR(controller->GetVelocity().x, 3.0f, 0.05f);
}

// Covers both ends of hit delivery: one message per touch, in order and with the right collider,
// and no records for an object without a handler.
TEST_F(CharacterControllers, TwoHitsTwoMessagesInTheKitsOrderAndNoReceiverNoRecords)
{
    // Width 1 around x = 1 puts the near face of the wall at 0.5.
    GameObject* wallObject = world.MakeObject("Wall", Vector3f(1.0f, 2, 0));
    BoxCollider* wall = world.AddBox(wallObject, Vector3f(1, 4, 8));
    GameObject* player;
    CharacterController* controller = MakeController(Vector3f(0, 0.5f, 0), &player);
    ReceivedPhysicsMessages().clear();
    // Into the wall and down onto the floor: the side pass meets the wall before the down pass.
    const uint8_t flags = controller->Move(Vector3f(1, -1, 0));
    // Sides and below together make 5. The returned byte and the stored flags have to agree.
    EXPECT_EQ(flags, kControllerCollidedSides | kControllerCollidedBelow);
    EXPECT_EQ(controller->GetCollisionFlags(), uint32_t(flags));
    ASSERT_EQ(HitMessages(), 2);
    ASSERT_EQ(ProvidedHits().size(), 2u);
    EXPECT_EQ(ProvidedHits()[0], wall);
    EXPECT_EQ(ProvidedHits()[1], floor);
    // The capsule stops at 0.5 - 0.3 - 0.08 = 0.12, held off the wall by radius and skin.
    EXPECT_NEAR(Feet(*controller).x, 0.5f - 0.3f - kSkin, 0.01f);

    // A game object that handles nothing gets no records at all.
    GameObject* quiet;
    // Placed at x = -3, out of reach of the first player, so the floor is all it can touch.
    CharacterController* silent = MakeController(Vector3f(-3, 0.5f, 0), &quiet, false);
    ProvidedHits().clear();
    ReceivedPhysicsMessages().clear();
    // The ground is still reported: the flags come from the kit and do not depend on the records.
    EXPECT_NE(silent->Move(Vector3f(0, -1, 0)) & kControllerCollidedBelow, 0);
    EXPECT_TRUE(ProvidedHits().empty());
    EXPECT_EQ(HitMessages(), 0);
}

// Checks what scripts may do inside a delivery: first a handler that moves the controller again,
// then one that disables it. In both cases the refusal of immediate destruction must hold during
// the message and be gone after the move.
TEST_F(CharacterControllers, AHandlerThatDisablesTheControllerEndsTheDeliveryNestedMovesStartEmpty)
{
    GameObject* wallObject = world.MakeObject("Wall", Vector3f(1.0f, 2, 0));
    world.AddBox(wallObject, Vector3f(1, 4, 8));
    GameObject* player = world.MakeObject("Player", Vector3f(0, 0.5f + kCentreAboveFeet, 0));
    RecordingComponent* receiver = world.AddReceiver(player, "player", {});
    CharacterController* controller = world.Add<CharacterController>(player);
    ASSERT_NE(controller->GetController(), nullptr);

    // A nested move from the first handler delivers its own hits only.
    int depth = 0;
    std::vector<size_t> hitsSeenNested;
    bool destructionRefused = false;
    // The depth counter lets the first message alone start a nested move. Without it the nested
    // move's own message would start another one, and so on.
    receiver->onMessage = [&](int) {
        destructionRefused = (GetDisallowedCallFlags() & kDisallowDestroyImmediate) != 0;
        if (depth++ == 0)
        {
            // The difference in recorded hits counts what the nested move delivered, leaving out
            // the wall hit already recorded by the outer move.
            const size_t before = ProvidedHits().size();
            controller->Move(Vector3f(0, -0.01f, 0));
            hitsSeenNested.push_back(ProvidedHits().size() - before);
        }
    };
    controller->Move(Vector3f(1, -1, 0));
    EXPECT_TRUE(destructionRefused);
    ASSERT_EQ(hitsSeenNested.size(), 1u);
    EXPECT_EQ(hitsSeenNested[0], 1u) << "the nested move met only the floor";
    // Wall and floor from the outer move plus the floor from the nested one. The outer floor hit
    // is still delivered after the nested move has finished.
    EXPECT_EQ(ProvidedHits().size(), 3u);

    // Disabled by the first handler: no second message, no flags stored, the transform unmoved.
    controller->SetCenter(Vector3f(0, 0, 0));
    // Puts the transform back and tells the component by hand, so the kit's controller starts from
    // the same place as in the first part.
    player->GetTransform()->SetPosition(Vector3f(0, 0.5f + kCentreAboveFeet, 0));
    controller->TransformChanged(false);
    const uint32_t flagsBefore = controller->GetCollisionFlags();
    ReceivedPhysicsMessages().clear();
    // Disabling releases the controller while the outer Move is still going through its records.
    receiver->onMessage = [&](int) { controller->SetEnabled(false); };
    controller->Move(Vector3f(1, -1, 0));
    EXPECT_EQ(HitMessages(), 1);
    EXPECT_EQ(controller->GetController(), nullptr);
    EXPECT_EQ(controller->GetCollisionFlags(), flagsBefore);
    // The kit had already moved its capsule, but the component writes the transform only after the
    // delivery, which this handler cut short.
    EXPECT_NEAR(player->GetTransform()->GetPosition().x, 0.0f, 1e-5f);
    EXPECT_EQ(controller->Move(Vector3f(1, 0, 0)), 0) << "no controller, no move";
    // The early return out of the delivery also has to restore the flags.
    EXPECT_EQ(GetDisallowedCallFlags() & kDisallowDestroyImmediate, 0u);
}

// Tests the scaling by itself, without a world. Scale (-2, -1, 1) shows that signs are dropped:
// the radius is 2 * 0.3 = 0.6 and the height 2 - 1.2 = 0.8.
TEST(CharacterControllerCapsule, ScaledRadiusAndHeight)
{
    struct Case
    {
        Vector3f scale;
        float height, radius;
        float kitRadius, kitHeight;
    };
    const Case cases[] = {
        {Vector3f(2, 1, 3), 2, 0.3f, 0.9f, 0.2f},
        {Vector3f(1, 1, 1), 2, 0.3f, 0.3f, 1.4f},
        {Vector3f(-2, -1, 1), 2, 0.3f, 0.6f, 0.8f},
        // The height never falls below 1e-5, nor does the radius.
        {Vector3f(1, 1, 1), 0.4f, 0.3f, 0.3f, 1e-5f},
        {Vector3f(0, 1, 0), 2, 0.3f, 1e-5f, 2.0f},
    };
    for (const Case& c : cases)
    {
        const CharacterCapsuleSize size = ScaledCharacterCapsule(c.height, c.radius, c.scale);
        EXPECT_NEAR(size.radius, c.kitRadius, 1e-6f) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        EXPECT_NEAR(size.height, c.kitHeight, 1e-6f) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

// The same numbers on a live controller: the new scale has to reach the kit's capsule and the
// bounds.
TEST_F(CharacterControllers, ScaleReachesTheKitsCapsuleAndBounds)
{
    GameObject* player;
    CharacterController* controller = MakeController(Vector3f(0, 3, 0), &player);
    player->GetTransform()->SetLocalScale(Vector3f(2, 1, 3));
    controller->ScaleChanged();
    PxCapsuleController* capsule = static_cast<PxCapsuleController*>(controller->GetController());
    EXPECT_NEAR(capsule->getRadius(), 0.9f, 1e-6f);
    EXPECT_NEAR(capsule->getHeight(), 0.2f, 1e-6f);
    const AABB bounds = controller->GetBounds();
    EXPECT_NEAR(bounds.GetExtent().x, 0.9f, 1e-5f);
    // Half the kit height plus one cap, 0.1 + 0.9 = 1.0. This is half the component's height of 2,
    // as y is not scaled here.
    EXPECT_NEAR(bounds.GetExtent().y, 1.0f, 1e-5f);
    EXPECT_NEAR(bounds.GetExtent().z, 0.9f, 1e-5f);
}

// Runs the setters through member pointers on one controller. A case without a text expects
// complete silence, so the log is emptied before each call.
TEST_F(CharacterControllers, SettersClampWithTheirTexts)
{
    CharacterController* controller = MakeController(Vector3f(0, 0, 0));
    struct Case
    {
        const char* what;
        float value;
        void (CharacterController::*set)(float);
        float (CharacterController::*get)() const;
        float stored;
        const char* text;
    };
    // The order matters for the last check: 0.4 is the final step offset set, and the skin and
    // distance cases after it must leave it alone.
    const Case cases[] = {
        {"step -1", -1, &CharacterController::SetStepOffset, &CharacterController::GetStepOffset, 0, kStepOffsetNegativeMessage},
        {"step 3", 3, &CharacterController::SetStepOffset, &CharacterController::GetStepOffset, 2, kStepOffsetAboveHeightMessage},
        {"step 0.4", 0.4f, &CharacterController::SetStepOffset, &CharacterController::GetStepOffset, 0.4f, nullptr},
        {"skin -1", -1, &CharacterController::SetSkinWidth, &CharacterController::GetSkinWidth, 0, kSkinWidthMessage},
        {"min move -1", -1, &CharacterController::SetMinMoveDistance, &CharacterController::GetMinMoveDistance, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        log.lines.clear();
        (controller->*c.set)(c.value);
        EXPECT_FLOAT_EQ((controller->*c.get)(), c.stored) << c.what;
        if (c.text != nullptr)
            EXPECT_EQ(log.Count(c.text), 1) << c.what;
        else
            EXPECT_TRUE(log.lines.empty()) << c.what;
    }
    // The accepted value reached the kit as well, not just the field.
    EXPECT_FLOAT_EQ(controller->GetController()->getStepOffset(), 0.4f);
}

// Activates a component with chosen values and compares the log with the expected texts. The final
// slope case also shows that one attempt can name two faults.
TEST_F(CharacterControllers, InvalidDescriptionsLogTheirDiagnosticsAndLeaveNoController)
{
    struct Case
    {
        const char* what;
        float slope, step, skin;
        bool made;
        std::vector<const char*> texts;
    };
    // 95 degrees passes alone because its negative cosine is clamped to 0. The offset of 2.5
    // exceeds the full height 1.4 + 0.3 * 2 = 2. Beside a zero skin the slope of 95 is named too.
    const Case cases[] = {
        {"slope 95 alone is no fault", 95, 0.3f, 0.08f, true, {}},
        {"zero skin", 45, 0.3f, 0, false, {kSkinWidthMessage}},
        {"step over the capsule", 45, 2.5f, 0.08f, false, {"Step Offset must be less or equal to 1.4 + 0.3 * 2"}},
        {"zero skin with slope 95", 95, 0.3f, 0, false, {kSlopeLimitAbove90Message, kSkinWidthMessage}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made inactive, so the setters only store their values and the one creation attempt
        // happens at Activate.
        GameObject* object = world.MakeObject("Player", Vector3f(0, 5, 0), nullptr, false);
        CharacterController* controller = world.Add<CharacterController>(object);
        controller->SetSlopeLimit(c.slope);
        controller->SetSkinWidth(c.skin);
        // Stored unclamped, as a file would give it.
        if (c.step > 2)
        {
            // SetStepOffset clamps to the height. Raising the height to 3 lets 2.5 through, and
            // putting it back to 2 afterwards does not touch the offset.
            controller->SetHeight(3);
            controller->SetStepOffset(c.step);
            controller->SetHeight(2);
        }
        log.lines.clear();
        object->Activate();
        EXPECT_EQ(controller->GetController() != nullptr, c.made);
        for (const char* text : c.texts)
            EXPECT_EQ(log.Count(text), 1) << text;
        // The fallback text would mean that a refused description was not explained by the checks.
        EXPECT_EQ(log.Count(kUncaughtControllerErrorMessage), 0);
        if (c.made)
        {
            EXPECT_TRUE(log.lines.empty());
            // cos(95 degrees) is about -0.087, clamped to 0.
            EXPECT_FLOAT_EQ(controller->GetController()->getSlopeLimit(), 0.0f);
            // An invalid re-creation takes the existing controller away.
            controller->SetSkinWidth(0);
            // A new slope limit recreates the controller. The old one is released before the zero
            // skin width makes the new description fail, so none is left.
            controller->SetSlopeLimit(40);
            EXPECT_EQ(controller->GetController(), nullptr);
        }
        object->Deactivate(0);
    }
}

// Loads a component whose stored trigger flag is true, which SetIsTrigger would not have allowed,
// and checks that adding it to an object clears the flag with one message.
TEST_F(CharacterControllers, AStoredTriggerFlagIsRefusedWithItsText)
{
    CharacterController* source = world.objects.Make<CharacterController>();
    source->Reset();
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    // The component's game object reference, the material reference, then the trigger flag.
    constexpr size_t kTriggerOffset = 12 + 12;
    // Both checks guard the offset: if the layout in front of the flag changed, the test would
    // otherwise alter some other byte.
    ASSERT_GT(bytes.size(), kTriggerOffset);
    ASSERT_EQ(bytes[kTriggerOffset], 0);
    bytes[kTriggerOffset] = 1;
    CharacterController* loaded = world.objects.Make<CharacterController>();
    ASSERT_FALSE(ReadPhysicsFuzzInput(*loaded, false, bytes.data(), bytes.size()));
    // Reading stores the flag as it is. The refusal comes later, when the component joins its game
    // object.
    ASSERT_TRUE(loaded->GetIsTrigger());
    GameObject* object = world.MakeObject("Loaded", Vector3f(0, 3, 0));
    log.lines.clear();
    object->AddComponentInternal(loaded);
    EXPECT_NE(loaded->GetController(), nullptr);
    EXPECT_EQ(log.Count(kControllerTriggerMessage), 1);
    EXPECT_FALSE(loaded->GetIsTrigger());
    object->Deactivate(0);
}

// Starts a fall first, since the reset of the vertical speed is what tells a teleport from a
// change within the tolerance.
TEST_F(CharacterControllers, MovingTheTransformTeleportsOnlyPastTheTolerance)
{
    GameObject* player;
    CharacterController* controller = MakeController(Vector3f(0, 2, 0), &player);
    controller->SimpleMove(Vector3f(0, 0, 0));
    ASSERT_LT(controller->GetVerticalSpeed(), 0.0f);
    const float fallSpeed = controller->GetVerticalSpeed();
    const double y = controller->GetController()->getPosition().y;
    // 1e-6 is below the tolerance of 1e-5: the kit's z has to stay exactly 0 and the fall has to
    // go on.
    player->GetTransform()->SetPosition(player->GetTransform()->GetPosition() + Vector3f(0, 0, 1e-6f));
    controller->TransformChanged(false);
    EXPECT_EQ(controller->GetController()->getPosition().z, 0.0);
    EXPECT_FLOAT_EQ(controller->GetVerticalSpeed(), fallSpeed);
    // A real teleport: the kit's centre takes the new position, and the fall speed returns to 0.
    player->GetTransform()->SetPosition(Vector3f(5, 4, 0));
    controller->TransformChanged(false);
    EXPECT_NEAR(controller->GetController()->getPosition().x, 5.0, 1e-6);
    EXPECT_NEAR(controller->GetController()->getPosition().y, 4.0, 1e-6);
    EXPECT_NE(controller->GetController()->getPosition().y, y);
    EXPECT_FLOAT_EQ(controller->GetVerticalSpeed(), 0.0f);
}

// Joints break inside the step on workers while a controller walks between the steps.
TEST(CharacterControllerThreads, JointsBreakingAndAControllerMovingOnThreeWorkers)
{
    // Three workers, so that breaking joints are handled on other threads while the main thread
    // makes the moves.
    PhysicsWorld world(3);
    GameObject* floorObject = world.MakeObject("Floor", Vector3f(0, -0.5f, 0));
    world.AddBox(floorObject, Vector3f(60, 1, 60));
    std::vector<FixedJoint*> joints;
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 8; ++i)
    {
        // The crates stand in a row from x = -8 to 6 at z = 5. The player walks at z = -3, so the
        // two groups do not touch.
        GameObject* crate = world.MakeObject("Crate", Vector3f(float(i) * 2 - 8, 3, 5));
        world.AddBox(crate, Vector3f(0.5f, 0.5f, 0.5f));
        Rigidbody* body = world.Add<Rigidbody>(crate);
        body->SetUseGravity(false);
        FixedJoint* joint = world.Add<FixedJoint>(crate);
        // Limits run from 200 to 550, so the push of 1000 exceeds each of them.
        joint->SetBreakForce(200 + 50 * float(i));
        world.AddReceiver(crate, "crate", {});
        joints.push_back(joint);
        bodies.push_back(body);
    }
    GameObject* player = world.MakeObject("Player", Vector3f(-10, kCentreAboveFeet, -3));
    world.AddReceiver(player, "player", {});
    CharacterController* controller = world.Add<CharacterController>(player);
    ASSERT_NE(controller->GetController(), nullptr);
    for (int step = 0; step < 60; ++step)
    {
        // A force acts for one step only, so it is applied again before each.
        for (Rigidbody* body : bodies)
            body->AddForce(Vector3f(1000, 0, 0), kForceModeForce);
        // The move comes between two steps, not during one, on the thread that also runs the test.
        controller->Move(Vector3f(0.2f, -0.05f, 0));
        world.Step();
    }
    int breaks = 0;
    for (const ReceivedPhysicsMessage& message : ReceivedPhysicsMessages())
        breaks += message.message == "OnJointBreak" ? 1 : 0;
    EXPECT_EQ(breaks, 8);
    for (FixedJoint* joint : joints)
        world.Forget(joint);
    // 60 moves of 0.2 make 12, from -10 to 2. Nothing stood in the way, and the breaking joints
    // did not disturb the walk.
    EXPECT_NEAR(player->GetTransform()->GetPosition().x, -10 + 60 * 0.2f, 0.01f);
    EXPECT_TRUE(controller->IsGrounded());
}
}

namespace
{
// Counts the manager's controllers through three ways of losing one: disabling, deactivating the
// object and cleanup before destruction. Enabling and activating must each bring back exactly one.
TEST_F(CharacterControllers, DisablingDeactivatingAndDestroyingReleaseTheKitController)
{
    PxControllerManager* manager = GetControllerManager();
    ASSERT_NE(manager, nullptr);
    GameObject* player;
    CharacterController* controller = MakeController(Vector3f(0, 0, 0), &player);
    EXPECT_EQ(manager->getNbControllers(), 1u);
    PxShape* shape = controller->GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->userData, controller);
    // Both ways back from a shape to its component have to lead here: the user data serves the hit
    // report, the filter words serve the query filter.
    EXPECT_EQ(ReadFilterIdentity(shape->getQueryFilterData().word1, shape->getQueryFilterData().word3), controller);
    controller->SetEnabled(false);
    EXPECT_EQ(manager->getNbControllers(), 0u);
    EXPECT_EQ(controller->GetShape(), nullptr);
    controller->SetEnabled(true);
    EXPECT_EQ(manager->getNbControllers(), 1u);
    player->Deactivate(0);
    EXPECT_EQ(manager->getNbControllers(), 0u);
    player->Activate();
    EXPECT_EQ(manager->getNbControllers(), 1u);
    controller->CleanupBeforeDestroy();
    EXPECT_EQ(manager->getNbControllers(), 0u);
    EXPECT_EQ(controller->GetController(), nullptr);
}
}

namespace
{
// The manager is bound to one scene, so a recreated scene needs a new one. The scenes are compared
// and not the two manager pointers, as a new manager may be given the address of the old.
TEST(CharacterControllerManager, FollowsTheDefaultSceneThroughItsRecreation)
{
    PhysicsWorld world;
    PxControllerManager* first = GetControllerManager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->getScene(), GetDefaultPxScene());
    PhysicsManager::RecreateSceneIfEmpty();
    PxControllerManager* second = GetControllerManager();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&second->getScene(), GetDefaultPxScene());
    // A controller made now lives in the new scene.
    GameObject* player = world.MakeObject("Player", Vector3f(0, 3, 0));
    CharacterController* controller = world.Add<CharacterController>(player);
    ASSERT_NE(controller->GetController(), nullptr);
    // The component fetched the manager at creation time, so its actor belongs to the scene that
    // exists now.
    EXPECT_EQ(controller->GetController()->getActor()->getScene(), GetDefaultPxScene());
}
}

namespace
{
// Sends root motion as a message, so the registered handler is covered along with the blending.
// The rotation is applied to the transform, and handled reports whether the controller took the
// motion.
TEST_F(CharacterControllers, RootMotionMovesThroughTheControllerWithGravityByItsWeight)
{
    GameObject* player;
    CharacterController* controller = MakeController(Vector3f(0, 2, 0), &player);
    // 45 degrees about y: sine and cosine of 22.5 degrees.
    const Quaternionf turned(0, 0.38268343f, 0, 0.92387953f);
    struct Case
    {
        float weight;
        float expectedY;
    };
    // Weight 1: the fall alone; 0: the animation's own rise; past 1 clamped to 1.
    const float fall = -9.81f * 0.02f * 0.02f;
    // One step of fall is 9.81 * 0.02 * 0.02 = 0.003924. Without the clamp, weight 3 would give 3
    // * -0.003924 - 2 * 0.05, about -0.112, so the third case would clearly fail.
    const Case cases[] = {{1, fall}, {0, 0.05f}, {3, fall}};
    for (const Case& c : cases)
    {
        // The vertical speed starts from 0 each time (a teleport resets it).
        player->GetTransform()->SetPosition(Vector3f(0, 2 + kCentreAboveFeet, 0));
        controller->TransformChanged(false);
        // Only the change in height is compared, which keeps the start position out of the
        // expected values.
        const float before = player->GetTransform()->GetPosition().y;
        RootMotionData data{Vector3f(0.1f, 0.05f, 0), turned, c.weight, false};
        MessageData message{&kTypeRecordRootMotionData, reinterpret_cast<intptr_t>(&data), 0};
        player->SendMessage(kAnimatorMoveBuiltin, &message);
        EXPECT_TRUE(data.handled) << c.weight;
        EXPECT_NEAR(player->GetTransform()->GetPosition().y - before, c.expectedY, 1e-4f) << c.weight;
        EXPECT_NEAR(player->GetTransform()->GetRotation().y, turned.y, 1e-5f) << c.weight;
    }
    // A disabled controller leaves the motion to the animator.
    controller->SetEnabled(false);
    // handled starts false and has to stay so, since the component returns before it moves
    // anything.
    RootMotionData data{Vector3f(0.1f, 0, 0), turned, 1, false};
    MessageData message{&kTypeRecordRootMotionData, reinterpret_cast<intptr_t>(&data), 0};
    player->SendMessage(kAnimatorMoveBuiltin, &message);
    EXPECT_FALSE(data.handled);
}
}
