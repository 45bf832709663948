// The animation module's script-cache flags and its animated managed fields against the real latest runtime: a clip's float
// curves resolved on a script object's fields (base class fields and nested value types too),
// written at a time through the module interface's receiver, bool fields by the 0.001 rule, and
// the curves that resolve to nothing skipped.
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/animator/AnimatedPropertyEntry.h"
#include "Modules/Animation/animator/ManagedFieldCurveList.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/AnimationClipCurves.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstring>

// Runs three tests on one fixture, which brings the module up over a managed runtime and takes it
// down again for each test. The first checks which path strings resolve to a field. The second
// builds a clip, passes it with a managed object through create, update and destroy, and reads the
// results back from the object's raw memory. The third builds script caches and reads their flags.
// Each test skips itself when the fixture ends up without a manager.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
class AnimatedFieldsScripting : public ModuleScriptingTest
{
protected:
    AnimatedFieldsScripting()
        : ModuleScriptingTest("KavriEngine.AnimationModule.dll", "KavriTestAnimationFixtures.dll", RegisterAnimationModuleInternalCalls, InvalidateAnimationScriptingClasses)
    {
    }
    // The base goes first because it brings up the runtime side; the module is initialised last,
    // and the tests need that before they call GetAnimationModule or build a script cache.
    void SetUp() override
    {
        ModuleScriptingTest::SetUp();
        EnsureEngineClassesNumbered();
        InitializeAnimationModule();
    }
    // Undoes SetUp in reverse, so the module is cleaned up while the base's state still stands.
    void TearDown() override
    {
        CleanupAnimationModule();
        ModuleScriptingTest::TearDown();
    }
    MonoClass* Class(const char* name) { return MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Animation", name); }

    // Appends, so a curve's index in the clip is the order of the AddCurve calls; the second test
    // relies on this when it looks curves up by number.
    void AddCurve(AnimationClip& clip, const char* attribute, std::initializer_list<Keyframe> keys)
    {
        FloatCurve& curve = clip.GetFloatCurves().push_back(FloatCurve());
        curve.attribute = EngineString(attribute, kMemAnimation);
        for (const Keyframe& key : keys)
            curve.curve.AddKey(key);
    }

    // Reads the field straight from the object's memory. The resolved offset counts from the start
    // of the object, and for a nested path such as "inner.depth" it already leads to the inner
    // field. T must match the field's stored width: uint8_t for a bool, double for "big".
    template<class T>
    T Field(MonoObject* object, MonoClass* klass, const char* path)
    {
        BoundScriptField field;
        EXPECT_TRUE(ResolveManagedFieldPath(klass, path, field)) << path;
        T value;
        std::memcpy(&value, reinterpret_cast<char*>(object) + field.offset, sizeof(value));
        return value;
    }

    // Destroyed with the fixture, which is after TearDown has run.
    SceneObjects m_Objects;
};
}

TEST_F(AnimatedFieldsScripting, ResolvesFieldPaths)
{
    // Has to come before Class, which needs the runtime and the fixtures image.
    if (m_Manager == nullptr)
        GTEST_SKIP() << "no managed runtime";
    MonoClass* klass = Class("AnimatedFields");
    ASSERT_NE(nullptr, klass);
    struct Case
    {
        const char* path;
        bool resolves;
    };
    // A path must end on a field of a type that can be animated: "inner" stops at the struct and
    // "speed.x" goes on past a float, so both fail. Empty parts fail at either end, and "Speed"
    // shows that case counts.
    const Case cases[] = {
        {"speed", true}, {"visible", true}, {"big", true}, {"baseSpeed", true}, {"inner.depth", true}, {"inner.flag", true},
        {"count", false}, {"label", false}, {"inner", false}, {"speed.x", false}, {"missing", false}, {"", false}, {"inner.", false}, {".speed", false},
        {"Speed", false},
    };
    for (const Case& c : cases)
    {
        BoundScriptField field;
        EXPECT_EQ(c.resolves, ResolveManagedFieldPath(klass, c.path, field)) << c.path;
    }
}

TEST_F(AnimatedFieldsScripting, ClipCurvesDriveTheObjectsFields)
{
    if (m_Manager == nullptr)
        GTEST_SKIP() << "no managed runtime";
    MonoClass* klass = Class("AnimatedFields");
    ASSERT_NE(nullptr, klass);
    // Kept as a raw pointer through the whole test, which relies on the collector named in the
    // scenario not moving objects.
    MonoObject* object = NewManagedObject(klass);
    ASSERT_NE(nullptr, object);
    AnimationClip* clip = m_Objects.Make<AnimationClip>();
    AddCurve(*clip, "speed", {Keyframe(0.0f, 0.0f, 2.0f, 2.0f), Keyframe(1.0f, 2.0f, 2.0f, 2.0f)});
    AddCurve(*clip, "visible", {Keyframe(0.0f, 0.0005f)});
    AddCurve(*clip, "inner.flag", {Keyframe(0.0f, 0.002f)});
    // The only key is at 3, later than both update times used below, so the value is read from
    // before the first key.
    AddCurve(*clip, "inner.depth", {Keyframe(3.0f, -7.0f)});
    AddCurve(*clip, "baseSpeed", {Keyframe(0.0f, 1.0f), Keyframe(2.0f, 5.0f)});
    AddCurve(*clip, "big", {Keyframe(0.0f, 9.0f)});
    AddCurve(*clip, "count", {Keyframe(0.0f, 4.0f)});
    AddCurve(*clip, "nothing", {Keyframe(0.0f, 4.0f)});

    IAnimationModule& module = *GetAnimationModule();
    EXPECT_EQ(nullptr, module.CreateAnimatedProperties(nullptr, object)) << "no clip, no receiver";
    // Unlike a null clip, this returns a real receiver, which has to be destroyed like any other;
    // destroying takes the pointer's address and sets it to null.
    ManagedFieldCurveSet* empty = module.CreateAnimatedProperties(clip, nullptr);
    ASSERT_NE(nullptr, empty) << "a null object gives an empty list";
    EXPECT_EQ(0u, static_cast<ManagedFieldCurveList*>(empty)->GetCount());
    module.DestroyAnimatedProperties(&empty);
    EXPECT_EQ(nullptr, empty);

    ManagedFieldCurveSet* receiver = module.CreateAnimatedProperties(clip, object);
    ASSERT_NE(nullptr, receiver);
    // Eight curves were added, and "count" and "nothing" drop out, which leaves six.
    EXPECT_EQ(6u, static_cast<ManagedFieldCurveList*>(receiver)->GetCount()) << "the int field and the unknown name are skipped";
    receiver->Update(0.5f, nullptr);
    EXPECT_EQ(0.0f, Field<float>(object, klass, "speed")) << "null field data writes nothing";
    receiver->Update(0.5f, object);
    // Indices 0 and 4 are "speed" and "baseSpeed". The skipped curves were added after them, and
    // the clip's own list keeps those too.
    EXPECT_FLOAT_EQ(clip->GetFloatCurves()[0].curve.Evaluate(0.5f), Field<float>(object, klass, "speed"));
    EXPECT_FLOAT_EQ(clip->GetFloatCurves()[4].curve.Evaluate(0.5f), Field<float>(object, klass, "baseSpeed"));
    EXPECT_EQ(0, Field<uint8_t>(object, klass, "visible")) << "0.0005 is within the dead band";
    EXPECT_EQ(1, Field<uint8_t>(object, klass, "inner.flag")) << "0.002 is outside it";
    EXPECT_EQ(-7.0f, Field<float>(object, klass, "inner.depth")) << "one key holds at every time";
    EXPECT_EQ(9.0, Field<double>(object, klass, "big")) << "a double field takes the value widened";
    // The receiver keeps its own copy of the curves.
    clip->GetFloatCurves().clear_dealloc();
    // The clip has no curve left to compare with, so the expected 2 is the value of the "speed"
    // key at time 1.
    receiver->Update(1.0f, object);
    EXPECT_FLOAT_EQ(2.0f, Field<float>(object, klass, "speed"));
    module.DestroyAnimatedProperties(&receiver);
    EXPECT_EQ(nullptr, receiver);
}

// While the module is initialised, every script cache built tells state machine behaviours and
// the shared attribute from the animation module's classes.
TEST_F(AnimatedFieldsScripting, ScriptCacheFlagsFromTheAnimationClasses)
{
    if (m_Manager == nullptr)
        GTEST_SKIP() << "no managed runtime";
    struct Case
    {
        const char* className;
        uint8_t stateMachineBehaviour;
    };
    // The second class is the counterexample: a flag set for every class would fail on it.
    for (const Case& c : {Case{"StateLogger", 1}, Case{"AnimatedFields", 0}})
    {
        MonoClass* klass = Class(c.className);
        ASSERT_NE(nullptr, klass) << c.className;
        MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, nullptr, 0);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.stateMachineBehaviour, record->m_IsStateMachineBehaviour) << c.className;
        EXPECT_EQ(0, record->m_IsSharedBetweenAnimators) << c.className;
        // The flags are read before this pair, since the record may not outlive the release.
        RetainMonoScriptCache(record);
        ReleaseMonoScriptCache(record);
    }
}
