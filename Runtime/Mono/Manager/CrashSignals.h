// The engine's handlers for the fatal hardware signals: a crash in native code prints one line that
// names it and the native stack, then ends the process with abort. Installed before the root
// domain exists; the runtime's own handlers, installed later, chain to them.
#pragma once

#include <signal.h>

// SIGSEGV, SIGBUS, SIGFPE and SIGILL in this order, then the runtime's signal chaining on.
void InstallCrashSignalHandlers();
// One signal; a failure prints "Error setting signal handler for signal %d\n".
void InstallCrashSignalHandler(int signalNumber);
void HandleCrashSignal(int signalNumber, siginfo_t* information, void* context);
// The calling thread's native frames, one "#%-3d%016p in %s\n" line each, through write(2) from
// buffers prepared beforehand, so that a crashing thread can print them.
void PrintNativeStackTrace();

// The handlers print to this descriptor (the console's when negative, the default).
void SetCrashOutputDescriptorForTests(int descriptor);
