// What the player shell drives of input: the quit flags that window-close requests, scripts and
// the quit sequence share, axis resets and the input lifetime.
#pragma once

struct InputQuitState
{
    // Set when a quit is requested by the window, the platform layer or scripts.
    bool shouldQuit;
    // Set by the quit sequence; scripts cancel a quit by clearing both flags.
    bool quitAccepted;
    // Incremented by ResetInputAxes (there are no axes yet).
    int axisResetCount;
};

// The process-wide flags (never null).
InputQuitState& GetInputQuitState();
bool IsInputInitialized();
void InitializeInput();
void ShutdownInput();
void ResetInputAxes();
