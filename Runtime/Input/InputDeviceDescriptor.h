// The descriptor a native input device is announced with: six texts and the members of its kind,
// written as one compact JSON object.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

enum InputDeviceKind : int32_t
{
    kInputDeviceMouse,
    kInputDeviceKeyboard,
    kInputDeviceGamepad,
};

struct InputDeviceDescriptor
{
    InputDeviceKind kind = kInputDeviceKeyboard;
    EngineString interfaceName;
    EngineString type;
    EngineString product;
    EngineString manufacturer;
    EngineString serial;
    EngineString version;
    // Game controllers only: SDL's joystick instance id.
    int32_t sdlJoystickId = 0;
};

// The descriptors of the SDL back end's mouse and keyboard ("SDL", "Mouse" / "Keyboard").
InputDeviceDescriptor MakeMouseDescriptor();
InputDeviceDescriptor MakeKeyboardDescriptor();

// The compact JSON text: "interface", "type", "product", "manufacturer", "serial", "version" (every
// text, also empty ones), then the kind's members: a mouse's "numButtons" 255 and both
// scroll-wheel flags true, a game controller's "sdlJoystickID". The JSON module installs the
// writer; without it the text is empty.
typedef EngineString (*InputDeviceDescriptorWriter)(const InputDeviceDescriptor& descriptor);
void SetInputDeviceDescriptorWriter(InputDeviceDescriptorWriter writer);
EngineString WriteInputDeviceDescriptor(const InputDeviceDescriptor& descriptor);

// The SDL back end's mouse and keyboard announced to the native input system; each announcement
// makes a new device and the stored id follows the latest (0 before any). Main thread.
void ReportMouseDevice();
void ReportKeyboardDevice();
int32_t GetMouseDeviceId();
int32_t GetKeyboardDeviceId();
