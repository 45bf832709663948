// Tests of the system information: the colon-separated parser, "/proc/cpuinfo" queries on
// fixture text, memory rules, kernel numbers, the operating-system text and the user folders.
#include "Runtime/Player/SystemInfo.h"
#include "Runtime/Files/LocalFileSystemBackend.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Utilities/StringUtility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Checks the system information against known inputs. The processor and eth0 queries go through a
// replaceable file reader, so FixtureFile installs FixtureReader, which serves one path and one
// text from the two globals declared here; the globals hold a single fixture, so fixtures take
// turns instead of stacking. The memory, kernel and operating-system rules take plain arguments
// and are run over tables of cases without a fixture. The user-folder tests steer the environment
// instead, and the last test queries the running machine and compares answers with each other.
const char* s_FixturePath = nullptr;
// Borrowed like the path, so the text must outlive the fixture. It is left set when a fixture
// ends; the null path then keeps FixtureReader from using it.
const char* s_FixtureText = nullptr;

// Serves the installed path only. Another path, or no fixture at all, returns false as an
// unreadable file does, which is how the tests simulate a missing file.
bool FixtureReader(const char* path, EngineString& contents)
{
    // The null test must come first, because strcmp may not be given a null pointer.
    if (s_FixturePath == nullptr || strcmp(path, s_FixturePath) != 0)
        return false;
    contents = s_FixtureText;
    return true;
}

// Installs the reader for the lifetime of the object. Two live at once would share the globals:
// the later text replaces the earlier, and whichever dies first uninstalls the reader for both.
class FixtureFile
{
public:
    FixtureFile(const char* path, const char* text)
    {
        s_FixturePath = path;
        s_FixtureText = text;
        SetSystemFileReaderFunctionForTests(FixtureReader);
    }
    ~FixtureFile()
    {
        SetSystemFileReaderFunctionForTests(nullptr);
        s_FixturePath = nullptr;
    }
};

// Copies the parsed pairs into standard types, so that a whole result can be compared and printed
// by one EXPECT_EQ.
std::vector<std::pair<std::string, std::string>> Parse(const char* text)
{
    dynamic_array<SystemInfoPair> pairs(kMemDefault);
    ParseColonSeparatedLines(text, strlen(text), pairs);
    std::vector<std::pair<std::string, std::string>> result;
    for (size_t i = 0; i < pairs.size(); ++i)
        result.emplace_back(pairs[i].key.c_str(), pairs[i].value.c_str());
    return result;
}

// The two processors differ in model and frequency, so a query that took the last entry would
// answer 800 or "Second Model" and fail.
const char kTwoProcessors[] =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz\n"
    "cpu MHz\t\t: 2394.230\n"
    "flags\t\t: fpu vme\n"
    "power management:\n"
    "\n"
    "processor\t: 1\n"
    "model name\t: Second Model\n"
    "cpu MHz\t\t: 800.000\n";
}

TEST(SystemInfo, ColonSeparatedLinesGivePairsOnlyForKeyAndValue)
{
    typedef std::vector<std::pair<std::string, std::string>> Pairs;
    struct Case { const char* text; Pairs expected; };
    // The colon cases differ in what follows: "power management:" ends at its colon and gives no
    // pair, while "key: " has a space after it and gives an empty value. "a:b:c" splits once, into
    // "a" and "b:c", and an empty key is kept.
    const Case cases[] = {
        {"flags\t\t: fpu vme\n", {{"flags", "fpu vme"}}},
        {"power management:\n", {}},
        {"no colon here\n", {}},
        {"\n\n", {}},
        {"a:b:c\n", {{"a", "b:c"}}},
        {"  spaced key  :  \tvalue \t\n", {{"spaced key", "value"}}},
        {"last line without feed: x", {{"last line without feed", "x"}}},
        {": value only\n", {{"", "value only"}}},
        {"key: \n", {{"key", ""}}},
        {"Distributor ID:\tDebian\nRelease:\t12\n", {{"Distributor ID", "Debian"}, {"Release", "12"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Parse(c.text)) << c.text;
}

// The frequency drops its fraction, 2394.230 giving 2394.
TEST(SystemInfo, ProcessorQueriesTakeTheFirstProcessorsEntries)
{
    FixtureFile cpuinfo("/proc/cpuinfo", kTwoProcessors);
    EXPECT_EQ(2394, GetProcessorFrequencyMHz());
    EXPECT_EQ(EngineString("Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz"), GetProcessorModelName());
}

// A line such as "model name :" yields no pair, so it counts as a missing entry. The inner scope
// removes the first fixture before the second one takes over the globals.
TEST(SystemInfo, ProcessorQueriesFallBackWhenTheEntryOrFileIsMissing)
{
    {
        FixtureFile cpuinfo("/proc/cpuinfo", "processor\t: 0\nmodel name :\n");
        EXPECT_EQ(0, GetProcessorFrequencyMHz());
        EXPECT_TRUE(GetProcessorModelName().empty());
    }
    // Serving a different path makes "/proc/cpuinfo" unreadable; an answer of 100 would mean the
    // path was ignored.
    FixtureFile other("/some/other/file", "cpu MHz : 100\n");
    EXPECT_EQ(0, GetProcessorFrequencyMHz());
    EXPECT_TRUE(GetProcessorModelName().empty());
}

TEST(SystemInfo, MemoryRulesOnPageCounts)
{
    // With 4096-byte pages, 256 pages make 1 MB, so n * 256 below stands for n MB. Totals under 64
    // MB, such as 48 or 0, are reported as 64.
    const int64_t page = 4096;
    EXPECT_EQ(64, PhysicalMemoryMBFromPages(48 * 256, page));
    EXPECT_EQ(64, PhysicalMemoryMBFromPages(0, page));
    EXPECT_EQ(65, PhysicalMemoryMBFromPages(65 * 256, page));
    // 16 GiB does not fit in 32 bits of bytes.
    EXPECT_EQ(16384, PhysicalMemoryMBFromPages(16384LL * 256, page));

    struct Case { int64_t pages; int64_t available; int32_t expected; };
    // An available count of 0 or -1 gives 0, and 1024 less 256 gives 768. When nothing remains
    // after the subtraction the total is reported instead: 1024, or 64 for the 32 MB machine
    // because of the lower limit.
    const Case cases[] = {
        {1024 * 256, 0, 0},
        {1024 * 256, -1, 0},
        {1024 * 256, 256 * 256, 768},
        {1024 * 256, 1024 * 256, 1024},
        {32 * 256, 64 * 256, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, UsedPhysicalMemoryMBFromPages(c.pages, c.available, page)) << c.available;
}

TEST(SystemInfo, KernelVersionNumberIsMajorTimesHundredPlusMinor)
{
    struct Case { const char* release; int32_t expected; };
    // "5.15.0-91-generic" gives 5 * 100 + 15 = 515. A part that is missing or does not start with
    // a digit counts as 0, so "5" gives 500, ".7" gives 7 and "3.x" gives 300.
    const Case cases[] = {
        {"5.15.0-91-generic", 515}, {"6.1.0", 601}, {"5", 500}, {"4.19", 419}, {"", 0}, {".7", 7}, {"3.x", 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, KernelVersionNumberFromRelease(c.release)) << c.release;
}

TEST(SystemInfo, OperatingSystemTextFromUnameAndTheReleaseTool)
{
    struct Case { const char* release; const char* machine; bool toolOk; const char* output; const char* expected; };
    // A missing version part prints as "000", and the empty part in "6..2" is skipped. A failed
    // tool gives "unknown" even when it printed an ID. A tool that succeeds without a field leaves
    // that field empty but keeps its separator, hence the double and triple spaces.
    const Case cases[] = {
        {"5.15.0-91", "x86_64", true, "Distributor ID:\tUbuntu\nRelease:\t22.04\n", "Linux 5.15 Ubuntu 22.04 64bit"},
        {"5.15.0-91", "x86_64", false, "Distributor ID:\tUbuntu\n", "Linux 5.15 unknown 64bit"},
        {"5", "i686", false, "", "Linux 5.000 unknown 32bit"},
        {"", "i686", false, "", "Linux 000.000 unknown 32bit"},
        {"6..2", "x86_64", true, "Release: 12\n", "Linux 6.2  12 64bit"},
        {"6.2", "x86_64", true, "", "Linux 6.2   64bit"},
    };
    for (const Case& c : cases)
    {
        EngineString text = ComposeOperatingSystem("Linux", c.release, c.machine, c.toolOk, EngineString(c.output));
        EXPECT_EQ(c.expected, text) << c.release;
    }
}

TEST(SystemInfo, FixedAnswers)
{
    EXPECT_STREQ("PC", GetDeviceModel());
    EXPECT_STREQ("Linux", GetOperatingSystemFamilyName());
}

TEST(SystemInfo, UserFolderRule)
{
    struct Case { const char* variable; const char* home; bool append; const char* expected; };
    // A set variable wins and gets the product folder whatever the append flag says. The flag
    // matters only for the fallback under HOME, where a trailing slash is not doubled.
    const Case cases[] = {
        {"/tmp/c", "/home/u", true, "/tmp/c/kavri3d"},
        {"/tmp/c", "/home/u", false, "/tmp/c/kavri3d"},
        {nullptr, "/home/u", true, "/home/u/.cache/kavri3d"},
        {nullptr, "/home/u/", false, "/home/u/.cache"},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment variable("XDG_CACHE_HOME", c.variable), home("HOME", c.home);
        EXPECT_EQ(c.expected, GetUserFolder("XDG_CACHE_HOME", ".cache", c.append)) << c.expected;
    }
}

TEST(SystemInfo, UserFolderWithoutHomeIsEmptyWithError)
{
    ScopedEnvironment variable("XDG_CONFIG_HOME", nullptr), home("HOME", nullptr);
    // The capture has to exist before the call, or the message would be missed.
    LogTestCapture capture;
    EXPECT_TRUE(GetUserFolder("XDG_CONFIG_HOME", ".config", true).empty());
    // An ASSERT, because the next check reads entry 0.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Can't get home directory!\n", capture.listened[0].text);
}

// The address ends at the first line feed, so "extra" is dropped; an unreadable file gives an
// empty text.
TEST(SystemInfo, Eth0AddressIsTheFirstLine)
{
    {
        FixtureFile address("/sys/class/net/eth0/address", "52:54:00:12:34:56\nextra\n");
        EXPECT_EQ(EngineString("52:54:00:12:34:56"), ReadEth0HardwareAddress());
    }
    FixtureFile none("/elsewhere", "");
    EXPECT_TRUE(ReadEth0HardwareAddress().empty());
}

TEST(SystemInfo, LiveQueriesGiveUsableAnswers)
{
    // Only properties that hold on every machine: nothing here depends on its hardware.
    EXPECT_GE(GetPhysicalMemoryMB(), 64);
    EXPECT_GE(GetUsedMemoryMB(), 0);
    EXPECT_GE(GetExecutableSizeMB(), 0);
    EXPECT_NE(nullptr, GetHostName());
    EXPECT_STREQ(GetHostName(), GetHostName());
    // Ties the number to the release text of the same machine, whatever kernel that is.
    EXPECT_EQ(KernelVersionNumberFromRelease(GetKernelRelease()), GetKernelVersionNumber());
    EngineString system = GetOperatingSystem();
    // A find result of 0 means that the text starts with "Linux ".
    EXPECT_EQ(0u, system.find("Linux "));
    EXPECT_TRUE(EndsWith(system, "bit"));
}
