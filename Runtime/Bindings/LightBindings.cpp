// KavriEngine.Light: the pixel light count of the current quality level. Nothing raises.
#include "Runtime/Bindings/LightBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/QualitySettingsBindings.h"
#include "Runtime/Settings/ModuleStartup.h"

// Forwards to the quality settings' binding, so both script properties read and write one value,
// and a change through either shows in the other.
int32_t Light_get_pixelLightCount()
{
    return QualitySettings_get_pixelLightCount();
}

// Changes the quality level's setting, not any one light.
void Light_set_pixelLightCount(int32_t value)
{
    QualitySettings_set_pixelLightCount(value);
}

namespace
{
const char* const kLightNames[] = {
    "KavriEngine.Light::get_pixelLightCount",
    "KavriEngine.Light::set_pixelLightCount",
    nullptr,
};
const void* const kLightFunctions[] = {
    reinterpret_cast<const void*>(&Light_get_pixelLightCount),
    reinterpret_cast<const void*>(&Light_set_pixelLightCount),
};
// Two functions, three names with the nullptr terminator.
static_assert(sizeof(kLightNames) / sizeof(kLightNames[0]) == sizeof(kLightFunctions) / sizeof(kLightFunctions[0]) + 1);

// Installs the registrar during static initialization; the binding itself waits until it is
// called.
const bool s_LightBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsLight, RegisterLightBindings), true);
}

void RegisterLightBindings()
{
    (void)s_LightBindingsInstalled;
    RegisterBindingTable(kLightNames, kLightFunctions);
}
