// The command buffers a camera or a light runs at its render events: per event a list of buffers
// with a flag word each. Running a buffer belongs to the command buffers themselves, which install
// their executor (Graphics/CommandBuffers); without one an event runs nothing.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class RenderNodeQueue;
class RenderingCommandBuffer;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

// Camera render points; light events use the first six numbers.
enum CameraEvent : int32_t
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventBeforeHaloAndLensFlares = 23,
    kCameraEventAfterHaloAndLensFlares = 24,
    kCameraEventCount = 25,
};

// How the command buffers run one buffer of an event (instance id: the camera's or light's).
typedef void (*CommandBufferExecuteFunction)(RenderingCommandBuffer* buffer, int32_t event, ShaderPassState& state,
    RenderNodeQueue* queue, int32_t instanceID);
// Null restores the default, which runs nothing.
void SetCommandBufferExecuteProvider(CommandBufferExecuteFunction function);

// How a list holds its buffers: one reference each while listed, so a buffer a script releases
// lives on until the list lets it go. Installed with the execution; without them nothing is held.
struct CommandBufferReferenceFunctions
{
    void (*addRef)(RenderingCommandBuffer* buffer);
    void (*release)(RenderingCommandBuffer* buffer);
    // A new buffer of equal content with its own first reference (null: none could be made).
    RenderingCommandBuffer* (*clone)(RenderingCommandBuffer* buffer);
    // Lets go of what the buffer's last execution acquired (temporary targets, state blocks).
    void (*releaseExecutionResources)(RenderingCommandBuffer* buffer);
};
// Null removes them (buffers listed before keep the reference they took).
void SetCommandBufferReferenceFunctions(const CommandBufferReferenceFunctions* functions);

class RenderEventCommandBuffers
{
public:
    // A camera's container has kCameraEventCount events, a light's kLightEventCount (6).
    explicit RenderEventCommandBuffers(MemLabel label, int32_t eventCount = kCameraEventCount);
    ~RenderEventCommandBuffers();
    RenderEventCommandBuffers(const RenderEventCommandBuffers&) = delete;
    RenderEventCommandBuffers& operator=(const RenderEventCommandBuffers&) = delete;

    // Events outside this container's count are ignored.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags);
    // Every appearance of the buffer in the event, each releasing its reference; later entries
    // keep their order.
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers() { ClearAll(); }
    // The event's buffers in list order (an empty list for an event outside the count).
    dynamic_array<RenderingCommandBuffer*> GetCommandBuffers(int32_t event, MemLabel label) const;
    int32_t GetEventCount() const { return m_EventCount; }
    // Replaces every list with the source's buffer objects, which this container takes over with
    // the references the source held; the source goes on with fresh copies of equal content. A
    // light whose record becomes private so keeps the buffers its scripts attached, and the lights
    // still sharing the old record get copies. Without a way to copy buffers both share them, one
    // reference each.
    void TakeOverFrom(RenderEventCommandBuffers& source);
    // Replaces every list with the source's buffers, one more reference on each held one; the
    // source is only read.
    void ShareFrom(const RenderEventCommandBuffers& source);
    // Every listed buffer, event by event in list order, lets go of its last execution's resources.
    void ReleaseExecutionResources() const;
    void ClearAll();
    int32_t GetCount(int32_t event) const;
    // Over every event.
    int32_t GetCommandBufferCount() const;
    // In list order, every buffer of the event whose flag word shares a bit with the mask.
    void ExecuteEvent(int32_t event, uint32_t flagMask, ShaderPassState& state, RenderNodeQueue* queue, int32_t instanceID) const;

private:
    // Empties every list and takes the source's event count; the reference functions to copy with.
    const CommandBufferReferenceFunctions* ResetForCopyOf(const RenderEventCommandBuffers& source);
    struct Entry
    {
        RenderingCommandBuffer* buffer;
        uint32_t flags;
        // The release that balances the reference taken when it was listed, or null.
        void (*release)(RenderingCommandBuffer* buffer);
    };
    dynamic_array<Entry> m_Events[kCameraEventCount];
    int32_t m_EventCount;
};

// The lists a camera or light keeps behind a pointer: made under the label on first use, whether
// they list any buffer (none before they are made), and freed with the slot set back to null.
RenderEventCommandBuffers& AcquireCommandBuffers(RenderEventCommandBuffers*& slot, MemLabel label);
bool HasCommandBuffers(const RenderEventCommandBuffers* buffers);
void DestroyCommandBuffers(RenderEventCommandBuffers*& slot, MemLabel label);
