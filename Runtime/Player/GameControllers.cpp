// The legacy input manager's game controllers over SDL's controller layer.
#include "Runtime/Player/GameControllers.h"

#include "Runtime/Input/ExternalJoystickRegistry.h"
#include "Runtime/Input/GameControllerMapping.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/SDLPlatform.h"

#include <cstdio>

namespace
{
// SDL's d-pad buttons.
enum : int32_t
{
    // The values equal SDL 2's own d-pad button indices, so they can be compared directly with the
    // index read from an event.
    kDpadUp = 11,
    kDpadDown = 12,
    kDpadLeft = 13,
    kDpadRight = 14,
};

// SDL axis values run from -32768 to 32767: full negative deflection reads slightly below -1.
constexpr float kAxisScale = 32767.0f;

// One entry per instance id, in ascending id order. LowerBound's search and the size
// GetJoystickNames takes from the last entry both depend on that order, so insert only at the
// position LowerBound returns.
dynamic_array<PlatformInputState::OpenController>& OpenControllers()
{
    return GetPlatformInputState().openControllers;
}

// External joysticks are numbered after the controllers open here.
[[maybe_unused]] const bool s_PlatformJoystickNamesInstalled = (SetPlatformJoystickNamesFunction(&GetJoystickNames), true);

// The position of the instance id, or of the first larger one.
size_t LowerBound(int32_t instanceId)
{
    const dynamic_array<PlatformInputState::OpenController>& open = OpenControllers();
    size_t first = 0;
    size_t count = open.size();
    // Halves the range until it is empty. With ids 2, 5, 9 and a search for 6, the middle id 5 is
    // smaller, so first becomes 2 and count 1; 9 is not smaller, so count becomes 0 and the answer
    // is 2. The result can equal the list's size, which callers check before indexing.
    while (count > 0)
    {
        const size_t half = count / 2;
        if (open[first + half].instanceId < instanceId)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }
    return first;
}

// Folds the button events of one drain into a single entry per name, sorted by name, for
// ApplyPendingJoystickButtons to write later.
void MarkPendingButton(const char* name, bool down)
{
    dynamic_array<PlatformInputState::PendingButton>& pending = GetPlatformInputState().pendingJoystickButtons;
    const EngineString key = EngineString::MakeReference(name);
    size_t position = 0;
    while (position < pending.size() && pending[position].name < key)
        ++position;
    if (position < pending.size() && pending[position].name == key)
    {
        // A press sticks: press then release, or release then press, both leave true, whichever
        // controller sent them.
        pending[position].down = pending[position].down || down;
        return;
    }
    // The name points into the caller's stack buffer, so the entry gets a string of its own that
    // lasts until the drain ends.
    pending.insert(pending.begin() + position, PlatformInputState::PendingButton{EngineString(name, kMemString), down});
}
}

void OnControllerAdded(const PlatformEvent& event)
{
    const int32_t index = GetEventDeviceId(event);
    if (!IsGameController(index))
        return;
    SDL_GameController* controller = OpenGameController(index);
    if (controller == nullptr)
        return;
    (void)GetGameControllerNameForIndex(index);
    // The device index is good only for opening. Later events carry the instance id, so the entry
    // is stored under that.
    const int32_t instanceId = GetControllerInstanceId(controller);
    dynamic_array<PlatformInputState::OpenController>& open = OpenControllers();
    const size_t position = LowerBound(instanceId);
    if (position < open.size() && open[position].instanceId == instanceId)
    {
        // SDL counts the opens of one joystick: the open it replaces goes back, or the
        // controller would never close when it is removed.
        CloseGameController(open[position].controller);
        open[position].controller = controller;
        return;
    }
    open.insert(open.begin() + position, PlatformInputState::OpenController{instanceId, controller});
}

void OnControllerRemoved(const PlatformEvent& event)
{
    const int32_t instanceId = GetEventDeviceId(event);
    dynamic_array<PlatformInputState::OpenController>& open = OpenControllers();
    const size_t position = LowerBound(instanceId);
    // A device that was never opened here has no entry, and its removal is ignored.
    if (position >= open.size() || open[position].instanceId != instanceId)
        return;
    CloseGameController(open[position].controller);
    open.erase(open.begin() + position);
}

void OnControllerAxis(const PlatformEvent& event)
{
    InputManager* manager = GetInputManagerOrNull();
    if (manager == nullptr)
        return;
    const int32_t joystick = GetEventDeviceId(event) + 1;
    // Dividing by 32767 makes 32767 exactly 1, 16384 about 0.500015 and -32768 about -1.0000305;
    // the result is not clamped here.
    manager->SetJoystickAxis(joystick, ControllerAxisToJoystickAxis(GetControllerAxisIndex(event)), float(GetControllerAxisValue(event)) / kAxisScale);
}

// The d-pad becomes axis values. Any other button sets its own joystick's key at once, while the
// key shared by all joysticks waits in the pending list, since several controllers may change it
// in one drain.
void OnControllerButton(const PlatformEvent& event, bool down)
{
    InputManager* manager = GetInputManagerOrNull();
    if (manager == nullptr)
        return;
    const int32_t joystick = GetEventDeviceId(event) + 1;
    const int32_t button = GetControllerButtonIndex(event);
    if (IsControllerDpadButton(button))
    {
        // Up and left give -1, down and right +1, and a release 0. Opposite directions share an
        // axis, so the latest event sets its value.
        const float value = !down ? 0.0f : (button == kDpadUp || button == kDpadLeft ? -1.0f : 1.0f);
        manager->SetJoystickAxis(joystick, ControllerAxisToJoystickAxis(button), value);
        return;
    }
    const int32_t joystickButton = ControllerButtonToJoystickButton(button);
    char name[100];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, joystickButton);
    // Joysticks above 16 have no such key: code 0 is never pressed, or every axis without a
    // button would read held.
    const int32_t keyCode = KeyNameToKeyCodeIfAny(EngineString::MakeReference(name));
    if (keyCode != 0)
        manager->SetKeyState(keyCode, down);
    std::snprintf(name, sizeof(name), "joystick button %d", joystickButton);
    // Reached even when the joystick's own key has no code, so a high-numbered controller still
    // counts for the any-joystick button.
    MarkPendingButton(name, down);
}

void ApplyPendingJoystickButtons()
{
    dynamic_array<PlatformInputState::PendingButton>& pending = GetPlatformInputState().pendingJoystickButtons;
    InputManager* manager = GetInputManagerOrNull();
    if (manager == nullptr)
    {
        // Without a manager the entries are dropped, so they cannot reach one that is set later.
        pending.clear();
        return;
    }
    // Ascending names: a button goes down when some controller pressed it during the drain, up
    // when the drain saw only its releases.
    for (const PlatformInputState::PendingButton& entry : pending)
        manager->SetKeyState(KeyNameToKeyCodeIfAny(entry.name), entry.down);
    pending.clear();
}

void GetJoystickNames(dynamic_array<EngineString>& names)
{
    names.clear();
    const dynamic_array<PlatformInputState::OpenController>& open = OpenControllers();
    if (open.empty() || open.back().instanceId < 0)
        return;
    // Sized by the largest id, which is the last: open ids 0 and 3 give four names, with positions
    // 1 and 2 empty.
    names.resize_initialized(size_t(open.back().instanceId) + 1, EngineString(kMemString));
    for (const PlatformInputState::OpenController& entry : open)
    {
        // A negative id cast to size_t would index far outside the list.
        if (entry.instanceId < 0)
            continue;
        const char* name = GetGameControllerName(entry.controller);
        names[size_t(entry.instanceId)] = EngineString(name != nullptr ? name : "", kMemString);
    }
}

bool IsJoystickPreconfigured(const EngineString& name)
{
    for (const PlatformInputState::OpenController& entry : OpenControllers())
    {
        const char* controllerName = GetGameControllerName(entry.controller);
        // A controller without a name matches nothing, not even an empty string.
        if (controllerName != nullptr && name == controllerName)
            return true;
    }
    return false;
}

void ForgetOpenControllers()
{
    OpenControllers().clear();
    // Button changes still waiting go too, or the next ApplyPendingJoystickButtons would write
    // them.
    GetPlatformInputState().pendingJoystickButtons.clear();
}
