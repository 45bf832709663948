/*
 * Takes GUI events one at a time to the OnGUI of registered behaviours, and redraws a display from
 * the last event stored for it. Registrations sit in a circular list whose nodes belong to the
 * behaviours; a describer turns a node into a callable entry. ProcessInputEvents and
 * RepaintDisplay both end in DispatchGUIEvent, which calls behaviours without layout during the
 * list walk, runs a layout pass over the others to learn their depths, then sends the real event
 * in depth order. Keyboard focus is loaded into the display's GUIState at the start and saved at
 * the end, so it lasts between events.
 */
#include "Modules/IMGUI/GUIManager.h"

#include "Modules/IMGUI/GUIControlFocus.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>

namespace
{
GUIManager* s_Manager = nullptr;

// The pointer must be the MonoBehaviour pointer that DescribeScriptBehaviour stored, because a
// cast from void adjusts no address.
bool MonoBehaviourDoGUI(void* behaviour, int32_t layoutType, int32_t skinMode, int32_t display)
{
    return static_cast<MonoBehaviour*>(behaviour)->RunOnGUI(layoutType, skinMode, display);
}

ObjectGUIState* MonoBehaviourGUIState(void* behaviour)
{
    return static_cast<MonoBehaviour*>(behaviour)->GetGUIState();
}

// Only script behaviours register through the module interface.
bool DescribeScriptBehaviour(BehaviourListNode& node, GUIBehaviourEntry& entry, int32_t& displayMask, bool& useGUILayout)
{
    if (node.owner == nullptr)
        return false;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(node.owner);
    entry.behaviour = behaviour;
    entry.instanceID = behaviour->GetInstanceID();
    entry.doGUI = MonoBehaviourDoGUI;
    entry.getObjectGUIState = MonoBehaviourGUIState;
    // Bit n stands for display n: DispatchGUIEvent tests the mask with 1 << d, so a mask of 2
    // means display 1 alone.
    displayMask = behaviour->GetGUIMethodFlags();
    useGUILayout = behaviour->GetUseGUILayout();
    return true;
}

bool DefaultCursorLocked()
{
    // Without a screen manager the cursor counts as free, as it does for lock states other than 1.
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->GetCursorLockState() == 1;
}

// An id of 0 names no object to look up and counts as live; other ids are live while the lookup
// still finds them.
bool IsLive(int32_t instanceID)
{
    return instanceID == 0 || FindObjectByInstanceID(instanceID) != nullptr;
}

void LinkAfter(BehaviourListNode& node, BehaviourListNode& position)
{
    node.previous = &position;
    node.next = position.next;
    position.next->previous = &node;
    position.next = &node;
}
} // namespace

GUIManager* GetGUIManager()
{
    return s_Manager;
}

// Stores the pointer without taking ownership: the previous manager is not deleted here.
void SetGUIManager(GUIManager* manager)
{
    s_Manager = manager;
}

GUIManager::GUIManager()
    : m_Pending(kMemDynamicArray)
    , m_Layout(kMemDynamicArray)
    , m_Describer(DescribeScriptBehaviour)
    , m_CursorLocked(DefaultCursorLocked)
{
    // An empty list is a head linked to itself. HasBehaviours tests for that, and it spares
    // LinkAfter null checks.
    m_Behaviours.previous = m_Behaviours.next = &m_Behaviours;
}

GUIManager::~GUIManager()
{
    // The nodes belong to their behaviours; only the head goes.
    BehaviourListNode* node = m_Behaviours.next;
    while (node != &m_Behaviours)
    {
        // Read before the links are cleared, or the walk could not go on. Clearing them keeps
        // surviving nodes from pointing at the dead head.
        BehaviourListNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_Behaviours.previous = m_Behaviours.next = nullptr;
}

void GUIManager::AddGUIBehaviour(BehaviourListNode& node)
{
    // Adding a node that is already listed moves it to the front; linking it twice would break the
    // list.
    node.Unlink();
    LinkAfter(node, m_Behaviours);
}

float GUIManager::GetLastInputTime(int32_t display) const
{
    return m_LastInputTime[ClampDisplay(display)];
}

// False means either that the event was not used or that nothing was called.
bool GUIManager::CallEntry(const GUIBehaviourEntry& entry, int32_t layoutType, int32_t display)
{
    // A behaviour destroyed during this event keeps its place but is not called.
    if (entry.behaviour == nullptr || entry.doGUI == nullptr || !IsLive(entry.instanceID))
        return false;
    return entry.doGUI(entry.behaviour, layoutType, 0, display);
}

void GUIManager::BeginWindows(GUIState& state, int32_t layoutType, bool enabled)
{
    if (m_WindowHooks.beginWindows != nullptr)
        m_WindowHooks.beginWindows(state, layoutType, enabled);
}

void GUIManager::EndWindows(GUIState& state, bool enabled)
{
    if (m_WindowHooks.endWindows != nullptr)
        m_WindowHooks.endWindows(state, enabled);
}

void GUIManager::DispatchGUIEvent(InputEvent& event, bool isInputEvent)
{
    int32_t d = ClampDisplay(event.displayIndex);
    GUIState& state = GetGUIStateForDisplay(d);
    state.SetEvent(event);
    InputEvent& ev = *state.event;
    // A successful push is matched by a pop on both ways out below; a failed one leaves nothing to
    // pop.
    if (!PushGUIDisplay(d))
        return;
    state.LoadKeyboardState(m_Keyboard[d]);
    state.pixelsPerPoint = 1.0f;

    if (!HasBehaviours())
    {
        state.SaveKeyboardState(m_Keyboard[d]);
        m_MouseUsedLastEvent = false;
        PopGUIDisplay();
        return;
    }

    if (m_CursorLocked != nullptr && m_CursorLocked())
        ev.mousePosition = Vector2f(-10000.0f, -10000.0f);

    // Decided now because an OnGUI may change the type to kUsed. Shift sets the direction,
    // whichever of the two characters came.
    int tabDirection = 0;
    if (ev.type == kKeyDown && (ev.character == 9 || ev.character == 25))
        tabDirection = (ev.modifiers & kModifierShift) != 0 ? -1 : 1;
    int32_t savedType = ev.type;

    // Gather, oldest registration first. A cursor node keeps the walk valid when a behaviour's
    // OnGUI adds or removes registrations.
    m_Layout.clear();
    bool nonLayoutUsed = false;
    BehaviourListNode cursor;
    for (BehaviourListNode* node = m_Behaviours.previous; node != &m_Behaviours;)
    {
        // The cursor sits on the newer side of the node, so cursor.previous is the next one to
        // visit even if the node or that neighbour is unlinked. A registration added meanwhile
        // lands right behind the head and is still reached in this walk.
        LinkAfter(cursor, *node->previous);
        GUIBehaviourEntry entry;
        int32_t mask = 0;
        bool useLayout = false;
        if (m_Describer(*node, entry, mask, useLayout) && (mask & (1 << d)) != 0)
        {
            // Behaviours with layout wait for the passes below. Those without get the real event
            // now, with layoutType 0, until one uses it; the walk still goes on to collect the
            // rest.
            if (useLayout)
                m_Layout.push_back(entry);
            else if (!nonLayoutUsed)
                nonLayoutUsed = CallEntry(entry, 0, d);
        }
        node = cursor.previous;
        cursor.Unlink();
    }

    // Asked once, after the OnGUI calls of the walk, so the passes below agree on whether windows
    // are enabled.
    bool hasModal = m_WindowHooks.hasModalWindow != nullptr && m_WindowHooks.hasModalWindow(state);
    m_Pending.clear();

    if (!m_Layout.empty())
    {
        ev.type = kLayout;
        BeginWindows(state, 1, !hasModal);
        for (const GUIBehaviourEntry& entry : m_Layout)
        {
            CallEntry(entry, 1, d);
            // OnGUI leaves its depth in the display's state, so it must be read before the next
            // behaviour runs.
            m_Pending.push_back(PendingGUIObject{GetGUIStateForDisplay(d).depth, entry});
        }
        state.clip.BeginOnGUI(ev);
        EndWindows(state, !hasModal);
        state.clip.EndOnGUI(ev);
        // Equal depths keep registration order, oldest first; both the event order and the Tab
        // order rest on this.
        std::stable_sort(m_Pending.begin(), m_Pending.end(),
            [](const PendingGUIObject& a, const PendingGUIObject& b) { return a.depth < b.depth; });
        // An event a behaviour without layout used stays used: restoring the type it came with
        // would leave it in the queue for the next frame.
        ev.type = nonLayoutUsed ? static_cast<int32_t>(kUsed) : savedType;
    }

    bool pendingUsed = false;
    size_t count = m_Pending.size();
    if (isInputEvent)
    {
        // Starts from the previous event's flag, so a used press followed by an unused release
        // still ends as used. The repaint branch resets it.
        state.mouseUsed = m_MouseUsedLastEvent;
        if (count > 0 && !nonLayoutUsed)
        {
            bool windowsBegun = false;
            for (size_t k = 0; k < count; ++k)
            {
                const PendingGUIObject& node = m_Pending[k];
                bool endWindowsAfter = false;
                // Windows take the event after the behaviours drawn above them (depth 0 or less).
                if (!windowsBegun && (hasModal || k + 1 == count || node.depth >= 1))
                {
                    // With depths 0 and 5 the windows begin before the 5. With depths 0 and 0 they
                    // begin before the second, because it is the last entry; under a modal window
                    // they begin before the first.
                    BeginWindows(state, 1, !hasModal);
                    windowsBegun = true;
                    endWindowsAfter = true;
                }
                bool used = CallEntry(node.entry, 1, d);
                // Comes before the check for use, so a window pass that was begun is ended even
                // when the loop stops here.
                if (endWindowsAfter)
                    EndWindows(state, !hasModal);
                if (used)
                {
                    pendingUsed = true;
                    break;
                }
            }
        }
        bool used = nonLayoutUsed || pendingUsed;
        // A press that no behaviour used takes keyboard focus away; the save below makes that
        // last.
        if (savedType == kMouseDown && !used)
            state.keyboardControl = 0;
        if (savedType == kMouseDown || savedType == kMouseUp)
            state.mouseUsed = state.mouseUsed || used;
    }
    else
    {
        state.mouseUsed = 0;
        m_MouseUsedLastEvent = false;
        BeginWindows(state, 1, !hasModal);
        bool windowsDrawn = false;
        // Highest depth first; the windows go between depths 1+ and 0-.
        for (size_t k = 0; k < count; ++k)
        {
            // Reads the ascending array from its back, so the lowest depth is drawn last and ends
            // on top. With depths 0 and 5, the 5 is drawn, the next depth is 0, so the windows
            // follow, then the 0.
            const PendingGUIObject& node = m_Pending[count - 1 - k];
            CallEntry(node.entry, 1, d);
            if (!windowsDrawn && (k + 1 == count || m_Pending[count - 2 - k].depth <= 0))
            {
                state.clip.BeginOnGUI(ev);
                EndWindows(state, !hasModal);
                state.clip.EndOnGUI(ev);
                windowsDrawn = true;
            }
        }
        if (hasModal && m_WindowHooks.repaintModalWindow != nullptr)
        {
            state.clip.BeginOnGUI(ev);
            m_WindowHooks.repaintModalWindow(state);
            state.clip.EndOnGUI(ev);
        }
    }

    if (!nonLayoutUsed && !(isInputEvent && pendingUsed) && tabDirection != 0 && count > 0)
    {
        dynamic_array<ObjectGUIState*> list(kMemDynamicArray);
        GUIWindowHooks& windowHooks = GetGUIWindowHooks();
        // A focused window keeps Tab among its own controls. Otherwise the behaviours in m_Pending
        // take part in depth order; those without layout are not in that list.
        ObjectGUIState* focusedWindow = windowHooks.focusedWindowGUIState != nullptr ? windowHooks.focusedWindowGUIState(state) : nullptr;
        if (focusedWindow != nullptr)
            list.push_back(focusedWindow);
        else
        {
            // Liveness is checked again because an OnGUI in the passes above may have destroyed a
            // behaviour, leaving its pointer stale.
            for (const PendingGUIObject& node : m_Pending)
                if (node.entry.getObjectGUIState != nullptr && IsLive(node.entry.instanceID))
                    list.push_back(node.entry.getObjectGUIState(node.entry.behaviour));
        }
        CycleKeyboardControl(state, list, tabDirection == 1);
    }

    state.SaveKeyboardState(m_Keyboard[d]);
    m_MouseUsedLastEvent = state.mouseUsed != 0;
    if (m_MouseUsedLastEvent)
    {
        GUIManagedHooks& hooks = GetGUIManagedHooks();
        if (hooks.setMouseMoved != nullptr)
            hooks.setMouseMoved();
    }
    // Tells the caller the outcome: ProcessInputEvents looks for kUsed here.
    event.type = ev.type;
    PopGUIDisplay();
}

void GUIManager::ProcessInputEvents()
{
    GUIEventManager* queue = GetGUIEventManager();
    if (queue == nullptr)
        return;
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
    {
        // Kept before used events leave the queue, because RepaintDisplay builds its event from
        // it. A display with no event found keeps its earlier one.
        if (const InputEvent* last = queue->FindLastEventForDisplay(d))
            m_LastEvent[d] = *last;
    }
    dynamic_array<size_t> used(kMemDynamicArray);
    for (size_t i = 0; i < queue->GetEventCount(); ++i)
    {
        InputEvent copy = queue->GetEvent(i);
        if (copy.type == kMouseMove)
            continue;
        if (copy.type == kMouseDown || copy.type == kMouseUp || copy.type == kKeyDown)
        {
            // Stamped before the dispatch, whether or not a behaviour goes on to use the event.
            if (TimeManager* time = GetTimeManagerIfPresent())
                m_LastInputTime[ClampDisplay(copy.displayIndex)] = static_cast<float>(time->GetRealtime());
        }
        DispatchGUIEvent(copy, true);
        if (copy.type == kUsed)
            used.push_back(i);
    }
    // A dispatch may have changed the queue's length: only indices still inside it go.
    for (size_t k = used.size(); k-- > 0;)
    {
        // Goes from the highest index down, since a removal shifts the later events. With 0 and 2
        // used, removing 0 first would move the other event to index 1.
        if (used[k] < queue->GetEventCount())
            queue->RemoveEvent(used[k]);
    }
}

void GUIManager::RepaintDisplay(int32_t display)
{
    if (InputManager* input = GetInputManagerOrNull())
        input->textFieldInput = false;
    InputEvent repaint = m_LastEvent[ClampDisplay(display)];
    repaint.type = kRepaint;
    // Set again because a display that has had no event yet still holds a default-constructed one.
    repaint.displayIndex = ClampDisplay(display);
    DispatchGUIEvent(repaint, false);
}
