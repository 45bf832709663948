// The flag behind HasGfxDevice.
#include "Runtime/Graphics/GfxDevicePresence.h"

static bool s_GfxDevicePresent = false;

bool HasGfxDevice()
{
    return s_GfxDevicePresent;
}

void SetGfxDevicePresent(bool present)
{
    s_GfxDevicePresent = present;
}
