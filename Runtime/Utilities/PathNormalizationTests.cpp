// Tests of root stripping, textual normalisation, component skipping and splitting.
#include "Runtime/Utilities/PathNormalization.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Runs the root-stripping, normalising, component-skipping and splitting functions over tables of
// input and expected output. Each table row is an independent call, and its input is streamed into
// the assertion so that a failure shows which row broke. Two smaller tests check what the tables
// leave out: the memory label of the results, and the combined call that strips the root before it
// normalises. To cover a new case, add a row with its expected text or index.
TEST(PathNormalization, StripPathRootByTable)
{
    struct Case { const char* input; const char* expected; };
    const Case cases[] = {
        {"C:\\dir\\f.txt", "/dir/f.txt"},
        {"\\\\server\\share\\dir\\f", "/dir/f"},
        {"//?/C:/dir/f", "/dir/f"},
        {"//?/UNC/server/share/dir/f", "/dir/f"},
        {"//./PhysicalDrive0", "PhysicalDrive0"},
        {"/usr/lib", "/usr/lib"},
        {"relative/path", "relative/path"},
        {"", ""},
        {"//server", "server"},
        {"D:", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineString(c.expected), StripPathRoot(EngineString(c.input))) << c.input;
}

TEST(PathNormalization, NormalizePathByTable)
{
    // The mode decides what happens to a leading slash and to a ".." with nothing left to cancel.
    // "/../a" stays as it is in mode 0, becomes "a" in mode 1 and "/a" in mode 2.
    struct Case { const char* input; uint8_t mode; const char* expected; };
    const Case cases[] = {
        {"a/./b/../c", 0, "a/c"},
        {"/a/b/../../c/", 0, "/c/"},
        {"a//b", 0, "a/b"},
        {"a\\\\b\\", 0, "a/b/"},
        {"../a", 0, "../a"},
        {"/", 0, ""},
        {"", 0, ""},
        {"/../a", 0, "/../a"},
        {"/../a", 1, "a"},
        {"/../a", 2, "/a"},
        {"a/..", 0, ""},
        {"a/../..", 2, ""},
        {"a///b////c", 0, "a/b/c"},
        {"./.", 0, ""},
        {"/a/b", 1, "a/b"},
        {"x/../../y", 0, "../y"},
        // A kept ".." is never cancelled by a later one.
        {"../../a", 0, "../../a"},
        {"../../a", 1, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineString(c.expected), NormalizePath(EngineString(c.input), c.mode)) << c.input << " mode " << int(c.mode);
}

TEST(PathNormalization, NormalizeKeepsTheInputsLabel)
{
    // The label is passed explicitly, so a result built under a different label fails. The ".."
    // makes NormalizePath return changed text here.
    EngineString path("some/folder/../file/name.txt", kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, NormalizePath(path, 0).GetLabel());
    EXPECT_EQ(kMemTempAlloc, StripPathRoot(path).GetLabel());
}

TEST(PathNormalization, NormalizeFullPathStripsTheRootFirst)
{
    // Stripping leaves "/dir/sub/../f.txt", then ".." cancels "sub". In the next check mode 1 also
    // drops the slash left in front of "dir".
    EXPECT_EQ(EngineString("/dir/f.txt"), NormalizeFullPath(EngineString("C:\\dir\\sub\\..\\f.txt"), 0));
    EXPECT_EQ(EngineString("dir/f"), NormalizeFullPath(EngineString("\\\\server\\share\\dir\\.\\f"), 1));
}

TEST(PathNormalization, SkipPathComponentsByTable)
{
    // The result is an index into the path. From index 3, inside "server", two components end
    // after "share/", at 15. Too large a count stops at the start of the last component, so
    // "a/b/c" gives 4, and a start past the end comes back unchanged.
    struct Case { const char* path; size_t start; size_t count; size_t expected; };
    const Case cases[] = {
        {"//server/share/dir/f", 3, 2, 15},
        {"a/b/c", 0, 0, 0},
        {"a/b/c", 0, 1, 2},
        {"a/b/c", 0, 2, 4},
        {"a/b/c", 0, 5, 4},
        {"a/b/", 0, 5, 4},
        {"abc", 0, 1, 0},
        {"a/b", 7, 1, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SkipPathComponents(EngineString(c.path), c.start, c.count)) << c.path << " " << c.start << " " << c.count;
}

TEST(PathNormalization, SplitToVectorDropsEmptyPieces)
{
    struct Case { const char* text; std::vector<std::string> pieces; };
    const Case cases[] = {
        {",a,,b,", {"a", "b"}},
        {",", {}},
        {"", {}},
        {"abc", {"abc"}},
        {"one,two,three,four,five", {"one", "two", "three", "four", "five"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<EngineString> pieces = SplitToVector(c.text, strlen(c.text), ',');
        std::vector<std::string> got;
        for (const EngineString& piece : pieces)
        {
            // Pointer and size are both used, so the comparison covers the stored length of each
            // piece.
            got.emplace_back(piece.c_str(), piece.size());
            EXPECT_EQ(kMemString, piece.GetLabel());
        }
        EXPECT_EQ(c.pieces, got) << c.text;
    }
}
