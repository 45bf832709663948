// Start-up and clean-up steps of the test programs, in the player's order. Each area adds its own
// step in the marked place.
#include "Runtime/Testing/TestStartUp.h"

#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstdlib>

void StartUpAsPlayer(int argc, char** argv)
{
    // [audio output] no test opens a sound card: SDL's audio goes to its dummy driver (a test
    // that reads the mix back chooses the disk driver itself)
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // [main thread]
    SetMainThreadID(Thread::GetCurrentThreadID());
    // [command line]
    SetupCommandLine(argc, argv);
    // [memory manager]
    InitializeMemoryManager();
    // [runtime initialisers]
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // [message table]
    InitializeEngineMessageHandlers();
}

void CleanUpAsPlayer()
{
    // [loading thread] gone before the runtime cleanups free what it uses
    DestroyPreloadQueue();
    // [runtime cleanups]
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}
