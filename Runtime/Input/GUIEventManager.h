// The GUI event queue: the input events of one frame, queued by the platform event processing
// and taken by the immediate-mode GUI and its scripting calls; emptied once per frame.
#pragma once

#include "Runtime/Input/InputEvent.h"

#include <cstddef>
#include <cstdint>

class GUIEventManager
{
public:
    GUIEventManager();
    ~GUIEventManager();
    GUIEventManager(const GUIEventManager&) = delete;
    GUIEventManager& operator=(const GUIEventManager&) = delete;

    // Appends a copy, unless the event is of type kIgnore or kMouseEnterWindow.
    void QueueEvent(const InputEvent& event);
    // False when empty (out untouched); else the oldest event moves to out.
    bool PopEvent(InputEvent& out);
    size_t GetEventCount() const;
    // 0 is the oldest; the index must be below the count.
    const InputEvent& GetEvent(size_t index) const;
    InputEvent& GetEvent(size_t index);
    // The most recently queued event of the display; null for none.
    const InputEvent* FindLastEventForDisplay(int32_t displayIndex) const;
    // The others keep their order; the index must be below the count.
    void RemoveEvent(size_t index);
    void Clear();

private:
    struct Queue;
    Queue* m_Queue;
};

// The one queue, made by the runtime initialisation; null outside it.
GUIEventManager* GetGUIEventManager();
// For tests without the runtime initialisation.
void CreateGUIEventManager();
void DestroyGUIEventManager();
