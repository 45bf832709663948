// Tests of the fixed callback lists: order, user data, removal, capacity and the full-list report.
#include "Runtime/Utilities/FixedCallbackList.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // Each callback here appends its letter and the value it got to s_Calls, so one comparison of
    // that vector checks which entries ran, how often and in what order. The vector is shared by
    // the whole file, so a test that reads it clears it first. Every test builds its own list,
    // registers callbacks, usually invokes the list, and then looks at the calls, the count or the
    // slots.
    std::vector<std::string> s_Calls;

    void PlainA(int value) { s_Calls.push_back("A" + std::to_string(value)); }
    void PlainB(int value) { s_Calls.push_back("B" + std::to_string(value)); }
    void PlainC(int value) { s_Calls.push_back("C" + std::to_string(value)); }
    // The user data is read as a NUL-terminated string, so an entry with this callback needs a
    // char array that is still alive when the list is invoked.
    void WithData(void* userData, int value)
    {
        s_Calls.push_back(std::string(static_cast<const char*>(userData)) + std::to_string(value));
    }

    typedef FixedCallbackList<int> IntList;

    std::unique_ptr<IntList> MakeList()
    {
        return std::make_unique<IntList>(); // value-initialised: zero-filled like the static lists
    }
}

TEST(FixedCallbackList, EntriesRunInRegistrationOrderWithUserDataFirst)
{
    s_Calls.clear();
    auto list = MakeList();
    char first[] = "first:";
    list->Register(PlainA);
    // The three-argument form takes a plain callback or one with user data. The null in the first
    // place selects the second kind, which hasUserData reports below.
    list->Register(nullptr, WithData, first);
    list->Register(PlainB);
    list->Invoke(5);
    EXPECT_EQ((std::vector<std::string>{"A5", "first:5", "B5"}), s_Calls);
    EXPECT_EQ(3u, list->GetCount());
    EXPECT_EQ(0, list->GetEntry(0).hasUserData);
    EXPECT_EQ(1, list->GetEntry(1).hasUserData);
}

TEST(FixedCallbackList, SixtyFifthRegistrationSucceedsAndTheNextReportsAndAddsNothing)
{
    LogTestCapture capture;
    auto list = MakeList();
    for (uint32_t i = 0; i < FixedCallbackListCore::kMaxCallback; ++i)
        EXPECT_TRUE(list->Register(PlainA));
    EXPECT_EQ(65u, list->GetCount());
    EXPECT_TRUE(capture.listened.empty());

    EXPECT_FALSE(list->Register(PlainB));
    EXPECT_EQ(65u, list->GetCount());
    // This has to be an ASSERT, because the lines below index listened[0].
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.\n", capture.listened[0].text);
    EXPECT_EQ(0x11u, capture.listened[0].mode);
    EXPECT_EQ("", capture.listened[0].file);
    EXPECT_FALSE(list->IsRegistered(PlainB));
}

TEST(FixedCallbackList, SameFunctionTwiceGivesTwoEntries)
{
    s_Calls.clear();
    auto list = MakeList();
    list->Register(PlainA);
    list->Register(PlainA);
    list->Invoke(1);
    EXPECT_EQ((std::vector<std::string>{"A1", "A1"}), s_Calls);
    // Unregister takes one at a time.
    list->Unregister(PlainA);
    EXPECT_EQ(1u, list->GetCount());
    EXPECT_TRUE(list->IsRegistered(PlainA));
}

TEST(FixedCallbackList, UnregisterKeepsTheOrderAndClearsTheFreedSlot)
{
    // removed is an index into functions, and remaining is what Invoke(2) must log afterwards.
    // Removing index 0 leaves PlainB and PlainC, hence "B2", "C2".
    struct Case { int removed; std::vector<std::string> remaining; };
    const Case cases[] = {
        {0, {"B2", "C2"}},
        {1, {"A2", "C2"}},
        {2, {"A2", "B2"}},
    };
    IntList::Function functions[] = {PlainA, PlainB, PlainC};
    for (const Case& c : cases)
    {
        s_Calls.clear();
        auto list = MakeList();
        for (IntList::Function function : functions)
            list->Register(function);
        list->Unregister(functions[c.removed]);
        EXPECT_EQ(2u, list->GetCount());
        // With two entries left, index 2 is the slot just past the end. It must be empty whichever
        // entry was removed, so the later entries move down rather than leaving a hole.
        EXPECT_EQ(nullptr, list->GetEntry(2).function);
        EXPECT_EQ(nullptr, list->GetEntry(2).userData);
        list->Invoke(2);
        EXPECT_EQ(c.remaining, s_Calls) << "removed " << c.removed;
    }
}

TEST(FixedCallbackList, UserDataTellsEntriesOfTheSameFunctionApart)
{
    s_Calls.clear();
    auto list = MakeList();
    char one[] = "one:";
    char two[] = "two:";
    list->Register(WithData, one);
    list->Register(WithData, two);
    EXPECT_TRUE(list->IsRegistered(WithData, one));
    // A match needs the function and its user data together. WithData is in the list twice, but
    // never with null.
    EXPECT_FALSE(list->IsRegistered(WithData, nullptr));
    list->Unregister(WithData, two);
    list->Unregister(PlainA); // not registered: nothing happens
    list->Invoke(3);
    EXPECT_EQ((std::vector<std::string>{"one:3"}), s_Calls);
    EXPECT_FALSE(list->IsRegistered(WithData, two));
}

// Callbacks of this list receive only the int, so RegistersAnother reaches the list through this
// pointer. It must be set before Invoke, as it is used without a check.
static IntList* s_ListBeingInvoked = nullptr;
static void RegistersAnother(int value)
{
    s_Calls.push_back("R" + std::to_string(value));
    // The check limits the list to one PlainC, however often this callback runs.
    if (!s_ListBeingInvoked->IsRegistered(PlainC))
        s_ListBeingInvoked->Register(PlainC);
}

TEST(FixedCallbackList, EntryAddedDuringInvokeRunsInTheSamePass)
{
    s_Calls.clear();
    auto list = MakeList();
    s_ListBeingInvoked = list.get();
    list->Register(RegistersAnother);
    list->Invoke(4);
    // PlainC is appended at index 1 while index 0 is still running, and the same Invoke(4) must
    // reach it.
    EXPECT_EQ((std::vector<std::string>{"R4", "C4"}), s_Calls);
}

TEST(FixedCallbackList, EmptyListAndClearedListCallNothing)
{
    s_Calls.clear();
    auto list = MakeList();
    list->Invoke(1);
    list->Register(PlainA);
    list->Register(PlainB);
    list->Clear();
    EXPECT_EQ(0u, list->GetCount());
    EXPECT_EQ(nullptr, list->GetEntry(0).function);
    list->Invoke(1);
    EXPECT_TRUE(s_Calls.empty());
}

TEST(FixedCallbackList, RegistrationWithoutAnyFunctionIsRefused)
{
    auto list = MakeList();
    EXPECT_FALSE(list->Register(nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, list->GetCount());
    // Invoking after the refusal shows that no entry with a null function was left behind to be
    // called.
    list->Invoke(1);
}

TEST(FixedCallbackList, FullListReportsWithTheLogModeOfTheList)
{
    // A setMode of 0 means that the test doesn't call SetFullListLogMode at all.
    struct Case { uint32_t setMode; unsigned reportedMode; };
    // Unset (zero-filled storage): a manager error, as for the engine's lists.
    const Case cases[] = {{0, kLogModeManagerError}, {kLogModeError, kLogModeError}};
    for (const Case& c : cases)
    {
        auto list = MakeList();
        if (c.setMode != 0)
            list->SetFullListLogMode(c.setMode);
        for (uint32_t i = 0; i < FixedCallbackListCore::kMaxCallback; ++i)
            list->Register(PlainA);
        // The capture starts once the list is full and lasts through both refusals, so its size
        // goes from 1 to 2.
        LogTestCapture capture;
        EXPECT_FALSE(list->Register(PlainB));
        ASSERT_EQ(1u, capture.listened.size()) << c.setMode;
        EXPECT_EQ(c.reportedMode, capture.listened[0].mode) << c.setMode;
        // Emptying the list keeps its mode.
        list->Clear();
        for (uint32_t i = 0; i < FixedCallbackListCore::kMaxCallback; ++i)
            list->Register(PlainA);
        EXPECT_FALSE(list->Register(PlainB));
        ASSERT_EQ(2u, capture.listened.size()) << c.setMode;
        EXPECT_EQ(c.reportedMode, capture.listened[1].mode) << c.setMode;
    }
}
