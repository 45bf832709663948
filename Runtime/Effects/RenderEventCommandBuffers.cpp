// The per-event command-buffer lists of cameras and lights and the executor the command buffers install.
#include "Runtime/Effects/RenderEventCommandBuffers.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Memory/Allocation.h"

#include <atomic>

namespace
{
// Keeps an ordered list of command buffers with flags for each render event of a camera or light,
// and runs the matching ones when an event is executed. Reference counting, cloning and execution
// come through two atomically installed pointers; until they are set, the lists store bare
// pointers and execute nothing. Each entry carries the release function for the reference it
// holds, or null if it holds none, and removal goes by that alone. Light records reach the same
// class through a function table installed during static initialisation.
std::atomic<CommandBufferExecuteFunction> s_Execute{nullptr};
std::atomic<const CommandBufferReferenceFunctions*> s_References{nullptr};
}

void SetCommandBufferReferenceFunctions(const CommandBufferReferenceFunctions* functions)
{
    // Pairs with the acquire loads below, so a thread that sees the pointer also sees the filled
    // table. Only the pointer is kept, so the table must outlive its use here.
    s_References.store(functions, std::memory_order_release);
}

void SetCommandBufferExecuteProvider(CommandBufferExecuteFunction function)
{
    s_Execute.store(function, std::memory_order_release);
}

// Clamps the count to 0 through kCameraEventCount; -1 becomes 0, and then no event is accepted.
// The range checks in the other methods rely on this.
RenderEventCommandBuffers::RenderEventCommandBuffers(MemLabel label, int32_t eventCount)
    : m_EventCount(eventCount < 0 ? 0 : (eventCount > kCameraEventCount ? kCameraEventCount : eventCount))
{
    for (dynamic_array<Entry>& list : m_Events)
        list.set_memory_label(label);
}

RenderEventCommandBuffers::~RenderEventCommandBuffers()
{
    ClearAll();
}

// Does not look for duplicates: a buffer added twice holds two references and runs twice when its
// flags match. An event out of range is ignored and takes no reference.
void RenderEventCommandBuffers::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags)
{
    if (event < 0 || event >= m_EventCount)
        return;
    const CommandBufferReferenceFunctions* references = s_References.load(std::memory_order_acquire);
    const bool hold = references != nullptr && buffer != nullptr;
    if (hold)
        references->addRef(buffer);
    // An entry added before the reference functions are installed stores no release, so it never
    // gives back a reference it did not take.
    m_Events[event].push_back(Entry{buffer, flags, hold ? references->release : nullptr});
}

// Common start of both copies. The callers rule out self-copy first, because clearing would empty
// the source as well. The functions are loaded once, so one copy works with one table throughout.
const CommandBufferReferenceFunctions* RenderEventCommandBuffers::ResetForCopyOf(const RenderEventCommandBuffers& source)
{
    ClearAll();
    m_EventCount = source.m_EventCount;
    return s_References.load(std::memory_order_acquire);
}

void RenderEventCommandBuffers::ShareFrom(const RenderEventCommandBuffers& source)
{
    if (&source == this)
        return;
    const CommandBufferReferenceFunctions* references = ResetForCopyOf(source);
    for (int32_t event = 0; event < m_EventCount; ++event)
        for (const Entry& entry : source.m_Events[event])
        {
            // A source entry that holds no reference yields a copy that holds none, even if the
            // functions have been installed since.
            const bool hold = entry.release != nullptr && references != nullptr && entry.buffer != nullptr;
            if (hold)
                references->addRef(entry.buffer);
            m_Events[event].push_back(Entry{entry.buffer, entry.flags, hold ? entry.release : nullptr});
        }
}

// Moves the original buffers into this object and leaves clones in the source, whose order and
// flags stay the same. An entry that cannot be cloned ends up shared.
void RenderEventCommandBuffers::TakeOverFrom(RenderEventCommandBuffers& source)
{
    if (&source == this)
        return;
    const CommandBufferReferenceFunctions* references = ResetForCopyOf(source);
    for (int32_t event = 0; event < m_EventCount; ++event)
    {
        for (Entry& entry : source.m_Events[event])
        {
            RenderingCommandBuffer* copy = nullptr;
            if (entry.buffer != nullptr && entry.release != nullptr && references != nullptr && references->clone != nullptr)
                copy = references->clone(entry.buffer);
            if (copy != nullptr)
            {
                // The original moves here with the source's reference; the source holds the copy's.
                m_Events[event].push_back(entry);
                // Must follow the push above, which copies the original buffer and its release
                // function out of this entry.
                entry.buffer = copy;
                entry.release = references->release;
                continue;
            }
            // No copy: both lists hold the buffer, one reference each.
            const bool hold = entry.release != nullptr && references != nullptr;
            // The buffer needs no null check, since an entry gets a release function only together
            // with a non-null buffer.
            if (hold)
                references->addRef(entry.buffer);
            m_Events[event].push_back(Entry{entry.buffer, entry.flags, hold ? entry.release : nullptr});
        }
    }
}

void RenderEventCommandBuffers::ReleaseExecutionResources() const
{
    const CommandBufferReferenceFunctions* references = s_References.load(std::memory_order_acquire);
    if (references == nullptr || references->releaseExecutionResources == nullptr)
        return;
    for (int32_t event = 0; event < m_EventCount; ++event)
        for (const Entry& entry : m_Events[event])
            if (entry.buffer != nullptr)
                references->releaseExecutionResources(entry.buffer);
}

// Drops every entry for the buffer and closes the gaps in order. With A, B, A and buffer A, B
// moves to the front, kept ends at 1 and A is released once per reference held.
void RenderEventCommandBuffers::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= m_EventCount)
        return;
    dynamic_array<Entry>& list = m_Events[event];
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const Entry entry = list[i];
        if (entry.buffer == buffer)
        {
            if (entry.release != nullptr)
                entry.release(entry.buffer);
            continue;
        }
        list[kept++] = entry;
    }
    // Only ever shrinks, as kept cannot exceed the old size, so no uninitialised entry appears.
    list.resize_uninitialized(kept);
}

void RenderEventCommandBuffers::RemoveCommandBuffers(int32_t event)
{
    if (event < 0 || event >= m_EventCount)
        return;
    dynamic_array<Entry>& list = m_Events[event];
    for (const Entry& entry : list)
        if (entry.release != nullptr)
            entry.release(entry.buffer);
    list.clear_dealloc();
}

// Adds no references, so the pointers are good only while something else holds the buffers.
dynamic_array<RenderingCommandBuffer*> RenderEventCommandBuffers::GetCommandBuffers(int32_t event, MemLabel label) const
{
    dynamic_array<RenderingCommandBuffer*> buffers(label);
    if (event < 0 || event >= m_EventCount)
        return buffers;
    buffers.reserve(m_Events[event].size());
    for (const Entry& entry : m_Events[event])
        buffers.push_back(entry.buffer);
    return buffers;
}

// Walks all the lists rather than the first m_EventCount, so a copy can change the count
// afterwards without stranding entries.
void RenderEventCommandBuffers::ClearAll()
{
    for (dynamic_array<Entry>& list : m_Events)
    {
        for (const Entry& entry : list)
            if (entry.release != nullptr)
                entry.release(entry.buffer);
        list.clear();
    }
}

int32_t RenderEventCommandBuffers::GetCount(int32_t event) const
{
    return event >= 0 && event < m_EventCount ? int32_t(m_Events[event].size()) : 0;
}

int32_t RenderEventCommandBuffers::GetCommandBufferCount() const
{
    int32_t count = 0;
    for (const dynamic_array<Entry>& list : m_Events)
        count += int32_t(list.size());
    return count;
}

void RenderEventCommandBuffers::ExecuteEvent(int32_t event, uint32_t flagMask, ShaderPassState& state, RenderNodeQueue* queue,
    int32_t instanceID) const
{
    if (event < 0 || event >= m_EventCount)
        return;
    const CommandBufferExecuteFunction execute = s_Execute.load(std::memory_order_acquire);
    if (execute == nullptr)
        return;
    // Runs in the order added. One shared bit is enough: flags 6 run under mask 2, while flags 0
    // never run.
    for (const Entry& entry : m_Events[event])
        if ((entry.flags & flagMask) != 0)
            execute(entry.buffer, event, state, queue, instanceID);
}

// Creates the lists on first use; the slot owns them until DestroyCommandBuffers. The check is not
// synchronised, so two threads must not make the first call on a slot together.
RenderEventCommandBuffers& AcquireCommandBuffers(RenderEventCommandBuffers*& slot, MemLabel label)
{
    if (slot == nullptr)
        slot = KAVRI_NEW(RenderEventCommandBuffers, label)(label);
    return *slot;
}

// Lists that exist but are empty count as having none.
bool HasCommandBuffers(const RenderEventCommandBuffers* buffers)
{
    return buffers != nullptr && buffers->GetCommandBufferCount() > 0;
}

void DestroyCommandBuffers(RenderEventCommandBuffers*& slot, MemLabel label)
{
    if (slot != nullptr)
        KAVRI_DELETE(slot, label);
    slot = nullptr;
}

namespace
{
// The light records' command buffer lists live here, with the camera's, through the same helpers.
RenderEventCommandBuffers* CreateLightLists(MemLabel label)
{
    // The smaller range makes AddCommandBuffer ignore an event at or above kLightEventCount.
    return KAVRI_NEW(RenderEventCommandBuffers, label)(label, kLightEventCount);
}

// The source is not const because it is left with the clones while the new lists get the
// originals.
RenderEventCommandBuffers* CopyLightLists(RenderEventCommandBuffers& source, MemLabel label)
{
    RenderEventCommandBuffers* lists = CreateLightLists(label);
    lists->TakeOverFrom(source);
    return lists;
}

RenderEventCommandBuffers* ShareLightLists(const RenderEventCommandBuffers& source, MemLabel label)
{
    RenderEventCommandBuffers* lists = CreateLightLists(label);
    lists->ShareFrom(source);
    return lists;
}

void DestroyLightLists(RenderEventCommandBuffers* lists, MemLabel label)
{
    // Resets only the local parameter, so the caller has to drop its own pointer.
    DestroyCommandBuffers(lists, label);
}

void AddToLightLists(RenderEventCommandBuffers& lists, int32_t event, RenderingCommandBuffer* buffer, uint32_t flags)
{
    lists.AddCommandBuffer(event, buffer, flags);
}

const SharedLightCommandBufferStorage kLightListStorage = {CreateLightLists, CopyLightLists, DestroyLightLists, AddToLightLists, ShareLightLists};
// The comma expression runs the installation during static initialisation; true merely gives the
// constant a value.
const bool s_LightListStorageInstalled = (SetSharedLightCommandBufferStorage(&kLightListStorage), true);
}
