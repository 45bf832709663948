// The input quit flags and the input lifetime.
#include "Runtime/Input/InputQuitState.h"

namespace
{
// Holds two separate process-wide states: the quit request, whose two flags change together, and
// the initialized mark. Both start out false, and ShutdownInput leaves a pending quit request as
// it was.
InputQuitState s_InputQuitState = {};
bool s_InputInitialized = false;
}

InputQuitState& GetInputQuitState()
{
    return s_InputQuitState;
}

void RequestInputQuit()
{
    s_InputQuitState.shouldQuit = true;
    s_InputQuitState.quitAccepted = true;
}

void CancelInputQuit()
{
    s_InputQuitState.shouldQuit = false;
    s_InputQuitState.quitAccepted = false;
}

bool IsInputInitialized()
{
    return s_InputInitialized;
}

void InitializeInput()
{
    s_InputInitialized = true;
}

void ShutdownInput()
{
    s_InputInitialized = false;
}
