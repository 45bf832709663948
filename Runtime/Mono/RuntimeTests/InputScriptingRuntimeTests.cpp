// Input and transform calls from managed code against the real latest runtime: keys by code and
// by name with their ArgumentExceptions, an axis of the input manager, and a transform's position
// read and written through a component's transform.
#include "Runtime/Bindings/GameObjectBindings.h"
#include "Runtime/Bindings/InputBindings.h"
#include "Runtime/Bindings/TransformBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class InputScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        RegisterInputBindings();
        RegisterTransformBindings();
        RegisterComponentBindings();
        m_Previous = GetManagerByIndexOrNull(kManagerInputManager);
        m_Input = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Input);
        SetManagerByIndex(kManagerInputManager, m_Input);
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        DeleteObject(m_Input);
        SetManagerByIndex(kManagerInputManager, m_Previous);
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    Lines Run(const char* method, void** arguments = nullptr, int argumentCount = 0)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Input", "InputScripting"), method, argumentCount);
        runtime.Invoke(found, nullptr, arguments, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = runtime.GetTestLogLines();
        runtime.ClearTestLog();
        return lines;
    }

    MonoManager* m_Manager = nullptr;
    GameManager* m_Previous = nullptr;
    InputManager* m_Input = nullptr;
};
}

TEST_F(InputScripting, KeysByCodeAndNameWithTheirRefusalsAndAnAxis)
{
    m_Input->SetKeyState('d', true);
    m_Input->SetKeyState(275, true);
    m_Input->ProcessInput(0.1f);
    const Lines expected = {
        "none ok False",
        "d ok True",
        "a ok False",
        "670 System.ArgumentException: Invalid KeyCode enum.",
        "-1 System.ArgumentException: Invalid KeyCode enum.",
        "right ok True",
        "left ok False",
        "Right System.ArgumentException: Input Key named: Right is unknown",
        "empty System.ArgumentException: Input Key named:  is unknown",
        "null System.ArgumentException: Input Key named:  is unknown",
        // Both keys of the keyboard Horizontal held: the axis went up by 3 x 0.1.
        "Horizontal ok 0.3",
        "Nothing ok 0",
    };
    EXPECT_EQ(expected, Run("Keys"));
}

TEST_F(InputScripting, AComponentsTransformMovesThroughItsPosition)
{
    GameObject& player = CreateGameObject(EngineString("Player"), "Transform", nullptr);
    player.GetTransform()->SetPosition(Vector3f(-1.0f, 0.5f, 2.0f));
    void* arguments[] = {GetOrCreateScriptingWrapper(player.GetTransform())};
    EXPECT_EQ(Lines{"moved to 0 0.5 2"}, Run("Move", arguments, 1));
    EXPECT_EQ(player.GetTransform()->GetPosition().x, 0.0f);
    DestroyObjectImmediate(&player, false);
}
