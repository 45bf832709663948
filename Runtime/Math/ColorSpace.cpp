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
