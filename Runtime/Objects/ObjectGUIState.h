// One GUI container's memory of the control ids it handed out (a script's OnGUI, a GUI window):
// the same call sequence in the next event of a frame gets the same ids, and a key-down pass
// records the focusable controls around the one with keyboard focus. The record lives with its
// owner in the core; the immediate-mode GUI module runs the id requests on it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

struct IDList
{
    int32_t hint;
    int32_t id;
    bool keyboardFocusable;
    Rectf rect; // x == -1 until a rect is recorded
};

// Focus types 0 (passive) and 2 (native) never take keyboard focus.
inline bool IsKeyboardFocusType(int32_t focusType)
{
    return focusType != 0 && focusType != 2;
}

class ObjectGUIState
{
public:
    ObjectGUIState() : ids(kMemDynamicArray) {}

    // Starts a new pass over the same entries.
    void Rewind();
    // The id for the next request with this hint at this position of the call sequence, else a
    // new one taken from nextPermanentControlID.
    int32_t GetNextID(int32_t hint, bool keyboardFocusable, int32_t& nextPermanentControlID);
    // GetNextID's common case, inline for the GUI's per-control path: the next entry has this
    // hint and an id already; false leaves everything as it was.
    bool TryNextKnownID(int32_t hint, int32_t& id)
    {
        if (nextIndex >= ids.size() || ids[nextIndex].hint != hint || ids[nextIndex].id == 0)
            return false;
        id = ids[nextIndex++].id;
        return true;
    }
    bool FindRect(int32_t id, Rectf& rect) const;
    bool IsFocusable(int32_t id) const;

    uint32_t GetNextIndex() const { return nextIndex; }
    // Values beyond the entries are ignored.
    void SetNextIndex(uint32_t index)
    {
        if (index <= ids.size())
            nextIndex = index;
    }

    int32_t focusPass = 1;
    int32_t firstFocusableID = -1;
    int32_t lastFocusableID = -1;
    int32_t idBeforeKeyboardControl = -1;
    int32_t idAfterKeyboardControl = -1;
    int32_t firstKeyboardID = -1;
    int32_t lastKeyboardID = -1;
    bool hasKeyboardControl = false;
    dynamic_array<IDList> ids;
    uint32_t nextIndex = 0;
};
