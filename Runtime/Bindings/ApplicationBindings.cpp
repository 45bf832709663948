// KavriEngine.Application: the quit request and its cancellation. Neither call raises.
#include "Runtime/Bindings/ApplicationBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Settings/ModuleStartup.h"

// Sets or clears the two quit flags in the shared InputQuitState that other engine code reads, and
// pairs each call with its script-visible name in two parallel tables. Both functions write both
// flags, so the pair never disagrees after a call.
void Application_Quit()
{
    InputQuitState& quit = GetInputQuitState();
    quit.shouldQuit = true;
    quit.quitAccepted = true;
}

void Application_CancelQuit()
{
    InputQuitState& quit = GetInputQuitState();
    quit.shouldQuit = false;
    quit.quitAccepted = false;
}

namespace
{
const char* const kApplicationNames[] = {
    "KavriEngine.Application::Quit",
    "KavriEngine.Application::CancelQuit",
    nullptr,
};
const void* const kApplicationFunctions[] = {
    reinterpret_cast<const void*>(&Application_Quit),
    reinterpret_cast<const void*>(&Application_CancelQuit),
};
// The names carry a closing nullptr that the functions lack: 3 entries against 2. The assert
// checks counts only, so order must be kept by hand.
static_assert(sizeof(kApplicationNames) / sizeof(kApplicationNames[0]) == sizeof(kApplicationFunctions) / sizeof(kApplicationFunctions[0]) + 1);

const bool s_ApplicationBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsApplication, RegisterApplicationBindings), true);
}

void RegisterApplicationBindings()
{
    (void)s_ApplicationBindingsInstalled;
    RegisterBindingTable(kApplicationNames, kApplicationFunctions);
}
