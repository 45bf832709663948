// The window layer's members of the player's service table: the platform layer's start and
// shutdown, the screen manager's start, focus and immediate resolution, and the SDL event source.
#pragma once

void StartPlayerPlatformLayer();
void ShutdownPlayerPlatformLayer();
bool InitializePlayerScreenManager(bool batchMode, int width, int height, bool fullScreen, int qualityOverride, int monitor, bool popupWindow);
bool PlayerScreenHasFocus();
bool SetPlayerResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);

// Installs the SDL event source as the main loop's source (window events, then the close
// signals); null-safe before SDL video starts.
void InstallSDLPlayerEventSource();
