// The device-resource callback list, in zero-filled static storage so that static initialisers
// may register into it.
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"

namespace
{
    // Holds the process-wide callback lists and the reload function pointers, and hands the lists
    // out as mutable references so that callers register into and run the same objects.
    GfxDeviceResourceCallbackList s_GfxDeviceResourceCallbacks;
    GfxDeviceResourceCallbackList s_GfxDeviceReleaseResourceCallbacks;
    GfxDeviceResourceCallbackList s_GfxDeviceDestroyedCallbacks;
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

GfxDeviceResourceCallbackList& GetGfxDeviceDestroyedCallbacks()
{
    return s_GfxDeviceDestroyedCallbacks;
}

// Copies the whole struct, so a later call replaces both pointers at once; a caller that wants to
// change one must pass the other along.
void SetGfxResourceReloadFunctions(const GfxResourceReloadFunctions& functions)
{
    s_GfxResourceReloadFunctions = functions;
}

const GfxResourceReloadFunctions& GetGfxResourceReloadFunctions()
{
    return s_GfxResourceReloadFunctions;
}
