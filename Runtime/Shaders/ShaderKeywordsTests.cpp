// The keyword registry (built-in indices, registration from many threads, the full registry's
// once-only report) and keyword sets with their text forms.
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Settings/LogOnce.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // A registry holding only the built-in keywords.
    struct FreshKeywords
    {
        // The cleanup comes first so that names registered by earlier tests are gone: the count is
        // then 33 and the next new name gets index 33. Clearing the log history matters to the
        // full-registry test, whose message would not appear if the same text had already been
        // reported.
        FreshKeywords()
        {
            CleanupShaderKeywords();
            InitializeShaderKeywords();
            ClearLogOnceHistory();
        }
    };

    std::string Names(const ShaderKeywordSet& set)
    {
        EngineString text;
        ShaderKeywordSet::ToString(set, text);
        return text.c_str();
    }
}

// Asking for a name that exists returns its index and registers nothing, so the loop over the
// built-in names leaves the count at 33 and the first new name below gets 33.
TEST(ShaderKeywords, BuiltinKeywordsHoldTheirFixedIndices)
{
    FreshKeywords fresh;
    EXPECT_EQ(33, GetShaderKeywordCount());
    for (uint32_t i = 0; i < kBuiltinShaderKeywordCount; ++i)
    {
        EXPECT_EQ(i, GetOrCreateShaderKeyword(kBuiltinShaderKeywordNames[i]));
        EXPECT_STREQ(kBuiltinShaderKeywordNames[i], GetShaderKeywordName(i));
    }
    EXPECT_EQ(0u, GetOrCreateShaderKeyword("SPOT"));
    EXPECT_EQ(6u, GetOrCreateShaderKeyword("SHADOWS_SCREEN"));
    EXPECT_EQ(uint32_t(kKeywordSoftParticlesOn), GetOrCreateShaderKeyword("SOFTPARTICLES_ON"));
    EXPECT_EQ(22u, uint32_t(kKeywordSoftParticlesOn));
    EXPECT_EQ(32u, GetOrCreateShaderKeyword("EDITOR_VISUALIZATION"));
    // Case matters: the lower-case form of a built-in keyword is a keyword of its own.
    EXPECT_EQ(33u, GetOrCreateShaderKeyword("_emission"));
    EXPECT_EQ(33u, GetOrCreateShaderKeyword("_emission"));
    // Index 34 shows that the repeated request for "_emission" did not use up an index.
    EXPECT_EQ(34u, GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS"));
    EXPECT_EQ(35, GetShaderKeywordCount());
    // 300 lies outside the 256 possible indices, while 200 is a possible index that no name holds
    // yet. Both give an empty string, so the result can be used as text without a null check.
    EXPECT_STREQ("", GetShaderKeywordName(300));
    EXPECT_STREQ("", GetShaderKeywordName(200));
}

// The cases share one registry, so their order matters and the registered counts add up: " A  B "
// adds two names to the 33, "B\tC" is a single new name because a tab does not separate, and the
// last case adds "b" and "a".
TEST(ShaderKeywords, FromStringSplitsAtSpacesOnly)
{
    FreshKeywords fresh;
    struct Case
    {
        const char* text;
        const char* names;
        int registered;
    };
    const Case kCases[] = {
        {"", "", 33},
        {"    ", "", 33},
        {" A  B ", "A B", 35},
        {"SPOT", "SPOT", 35},
        {"B\tC A", "A B\tC", 36},
        {"b B a A", "A B a b", 38},
    };
    for (const Case& c : kCases)
    {
        ShaderKeywordSet set;
        // A keyword switched on beforehand must be gone afterwards, which shows that the text
        // replaces the set instead of adding to it.
        set.Enable(kKeywordFogExp);
        ShaderKeywordSet::FromString(EngineString(c.text), set);
        EXPECT_EQ(c.names, Names(set)) << c.text;
        EXPECT_EQ(c.registered, GetShaderKeywordCount()) << c.text;
    }
    // Longer than the stack scratch buffer: the heap path gives the same result.
    std::string longName(2500, 'K');
    ShaderKeywordSet set;
    ShaderKeywordSet::FromString(EngineString(("SPOT " + longName + " POINT").c_str()), set);
    // The long name sorts first because K precedes P and S. Comparing inside EXPECT_TRUE makes a
    // failure print the length instead of thousands of characters.
    EXPECT_TRUE(Names(set) == longName + " POINT SPOT") << Names(set).size();
}

// These operations work on bare indices, so no registry is set up. Index / 32 picks the word and
// index % 32 the bit: 63 is the top bit of word 1, 32 the lowest bit of the same word, and 255 the
// top bit of word 7.
TEST(ShaderKeywords, SetOperationsWorkOnTheirBits)
{
    ShaderKeywordSet a, b;
    a.Enable(0);
    a.Enable(63);
    b.Enable(255);
    b.Enable(32);
    EXPECT_EQ(1u, a.words[0]);
    EXPECT_EQ(0x80000000u, a.words[1]);
    a.Union(b);
    EXPECT_TRUE(a.IsEnabled(255));
    EXPECT_TRUE(a.IsEnabled(32));
    EXPECT_EQ(4, a.Count());
    a.Disable(63);
    EXPECT_FALSE(a.IsEnabled(63));
    EXPECT_EQ(0x80000000u, a.words[7]);
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
}

// The names are registered in the order B, a, A, so index order differs from byte order, in which
// capitals precede lower-case letters.
TEST(ShaderKeywords, NamesAreSortedByBytesAndUnregisteredIndicesGiveEmptyNames)
{
    FreshKeywords fresh;
    ShaderKeywordSet set;
    set.Enable(GetOrCreateShaderKeyword("B"));
    set.Enable(GetOrCreateShaderKeyword("a"));
    set.Enable(GetOrCreateShaderKeyword("A"));
    EXPECT_EQ("A B a", Names(set));
    // The empty name of index 200 still takes a place in the list and sorts before the others. The
    // size of 4 also proves that the "stale" entry was dropped.
    set.Enable(200);
    dynamic_array<EngineString> names;
    names.emplace_back("stale");
    ShaderKeywordSet::GetNames(set, names);
    ASSERT_EQ(4u, names.size());
    EXPECT_STREQ("", names[0].c_str());
    EXPECT_STREQ("A", names[1].c_str());

    dynamic_array<EngineString> unsorted;
    unsorted.emplace_back("ZED");
    unsorted.emplace_back("ALPHA");
    unsorted.emplace_back("AL");
    EngineString joined;
    KeywordNamesToString(unsorted, joined);
    EXPECT_STREQ("AL ALPHA ZED", joined.c_str());
    // The caller's list keeps its order, because the sorting is done on a copy.
    EXPECT_STREQ("ZED", unsorted[0].c_str());
}

TEST(ShaderKeywords, AFullRegistryAnswers255AndReportsOnce)
{
    FreshKeywords fresh;
    // Fills the 223 free indices, 33 to 255. Adding 1000 gives the numbers equal length, so
    // KW_1033 to KW_1255 sort the same way by bytes and by value.
    for (int i = GetShaderKeywordCount(); i < kMaxShaderKeywords; ++i)
        EXPECT_EQ(uint32_t(i), GetOrCreateShaderKeyword(("KW_" + std::to_string(1000 + i)).c_str()));
    ASSERT_EQ(256, GetShaderKeywordCount());
    LogTestCapture capture;
    // The second request has the same message text and is therefore not logged again. 255 is also
    // the index of KW_1255, so the number alone does not tell a caller that the name was refused.
    EXPECT_EQ(255u, GetOrCreateShaderKeyword("ONE_TOO_MANY"));
    EXPECT_EQ(255u, GetOrCreateShaderKeyword("ONE_TOO_MANY"));
    EXPECT_EQ(256, GetShaderKeywordCount());
    ASSERT_EQ(1u, capture.listened.size());
    const std::string& text = capture.listened[0].text;
    EXPECT_EQ(0x100u, capture.listened[0].mode & 0x100u);
    const std::string head = "Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                             "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now:";
    ASSERT_EQ(head, text.substr(0, head.size()));
    // Every registered name once, each after a space, in byte order ("DIRECTIONAL" first).
    std::string listed = text.substr(head.size());
    EXPECT_EQ(0u, listed.find(" DIRECTIONAL DIRECTIONAL_COOKIE DIRLIGHTMAP_COMBINED"));
    size_t spaces = 0;
    for (char c : listed)
        spaces += c == ' ';
    // One space precedes each name and no registered name contains one, so 256 spaces mean 256
    // listed names.
    EXPECT_EQ(256u, spaces);
    EXPECT_NE(std::string::npos, listed.find(" KW_1255"));
    // Another new name is another text, so it is reported too.
    EXPECT_EQ(255u, GetOrCreateShaderKeyword("TWO_TOO_MANY"));
    EXPECT_EQ(2u, capture.listened.size());
}

TEST(ShaderKeywords, ThreadsRegisteringTheSameNamesAgree)
{
    FreshKeywords fresh;
    const int kThreads = 8, kNames = 200;
    std::vector<std::vector<uint32_t>> seen(kThreads, std::vector<uint32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kNames; ++i)
            {
                // 7 and 200 share no factor, so i * 7 runs through all 200 names once, and t * 31
                // starts each thread at another place. The threads thus meet on the same names in
                // different orders, while each writes only its own row of seen.
                int name = (i * 7 + t * 31) % kNames;
                seen[t][name] = GetOrCreateShaderKeyword(("RACE_" + std::to_string(name)).c_str());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(33 + kNames, GetShaderKeywordCount());
    std::set<uint32_t> distinct;
    for (int name = 0; name < kNames; ++name)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[0][name], seen[t][name]);
        distinct.insert(seen[0][name]);
        EXPECT_EQ("RACE_" + std::to_string(name), GetShaderKeywordName(seen[0][name]));
    }
    // Dense: exactly the indices after the built-in ones.
    EXPECT_EQ(size_t(kNames), distinct.size());
    // 200 distinct values between 33 and 232 leave no gap, so no index was lost when threads raced
    // for a name.
    EXPECT_EQ(33u, *distinct.begin());
    EXPECT_EQ(uint32_t(32 + kNames), *distinct.rbegin());
}
