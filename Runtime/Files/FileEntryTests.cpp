// Tests of the entry record: empty entries, the copy rules, and the defaults of the contract.
#include "Runtime/Files/FileEntryData.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileTestSupport.h"

namespace
{
class FileEntryRecord : public FileSystemTestFixture {};

// Only what the contract requires; everything else keeps the defaults.
struct MinimalBackend : RecordingFileSystemBackend
{
};
}

TEST_F(FileEntryRecord, AnEmptyEntryAnswersNothingAndCallsNoBackEnd)
{
    FileEntry entry;
    EXPECT_FALSE(FileEntryExists(entry));
    EXPECT_FALSE(FileEntryIsDirectory(entry));
    EXPECT_FALSE(DeleteFileEntry(entry, true));
    EXPECT_FALSE(IsFileEntryLocked(entry));
    EXPECT_FALSE(FileEntryCreateDirectory(entry));
    EXPECT_EQ(0u, FileEntryGetSize(entry));
    EXPECT_EQ(0, FileEntryGetModificationTime(entry).ticks);
    EXPECT_TRUE(FileEntryGetInfoRecord(entry).IsEmpty());
    EXPECT_FALSE(FileEntry::ToParent(entry));
    FileInfoRecord record = {{1, 2, 3, 4}};
    EXPECT_FALSE(FileEntryQueryStorageInfo(entry, record));
    EXPECT_TRUE(record.IsEmpty());
    EXPECT_EQ(kFileErrorNone, entry.lastError);
}

TEST_F(FileEntryRecord, ACopyOfAnOpenEntryIsNotOpen)
{
    RecordingFileSystemBackend fake;
    GetFileSystem()->AddBackend(&fake);
    fake.files["fake:/f"] = "x";
    FileHandle handle;
    ASSERT_TRUE(handle.Open("fake:/f", kFileOpenRead, 0));
    handle.GetEntry().backendData = 7;
    handle.GetEntry().lastError = kFileErrorOther;
    int attachesBefore = fake.attachCount;
    FileEntry copy(handle.GetEntry());
    EXPECT_EQ(0u, copy.handle);
    EXPECT_EQ(0u, copy.backendData);
    EXPECT_EQ(kFileErrorNone, copy.lastError);
    EXPECT_STREQ("fake:/f", copy.path);
    EXPECT_EQ(attachesBefore + 1, fake.attachCount);
    FileEntry assigned;
    assigned = handle.GetEntry();
    EXPECT_EQ(0u, assigned.handle);
    int releasesBefore = fake.releaseCount;
    assigned = assigned;
    EXPECT_EQ(releasesBefore, fake.releaseCount) << "self-assignment does nothing";
    handle.Close();
    GetFileSystem()->RemoveBackend(&fake);
}

TEST_F(FileEntryRecord, DefaultsReportNotSupported)
{
    MinimalBackend backend;
    FileEntry entry;
    entry.ResolveNormalized("fake:/x", &backend);
    FileEntry other;
    struct Case { const char* name; bool (*call)(FileSystemBackend&, FileEntry&, FileEntry&); };
    const Case cases[] = {
        {"IsFlagSet", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.IsFlagSet(e); }},
        {"IsSymbolicLink", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.IsSymbolicLink(e); }},
        {"IsReadOnly", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.IsReadOnly(e); }},
        {"IsLocked", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.IsLocked(e); }},
        {"ResolveRealPath", [](FileSystemBackend& b, FileEntry& e, FileEntry& o) { return b.ResolveRealPath(e, o); }},
        {"Lock", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.Lock(e, kFileLockShared); }},
        {"SetReadOnly", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.SetReadOnly(e, true); }},
        {"Copy", [](FileSystemBackend& b, FileEntry& e, FileEntry& o) { return b.Copy(e, o); }},
        {"ExistsUnlessSkipped", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.ExistsUnlessSkipped(e, false); }},
        {"Touch", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.Touch(e); }},
        {"UnsupportedQuery", [](FileSystemBackend& b, FileEntry& e, FileEntry&) { return b.UnsupportedQuery(e); }},
    };
    for (const Case& c : cases)
    {
        entry.lastError = kFileErrorNone;
        EXPECT_FALSE(c.call(backend, entry, other)) << c.name;
        EXPECT_EQ(kFileErrorNotSupported, entry.lastError) << c.name;
    }
    entry.lastError = kFileErrorNone;
    FileInfoRecord record = {};
    FileSystemBackend& base = backend;
    EXPECT_FALSE(base.QueryStorageInfo(entry, record));
    EXPECT_FALSE(base.CreateEmptyFile(entry));
    EXPECT_FALSE(base.FileSystemBackend::SetFileFlags(entry, 1, 1));
    EXPECT_EQ(kFileErrorNone, entry.lastError) << "these defaults leave the error alone";
    EXPECT_EQ(0, base.GetModificationTime(entry).ticks);
    EXPECT_EQ(kFileErrorNotSupported, entry.lastError);
    EXPECT_STREQ("Recording", base.GetName());
    EXPECT_EQ(nullptr, base.GetFileName("a/b"));
}

TEST_F(FileEntryRecord, DefaultDeleteTreeIsTrueEvenWhenTheDeleteFails)
{
    MinimalBackend backend;
    backend.failDeleteOf.insert("fake:/x");
    FileEntry entry;
    entry.ResolveNormalized("fake:/x", &backend);
    EXPECT_TRUE(backend.FileSystemBackend::DeleteTree(entry));
    EXPECT_EQ(std::vector<std::string>{"deleteRecursive fake:/x"}, backend.CallsStartingWith({"deleteRecursive"}));
}

TEST_F(FileEntryRecord, MovingBetweenBackEndsIsACrossDeviceError)
{
    RecordingFileSystemBackend fake;
    GetFileSystem()->AddBackend(&fake);
    FileEntry source("fake:/a");
    FileEntry destination("/tmp/b");
    EXPECT_FALSE(FileEntry::MoveWithinBackend(source, destination));
    EXPECT_EQ(kFileErrorCrossDevice, source.lastError);
    GetFileSystem()->RemoveBackend(&fake);
}

TEST_F(FileEntryRecord, ToParentResolvesTheParentFolder)
{
    MakeDirectory("d");
    FileEntry entry(Full("d/child").c_str());
    ASSERT_TRUE(FileEntry::ToParent(entry));
    EXPECT_EQ(Full("d"), entry.path);
    EXPECT_TRUE(FileEntry::IsExistingDirectory(entry));
}

TEST_F(FileEntryRecord, LockIntoHandsTheOpenLockToTheHandle)
{
    MakeFile("lock");
    FileEntry entry(Full("lock").c_str());
    FileHandle handle;
    ASSERT_TRUE(FileEntry::LockInto(entry, kFileLockExclusive, &handle));
    EXPECT_EQ(0u, entry.handle);
    EXPECT_NE(0u, handle.GetEntry().handle);
    EXPECT_TRUE(GetFileSystem()->GetLocalBackend()->Lock(handle.GetEntry(), kFileLockUnlock));
}

TEST_F(FileEntryRecord, StorageInfoIsNotAskedForAPathOnTheLocalDisk)
{
    MakeFile("here");
    RecordingFileSystemBackend fake;
    FileEntry entry;
    entry.ResolveNormalized(Full("here").c_str(), &fake);
    FileInfoRecord record = {{9, 9, 9, 9}};
    EXPECT_FALSE(FileEntryQueryStorageInfo(entry, record));
    EXPECT_TRUE(record.IsEmpty());
}
