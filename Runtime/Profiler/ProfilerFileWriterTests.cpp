// Tests of the capture-file output: names, opening failures, and files written and read back.
#include "Runtime/Profiler/ProfilerFileWriter.h"

#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerStreamParser.h"

namespace
{
// Drives the capture-file output through the profiler manager and checks the bytes that land in
// the file. Each test gets a fresh manager, names a file with SetOutputFile, usually records
// between SetEnabled(true) and SetEnabled(false), and reads the file back through the stream
// parser. The file output has a switch of its own, which enabling and disabling the profiler also
// moves. A derived fixture adds a backend for "fake:/" paths whose writes can fail or fall short.
class ProfilerFileOutput : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        InitializeProfilerManager(false);
        m_Manager = GetProfilerManager();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the manager may still hold an open file, so it goes before the
        // file system fixture is torn down.
        DestroyProfilerManager();
        FileSystemTestFixture::TearDown();
    }
    ProfilerStreamParser ParseFile(const std::string& relative)
    {
        ProfilerStreamParser parser;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(parser.Parse(ReadOnDisk(relative)));
        // Each fault the parser noted becomes a failure with its own text, even when Parse itself
        // returned true.
        for (const std::string& fault : parser.faults)
            ADD_FAILURE() << fault;
        return parser;
    }
    // Borrowed from the global manager; valid only between SetUp and TearDown.
    ProfilerManager* m_Manager = nullptr;
};
}

TEST_F(ProfilerFileOutput, TheSuffixIsAppendedUnlessTheNameEndsInItExactly)
{
    struct Case
    {
        const char* name;
        const char* stored;
    };
    // The suffix must match in case and stand at the very end: "capture.RAW" and "capture.raw.txt"
    // both get another ".raw".
    const Case cases[] = {
        {"capture", "capture.raw"},
        {"capture.raw", "capture.raw"},
        {"capture.RAW", "capture.RAW.raw"},
        {"capture.raw.txt", "capture.raw.txt.raw"},
    };
    for (const Case& c : cases)
    {
        // Each round replaces the output of the round before. The second case opens the same
        // "capture.raw" as the first, and the size of 36 then shows that the file was started anew
        // and not appended to.
        ASSERT_TRUE(m_Manager->SetOutputFile(Path(c.name))) << c.name;
        EXPECT_EQ(Full(c.stored), m_Manager->GetOutputFileName().c_str()) << c.name;
        // Opening writes the 36-byte header at once.
        EXPECT_EQ(36u, ReadOnDisk(c.stored).size()) << c.name;
    }
}

TEST_F(ProfilerFileOutput, TheHeaderBytesAreExact)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("header")));
    std::string bytes = ReadOnDisk("header.raw");
    ASSERT_EQ(36u, bytes.size());
    // The length 12 is given because the literal contains zero bytes, at the first of which a
    // plain C string would end.
    std::string expected("PD3K\x01\x00\x00\x00\x27\x03\x17\x20", 12);
    // Three 64-bit words follow the 12 bytes, 12 + 24 = 36. They are compared in the machine's own
    // byte order, and the last one is the main thread's id in the stream.
    uint64_t words[3] = {1000, 1, m_Manager->GetMainThreadIdForStream()};
    expected.append(reinterpret_cast<const char*>(words), sizeof(words));
    EXPECT_EQ(expected, bytes);
}

TEST_F(ProfilerFileOutput, ACaptureIsWrittenAndReadsBack)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("run")));
    // Naming a file opens it but does not switch it on; that happens when the profiler is enabled.
    EXPECT_FALSE(m_Manager->IsFileOutputEnabled());
    m_Manager->SetEnabled(true);
    EXPECT_TRUE(m_Manager->IsFileOutputEnabled());
    // The sample begins in one frame and ends in the next, so it lies across a frame boundary.
    m_Manager->EmitSample(4, kProfilerMessageBeginSample);
    m_Manager->NextFrame();
    m_Manager->EmitSample(4, kProfilerMessageEndSample);
    m_Manager->NextFrame();
    m_Manager->SetEnabled(false);
    EXPECT_FALSE(m_Manager->IsFileOutputEnabled());

    ProfilerStreamParser parser = ParseFile("run.raw");
    EXPECT_EQ(kProfilerFileMagic, parser.header.magic);
    const ParsedProfilerStream* control = parser.ControlStream();
    ASSERT_FALSE(control->blocks.empty());
    EXPECT_EQ(1u, control->CountKind(kProfilerMessageThreadInfo));
    // One message for the start of the capture and one for its end.
    EXPECT_EQ(2u, control->CountKind(kProfilerMessageCaptureState));
    const ParsedProfilerStream* main = parser.Stream(m_Manager->GetMainThreadIdForStream());
    ASSERT_NE(nullptr, main);
    // One boundary for each of the two NextFrame calls.
    EXPECT_EQ(2u, main->CountKind(kProfilerMessageFrameBoundary));
    // The control block with the infos and the start state comes first.
    EXPECT_EQ(kProfilerControlStreamThreadId, parser.blocks.front().threadId);
    // The end state is written after the main thread's last samples, so the control stream also
    // closes the file.
    EXPECT_EQ(kProfilerControlStreamThreadId, parser.blocks.back().threadId);
}

TEST_F(ProfilerFileOutput, TwoCapturesInOneFileEachStartAtFrameZero)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("two")));
    for (int capture = 0; capture < 2; ++capture)
    {
        m_Manager->SetEnabled(true);
        m_Manager->NextFrame();
        m_Manager->SetEnabled(false);
    }
    ProfilerStreamParser parser = ParseFile("two.raw");
    std::vector<uint64_t> states;
    for (const ParsedProfilerMessage* message : parser.ControlStream()->OfKind(kProfilerMessageCaptureState))
    {
        // Keeps only whether the capture starts or ends, and the frame it happens at.
        states.push_back(message->numbers[0]);
        states.push_back(message->numbers[2]);
    }
    // Read in pairs: start at frame 0, end at frame 1, and the same again. A second start at 1
    // would mean that the frame count ran on between captures.
    EXPECT_EQ(std::vector<uint64_t>({1, 0, 0, 1, 1, 0, 0, 1}), states);
    // Thread infos go out once per output.
    EXPECT_EQ(1u, parser.ControlStream()->CountKind(kProfilerMessageThreadInfo));
}

TEST_F(ProfilerFileOutput, AnEmptyNameRemovesTheFileOutput)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("gone")));
    ASSERT_NE(nullptr, m_Manager->GetFileOutput());
    // Removing the output counts as success, although no file is opened.
    EXPECT_TRUE(m_Manager->SetOutputFile(EngineString("")));
    EXPECT_EQ(nullptr, m_Manager->GetFileOutput());
    EXPECT_FALSE(m_Manager->IsFileOutputEnabled());
}

TEST_F(ProfilerFileOutput, AFileThatCannotBeCreatedIsReportedAndForgotten)
{
    LogTestCapture capture;
    // The folders do not exist and are not created on the way, so opening fails.
    EXPECT_FALSE(m_Manager->SetOutputFile(Path("missing/folder/capture")));
    ASSERT_EQ(1u, capture.listened.size());
    // The message names the path with the suffix added, the file that was really tried.
    EXPECT_EQ("Failed to initialize profiler output data file: " + Full("missing/folder/capture.raw") + "\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    // The name is cleared too, so a failed attempt does not look like a configured file.
    EXPECT_TRUE(m_Manager->GetOutputFileName().empty());
    EXPECT_EQ(nullptr, m_Manager->GetFileOutput());
}

TEST_F(ProfilerFileOutput, SwitchingWithoutAFileOutputIsAnError)
{
    LogTestCapture capture;
    m_Manager->SetFileOutputEnabled(true);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("No file name has been specified\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
}

TEST_F(ProfilerFileOutput, ANewFileOutputStartsDisabledUnlessItReplacesAnEnabledOne)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("first")));
    EXPECT_FALSE(m_Manager->IsFileOutputEnabled());
    m_Manager->SetFileOutputEnabled(true);
    EXPECT_TRUE(m_Manager->IsFileOutputEnabled());
    // The new file takes over the switch of the one it replaces: on after "first" was switched on,
    // and off for "third" because "second" was switched off before.
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("second")));
    EXPECT_TRUE(m_Manager->IsFileOutputEnabled());
    m_Manager->SetFileOutputEnabled(false);
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("third")));
    EXPECT_FALSE(m_Manager->IsFileOutputEnabled());
}

TEST_F(ProfilerFileOutput, AFileOutputSwitchedOffWithinACaptureEndsItsPart)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(Path("part")));
    m_Manager->SetEnabled(true);
    m_Manager->NextFrame();
    // Switched off after one frame, which ends this file's part at frame 1 while the profiler
    // itself runs on.
    m_Manager->SetFileOutputEnabled(false);
    m_Manager->NextFrame();
    m_Manager->NextFrame();
    m_Manager->SetEnabled(false);
    ProfilerStreamParser parser = ParseFile("part.raw");
    std::vector<const ParsedProfilerMessage*> states = parser.ControlStream()->OfKind(kProfilerMessageCaptureState);
    // Start and end only: disabling the profiler later must not add a second end state to a file
    // already switched off.
    ASSERT_EQ(2u, states.size());
    EXPECT_EQ(0u, states[1]->numbers[0]);
    EXPECT_EQ(1u, states[1]->numbers[2]);
}

namespace
{
class ProfilerFileOutputOnFakeBackend : public ProfilerFileOutput
{
protected:
    void SetUp() override
    {
        ProfilerFileOutput::SetUp();
        // The file system gets the address of a member of the fixture, so TearDown has to remove
        // the backend before the fixture is destroyed.
        GetFileSystem()->AddBackend(&m_Fake);
    }
    void TearDown() override
    {
        // Removing the file output closes its file while the backend behind it is still
        // registered. Only then can the backend go, and after it the base fixture with the
        // manager.
        m_Manager->SetOutputFile(EngineString(""));
        GetFileSystem()->RemoveBackend(&m_Fake);
        ProfilerFileOutput::TearDown();
    }
    RecordingFileSystemBackend m_Fake;
};
}

TEST_F(ProfilerFileOutputOnFakeBackend, AHeaderThatCannotBeWrittenFailsTheOpen)
{
    // Keyed by the final name, suffix included. The file opens, but its header fails to write, and
    // that makes the whole Open fail with the same report as a file that cannot be created.
    m_Fake.failWriteTo.insert("fake:/bad.raw");
    LogTestCapture capture;
    EXPECT_FALSE(m_Manager->SetOutputFile(EngineString("fake:/bad")));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Failed to initialize profiler output data file: fake:/bad.raw\n", capture.listened[0].text);
    EXPECT_EQ(nullptr, m_Manager->GetFileOutput());
}

TEST_F(ProfilerFileOutputOnFakeBackend, ShortWritesKeepBlocksPendingUntilTheFileTakesThem)
{
    ASSERT_TRUE(m_Manager->SetOutputFile(EngineString("fake:/short")));
    m_Manager->SetEnabled(true);
    // Set after the file was opened and the capture started, so the header and the start state are
    // complete. From here on a write takes only 10 bytes, which the writer treats as a failure and
    // takes back.
    m_Fake.writeLimit = 10;
    m_Manager->EmitSample(3, kProfilerMessageBeginSample);
    m_Manager->NextFrame();
    m_Manager->NextFrame();
    EXPECT_GT(m_Manager->GetFileOutput()->GetPendingCount(), 0u);
    // Zero lifts the limit, and the next frame's delivery retries what was kept.
    m_Fake.writeLimit = 0;
    m_Manager->NextFrame();
    EXPECT_EQ(0u, m_Manager->GetFileOutput()->GetPendingCount());
    m_Manager->SetEnabled(false);
    // What the short writes left was taken back: the file holds only whole blocks.
    ProfilerStreamParser parser;
    EXPECT_TRUE(parser.Parse(m_Fake.files["fake:/short.raw"]));
    for (const std::string& fault : parser.faults)
        ADD_FAILURE() << fault;
    const ParsedProfilerStream* main = parser.Stream(m_Manager->GetMainThreadIdForStream());
    ASSERT_NE(nullptr, main);
    // Two boundaries come from the frames with short writes and one from the frame after them, so
    // none was lost or written twice.
    EXPECT_EQ(3u, main->CountKind(kProfilerMessageFrameBoundary));
}
