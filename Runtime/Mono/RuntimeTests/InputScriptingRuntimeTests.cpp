// Input and transform calls from managed code against the real latest runtime: keys by code and
// by name with their ArgumentExceptions, an axis of the input manager, and a transform's position
// read and written through a component's transform.
#include "Runtime/Bindings/GameObjectBindings.h"
#include "Runtime/Bindings/InputBindings.h"
#include "Runtime/Bindings/TransformBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterInputScriptingBindings()
{
    RegisterInputBindings();
    RegisterTransformBindings();
    RegisterComponentBindings();
}

class InputScripting : public ScriptFixtureTest
{
protected:
    InputScripting() : ScriptFixtureTest("KavriTest.Input", "InputScripting", RegisterInputScriptingBindings) {}
    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        if (m_Manager == nullptr)
            return;
        m_Previous = GetManagerByIndexOrNull(kManagerInputManager);
        m_Input = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Input);
        SetManagerByIndex(kManagerInputManager, m_Input);
    }
    void TearDown() override
    {
        if (m_Input != nullptr)
        {
            DeleteObject(m_Input);
            SetManagerByIndex(kManagerInputManager, m_Previous);
        }
        ScriptFixtureTest::TearDown();
    }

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
