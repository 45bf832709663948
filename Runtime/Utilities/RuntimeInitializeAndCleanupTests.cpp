// Tests of the runtime initialise/cleanup registry: ordering, the two runs, unregistration and
// the full table. Runs use their own table so that the process's real entries stay untouched.
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // Shared log of callback calls in the order they happened; a test that reads it clears it
    // first.
    std::vector<std::string> s_Steps;

    // The user data must be a null-terminated string. Tests that register this callback with null
    // user data never run the table.
    void RecordInitialize(void* userData) { s_Steps.push_back(std::string("init ") + static_cast<const char*>(userData)); }
    void RecordCleanup(void* userData) { s_Steps.push_back(std::string("cleanup ") + static_cast<const char*>(userData)); }

    std::unique_ptr<RuntimeInitializeAndCleanupTable> MakeTable()
    {
        // Value initialisation gives count 0, first id 0 and a null exit function, which the table
        // needs because it has no constructor.
        return std::make_unique<RuntimeInitializeAndCleanupTable>(); // zero-filled like the static table
    }

    // -1 means that the exit function has not been called.
    int s_ExitStatus = -1;
    // Returns instead of ending the process, so Register goes on to return kInvalidRegistrationId.
    void RecordExit(int status) { s_ExitStatus = status; }
}

TEST(RuntimeInitializeAndCleanup, InitialisersRunByOrderAndCleanupsInExactReverse)
{
    s_Steps.clear();
    auto table = MakeTable();
    char five1[] = "5a";
    char minus[] = "-1";
    char five2[] = "5b";
    table->Register(RecordInitialize, RecordCleanup, 5, five1);
    table->Register(RecordInitialize, RecordCleanup, -1, minus);
    table->Register(RecordInitialize, RecordCleanup, 5, five2);
    table->ExecuteInitializations();
    ASSERT_EQ(3u, s_Steps.size());
    EXPECT_EQ("init -1", s_Steps[0]);
    // Equal orders may come in either order.
    EXPECT_TRUE((s_Steps[1] == "init 5a" && s_Steps[2] == "init 5b") || (s_Steps[1] == "init 5b" && s_Steps[2] == "init 5a"));

    // The expected cleanups are built from the order actually observed, because the two entries of
    // order 5 may run either way round. substr(5) cuts "init ", so "init 5a" becomes "cleanup 5a".
    std::vector<std::string> expectedCleanup;
    for (int i = 2; i >= 0; --i)
        expectedCleanup.push_back("cleanup " + s_Steps[i].substr(5));
    s_Steps.clear();
    table->ExecuteCleanup();
    EXPECT_EQ(expectedCleanup, s_Steps);
}

TEST(RuntimeInitializeAndCleanup, ManyOrdersSortAscending)
{
    // Static because the callback below is a plain function pointer, so its lambda cannot capture
    // locals.
    static int s_LastOrder;
    static bool s_Ascending;
    // Lower than any order used here, so the first callback passes the comparison.
    s_LastOrder = -2000000;
    s_Ascending = true;
    auto table = MakeTable();
    static int orders[100];
    for (int i = 0; i < 100; ++i)
    {
        // Gives orders from -11 to 11 in scrambled sequence: i = 0, 1, 2 give -11, 3, -6. As 37
        // and 23 share no factor, 100 entries reach all 23 values, with repeats, and the last to
        // run has order 11.
        orders[i] = (i * 37) % 23 - 11;
        table->Register([](void* userData) {
            int order = *static_cast<int*>(userData);
            s_Ascending = s_Ascending && order >= s_LastOrder;
            s_LastOrder = order;
        }, nullptr, orders[i], &orders[i]);
    }
    table->ExecuteInitializations();
    EXPECT_TRUE(s_Ascending);
    EXPECT_EQ(11, s_LastOrder);
}

// The callback receives only its user data, so the table it should register into is passed through
// this pointer.
static RuntimeInitializeAndCleanupTable* s_TableBeingRun = nullptr;
static char s_Late[] = "late";
static void RegistersALateEntry(void* userData)
{
    RecordInitialize(userData);
    // Order -100 would sort first, but the sort has already happened when this runs. The entry is
    // appended and is reached last in the same pass.
    s_TableBeingRun->Register(RecordInitialize, nullptr, -100, s_Late);
}

TEST(RuntimeInitializeAndCleanup, EntryRegisteredByAnInitialiserRunsInTheSamePassAfterTheOthers)
{
    s_Steps.clear();
    auto table = MakeTable();
    s_TableBeingRun = table.get();
    char first[] = "first";
    char second[] = "second";
    table->Register(RegistersALateEntry, nullptr, 0, first);
    table->Register(RecordInitialize, nullptr, 10, second);
    table->ExecuteInitializations();
    // "late" lands at index 2 while index 0 is running; the loop rereads the count, which is now
    // 3, and so gets there.
    EXPECT_EQ((std::vector<std::string>{"init first", "init second", "init late"}), s_Steps);
}

TEST(RuntimeInitializeAndCleanup, SecondRunInitialisesNothingAgainUntilCleanup)
{
    s_Steps.clear();
    auto table = MakeTable();
    char name[] = "once";
    table->Register(RecordInitialize, nullptr, 0, name);
    table->ExecuteInitializations();
    // The done flag set by the first run makes this one skip the entry.
    table->ExecuteInitializations();
    EXPECT_EQ((std::vector<std::string>{"init once"}), s_Steps);
    // Cleanup clears the done flags and leaves the entries registered.
    table->ExecuteCleanup();
    EXPECT_EQ(1, table->count);
    table->ExecuteInitializations();
    EXPECT_EQ((std::vector<std::string>{"init once", "init once"}), s_Steps);
}

// Cleanup depends neither on the done flag nor on an initialise function. It goes from the highest
// order down, so "never" (1) comes before "only" (0).
TEST(RuntimeInitializeAndCleanup, CleanupRunsWithoutInitialiseFunctionOrEarlierInitialisation)
{
    s_Steps.clear();
    auto table = MakeTable();
    char onlyCleanup[] = "only";
    char neverInitialised[] = "never";
    table->Register(nullptr, RecordCleanup, 0, onlyCleanup);
    table->Register(RecordInitialize, RecordCleanup, 1, neverInitialised);
    table->ExecuteCleanup();
    EXPECT_EQ((std::vector<std::string>{"cleanup never", "cleanup only"}), s_Steps);
}

TEST(RuntimeInitializeAndCleanup, UnregisterMovesTheLastEntryIntoTheGap)
{
    auto table = MakeTable();
    uint64_t first = table->Register(RecordInitialize, nullptr, 1, nullptr);
    uint64_t second = table->Register(RecordInitialize, nullptr, 2, nullptr);
    uint64_t third = table->Register(RecordInitialize, nullptr, 3, nullptr);
    // Ids are handed out consecutively and are separate from an entry's position, so they stay
    // valid when entries move.
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(second + 1, third);
    table->Unregister(first);
    ASSERT_EQ(2, table->count);
    // The entry from index 2 was copied over index 0, which leaves orders 3, 2 until the next
    // sort.
    EXPECT_EQ(third, table->entries[0].registrationId);
    EXPECT_EQ(3, table->entries[0].order);
    EXPECT_EQ(second, table->entries[1].registrationId);

    // Neither id matches an entry, so the search ends without changing the count.
    table->Unregister(first); // already gone
    table->Unregister(12345);
    EXPECT_EQ(2, table->count);
}

TEST(RuntimeInitializeAndCleanup, FullTableReportsTheLimitAndExits)
{
    LogTestCapture capture;
    auto table = MakeTable();
    table->exitFunction = RecordExit;
    s_ExitStatus = -1;
    // Exactly 700 registrations fit without a report or an exit; the limit is tested before an
    // entry is added, so the next one trips it.
    for (int i = 0; i < RuntimeInitializeAndCleanupTable::kMaxLimit; ++i)
        table->Register(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(-1, s_ExitStatus);
    EXPECT_TRUE(capture.listened.empty());

    EXPECT_EQ(RuntimeInitializeAndCleanupTable::kInvalidRegistrationId, table->Register(RecordInitialize, nullptr, 0, nullptr));
    EXPECT_EQ(255, s_ExitStatus);
    // The refused registration left the table untouched.
    EXPECT_EQ(700, table->count);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("RegisterRuntimeInitializeAndCleanup::Register has reached the limit 700 MaxLimit 700\n", capture.listened[0].text);
    EXPECT_EQ(0x11u, capture.listened[0].mode);
    EXPECT_EQ("", capture.listened[0].file);
    // The line number is a constant that Register passes to the log, not its position in the
    // source.
    EXPECT_EQ(41, capture.listened[0].line);
}

TEST(RuntimeInitializeAndCleanupDeathTest, FullTableEndsTheProcessWithStatus255)
{
    // Fork without re-executing: the test binary may itself run under an emulator.
    GTEST_FLAG_SET(death_test_style, "fast");
    // No exit function is installed, so a full table takes the path that really ends the process.
    auto table = MakeTable();
    for (int i = 0; i < RuntimeInitializeAndCleanupTable::kMaxLimit; ++i)
        table->Register(nullptr, nullptr, 0, nullptr);
    // The call runs in a forked child, and the parent only inspects its exit status.
    EXPECT_EXIT(table->Register(nullptr, nullptr, 0, nullptr), testing::ExitedWithCode(255), "");
}

TEST(RuntimeInitializeAndCleanup, RegistrationObjectRemovesItsEntryWhenDestroyed)
{
    RuntimeInitializeAndCleanupTable& table = RegisterRuntimeInitializeAndCleanup::GetTable();
    // Other static objects may already have registered entries in the process-wide table, so the
    // checks are relative to this count.
    const int before = table.count;
    uint64_t id;
    {
        RegisterRuntimeInitializeAndCleanup registration(nullptr, nullptr, 3, nullptr);
        id = registration.GetRegistrationId();
        ASSERT_EQ(before + 1, table.count);
        // Registration appends without sorting, so the new entry is the last one.
        EXPECT_EQ(id, table.entries[table.count - 1].registrationId);
    }
    // The destructor has run at the closing brace. Its entry was the last, so no other entry had
    // to move.
    EXPECT_EQ(before, table.count);
    for (int i = 0; i < table.count; ++i)
        EXPECT_NE(id, table.entries[i].registrationId);
}

TEST(RuntimeInitializeAndCleanup, ProcessTableHoldsTheLogDepthSlotCleanup)
{
    // The report path's thread-local slot is renewed first-registered, last-cleaned.
    RuntimeInitializeAndCleanupTable& table = RegisterRuntimeInitializeAndCleanup::GetTable();
    bool found = false;
    // The whole table is searched because registration order and earlier removals decide where the
    // entry sits. Cleanup runs from the highest order down, so order -1000000 is cleaned after
    // everything with a larger order.
    for (int i = 0; i < table.count; ++i)
        found = found || (table.entries[i].order == -1000000 && table.entries[i].initialize == nullptr && table.entries[i].cleanup != nullptr);
    EXPECT_TRUE(found);
}
