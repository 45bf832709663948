// One named input axis of the input manager: the buttons, mouse movement or joystick axis it
// reads, how its value ramps, and its stored form (buttons stored as key names).
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class InputManager;

enum InputAxisType : int32_t
{
    kInputAxisKeyOrMouseButton = 0,
    kInputAxisMouseMovement = 1,
    kInputAxisJoystickAxis = 2,
};

// FNV-1a over the bytes: most axes are rejected by one comparison before the name is compared.
uint32_t HashInputAxisName(const char* name, size_t length);

struct InputAxis
{
    InputAxis();
    explicit InputAxis(const char* name);

    // The name may only change through here (or a transfer), which keeps the hash current.
    void SetName(const char* name);
    void SetName(const EngineString& name);
    const EngineString& GetName() const { return m_Name; }
    void RecomputeNameHash() { m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.size()); }
    uint32_t GetNameHash() const { return m_NameHash; }
    bool HasName(const char* name, size_t length, uint32_t hash) const
    {
        return m_NameHash == hash && m_Name.size() == length && (length == 0 || std::memcmp(m_Name.c_str(), name, length) == 0);
    }

    // One frame of the axis: the value ramps for key axes, scales for mouse movement and is
    // dead-zoned for joystick axes.
    void Update(const InputManager& manager, float deltaTime);
    void Reset()
    {
        value = 0.0f;
        rawValue = 0.0f;
    }

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    EngineString m_Name;
    // FNV-1a of m_Name.
    uint32_t m_NameHash;
    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    // Engine key codes, 0 = none.
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    // Joystick axes only: 0 = all joysticks combined, 1 to 16 = one joystick.
    int32_t joyNum = 0;
    int32_t type = kInputAxisKeyOrMouseButton;
    // What GetAxis reports, and the reading before smoothing; neither is stored.
    float value = 0.0f;
    float rawValue = 0.0f;
    // Mouse: 0 x, 1 y, 2 vertical scroll, 3 horizontal scroll; joystick: axis 0 to 27.
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;
};
