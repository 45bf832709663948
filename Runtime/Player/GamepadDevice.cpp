/*
 * Passes one controller's mapping between SDL and the engine through ControllerMapping: reading
 * parses SDL's text and composes it again in a fixed form, and writing composes text from JSON and
 * hands it to SDL.
 */
#include "Runtime/Player/GamepadDevice.h"

#include "Runtime/Input/ControllerMapping.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/SDLPlatform.h"

namespace
{
// The controller's mapping in the normal form, or false.
bool ReadNormalMapping(SDL_GameController* controller, EngineString& out)
{
    if (controller == nullptr)
        return false;
    EngineString text = GetControllerMapping(controller);
    if (text.empty())
        return false;
    ControllerMapping* mapping = ParseControllerMapping(text.c_str());
    if (mapping == nullptr)
        return false;
    // Written only after the last failure return, so a false answer leaves the caller's text
    // alone.
    out = ComposeControllerMapping(*mapping);
    KAVRI_DELETE(mapping, kMemInput);
    return true;
}
}

bool GamepadDevice::GetDeviceConfiguration(EngineString& out) const
{
    return ReadNormalMapping(m_Controller, out);
}

bool GamepadDevice::SetDeviceConfiguration(const EngineString& json) const
{
    ControllerMapping mapping;
    ReadControllerMappingJson(json, mapping);
    // The held controller plays no part here, so this does not depend on having a handle.
    return AddControllerMapping(ComposeControllerMapping(mapping).c_str());
}

bool GamepadDevice::GetControlConfiguration(int, EngineString& out) const
{
    EngineString mapping(kMemInput);
    if (ReadNormalMapping(m_Controller, mapping))
        out.clear();
    return false;
}

int GamepadDevice::SendOutput(int, void*, int) const
{
    return 0;
}
