// The GUI event queue over a double-ended queue, so that appending at the back and taking from
// the front never move the other events.
#include "Runtime/Input/GUIEventManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <deque>

namespace
{
// A standard allocator that places the deque's memory under the input label. It holds no state, so
// any two compare equal and one may free what another allocated. The converting constructor is
// needed because the deque rebinds the allocator to its own internal types.
template<typename T>
struct InputAllocator
{
    typedef T value_type;

    InputAllocator() = default;
    template<typename U>
    InputAllocator(const InputAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KAVRI_MALLOC_ALIGNED(kMemInput, sizeof(T) * count, 16)); }
    void deallocate(T* pointer, size_t) { KAVRI_FREE(kMemInput, pointer); }
    template<typename U>
    bool operator==(const InputAllocator<U>&) const { return true; }
    template<typename U>
    bool operator!=(const InputAllocator<U>&) const { return false; }
};

GUIEventManager* s_GUIEventManager = nullptr;

void CreateCallback(void*)
{
    CreateGUIEventManager();
}

void DestroyCallback(void*)
{
    DestroyGUIEventManager();
}

RegisterRuntimeInitializeAndCleanup s_GUIEventManagerRegistration(CreateCallback, DestroyCallback, 0);
}

// Defined only here, which keeps the deque and its allocator out of the header; code that creates
// or deletes a Queue therefore has to stay in this file.
struct GUIEventManager::Queue
{
    std::deque<InputEvent, InputAllocator<InputEvent>> events;
};

GUIEventManager::GUIEventManager() : m_Queue(KAVRI_NEW(Queue, kMemInput)())
{
}

GUIEventManager::~GUIEventManager()
{
    KAVRI_DELETE(m_Queue, kMemInput);
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == kIgnore || event.type == kMouseEnterWindow)
        return;
    m_Queue->events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& out)
{
    if (m_Queue->events.empty())
        return false;
    // The copy has to come first, since pop_front destroys the event that front refers to.
    out = m_Queue->events.front();
    m_Queue->events.pop_front();
    return true;
}

size_t GUIEventManager::GetEventCount() const
{
    return m_Queue->events.size();
}

const InputEvent& GUIEventManager::GetEvent(size_t index) const
{
    // The index is not checked; one at or past the count is undefined behaviour.
    return m_Queue->events[index];
}

InputEvent& GUIEventManager::GetEvent(size_t index)
{
    return m_Queue->events[index];
}

const InputEvent* GUIEventManager::FindLastEventForDisplay(int32_t displayIndex) const
{
    // Walks from the newest event back, so the first match is the latest one. The pointer refers
    // into the queue and is valid only while that event stays there.
    for (auto it = m_Queue->events.rbegin(); it != m_Queue->events.rend(); ++it)
    {
        if (it->displayIndex == displayIndex)
            return &*it;
    }
    return nullptr;
}

// Erasing shifts neighbouring events, so references and pointers from GetEvent or
// FindLastEventForDisplay must not be used afterwards.
void GUIEventManager::RemoveEvent(size_t index)
{
    // The deque moves whichever side of the position is shorter.
    m_Queue->events.erase(m_Queue->events.begin() + ptrdiff_t(index));
}

void GUIEventManager::Clear()
{
    // Every block but the first goes back.
    m_Queue->events.clear();
}

GUIEventManager* GetGUIEventManager()
{
    return s_GUIEventManager;
}

void CreateGUIEventManager()
{
    // A second call keeps the existing queue and its events.
    if (s_GUIEventManager == nullptr)
        s_GUIEventManager = KAVRI_NEW(GUIEventManager, kMemInput)();
}

void DestroyGUIEventManager()
{
    if (s_GUIEventManager != nullptr)
        KAVRI_DELETE(s_GUIEventManager, kMemInput);
    s_GUIEventManager = nullptr;
}
