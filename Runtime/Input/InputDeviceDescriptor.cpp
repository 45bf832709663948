/*
 * Builds the descriptors of the SDL mouse and keyboard, turns them into text and announces the
 * devices to the native input registry. The text comes from an installed writer function, which
 * must be set before a device is reported, or an empty descriptor is sent. The id each report
 * returns is kept for the getters.
 */
#include "Runtime/Input/InputDeviceDescriptor.h"

#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/ScancodeTable.h"

namespace
{
InputDeviceDescriptorWriter s_DescriptorWriter = nullptr;

InputDeviceDescriptor MakeSDLDescriptor(InputDeviceKind kind, const char* type)
{
    InputDeviceDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.interfaceName = "SDL";
    descriptor.type = type;
    return descriptor;
}
}

InputDeviceDescriptor MakeMouseDescriptor()
{
    return MakeSDLDescriptor(kInputDeviceMouse, "Mouse");
}

InputDeviceDescriptor MakeKeyboardDescriptor()
{
    return MakeSDLDescriptor(kInputDeviceKeyboard, "Keyboard");
}

void SetInputDeviceDescriptorWriter(InputDeviceDescriptorWriter writer)
{
    s_DescriptorWriter = writer;
}

EngineString WriteInputDeviceDescriptor(const InputDeviceDescriptor& descriptor)
{
    return s_DescriptorWriter != nullptr ? s_DescriptorWriter(descriptor) : EngineString();
}

namespace
{
// Overwritten by each report, so an id fetched earlier may belong to an older device.
int32_t s_MouseDeviceId = 0;
int32_t s_KeyboardDeviceId = 0;
}

void ReportMouseDevice()
{
    s_MouseDeviceId = ReportNewInputDevice(WriteInputDeviceDescriptor(MakeMouseDescriptor()), nullptr);
}

void ReportKeyboardDevice()
{
    // The table is built first, so it is ready before the keyboard is announced.
    BuildScancodeTable();
    s_KeyboardDeviceId = ReportNewInputDevice(WriteInputDeviceDescriptor(MakeKeyboardDescriptor()), nullptr);
}

int32_t GetMouseDeviceId()
{
    return s_MouseDeviceId;
}

int32_t GetKeyboardDeviceId()
{
    return s_KeyboardDeviceId;
}
