// Tests of file-name validity, repair, web-address names and "_XX" decoding.
#include "Runtime/Utilities/FileNameValidity.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FileNameValidity, InvalidCharactersInTheirOrder)
{
    EXPECT_STREQ("/?<>\\:*|\"", GetInvalidFileNameChars());
    for (const char* c = GetInvalidFileNameChars(); *c != 0; ++c)
        EXPECT_FALSE(IsValidFileNameChar(*c)) << *c;
    EXPECT_TRUE(IsValidFileNameChar('a'));
    EXPECT_TRUE(IsValidFileNameChar(' '));
    EXPECT_TRUE(IsValidFileNameChar('.'));
}

TEST(FileNameValidity, ValidityByTable)
{
    struct Case { const char* name; int validity; };
    const Case cases[] = {
        {"readme.txt", 0},
        {"", 0},
        {"a/b", 1},
        {"a\\b", 1},
        {"con.txt", 1},
        {"lpt1.log", 1},
        {"com9.x.y", 1},
        {"name.", 1},
        {"name ", 1},
        {" name", 2},
        {"what?.txt", 2},
        {"a:b", 2},
        {"con", 0},
        {"CON.txt", 0},
        {"console.txt", 0},
        {"lpt.txt", 0},
        {"comx.txt", 0},
        {" a/b", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.validity, GetFileNameValidity(EngineString(c.name))) << "'" << c.name << "'";
        EXPECT_EQ(c.validity == 0, IsValidFileName(EngineString(c.name))) << "'" << c.name << "'";
    }
}

TEST(FileNameValidity, MakeValidFileNameByTable)
{
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"  my:file.", "my_file_"},
        {"con.txt", ""},
        {"   ", ""},
        {"", ""},
        {"a/b\\c", "a_b_c"},
        {"ok name", "ok name"},
        {"trailing ", "trailing_"},
        {"\"quoted\"", "_quoted_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineString(c.expected), MakeValidFileName(EngineString(c.name))) << "'" << c.name << "'";
}

TEST(FileNameValidity, URLToFileNameByTable)
{
    struct Case { const char* url; const char* expected; };
    const Case cases[] = {
        {"Ab:c//D%20E/f.png?x=1", "ab_3ac-d e-f_2epng"},
        {"a%2Fb", "a-b"},
        {"a%2fb", "a-b"},
        {"a%41", "aa"},
        {"100%", "100_25"},
        {"a%4", "a_254"},
        {"%zz", "_00"},
        {"%7e", "_7e"},
        {"http://host/x", "http_3a-host-x"},
        {"?gone", ""},
        {"\xC3\xA9", "_c3_a9"},
    };
    for (const Case& c : cases)
    {
        EngineString name = URLToFileName(EngineString(c.url));
        EXPECT_EQ(EngineString(c.expected), name) << c.url;
        EXPECT_EQ(kMemString, name.GetLabel());
    }
}

TEST(FileNameValidity, UnescapeFileNameByTable)
{
    struct Case { const char* name; const char* expected; };
    const Case cases[] = {
        {"a_2eb", "a.b"},
        {"a_zzb", "a b"},
        {"a_", "a "},
        {"plain", "plain"},
        {"_41_42", "AB"},
        {"_4", "\x04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineString(c.expected), UnescapeFileName(EngineString(c.name))) << c.name;
}

TEST(FileNameValidity, DecodedNameBecomesAPathComponentOnlyWhenSafe)
{
    struct Case { const char* name; bool safe; const char* component; };
    const Case cases[] = {
        {"a_2eb", true, "a.b"},
        {"report_20one", true, "report one"},
        {"_2e_2e", false, ""},
        {"_2e", false, ""},
        {"a_2fb", false, ""},
        {"a_5cb", false, ""},
        {"a_00b", false, ""},
        {"", false, ""},
        {"_2e_2e_2e", true, "..."},
    };
    for (const Case& c : cases)
    {
        EngineString component("stale");
        EXPECT_EQ(c.safe, UnescapeFileNameToPathComponent(EngineString(c.name), &component)) << c.name;
        EXPECT_EQ(EngineString(c.component), component) << c.name;
    }
}
