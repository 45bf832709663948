// The animation module's runtime tests: the module's assembly and its fixtures, the module's
// engine classes naming it, and its class table made afresh for every test.
#pragma once

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/bindings/BindingCacheTestSupport.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <vector>

class AnimationScriptingTest : public ModuleScriptingTest
{
protected:
    explicit AnimationScriptingTest(void (*registerCalls)())
        : ModuleScriptingTest("KavriEngine.AnimationModule.dll", "KavriTestAnimationFixtures.dll", registerCalls, InvalidateAnimationScriptingClasses)
    {
    }
    void SetUp() override
    {
        AnimatorTestSupport::NameAnimationModuleTypes();
        ModuleScriptingTest::SetUp();
        if (m_Manager == nullptr)
            return;
        EnsureEngineClassesNumbered();
        InvalidateAnimationScriptingClasses();
    }
};

// Animators with C# behaviours on them: the Animator's messages reach script components, every
// test starts with a fresh director manager, and the test's Animators and behaviour assets are
// destroyed after it, Animators first.
class AnimatorScriptingTest : public AnimationScriptingTest
{
protected:
    using AnimationScriptingTest::AnimationScriptingTest;
    void SetUp() override
    {
        AnimationScriptingTest::SetUp();
        if (m_Manager == nullptr)
            return;
        MessageHandlers* table = GetMessageHandlers();
        table->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        Animator::RegisterMessageHandlers(*table);
        // Script components receive the root-motion callback through the class's fallback.
        MonoBehaviour::InitializeClass();
        table->BuildMessageHandlerTable();
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            for (size_t i = m_Animators.size(); i-- > 0;)
                DestroyObjectImmediate(m_Animators[i], false);
            {
                LogTestCapture quiet;
                GetDirectorManager()->ProcessCommands();
            }
            DestroyDirectorManager();
            CreateDirectorManager();
            for (size_t i = m_Owned.size(); i-- > 0;)
                DeleteObject(m_Owned[i]);
            MessageHandlers* table = GetMessageHandlers();
            table->ClearMessageHandlers();
            InitializeEngineMessageHandlers();
        }
        AnimationScriptingTest::TearDown();
    }
    MonoClass* Class(const char* name) { return MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Animation", name); }

    // A behaviour asset running the fixture class.
    MonoBehaviour* MakeBehaviour(const char* className)
    {
        MonoScript* script = CreateMonoScriptForClass(Class(className));
        EXPECT_NE(nullptr, script);
        m_Owned.push_back(script);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(Class(className), false, behaviour, 0));
        behaviour->SetScriptInstanceID(script->GetInstanceID());
        EXPECT_TRUE(behaviour->CreateManagedInstance(false));
        m_Owned.push_back(behaviour);
        return behaviour;
    }

    ScopedTestBindingCache m_Cache;
    SceneObjects m_Objects;
    std::vector<Object*> m_Owned;
    std::vector<Animator*> m_Animators;
};
