/*
 * Matches each control request against the entries of earlier passes, so a repeated call sequence
 * gets its old ids back. Rewind puts the cursor at the start, GetNextID moves it forward, and the
 * lookups by id scan the same list without touching it.
 */
#include "Runtime/Objects/ObjectGUIState.h"

// Keeps the entries and the first and last keyboard ids, which outlive a pass.
void ObjectGUIState::Rewind()
{
    nextIndex = 0;
    firstFocusableID = lastFocusableID = idBeforeKeyboardControl = idAfterKeyboardControl = -1;
    hasKeyboardControl = false;
    focusPass = 1;
}

int32_t ObjectGUIState::GetNextID(int32_t hint, bool keyboardFocusable, int32_t& nextPermanentControlID)
{
    size_t count = ids.size();
    if (nextIndex < count)
    {
        size_t found = count;
        if (ids[nextIndex].hint == hint)
            found = nextIndex;
        else
        {
            // A pass that skips a call still matches the calls after it.
            for (size_t i = nextIndex + 1; i < count; ++i)
            {
                // With hints 5, 7, 9 and the cursor at 0, a request for 7 matches index 1 and
                // leaves the cursor at 2, so 5 is passed over until the next Rewind.
                if (ids[i].hint == hint)
                {
                    found = i;
                    break;
                }
            }
        }
        if (found < count)
        {
            nextIndex = static_cast<uint32_t>(found + 1);
            if (ids[found].id != 0)
                return ids[found].id;
        }
    }

    int32_t id = nextPermanentControlID++;
    // The x of -1 marks the rect as unrecorded, and FindRect skips such entries.
    ids.push_back(IDList{hint, id, keyboardFocusable, Rectf(-1, -1, -1, -1)});
    nextIndex = static_cast<uint32_t>(ids.size());
    if (keyboardFocusable)
    {
        if (firstKeyboardID == -1)
            firstKeyboardID = id;
        lastKeyboardID = id;
    }
    return id;
}

bool ObjectGUIState::FindRect(int32_t id, Rectf& rect) const
{
    for (const IDList& entry : ids)
    {
        if (entry.id == id && entry.rect.x != -1.0f)
        {
            rect = entry.rect;
            return true;
        }
    }
    return false;
}

bool ObjectGUIState::IsFocusable(int32_t id) const
{
    for (const IDList& entry : ids)
    {
        if (entry.id == id)
            return entry.keyboardFocusable;
    }
    return false;
}
