// The animation module's runtime tests: the module's assembly and its fixtures, the module's
// engine classes naming it, and its class table made afresh for every test.
#pragma once

#include "Modules/Animation/animator/AnimatorTestSupport.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Testing/ModuleScriptingTest.h"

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
