// KavriEngine.Rendering.GPUFence: the passed query and the version a script compares with the one
// it got, which tells it the pool has recycled the record.
#include "Runtime/Bindings/GPUFenceBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"

// Answers a script's two questions about a fence, and makes the answers callable by pairing each
// managed name with its native function. Control starts at static initialization, which stores the
// registrar under the GpuFence group; running that registrar then hands over both tables.
bool GPUFence_HasFencePassed_Internal(void*, GpuFence* fence)
{
    // The capability is tested before the pointer, so a null fence counts as passed on a device
    // without fences and as not passed on one with them.
    if (!GetGraphicsCaps().supportsGPUFence)
        return true;
    return fence != nullptr && fence->HasPassed();
}

int32_t GPUFence_GetVersionNumber(void*, GpuFence* fence)
{
    // No version number could stand for a missing fence, so null raises; the dereference below
    // relies on the raise not returning.
    if (fence == nullptr)
        RaiseNullReferenceException("GPUFence internals are null, fence has not been initialised correctly see CommandBuffer.CreateGPUFence() or "
                                    "Graphics.CreateGPUFence()");
    return fence->GetVersion();
}

namespace
{
const char* const kGPUFenceNames[] = {
    "KavriEngine.Rendering.GPUFence::HasFencePassed_Internal",
    "KavriEngine.Rendering.GPUFence::GetVersionNumber",
    nullptr,
};
const void* const kGPUFenceFunctions[] = {
    reinterpret_cast<const void*>(&GPUFence_HasFencePassed_Internal),
    reinterpret_cast<const void*>(&GPUFence_GetVersionNumber),
};
// The names end in a null entry and the functions do not: 3 names against 2 functions.
static_assert(sizeof(kGPUFenceNames) / sizeof(kGPUFenceNames[0]) == sizeof(kGPUFenceFunctions) / sizeof(kGPUFenceFunctions[0]) + 1);

// The comma expression runs the registration for its side effect and then yields true, which gives
// the static something to hold.
const bool s_GPUFenceBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsGPUFence, RegisterGPUFenceBindings), true);
}

void RegisterGPUFenceBindings()
{
    (void)s_GPUFenceBindingsInstalled;
    RegisterBindingTable(kGPUFenceNames, kGPUFenceFunctions);
}
