// Entry point of every unit-test executable: brings the process-wide state up as the player does
// before running the tests.
#include <gtest/gtest.h>

#include "Runtime/Testing/TestStartUp.h"

int main(int argc, char** argv)
{
    StartUpAsPlayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    CleanUpAsPlayer();
    return result;
}
