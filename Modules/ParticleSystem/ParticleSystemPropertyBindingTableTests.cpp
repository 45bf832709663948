// The property-binding table over a test module binding of known paths: registration through the
// animation module's interface under kind 27, binding by path hash (zlib's CRC-32 as the oracle),
// the signed order of the keys, the shared value rules, the wait of every write, and the absence of
// a table without an animation module.
#include "Modules/ParticleSystem/ParticleSystemPropertyBindingTable.h"

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// A module of each kind of field the bindings reach: a switch, a curve and an integer.
struct TestModule : ParticleSystemModule
{
    // The label reaches only the curve, which allocates with it; count is a plain field that
    // starts at 0.
    explicit TestModule(MemLabel label) : speed(label) {}
    MinMaxCurve speed;
    int32_t count = 0;
};

// Holds the module as a member so that the binding can reach it by a static downcast from
// ParticleSystem. Any system whose values go through TestModuleBinding must therefore be one of
// these.
class TestParticleSystem : public ParticleSystem
{
public:
    TestParticleSystem() : ParticleSystem(kMemParticles), module(kMemParticles) {}
    TestModule module;
};

// Paths of real modules and of the test module; some hash with the top bit set.
const char* const kPaths[] = {
    "CollisionModule.enabled",
    "ClampVelocityModule.dampen",
    "TestModule.speed.scalar",
    "TestModule.speed.minScalar",
    "TestModule.count",
    "TestModule.a",
    "TestModule.b",
    "TestModule.c",
    "TestModule.d",
    "TestModule.e",
    "TestModule.f",
    "TestModule.g",
};
// Follows the array's length, so a path added above is registered and checked by the tests without
// further edits.
const int kPathCount = int(sizeof(kPaths) / sizeof(kPaths[0]));

// Each value is a position in kPaths, so the two lists must change together. The paths from
// TestModule.a onwards have no name here and stand for properties the module registers but does
// not serve.
enum TestProperty
{
    kPropertyEnabled = 0,
    kPropertyDampen = 1,
    kPropertySpeedScalar = 2,
    kPropertySpeedMinScalar = 3,
    kPropertyCount = 4,
};

// Stands in the module registry for a real module. It offers every path of kPaths but reads and
// writes only the four that have a case in its switches, which lets a test tell an unknown path
// from a known one that is not served.
class TestModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        Property properties[kPathCount];
        // The position in the array becomes the property's index, the number later handed to the
        // two switches and compared with entry->index in the key test. Only the enabled switch is
        // of type bool.
        for (int i = 0; i < kPathCount; ++i)
            properties[i] = Property{kPaths[i], i == kPropertyEnabled ? &kTypeRecordBool : &kTypeRecordFloat};
        RegisterPropertyList(entries, properties, kPathCount);
    }
    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        // The cast is unchecked, so the table has to refuse a target that is no particle system
        // before it calls this.
        TestModule& module = static_cast<TestParticleSystem&>(system).module;
        switch (index)
        {
            case kPropertyEnabled: return BoolToFloat(module.GetEnabled());
            case kPropertySpeedScalar: return module.speed.scalar;
            case kPropertySpeedMinScalar: return module.speed.minScalar;
            case kPropertyCount: return IntToFloat(module.count);
            // Dampen and the lettered paths end here: they bind, yet read as 0.
            default: return 0.0f;
        }
    }
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        TestModule& module = static_cast<TestParticleSystem&>(system).module;
        switch (index)
        {
            case kPropertyEnabled: module.SetEnabled(FloatToBool(value)); break;
            // Goes through the shared curve writer, not a plain assignment, because the round-trip
            // test expects the curve's polynomial forms to match the new scalar straight after the
            // write.
            case kPropertySpeedScalar: WriteCurveScalar(module.speed, value); break;
            case kPropertySpeedMinScalar: WriteCurveMinScalar(module.speed, value); break;
            case kPropertyCount: module.count = FloatToInt(value); break;
            default: break;
        }
    }
};

const TestModuleBinding s_TestBinding;

// An independent calculation of the key, so the tests do not compare the engine's hash with
// itself. The terminating null is not hashed.
uint32_t ZlibCRC(const char* text)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

// Isolates the class-wide state the table depends on: the module bindings and the animation
// module. SetUp prepares both but leaves InitializeClass to each test, so that a test can still
// change them before the table is built.
class ParticleSystemPropertyBindingTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        // The test binding alone: the modules' own bindings are set aside for the test.
        for (int slot = 0; slot < kParticleModuleBindingCount; ++slot)
        {
            // Saved before the slot is cleared, since TearDown puts the same pointers back for the
            // tests that run on the real modules.
            m_SavedBindings[slot] = GetParticleModulePropertyBinding(ParticleModuleBindingSlot(slot));
            SetParticleModulePropertyBinding(ParticleModuleBindingSlot(slot), nullptr);
        }
        // Any slot would serve, because the paths come from the binding itself and not from its
        // slot. It has to be filled before InitializeClass, which builds the table from the
        // bindings registered at that moment.
        SetParticleModulePropertyBinding(kParticleBindingClampVelocityModule, &s_TestBinding);
        SetAnimationModule(&m_Module);
    }
    void TearDown() override
    {
        // Comes first, while m_Module is still installed, so that the table is withdrawn from the
        // module it was registered with. Some tests have already cleaned up by then, so a second
        // cleanup must do no harm.
        ParticleSystem::CleanupClass();
        // m_Module dies with the fixture, so the global pointer to it must not stay behind.
        SetAnimationModule(nullptr);
        for (int slot = 0; slot < kParticleModuleBindingCount; ++slot)
            SetParticleModulePropertyBinding(ParticleModuleBindingSlot(slot), m_SavedBindings[slot]);
    }

    // Returns the newest record. Call it between InitializeClass and CleanupClass: before the
    // first the list is empty, and the expectation does not stop the call to back(); after the
    // second the newest record is the withdrawal, whose binding is null.
    const RecordedCustomBinding& Registration()
    {
        EXPECT_FALSE(m_Module.customBindings.empty());
        return m_Module.customBindings.back();
    }

    // Binds path through the binding the animation module received, on the system.
    BoundCurve Bind(const char* path, Object* target, bool expectKnown = true)
    {
        IAnimationBinding* binding = Registration().binding;
        GenericBinding generic = {};
        EXPECT_EQ(expectKnown, binding->BindPath(generic, EngineString(path, kMemString), false)) << path;
        BoundCurve curve = {};
        curve.bindType = uint32_t(Registration().customBindingType);
        curve.customBinding = binding;
        curve.targetObject = target;
        // Called for its side effect, with the returned type ignored: it copies the hash that
        // BindPath left in generic into the curve as its key. BindPath must run first, and the key
        // is stored for an unknown path too.
        binding->GetBoundType(target, generic, curve);
        return curve;
    }

    RecordingAnimationModule m_Module;
    const ParticleModulePropertyBinding* m_SavedBindings[kParticleModuleBindingCount] = {};
};
} // namespace

TEST_F(ParticleSystemPropertyBindingTableTest, TheClassRegistersOneTableUnderKind27AndWithdrawsIt)
{
    ParticleSystem::InitializeClass();
    // The second call must find the existing table and register nothing, which the count of one
    // below proves.
    ParticleSystem::InitializeClass();
    ASSERT_EQ(1u, m_Module.customBindings.size()) << "one table for the process";
    EXPECT_EQ(&kTypeRecordParticleSystem, m_Module.customBindings[0].type);
    EXPECT_EQ(27, m_Module.customBindings[0].customBindingType);
    EXPECT_EQ(ParticleSystemPropertyBindingTable::Get(), m_Module.customBindings[0].binding);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ParticleSystemPropertyBindingTable::Get()) % 16);

    ParticleSystem::CleanupClass();
    // Withdrawal shows as a further record with the same type and kind but a null binding, so the
    // list holds two records and not none.
    ASSERT_EQ(2u, m_Module.customBindings.size());
    EXPECT_EQ(&kTypeRecordParticleSystem, m_Module.customBindings[1].type);
    EXPECT_EQ(27, m_Module.customBindings[1].customBindingType);
    EXPECT_EQ(nullptr, m_Module.customBindings[1].binding);
    EXPECT_EQ(nullptr, ParticleSystemPropertyBindingTable::Get());
}

TEST_F(ParticleSystemPropertyBindingTableTest, WithoutAnAnimationModuleThereIsNoTable)
{
    // Undoes the fixture's installation before the class is initialised, since the module's
    // presence is tested at that moment. The cleanup at the end then runs with no table to
    // withdraw.
    SetAnimationModule(nullptr);
    ParticleSystem::InitializeClass();
    EXPECT_EQ(nullptr, ParticleSystemPropertyBindingTable::Get());
    EXPECT_TRUE(m_Module.customBindings.empty());
    ParticleSystem::CleanupClass();
}

TEST_F(ParticleSystemPropertyBindingTableTest, EveryKeyIsTheZlibCRCAndTheOrderIsSigned)
{
    ParticleSystem::InitializeClass();
    const ParticleSystemPropertyBindingTable* table = ParticleSystemPropertyBindingTable::Get();
    ASSERT_NE(nullptr, table);
    const auto& entries = table->GetEntries();
    ASSERT_EQ(size_t(kPathCount), entries.size());
    int topBitSet = 0;
    for (int i = 0; i < kPathCount; ++i)
    {
        const int32_t key = int32_t(ZlibCRC(kPaths[i]));
        // Counts the keys that are negative as signed integers, that is, those whose top bit is
        // set.
        topBitSet += key < 0 ? 1 : 0;
        const ParticleSystemPropertyBindingTable::Entry* entry = table->FindEntry(key);
        ASSERT_NE(nullptr, entry) << kPaths[i];
        EXPECT_EQ(i, entry->index);
        EXPECT_EQ(&s_TestBinding, entry->binding);
        EXPECT_EQ(i == kPropertyEnabled ? &kTypeRecordBool : &kTypeRecordFloat, entry->type);
    }
    // Guards the order check below. If all keys had the same top bit, signed and unsigned order
    // would agree and the check could not tell them apart. With both kinds present they differ:
    // 0x80000000 sorts before 1 as signed and after it as unsigned.
    ASSERT_GT(topBitSet, 0) << "the paths must include hashes with the top bit set";
    ASSERT_LT(topBitSet, kPathCount);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].key, entries[i].key) << "ascending as signed integers";
    // A path of the same shape that was not registered must miss, so the search may not settle for
    // a neighbouring key.
    EXPECT_EQ(nullptr, table->FindEntry(int32_t(ZlibCRC("TestModule.h"))));
}

TEST_F(ParticleSystemPropertyBindingTableTest, ABoundRecordRoundTripsAValue)
{
    ParticleSystem::InitializeClass();
    TestParticleSystem system;
    // Puts the curve in curve mode with scalar 1, so that the write of 4 below has polynomial
    // forms to change.
    system.module.speed.Reset(kMinMaxCurveCurve, 1.0f);
    const BoundCurve curve = Bind("TestModule.speed.scalar", &system);
    EXPECT_EQ(int32_t(ZlibCRC("TestModule.speed.scalar")), ParticleSystemPropertyBindingTable::GetCurveKey(curve));
    curve.customBinding->SetFloatValue(curve, 4.0f);
    EXPECT_EQ(4.0f, system.module.speed.scalar);
    EXPECT_EQ(4.0f, curve.customBinding->GetFloatValue(curve));
    // The forms follow the new scalar before any update.
    EXPECT_TRUE(system.module.speed.GetPolynomialFormsUsable());
    // The expected 1 is 4 times 0.25. Forms still built for the old scalar of 1 would give 0.25
    // here.
    EXPECT_FLOAT_EQ(1.0f, system.module.speed.maxCurve->polynomial.Evaluate(0.25f));

    const BoundCurve count = Bind("TestModule.count", &system);
    // An integer property does not return what was written: 2.9 is cut to 2 and reads back as 2.0.
    count.customBinding->SetFloatValue(count, 2.9f);
    EXPECT_EQ(2, system.module.count);
    EXPECT_EQ(2.0f, count.customBinding->GetFloatValue(count));
}

TEST_F(ParticleSystemPropertyBindingTableTest, PathsBindByTheirExactHash)
{
    ParticleSystem::InitializeClass();
    TestParticleSystem system;
    IAnimationBinding* binding = Registration().binding;
    struct Case
    {
        const char* path;
        bool known;
    };
    // The second path differs from the first only in the case of one letter, which shows that
    // matching is case-sensitive. The third has a plausible shape but is not in kPaths.
    const Case cases[] = {{"ClampVelocityModule.dampen", true}, {"ClampVelocityModule.Dampen", false}, {"SubModule.enabled", false}, {"", false}};
    for (const Case& test : cases)
    {
        GenericBinding generic = {};
        EXPECT_EQ(test.known, binding->BindPath(generic, EngineString(test.path, kMemString), false)) << test.path;
        EXPECT_EQ(ZlibCRC(test.path), generic.attribute) << "the hash is stored known or not: " << test.path;
        BoundCurve curve = {};
        EXPECT_EQ(test.known ? &kTypeRecordFloat : nullptr, binding->GetBoundType(&system, generic, curve));
        EXPECT_EQ(int32_t(generic.attribute), ParticleSystemPropertyBindingTable::GetCurveKey(curve));
        // An object-reference curve gets no type even for a known path.
        generic.isPPtrCurve = 1;
        EXPECT_EQ(nullptr, binding->GetBoundType(&system, generic, curve));
    }
    // These three answers do not depend on the table: the object-reference read is a constant 0,
    // and the two name queries are not overridden, so the base class's empty strings come through.
    EXPECT_EQ(0, binding->GetPPtrValue(BoundCurve{}));
    EXPECT_TRUE(binding->GetBoundPropertyName(BoundCurve{}).empty());
    EXPECT_TRUE(binding->GetAttributeName(&system, 0).empty());
}

TEST_F(ParticleSystemPropertyBindingTableTest, TheSharedValueRules)
{
    ParticleSystem::InitializeClass();
    TestParticleSystem system;
    const BoundCurve enabled = Bind("CollisionModule.enabled", &system);
    struct BoolCase
    {
        float written;
        bool expected;
    };
    // Non-zero is decided by magnitude, with a limit somewhere between 0.0005 and 0.0011: -0.002
    // is true, -0.0005 is false, and NaN is false. Expected values alternate, so from the second
    // case on a write that did nothing would be noticed.
    const BoolCase bools[] = {{-0.002f, true}, {0.0005f, false}, {1.0f, true}, {-0.0005f, false}, {0.0011f, true}, {std::nanf(""), false}};
    for (const BoolCase& test : bools)
    {
        enabled.customBinding->SetFloatValue(enabled, test.written);
        EXPECT_EQ(test.expected, system.module.GetEnabled()) << test.written;
        EXPECT_EQ(test.expected ? 1.0f : 0.0f, enabled.customBinding->GetFloatValue(enabled)) << test.written;
    }
    struct IntCase
    {
        float written;
        int32_t expected;
    };
    // Fractions are cut towards zero, so -2.9 gives -2, and values out of range stop at the
    // integer limits. 2147483520 is the largest float below 2^31 and must pass unchanged, not be
    // clamped. NaN gives 0, which is visible because the case before it left a large number.
    const IntCase ints[] = {{2.9f, 2}, {-2.9f, -2}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {2147483520.0f, 2147483520}, {std::nanf(""), 0}};
    const BoundCurve count = Bind("TestModule.count", &system);
    for (const IntCase& test : ints)
    {
        count.customBinding->SetFloatValue(count, test.written);
        EXPECT_EQ(test.expected, system.module.count) << test.written;
    }
}

TEST_F(ParticleSystemPropertyBindingTableTest, AWriteFinishesThePendingUpdateAndAReadNever)
{
    ParticleSystem::InitializeClass();
    TestParticleSystem system;
    const BoundCurve curve = Bind("TestModule.speed.minScalar", &system);
    system.SetUpdatePendingForTests(true);
    // The read has to come before the write, because the write clears the flag that this half of
    // the test looks at.
    curve.customBinding->GetFloatValue(curve);
    EXPECT_TRUE(system.IsUpdatePending()) << "a read leaves the update pending";
    curve.customBinding->SetFloatValue(curve, 0.5f);
    EXPECT_FALSE(system.IsUpdatePending()) << "a write finishes it first";
    EXPECT_EQ(0.5f, system.module.speed.minScalar);
}

TEST_F(ParticleSystemPropertyBindingTableTest, UnknownKeysIndicesAndTargetsReadZeroAndWriteNothing)
{
    ParticleSystem::InitializeClass();
    TestParticleSystem system;
    system.module.count = 5;
    BoundCurve unknown = Bind("TestModule.missing", &system, false);
    EXPECT_EQ(0.0f, unknown.customBinding->GetFloatValue(unknown));
    // Set by hand so that the refused write can be seen to leave it alone: the key is looked up
    // before any waiting starts.
    system.SetUpdatePendingForTests(true);
    unknown.customBinding->SetFloatValue(unknown, 9.0f);
    EXPECT_EQ(5, system.module.count);
    EXPECT_TRUE(system.IsUpdatePending()) << "nothing to write, nothing to wait for";
    system.SetUpdatePendingForTests(false);

    // A property the module does not serve.
    const BoundCurve spare = Bind("TestModule.g", &system);
    // Here the lookup succeeds and the module binding is called; the 0 comes from the default case
    // of its switch.
    EXPECT_EQ(0.0f, spare.customBinding->GetFloatValue(spare));

    // A target that is not a particle system, or none.
    FakeAnimator other(kMemParticles);
    // The path is known, so only the check of the target can refuse. Without it, the static cast
    // in TestModuleBinding would treat the animator's memory as a particle system.
    BoundCurve wrong = Bind("TestModule.count", &other);
    EXPECT_EQ(0.0f, wrong.customBinding->GetFloatValue(wrong));
    wrong.customBinding->SetFloatValue(wrong, 1.0f);
    wrong.targetObject = nullptr;
    EXPECT_EQ(0.0f, wrong.customBinding->GetFloatValue(wrong));
    // Nothing is left to compare after a write without a target; the test is that the call
    // returns.
    wrong.customBinding->SetFloatValue(wrong, 1.0f);
}

// Runs without the fixture, because it needs the real module bindings that the fixture sets aside.
// It therefore installs and removes the animation module itself.
TEST(ParticleSystemPropertyBindingTableModules, EveryModulesPathsOnceAndEachPathNamesItsModule)
{
    EnsureEngineClassesNumbered();
    RecordingAnimationModule animation;
    SetAnimationModule(&animation);
    ParticleSystem::InitializeClass();
    const ParticleSystemPropertyBindingTable* table = ParticleSystemPropertyBindingTable::Get();
    ASSERT_NE(nullptr, table);
    // All 21 modules register; a path lost, doubled or renamed in one of them changes the table.
    size_t registered = 0;
    for (int slot = 0; slot < kParticleModuleBindingCount; ++slot)
    {
        const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(ParticleModuleBindingSlot(slot));
        ASSERT_NE(nullptr, binding) << "slot " << slot;
        // Each module registers again into a list of its own, so its entries can be compared with
        // what the shared table holds for the same keys.
        ParticleModulePropertyBinding::EntryList entries(kMemTempAlloc);
        binding->RegisterProperties(entries);
        registered += entries.size();
        for (const auto& entry : entries)
        {
            const ParticleSystemPropertyBindingTable::Entry* found = table->FindEntry(entry.key);
            ASSERT_NE(nullptr, found) << "slot " << slot;
            // If two modules claimed one key, the lookup could return only one of them, and this
            // comparison would fail for the other.
            EXPECT_EQ(binding, found->binding) << "slot " << slot << ": a key another module also claims";
            EXPECT_EQ(int32_t(entry.index), found->index);
        }
    }
    // The fixed total catches a path lost inside a module's own registration. The comparison on
    // the next line cannot, since both of its sides would shrink together.
    EXPECT_EQ(308u, table->GetEntries().size());
    EXPECT_EQ(registered, table->GetEntries().size());
    for (size_t i = 1; i < table->GetEntries().size(); ++i)
        EXPECT_LT(table->GetEntries()[i - 1].key, table->GetEntries()[i].key) << "keys sorted and unique";
    // The same order as in the fixture's TearDown: the table is withdrawn while the local
    // animation module is still installed, and the pointer is cleared before that object goes out
    // of scope.
    ParticleSystem::CleanupClass();
    SetAnimationModule(nullptr);
}
