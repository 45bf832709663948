// The SDL platform layer: the one place where the player shell, the screen manager, input, the
// cursor and clipboard code and the graphics devices touch SDL. Free functions without state that
// turn SDL's results into engine conventions (bools, engine key codes, real time).
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstddef>
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Cursor;
struct SDL_Surface;
typedef struct _SDL_GameController SDL_GameController;
// SDL's context type is a plain pointer.
typedef void* PlatformGLContext;

// An SDL event as an opaque block at SDL 2's public layout (56 bytes); read only through the
// accessors.
inline constexpr size_t kPlatformEventSize = 56;
struct PlatformEvent
{
    alignas(8) uint8_t bytes[kPlatformEventSize];
};

// The native window for the Vulkan surface: X11 {1, display, window, 0}, Wayland {2, display,
// 0, surface}; kind 0 when there is none.
enum SystemWindowKind : int32_t
{
    kSystemWindowNone = 0,
    kSystemWindowX11 = 1,
    kSystemWindowWayland = 2,
};
struct SystemWindowInfo
{
    int32_t kind;
    void* a;
    void* b;
    void* c;
};

struct PlatformRect
{
    int32_t x, y, width, height;
};

// Start-up and shutdown. SDL's own close-signal handlers stay off: the main loop takes those
// signals itself.
bool StartPlatform();
void StopPlatform();
bool IsPlatformVideoStarted();
// SDL's text of the last failure.
const char* GetPlatformError();

// Window flag words (SDL_WINDOW_* combinations).
enum : uint32_t
{
    kPlatformWindowFlagsWindowed = 0x606,
    kPlatformWindowFlagsFullscreen = 0x1607,
    kPlatformWindowFlagResizable = 0x20,
    kPlatformWindowFlagsOffscreen = 0xA,
};
uint32_t GetPlayerWindowFlags(bool fullscreen, bool resizable);

// Windows. (0, 0) centres the player window. A missing or unreadable icon leaves it without one.
SDL_Window* CreatePlayerWindow(const char* title, const char* iconPath, int x, int y, int width, int height, bool fullscreen, bool resizable);
SDL_Window* CreateDialogWindow(const char* title, int width, int height);
SDL_Window* CreateDisplayWindow(const char* title, int width, int height, int displayIndex, bool fullscreen);
SDL_Window* CreateOffscreenWindow(int width, int height);
void DestroyWindow(SDL_Window* window);
void RaiseWindow(SDL_Window* window);
void SetWindowSize(SDL_Window* window, int width, int height);
void GetWindowSize(SDL_Window* window, int& width, int& height);
int GetWindowDisplayIndex(SDL_Window* window);
void SetWindowFullscreenDesktop(SDL_Window* window, bool fullscreen);
void SetScreenSaverEnabled(bool enabled);
SystemWindowInfo GetSystemWindowInfo(SDL_Window* window);

// Displays.
int GetDisplayCountFromSystem();
const char* GetDisplayNameFromSystem(int index);
bool GetDesktopMode(int index, int& width, int& height, int& refreshRate);
bool GetDisplayOrigin(int index, int& x, int& y);
void GetDisplayBounds(int index, PlatformRect& bounds);

// Mouse and cursor.
void ShowCursor(bool show);
bool SetRelativeMouseMode(bool enabled);
bool CaptureMouse(bool enabled);
SDL_Window* GetMouseFocus();
// The mouse position in window pixels (top-left origin).
void GetMouseWindowPosition(int& x, int& y);
SDL_Surface* CreateRGBASurfaceFrom(void* pixels, int width, int height, int pitch);
void FreeSurface(SDL_Surface* surface);
SDL_Cursor* CreateColorCursor(SDL_Surface* surface, int hotX, int hotY);
SDL_Cursor* GetCursor();
void SetCursor(SDL_Cursor* cursor);
void FreeCursor(SDL_Cursor* cursor);

// Clipboard: the text is copied.
void SetClipboardText(const char* text);
EngineString GetClipboardText();
// The clipboard as the process services' backend takes it: SDL's own text, freed by SDL.
char* GetClipboardTextOwned();
void FreeClipboardText(char* text);
int SetClipboardTextResult(const char* text);

// Events.
bool PollEvent(PlatformEvent& event);
void PumpEvents();
void FlushEvent(uint32_t type);
// Takes the next queued event when it is a text-input event; false, taking nothing, otherwise.
bool TakeTextInputEvent(PlatformEvent& event);
int GetEventSize();
// The input start-up hook of this platform does nothing.
void StartPlatformInput();

// SDL event type numbers the shell handles.
enum : uint32_t
{
    kPlatformEventQuit = 0x100,
    kPlatformEventWindow = 0x200,
    kPlatformEventKeyDown = 0x300,
    kPlatformEventKeyUp = 0x301,
    kPlatformEventTextInput = 0x303,
    kPlatformEventMouseMotion = 0x400,
    kPlatformEventMouseButtonDown = 0x401,
    kPlatformEventMouseButtonUp = 0x402,
    kPlatformEventMouseWheel = 0x403,
    kPlatformEventControllerAxisMotion = 0x650,
    kPlatformEventControllerButtonDown = 0x651,
    kPlatformEventControllerButtonUp = 0x652,
    kPlatformEventControllerDeviceAdded = 0x653,
    kPlatformEventControllerDeviceRemoved = 0x654,
    kPlatformEventFingerDown = 0x700,
    kPlatformEventFingerUp = 0x701,
    kPlatformEventFingerMotion = 0x702,
};
// SDL's mouse button numbers and the button bits of a motion event's state.
enum : uint32_t
{
    kPlatformMouseButtonLeft = 1,
    kPlatformMouseButtonMiddle = 2,
    kPlatformMouseButtonRight = 3,
    kPlatformMouseMaskLeft = 1,
    kPlatformMouseMaskMiddle = 2,
    kPlatformMouseMaskRight = 4,
};
// SDL window event kinds.
enum : uint8_t
{
    kPlatformWindowEventMoved = 4,
    kPlatformWindowEventResized = 5,
    kPlatformWindowEventSizeChanged = 6,
    kPlatformWindowEventFocusGained = 12,
    kPlatformWindowEventFocusLost = 13,
    kPlatformWindowEventClose = 14,
};

uint32_t GetEventType(const PlatformEvent& event);
uint32_t GetEventTimestamp(const PlatformEvent& event);
int32_t GetEventDeviceId(const PlatformEvent& event);
uint32_t GetEventWindowId(const PlatformEvent& event);
uint8_t GetControllerAxisIndex(const PlatformEvent& event);
int16_t GetControllerAxisValue(const PlatformEvent& event);
uint8_t GetControllerButtonIndex(const PlatformEvent& event);
uint8_t GetWindowEventKind(const PlatformEvent& event);
int32_t GetWindowEventData1(const PlatformEvent& event);
int32_t GetWindowEventData2(const PlatformEvent& event);
uint8_t GetMouseButtonNumber(const PlatformEvent& event);
uint8_t GetMouseClickCount(const PlatformEvent& event);
int32_t GetMouseMotionX(const PlatformEvent& event);
int32_t GetMouseMotionY(const PlatformEvent& event);
int32_t GetMouseMotionRelativeX(const PlatformEvent& event);
int32_t GetMouseMotionRelativeY(const PlatformEvent& event);
uint32_t GetMouseMotionButtonState(const PlatformEvent& event);
int32_t GetKeyScanCode(const PlatformEvent& event);
int32_t GetKeyCode(const PlatformEvent& event);
uint16_t GetKeyModifiers(const PlatformEvent& event);
bool GetKeyRepeat(const PlatformEvent& event);
// The text of a text-input event, always ending within the event.
const char* GetTextInputText(const PlatformEvent& event);
int32_t GetMouseWheelX(const PlatformEvent& event);
int32_t GetMouseWheelY(const PlatformEvent& event);
// Finger events: the position and motion as fractions of the window.
float GetFingerX(const PlatformEvent& event);
float GetFingerY(const PlatformEvent& event);
float GetFingerDeltaX(const PlatformEvent& event);
float GetFingerDeltaY(const PlatformEvent& event);

// Modifier tests on a key event's modifier word.
bool IsControlModifier(uint16_t modifiers);
bool IsShiftModifier(uint16_t modifiers);
bool IsCapsLockModifier(uint16_t modifiers);
bool IsAltModifier(uint16_t modifiers);
bool IsCommandModifier(uint16_t modifiers);

// Real time of an SDL event time stamp (milliseconds since SDL started).
double EventTimeToRealtime(uint32_t timestamp);

// Key translation: SDL key codes to engine key codes (0 for keys without one) and to the
// character a key types.
int32_t SDLKeyToKeyCode(int32_t sdlKey);
int32_t SDLKeyToKeyCodeFromEvent(const PlatformEvent& event);
int32_t SDLKeyToCharacter(int32_t sdlKey);
int32_t SDLKeyToCharacterFromEvent(const PlatformEvent& event);

// Game controllers and joysticks.
bool IsGameController(int index);
SDL_GameController* OpenGameController(int index);
void CloseGameController(SDL_GameController* controller);
const char* GetGameControllerName(SDL_GameController* controller);
const char* GetGameControllerNameForIndex(int index);
int32_t GetControllerInstanceId(SDL_GameController* controller);
void GetControllerGuid(SDL_GameController* controller, uint8_t guid[16]);
EngineString GetControllerMapping(SDL_GameController* controller);
bool AddControllerMapping(const char* mapping);
int GetJoystickCount();
const char* GetAxisName(int axis);
const char* GetButtonName(int button);
// The native game-controller handlers, for controllers announced in the controller device map
// (events of other devices are dropped): axis motion as a generic event {axis, value, value /
// 32768}; a button as {button + 6, 1 or 0, 1.0 or 0.0}; a removal as the device's disconnection
// (its entry stays until shutdown).
void OnNativeGamepadAxis(const PlatformEvent& event);
void OnNativeGamepadButton(const PlatformEvent& event);
void OnNativeGamepadRemoved(const PlatformEvent& event);
// A device-added event for the native input system: opens the new controller and registers it.
// Its native device id, or 0 when it cannot be opened or registered.
int32_t OnGamepadAdded(const PlatformEvent& event);

// The small renderer of the input rebinding window.
SDL_Renderer* CreateRenderer(SDL_Window* window);
void DestroyRenderer(SDL_Renderer* renderer);
void SetDrawColor(SDL_Renderer* renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void ClearRenderer(SDL_Renderer* renderer);
void PresentRenderer(SDL_Renderer* renderer);

// OpenGL (context creation and attributes live in GLContext.h).
PlatformGLContext GetCurrentGLContext();
SDL_Window* GetCurrentGLWindow();
bool MakeGLCurrent(SDL_Window* window, PlatformGLContext context);
void DeleteGLContext(PlatformGLContext context);
void SwapGLWindow(SDL_Window* window);
bool SetGLSwapInterval(int interval);
bool IsGLExtensionSupported(const char* name);
void* GetGLProcAddress(const char* name);
int GetGLMultisampleBuffers();
