// Entry point of the runtime test programs: the process comes up as the player's does, then one
// global environment starts the scenario's managed runtime before the first test and cleans it up
// after the last. A test program never starts a second runtime, so there are no death tests.
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestStartUp.h"

#include <gtest/gtest.h>

namespace
{
class MonoTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        if (!runtime.Start(GetMonoTestScenario()))
            ADD_FAILURE() << "The managed runtime did not start: " << runtime.GetStartError();
        else if (!runtime.GetStartError().empty())
            ADD_FAILURE() << "The managed runtime started, but: " << runtime.GetStartError();
    }
    void TearDown() override { MonoTestRuntime::Get().Shut(); }
};
} // namespace

int main(int argc, char** argv)
{
    StartUpAsPlayer(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new MonoTestEnvironment);
    int result = RUN_ALL_TESTS();
    CleanUpAsPlayer();
    return result;
}
