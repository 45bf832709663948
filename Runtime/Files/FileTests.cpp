// Tests of FileHandle, File and the whole-file functions, on disk and through a recording back end.
#include "Runtime/Files/File.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

namespace
{
class FileObject : public FileSystemTestFixture
{
protected:
    void TearDown() override
    {
        // Takes out the replacement pause function first, so a test that installed RecordSleep
        // does not leave it active for later tests.
        SetFileOpenRetrySleepFunctionForTests(nullptr);
        FileSystemTestFixture::TearDown();
    }
};

// Global because the pause hook is a plain function pointer and cannot carry a test object.
std::vector<double> g_Sleeps;
void RecordSleep(double seconds) { g_Sleeps.push_back(seconds); }
}

TEST_F(FileObject, RetryBitTriesFiveTimesWithFourPauses)
{
    struct Case { uint32_t flags; size_t sleeps; int opens; };
    // With the flag, five attempts have four pauses between them and none after the last. Without
    // it there is one attempt and no pause.
    const Case cases[] = {{File::kRetryOpenFlag, 4, 5}, {0, 0, 1}};
    RecordingFileSystemBackend fake;
    GetFileSystem()->AddBackend(&fake);
    SetFileOpenRetrySleepFunctionForTests(RecordSleep);
    for (const Case& c : cases)
    {
        g_Sleeps.clear();
        fake.calls.clear();
        File file;
        // The file never appears, so every attempt fails and the full number of tries is used.
        EXPECT_FALSE(file.Open(EngineString("fake:/missing"), kFileOpenRead, c.flags));
        EXPECT_EQ(c.sleeps, g_Sleeps.size());
        for (double seconds : g_Sleeps)
            EXPECT_DOUBLE_EQ(0.2, seconds);
        EXPECT_EQ(static_cast<size_t>(c.opens), fake.CallsStartingWith({"open"}).size());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(file.Close());
    }
    GetFileSystem()->RemoveBackend(&fake);
}

TEST_F(FileObject, ReadAtPastTheEndAnswersWhatIsLeftAndMovesThePosition)
{
    MakeFile("data", std::string(1004, 'x'));
    File file;
    ASSERT_TRUE(file.Open(Path("data"), kFileOpenRead, 0));
    char buffer[10];
    // 1004 bytes minus position 1000 leaves 4 of the 10 asked for. The position ends at 1004, so
    // the following Read gives 0.
    EXPECT_EQ(4u, file.ReadAt(1000, buffer, 10));
    EXPECT_EQ(1004u, file.GetPosition());
    EXPECT_EQ(1004u, file.GetSize());
    EXPECT_EQ(0u, file.Read(buffer, 10)) << "end of file";
    EXPECT_TRUE(file.Close());
}

TEST_F(FileObject, AShortWriteAnswersFalseButAdvancesThePosition)
{
    RecordingFileSystemBackend fake;
    fake.writeLimit = 3;
    GetFileSystem()->AddBackend(&fake);
    File file;
    ASSERT_TRUE(file.Open(EngineString("fake:/out"), kFileOpenWrite, 0));
    // The fake takes 3 of the 6 bytes and reports success; File has to notice the shortfall
    // itself, while its position still moves by the 3 bytes stored.
    EXPECT_FALSE(file.Write("abcdef", 6));
    EXPECT_EQ(3u, file.GetPosition());
    // Two bytes fit under the limit of 3, so this succeeds, and the position becomes 10 + 2 = 12
    // although the file held only 3 bytes.
    EXPECT_TRUE(file.WriteAt(10, "ab", 2));
    EXPECT_EQ(12u, file.GetPosition());
    file.Close();
    GetFileSystem()->RemoveBackend(&fake);
}

TEST_F(FileObject, AFailedCloseIsReportedWithThePath)
{
    RecordingFileSystemBackend fake;
    fake.failClose = true;
    GetFileSystem()->AddBackend(&fake);
    File file;
    ASSERT_TRUE(file.Open(EngineString("fake:/c"), kFileOpenWrite, 0));
    // Capturing starts after the open, so the one message counted can only come from closing.
    LogTestCapture capture;
    EXPECT_FALSE(file.Close());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Closing file fake:/c\n", capture.listened[0].text);
    // A failed close still leaves the file closed, so the next Close has nothing to do and answers
    // true.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Close());
    GetFileSystem()->RemoveBackend(&fake);
}

TEST_F(FileObject, HandleNeverOpenedClosesTrue)
{
    FileHandle handle;
    EXPECT_TRUE(handle.Close());
    // Null pointers are accepted here because a handle that was never opened is refused before
    // they are used.
    EXPECT_FALSE(handle.Read(1, nullptr, nullptr));
    EXPECT_EQ(0u, handle.GetSize());
}

TEST_F(FileObject, WholeFileReadsOfEmptyAndMissingFiles)
{
    MakeFile("empty", "");
    MakeFile("full", "contents");
    EngineString text("untouched");
    EXPECT_FALSE(ReadWholeFile(text, Path("missing")));
    // A failed read must leave the caller's text alone, while reading an empty file succeeds and
    // clears it.
    EXPECT_EQ(EngineString("untouched"), text);
    EXPECT_TRUE(ReadWholeFile(text, Path("empty")));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(ReadWholeFile(text, Path("full")));
    EXPECT_EQ(EngineString("contents"), text);

    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFileToArray(bytes, Path("full")));
    // Exactly the 8 characters of "contents": the array gets no terminating zero.
    ASSERT_EQ(8u, bytes.size());
    EXPECT_EQ('c', bytes[0]);
    EXPECT_FALSE(ReadWholeFileToArray(bytes, Path("missing")));
}

TEST_F(FileObject, WholeFileWriteCreatesOrTruncates)
{
    // The old text has 22 characters, so a write that failed to truncate would leave its tail
    // behind "new".
    MakeFile("target", "a much longer old text");
    EXPECT_TRUE(WriteWholeFile("new", 3, Path("target")));
    EXPECT_EQ("new", ReadOnDisk("target"));
    EXPECT_TRUE(WriteWholeFile("x", 1, Path("created")));
    EXPECT_EQ("x", ReadOnDisk("created"));
    // The file is created when missing, but its folder is not.
    EXPECT_FALSE(WriteWholeFile("x", 1, Path("missing-folder/file")));
}

TEST_F(FileObject, ReadFileRangeReadsAtThePosition)
{
    MakeFile("range", "0123456789");
    char buffer[4] = {};
    // The position comes before the length: 4 bytes from position 6 of ten digits are "6789",
    // which fill the buffer without a terminator.
    EXPECT_TRUE(ReadFileRange(Path("range"), buffer, 6, 4));
    EXPECT_EQ(0, std::memcmp(buffer, "6789", 4));
    EXPECT_FALSE(ReadFileRange(Path("nothing"), buffer, 0, 4));
}

TEST_F(FileObject, WholeFileReadRefusesAFileOfFourGigabytesOrMore)
{
    // Sparse: takes no disk space.
    std::string path = "/tmp/kavri-files-huge-" + std::to_string(getpid());
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The size is 2^32 + 10, so cutting it to 32 bits would give 10 and make the file look tiny. A
    // refusal shows that the full size is checked.
    int truncated = ftruncate64(fd, (1LL << 32) + 10);
    close(fd);
    if (truncated != 0)
    {
        unlink(path.c_str());
        GTEST_SKIP() << "no sparse 4 GiB file possible here";
    }
    EngineString text("kept");
    bool read = ReadWholeFile(text, EngineString(path.c_str()));
    dynamic_array<uint8_t> bytes;
    bool readArray = ReadWholeFileToArray(bytes, EngineString(path.c_str()));
    // The results are kept in variables so that the file can be removed before they are examined.
    EXPECT_EQ(0, unlink(path.c_str()));
    EXPECT_FALSE(read);
    EXPECT_EQ(EngineString("kept"), text);
    EXPECT_FALSE(readArray);
    EXPECT_EQ(0u, bytes.size());
}
