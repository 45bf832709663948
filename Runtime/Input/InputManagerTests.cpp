// The input manager's axes and key state with the default axes, a fake delta time of 0.1 s per
// frame: key ramps with sensitivity, gravity and snap, the joystick dead zone and inversion, the
// combined joystick row, the button queries by axis type and the per-frame clearing.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Input/KeyNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// With the default key sensitivity and gravity of 3, a "Horizontal" key axis moves by 0.3 in a
// frame of this length.
constexpr float kFrame = 0.1f;
// Letter keys use their lower-case character as the code.
constexpr int32_t kKeyD = 'd';
constexpr int32_t kKeyA = 'a';
constexpr int32_t kKeyRight = 275;
constexpr int32_t kKeyLeft = 276;

// GoogleTest builds a new fixture for each test, so a test starts with the 18 default axes, no
// keys pressed and an empty joystick table.
class InputManagerTest : public ::testing::Test
{
protected:
    float Axis(const char* name) const { return manager.GetAxis(name, std::strlen(name)); }
    float Raw(const char* name) const { return manager.GetAxisRaw(name, std::strlen(name)); }
    // One frame of the player loop: the axis update, then the end-of-frame clearing.
    void Frame()
    {
        manager.ProcessInput(kFrame);
        manager.InputEndFrame();
    }
    // Indexes follow the default order: 6 to 8 are the mouse axes, 9 and 10 the joystick
    // "Horizontal" and "Vertical". Changing the array's size can leave the reference dangling.
    InputAxis& AxisAt(size_t index) { return manager.GetAxes()[index]; }

    InputManager manager{kMemDefault};
};
}

// The expected rows are written out a second time instead of being shared with the manager's
// table, so an accidental edit there fails here. Types appear as plain 0, 1 and 2, which also pins
// the numbers behind the enumerators.
TEST_F(InputManagerTest, DefaultAxesInTheirOrderWithTheirButtons)
{
    struct Case
    {
        const char* name;
        int32_t type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int32_t axis;
    };
    const Case cases[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
        {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
    };
    // Has to stop the test on a mismatch, because the loop runs over the manager's axes and
    // indexes cases with the same i.
    ASSERT_EQ(manager.GetAxes().size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < manager.GetAxes().size(); ++i)
    {
        const InputAxis& axis = manager.GetAxes()[i];
        const Case& c = cases[i];
        EXPECT_STREQ(axis.GetName().c_str(), c.name) << i;
        EXPECT_EQ(axis.GetNameHash(), HashInputAxisName(c.name, std::strlen(c.name))) << i;
        EXPECT_EQ(axis.type, c.type) << i;
        // Comparing names instead of codes checks the conversion both ways; a missing button, code
        // 0, must come back as the empty name.
        EXPECT_STREQ(KeyCodeToKeyName(axis.positiveButton).c_str(), c.positive) << i;
        EXPECT_STREQ(KeyCodeToKeyName(axis.negativeButton).c_str(), c.negative) << i;
        EXPECT_STREQ(KeyCodeToKeyName(axis.altPositiveButton).c_str(), c.altPositive) << i;
        EXPECT_STREQ(KeyCodeToKeyName(axis.altNegativeButton).c_str(), c.altNegative) << i;
        // Exact comparison is right for the floats here, since they are copied from literals and
        // never computed.
        EXPECT_EQ(axis.gravity, c.gravity) << i;
        EXPECT_EQ(axis.dead, c.dead) << i;
        EXPECT_EQ(axis.sensitivity, c.sensitivity) << i;
        EXPECT_EQ(axis.snap, c.snap) << i;
        EXPECT_EQ(axis.invert, c.invert) << i;
        EXPECT_EQ(axis.axis, c.axis) << i;
        // The joystick number and the descriptive names are not part of a default row, so this
        // checks what the InputAxis constructor leaves.
        EXPECT_EQ(axis.joyNum, 0) << i;
        EXPECT_TRUE(axis.descriptiveName.empty() && axis.descriptiveNegativeName.empty()) << i;
    }
    // Reset brings the defaults back after the axes were changed.
    manager.GetAxes().clear();
    // Filled first, so that the emptiness check after Reset proves something.
    manager.compositionString = "kana";
    manager.Reset();
    EXPECT_EQ(manager.GetAxes().size(), 18u);
    EXPECT_TRUE(manager.compositionString.empty());
}

TEST_F(InputManagerTest, NameHashIsFnv1aOfTheBytes)
{
    // With no bytes to mix in, the hash is the FNV offset basis itself.
    EXPECT_EQ(HashInputAxisName("", 0), 2166136261u);
    // FNV-1a of "a" and of "Horizontal", computed by hand from the basis and the prime.
    EXPECT_EQ(HashInputAxisName("a", 1), 0xE40C292Cu);
    // Xor before multiply is what makes this FNV-1a; the other order is FNV-1 and gives different
    // hashes. The cast to uint8_t keeps a byte above 127 from being sign-extended.
    uint32_t expected = 2166136261u;
    for (const char* c = "Horizontal"; *c != 0; ++c)
        expected = (expected ^ uint8_t(*c)) * 16777619u;
    EXPECT_EQ(HashInputAxisName("Horizontal", 10), expected);
    // A name that differs only after a zero byte or in case is another name.
    InputAxis axis("Jump");
    EXPECT_TRUE(axis.HasName("Jump", 4, HashInputAxisName("Jump", 4)));
    EXPECT_FALSE(axis.HasName("jump", 4, HashInputAxisName("jump", 4)));
    // The literal holds six bytes with a zero in the middle. A comparison that stopped at the zero
    // byte would take it for "Jump", so the length has to count.
    EXPECT_FALSE(axis.HasName("Jump\0x", 6, HashInputAxisName("Jump\0x", 6)));
    // Renaming must refresh the stored hash too, or lookups by the new name would compare against
    // the old one.
    axis.SetName("Fire");
    EXPECT_EQ(axis.GetNameHash(), HashInputAxisName("Fire", 4));
}

TEST_F(InputManagerTest, KeyAxisRampsWithSensitivityGravityAndSnap)
{
    struct Step
    {
        // In press and release, 0 means no key event in that step.
        int32_t press;
        int32_t release;
        float value;
        float raw;
    };
    // Hold "d" to 1, release it back to 0 by gravity, then hold it to 0.6 and press "a": snap
    // takes the value to 0 first, then it falls with the sensitivity.
    const Step steps[] = {
        {kKeyD, 0, 0.3f, 1}, {0, 0, 0.6f, 1}, {0, 0, 0.9f, 1}, {0, 0, 1.0f, 1},
        {0, kKeyD, 0.7f, 0}, {0, 0, 0.4f, 0}, {0, 0, 0.1f, 0}, {0, 0, 0.0f, 0},
        {kKeyD, 0, 0.3f, 1}, {0, 0, 0.6f, 1}, {kKeyA, kKeyD, 0.0f, -1}, {0, 0, -0.3f, -1}, {0, 0, -0.6f, -1},
    };
    // Pressing adds 0.1 * 3 = 0.3 per frame, and the fourth step stops at 1 instead of 1.2.
    // Gravity takes off the same amount and stops at 0 instead of passing to -0.2. In the eleventh
    // step "a" replaces "d" at 0.6: snap uses that frame to reach 0, and the fall to -0.3 starts
    // one frame later.
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& s = steps[i];
        if (s.release != 0)
            manager.SetKeyState(s.release, false);
        if (s.press != 0)
            manager.SetKeyState(s.press, true);
        manager.ProcessInput(kFrame);
        // The ramp adds up rounding errors, so it gets a tolerance, while the raw reading is
        // exactly -1, 0 or 1.
        EXPECT_NEAR(Axis("Horizontal"), s.value, 1e-5f) << "step " << i;
        EXPECT_EQ(Raw("Horizontal"), s.raw) << "step " << i;
        // Comes after the checks, as in a real frame, where queries run between the axis update
        // and the clearing.
        manager.InputEndFrame();
    }
}

// Two frames of "right" reach 0.6. With "left" held as well, the raw reading is 1 - 1 = 0, yet the
// value neither ramps, falls by gravity nor snaps to 0.
TEST_F(InputManagerTest, BothDirectionsHeldKeepTheValueWithRawZero)
{
    manager.SetKeyState(kKeyRight, true);
    Frame();
    Frame();
    manager.SetKeyState(kKeyLeft, true);
    manager.ProcessInput(kFrame);
    EXPECT_NEAR(Axis("Horizontal"), 0.6f, 1e-5f);
    EXPECT_EQ(Raw("Horizontal"), 0.0f);
}

TEST_F(InputManagerTest, JoystickDeadZoneInversionAndScaling)
{
    struct Case
    {
        const char* axisName;
        int32_t joystick;
        int32_t axis;
        float reading;
        float sensitivity;
        float dead;
        float value;
    };
    const Case cases[] = {
        // The default joystick "Horizontal": outside the dead zone rescaled to 0..1.
        {"Horizontal", 1, 0, 0.5f, 1.0f, 0.19f, (0.5f - 0.19f) / 0.81f},
        {"Horizontal", 3, 0, -0.5f, 1.0f, 0.19f, -(0.5f - 0.19f) / 0.81f},
        {"Horizontal", 1, 0, 0.1f, 1.0f, 0.19f, 0.0f},
        // The default "Vertical" of the joystick is inverted.
        {"Vertical", 2, 1, -1.0f, 1.0f, 0.19f, 1.0f},
        // Scaled past 1: clamped.
        {"Horizontal", 1, 0, 0.9f, 2.0f, 0.19f, 1.0f},
        // The raw reading of a joystick axis is its scaled, dead-zoned value.
        {"Horizontal", 1, 0, 0.4f, 2.0f, 0.0f, 0.8f},
        {"Horizontal", 1, 0, 0.4f, 2.0f, 0.19f, (0.8f - 0.19f) / 0.81f},
    };
    for (const Case& c : cases)
    {
        // A new manager for each case, because joystick readings stay in the table until
        // overwritten or reset.
        InputManager input(kMemDefault);
        // Picks the joystick rows, 9 and 10. The key axes of the same names stay at 0 as no key is
        // pressed, so the query by name returns the joystick's value.
        InputAxis& joystickAxis = input.GetAxes()[std::strcmp(c.axisName, "Horizontal") == 0 ? 9 : 10];
        joystickAxis.sensitivity = c.sensitivity;
        joystickAxis.dead = c.dead;
        input.SetJoystickAxis(c.joystick, c.axis, c.reading);
        input.ProcessInput(kFrame);
        const size_t length = std::strlen(c.axisName);
        // Sensitivity is applied before the dead zone: 0.4 * 2 = 0.8, and then (0.8 - 0.19) /
        // 0.81, about 0.753. Testing the dead zone on the bare 0.4 first would give about 0.519.
        EXPECT_NEAR(input.GetAxis(c.axisName, length), c.value, 1e-5f) << c.axisName << " " << c.reading;
        EXPECT_NEAR(input.GetAxisRaw(c.axisName, length), c.value, 1e-5f) << c.axisName << " " << c.reading;
        // Row 0 holds the combined reading.
        EXPECT_EQ(input.GetJoystickAxis(0, c.axis), c.reading);
    }
}

TEST_F(InputManagerTest, CombinedRowTakesTheLargestMagnitudeAndTheLowestJoystickOnTies)
{
    // On axis 4, joystick 2 loses by magnitude, while 5 and 7 tie at 0.75. The lower number wins
    // and its sign is kept, hence -0.75.
    manager.SetJoystickAxis(2, 4, 0.25f);
    manager.SetJoystickAxis(5, 4, -0.75f);
    manager.SetJoystickAxis(7, 4, 0.75f);
    // The last joystick and the last axis, so a loop that ended one short would miss it.
    manager.SetJoystickAxis(16, 27, 0.5f);
    // Written straight into the combined row with no joystick behind it, so the update has to wipe
    // it.
    manager.SetJoystickAxis(0, 3, 0.9f);
    manager.ProcessInput(kFrame);
    EXPECT_EQ(manager.GetJoystickAxis(0, 4), -0.75f);
    EXPECT_EQ(manager.GetJoystickAxis(0, 27), 0.5f);
    // Row 0 is rebuilt from the joysticks every frame.
    EXPECT_EQ(manager.GetJoystickAxis(0, 3), 0.0f);
}

// Covers one step past either end and a far index. {0, 28} matters because the rows lie next to
// each other: without the column check it would reach joystick 1, axis 0.
TEST_F(InputManagerTest, ReadsAndWritesOutsideTheJoystickTable)
{
    struct Case
    {
        int32_t joystick;
        int32_t axis;
    };
    for (const Case& c : {Case{17, 0}, Case{0, 28}, Case{-1, 0}, Case{0, -1}, Case{1000000, 3}})
    {
        manager.SetJoystickAxis(c.joystick, c.axis, 0.5f);
        EXPECT_EQ(manager.GetJoystickAxis(c.joystick, c.axis), 0.0f) << c.joystick << "," << c.axis;
    }
    // The far corner is still inside, which shows that the limits are not too tight.
    manager.SetJoystickAxis(16, 27, 0.5f);
    EXPECT_EQ(manager.GetJoystickAxis(16, 27), 0.5f);
}

// The press sets held and down; the release clears held and sets up. GetKey still answers true
// because it accepts the down bit, and that bit goes at the end of the frame.
TEST_F(InputManagerTest, PressAndReleaseInOnePumpAreHeldDownAndUpInThatFrame)
{
    manager.SetKeyState(kKeyD, true);
    manager.SetKeyState(kKeyD, false);
    EXPECT_TRUE(manager.GetKey(kKeyD));
    EXPECT_TRUE(manager.GetKeyDown(kKeyD));
    EXPECT_TRUE(manager.GetKeyUp(kKeyD));
    EXPECT_TRUE(manager.AnyKey());
    EXPECT_TRUE(manager.AnyKeyDown());
    manager.ProcessInput(kFrame);
    EXPECT_NEAR(Axis("Horizontal"), 0.3f, 1e-5f) << "a press seen in the frame moves the axis";
    manager.InputEndFrame();
    EXPECT_FALSE(manager.GetKey(kKeyD));
    EXPECT_FALSE(manager.GetKeyDown(kKeyD));
    EXPECT_FALSE(manager.GetKeyUp(kKeyD));
    EXPECT_FALSE(manager.AnyKey());
    // A repeated press of a held key adds no second "down"; a release of a key not held no "up".
    manager.SetKeyState(kKeyA, true);
    // Clears the down bit but leaves the key held, so the next press is a repeat and not a new
    // one.
    manager.InputEndFrame();
    manager.SetKeyState(kKeyA, true);
    EXPECT_FALSE(manager.GetKeyDown(kKeyA));
    manager.SetKeyState(kKeyD, false);
    EXPECT_FALSE(manager.GetKeyUp(kKeyD));
}

TEST_F(InputManagerTest, CodesOutsideOneTo669AreNeverPressed)
{
    // 670 is the telling case: it falls in block 20, bit 30, which exists in the array, so a check
    // against the array's size would let it in and AnyKey would see it. The smallest int is
    // written as a subtraction because 2147483648 does not fit an int.
    for (int32_t code : {0, -1, 670, 1000, -2147483647 - 1, 2147483647})
    {
        manager.SetKeyState(code, true);
        EXPECT_FALSE(manager.GetKey(code)) << code;
        EXPECT_FALSE(manager.AnyKey()) << code;
    }
    // Key code 0 stands for "no button": an axis with empty buttons never reads held.
    EXPECT_FALSE(manager.GetButton(EngineString("Jump")));
    // The unused buttons of "Fire1" have code 0, so this also shows that the axis update takes no
    // press from them.
    manager.ProcessInput(kFrame);
    EXPECT_EQ(Axis("Fire1"), 0.0f);
    // The two ends of the accepted range.
    manager.SetKeyState(1, true);
    manager.SetKeyState(669, true);
    EXPECT_TRUE(manager.GetKey(1) && manager.GetKey(669));
}

// GetButton ignores the axis type, while the down and up queries accept key axes alone. The press
// and the release here do set the down and up bits, so it is the type that makes those queries
// false.
TEST_F(InputManagerTest, ButtonQueriesByAxisType)
{
    // "Mouse X" is a mouse-movement axis: its button is seen held, never as gone down or up.
    AxisAt(6).positiveButton = kKeyD;
    manager.SetKeyState(kKeyD, true);
    EXPECT_TRUE(manager.GetButton(EngineString("Mouse X")));
    EXPECT_FALSE(manager.GetButtonDown(EngineString("Mouse X")));
    manager.SetKeyState(kKeyD, false);
    EXPECT_FALSE(manager.GetButtonUp(EngineString("Mouse X")));
    // "Fire1" of the keyboard and of the joystick: either axis' button counts.
    manager.InputEndFrame();
    // Button 0 of any joystick drives two names: the second "Fire1", and the first "Submit"
    // through its alternative button. "Fire2" listens to button 1 and stays false.
    manager.SetKeyState(GetJoystickButtonKeyCode(0, 0), true);
    EXPECT_TRUE(manager.GetButton(EngineString("Fire1")));
    EXPECT_TRUE(manager.GetButtonDown(EngineString("Fire1")));
    EXPECT_TRUE(manager.GetButtonDown(EngineString("Submit")));
    EXPECT_FALSE(manager.GetButtonDown(EngineString("Fire2")));
    // Names are case-sensitive, so this is as unknown as a name that no axis has.
    EXPECT_FALSE(manager.GetButton(EngineString("fire1")));
    EXPECT_FALSE(manager.GetButton(EngineString("No Such Axis")));
    EXPECT_EQ(manager.GetAxis(EngineString("No Such Axis")), 0.0f);
    EXPECT_TRUE(manager.HasAxis(EngineString("Cancel")));
    EXPECT_FALSE(manager.HasAxis(EngineString("Cancel2")));
}

TEST_F(InputManagerTest, MouseAxesScaleTheFrameDeltas)
{
    manager.mouseDelta = Vector2f(10.0f, -4.0f);
    manager.mouseScrollDelta = Vector2f(2.0f, 1.5f);
    // Turns "Mouse X" into a horizontal scroll axis, so it should read 2 * 0.1 = 0.2 and ignore
    // the mouse movement of 10.
    AxisAt(6).axis = 3;
    manager.ProcessInput(kFrame);
    EXPECT_NEAR(Axis("Mouse X"), 0.2f, 1e-6f) << "horizontal scroll";
    // -4 * 0.1 = -0.4. Delta time is not applied; with it the value would be -0.04.
    EXPECT_NEAR(Axis("Mouse Y"), -0.4f, 1e-6f);
    EXPECT_NEAR(Axis("Mouse ScrollWheel"), 0.15f, 1e-6f);
    // Exact equality holds because multiplying 0.1f by 4 changes just the exponent and rounds
    // nothing.
    EXPECT_EQ(Raw("Mouse Y"), -0.4f) << "the raw reading of a mouse axis is its value";
    manager.InputEndFrame();
    // With the deltas cleared the value is 0 at once; a mouse axis does not fall back by gravity.
    manager.ProcessInput(kFrame);
    EXPECT_EQ(Axis("Mouse Y"), 0.0f);
}

TEST_F(InputManagerTest, EndOfFrameAndResetClearWhatTheyOwn)
{
    manager.SetKeyState(kKeyD, true);
    manager.mouseDelta = Vector2f(1, 2);
    manager.mouseScrollDelta = Vector2f(3, 4);
    manager.mousePosition = Vector2f(5, 6);
    // Long enough to need a heap buffer, so the IsOwned check below can tell a released string
    // from one merely set to empty.
    manager.inputString = "typed text longer than fifteen";
    manager.compositionString = "kana";
    manager.SetJoystickAxis(1, 1, 0.5f);
    manager.ProcessInput(kFrame);
    manager.InputEndFrame();
    EXPECT_TRUE(manager.GetKey(kKeyD));
    EXPECT_FALSE(manager.GetKeyDown(kKeyD));
    EXPECT_EQ(manager.mouseDelta, Vector2f::zero);
    EXPECT_EQ(manager.mouseScrollDelta, Vector2f::zero);
    EXPECT_EQ(manager.mousePosition, Vector2f(5, 6));
    EXPECT_TRUE(manager.inputString.empty());
    EXPECT_FALSE(manager.inputString.IsOwned()) << "its heap buffer goes";
    EXPECT_STREQ(manager.compositionString.c_str(), "kana");
    // The axis value outlives the end of the frame, since the next ramp step starts from it.
    EXPECT_NE(Axis("Horizontal"), 0.0f);

    // Set again because the end of the frame has already cleared it; otherwise the check after the
    // reset would prove nothing.
    manager.mouseDelta = Vector2f(1, 2);
    manager.ResetInputAxes();
    EXPECT_FALSE(manager.AnyKey());
    EXPECT_EQ(manager.GetJoystickAxis(1, 1), 0.0f);
    EXPECT_EQ(Axis("Horizontal"), 0.0f);
    EXPECT_EQ(Raw("Horizontal"), 0.0f);
    EXPECT_EQ(manager.mouseDelta, Vector2f::zero);
    // The consistency check is the reset.
    manager.SetKeyState(kKeyA, true);
    manager.CheckConsistency();
    EXPECT_FALSE(manager.AnyKey());
}

TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    int32_t code = -1;
    EXPECT_FALSE(manager.GetFirstKeyDown(code));
    // Button 4 of any joystick is code 334, inside the skipped range, so nothing is found although
    // a down bit is set.
    manager.SetKeyState(GetJoystickButtonKeyCode(0, 4), true);
    EXPECT_FALSE(manager.GetFirstKeyDown(code));
    manager.SetKeyState(GetJoystickButtonKeyCode(2, 1), true);
    ASSERT_TRUE(manager.GetFirstKeyDown(code));
    // 371 is 330 + 2 * 20 + 1: twenty codes per joystick, counted from the any-joystick block.
    EXPECT_EQ(code, 371);
    // Code 97 is pressed last but is the lowest, so the scan reaches it before 371.
    manager.SetKeyState(kKeyA, true);
    ASSERT_TRUE(manager.GetFirstKeyDown(code));
    EXPECT_EQ(code, kKeyA);
}

TEST_F(InputManagerTest, TextInputModesAndCharacterTranslation)
{
    struct ModeCase
    {
        int32_t mode;
        bool textField;
        bool active;
    };
    // In mode 0 the text field decides; modes 1 and 2 override it, shown by pairing each with the
    // opposite field state.
    for (const ModeCase& c : {ModeCase{0, false, false}, ModeCase{0, true, true}, ModeCase{1, false, true}, ModeCase{2, true, false}})
    {
        manager.imeCompositionMode = c.mode;
        manager.textFieldInput = c.textField;
        EXPECT_EQ(manager.IsIMEActive(), c.active) << c.mode << c.textField;
    }
    struct CharacterCase
    {
        uint16_t in, out;
    };
    // 10 and 0xFFFF check that a code already translated and the largest value pass through
    // unchanged.
    for (const CharacterCase& c : {CharacterCase{3, 10}, CharacterCase{13, 10}, CharacterCase{8, 8}, CharacterCase{127, 8}, CharacterCase{10, 10},
             CharacterCase{'a', 'a'}, CharacterCase{0xFFFF, 0xFFFF}})
    {
        EXPECT_EQ(TranslateInputCharacter(c.in), c.out) << c.in;
    }
    // These two flags start out true, unlike the manager's other flags.
    EXPECT_TRUE(manager.eatKeyPressOnTextFieldFocus);
    EXPECT_TRUE(manager.simulateMouseWithTouches);
}

TEST_F(InputManagerTest, AxesOfEqualMagnitudeKeepTheEarlierOne)
{
    // Two key axes of one name: the later one with the larger value wins, a tie keeps the first.
    manager.GetAxes().clear();
    InputAxis& first = manager.GetAxes().push_back(InputAxis("Twin"));
    first.positiveButton = kKeyD;
    first.sensitivity = 1.0f;
    // This append may move the array's elements, so the first reference is not used after it, and
    // the sensitivity is later changed by index.
    InputAxis& second = manager.GetAxes().push_back(InputAxis("Twin"));
    second.negativeButton = kKeyA;
    second.sensitivity = 1.0f;
    manager.SetKeyState(kKeyD, true);
    manager.SetKeyState(kKeyA, true);
    // The axes reach 0.1 and -0.1, equal in magnitude, so the first one answers.
    manager.ProcessInput(kFrame);
    EXPECT_NEAR(Axis("Twin"), 0.1f, 1e-6f);
    manager.GetAxes()[1].sensitivity = 3.0f;
    // The first axis goes on to 0.2, while the second adds 0.3 to its -0.1 and wins with -0.4
    // despite its later place.
    manager.ProcessInput(kFrame);
    EXPECT_NEAR(Axis("Twin"), -0.4f, 1e-6f);
}
