// Tests of the string utilities and prefix tests.
#include "Runtime/Utilities/StringUtility.h"

#include <gtest/gtest.h>

#include <cstring>

// The comparison functions return byte differences, so the table stores just -1, 0 or 1 and
// results are reduced to that.
static int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(StringUtility, ComparisonsGiveSignOfFirstDifferingBytes)
{
    // n applies only to the two bounded functions; the others compare the full texts of the same
    // row.
    struct Case { const char* a; const char* b; size_t n; int cmp; int icmp; int ncmp; int nicmp; };
    const Case cases[] = {
        {"Hello", "hELLO", 5, -1, 0, -1, 0},
        {"a", "b", 1, -1, -1, -1, -1},
        {"ABCx", "abcy", 3, -1, -1, -1, 0},
        {"abc", "abc", 10, 0, 0, 0, 0},
        {"ab", "abc", 3, -1, -1, -1, -1},
        {"x", "y", 0, -1, -1, 0, 0},
        // Letters compare as their small forms, so '_' sorts before every letter.
        {"_", "A", 1, 1, -1, 1, -1},
        // Bytes above 0x7F are unsigned and never folded.
        {"\xC3\x89", "\xC3\xA9", 2, -1, -1, -1, -1},
        {"\xFF", "a", 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.cmp, Sign(StrCmp(c.a, c.b))) << c.a << " " << c.b;
        EXPECT_EQ(c.icmp, Sign(StrICmp(c.a, c.b))) << c.a << " " << c.b;
        EXPECT_EQ(c.ncmp, Sign(StrNCmp(c.a, c.b, c.n))) << c.a << " " << c.b;
        EXPECT_EQ(c.nicmp, Sign(StrNICmp(c.a, c.b, c.n))) << c.a << " " << c.b;
    }
    // The sign checks above would accept any negative value; these two pin the exact difference.
    EXPECT_EQ('a' - 'b', StrCmp("a", "b"));
    // 'A' is folded to 'a' (97) before '_' (95) is subtracted, so the result is -2, while unfolded
    // it would be positive.
    EXPECT_EQ('_' - 'a', StrICmp("_", "A"));
}

TEST(StringUtility, SuffixTests)
{
    struct Case { const char* text; const char* suffix; bool exact; bool folded; };
    // The rows include a suffix longer than its text, an empty suffix, which matches everything,
    // and two-byte letters whose second bytes differ and are not folded.
    const Case cases[] = {
        {"data.txt", ".txt", true, true},
        {"txt", "data.txt", false, false},
        {"FILE.PNG", ".png", false, true},
        {"file.png", "", true, true},
        {"", "", true, true},
        {"\xC3\x89.png", "\xC3\xA9.png", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.exact, EndsWith(c.text, strlen(c.text), c.suffix, strlen(c.suffix))) << c.text << " " << c.suffix;
        EXPECT_EQ(c.folded, EndsWithCaseInsensitive(c.text, strlen(c.text), c.suffix, strlen(c.suffix))) << c.text << " " << c.suffix;
        // The string overload takes its length from size() and must agree with the explicit-length
        // form.
        EXPECT_EQ(c.exact, EndsWith(EngineString(c.text), c.suffix));
    }
}

TEST(StringUtility, CaseInsensitiveSearch)
{
    // offset is the position of the match in text, or -1 where a null pointer is expected.
    struct Case { const char* text; const char* pattern; int offset; };
    // In "xaaab" the first attempt at "AAB" fails after two bytes, so the search must step back
    // and restart one byte later.
    const Case cases[] = {
        {"xaaab", "AAB", 2},
        {"Hello World", "WORLD", 6},
        {"abc", "", 0},
        {"", "a", -1},
        {"abc", "abcd", -1},
        {"abcabd", "ABD", 3},
    };
    for (const Case& c : cases)
    {
        const char* found = FindSubstringCaseInsensitive(c.text, c.pattern);
        EXPECT_EQ(c.offset, found == nullptr ? -1 : int(found - c.text)) << c.text << " " << c.pattern;
    }
    const char* text = "abc";
    // Compares pointers, not contents: a null pattern must hand back the very same text.
    EXPECT_EQ(text, FindSubstringCaseInsensitive(text, nullptr));
    EXPECT_EQ(text + 1, FindSubstring(text, "bc"));
    // The exact form does not fold, so "B" is absent from "abc".
    EXPECT_EQ(nullptr, FindSubstring(text, "B"));
}

TEST(StringUtility, UrlSchemeIsLettersThenColonSlashSlash)
{
    struct Case { const char* text; bool scheme; };
    // A drive path has only one slash, '+' and '2' end the run of letters, and "://x" has no
    // letters before the colon.
    const Case cases[] = {
        {"abc://x", true}, {"file:///x", true}, {"HTTP://host", true},
        {"c:/x", false}, {"svn+ssh://x", false}, {"://x", false}, {"h2://x", false}, {"abc:/", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scheme, HasUrlScheme(EngineString(c.text))) << c.text;
}

TEST(StringUtility, ToLowerKeepsLabelAndNeverWritesForeignText)
{
    char foreign[] = "Mixed CASE Text \xC3\x89";
    // The reference points at the local array, so a write through it would show up in foreign
    // below.
    EngineString reference = EngineString::MakeReference(foreign, strlen(foreign), kMemTempAlloc);
    EngineString lower = ToLower(reference);
    // The last two bytes form a non-ASCII capital, which passes through unchanged.
    EXPECT_STREQ("mixed case text \xC3\x89", lower.c_str());
    EXPECT_EQ(kMemTempAlloc, lower.GetLabel());
    EXPECT_STREQ("Mixed CASE Text \xC3\x89", foreign);
}

TEST(StringUtility, ConcatJoinsTexts)
{
    EXPECT_STREQ("abcdef", Concat("abc", "def").c_str());
    EXPECT_STREQ("a long first part and a long second part", Concat(EngineString("a long first part"), " and a long second part").c_str());
    EXPECT_STREQ("xy", Concat("x", EngineString("y")).c_str());
    // The first argument's label must not carry over into the result.
    EXPECT_EQ(kMemString, Concat(EngineString(kMemTempAlloc), "z").GetLabel());
}

TEST(StringUtility, Concat3PutsSeparatorOnlyBetweenTwoParts)
{
    struct Case { const char* first; const char* last; const char* expected; };
    // The separator appears only in the first row; one missing part is enough to drop it.
    const Case cases[] = {
        {"Assets/mesh.fbx", "Cube", "Assets/mesh.fbx, Cube"},
        {"", "Cube", "Cube"},
        {"Assets/mesh.fbx", "", "Assets/mesh.fbx"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, Concat3(EngineString(c.first), EngineString(", "), EngineString(c.last)).c_str());
    // Only first has the unusual label, so the result cannot have taken it from the separator or
    // from last.
    EngineString first("first", kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, Concat3(first, EngineString("-"), EngineString("last")).GetLabel());
}

TEST(StringUtility, TrimRemovesSetCharactersAtBothEnds)
{
    struct Case { const char* text; const char* set; const char* expected; };
    // The inner 'x' of "xxaxbxx" survives because trimming stops at the first byte outside the set
    // from either end. An empty set trims nothing.
    const Case cases[] = {
        {"  ab\t ", " \t", "ab"},
        {" \t \t", " \t", ""},
        {"", " ", ""},
        {" a b ", "", " a b "},
        {"xxaxbxx", "x", "axb"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, Trim(EngineString(c.text), EngineString(c.set)).c_str()) << c.text;
    EXPECT_EQ(kMemTempAlloc, Trim(EngineString(" ab ", kMemTempAlloc), EngineString(" ")).GetLabel());
    // When everything is trimmed away, a new empty string is returned and the text's label is
    // lost, unlike in the line above.
    EXPECT_EQ(kMemString, Trim(EngineString("   ", kMemTempAlloc), EngineString(" ")).GetLabel());
}

TEST(StringUtility, RemoveWhitespaceDropsAllSixWhiteSpaceBytes)
{
    EXPECT_STREQ("abc", RemoveWhitespace(EngineString("a b\tc")).c_str());
    EXPECT_STREQ("xyz", RemoveWhitespace(EngineString("\n\vx\fy\rz ")).c_str());
    EngineString plain("plain", kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, RemoveWhitespace(plain).GetLabel()) << "a text without white space is copied";
    // Once something has to be removed, the pieces go into a new string with the default label, in
    // contrast to the plain copy above.
    EXPECT_EQ(kMemString, RemoveWhitespace(EngineString("a b", kMemTempAlloc)).GetLabel());
    // 0x0E comes right after carriage return and must stay. The literal is split because 'b' would
    // otherwise be read as part of the hexadecimal escape.
    EXPECT_STREQ("a\x0E" "b", RemoveWhitespace(EngineString("a\x0E b")).c_str());
}

static void ExpectPieces(const dynamic_array<EngineString>& pieces, std::initializer_list<const char*> expected, const char* what)
{
    // A fatal check leaves only this helper, and it keeps the loop below from indexing past the
    // end of pieces.
    ASSERT_EQ(expected.size(), pieces.size()) << what;
    size_t i = 0;
    for (const char* e : expected)
        EXPECT_STREQ(e, pieces[i++].c_str()) << what;
}

TEST(StringUtility, SplitDropsEmptyPiecesAndHonoursMaxParts)
{
    struct Case { const char* text; int maxParts; std::initializer_list<const char*> pieces; };
    // With a limit of 2, "a,,b," stops after "a" and keeps ",b," whole, whereas "a," has nothing
    // left and gives one piece. The limit of -3 acts like 0.
    const Case cases[] = {
        {"a,,b,", 0, {"a", "b"}},
        {"a,,b,", 2, {"a", ",b,"}},
        {"a,,b,", 1, {"a,,b,"}},
        {"a,,b,", -3, {"a", "b"}},
        {"", 0, {}},
        {"", 1, {}},
        {",,,", 0, {}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"a,", 2, {"a"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<EngineString> pieces;
        Split(EngineString(c.text), ',', &pieces, c.maxParts);
        ExpectPieces(pieces, c.pieces, c.text);
    }
}

TEST(StringUtility, SplitPiecesKeepTextLabelAndAppend)
{
    dynamic_array<EngineString> pieces;
    pieces.emplace_back("existing");
    Split(EngineString("x y", kMemTempAlloc), ' ', &pieces);
    // The piece already present plus "x" and "y": splitting appends and does not clear the array.
    ASSERT_EQ(3u, pieces.size());
    EXPECT_EQ(kMemTempAlloc, pieces[1].GetLabel());
    EXPECT_STREQ("existing", pieces[0].c_str());
}

TEST(StringUtility, SplitAnyEndsPiecesAtAnySetByte)
{
    struct Case { const char* text; const char* set; int maxParts; std::initializer_list<const char*> pieces; };
    // Neighbouring separators from the set yield no empty pieces, even when they differ. An empty
    // set leaves the text in one piece.
    const Case cases[] = {
        {"a;b c;;d", "; ", 0, {"a", "b", "c", "d"}},
        {"a;b c", "; ", 2, {"a", "b c"}},
        {"a;b", "", 0, {"a;b"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<EngineString> pieces;
        SplitAny(EngineString(c.text), c.set, &pieces, c.maxParts);
        ExpectPieces(pieces, c.pieces, c.text);
    }
}

TEST(StringUtility, SplitCommandLineHonoursQuotes)
{
    struct Case { const char* line; std::initializer_list<const char*> tokens; };
    // The rows cover a quoted space, an empty quoted argument that still counts, quotes inside a
    // token, a quote left open to the end of the line, and a tab and line feed as separators.
    const Case cases[] = {
        {"-logFile \"my file.txt\"  -batchmode", {"-logFile", "my file.txt", "-batchmode"}},
        {"\"\"", {""}},
        {"   ", {}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"unfinished quote here", {"unfinished quote here"}},
        {"\tx\ny", {"x", "y"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<EngineString> tokens;
        SplitCommandLine(EngineString(c.line), &tokens);
        ExpectPieces(tokens, c.tokens, c.line);
        // The tokens carry the default label.
        for (const EngineString& t : tokens)
            EXPECT_EQ(kMemString, t.GetLabel());
    }
}

TEST(StringUtility, ReplaceAllReplacesNonOverlappingOccurrences)
{
    struct Case { const char* text; const char* search; const char* replacement; size_t start; const char* expected; };
    // Equal one-byte texts take the in-place path, the rest are rebuilt or left alone. In "abcabc"
    // a start of 1 skips the match at 0, and a start of 10 is beyond the end and changes nothing.
    const Case cases[] = {
        {"aaaa", "aa", "b", 0, "bb"},
        {"aaaa", "a", "b", 2, "aabb"},
        {"aaaa", "", "b", 0, "aaaa"},
        {"a.b.c", ".", "::", 0, "a::b::c"},
        {"path/to/file", "/", "", 0, "pathtofile"},
        {"abcabc", "abc", "x", 1, "abcx"},
        {"abc", "abcd", "x", 0, "abc"},
        {"abc", "b", "x", 10, "abc"},
    };
    for (const Case& c : cases)
    {
        // The label differs from the default, so the check below would notice a text that took
        // over the working copy's label. It runs for the unchanged rows as well.
        EngineString text(c.text, kMemTempAlloc);
        ReplaceAll(text, EngineString(c.search), EngineString(c.replacement), c.start);
        EXPECT_STREQ(c.expected, text.c_str()) << c.text << " " << c.search;
        EXPECT_EQ(kMemTempAlloc, text.GetLabel());
    }
}

TEST(StringUtility, ReplaceAllOfOneCharacterNeverWritesForeignText)
{
    char foreign[] = "a/b/c";
    EngineString text = EngineString::MakeReference(foreign, strlen(foreign));
    // One byte for one byte selects the in-place path, where a write through the reference would
    // alter foreign.
    ReplaceAll(text, EngineString("/"), EngineString("\\"), 0);
    EXPECT_STREQ("a\\b\\c", text.c_str());
    EXPECT_STREQ("a/b/c", foreign);
}

TEST(StringUtility, ReplaceAllWithWorkingLabelGivesSameOutcome)
{
    EngineString text("one two one");
    // The two words differ in length, so the working copy is really used, and its label must not
    // end up on text.
    ReplaceAll(text, EngineString("one"), EngineString("three"), 0, kMemTempAlloc);
    EXPECT_STREQ("three two three", text.c_str());
    EXPECT_EQ(kMemString, text.GetLabel());
}

TEST(StringUtility, PrefixTests)
{
    struct Case { const char* text; const char* prefix; bool exact; bool folded; };
    // '[' and '{' are 32 apart, just like a capital and its small letter, so folding without a
    // range check would wrongly match them.
    const Case cases[] = {
        {"abc", "ab", true, true},
        {"abc", "abcd", false, false},
        {"abc", "", true, true},
        {"", "", true, true},
        {"", "a", false, false},
        {"Player.log", "PLAYER", false, true},
        // Only 'A'..'Z' fold: a non-ASCII capital does not match its small form.
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89", false, false},
        {"[x", "{", false, false},
    };
    for (const Case& c : cases)
    {
        // With plain C text on both sides this picks the pointer overloads.
        EXPECT_EQ(c.exact, BeginsWith(c.text, c.prefix)) << c.text << " " << c.prefix;
        EXPECT_EQ(c.folded, BeginsWithCaseInsensitive(c.text, c.prefix)) << c.text << " " << c.prefix;
    }
}

TEST(StringUtility, WhiteSpaceIsTabToCarriageReturnAndSpace)
{
    // The counter is an int because a one-byte type could not reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte)
    {
        // The range is spelled out in byte values, independent of the character constants in
        // IsWhiteSpace. Bytes from 0x80 up become negative where char is signed and must still
        // count as not white.
        bool white = (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
        EXPECT_EQ(!white, IsNotWhiteSpace(static_cast<char>(byte))) << byte;
    }
}
