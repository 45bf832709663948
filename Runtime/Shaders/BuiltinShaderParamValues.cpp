/*
 * Routes lookups of the built-in shader values to the calling thread's device block through a
 * replaceable function pointer. That pointer is never null, since storing null puts NoDevice in
 * its place; when the provider itself returns null, lookups share one static block.
 */
#include "Runtime/Shaders/BuiltinShaderParamValues.h"

#include <atomic>

namespace
{
    BuiltinShaderParamValues* NoDevice() { return nullptr; }
    std::atomic<BuiltinShaderParamValuesProvider> s_Provider{NoDevice};
    // Written only by callers without a device (tests, start-up before the device exists).
    BuiltinShaderParamValues s_WithoutDevice{};
}

void SetBuiltinShaderParamValuesProvider(BuiltinShaderParamValuesProvider provider)
{
    s_Provider.store(provider != nullptr ? provider : NoDevice, std::memory_order_release);
}

BuiltinShaderParamValuesProvider GetBuiltinShaderParamValuesProvider()
{
    return s_Provider.load(std::memory_order_acquire);
}

BuiltinShaderParamValues& GetCurrentBuiltinShaderParamValues()
{
    BuiltinShaderParamValues* block = s_Provider.load(std::memory_order_acquire)();
    return block != nullptr ? *block : s_WithoutDevice;
}
