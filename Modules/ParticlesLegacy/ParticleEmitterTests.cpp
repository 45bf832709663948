// The legacy emitter with reseeded generators and a stepped clock: timed emission with its
// accumulator and cap, one-shot bursts, inherited movement, script bursts of any count, the
// active list's order and membership, each emitter's companions run before the next emitter, the
// frame's slot between the late update and the particle systems' stop pass, and the conversions of
// particles to and from scripts.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <cmath>
#include <string>
#include <vector>

using namespace LegacyParticlesTest;

namespace
{
// Records the order in which emitters place their particles; one may leave the list meanwhile.
std::vector<std::string> s_Placed;

// Logs its game object's name and then hands over to the ellipsoid placement, so the particles are
// still born as usual. The log is shared by the whole test file, so a test that reads it has to
// clear it first.
class RecordingEmitter : public EllipsoidParticleEmitter
{
public:
    explicit RecordingEmitter(MemLabel label) : EllipsoidParticleEmitter(label) {}
    void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, uint32_t first) override
    {
        s_Placed.push_back(GetGameObjectPtr()->GetName());
        // Unlinks in the middle of the emitter's own update. Unlink nulls both links, so a walk
        // that read this node's next pointer afterwards would find null and lose the rest of the
        // list.
        if (leaveList)
            UpdateActiveListMembership(false);
        EllipsoidParticleEmitter::SetupParticles(particles, velocity, rotation, first);
    }
    bool leaveList = false;
};

class ParticleEmitterTest : public Fixture
{
protected:
    EllipsoidParticleEmitter* MakeSteady(float emission, float energy)
    {
        // Equal minimum and maximum take the random range out of emission and energy, so the tests
        // can expect exact counts.
        EllipsoidParticleEmitter* emitter = MakeEmitter("emitter");
        emitter->minEmission = emitter->maxEmission = emission;
        emitter->minEnergy = emitter->maxEnergy = energy;
        return emitter;
    }
};

// A script-side particle in opaque white whose other fields are zero. With the default start
// energy of 0, a live value relies on WriteParticles to raise the start energy to the energy.
ManagedLegacyParticle Value(const Vector3f& position, float energy, float startEnergy = 0.0f)
{
    ManagedLegacyParticle value{};
    value.position = position;
    value.energy = energy;
    value.startEnergy = startEnergy;
    value.color = ColorRGBAf(1, 1, 1, 1);
    return value;
}
} // namespace

TEST_F(ParticleEmitterTest, TimedEmissionCarriesTheFractionAndStopsAtTheCap)
{
    EllipsoidParticleEmitter* emitter = MakeSteady(10.0f, 3.0f);
    // Each step adds 10 × 0.07 = 0.7 to the accumulator, and whole particles are taken out of it:
    // 0.7 gives none, 1.4 gives one and leaves 0.4, 1.1 gives one and leaves 0.1.
    const struct
    {
        size_t count;
        float accumulator;
    } steps[] = {{0, 0.7f}, {1, 0.4f}, {2, 0.1f}};
    for (const auto& step : steps)
    {
        emitter->UpdateParticleSystem(0.07f);
        EXPECT_EQ(step.count, emitter->GetParticles().size());
        EXPECT_NEAR(step.accumulator, emitter->GetEmissionAccumulator(), 1e-5f);
    }

    // 10 per second for at most 2 seconds: 20 + 0.99999994 rounds to 21 in float.
    EllipsoidParticleEmitter* capped = MakeSteady(10.0f, 2.0f);
    // A step of one second asks for 10 particles. The third would reach 30 and is cut to 21, and
    // the fourth finds no room.
    for (size_t expected : {10u, 20u, 21u, 21u})
    {
        capped->UpdateParticleSystem(1.0f);
        EXPECT_EQ(expected, capped->GetParticles().size());
    }
    // The capacity equals the cap exactly, so the array is sized from the cap and not by growth in
    // doubling steps.
    EXPECT_EQ(21u, capped->GetParticles().capacity());
}

TEST_F(ParticleEmitterTest, OneShotEmitsItsRoundedBurstOnlyIntoAnEmptyArray)
{
    // A one-shot burst takes its count from the emission value itself, not from emission times the
    // step: 7.6 rounds to 8 whatever the delta time.
    EllipsoidParticleEmitter* emitter = MakeSteady(7.6f, 3.0f);
    emitter->oneShot = true;
    emitter->UpdateParticleSystem(0.02f);
    EXPECT_EQ(8u, emitter->GetParticles().size());
    // The array still holds the first burst, so this update adds nothing and leaves no fraction
    // behind. Emptying the array is what lets the next burst out.
    emitter->UpdateParticleSystem(0.02f);
    EXPECT_EQ(8u, emitter->GetParticles().size());
    EXPECT_EQ(0.0f, emitter->GetEmissionAccumulator());
    emitter->ClearParticles();
    emitter->UpdateParticleSystem(0.02f);
    EXPECT_EQ(8u, emitter->GetParticles().size());
}

TEST_F(ParticleEmitterTest, NewParticlesInheritTheEmitterMovementButNotOnTheFirstBurst)
{
    // Moving from x = 5 to x = 6 in 0.02 s is 50 units per second, and the expected 2.5 is a
    // twentieth of that. In local space the particles move with the transform, so they inherit no
    // velocity.
    const struct
    {
        bool worldSpace;
        float expectedX;
    } cases[] = {{true, 2.5f}, {false, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.worldSpace);
        EllipsoidParticleEmitter* emitter = MakeSteady(100.0f, 3.0f);
        emitter->ellipsoid = Vector3f(0, 0, 0);
        emitter->useWorldSpace = c.worldSpace;
        Transform* transform = emitter->GetGameObjectPtr()->GetTransform();
        transform->SetPosition(Vector3f(5, 0, 0));
        emitter->UpdateParticleSystem(0.05f);
        ASSERT_FALSE(emitter->GetParticles().empty());
        // New records are appended, so back() is one of the particles born in the update just run.
        EXPECT_EQ(0.0f, emitter->GetParticles().back().velocity.x) << "the first burst inherits nothing";
        transform->SetPosition(Vector3f(6, 0, 0));
        const size_t before = emitter->GetParticles().size();
        emitter->UpdateParticleSystem(0.02f);
        ASSERT_GT(emitter->GetParticles().size(), before);
        EXPECT_NEAR(c.expectedX, emitter->GetParticles().back().velocity.x, 1e-4f);
        // A script's burst resets the positions first and inherits nothing.
        transform->SetPosition(Vector3f(9, 0, 0));
        // The emitter has moved 3 units since its last update, so a velocity would show up here if
        // the burst measured movement from the old position.
        emitter->EmitFromScript(1);
        EXPECT_EQ(0.0f, emitter->GetParticles().back().velocity.x);
    }
}

TEST_F(ParticleEmitterTest, EveryBurstCountStaysWithinTheLimitAndNeverShrinksTheArray)
{
    EllipsoidParticleEmitter* emitter = MakeSteady(0.0f, 3.0f);
    emitter->EmitNow(100, 1.0f);
    ASSERT_EQ(100u, emitter->GetParticles().size());
    // The bursts run on one array in sequence, so each expected size includes the bursts before
    // it. INT32_MIN is the edge where negating in 32 bits overflows, and INT32_MAX is where adding
    // to the present count does.
    const struct
    {
        int32_t scriptCount;
        size_t expected;
    } bursts[] = {{-1, 100}, {INT32_MIN, 100}, {0, 100}, {5, 105}, {INT32_MAX, kMaxLegacyParticles}, {1, kMaxLegacyParticles}};
    for (const auto& burst : bursts)
    {
        emitter->EmitFromScript(burst.scriptCount);
        EXPECT_EQ(burst.expected, emitter->GetParticles().size()) << burst.scriptCount;
    }
    // The array was full after the last burst. It is brought back to 100 so that a wrapped sum
    // would show as a wrong size and not be hidden by the limit.
    emitter->ClearParticles();
    emitter->EmitNow(100, 1.0f);
    // The largest unsigned count would wrap a 32-bit sum round to 99.
    emitter->EmitNow(0xFFFFFFFFu, 1.0f);
    EXPECT_EQ(kMaxLegacyParticles, emitter->GetParticles().size());
}

TEST_F(ParticleEmitterTest, EnergyUsesTheFrameDeltaEvenWhenSimulateStepsAnother)
{
    // Sets the frame's delta to 0.05 while the update below is given 0.5. Had the argument been
    // used, the energy would be 2.501 and not 2.051.
    Step(0.05);
    EllipsoidParticleEmitter* emitter = MakeSteady(10.0f, 2.0f);
    emitter->oneShot = true;
    emitter->UpdateParticleSystem(0.5f);
    ASSERT_FALSE(emitter->GetParticles().empty());
    const LegacyParticle& p = emitter->GetParticles()[0];
    EXPECT_EQ(2.0f, p.startEnergy);
    EXPECT_NEAR(2.0f + 0.05f + 0.001f, p.energy, 1e-5f);
}

TEST_F(ParticleEmitterTest, TheFrameUpdateRunsListedEmittersOldestFirstAndSkipsTinySteps)
{
    // The emitters join the list in the order they are made, which is the order the log is
    // expected to show.
    s_Placed.clear();
    RecordingEmitter* first = MakeEmitter<RecordingEmitter>("first");
    RecordingEmitter* second = MakeEmitter<RecordingEmitter>("second");
    RecordingEmitter* third = MakeEmitter<RecordingEmitter>("third");
    for (RecordingEmitter* emitter : {first, second, third})
        emitter->oneShot = true;
    second->leaveList = true;
    EXPECT_EQ(3u, GetActiveParticleEmitterCount());

    // The emitters are one-shot with empty arrays, so they would burst at once if the step were
    // not skipped.
    Step(0.00005);
    UpdateAllParticleEmitters();
    EXPECT_TRUE(s_Placed.empty()) << "a step below 0.0001 s does nothing";

    Step(0.02);
    UpdateAllParticleEmitters();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), s_Placed) << "one leaving mid-walk does not stop the walk";
    EXPECT_EQ(2u, GetActiveParticleEmitterCount());
    EXPECT_FALSE(second->IsInActiveList());

    // A disabled emitter stays listed and frozen.
    s_Placed.clear();
    // An empty one-shot emitter is ready to burst again, so its silence below can only come from
    // being disabled. The third stays silent because its array is still full, and the second has
    // left the list.
    first->ClearParticles();
    first->SetEnabled(false);
    UpdateAllParticleEmitters();
    EXPECT_TRUE(s_Placed.empty());
    EXPECT_TRUE(first->IsInActiveList());
}

namespace
{
// Stand-ins for the companions that record which game object's part ran.
void RecordAnimator(Component& animator, LegacyParticleArray&, LegacyParticleInfo&, float)
{
    // The companions are plain function pointers and cannot capture a test's state, which is why
    // these functions write to the shared log.
    s_Placed.push_back(std::string("animator ") + animator.GetGameObjectPtr()->GetName());
}
void RecordCollider(Component& collider, ParticleEmitter&, float)
{
    s_Placed.push_back(std::string("collider ") + collider.GetGameObjectPtr()->GetName());
}
void RecordRenderer(Component& renderer)
{
    s_Placed.push_back(std::string("renderer ") + renderer.GetGameObjectPtr()->GetName());
}
void RecordLateUpdate() { s_Placed.push_back("late update"); }
void RecordParticleSystemsEnd() { s_Placed.push_back("particle systems end"); }
} // namespace

TEST_F(ParticleEmitterTest, EachEmitterRunsWithItsAnimatorColliderAndRendererBeforeTheNext)
{
    LegacyParticleCompanions& companions = GetLegacyParticleCompanions();
    // The table is shared by the whole process. It is copied here and put back right after the
    // update, before the expectation, so that later tests get the real functions again.
    const LegacyParticleCompanions saved = companions;
    companions.updateAnimator = RecordAnimator;
    // Without this function no emitter can be destroyed by its animator during the walk, which
    // keeps the expected order complete.
    companions.shouldAutodestruct = nullptr;
    companions.updateCollider = RecordCollider;
    companions.updateRenderer = RecordRenderer;
    s_Placed.clear();
    for (const char* name : {"first", "second"})
    {
        RecordingEmitter* emitter = MakeEmitter<RecordingEmitter>(name);
        emitter->oneShot = true;
        // Added in another order than they run.
        AddTo<ParticleRenderer>(emitter);
        AddTo<WorldParticleCollider>(emitter);
        AddTo<ParticleAnimator>(emitter);
    }
    Step(0.02);
    UpdateAllParticleEmitters();
    companions = saved;
    EXPECT_EQ((std::vector<std::string>{"first", "animator first", "collider first", "renderer first", "second", "animator second",
                  "collider second", "renderer second"}),
        s_Placed);
}

TEST_F(ParticleEmitterTest, TheFrameRunsTheEmittersAfterTheLateUpdateAndBeforeTheParticleSystemsEnd)
{
    // Player-loop slots and the scene-load list outlive the test, so both are remembered here and
    // restored once the frame has run.
    const PlayerLoopSlots saved = GetPlayerLoopSlots();
    FixedCallbackList<>& finishing = GetEngineEventCallbacks().finishingSceneLoad;
    // Tells whether the scene-load callback was registered beforehand, so that the test removes it
    // only when its own module initialisation added it.
    const bool wasListed = finishing.IsRegistered(UpdateLegacyParticlesAfterSceneLoad);
    // Empties the frame so that just the two recorders and the module's own slot run. The module
    // has to be initialised after this, or its slot would be wiped as well.
    GetPlayerLoopSlots() = PlayerLoopSlots{};
    PlayerLoopSlot(kPlayerLoopScriptLateUpdate) = RecordLateUpdate;
    PlayerLoopSlot(kPlayerLoopParticleSystemsEnd) = RecordParticleSystemsEnd;
    InitializeParticlesLegacyModule();
    s_Placed.clear();
    MakeEmitter<RecordingEmitter>("puff")->oneShot = true;
    Step(0.02);
    PlayerLoop();
    GetPlayerLoopSlots() = saved;
    if (!wasListed)
        finishing.Unregister(UpdateLegacyParticlesAfterSceneLoad);
    EXPECT_EQ((std::vector<std::string>{"late update", "puff", "particle systems end"}), s_Placed);
}

TEST_F(ParticleEmitterTest, MembershipFollowsTheGameObjectAndADestroyedEmitterUnlinksItself)
{
    EllipsoidParticleEmitter* inactive = MakeEmitter("off", false);
    EXPECT_FALSE(inactive->IsInActiveList());
    // Adding a particle directly works on an emitter whose game object is inactive, and it must
    // not put that emitter in the list.
    inactive->EmitParticle(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(1, 2, 3, 4), 0.0f, 0.0f);
    EXPECT_EQ(1u, inactive->GetParticles().size());
    EXPECT_FALSE(inactive->IsInActiveList());

    EllipsoidParticleEmitter* active = MakeEmitter("on");
    EXPECT_TRUE(active->IsInActiveList());
    // Set by hand because nothing has been emitted yet; otherwise the check after the deactivation
    // would pass without proving that the flag is cleared.
    active->GetInfo().hadEverEmitted = true;
    active->Deactivate(0);
    EXPECT_FALSE(active->IsInActiveList());
    EXPECT_FALSE(active->GetInfo().hadEverEmitted);
    // Deactivate was called on the component alone and the game object is still active, so
    // switching emission on again is enough to list the emitter once more.
    active->SetEmit(false);
    active->SetEmit(true);
    EXPECT_TRUE(active->IsInActiveList());

    // Destroyed without a deactivation: the list must not keep pointing at it.
    const uint32_t listed = GetActiveParticleEmitterCount();
    // Made outside the fixture's object store and without a game object, so the delete below runs
    // the destructor alone, and the count shows whether it unlinked the node.
    EllipsoidParticleEmitter* loose = KAVRI_NEW(EllipsoidParticleEmitter, kMemBaseObject)(kMemBaseObject);
    loose->UpdateActiveListMembership(true);
    EXPECT_EQ(listed + 1, GetActiveParticleEmitterCount());
    KAVRI_DELETE(loose, kMemBaseObject);
    EXPECT_EQ(listed, GetActiveParticleEmitterCount());
}

TEST_F(ParticleEmitterTest, EmitParticleConvertsAnglesAndAddsNothingToAFullArray)
{
    EllipsoidParticleEmitter* emitter = MakeSteady(0.0f, 1.0f);
    emitter->EmitParticle(Vector3f(1, 2, 3), Vector3f(4, 5, 6), 0.5f, 2.0f, ColorRGBA32(9, 8, 7, 6), 180.0f, -90.0f);
    // This reference points into the array, so it must not be used after the EmitNow below, which
    // may move the records.
    const LegacyParticle& p = emitter->GetParticles()[0];
    EXPECT_FLOAT_EQ(3.14159265f, p.rotation);
    EXPECT_FLOAT_EQ(-3.14159265f / 2, p.angularVelocity);
    EXPECT_EQ(2.0f, p.startEnergy);
    EXPECT_TRUE(emitter->GetInfo().bounds.Contains(Vector3f(1, 2, 3)));
    // One particle is already there, so asking for the full limit adds one fewer and leaves the
    // array exactly full for the next call.
    emitter->EmitNow(kMaxLegacyParticles, 1.0f);
    emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(0, 0, 0, 0), 0.0f, 0.0f);
    EXPECT_EQ(kMaxLegacyParticles, emitter->GetParticles().size());
}

TEST_F(ParticleEmitterTest, ScriptWritesDropDeadValuesAndClampWhileReadsCheckTheirRange)
{
    EllipsoidParticleEmitter* emitter = MakeSteady(0.0f, 1.0f);
    // The middle value has no energy left. It is written to slot 1 but not counted, so the third
    // value lands in the same slot and two particles remain.
    ManagedLegacyParticle values[3] = {Value(Vector3f(1, 0, 0), 1.0f, 0.5f), Value(Vector3f(0, 7, 0), 0.0f), Value(Vector3f(0, 0, -3), 2.0f, 4.0f)};
    values[0].rotation = 180.0f;
    // One channel for each conversion case: above 1 clamps to 255, below 0 clamps to 0, 0.5 is
    // 127.5 and rounds to 128, and not-a-number becomes 0.
    values[0].color = ColorRGBAf(1.5f, -0.2f, 0.5f, NAN);
    emitter->WriteParticles(values, 3);
    ASSERT_EQ(2u, emitter->GetParticles().size());
    EXPECT_EQ(Vector3f(0, 0, -3), emitter->GetParticles()[1].position) << "the dead value is overwritten by the next";
    EXPECT_TRUE(emitter->GetInfo().bounds.Contains(Vector3f(0, 7, 0))) << "the bounds still hold the dropped position";
    EXPECT_EQ(1.0f, emitter->GetParticles()[0].startEnergy) << "start energy is never below energy";
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), emitter->GetParticles()[0].color);

    ManagedLegacyParticle read[2] = {};
    emitter->ReadParticles(read, 0, 2);
    EXPECT_FLOAT_EQ(180.0f, read[0].rotation);
    // A start energy of 4 above the energy of 2 is kept as given; only a lower one is raised.
    EXPECT_EQ(4.0f, read[1].startEnergy);
    // Colours are stored in 8 bits per channel, so the 0.5 written earlier comes back as 128 /
    // 255, about 0.502.
    EXPECT_FLOAT_EQ(128.0f / 255.0f, read[0].color.b);
    {
        LogTestCapture capture;
        ManagedLegacyParticle untouched[3] = {};
        // The array holds two particles. Asking for three runs one past the end and a first index
        // of -1 starts before it; both requests are refused whole instead of being shortened.
        emitter->ReadParticles(untouched, 0, 3);
        emitter->ReadParticles(untouched, -1, 1);
        EXPECT_EQ(2, CountPrinted(capture.AllPrinted(), kLegacyReadOutOfBoundsMessage));
        EXPECT_EQ(0.0f, untouched[0].energy) << "nothing is copied";
    }
    {
        LogTestCapture capture;
        // One value more than the limit of 16250 is enough to print the message once, and the
        // surplus is dropped.
        std::vector<ManagedLegacyParticle> many(kMaxLegacyParticles + 1, Value(Vector3f(0, 0, 0), 1.0f));
        emitter->WriteParticles(many.data(), int32_t(many.size()));
        EXPECT_EQ(1, CountPrinted(capture.AllPrinted(), "You are assigning more than 16250 particles"));
        EXPECT_EQ(kMaxLegacyParticles, emitter->GetParticles().size());
    }
}

TEST_F(ParticleEmitterTest, StoredSettingsRoundTripAndVersionOneScalesTheEmitterVelocity)
{
    EllipsoidParticleEmitter* emitter = MakeSteady(12.0f, 4.0f);
    emitter->emitterVelocityScale = 0.05f;
    emitter->ellipsoid = Vector3f(1, 2, 3);
    emitter->oneShot = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*emitter);
    EllipsoidParticleEmitter* copy = objects.Make<EllipsoidParticleEmitter>();
    // The stream form carries no field names or version, so this checks that writing and reading
    // visit the fields in the same order.
    ReadWithStreamTransfer(*copy, bytes);
    EXPECT_EQ(12.0f, copy->maxEmission);
    EXPECT_EQ(Vector3f(1, 2, 3), copy->ellipsoid);
    EXPECT_TRUE(copy->oneShot);

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*emitter, tree, 0);
    EXPECT_EQ(kParticleEmitterVersion, tree.GetNode(TypeTreeIterator{&tree, 0}).m_Version);
    ReadWithTypeTree(*copy, tree, bytes);
    EXPECT_EQ(0.05f, copy->emitterVelocityScale);
    // The same bytes are now labelled as version 1, so the reader has to convert: 0.05 / 40 =
    // 0.00125. The read before this one shows that version 2 leaves the value alone.
    tree.GetNode(TypeTreeIterator{&tree, 0}).m_Version = 1;
    ReadWithTypeTree(*copy, tree, bytes);
    EXPECT_FLOAT_EQ(0.00125f, copy->emitterVelocityScale);
}
