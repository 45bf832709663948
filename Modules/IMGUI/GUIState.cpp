/*
 * Keeps one GUIState per display, made on first use, and decides through a stack of display
 * indices which of them GUI code works on. Around an event, the lasting parts (focus, named
 * controls, windows) move in from a GUIKeyboardState and back out again, so at any time just one
 * side holds each pointer. In between, BeginOnGUI and EndOnGUI bracket the work with one
 * container, from which control ids are then drawn. The display states share one global control
 * record, and calls to managed code and windows go through hook tables whose unset entries are
 * skipped.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIControlFocus.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/NamedControlMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ObjectGUIState.h"

namespace
{
GUIGlobalControlState* s_GlobalControl = nullptr;
GUIState* s_States[kGUIDisplayCount] = {};
int32_t s_DisplayStack[kGUIDisplayStackSize];
// Index of the top entry, not a count: -1 means empty, and the depth is this plus one.
int32_t s_DisplayTop = -1;
GUIManagedHooks s_ManagedHooks;
GUIWindowHooks s_WindowHooks;

int32_t CurrentWindowID(GUIState& state)
{
    return s_WindowHooks.currentWindowID != nullptr ? s_WindowHooks.currentWindowID(state) : -1;
}
} // namespace

GUIGlobalControlState& GetGUIGlobalControlState()
{
    if (s_GlobalControl == nullptr)
        s_GlobalControl = KAVRI_NEW(GUIGlobalControlState, kMemDefault)();
    return *s_GlobalControl;
}

GUIManagedHooks& GetGUIManagedHooks()
{
    return s_ManagedHooks;
}

GUIWindowHooks& GetGUIWindowHooks()
{
    return s_WindowHooks;
}

// Frees just what is still held here; parts taken by LoadKeyboardState have left null behind.
GUIKeyboardState::~GUIKeyboardState()
{
    if (namedControls != nullptr)
        KAVRI_DELETE(namedControls, kMemDefault);
    DestroyGUIWindowState(windows);
}

// The state starts out owning a heap event of its own, which SetNativeEvent may later replace with
// a caller's record.
GUIState::GUIState(int32_t display)
    : globalControl(&GetGUIGlobalControlState())
    , event(KAVRI_NEW(InputEvent, kMemDefault)(display))
    , eventCopy(display)
    , displayIndex(display)
{
}

GUIState::~GUIState()
{
    FreeTexts();
    if (namedControls != nullptr)
        KAVRI_DELETE(namedControls, kMemDefault);
    DestroyGUIWindowState(windows);
    if (ownsEvent)
        KAVRI_DELETE(event, kMemDefault);
}

void GUIState::FreeTexts()
{
    if (nextControlName != nullptr)
        KAVRI_DELETE(nextControlName, kMemString);
    if (mouseTooltip != nullptr)
        KAVRI_DELETE(mouseTooltip, kMemUTF16String);
    if (keyboardTooltip != nullptr)
        KAVRI_DELETE(keyboardTooltip, kMemUTF16String);
    nextControlName = nullptr;
    mouseTooltip = keyboardTooltip = nullptr;
}

// Moves ownership rather than copying: the pointers in the source are nulled at the end, so its
// destructor cannot free what this state now uses.
void GUIState::LoadKeyboardState(GUIKeyboardState& from)
{
    keyboardControl = from.keyboardControl;
    showKeyboardControl = from.showKeyboardControl;
    // Leftovers from an earlier event are freed first, unless both sides already hold the same
    // object, which would otherwise be deleted and then kept.
    if (namedControls != nullptr && namedControls != from.namedControls)
        KAVRI_DELETE(namedControls, kMemDefault);
    namedControls = from.namedControls;
    if (windows != nullptr && windows != from.windows)
        DestroyGUIWindowState(windows);
    windows = from.windows;
    from.namedControls = nullptr;
    from.windows = nullptr;
}

// The reverse of LoadKeyboardState. Afterwards this state has no names or windows until the next
// load, while its focus values remain as they were.
void GUIState::SaveKeyboardState(GUIKeyboardState& to)
{
    to.keyboardControl = keyboardControl;
    to.showKeyboardControl = showKeyboardControl;
    if (to.namedControls != nullptr && to.namedControls != namedControls)
        KAVRI_DELETE(to.namedControls, kMemDefault);
    to.namedControls = namedControls;
    // Managed objects are held only while a dispatch works with the windows.
    if (windows != nullptr)
        ReleaseWindowHandles(*windows);
    if (to.windows != nullptr && to.windows != windows)
        DestroyGUIWindowState(to.windows);
    to.windows = windows;
    namedControls = nullptr;
    windows = nullptr;
}

void GUIState::SetEvent(const InputEvent& source)
{
    // The hook runs before the event's contents are overwritten, and it gets the display of the
    // incoming event, not that of this state.
    if (s_ManagedHooks.makeMasterEventCurrent != nullptr)
        s_ManagedHooks.makeMasterEventCurrent(source.displayIndex);
    // The contents are copied into the current record, so pointers to it stay valid; after
    // SetNativeEvent this writes into the caller's record.
    if (&source != event)
        *event = source;
}

void GUIState::SetNativeEvent(InputEvent* source)
{
    // Passing the record already in use changes nothing, ownership included; going on would free
    // it and then keep the dangling pointer.
    if (source == nullptr || source == event)
        return;
    if (ownsEvent)
        KAVRI_DELETE(event, kMemDefault);
    ownsEvent = false;
    event = source;
}

void GUIState::ResetPerObjectValues()
{
    color = backgroundColor = contentColor = ColorRGBAf(1, 1, 1, 1);
    enabled = 1;
    changed = 0;
    depth = 0;
    showKeyboardControl = 1;
    FreeTexts();
}

// Each call needs a matching EndOnGUI, which drops the container and the nesting count. Unlike
// ResetPerObjectValues, this sets depth to 1 and leaves showKeyboardControl and the texts alone.
void GUIState::BeginOnGUI(ObjectGUIState& container)
{
    color = backgroundColor = contentColor = ColorRGBAf(1, 1, 1, 1);
    objectGUIState = &container;
    enabled = 1;
    changed = 0;
    depth = 1;
    container.Rewind();
    ++onGUIDepth;
}

void GUIState::EndOnGUI()
{
    FreeTexts();
    objectGUIState = nullptr;
    --onGUIDepth;
}

int32_t GUIState::GetControlIDForRect(int32_t hint, int32_t focusType, const Rectf& rect)
{
    return GetControlID(hint, focusType, rect, true);
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf& rect, bool useRect)
{
    // Outside a container there is nothing to remember ids in, so each call uses up a fresh one:
    // from a new record 1, then 2, and so on. A pending control name stays pending.
    if (objectGUIState == nullptr)
        return globalControl->nextPermanentControlID++;
    int32_t id = useRect ? GetContainerControlIDWithRect(*objectGUIState, *this, hint, focusType, rect)
                         : GetContainerControlID(*objectGUIState, *this, hint, focusType);
    // A pending name belongs to the first control that asks for an id after SetNextControlName; it
    // is freed here so that the next control does not get it too.
    if (nextControlName != nullptr)
    {
        SetNamedControl(*nextControlName, id, CurrentWindowID(*this));
        KAVRI_DELETE(nextControlName, kMemString);
        nextControlName = nullptr;
    }
    return id;
}

void GUIState::SetHotControl(int32_t id)
{
    // Any nonzero id takes the mouse capture and 0 gives it up. The hook runs before hotControl
    // changes, so it still sees the previous id.
    void (*capture)() = id != 0 ? s_ManagedHooks.takeCapture : s_ManagedHooks.removeCapture;
    if (capture != nullptr)
        capture();
    globalControl->hotControl = id;
}

void GUIState::SetMouseTooltip(const UTF16String& text)
{
    if (mouseTooltip != nullptr)
        KAVRI_DELETE(mouseTooltip, kMemUTF16String);
    mouseTooltip = KAVRI_NEW(UTF16String, kMemUTF16String)(text, kMemUTF16String);
}

void GUIState::SetKeyboardTooltip(const UTF16String& text)
{
    if (keyboardTooltip != nullptr)
        KAVRI_DELETE(keyboardTooltip, kMemUTF16String);
    keyboardTooltip = KAVRI_NEW(UTF16String, kMemUTF16String)(text, kMemUTF16String);
}

void GUIState::SetNextControlName(const EngineString& name)
{
    if (nextControlName != nullptr)
        KAVRI_DELETE(nextControlName, kMemString);
    nextControlName = KAVRI_NEW(EngineString, kMemString)(name);
}

// The map is made with the first name, so a null map simply means that no control has been named.
void GUIState::SetNamedControl(const EngineString& name, int32_t id, int32_t windowID)
{
    if (namedControls == nullptr)
        namedControls = KAVRI_NEW(NamedControlMap, kMemDefault)();
    namedControls->Set(name, id, windowID);
}

int32_t GUIState::GetNamedControlID(const EngineString& name) const
{
    if (namedControls == nullptr)
        return 0;
    const NamedControl* found = namedControls->Find(name);
    return found != nullptr ? found->controlID : 0;
}

// An unknown name clears the focus: keyboardControl becomes 0 and the window hook is asked to
// focus -1.
void GUIState::FocusControl(const EngineString& name)
{
    const NamedControl* found = namedControls != nullptr ? namedControls->Find(name) : nullptr;
    keyboardControl = found != nullptr ? found->controlID : 0;
    if (s_WindowHooks.focusWindow != nullptr)
        s_WindowHooks.focusWindow(*this, found != nullptr ? found->windowID : -1);
}

EngineString GUIState::GetNameOfFocusedControl() const
{
    if (namedControls == nullptr)
        return EngineString("");
    return namedControls->GetNameOfID(keyboardControl);
}

// A false result means nothing was pushed, so the caller must not pop for it, or it would remove
// an outer event's entry. With 128 slots, a push is refused once the top index is 127.
bool PushGUIDisplay(int32_t display)
{
    // The stack used to write past its last slot; nesting this deep is a caller's fault.
    if (s_DisplayTop + 1 >= kGUIDisplayStackSize)
    {
        ErrorString("GUI display stack overflow: too many nested GUI events");
        return false;
    }
    // An out-of-range display is stored as 0, so entries on the stack can index s_States directly.
    if (display < 0 || display >= kGUIDisplayCount)
        display = 0;
    s_DisplayStack[++s_DisplayTop] = display;
    return true;
}

int32_t PopGUIDisplay()
{
    // Popping empty used to read the slot before the stack.
    if (s_DisplayTop < 0)
    {
        ErrorString("GUI display stack popped while empty");
        return 0;
    }
    return s_DisplayStack[s_DisplayTop--];
}

// With nothing pushed, display 0 is current, so GetGUIState works outside event dispatch too.
int32_t GetCurrentGUIDisplay()
{
    return s_DisplayTop < 0 ? 0 : s_DisplayStack[s_DisplayTop];
}

int32_t GetGUIDisplayStackDepth()
{
    return s_DisplayTop + 1;
}

GUIState& GetGUIStateForDisplay(int32_t display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        display = 0;
    if (s_States[display] == nullptr)
        s_States[display] = KAVRI_NEW(GUIState, kMemDefault)(display);
    return *s_States[display];
}

GUIState& GetGUIState()
{
    return GetGUIStateForDisplay(GetCurrentGUIDisplay());
}

void ReleaseGUIStates()
{
    // Iterating by reference lets the null reach the array itself, so a later
    // GetGUIStateForDisplay builds a new state instead of returning a freed one.
    for (GUIState*& state : s_States)
    {
        if (state != nullptr)
            KAVRI_DELETE(state, kMemDefault);
        state = nullptr;
    }
    s_DisplayTop = -1;
}

// True for the six types listed; others, such as kMouseUp and kRepaint, give false.
bool IsStateChangingEventType(const InputEvent& event)
{
    int32_t t = event.type;
    return t == kMouseDown || t == kMouseDrag || t == kKeyDown || t == kScrollWheel || t == kExecuteCommand || t == kMouseEnterWindow;
}
