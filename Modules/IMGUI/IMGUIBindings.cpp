/*
 * Connects the managed GUI classes to the native GUI code: a table pairs each managed call's name
 * with a function here, and RegisterIMGUIBindings hands the table to the scripting runtime. Most
 * functions are thin adapters that fetch the current display's GUIState, or the native record kept
 * in the managed object's first field, convert the arguments and forward them. Init calls create
 * the records of events, styles and style states, and Cleanup calls, which may come from the
 * finaliser thread, pass them on for release on the main thread. Publish after writing such a
 * field pairs with Accept before the finaliser reads it. Vectors, rects and colours cross by
 * pointer and booleans as single bytes.
 */
#include "Modules/IMGUI/IMGUIBindings.h"

#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControlFocus.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIManagedCallbacks.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStylePainter.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Bindings/FinalizedValueRelease.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/ThreadHandOff.h"
#include "Runtime/Player/ProcessServices.h"

#include <cstring>
#include <new>

namespace
{
// The native record behind a native-backed managed object (its first field).
template<class T>
T*& NativeField(MonoObject* self)
{
    // Answers a reference to the field, so callers can replace the record as well as read it. The
    // managed class has to keep its native pointer as its first field, and self is not checked for
    // null here.
    return *reinterpret_cast<T**>(reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset);
}

// Covers two failures with one exception: a null managed object, and an object whose record was
// never made or has been cleared by a Cleanup on the main thread. The return dereferences the same
// field, so the raise must not come back.
template<class T>
T& NativeOrRaise(MonoObject* self)
{
    if (self == nullptr || NativeField<T>(self) == nullptr)
        RaiseNullReferenceException("GetRef");
    return *NativeField<T>(self);
}

// The counterpart of NativeOrRaise for calls where the managed side passes the native pointer
// itself, as the drawing calls do with their GUIStyle.
template<class T>
T& PointerOrRaise(void* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<T*>(pointer);
}

// Managed booleans cross as one byte here, so answers are brought to exactly 0 or 1.
uint8_t Bool(bool value) { return value ? 1 : 0; }

// 0 stands both for a null reference and for a wrapper whose native object is gone. Styles keep
// such ids instead of pointers, so a destroyed font or texture leaves no dangling pointer in them.
int32_t InstanceIDOf(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The way back from InstanceIDOf. It may load the object, so a plain getter built on it can cost a
// load; id 0 and an object that cannot be found both answer null.
MonoObject* WrapperOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// A null managed string becomes an empty one, so callers can use c_str() and size() without a
// check and cannot tell null from empty.
EngineString Utf8(ScriptingStringPtr text)
{
    return text != nullptr ? ManagedStringToString(text) : EngineString(kMemTempAlloc);
}

InputEvent& EventOf(MonoObject* self) { return NativeOrRaise<InputEvent>(self); }
// Uses the display the event itself names, which need not be the current one that GetGUIState
// answers for.
GUIState& EventState(MonoObject* self) { return GetGUIStateForDisplay(EventOf(self).displayIndex); }

// ---- Event ----
void Event_Init(MonoObject* self, int32_t display)
{
    // Lets releases queued by finalisers happen before another record is allocated.
    RunPendingFinalizedReleases();
    // Aligned memory with placement new, so the record has to be ended the same way: an explicit
    // destructor call and KAVRI_FREE under the same label, as ReleaseManagedEventRecord does. A
    // plain delete would not match.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemEditorGui, sizeof(InputEvent), 16);
    NativeField<InputEvent>(self) = new (memory) InputEvent(display);
    // The finaliser reads the field on its own thread (ThreadHandOff.h).
    FinalizerHandOff::Publish();
}
// The record goes on the main thread: the displays' states it may still be read by live there.
void ReleaseManagedEventRecord(void* value)
{
    // Runs on the main thread, handed there by Event_Cleanup.
    InputEvent* event = static_cast<InputEvent*>(value);
    // A display whose state still reads this record gets its own again.
    for (int32_t d = 0; GetGUIManager() != nullptr && d < kGUIDisplayCount; ++d)
    {
        // The manager is tested in the loop condition, so when it is already gone no display state
        // is touched and only the record itself is freed.
        GUIState& state = GetGUIStateForDisplay(d);
        if (state.event == event)
        {
            // The copy carries the same values, so a display in the middle of an event goes on
            // reading what it read before. It comes from a different label than the managed
            // records, and ownsEvent marks it as the state's own to free.
            state.event = KAVRI_NEW(InputEvent, kMemDefault)(*event);
            state.ownsEvent = true;
        }
    }
    // Has to follow the loop, because the copies above are made from this record.
    event->~InputEvent();
    KAVRI_FREE(kMemEditorGui, event);
}
void Event_Cleanup(MonoObject* self)
{
    // Comes before the field is read, to see what the creating thread published with it.
    FinalizerHandOff::Accept();
    // A null field means that no record was ever stored, so there is nothing to release.
    if (InputEvent* event = NativeField<InputEvent>(self))
        ReleaseFinalizedValueOnMainThread(&ReleaseManagedEventRecord, event);
}
void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    // Checked before any memory is taken, so a raise for a null source leaks nothing.
    InputEvent& source = EventOf(other);
    void* memory = KAVRI_MALLOC_ALIGNED(kMemEditorGui, sizeof(InputEvent), 16);
    NativeField<InputEvent>(self) = new (memory) InputEvent(source);
    FinalizerHandOff::Publish();
}
void Event_InitPtr(MonoObject* self, InputEvent* pointer)
{
    // Takes over the pointer itself, not a copy. Event_Cleanup later destroys and frees it under
    // kMemEditorGui like the records made above, so it has to come from an allocation of that
    // kind.
    NativeField<InputEvent>(self) = pointer;
    FinalizerHandOff::Publish();
}
void Event_CopyFromPtr(MonoObject* self, InputEvent* pointer)
{
    // Assigns into the existing record, so its address stays the same and a display state that
    // points at it sees the new values. A null pointer leaves the event as it was, but a null
    // managed event still raises.
    InputEvent& event = EventOf(self);
    if (pointer != nullptr)
        event = *pointer;
}
// The stored type as it is, whereas get_type and GetTypeForControl below pass it through the state
// of the event's own display and may answer something else for the same event.
int32_t Event_get_rawType(MonoObject* self) { return EventOf(self).type; }
int32_t Event_get_type(MonoObject* self) { return GetEventTypeForGUI(EventState(self), EventOf(self)); }
// Writes the stored type directly, so the raw and the filtered getter both start from the new
// value.
void Event_set_type(MonoObject* self, int32_t value) { EventOf(self).type = value; }
int32_t Event_GetTypeForControl(MonoObject* self, int32_t id) { return GetEventTypeForControl(EventState(self), EventOf(self), id); }
void Event_SetMousePosition(MonoObject* self, const Vector2f* value) { EventOf(self).mousePosition = *value; }
void Event_GetMousePosition(MonoObject* self, Vector2f* value) { *value = EventOf(self).mousePosition; }
void Event_SetMouseDelta(MonoObject* self, const Vector2f* value) { EventOf(self).delta = *value; }
void Event_GetMouseDelta(MonoObject* self, Vector2f* value) { *value = EventOf(self).delta; }
int32_t Event_get_button(MonoObject* self) { return EventOf(self).button; }
void Event_set_button(MonoObject* self, int32_t value) { EventOf(self).button = value; }
int32_t Event_get_modifiers(MonoObject* self) { return int32_t(EventOf(self).modifiers); }
// Bits pass unchanged between the signed managed value and the unsigned field.
void Event_set_modifiers(MonoObject* self, int32_t value) { EventOf(self).modifiers = uint32_t(value); }
float Event_get_pressure(MonoObject* self) { return EventOf(self).pressure; }
void Event_set_pressure(MonoObject* self, float value) { EventOf(self).pressure = value; }
int32_t Event_get_clickCount(MonoObject* self) { return EventOf(self).clickCount; }
void Event_set_clickCount(MonoObject* self, int32_t value) { EventOf(self).clickCount = value; }
uint16_t Event_get_character(MonoObject* self) { return EventOf(self).character; }
// Keeps the low 16 bits, one UTF-16 unit: 0x1F600 would be stored as 0xF600.
void Event_set_character(MonoObject* self, uint32_t value) { EventOf(self).character = uint16_t(value & 0xFFFF); }
int32_t Event_get_keyCode(MonoObject* self) { return int32_t(EventOf(self).keyCode); }
// The field is 16 bits wide, so a larger value wraps: 65537 is stored as 1.
void Event_set_keyCode(MonoObject* self, int32_t value) { EventOf(self).keyCode = uint16_t(value); }
int32_t Event_get_displayIndex(MonoObject* self) { return EventOf(self).displayIndex; }
// Later type queries on this event and Internal_SetNativeEvent pick their GUI state by this value.
void Event_set_displayIndex(MonoObject* self, int32_t value) { EventOf(self).displayIndex = value; }
ScriptingStringPtr Event_get_commandName(MonoObject* self)
{
    // An event without a command has a null name; managed code sees it as an empty string.
    const char* name = EventOf(self).commandName;
    return NewManagedString(name != nullptr ? name : "");
}
// A null value is stored as an empty string of one byte, not as a null pointer; get_commandName
// reads both the same way.
void Event_set_commandName(MonoObject* self, ScriptingStringPtr value)
{
    InputEvent& event = EventOf(self);
    const EngineString text = Utf8(value);
    // The event frees its name under the input label.
    char* copy = static_cast<char*>(KAVRI_MALLOC(kMemInput, text.size() + 1));
    // The extra byte takes the terminating zero along: "Copy" needs 5 bytes, 4 for the letters and
    // 1 for the end.
    std::memcpy(copy, text.c_str(), text.size() + 1);
    // The old name is released only once the new copy is complete. Its label has to be the one
    // used for the allocation above.
    if (event.commandName != nullptr)
        KAVRI_FREE(kMemInput, event.commandName);
    event.commandName = copy;
}
// Marks the event as handled by overwriting its type; position, keys and the other fields stay
// readable.
void Event_Internal_Use(MonoObject* self) { EventOf(self).type = kUsed; }
void Event_Internal_SetNativeEvent(InputEvent* pointer)
{
    // Only the managed events' own records come here; a null one is refused.
    if (pointer == nullptr)
        return;
    // The state is picked by the display stored in the record. It may go on reading this record
    // afterwards, which is why ReleaseManagedEventRecord looks for it in each display before
    // freeing it.
    GetGUIStateForDisplay(pointer->displayIndex).SetNativeEvent(pointer);
}
uint8_t Event_PopEvent(MonoObject* outEvent)
{
    // Resolved before the queue is looked at, so a null managed event raises even when there is no
    // queue. The popped event is written into this record, and without a queue the answer is false
    // with the record untouched.
    InputEvent& event = EventOf(outEvent);
    GUIEventManager* queue = GetGUIEventManager();
    return Bool(queue != nullptr && queue->PopEvent(event));
}
int32_t Event_GetEventCount()
{
    // No queue counts as an empty one.
    GUIEventManager* queue = GetGUIEventManager();
    return queue != nullptr ? int32_t(queue->GetEventCount()) : 0;
}

// ---- GUI ----
void GUI_get_color(ColorRGBAf* out) { *out = GetGUIState().color; }
// The state is looked up afresh on each call because the current display can change between calls;
// a reference to it should not be kept. The same holds for the other accessors in this group.
void GUI_set_color(const ColorRGBAf* value) { GetGUIState().color = *value; }
void GUI_get_backgroundColor(ColorRGBAf* out) { *out = GetGUIState().backgroundColor; }
void GUI_set_backgroundColor(const ColorRGBAf* value) { GetGUIState().backgroundColor = *value; }
void GUI_get_contentColor(ColorRGBAf* out) { *out = GetGUIState().contentColor; }
void GUI_set_contentColor(const ColorRGBAf* value) { GetGUIState().contentColor = *value; }
uint8_t GUI_get_changed() { return Bool(GetGUIState().changed != 0); }
// Any nonzero byte is stored as 1, so the integer field holds only 0 or 1 when set from here.
void GUI_set_changed(uint8_t value) { GetGUIState().changed = value != 0 ? 1 : 0; }
uint8_t GUI_get_enabled() { return Bool(GetGUIState().enabled != 0); }
void GUI_set_enabled(uint8_t value) { GetGUIState().enabled = value != 0 ? 1 : 0; }
int32_t GUI_get_depth() { return GetGUIState().depth; }
void GUI_set_depth(int32_t value) { GetGUIState().depth = value; }
// The mouse tooltip wins over the keyboard one. The choice goes by whether the text exists, not by
// whether it is empty, and null is answered only when neither exists.
ScriptingStringPtr GUI_Internal_GetTooltip()
{
    GUIState& state = GetGUIState();
    const UTF16String* text = state.mouseTooltip != nullptr ? state.mouseTooltip : state.keyboardTooltip;
    return text != nullptr ? UTF16StringToScriptingString(*text) : nullptr;
}
// Sets both tooltips, so Internal_GetTooltip finds the text whichever of the two it reads. A null
// managed string arrives as empty text.
void GUI_Internal_SetTooltip(ScriptingStringPtr value)
{
    // The UTF-8 string is a temporary that ends with this statement; what is used below is the
    // UTF-16 text made from it.
    const UTF16String text(Utf8(value).c_str(), kMemUTF16String);
    GUIState& state = GetGUIState();
    state.SetMouseTooltip(text);
    state.SetKeyboardTooltip(text);
}
// Answers the mouse tooltip alone, without falling back to the keyboard one as Internal_GetTooltip
// does.
ScriptingStringPtr GUI_Internal_GetMouseTooltip()
{
    GUIState& state = GetGUIState();
    return state.mouseTooltip != nullptr ? UTF16StringToScriptingString(*state.mouseTooltip) : nullptr;
}
void GUI_DoLabel(const Rectf* rect, MonoObject* content, GUIStyle* style)
{
    // The style is checked before the content is converted, so a null style raises first.
    // GUIContentFromManaged answers a temporary record, which is meant to be used up before
    // another content is converted.
    GUIStyle& s = PointerOrRaise<GUIStyle>(style);
    DoLabel(GetGUIState(), *rect, GUIContentFromManaged(content), s);
}
uint8_t GUI_DoButton(const Rectf* rect, MonoObject* content, GUIStyle* style)
{
    GUIStyle& s = PointerOrRaise<GUIStyle>(style);
    return Bool(DoButton(GetGUIState(), *rect, GUIContentFromManaged(content), s));
}
// Shared by the plain and the modal call. Style is the managed object here, not the bare native
// pointer the label and button get, because a declared window holds its managed objects between
// events.
void GUI_DoWindowCommon(int32_t id, int32_t instanceID, const Rectf* clientRect, MonoObject* func, MonoObject* title, MonoObject* style, MonoObject* skin, bool forceRect, bool isModal, Rectf* value)
{
    GUIWindowDeclaration d;
    d.id = id;
    d.instanceID = instanceID;
    d.clientRect = *clientRect;
    d.func = func;
    // Only borrowed for the length of this call: the address is that of the temporary record,
    // which a later conversion can overwrite.
    d.title = &GUIContentFromManaged(title);
    d.style = style;
    // A null style gives a null record instead of an exception, unlike the controls that go
    // through PointerOrRaise.
    d.styleRecord = style != nullptr ? NativeField<GUIStyle>(style) : nullptr;
    d.skin = skin;
    d.forceRect = forceRect;
    *value = DoWindow(GetGUIState(), d, isModal);
}
void GUI_DoWindow(int32_t id, int32_t instanceID, const Rectf* clientRect, MonoObject* func, MonoObject* title, MonoObject* style, MonoObject* skin, uint8_t forceRect, Rectf* value)
{
    GUI_DoWindowCommon(id, instanceID, clientRect, func, title, style, skin, forceRect != 0, false, value);
}
// The managed modal call has no forceRect argument, so true is passed for it. The first true below
// is forceRect and the second isModal; both are plain bools, so swapping them with other values
// would still compile.
void GUI_DoModalWindow(int32_t id, int32_t instanceID, const Rectf* clientRect, MonoObject* func, MonoObject* title, MonoObject* style, MonoObject* skin, Rectf* value)
{
    GUI_DoWindowCommon(id, instanceID, clientRect, func, title, style, skin, true, true, value);
}
void GUI_DragWindow(const Rectf* rect) { DragWindow(GetGUIState(), *rect); }
void GUI_BringWindowToFront(int32_t id) { BringWindowToFront(GetGUIState(), id); }
void GUI_BringWindowToBack(int32_t id) { BringWindowToBack(GetGUIState(), id); }
void GUI_FocusWindow(int32_t id) { FocusWindow(GetGUIState(), id); }
// -1 is the focused id when no window has the focus, so this clears it.
void GUI_UnfocusWindow() { FocusWindow(GetGUIState(), -1); }
// Here bracket is false, and both this call and Internal_EndWindows pass ignoreModal = true; keep
// the two in step, since they are the halves of one pass.
void GUI_Internal_BeginWindows() { BeginWindows(GetGUIState(), false, true); }
void GUI_Internal_EndWindows() { EndWindows(GetGUIState(), true); }
// An id that is not declared answers a zero rect.
void GUILayoutUtility_GetWindowRect(int32_t id, Rectf* value) { *value = GetWindowRect(GetGUIState(), id); }
void GUILayoutUtility_MoveWindow(int32_t id, const Rectf* rect) { MoveWindow(GetGUIState(), id, *rect); }
// Two different empty answers: a zero rect when the display has no window state yet, and the
// untouched start rect of FLT_MAX and -FLT_MAX when the state exists but holds no windows.
void GUILayoutUtility_GetWindowsBounds(Rectf* value) { *value = GetWindowsBounds(GetGUIState()); }
// The managed order puts the id before the value, while DoToggle takes the value third and the id
// last. Integers and booleans convert into each other silently, so a mix-up here would compile.
uint8_t GUI_DoToggle(const Rectf* rect, int32_t id, uint8_t value, MonoObject* content, GUIStyle* style)
{
    GUIStyle& s = PointerOrRaise<GUIStyle>(style);
    return Bool(DoToggle(GetGUIState(), *rect, value != 0, GUIContentFromManaged(content), s, id));
}
void GUI_InitializeGUIClipTexture() { InitializeGUIClipTexture(); }
// A null material answers null without asking for a wrapper.
MonoObject* MaterialWrapper(Material* material) { return material != nullptr ? GetOrCreateScriptingWrapper(material) : nullptr; }
// The shared GUI materials until the clipping ones exist: the clip ("blend") and blit getters answer
// the GUI texture material.
// Data without the clipping shaders gets the plain GUI texture material.
Material* OrPlainGUIMaterial(Material* material)
{
    EnsureGUIMaterials();
    return material != nullptr ? material : GetGUITextureMaterial();
}
MonoObject* GUI_get_blendMaterial() { return MaterialWrapper(OrPlainGUIMaterial(GetGUIClipMaterial())); }
MonoObject* GUI_get_blitMaterial() { return MaterialWrapper(OrPlainGUIMaterial(GetGUIBlitMaterial())); }
// Has no fallback, unlike the blend and blit getters: when there is no rounded rect material the
// managed side gets null.
MonoObject* GUI_get_roundedRectMaterial() { EnsureGUIMaterials(); return MaterialWrapper(GetGUIRoundedRectMaterial()); }
// A fixed yes, with no setting behind it.
uint8_t GUI_get_usePageScrollbars() { return 1; }
// Does nothing, but has to exist so that the managed call finds a function under its name.
void GUI_InternalRepaintEditorWindow() {}
// A null name arrives as an empty string through Utf8, here and in FocusControl.
void GUI_SetNextControlName(ScriptingStringPtr name) { GetGUIState().SetNextControlName(Utf8(name)); }
ScriptingStringPtr GUI_GetNameOfFocusedControl() { return NewManagedStringFromEngineString(GetGUIState().GetNameOfFocusedControl()); }
void GUI_FocusControl(ScriptingStringPtr name) { GetGUIState().FocusControl(Utf8(name)); }

// ---- GUIStyleState ----
void GUIStyleState_Init(MonoObject* self)
{
    // Starts as a copy of the default state, so later changes do not reach the default. Plain new
    // goes with the plain delete in the cleanup; the event records use another scheme.
    NativeField<GUIStyleState>(self) = new GUIStyleState(DefaultGUIStyleState());
    FinalizerHandOff::Publish();
}
// Finalisers release styles and states on the main thread, whose calls wrote them last.
void GUIStyleState_Cleanup(MonoObject* self)
{
    // Pairs with Publish in Init and has to come before the field is read.
    FinalizerHandOff::Accept();
    // Taken into a local first, since the field may be cleared before the record is released.
    GUIStyleState* state = NativeField<GUIStyleState>(self);
    // The finaliser leaves the dead object's field alone: main-thread reads are not ordered before it.
    if (CurrentThreadIsMainThread())
        NativeField<GUIStyleState>(self) = nullptr;
    // The lambda captures nothing, so it converts to the plain function pointer the release takes,
    // and it supplies the type that delete needs for the untyped value.
    if (state != nullptr)
        ReleaseFinalizedValueOnMainThread([](void* value) { delete static_cast<GUIStyleState*>(value); }, state);
}
// Keeps the instance id, not the object; a null texture is stored as 0, which the getter answers
// as null.
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture) { NativeOrRaise<GUIStyleState>(self).m_Background = InstanceIDOf(texture); }
// May load the texture by its id. Two managed names lead here, the ordinary getter and the one for
// deserialization.
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self) { return WrapperOf(NativeOrRaise<GUIStyleState>(self).m_Background); }
void GUIStyleState_get_textColor(MonoObject* self, ColorRGBAf* out) { *out = NativeOrRaise<GUIStyleState>(self).m_TextColor; }
void GUIStyleState_set_textColor(MonoObject* self, const ColorRGBAf* value) { NativeOrRaise<GUIStyleState>(self).m_TextColor = *value; }

// ---- GUIStyle ----
GUIStyle& StyleOf(MonoObject* self) { return NativeOrRaise<GUIStyle>(self); }
void GUIStyle_Init(MonoObject* self)
{
    // As for events, queued releases go first and then the new record is made.
    RunPendingFinalizedReleases();
    NativeField<GUIStyle>(self) = new GUIStyle();
    FinalizerHandOff::Publish();
}
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    // Raises for a null or empty source before anything is allocated.
    GUIStyle& source = StyleOf(other);
    NativeField<GUIStyle>(self) = new GUIStyle(source);
    FinalizerHandOff::Publish();
}
void GUIStyle_Cleanup(MonoObject* self)
{
    // Follows the same steps as the style state: accept, read the pointer, clear the field only on
    // the main thread, then release there.
    FinalizerHandOff::Accept();
    GUIStyle* style = NativeField<GUIStyle>(self);
    // The finaliser leaves the dead object's field alone: main-thread reads are not ordered before it.
    if (CurrentThreadIsMainThread())
        NativeField<GUIStyle>(self) = nullptr;
    if (style != nullptr)
        ReleaseFinalizedValueOnMainThread([](void* value) { delete static_cast<GUIStyle*>(value); }, style);
}
ScriptingStringPtr GUIStyle_get_name(MonoObject* self)
{
    const EngineString& name = StyleOf(self).m_Name;
    // Passes the stored length along, so the name is not measured again.
    return NewManagedStringFromBuffer(name.c_str(), name.size());
}
// Assigned through c_str(), so the characters are copied into the style's own string; the
// converted one may lie in temporary memory and ends with this statement.
void GUIStyle_set_name(MonoObject* self, ScriptingStringPtr value) { StyleOf(self).m_Name = Utf8(value).c_str(); }
// Hands out the address of the style's own slot, not a copy. Writing through it changes the style,
// and it is good only as long as the style lives.
void GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t index, GUIStyleState** out)
{
    *out = StyleOf(self).GetStateSlot(index);
}
void GUIStyle_AssignStyleState(MonoObject* self, int32_t index, GUIStyleState* source)
{
    GUIStyleState* slot = StyleOf(self).GetStateSlot(index);
    // Copies the values, so later changes to the source do not reach the style. A null slot or a
    // null source leaves the style as it was, without an exception.
    if (slot != nullptr && source != nullptr)
        *slot = *source;
}
// Fixes the numbering that both inset calls share: 0 border, 1 margin, 2 padding, 3 overflow. The
// managed side has to use the same numbers. Any other index answers null, which the callers treat
// as nothing to do.
RectOffset* InsetSlot(GUIStyle& style, int32_t index)
{
    RectOffset* slots[4] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    return index >= 0 && index < 4 ? slots[index] : nullptr;
}
// The values come in the order left, right, top, bottom, the same order in which
// GetRectOffsetValue numbers its sides. An unknown index changes nothing.
void GUIStyle_AssignRectOffset(MonoObject* self, int32_t index, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    if (RectOffset* slot = InsetSlot(StyleOf(self), index))
    {
        slot->m_Left = left;
        slot->m_Right = right;
        slot->m_Top = top;
        slot->m_Bottom = bottom;
    }
}
int32_t GUIStyle_GetRectOffsetValue(MonoObject* self, int32_t index, int32_t side)
{
    RectOffset* slot = InsetSlot(StyleOf(self), index);
    // A wrong slot or side reads as 0, which cannot be told from a real inset of 0.
    if (slot == nullptr || side < 0 || side > 3)
        return 0;
    // Sides are numbered left 0, right 1, top 2, bottom 3, so index 2 with side 3 reads the bottom
    // padding.
    const int32_t values[4] = {slot->m_Left, slot->m_Right, slot->m_Top, slot->m_Bottom};
    return values[side];
}
// Writes a getter and a setter for one style member. The getter's cast lets narrower or enum-like
// members go out as a 32-bit integer; the setter assigns the value as it comes, without a range
// check.
#define KAVRI_STYLE_INT(getter, setter, member)                                                                       \
    int32_t getter(MonoObject* self) { return int32_t(StyleOf(self).member); }                                         \
    void setter(MonoObject* self, int32_t value) { StyleOf(self).member = value; }
// The float version of the pair; the value passes unchanged both ways.
#define KAVRI_STYLE_FLOAT(getter, setter, member)                                                                     \
    float getter(MonoObject* self) { return StyleOf(self).member; }                                                    \
    void setter(MonoObject* self, float value) { StyleOf(self).member = value; }
// The boolean version: a byte crosses the border, and any nonzero one is stored as true.
#define KAVRI_STYLE_BOOL(getter, setter, member)                                                                      \
    uint8_t getter(MonoObject* self) { return Bool(StyleOf(self).member); }                                            \
    void setter(MonoObject* self, uint8_t value) { StyleOf(self).member = value != 0; }
// Each line defines two functions, whose names have to match the rows in the call table below. The
// macros are removed again right after their last use.
KAVRI_STYLE_INT(GUIStyle_get_imagePosition, GUIStyle_set_imagePosition, m_ImagePosition)
KAVRI_STYLE_INT(GUIStyle_get_alignment, GUIStyle_set_alignment, m_Alignment)
KAVRI_STYLE_BOOL(GUIStyle_get_wordWrap, GUIStyle_set_wordWrap, m_WordWrap)
KAVRI_STYLE_INT(GUIStyle_get_clipping, GUIStyle_set_clipping, m_TextClipping)
KAVRI_STYLE_FLOAT(GUIStyle_get_fixedWidth, GUIStyle_set_fixedWidth, m_FixedWidth)
KAVRI_STYLE_FLOAT(GUIStyle_get_fixedHeight, GUIStyle_set_fixedHeight, m_FixedHeight)
KAVRI_STYLE_BOOL(GUIStyle_get_stretchWidth, GUIStyle_set_stretchWidth, m_StretchWidth)
KAVRI_STYLE_BOOL(GUIStyle_get_stretchHeight, GUIStyle_set_stretchHeight, m_StretchHeight)
KAVRI_STYLE_INT(GUIStyle_get_fontSize, GUIStyle_set_fontSize, m_FontSize)
KAVRI_STYLE_INT(GUIStyle_get_fontStyle, GUIStyle_set_fontStyle, m_FontStyle)
KAVRI_STYLE_BOOL(GUIStyle_get_richText, GUIStyle_set_richText, m_RichText)
#undef KAVRI_STYLE_INT
#undef KAVRI_STYLE_FLOAT
#undef KAVRI_STYLE_BOOL
void GUIStyle_get_clipOffset(MonoObject* self, Vector2f* out) { *out = StyleOf(self).m_ClipOffset; }
void GUIStyle_set_clipOffset(MonoObject* self, const Vector2f* value) { StyleOf(self).m_ClipOffset = *value; }
// The rect is part of the managed signature but plays no role here, so it has no name. Only the
// mouse tooltip is set; the keyboard one stays.
void GUIStyle_SetMouseTooltip(ScriptingStringPtr tooltip, const Rectf*)
{
    GetGUIState().SetMouseTooltip(UTF16String(Utf8(tooltip).c_str(), kMemUTF16String));
}
void GUIStyle_Internal_DrawPrefixLabel(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t id, uint8_t on)
{
    // A record of its own: the label's content stays apart from the temporary one.
    static GUIContent s_PrefixContent;
    GUIStyle& s = PointerOrRaise<GUIStyle>(style);
    // One record serves all calls, so a nested call made before the drawing returns would
    // overwrite the content being drawn.
    GUIContentFromManagedInto(content, s_PrefixContent);
    s.DrawForControl(GetGUIState(), *position, s_PrefixContent, id, on != 0);
}
void GUIStyle_get_contentOffset(MonoObject* self, Vector2f* out) { *out = StyleOf(self).m_ContentOffset; }
void GUIStyle_set_contentOffset(MonoObject* self, const Vector2f* value) { StyleOf(self).m_ContentOffset = *value; }
float GUIStyle_Internal_GetLineHeight(GUIStyle* style) { return PointerOrRaise<GUIStyle>(style).GetLineHeight(); }
// Stored as an instance id like the backgrounds; a null font becomes 0.
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font) { StyleOf(self).m_Font = InstanceIDOf(font); }
// Serves two managed names, one of them for use during loading, and both may load the font.
MonoObject* GUIStyle_GetFontInternal(MonoObject* self) { return WrapperOf(StyleOf(self).m_Font); }

// Read straight from memory that the managed side filled, so field order and sizes have to match
// its struct exactly. On a 64-bit build the pointer takes 8 bytes and the rect 16, so isHover lies
// at offset 24 and the whole takes 40.
struct DrawArguments
{
    GUIStyle* style;
    Rectf position;
    // The flags in this struct are 32 bits wide, not the single bytes used for boolean arguments
    // elsewhere; a narrower type would shift the fields after it.
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

void GUIStyle_Internal_Draw(MonoObject* content, const DrawArguments* arguments)
{
    // Only the style inside the struct is checked; the struct pointer itself is taken as given.
    GUIStyle& style = PointerOrRaise<GUIStyle>(arguments->style);
    style.Draw(GetGUIState(), arguments->position, GUIContentFromManaged(content), arguments->isHover != 0, arguments->isActive != 0,
        arguments->on != 0, arguments->hasKeyboardFocus != 0);
}
void GUIStyle_Internal_Draw2(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t id, uint8_t on)
{
    // Gives the control id instead of ready-made hover, active and focus flags, which
    // Internal_Draw takes from its caller.
    PointerOrRaise<GUIStyle>(style).DrawForControl(GetGUIState(), *position, GUIContentFromManaged(content), id, on != 0);
}
// Has to match the managed struct field by field, as DrawArguments does. On a 64-bit build the
// positions start at offset 24, the colours at 32 and 48, the flags at 64, and the last flag at
// 80; the pointer's alignment rounds the size from 84 up to 88.
struct DrawWithSelectionArguments
{
    GUIStyle* style;
    Rectf position;
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    // Comes last in the struct but is passed before the two positions in the call below.
    int32_t drawSelectionAsComposition;
};

void GUIStyle_Internal_DrawCursor(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t index, const ColorRGBAf* color)
{
    PointerOrRaise<GUIStyle>(style).DrawCursor(GetGUIState(), *position, GUIContentFromManaged(content), index, *color);
}
void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content, const DrawWithSelectionArguments* a)
{
    // The native order differs from the struct's: all flags first, then the positions, then the
    // colours. Flags and positions are both integers here, so the comparisons with 0 help to show
    // which is which.
    PointerOrRaise<GUIStyle>(a->style).DrawWithTextSelection(GetGUIState(), a->position, GUIContentFromManaged(content), a->isHover != 0,
        a->isActive != 0, a->on != 0, a->hasKeyboardFocus != 0, a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos, a->cursorColor,
        a->selectionColor);
}
// Goes from a character index to a pixel position; GetCursorStringIndex below goes the other way,
// from a point to an index. Both lay out the same style, rect and content, so callers should pass
// the same ones to each.
void GUIStyle_Internal_GetCursorPixelPosition(GUIStyle* style, const Rectf* position, MonoObject* content, int32_t index, Vector2f* out)
{
    *out = PointerOrRaise<GUIStyle>(style).GetCursorPixelPosition(GetGUIState(), *position, GUIContentFromManaged(content), index);
}
int32_t GUIStyle_Internal_GetCursorStringIndex(GUIStyle* style, const Rectf* position, MonoObject* content, const Vector2f* point)
{
    return PointerOrRaise<GUIStyle>(style).GetCursorStringIndex(GetGUIState(), *position, GUIContentFromManaged(content), *point);
}
int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(GUIStyle* style, ScriptingStringPtr text, float width)
{
    // Needs only the style and a bare text, with no GUI state and no content record, so the
    // temporary content is left alone.
    GUIStyle& s = PointerOrRaise<GUIStyle>(style);
    return s.GetNumCharactersThatFitWithinWidth(UTF16String(Utf8(text).c_str(), kMemUTF16String), width);
}
float GUIStyle_Internal_GetCursorFlashOffset()
{
    GUIManager* manager = GetGUIManager();
    // The answer is the time of the current display's last input, taken as it is and not as an
    // elapsed time. Without a manager it is 0.
    return manager != nullptr ? manager->GetLastInputTime(GetCurrentGUIDisplay()) : 0.0f;
}
// Applies to the style class as a whole, not to one style. A null font passes id 0.
void GUIStyle_SetDefaultFont(MonoObject* font) { GUIStyle::SetDefaultFont(InstanceIDOf(font)); }
void GUIStyle_Internal_CalcSize(GUIStyle* style, MonoObject* content, Vector2f* out)
{
    *out = PointerOrRaise<GUIStyle>(style).CalcSize(GetGUIState(), GUIContentFromManaged(content));
}
float GUIStyle_Internal_CalcHeight(GUIStyle* style, MonoObject* content, float width)
{
    return PointerOrRaise<GUIStyle>(style).CalcHeight(GetGUIState(), GUIContentFromManaged(content), width);
}
void GUIStyle_Internal_CalcMinMaxWidth(GUIStyle* style, MonoObject* content, float* minWidth, float* maxWidth)
{
    // The two results are reference parameters on the native side, so dereferencing the pointers
    // lets them be written straight into the caller's variables; neither may be null.
    PointerOrRaise<GUIStyle>(style).CalcMinMaxWidth(GetGUIState(), GUIContentFromManaged(content), *minWidth, *maxWidth);
}

// ---- GUIUtility ----
float GUIUtility_GetPixelsPerPoint() { return GetGUIState().pixelsPerPoint; }
// The id is taken from the container that is current in the state, so a container begun by managed
// code or by a window decides where the ids are kept.
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focus) { return GetGUIState().GetControlID(hint, focus); }
int32_t GUIUtility_GetNextControlID2(int32_t hint, int32_t focus, const Rectf* rect) { return GetGUIState().GetControlIDForRect(hint, focus, *rect); }
// Answers the old value and then counts up: if the counter is 50, this caller gets 50 and the next
// one 51. The counter is shared by the displays, and nothing here hands an id back.
int32_t GUIUtility_GetPermanentControlID() { return GetGUIGlobalControlState().nextPermanentControlID++; }
// Read from the global record, since the hot control is shared by the displays. Setting it goes
// through the state's SetHotControl instead of writing the field.
int32_t GUIUtility_GetHotControl() { return GetGUIGlobalControlState().hotControl; }
void GUIUtility_SetHotControl(int32_t value) { GetGUIState().SetHotControl(value); }
// Unlike the hot control, this one belongs to a single display's state.
int32_t GUIUtility_GetKeyboardControl() { return GetGUIState().keyboardControl; }
void GUIUtility_SetKeyboardControl(int32_t value) { GetGUIState().keyboardControl = value; }
// The built-in skins: slot 0 is the game's "GameSkin/GameSkin.guiskin" when its resources hold
// one; it is looked for once, quietly, since the managed side makes its own skin without it.
MonoObject* SkinWrapper(int32_t index)
{
    // Ids are kept instead of pointers, so a skin that has been unloaded can be noticed. Only slot
    // 0 is filled in this function; slots 1 and 2 stay 0 and answer null.
    static int32_t s_Skins[3] = {0, 0, 0};
    static bool s_Looked = false;
    // Looks on the first call, and again when a skin was found earlier but its object is no longer
    // in memory. A finished search that found nothing is not repeated, because the id is then 0
    // and s_Looked is already true.
    if (!s_Looked || (s_Skins[0] != 0 && FindObjectByInstanceID(s_Skins[0]) == nullptr))
    {
        BuiltinResources& table = GetBuiltinResources();
        // While the table is not ready s_Looked stays false, so the next call tries again instead
        // of settling for no skin.
        if (table.IsReady())
        {
            s_Looked = true;
            const int32_t id = table.FindInstanceID(MonoBehaviour::GetTypeRecord(), "GameSkin/GameSkin.guiskin");
            // An id that the store cannot load is recorded as 0, so the load below is not
            // attempted for it.
            s_Skins[0] = id != 0 && GetPersistentStore().CanLoadObject(id) ? id : 0;
        }
    }
    // The range is tested before the slot is read, so an index such as -1 or 3 answers null.
    Object* skin = index >= 0 && index < 3 && s_Skins[index] != 0 ? FindOrLoadObject(s_Skins[index]) : nullptr;
    return skin != nullptr ? GetOrCreateScriptingWrapper(skin) : nullptr;
}
// The skin mode is ignored, so each mode gets slot 0.
MonoObject* GUIUtility_GetDefaultSkin(int32_t) { return SkinWrapper(0); }
MonoObject* GUIUtility_GetBuiltinSkin(int32_t index) { return SkinWrapper(index); }
// This and Internal_ExitGUI do nothing; they are there so that the managed calls resolve.
void GUIUtility_UpdateUndoName() {}
void GUIUtility_Internal_ExitGUI() {}
// The same flag as GUI.changed, reached through a second class; setting it on one side shows on
// the other.
uint8_t GUIUtility_GetChanged() { return Bool(GetGUIState().changed != 0); }
void GUIUtility_SetChanged(uint8_t value) { GetGUIState().changed = value != 0 ? 1 : 0; }
void GUIUtility_SetDidGUIWindowsEatLastEvent(uint8_t value)
{
    // Recorded for the current display. Without a manager the value is dropped.
    if (GUIManager* manager = GetGUIManager())
        manager->SetWindowsAteLastEvent(GetCurrentGUIDisplay(), value != 0);
}
ScriptingStringPtr GUIUtility_get_systemCopyBuffer() { return NewManagedStringFromEngineString(GetClipboardString()); }
// A null text is passed on as an empty string.
void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr text) { SetClipboardString(Utf8(text)); }
// Reads onGUIDepth, a different field from the depth that GUI.depth gets and sets.
int32_t GUIUtility_GetGUIDepth() { return GetGUIState().onGUIDepth; }
uint8_t GUIUtility_get_mouseUsed() { return Bool(GetGUIState().mouseUsed != 0); }
void GUIUtility_set_mouseUsed(uint8_t value) { GetGUIState().mouseUsed = value != 0 ? 1 : 0; }
uint8_t GUIUtility_get_hasModalWindow()
{
    GUIManager* manager = GetGUIManager();
    // Asks through the manager's hook and does not call the window code directly.
    // InstallGUIWindowHooks is what fills it in; with no manager or an empty hook the answer is
    // simply false.
    GUIWindowPassHooks* hooks = manager != nullptr ? &manager->GetWindowPassHooks() : nullptr;
    return Bool(hooks != nullptr && hooks->hasModalWindow != nullptr && hooks->hasModalWindow(GetGUIState()));
}
uint8_t GUIUtility_get_textFieldInput()
{
    InputManager* input = GetInputManagerOrNull();
    // Without an input manager this reads as false, and the setter below then drops its value.
    return Bool(input != nullptr && input->textFieldInput);
}
void GUIUtility_set_textFieldInput(uint8_t value)
{
    if (InputManager* input = GetInputManagerOrNull())
        input->textFieldInput = value != 0;
}
int32_t GUIUtility_CheckForTabEvent(MonoObject* event)
{
    GUIState& state = GetGUIState();
    // With no container there are no controls to step through, so 0 is answered before the event
    // is even looked at; a null event raises only after this point.
    if (state.objectGUIState == nullptr)
        return 0;
    InputEvent& native = EventOf(event);
    // Stays 0 unless the check below writes an id into it.
    int32_t id = 0;
    CheckForTabEvent(state, state.objectGUIState, native, false, id);
    return id;
}
void GUIUtility_SetKeyboardControlToFirstControlId()
{
    GUIState& state = GetGUIState();
    // The function needs a container to search, so outside of one the keyboard control stays as it
    // is.
    if (state.objectGUIState != nullptr)
        SetKeyboardControlToFirstControlId(state, state.objectGUIState);
}
void GUIUtility_SetKeyboardControlToLastControlId()
{
    GUIState& state = GetGUIState();
    if (state.objectGUIState != nullptr)
        SetKeyboardControlToLastControlId(state, state.objectGUIState);
}
uint8_t GUIUtility_HasFocusableControls()
{
    GUIState& state = GetGUIState();
    // No container means no focusable controls; the test comes first because the search takes the
    // container as its argument.
    return Bool(state.objectGUIState != nullptr && HasFocusableControls(state, state.objectGUIState));
}

// ---- GUIClip ----
GUIClipState& Clip() { return GetGUIState().clip; }
// Clip calls that change the stack or its matrices are given the current event as well, while
// those that only convert or read values are not. The state's event must not be null here.
InputEvent& ClipEvent() { return *GetGUIState().event; }
// Has to be matched by a Pop, both on the same display's clip stack, since each looks up the
// current state again.
void GUIClip_Push(const Rectf* rect, const Vector2f* scroll, const Vector2f* render, uint8_t reset) { Clip().Push(ClipEvent(), *rect, *scroll, *render, reset != 0); }
void GUIClip_Pop() { Clip().Pop(ClipEvent()); }
int32_t GUIClip_GetCount() { return Clip().GetCount(); }
void GUIClip_GetTopRect(Rectf* out) { *out = Clip().GetTopRect(); }
uint8_t GUIClip_get_enabled() { return Bool(Clip().GetEnabled()); }
// The argument is both input and output: the converted value replaces the one passed in. The other
// conversions work the same way.
void GUIClip_Unclip_Vector2(Vector2f* value) { *value = Clip().Unclip(*value); }
void GUIClip_Clip_Vector2(Vector2f* value) { *value = Clip().Clip(*value); }
void GUIClip_get_visibleRect(Rectf* out) { *out = Clip().GetVisibleRect(); }

// ---- StylePainter ----
StylePainter& PainterOf(MonoObject* self) { return NativeOrRaise<StylePainter>(self); }
Object* NativeOf(MonoObject* managed) { return managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr; }
// Checks the type before the cast, so an object that is not a texture becomes null instead of
// being read as one. A null reference and a wrapper without its native object end the same way.
Texture* TextureOf(MonoObject* managed)
{
    Object* object = NativeOf(managed);
    return object != nullptr && object->IsDerivedFrom(Texture::GetTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}
void StylePainter_Init(MonoObject* self)
{
    // The painter keeps nothing of its own, so every managed painter shares one.
    static StylePainter s_Painter;
    // Runs again for each managed painter, on the same shared instance. The table has no cleanup
    // call for painters, which fits: the static must not be deleted, and no finaliser needs the
    // field published.
    s_Painter.Init();
    NativeField<StylePainter>(self) = &s_Painter;
}
void StylePainter_DrawRect(MonoObject* self, const Rectf* rect, const ColorRGBAf* color, const Vector4f* corners1, const Vector4f* corners2)
{
    // The painter is checked for null like other records, although each initialised one holds the
    // same address.
    PainterOf(self).DrawRect(GetGUIState(), *rect, *color, *corners1, *corners2);
}
// The unnamed integer after the texture is accepted but not used. The borders come as left, top,
// right, bottom, which is not the left, right, top, bottom order of the style insets.
void StylePainter_DrawTexture(MonoObject* self, const Rectf* rect, MonoObject* texture, int32_t, const ColorRGBAf* color, const Vector4f* corners1,
    const Vector4f* corners2, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    PainterOf(self).DrawTexture(GetGUIState(), *rect, TextureOf(texture), *color, *corners1, *corners2, left, top, right, bottom);
}
void StylePainter_DrawText(MonoObject* self, const Rectf* rect, ScriptingStringPtr text, MonoObject* font, int32_t fontSize, int32_t fontStyle,
    const ColorRGBAf* color, int32_t alignment, uint8_t wordWrap, float wrapWidth, uint8_t richText, int32_t clipping)
{
    // Fetched before the text is converted, so an uninitialised painter raises without that work.
    // The UTF-16 text is a temporary that lives until the drawing call has returned.
    StylePainter& painter = PainterOf(self);
    painter.DrawText(GetGUIState(), *rect, UTF16String(Utf8(text).c_str(), kMemUTF16String), NativeOf(font), fontSize, fontStyle, *color, alignment,
        wordWrap != 0, wrapWidth, richText != 0, clipping);
}
// Here the wrap settings come before the font, whereas DrawText has them after the colour and
// alignment. All are plain numbers and convert silently, so each list has to be kept in its own
// order.
float StylePainter_ComputeTextWidth(MonoObject* self, ScriptingStringPtr text, float wrapWidth, uint8_t wordWrap, MonoObject* font, int32_t fontSize,
    int32_t fontStyle, int32_t alignment, uint8_t richText)
{
    StylePainter& painter = PainterOf(self);
    return painter.ComputeTextWidth(GetGUIState(), UTF16String(Utf8(text).c_str(), kMemUTF16String), wrapWidth, wordWrap != 0, NativeOf(font), fontSize,
        fontStyle, alignment, richText != 0);
}
float StylePainter_ComputeTextHeight(MonoObject* self, ScriptingStringPtr text, float wrapWidth, uint8_t wordWrap, MonoObject* font, int32_t fontSize,
    int32_t fontStyle, int32_t alignment, uint8_t richText)
{
    // Takes the same arguments in the same order as the width call, so a caller can measure both
    // with one set of values.
    StylePainter& painter = PainterOf(self);
    return painter.ComputeTextHeight(GetGUIState(), UTF16String(Utf8(text).c_str(), kMemUTF16String), wrapWidth, wordWrap != 0, NativeOf(font), fontSize,
        fontStyle, alignment, richText != 0);
}
// There is no wordWrap flag in this call, only the wrap width, and the answer goes to the out
// pointer.
void StylePainter_GetCursorPosition(MonoObject* self, ScriptingStringPtr text, MonoObject* font, int32_t fontSize, int32_t fontStyle, int32_t alignment,
    float wrapWidth, uint8_t richText, const Rectf* rect, int32_t index, Vector2f* out)
{
    StylePainter& painter = PainterOf(self);
    *out = painter.GetCursorPosition(GetGUIState(), UTF16String(Utf8(text).c_str(), kMemUTF16String), NativeOf(font), fontSize, fontStyle, alignment,
        wrapWidth, richText != 0, *rect, index);
}

void GUIClip_get_topmostRect(Rectf* out) { *out = Clip().GetTopmostRect(); }
// The argument's type picks the overload: a rect here, a point in the Vector2 calls above. Each
// pair is registered under its own managed name.
void GUIClip_Unclip_Rect(Rectf* value) { *value = Clip().Unclip(*value); }
void GUIClip_Clip_Rect(Rectf* value) { *value = Clip().Clip(*value); }
// The window versions convert to and from the window's space and are separate from the plain Clip
// and Unclip; a value has to go back through the counterpart it came by.
void GUIClip_UnclipToWindow_Vector2(Vector2f* value) { *value = Clip().UnclipToWindow(*value); }
void GUIClip_UnclipToWindow_Rect(Rectf* value) { *value = Clip().UnclipToWindow(*value); }
void GUIClip_ClipToWindow_Vector2(Vector2f* value) { *value = Clip().ClipToWindow(*value); }
void GUIClip_ClipToWindow_Rect(Rectf* value) { *value = Clip().ClipToWindow(*value); }
// Applies the present clip again for the current event without pushing or popping anything.
void GUIClip_Reapply() { Clip().Apply(ClipEvent()); }
void GUIClip_GetMatrix(Matrix4x4f* out) { *out = Clip().GetMatrix(); }
void GUIClip_SetMatrix(const Matrix4x4f* matrix) { Clip().SetMatrix(ClipEvent(), *matrix); }
void GUIClip_GetTransform(Matrix4x4f* out) { *out = Clip().GetTransform(); }
// Takes the window rect along with the matrix, while SetMatrix above replaces the matrix alone.
void GUIClip_SetTransform(const Matrix4x4f* matrix, const Rectf* windowRect) { Clip().SetTransform(ClipEvent(), *matrix, *windowRect); }
void GUIClip_GetAbsoluteMousePosition(Vector2f* out) { *out = Clip().GetAbsoluteMousePosition(); }

// ---- GUISettings, ObjectGUIState ----
float GUISettings_GetCursorFlashSpeed() { return 2.0f; }
// Containers that managed code drives: the control ids of what follows come from the
// container's own record until it ends. Without an owner nothing begins; an owner whose object
// is gone is an error.
void GUIUtility_BeginContainerFromOwner(MonoObject* owner)
{
    if (owner == nullptr)
        return;
    Object* native = GetNativeObjectOfWrapper(owner);
    // A managed object can outlive its native one, so this differs from the null owner above,
    // which returns quietly.
    if (native == nullptr)
        RaiseArgumentNullException("owner");
    // Has to come before the cast below, because the owner may be a wrapper of any native type.
    if (!native->Is<MonoBehaviour>())
        RaiseArgumentException("The GUI container's owner must be a script object.");
    // The ids go into the record that belongs to the script object itself, so its controls keep
    // their own container from one event to the next.
    GetGUIState().BeginOnGUI(*static_cast<MonoBehaviour*>(native)->GetGUIState());
}
void GUIUtility_BeginContainer(MonoObject* objectGUIState)
{
    // The two failures raise different exceptions: a null argument is reported here by name, while
    // an object without its record raises a null reference in NativeOrRaise.
    if (objectGUIState == nullptr)
        RaiseArgumentNullException("objectGUIState");
    GetGUIState().BeginOnGUI(NativeOrRaise<ObjectGUIState>(objectGUIState));
}
// Ends what the last begin call started, so it may be called only after one that really began a
// container.
void GUIUtility_Internal_EndContainer() { GetGUIState().EndOnGUI(); }

ObjectGUIState* ObjectGUIState_Create()
{
    // The label has to be the same one the release below uses. The pointer goes back to the
    // managed side, which keeps it in the object's first field, where BeginContainer reads it.
    ObjectGUIState* state = KAVRI_NEW(ObjectGUIState, kMemScriptManager)();
    FinalizerHandOff::Publish();
    return state;
}
// Gets the pointer itself and not the managed object, so there is no field to read or clear here.
// Null is accepted and does nothing.
void ObjectGUIState_Destroy(ObjectGUIState* state)
{
    FinalizerHandOff::Accept();
    if (state != nullptr)
        ReleaseFinalizedValueOnMainThread([](void* value) {
            // Cast back to its real type first, so that the destructor runs before the memory is
            // given back.
            ObjectGUIState* record = static_cast<ObjectGUIState*>(value);
            KAVRI_DELETE(record, kMemScriptManager);
        }, state);
}

// One managed call and the function behind it, with the function's type erased. Nothing checks
// that the parameters match the managed declaration, so a changed signature has to be changed on
// both sides.
struct CallEntry
{
    const char* name;
    const void* function;
};

// Takes the address by name, so the function may not be overloaded; that is why the point and rect
// versions have names of their own.
#define KAVRI_CALL(name, function) {name, reinterpret_cast<const void*>(&function)}
// Names are written as namespace, class and method, and have to match the managed declarations
// letter by letter; a misspelt one still compiles. Several names may share one function, as the
// background and font getters do. A new binding needs a row here besides its function, and the
// count below follows by itself.
const CallEntry kCalls[] = {
    KAVRI_CALL("KavriEngine.Event::Init", Event_Init),
    KAVRI_CALL("KavriEngine.Event::Cleanup", Event_Cleanup),
    KAVRI_CALL("KavriEngine.Event::InitCopy", Event_InitCopy),
    KAVRI_CALL("KavriEngine.Event::InitPtr", Event_InitPtr),
    KAVRI_CALL("KavriEngine.Event::CopyFromPtr", Event_CopyFromPtr),
    KAVRI_CALL("KavriEngine.Event::get_rawType", Event_get_rawType),
    KAVRI_CALL("KavriEngine.Event::get_type", Event_get_type),
    KAVRI_CALL("KavriEngine.Event::set_type", Event_set_type),
    KAVRI_CALL("KavriEngine.Event::GetTypeForControl", Event_GetTypeForControl),
    KAVRI_CALL("KavriEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", Event_SetMousePosition),
    KAVRI_CALL("KavriEngine.Event::Internal_GetMousePosition", Event_GetMousePosition),
    KAVRI_CALL("KavriEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", Event_SetMouseDelta),
    KAVRI_CALL("KavriEngine.Event::Internal_GetMouseDelta", Event_GetMouseDelta),
    KAVRI_CALL("KavriEngine.Event::get_button", Event_get_button),
    KAVRI_CALL("KavriEngine.Event::set_button", Event_set_button),
    KAVRI_CALL("KavriEngine.Event::get_modifiers", Event_get_modifiers),
    KAVRI_CALL("KavriEngine.Event::set_modifiers", Event_set_modifiers),
    KAVRI_CALL("KavriEngine.Event::get_pressure", Event_get_pressure),
    KAVRI_CALL("KavriEngine.Event::set_pressure", Event_set_pressure),
    KAVRI_CALL("KavriEngine.Event::get_clickCount", Event_get_clickCount),
    KAVRI_CALL("KavriEngine.Event::set_clickCount", Event_set_clickCount),
    KAVRI_CALL("KavriEngine.Event::get_character", Event_get_character),
    KAVRI_CALL("KavriEngine.Event::set_character", Event_set_character),
    KAVRI_CALL("KavriEngine.Event::get_keyCode", Event_get_keyCode),
    KAVRI_CALL("KavriEngine.Event::set_keyCode", Event_set_keyCode),
    KAVRI_CALL("KavriEngine.Event::get_displayIndex", Event_get_displayIndex),
    KAVRI_CALL("KavriEngine.Event::set_displayIndex", Event_set_displayIndex),
    KAVRI_CALL("KavriEngine.Event::get_commandName", Event_get_commandName),
    KAVRI_CALL("KavriEngine.Event::set_commandName", Event_set_commandName),
    KAVRI_CALL("KavriEngine.Event::Internal_Use", Event_Internal_Use),
    KAVRI_CALL("KavriEngine.Event::Internal_SetNativeEvent", Event_Internal_SetNativeEvent),
    KAVRI_CALL("KavriEngine.Event::PopEvent", Event_PopEvent),
    KAVRI_CALL("KavriEngine.Event::GetEventCount", Event_GetEventCount),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_get_color", GUI_get_color),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_set_color", GUI_set_color),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_get_backgroundColor", GUI_get_backgroundColor),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_set_backgroundColor", GUI_set_backgroundColor),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_get_contentColor", GUI_get_contentColor),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_set_contentColor", GUI_set_contentColor),
    KAVRI_CALL("KavriEngine.GUI::get_changed", GUI_get_changed),
    KAVRI_CALL("KavriEngine.GUI::set_changed", GUI_set_changed),
    KAVRI_CALL("KavriEngine.GUI::get_enabled", GUI_get_enabled),
    KAVRI_CALL("KavriEngine.GUI::set_enabled", GUI_set_enabled),
    KAVRI_CALL("KavriEngine.GUI::get_depth", GUI_get_depth),
    KAVRI_CALL("KavriEngine.GUI::set_depth", GUI_set_depth),
    KAVRI_CALL("KavriEngine.GUI::Internal_GetTooltip", GUI_Internal_GetTooltip),
    KAVRI_CALL("KavriEngine.GUI::Internal_SetTooltip", GUI_Internal_SetTooltip),
    KAVRI_CALL("KavriEngine.GUI::Internal_GetMouseTooltip", GUI_Internal_GetMouseTooltip),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_CALL_DoLabel", GUI_DoLabel),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_CALL_DoButton", GUI_DoButton),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_CALL_DoToggle", GUI_DoToggle),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_CALL_Internal_DoWindow", GUI_DoWindow),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_CALL_Internal_DoModalWindow", GUI_DoModalWindow),
    KAVRI_CALL("KavriEngine.GUI::INTERNAL_CALL_DragWindow", GUI_DragWindow),
    KAVRI_CALL("KavriEngine.GUI::BringWindowToFront", GUI_BringWindowToFront),
    KAVRI_CALL("KavriEngine.GUI::BringWindowToBack", GUI_BringWindowToBack),
    KAVRI_CALL("KavriEngine.GUI::FocusWindow", GUI_FocusWindow),
    KAVRI_CALL("KavriEngine.GUI::UnfocusWindow", GUI_UnfocusWindow),
    KAVRI_CALL("KavriEngine.GUI::Internal_BeginWindows", GUI_Internal_BeginWindows),
    KAVRI_CALL("KavriEngine.GUI::Internal_EndWindows", GUI_Internal_EndWindows),
    KAVRI_CALL("KavriEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect", GUILayoutUtility_GetWindowRect),
    KAVRI_CALL("KavriEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", GUILayoutUtility_MoveWindow),
    KAVRI_CALL("KavriEngine.GUILayoutUtility::INTERNAL_CALL_GetWindowsBounds", GUILayoutUtility_GetWindowsBounds),
    KAVRI_CALL("KavriEngine.GUI::InitializeGUIClipTexture", GUI_InitializeGUIClipTexture),
    KAVRI_CALL("KavriEngine.GUI::get_blendMaterial", GUI_get_blendMaterial),
    KAVRI_CALL("KavriEngine.GUI::get_blitMaterial", GUI_get_blitMaterial),
    KAVRI_CALL("KavriEngine.GUI::get_roundedRectMaterial", GUI_get_roundedRectMaterial),
    KAVRI_CALL("KavriEngine.GUI::SetNextControlName", GUI_SetNextControlName),
    KAVRI_CALL("KavriEngine.GUI::GetNameOfFocusedControl", GUI_GetNameOfFocusedControl),
    KAVRI_CALL("KavriEngine.GUI::FocusControl", GUI_FocusControl),
    KAVRI_CALL("KavriEngine.GUI::get_usePageScrollbars", GUI_get_usePageScrollbars),
    KAVRI_CALL("KavriEngine.GUI::InternalRepaintEditorWindow", GUI_InternalRepaintEditorWindow),
    KAVRI_CALL("KavriEngine.GUIStyleState::Init", GUIStyleState_Init),
    KAVRI_CALL("KavriEngine.GUIStyleState::Cleanup", GUIStyleState_Cleanup),
    KAVRI_CALL("KavriEngine.GUIStyleState::SetBackgroundInternal", GUIStyleState_SetBackgroundInternal),
    KAVRI_CALL("KavriEngine.GUIStyleState::GetBackgroundInternalFromDeserialization", GUIStyleState_GetBackgroundInternal),
    KAVRI_CALL("KavriEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_GetBackgroundInternal),
    KAVRI_CALL("KavriEngine.GUIStyleState::INTERNAL_get_textColor", GUIStyleState_get_textColor),
    KAVRI_CALL("KavriEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_set_textColor),
    KAVRI_CALL("KavriEngine.GUIStyle::Init", GUIStyle_Init),
    KAVRI_CALL("KavriEngine.GUIStyle::InitCopy", GUIStyle_InitCopy),
    KAVRI_CALL("KavriEngine.GUIStyle::Cleanup", GUIStyle_Cleanup),
    KAVRI_CALL("KavriEngine.GUIStyle::get_name", GUIStyle_get_name),
    KAVRI_CALL("KavriEngine.GUIStyle::set_name", GUIStyle_set_name),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr", GUIStyle_GetStyleStatePtr),
    KAVRI_CALL("KavriEngine.GUIStyle::AssignStyleState", GUIStyle_AssignStyleState),
    KAVRI_CALL("KavriEngine.GUIStyle::AssignRectOffset", GUIStyle_AssignRectOffset),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_GetRectOffsetValue", GUIStyle_GetRectOffsetValue),
    KAVRI_CALL("KavriEngine.GUIStyle::get_imagePosition", GUIStyle_get_imagePosition),
    KAVRI_CALL("KavriEngine.GUIStyle::set_imagePosition", GUIStyle_set_imagePosition),
    KAVRI_CALL("KavriEngine.GUIStyle::get_alignment", GUIStyle_get_alignment),
    KAVRI_CALL("KavriEngine.GUIStyle::set_alignment", GUIStyle_set_alignment),
    KAVRI_CALL("KavriEngine.GUIStyle::get_wordWrap", GUIStyle_get_wordWrap),
    KAVRI_CALL("KavriEngine.GUIStyle::set_wordWrap", GUIStyle_set_wordWrap),
    KAVRI_CALL("KavriEngine.GUIStyle::get_clipping", GUIStyle_get_clipping),
    KAVRI_CALL("KavriEngine.GUIStyle::set_clipping", GUIStyle_set_clipping),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_get_contentOffset", GUIStyle_get_contentOffset),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_set_contentOffset", GUIStyle_set_contentOffset),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_get_Internal_clipOffset", GUIStyle_get_clipOffset),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", GUIStyle_set_clipOffset),
    KAVRI_CALL("KavriEngine.GUIStyle::get_fixedWidth", GUIStyle_get_fixedWidth),
    KAVRI_CALL("KavriEngine.GUIStyle::set_fixedWidth", GUIStyle_set_fixedWidth),
    KAVRI_CALL("KavriEngine.GUIStyle::get_fixedHeight", GUIStyle_get_fixedHeight),
    KAVRI_CALL("KavriEngine.GUIStyle::set_fixedHeight", GUIStyle_set_fixedHeight),
    KAVRI_CALL("KavriEngine.GUIStyle::get_stretchWidth", GUIStyle_get_stretchWidth),
    KAVRI_CALL("KavriEngine.GUIStyle::set_stretchWidth", GUIStyle_set_stretchWidth),
    KAVRI_CALL("KavriEngine.GUIStyle::get_stretchHeight", GUIStyle_get_stretchHeight),
    KAVRI_CALL("KavriEngine.GUIStyle::set_stretchHeight", GUIStyle_set_stretchHeight),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_Internal_GetLineHeight),
    KAVRI_CALL("KavriEngine.GUIStyle::SetFontInternal", GUIStyle_SetFontInternal),
    KAVRI_CALL("KavriEngine.GUIStyle::GetFontInternalDuringLoadingThread", GUIStyle_GetFontInternal),
    KAVRI_CALL("KavriEngine.GUIStyle::GetFontInternal", GUIStyle_GetFontInternal),
    KAVRI_CALL("KavriEngine.GUIStyle::get_fontSize", GUIStyle_get_fontSize),
    KAVRI_CALL("KavriEngine.GUIStyle::set_fontSize", GUIStyle_set_fontSize),
    KAVRI_CALL("KavriEngine.GUIStyle::get_fontStyle", GUIStyle_get_fontStyle),
    KAVRI_CALL("KavriEngine.GUIStyle::set_fontStyle", GUIStyle_set_fontStyle),
    KAVRI_CALL("KavriEngine.GUIStyle::get_richText", GUIStyle_get_richText),
    KAVRI_CALL("KavriEngine.GUIStyle::set_richText", GUIStyle_set_richText),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_Draw", GUIStyle_Internal_Draw),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_Internal_Draw2),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip", GUIStyle_SetMouseTooltip),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel", GUIStyle_Internal_DrawPrefixLabel),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_GetCursorFlashOffset", GUIStyle_Internal_GetCursorFlashOffset),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", GUIStyle_Internal_DrawCursor),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_DrawWithTextSelection", GUIStyle_Internal_DrawWithTextSelection),
    KAVRI_CALL("KavriEngine.GUIStyle::SetDefaultFont", GUIStyle_SetDefaultFont),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", GUIStyle_Internal_GetCursorPixelPosition),
    KAVRI_CALL("KavriEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", GUIStyle_Internal_GetCursorStringIndex),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth", GUIStyle_Internal_GetNumCharactersThatFitWithinWidth),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_CalcSize", GUIStyle_Internal_CalcSize),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_CalcHeight", GUIStyle_Internal_CalcHeight),
    KAVRI_CALL("KavriEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_Internal_CalcMinMaxWidth),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetPixelsPerPoint", GUIUtility_GetPixelsPerPoint),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetControlID", GUIUtility_GetControlID),
    KAVRI_CALL("KavriEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", GUIUtility_GetNextControlID2),
    KAVRI_CALL("KavriEngine.GUIUtility::GetPermanentControlID", GUIUtility_GetPermanentControlID),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetHotControl", GUIUtility_GetHotControl),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_SetHotControl", GUIUtility_SetHotControl),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetKeyboardControl", GUIUtility_GetKeyboardControl),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_SetKeyboardControl", GUIUtility_SetKeyboardControl),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_GetDefaultSkin),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetBuiltinSkin", GUIUtility_GetBuiltinSkin),
    KAVRI_CALL("KavriEngine.GUIUtility::UpdateUndoName", GUIUtility_UpdateUndoName),
    KAVRI_CALL("KavriEngine.GUIUtility::GetChanged", GUIUtility_GetChanged),
    KAVRI_CALL("KavriEngine.GUIUtility::SetChanged", GUIUtility_SetChanged),
    KAVRI_CALL("KavriEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", GUIUtility_SetDidGUIWindowsEatLastEvent),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_ExitGUI", GUIUtility_Internal_ExitGUI),
    KAVRI_CALL("KavriEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_get_systemCopyBuffer),
    KAVRI_CALL("KavriEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_set_systemCopyBuffer),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_GetGUIDepth),
    KAVRI_CALL("KavriEngine.GUIUtility::get_mouseUsed", GUIUtility_get_mouseUsed),
    KAVRI_CALL("KavriEngine.GUIUtility::set_mouseUsed", GUIUtility_set_mouseUsed),
    KAVRI_CALL("KavriEngine.GUIUtility::get_hasModalWindow", GUIUtility_get_hasModalWindow),
    KAVRI_CALL("KavriEngine.GUIUtility::get_textFieldInput", GUIUtility_get_textFieldInput),
    KAVRI_CALL("KavriEngine.GUIUtility::set_textFieldInput", GUIUtility_set_textFieldInput),
    KAVRI_CALL("KavriEngine.GUIUtility::CheckForTabEvent", GUIUtility_CheckForTabEvent),
    KAVRI_CALL("KavriEngine.GUIUtility::SetKeyboardControlToFirstControlId", GUIUtility_SetKeyboardControlToFirstControlId),
    KAVRI_CALL("KavriEngine.GUIUtility::SetKeyboardControlToLastControlId", GUIUtility_SetKeyboardControlToLastControlId),
    KAVRI_CALL("KavriEngine.GUIUtility::HasFocusableControls", GUIUtility_HasFocusableControls),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_Internal_Push", GUIClip_Push),
    KAVRI_CALL("KavriEngine.GUIClip::Internal_Pop", GUIClip_Pop),
    KAVRI_CALL("KavriEngine.GUIClip::Internal_GetCount", GUIClip_GetCount),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_GetTopRect", GUIClip_GetTopRect),
    KAVRI_CALL("KavriEngine.GUIClip::get_enabled", GUIClip_get_enabled),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", GUIClip_Unclip_Vector2),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_Clip_Vector2", GUIClip_Clip_Vector2),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_get_visibleRect", GUIClip_get_visibleRect),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_get_topmostRect", GUIClip_get_topmostRect),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_Unclip_Rect", GUIClip_Unclip_Rect),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect", GUIClip_Clip_Rect),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_UnclipToWindow_Vector2", GUIClip_UnclipToWindow_Vector2),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_UnclipToWindow_Rect", GUIClip_UnclipToWindow_Rect),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_ClipToWindow_Vector2", GUIClip_ClipToWindow_Vector2),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_ClipToWindow_Rect", GUIClip_ClipToWindow_Rect),
    KAVRI_CALL("KavriEngine.GUIClip::Reapply", GUIClip_Reapply),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_GetMatrix", GUIClip_GetMatrix),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_SetMatrix),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_GetTransform", GUIClip_GetTransform),
    KAVRI_CALL("KavriEngine.GUIClip::INTERNAL_CALL_SetTransform", GUIClip_SetTransform),
    KAVRI_CALL("KavriEngine.GUIClip::Internal_GetAbsoluteMousePosition", GUIClip_GetAbsoluteMousePosition),
    KAVRI_CALL("KavriEngine.StylePainter::Init", StylePainter_Init),
    KAVRI_CALL("KavriEngine.StylePainter::INTERNAL_CALL_DrawRect_Internal", StylePainter_DrawRect),
    KAVRI_CALL("KavriEngine.StylePainter::INTERNAL_CALL_DrawTexture_Internal", StylePainter_DrawTexture),
    KAVRI_CALL("KavriEngine.StylePainter::INTERNAL_CALL_DrawText_Internal", StylePainter_DrawText),
    KAVRI_CALL("KavriEngine.StylePainter::ComputeTextWidth_Internal", StylePainter_ComputeTextWidth),
    KAVRI_CALL("KavriEngine.StylePainter::ComputeTextHeight_Internal", StylePainter_ComputeTextHeight),
    KAVRI_CALL("KavriEngine.StylePainter::INTERNAL_CALL_GetCursorPosition_Internal", StylePainter_GetCursorPosition),
    KAVRI_CALL("KavriEngine.GUISettings::Internal_GetCursorFlashSpeed", GUISettings_GetCursorFlashSpeed),
    KAVRI_CALL("KavriEngine.GUIUtility::BeginContainerFromOwner", GUIUtility_BeginContainerFromOwner),
    KAVRI_CALL("KavriEngine.GUIUtility::BeginContainer", GUIUtility_BeginContainer),
    KAVRI_CALL("KavriEngine.GUIUtility::Internal_EndContainer", GUIUtility_Internal_EndContainer),
    KAVRI_CALL("KavriEngine.ObjectGUIState::Internal_Create", ObjectGUIState_Create),
    KAVRI_CALL("KavriEngine.ObjectGUIState::Internal_Destroy", ObjectGUIState_Destroy),
};
#undef KAVRI_CALL
// Derived from the table: on a 64-bit build a row is two pointers, 16 bytes, so a table of 160
// bytes would count 10 rows.
constexpr int kCallCount = int(sizeof(kCalls) / sizeof(kCalls[0]));
} // namespace

const char* const* GetIMGUIInternalCallNames(int& count)
{
    // Static, so the answer stays valid after the return and the caller must not free it. Each
    // call fills it with the same pointers again, taken from the table's string literals.
    static const char* names[kCallCount];
    for (int i = 0; i < kCallCount; ++i)
        names[i] = kCalls[i].name;
    count = kCallCount;
    return names;
}

// Has to run before managed GUI code does, since a managed call without a registered function
// cannot be resolved. The hooks installed at the end serve the other direction, from native GUI
// code into managed code.
void RegisterIMGUIBindings()
{
    for (const CallEntry& call : kCalls)
        RegisterInternalCall(call.name, call.function);
    InstallGUIManagedHooks();
}
