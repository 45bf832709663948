// Tests of EngineString's states, assignment, capacity changes and appending.
#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Checks the string through its public interface in its three storage states: inline, owned heap
// buffer and reference. Many tests run a table of cases through one loop and print the inputs when
// a check fails. Pointer comparisons show whether a buffer was kept, taken over or shared, while
// exact capacities pin down the growth rules. Referenced texts are mostly local arrays compared
// again at the end, so a write into them would be noticed.
static const char kSixteen[] = "0123456789abcdef";
// Fifty characters, closed by an X that breaks the run of digits, so a lost last character shows
// up. kSixteen is one character too long for inline storage.
static const char kFifty[] = "0123456789012345678901234567890123456789012345678X";

TEST(EngineString, NewStringIsInlineEmptyWithStringLabel)
{
    EngineString s;
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(0u, s.size());
    EXPECT_STREQ("", s.c_str());
    EXPECT_EQ(kMemString, s.GetLabel());
}

// The second and third rows sit on either side of the limit: 15 characters stay inline, 16 need a
// heap buffer of capacity 16.
TEST(EngineString, ConstructionFromTextIsInlineUpTo15CharactersThenOwnedWithExactCapacity)
{
    struct Case { const char* text; bool inlineExpected; size_t capacity; };
    const Case cases[] = {
        {"abc", true, 15},
        {"0123456789abcde", true, 15},
        {kSixteen, false, 16},
        {kFifty, false, 50},
    };
    for (const Case& c : cases)
    {
        EngineString s(c.text);
        EXPECT_EQ(c.inlineExpected, s.IsInline()) << c.text;
        EXPECT_EQ(strlen(c.text), s.size()) << c.text;
        EXPECT_EQ(c.capacity, s.capacity()) << c.text;
        EXPECT_STREQ(c.text, s.c_str());
        // The terminator is checked by itself, as it is not part of the size.
        EXPECT_EQ(0, s.c_str()[s.size()]);
        if (!c.inlineExpected)
        {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.c_str()) % 16) << "heap text is 16-byte aligned";
        }
    }
}

TEST(EngineString, CopyOfReferenceRefersToSameTextWithoutCopying)
{
    // A stack text: freeing it would crash, so destroying the references proves nothing is freed.
    char foreign[] = "a text that belongs to someone else";
    EngineString reference = EngineString::MakeReference(foreign, strlen(foreign));
    {
        // Starts out owned, so assigning the reference must also free a real buffer. The inner
        // scope destroys both copies before the foreign text is checked again.
        EngineString copy("owned text that is long enough");
        copy = reference;
        EXPECT_TRUE(copy.IsReference());
        EXPECT_EQ(foreign, copy.c_str());
        EXPECT_EQ(strlen(foreign), copy.size());
        EngineString constructed(reference);
        EXPECT_EQ(foreign, constructed.c_str());
    }
    EXPECT_STREQ("a text that belongs to someone else", foreign);
}

// Each source lies inside the string being assigned, so the text must be shifted within its own
// storage before anything is freed or replaced.
TEST(EngineString, AssigningOwnTailMovesItToTheFront)
{
    struct Case { const char* text; size_t offset; size_t length; const char* expected; };
    const Case cases[] = {
        {"hello world", 6, 5, "world"},
        {"a long text that lives on the heap", 7, 4, "text"},
        // A length beyond the end of the text is cut at the end, never read past it.
        {"a long text that lives on the heap", 30, 100, "heap"},
        {"abc", 0, 2, "ab"},
    };
    for (const Case& c : cases)
    {
        EngineString s(c.text);
        bool wasOwned = s.IsOwned();
        // For the inline rows this points into the string object itself, so the later comparison
        // also shows that no heap buffer was made.
        const char* buffer = s.c_str();
        s.Assign(s.c_str() + c.offset, c.length);
        EXPECT_STREQ(c.expected, s.c_str());
        EXPECT_EQ(strlen(c.expected), s.size());
        EXPECT_EQ(wasOwned, s.IsOwned());
        EXPECT_EQ(buffer, s.c_str()) << "the text stays in place";
    }
}

TEST(EngineString, AssignKeepsBufferThatIsLargeEnoughAndReplacesOneTooSmall)
{
    EngineString s;
    s.Reserve(40);
    s.Assign(kSixteen, 16);
    const char* buffer = s.c_str();
    // Ten characters would fit inline, yet the reserved buffer of 40 has to stay in use.
    s.Assign("0123456789", 10);
    EXPECT_EQ(buffer, s.c_str());
    EXPECT_EQ(40u, s.capacity());
    EXPECT_STREQ("0123456789", s.c_str());

    // Fifty exceeds the capacity of 40, so a new buffer is made with exactly 50, not with doubled
    // room.
    s.Assign(kFifty, 50);
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(50u, s.capacity());
    EXPECT_STREQ(kFifty, s.c_str());
}

TEST(EngineString, AssigningShortTextToReferenceMakesItInline)
{
    char foreign[] = "foreign text longer than fifteen";
    EngineString s = EngineString::MakeReference(foreign, strlen(foreign));
    // Offset 8 is the start of "text" in the very characters the string refers to, so they must
    // still be readable while the string changes state.
    s.Assign(foreign + 8, 4);
    EXPECT_TRUE(s.IsInline());
    EXPECT_STREQ("text", s.c_str());
    EXPECT_STREQ("foreign text longer than fifteen", foreign) << "the referenced text is never written";
}

TEST(EngineString, AssigningLongTextToReferenceGivesOwnedCopy)
{
    char foreign[] = "foreign text longer than fifteen";
    EngineString s = EngineString::MakeReference(foreign, strlen(foreign));
    // Twenty characters end just after "longer ", which includes the trailing space in the
    // expected text.
    s.Assign(foreign, 20);
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(20u, s.capacity());
    EXPECT_EQ(EngineString("foreign text longer "), s);
    EXPECT_STREQ("foreign text longer than fifteen", foreign);
}

// The two labels differ, so the copied text must live in a buffer made with the destination's
// label.
TEST(EngineString, DestinationLabelSurvivesCopyAssignment)
{
    EngineString destination(kMemTempAlloc);
    EngineString source(kFifty);
    destination = source;
    EXPECT_EQ(kMemTempAlloc, destination.GetLabel());
    EXPECT_EQ(kMemString, source.GetLabel());
    EXPECT_EQ(source, destination);
}

TEST(EngineString, SelfAssignmentChangesNothing)
{
    EngineString s(kFifty);
    const char* buffer = s.c_str();
    EngineString& alias = s;
    // The address test in operator= returns before Assign, so even the buffer stays the same.
    s = alias;
    EXPECT_EQ(buffer, s.c_str());
    EXPECT_STREQ(kFifty, s.c_str());
}

// Each starting state is reserved once to a size that fits inline and once to one that does not.
// An inline result reports 15 whatever was asked, and a heap result reports the exact request.
TEST(EngineString, ReserveChangesStateByTable)
{
    char foreign[] = "referenced";
    struct Case { int kind; size_t reserve; bool owned; bool inlineAfter; size_t capacity; };
    enum { kInline, kOwned, kReference };
    const Case cases[] = {
        {kInline, 10, false, true, 15},
        {kInline, 20, true, false, 20},
        {kOwned, 10, false, true, 15},
        {kOwned, 64, true, false, 64},
        {kReference, 12, false, true, 15},
        {kReference, 30, true, false, 30},
    };
    for (const Case& c : cases)
    {
        EngineString s;
        if (c.kind == kInline)
            s = "abc";
        else if (c.kind == kOwned)
        {
            // Five characters in a buffer of 40, so the owned rows cover both shrinking back to
            // inline and growing to 64.
            s.Reserve(40);
            s.Assign("abcde", 5);
        }
        else
            s.SetReference(foreign, strlen(foreign));
        // Built from plain text, so it holds its own copy even when s is a reference.
        EngineString before(s.c_str());
        s.Reserve(c.reserve);
        EXPECT_EQ(c.owned, s.IsOwned()) << c.kind << " " << c.reserve;
        EXPECT_EQ(c.inlineAfter, s.IsInline()) << c.kind << " " << c.reserve;
        EXPECT_EQ(c.capacity, s.capacity()) << c.kind << " " << c.reserve;
        EXPECT_EQ(before, s);
        EXPECT_EQ(0, s.c_str()[s.size()]);
    }
}

TEST(EngineString, AppendGrowsInlineToOwnedWithDoubledRoom)
{
    EngineString s("0123456789");
    // 10 + 6 is 16, one over the inline room, so the capacity becomes 2 * 15 = 30.
    s.Append("abcdef", 6);
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(30u, s.capacity()) << "twice the inline room of 15";
    EXPECT_STREQ("0123456789abcdef", s.c_str());
    s.Append("x", 1);
    EXPECT_EQ(30u, s.capacity()) << "appending leaves spare room";
    // 17 + 50 is 67, more than 2 * 30, so the exact need is taken instead of the double.
    s.Append(kFifty, 50);
    EXPECT_EQ(67u, s.capacity()) << "size + length is above twice the room";
    EXPECT_EQ(67u, s.size());
}

// A reference's room is its size. "abc" doubles to 6, which holds the 5 characters needed and fits
// inline; the 16 characters of the second row double to 32 and need a heap buffer.
TEST(EngineString, AppendToReferenceCopiesAndNeverWritesForeignText)
{
    struct Case { const char* foreign; const char* appended; const char* expected; bool inlineAfter; };
    const Case cases[] = {
        {"abc", "de", "abcde", true},
        {"referenced text!", "more", "referenced text!more", false},
    };
    for (const Case& c : cases)
    {
        char foreign[64];
        strcpy(foreign, c.foreign);
        EngineString s = EngineString::MakeReference(foreign, strlen(foreign));
        s.Append(c.appended);
        EXPECT_STREQ(c.expected, s.c_str());
        EXPECT_EQ(c.inlineAfter, s.IsInline());
        EXPECT_FALSE(s.IsReference());
        EXPECT_STREQ(c.foreign, foreign);
    }
}

TEST(EngineString, AppendOfOwnTextReadsItAfterTheBufferMoves)
{
    EngineString s("0123456789abcdef");
    // Size and capacity both start at 16 and double together, so each of the six rounds has to
    // grow the buffer that the appended text is read from.
    for (int i = 0; i < 6; ++i)
        s.Append(s.c_str(), s.size());
    EXPECT_EQ(16u * 64u, s.size());
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(kSixteen[i % 16], s.c_str()[i]) << i;

    EngineString small("abcdefgh");
    // 8 + 6 is 14, so this append stays inline and copies within the same array without growing.
    small.Append(small.c_str() + 2, 6);
    EXPECT_STREQ("abcdefghcdefgh", small.c_str());
}

// A length of 0 must return before the copying step, or the reference would needlessly turn into a
// string of its own.
TEST(EngineString, AppendOfNothingChangesNothing)
{
    char foreign[] = "ref";
    EngineString s = EngineString::MakeReference(foreign, 3);
    s.Append("", 0);
    EXPECT_TRUE(s.IsReference());
}

TEST(EngineString, ResizeAndClearOfReferenceLeaveForeignTextAlone)
{
    char foreign[] = "referenced text here";
    EngineString s = EngineString::MakeReference(foreign, strlen(foreign));
    // Cutting in place would write a NUL into the foreign text, so the ten characters are copied
    // inline first.
    s.resize(10);
    EXPECT_STREQ("referenced", s.c_str());
    EXPECT_FALSE(s.IsReference());
    // The string now has its own storage, so growing appends two fill characters there.
    s.resize(12, '!');
    EXPECT_STREQ("referenced!!", s.c_str());
    EngineString t = EngineString::MakeReference(foreign, strlen(foreign));
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_STREQ("referenced text here", foreign);
}

TEST(EngineString, MutableAccessToReferenceCopiesFirst)
{
    char foreign[] = "hello";
    EngineString s = EngineString::MakeReference(foreign, 5);
    // The non-const index operator goes through GetMutableData, which copies the reference before
    // giving out a writable character.
    s[0] = 'j';
    EXPECT_STREQ("jello", s.c_str());
    EXPECT_STREQ("hello", foreign);
}

TEST(EngineString, MoveAssignmentKeepsDestinationLabel)
{
    EngineString destination(kMemTempAlloc);
    EngineString source(kFifty);
    // The labels differ, so the text is copied and not taken over; otherwise the buffer would
    // later be freed with the wrong label.
    destination = static_cast<EngineString&&>(source);
    EXPECT_EQ(kMemTempAlloc, destination.GetLabel());
    EXPECT_STREQ(kFifty, destination.c_str());

    EngineString sameLabel;
    EngineString other(kFifty);
    const char* buffer = other.c_str();
    sameLabel = static_cast<EngineString&&>(other);
    EXPECT_EQ(buffer, sameLabel.c_str()) << "a buffer of the same label is taken over";
    EXPECT_TRUE(other.empty());
}

TEST(EngineString, ComparisonIsBytewiseOverTheSizes)
{
    struct Case { EngineString a; EngineString b; int sign; };
    const Case cases[] = {
        {"abc", "abc", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"b", "abc", 1},
        {EngineString("a\0b", 3), EngineString("a\0c", 3), -1},
        {"\xC3\xA9", "z", 1},
    };
    for (const Case& c : cases)
    {
        int r = c.a.CompareBytes(c.b.c_str(), c.b.size());
        // Reduced to -1, 0 or 1, because memcmp promises only the sign of its result.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a.c_str() << " " << c.b.c_str();
        EXPECT_EQ(c.sign == 0, c.a == c.b);
        EXPECT_EQ(c.sign < 0, c.a < c.b);
    }
}

// The capacity is carried over to the new buffer along with the text.
TEST(EngineString, SetLabelOfOwnedStringMovesTextToBufferOfNewLabel)
{
    EngineString s(kFifty);
    s.SetLabel(kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, s.GetLabel());
    EXPECT_STREQ(kFifty, s.c_str());
    EXPECT_EQ(50u, s.capacity());
}

TEST(EngineString, FindAndSubstring)
{
    EngineString s("path/to/file.txt");
    EXPECT_EQ(4u, s.find('/'));
    EXPECT_EQ(7u, s.rfind('/'));
    EXPECT_EQ(8u, s.find("file"));
    EXPECT_EQ(EngineString::npos, s.find("none"));
    EXPECT_EQ(EngineString("file"), s.substr(8, 4));
    // Without a count the rest of the string is taken, here the three characters from 13 on.
    EXPECT_EQ(EngineString("txt"), s.substr(13));
}

TEST(EngineString, AppendOfReferencedTextToItsReferenceReadsTheCopy)
{
    char foreign[] = "referenced text!";
    EngineString s = EngineString::MakeReference(foreign, strlen(foreign));
    // Offset 11 is "text" inside the referenced characters. 16 + 4 is 20, less than 2 * 16, hence
    // the capacity of 32.
    s.Append(s.c_str() + 11, 4);
    EXPECT_STREQ("referenced text!text", s.c_str());
    EXPECT_EQ(32u, s.capacity()) << "twice the room, which for a reference is its size";
    EXPECT_STREQ("referenced text!", foreign);
}

TEST(EngineString, CompareLimitsToCountAndTheStringsEnd)
{
    struct Case { const char* text; size_t position; size_t count; const char* other; int sign; };
    const Case cases[] = {
        {"english", 0, 2, "en", 0},
        {"en", 0, 2, "en", 0},
        {"e", 0, 2, "en", -1},
        {"", 0, 2, "en", -1},
        {"fr", 0, 2, "en", 1},
        {"abc", 1, 2, "bc", 0},
        {"abc", 1, 5, "bc", 0},
        {"abc", 0, 3, "ab", 1},
        {"abc", 5, 2, "", 0},
        {"ab\xFF", 2, 1, "\x01", 1},
    };
    for (const Case& c : cases)
    {
        int result = EngineString(c.text).Compare(c.position, c.count, c.other);
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.text << " @" << c.position << " " << c.other;
    }
    // These two check exact values, as the table looks at the sign alone.
    EXPECT_EQ(-int('n'), EngineString("e").Compare(0, 2, "en")) << "minus the byte of text after the compared part";
    EXPECT_EQ('f' - 'e', EngineString("fr").Compare(0, 2, "en"));
}

TEST(EngineString, FindGivesIndexOrMinusOne)
{
    struct Case { const char* text; const char* needle; size_t position; size_t expected; };
    const Case cases[] = {
        {"zh-hans-CN", "hans", 0, 3},
        {"zh-hans-CN", "zh", 0, 0},
        {"zh-hans-CN", "zh", 1, EngineString::npos},
        {"abc", "", 2, 2},
        {"abc", "", 3, 3},
        {"abc", "", 4, EngineString::npos},
        {"abc", "abcd", 0, EngineString::npos},
        {"abcabc", "bc", 2, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, EngineString(c.text).Find(c.needle, c.position)) << c.text << " " << c.needle;
    EXPECT_EQ(static_cast<size_t>(-1), EngineString::npos);
}

TEST(EngineString, ReplaceShrinksGrowsAndLimitsCount)
{
    struct Case { const char* text; size_t position; size_t count; const char* replacement; const char* expected; };
    const Case cases[] = {
        {"abcdef", 1, 2, "XYZ", "aXYZdef"},
        {"abcdef", 1, 4, "X", "aXf"},
        {"abcdef", 4, 100, "", "abcd"},
        {"abcdef", 6, 0, "gh", "abcdefgh"},
        {"a//b", 1, 2, "/", "a/b"},
        {"0123456789abcde", 15, 0, "F", "0123456789abcdeF"},
        {"", 0, 0, "0123456789abcdefghij", "0123456789abcdefghij"},
    };
    for (const Case& c : cases)
    {
        EngineString s(c.text);
        s.Replace(c.position, c.count, c.replacement, strlen(c.replacement));
        EXPECT_EQ(EngineString(c.expected), s) << c.text;
        EXPECT_EQ(0, s.c_str()[s.size()]) << c.text;
    }
}

// The same replacement is made from the string's own characters and from a separate copy, and both
// must agree although the moves overwrite the source.
TEST(EngineString, ReplaceWithOwnTextMatchesReplaceWithACopy)
{
    struct Case { const char* text; size_t position; size_t count; size_t from; size_t length; };
    const Case cases[] = {
        {"abcdef", 1, 2, 3, 3},
        {"abcdef", 0, 1, 0, 6},
        {"abcdefghijklmnopqrstuvwxyz", 2, 20, 10, 16},
        {"abcdefghijklmn", 0, 0, 0, 14},
    };
    for (const Case& c : cases)
    {
        EngineString aliased(c.text);
        aliased.Replace(c.position, c.count, aliased.c_str() + c.from, c.length);
        EngineString copied(c.text);
        std::string copy(c.text + c.from, c.length);
        copied.Replace(c.position, c.count, copy.c_str(), copy.size());
        EXPECT_EQ(copied, aliased) << c.text;
    }
}

TEST(EngineString, ReplaceWithLongOwnTextUsesATemporaryCopy)
{
    std::string big(2500, 'x');
    // A running alphabet in place of equal characters, so text copied from a wrong offset is
    // noticed.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    EngineString s(big.c_str(), kMemDefault);
    // 2100 characters exceed the 2000-byte stack copy and need the heap one. The result has 2500 -
    // 5 + 2100 = 4595 characters, so the string's own buffer grows in the same call.
    s.Replace(10, 5, s.c_str() + 100, 2100);
    std::string expected = big.substr(0, 10) + big.substr(100, 2100) + big.substr(15);
    EXPECT_EQ(EngineString(expected.c_str()), s);
    EXPECT_EQ(kMemDefault, s.GetLabel());
}

TEST(EngineString, ReplaceInReferenceCopiesFirst)
{
    static const char kForeign[] = "foreign text";
    EngineString s = EngineString::MakeReference(kForeign);
    // The 12 characters are first copied inline; the result then has 12 - 7 + 3 = 8.
    s.Replace(0, 7, "own", 3);
    EXPECT_EQ(EngineString("own text"), s);
    EXPECT_STREQ("foreign text", kForeign);
    EXPECT_FALSE(s.IsReference());
}
