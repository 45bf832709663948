// Tests of switch matching over the stored command line and of the batch-mode flag.
#include "Runtime/Utilities/CommandLine.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/CommandLineStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Runs the switch and batch-mode queries against made-up command lines. The store is shared by
    // the whole process, so the fixture copies it before each test and puts it back afterwards,
    // which keeps one test's arguments and flags out of the next. Setup keeps its argument vector
    // in a member because SetupCommandLine receives a pointer into it, and that array must outlive
    // the queries that follow.
    class CommandLineFlags : public testing::Test
    {
    protected:
        void SetUp() override { m_Saved = GetCommandLineStore(); }
        void TearDown() override { GetCommandLineStore() = m_Saved; }
        void Setup(std::vector<const char*> arguments)
        {
            m_Arguments = std::move(arguments);
            SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        }

        std::vector<const char*> m_Arguments;
        CommandLineStore m_Saved;
    };
}

TEST_F(CommandLineFlags, WholeArgumentsMatchIgnoringAsciiCase)
{
    struct Case { std::vector<const char*> arguments; const char* name; bool expected; };
    const Case cases[] = {
        {{"player", "-batchmode"}, "batchmode", true},
        {{"player", "-BATCHMODE"}, "batchmode", true},
        {{"player", "-BatchMode"}, "batchMODE", true},
        {{"player", "--batchmode"}, "batchmode", false},
        {{"player", "-batchmode=1"}, "batchmode", false},
        {{"player", "-batch"}, "batchmode", false},
        {{"player", "batchmode"}, "batchmode", false},
        {{"player", "-batchmodes"}, "batchmode", false},
        // Only ASCII letters fold: the bytes of other characters must match exactly.
        {{"player", "-\xC3\x84rger"}, "\xC3\xA4rger", false},
        {{"player", "-\xC3\x84rger"}, "\xC3\x84RGER", true},
        {{"player", "-"}, "", true},
        {{"player", "-a"}, "", false},
        // The program path is an argument too.
        {{"-batchmode"}, "batchmode", true},
        {{}, "batchmode", false},
        {{}, "", false},
    };
    // Each case replaces the command line, then asks both overloads, so the C string and
    // EngineString forms must agree.
    for (const Case& c : cases)
    {
        Setup(c.arguments);
        EXPECT_EQ(c.expected, HasCommandLineFlag(c.name)) << c.name << " in " << (c.arguments.size() > 1 ? c.arguments[1] : "(none)");
        EXPECT_EQ(c.expected, HasCommandLineFlag(EngineString(c.name))) << c.name;
    }
}

TEST_F(CommandLineFlags, SetBatchmodeFlagTakesEffectAtOnce)
{
    // A lone program name sets no switch, which gives the test a start outside batch mode.
    Setup({"player"});
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsHumanControllingUs());
    SetBatchmodeFlag(true);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsHumanControllingUs());
    SetBatchmodeFlag(false);
    // Clearing the flag is enough to return to human control, since neither of the other two flags
    // is set here.
    EXPECT_TRUE(IsHumanControllingUs());
}
