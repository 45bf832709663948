/*
 * Checks the display table against four fake platform queries, so the results do not depend on the
 * monitors of the machine that runs the tests. A test sets the monitor count first and then fills
 * the table, since the fill asks the installed queries. The fixture installs the fakes before each
 * test; afterwards it empties the table, which otherwise fills only once, and puts the SDL queries
 * back.
 */
#include "Runtime/Player/Displays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
int s_MonitorCount = 0;
int FakeCount() { return s_MonitorCount; }
const char* FakeName(int index)
{
    // The second name is 40 characters long, more than the 31 and a terminator that
    // DisplayRecord::name holds, so it tests the cut.
    static const char* const kNames[] = {"Main", "A monitor whose name runs to forty chars", "Third"};
    return kNames[index % 3];
}
void FakeBounds(int index, int32_t out[4])
{
    // Monitor 1 differs from the others in size, and each index has its own x, so a value taken
    // from the wrong monitor shows up.
    out[0] = index * 1920;
    out[1] = 0;
    out[2] = index == 1 ? 1280 : 1920;
    out[3] = index == 1 ? 1024 : 1080;
}
bool FakeMode(int index, int& width, int& height, int& refreshRate)
{
    width = 1920;
    height = 1080;
    refreshRate = 60 + index;
    return true;
}
constexpr DisplayQueryFunctions kFakeQueries = {FakeCount, FakeName, FakeBounds, FakeMode};

class DisplaysTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDisplayQueryFunctionsForTests(&kFakeQueries); }
    void TearDown() override
    {
        ResetDisplays();
        SetDisplayQueryFunctionsForTests(nullptr);
    }
};
}

TEST_F(DisplaysTest, SeveralMonitorsAreRecordedFieldByField)
{
    s_MonitorCount = 3;
    ASSERT_TRUE(InitDisplays(false));
    ASSERT_EQ(GetDisplayCount(), 3);
    const DisplayRecord* second = GetDisplayRecord(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->systemIndex, 1);
    EXPECT_EQ(second->renderingIndex, 1);
    EXPECT_EQ(second->systemX, 1920);
    EXPECT_EQ(second->renderingX, 1920);
    EXPECT_EQ(second->systemWidth, 1280);
    EXPECT_EQ(second->renderingHeight, 1024);
    EXPECT_EQ(second->refreshRate, 61);
    EXPECT_EQ(std::string(second->name), std::string("A monitor whose name runs to forty chars").substr(0, 31));
    EXPECT_EQ(std::strlen(second->name), 31u);
    EXPECT_EQ(second->connected, 1);
    EXPECT_EQ(second->primary, 0);
    EXPECT_EQ(second->active, 0);
    EXPECT_EQ(GetDisplayRecord(0)->primary, 1);
    EXPECT_EQ(GetDisplayRecord(0)->active, 1);
    EXPECT_EQ(GetDisplayRecord(3), nullptr);
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(IsDisplayActive(1));
    int width = -1;
    int height = -1;
    GetDisplaySystemSize(2, width, height);
    EXPECT_EQ(width, 1920);
    // Index 3 is one past the end. The 1920 expected below is what the call for display 2 left
    // behind: a missing display leaves the outputs alone.
    GetDisplaySystemSize(3, width, height);
    EXPECT_EQ(width, 1920);
}

TEST_F(DisplaysTest, TenMonitorsFillEightRecords)
{
    s_MonitorCount = 10;
    InitDisplays(false);
    EXPECT_EQ(GetDisplayCount(), 8);
    EXPECT_NE(GetDisplayRecord(7), nullptr);
    EXPECT_EQ(GetDisplayRecord(8), nullptr);
}

TEST_F(DisplaysTest, NoGraphicsLeavesTableEmptyButDisplayZeroActive)
{
    s_MonitorCount = 2;
    EXPECT_FALSE(InitDisplays(true));
    EXPECT_EQ(GetDisplayCount(), 0);
    EXPECT_EQ(GetDisplayRecord(0), nullptr);
    // Display 0 counts as active even without a record, but it cannot be activated, as there is no
    // record to change.
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(ActivateDisplay(0));
}

TEST_F(DisplaysTest, ActivatingAMissingDisplayChangesNothing)
{
    s_MonitorCount = 1;
    InitDisplays(false);
    EXPECT_FALSE(ActivateDisplay(1));
    EXPECT_FALSE(IsDisplayActive(1));
}

namespace
{
std::vector<int32_t> s_ListedIndices;
void RecordDisplayList(const int32_t* indices, int32_t count)
{
    s_ListedIndices.assign(indices, indices + count);
}
}

TEST_F(DisplaysTest, ManagedDisplayListHoldsEveryIndex)
{
    s_MonitorCount = 3;
    InitDisplays(false);
    SetRecreateDisplayListProvider(RecordDisplayList);
    RecreateManagedDisplayList();
    SetRecreateDisplayListProvider(nullptr);
    EXPECT_EQ(s_ListedIndices, std::vector<int32_t>({0, 1, 2}));
}
