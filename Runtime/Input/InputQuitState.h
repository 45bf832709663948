// The input manager's two quit-request flags and the input lifetime. The flags live here rather
// than in the manager object: the quit sequence and the screen manager's destruction read them
// after the managers are gone, and a player without an input manager still quits.
#pragma once

struct InputQuitState
{
    // Every quit request (the window, the platform layer, scripts) sets both flags, and
    // cancelling a quit clears both; the main loop starts the quit sequence on the first.
    bool shouldQuit;
    bool quitAccepted;
};

// The process-wide flags (never null).
InputQuitState& GetInputQuitState();
void RequestInputQuit();
void CancelInputQuit();

bool IsInputInitialized();
void InitializeInput();
void ShutdownInput();
