// The window layer's members of the player's service table: the platform layer's start and
// shutdown, the screen manager's start, focus and immediate resolution, and the SDL event source.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

void StartPlayerPlatformLayer();
void ShutdownPlayerPlatformLayer();
bool InitializePlayerScreenManager(bool batchMode, int width, int height, bool fullScreen, int qualityOverride, int monitor, bool popupWindow);
bool PlayerScreenHasFocus();
bool SetPlayerResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);

// Installs the SDL event source as the main loop's source (SDL's queue drained by the platform
// input, then the close signals); null-safe before SDL video starts.
void InstallSDLPlayerEventSource();

// The Vulkan surface of an SDL window: X11 from its display and window, Wayland from its display
// and surface (the shell surface slot is not used: SDL leaves it null). VK_NULL_HANDLE when the
// window has no X11 or Wayland description or the surface cannot be made.
struct SDL_Window;
VkSurfaceKHR CreateVulkanSurfaceForWindow(VkInstance instance, SDL_Window* window);
