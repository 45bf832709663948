// Start-up for real libFuzzer programs, which bring their own main.
#include "Runtime/Testing/TestStartUp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartUpAsPlayer(1, *argv);
    return 0;
}
