// Entry point of the benchmark program: brings the process-wide state up as the player does
// (main thread, command line, memory manager, runtime initialisers), then runs the benchmarks.
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    SetMainThreadID(Thread::GetCurrentThreadID());
    SetupCommandLine(argc, argv);
    InitializeMemoryManager();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
