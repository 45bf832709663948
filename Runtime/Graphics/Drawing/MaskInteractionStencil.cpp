// The mask-interaction stencil states and their per-device table.
#include "Runtime/Graphics/Drawing/MaskInteractionStencil.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstring>

namespace
{
constexpr uint8_t kCompareLessEqual = 4;
constexpr uint8_t kCompareGreater = 5;
constexpr uint8_t kCompareAlways = 8;

// Holds the states of one device at a time. As a static it starts zeroed, so the first lookup
// finds no device, no states and no listener.
struct InteractionStateTable
{
    GfxDevice* device;
    const DeviceStencilState* states[kMaskInteractionModeCount];
    bool listening;
};
InteractionStateTable s_Table;

// Drops the pointers without destroying the states. The listening flag is left as it is, so the
// callbacks are not registered a second time.
void ForgetInteractionStates()
{
    s_Table.device = nullptr;
    for (const DeviceStencilState*& state : s_Table.states)
        state = nullptr;
}
}

bool MakeMaskInteractionStencilDescriptor(int32_t mode, GfxStencilState& out)
{
    // Clearing comes before the mode check, so a rejected mode also leaves a zeroed descriptor,
    // and fields not set below stay 0.
    std::memset(&out, 0, sizeof(out));
    if (mode < 0 || mode >= kMaskInteractionModeCount)
        return false;
    // The reference is the left operand of the comparison. With reference 1, less-equal passes for
    // stored values of 1 and above, and greater passes for a stored 0 alone.
    const uint8_t compare = mode == 0 ? kCompareAlways : mode == 1 ? kCompareLessEqual : kCompareGreater;
    out.stencilEnable = mode == 0 ? 0 : 1;
    out.readMask = 0xFF;
    // Clipped renderers never write the stencil: only the masks do.
    out.writeMask = mode == 0 ? 0xFF : 0;
    out.stencilFuncFront = compare;
    out.stencilFuncBack = compare;
    return true;
}

const DeviceStencilState* CreateMaskInteractionStencilState(int32_t mode)
{
    GfxStencilState descriptor;
    if (!MakeMaskInteractionStencilDescriptor(mode, descriptor))
        return nullptr;
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->CreateStencilState(descriptor) : nullptr;
}

void ApplyMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state)
{
    device.SetStencilState(state, kMaskInteractionStencilRef);
}

const DeviceStencilState* GetMaskInteractionStencilState(int32_t mode)
{
    if (mode < 0 || mode >= kMaskInteractionModeCount)
        return nullptr;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    if (!s_Table.listening)
    {
        // A reset lets go of the device's states as a destruction does.
        GetGfxDeviceReleaseResourceCallbacks().Register(ForgetInteractionStates);
        GetGfxDeviceDestroyedCallbacks().Register(ForgetInteractionStates);
        s_Table.listening = true;
    }
    // A different device makes the cached pointers useless, so they are dropped before the new
    // device is recorded.
    if (s_Table.device != device)
    {
        ForgetInteractionStates();
        s_Table.device = device;
    }
    // States are made one mode at a time. If creation returns null, the slot stays null and the
    // next call tries again.
    if (s_Table.states[mode] == nullptr)
        s_Table.states[mode] = CreateMaskInteractionStencilState(mode);
    return s_Table.states[mode];
}
