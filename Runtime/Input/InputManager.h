// The input manager of slot 1: the project's named axes, the key, mouse and joystick state of the
// frame that the platform event processing writes, the typed text and the text-input state. The
// player loop updates the axes early in the frame and clears the per-frame state at its end.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>

class BoundedByteCursor;
class StreamWriteTransfer;

class InputManager : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;

    static constexpr int kKeyBlockCount = (kKeyCodeCount + 31) / 32;
    // Row 0 combines every joystick; rows 1 to 16 are joysticks 1 to 16.
    static constexpr int kJoystickRowCount = 17;
    static constexpr int kJoystickAxisCount = 28;

    explicit InputManager(MemLabel label);
    ~InputManager() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The frame-state record a cluster master sends every frame: axes, joystick table, key sets
    // and mouse members (axis values are computed again on each machine). The record comes from
    // another machine, so reading checks its shape first and applies it whole or not at all
    // (one error, false).
    void WriteFrameState(StreamWriteTransfer& transfer);
    bool ReadFrameState(BoundedByteCursor& cursor);

    // The object model's consistency check clears the state; Reset brings back the default axes.
    void CheckConsistency() override { ResetInputAxes(); }
    void Reset() override;

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }
    // The 18 default axes (the last three by AddSubmitCancelAxes) in place of the current ones.
    void MakeDefault();

    // Queries by axis name (bytes, case-sensitive). A name no axis has gives 0 or false.
    float GetAxis(const char* name, size_t length) const;
    float GetAxisRaw(const char* name, size_t length) const;
    bool GetButton(const char* name, size_t length) const;
    bool GetButtonDown(const char* name, size_t length) const;
    bool GetButtonUp(const char* name, size_t length) const;
    bool HasAxis(const char* name, size_t length) const;
    float GetAxis(const EngineString& name) const { return GetAxis(name.c_str(), name.size()); }
    float GetAxisRaw(const EngineString& name) const { return GetAxisRaw(name.c_str(), name.size()); }
    bool GetButton(const EngineString& name) const { return GetButton(name.c_str(), name.size()); }
    bool GetButtonDown(const EngineString& name) const { return GetButtonDown(name.c_str(), name.size()); }
    bool GetButtonUp(const EngineString& name) const { return GetButtonUp(name.c_str(), name.size()); }
    bool HasAxis(const EngineString& name) const { return HasAxis(name.c_str(), name.size()); }

    // Key codes 0 to 669; anything else reads false.
    bool GetKey(int32_t keyCode) const { return IsKeyCode(keyCode) && (TestBit(m_KeysHeld, keyCode) || TestBit(m_KeysDown, keyCode)); }
    bool GetKeyDown(int32_t keyCode) const { return IsKeyCode(keyCode) && TestBit(m_KeysDown, keyCode); }
    bool GetKeyUp(int32_t keyCode) const { return IsKeyCode(keyCode) && TestBit(m_KeysUp, keyCode); }
    bool AnyKey() const;
    bool AnyKeyDown() const;
    // The lowest code that went down this frame, the any-joystick buttons 330 to 349 skipped.
    bool GetFirstKeyDown(int32_t& keyCode) const;
    // Codes outside 1 to 669 are ignored: code 0 is "no key", and a code past the table would
    // reach past the sets.
    void SetKeyState(int32_t keyCode, bool pressed);

    // Outside the table: reads 0, writes are ignored.
    float GetJoystickAxis(int32_t joystick, int32_t axis) const;
    void SetJoystickAxis(int32_t joystick, int32_t axis, float value);

    // The per-frame update: joystick row 0 combined, then every axis with the frame's delta time.
    void ProcessInput(float deltaTime);
    // End of frame: the went-down and went-up keys, the deltas and the typed text are cleared.
    void InputEndFrame();
    // Values, key states, joystick axes and deltas back to 0.
    void ResetInputAxes();
    bool IsIMEActive() const;

    // Plain state that its writers set directly.
    Vector2f mouseDelta = Vector2f::zero;
    Vector2f mouseScrollDelta = Vector2f::zero;
    // Input coordinates: rendering pixels, origin at the bottom left.
    Vector2f mousePosition = Vector2f::zero;
    EngineString inputString;
    EngineString compositionString;
    Vector2f compositionCursorPos = Vector2f::zero;
    bool textFieldInput = false;
    bool eatKeyPressOnTextFieldFocus = true;
    int32_t imeCompositionMode = 0;
    bool imeIsSelected = false;
    // Carried only by the cluster frame-state record.
    int32_t reserved[2] = {0, 0};
    bool simulateMouseWithTouches = true;

private:
    static bool IsKeyCode(int32_t keyCode) { return keyCode >= 0 && keyCode < kKeyCodeCount; }
    static bool TestBit(const uint32_t* bits, int32_t index) { return (bits[index >> 5] >> (index & 31)) & 1u; }
    // Whether the bit of one of the axis' four buttons is set.
    static bool IsAnyButtonOf(const InputAxis& axis, const uint32_t* bits);

    dynamic_array<InputAxis> m_Axes{kMemDynamicArray};
    uint32_t m_KeysHeld[kKeyBlockCount] = {};
    uint32_t m_KeysDown[kKeyBlockCount] = {};
    uint32_t m_KeysUp[kKeyBlockCount] = {};
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount] = {};
};

// Appends the "Submit", "Submit" and "Cancel" axes of the defaults.
void AddSubmitCancelAxes(dynamic_array<InputAxis>& axes);
// 3 and 13 give 10; 8 and 127 give 8; anything else stays.
uint16_t TranslateInputCharacter(uint16_t character);

// The manager of slot 1; null when it was not created.
InputManager* GetInputManagerOrNull();
