// Physics2DSettings: the stored form and its old names, clamps into the tunables, the layer matrix
// and its messages, gravity, and the refusals of Simulate.
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    // Checks the settings through a test world: what setters store and push, how the layer matrix
    // behaves, what survives a round trip through stored data, and when bodies wake or steps are
    // refused. The tunables are globals, so the expectations read them directly after each setter.
    // Log captures are scoped to single calls, which lets this helper's result be compared as the
    // complete list of messages. Several tests build on state left by their earlier steps, so the
    // order of statements inside a test matters.
    std::vector<std::string> Texts(const LogTestCapture& capture) { return capture.ListenedTexts(); }
}

// Clamps of the setters and what reaches the tunables.
TEST(Physics2DSettings, SettersClampAndPushTheSolverValuesIntoTheTunables)
{
    Physics2DWorld world;
    Physics2DSettings& settings = *world.settings;
    // The angular defaults are stored in degrees and expected here in radians: 360 gives
    // 6.2831855, 8 gives 0.13962634 and 2 gives 0.034906585.
    EXPECT_FLOAT_EQ(6.2831855f, b2_maxRotation) << "the defaults";
    EXPECT_FLOAT_EQ(39.478420f, b2_maxRotationSquared);
    EXPECT_FLOAT_EQ(0.13962634f, b2_maxAngularCorrection);
    EXPECT_FLOAT_EQ(0.034906585f, b2_angularSleepTolerance);
    EXPECT_FLOAT_EQ(100.0f, b2_maxTranslation);

    // Each case holds pointers to the field and to the tunable, so both are read after the setter
    // has run. Stored and pushed values are separate columns because angles change unit: 180 stays
    // 180 in the field and becomes 3.1415925 in the tunable.
    struct
    {
        void (Physics2DSettings::*set)(float);
        float value;
        float stored;
        const float* field;
        const float* tunable;
        float tunableValue;
    } const cases[] = {
        {&Physics2DSettings::SetDefaultContactOffset, 5.0f, 1.0f, &settings.m_DefaultContactOffset, &b2_polygonRadius, 1.0f},
        {&Physics2DSettings::SetDefaultContactOffset, 0.0f, 0.0001f, &settings.m_DefaultContactOffset, &b2_polygonRadius, 0.0001f},
        {&Physics2DSettings::SetMaxRotationSpeed, 180.0f, 180.0f, &settings.m_MaxRotationSpeed, &b2_maxRotation, 3.1415925f},
        {&Physics2DSettings::SetMaxTranslationSpeed, 2e7f, 1000000.0f, &settings.m_MaxTranslationSpeed, &b2_maxTranslation, 1000000.0f},
        {&Physics2DSettings::SetVelocityThreshold, -1.0f, 0.0001f, &settings.m_VelocityThreshold, &b2_velocityThreshold, 0.0001f},
        {&Physics2DSettings::SetBaumgarteTimeOfImpactScale, 0.5f, 0.5f, &settings.m_BaumgarteTimeOfImpactScale, &b2_toiBaugarte, 0.5f},
        {&Physics2DSettings::SetTimeToSleep, 3.0f, 3.0f, &settings.m_TimeToSleep, &b2_timeToSleep, 3.0f},
    };
    for (const auto& c : cases)
    {
        (settings.*c.set)(c.value);
        EXPECT_FLOAT_EQ(c.stored, *c.field) << c.value;
        EXPECT_FLOAT_EQ(c.tunableValue, *c.tunable) << c.value;
    }
    // The square must follow the 180 degree case above; the later cases push all tunables again
    // but leave the rotation speed alone.
    EXPECT_FLOAT_EQ(3.1415925f * 3.1415925f, b2_maxRotationSquared);
    // Zero and a negative count both have to end as one iteration.
    for (int value : {0, -5})
    {
        settings.SetVelocityIterations(value);
        settings.SetPositionIterations(value);
        EXPECT_EQ(1, settings.m_VelocityIterations);
        EXPECT_EQ(1, settings.m_PositionIterations);
    }
    settings.SetContactArrowScale(5.0f);
    EXPECT_FLOAT_EQ(1.0f, settings.contactArrowScale);
}

// The layer matrix: symmetric ignores, one-row masks, and the four messages for bad layers.
TEST(Physics2DSettings, TheLayerMatrixOperationsAndTheirMessages)
{
    Physics2DWorld world;
    Physics2DSettings& settings = *world.settings;
    settings.IgnoreLayerCollision(3, 8, true);
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(3, 8));
    EXPECT_TRUE(settings.GetIgnoreLayerCollision(8, 3));
    // A layer can also ignore itself. Row 3 has now lost bits 8 and 3, which leaves 0xFFFFFEF7.
    settings.IgnoreLayerCollision(3, 3, true);
    EXPECT_EQ(0xFFFFFFFFu & ~(1u << 8) & ~(1u << 3), settings.GetLayerCollisionMask(3));
    // Allowing the pair again restores bit 8 in row 3 and bit 3 in row 8; the self-ignore of layer
    // 3 is unaffected.
    settings.IgnoreLayerCollision(3, 8, false);
    EXPECT_FALSE(settings.GetIgnoreLayerCollision(8, 3));
    // Clearing row 5 makes it ignore every layer, itself included, while the other rows keep bit
    // 5. The loop leaves out k = 5 in the second check because that is the cleared row.
    settings.SetLayerCollisionMask(5, 0);
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_TRUE(settings.GetIgnoreLayerCollision(5, k));
        if (k != 5)
        {
            EXPECT_FALSE(settings.GetIgnoreLayerCollision(k, 5)) << "the other rows keep their bits";
        }
    }

    // The cases cover one past the end, a negative layer, a bad second argument, and the return
    // values the two getters give on refusal.
    struct
    {
        const char* format;
        std::function<void()> call;
    } const refusals[] = {
        {kIgnoreLayerCollisionLayerMessage, [&] { settings.IgnoreLayerCollision(32, 0, true); }},
        {kIgnoreLayerCollisionLayerMessage, [&] { settings.IgnoreLayerCollision(-1, 0, true); }},
        {kGetIgnoreLayerCollisionLayerMessage, [&] { EXPECT_FALSE(settings.GetIgnoreLayerCollision(0, 40)); }},
        {kSetLayerCollisionMaskLayerMessage, [&] { settings.SetLayerCollisionMask(32, 0); }},
        {kGetLayerCollisionMaskLayerMessage, [&] { EXPECT_EQ(0xFFFFFFFFu, settings.GetLayerCollisionMask(40)); }},
    };
    // This is a copy, not a reference, so the final comparison can detect a refused call that
    // still wrote to the matrix.
    const dynamic_array<uint32_t> before = settings.GetLayerCollisionMatrix();
    for (const auto& refusal : refusals)
    {
        // A new capture for each call proves that every refusal logs exactly one message, with 31
        // filled in as the highest layer.
        LogTestCapture capture;
        refusal.call();
        EXPECT_EQ((std::vector<std::string>{Format(refusal.format, 31).c_str()}), Texts(capture));
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), settings.GetLayerCollisionMatrix().begin()));
}

// A fresh settings object stores 212 bytes; a stored matrix of another length reads back as
// exactly 32 rows, missing rows colliding with everything.
TEST(Physics2DSettings, TheStreamIs212BytesAndOtherMatrixLengthsBecome32Rows)
{
    Physics2DWorld world;
    Physics2DSettings& settings = *world.settings;
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    // Gravity takes 8 bytes, the material reference 12, the two iteration counts 8, eleven floats
    // 44 and six bools 6, padded to 80. The row count adds 4 and 32 rows add 128, which makes 212.
    ASSERT_EQ(212u, bytes.size());
    EXPECT_FLOAT_EQ(-9.81f, ReadAt<float>(bytes, 4));
    EXPECT_EQ(32, ReadAt<int32_t>(bytes, 80));
    EXPECT_EQ(0xFFFFFFFFu, ReadAt<uint32_t>(bytes, 84));

    for (int32_t rows : {3, 40})
    {
        // Keeps everything before the row count at byte 80, then appends a different count and its
        // rows.
        std::vector<uint8_t> changed(bytes.begin(), bytes.begin() + 80);
        const int32_t count = rows;
        changed.insert(changed.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
        for (int32_t i = 0; i < rows; ++i)
        {
            // Each row holds its own index, so a kept row can be told from a filled one. Row 31
            // reads 31 when 40 rows are stored and all ones when only 3 are.
            const uint32_t row = uint32_t(i);
            changed.insert(changed.end(), reinterpret_cast<const uint8_t*>(&row), reinterpret_cast<const uint8_t*>(&row) + 4);
        }
        Physics2DSettings* read = KAVRI_NEW(Physics2DSettings, kMemBaseObject)(kMemBaseObject);
        read->Reset();
        ReadWithStreamTransfer(*read, changed);
        ASSERT_EQ(32u, read->GetLayerCollisionMatrix().size()) << rows;
        EXPECT_EQ(2u, read->GetLayerCollisionMask(2));
        EXPECT_EQ(rows > 31 ? 31u : 0xFFFFFFFFu, read->GetLayerCollisionMask(31));
        DeleteObject(read);
    }
}

// A truncated stream is refused whole: the settings keep their values.
TEST(Physics2DSettings, ATruncatedStreamKeepsTheValues)
{
    Physics2DWorld world;
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*world.settings);
    Physics2DSettings* read = KAVRI_NEW(Physics2DSettings, kMemBaseObject)(kMemBaseObject);
    read->Reset();
    read->m_Gravity = Vector2f(1, 2);
    // Byte 100 falls after the fourth matrix row, so all the scalar values are still readable. The
    // test thus shows that even complete fields are dropped when a later one is cut short.
    bytes.resize(100);
    ReadWithStreamTransfer(*read, bytes);
    // The stream holds the default of -9.81, so a 2 here means that nothing was copied from it.
    EXPECT_FLOAT_EQ(2.0f, read->m_Gravity.y);
    EXPECT_EQ(32u, read->GetLayerCollisionMatrix().size());
    DeleteObject(read);
}

namespace
{
    // Older data: the four flags and the contact offset under their earlier names.
    struct OldSettingsLayout
    {
        // Reuses the current value struct for storage; only the names given to the transfer are
        // old.
        Physics2DSettingsValues values;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version equals the one the current Transfer sets, so the names, not a version
            // step, decide how this data loads.
            transfer.SetVersion(3);
            transfer.Transfer(values.m_Gravity, "m_Gravity");
            transfer.Transfer(values.m_VelocityIterations, "m_VelocityIterations");
            // The offset comes much earlier here than in the current layout, which works because
            // the type tree read matches fields by name rather than position.
            transfer.Transfer(values.m_DefaultContactOffset, "m_MinPenetrationForPenalty");
            transfer.Transfer(values.m_QueriesHitTriggers, "m_RaycastsHitTriggers");
            transfer.Transfer(values.m_QueriesStartInColliders, "m_RaycastsStartInColliders");
            transfer.Transfer(values.m_ChangeStopsCallbacks, "m_DeleteStopsCallbacks");
            transfer.Align();
        }
    };
}

TEST(Physics2DSettings, OldFieldNamesLoadIntoTheNewFields)
{
    Physics2DWorld world;
    OldSettingsLayout layout;
    // Every value set here differs from its default, so a rename that failed to match would leave
    // the default and fail the test.
    layout.values.m_Gravity = Vector2f(0, -3);
    layout.values.m_DefaultContactOffset = 0.05f;
    layout.values.m_QueriesHitTriggers = false;
    layout.values.m_QueriesStartInColliders = false;
    layout.values.m_ChangeStopsCallbacks = true;
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "Physics2DSettings", tree);
    Physics2DSettings& settings = *world.settings;
    // The tree describes the old layout, and the renames registered by InitializeClass connect its
    // names to the current fields.
    ReadWithTypeTree(settings, tree, bytes);
    EXPECT_FLOAT_EQ(-3.0f, settings.m_Gravity.y);
    EXPECT_FLOAT_EQ(0.05f, settings.m_DefaultContactOffset);
    EXPECT_FALSE(settings.m_QueriesHitTriggers);
    EXPECT_FALSE(settings.m_QueriesStartInColliders);
    EXPECT_TRUE(settings.m_ChangeStopsCallbacks);
    EXPECT_EQ(32u, settings.GetLayerCollisionMatrix().size()) << "a matrix the data lacks keeps its rows";
}

// Gravity (0, 0) wakes nobody; (0, -1) wakes sleeping dynamic bodies whose gravity scale is not 0.
TEST(Physics2DSettings, AGravityChangeWakesOnlySleepingDynamicBodiesThatFeelIt)
{
    Physics2DWorld world;
    GameObject* falling = world.MakeBall("Falling", Vector3f(0, 0, 0), 0.5f);
    GameObject* floating = world.MakeBall("Floating", Vector3f(5, 0, 0), 0.5f);
    GameObject* kinematic = world.MakeBall("Kinematic", Vector3f(10, 0, 0), 0.5f, kRigidbodyKinematic);
    // A gravity scale of 0 makes this dynamic body immune to gravity, the second reason besides
    // body type for staying asleep.
    Physics2DWorld::BodyOf(floating)->SetGravityScale(0.0f);
    for (GameObject* gameObject : {falling, floating, kinematic})
        Physics2DWorld::BodyOf(gameObject)->SetSleeping(true);
    // Zero gravity returns before the body loop, so even the body that feels gravity stays asleep.
    world.settings->SetGravity(Vector2f(0, 0));
    EXPECT_TRUE(Physics2DWorld::BodyOf(falling)->IsSleeping());
    // Now the loop runs and wakes only the dynamic body with a non-zero gravity scale.
    world.settings->SetGravity(Vector2f(0, -1));
    EXPECT_FALSE(Physics2DWorld::BodyOf(falling)->IsSleeping());
    EXPECT_TRUE(Physics2DWorld::BodyOf(floating)->IsSleeping());
    EXPECT_TRUE(Physics2DWorld::BodyOf(kinematic)->IsSleeping());
}

// The refusals of Simulate in their order, with their texts (doubled spaces kept).
TEST(Physics2DSettings, SimulateRefusesInItsOrder)
{
    Physics2DWorld world;
    PhysicsManager2D& manager = *world.manager;
    {
        LogTestCapture capture;
        // Automatic simulation is on by default, and that alone refuses a manual step, even in an
        // empty world.
        EXPECT_FALSE(manager.Simulate(0.02f));
        EXPECT_EQ((std::vector<std::string>{kSimulateAutoSimulationMessage}), Texts(capture));
    }
    world.settings->m_AutoSimulation = false;
    {
        LogTestCapture capture;
        // An empty world reports success and logs nothing, although the time is negative.
        EXPECT_TRUE(manager.Simulate(-1.0f)) << "an empty world is tested before the time";
        EXPECT_TRUE(Texts(capture).empty());
    }
    // With a body present, the same negative time gets past the empty-world test and is refused.
    world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    {
        LogTestCapture capture;
        EXPECT_FALSE(manager.Simulate(-1.0f));
        EXPECT_EQ((std::vector<std::string>{kSimulateNegativeTimeMessage}), Texts(capture));
    }
    EXPECT_TRUE(manager.Simulate(0.0f)) << "a step of 0 runs";
    // Spelling the text out pins its exact wording, which a comparison with the constant alone
    // would not.
    EXPECT_EQ(std::string("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run."),
        kSimulateNegativeTimeMessage);

    // With automatic simulation off, the fixed-step slot does nothing.
    GameObject* ball = world.MakeBall("Faller", Vector3f(0, 10, 0), 0.5f);
    // Automatic simulation is still off from above. A step taken here would let gravity pull the
    // ball below 10.
    manager.SimulateFixedStep();
    EXPECT_FLOAT_EQ(10.0f, ball->GetTransform()->GetPosition().y);
}
