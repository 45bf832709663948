// The flag behind HasGfxDevice, which the player settings ask through their provider.
#include "Runtime/Graphics/GfxDevicePresence.h"

#include "Runtime/Settings/PlayerSettingsProviders.h"

static bool s_GfxDevicePresent = false;

bool HasGfxDevice()
{
    return s_GfxDevicePresent;
}

void SetGfxDevicePresent(bool present)
{
    s_GfxDevicePresent = present;
}

// The player settings ask whether a device exists before they apply the default cursor.
static const bool s_PresenceProviderInstalled = (SetGfxDevicePresenceProvider(HasGfxDevice), true);
