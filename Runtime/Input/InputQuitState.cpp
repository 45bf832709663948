// The input quit flags and the input lifetime.
#include "Runtime/Input/InputQuitState.h"

namespace
{
InputQuitState s_InputQuitState = {};
bool s_InputInitialized = false;
}

InputQuitState& GetInputQuitState()
{
    return s_InputQuitState;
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

void ResetInputAxes()
{
    ++s_InputQuitState.axisResetCount;
}
