// The instancing facts of the current device and the instancing batch record.
#include "Runtime/Graphics/Drawing/InstancingSupport.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>

namespace
{
// Keeps the device-wide instancing facts, which stay zero until the graphics capabilities event
// recomputes them, and implements the batch record that render loops fill. Reset copies the batch
// flag out of those facts into a batch. A sorted property list can be hashed by IndexProperties,
// after which sheet checks probe the hash; a list whose storage or length has since changed is
// searched by halving. Drawing is forwarded to an installed provider, without which nothing is
// drawn and Prepare merely resets the batch.
uint32_t s_Flags = 0;
uint32_t s_ConstantBufferLimit = 0;
// Borrowed, not copied: the provider object has to outlive its installation.
const InstancedDrawProvider* s_DrawProvider = nullptr;

// The capabilities keep the constant-buffer size in each API's own block.
int32_t GetCapsConstantBufferSize(const GraphicsCaps& caps, int32_t kind)
{
    return kind == kGfxRendererVulkan ? caps.vulkanCaps.maxConstantBufferSize : caps.glCaps.maxConstantBufferSize;
}

void InitializeInstancingSupport(void*)
{
    // Indirect draws set it; named once so that its id is stable from start-up on.
    PropertyNameToID("kavri_BaseInstanceID");
    // Only registers the callback; the flags and the limit are filled when the event fires.
    UpdateInstancingSupportCallback();
}
void CleanupInstancingSupport(void*)
{
    // Unregistering comes first, so that no later event refills the facts cleared below.
    RemoveInstancingSupportCallback();
    s_Flags = 0;
    s_ConstantBufferLimit = 0;
}
RegisterRuntimeInitializeAndCleanup s_InstancingRegistration(InitializeInstancingSupport, CleanupInstancingSupport, 0);
}

void UpdateInstancingSupport()
{
    // Cleared up front because the early returns below must not leave an earlier device's facts
    // behind.
    s_Flags = 0;
    s_ConstantBufferLimit = 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.HasShaderCaps(kShaderRequireInstancing))
        return;
    // Set before the size test: a device that reports no constant-buffer size still counts as
    // supported, but gets no batch flag.
    s_Flags = kInstancingSupported;
    GfxDevice* device = GetBackendGfxDevice() != nullptr ? GetBackendGfxDevice() : GetGfxDevice();
    const int32_t kind = device != nullptr ? int32_t(device->GetRenderer()) : int32_t(kGfxRendererNull);
    const int32_t size = GetCapsConstantBufferSize(caps, kind);
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // limit. 16384 stays 16384, 131072 becomes 65536, and -1 becomes 0.
    s_ConstantBufferLimit = size > 0 ? uint32_t(std::min(size, 65536)) : 0u;
    if (s_ConstantBufferLimit == 0)
        return;
    // The OpenGL kinds end with flags 7, Metal and Vulkan with 11, the other listed kinds with 3.
    // An unlisted kind keeps flag 1 and its limit but forms no batches.
    switch (kind)
    {
    case kGfxRendererD3D11:
    case kGfxRendererD3D12: s_Flags |= kInstancingBatchFlag; break;
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore: s_Flags |= kInstancingBatchFlag | kInstancingLayoutKindA; break;
    case kGfxRendererPS4:
    case kGfxRendererXboxOne:
    case kGfxRendererMetal:
    case kGfxRendererVulkan:
    case kGfxRendererXboxOneD3D12: s_Flags |= kInstancingBatchFlag; break;
    default: return;
    }
    if (kind == kGfxRendererMetal || kind == kGfxRendererVulkan)
        s_Flags |= kInstancingLayoutKindB;
}

uint32_t GetInstancingSupportFlags() { return s_Flags; }
uint32_t GetInstancingConstantBufferLimit() { return s_ConstantBufferLimit; }
bool IsInstancingSupported() { return (s_Flags & kInstancingSupported) != 0; }
bool InstancingFlagsBitsOneAndTwo()
{
    const uint32_t both = kInstancingBatchFlag | kInstancingLayoutKindA;
    // Compared with the whole mask, because a non-zero test would also accept kinds that have the
    // batch flag alone.
    return (s_Flags & both) == both;
}

void UpdateInstancingSupportCallback()
{
    GetEngineEventCallbacks().graphicsCapabilitiesComputed.Register(UpdateInstancingSupport);
}
void RemoveInstancingSupportCallback()
{
    GetEngineEventCallbacks().graphicsCapabilitiesComputed.Unregister(UpdateInstancingSupport);
}

void SetInstancedDrawProvider(const InstancedDrawProvider* provider) { s_DrawProvider = provider; }
const InstancedDrawProvider* GetInstancedDrawProvider() { return s_DrawProvider; }

// An empty list may have null storage, equal to the null indexedProperties, so the impossible
// count is what marks the index as absent. That also keeps the initial shift of 32, undefined for
// a 32-bit value, from being used.
InstancedDrawBatch::InstancedDrawBatch()
    : flags(0), layoutIndex(-1), words{0, 0}, fallbackValues(nullptr), properties(kMemTempAlloc), propertySlots(kMemTempAlloc),
      indexedProperties(nullptr), indexedPropertyCount(kNoPropertyIndex), propertySlotShift(32), buffers(kMemTempAlloc), extentEntries(kMemTempAlloc), entries(kMemTempAlloc)
{
}

namespace
{
template<typename T>
void ClearWorkArray(dynamic_array<T>& work)
{
    if (work.owns_data())
        work.clear_dealloc();
    else
        work.clear();
}
}

void InstancedDrawBatch::Reset()
{
    flags = uint8_t((s_Flags & kInstancingBatchFlag) != 0 ? 1 : 0);
    layoutIndex = -1;
    words[0] = words[1] = 0;
    properties.clear();
    propertySlots.clear();
    // The cleared list can be refilled in the same storage to the same length, which would make a
    // stale index look current; hence both marks are dropped.
    indexedProperties = nullptr;
    indexedPropertyCount = kNoPropertyIndex;
    ClearWorkArray(buffers);
    ClearWorkArray(extentEntries);
    ClearWorkArray(entries);
}

void InstancedDrawBatch::IndexProperties()
{
    // At most half full, so that a miss ends after a slot or two.
    size_t slotCount = 8;
    // 29 is 32 minus 3, for 8 slots. Five properties need at least 10 slots, so the table grows to
    // 16 and the shift drops to 28.
    uint32_t shift = 29;
    while (slotCount < properties.size() * 2)
    {
        slotCount *= 2;
        --shift;
    }
    propertySlots.clear();
    propertySlots.resize_initialized(slotCount, PropertySlot{0, -1});
    const size_t mask = slotCount - 1;
    for (size_t i = 0; i < properties.size(); ++i)
    {
        const int32_t nameID = properties[i].nameID;
        size_t slot = PropertySlotOf(nameID, shift);
        // Probing wraps at the table's end through the mask, and it terminates because at least
        // half of the slots are empty.
        while (propertySlots[slot].index >= 0 && propertySlots[slot].nameID != nameID)
            slot = (slot + 1) & mask;
        // Of equal ids the first stays, as the sorted search finds it.
        if (propertySlots[slot].index < 0)
            propertySlots[slot] = PropertySlot{nameID, int32_t(i)};
    }
    propertySlotShift = shift;
    indexedProperties = properties.data();
    indexedPropertyCount = properties.size();
}

const InstancedProperty* InstancedDrawBatch::FindPropertyInOrder(int32_t nameID) const
{
    // The first entry not below the id, as std::lower_bound finds it, but with a conditional move
    // per halving: the ids a sheet asks for are as good as random, so a branch per step would
    // mispredict half the time.
    size_t count = properties.size();
    if (count == 0)
        return nullptr;
    const InstancedProperty* base = properties.data();
    // With ids 2, 4, 6, 8, 10 and 8 wanted, base moves to 6, then stays there while count goes 3,
    // 2, 1; the step after the loop moves it on to 8.
    while (count > 1)
    {
        const size_t half = count / 2;
        base = base[half].nameID < nameID ? base + half : base;
        count -= half;
    }
    // This step can reach the end of the list, so the return tests for the end before it reads the
    // id.
    base += base->nameID < nameID ? 1 : 0;
    return base != properties.end() && base->nameID == nameID ? base : nullptr;
}

bool InstancedDrawBatch::CanUsePropertySheet(const PropertySheet& sheet) const
{
    // Textures and buffers cannot vary per instance.
    if (sheet.GetSectionBegin(kPropertyKindTexture) != sheet.GetEntryCount())
        return false;
    const int32_t* names = sheet.GetNames().data();
    const uint32_t* descriptions = sheet.GetDescriptions().data();
    const bool indexed = IsPropertyIndexCurrent();
    for (int kind = kPropertyKindFloat; kind <= kPropertyKindMatrix; ++kind)
    {
        const int32_t end = sheet.GetSectionEnd(PropertyKind(kind));
        for (int32_t entry = sheet.GetSectionBegin(PropertyKind(kind)); entry < end; ++entry)
        {
            if (PropertySheet::GetElementCount(descriptions[entry]) != 1)
                return false;
            const InstancedProperty* found = indexed ? FindPropertyThroughIndex(names[entry]) : FindPropertyInOrder(names[entry]);
            // A property the batch does not list is no obstacle. The comparison relies on sheet
            // kinds and list shapes sharing the same numbers.
            if (found != nullptr && (found->kind == kInstancedPropertyUnusable || found->kind != kind))
                return false;
        }
    }
    return true;
}

void InstancedDrawBatch::DrawNodes(const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count, uint32_t channels,
    InstancedNodePreparation prepare)
{
    if (s_DrawProvider != nullptr && s_DrawProvider->drawNodes != nullptr)
        s_DrawProvider->drawNodes(*this, queue, pairs, count, channels, prepare);
}

void InstancedDrawBatch::Prepare(const PassPrograms& programs)
{
    if (s_DrawProvider != nullptr && s_DrawProvider->prepare != nullptr)
        s_DrawProvider->prepare(*this, programs);
    else
        Reset();
}

void InstancedDrawBatch::Draw(PropertySheet& instances, const MeshBuffers& streams, const DrawBuffersRange& range, uint32_t channels)
{
    // Reset leaves layoutIndex at -1, so a batch with no prepared layout draws nothing here.
    if (s_DrawProvider != nullptr && s_DrawProvider->drawMesh != nullptr && layoutIndex != -1)
        s_DrawProvider->drawMesh(*this, instances, streams, range, channels);
}
