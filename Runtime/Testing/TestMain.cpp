// Entry point of every unit-test executable: brings the process-wide state up as the player does
// (main thread, command line, memory manager, runtime initialisers) before running the tests.
#include <gtest/gtest.h>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlatformThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

// Start-up steps, in the player's order. Each area adds its own step in the marked place.
static void StartUpAsPlayer(int argc, char** argv)
{
    // [main thread]
    SetMainThreadID(Thread::GetCurrentThreadID());
    // [command line]
    SetupCommandLine(argc, argv);
    // [memory manager]
    InitializeMemoryManager();
    // [runtime initialisers]
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    (void)argc;
    (void)argv;
}

static void CleanUpAsPlayer()
{
    // [runtime cleanups]
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}

int main(int argc, char** argv)
{
    StartUpAsPlayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    CleanUpAsPlayer();
    return result;
}
