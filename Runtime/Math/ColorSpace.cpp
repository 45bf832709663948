// The active colour space, read through the provider that the player settings install.
#include "Runtime/Math/ColorSpace.h"

#include <atomic>

namespace
{
    std::atomic<ActiveColorSpaceProvider> s_ActiveColorSpaceProvider{nullptr};
}

int GetActiveColorSpace()
{
    ActiveColorSpaceProvider provider = s_ActiveColorSpaceProvider.load(std::memory_order_acquire);
    return provider != nullptr ? provider() : kUninitializedColorSpace;
}

void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider)
{
    s_ActiveColorSpaceProvider.store(provider, std::memory_order_release);
}

void ComputeHDRDecodeValues(int usageMode, bool linear, float out[4])
{
    float x = 1.0f, y = 1.0f, z = 0.0f, w = 0.0f;
    switch (usageMode)
    {
    case 1:
    case 7:
        x = linear ? 4.5947938f : 2.0f;
        break;
    case 2:
    case 5:
    case 9:
        x = linear ? 34.493244f : 5.0f;
        y = linear ? 2.2f : 1.0f;
        w = 1.0f;
        break;
    case 4:
        x = 2.0f;
        z = -1.0f;
        break;
    default:
        break;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}
