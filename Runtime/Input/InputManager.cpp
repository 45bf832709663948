// The input manager: axis queries, key state, the joystick table, the per-frame update and
// clearing, the default axes and the stored form (version 2; version 1 lacked Submit and Cancel).
#include "Runtime/Input/InputManager.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// Initialising this constant is what makes the call, so the producer and the object size reach the
// type record without an explicit start-up step.
const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordInputManager, ProduceEngineObject<InputManager>, sizeof(InputManager));

// One row of the default table. Buttons are given as key names and become codes in
// AppendDefaultAxes; an empty name means no button there.
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t axis;
};

// The axes every project starts with; the last three are the Submit and Cancel rows.
const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", kInputAxisKeyOrMouseButton, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Vertical", kInputAxisKeyOrMouseButton, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Fire1", kInputAxisKeyOrMouseButton, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", kInputAxisKeyOrMouseButton, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", kInputAxisKeyOrMouseButton, "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", kInputAxisKeyOrMouseButton, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Mouse X", kInputAxisMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 0},
    {"Mouse Y", kInputAxisMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", kInputAxisMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 2},
    {"Horizontal", kInputAxisJoystickAxis, "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 0},
    {"Vertical", kInputAxisJoystickAxis, "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 1},
    {"Fire1", kInputAxisKeyOrMouseButton, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", kInputAxisKeyOrMouseButton, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", kInputAxisKeyOrMouseButton, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", kInputAxisKeyOrMouseButton, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", kInputAxisKeyOrMouseButton, "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", kInputAxisKeyOrMouseButton, "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Cancel", kInputAxisKeyOrMouseButton, "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
};
constexpr size_t kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
// Counted from the end of the table, so a new default row has to go before the Submit and Cancel
// rows, or AddSubmitCancelAxes would append the wrong ones.
constexpr size_t kSubmitCancelAxisCount = 3;
static_assert(kDefaultAxisCount == 18, "the default axes");

// An empty name gives 0 without a lookup. SetKeyState refuses code 0, so a button without a key
// never reads as pressed through it.
int32_t KeyCodeOfName(const char* name)
{
    return name[0] == '\0' ? 0 : KeyNameToKeyCode(EngineString::MakeReference(name));
}

// Appends rows first up to but not including last. Fields that a row does not carry, such as
// joyNum and the descriptive names, keep what the InputAxis constructor gave them.
void AppendDefaultAxes(dynamic_array<InputAxis>& axes, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
    {
        const DefaultAxis& entry = kDefaultAxes[i];
        // The reference is used only within this pass, since the next append may move the
        // elements.
        InputAxis& axis = axes.push_back(InputAxis(entry.name));
        axis.type = entry.type;
        axis.positiveButton = KeyCodeOfName(entry.positive);
        axis.negativeButton = KeyCodeOfName(entry.negative);
        axis.altPositiveButton = KeyCodeOfName(entry.altPositive);
        axis.altNegativeButton = KeyCodeOfName(entry.altNegative);
        axis.gravity = entry.gravity;
        axis.dead = entry.dead;
        axis.sensitivity = entry.sensitivity;
        axis.snap = entry.snap;
        axis.invert = entry.invert;
        axis.axis = entry.axis;
    }
}

bool AnyBitSet(const uint32_t* bits, int count)
{
    uint32_t any = 0;
    for (int i = 0; i < count; ++i)
        any |= bits[i];
    return any != 0;
}
}

// Starts at row 18 - 3 = 15. It does not look for axes already there, so a second call on the same
// array adds the three again.
void AddSubmitCancelAxes(dynamic_array<InputAxis>& axes)
{
    AppendDefaultAxes(axes, kDefaultAxisCount - kSubmitCancelAxisCount, kDefaultAxisCount);
}

// In ASCII terms, end-of-text and carriage return become line feed, and delete becomes backspace,
// so a reader of typed text has one code for each action.
uint16_t TranslateInputCharacter(uint16_t character)
{
    if (character == 3 || character == 13)
        return 10;
    if (character == 8 || character == 127)
        return 8;
    return character;
}

const TypeRecord* InputManager::GetTypeRecord()
{
    (void)s_ClassFunctionsInstalled;
    return &kTypeRecordInputManager;
}

// The axes are filled here, so a new manager answers the default names before anything has been
// loaded into it.
InputManager::InputManager(MemLabel label) : GlobalGameManager(label), inputString(kMemString), compositionString(kMemString)
{
    MakeDefault();
}

// The members' own destructors still run after this body, so Destroy has to leave a string that
// can be destroyed again.
InputManager::~InputManager()
{
    compositionString.Destroy();
    inputString.Destroy();
}

// Covers the axes and the composition text. Key sets, mouse state and the joystick table stay as
// they are; ResetInputAxes is the method that clears those.
void InputManager::Reset()
{
    m_Axes.clear_dealloc();
    compositionString.Destroy();
    MakeDefault();
}

void InputManager::MakeDefault()
{
    // Without this, a second call would leave 36 axes. References into the old axes do not survive
    // it.
    m_Axes.clear();
    AppendDefaultAxes(m_Axes, 0, kDefaultAxisCount - kSubmitCancelAxisCount);
    AddSubmitCancelAxes(m_Axes);
}

// Several axes may share a name, such as the key and joystick "Horizontal", and the value furthest
// from 0 wins with its sign: 0.3 and -0.5 give -0.5. The comparison is strict, so on a tie the
// earlier axis stays. The name is hashed once, before the loop.
float InputManager::GetAxis(const char* name, size_t length) const
{
    const uint32_t hash = HashInputAxisName(name, length);
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.HasName(name, length, hash) && std::fabs(axis.value) > std::fabs(result))
            result = axis.value;
    }
    return result;
}

float InputManager::GetAxisRaw(const char* name, size_t length) const
{
    const uint32_t hash = HashInputAxisName(name, length);
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (!axis.HasName(name, length, hash))
            continue;
        // Only key axes keep a reading apart from their value.
        const float reading = axis.type == kInputAxisKeyOrMouseButton ? axis.rawValue : axis.value;
        if (std::fabs(reading) > std::fabs(result))
            result = reading;
    }
    return result;
}

bool InputManager::IsAnyButtonOf(const InputAxis& axis, const uint32_t* bits)
{
    const int32_t codes[4] = {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton};
    for (int32_t code : codes)
    {
        // The range test has to come first: the codes are plain axis fields that may hold any
        // number, and TestBit indexes the array without a check.
        if (IsKeyCode(code) && TestBit(bits, code))
            return true;
    }
    return false;
}

// The axis type is not looked at, unlike in GetButtonDown and GetButtonUp. Taking the down set as
// well makes a key that was pressed and released within one frame count as held for that frame.
bool InputManager::GetButton(const char* name, size_t length) const
{
    const uint32_t hash = HashInputAxisName(name, length);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.HasName(name, length, hash) && (IsAnyButtonOf(axis, m_KeysHeld) || IsAnyButtonOf(axis, m_KeysDown)))
            return true;
    }
    return false;
}

bool InputManager::GetButtonDown(const char* name, size_t length) const
{
    const uint32_t hash = HashInputAxisName(name, length);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type == kInputAxisKeyOrMouseButton && axis.HasName(name, length, hash) && IsAnyButtonOf(axis, m_KeysDown))
            return true;
    }
    return false;
}

bool InputManager::GetButtonUp(const char* name, size_t length) const
{
    const uint32_t hash = HashInputAxisName(name, length);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type == kInputAxisKeyOrMouseButton && axis.HasName(name, length, hash) && IsAnyButtonOf(axis, m_KeysUp))
            return true;
    }
    return false;
}

bool InputManager::HasAxis(const char* name, size_t length) const
{
    const uint32_t hash = HashInputAxisName(name, length);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.HasName(name, length, hash))
            return true;
    }
    return false;
}

// The down set is needed for a key tapped within one frame, whose held bit is already clear again.
bool InputManager::AnyKey() const
{
    return AnyBitSet(m_KeysHeld, kKeyBlockCount) || AnyBitSet(m_KeysDown, kKeyBlockCount);
}

bool InputManager::AnyKeyDown() const
{
    return AnyBitSet(m_KeysDown, kKeyBlockCount);
}

// Scans upwards, so the result is the lowest code and not the key pressed first. When nothing went
// down, keyCode is left untouched.
bool InputManager::GetFirstKeyDown(int32_t& keyCode) const
{
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        // Jumps from 330 to 350, and 350 itself is then tested in this same pass.
        if (code == kKeyCodeJoystickButton0)
            code = kKeyCodeJoystickButton0 + 20;
        if (TestBit(m_KeysDown, code))
        {
            keyCode = code;
            return true;
        }
    }
    return false;
}

// Code 669 lands in block 20, bit 29, the last bit in use. Down and up record changes of the held
// bit, so they must be worked out before that bit is written.
void InputManager::SetKeyState(int32_t keyCode, bool pressed)
{
    if (keyCode < 1 || keyCode >= kKeyCodeCount)
        return;
    const uint32_t mask = 1u << (keyCode & 31);
    const int block = keyCode >> 5;
    if (pressed)
    {
        // A repeated press of a held key, as from key repeat, adds no second down.
        if ((m_KeysHeld[block] & mask) == 0)
            m_KeysDown[block] |= mask;
        m_KeysHeld[block] |= mask;
    }
    else
    {
        // The down bit is left alone, so a press and release in one frame shows as both down and
        // up. Releasing a key that was not held records nothing.
        if ((m_KeysHeld[block] & mask) != 0)
            m_KeysUp[block] |= mask;
        m_KeysHeld[block] &= ~mask;
    }
}

float InputManager::GetJoystickAxis(int32_t joystick, int32_t axis) const
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickAxes[joystick][axis];
}

// Row 0 may be written too, but the next ProcessInput rebuilds it and the value is lost.
void InputManager::SetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[joystick][axis] = value;
}

void InputManager::ProcessInput(float deltaTime)
{
    // Row 0 must start from 0, or a large reading from an earlier frame would outlast the stick's
    // return to the centre.
    float* combined = m_JoystickAxes[0];
    for (int i = 0; i < kJoystickAxisCount; ++i)
        combined[i] = 0.0f;
    // The value of largest magnitude over all joysticks; the lowest joystick wins a tie.
    for (int row = 1; row < kJoystickRowCount; ++row)
    {
        for (int i = 0; i < kJoystickAxisCount; ++i)
        {
            if (std::fabs(m_JoystickAxes[row][i]) > std::fabs(combined[i]))
                combined[i] = m_JoystickAxes[row][i];
        }
    }
    // This has to follow the combining, because axes with joyNum 0, like the default joystick
    // ones, react to whichever joystick moved.
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Belongs after the frame's last query, since down and up read false from here on. Held keys,
// joystick readings, the mouse position and the composition text carry over to the next frame.
void InputManager::InputEndFrame()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    mouseDelta = Vector2f::zero;
    mouseScrollDelta = Vector2f::zero;
    inputString.Destroy();
}

// A key still physically down counts as released afterwards: its next press event is a new down,
// and a release event alone gives no up. The axes' settings, the mouse position and the texts are
// kept.
void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.Reset();
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    mouseDelta = Vector2f::zero;
    mouseScrollDelta = Vector2f::zero;
}

// Mode 0 follows the text field, 1 is on regardless of it, and other values are off.
bool InputManager::IsIMEActive() const
{
    if (imeCompositionMode == 0)
        return textFieldInput;
    return imeCompositionMode == 1;
}

// One body serves writing, reading and tree building, so the stored layout is the same for them.
// The branch is decided at compile time, so other transfer classes need no IsStoredVersionAtMost.
// Appending must come after m_Axes has been read.
template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Projects of version 1 had no Submit and Cancel axes.
        if (transfer.IsStoredVersionAtMost(1))
            AddSubmitCancelAxes(m_Axes);
    }
}

void InputManager::VirtualTransfer(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void InputManager::VirtualTransfer(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

// The axes hold no references: the remapping pass only brings the name hashes up to date.
void InputManager::VirtualTransfer(PPtrRemapTransfer&)
{
    for (InputAxis& axis : m_Axes)
        axis.RecomputeNameHash();
}

void InputManager::VirtualTransfer(TypeTreeBuildTransfer& transfer)
{
    Transfer(transfer);
}

void InputManager::VirtualTransfer(TypeTreeReadTransfer& transfer)
{
    Transfer(transfer);
}

// The cast is not checked at run time, so it relies on slot 1 holding an InputManager; a null
// pointer stays null through it.
InputManager* GetInputManagerOrNull()
{
    // Start-up fills slot 1 with the class the table names for it.
    return static_cast<InputManager*>(GetManagerByIndexOrNull(kManagerInputManager));
}

// The writer's tools and tests transfer the manager through its template too.
template void InputManager::Transfer(StreamWriteTransfer&);
// The template's body is in this .cpp, so a transfer class used from another source file needs its
// line here, or linking fails. No VirtualTransfer above takes the swapped classes.
template void InputManager::Transfer(StreamWriteTransferSwapped&);
template void InputManager::Transfer(StreamReadTransfer&);
template void InputManager::Transfer(StreamReadTransferSwapped&);
template void InputManager::Transfer(TypeTreeBuildTransfer&);
template void InputManager::Transfer(TypeTreeReadTransfer&);
