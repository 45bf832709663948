// Tests of the player preferences store, its file text and the synchronisation of the
// process-wide store.
#include "Runtime/Settings/PlayerPrefs.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The length is passed along, so zero bytes inside the std::string survive. A plain literal still
// ends at its first zero byte, because it becomes a std::string first; tests that need one spell
// out the length, as in std::string("a\0b", 3).
EngineString E(const std::string& text) { return EngineString(text.data(), text.size()); }
std::string S(const EngineString& text) { return std::string(text.c_str(), text.size()); }

// Compared byte for byte with the saved text, so a change in the writer's spacing or attributes
// shows up in many tests. Both versions are positive, which is also what makes the reader decode
// string values from base64.
const std::string kHeader = "<kavri_prefs version_major=\"1\" version_minor=\"1\">\n";
const std::string kFooter = "</kavri_prefs>";

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of the helper reporting an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Sorted because readdir promises no order. Comparing the whole list shows that no temporary file
// was left behind by a write.
std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* directory = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(directory))
        {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Nothing is escaped or encoded here: callers pass the name as it is written in the file and
// string values already in base64, for example "eA==" for "x".
std::string Line(const std::string& name, const char* type, const std::string& value)
{
    return "\t<pref name=\"" + name + "\" type=\"" + type + "\">" + value + "</pref>\n";
}

// The provider is a plain function pointer and can capture nothing, so the folder reaches it
// through this variable. It is read at each call, which lets a test move the target folder between
// two Syncs.
std::string s_FolderForSync;
EngineString FolderForSync() { return E(s_FolderForSync); }
EngineString NoFolder() { return EngineString(); }

// Installs a fresh, never-synchronised process-wide store writing into a temporary folder.
class PlayerPrefsSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_FolderForSync = folder.Path();
        PlayerPrefs::SetPreferencesFolderProvider(FolderForSync);
        PlayerPrefs::ResetStoreForTests();
    }
    void TearDown() override
    {
        // Both the provider and the store are process-wide, so they are put back for tests that
        // run later in the same process; one of them expects an empty, clean and
        // never-synchronised store.
        PlayerPrefs::SetPreferencesFolderProvider(nullptr);
        PlayerPrefs::ResetStoreForTests();
    }
    std::string PrefsPath() const { return folder.Full("prefs"); }
    TemporaryFolder folder{"kavriprefs"};
};
}

TEST(PlayerPrefsStore, WritesEntriesInNameOrderWithTypesAndBase64)
{
    PlayerPrefsStore store;
    store.SetInt(E("b"), 2);
    store.SetString(E("a"), E("x"));
    // "x" is the byte 0x78: its first six bits give 30, "e", and the remaining two bits padded
    // with zeros give 0, "A", followed by two padding signs.
    EXPECT_EQ(kHeader + Line("a", "string", "eA==") + Line("b", "int", "2") + kFooter, S(store.ToXmlText()));
}

TEST(PlayerPrefsStore, EmptyStoreWritesHeaderAndClosingTagOnly)
{
    PlayerPrefsStore store;
    EXPECT_EQ(kHeader + kFooter, S(store.ToXmlText()));
}

// The byte 0xC3 would be negative as a signed char and sort before "B"; compared as unsigned it
// comes last. The empty name is a valid key and sorts first.
TEST(PlayerPrefsStore, OrdersNamesByUnsignedBytesWithPrefixFirst)
{
    PlayerPrefsStore store;
    store.SetInt(E("ab"), 1);
    store.SetInt(E("\xC3"), 2);
    store.SetInt(E("a"), 3);
    store.SetInt(E("B"), 4);
    store.SetInt(E(""), 5);
    EXPECT_EQ(kHeader + Line("", "int", "5") + Line("B", "int", "4") + Line("a", "int", "3") + Line("ab", "int", "1")
            + Line("\xC3", "int", "2") + kFooter,
        S(store.ToXmlText()));
}

// Floats keep six significant digits and switch to an exponent for large or small magnitudes, so
// 1234567 is written as 1.23457e+06. Integers are exact over the whole 32-bit range.
TEST(PlayerPrefsStore, WritesNumberValueText)
{
    struct Case { bool isFloat; int intValue; float floatValue; const char* text; };
    const Case cases[] = {
        {false, 0, 0, "0"},
        {false, -17, 0, "-17"},
        {false, INT_MIN, 0, "-2147483648"},
        {false, INT_MAX, 0, "2147483647"},
        {true, 0, 0.5f, "0.5"},
        {true, 0, 1.0f, "1"},
        {true, 0, 1.0f / 3.0f, "0.333333"},
        {true, 0, 1234567.0f, "1.23457e+06"},
        {true, 0, 1e-5f, "1e-05"},
        {true, 0, -2.25f, "-2.25"},
    };
    for (const Case& c : cases)
    {
        PlayerPrefsStore store;
        if (c.isFloat)
            store.SetFloat(E("v"), c.floatValue);
        else
            store.SetInt(E("v"), c.intValue);
        EXPECT_EQ(kHeader + Line("v", c.isFloat ? "float" : "int", c.text) + kFooter, S(store.ToXmlText())) << c.text;
    }
}

// Sixty bytes become 80 characters, longer than the 76 at which MIME base64 breaks a line. The
// text must stay on one line because decoding stops at a line break and the rest of the value
// would be lost.
TEST(PlayerPrefsStore, EncodesStringValuesAsPaddedBase64OnOneLine)
{
    struct Case { std::string value; const char* text; };
    const Case cases[] = {
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {std::string("\0\xFF", 2), "AP8="},
        {std::string(60, 'z'), "enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6"},
    };
    for (const Case& c : cases)
    {
        PlayerPrefsStore store;
        store.SetString(E("s"), E(c.value));
        EXPECT_EQ(kHeader + Line("s", "string", c.text) + kFooter, S(store.ToXmlText())) << c.text;
    }
}

TEST(PlayerPrefsStore, EscapesNamesLikeTheXmlReaderExpects)
{
    struct Case { std::string name; const char* written; };
    // An ampersand stays as it is only when it begins a complete reference: "&#x", at least one
    // hex digit, then ";". Any other ampersand becomes "&amp;", so "&#x4<;" is escaped because "<"
    // interrupts the digits. Control bytes are written as two-digit references, while bytes from
    // 0x7F up pass through raw.
    const Case cases[] = {
        {"<&\"'\n", "&lt;&amp;&quot;&apos;&#x0A;"},
        {"a>b", "a&gt;b"},
        {std::string("\x01\x1F", 2), "&#x01;&#x1F;"},
        {"\x7F\x80\xFF", "\x7F\x80\xFF"},
        {"x&#x41;y", "x&#x41;y"},
        {"&#x1f600;", "&#x1f600;"},
        {"&#x41", "&amp;#x41"},
        {"&#x", "&amp;#x"},
        {"&#x;", "&amp;#x;"},
        {"&#xZZ;", "&amp;#xZZ;"},
        {"&#x4<;", "&amp;#x4&lt;;"},
        {"&#x4\n1;", "&amp;#x4&#x0A;1;"},
    };
    for (const Case& c : cases)
    {
        PlayerPrefsStore store;
        store.SetInt(E(c.name), 1);
        EXPECT_EQ(kHeader + Line(c.written, "int", "1") + kFooter, S(store.ToXmlText())) << c.written;
    }
}

TEST(PlayerPrefsStore, EscapedNameReadsBackAsTheSameName)
{
    const std::string name = "<&\"'\nq";
    PlayerPrefsStore written;
    written.SetInt(E(name), 9);
    PlayerPrefsStore read;
    ASSERT_TRUE(read.LoadFromText(written.ToXmlText()));
    EXPECT_EQ(9, read.GetInt(E(name), 0));
}

// The writer escapes the ampersand of an incomplete reference, so the reader sees "&amp;" and
// restores the original text. The second entry proves that a strange name does not disturb the
// parsing of the markup after it.
TEST(PlayerPrefsStore, MalformedCharacterReferenceInNameReadsBackUnchanged)
{
    const char* names[] = {"&#x41", "&#x", "&#x;", "&#xZZ;", "&#x<\"q", "&#x4\n1;", "a&#x41 &quot;"};
    for (const char* name : names)
    {
        PlayerPrefsStore written;
        written.SetInt(E(name), 3);
        written.SetInt(E("other"), 4);
        PlayerPrefsStore read;
        ASSERT_TRUE(read.LoadFromText(written.ToXmlText())) << name;
        EXPECT_EQ(3, read.GetInt(E(name), 0)) << name;
        EXPECT_EQ(4, read.GetInt(E("other"), 0)) << name;
    }
}

// A complete reference is not escaped on writing, yet the reader decodes it: 0x41 is "A", so the
// entry returns under another key. Such names do not survive a save and load.
TEST(PlayerPrefsStore, CharacterReferenceInNameReadsBackDecoded)
{
    PlayerPrefsStore written;
    written.SetInt(E("x&#x41;y"), 4);
    PlayerPrefsStore read;
    ASSERT_TRUE(read.LoadFromText(written.ToXmlText()));
    EXPECT_FALSE(read.HasKey(E("x&#x41;y")));
    EXPECT_EQ(4, read.GetInt(E("xAy"), 0));
}

// The precision is lost in the written text, not on reading: 1234567 is saved as 1.23457e+06 and
// comes back as 1234570. Exact comparison works because the literal and the parsed text denote the
// same float.
TEST(PlayerPrefsStore, FloatsReadBackWithSixSignificantDigits)
{
    PlayerPrefsStore written;
    written.SetFloat(E("big"), 1234567.0f);
    written.SetFloat(E("small"), 0.1234567f);
    PlayerPrefsStore read;
    ASSERT_TRUE(read.LoadFromText(written.ToXmlText()));
    EXPECT_EQ(1234570.0f, read.GetFloat(E("big"), 0));
    EXPECT_EQ(0.123457f, read.GetFloat(E("small"), 0));
}

// The reader skips an element without text, so after a reload the key is absent and GetString
// returns the caller's default rather than an empty string.
TEST(PlayerPrefsStore, EmptyStringValueIsWrittenWithoutTextAndNotRestored)
{
    PlayerPrefsStore written;
    written.SetString(E("e"), E(""));
    EXPECT_EQ(kHeader + Line("e", "string", "") + kFooter, S(written.ToXmlText()));
    PlayerPrefsStore read;
    ASSERT_TRUE(read.LoadFromText(written.ToXmlText()));
    EXPECT_FALSE(read.HasKey(E("e")));
}

// Without two positive versions the text is returned as stored, so "eA==" stays "eA==". A version
// that is not a number counts as not positive, and the root element's name is not checked, as
// "old" loads too.
TEST(PlayerPrefsStore, DecodesStringsOnlyWhenBothVersionsArePositive)
{
    struct Case { const char* rootAttributes; const char* expected; };
    const Case cases[] = {
        {"", "eA=="},
        {" version_major=\"1\" version_minor=\"0\"", "eA=="},
        {" version_major=\"2\" version_minor=\"0\"", "eA=="},
        {" version_major=\"0\" version_minor=\"1\"", "eA=="},
        {" version_major=\"one\" version_minor=\"1\"", "eA=="},
        {" version_major=\"1\" version_minor=\"1\"", "x"},
        {" version_major=\"2\" version_minor=\"3\"", "x"},
    };
    for (const Case& c : cases)
    {
        PlayerPrefsStore store;
        std::string text = std::string("<old") + c.rootAttributes + "><pref name=\"s\" type=\"string\">eA==</pref></old>";
        ASSERT_TRUE(store.LoadFromText(E(text))) << text;
        EXPECT_EQ(c.expected, S(store.GetString(E("s"), E("none")))) << text;
    }
}

// Type names match in any letter case, and text of spaces alone counts as no text. A skipped
// element neither fails the load nor stops it: "after" is still read. The empty name in the list
// below checks that an element without a name is not stored under "".
TEST(PlayerPrefsStore, ReadsOnlyPrefElementsWithNameTypeAndText)
{
    const std::string text = kHeader
        + "\t<pref name=\"upper\" type=\"INT\">5</pref>\n"
          "\t<pref name=\"mixed\" type=\"FlOaT\">2.5</pref>\n"
          "\t<pref name=\"double\" type=\"double\">1.5</pref>\n"
          "\t<pref name=\"notype\">1</pref>\n"
          "\t<pref type=\"int\">1</pref>\n"
          "\t<pref name=\"notext\" type=\"int\"></pref>\n"
          "\t<pref name=\"blank\" type=\"int\">   </pref>\n"
          "\t<other name=\"other\" type=\"int\">1</other>\n"
          "\t<pref name=\"after\" type=\"int\">7</pref>\n"
        + kFooter;
    PlayerPrefsStore store;
    ASSERT_TRUE(store.LoadFromText(E(text)));
    EXPECT_EQ(5, store.GetInt(E("upper"), 0));
    EXPECT_EQ(2.5f, store.GetFloat(E("mixed"), 0));
    EXPECT_EQ(7, store.GetInt(E("after"), 0));
    for (const char* skipped : {"double", "notype", "", "notext", "blank", "other"})
        EXPECT_FALSE(store.HasKey(E(skipped))) << skipped;
}

// The later entry replaces the kind as well as the value, so the integer is gone and GetInt falls
// back to -1.
TEST(PlayerPrefsStore, LaterDuplicateWins)
{
    const std::string text = kHeader + Line("k", "int", "1") + Line("k", "string", "eA==") + kFooter;
    PlayerPrefsStore store;
    ASSERT_TRUE(store.LoadFromText(E(text)));
    EXPECT_EQ(-1, store.GetInt(E("k"), -1));
    EXPECT_EQ("x", S(store.GetString(E("k"), E(""))));
}

// The longest valid beginning is used and the rest ignored: "1.5e3x" gives 1500, and "2e" gives 2
// because an exponent without digits is dropped. No usable digits give 0, and integers out of
// range clamp to the limits. "inf" and hexadecimal are not accepted, so "0x10" stops at the "x"
// and gives 0.
TEST(PlayerPrefsStore, ParsesNumberTextLeniently)
{
    struct Case { const char* type; const char* text; int intValue; float floatValue; };
    const Case cases[] = {
        {"int", "42abc", 42, 0},
        {"int", "-7", -7, 0},
        {"int", "+8", 8, 0},
        {"int", "abc", 0, 0},
        {"int", "99999999999", INT_MAX, 0},
        {"int", "-99999999999", INT_MIN, 0},
        {"int", "1.9", 1, 0},
        {"float", "1.5e3x", 0, 1500.0f},
        {"float", "-0.25", 0, -0.25f},
        {"float", "2e", 0, 2.0f},
        {"float", "3e+", 0, 3.0f},
        {"float", "abc", 0, 0.0f},
        {"float", "inf", 0, 0.0f},
        {"float", "0x10", 0, 0.0f},
        {"float", "7,5", 0, 7.0f},
    };
    // The default 12345 appears in no expected result, so a stored 0 can be told from an entry
    // that was dropped.
    for (const Case& c : cases)
    {
        std::string text = kHeader + Line("n", c.type, c.text) + kFooter;
        PlayerPrefsStore store;
        ASSERT_TRUE(store.LoadFromText(E(text))) << c.text;
        if (std::string(c.type) == "int")
            EXPECT_EQ(c.intValue, store.GetInt(E("n"), 12345)) << c.text;
        else
            EXPECT_EQ(c.floatValue, store.GetFloat(E("n"), 12345.0f)) << c.text;
    }
}

// Padding is optional, and bits that do not fill a byte are dropped: in "eHl6d" the first four
// characters give "xyz" and the last "d" holds six bits only. In "eH*l6" the two characters before
// the star give 12 bits, enough for "x".
TEST(PlayerPrefsStore, Base64DecodingStopsAtLineBreakOrForeignCharacter)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"eHl6\nd3c=", "xyz"},
        {"eHl6d3c=", "xyzww"},
        {"eHl6d3c", "xyzww"},
        {"eHl6d", "xyz"},
        {"eH*l6", "x"},
    };
    for (const Case& c : cases)
    {
        std::string text = kHeader + Line("s", "string", c.text) + kFooter;
        PlayerPrefsStore store;
        ASSERT_TRUE(store.LoadFromText(E(text))) << c.text;
        EXPECT_EQ(c.expected, S(store.GetString(E("s"), E("none")))) << c.text;
    }
}

// The last two texts hold a complete entry "a" before the point where they break off. It must not
// reach the store, so entries may be taken over only once the whole text has parsed.
TEST(PlayerPrefsStore, MalformedTextLeavesStoreUnchanged)
{
    const char* texts[] = {
        "",
        "not xml",
        "<kavri_prefs version_major=\"1\" version_minor=\"1\">\n\t<pref name=\"a\" type=\"int\">1</pr",
        "<kavri_prefs><pref name=\"a\" type=\"int\">1</pref>",
    };
    for (const char* text : texts)
    {
        PlayerPrefsStore store;
        store.SetInt(E("kept"), 3);
        EXPECT_FALSE(store.LoadFromText(E(text))) << text;
        EXPECT_EQ(3, store.GetInt(E("kept"), 0)) << text;
        EXPECT_FALSE(store.HasKey(E("a"))) << text;
    }
}

// A loaded value replaces an unsaved one of the same name, here 5 by 1, while the dirty flag stays
// as it was. Code that must keep pending changes therefore cannot load straight into a changed
// store.
TEST(PlayerPrefsStore, LoadingMergesAndKeepsDirtyFlag)
{
    const std::string text = kHeader + Line("f", "int", "1") + kFooter;
    PlayerPrefsStore clean;
    ASSERT_TRUE(clean.LoadFromText(E(text)));
    EXPECT_FALSE(clean.IsDirty());

    PlayerPrefsStore dirty;
    dirty.SetInt(E("mine"), 2);
    dirty.SetInt(E("f"), 5);
    ASSERT_TRUE(dirty.LoadFromText(E(text)));
    EXPECT_TRUE(dirty.IsDirty());
    EXPECT_EQ(2, dirty.GetInt(E("mine"), 0));
    EXPECT_EQ(1, dirty.GetInt(E("f"), 0));
}

// A getter of another kind returns its default even though HasKey reports the name, since HasKey
// does not look at the kind.
TEST(PlayerPrefsStore, GettersNeverConvertBetweenKinds)
{
    PlayerPrefsStore store;
    store.SetInt(E("i"), 3);
    store.SetString(E("s"), E("7"));
    EXPECT_EQ(1.5f, store.GetFloat(E("i"), 1.5f));
    EXPECT_EQ(-1, store.GetInt(E("s"), -1));
    EXPECT_EQ("d", S(store.GetString(E("i"), E("d"))));
    EXPECT_TRUE(store.HasKey(E("s")));
    EXPECT_FALSE(store.HasKey(E("missing")));
}

// Names are compared over their full length. If comparison stopped at the zero byte, both names
// would be "a" and the second SetInt would overwrite the first.
TEST(PlayerPrefsStore, KeysKeepEmbeddedZeroBytes)
{
    PlayerPrefsStore store;
    store.SetInt(E(std::string("a\0b", 3)), 1);
    store.SetInt(E("a"), 2);
    EXPECT_EQ(1, store.GetInt(E(std::string("a\0b", 3)), 0));
    EXPECT_EQ(2, store.GetInt(E("a"), 0));
}

TEST(PlayerPrefsStore, DeletingSetsDirtyOnlyWhenSomethingWasRemoved)
{
    PlayerPrefsStore store;
    store.DeleteKey(E("missing"));
    store.DeleteAll();
    EXPECT_FALSE(store.IsDirty());

    PlayerPrefsStore filled;
    // Filled by loading rather than by SetInt, which would already set the dirty flag and hide
    // what the deletion does.
    ASSERT_TRUE(filled.LoadFromText(E(kHeader + Line("a", "int", "1") + Line("b", "int", "2") + kFooter)));
    filled.DeleteKey(E("a"));
    EXPECT_TRUE(filled.IsDirty());
    EXPECT_FALSE(filled.HasKey(E("a")));
    EXPECT_TRUE(filled.HasKey(E("b")));

    PlayerPrefsStore cleared;
    ASSERT_TRUE(cleared.LoadFromText(E(kHeader + Line("a", "int", "1") + kFooter)));
    cleared.DeleteAll();
    EXPECT_TRUE(cleared.IsDirty());
    EXPECT_EQ(kHeader + kFooter, S(cleared.ToXmlText()));
}

TEST(PlayerPrefsStore, WritesFileBytesAndReadsThemBack)
{
    TemporaryFolder folder{"kavriprefs"};
    PlayerPrefsStore store;
    store.SetInt(E("Screenmanager Resolution Width"), 1024);
    store.SetFloat(E("volume"), 0.75f);
    store.SetString(E("kavri.cloud_userid"), E("abc"));
    std::string path = folder.Full("prefs");
    ASSERT_TRUE(store.WriteToFile(E(path)));
    EXPECT_EQ(S(store.ToXmlText()), ReadFile(path));
    EXPECT_EQ(std::vector<std::string>{"prefs"}, ListFolder(folder.Path()));
    // Writing does not clear the flag; WriteToFile is const, so the caller decides when the store
    // counts as saved.
    EXPECT_TRUE(store.IsDirty());

    PlayerPrefsStore read;
    ASSERT_TRUE(read.LoadFromFile(E(path)));
    EXPECT_EQ(1024, read.GetInt(E("Screenmanager Resolution Width"), 0));
    EXPECT_EQ(0.75f, read.GetFloat(E("volume"), 0));
    EXPECT_EQ("abc", S(read.GetString(E("kavri.cloud_userid"), E(""))));
    EXPECT_FALSE(read.IsDirty());
}

// WriteToFile does not create missing folders, so the folder has to exist before the call.
TEST(PlayerPrefsStore, WriteIntoMissingFolderFailsWithoutFile)
{
    TemporaryFolder folder{"kavriprefs"};
    PlayerPrefsStore store;
    store.SetInt(E("a"), 1);
    std::string path = folder.Full("absent/prefs");
    EXPECT_FALSE(store.WriteToFile(E(path)));
    EXPECT_FALSE(FileExists(path));
}

TEST(PlayerPrefsStore, MissingFileLoadsNothing)
{
    TemporaryFolder folder{"kavriprefs"};
    PlayerPrefsStore store;
    store.SetInt(E("a"), 1);
    EXPECT_FALSE(store.LoadFromFile(E(folder.Full("prefs"))));
    EXPECT_EQ(1, store.GetInt(E("a"), 0));
}

// The file is copied, not moved, so the same bytes are found at both paths. Entry "a" is complete
// in the truncated text but is still not loaded.
TEST(PlayerPrefsStore, UnparsableFileIsKeptAsCopy)
{
    TemporaryFolder folder{"kavriprefs"};
    std::string path = folder.Full("prefs");
    const std::string truncated = kHeader + Line("a", "int", "1") + "\t<pref name=\"b\" ty";
    WriteFile(path, truncated);
    PlayerPrefsStore store;
    store.SetInt(E("kept"), 2);
    EXPECT_FALSE(store.LoadFromFile(E(path)));
    EXPECT_EQ(2, store.GetInt(E("kept"), 0));
    EXPECT_FALSE(store.HasKey(E("a")));
    EXPECT_EQ(truncated, ReadFile(path + ".corrupt"));
    EXPECT_EQ(truncated, ReadFile(path));
}

TEST(PlayerPrefsStore, NumberTextIgnoresProcessLocale)
{
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", (locale_t)0);
    if (comma == (locale_t)0)
        comma = newlocale(LC_ALL_MASK, "de_DE", (locale_t)0);
    if (comma == (locale_t)0)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    locale_t previous = uselocale(comma);
    PlayerPrefsStore store;
    store.SetFloat(E("f"), 2.5f);
    std::string text = S(store.ToXmlText());
    PlayerPrefsStore read;
    bool loaded = read.LoadFromText(E(kHeader + Line("f", "float", "0.75") + kFooter));
    // The thread's locale is restored before any assertion, because a failing ASSERT returns at
    // once and would leave the comma locale active. It must also be out of use before it is freed.
    uselocale(previous);
    freelocale(comma);
    EXPECT_EQ(kHeader + Line("f", "float", "2.5") + kFooter, text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(0.75f, read.GetFloat(E("f"), 0));
}

TEST_F(PlayerPrefsSync, CleanStoreLoadsTheFile)
{
    WriteFile(PrefsPath(), kHeader + Line("a", "int", "1") + kFooter);
    PlayerPrefs::Sync();
    EXPECT_EQ(1, PlayerPrefs::GetInt(E("a"), 0));
    EXPECT_TRUE(PlayerPrefs::HasSynchronized());
    EXPECT_FALSE(PlayerPrefs::GetStore()->IsDirty());
}

TEST_F(PlayerPrefsSync, ChangedStoreRewritesTheWholeFile)
{
    WriteFile(PrefsPath(), kHeader + Line("a", "int", "1") + kFooter);
    PlayerPrefs::Sync();
    EXPECT_TRUE(PlayerPrefs::SetInt(E("b"), 2));
    EXPECT_TRUE(PlayerPrefs::SetFloat(E("c"), 0.5f));
    EXPECT_TRUE(PlayerPrefs::SetString(E("d"), E("x")));
    PlayerPrefs::Sync();
    EXPECT_EQ(kHeader + Line("a", "int", "1") + Line("b", "int", "2") + Line("c", "float", "0.5")
            + Line("d", "string", "eA==") + kFooter,
        ReadFile(PrefsPath()));
}

// Loading into a clean store adds and replaces entries but removes none: "a" is no longer in the
// file and still stays in memory.
TEST_F(PlayerPrefsSync, CleanStoreMergesChangesMadeByAnotherProcess)
{
    WriteFile(PrefsPath(), kHeader + Line("a", "int", "1") + kFooter);
    PlayerPrefs::Sync();
    WriteFile(PrefsPath(), kHeader + Line("b", "int", "2") + kFooter);
    PlayerPrefs::Sync();
    EXPECT_EQ(1, PlayerPrefs::GetInt(E("a"), 0));
    EXPECT_EQ(2, PlayerPrefs::GetInt(E("b"), 0));
}

// When the store changed before its first Sync, the file's entries that it lacks are added before
// the file is rewritten. The pending 1 wins over the saved 0, and "S" (0x53) sorts before "a"
// (0x61).
TEST_F(PlayerPrefsSync, ChangeBeforeFirstSyncKeepsSavedPreferences)
{
    WriteFile(PrefsPath(), kHeader + Line("a", "int", "1") + Line("Screenmanager Is Fullscreen mode", "int", "0") + kFooter);
    PlayerPrefs::SetInt(E("Screenmanager Is Fullscreen mode"), 1);
    PlayerPrefs::Sync();
    EXPECT_EQ(kHeader + Line("Screenmanager Is Fullscreen mode", "int", "1") + Line("a", "int", "1") + kFooter,
        ReadFile(PrefsPath()));
    EXPECT_EQ(1, PlayerPrefs::GetInt(E("a"), 0));
}

// The first Sync merges the saved file, so a deletion has to be remembered until then; otherwise
// the saved "a" would come back. The key is set first because deleting an absent key changes
// nothing.
TEST_F(PlayerPrefsSync, DeletionsBeforeFirstSyncStayDeleted)
{
    const std::string saved = kHeader + Line("a", "int", "1") + Line("b", "int", "2") + kFooter;
    WriteFile(PrefsPath(), saved);
    PlayerPrefs::SetInt(E("a"), 5);
    PlayerPrefs::DeleteKey(E("a"));
    PlayerPrefs::Sync();
    EXPECT_EQ(kHeader + Line("b", "int", "2") + kFooter, ReadFile(PrefsPath()));

    PlayerPrefs::ResetStoreForTests();
    WriteFile(PrefsPath(), saved);
    PlayerPrefs::SetInt(E("c"), 3);
    // Clearing a non-empty store also drops the entries saved in the file, although they were not
    // loaded yet. Values set afterwards, such as "d", are kept.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(E("d"), 4);
    PlayerPrefs::Sync();
    EXPECT_EQ(kHeader + Line("d", "int", "4") + kFooter, ReadFile(PrefsPath()));
}

// With nothing in memory, even DeleteAll before the first Sync leaves the saved file and its
// entries intact.
TEST_F(PlayerPrefsSync, DeletingNothingLeavesStoreCleanSoSyncLoads)
{
    WriteFile(PrefsPath(), kHeader + Line("a", "int", "1") + kFooter);
    PlayerPrefs::DeleteKey(E("missing"));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Sync();
    EXPECT_EQ(1, PlayerPrefs::GetInt(E("a"), 0));
    EXPECT_EQ(kHeader + Line("a", "int", "1") + kFooter, ReadFile(PrefsPath()));
}

TEST_F(PlayerPrefsSync, UnparsableFileIsKeptBeforeBeingReplaced)
{
    const std::string broken = "<kavri_prefs><pref name=\"a\" type=\"int\">1</pr";
    WriteFile(PrefsPath(), broken);
    PlayerPrefs::SetInt(E("b"), 2);
    PlayerPrefs::Sync();
    EXPECT_EQ(broken, ReadFile(PrefsPath() + ".corrupt"));
    EXPECT_EQ(kHeader + Line("b", "int", "2") + kFooter, ReadFile(PrefsPath()));
    EXPECT_EQ((std::vector<std::string>{"prefs", "prefs.corrupt"}), ListFolder(folder.Path()));
}

TEST_F(PlayerPrefsSync, StringGetterAndKindMismatch)
{
    PlayerPrefs::SetString(E("s"), E("text"));
    EXPECT_EQ(7, PlayerPrefs::GetInt(E("s"), 7));
    EXPECT_TRUE(PlayerPrefs::HasKey(E("s")));
    EngineString value = PlayerPrefs::GetString(E("s"), E(""));
    EXPECT_EQ("text", S(value));
    // The returned string must carry the general string memory label, whatever label is used
    // inside the store.
    EXPECT_EQ(kMemString.identifier, value.GetLabel().identifier);
    EXPECT_EQ("dflt", S(PlayerPrefs::GetString(E("none"), E("dflt"))));
}

TEST_F(PlayerPrefsSync, MissingFolderPrintsMessageAndKeepsStore)
{
    PlayerPrefs::SetPreferencesFolderProvider(NoFolder);
    PlayerPrefs::SetInt(E("a"), 1);
    {
        LogTestCapture capture;
        PlayerPrefs::Sync();
        EXPECT_EQ("Unable to synchronize player prefs\n", capture.AllPrinted());
    }
    EXPECT_TRUE(PlayerPrefs::GetStore()->IsDirty());
    EXPECT_EQ(1, PlayerPrefs::GetInt(E("a"), 0));
    EXPECT_FALSE(PlayerPrefs::HasSynchronized());
}

// The target folder is really a regular file, so creating "prefs" below it fails even for root,
// which permission bits would not guarantee. After the failure the store stays dirty, and the next
// Sync writes the same change to the good folder.
TEST_F(PlayerPrefsSync, UnwritableFileStaysDirtyForNextSync)
{
    std::string blocked = folder.Full("blocked");
    ASSERT_EQ(0, mkdir(blocked.c_str(), 0700));
    s_FolderForSync = blocked + "/file";
    WriteFile(blocked + "/file", "not a folder");
    PlayerPrefs::SetInt(E("a"), 1);
    PlayerPrefs::Sync();
    EXPECT_TRUE(PlayerPrefs::GetStore()->IsDirty());
    s_FolderForSync = folder.Path();
    PlayerPrefs::Sync();
    EXPECT_EQ(kHeader + Line("a", "int", "1") + kFooter, ReadFile(PrefsPath()));
}

// The per-user folders are computed once per process, so the default location is checked in a
// child with its own HOME.
TEST(PlayerPrefsFolder, DefaultFolderIsBelowUserConfigFolderWithCompanyAndProduct)
{
    TemporaryFolder home{"kavriprefs"};
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        // The environment is set before CreateFileSystem so that the folders are derived from it.
        // XDG_CONFIG_HOME is removed because it would take precedence over ".config" below HOME.
        setenv("HOME", home.Path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        CreateFileSystem();
        PlayerPrefs::SetPreferencesFolderProvider(nullptr);
        PlayerPrefs::SetCompanyAndProductName(E("Acme"), E("Rocket"));
        PlayerPrefs::ResetStoreForTests();
        PlayerPrefs::SetInt(E("k"), 1);
        PlayerPrefs::Sync();
        std::string expected = home.Path() + "/.config/kavri3d/Acme/Rocket";
        bool ok = S(PlayerPrefs::GetPreferencesFolder()) == expected
            && ReadFile(expected + "/prefs") == kHeader + Line("k", "int", "1") + kFooter;
        // The result travels as the exit code, since a failed expectation in the child would not
        // be counted by the parent. _exit skips destructors and exit handlers, so the child does
        // not run the cleanup that belongs to the parent, such as that of the temporary folder.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Separates a child that was killed by a signal from one that finished and reported a
    // mismatch.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(PlayerPrefsProcessStore, ExistsEmptyAndCleanAfterRuntimeInitialisation)
{
    const PlayerPrefsStore* store = PlayerPrefs::GetStore();
    ASSERT_NE(nullptr, store);
    EXPECT_EQ(0u, store->GetEntryCount());
    EXPECT_FALSE(store->IsDirty());
    EXPECT_FALSE(PlayerPrefs::HasSynchronized());
}
