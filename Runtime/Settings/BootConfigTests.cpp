// Tests of the boot configuration store: file syntax, command-line merge, typed reads, files.
#include "Runtime/Settings/BootConfig.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    // A copy of one key and its values, detached from the store, so that a whole store can be
    // compared with a literal table in a single expectation.
    struct KeyValues
    {
        std::string key;
        std::vector<std::string> values;
        bool operator==(const KeyValues& other) const { return key == other.key && values == other.values; }
    };

    // Lets googletest print readable entries when a comparison of these lists fails.
    std::ostream& operator<<(std::ostream& stream, const KeyValues& entry)
    {
        stream << "'" << entry.key << "' {";
        for (const std::string& value : entry.values)
            stream << " '" << value << "'";
        return stream << " }";
    }

    // Copies the store in its own order, so comparing the result also checks the order of keys and
    // values. Looking values up by name is enough, since the store holds no two keys that differ
    // only in case.
    std::vector<KeyValues> Contents(const BootConfigData& store)
    {
        std::vector<KeyValues> result;
        for (int i = 0; i < store.GetKeyCount(); ++i)
        {
            KeyValues entry{store.GetKeyName(i), {}};
            for (int v = 0; v < store.GetValueCount(entry.key.c_str()); ++v)
                entry.values.push_back(store.GetValue(entry.key.c_str(), v));
            result.push_back(entry);
        }
        return result;
    }

    // Leaves the process-wide store empty before and after a test that uses it.
    class GlobalBootConfigFixture : public testing::Test
    {
    protected:
        // The global store outlives each test, and the two debugger parameters read from it, so
        // leftovers from one test would change the next.
        void SetUp() override { GetBootConfig().Clear(); }
        void TearDown() override { GetBootConfig().Clear(); }
    };
}

TEST(BootConfig, FileSyntaxGivesKeysAndValues)
{
    struct Case { const char* name; std::string text; std::vector<KeyValues> expected; };
    // An empty inner list means a key without values and {""} a key with one empty value; the rows
    // "key alone" and "empty value" depend on that difference.
    const Case cases[] = {
        {"trimmed value", "a = b c  \t\n", {{"a", {"b c"}}}},
        {"empty value", "x=\n", {{"x", {""}}}},
        {"key alone", "flag\n", {{"flag", {}}}},
        {"key alone at end", "flag", {{"flag", {}}}},
        {"empty key", "=v\n", {{"", {"v"}}}},
        {"equals inside value", "a=b=c\n", {{"a", {"b=c"}}}},
        {"duplicates keep file order", "k=1\nk=2\nk=3\n", {{"k", {"1", "2", "3"}}}},
        {"no comments", "# note=x\n", {{"# note", {"x"}}}},
        {"blank lines", "\n\n  a=1\n\n\nb=2\n\n", {{"a", {"1"}}, {"b", {"2"}}}},
        {"CRLF", "a=1\r\nb = 2 \r\nflag\r\n", {{"a", {"1"}}, {"b", {"2"}}, {"flag", {}}}},
        {"blanks inside key", "my key \t= v\n", {{"my key", {"v"}}}},
        {"key alone does not add twice", "a=1\na\n", {{"a", {"1"}}}},
        {"case folded key", "Screen-Width=5\nscreen-width=6\n", {{"Screen-Width", {"5", "6"}}}},
        {"empty text", "", {}},
        {"whitespace only", " \t\r\n\v\f", {}},
    };
    for (const Case& c : cases)
    {
        // A fresh store for each row, because ParseText adds to existing content.
        BootConfigData store;
        store.ParseText(nullptr, 0, c.text.c_str());
        EXPECT_EQ(c.expected, Contents(store)) << c.name;
    }
}

TEST(BootConfig, CommandLineMergesAfterTheFile)
{
    struct Case { const char* name; const char* text; std::vector<const char*> arguments; std::vector<KeyValues> expected; };
    // Rows with file text check that a switch replaces the file's values while the key keeps its
    // place and spelling; the others check which key an argument ends up under.
    const Case cases[] = {
        {"values before first switch go to the empty key", "", {"a.txt", "-a", "1", "2", "-b", "-a", "3"},
            {{"", {"a.txt"}}, {"a", {"3"}}, {"b", {}}}},
        {"switch replaces file values ignoring case", "Screen-Width=5\nother=1\n", {"-SCREEN-WIDTH", "7"},
            {{"Screen-Width", {"7"}}, {"other", {"1"}}}},
        {"switch without values empties the key", "a=1\na=2\n", {"-a"}, {{"a", {}}}},
        {"negative number and lone dash are values", "", {"-n", "-5", "-", "x"}, {{"n", {"-5", "-", "x"}}}},
        {"file ending with a key alone", "a=1\nflag", {"-b", "2"}, {{"a", {"1"}}, {"flag", {}}, {"b", {"2"}}}},
        {"null argument is an empty value", "", {"-k", nullptr}, {{"k", {""}}}},
        {"no arguments", "a=1\n", {}, {{"a", {"1"}}}},
    };
    for (const Case& c : cases)
    {
        BootConfigData store;
        store.ParseText(c.arguments.data(), static_cast<int>(c.arguments.size()), c.text);
        EXPECT_EQ(c.expected, Contents(store)) << c.name;
    }
}

TEST(BootConfig, KeyLookupMatchesWholeKeyIgnoringCase)
{
    BootConfigData store;
    store.ParseText(nullptr, 0, "Screen-Width=5\nabc=1\n");
    EXPECT_STREQ("5", store.GetValue("screen-width", 0));
    EXPECT_TRUE(store.HasKey("SCREEN-WIDTH"));
    // "ab" is a prefix of the stored "abc" and "abcd" extends it; neither may match, as the
    // lengths differ.
    EXPECT_FALSE(store.HasKey("ab"));
    EXPECT_FALSE(store.HasKey("abcd"));
    // The key has a single value, so index 1 is already past the end.
    EXPECT_EQ(nullptr, store.GetValue("abc", 1));
    EXPECT_EQ(nullptr, store.GetValue("missing", 0));
    EXPECT_EQ(nullptr, store.GetKeyName(2));
}

TEST(BootConfig, AppendAndSetKeepOrderAndReturnTheStoredCopy)
{
    BootConfigData store;
    std::string value = "first";
    const char* stored = store.Append("k", value.c_str());
    // Changing the source string after the call shows that the store kept its own copy.
    value = "changed";
    EXPECT_STREQ("first", stored);
    // Returns null as there is no value to point to, yet the key is added, as the final comparison
    // shows.
    EXPECT_EQ(nullptr, store.Append("empty", nullptr));
    EXPECT_EQ(nullptr, store.Append(nullptr, "x"));
    // Explicit lengths take only "second" from the longer literal.
    store.Append("k", 1, "secondXX", 6);
    store.Set("empty", "e");
    store.Set("k", nullptr);
    // "k" lost both its values through the null Set but keeps its first place, since Set never
    // removes or moves a key.
    EXPECT_EQ((std::vector<KeyValues>{{"k", {}}, {"empty", {"e"}}}), Contents(store));

    const char* values[4];
    EXPECT_EQ(1, store.GetValues("empty", values, 4));
    EXPECT_STREQ("e", values[0]);
    EXPECT_EQ(0, store.GetValues("empty", values, 0));
    EXPECT_EQ(0, store.GetValues("k", values, 4));
}

TEST(BootConfig, TypedParsersReadDecimalAndBooleanTexts)
{
    struct BoolCase { const char* value; bool defaultValue; bool expected; };
    // Null gives true even against a false default, while "", "maybe" and "on" match no listed
    // word and return whichever default was passed.
    const BoolCase boolCases[] = {
        {nullptr, false, true}, {"TRUE", false, true}, {"Yes", false, true}, {"1", false, true},
        {"False", true, false}, {"NO", true, false}, {"0", true, false}, {"", true, true}, {"", false, false},
        {"maybe", true, true}, {"on", false, false},
    };
    for (const BoolCase& c : boolCases)
        EXPECT_EQ(c.expected, ParseBootConfigBool(c.value, c.defaultValue)) << (c.value ? c.value : "(absent)");

    struct IntCase { const char* value; uint32_t u32; int32_t i32; uint64_t u64; int64_t i64; };
    // The default is 99 throughout, so a 99 marks text without digits. "5000000000" exceeds both
    // 32-bit types and clamps to their maxima, while the 64-bit readers return it in full.
    // "-9223372036854775808" is exactly INT64_MIN; as uint64_t, negating 2^63 gives 2^63 again.
    const IntCase intCases[] = {
        {"12ms", 12, 12, 12, 12},
        {"0x10", 0, 0, 0, 0},
        {" 7", 7, 7, 7, 7},
        {"-1", 0xFFFFFFFFu, -1, 0xFFFFFFFFFFFFFFFFull, -1},
        {"+3", 3, 3, 3, 3},
        {"abc", 99, 99, 99, 99},
        {"", 99, 99, 99, 99},
        {nullptr, 99, 99, 99, 99},
        {"-", 99, 99, 99, 99},
        {"5000000000", 0xFFFFFFFFu, 2147483647, 5000000000ull, 5000000000ll},
        {"-9223372036854775808", 0, -2147483647 - 1, 0x8000000000000000ull, INT64_MIN},
    };
    for (const IntCase& c : intCases)
    {
        const char* label = c.value ? c.value : "(absent)";
        if (c.value == nullptr || c.value[0] != '-' || c.value[1] != '9')
        {
            EXPECT_EQ(c.u32, ParseBootConfigUInt32(c.value, 99)) << label;
        }
        EXPECT_EQ(c.i32, ParseBootConfigInt32(c.value, 99)) << label;
        EXPECT_EQ(c.u64, ParseBootConfigUInt64(c.value, 99)) << label;
        EXPECT_EQ(c.i64, ParseBootConfigInt64(c.value, 99)) << label;
    }
}

TEST(BootConfig, ParsingIgnoresTheProcessLocale)
{
    // A locale with other digit grouping and white space must not change what the file says.
    const char* saved = setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the query
    // returned.
    std::string savedLocale = saved != nullptr ? saved : "C";
    // Where this locale is not installed the call fails and leaves the current one in place; the
    // expectations below hold either way.
    setlocale(LC_ALL, "de_DE.UTF-8");
    BootConfigData store;
    store.ParseText(nullptr, 0, "n=1.234\nm= 42\n");
    // Scanning ends at the '.', even though German uses it to group thousands, so the result is 1
    // and not 1234.
    EXPECT_EQ(1u, ParseBootConfigUInt32(store.GetValue("n", 0), 0));
    EXPECT_EQ(42, ParseBootConfigInt32(store.GetValue("m", 0), 0));
    // 0xA0 is white space in some single-byte locales; here it belongs to the value.
    store.ParseText(nullptr, 0, "k=\xA0v\xA0\n");
    EXPECT_STREQ("\xA0v\xA0", store.GetValue("k", 0));
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_ALL, savedLocale.c_str());
}

TEST(BootConfig, ParameterReadsFirstValueOrDefault)
{
    BootConfigData store;
    // Covers each state a parameter can meet: no values, one empty value, several values, and text
    // that is no number. "missing" is left out on purpose.
    store.ParseText(nullptr, 0, "flag\nempty=\nnumber=12\nnumber=13\nbad=x\n");
    struct Case { const char* key; bool defaultValue; bool expected; };
    const Case cases[] = {
        {"flag", false, true}, {"empty", false, false}, {"empty", true, true}, {"missing", true, true}, {"missing", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, BootConfigParameter<bool>(store, c.key, c.defaultValue).Get()) << c.key;
    // Only the first of the two values counts, so the 13 is ignored.
    EXPECT_EQ(12, BootConfigParameter<int32_t>(store, "number", 5).Get());
    EXPECT_EQ(5u, BootConfigParameter<uint32_t>(store, "bad", 5u).Get());
    // The same bare key that reads as true for a bool gives the default for a number.
    EXPECT_EQ(7ll, BootConfigParameter<int64_t>(store, "flag", 7ll).Get());
}

TEST_F(GlobalBootConfigFixture, PlayerDebuggerParametersDefaultToFalse)
{
    EXPECT_FALSE(kBootWaitForNativeDebugger.Get());
    EXPECT_FALSE(kBootWaitForManagedDebugger.Get());
    // The first switch is followed directly by another, so it has no values and reads as true; the
    // second takes "no" and reads as false.
    const char* arguments[] = {"-wait-for-native-debugger", "-wait-for-managed-debugger", "no"};
    BootConfigAddArguments(arguments, 3);
    EXPECT_TRUE(kBootWaitForNativeDebugger.Get());
    EXPECT_FALSE(kBootWaitForManagedDebugger.Get());
}

TEST_F(GlobalBootConfigFixture, DataFolderFileIsReadThenArgumentsMerged)
{
    TemporaryFolder folder{"bootconfig"};
    // CRLF and LF endings are mixed; a '\r' left on a line would spoil the key "single-instance"
    // and the value "legacy".
    folder.Write("boot.config", "scripting-runtime-version=legacy\r\nsingle-instance\r\ngfx=1\n");
    const char* arguments[] = {"-gfx", "2"};
    LogTestCapture capture;
    ReadBootConfigOfDataFolder(arguments, 2, folder.Path().c_str());
    // The warning belongs only to the missing-file path, so nothing may be logged here.
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_TRUE(BootConfigHasKey("single-instance"));
    EXPECT_STREQ("legacy", BootConfigGetValue("scripting-runtime-version"));
    EXPECT_STREQ("2", BootConfigGetValue("gfx"));
    EXPECT_TRUE(BootConfigValueEquals("scripting-runtime-version", "LEGACY"));
    // The key exists but has no value to compare, so even the empty text does not match.
    EXPECT_FALSE(BootConfigValueEquals("single-instance", ""));
}

TEST_F(GlobalBootConfigFixture, MissingFileWarnsAndStillMergesArguments)
{
    TemporaryFolder folder{"bootconfig"};
    const char* arguments[] = {"-screen-width", "640"};
    LogTestCapture capture;
    ReadBootConfigOfDataFolder(arguments, 2, folder.Path().c_str());
    ASSERT_EQ(1u, capture.listened.size());
    // The captured text ends with a line feed that the call in ReadBootConfigOfDataFolder does not
    // pass itself.
    EXPECT_EQ("no boot config - using default values\n", capture.listened[0].text);
    EXPECT_EQ(kLogModeWarning, capture.listened[0].mode);
    EXPECT_EQ("", capture.listened[0].file);
    EXPECT_EQ((std::vector<KeyValues>{{"screen-width", {"640"}}}), Contents(GetBootConfig()));
    // Called directly, a missing file is reported through the result alone, without the fallback.
    EXPECT_FALSE(BootConfigReadFile(arguments, 2, (folder.Path() + "/boot.config").c_str()));
}

TEST(BootConfig, LargeFileIsReadWhole)
{
    TemporaryFolder folder{"bootconfig"};
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
    // Guards the premise of the test: the text has to exceed the 2000-byte stack buffer so that
    // ReadFile takes its heap path.
    ASSERT_GT(text.size(), 2000u);
    std::string path = folder.Write("big.config", text);
    BootConfigData store;
    EXPECT_TRUE(store.ReadFile(nullptr, 0, path.c_str()));
    EXPECT_EQ(400, store.GetKeyCount());
    // The last line is the one a cut-off read would lose.
    EXPECT_STREQ("value399", store.GetValue("key399", 0));
}

TEST(BootConfig, WriteFileRoundTripsValuesAndGivesEmptyKeysOneEmptyValue)
{
    TemporaryFolder folder{"bootconfig"};
    BootConfigData store;
    store.ParseText(nullptr, 0, "a=1\na=2=3\nflag\nb=\n");
    std::string path = folder.Full("out.config");
    ASSERT_TRUE(store.WriteFile(path.c_str()));

    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    char buffer[256] = {};
    size_t read = fread(buffer, 1, sizeof(buffer) - 1, file);
    fclose(file);
    // Checks the exact bytes: one line for each value, and "flag" written with an '=' though it
    // had no value.
    EXPECT_EQ("a=1\na=2=3\nflag=\nb=\n", std::string(buffer, read));

    BootConfigData reread;
    EXPECT_TRUE(reread.ReadFile(nullptr, 0, path.c_str()));
    // "flag" comes back with one empty value instead of none, so this differs from the original
    // store in that single entry.
    EXPECT_EQ((std::vector<KeyValues>{{"a", {"1", "2=3"}}, {"flag", {""}}, {"b", {""}}}), Contents(reread));
    // The parent folder does not exist, so the file cannot be opened for writing.
    EXPECT_FALSE(store.WriteFile((folder.Path() + "/missing/out.config").c_str()));
}

TEST(BootConfig, ReadersOnOtherThreadsSeeWholeValuesWhileScriptsChangeThem)
{
    BootConfigData store;
    // Set before the reader starts, so its first copy already finds a value.
    store.Set("key", "aaaa");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&]() {
        EngineString copy(kMemString);
        while (!done.load())
        {
            // The two texts differ in length and letters, so a copy mixed from both, or cut short,
            // equals neither and is counted.
            if (store.CopyValue("key", 0, copy) && copy != "aaaa" && copy != "bbbbbbbb")
                torn.fetch_add(1);
            // Walks the key list while the main thread adds "other" to it.
            store.GetKeyCount();
            store.HasKey("other");
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        store.Set("key", (i & 1) != 0 ? "aaaa" : "bbbbbbbb");
        store.Append("other", "x");
        // Empties the list every 64 rounds. Append walks to the end each time, so an ever-growing
        // list would make the loop slower and slower.
        if ((i & 63) == 0)
            store.Set("other", nullptr);
    }
    // Must come before the join, as the reader loops until it sees the flag.
    done.store(true);
    reader.join();
    EXPECT_EQ(0, torn.load());
}
