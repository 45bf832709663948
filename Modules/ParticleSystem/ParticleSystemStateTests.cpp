// The main settings (defaults, limits applied by every transfer kind, older stored versions, the
// consistency rule, the stored bytes), the runtime state (initial values, the playback-time step,
// nothing stored), and the module base (its switch in every kind, the module-to-simulation matrix).
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"

#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ParticleTest;

namespace
{
// One label for every state built here, so the runtime state test can check that its arrays were
// given the label passed to the constructor.
const MemLabel kLabel = kMemParticles;

// Places a float directly after the module, so the tests can see where the next field starts. If
// the switch did not align the stream, this field would be read or written at the wrong offset.
struct ModuleHolder
{
    ParticleSystemModule module;
    // Not zero, so a read that missed it or took its bytes from the wrong place would be noticed.
    float after = 2.5f;

    static const char* GetTypeString() { return "TestModule"; }
    // One template serves writing, reading, building the type tree and remapping, so all of them
    // visit the two fields in the same order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        module.Transfer(transfer);
        transfer.Transfer(after, "after");
    }
};

// Keeps the IDs in the order they are visited and returns each one raised by 100, so a test can
// check both which references were found and that the new ID was written back: 7 becomes 107.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> seen;
};

class ParticleSystemMainStateTest : public testing::Test
{
protected:
    // PPtr<Transform> takes the class's registered name.
    void SetUp() override { EnsureEngineClassesNumbered(); }
};
} // namespace

TEST_F(ParticleSystemMainStateTest, DefaultsAndTheConsistencyRule)
{
    ParticleSystemMainState state(kLabel);
    EXPECT_EQ(5.0f, state.lengthInSec);
    EXPECT_EQ(1.0f, state.simulationSpeed);
    EXPECT_EQ(0, state.stopAction);
    EXPECT_TRUE(state.looping);
    EXPECT_FALSE(state.prewarm);
    EXPECT_TRUE(state.playOnAwake);
    EXPECT_FALSE(state.useUnscaledTime);
    EXPECT_TRUE(state.autoRandomSeed);
    EXPECT_TRUE(state.useRigidbodyForVelocity);
    EXPECT_EQ(kMinMaxCurveScalar, state.startDelay.minMaxState);
    EXPECT_EQ(0.0f, state.startDelay.scalar);
    EXPECT_EQ(0, state.moveWithTransform);
    EXPECT_TRUE(state.moveWithCustomTransform.IsNull());
    EXPECT_EQ(1, state.scalingMode);
    EXPECT_EQ(0u, state.randomSeed);

    // Without looping there is no earlier cycle to prewarm from, so the rule clears prewarm and
    // leaves the delay at 2.
    state.startDelay.Reset(kMinMaxCurveScalar, 2.0f);
    state.looping = false;
    state.prewarm = true;
    state.CheckConsistency();
    EXPECT_FALSE(state.prewarm);
    EXPECT_EQ(2.0f, state.startDelay.scalar) << "the delay stays";
    state.looping = true;
    state.prewarm = true;
    // Starts in the random mode so that the check covers the whole curve: with looping and prewarm
    // both on, the rule sets the mode back to a constant as well as the value to 0.
    state.startDelay.Reset(kMinMaxCurveRandomBetweenScalars, 2.0f);
    state.CheckConsistency();
    EXPECT_TRUE(state.prewarm);
    EXPECT_EQ(kMinMaxCurveScalar, state.startDelay.minMaxState);
    EXPECT_EQ(0.0f, state.startDelay.scalar);
}

TEST_F(ParticleSystemMainStateTest, StoredValuesLoadWithinTheirLimitsThroughBothReaders)
{
    // store changes one thing in otherwise default stored data, and check looks at the state after
    // loading. Each pair runs through two readers and two byte orders, so a limit kept by only one
    // path is found.
    struct Case
    {
        const char* name;
        std::function<void(StoredParticleMainState&)> store;
        std::function<bool(const ParticleSystemMainState&)> check;
    };
    // The numeric cases step outside one end of a range and expect the nearest allowed value: a
    // length of 0 becomes 0.0001 and 250000 becomes 100000, a speed of 250 becomes 100, and a stop
    // action of 7 becomes 3.
    const Case cases[] = {
        {"length 0", [](StoredParticleMainState& s) { s.lengthInSec = 0.0f; }, [](const ParticleSystemMainState& m) { return m.lengthInSec == 0.0001f; }},
        {"length 250000", [](StoredParticleMainState& s) { s.lengthInSec = 250000.0f; }, [](const ParticleSystemMainState& m) { return m.lengthInSec == 100000.0f; }},
        {"speed -2", [](StoredParticleMainState& s) { s.simulationSpeed = -2.0f; }, [](const ParticleSystemMainState& m) { return m.simulationSpeed == 0.0f; }},
        {"speed 250", [](StoredParticleMainState& s) { s.simulationSpeed = 250.0f; }, [](const ParticleSystemMainState& m) { return m.simulationSpeed == 100.0f; }},
        {"stop action 7", [](StoredParticleMainState& s) { s.stopAction = 7; }, [](const ParticleSystemMainState& m) { return m.stopAction == 3; }},
        {"move with transform -1", [](StoredParticleMainState& s) { s.moveWithTransform = -1; }, [](const ParticleSystemMainState& m) { return m.moveWithTransform == 0; }},
        {"scaling mode 9", [](StoredParticleMainState& s) { s.scalingMode = 9; }, [](const ParticleSystemMainState& m) { return m.scalingMode == 2; }},
        {"negative start delay", [](StoredParticleMainState& s) {
             // The random mode uses both scalars, so both are made negative; holding only the
             // upper one to 0 would still allow a delay below 0.
             s.startDelay.minMaxState = kMinMaxCurveRandomBetweenScalars;
             s.startDelay.minScalar = -3.0f;
             s.startDelay.scalar = -1.0f;
         }, [](const ParticleSystemMainState& m) { return m.startDelay.minScalar == 0.0f && m.startDelay.scalar == 0.0f; }},
        {"start delay curve rebuilt", [](StoredParticleMainState& s) {
             // The curve is 1 throughout and the scalar multiplies it, so the value at 0.5 is 1 x
             // 2 = 2. The check also asks for usable polynomial forms, which must be ready after
             // loading without a further call.
             s.startDelay.minMaxState = kMinMaxCurveCurve;
             s.startDelay.scalar = 2.0f;
             s.startDelay.maxCurve = MakeStoredCurve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)});
         }, [](const ParticleSystemMainState& m) { return m.startDelay.GetPolynomialFormsUsable() && m.startDelay.Evaluate(0.5f, 0.0f) == 2.0f; }},
        {"flags, seed and custom transform", [](StoredParticleMainState& s) {
             // Every flag is stored as the opposite of its default, so one that was skipped or
             // read from its neighbour's place would show.
             s.looping = false;
             s.playOnAwake = false;
             s.useUnscaledTime = true;
             s.autoRandomSeed = false;
             s.useRigidbodyForVelocity = false;
             // The stored seed is signed and the one in memory unsigned. -5 keeps its bits and
             // reads as 2^32 - 5 = 0xFFFFFFFB; it is not held to 0.
             s.randomSeed = -5;
             s.moveWithTransform = 2;
         }, [](const ParticleSystemMainState& m) {
             return !m.looping && !m.playOnAwake && m.useUnscaledTime && !m.autoRandomSeed && !m.useRigidbodyForVelocity && m.randomSeed == 0xFFFFFFFBu &&
                 m.moveWithTransform == 2;
         }},
        {"version 5 keeps the stored int space", [](StoredParticleMainState& s) { s.moveWithTransform = 1; }, [](const ParticleSystemMainState& m) { return m.moveWithTransform == 1; }},
    };
    for (const Case& test : cases)
    {
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(testing::Message() << test.name << ", " << ReaderName(reader) << (bigEndian ? ", big-endian" : ""));
                // Stored data and holder are both made new for each combination, so no value from
                // an earlier pass can satisfy the check.
                StoredParticleMainState stored;
                test.store(stored);
                MainStateHolder holder;
                ReadForm(holder, MakeParticleStoredForm(stored, bigEndian), reader, bigEndian);
                EXPECT_TRUE(test.check(holder.state));
            }
        }
    }
}

TEST_F(ParticleSystemMainStateTest, OlderVersionsAreConvertedOnTheTypeTreeRead)
{
    struct Case
    {
        const char* name;
        std::function<void(StoredParticleMainState&)> store;
        std::function<bool(const ParticleSystemMainState&)> check;
    };
    // The stored values are chosen to contradict the expected ones where an old version is
    // overruled. In version 3 the seed alone decides: 12345 turns the automatic seed off although
    // the stored switch says on, and 0 turns it on although the switch says off.
    const Case cases[] = {
        {"version 4, moving with the transform is local", [](StoredParticleMainState& s) { s.version = 4; s.movesWithTransform = true; },
            [](const ParticleSystemMainState& m) { return m.moveWithTransform == kParticleSimulationSpaceLocal; }},
        {"version 4, not moving is world", [](StoredParticleMainState& s) { s.version = 4; s.movesWithTransform = false; },
            [](const ParticleSystemMainState& m) { return m.moveWithTransform == kParticleSimulationSpaceWorld; }},
        {"version 3, a seed turns automatic seeds off", [](StoredParticleMainState& s) { s.version = 3; s.randomSeed = 12345; s.autoRandomSeed = true; },
            [](const ParticleSystemMainState& m) { return !m.autoRandomSeed && m.randomSeed == 12345u; }},
        {"version 3, seed 0 is automatic", [](StoredParticleMainState& s) { s.version = 3; s.randomSeed = 0; s.autoRandomSeed = false; },
            [](const ParticleSystemMainState& m) { return m.autoRandomSeed && m.randomSeed == 0u; }},
        {"version 1, scaling mode 2 whatever is stored", [](StoredParticleMainState& s) { s.version = 1; s.scalingMode = 0; },
            [](const ParticleSystemMainState& m) { return m.scalingMode == kParticleScalingShape; }},
        {"version 1, a float start delay", [](StoredParticleMainState& s) { s.version = 1; s.startDelaySeconds = 1.5f; },
            [](const ParticleSystemMainState& m) { return m.startDelay.minMaxState == kMinMaxCurveScalar && m.startDelay.scalar == 1.5f && m.startDelay.minScalar == 1.5f; }},
        {"version 1, a negative float start delay is held to 0", [](StoredParticleMainState& s) { s.version = 1; s.startDelaySeconds = -4.0f; },
            [](const ParticleSystemMainState& m) { return m.startDelay.scalar == 0.0f; }},
    };
    for (const Case& test : cases)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << test.name << (bigEndian ? ", big-endian" : ""));
            StoredParticleMainState stored;
            test.store(stored);
            ParticleStoredForm form = MakeParticleStoredForm(stored, bigEndian);
            MainStateHolder holder;
            // Only the type-tree reader is used, because it follows the stored description of the
            // data. The conversion depends on the version and the field names found there.
            ReadForm(holder, form, Reader::kTypeTree, bigEndian);
            EXPECT_TRUE(test.check(holder.state));
        }
    }
}

// Fields are made to disappear by renaming their nodes. The bytes and the layout stay as they
// were, so the reader still steps over the values but finds no field of that name to fill.
TEST_F(ParticleSystemMainStateTest, FieldsMissingFromOlderDataKeepTheirValues)
{
    StoredParticleMainState stored;
    // Version 3 brings in the rule that a seed decides the automatic switch, which must not be
    // applied when no seed was read.
    stored.version = 3;
    ParticleStoredForm form = MakeParticleStoredForm(stored, false);
    for (uint32_t position = 0; position < uint32_t(form.tree.GetNodes().size()); ++position)
    {
        TypeTreeIterator node{&form.tree, position};
        const char* name = TypeTreeFieldName(node);
        if (std::strcmp(name, "randomSeed") == 0 || std::strcmp(name, "moveWithTransform") == 0)
            form.tree.SetNodeName(node, "gone");
    }
    MainStateHolder holder;
    // None of the three values is the default, so finding 99 and 2 after the read shows they were
    // left alone and not reset.
    holder.state.randomSeed = 99;
    holder.state.autoRandomSeed = false;
    holder.state.moveWithTransform = 2;
    ReadForm(holder, form, Reader::kTypeTree, false);
    EXPECT_EQ(99u, holder.state.randomSeed);
    // The seed in memory is 99. Applying the version 3 rule to it would turn the switch off, so a
    // true value shows that only the stored switch was used.
    EXPECT_TRUE(holder.state.autoRandomSeed) << "without a stored seed the stored switch holds";
    EXPECT_EQ(2, holder.state.moveWithTransform);
}

// A transfer changes the object even when it only writes or describes it: each field is visited
// first and held to its range afterwards. Code that saves a state must expect its values to be
// different after the call.
TEST_F(ParticleSystemMainStateTest, EveryKindClampsAfterVisitingAField)
{
    MainStateHolder holder;
    holder.state.lengthInSec = 0.0f;
    holder.state.stopAction = -4;
    holder.state.startDelay.scalar = -1.0f;
    const std::vector<uint8_t> bytes = WriteThroughTransfer(holder);
    float written;
    // lengthInSec is the first field, so its 4 bytes open the stream. They are copied out because
    // a byte buffer gives no promise of float alignment.
    std::memcpy(&written, bytes.data(), 4);
    EXPECT_EQ(0.0f, written) << "the stream gets the value as it was";
    EXPECT_EQ(0.0001f, holder.state.lengthInSec) << "memory the clamped one";
    EXPECT_EQ(0, holder.state.stopAction);
    EXPECT_EQ(0.0f, holder.state.startDelay.scalar);

    // Kind 0 builds a type tree and kind 1 remaps references. Neither is after the number fields,
    // yet both must leave the speed at 100 and the scaling mode at 0.
    for (int kind = 0; kind < 2; ++kind)
    {
        MainStateHolder other;
        other.state.simulationSpeed = 1000.0f;
        other.state.scalingMode = -3;
        other.state.moveWithCustomTransform.SetInstanceID(7);
        if (kind == 0)
        {
            TypeTree tree(kMemTempAlloc);
            BuildTypeTreeOf(tree, other, "Base");
        }
        else
        {
            RecordingRemap functor;
            PPtrRemapTransfer remap(0, true);
            remap.SetGenerateIDFunctor(&functor);
            other.Transfer(remap);
            // The comparison with a list of one ID also fails if a reference is visited twice or
            // another field is taken for one.
            EXPECT_EQ(std::vector<int32_t>{7}, functor.seen) << "the custom transform is the one reference";
            EXPECT_EQ(107, other.state.moveWithCustomTransform.GetInstanceID());
        }
        EXPECT_EQ(100.0f, other.state.simulationSpeed) << kind;
        EXPECT_EQ(0, other.state.scalingMode) << kind;
    }
}

TEST_F(ParticleSystemMainStateTest, TheStoredStretchStartsWithTwentyBytesBeforeTheStartDelay)
{
    MainStateHolder holder;
    holder.state.lengthInSec = 2.0f;
    holder.state.simulationSpeed = 3.0f;
    holder.state.stopAction = 1;
    holder.state.prewarm = true;
    // Written in the machine's own byte order. Looping keeps its default of true, which is the
    // setting prewarm belongs with.
    const std::vector<uint8_t> bytes = WriteThroughTransfer(holder);
    const uint8_t expected[20] = {0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0};
    // An assertion, so the comparison below cannot read past the end of a shorter stream.
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(0, std::memcmp(expected, bytes.data(), 20));
    // The start delay's form (state, scalars, two empty curves), the space, the reference, scaling and seed.
    EXPECT_EQ(20u + 12u + 32u + 4u + 12u + 4u + 4u, bytes.size());
    // The writer's bytes are the data writer's own description of the stretch.
    StoredParticleMainState stored;
    stored.lengthInSec = 2.0f;
    stored.simulationSpeed = 3.0f;
    stored.stopAction = 1;
    stored.prewarm = true;
    // The test support describes the layout separately from the class, so the two must agree byte
    // for byte. The loading tests above build their input from that description and rely on this.
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, bytes);
}

TEST(ParticleSystemRuntimeState, StartsAtItsInitialValuesAndStoresNothing)
{
    ParticleSystemRuntimeState state(kLabel);
    EXPECT_EQ(0.0f, state.emission.carry0);
    EXPECT_EQ(0.0f, state.emission.carry1);
    EXPECT_EQ(0u, state.emission.random.x);
    EXPECT_EQ(1u, state.emission.random.y);
    EXPECT_EQ(0x6C078966u, state.emission.random.z);
    EXPECT_EQ(0x714ACB3Fu, state.emission.random.w);
    EXPECT_EQ(0, state.playbackState);
    EXPECT_EQ(0, state.loopCount);
    // A new state asks for a restart, so the first play begins from scratch. Simulating with a
    // restart clears the flag, and a play after that carries on.
    EXPECT_TRUE(state.needRestart);
    EXPECT_TRUE(state.supportsProcedural);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), state.emitterScale);
    // The fourth component is the w of the quaternion, 1 for no rotation.
    EXPECT_EQ(1.0f, state.emitterRotation[3]);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Compared as raw bytes, so the matrix must be exactly the identity; even a negative zero in
    // place of a zero would count as a difference.
    EXPECT_EQ(0, std::memcmp(&identity, &state.localToWorld, sizeof(identity)));
    EXPECT_EQ(0, std::memcmp(&identity, &state.worldToLocal, sizeof(identity)));
    EXPECT_EQ(kLabel, state.collisionForces.get_memory_label());
    // Its transfer visits no field, so playback progress never reaches stored data and loading
    // always begins with the initial values.
    EXPECT_TRUE(WriteThroughTransfer(state).empty());
}

TEST(ParticleSystemRuntimeState, PlaybackTimeStopsOrWrapsOncePerStep)
{
    struct Case
    {
        bool looping;
        float start, step;
        float expectedTime;
        int expectedLoops;
    };
    // The length is the default 5 s. Looping takes off one length per call and not a full
    // remainder: 4.5 + 7 = 11.5 becomes 6.5 with one loop counted. After a step longer than the
    // cycle the time can therefore still lie beyond the end.
    const Case cases[] = {
        {false, 4.5f, 1.0f, 5.0f, 0},
        {false, 5.0f, 1.0f, 5.0f, 0},
        {true, 4.5f, 1.0f, 0.5f, 1},
        {true, 4.5f, 7.0f, 6.5f, 1},
        {true, 1.0f, 1.0f, 2.0f, 0},
    };
    for (const Case& test : cases)
    {
        ParticleSystemMainState main(kLabel);
        main.looping = test.looping;
        ParticleSystemRuntimeState state(kLabel);
        state.playbackTime = test.start;
        // Only this call touches the state, so time and loop count come from the single step and
        // nothing else in the simulation.
        state.AdvancePlaybackTime(main, test.step);
        EXPECT_FLOAT_EQ(test.expectedTime, state.playbackTime) << test.looping << " " << test.start << " + " << test.step;
        EXPECT_EQ(test.expectedLoops, state.loopCount);
    }
}

TEST(ParticleSystemModuleBase, TheSwitchIsOneByteThenAlignmentInEveryKind)
{
    ModuleHolder holder;
    EXPECT_FALSE(holder.module.GetEnabled()) << "modules start switched off";
    holder.module.SetEnabled(true);
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, holder, "Base");
    const TypeTreeIterator enabled = TypeTreeFirstChild(tree.Root());
    EXPECT_STREQ("enabled", TypeTreeFieldName(enabled));
    EXPECT_STREQ("bool", TypeTreeTypeName(enabled));
    EXPECT_EQ(1, TypeTreeNodeAt(enabled)->m_ByteSize);
    // The node's size is the single byte of the switch; the padding is expressed by the flag
    // instead, so a reader has to honour it to find the next field.
    EXPECT_NE(0u, TypeTreeNodeAt(enabled)->m_MetaFlag & kAlignBytesFlag);

    const std::vector<uint8_t> bytes = WriteThroughTransfer(holder);
    const uint8_t expected[8] = {1, 0, 0, 0, 0, 0, 0x20, 0x40};
    // 1 byte for the switch, 3 of padding and 4 for the float. The size is asserted before 8 bytes
    // are compared.
    ASSERT_EQ(8u, bytes.size());
    EXPECT_EQ(0, std::memcmp(expected, bytes.data(), 8));

    // The byte read is kept as it is and written back the same.
    std::vector<uint8_t> stored = bytes;
    // Neither 0 nor 1, which a conversion to bool would turn into 1. Finding 2 in memory and again
    // in the output shows that loading and saving leave the stored byte as it was, while
    // GetEnabled still reports true.
    stored[0] = 2;
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        ModuleHolder copy;
        ParticleStoredForm form{TypeTree(kMemTempAlloc), stored};
        // The form starts with an empty tree, which has to be filled before ReadForm, since the
        // type-tree reader finds the fields through it.
        BuildTypeTreeOf(form.tree, holder, "Base");
        ReadForm(copy, form, reader, false);
        EXPECT_EQ(2, copy.module.enabled);
        EXPECT_TRUE(copy.module.GetEnabled());
        EXPECT_EQ(2.5f, copy.after);
        EXPECT_EQ(stored, WriteThroughTransfer(copy));
    }

    // A stored tree without the switch leaves the module's own value.
    ParticleStoredForm form{TypeTree(kMemTempAlloc), bytes};
    BuildTypeTreeOf(form.tree, holder, "Base");
    // The stored switch is on, but its node no longer has the expected name. The new holder must
    // keep its own 0 and not take the 1 lying in the bytes.
    form.tree.SetNodeName(TypeTreeFirstChild(form.tree.Root()), "gone");
    ModuleHolder untouched;
    ReadForm(untouched, form, Reader::kTypeTree, false);
    EXPECT_EQ(0, untouched.module.enabled);
    // No functor is set here. The holder has only a switch and a float, so a remap finds no
    // reference that would ask for a new ID.
    PPtrRemapTransfer remap(0, true);
    untouched.Transfer(remap);
}

TEST(ParticleSystemModuleBase, ModuleVectorsLandInTheSimulationSpaceScaledOnce)
{
    Matrix4x4f localToWorld;
    // The matrix has a translation and a rotation but a scale of 1. The emitter's scale is passed
    // separately, so any scaling in a result comes from that argument, and a translation that
    // leaked into a vector would be plain to see.
    localToWorld.SetTRS(Vector3f(5.0f, 6.0f, 7.0f), EulerToQuaternion(Vector3f(0.3f, -0.7f, 1.1f)), Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f worldToLocal;
    Matrix4x4f::Invert(localToWorld, worldToLocal);
    const Vector3f scale(2.0f, 3.0f, 4.0f);
    const Vector3f v(1.0f, 1.0f, 1.0f);
    struct Case
    {
        bool simulationWorld, moduleWorld;
        Vector3f expected;
    };
    const Vector3f scaled(2.0f, 3.0f, 4.0f);
    // The scale enters only for vectors given in world space: (1, 1, 1) becomes (2, 3, 4), which
    // is then rotated into local space if the simulation runs there. Vectors in module space are
    // passed on unscaled, or only rotated when the simulation is in world space.
    const Case cases[] = {
        {false, false, v},
        {true, true, scaled},
        {true, false, localToWorld.MultiplyVector3(v)},
        {false, true, worldToLocal.MultiplyVector3(scaled)},
    };
    for (const Case& test : cases)
    {
        ModuleToSimulationMatrix matrix;
        // All bits set make every float a NaN, and a comparison with a NaN fails. An element that
        // the build leaves unwritten therefore cannot pass unnoticed.
        std::memset(&matrix, 0xFF, sizeof(matrix));
        BuildModuleToSimulationSpaceMatrix(matrix, test.simulationWorld, test.moduleWorld, localToWorld, worldToLocal, scale);
        const Vector3f result = matrix.MultiplyVector(v);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(test.expected[c], result[c], 1e-5f) << test.simulationWorld << test.moduleWorld << " component " << c;
            // The fourth component of each column must be written as 0 too, although
            // MultiplyVector returns only three components.
            EXPECT_EQ(0.0f, matrix.columns[c][3]);
        }
    }
}
