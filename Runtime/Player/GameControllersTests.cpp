// The legacy input manager's game controllers over SDL 2's virtual game controllers: the device,
// axis and button events SDL raises for them go through the platform input's drain into the input
// manager of slot 1. The re-plug test comes last: SDL's instance ids only ever grow in a process.
#include "Runtime/Player/GameControllers.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/PlatformInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const char* const kFreshProcess = "SDL's instance ids only grow within a process: run in one of its own (as ctest does)";

struct VirtualPad
{
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    // The input manager's joystick number.
    int32_t number() const { return id + 1; }
};

class GameControllersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
            GTEST_SKIP() << "SDL's controller layer did not start: " << SDL_GetError();
        started = true;
        EnsureEngineClassesNumbered();
        ResetMainLoopForTests();
        ResetPlatformInputForTests();
        previous = GetManagerByIndexOrNull(kManagerInputManager);
        manager = KAVRI_NEW(InputManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(manager);
        SetManagerByIndex(kManagerInputManager, manager);
    }
    void TearDown() override
    {
        if (!started)
            return;
        for (VirtualPad& pad : pads)
            Unplug(pad);
        DrainPlatformEvents();
        EXPECT_TRUE(GetPlatformInputState().openControllers.empty()) << "removal closes every controller";
        DeleteObject(manager);
        SetManagerByIndex(kManagerInputManager, previous);
        ResetPlatformInputForTests();
        SDL_Quit();
    }

    // Attached, announced and opened by the drain.
    VirtualPad& Plug(const char* name, bool opened = true)
    {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        VirtualPad pad;
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index >= 0)
        {
            pad.id = SDL_JoystickGetDeviceInstanceID(index);
            DrainPlatformEvents();
            pad.joystick = SDL_JoystickFromInstanceID(pad.id);
            EXPECT_EQ(pad.joystick != nullptr, opened) << "the drain opens the controller";
        }
        pads.push_back(pad);
        return pads.back();
    }
    void Unplug(VirtualPad& pad)
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == pad.id && pad.id != -1)
            {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        pad.id = -1;
        pad.joystick = nullptr;
    }
    void Button(const VirtualPad& pad, SDL_GameControllerButton button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad.joystick, button, down ? 1 : 0), 0) << SDL_GetError();
    }
    bool Key(const char* name) const { return manager->GetKey(KeyNameToKeyCode(EngineString(name))); }
    bool Key(int32_t joystick, int32_t button) const { return manager->GetKey(GetJoystickButtonKeyCode(joystick, button)); }

    bool started = false;
    GameManager* previous = nullptr;
    InputManager* manager = nullptr;
    std::vector<VirtualPad> pads;
};
}

TEST_F(GameControllersTest, AxesScaleBy32767AndTheDpadIsAnAxisPair)
{
    pads.reserve(4);
    VirtualPad& pad = Plug("Kavri Test Pad");
    ASSERT_NE(pad.joystick, nullptr);
    ASSERT_EQ(GetPlatformInputState().openControllers.size(), 1u);
    if (pad.number() > 16)
        GTEST_SKIP() << kFreshProcess;
    struct Case
    {
        SDL_GameControllerAxis sdl;
        int16_t value;
        int32_t axis;
        float expected;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, 0, -1.0000305f},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, 1, 1.0f},
        {SDL_CONTROLLER_AXIS_RIGHTX, 16384, 3, 16384.0f / 32767.0f},
        {SDL_CONTROLLER_AXIS_RIGHTY, -100, 4, -100.0f / 32767.0f},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 2, 1.0f},
        // SDL maps a trigger's full joystick range onto 0 to 32767.
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768, 5, 0.0f},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad.joystick, c.sdl, c.value), 0) << SDL_GetError();
        DrainPlatformEvents();
        EXPECT_FLOAT_EQ(manager->GetJoystickAxis(pad.number(), c.axis), c.expected) << c.sdl;
    }
    // D-pad left, then right, then left released: axis 6 reads -1, +1, 0.
    struct Step
    {
        SDL_GameControllerButton button;
        bool down;
        float axis6;
    };
    for (const Step& s : {Step{SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, -1.0f}, Step{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, 1.0f},
             Step{SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, 0.0f}})
    {
        Button(pad, s.button, s.down);
        DrainPlatformEvents();
        EXPECT_EQ(manager->GetJoystickAxis(pad.number(), 6), s.axis6);
    }
    Button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    DrainPlatformEvents();
    EXPECT_EQ(manager->GetJoystickAxis(pad.number(), 7), -1.0f);
    EXPECT_FALSE(manager->AnyKey()) << "the d-pad presses no button";
    // The joystick axes reach the default axes through the combined row.
    manager->ProcessInput(0.1f);
    EXPECT_NEAR(manager->GetAxis(EngineString("Vertical")), -1.0f, 1e-6f) << "the joystick Vertical is inverted";
}

TEST_F(GameControllersTest, ButtonsOfEachControllerAndOfAnyJoystick)
{
    pads.reserve(4);
    VirtualPad& first = Plug("First Pad");
    VirtualPad& second = Plug("Second Pad");
    ASSERT_TRUE(first.joystick != nullptr && second.joystick != nullptr);
    if (second.number() > 16)
        GTEST_SKIP() << kFreshProcess;
    // Both press A and one lets go within one drain (SDL queues the events of each state it sees):
    // each joystick's button follows its controller, the any-joystick button is down at the end.
    Button(first, SDL_CONTROLLER_BUTTON_A, true);
    Button(second, SDL_CONTROLLER_BUTTON_A, true);
    SDL_PumpEvents();
    Button(second, SDL_CONTROLLER_BUTTON_A, false);
    SDL_PumpEvents();
    DrainPlatformEvents();
    const int32_t firstA = GetJoystickButtonKeyCode(first.number(), 0);
    const int32_t secondA = GetJoystickButtonKeyCode(second.number(), 0);
    ASSERT_TRUE(firstA != 0 && secondA != 0);
    EXPECT_TRUE(manager->GetKey(firstA) && manager->GetKeyDown(firstA));
    EXPECT_TRUE(manager->GetKeyDown(secondA) && manager->GetKeyUp(secondA));
    EXPECT_TRUE(Key("joystick button 0"));
    manager->InputEndFrame();
    EXPECT_FALSE(manager->GetKey(secondA));
    // The next drain sees only a release: the any-joystick button goes up, though the first
    // controller still holds A.
    Button(second, SDL_CONTROLLER_BUTTON_A, true);
    DrainPlatformEvents();
    Button(second, SDL_CONTROLLER_BUTTON_A, false);
    DrainPlatformEvents();
    EXPECT_TRUE(manager->GetKey(firstA));
    EXPECT_FALSE(Key("joystick button 0"));
    // The button layout: back is joystick button 6, start 7, the right shoulder 5.
    struct Case
    {
        SDL_GameControllerButton sdl;
        int32_t button;
    };
    for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_BACK, 6}, Case{SDL_CONTROLLER_BUTTON_START, 7}, Case{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
             Case{SDL_CONTROLLER_BUTTON_LEFTSTICK, 9}})
    {
        Button(first, c.sdl, true);
        DrainPlatformEvents();
        EXPECT_TRUE(Key(first.number(), c.button)) << c.sdl;
        EXPECT_TRUE(Key(0, c.button)) << c.sdl;
        manager->InputEndFrame();
        Button(first, c.sdl, false);
        DrainPlatformEvents();
        manager->InputEndFrame();
        EXPECT_FALSE(Key(0, c.button)) << c.sdl;
    }
    // "Fire1" reads the any-joystick button 0.
    manager->InputEndFrame();
    Button(second, SDL_CONTROLLER_BUTTON_A, true);
    DrainPlatformEvents();
    EXPECT_TRUE(manager->GetButtonDown(EngineString("Fire1")));
}

TEST_F(GameControllersTest, NamesAndPreconfiguredJoysticks)
{
    pads.reserve(4);
    VirtualPad& pad = Plug("Kavri Named Pad");
    ASSERT_NE(pad.joystick, nullptr);
    dynamic_array<EngineString> names(kMemTempAlloc);
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), size_t(pad.id) + 1);
    EXPECT_STREQ(names[pad.id].c_str(), "Kavri Named Pad");
    EXPECT_TRUE(IsJoystickPreconfigured(EngineString("Kavri Named Pad")));
    EXPECT_FALSE(IsJoystickPreconfigured(EngineString("kavri named pad")));
    EXPECT_FALSE(IsJoystickPreconfigured(EngineString("")));
    // Without an input manager the controllers change nothing, and nothing fails.
    SetManagerByIndex(kManagerInputManager, nullptr);
    Button(pad, SDL_CONTROLLER_BUTTON_B, true);
    DrainPlatformEvents();
    SetManagerByIndex(kManagerInputManager, manager);
    EXPECT_FALSE(manager->AnyKey());
    // With legacy input off the controllers are not opened.
    GetPlatformInputState().legacyInputEnabled = false;
    Plug("Unseen Pad", false);
    EXPECT_EQ(GetPlatformInputState().openControllers.size(), 1u);
    GetPlatformInputState().legacyInputEnabled = true;
}

// Last in this file (see above).
TEST_F(GameControllersTest, SeventeenReplugsNeverPressKeyCodeZeroAndKeepNamePositions)
{
    pads.reserve(20);
    for (int i = 0; i < 17; ++i)
    {
        VirtualPad& pad = Plug("Replugged Pad");
        ASSERT_NE(pad.joystick, nullptr) << i;
        Unplug(pad);
        DrainPlatformEvents();
    }
    EXPECT_TRUE(GetPlatformInputState().openControllers.empty());
    VirtualPad& pad = Plug("Replugged Pad");
    ASSERT_NE(pad.joystick, nullptr);
    ASSERT_GT(pad.number(), 16) << "a joystick number past the table";
    Button(pad, SDL_CONTROLLER_BUTTON_A, true);
    DrainPlatformEvents();
    EXPECT_FALSE(manager->GetKey(0));
    EXPECT_TRUE(Key("joystick button 0")) << "the any-joystick button still counts";
    // Key code 0 stands for every empty button: had it been pressed, all of these would read held.
    EXPECT_FALSE(manager->GetButton(EngineString("Mouse X")));
    EXPECT_FALSE(manager->GetButton(EngineString("Fire2")));
    manager->ProcessInput(0.1f);
    EXPECT_EQ(manager->GetAxis(EngineString("Jump")), 0.0f);
    // The names keep their positions: empty where no controller is open.
    dynamic_array<EngineString> names(kMemTempAlloc);
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), size_t(pad.id) + 1);
    for (size_t i = 0; i + 1 < names.size(); ++i)
    {
        EXPECT_TRUE(names[i].empty()) << i;
    }
    EXPECT_STREQ(names.back().c_str(), "Replugged Pad");
}
