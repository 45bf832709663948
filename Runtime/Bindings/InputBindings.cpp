// KavriEngine.Input: keys by code and by name, axes by name. A raise comes after the converted
// name is released.
#include "Runtime/Bindings/InputBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstdio>

namespace
{
// Names longer than this are cut in the message.
constexpr size_t kUnknownKeyMessageSize = 1024;

// Code 0 is the lookup's answer for a name that is no key, so this function either returns a
// nonzero code or raises.
int32_t KeyCodeOfNameOrRaise(ScriptingStringPtr name)
{
    // Both locals live outside the inner block because they are still needed once the converted
    // name is gone.
    char message[kUnknownKeyMessageSize];
    int32_t keyCode;
    {
        const EngineString text = ManagedStringToString(name);
        keyCode = KeyNameToKeyCodeIfAny(text);
        // Formatted while the converted text still exists, since c_str() points into it. snprintf
        // always terminates the buffer, cutting a longer text at 1023 characters.
        if (keyCode == 0)
            std::snprintf(message, sizeof(message), "Input Key named: %s is unknown", text.c_str());
    }
    if (keyCode == 0)
        RaiseArgumentException("%s", message);
    return keyCode;
}
}

bool Input_GetKeyInt(int32_t keyCode)
{
    // Tested ahead of the range check, which would otherwise raise for 0. So -1 raises, 0 reads
    // false, and 1 goes on to the manager.
    if (keyCode == 0)
        return false;
    if (keyCode < 1 || keyCode >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    // Looked up after validation, so a bad code raises even when there is no manager.
    const InputManager* manager = GetInputManagerOrNull();
    return manager != nullptr && manager->GetKey(keyCode);
}

bool Input_GetKeyDownString(ScriptingStringPtr name)
{
    // Converted first: an unknown name raises whether or not a manager exists.
    const int32_t keyCode = KeyCodeOfNameOrRaise(name);
    const InputManager* manager = GetInputManagerOrNull();
    return manager != nullptr && manager->GetKeyDown(keyCode);
}

float Input_GetAxis(ScriptingStringPtr axisName)
{
    // Unlike a key name, an axis name is not checked here, so an unknown one yields 0 and does not
    // raise.
    const EngineString name = ManagedStringToString(axisName);
    const InputManager* manager = GetInputManagerOrNull();
    return manager != nullptr ? manager->GetAxis(name) : 0.0f;
}

namespace
{
const char* const kInputNames[] = {
    "KavriEngine.Input::GetKeyInt",
    "KavriEngine.Input::GetKeyDownString",
    "KavriEngine.Input::GetAxis",
    nullptr,
};
const void* const kInputFunctions[] = {
    reinterpret_cast<const void*>(&Input_GetKeyInt),
    reinterpret_cast<const void*>(&Input_GetKeyDownString),
    reinterpret_cast<const void*>(&Input_GetAxis),
};
// Three functions against four names, the extra one being the closing nullptr. Only the counts are
// compared, so a swapped pair would still compile.
static_assert(sizeof(kInputNames) / sizeof(kInputNames[0]) == sizeof(kInputFunctions) / sizeof(kInputFunctions[0]) + 1);

const bool s_InputBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsGyroscope, RegisterInputBindings), true);
}

void RegisterInputBindings()
{
    (void)s_InputBindingsInstalled;
    RegisterBindingTable(kInputNames, kInputFunctions);
}
