// Tests of the textual path operations.
#include "Runtime/Utilities/PathNameUtility.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Runs the path functions over small tables of input and expected text, most rows being an edge
// case such as an empty part, doubled slashes or a leading dot. Beside the text, several tests
// check memory behaviour: which label a result carries, and whether a string that refers to
// foreign text still points at it. These checks fix the difference between a result returned
// unchanged, which behaves as a copy of the input, and a newly built one.
struct UnaryCase { const char* input; const char* expected; };
struct BinaryCase { const char* first; const char* second; const char* expected; };
}

TEST(PathNameUtility, JoinPathLooksOnlyAtTheSeam)
{
    // The "a//" row shows that slashes away from the seam are not collapsed; that is left to
    // NormalizePath.
    const BinaryCase cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"", "/b", "/b"},
        {"a", "", "a"},
        {"", "", ""},
        {"a//", "/b", "a//b"},
        {"/", "/", "/"},
    };
    for (const BinaryCase& c : cases)
    {
        EngineString joined = JoinPath(EngineString(c.first), EngineString(c.second));
        EXPECT_EQ(EngineString(c.expected), joined) << c.first << " + " << c.second;
        // Holds for the rows with an empty part too, where the result is assigned from an input
        // rather than appended.
        EXPECT_EQ(kMemString, joined.GetLabel());
        // A new target for each row, because JoinPathInto appends to what it is given.
        EngineString into(kMemTempAlloc);
        JoinPathInto(EngineString(c.first), EngineString(c.second), into);
        EXPECT_EQ(EngineString(c.expected), into) << c.first << " + " << c.second;
    }
}

TEST(PathNameUtility, JoinPathWithEmptyPartSharesAReference)
{
    static const char kText[] = "shared/text/that/is/long";
    EngineString reference = EngineString::MakeReference(kText);
    // An empty first part makes the join a plain assignment, so the reference survives, yet the
    // result keeps the label it was created with.
    EngineString joined = JoinPath(EngineString(), reference);
    EXPECT_TRUE(joined.IsReference());
    // Compares addresses: the joined string still points at the literal, so no characters were
    // copied.
    EXPECT_EQ(kText, joined.c_str());
    EXPECT_EQ(kMemString, joined.GetLabel());
}

TEST(PathNameUtility, RemoveLastPathComponentByTable)
{
    // "///" has no component at all and gives an empty parent, while "//a" has one under the root
    // and gives "/". Trailing slashes are skipped first, so "a/b//" has parent "a".
    const UnaryCase cases[] = {
        {"a/b/c", "a/b"},
        {"a/b//", "a"},
        {"a//b", "a"},
        {"/a", "/"},
        {"//a", "/"},
        {"a", ""},
        {"///", ""},
        {"", ""},
        {"/a/b/", "/a"},
    };
    for (const UnaryCase& c : cases)
    {
        // The three variants pass the same separator set to one worker and must agree on every
        // row.
        EXPECT_EQ(EngineString(c.expected), RemoveLastPathComponent(EngineString(c.input))) << c.input;
        EXPECT_EQ(EngineString(c.expected), RemoveLastPlatformPathComponent(EngineString(c.input))) << c.input;
        EXPECT_EQ(EngineString(c.expected), RemoveLastPathComponentAnySeparator(EngineString(c.input))) << c.input;
    }
    EXPECT_EQ(EngineString("a"), RemoveLastPathComponentWithSeparators(EngineString("a:b"), ":"));
}

TEST(PathNameUtility, RemoveLastPathComponentKeepsTheInputsLabel)
{
    EngineString path("folder/sub/file.txt", kMemTempAlloc);
    // A parent path keeps the label of its input, whereas a path shortened by RemovePathExtension
    // gets kMemString.
    EXPECT_EQ(kMemTempAlloc, RemoveLastPathComponent(path).GetLabel());
}

TEST(PathNameUtility, LastFirstAndLeadingSlashComponents)
{
    // In "a/" the last component is the empty text after the slash; RemoveLastPathComponent, by
    // contrast, ignores trailing slashes.
    const UnaryCase last[] = {{"a/b.txt", "b.txt"}, {"b.txt", "b.txt"}, {"a/", ""}, {"", ""}};
    for (const UnaryCase& c : last)
    {
        EXPECT_EQ(EngineString(c.expected), GetLastPathComponent(EngineString(c.input))) << c.input;
        EXPECT_STREQ(c.expected, GetLastPathComponentPointer(c.input, int(strlen(c.input)))) << c.input;
    }
    const UnaryCase first[] = {{"a/b/c", "b/c"}, {"abc", ""}, {"/abc", "abc"}};
    for (const UnaryCase& c : first)
        EXPECT_EQ(EngineString(c.expected), RemoveFirstPathComponent(EngineString(c.input))) << c.input;
    // A slash is removed only if a character other than a slash follows it, so "/" and "//a" stay
    // whole.
    const UnaryCase leading[] = {{"/a", "a"}, {"/", "/"}, {"//a", "//a"}, {"a", "a"}, {"", ""}};
    for (const UnaryCase& c : leading)
        EXPECT_EQ(EngineString(c.expected), RemoveLeadingSlash(EngineString(c.input))) << c.input;
}

TEST(PathNameUtility, LastComponentPointerLooksOnlyAtTheGivenLength)
{
    const char* path = "a/b/c";
    // Length 3 covers "a/b", so the slash at index 1 decides and the one at index 3 is not seen.
    // The returned text still reads "b/c".
    EXPECT_EQ(path + 2, GetLastPathComponentPointer(path, 3));
}

TEST(PathNameUtility, ExtensionsByTable)
{
    // "a." and the empty path both read as "", but by different routes: the first returns a
    // pointer to the end of the path, the second the shared empty text.
    const UnaryCase get[] = {
        {"a/b.tar.gz", "gz"}, {"a.b/c", ""}, {"a.", ""}, {"", ""}, {".profile", "profile"}, {"dir/", ""},
    };
    for (const UnaryCase& c : get)
    {
        EXPECT_EQ(EngineString(c.expected), GetPathExtension(EngineString(c.input))) << c.input;
        EXPECT_STREQ(c.expected, GetPathExtensionPointer(c.input, int(strlen(c.input)))) << c.input;
    }
    // A name that starts with its only dot is all extension, so "dir/.profile" loses the whole
    // name and keeps the slash.
    const UnaryCase remove[] = {
        {"a/b.tar.gz", "a/b.tar"}, {"a.b/c", "a.b/c"}, {"dir/.profile", "dir/"}, {".profile", ""}, {"plain", "plain"},
    };
    for (const UnaryCase& c : remove)
        EXPECT_EQ(EngineString(c.expected), RemovePathExtension(EngineString(c.input))) << c.input;

    // The dot is added without looking at the path's end, which is why "a." gives two dots.
    const BinaryCase append[] = {{"a", "", "a"}, {"a", "txt", "a.txt"}, {"a.", "txt", "a..txt"}};
    for (const BinaryCase& c : append)
        EXPECT_EQ(EngineString(c.expected), AppendPathExtension(EngineString(c.first), EngineString(c.second))) << c.first;

    // "a.PNG" keeps its own spelling, as the comparison folds case. An empty path stays empty
    // instead of turning into ".png".
    const BinaryCase ensure[] = {
        {"a.PNG", "png", "a.PNG"}, {"a.txt", "png", "a.txt.png"}, {"", "png", ""}, {"a", "", "a"}, {"a", "png", "a.png"},
    };
    for (const BinaryCase& c : ensure)
        EXPECT_EQ(EngineString(c.expected), EnsurePathExtension(EngineString(c.first), EngineString(c.second))) << c.first;
}

TEST(PathNameUtility, UnchangedResultsFollowTheCopyRule)
{
    // None of the three calls has anything to change here, so each returns a copy that carries the
    // input's label.
    EngineString labelled("folder/no_extension_here", kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, RemovePathExtension(labelled).GetLabel());
    EXPECT_EQ(kMemTempAlloc, AppendPathExtension(labelled, EngineString()).GetLabel());
    EXPECT_EQ(kMemTempAlloc, RemoveLeadingSlash(labelled).GetLabel());

    static const char kText[] = "a/path/with.png";
    EngineString reference = EngineString::MakeReference(kText);
    // The pointer is taken from a temporary, which works because the string refers to kText; equal
    // addresses prove that the text was not duplicated.
    EXPECT_EQ(kText, EnsurePathExtension(reference, EngineString("png")).c_str());
    EXPECT_TRUE(EnsurePathExtension(reference, EngineString("png")).IsReference());
    EngineString shortened = RemovePathExtension(EngineString("file.txt", kMemTempAlloc));
    EXPECT_EQ(kMemString, shortened.GetLabel()) << "a changed result has label String";
}

TEST(PathNameUtility, VisibilityLooksAtEveryComponentStart)
{
    struct Case { const char* path; bool visible; };
    // A dot hides a path only at the start of a component: "a/b.c" is visible, "a/." is not.
    // "a/b/" ends in a slash with nothing after it and stays visible.
    const Case cases[] = {
        {"a/.b/c", false}, {"./a", false}, {"", false}, {"a/b/", true}, {"a/b.c", true}, {".", false}, {"a/.", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.visible, IsPathVisible(EngineString(c.path))) << c.path;
}

TEST(PathNameUtility, BackslashConversion)
{
    char text[] = "a\\b\\c";
    char* end = ConvertBackslashesToSlashes(text);
    EXPECT_STREQ("a/b/c", text);
    // Five characters are converted, so the returned end is text + 5, the place of the NUL.
    EXPECT_EQ(text + 5, end);

    static const char kForeign[] = "C:\\dir\\file";
    EngineString reference = EngineString::MakeReference(kForeign);
    // The array is constant, so the conversion has to move the string to memory of its own before
    // it writes; the check of kForeign below would show a write in place.
    ConvertStringBackslashesToSlashes(reference);
    EXPECT_EQ(EngineString("C:/dir/file"), reference);
    EXPECT_STREQ("C:\\dir\\file", kForeign) << "foreign text is never written";
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
}

TEST(PathNameUtility, SkipPastPathPrefixByTable)
{
    struct Case { const char* path; const char* prefix; bool atStart; bool ignoreCase; const char* expected; };
    // The two forms differ on a miss: at the start "/data//x" comes back whole, but the search
    // form still strips leading slashes and turns "//mnt/x" into "mnt/x". "/data.x" shows that the
    // prefix may end inside a component.
    const Case cases[] = {
        {"/data//x", "/data", true, false, "x"},
        {"/data//x", "/other", true, false, "/data//x"},
        {"/data.x", "/data", true, false, ".x"},
        {"/DATA/x", "/data", true, false, "/DATA/x"},
        {"/DATA/x", "/data", true, true, "x"},
        {"mnt/data/x", "/data", false, false, "x"},
        {"mnt/DATA//x", "/data", false, true, "x"},
        {"mnt/x", "/data", false, false, "mnt/x"},
        {"//mnt/x", "/data", false, false, "mnt/x"},
    };
    for (const Case& c : cases)
    {
        // Must be the full prefix length, since the search form finds the prefix by its NUL but
        // skips by this number.
        int length = int(strlen(c.prefix));
        const char* result = c.ignoreCase ? SkipPastPathPrefixIgnoreCase(c.path, c.prefix, length, c.atStart)
                                          : SkipPastPathPrefix(c.path, c.prefix, length, c.atStart);
        EXPECT_STREQ(c.expected, result) << c.path << " " << c.prefix;
    }
}

TEST(PathNameUtility, RebasePathSwapsTheBase)
{
    struct Case { const char* path; const char* oldBase; const char* newBase; const char* expected; };
    // The second row needs all three paths converted first, then the join drops one of the two
    // slashes between "C:/mnt/" and "/x". In the third the old base is longer than the path, so
    // nothing remains and the new base is returned alone.
    const Case cases[] = {
        {"/data/x/y.txt", "/data", "/mnt", "/mnt/x/y.txt"},
        {"\\data\\x", "/data", "C:\\mnt\\", "C:/mnt/x"},
        {"/data", "/data/longer", "/mnt", "/mnt"},
    };
    for (const Case& c : cases)
    {
        EngineString rebased = RebasePath(EngineString(c.path), EngineString(c.oldBase), EngineString(c.newBase));
        EXPECT_EQ(EngineString(c.expected), rebased) << c.path;
        EXPECT_EQ(kMemString, rebased.GetLabel());
    }
}

TEST(PathNameUtility, PathContainsComponentMatchesWholeFoldedComponents)
{
    struct Case { const char* path; const char* name; bool contains; };
    // "Libraryx" must not match because whole pieces are compared, and the empty path yields no
    // pieces to compare.
    const Case cases[] = {
        {"a/Library/b", "library", true},
        {"a/Library/b", "LIBRARY", true},
        {"a/Libraryx/b", "library", false},
        {"//library//", "library", true},
        {"", "library", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.contains, PathContainsComponent(EngineString(c.path), EngineString(c.name))) << c.path;
}
