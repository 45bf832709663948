// The per-event command-buffer lists of cameras and lights and the executor the command buffers install.
#include "Runtime/Effects/RenderEventCommandBuffers.h"

#include <atomic>

namespace
{
std::atomic<CommandBufferExecuteFunction> s_Execute{nullptr};
}

void SetCommandBufferExecuteProvider(CommandBufferExecuteFunction function)
{
    s_Execute.store(function, std::memory_order_release);
}

RenderEventCommandBuffers::RenderEventCommandBuffers(MemLabel label)
{
    for (dynamic_array<Entry>& list : m_Events)
        list.set_memory_label(label);
}

RenderEventCommandBuffers::~RenderEventCommandBuffers() = default;

void RenderEventCommandBuffers::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags)
{
    if (event < 0 || event >= kCameraEventCount)
        return;
    m_Events[event].push_back(Entry{buffer, flags});
}

void RenderEventCommandBuffers::ClearAll()
{
    for (dynamic_array<Entry>& list : m_Events)
        list.clear();
}

int32_t RenderEventCommandBuffers::GetCount(int32_t event) const
{
    return event >= 0 && event < kCameraEventCount ? int32_t(m_Events[event].size()) : 0;
}

void RenderEventCommandBuffers::ExecuteEvent(int32_t event, uint32_t flagMask, ShaderPassState& state, RenderNodeQueue* queue,
    int32_t instanceID) const
{
    if (event < 0 || event >= kCameraEventCount)
        return;
    const CommandBufferExecuteFunction execute = s_Execute.load(std::memory_order_acquire);
    if (execute == nullptr)
        return;
    for (const Entry& entry : m_Events[event])
        if ((entry.flags & flagMask) != 0)
            execute(entry.buffer, event, state, queue, instanceID);
}
