// Tests of the local back end on a temporary folder: opening modes, reads, deletes, links, case
// correction, locks, enumeration filters, copies, moves and the folder queries.
#include "Runtime/Files/LocalFileSystemBackend.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Files/FileUtilities.h"

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace
{
// Runs the file layer against real files below a temporary root and compares what it answers with
// what is then on disk. Most tests go through the installed back end, by FileHandle, FileEntry or
// the free functions, while some build a LocalFileSystemBackend directly to reach the plain POSIX
// behaviour. Raw calls such as symlink, flock and stat set up or check a state without relying on
// the code under test. Per-user folders are kept for the life of a process, so their checks run in
// forked children. The folder queries change process-wide paths and put them back to empty at the
// end.
class LocalBackend : public FileSystemTestFixture
{
protected:
    PlatformFileSystemBackend& Local() { return *GetFileSystem()->GetLocalBackend(); }
};

// Appends until Read answers false. A short read still has to answer true: for a two-byte file the
// first call asks for 64 bytes and gets 2, and the next one ends the loop with nothing to add.
std::string ReadAll(FileHandle& handle)
{
    std::string contents;
    char buffer[64];
    uint64_t count = 0;
    while (handle.Read(sizeof(buffer), buffer, &count))
        contents.append(buffer, static_cast<size_t>(count));
    return contents;
}
}

TEST_F(LocalBackend, OpenModesCreateKeepAndAppend)
{
    MakeFile("existing", "old");
    struct Case { const char* name; FileOpenMode mode; const char* write; const char* expected; };
    // The order of the rows matters, because the last three work on the same file, each on what
    // the one before left: "old" is kept, becomes "old+new" by appending, and is then cut to "w".
    const Case cases[] = {
        {"missing-rw", kFileOpenReadWrite, "", ""},
        {"existing", kFileOpenReadWrite, "", "old"},
        {"existing", kFileOpenAppend, "+new", "old+new"},
        {"existing", kFileOpenWrite, "w", "w"},
    };
    for (const Case& c : cases)
    {
        FileHandle handle;
        ASSERT_TRUE(handle.Open(Full(c.name).c_str(), c.mode, 0)) << c.name;
        uint64_t written = 0;
        // Rows without text test the effect of opening alone, so nothing is written for them.
        if (c.write[0] != 0)
        {
            EXPECT_TRUE(handle.Write(std::strlen(c.write), c.write, &written));
        }
        // The contents are compared only after Close, when nothing can still be held back by the
        // handle.
        EXPECT_TRUE(handle.Close());
        EXPECT_EQ(c.expected, ReadOnDisk(c.name)) << c.name << " mode " << c.mode;
    }
}

TEST_F(LocalBackend, OpenOfAMissingFileTranslatesTheError)
{
    FileHandle handle;
    EXPECT_FALSE(handle.Open(Full("nothing").c_str(), kFileOpenRead, 0));
    EXPECT_EQ(kFileErrorNotFound, handle.GetEntry().lastError);
    // A failed open leaves a nonzero handle word, so zero alone means that nothing was opened;
    // Close has to accept that word and still answer true.
    EXPECT_NE(0u, handle.GetEntry().handle) << "a word holding -1 is kept";
    EXPECT_TRUE(handle.Close());
}

TEST(LocalFileErrors, SystemErrorNumbersTranslate)
{
    struct Case { int error; FileError expected; };
    // Two system errors, EPERM and EACCES, share one result, and numbers without a value of their
    // own, such as EIO and ENOSPC, fall into kFileErrorOther.
    const Case cases[] = {{0, kFileErrorNone}, {EPERM, kFileErrorAccessDenied}, {ENOENT, kFileErrorNotFound},
        {EACCES, kFileErrorAccessDenied}, {EXDEV, kFileErrorCrossDevice}, {EIO, kFileErrorOther}, {ENOSPC, kFileErrorOther}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TranslateSystemFileError(c.error)) << c.error;
}

TEST_F(LocalBackend, ReadAtEndOfFileAnswersFalseWithNoBytes)
{
    MakeFile("f", "ab");
    FileHandle handle;
    ASSERT_TRUE(handle.Open(Full("f").c_str(), kFileOpenRead, 0));
    EXPECT_EQ("ab", ReadAll(handle));
    char c;
    // Starts at a value no one-byte read could give, so the zero checked below proves that Read
    // wrote the count even though it answered false.
    uint64_t count = 99;
    EXPECT_FALSE(handle.Read(1, &c, &count));
    EXPECT_EQ(0u, count);
    // The failed read must not move the position: it stays at 2, the length of the file.
    EXPECT_EQ(2u, handle.Tell());
}

TEST_F(LocalBackend, RecursiveDeleteOfALinkToADirectoryRemovesOnlyTheLink)
{
    MakeDirectory("real");
    MakeFile("real/kept");
    ASSERT_EQ(0, symlink(Full("real").c_str(), Full("link").c_str()));
    FileEntry entry(Full("link").c_str());
    // The recursive flag is set on purpose. A delete that followed the link would empty "real", so
    // the link itself has to be removed before any walk into its target.
    EXPECT_TRUE(DeleteFileEntry(entry, true));
    EXPECT_FALSE(ExistsOnDisk("link"));
    EXPECT_TRUE(ExistsOnDisk("real/kept"));
}

TEST_F(LocalBackend, DeleteTreeAnswersDifferOnTheTwoClasses)
{
    MakeDirectory("tree");
    MakeFile("tree/leaf");
    FileEntry entry(Full("tree").c_str());
    EXPECT_FALSE(FileEntryDeleteTree(entry)) << "the Linux class deletes nothing";
    EXPECT_TRUE(ExistsOnDisk("tree/leaf"));
    // The same entry is handed to a directly built POSIX back end, which shows that the difference
    // lies in the class and not in the entry.
    LocalFileSystemBackend posix;
    EXPECT_TRUE(posix.DeleteTree(entry));
    EXPECT_FALSE(ExistsOnDisk("tree"));
    EXPECT_TRUE(posix.DeleteTree(entry)) << "true even when nothing was there";
}

TEST_F(LocalBackend, TildeJoinsTheHomeFolderWithoutASeparator)
{
    const char* home = getenv("HOME");
    // Building a std::string from a null pointer is undefined, so the test stops here without a
    // home folder.
    if (home == nullptr)
        GTEST_SKIP() << "no HOME";
    // With a home of "/home/player" the expected text is "/home/playerdocs"; a caller who wants a
    // folder below home has to write "~/docs".
    EXPECT_EQ(EngineString((std::string(home) + "docs").c_str()), Local().ToAbsolutePath("~docs"));
    EXPECT_EQ(EngineString("/abs"), Local().ToAbsolutePath("/abs"));
}

TEST(LocalPathTexts, ParentPaths)
{
    LocalFileSystemBackend local;
    struct Case { const char* path; bool ok; const char* parent; };
    // Trailing slashes are dropped before the last component, so "a/b//" gives "a". "/a" succeeds
    // with an empty parent, while "a" and "///" have none and fail. Backslashes count as
    // separators and come out as slashes.
    const Case cases[] = {{"a/b//", true, "a"}, {"a", false, ""}, {"/a", true, ""}, {"a\\b\\c", true, "a/b"}, {"///", false, ""}, {"", false, ""}};
    for (const Case& c : cases)
    {
        // The preset text makes the "/a" row meaningful: its empty parent must have been written
        // by the call. When the call fails, the output is left unchecked.
        EngineString parent("unset");
        EXPECT_EQ(c.ok, local.GetParentPath(c.path, parent)) << c.path;
        if (c.ok)
        {
            EXPECT_EQ(EngineString(c.parent), parent) << c.path;
        }
    }
    EXPECT_STREQ("c", local.GetFileName("a/b/c"));
    EXPECT_STREQ("c", local.GetFileName("a\\b\\c"));
    EXPECT_STREQ("plain", local.GetFileName("plain"));
}

TEST_F(LocalBackend, ResolutionCorrectsTheLetterCase)
{
    MakeDirectory("data");
    MakeFile("data/level0");
    // Merely building the entry corrects its path, so "/Data/Level0" already reads "data/level0"
    // before any operation is made on it.
    FileEntry entry((m_Root + "/Data/Level0").c_str());
    EXPECT_EQ(Full("data/level0"), entry.path);
    // Correction goes on component by component: "DATA" matches the folder on disk and becomes
    // "data", while "Nothing" matches no entry and keeps its spelling.
    FileEntry missing((m_Root + "/DATA//Nothing/").c_str());
    EXPECT_EQ(Full("data/Nothing"), missing.path) << "unknown components stay; repeated and trailing slashes go";
    EXPECT_EQ(EngineString(""), CorrectPathCase(""));
}

TEST_F(LocalBackend, IsLockedSeesAnotherHoldersExclusiveLock)
{
    MakeDirectory("folder");
    MakeFile("folder/locked");
    MakeFile("free");
    // These three come first to fix the negative answers: an unlocked file, a folder with no
    // locked file below it and a path that does not exist all count as not locked.
    EXPECT_FALSE(IsFileLocked(Path("free")));
    EXPECT_FALSE(IsFileLocked(Path("folder")));
    EXPECT_FALSE(IsFileLocked(Path("missing")));
    // A lock on its own open file description is another holder's as far as flock is concerned.
    int fd = open(Full("folder/locked").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    EXPECT_TRUE(IsFileLocked(Path("folder/locked")));
    EXPECT_TRUE(IsFileLocked(Path("folder"))) << "a directory is locked when a file below it is";
    // This is the only descriptor of that open file description, so closing it gives up the flock
    // without an explicit LOCK_UN.
    close(fd);
    EXPECT_FALSE(IsFileLocked(Path("folder/locked")));
}

TEST_F(LocalBackend, IsLockedCountsAFileThatCannotBeOpenedAsLocked)
{
    // A socket exists as a file but cannot be opened, even by root.
    int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = Full("socket");
    // sun_path is a small fixed array, so a long temporary folder has to stop the test before
    // strcpy writes past its end.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, path.c_str());
    // It is bind that creates the socket file on disk; until then the path does not exist and
    // would count as not locked.
    ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    EXPECT_TRUE(IsFileLocked(Path("socket")));
    close(server);
}

TEST_F(LocalBackend, LinksBackIntoAnAncestorEndTheWalk)
{
    MakeDirectory("loop");
    MakeDirectory("loop/inner");
    MakeFile("loop/inner/file");
    // The link points back to the top of the tree, so a walk that followed it would go through
    // loop/inner/back/inner/back without end.
    ASSERT_EQ(0, symlink(Full("loop").c_str(), Full("loop/inner/back").c_str()));
    FileEntryInfoList list;
    ASSERT_TRUE(GetFileSystem()->EnumerateDirectory(Full("loop").c_str(), list, true, 0));
    std::set<std::string> listed;
    for (size_t i = 0; i < list.size(); ++i)
        listed.insert(list[i].path);
    // The link is listed as an entry of its own, but nothing below it is. Sets are compared
    // because the order within a folder is up to the file system.
    std::set<std::string> expected = {Full("loop/inner"), Full("loop/inner/file"), Full("loop/inner/back")};
    EXPECT_EQ(expected, listed);
    // The lock check walks directories as well, so it has to stop at the same link.
    EXPECT_FALSE(IsFileLocked(Path("loop")));

    FileEntry source(Full("loop").c_str());
    FileEntry destination(Full("copy").c_str());
    // Leaving the link out does not count as a failure: the copy still answers true.
    EXPECT_TRUE(FileEntry::Copy(source, destination, 0));
    EXPECT_TRUE(ExistsOnDisk("copy/inner/file"));
    EXPECT_FALSE(ExistsOnDisk("copy/inner/back")) << "the link into an ancestor is not copied";
}

TEST_F(LocalBackend, EnumerationFilters)
{
    // The names come in near pairs so that each filter shows its limits: a ".TMP" file beside a
    // ".tmp" folder, a hidden file beside a hidden folder, and "cvsroot" beside "CVS".
    const char* files[] = {"notes.txt~", "plain", "a.TMP", ".hidden"};
    const char* folders[] = {".git", "CVS", "Cvs", "cvsroot", "b.tmp", "sub"};
    for (const char* name : files)
        MakeFile(name);
    for (const char* name : folders)
        MakeDirectory(name);
    struct Case { uint32_t flags; std::set<std::string> names; };
    // Each row lists what remains. 0x20 drops the backup file, both dot names and the CVS folders
    // in either case; 0x40 drops the ".TMP" file but keeps the "b.tmp" folder. 0x02 drops the
    // hidden file only and 0x04 the hidden folder only. 0x08 drops the files and 0x10 the folders,
    // yet in both cases the hidden one stays.
    const Case cases[] = {
        {0x20, {"plain", "a.TMP", "cvsroot", "b.tmp", "sub"}},
        {0x40, {"notes.txt~", "plain", ".hidden", ".git", "CVS", "Cvs", "cvsroot", "b.tmp", "sub"}},
        {0x02, {"notes.txt~", "plain", "a.TMP", ".git", "CVS", "Cvs", "cvsroot", "b.tmp", "sub"}},
        {0x04, {"notes.txt~", "plain", "a.TMP", ".hidden", "CVS", "Cvs", "cvsroot", "b.tmp", "sub"}},
        {0x08, {".hidden", ".git", "CVS", "Cvs", "cvsroot", "b.tmp", "sub"}},
        {0x10, {"notes.txt~", "plain", "a.TMP", ".hidden", ".git"}},
    };
    for (const Case& c : cases)
    {
        FileEntryInfoList list;
        ASSERT_TRUE(GetFileSystem()->EnumerateDirectory(m_Root.c_str(), list, false, c.flags));
        std::set<std::string> names;
        for (size_t i = 0; i < list.size(); ++i)
        {
            names.insert(GetFileNameOfPathText(list[i].path));
            // The hidden mark depends on the leading dot alone and has to be right under every
            // filter, whichever entries remain.
            EXPECT_EQ(list[i].isHidden, GetFileNameOfPathText(list[i].path)[0] == '.');
        }
        EXPECT_EQ(c.names, names) << "flags " << c.flags;
    }
}

TEST_F(LocalBackend, RecursiveListingPutsADirectoryBeforeItsContents)
{
    MakeDirectory("d");
    MakeFile("d/f");
    // The trailing slash is there on purpose: joining it carelessly would give "//d" in the listed
    // paths.
    std::string base = m_Root + "/";
    FileEntryInfoList list;
    ASSERT_TRUE(GetFileSystem()->EnumerateDirectory(base.c_str(), list, true, 0));
    // Exactly two entries means that the folder asked for is not itself listed. Code that builds a
    // copy from this list relies on "d" coming before "d/f".
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(Full("d"), list[0].path) << "no doubled slash after a trailing one";
    EXPECT_TRUE(list[0].isDirectory);
    EXPECT_EQ(Full("d/f"), list[1].path);
    EXPECT_NE(0, list[1].modificationTime.ticks);
    FileEntryInfoList none;
    // A missing folder answers false, which sets it apart from an empty one, for which the list
    // would merely be empty.
    EXPECT_FALSE(GetFileSystem()->EnumerateDirectory(Full("missing").c_str(), none, false, 0));
}

TEST_F(LocalBackend, ListsLongerThanOneBlockKeepEveryElement)
{
    FileEntryInfoList list;
    for (int i = 0; i < 70; ++i)
    {
        FileEntryInfo* info = list.Append();
        ASSERT_NE(nullptr, info);
        snprintf(info->path, sizeof(info->path), "%d", i);
    }
    // The address is taken after 70 elements and must survive one more, so callers may keep a
    // pointer to an entry while the list grows.
    const FileEntryInfo* first = &list[0];
    list.Append();
    EXPECT_EQ(first, &list[0]) << "blocks never move";
    EXPECT_EQ(71u, list.size());
    EXPECT_STREQ("69", list[69].path);
}

TEST_F(LocalBackend, CopyStreamsTheBytes)
{
    // The last byte differs from all the others, so a lost or repeated tail shows up in the
    // comparison and not just in the length.
    std::string big(70000, 'q');
    big[69999] = 'e';
    MakeFile("big", big);
    MakeFile("empty", "");
    FileEntry source(Full("big").c_str());
    FileEntry destination(Full("copy").c_str());
    EXPECT_TRUE(Local().Copy(source, destination));
    EXPECT_EQ(big, ReadOnDisk("copy"));
    // An empty source gives no bytes to write, yet the destination file has to be created all the
    // same.
    FileEntry emptySource(Full("empty").c_str());
    FileEntry emptyCopy(Full("emptycopy").c_str());
    EXPECT_TRUE(Local().Copy(emptySource, emptyCopy));
    EXPECT_TRUE(ExistsOnDisk("emptycopy"));
    FileEntry missing(Full("missing").c_str());
    EXPECT_FALSE(Local().Copy(missing, destination));
}

TEST_F(LocalBackend, MoveTranslatesTheSystemError)
{
    MakeFile("f");
    FileEntry source(Full("f").c_str());
    FileEntry intoMissing(Full("no/such/place").c_str());
    EXPECT_FALSE(Local().Move(source, intoMissing));
    // The error lands on the source entry, although it is the destination whose folder is missing.
    EXPECT_EQ(kFileErrorNotFound, source.lastError);
    FileEntry target(Full("g").c_str());
    EXPECT_TRUE(Local().Move(source, target));
    // A successful move clears the error left by the failed one, so lastError always tells about
    // the latest move here.
    EXPECT_EQ(kFileErrorNone, source.lastError);
    EXPECT_EQ("hello", ReadOnDisk("g"));
}

TEST_F(LocalBackend, ReadOnlyAndModeChanges)
{
    MakeFile("f");
    FileEntry entry(Full("f").c_str());
    EXPECT_FALSE(FileEntryIsReadOnly(entry));
    EXPECT_TRUE(FileEntrySetReadOnly(entry, true));
    struct stat status;
    ASSERT_EQ(0, stat(Full("f").c_str(), &status));
    // 0222 covers the write bits of owner, group and others; all three must be gone, and stat
    // reads them without going through the back end.
    EXPECT_EQ(0u, status.st_mode & 0222);
    EXPECT_TRUE(FileEntryIsReadOnly(entry));
    EXPECT_TRUE(FileEntrySetReadOnly(entry, false));
    EXPECT_FALSE(FileEntryIsReadOnly(entry));
}

TEST_F(LocalBackend, LockKeepsTheFileOpenUntilUnlocked)
{
    MakeFile("lockme");
    FileEntry entry(Full("lockme").c_str());
    // No handle is open yet, so there is no lock to give up and the call answers false.
    EXPECT_FALSE(Local().Lock(entry, kFileLockUnlock)) << "nothing to unlock";
    ASSERT_TRUE(Local().Lock(entry, kFileLockExclusive));
    EXPECT_NE(0u, entry.handle);
    EXPECT_TRUE(IsFileLocked(Path("lockme")));
    FileEntry other(Full("lockme").c_str());
    // The second entry opens the file anew, so it conflicts even within one process. The answer
    // has to come at once, for waiting here would block the only thread that could unlock.
    EXPECT_FALSE(Local().Lock(other, kFileLockShared));
    EXPECT_EQ(0u, other.handle) << "a failed lock closes its file";
    // Unlocking also closes the file that Lock opened, which the zero handle below shows.
    EXPECT_TRUE(Local().Lock(entry, kFileLockUnlock));
    EXPECT_EQ(0u, entry.handle);
    EXPECT_FALSE(IsFileLocked(Path("lockme")));
}

TEST_F(LocalBackend, FreeDiskSpaceOfAMissingPathPrintsTheErrno)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(Local().GetFreeDiskSpace(m_Root.c_str(), &bytes));
    // The capture starts after the successful query, so the text compared below is that of the
    // failing call alone. The 2 in it is ENOENT.
    LogTestCapture capture;
    EXPECT_FALSE(Local().GetFreeDiskSpace(Full("missing").c_str(), &bytes));
    EXPECT_EQ("statvfs failed with errno=2; path was " + Full("missing") + "\n", capture.AllPrinted());
}

TEST_F(LocalBackend, UserConfigFolderOfThePosixClass)
{
    LocalFileSystemBackend posix;
    // The steps go from no HOME to an empty one and then to a real one on the same object. This
    // works only because an empty home folder is not kept.
    ScopedEnvironment home("HOME", nullptr);
    EXPECT_TRUE(posix.GetUserConfigFolder().empty());
    setenv("HOME", "", 1);
    EXPECT_TRUE(posix.GetUserConfigFolder().empty());
    setenv("HOME", m_Root.c_str(), 1);
    // Made beforehand, so that only the last folder, "kavri3d", is left for the back end to create
    // and report.
    MakeDirectory(".config");
    {
        LogTestCapture capture;
        EXPECT_EQ(Path(".config/kavri3d"), posix.GetUserConfigFolder());
        EXPECT_EQ("Creating user config folder: " + Full(".config/kavri3d") + "\n", capture.AllPrinted());
        EXPECT_TRUE(ExistsOnDisk(".config/kavri3d"));
        capture.printed.clear();
        // In the POSIX class the cache folder lies inside the configuration folder. It is created
        // too, but without a message, hence the cleared capture above.
        EXPECT_EQ(Path(".config/kavri3d/Caches"), posix.GetCacheFolder());
        EXPECT_TRUE(ExistsOnDisk(".config/kavri3d/Caches"));
        EXPECT_TRUE(capture.printed.empty());
    }
}

namespace
{
// Runs body in a child process (the per-user folders are kept for the life of a process) and
// answers its exit status; the body answers 0 for success.
int RunInChild(int (*body)())
{
    // fork copies unwritten stdio text into the child, which could then print it a second time.
    fflush(nullptr);
    pid_t child = fork();
    // The child leaves by _exit, so it runs neither the exit handlers nor the remaining tests of
    // its parent.
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status; 100 stands apart from the small numbers with
    // which the bodies name a failed check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

int UserFoldersFollowTheVariables()
{
    // The child builds the file system anew before it asks for any folder. Each number returned
    // below tells which check failed.
    CreateFileSystem();
    setenv("XDG_CACHE_HOME", "/xdg/cache", 1);
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    if (GetCacheFolder() != "/xdg/cache/kavri3d") return 1;
    if (GetUserDataFolder() != "/xdg/data/kavri3d") return 2;
    if (GetUserConfigFolder() != "/xdg/config/kavri3d") return 3;
    // Kept: a later change of the environment is not seen.
    setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
    if (GetUserConfigFolder() != "/xdg/config/kavri3d") return 4;
    return 0;
}

int UserFoldersFallBackToHome()
{
    CreateFileSystem();
    // A desktop session may have set these variables, and any one left over would win over the
    // default below HOME.
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/player", 1);
    if (GetCacheFolder() != "/home/player/.cache/kavri3d") return 1;
    if (GetUserDataFolder() != "/home/player/.local/share/kavri3d") return 2;
    if (GetUserConfigFolder() != "/home/player/.config/kavri3d") return 3;
    return 0;
}

int UserFoldersWithoutHomeAreEmptyAndReported()
{
    CreateFileSystem();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    LogTestCapture capture;
    if (!GetUserConfigFolder().empty()) return 1;
    // Exactly one message must arrive, even though both the variable and HOME are missing.
    if (capture.listened.size() != 1 || capture.listened[0].text != "Can't get home directory!\n") return 2;
    if ((capture.listened[0].mode & kLogModeError) == 0) return 3;
    // Looked up again while empty.
    setenv("HOME", "/late", 1);
    if (GetUserConfigFolder() != "/late/.config/kavri3d") return 4;
    return 0;
}
}

TEST(LinuxUserFolders, FollowTheDesktopVariablesAndAreKept)
{
    // Each body gets a child of its own; in a shared process the folders kept by the first would
    // answer for the second.
    EXPECT_EQ(0, RunInChild(UserFoldersFollowTheVariables));
    EXPECT_EQ(0, RunInChild(UserFoldersFallBackToHome));
    EXPECT_EQ(0, RunInChild(UserFoldersWithoutHomeAreEmptyAndReported));
}

TEST_F(LocalBackend, FolderQueriesFollowTheApplicationPath)
{
    SetApplicationPath(EngineString("/games/player/run.x86"));
    // With no player data folder set, the data folder is "Data" beside the executable, and the
    // managed folder follows from it.
    SetPlayerDataFolder(EngineString());
    EXPECT_EQ(EngineString("/games/player/run.x86"), GetApplicationPath());
    EXPECT_EQ(EngineString("/games/player"), GetApplicationFolder());
    EXPECT_EQ(EngineString("/games/player/Data"), GetDataFolder());
    EXPECT_EQ(EngineString("/games/player/Data/Managed"), GetManagedFolder());
    // A set player folder wins over the one derived from the application path, and the managed
    // folder moves along with it.
    SetPlayerDataFolder(EngineString("/games/player/run_Data"));
    EXPECT_EQ(EngineString("/games/player/run_Data"), GetDataFolder());
    EXPECT_EQ(EngineString("/games/player/run_Data/Managed"), GetManagedFolder());
    // Both values outlive the test, so they are emptied for whatever runs next in this process.
    SetPlayerDataFolder(EngineString());
    SetApplicationPath(EngineString());
}
