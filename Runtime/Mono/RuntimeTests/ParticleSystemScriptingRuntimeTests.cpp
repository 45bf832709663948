// The particle system's internal calls against the real latest runtime: the registered names
// against the assembly's externs, settings written from scripts with their clamps, waits and
// culling flag, the answers to missing systems and bad arguments in the calls' order, bursts,
// curves and gradients through their managed records, and particles and custom data through
// managed arrays and lists.
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Modules/ParticleSystem/CustomDataModule.h"
#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Bindings/FinalizedValueRelease.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/DynamicLibrary.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>
#include <string>

// Runs a managed fixture class against native particle systems and judges each call three ways: by
// the text it returns, empty when nothing was raised, by the lines the fixture recorded, and by
// the native state left behind. The tests share one fixture that registers the internal calls,
// checks the managed layouts and forwards calls by name. Each test builds its own world, wraps
// native objects for the scripts and reads the native side after the call. Where update jobs may
// still be running, a test waits for them before it reads. The curve and gradient counters last
// for the whole process, so tests compare differences and not totals.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The native values made for and freed with managed curves and gradients, counted on their way
// to the core's own calls.
std::atomic<int> s_CurvesMade{0}, s_CurvesFreed{0}, s_GradientsMade{0}, s_GradientsFreed{0};
// The counter and the wrapped call are template arguments, so each instantiation is a plain
// function with the signature of the call it wraps. It can then be registered by address, which a
// lambda with captures could not.
template<std::atomic<int>& Made, void* (*Make)()>
void* CountedMake()
{
    // Counts the call before its result is known, so a Make that returned null would still be
    // counted.
    ++Made;
    return Make();
}
// The counterpart of CountedMake: the same kind of plain function, taking the native pointer the
// managed object held.
template<std::atomic<int>& Freed, void (*Free)(void*)>
void CountedFree(void* value)
{
    // Null is passed on but not counted, so the freed count stands only for values that existed
    // and can be set against the made count.
    if (value != nullptr)
        ++Freed;
    Free(value);
}

// The module's calls and the core's curve and gradient values the conversions make.
void RegisterParticleScriptingCalls()
{
    RegisterParticleSystemBindings();
    RegisterGradientBindings();
    // The key is the full managed name of the extern, namespace and class before the colons and
    // method after. A changed name here would leave the counters at rest and fail the test that
    // compares them.
    RegisterInternalCall("KavriEngine.AnimationCurve::Internal_Create",
        reinterpret_cast<const void*>(&CountedMake<s_CurvesMade, AnimationCurve_Internal_Create>));
    RegisterInternalCall("KavriEngine.AnimationCurve::Internal_Destroy",
        reinterpret_cast<const void*>(&CountedFree<s_CurvesFreed, AnimationCurve_Internal_Destroy>));
    // The gradient's externs are named Init and Cleanup where the curve's are Internal_Create and
    // Internal_Destroy; both pairs are counted the same way.
    RegisterInternalCall("KavriEngine.Gradient::Init", reinterpret_cast<const void*>(&CountedMake<s_GradientsMade, Gradient_Init>));
    RegisterInternalCall("KavriEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&CountedFree<s_GradientsFreed, Gradient_Cleanup>));
}

// Gives the tests a running module with its fixture assembly and short ways to wrap objects and
// call the fixture class.
class ParticleSystemScripting : public ModuleScriptingTest
{
protected:
    // Hands the base class the module's assembly, the fixture assembly, the registration function
    // and the release of the cached element classes.
    ParticleSystemScripting()
        : ModuleScriptingTest("KavriEngine.ParticleSystemModule.dll", "KavriTestParticleSystemFixtures.dll", RegisterParticleScriptingCalls,
              ParticleSystemManagedTypes::Release)
    {
    }
    // Names the module's types, then lets the base set up, then checks the layouts. The types come
    // first so that they are already known to whatever the base setup does with classes.
    void SetUp() override
    {
        // As the module's registration names them: wrappers of the module's classes, not of a base.
        TypeRecord* types[] = {&kTypeRecordParticleSystem, &kTypeRecordParticleSystemRenderer};
        SetModuleOfTypes("ParticleSystem", types, 2);
        ModuleScriptingTest::SetUp();
        // A skip or fatal failure inside the base's SetUp only returns from that function, so it
        // is tested again here. Going on would read common classes that a runtime which did not
        // start has not filled.
        if (m_Manager == nullptr || IsSkipped() || HasFatalFailure())
            return;
        const CommonManagedClasses& common = GetCommonManagedClasses();
        // A fatal failure in SetUp keeps the test body from running, so no test hands managed
        // lists to native code when this check fails.
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    }
    // Arguments follow the runtime's invoke convention: managed objects are passed as their own
    // pointers, value types by address. Callers therefore keep each number in a local variable.
    // The result is empty when the method ran through, and otherwise holds the text of the
    // exception.
    std::string Call(const char* method, std::initializer_list<void*> arguments)
    {
        return CallFixtureMethod("KavriTest.ParticleSystemScripting", "ParticleSystemFixtures", method, arguments);
    }
    MonoObject* Wrap(Object* object) { return GetOrCreateScriptingWrapper(object); }
    // One operation of the fixture's Apply on the system.
    std::string Apply(ParticleSystem* system, int op, float value)
    {
        // The operation number selects a case in the managed fixture and the float is its only
        // input, whatever the setting's own type. Both are parameters of this function, so their
        // addresses hold for the length of the call.
        MonoObject* managed = Wrap(system);
        return Call("Apply", {managed, &op, &value});
    }
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The class part of a registered name, "ParticleSystem/MainModule" of
// "KavriEngine.ParticleSystem/MainModule::SetEnabled".
std::string ClassOf(const std::string& name) { return name.substr(std::strlen("KavriEngine."), name.find("::") - std::strlen("KavriEngine.")); }
} // namespace

// Checks the binding in both directions. First every registered name must lead to an extern that
// resolves to the registered function, then every extern the fixture lists must be among the
// registered names.
TEST_F(ParticleSystemScripting, EveryRegisteredNameIsAnExternOfTheAssemblyAndBack)
{
    // The runtime's own answers: a method's implementation flags and the function an extern calls.
    void* library = FindLoadedDynamicLibrary(EngineString(MonoTestRuntime::Get().GetLibraryPath().c_str()));
    using LookupInternalCall = const void* (*)(MonoMethod*);
    using GetMethodFlags = uint32_t (*)(MonoMethod*, uint32_t*);
    // Both functions are looked up by name in the runtime library already loaded into the process,
    // then cast to the signatures declared above. A wrong signature here would not be caught by
    // the compiler.
    const auto lookup = reinterpret_cast<LookupInternalCall>(LookupSymbol(library, EngineString("mono_lookup_internal_call")));
    const auto flagsOf = reinterpret_cast<GetMethodFlags>(LookupSymbol(library, EngineString("mono_method_get_flags")));
    // A missing symbol comes back as null, and the loops below call through both pointers.
    ASSERT_NE(nullptr, lookup);
    ASSERT_NE(nullptr, flagsOf);
    const MonoFunctionTable& mono = MonoTestRuntime::Get().Table();
    // The extern of that name among the class's overloads.
    const auto findExtern = [&](MonoClass* klass, const std::string& method) -> MonoMethod* {
        // The InternalCall bit of a method's implementation flags, which marks a method whose body
        // the runtime supplies from native code.
        constexpr uint32_t kInternalCallImplementation = 0x1000;
        // The runtime keeps its place in this pointer. It must start as null for each class, and a
        // null method ends the walk.
        void* iterator = nullptr;
        while (MonoMethod* candidate = mono.mono_class_get_methods(klass, &iterator))
        {
            // The flags function returns the ordinary method attributes, ignored here, and writes
            // the implementation flags through its second argument.
            uint32_t implementation = 0;
            flagsOf(candidate, &implementation);
            // The name alone is not enough, because a managed overload may share it with the
            // extern it calls. The first extern of that name is taken.
            if (method == mono.mono_method_get_name(candidate) && (implementation & kInternalCallImplementation) != 0)
                return candidate;
        }
        return nullptr;
    };
    // A set, so a name registered in two groups counts once and the total below is of distinct
    // names.
    std::set<std::string> registered;
    for (uint32_t g = 0; g < GetParticleBindingGroupCount(); ++g)
    {
        const ParticleBindingGroup& group = GetParticleBindingGroup(g);
        // The names end with a null pointer, and the functions run parallel to them under the same
        // index.
        for (uint32_t i = 0; group.names[i] != nullptr; ++i)
        {
            registered.insert(group.names[i]);
            const std::string name = group.names[i];
            // The 2 skips the colons: "KavriEngine.ParticleSystem/MainModule::SetEnabled" gives
            // the method "SetEnabled", while ClassOf gives the nested class
            // "ParticleSystem/MainModule".
            const std::string method = name.substr(name.find("::") + 2);
            MonoClass* klass = FindManagedClass("KavriEngine.ParticleSystemModule.dll", "KavriEngine", ClassOf(name).c_str());
            // Fatal, since a null class cannot be walked for its methods; the name in the message
            // tells which registration has no class.
            ASSERT_NE(nullptr, klass) << name;
            MonoMethod* extern_ = findExtern(klass, method);
            ASSERT_NE(nullptr, extern_) << name;
            // Compares addresses, so two functions swapped between names fail here even though
            // both names exist.
            EXPECT_EQ(group.functions[i], lookup(extern_)) << "the extern resolves to its registered function: " << name;
        }
    }
    // The exact number of distinct names. Adding or removing a binding has to change it, which
    // makes a binding lost by accident visible.
    EXPECT_EQ(647u, registered.size());
    ASSERT_EQ("", Call("ListExterns", {}));
    size_t externs = 0;
    for (const std::string& name : Take())
    {
        ++externs;
        EXPECT_EQ(1u, registered.count(name)) << "declared, not registered: " << name;
    }
    // The loops above have already matched the names in both directions, so equal totals rule out
    // a name that the list holds twice, such as two extern overloads under one name.
    EXPECT_EQ(registered.size(), externs) << "every registered call declared once";
}

// Writes one setting per row from a script and checks the stored value, the number of waits and
// the culling flag. The same setting can differ by its path: simulation speed 500 is stored as 100
// without a wait and invalidates, while playback speed 250 is also stored as 100 but waits once
// and leaves the flag alone.
TEST_F(ParticleSystemScripting, SettersClampWaitAndInvalidateAsTheirRowsSay)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("scripted");
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    system->GetGameObjectPtr()->AddComponentInternal(renderer);
    InitialModule& initial = system->GetModules().initial;
    ParticleSystemMainState& main = system->GetMainState();
    // The rows run in order on one system, so a later row starts from what the earlier ones
    // stored.
    const struct
    {
        const char* what;
        // The number of the case in the fixture's Apply. It has to agree with the managed side,
        // and two rows may share it with different values, as burst counts 20 and -3 do.
        int op;
        float value;
        // Reads the setting back as a float after the call. The lambdas capture the locals above
        // by reference, so the table must not outlive them.
        std::function<float()> read;
        float stored;
        // The exact rise of the wait counter during the call. Zero means the setter must not wait,
        // so an added wait fails just as a missing one does.
        uint32_t waits;
        // Whether the call must set the flag; false also requires that it stays clear.
        bool invalidates;
    } rows[] = {
        {"start lifetime multiplier 0", 0, 0.0f, [&] { return initial.startLifetime.scalar; }, 0.0001f, 1, true},
        {"component start lifetime 0", 6, 0.0f, [&] { return initial.startLifetime.scalar; }, 0.0f, 1, true},
        {"duration 0", 1, 0.0f, [&] { return main.lengthInSec; }, 0.0001f, 0, true},
        {"simulation speed 500", 2, 500.0f, [&] { return main.simulationSpeed; }, 100.0f, 0, true},
        {"start size x constant -1", 3, -1.0f, [&] { return initial.startSize.scalar; }, 0.0f, 1, true},
        {"start speed 200000", 4, 200000.0f, [&] { return initial.startSpeed.scalar; }, 100000.0f, 1, true},
        {"burst count 20", 5, 20.0f, [&] { return float(system->GetModules().emission.m_BurstCount); }, 8.0f, 1, true},
        {"burst count -3", 5, -3.0f, [&] { return float(system->GetModules().emission.m_BurstCount); }, 0.0f, 1, true},
        {"playback speed 250", 7, 250.0f, [&] { return main.simulationSpeed; }, 100.0f, 1, false},
        {"playback speed -1", 7, -1.0f, [&] { return main.simulationSpeed; }, 0.0f, 1, false},
        {"start colour", 8, 0.25f, [&] { return initial.startColor.maxColor.r; }, 0.25f, 1, true},
        {"max particles -5", 9, -5.0f, [&] { return float(initial.maxNumParticles); }, 0.0f, 0, true},
        {"loop", 10, 1.0f, [&] { return main.looping ? 1.0f : 0.0f; }, 1.0f, 0, true},
        {"vector component count 9", 11, 9.0f, [&] { return float(system->GetModules().customData.vectorComponentCount[0]); }, 4.0f, 1, false},
        {"custom mode -1", 12, -1.0f, [&] { return float(system->GetModules().customData.mode[1]); }, 0.0f, 1, false},
        {"rate multiplier -4", 13, -4.0f, [&] { return system->GetModules().emission.rateOverTime.scalar; }, 0.0f, 1, true},
        {"multiplier getter", 14, 0.0f, [&] { return initial.startLifetime.scalar; }, 0.0f, 0, false},
        {"random seed", 15, 77.0f, [&] { return float(main.randomSeed); }, 77.0f, 1, false},
        {"rate between constants -3..3", 17, 3.0f, [&] { return system->GetModules().emission.rateOverTime.minScalar; }, 0.0f, 1, true},
        {"playback speed getter", 18, 0.0f, [&] { return main.simulationSpeed; }, 0.0f, 0, false},
        {"particle count", 19, 0.0f, [&] { return 0.0f; }, 0.0f, 1, false},
        {"start delay -2", 20, -2.0f, [&] { return main.startDelay.scalar; }, 0.0f, 1, true},
        {"gravity multiplier -200000", 21, -200000.0f, [&] { return initial.gravityModifier.scalar; }, -100000.0f, 1, true},
        {"stop action 9", 22, 9.0f, [&] { return float(main.stopAction); }, 3.0f, 0, true},
        {"scaling mode -4", 23, -4.0f, [&] { return float(main.scalingMode); }, 0.0f, 0, true},
        {"vector component count 0", 11, 0.0f, [&] { return float(system->GetModules().customData.vectorComponentCount[0]); }, 1.0f, 1, false},
        {"custom colour", 24, 0.5f, [&] { return system->GetModules().customData.color[0].maxColor.r; }, 0.5f, 1, false},
        {"custom vector 1 3", 25, -7.0f, [&] { return system->GetModules().customData.vector[1][3].scalar; }, -7.0f, 1, false},
        {"custom data enabled", 26, 1.0f, [&] { return float(system->GetModules().customData.enabled); }, 1.0f, 1, true},
    };
    // Switched on beforehand, so that finding it off after the loop can be put down to the random
    // seed row.
    main.autoRandomSeed = true;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Cleared for every row, because the flag stays set once raised and would make the rows
        // that expect false fail.
        system->GetState().proceduralInvalidated = false;
        // The counter keeps rising across calls, so only the difference around this one call says
        // anything.
        const uint32_t before = GetParticleSystemWaitCountForTests();
        EXPECT_EQ("", Apply(system, row.op, row.value));
        EXPECT_EQ(row.waits, GetParticleSystemWaitCountForTests() - before);
        // Compared exactly: a clamped value is the limit itself, such as 0.0001 for a duration of
        // 0, and not a result of arithmetic.
        EXPECT_EQ(row.stored, row.read());
        EXPECT_EQ(row.invalidates, system->GetState().proceduralInvalidated);
    }
    EXPECT_FALSE(main.autoRandomSeed) << "a seed from a script turns the automatic seed off";
    // Drops the lines recorded by the operations that read; the rows judge native state only.
    Take();
}

// Lets scripts write the main settings between the scheduling of the update jobs and the end stage
// of the frame, and requires that none of those writes waited.
TEST_F(ParticleSystemScripting, MainSettingsWrittenWithoutAWaitWhileUpdateJobsRun)
{
    ParticleTest::World world(2);
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 4; ++i)
    {
        ParticleSystem* system = world.MakeSystem("racing");
        // Looping keeps the systems playing, so every one of the frames below has update work to
        // run beside the script.
        system->GetMainState().looping = true;
        system->Play(false);
        systems.push_back(system);
    }
    world.Frames(2);
    uint32_t scriptWaits = 0;
    int rounds = 200;
    for (int frame = 0; frame < 10; ++frame)
    {
        // The clock is moved by hand, 0.02 seconds a frame, before the time manager reads it, so
        // the frames do not depend on the machine's speed.
        ParticleTest::ScriptedNow() += 0.02;
        world.time.Update();
        // The frame's update jobs are scheduled and left running while the script writes.
        PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate)();
        for (ParticleSystem* system : systems)
        {
            // Measured around the script call alone, so waits made by the two player loop stages
            // do not count against the setters.
            const uint32_t before = GetParticleSystemWaitCountForTests();
            EXPECT_EQ("", Call("WriteMainSettings", {Wrap(system), &rounds}));
            scriptWaits += GetParticleSystemWaitCountForTests() - before;
        }
        // Runs only after all four systems have been written to. Moving it before the writes would
        // let the jobs finish first and the test would no longer overlap them.
        PlayerLoopSlot(kPlayerLoopParticleSystemsEnd)();
    }
    EXPECT_EQ(0u, scriptWaits) << "the main settings' setters wait for nothing";
    for (ParticleSystem* system : systems)
    {
        // The script never waited, so the test does, before it reads the state that the jobs
        // share.
        ParticleSystem::WaitForPendingUpdate(*system, true);
        EXPECT_EQ(5.0f, system->GetMainState().lengthInSec);
        EXPECT_EQ(699, system->GetModules().initial.maxNumParticles);
    }
}

// Shows which check comes first when more than one would fail. Without a system, stream 2 raises
// the index error and stream 0 the null reference, so the index is tested before the system.
TEST_F(ParticleSystemScripting, MissingSystemsAndBadIndicesRaiseInTheCallsOrder)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("scripted");
    MonoObject* managed = Wrap(system);
    const struct
    {
        const char* method;
        // Tells whether the fixture method takes the wrapped system; the argument list has to
        // match the method's parameters.
        bool withSystem;
        const char* exception;
        // Null marks a plain null reference, whose text must then not carry the module structs'
        // own message.
        const char* message;
    } cases[] = {
        {"CurveGetterOfAStructWithoutSystem", false, "NullReferenceException", "Do not create your own module instances, get them from a ParticleSystem instance"},
        {"SetterOfAStructWithoutSystem", false, "NullReferenceException", "Do not create your own module instances, get them from a ParticleSystem instance"},
        {"StreamTwoWithoutSystem", false, "IndexOutOfRangeException", "stream (2) is out of bounds (0-1)"},
        {"ComponentFourWithoutSystem", false, "IndexOutOfRangeException", "component (4) is out of bounds (0-3)"},
        {"StreamZeroWithoutSystem", false, "NullReferenceException", nullptr},
        {"NullCustomData", true, "NullReferenceException", "customData is null"},
        {"CustomDataStreamFive", true, "IndexOutOfRangeException", "streamIndex (5) is out of range (0-1)"},
    };
    for (const auto& c : cases)
    {
        const std::string failure = c.withSystem ? Call(c.method, {managed}) : Call(c.method, {});
        // Looks for a part of the text, since the failure carries the message along with the
        // exception's name.
        EXPECT_TRUE(Contains(failure, c.exception)) << c.method << ": " << failure;
        if (c.message != nullptr)
            EXPECT_TRUE(Contains(failure, c.message)) << c.method << ": " << failure;
        else
            EXPECT_FALSE(Contains(failure, "Do not create")) << c.method << ": " << failure;
    }
    EXPECT_EQ("", Call("PlainGetterOfAStructWithoutSystem", {}));
    EXPECT_EQ("", Call("BurstsWithoutSystem", {}));
    // Nothing was taken since the test began, so this also shows that the seven failing cases
    // recorded no line before they raised.
    EXPECT_EQ((Lines{"multiplier 0 enabled False", "without 0 True"}), Take());
}

// Separates the answers of a wrapper that has lost its native object: plain getters return a
// value, curve getters raise the module structs' message, and component calls raise an ordinary
// null reference.
TEST_F(ParticleSystemScripting, ADestroyedSystemAnswersQuietlyOnlyInPlainGetters)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("doomed");
    MonoObject* managed = Wrap(system);
    // As the engine does when the native object goes: the wrapper forgets it.
    ClearNativeObjectOfWrapper(managed);
    const std::string curve = Call("CurveGetterOfADestroyedSystem", {managed});
    EXPECT_TRUE(Contains(curve, "Do not create your own module instances")) << curve;
    const std::string play = Call("PlayADestroyedSystem", {managed});
    EXPECT_TRUE(Contains(play, "NullReferenceException")) << play;
    EXPECT_FALSE(Contains(play, "Do not create")) << play;
    // Recorded by the calls above beside their exceptions: the plain getter still answered, with
    // 0.
    EXPECT_EQ((Lines{"multiplier 0"}), Take());
    const std::string plane = Call("PlaneOfADestroyedSystem", {managed});
    EXPECT_TRUE(Contains(plane, "NullReferenceException")) << plane;
    EXPECT_FALSE(Contains(plane, "Do not create")) << plane;
    // This line comes from the same call that raised, so the count was answered before or beside
    // the failing access to a plane.
    EXPECT_EQ((Lines{"planes 6"}), Take());
}

// The component's own properties: every call waits but the playback speed's getter, none takes
// the module structs' clamps but the few its rows name, and only the start speed, lifetime and
// gravity mark the system unpredictable.
TEST_F(ParticleSystemScripting, ComponentPropertiesWaitAndHoldOnlyTheirOwnRanges)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("component");
    MonoObject* managed = Wrap(system);
    const struct
    {
        const char* property;
        // One float drives every property, and the fixture builds the property's own type from it:
        // 0.25 becomes the colour "0.25 0.25 0.25 1" and 2 becomes the rotation "2 -2 4".
        float input;
        // The text the fixture prints for the value read back, so it shows the setter's range and
        // the getter together.
        const char* read;
        bool invalidates;
    } writes[] = {
        {"time", 2.5f, "2.5", false},
        {"startDelay", -3.0f, "-3", false},
        {"loop", 1.0f, "1", false},
        {"playOnAwake", 0.0f, "0", false},
        {"playbackSpeed", 250.0f, "100", false},
        {"playbackSpeed", -1.0f, "0", false},
        {"startSpeed", 200000.0f, "200000", true},
        {"startSize", -1.0f, "-1", false},
        {"startColor", 0.25f, "0.25 0.25 0.25 1", false},
        {"startRotation", 7.0f, "7", false},
        {"startRotation3D", 2.0f, "2 -2 4", false},
        {"startLifetime", 0.0f, "0", true},
        {"gravityModifier", -200000.0f, "-200000", true},
        {"maxParticles", -5.0f, "0", false},
        {"simulationSpace", 5.0f, "2", false},
        {"simulationSpace", -1.0f, "0", false},
        {"scalingMode", 9.0f, "2", false},
        {"scalingMode", -9.0f, "0", false},
        {"useAutoRandomSeed", 1.0f, "1", false},
        {"randomSeed", 77.0f, "77", false},
    };
    for (const auto& w : writes)
    {
        SCOPED_TRACE(std::string(w.property) + " = " + std::to_string(w.input));
        system->GetState().proceduralInvalidated = false;
        uint32_t before = GetParticleSystemWaitCountForTests();
        // A copy, because the rows are const and the call takes the address as a plain void
        // pointer.
        float input = w.input;
        ASSERT_EQ("", Call("SetComponentProperty", {managed, MonoTestRuntime::Get().NewString(w.property), &input}));
        EXPECT_EQ(1u, GetParticleSystemWaitCountForTests() - before);
        EXPECT_EQ(w.invalidates, system->GetState().proceduralInvalidated);
        // Measured anew, so the getter's wait is not mixed with the setter's.
        before = GetParticleSystemWaitCountForTests();
        ASSERT_EQ("", Call("GetComponentProperty", {managed, MonoTestRuntime::Get().NewString(w.property)}));
        EXPECT_EQ((Lines{w.read}), Take());
        // The playback speed's getter is the one that reads without waiting; the others wait once.
        EXPECT_EQ(std::strcmp(w.property, "playbackSpeed") == 0 ? 0u : 1u, GetParticleSystemWaitCountForTests() - before);
    }
    // The row before the last switched the automatic seed on, so the random seed row must have
    // switched it off.
    EXPECT_FALSE(system->GetMainState().autoRandomSeed) << "a seed from a script turns the automatic seed off";
    // These have no setter among the rows. Only their waits are checked, and the values they print
    // are thrown away.
    for (const char* query : {"isPlaying", "isEmitting", "isStopped", "isPaused", "duration", "particleCount"})
    {
        SCOPED_TRACE(query);
        const uint32_t before = GetParticleSystemWaitCountForTests();
        ASSERT_EQ("", Call("GetComponentProperty", {managed, MonoTestRuntime::Get().NewString(query)}));
        Take();
        EXPECT_EQ(1u, GetParticleSystemWaitCountForTests() - before);
    }
}

TEST_F(ParticleSystemScripting, BurstsKeepTheirCyclesIntervalsAndSlots)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("bursts");
    EXPECT_EQ("", Call("Bursts", {Wrap(system)}));
    const EmissionModule& emission = system->GetModules().emission;
    // The fixture's rejected slots must leave no trace in the count, which would otherwise take in
    // bursts that were never written.
    EXPECT_EQ(2, emission.m_BurstCount) << "a slot set outside 0..7 neither writes nor counts";
    EXPECT_EQ(4, emission.m_Bursts[0].cycleCount);
    EXPECT_EQ(0, emission.m_Bursts[1].cycleCount);
    // The interval rests at 0.0001 and not at 0, the same lower limit that a duration of 0 meets
    // in the settings rows.
    EXPECT_EQ(0.0001f, emission.m_Bursts[1].repeatInterval);
    EXPECT_EQ(0.0f, emission.m_Bursts[1].time);
    EXPECT_EQ(0.0f, emission.m_Bursts[1].countCurve.scalar);
    // Covers every slot past the two in use. A time of 7 in one of them would mean that a rejected
    // write landed inside the array after all.
    for (int slot = 2; slot < EmissionModule::kMaxBursts; ++slot)
        EXPECT_NE(7.0f, emission.m_Bursts[slot].time) << slot;
    EXPECT_EQ((Lines{"none 0 0 0 0", "first 0.5 10 3 2", "fifth 0 0 -1 0.0001"}), Take());
}

TEST_F(ParticleSystemScripting, CurvesAndGradientsCrossAsNewManagedObjects)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("curves");
    // A value other than the default, so that the check below can tell whether it was left alone.
    system->GetModules().initial.startSpeed.minScalar = 3.0f;
    EXPECT_EQ("", Call("CurveWithNullMaximum", {Wrap(system)}));
    const MinMaxCurve& speed = system->GetModules().initial.startSpeed;
    // Fatal checks, because the lines after them follow the pointer and read the first key.
    ASSERT_NE(nullptr, speed.maxCurve);
    ASSERT_EQ(1u, speed.maxCurve->curve.GetKeys().size());
    // A null managed maximum does not leave a null native curve: it becomes a curve with a single
    // key of value 1.
    EXPECT_EQ(1.0f, speed.maxCurve->curve.GetKeys()[0].value);
    EXPECT_EQ(3.0f, speed.minScalar) << "a constant leaves the lower constant";
    EXPECT_EQ("", Call("GradientRoundTrip", {Wrap(system)}));
    EXPECT_EQ((Lines{"curve Curve 4 True", "constant Constant 0 6", "gradients TwoGradients True True"}), Take());
}

// Each getter hands out new curve and gradient objects owning their native copies; dropped, they
// take the copies with them.
TEST_F(ParticleSystemScripting, CurvesAndGradientsHandedOutAreFreedWithTheirObjects)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("handed out");
    // Two curves and two gradients per read, so 100 rounds must make at least 200 of each.
    system->GetModules().initial.startLifetime.Reset(kMinMaxCurveRandomBetweenCurves, 5.0f);
    system->GetModules().initial.startColor.SetMode(kMinMaxGradientRandomBetweenGradients);
    // Earlier tests in the same process may have raised these counters, so the values at the start
    // are taken off below.
    const int curvesMade = s_CurvesMade, curvesFreed = s_CurvesFreed;
    const int gradientsMade = s_GradientsMade, gradientsFreed = s_GradientsFreed;
    int rounds = 100;
    EXPECT_EQ("", Call("DropHandedOutValues", {Wrap(system), &rounds}));
    EXPECT_EQ((Lines{"TwoCurves TwoGradients"}), Take());
    // Releasing is split in two: the finalizer of a managed object queues its native value, and
    // this call frees what is queued. Without it the freed counts would lag behind the collected
    // objects.
    RunPendingFinalizedReleases();
    EXPECT_EQ(0u, GetPendingFinalizedReleaseCount());
    // A lower bound, since the fixture may make further curves of its own; only too few would be
    // wrong.
    EXPECT_GE(s_CurvesMade - curvesMade, 2 * rounds);
    EXPECT_GE(s_GradientsMade - gradientsMade, 2 * rounds);
    // The collector scans stacks conservatively: a few may stay reachable, never the bulk.
    EXPECT_GE(s_CurvesFreed - curvesFreed, 2 * rounds - 10);
    EXPECT_GE(s_GradientsFreed - gradientsFreed, 2 * rounds - 10);
}

TEST_F(ParticleSystemScripting, ParticlesAndCustomDataRoundTripThroughManagedArrays)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("particles");
    // Restricts the system to its main module, so the exact count at the end is not mixed with
    // particles from emission.
    ParticleTest::UseOnlyMainModule(*system);
    system->Play(false);
    int count = 1000;
    EXPECT_EQ("", Call("RoundTripParticles", {Wrap(system), &count}));
    // The fixture's own count from the managed side; the line after it checks the native particle
    // count against the same 1000.
    EXPECT_EQ((Lines{"particles 1000 custom 1000 unset 1000 0"}), Take());
    EXPECT_EQ(1000u, system->GetParticles().GetParticleCount());
}

// Uses the component's lifetime property, which stores a true 0, where the module struct's
// multiplier would stop at 0.0001. Only this way does the update meet a lifetime that it cannot
// divide by.
TEST_F(ParticleSystemScripting, ALifetimeOfZeroKillsNewParticlesWithoutNaN)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("brief");
    ParticleTest::UseOnlyMainModule(*system);
    system->Play(false);
    EXPECT_EQ("", Call("EmitWithLifetimeZero", {Wrap(system)}));
    EXPECT_EQ(0.0f, system->GetModules().initial.startLifetime.scalar);
    Take();
    world.Frames(2);
    // Frames may leave update jobs in flight, and the particle arrays are theirs until those
    // finish.
    ParticleSystem::WaitForPendingUpdate(*system, true);
    const ParticleSystemParticles& particles = system->GetParticles();
    EXPECT_EQ(0u, particles.GetParticleCount()) << "born dead";
    // The count above is not a fatal check, so if particles are left after all, this tells in
    // addition whether their positions are still finite numbers.
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        EXPECT_TRUE(std::isfinite(particles.position[0][i]));
}

TEST_F(ParticleSystemScripting, CollisionEventsSizeTheListBeforeTheObjectIsTested)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("collider");
    ParticleCollisionEvent event{};
    event.colliderInstanceID = 5;
    // The same event twice: the list's size is what matters here, not which event is which.
    system->GetParticles().collisionEvents.push_back(event);
    system->GetParticles().collisionEvents.push_back(event);
    EXPECT_EQ("", Call("CollisionEventsOfNullObject", {Wrap(system)}));
    // The list already holds both events when the null object raises. The fixture catches the
    // exception itself, which is why the call returns an empty text.
    EXPECT_EQ((Lines{"raised with 2 of 2"}), Take());
}

// Works on the enter list, whose entries are particle indices, first with its setting not asking
// for scripts and then with it asking.
TEST_F(ParticleSystemScripting, TriggerListsAreReadAndWrittenWithinTheirEntries)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("trigger");
    ParticleTest::UseOnlyMainModule(*system);
    system->Play(false);
    system->EmitCount(3);
    ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(3u, particles.GetParticleCount());
    EXPECT_EQ("", Call("TriggerLists", {Wrap(system)}));
    EXPECT_EQ((Lines{"enter 0 0 0"}), Take()) << "a list whose setting is not the callback empties";
    // Entry 0 names particle 2 and entry 1 names particle 0. The crossed order shows whether a
    // write goes through the entries or straight to the particles.
    particles.triggerParticles[2].push_back(2);
    particles.triggerParticles[2].push_back(0);
    particles.SetTriggerStateEnabled(true);
    // Marks particle 0 as having been inside, so the checks below can show that a write of whole
    // particles does not wipe the bit.
    particles.SetTriggerInsideBit(0, true);
    // The script's values start at 10 and go up by one along its array. With offset 0 and count 2,
    // particle 2 gets 10 and particle 0 gets 11; with offset 1, entry 1 takes the first value, so
    // particle 0 gets 10.
    const struct
    {
        int offset;
        int count;
        // Expected x of particle 0.
        float first;
        // Expected x of particle 2, the last of the three emitted.
        float last;
        bool reportsTheEnd;
    } cases[] = {
        {-1, 1, 0.0f, 0.0f, false},  // a negative offset writes nothing
        {0, -1, 0.0f, 0.0f, false},  // nor a negative count
        {1, 5, 10.0f, 0.0f, true},   // past the list: what fits (entry 1 names particle 0), then the error
        {0, 2, 11.0f, 10.0f, false}, // both entries, particle 2 first
    };
    for (const auto& c : cases)
    {
        // One number that differs for each case: -9, -1, 15 and 2.
        SCOPED_TRACE(c.offset * 10 + c.count);
        // Set back to 0, so a case that must write nothing cannot pass or fail on a value left by
        // the one before.
        particles.position[0][0] = 0.0f;
        particles.position[0][2] = 0.0f;
        int offset = c.offset;
        int count = c.count;
        // Made anew inside the loop, so an error printed for one case is not found again in the
        // next.
        LogTestCapture capture;
        EXPECT_EQ("", Call("TriggerWrite", {Wrap(system), &offset, &count}));
        // Compares both ways: the error must appear when the write runs past the list and must be
        // absent otherwise.
        EXPECT_EQ(c.reportsTheEnd, capture.AllPrinted().find("Assigning trigger particles to the wrong event type!") != std::string::npos);
        EXPECT_EQ(c.first, particles.position[0][0]);
        EXPECT_EQ(c.last, particles.position[0][2]);
        EXPECT_TRUE(particles.GetTriggerInsideBit(0)) << "a script's write keeps the was-inside bit";
        EXPECT_TRUE(particles.usesTriggerInsideBits);
    }
    Take();
    // With the enter setting asking for scripts the list is read; a type of no list writes nothing.
    system->GetModules().trigger.enter = 2;
    // Cleared again, since the last case left 11 and 10 here and the checks below expect untouched
    // positions.
    particles.position[0][0] = 0.0f;
    particles.position[0][2] = 0.0f;
    EXPECT_EQ("", Call("TriggerLists", {Wrap(system)}));
    EXPECT_EQ((Lines{"enter 2 2 2"}), Take());
    EXPECT_EQ(0.0f, particles.position[0][0]);
    EXPECT_EQ(0.0f, particles.position[0][2]);
}

// One row per binding that reads a managed array or list: arrays shorter than the count asked
// for, and lists whose size claims more than their items hold, are read only up to their elements.
TEST_F(ParticleSystemScripting, ArrayAndListCountsStopAtTheirElements)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("counted");
    ParticleTest::UseOnlyMainModule(*system);
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    system->GetGameObjectPtr()->AddComponentInternal(renderer);
    // Long enough that none of the ten particles is near its end while the fixture runs through
    // all its calls.
    system->GetModules().initial.startLifetime.scalar = 10.0f;
    system->Play(false);
    system->EmitCount(10);
    ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(10u, particles.GetParticleCount());
    // Three entries on the enter list (read by scripts), two events against the system's object.
    system->GetModules().trigger.enter = 2;
    // The entries are out of order on purpose for the same reason as in the trigger test: entry 0
    // leads to particle 2, not particle 0.
    for (uint32_t i : {2u, 0u, 1u})
        particles.triggerParticles[2].push_back(i);
    ParticleCollisionEvent event{};
    // The receiver is the system itself, so asking for the events of its own game object finds
    // both.
    event.receiverInstanceID = system->GetInstanceID();
    particles.collisionEvents.push_back(event);
    particles.collisionEvents.push_back(event);
    Mesh* a = world.objects.Make<Mesh>();
    Mesh* b = world.objects.Make<Mesh>();

    LogTestCapture capture;
    // All bindings run in one fixture call, so a single exception would hide the rest; hence the
    // fatal check.
    ASSERT_EQ("", Call("ArrayCounts", {Wrap(system), Wrap(renderer), Wrap(system->GetGameObjectPtr()), Wrap(a), Wrap(b)}));
    // The trigger write takes the one element there is: the particle of entry 0 (particle 2) only.
    EXPECT_EQ((Lines{"GetParticles 3", "SetTriggerParticles 42 0 GetTriggerParticles 3 3", "GetCollisionEventsDeprecated 1", "GetCollisionEvents 2 2",
                  "SetParticles 3", "GetCustomParticleData 3 3 5 0", "SetActiveVertexStreams 3 GetActiveVertexStreams 3", "SetMeshes 2 GetMeshes 1"}),
        Take());
    // A count beyond the managed array is cut to the array before the write, so the error for
    // writes past the trigger list must not show up.
    EXPECT_EQ(std::string::npos, capture.AllPrinted().find("Assigning trigger particles to the wrong event type!"));
    // Two meshes were taken, so the slots after them keep 0, the id of no object.
    EXPECT_EQ(0, renderer->GetMeshID(2));
    EXPECT_EQ(0, renderer->GetMeshID(3));
}

TEST_F(ParticleSystemScripting, RendererStreamsAndModes)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("drawn");
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    system->GetGameObjectPtr()->AddComponentInternal(renderer);
    EXPECT_EQ("", Call("VertexStreams", {Wrap(renderer)}));
    // An empty set still leaves one stream, and a set given without the position comes back with
    // Position added at its end.
    EXPECT_EQ((Lines{"empty 1", "without position 3 3 Color UV Position", "mode 4"}), Take());
    EXPECT_TRUE(renderer->GetSettings().m_UseCustomVertexStreams);
}

TEST_F(ParticleSystemScripting, RendererMeshSlotsTrailMaterialAndMaskInteraction)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("meshes");
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    system->GetGameObjectPtr()->AddComponentInternal(renderer);
    // Six meshes against the renderer's four slots, so the first step of the fixture has more to
    // give than can be kept.
    Mesh* meshes[6];
    MonoObject* managed[6];
    for (int i = 0; i < 6; ++i)
    {
        meshes[i] = world.objects.Make<Mesh>();
        // Held in a local array, which the collector's stack scan sees, so the wrappers stay alive
        // while the later ones are made.
        managed[i] = Wrap(meshes[i]);
    }
    EXPECT_EQ("", Call("Meshes", {Wrap(renderer), managed[0], managed[1], managed[2], managed[3], managed[4], managed[5]}));
    EXPECT_EQ((Lines{"six 4", "two 2", "third 1 1 True True", "mesh True"}), Take());
    // Slots 0 and 2 end with meshes 3 and 2, and the last slot is empty again, so setting fewer
    // meshes clears what the longer set had left behind.
    EXPECT_EQ(meshes[3]->GetInstanceID(), renderer->GetMeshID(0));
    EXPECT_EQ(meshes[2]->GetInstanceID(), renderer->GetMeshID(2));
    EXPECT_EQ(0, renderer->GetMeshID(3));

    // One material slot only. The trail material lives in slot 1, so setting it has to make the
    // array grow.
    renderer->SetMaterialCount(1);
    Material* trail = Material::CreateRuntimeMaterial(0);
    ASSERT_NE(nullptr, trail);
    const int32_t maskName = PropertyNameToID("_MaskInteractionEnabled");
    // Passes through 0 between the two active modes, so the shader property must be seen to go on,
    // off and on again.
    for (int mask : {1, 0, 2})
    {
        SCOPED_TRACE(mask);
        EXPECT_EQ("", Call("TrailAndMask", {Wrap(renderer), Wrap(trail), &mask}));
        EXPECT_EQ(mask, renderer->GetMaskInteraction());
        const PropertySheet& sheet = renderer->GetWritablePropertySheet();
        // A negative entry means that the property is not in the sheet, so it is checked before
        // the value is read.
        const int entry = sheet.FindEntry(maskName, kPropertyKindFloat);
        ASSERT_GE(entry, 0);
        // The property is a switch and not the mode: mode 2 is also written as 1.
        EXPECT_EQ(mask != 0 ? 1.0f : 0.0f, sheet.GetFloatAt(entry));
    }
    // Only the first round finds no trail material beforehand; after that the one already set is
    // still there.
    EXPECT_EQ((Lines{"trail before True", "trail after True", "trail before False", "trail after True", "trail before False", "trail after True"}), Take());
    EXPECT_EQ(2, renderer->GetMaterialCount()) << "one slot grew to two";
    EXPECT_EQ(trail->GetInstanceID(), renderer->GetMaterial(1));
    // Created directly and not through the world's objects, so the test has to delete it itself.
    DeleteObject(trail);
}

TEST_F(ParticleSystemScripting, PlaybackAndParticleArraysFromScripts)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("played");
    ParticleTest::UseOnlyMainModule(*system);
    // A long lifetime keeps the particles alive through the whole sequence: stopping the emission
    // must still find 3 of them, and only stop with clear brings the count to 0.
    system->GetModules().initial.startLifetime.scalar = 10.0f;
    EXPECT_EQ("", Call("Playback", {Wrap(system)}));
    EXPECT_EQ((Lines{"read 3 10 777", "set whole 3", "stop emitting True 3 False", "stop and clear False 0 True", "simulated paused True",
                  "seed False 5"}),
        Take());
}

// Sets the flag on a child and expects it on the connected family: up to the root, then down to
// every system joined to it without a gap.
TEST_F(ParticleSystemScripting, PlayOnAwakeReachesTheFamilyOfConnectedSystems)
{
    ParticleTest::World world;
    ParticleSystem* root = world.MakeSystem("root");
    ParticleSystem* child = world.MakeSystem("child", root->GetGameObjectPtr());
    ParticleSystem* sibling = world.MakeSystem("sibling", root->GetGameObjectPtr());
    // An object without a system between two systems, so the one below it is a descendant of the
    // child but not connected to it.
    GameObject* plain = world.MakeObject("plain", child->GetGameObjectPtr());
    ParticleSystem* below = world.MakeSystem("below", plain);
    bool on = true;
    EXPECT_EQ("", Call("PlayOnAwake", {Wrap(child), &on}));
    // Neither the root nor the sibling was passed to the script; both are reached from the child.
    EXPECT_TRUE(root->GetMainState().playOnAwake);
    EXPECT_TRUE(child->GetMainState().playOnAwake);
    EXPECT_TRUE(sibling->GetMainState().playOnAwake);
    EXPECT_FALSE(below->GetMainState().playOnAwake) << "a child without a system ends its branch";
}

TEST_F(ParticleSystemScripting, EmissionRecordsAndOneParticlesCurrentValues)
{
    ParticleTest::World world;
    ParticleSystem* system = world.MakeSystem("emitting");
    ParticleTest::UseOnlyMainModule(*system);
    EXPECT_EQ("", Call("EmitAndCurrentValues", {Wrap(system)}));
    EXPECT_EQ((Lines{"emitted 6 at 3 5 lifetime 7 last 1 of 2", "current 0.25 0.25 0.25 0.25 10 40", "collider True"}), Take());
}

// The three element classes are found once, in the module's assembly, and found again after the
// assemblies are reloaded.
TEST_F(ParticleSystemScripting, ElementClassesAreFoundOnceAndAgainAfterAReload)
{
    const ParticleSystemManagedTypes& types = GetParticleSystemManagedTypes();
    EXPECT_EQ(FindManagedClass("KavriEngine.ParticleSystemModule.dll", "KavriEngine", "ParticleSystem/Particle"), types.particle);
    EXPECT_EQ(FindManagedClass("KavriEngine.ParticleSystemModule.dll", "KavriEngine", "ParticleCollisionEvent"), types.particleCollisionEvent);
    EXPECT_EQ(FindManagedClass("KavriEngine.ParticleSystemModule.dll", "KavriEngine", "ParticleSystemVertexStream"), types.particleSystemVertexStream);
    ASSERT_NE(nullptr, types.particle);
    ASSERT_NE(nullptr, types.particleCollisionEvent);
    ASSERT_NE(nullptr, types.particleSystemVertexStream);
    // Compares addresses and not contents, so a record rebuilt on every call would fail.
    EXPECT_EQ(&types, &GetParticleSystemManagedTypes()) << "one record until the assemblies go";
    // Copied out now, because the reload below may reset the record that the reference points to.
    MonoClass* const particle = types.particle;

    // A reload as the script manager runs it, over a table of its own.
    CommonManagedClasses table = GetCommonManagedClasses();
    // The unload callbacks come first, as in a real reload: they drop what was found, and the next
    // request has to look it up again.
    RunBeforeAssemblyUnloadCallbacks(table);
    RunAfterAssemblyLoadCallbacks(table);
    const ParticleSystemManagedTypes& again = GetParticleSystemManagedTypes();
    EXPECT_EQ(particle, again.particle) << "the same assembly, found again";
    EXPECT_NE(nullptr, again.particleCollisionEvent);
    EXPECT_NE(nullptr, again.particleSystemVertexStream);
}

// Native code reads managed records through these C++ structs, so a size that differs would shift
// every field or array element after it.
TEST_F(ParticleSystemScripting, ManagedLayoutsMatchTheEngines)
{
    EXPECT_EQ("", Call("ManagedSizes", {}));
    EXPECT_EQ((Lines{"particle 120 event 40"}), Take());
    // The records that hold references are not marshalled: their sizes are the runtime's own.
    const struct
    {
        const char* name;
        size_t size;
    } records[] = {
        {"ParticleSystem/MinMaxCurve", sizeof(ManagedMinMaxCurve)},
        {"ParticleSystem/MinMaxGradient", sizeof(ManagedMinMaxGradient)},
        {"ParticleSystem/Burst", sizeof(ManagedBurst)},
        {"ParticleSystem/Particle", sizeof(ManagedParticle)},
        {"ParticleSystem/EmitParams", sizeof(EmitParameters)},
    };
    for (const auto& record : records)
    {
        MonoClass* klass = FindManagedClass("KavriEngine.ParticleSystemModule.dll", "KavriEngine", record.name);
        ASSERT_NE(nullptr, klass) << record.name;
        // A boxed value: the object header of two pointers, then the value.
        const size_t boxed = size_t(MonoTestRuntime::Get().Table().mono_class_instance_size(klass));
        // Takes off the header that the runtime's instance size includes. With 8-byte pointers a
        // value of 120 bytes reports 136, and 136 less 16 gives the struct's size again.
        EXPECT_EQ(record.size, boxed - 2 * sizeof(void*)) << record.name;
    }
}
