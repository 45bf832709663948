// The SDL platform layer over SDL 2.
#include "Runtime/Player/SDLPlatform.h"

#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/Images/PNGReading.h"
#include "Runtime/Input/InputDeviceDescriptor.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/NativeInputEvents.h"
#include "Runtime/Input/UsbDeviceNames.h"
#include "Runtime/Player/GamepadDevice.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Utilities/ElapsedRealtime.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The events cross the layer as opaque blocks of SDL 2's public size.
static_assert(sizeof(SDL_Event) == kPlatformEventSize && sizeof(PlatformEvent) == kPlatformEventSize, "SDL event block size");
static_assert(alignof(SDL_Event) <= alignof(PlatformEvent), "SDL event block alignment");
static_assert(offsetof(SDL_Event, window.data1) == 16 && offsetof(SDL_Event, key.keysym.mod) == 24, "SDL event layout");
static_assert(offsetof(SDL_Event, caxis.value) == 16 && offsetof(SDL_Event, cbutton.button) == 12, "SDL controller event layout");
static_assert(uint32_t(kPlatformEventQuit) == uint32_t(SDL_QUIT) && uint32_t(kPlatformEventWindow) == uint32_t(SDL_WINDOWEVENT) && uint32_t(kPlatformEventKeyDown) == uint32_t(SDL_KEYDOWN)
        && uint32_t(kPlatformEventControllerAxisMotion) == uint32_t(SDL_CONTROLLERAXISMOTION) && uint32_t(kPlatformEventControllerDeviceAdded) == uint32_t(SDL_CONTROLLERDEVICEADDED)
        && uint32_t(kPlatformEventMouseButtonDown) == uint32_t(SDL_MOUSEBUTTONDOWN) && uint32_t(kPlatformEventTextInput) == uint32_t(SDL_TEXTINPUT),
    "SDL event numbers");
static_assert(uint32_t(kPlatformEventMouseWheel) == uint32_t(SDL_MOUSEWHEEL) && uint32_t(kPlatformEventFingerDown) == uint32_t(SDL_FINGERDOWN)
        && uint32_t(kPlatformEventFingerUp) == uint32_t(SDL_FINGERUP) && uint32_t(kPlatformEventFingerMotion) == uint32_t(SDL_FINGERMOTION)
        && uint32_t(kPlatformWindowEventResized) == uint32_t(SDL_WINDOWEVENT_RESIZED) && uint32_t(kPlatformWindowEventFocusGained) == uint32_t(SDL_WINDOWEVENT_FOCUS_GAINED),
    "SDL input event numbers");
static_assert(kPlatformMouseButtonLeft == SDL_BUTTON_LEFT && kPlatformMouseButtonMiddle == SDL_BUTTON_MIDDLE && kPlatformMouseButtonRight == SDL_BUTTON_RIGHT
        && kPlatformMouseMaskLeft == SDL_BUTTON_LMASK && kPlatformMouseMaskMiddle == SDL_BUTTON_MMASK && kPlatformMouseMaskRight == SDL_BUTTON_RMASK,
    "SDL mouse buttons");
static_assert(uint32_t(kPlatformWindowEventClose) == uint32_t(SDL_WINDOWEVENT_CLOSE) && uint32_t(kPlatformWindowEventFocusLost) == uint32_t(SDL_WINDOWEVENT_FOCUS_LOST)
        && uint32_t(kPlatformWindowEventSizeChanged) == uint32_t(SDL_WINDOWEVENT_SIZE_CHANGED) && uint32_t(kPlatformWindowEventMoved) == uint32_t(SDL_WINDOWEVENT_MOVED),
    "SDL window event numbers");
static_assert(kPlatformWindowFlagsWindowed == (SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS),
    "windowed flags");
static_assert(uint32_t(kPlatformWindowFlagsFullscreen) == (uint32_t(kPlatformWindowFlagsWindowed) | uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP)),
    "full-screen flags");
static_assert(uint32_t(kPlatformWindowFlagResizable) == uint32_t(SDL_WINDOW_RESIZABLE), "resizable flag");
static_assert(kPlatformWindowFlagsOffscreen == (SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN), "off-screen flags");

namespace
{
const SDL_Event& AsSDL(const PlatformEvent& event)
{
    return *reinterpret_cast<const SDL_Event*>(event.bytes);
}
SDL_Event* AsSDL(PlatformEvent& event)
{
    return reinterpret_cast<SDL_Event*>(event.bytes);
}

void KeepWindowOnFocusLoss()
{
    SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
}

void SetWindowIconFromFile(SDL_Window* window, const char* iconPath)
{
    dynamic_array<uint8_t> pixels(kMemTexture);
    int width = 0;
    int height = 0;
    if (!ReadPNGFileAsRGBA32(iconPath, pixels, width, height))
        return;
    SDL_Surface* surface = CreateRGBASurfaceFrom(pixels.data(), width, height, width * 4);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}
}

bool StartPlatform()
{
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a Wayland display SDL's Wayland back end could only fail, and its library prints a
    // complaint on the way: X11 is the only window system to try then.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0;
}

void StopPlatform()
{
    SDL_Quit();
    ForgetGLEntryPoints();
}

bool IsPlatformVideoStarted()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

const char* GetPlatformError()
{
    return SDL_GetError();
}

uint32_t GetPlayerWindowFlags(bool fullscreen, bool resizable)
{
    uint32_t flags = fullscreen ? kPlatformWindowFlagsFullscreen : kPlatformWindowFlagsWindowed;
    if (resizable)
        flags |= kPlatformWindowFlagResizable;
    return flags;
}

SDL_Window* CreatePlayerWindow(const char* title, const char* iconPath, int x, int y, int width, int height, bool fullscreen, bool resizable)
{
    KeepWindowOnFocusLoss();
    if (x == 0 && y == 0)
        x = y = SDL_WINDOWPOS_CENTERED;
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, GetPlayerWindowFlags(fullscreen, resizable));
    if (window != nullptr && iconPath != nullptr)
        SetWindowIconFromFile(window, iconPath);
    return window;
}

SDL_Window* CreateDialogWindow(const char* title, int width, int height)
{
    KeepWindowOnFocusLoss();
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, kPlatformWindowFlagsWindowed);
}

SDL_Window* CreateDisplayWindow(const char* title, int width, int height, int displayIndex, bool fullscreen)
{
    KeepWindowOnFocusLoss();
    const int position = int(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex));
    return SDL_CreateWindow(title, position, position, width, height, fullscreen ? kPlatformWindowFlagsFullscreen : kPlatformWindowFlagsWindowed);
}

SDL_Window* CreateOffscreenWindow(int width, int height)
{
    return SDL_CreateWindow("Offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, kPlatformWindowFlagsOffscreen);
}

void DestroyWindow(SDL_Window* window)
{
    // SDL unloads its GL library with the last GL window.
    SDL_DestroyWindow(window);
    ForgetGLEntryPoints();
}

void RaiseWindow(SDL_Window* window)
{
    SDL_RaiseWindow(window);
}

void SetWindowSize(SDL_Window* window, int width, int height)
{
    SDL_SetWindowSize(window, width, height);
}

void GetWindowSize(SDL_Window* window, int& width, int& height)
{
    SDL_GetWindowSize(window, &width, &height);
}

int GetWindowDisplayIndex(SDL_Window* window)
{
    return SDL_GetWindowDisplayIndex(window);
}

void SetWindowFullscreenDesktop(SDL_Window* window, bool fullscreen)
{
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SetScreenSaverEnabled(bool enabled)
{
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

SystemWindowInfo GetSystemWindowInfo(SDL_Window* window)
{
    SystemWindowInfo result = {kSystemWindowNone, nullptr, nullptr, nullptr};
    SDL_SysWMinfo info;
    std::memset(&info, 0, sizeof(info));
    info.version.major = 2;
    info.version.minor = 0;
    info.version.patch = 5;
    if (!SDL_GetWindowWMInfo(window, &info))
    {
        PrintConsole("Error getting system window info: %s\n", SDL_GetError());
        return result;
    }
    switch (info.subsystem)
    {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
        result.kind = kSystemWindowX11;
        result.a = info.info.x11.display;
        result.b = reinterpret_cast<void*>(static_cast<uintptr_t>(info.info.x11.window));
        return result;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
        // Only the display and the surface are real: SDL no longer fills the shell surface.
        result.kind = kSystemWindowWayland;
        result.a = info.info.wl.display;
        result.c = info.info.wl.surface;
        return result;
#endif
    default:
        PrintConsole("Unsupported backend %d\n", int(info.subsystem));
        return result;
    }
}

int GetDisplayCountFromSystem()
{
    return SDL_GetNumVideoDisplays();
}

const char* GetDisplayNameFromSystem(int index)
{
    return SDL_GetDisplayName(index);
}

bool GetDesktopMode(int index, int& width, int& height, int& refreshRate)
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(index, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    refreshRate = mode.refresh_rate;
    return true;
}

bool GetDisplayOrigin(int index, int& x, int& y)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0)
        return false;
    x = bounds.x;
    y = bounds.y;
    return true;
}

void GetDisplayBounds(int index, PlatformRect& bounds)
{
    SDL_Rect rect = {0, 0, 0, 0};
    SDL_GetDisplayBounds(index, &rect);
    bounds = PlatformRect{rect.x, rect.y, rect.w, rect.h};
}

void ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SetRelativeMouseMode(bool enabled)
{
    return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

bool CaptureMouse(bool enabled)
{
    return SDL_CaptureMouse(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

SDL_Window* GetMouseFocus()
{
    return SDL_GetMouseFocus();
}

void GetMouseWindowPosition(int& x, int& y)
{
    SDL_GetMouseState(&x, &y);
}

SDL_Surface* CreateRGBASurfaceFrom(void* pixels, int width, int height, int pitch)
{
    return SDL_CreateRGBSurfaceFrom(pixels, width, height, 32, pitch, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
}

void FreeSurface(SDL_Surface* surface)
{
    SDL_FreeSurface(surface);
}

SDL_Cursor* CreateColorCursor(SDL_Surface* surface, int hotX, int hotY)
{
    return SDL_CreateColorCursor(surface, hotX, hotY);
}

SDL_Cursor* GetCursor()
{
    return SDL_GetCursor();
}

void SetCursor(SDL_Cursor* cursor)
{
    SDL_SetCursor(cursor);
}

void FreeCursor(SDL_Cursor* cursor)
{
    SDL_FreeCursor(cursor);
}

void SetClipboardText(const char* text)
{
    SDL_SetClipboardText(text);
}

EngineString GetClipboardText()
{
    char* text = SDL_GetClipboardText();
    EngineString result(text != nullptr ? text : "");
    SDL_free(text);
    return result;
}

char* GetClipboardTextOwned()
{
    return SDL_GetClipboardText();
}

void FreeClipboardText(char* text)
{
    SDL_free(text);
}

int SetClipboardTextResult(const char* text)
{
    return SDL_SetClipboardText(text);
}

bool PollEvent(PlatformEvent& event)
{
    return SDL_PollEvent(AsSDL(event)) == 1;
}

void PumpEvents()
{
    SDL_PumpEvents();
}

void FlushEvent(uint32_t type)
{
    SDL_FlushEvent(type);
}

bool TakeTextInputEvent(PlatformEvent& event)
{
    // SDL queues the text a key typed right behind its key event. A text further back belongs to
    // a later key: taking it would give this key another key's character (and scan the queue).
    if (SDL_PeepEvents(AsSDL(event), 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || AsSDL(event)->type != SDL_TEXTINPUT)
        return false;
    return SDL_PeepEvents(AsSDL(event), 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1;
}

int GetEventSize()
{
    return int(sizeof(SDL_Event));
}

void StartPlatformInput() {}

uint32_t GetEventType(const PlatformEvent& event) { return AsSDL(event).type; }
uint32_t GetEventTimestamp(const PlatformEvent& event) { return AsSDL(event).common.timestamp; }
int32_t GetEventDeviceId(const PlatformEvent& event) { return AsSDL(event).cdevice.which; }
uint32_t GetEventWindowId(const PlatformEvent& event) { return AsSDL(event).window.windowID; }
uint8_t GetControllerAxisIndex(const PlatformEvent& event) { return AsSDL(event).caxis.axis; }
int16_t GetControllerAxisValue(const PlatformEvent& event) { return AsSDL(event).caxis.value; }
uint8_t GetControllerButtonIndex(const PlatformEvent& event) { return AsSDL(event).cbutton.button; }
uint8_t GetWindowEventKind(const PlatformEvent& event) { return AsSDL(event).window.event; }
int32_t GetWindowEventData1(const PlatformEvent& event) { return AsSDL(event).window.data1; }
int32_t GetWindowEventData2(const PlatformEvent& event) { return AsSDL(event).window.data2; }
uint8_t GetMouseButtonNumber(const PlatformEvent& event) { return AsSDL(event).button.button; }
uint8_t GetMouseClickCount(const PlatformEvent& event) { return AsSDL(event).button.clicks; }
int32_t GetMouseMotionX(const PlatformEvent& event) { return AsSDL(event).motion.x; }
int32_t GetMouseMotionY(const PlatformEvent& event) { return AsSDL(event).motion.y; }
int32_t GetMouseMotionRelativeX(const PlatformEvent& event) { return AsSDL(event).motion.xrel; }
int32_t GetMouseMotionRelativeY(const PlatformEvent& event) { return AsSDL(event).motion.yrel; }
uint32_t GetMouseMotionButtonState(const PlatformEvent& event) { return AsSDL(event).motion.state; }
int32_t GetKeyScanCode(const PlatformEvent& event) { return AsSDL(event).key.keysym.scancode; }
int32_t GetKeyCode(const PlatformEvent& event) { return AsSDL(event).key.keysym.sym; }
uint16_t GetKeyModifiers(const PlatformEvent& event) { return AsSDL(event).key.keysym.mod; }
bool GetKeyRepeat(const PlatformEvent& event) { return AsSDL(event).key.repeat != 0; }
const char* GetTextInputText(const PlatformEvent& event)
{
    // SDL ends the text with a zero; a block that was not made by SDL might not.
    static_assert(sizeof(SDL_TextInputEvent::text) == 32, "SDL text size");
    const char* text = AsSDL(event).text.text;
    return std::memchr(text, 0, sizeof(SDL_TextInputEvent::text)) != nullptr ? text : "";
}
int32_t GetMouseWheelX(const PlatformEvent& event) { return AsSDL(event).wheel.x; }
int32_t GetMouseWheelY(const PlatformEvent& event) { return AsSDL(event).wheel.y; }
float GetFingerX(const PlatformEvent& event) { return AsSDL(event).tfinger.x; }
float GetFingerY(const PlatformEvent& event) { return AsSDL(event).tfinger.y; }
float GetFingerDeltaX(const PlatformEvent& event) { return AsSDL(event).tfinger.dx; }
float GetFingerDeltaY(const PlatformEvent& event) { return AsSDL(event).tfinger.dy; }

bool IsControlModifier(uint16_t modifiers) { return (modifiers & 0xC0) != 0; }
bool IsShiftModifier(uint16_t modifiers) { return (modifiers & 0x03) != 0; }
bool IsCapsLockModifier(uint16_t modifiers) { return (modifiers & 0x2000) != 0; }
bool IsAltModifier(uint16_t modifiers) { return (modifiers & 0x300) != 0; }
bool IsCommandModifier(uint16_t modifiers) { return (modifiers & 0xC00) != 0; }

double EventTimeToRealtime(uint32_t timestamp)
{
    const uint32_t age = SDL_GetTicks() - timestamp;
    return GetElapsedRealtime() - double(age) / 1000.0;
}

int32_t SDLKeyToKeyCode(int32_t sdlKey)
{
    if (sdlKey == 8 || sdlKey == 9 || sdlKey == 13 || sdlKey == 27)
        return sdlKey;
    if (sdlKey >= 28 && sdlKey <= 127)
        return (sdlKey >= 'A' && sdlKey <= 'Z') ? sdlKey + ('a' - 'A') : sdlKey;
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return 282 + (sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F15)
        return 294 + (sdlKey - SDLK_F13);
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9)
        return 257 + (sdlKey - SDLK_KP_1);
    switch (sdlKey)
    {
    case SDLK_CAPSLOCK: return 301;
    case SDLK_PRINTSCREEN: return 316;
    case SDLK_SCROLLLOCK: return 302;
    case SDLK_PAUSE: return 19;
    case SDLK_INSERT: return 277;
    case SDLK_HOME: return 278;
    case SDLK_PAGEUP: return 280;
    case SDLK_END: return 279;
    case SDLK_PAGEDOWN: return 281;
    case SDLK_RIGHT: return 275;
    case SDLK_LEFT: return 276;
    case SDLK_DOWN: return 274;
    case SDLK_UP: return 273;
    case SDLK_NUMLOCKCLEAR: return 300;
    case SDLK_KP_DIVIDE: return 267;
    case SDLK_KP_MULTIPLY: return 268;
    case SDLK_KP_MINUS: return 269;
    case SDLK_KP_PLUS: return 270;
    case SDLK_KP_ENTER: return 271;
    case SDLK_KP_0: return 256;
    case SDLK_KP_PERIOD: return 266;
    case SDLK_KP_EQUALS: return 272;
    case SDLK_POWER: return 320;
    case SDLK_HELP: return 315;
    case SDLK_MENU: return 319;
    case SDLK_UNDO: return 322;
    case SDLK_SYSREQ: return 317;
    case SDLK_CLEAR: return 12;
    case SDLK_LCTRL: return 306;
    case SDLK_LSHIFT: return 304;
    case SDLK_LALT: return 308;
    case SDLK_LGUI: return 310;
    case SDLK_RCTRL: return 305;
    case SDLK_RSHIFT: return 303;
    case SDLK_RALT: return 307;
    case SDLK_RGUI: return 309;
    case SDLK_MODE: return 313;
    default: return 0;
    }
}

int32_t SDLKeyToKeyCodeFromEvent(const PlatformEvent& event)
{
    return SDLKeyToKeyCode(GetKeyCode(event));
}

int32_t SDLKeyToCharacter(int32_t sdlKey)
{
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9)
        return '1' + (sdlKey - SDLK_KP_1);
    switch (sdlKey)
    {
    case SDLK_TAB: return 9;
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_ENTER: return '\n';
    case SDLK_KP_0: return '0';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_EQUALS: return '=';
    default: return SDLKeyToKeyCode(sdlKey);
    }
}

int32_t SDLKeyToCharacterFromEvent(const PlatformEvent& event)
{
    return SDLKeyToCharacter(GetKeyCode(event));
}

bool IsGameController(int index)
{
    return SDL_IsGameController(index) == SDL_TRUE;
}

SDL_GameController* OpenGameController(int index)
{
    return SDL_GameControllerOpen(index);
}

void CloseGameController(SDL_GameController* controller)
{
    SDL_GameControllerClose(controller);
}

const char* GetGameControllerName(SDL_GameController* controller)
{
    return SDL_GameControllerName(controller);
}

const char* GetGameControllerNameForIndex(int index)
{
    return SDL_GameControllerNameForIndex(index);
}

int32_t GetControllerInstanceId(SDL_GameController* controller)
{
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

void GetControllerGuid(SDL_GameController* controller, uint8_t guid[16])
{
    const SDL_JoystickGUID id = SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller));
    std::memcpy(guid, id.data, 16);
}

EngineString GetControllerMapping(SDL_GameController* controller)
{
    char* mapping = SDL_GameControllerMapping(controller);
    EngineString result(mapping != nullptr ? mapping : "");
    SDL_free(mapping);
    return result;
}

bool AddControllerMapping(const char* mapping)
{
    return SDL_GameControllerAddMapping(mapping) != -1;
}

void OnNativeGamepadRemoved(const PlatformEvent& event)
{
    // The entry and its handle stay until shutdown: its device object may still be asked by id,
    // and SDL never gives a re-plugged controller this instance id again.
    if (const int32_t deviceId = GetControllerDeviceMap().FindDeviceId(GetEventDeviceId(event)))
        QueueDeviceDisconnectedEvent(deviceId, -1.0);
}

void OnNativeGamepadAxis(const PlatformEvent& event)
{
    const int32_t deviceId = GetControllerDeviceMap().FindDeviceId(GetEventDeviceId(event));
    if (deviceId == 0)
        return;
    const int16_t value = GetControllerAxisValue(event);
    QueueGenericEvent(kNativeInputGenericEventType, deviceId, EventTimeToRealtime(GetEventTimestamp(event)), GetControllerAxisIndex(event), value,
        value / 32768.0);
}

void OnNativeGamepadButton(const PlatformEvent& event)
{
    const int32_t deviceId = GetControllerDeviceMap().FindDeviceId(GetEventDeviceId(event));
    if (deviceId == 0)
        return;
    const bool down = GetEventType(event) == SDL_CONTROLLERBUTTONDOWN;
    QueueGenericEvent(kNativeInputGenericEventType, deviceId, EventTimeToRealtime(GetEventTimestamp(event)), GetControllerButtonIndex(event) + 6,
        down ? 1 : 0, down ? 1.0 : 0.0);
}

int32_t OnGamepadAdded(const PlatformEvent& event)
{
    // A device-added event names the joystick's device index, not an instance id.
    const int index = GetEventDeviceId(event);
    SDL_GameController* controller = OpenGameController(index);
    if (controller == nullptr)
        return 0;
    const int32_t instanceId = GetControllerInstanceId(controller);
    if (!IsGameController(index))
    {
        CloseGameController(controller);
        return 0;
    }
    ControllerDeviceMap& devices = GetControllerDeviceMap();
    if (const int32_t known = devices.FindDeviceId(instanceId))
    {
        // The same controller reported again: its device came back. SDL counts opens, so this
        // one goes back.
        CloseGameController(controller);
        ReportInputDeviceReconnect(known, GetElapsedRealtimeForInput());
        return known;
    }
    InputDeviceDescriptor descriptor;
    descriptor.kind = kInputDeviceGamepad;
    descriptor.interfaceName = "SDL";
    descriptor.type = "Gamepad";
    descriptor.sdlJoystickId = instanceId;
    JoystickGuid guid;
    GetControllerGuid(controller, guid.data);
    LookupUsbDeviceNames(guid, descriptor.manufacturer, descriptor.product, descriptor.version);
    if (descriptor.product.empty())
    {
        const char* name = GetGameControllerName(controller);
        if (name != nullptr)
            descriptor.product = name;
    }
    GamepadDevice* device = KAVRI_NEW(GamepadDevice, kMemInput)(controller);
    const int32_t deviceId = devices.Register(instanceId, controller, device, WriteInputDeviceDescriptor(descriptor));
    if (deviceId == 0)
    {
        KAVRI_DELETE(device, kMemInput);
        CloseGameController(controller);
    }
    return deviceId;
}

int GetJoystickCount()
{
    return SDL_NumJoysticks();
}

const char* GetAxisName(int axis)
{
    return SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
}

const char* GetButtonName(int button)
{
    return SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
}

SDL_Renderer* CreateRenderer(SDL_Window* window)
{
    return SDL_CreateRenderer(window, -1, 0);
}

void DestroyRenderer(SDL_Renderer* renderer)
{
    SDL_DestroyRenderer(renderer);
}

void SetDrawColor(SDL_Renderer* renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    SDL_SetRenderDrawColor(renderer, r, g, b, a);
}

void ClearRenderer(SDL_Renderer* renderer)
{
    SDL_RenderClear(renderer);
}

void PresentRenderer(SDL_Renderer* renderer)
{
    SDL_RenderPresent(renderer);
}

PlatformGLContext GetCurrentGLContext()
{
    return SDL_GL_GetCurrentContext();
}

SDL_Window* GetCurrentGLWindow()
{
    return SDL_GL_GetCurrentWindow();
}

bool MakeGLCurrent(SDL_Window* window, PlatformGLContext context)
{
    return SDL_GL_MakeCurrent(window, context) == 0;
}

void DeleteGLContext(PlatformGLContext context)
{
    SDL_GL_DeleteContext(context);
}

void SwapGLWindow(SDL_Window* window)
{
    SDL_GL_SwapWindow(window);
}

bool SetGLSwapInterval(int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

bool IsGLExtensionSupported(const char* name)
{
    return SDL_GL_ExtensionSupported(name) == SDL_TRUE;
}

void* GetGLProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

int GetGLMultisampleBuffers()
{
    int value = 0;
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &value);
    return value;
}
