// The active colour space, read through the provider that the player settings install.
#include "Runtime/Math/ColorSpace.h"

#include "Runtime/Math/ColorConversions.h"

#include <atomic>

namespace
{
    std::atomic<ActiveColorSpaceProvider> s_ActiveColorSpaceProvider{nullptr};
}

int GetActiveColorSpace()
{
    // Loaded once into a local, so a provider removed between the test and the call cannot lead to
    // a null call. The acquire pairs with the release in the setter.
    ActiveColorSpaceProvider provider = s_ActiveColorSpaceProvider.load(std::memory_order_acquire);
    return provider != nullptr ? provider() : kUninitializedColorSpace;
}

void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider)
{
    s_ActiveColorSpaceProvider.store(provider, std::memory_order_release);
}

void ComputeHDRDecodeValues(int usageMode, bool linear, float out[4])
{
    // At intensity 1 the scaled form gives exactly the table's values.
    ComputeHDRDecodeValuesWithIntensity(usageMode, linear, kGammaColorSpace, 1.0f, out);
}

void ComputeHDRDecodeValuesWithIntensity(int usageMode, bool linear, int colorSpace, float intensity, float out[4])
{
    // The colour space, not the linear flag, decides whether this factor is linearised.
    const float f = colorSpace == kLinearColorSpace ? GammaToLinearSpace(intensity) : intensity;
    float x = 1.0f, y = 1.0f, z = 0.0f, w = 0.0f;
    switch (usageMode)
    {
    case 0:
        x = f;
        break;
    case 1:
    case 7:
        // Doubling comes before linearising, so intensity 1 gives 2^2.2, about 4.59, for linear
        // data.
        x = linear ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity;
        break;
    case 2:
    case 5:
    case 9:
        if (linear)
        {
            // 34.493244 is 5^2.2, the linear counterpart of the factor 5 below.
            x = GammaToLinearSpace(intensity) * 34.493244f;
            y = 2.2f;
        }
        else
            x = f * 5.0f;
        w = 1.0f;
        break;
    case 4:
        // Intensity has no effect in this mode.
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
