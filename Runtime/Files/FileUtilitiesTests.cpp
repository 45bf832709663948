// Tests of the file queries: on the local disk in a temporary folder made by the test, and through
// a recording back end where the order or absence of calls matters.
#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileTestSupport.h"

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
// Checks the path queries and deletes in two ways: by their effect on a real temporary folder, and
// by the exact calls that reach a recording back end. The on-disk fixture builds and inspects its
// files with plain POSIX calls, so a wrong engine answer cannot hide itself. The fixtures share
// the process-wide file system: they create it if it is absent and destroy it only if they created
// it. The back-end fixture extends the one that saves the current directory, so it sets up after
// its base and tears down before it.
class FileUtilitiesOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before CreateFileSystem, because TearDown relies on it to leave a file
        // system made by someone else in place.
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        // A failure here leaves SetUp with m_Root still empty, and TearDown runs all the same.
        // Path("") is then the empty path, which DeleteFileOrDirectory refuses.
        ASSERT_TRUE(m_Temporary.Create("kavri-file-queries-"));
        m_Root = m_Temporary.Path();
    }
    void TearDown() override
    {
        // Removed with the engine's own delete where it still works; anything left is reported.
        DeleteFileOrDirectory(Path(""));
        struct stat status;
        // Asks the kernel instead of the engine, so a delete that reports success without removing
        // anything still fails the test.
        EXPECT_NE(0, stat(m_Root.c_str(), &status)) << "temporary folder left behind: " << m_Root;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    // An empty argument gives the temporary folder itself, without a trailing slash.
    EngineString Path(const std::string& relative) const
    {
        std::string full = relative.empty() ? m_Root : m_Root + "/" + relative;
        return EngineString(full.c_str());
    }
    // The parent folder must exist already, since open creates the file but no folders. A fatal
    // assertion in this helper returns to the test instead of ending it.
    void MakeFile(const std::string& relative)
    {
        std::string full = m_Root + "/" + relative;
        int fd = open(full.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << full;
        ASSERT_EQ(5, write(fd, "hello", 5));
        close(fd);
    }
    // Makes one level per call, so parents come first: "tree" before "tree/a".
    void MakeDirectory(const std::string& relative)
    {
        ASSERT_EQ(0, mkdir((m_Root + "/" + relative).c_str(), 0755)) << relative;
    }
    // Uses lstat, so a link counts as existing even when its target is gone.
    bool ExistsOnDisk(const std::string& relative) const
    {
        struct stat status;
        return lstat((m_Root + "/" + relative).c_str(), &status) == 0;
    }
    // Removed by the test itself; the folder object only catches what a failed test leaves.
    TemporaryFolder m_Temporary;
    std::string m_Root;
    bool m_CreatedFileSystem = false;
};
}

TEST_F(FileUtilitiesOnDisk, FileAndDirectoryExistenceAreDistinct)
{
    MakeFile("file.txt");
    MakeDirectory("folder");
    struct Case { const char* name; bool file; bool directory; };
    // The last row asks for a path beneath a regular file. The kernel rejects it, and both queries
    // must answer false instead of finding file.txt.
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
    // Entries count, not files: a folder that holds just another empty folder is not empty.
    EXPECT_FALSE(IsDirectoryEmpty(Path("holdsEmptyFolder")));
    EXPECT_FALSE(IsDirectoryEmpty(Path("holdsFile")));
    // A missing folder cannot be listed and so answers true; a caller must not take true as proof
    // that the folder exists.
    EXPECT_TRUE(IsDirectoryEmpty(Path("missing")));
}

TEST_F(FileUtilitiesOnDisk, RecursiveDeleteRemovesContentsFirst)
{
    MakeDirectory("tree");
    MakeDirectory("tree/a");
    MakeDirectory("tree/a/b");
    MakeFile("tree/a/b/leaf");
    MakeFile("tree/top");
    // Three levels with a file at the bottom and one at the top: rmdir refuses a folder with
    // contents, so "tree" can go only after everything below it.
    EXPECT_TRUE(DeleteFileOrDirectory(Path("tree")));
    EXPECT_FALSE(ExistsOnDisk("tree"));
    EXPECT_FALSE(DeleteFileOrDirectory(Path("tree"))) << "nothing left to delete";
}

TEST_F(FileUtilitiesOnDisk, RecursiveDeleteRemovesALinkWithoutFollowingIt)
{
    MakeDirectory("kept");
    MakeFile("kept/precious");
    MakeDirectory("doomed");
    // To stat, this link looks like a folder. A delete that descended through it would remove
    // kept/precious, which the last check looks for.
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
    // The refusal must also leave the contents in place, so the file inside is checked as well as
    // the result.
    EXPECT_FALSE(DeletePathNonRecursive(Path("full")));
    EXPECT_TRUE(ExistsOnDisk("full/f"));
    EXPECT_TRUE(DeletePathNonRecursive(Path("single")));
    EXPECT_TRUE(DeletePathNonRecursive(Path("bare")));
    EXPECT_FALSE(ExistsOnDisk("single"));
    EXPECT_FALSE(ExistsOnDisk("bare"));
}

namespace
{
// Creates the file system for the test when none exists (and destroys what it created).
class FileUtilitiesWithFileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_SavedCurrentDirectory = GetCurrentDirectory().c_str();
    }
    void TearDown() override
    {
        // Restored before the file system may be destroyed, so that a test which moved the current
        // directory does not affect later tests in the same process.
        SetCurrentDirectory(EngineString(m_SavedCurrentDirectory.c_str()));
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    bool m_CreatedFileSystem = false;
    std::string m_SavedCurrentDirectory;
};
}

TEST_F(FileUtilitiesWithFileSystem, AbsolutePathsOnTheLocalDisk)
{
    EXPECT_EQ(EngineString("/already/absolute"), MakeAbsolutePath(EngineString("/already/absolute")));
    EXPECT_TRUE(IsAbsolutePath(EngineString("/x")));
    EXPECT_FALSE(IsAbsolutePath(EngineString("x")));
    EXPECT_FALSE(IsAbsolutePath(EngineString("")));

    // Relative to the engine's own current directory, not the process's.
    SetCurrentDirectory(EngineString("/engine/current"));
    // The folder does not have to exist, because the absolute form is made by joining text.
    EXPECT_EQ(EngineString("/engine/current/rel/file"), MakeAbsolutePath(EngineString("rel/file")));
}

namespace
{
// Claims every path and records the calls that reach it.
class FileUtilitiesThroughBackend : public FileUtilitiesWithFileSystem
{
protected:
    void SetUp() override
    {
        // The base goes first because AddBackend needs a file system to exist.
        FileUtilitiesWithFileSystem::SetUp();
        m_Backend.claimEverything = true;
        m_Backend.resolvesRelative = true;
        GetFileSystem()->AddBackend(&m_Backend);
    }
    void TearDown() override
    {
        // The back end is a member of this fixture, so it must be unregistered before the fixture
        // dies and before the base may destroy the file system.
        GetFileSystem()->RemoveBackend(&m_Backend);
        FileUtilitiesWithFileSystem::TearDown();
    }
    std::vector<std::string> Calls() const
    {
        // Keeps just these kinds of call, so other recorded calls do not upset the exact
        // comparisons.
        return m_Backend.CallsStartingWith({"toAbsolute", "isAbsolute", "isDirectory", "exists", "enumerate", "delete", "deleteRecursive"});
    }
    RecordingFileSystemBackend m_Backend;
};
}

TEST_F(FileUtilitiesThroughBackend, QueriesAskWithTheAbsolutePathInOrder)
{
    m_Backend.files["/base/f"] = "x";
    EXPECT_TRUE(FileExists(EngineString("f")));
    EXPECT_FALSE(DirectoryExists(EngineString("f")));
    EXPECT_TRUE(IsDirectoryEmpty(EngineString("d")));
    // FileExists rules out a directory before it asks for existence, DirectoryExists stops after
    // one question, and IsDirectoryEmpty goes straight to the listing. The absolute form of "f" is
    // asked for twice, so nothing is kept between queries.
    const std::vector<std::string> expected = {
        "isAbsolute f", "toAbsolute f", "isDirectory /base/f", "exists /base/f",
        "isAbsolute f", "toAbsolute f", "isDirectory /base/f",
        "isAbsolute d", "toAbsolute d", "enumerate /base/d",
    };
    EXPECT_EQ(expected, Calls());
}

TEST_F(FileUtilitiesThroughBackend, IsAbsolutePathDoesNotMakeTheAbsoluteForm)
{
    EXPECT_FALSE(IsAbsolutePath(EngineString("rel")));
    EXPECT_EQ(std::vector<std::string>{"isAbsolute rel"}, Calls());
}

TEST_F(FileUtilitiesThroughBackend, DeleteRefusesTheEmptyPathAndTheRoot)
{
    // Different spellings of the root: "/a/.." and "/../.." both reduce to "/", so comparing the
    // text with "/" would not be enough to refuse them.
    const char* refused[] = {"", "/", "//", "/.", "/a/..", "/../.."};
    for (const char* path : refused)
    {
        m_Backend.calls.clear();
        EXPECT_FALSE(DeleteFileOrDirectory(EngineString(path))) << path;
        // Looks at the unfiltered calls. rfind with position 0 returns 0 only for text that begins
        // with "delete", which covers "deleteRecursive" too.
        for (const std::string& call : m_Backend.calls)
            EXPECT_NE(0u, call.rfind("delete", 0)) << path << ": " << call;
    }
}

TEST_F(FileUtilitiesThroughBackend, DeleteOfOtherPathsReachesTheBackEnd)
{
    m_Backend.files["/base/cache"] = "";
    m_Backend.files["/tmp/x"] = "";
    m_Backend.files["/base/one"] = "";
    m_Backend.absoluteEverything = false;
    EXPECT_TRUE(DeleteFileOrDirectory(EngineString("cache")));
    EXPECT_TRUE(DeleteFileOrDirectory(EngineString("/tmp/x")));
    EXPECT_TRUE(DeletePathNonRecursive(EngineString("one")));
    // Even /tmp/x passes through toAbsolute and comes back unchanged. The two delete functions
    // differ in their last call alone.
    const std::vector<std::string> expected = {
        "isAbsolute cache", "toAbsolute cache", "deleteRecursive /base/cache",
        "isAbsolute /tmp/x", "toAbsolute /tmp/x", "deleteRecursive /tmp/x",
        "isAbsolute one", "toAbsolute one", "delete /base/one",
    };
    EXPECT_EQ(expected, Calls());
}
