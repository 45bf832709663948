// The device-resource callback list, in zero-filled static storage so that static initialisers
// may register into it.
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

namespace
{
    GfxDeviceResourceCallbackList s_GfxDeviceResourceCallbacks;
    GfxDeviceResourceCallbackList s_GfxDeviceReleaseResourceCallbacks;
}

GfxDeviceResourceCallbackList& GetGfxDeviceResourceCallbacks()
{
    return s_GfxDeviceResourceCallbacks;
}

GfxDeviceResourceCallbackList& GetGfxDeviceReleaseResourceCallbacks()
{
    return s_GfxDeviceReleaseResourceCallbacks;
}
