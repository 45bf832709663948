// The device-resource callback list, in zero-filled static storage so that static initialisers
// may register into it.
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

namespace
{
    GfxDeviceResourceCallbackList s_GfxDeviceResourceCallbacks;
    GfxDeviceResourceCallbackList s_GfxDeviceReleaseResourceCallbacks;
    GfxResourceReloadFunctions s_GfxResourceReloadFunctions;
}

GfxDeviceResourceCallbackList& GetGfxDeviceResourceCallbacks()
{
    return s_GfxDeviceResourceCallbacks;
}

GfxDeviceResourceCallbackList& GetGfxDeviceReleaseResourceCallbacks()
{
    return s_GfxDeviceReleaseResourceCallbacks;
}

void SetGfxResourceReloadFunctions(const GfxResourceReloadFunctions& functions)
{
    s_GfxResourceReloadFunctions = functions;
}

const GfxResourceReloadFunctions& GetGfxResourceReloadFunctions()
{
    return s_GfxResourceReloadFunctions;
}
