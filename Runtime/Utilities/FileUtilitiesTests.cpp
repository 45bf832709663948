// Tests of the file queries: on the local disk in a temporary folder made by the test, and through
// a recording layer where the order or absence of calls matters.
#include "Runtime/Utilities/FileUtilities.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/FileQueryLayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class FileUtilitiesOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavri-file-queries-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
    }
    void TearDown() override
    {
        // Removed with the engine's own delete where it still works; anything left is reported.
        DeleteFileOrDirectory(Path(""));
        struct stat status;
        EXPECT_NE(0, stat(m_Root.c_str(), &status)) << "temporary folder left behind: " << m_Root;
    }
    EngineString Path(const std::string& relative) const
    {
        std::string full = relative.empty() ? m_Root : m_Root + "/" + relative;
        return EngineString(full.c_str());
    }
    void MakeFile(const std::string& relative)
    {
        std::string full = m_Root + "/" + relative;
        int fd = open(full.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << full;
        ASSERT_EQ(5, write(fd, "hello", 5));
        close(fd);
    }
    void MakeDirectory(const std::string& relative)
    {
        ASSERT_EQ(0, mkdir((m_Root + "/" + relative).c_str(), 0755)) << relative;
    }
    bool ExistsOnDisk(const std::string& relative) const
    {
        struct stat status;
        return lstat((m_Root + "/" + relative).c_str(), &status) == 0;
    }
    std::string m_Root;
};
}

TEST_F(FileUtilitiesOnDisk, FileAndDirectoryExistenceAreDistinct)
{
    MakeFile("file.txt");
    MakeDirectory("folder");
    struct Case { const char* name; bool file; bool directory; };
    const Case cases[] = {
        {"file.txt", true, false},
        {"folder", false, true},
        {"missing", false, false},
        {"file.txt/inside", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.file, FileExists(Path(c.name))) << c.name;
        EXPECT_EQ(c.directory, DirectoryExists(Path(c.name))) << c.name;
    }
}

TEST_F(FileUtilitiesOnDisk, DirectoryEmptiness)
{
    MakeDirectory("empty");
    MakeDirectory("holdsEmptyFolder");
    MakeDirectory("holdsEmptyFolder/inner");
    MakeDirectory("holdsFile");
    MakeFile("holdsFile/f");
    EXPECT_TRUE(IsDirectoryEmpty(Path("empty")));
    EXPECT_FALSE(IsDirectoryEmpty(Path("holdsEmptyFolder")));
    EXPECT_FALSE(IsDirectoryEmpty(Path("holdsFile")));
    EXPECT_TRUE(IsDirectoryEmpty(Path("missing")));
}

TEST_F(FileUtilitiesOnDisk, RecursiveDeleteRemovesContentsFirst)
{
    MakeDirectory("tree");
    MakeDirectory("tree/a");
    MakeDirectory("tree/a/b");
    MakeFile("tree/a/b/leaf");
    MakeFile("tree/top");
    EXPECT_TRUE(DeleteFileOrDirectory(Path("tree")));
    EXPECT_FALSE(ExistsOnDisk("tree"));
    EXPECT_FALSE(DeleteFileOrDirectory(Path("tree"))) << "nothing left to delete";
}

TEST_F(FileUtilitiesOnDisk, RecursiveDeleteRemovesALinkWithoutFollowingIt)
{
    MakeDirectory("kept");
    MakeFile("kept/precious");
    MakeDirectory("doomed");
    ASSERT_EQ(0, symlink((m_Root + "/kept").c_str(), (m_Root + "/doomed/link").c_str()));
    EXPECT_TRUE(DeleteFileOrDirectory(Path("doomed")));
    EXPECT_FALSE(ExistsOnDisk("doomed"));
    EXPECT_TRUE(ExistsOnDisk("kept/precious"));
}

TEST_F(FileUtilitiesOnDisk, NonRecursiveDeleteLeavesAFullFolder)
{
    MakeDirectory("full");
    MakeFile("full/f");
    MakeFile("single");
    MakeDirectory("bare");
    EXPECT_FALSE(DeletePathNonRecursive(Path("full")));
    EXPECT_TRUE(ExistsOnDisk("full/f"));
    EXPECT_TRUE(DeletePathNonRecursive(Path("single")));
    EXPECT_TRUE(DeletePathNonRecursive(Path("bare")));
    EXPECT_FALSE(ExistsOnDisk("single"));
    EXPECT_FALSE(ExistsOnDisk("bare"));
}

TEST(FileUtilities, AbsolutePathsOnTheLocalDisk)
{
    EXPECT_EQ(EngineString("/already/absolute"), MakeAbsolutePath(EngineString("/already/absolute")));
    EXPECT_TRUE(IsAbsolutePath(EngineString("/x")));
    EXPECT_FALSE(IsAbsolutePath(EngineString("x")));
    EXPECT_FALSE(IsAbsolutePath(EngineString("")));

    char directory[4096];
    ASSERT_NE(nullptr, getcwd(directory, sizeof(directory)));
    EXPECT_EQ(EngineString((std::string(directory) + "/rel/file").c_str()), MakeAbsolutePath(EngineString("rel/file")));
}

namespace
{
// Records every call that reaches the layer; answers from a small table.
struct RecordingLayer
{
    std::vector<std::string> calls;
    bool directory = false;
    bool exists = false;
};
RecordingLayer* g_Recording = nullptr;

EngineString RecordMakeAbsolute(const char* path)
{
    g_Recording->calls.push_back(std::string("absolute ") + path);
    std::string absolute = path[0] == '/' ? path : std::string("/base/") + path;
    return EngineString(absolute.c_str());
}
bool RecordIsAbsolute(const char* path) { g_Recording->calls.push_back(std::string("isAbsolute ") + path); return path[0] == '/'; }
bool RecordIsDirectory(const char* path) { g_Recording->calls.push_back(std::string("isDirectory ") + path); return g_Recording->directory; }
bool RecordExists(const char* path) { g_Recording->calls.push_back(std::string("exists ") + path); return g_Recording->exists; }
int RecordCount(const char* path) { g_Recording->calls.push_back(std::string("count ") + path); return 0; }
bool RecordDelete(const char* path, bool recursive)
{
    g_Recording->calls.push_back(std::string(recursive ? "deleteRecursive " : "delete ") + path);
    return true;
}
const FileQueryLayer kRecordingLayer = {RecordMakeAbsolute, RecordIsAbsolute, RecordIsDirectory, RecordExists, RecordCount, RecordDelete};

class FileUtilitiesThroughLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Recording = &m_Layer;
        SetFileQueryLayer(&kRecordingLayer);
    }
    void TearDown() override
    {
        SetFileQueryLayer(nullptr);
        g_Recording = nullptr;
    }
    RecordingLayer m_Layer;
};
}

TEST_F(FileUtilitiesThroughLayer, QueriesAskWithTheAbsolutePathInOrder)
{
    m_Layer.directory = false;
    m_Layer.exists = true;
    EXPECT_TRUE(FileExists(EngineString("f")));
    EXPECT_FALSE(DirectoryExists(EngineString("f")));
    EXPECT_TRUE(IsDirectoryEmpty(EngineString("d")));
    const std::vector<std::string> expected = {
        "absolute f", "isDirectory /base/f", "exists /base/f",
        "absolute f", "isDirectory /base/f",
        "absolute d", "count /base/d",
    };
    EXPECT_EQ(expected, m_Layer.calls);
}

TEST_F(FileUtilitiesThroughLayer, IsAbsolutePathDoesNotMakeTheAbsoluteForm)
{
    EXPECT_FALSE(IsAbsolutePath(EngineString("rel")));
    EXPECT_EQ(std::vector<std::string>{"isAbsolute rel"}, m_Layer.calls);
}

TEST_F(FileUtilitiesThroughLayer, DeleteRefusesTheEmptyPathAndTheRoot)
{
    const char* refused[] = {"", "/", "//", "/.", "/a/..", "/../.."};
    for (const char* path : refused)
    {
        m_Layer.calls.clear();
        EXPECT_FALSE(DeleteFileOrDirectory(EngineString(path))) << path;
        for (const std::string& call : m_Layer.calls)
            EXPECT_NE(0u, call.rfind("delete", 0)) << path << ": " << call;
    }
}

TEST_F(FileUtilitiesThroughLayer, DeleteOfOtherPathsReachesTheLayer)
{
    EXPECT_TRUE(DeleteFileOrDirectory(EngineString("cache")));
    EXPECT_TRUE(DeleteFileOrDirectory(EngineString("/tmp/x")));
    EXPECT_TRUE(DeletePathNonRecursive(EngineString("one")));
    const std::vector<std::string> expected = {
        "absolute cache", "deleteRecursive /base/cache",
        "absolute /tmp/x", "deleteRecursive /tmp/x",
        "absolute one", "delete /base/one",
    };
    EXPECT_EQ(expected, m_Layer.calls);
}
