// The signals that ask the process to end (Ctrl+C, termination): the main loop takes them, every
// engine thread starts with them blocked.
#pragma once

#include <signal.h>

inline sigset_t CloseSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}
