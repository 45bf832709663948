// The registration table of the particle system's internal calls, and the conversions of curves,
// gradients and bursts on native values (the managed objects' side is in the runtime tests).
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Checks the binding tables against the class table and against what registration really passes
// on, then the value conversions with null managed references, so that no managed object is
// needed. The registration test puts a recording function in place of the runtime's own and
// compares the recorded pairs with the groups. That recorder can carry no state of its own as a
// plain function pointer, so it appends to this shared list, which the test clears before each
// round and at its end.
std::vector<std::pair<std::string, const void*>> s_Registered;
void RecordInternalCall(const char* name, const void* function) { s_Registered.emplace_back(name, function); }

// Returns the first group of that class name, or null. The caller compares the address with a
// position, which also exposes a second group of the same name.
const ParticleBindingGroup* FindGroup(const char* className)
{
    for (uint32_t i = 0; i < GetParticleBindingGroupCount(); ++i)
        if (std::strcmp(GetParticleBindingGroup(i).className, className) == 0)
            return &GetParticleBindingGroup(i);
    return nullptr;
}

// Both curve references are null, so the curve modes built with it take the single-key fallback.
ManagedMinMaxCurve ManagedCurve(int32_t mode, float multiplier, float minConstant, float maxConstant)
{
    return ManagedMinMaxCurve{mode, multiplier, nullptr, nullptr, minConstant, maxConstant};
}
} // namespace

TEST(ParticleSystemBindingTable, GroupsFollowTheClassOrderWithUniqueNamesAndFunctions)
{
    // Shared by the groups, so a full name used twice is found even across two classes.
    std::set<std::string> names;
    uint32_t previousClass = 0;
    for (uint32_t g = 0; g < GetParticleBindingGroupCount(); ++g)
    {
        const ParticleBindingGroup& group = GetParticleBindingGroup(g);
        SCOPED_TRACE(group.className);
        // Starts one past the last valid index, which serves as "not found" in the assertion after
        // the search.
        uint32_t classIndex = kParticleBindingClassCount;
        for (uint32_t c = 0; c < kParticleBindingClassCount; ++c)
            if (std::strcmp(kParticleBindingClasses[c].className, group.className) == 0)
                classIndex = c;
        ASSERT_LT(classIndex, kParticleBindingClassCount) << "a group of no known class";
        // Strictly rising indexes rule out both a wrong order and a repeated class. The first
        // group is exempt because index 0 cannot be above the starting 0.
        EXPECT_TRUE(g == 0 || classIndex > previousClass) << "groups in the class table's order, each once";
        previousClass = classIndex;
        // The closing "::" matters: without it the prefix of "ParticleSystem" would also accept
        // names of "ParticleSystemRenderer".
        const std::string prefix = std::string("KavriEngine.") + group.className + "::";
        const uint32_t count = CountParticleBindings(group);
        EXPECT_EQ(kParticleBindingClasses[classIndex].count, count);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Searching backwards from position 0 can only match at the start, so 0 means the name
            // begins with the prefix.
            EXPECT_EQ(0u, std::string(group.names[i]).rfind(prefix, 0)) << group.names[i];
            EXPECT_NE(nullptr, group.functions[i]) << group.names[i];
            EXPECT_TRUE(names.insert(group.names[i]).second) << "twice: " << group.names[i];
        }
        // The loop found no null before this index, so a null here proves the function table ends
        // exactly where the names do.
        EXPECT_EQ(nullptr, group.functions[count]) << "both tables closed at the same place";
    }
}

// The order test alone would accept a missing group, since the indexes would still rise. Equal
// counts and a matching position for each class close that gap.
TEST(ParticleSystemBindingTable, RegistersAll647CallsFromMainModuleSetEnabledToSetTriggerParticles)
{
    ASSERT_EQ(kParticleBindingClassCount, GetParticleBindingGroupCount()) << "one group per class";
    for (uint32_t c = 0; c < kParticleBindingClassCount; ++c)
    {
        const ParticleBindingGroup* group = FindGroup(kParticleBindingClasses[c].className);
        ASSERT_NE(nullptr, group) << kParticleBindingClasses[c].className;
        EXPECT_EQ(group, &GetParticleBindingGroup(c)) << "in the class table's place: " << kParticleBindingClasses[c].className;
    }
    uint32_t total = 0;
    for (uint32_t g = 0; g < GetParticleBindingGroupCount(); ++g)
        total += CountParticleBindings(GetParticleBindingGroup(g));
    // Counted from the groups themselves; the class table's own sum is tested separately, which
    // tells a wrong row from a missing call.
    EXPECT_EQ(647u, total);
    const ParticleBindingGroup& first = GetParticleBindingGroup(0);
    const ParticleBindingGroup& last = GetParticleBindingGroup(GetParticleBindingGroupCount() - 1);
    // Pins both ends of the sequence, the first name of the first group and the last name of the
    // last.
    EXPECT_STREQ("KavriEngine.ParticleSystem/MainModule::SetEnabled", first.names[0]);
    EXPECT_STREQ("KavriEngine.ParticleSystemExtensionsImpl::SetTriggerParticles", last.names[CountParticleBindings(last) - 1]);
}

// What reaches the runtime: every pair once per registration, in table order, each time the
// domain starts.
TEST(ParticleSystemBindingTable, RegistrationHandsEveryPairToTheRuntimeInTableOrder)
{
    ScopedMonoFunctionTable runtime;
    // From here on, registration reaches the recorder and not a runtime.
    g_MonoFunctions.mono_add_internal_call = RecordInternalCall;
    // Two rounds stand for two domain starts; a registration that ran only once would leave the
    // second round empty.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        // Without this the second round would find 1294 pairs where 647 are expected.
        s_Registered.clear();
        RegisterParticleSystemBindings();
        ASSERT_EQ(647u, s_Registered.size());
        // Runs on across the groups while the inner index restarts, so a pair out of place
        // anywhere shifts the comparison and fails.
        size_t at = 0;
        for (uint32_t g = 0; g < GetParticleBindingGroupCount(); ++g)
        {
            const ParticleBindingGroup& group = GetParticleBindingGroup(g);
            for (uint32_t i = 0; group.names[i] != nullptr; ++i, ++at)
            {
                // Stops the test before reading past the recorded pairs, should the tables hold
                // more than were registered.
                ASSERT_LT(at, s_Registered.size());
                EXPECT_EQ(group.names[i], s_Registered[at].first);
                EXPECT_EQ(group.functions[i], s_Registered[at].second) << group.names[i];
            }
        }
        EXPECT_EQ("KavriEngine.ParticleSystem/MainModule::SetEnabled", s_Registered.front().first);
        EXPECT_EQ("KavriEngine.ParticleSystemExtensionsImpl::SetTriggerParticles", s_Registered.back().first);
    }
    s_Registered.clear();
}

// Declared here because the clean-up of the next test has to name the same functions that the
// module's registration adds.
void CreateParticleSystemModuleInterface();
void ReleaseParticleSystemModuleInterface();

// The module's registration puts the calls in the list run at every start of the scripting domain.
TEST(ParticleSystemBindingTable, TheModulesRegistrationRegistersTheCallsAtEveryDomainStart)
{
    // These lists belong to the whole program, not to the test, so what is added here has to be
    // taken out again.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    ASSERT_NE(nullptr, GetStaticModuleRegistration(kStaticModuleParticleSystem));
    // Where the test program ran the module list already, the calls are in place.
    if (callbacks.registerInternalCalls.IsRegistered(RegisterParticleSystemBindings))
        return;
    // The lookup returns a function; the second pair of parentheses runs it.
    GetStaticModuleRegistration(kStaticModuleParticleSystem)();
    EXPECT_TRUE(callbacks.registerInternalCalls.IsRegistered(RegisterParticleSystemBindings));
    // The module's registration also adds its initialise and cleanup callbacks, so three entries
    // are removed. Leaving the first one behind would make a repeated run take the early return
    // above and check nothing.
    callbacks.registerInternalCalls.Unregister(RegisterParticleSystemBindings);
    callbacks.initialize.Unregister(CreateParticleSystemModuleInterface);
    callbacks.cleanup.Unregister(ReleaseParticleSystemModuleInterface);
}

// Looks only at the hand-written table, so it fails for a wrong or missing row whatever the groups
// contain.
TEST(ParticleSystemBindingTable, TheClassTableAddsUpTo647)
{
    uint32_t total = 0;
    for (uint32_t c = 0; c < kParticleBindingClassCount; ++c)
        total += kParticleBindingClasses[c].count;
    EXPECT_EQ(27u, kParticleBindingClassCount);
    EXPECT_EQ(647u, total);
}

TEST(ParticleCurveConversion, ModesSetAndReadTheirOwnFields)
{
    MinMaxCurve curve(kMemTempAlloc);
    // A marker that shows whether the constant mode touches the lower scalar.
    curve.minScalar = 7.0f;
    // Mode 0 reads only the upper constant, 5; the 9 and the 3 are there to show up if a wrong
    // field is used.
    MinMaxCurveFromManaged(ManagedCurve(0, 9.0f, 3.0f, 5.0f), curve);
    EXPECT_EQ(0, curve.minMaxState);
    EXPECT_EQ(5.0f, curve.scalar);
    EXPECT_EQ(7.0f, curve.minScalar) << "a constant leaves the lower constant";
    // Filled with -1 beforehand, so a field the conversion does not write can be told from one
    // written as 0.
    ManagedMinMaxCurve read = ManagedCurve(-1, -1.0f, -1.0f, -1.0f);
    MinMaxCurveToManaged(read, curve);
    EXPECT_EQ(0, read.mode);
    // The native lower scalar is still 7 at this point, so the 0 shows that the constant mode does
    // not report it.
    EXPECT_EQ(0.0f, read.minConstant);
    EXPECT_EQ(5.0f, read.maxConstant);
    EXPECT_EQ(-1.0f, read.multiplier) << "fields of other modes left as passed";

    // Mode 3 takes both constants, 2 as the lower and 4 as the upper, and ignores the multiplier.
    MinMaxCurveFromManaged(ManagedCurve(3, 9.0f, 2.0f, 4.0f), curve);
    EXPECT_EQ(2.0f, curve.minScalar);
    EXPECT_EQ(4.0f, curve.scalar);

    // A mode beyond the known ones is stored as given and written as two constants.
    MinMaxCurveFromManaged(ManagedCurve(7, 9.0f, 1.5f, 2.5f), curve);
    EXPECT_EQ(7, curve.minMaxState);
    EXPECT_EQ(1.5f, curve.minScalar);
    EXPECT_EQ(2.5f, curve.scalar);
    // A halfway mix of 1.5 and 2.5 would give 2, so 2.5 shows that the lower constant plays no
    // part.
    EXPECT_EQ(2.5f, curve.Evaluate(0.5f, 0.5f)) << "evaluated as the constant";
}

TEST(ParticleCurveConversion, ANullCurveBecomesOneKeyOfValueOne)
{
    MinMaxCurve curve(kMemTempAlloc);
    // Mode 2 with two null references: both slots have to be created and given the fallback key,
    // and 3 is the multiplier.
    MinMaxCurveFromManaged(ManagedCurve(2, 3.0f, 0.0f, 0.0f), curve);
    EXPECT_EQ(2, curve.minMaxState);
    EXPECT_EQ(3.0f, curve.scalar);
    for (CurveWithPolynomial* record : {curve.minCurve, curve.maxCurve})
    {
        ASSERT_NE(nullptr, record);
        ASSERT_EQ(1u, record->curve.GetKeys().size());
        EXPECT_EQ(0.0f, record->curve.GetKeys()[0].time);
        EXPECT_EQ(1.0f, record->curve.GetKeys()[0].value);
        EXPECT_EQ(0.0f, record->curve.GetKeys()[0].inSlope);
        EXPECT_EQ(0.0f, record->curve.GetKeys()[0].outSlope);
    }
    // Both curves are flat at 1, so the result is 1 times 3 whatever the time or the share of
    // either curve.
    EXPECT_FLOAT_EQ(3.0f, curve.Evaluate(0.25f, 0.5f));
}

TEST(ParticleCurveConversion, ClampsRaiseBothScalarsAndPassNaN)
{
    MinMaxCurve curve(kMemTempAlloc);
    // The conversion itself sets no limits: -2 and 200000 arrive as they are, one below and one
    // above the range clamped to next.
    MinMaxCurveFromManaged(ManagedCurve(3, 0.0f, -2.0f, 200000.0f), curve);
    ClampCurveScalars(curve, 0.0f, 100000.0f);
    EXPECT_EQ(100000.0f, curve.scalar);
    EXPECT_EQ(0.0f, curve.minScalar);
    // Written directly, since only the clamp is under test. Both comparisons with a NaN are false,
    // so the value falls through unchanged.
    curve.scalar = std::nanf("");
    ClampCurveScalars(curve, 0.0f, 1.0f);
    EXPECT_TRUE(std::isnan(curve.scalar));
}

TEST(ParticleGradientConversion, ModesWriteTheirColoursAndNullGradientsAreTheDefault)
{
    MinMaxGradient gradient(kMemTempAlloc);
    // Mode 2 is the two-colour mode. The eight components differ, so a swapped colour or channel
    // would be noticed.
    ManagedMinMaxGradient in{2, nullptr, nullptr, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f)};
    MinMaxGradientFromManaged(in, gradient);
    EXPECT_EQ(2, gradient.minMaxState);
    EXPECT_EQ(0.1f, gradient.minColor.r);
    EXPECT_EQ(0.8f, gradient.maxColor.a);

    // Mode 9 is handled as two gradients both ways; the null gradients give the default.
    in.mode = 9;
    // This branch writes gradients only; the colours stored by the first conversion remain, and
    // the evaluation below depends on them.
    MinMaxGradientFromManaged(in, gradient);
    EXPECT_EQ(9, gradient.minMaxState);
    ASSERT_NE(nullptr, gradient.minGradient);
    ASSERT_NE(nullptr, gradient.maxGradient);
    // Both slots were filled from null references and must hold the default gradient, whose first
    // two keys are opaque white.
    for (const Gradient* made : {gradient.minGradient, gradient.maxGradient})
    {
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), made->m_Keys[0]);
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), made->m_Keys[1]);
        EXPECT_EQ(65535, made->m_ColorTimes[1]);
        EXPECT_EQ(65535, made->m_AlphaTimes[1]);
    }
    EXPECT_EQ(2, gradient.maxGradient->m_NumColorKeys);
    EXPECT_EQ(2, gradient.maxGradient->m_NumAlphaKeys);
    // White would mean that the new gradients were used; the expected value is the upper colour
    // kept from the mode 2 conversion.
    EXPECT_EQ(ToColorRGBA8(ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f)), gradient.Evaluate(0.5f, 0.5f)) << "evaluated as the one colour";

    // The nines mark fields that the conversion leaves alone.
    ManagedMinMaxGradient out{-1, nullptr, nullptr, ColorRGBAf(9, 9, 9, 9), ColorRGBAf(9, 9, 9, 9)};
    // Back to a single colour, which reads and writes the upper colour only.
    in.mode = 0;
    MinMaxGradientFromManaged(in, gradient);
    MinMaxGradientToManaged(out, gradient);
    EXPECT_EQ(0, out.mode);
    EXPECT_EQ(0.5f, out.maxColor.r);
    EXPECT_EQ(9.0f, out.minColor.r) << "the lower colour is not a constant's";
}

TEST(ParticleBurstConversion, CyclesIntervalsAndCountsAreHeldToTheirRanges)
{
    const struct
    {
        // The first four members are the managed input, the next four the native values expected,
        // and the last the cycle count read back.
        float time;
        int32_t cycles;
        float interval;
        float count;
        float storedTime;
        int32_t storedCycles;
        float storedInterval;
        float storedCount;
        // Kept apart from the input because the limits lose information: -7 comes back as -1, and
        // INT32_MAX as one less.
        int32_t readCycles;
    } cases[] = {
        {0.5f, 3, 2.0f, 30.0f, 0.5f, 4, 2.0f, 30.0f, 3},
        {-1.0f, -1, 0.0f, -5.0f, 0.0f, 0, 0.0001f, 0.0f, -1},
        {1.0f, -7, -3.0f, 4.0f, 1.0f, 0, 0.0001f, 4.0f, -1},
        {1.0f, INT32_MAX, 1.0f, 4.0f, 1.0f, INT32_MAX, 1.0f, 4.0f, INT32_MAX - 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cycles);
        ParticleSystemEmissionBurst burst(kMemTempAlloc);
        // The count travels as a mode 0 curve, so it sits in the upper constant and ends in the
        // native scalar.
        const ManagedBurst in{c.time, ManagedCurve(0, 0.0f, 0.0f, c.count), c.cycles, c.interval};
        BurstFromManaged(in, burst);
        EXPECT_EQ(c.storedTime, burst.time);
        EXPECT_EQ(c.storedCycles, burst.cycleCount);
        EXPECT_EQ(c.storedInterval, burst.repeatInterval);
        EXPECT_EQ(c.storedCount, burst.countCurve.scalar);
        // Zeroed first, because the conversion back fills only the curve fields of the native
        // mode.
        ManagedBurst out{};
        BurstToManaged(out, burst);
        EXPECT_EQ(c.readCycles, out.cycleCount);
        // A negative count reads back as 0, since the limit was applied when it was stored, not
        // when it is read.
        EXPECT_EQ(c.storedCount, out.count.maxConstant);
    }
}
