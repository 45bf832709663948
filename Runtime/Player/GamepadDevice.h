// The device object of one game controller announced to native input: its mapping asked for and
// replaced through SDL. No lock of its own; the native input module calls it outside its lock.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Input/NativeInputDeviceRegistry.h"

#include <cstdint>

typedef struct _SDL_GameController SDL_GameController;

class GamepadDevice : public NativeInputDevice
{
public:
    explicit GamepadDevice(SDL_GameController* controller) : m_Controller(controller) {}

    // SDL's mapping for the controller in the normal form (fixed element order, all 21 elements,
    // a trailing comma); false, out unchanged, without a handle or a readable mapping.
    bool GetDeviceConfiguration(EngineString& out) const override;
    // Configuration JSON composed into a mapping and handed to SDL: the JSON's GUID decides
    // which joysticks it applies to. False only when SDL refuses it.
    bool SetDeviceConfiguration(const EngineString& json) const override;
    // No control of a game controller has a configuration text: out is emptied when the mapping is
    // readable; the answer is always false.
    bool GetControlConfiguration(int control, EngineString& out) const override;
    // No output command is supported.
    int SendOutput(int code, void* data, int size) const override;

    SDL_GameController* GetController() const { return m_Controller; }

private:
    SDL_GameController* m_Controller;
};
