// Lighting from managed code against the real latest runtime: a light probe proxy volume's settings
// as a script reads and writes them (a refill is asked for only by a change or by Update), and a
// renderer's closest reflection probes gathered into a generic list.
#include "Runtime/Bindings/LightProbeProxyVolumeBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/RendererBindings.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeTestSupport.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Calls compiled methods of the managed class KavriTest.Lighting.LightingScripting and compares
// the lines they log with expected text, then checks the native volume or probe results directly.
// A test builds its native objects, passes their managed wrappers to Run, and gets back the log
// that Run drains. SetUp puts the seams and bindings in place before any script runs. m_Manager is
// both the manager to destroy and the sign that SetUp got far enough to need undoing.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class LightingScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, but TearDown still
        // runs, with m_Manager null.
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        const CommonManagedClasses& common = m_Manager->GetCommonManagedClassTable();
        // A fatal failure here stops the test body. The manager and seams already exist by then,
        // so TearDown still takes them down.
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
        RegisterLightProbeProxyVolumeBindings();
        RegisterRendererBindings();
        RegisterObjectBindings();
        TestRendererType();
        // Drops lines logged before the test body, so the first Run returns only what its own
        // method wrote.
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        // Null when SetUp skipped before creating the manager; there is then nothing to undo.
        if (m_Manager == nullptr)
            return;
        // Reverse of the order in SetUp: the seams go while the manager they were installed over
        // still exists.
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    // Finds the method by name and argument count and invokes it with a null instance, so fixture
    // methods must be static. Objects go in as the MonoObject pointer itself, value types as the
    // address of the value. An exception that escapes the script is a non-fatal failure, and the
    // lines logged up to then are still returned. The log is cleared each time, so results of
    // successive calls never mix.
    Lines Run(const char* method, std::vector<void*> arguments)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Lighting", "LightingScripting"), method, int(arguments.size()));
        runtime.Invoke(found, nullptr, arguments.data(), &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    // The volume is Reset before it is attached. The first test leaves modes, grid and density
    // alone, so the values it expects for them (grid 2 2 2, density 0.25) are what a volume holds
    // straight after this.
    LightProbeProxyVolume* MakeVolume(SceneObjects& objects)
    {
        GameObject* gameObject = objects.MakeGameObject("volume", nullptr, false);
        LightProbeProxyVolume* volume = objects.Make<LightProbeProxyVolume>();
        volume->Reset();
        gameObject->AddComponentInternal(volume);
        return volume;
    }

    MonoManager* m_Manager = nullptr;
    // A member, so it is built before SetUp and destroyed after TearDown, and outlives the manager
    // and the seams.
    ScopedSceneRendererTable m_Table;
};
} // namespace

TEST_F(LightingScripting, AScriptReadsTheVolumesSettingsAndAsksForARefillOnlyOnAChange)
{
    SceneObjects objects;
    LightProbeProxyVolume* volume = MakeVolume(objects);
    // Written straight to the field, with centre 1,2,3 and extent 0.5,1,2 chosen all different so
    // that swapped vectors or components would show in the log.
    volume->m_WorldBounds = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    volume->SetCustomBox(Vector3f(6, 7, 8), Vector3f(-1, 0, 1));
    MonoObject* wrapper = GetOrCreateScriptingWrapper(volume);
    ASSERT_NE(nullptr, wrapper);

    const Lines read = Run("ReadVolume", {wrapper});
    const Lines expected = {"modes AutomaticLocal Automatic CellCorner Automatic", "grid 2 2 2 density 0.25", "custom 6,7,8 at -1,0,1",
        "bounds 1,2,3 / 0.5,1,2"};
    EXPECT_EQ(expected, read);

    // Cleared by hand, since a flag left over from the set-up would fail the check that follows.
    volume->m_Dirty = false;
    Run("SetSame", {wrapper});
    EXPECT_FALSE(volume->m_Dirty) << "every setter was given the value it holds";

    struct Case
    {
        int which;
        const char* what;
    };
    // The steps share one volume, so their values add up. Density is set at step 4 and again at
    // step 11, which is why the checks after the loop find NaN.
    const Case cases[] = {{0, "box mode"}, {1, "resolution mode"}, {2, "position mode"}, {3, "refresh mode"}, {4, "density"}, {5, "grid x"},
        {6, "grid y"}, {7, "grid z"}, {8, "custom size"}, {9, "custom origin"}, {10, "Update"}, {11, "NaN density"}};
    for (const Case& c : cases)
    {
        // Cleared before each step, so the flag seen afterwards was raised by that step and not by
        // an earlier one.
        volume->m_Dirty = false;
        // The runtime takes an int argument by address, which needs a writable variable of exactly
        // 32 bits.
        int32_t which = c.which;
        Run("SetOne", {wrapper, &which});
        EXPECT_TRUE(volume->m_Dirty) << c.what;
    }
    // Stored as given: the grid rebuild limits them.
    EXPECT_EQ(kProxyVolumeBoxCustom, volume->m_BoundingBoxMode);
    EXPECT_EQ(100u, volume->m_ResolutionX);
    EXPECT_EQ(0u, volume->m_ResolutionY);
    EXPECT_EQ(7u, volume->m_ResolutionZ);
    EXPECT_EQ(2, volume->m_RefreshMode);
    EXPECT_EQ(Vector3f(3, 4, 5), volume->m_BoundingBoxSize);
    EXPECT_EQ(Vector3f(3, 4, 5), volume->m_BoundingBoxOrigin);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(volume->m_ResolutionProbesPerUnit));
    volume->m_Dirty = false;
    int32_t again = 11;
    Run("SetOne", {wrapper, &again});
    EXPECT_TRUE(volume->m_Dirty) << "a NaN never equals the NaN it replaces";
}

TEST_F(LightingScripting, AVolumeWithoutANativeObjectRaisesAndTheFeatureFollowsTheDevice)
{
    // Taken from the native query, so the test holds on devices with and without the feature. The
    // capitals match how managed code prints a bool.
    const std::string supported = LightProbeProxyVolume_get_isFeatureSupported() ? "True" : "False";
    const Lines lines = Run("VolumeErrors", {});
    const Lines expected = {"unbound: NullReferenceException", "null: NullReferenceException", "supported " + supported};
    EXPECT_EQ(expected, lines);
}

TEST_F(LightingScripting, ARenderersClosestProbesFillTheListKeepingALongEnoughArray)
{
    RecordingProbeRender render;
    SceneObjects objects;
    ReflectionProbe* big = MakeActiveProbe(objects, "Big");
    big->m_BoxSize = Vector3f(20, 20, 20);
    big->m_Importance = 1;
    ReflectionProbe* small = MakeActiveProbe(objects, "Small");
    small->m_BoxSize = Vector3f(4, 4, 4);
    small->m_Importance = 1;
    // Moved by 1 with a box of 4, Small spans -1 to 3 in x. That still holds the renderer's -1 to
    // 1 and lies inside Big's -10 to 10. Far, at 50 with a box of 2, reaches neither.
    small->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1, 0, 0));
    ReflectionProbe* far = MakeActiveProbe(objects, "Far");
    far->m_BoxSize = Vector3f(2, 2, 2);
    far->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(50, 0, 0));
    // Comes after sizes, importances and positions are set, so the queries below work on the final
    // values.
    GetReflectionProbeManager().RebuildSceneData();

    TestRenderer* renderer = MakeTestRenderer(objects, "mesh");
    renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // The containment worked out for the probes relies on the world bounds being equal to the
    // local ones, so this is confirmed first.
    ASSERT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), GetRendererWorldBounds(renderer->GetGameObjectPtr()));
    MonoObject* wrapper = GetOrCreateScriptingWrapper(renderer);
    ASSERT_NE(nullptr, wrapper);

    // Blend usage: the two probes holding the renderer, the one centred on it first at equal
    // importance; the box nested in the other takes the whole weight.
    dynamic_array<ReflectionProbeBlendInfo> native(kMemTempAlloc);
    renderer->SetReflectionProbeUsage(1);
    // The native answer is checked first; a later mismatch in the script's lines then points to
    // the binding or the list filling.
    GetReflectionProbeManager().GetClosestProbes(GetRendererWorldBounds(renderer->GetGameObjectPtr()), nullptr, 1, native);
    ASSERT_EQ(2u, native.size());
    const std::string first = native[0].probe->GetName(), second = native[1].probe->GetName();
    EXPECT_EQ("Big", first);
    // The order does not follow the weights: Big comes first with 0, and Small carries the whole
    // weight.
    EXPECT_EQ(0.0f, native[0].weight);
    EXPECT_EQ(1.0f, native[1].weight);
    const std::string shown = "2 Big:0 Small:1";
    const Lines lines = Run("ClosestProbes", {wrapper});
    // The roomy list keeps its array of 8 although only 2 entries are used, while the tight one
    // has to grow. Both must show the same probes.
    const Lines expected = {"roomy " + shown + " capacity 8", "tight " + shown + " grew True", "null list: ArgumentNullException"};
    EXPECT_EQ(expected, lines);

    struct Case
    {
        int usage;
        const char* expected;
    };
    // Usage 0 finds nothing (the stale entry goes); usage 3 gives the best probe the whole weight.
    const Case cases[] = {{0, "count 0"}, {3, "count 2 Big:1 Small:0"}};
    for (const Case& c : cases)
    {
        renderer->SetReflectionProbeUsage(c.usage);
        EXPECT_EQ(Lines{c.expected}, Run("ClosestProbesCount", {wrapper})) << c.usage;
    }

    // An anchor standing on a probe forces it with the whole weight.
    renderer->SetReflectionProbeUsage(1);
    // Far is about 50 units from the renderer and absent from the earlier results, so finding it
    // alone shows that the anchor overrides the bounds.
    renderer->SetProbeAnchor(far->GetGameObjectPtr()->GetTransform()->GetInstanceID());
    EXPECT_EQ(Lines{"count 1 Far:1"}, Run("ClosestProbesCount", {wrapper}));
}
