/*
 * Saves a display's GUI state aside and puts it back, or moves it between two states. All three
 * entry points copy the plain values and then move the owned pointers, leaving null in the source
 * so that each object keeps a single owner. They differ in how the event travels: a saved state
 * has no live event and carries the slot's event in eventCopy.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/NamedControlMap.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// A plain field added to GUIState must be added here to survive a save and restore. The event,
// onGUIDepth and displayIndex are left out, so the destination keeps its own.
void CopyPlainValues(const GUIState& from, GUIState& to)
{
    to.keyboardControl = from.keyboardControl;
    to.color = from.color;
    to.backgroundColor = from.backgroundColor;
    to.contentColor = from.contentColor;
    to.enabled = from.enabled;
    to.changed = from.changed;
    to.depth = from.depth;
    to.showKeyboardControl = from.showKeyboardControl;
    to.pixelsPerPoint = from.pixelsPerPoint;
    to.objectGUIState = from.objectGUIState;
    to.clip = from.clip;
    to.mouseUsed = from.mouseUsed;
    to.globalControl = from.globalControl;
}

template<class T>
void MoveOwned(T*& from, T*& to, MemLabel label)
{
    // Frees the destination's old object, but not when both already point to the same one, which
    // is about to be kept.
    if (to != nullptr && to != from)
        KAVRI_DELETE(to, label);
    to = from;
    from = nullptr;
}

// What the destination held in these places is replaced (and freed).
void MoveOwnedParts(GUIState& from, GUIState& to)
{
    MoveOwned(from.namedControls, to.namedControls, kMemDefault);
    // Windows need their own destroy function, so MoveOwned, which deletes directly, cannot serve
    // them.
    if (to.windows != nullptr && to.windows != from.windows)
        DestroyGUIWindowState(to.windows);
    to.windows = from.windows;
    from.windows = nullptr;
    MoveOwned(from.nextControlName, to.nextControlName, kMemString);
    MoveOwned(from.mouseTooltip, to.mouseTooltip, kMemUTF16String);
    MoveOwned(from.keyboardTooltip, to.keyboardTooltip, kMemUTF16String);
}
} // namespace

GUIState* SaveGUIState(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        display = 0;
    GUIState& slot = GetGUIStateForDisplay(display);
    // Allocated under kMemEditorGui, the label RestoreGUIState must use to delete it.
    GUIState* saved = KAVRI_NEW(GUIState, kMemEditorGui)(display);
    // The saved state has no event of its own: it keeps a copy of the slot's.
    if (saved->ownsEvent)
        KAVRI_DELETE(saved->event, kMemDefault);
    saved->event = nullptr;
    saved->ownsEvent = false;
    saved->onGUIDepth = 0;
    CopyPlainValues(slot, *saved);
    MoveOwnedParts(slot, *saved);
    saved->eventCopy = *slot.event;
    return saved;
}

void RestoreGUIState(GUIState* saved)
{
    if (saved == nullptr)
        return;
    GUIState& slot = GetGUIStateForDisplay(saved->displayIndex);
    CopyPlainValues(*saved, slot);
    // Whatever nested work left in the slot, such as a new name map, is freed here as the saved
    // parts replace it.
    MoveOwnedParts(*saved, slot);
    *slot.event = saved->eventCopy;
    // By now the owned pointers are null and ownsEvent is false, so the destructor leaves the
    // restored parts alone.
    KAVRI_DELETE(saved, kMemEditorGui);
}

void MoveGUIState(GUIState& source, GUIState& destination, bool copyEvent)
{
    // Moving a state onto itself would null each owned pointer right after assigning it and so
    // lose the parts.
    if (&source == &destination)
        return;
    CopyPlainValues(source, destination);
    MoveOwnedParts(source, destination);
    if (copyEvent)
    {
        if (source.event != nullptr)
        {
            destination.eventCopy = *source.event;
            if (destination.event != nullptr)
                *destination.event = *source.event;
        }
    }
    else if (destination.event != nullptr)
        *destination.event = source.eventCopy;
}
