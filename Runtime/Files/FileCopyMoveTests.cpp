// Tests of copying and moving between entries: within the local back end, across back ends
// through a recording fake, with backups, and every rollback path and its report.
#include "Runtime/Files/FileEntryData.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <sys/sysmacros.h>

namespace
{
// Adds a recording fake beside the local back end, so a test chooses a cross-back-end move simply
// by giving one path the "fake:/" prefix.
class CopyAndMove : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        // The file system receives the address of a member of this fixture, so the fake must be
        // removed again before the fixture is destroyed.
        GetFileSystem()->AddBackend(&m_Fake);
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the fake is taken out while the file system of the
        // base fixture is still in use.
        GetFileSystem()->RemoveBackend(&m_Fake);
        FileSystemTestFixture::TearDown();
    }
    std::vector<std::string> Errors(const LogTestCapture& capture)
    {
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
            texts.push_back(call.text);
        return texts;
    }
    RecordingFileSystemBackend m_Fake;
};
}

// Both paths are local, so Move returns right after the back end's own move has replaced "b". The
// backup step is not reached despite the flag.
TEST_F(CopyAndMove, MoveWithinOneBackEndIsARenameWithoutBackup)
{
    MakeFile("a", "new");
    MakeFile("b", "old");
    FileEntry source(Full("a").c_str());
    FileEntry destination(Full("b").c_str());
    EXPECT_TRUE(FileEntry::Move(source, destination, kFileCopyKeepBackup));
    EXPECT_EQ("new", ReadOnDisk("b"));
    EXPECT_FALSE(ExistsOnDisk("a"));
    EXPECT_FALSE(ExistsOnDisk("b.bak"));
}

// A missing parent gives the not-found error, which is neither "not supported" nor "cross device",
// so Move stops before trying a copy.
TEST_F(CopyAndMove, AMoveRefusedForARealReasonIsNeverCopied)
{
    MakeFile("a");
    FileEntry source(Full("a").c_str());
    FileEntry destination(Full("missing-parent/b").c_str());
    EXPECT_FALSE(FileEntry::Move(source, destination, 0));
    EXPECT_EQ(kFileErrorNotFound, source.lastError);
    EXPECT_TRUE(ExistsOnDisk("a"));
}

// One local and one fake path force the copy route: old destination to backup, copy, source
// deleted, backup deleted.
TEST_F(CopyAndMove, MoveIntoAnotherBackEndKeepsABackupUntilDone)
{
    MakeFile("src", "payload");
    m_Fake.files["fake:/dst"] = "previous";
    FileEntry source(Full("src").c_str());
    FileEntry destination("fake:/dst");
    EXPECT_TRUE(FileEntry::Move(source, destination, kFileCopyKeepBackup));
    EXPECT_EQ("payload", m_Fake.files["fake:/dst"]);
    EXPECT_EQ(0u, m_Fake.files.count("fake:/dst.bak"));
    EXPECT_FALSE(ExistsOnDisk("src"));
    // The order is the point: the old file is set aside before the destination is opened, and the
    // backup goes last. Deleting "src" does not show here, since that happens in the local back
    // end.
    const std::vector<std::string> expected = {
        "move fake:/dst fake:/dst.bak",
        "setFlags fake:/dst.bak 11 3",
        "open fake:/dst",
        "deleteRecursive fake:/dst.bak",
    };
    EXPECT_EQ(expected, m_Fake.CallsStartingWith({"move", "setFlags", "open", "deleteRecursive"}));
}

// The refused write makes the copy fail, CopyAndDelete clears the destination, and Move renames
// "fake:/dst.bak" back to "fake:/dst".
TEST_F(CopyAndMove, AFailedCopyMovesTheBackupBack)
{
    MakeFile("src", "payload");
    m_Fake.files["fake:/dst"] = "previous";
    m_Fake.failWriteTo.insert("fake:/dst");
    FileEntry source(Full("src").c_str());
    FileEntry destination("fake:/dst");
    LogTestCapture capture;
    EXPECT_FALSE(FileEntry::Move(source, destination, kFileCopyKeepBackup));
    EXPECT_EQ("previous", m_Fake.files["fake:/dst"]);
    EXPECT_EQ(0u, m_Fake.files.count("fake:/dst.bak"));
    EXPECT_TRUE(ExistsOnDisk("src"));
    // Silence is expected because both the clean-up and the rollback worked; only their failures
    // are logged, while the failed move shows in the return value.
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(CopyAndMove, AFailedRollbackNamesTheBackup)
{
    MakeFile("src", "payload");
    m_Fake.files["fake:/dst"] = "previous";
    m_Fake.failWriteTo.insert("fake:/dst");
    // Only the way back is blocked. The first move has "fake:/dst" as its source and still
    // succeeds, so the old content is stranded in the backup.
    m_Fake.failMoveOf.insert("fake:/dst.bak");
    FileEntry source(Full("src").c_str());
    FileEntry destination("fake:/dst");
    LogTestCapture capture;
    EXPECT_FALSE(FileEntry::Move(source, destination, kFileCopyKeepBackup));
    EXPECT_EQ("previous", m_Fake.files["fake:/dst.bak"]);
    // The expected text ends in a line break that the format string does not contain. A single
    // message also shows that the clean-up before the rollback did not fail.
    const std::vector<std::string> expected = {
        "Error while rolling data back after failed file move operation from '" + Full("src")
            + "' to 'fake:/dst'. Backup is located at 'fake:/dst.bak'\n"};
    EXPECT_EQ(expected, Errors(capture));
}

TEST_F(CopyAndMove, ABackupThatCannotBeDeletedIsReportedButTheMoveSucceeds)
{
    MakeFile("src", "payload");
    m_Fake.files["fake:/dst"] = "previous";
    // The copy and the deletion of "src" succeed, so the refusal strikes only in the last step of
    // Move, where the result is already true.
    m_Fake.failDeleteOf.insert("fake:/dst.bak");
    FileEntry source(Full("src").c_str());
    FileEntry destination("fake:/dst");
    LogTestCapture capture;
    EXPECT_TRUE(FileEntry::Move(source, destination, kFileCopyKeepBackup));
    const std::vector<std::string> expected = {
        "Unable to delete backup after file move operation from '" + Full("src") + "' to 'fake:/dst'.\n"};
    EXPECT_EQ(expected, Errors(capture));
}

// Calls CopyAndDelete directly, which keeps backups out of the test. The write fails first, then
// the deletion of the destination, and the second failure is the one reported.
TEST_F(CopyAndMove, CopiedDataThatCannotBeCleanedUpIsReported)
{
    MakeFile("src", "payload");
    m_Fake.failWriteTo.insert("fake:/dst");
    m_Fake.failDeleteOf.insert("fake:/dst");
    FileEntry source(Full("src").c_str());
    FileEntry destination("fake:/dst");
    LogTestCapture capture;
    EXPECT_FALSE(FileEntry::CopyAndDelete(source, destination, 0));
    const std::vector<std::string> expected = {
        "Unable to cleanup copied data after failed file move operation from '" + Full("src") + "' to 'fake:/dst'.\n"};
    EXPECT_EQ(expected, Errors(capture));
}

// Runs from the fake to the local disk, so that deleting the source can be refused after a
// successful copy. The finished local copy must then be removed, leaving one copy of the data.
TEST_F(CopyAndMove, ASourceThatCannotBeDeletedTakesTheCopyBack)
{
    m_Fake.files["fake:/src"] = "payload";
    m_Fake.failDeleteOf.insert("fake:/src");
    FileEntry source("fake:/src");
    FileEntry destination(Full("dst").c_str());
    EXPECT_FALSE(FileEntry::CopyAndDelete(source, destination, 0));
    EXPECT_FALSE(ExistsOnDisk("dst"));
    EXPECT_EQ("payload", m_Fake.files["fake:/src"]);
}

// Skipping an existing file counts as success: the copy answers true although "b" keeps its old
// text.
TEST_F(CopyAndMove, CopyOnlyWhenMissingLeavesAnExistingDestination)
{
    MakeFile("a", "new");
    MakeFile("b", "old");
    FileEntry source(Full("a").c_str());
    FileEntry destination(Full("b").c_str());
    EXPECT_TRUE(FileEntry::Copy(source, destination, kFileCopyOnlyWhenMissing));
    EXPECT_EQ("old", ReadOnDisk("b"));
    EXPECT_EQ("new", ReadOnDisk("a"));
}

// The enumeration yields no items, so the destination exists only because CopyEntry creates the
// directory before it loops over children.
TEST_F(CopyAndMove, CopyOfAnEmptyDirectoryCreatesTheDestination)
{
    MakeDirectory("empty");
    FileEntry source(Full("empty").c_str());
    FileEntry destination("fake:/copy");
    EXPECT_TRUE(FileEntry::Copy(source, destination, 0));
    EXPECT_EQ(1u, m_Fake.directories.count("fake:/copy"));
}

// Checks the recursion over two levels: "tree/sub/leaf" must arrive under "fake:/tree/sub", with
// that directory created as well.
TEST_F(CopyAndMove, DirectoryMoveAcrossBackEndsDeletesTheSourceInPlace)
{
    MakeDirectory("tree");
    MakeDirectory("tree/sub");
    MakeFile("tree/sub/leaf", "leaf");
    MakeFile("tree/top", "top");
    FileEntry source(Full("tree").c_str());
    FileEntry destination("fake:/tree");
    EXPECT_TRUE(FileEntry::Move(source, destination, kFileCopyKeepBackup));
    EXPECT_EQ("leaf", m_Fake.files["fake:/tree/sub/leaf"]);
    EXPECT_EQ("top", m_Fake.files["fake:/tree/top"]);
    EXPECT_EQ(1u, m_Fake.directories.count("fake:/tree/sub"));
    EXPECT_FALSE(ExistsOnDisk("tree"));
    // The source may be renamed to "tree.tmp" before its deletion, so that name has to be gone
    // too.
    EXPECT_FALSE(ExistsOnDisk("tree.tmp"));
}

TEST_F(CopyAndMove, DirectoryMoveWhoseSourceCannotGoCopiesTheDataBack)
{
    m_Fake.directories.insert("fake:/tree");
    m_Fake.files["fake:/tree/f"] = "data";
    m_Fake.failDeleteOf.insert("fake:/tree");
    // Makes setting the source aside fail in the tolerated way, so CopyAndDelete goes on to delete
    // "fake:/tree" under its own name, which is refused as well.
    m_Fake.moveError = kFileErrorNotSupported;
    FileEntry source("fake:/tree");
    FileEntry destination(Full("tree").c_str());
    LogTestCapture capture;
    EXPECT_FALSE(FileEntry::CopyAndDelete(source, destination, 0));
    // The caller must see the error of the refused delete, not the "not supported" of the earlier
    // rename attempt.
    EXPECT_EQ(kFileErrorAccessDenied, source.lastError);
    EXPECT_EQ("data", m_Fake.files["fake:/tree/f"]);
    // Copying back finds "fake:/tree/f" still present and leaves it, which counts as a successful
    // rollback, so nothing is logged.
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(CopyAndMove, MoveFileRefusesADirectory)
{
    MakeDirectory("folder");
    LogTestCapture capture;
    EXPECT_FALSE(MoveFile(Path("folder"), Path("other")));
    EXPECT_EQ(std::vector<std::string>{"Path " + Full("folder") + " is a directory\n"}, Errors(capture));
    EXPECT_TRUE(ExistsOnDisk("folder"));
}

TEST_F(CopyAndMove, MoveFileOrDirectoryChecksTheDestination)
{
    MakeDirectory("Folder");
    MakeDirectory("taken");
    MakeFile("file");
    // The three refusals each hit a different check: a missing parent folder, an existing
    // directory of another name, and an empty source path.
    EXPECT_FALSE(MoveFileOrDirectory(Path("file"), Path("missing/file")));
    EXPECT_FALSE(MoveFileOrDirectory(Path("file"), Path("taken")));
    EXPECT_FALSE(MoveFileOrDirectory(EngineString(), Path("x")));
    EXPECT_TRUE(ExistsOnDisk("file"));
    // Another letter case of the same path is attempted although the destination is a directory
    // (resolution corrects the missing spelling to the one on disk, so the rename keeps it).
    EXPECT_TRUE(MoveFileOrDirectory(Path("Folder"), Path("folder")));
    EXPECT_TRUE(ExistsOnDisk("Folder"));
    // A path inside the existing directory is accepted, because only the destination itself must
    // not be a directory.
    EXPECT_TRUE(MoveFileOrDirectory(Path("file"), Path("taken/file")));
    EXPECT_EQ("hello", ReadOnDisk("taken/file"));
}

// Exercises the fallback with real devices instead of the fake, for a file and for a directory.
TEST_F(CopyAndMove, MoveAcrossDevicesFallsBackToCopyAndDelete)
{
    struct stat tmpStatus, shmStatus;
    // Without two distinct devices a plain rename would succeed and the fallback would go
    // untested, so the test is skipped.
    if (stat(m_Root.c_str(), &tmpStatus) != 0 || stat("/dev/shm", &shmStatus) != 0 || tmpStatus.st_dev == shmStatus.st_dev)
        GTEST_SKIP() << "/dev/shm is not another device here";
    MakeFile("crossing", "over");
    // The process id keeps runs at the same time from using the same target.
    std::string target = "/dev/shm/kavri-files-cross-" + std::to_string(getpid());
    std::string targetFolder = target + "-folder";
    MakeDirectory("folder");
    MakeFile("folder/inner", "in");
    EXPECT_TRUE(MoveFile(Path("crossing"), EngineString(target.c_str())));
    EXPECT_FALSE(ExistsOnDisk("crossing"));
    EXPECT_TRUE(MoveFileOrDirectory(Path("folder"), EngineString(targetFolder.c_str())));
    EXPECT_FALSE(ExistsOnDisk("folder"));
    // "folder.tmp" lies beside the source and thus on its device, so that rename can work although
    // the move to the target cannot.
    EXPECT_FALSE(ExistsOnDisk("folder.tmp"));
    struct stat status;
    EXPECT_EQ(0, stat((targetFolder + "/inner").c_str(), &status));
    // The targets lie outside the fixture's root, so the test removes them itself.
    EXPECT_EQ(0, unlink(target.c_str()));
    EXPECT_TRUE(RemoveDirectoryTree(targetFolder));
}

// The stale file has no counterpart in "src" and would survive a merge; only deleting the
// destination tree beforehand removes it.
TEST_F(CopyAndMove, CopyWithDeleteFirstReplacesTheDestinationTree)
{
    MakeDirectory("src");
    MakeFile("src/a", "A");
    m_Fake.directories.insert("fake:/dst");
    m_Fake.files["fake:/dst/stale"] = "old";
    FileEntry source(Full("src").c_str());
    FileEntry destination("fake:/dst");
    EXPECT_TRUE(FileEntry::Copy(source, destination, kFileCopyDeleteDestinationFirst));
    EXPECT_EQ(0u, m_Fake.files.count("fake:/dst/stale"));
    EXPECT_EQ("A", m_Fake.files["fake:/dst/a"]);
}
