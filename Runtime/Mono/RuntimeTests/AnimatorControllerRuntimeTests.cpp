// Animator controllers against the real latest runtime: the behaviours of a controller found by
// their script class (derived classes included, stored order kept, ids of nothing skipped), the
// error for a class that is no state machine behaviour, and a controller parameter turned into
// the managed AnimatorControllerParameter and back.
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterNothing() {}

class AnimatorControllerScripting : public ModuleScriptingTest
{
protected:
    AnimatorControllerScripting()
        : ModuleScriptingTest("KavriEngine.AnimationModule.dll", "KavriTestAnimationFixtures.dll", RegisterNothing, InvalidateAnimationScriptingClasses)
    {
    }
    void SetUp() override
    {
        ModuleScriptingTest::SetUp();
        if (m_Manager == nullptr)
            return;
        EnsureEngineClassesNumbered();
        InvalidateAnimationScriptingClasses();
    }
    void TearDown() override
    {
        for (Object* object : m_Owned)
            DeleteObject(object);
        ModuleScriptingTest::TearDown();
    }

    MonoClass* Class(const char* name)
    {
        return MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Animation", name);
    }
    // A behaviour asset running the class, as a loaded controller holds them.
    int32_t MakeBehaviour(const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(Class(className), false, behaviour, 0));
        m_Owned.push_back(behaviour);
        return behaviour->GetInstanceID();
    }
    AnimatorController* MakeController()
    {
        AnimatorController* controller = KAVRI_NEW(AnimatorController, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(controller);
        m_Owned.insert(m_Owned.begin(), controller);
        return controller;
    }
    std::string Describe(MonoObject* parameter)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        void* arguments[] = {parameter};
        MonoObject* text = runtime.Invoke(runtime.FindMethod(Class("ParameterFixtures"), "Describe", 1), nullptr, arguments, &failure);
        EXPECT_EQ("", failure);
        return text != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(text)) : std::string("(null)");
    }

    std::vector<Object*> m_Owned;
};
}

TEST_F(AnimatorControllerScripting, BehavioursAreFoundByTheirClassOrOneDerivedFromIt)
{
    ASSERT_NE(nullptr, GetAnimationScriptingClasses().stateMachineBehaviour);
    AnimatorController* controller = MakeController();
    const int32_t wave = MakeBehaviour("Wave");
    const int32_t footsteps = MakeBehaviour("Footsteps");
    const int32_t bigWave = MakeBehaviour("BigWave");
    const int32_t spinner = MakeBehaviour("Spinner");
    StateMachineBehaviourList& list = controller->GetStateMachineBehaviourList();
    for (int32_t id : {bigWave, 0, footsteps, 987654, wave, spinner})
        list.push_back(PPtr<MonoBehaviour>(id));

    struct Case
    {
        const char* className;
        std::vector<int32_t> found;
    };
    const Case cases[] = {
        {"Wave", {bigWave, wave}},
        {"BigWave", {bigWave}},
        {"Footsteps", {footsteps}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        LogTestCapture capture;
        const dynamic_array<int32_t> found = controller->GetBehaviours(Class(c.className));
        EXPECT_EQ(c.found, std::vector<int32_t>(found.begin(), found.end()));
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }

    LogTestCapture capture;
    const dynamic_array<int32_t> none = controller->GetBehaviours(Class("Spinner"));
    EXPECT_TRUE(none.empty()) << "a component that is no state machine behaviour";
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(std::vector<std::string>{"'Spinner' is not a sub class of 'StateMachineBehaviour'"}, capture.ListenedTexts());
    EXPECT_EQ(controller->GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(AnimatorControllerScripting, AParameterBecomesTheManagedClassAndBack)
{
    ASSERT_NE(nullptr, GetAnimationScriptingClasses().animatorControllerParameter);
    AnimatorControllerParameter parameter;
    parameter.SetName("Speed");
    parameter.SetType(kAnimatorControllerParameterTypeTrigger);
    parameter.SetDefaultBool(true);
    MonoObject* managed = AnimatorControllerParameterToManaged(parameter);
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ("Speed Trigger 0 0 True", Describe(managed));

    AnimatorController* controller = MakeController();
    parameter.SetController(controller);
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    std::string failure;
    void* arguments[] = {NewManagedString("Lean"), nullptr, nullptr, nullptr, nullptr};
    int32_t type = kAnimatorControllerParameterTypeFloat, defaultInt = 7;
    float defaultFloat = -2.5f;
    bool defaultBool = false;
    arguments[1] = &type;
    arguments[2] = &defaultFloat;
    arguments[3] = &defaultInt;
    arguments[4] = &defaultBool;
    MonoObject* made = runtime.Invoke(runtime.FindMethod(Class("ParameterFixtures"), "Make", 5), nullptr, arguments, &failure);
    ASSERT_EQ("", failure);
    ASSERT_TRUE(AnimatorControllerParameterFromManaged(made, parameter));
    EXPECT_STREQ("Lean", parameter.GetName());
    EXPECT_EQ(kAnimatorControllerParameterTypeFloat, parameter.GetType());
    EXPECT_EQ(-2.5f, parameter.GetDefaultFloat());
    EXPECT_EQ(controller, parameter.GetController()) << "the controller stays";

    EXPECT_FALSE(AnimatorControllerParameterFromManaged(nullptr, parameter));
    EXPECT_FALSE(AnimatorControllerParameterFromManaged(reinterpret_cast<MonoObject*>(NewManagedString("x")), parameter)) << "another class";
    EXPECT_STREQ("Lean", parameter.GetName());
}
