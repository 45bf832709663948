// Tests of the managed-stream file over a double of the scripting runtime's stream helpers.
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Mono/ManagedStreamFile.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Scripted state of one stream plus counters of the calls made on it. FakeInvoke reaches it
// through g_Stream and ignores the object it is invoked on, so a test with a second stream must
// redirect g_Stream itself.
struct FakeStream
{
    std::string contents;
    int64_t position = 0;
    int reads = 0, seeks = 0, lengths = 0;
    int attaches = 0, detaches = 0;
    // Adds this many to every read count it reports.
    int32_t overReport = 0;
    bool throwOnRead = false;
    // A seek that ignores where it was asked to go and stays put.
    bool seekStaysPut = false;
};

// Distinct addresses that stand for runtime objects; FakeInvoke tells the three methods apart by
// address alone.
char g_ReadMethod, g_SeekMethod, g_LengthMethod, g_Exception, g_Domain, g_ByteClass, g_ManagedThread;
FakeStream* g_Stream = nullptr;

// Copies a value out of the slot the runtime is handed. For an out parameter the slot itself holds
// a pointer, so T is a pointer type and the caller dereferences the result to write the answer
// back.
template<typename T>
T ArgumentValue(void** arguments, int index)
{
    T value;
    std::memcpy(&value, arguments[index], sizeof(T));
    return value;
}

// The runtime's invoke as the stream helpers would answer it; the arguments arrive as the runtime
// gets them (value slots by address, objects and arrays themselves).
MonoObject* FakeInvoke(MonoMethod* method, void*, void** arguments, MonoObject** exception)
{
    FakeStream& stream = *g_Stream;
    if (method == reinterpret_cast<MonoMethod*>(&g_ReadMethod))
    {
        ++stream.reads;
        if (stream.throwOnRead)
        {
            *exception = reinterpret_cast<MonoObject*>(&g_Exception);
            return nullptr;
        }
        // The array is an object, so arguments[0] is the array itself and must not go through
        // ArgumentValue.
        uint8_t* data = static_cast<uint8_t*>(GetManagedArrayElementAddress(arguments[0], 0, 1));
        int32_t wanted = ArgumentValue<int32_t>(arguments, 2);
        int64_t available = int64_t(stream.contents.size()) - stream.position;
        // With 10 bytes and position 8, a request for 4 finds 2 available and copies 2; at
        // position 12 available is -2 and the count becomes 0.
        int32_t count = available < wanted ? int32_t(available < 0 ? 0 : available) : wanted;
        memcpy(data, stream.contents.data() + stream.position, size_t(count));
        stream.position += count;
        *ArgumentValue<int32_t*>(arguments, 4) = count + stream.overReport;
    }
    else if (method == reinterpret_cast<MonoMethod*>(&g_SeekMethod))
    {
        ++stream.seeks;
        if (!stream.seekStaysPut)
            stream.position = ArgumentValue<int64_t>(arguments, 0);
        *ArgumentValue<int64_t*>(arguments, 3) = stream.position;
    }
    else if (method == reinterpret_cast<MonoMethod*>(&g_LengthMethod))
    {
        ++stream.lengths;
        *ArgumentValue<int64_t*>(arguments, 1) = int64_t(stream.contents.size());
    }
    return nullptr;
}

// Owns every array handed out, since no collector runs here. TearDown deletes them after the files
// local to the test body are gone.
std::vector<std::vector<uint8_t>*> g_Arrays;

// Laid out as the runtime's arrays: the elements start at the data offset.
MonoArray* FakeNewArray(MonoDomain*, MonoClass* elementClass, uintptr_t count)
{
    EXPECT_EQ(reinterpret_cast<MonoClass*>(&g_ByteClass), elementClass);
    std::vector<uint8_t>* array = new std::vector<uint8_t>(kManagedArrayDataOffset + count);
    g_Arrays.push_back(array);
    return reinterpret_cast<MonoArray*>(array->data());
}

MonoDomain* FakeDomainGet() { return reinterpret_cast<MonoDomain*>(&g_Domain); }
MonoThread* FakeAttach(MonoDomain*)
{
    ++g_Stream->attaches;
    return reinterpret_cast<MonoThread*>(&g_ManagedThread);
}
void FakeDetach(MonoThread*) { ++g_Stream->detaches; }

CommonManagedClasses g_CommonClasses;
// Hands out the address, not a copy, so a test can change g_CommonClasses after SetUp and the next
// lookup sees it.
const CommonManagedClasses* TestCommonClasses() { return &g_CommonClasses; }

int ExceptionEntries(const LogTestCapture& capture)
{
    int count = 0;
    for (const CapturedListenerCall& call : capture.listened)
        count += (call.mode & kLogModeScriptingException) != 0 ? 1 : 0;
    return count;
}

class ManagedStreamFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Stream = &stream;
        coreClasses.managedStreamHelpersManagedStreamRead = reinterpret_cast<MonoMethod*>(&g_ReadMethod);
        coreClasses.managedStreamHelpersManagedStreamSeek = reinterpret_cast<MonoMethod*>(&g_SeekMethod);
        coreClasses.managedStreamHelpersManagedStreamLength = reinterpret_cast<MonoMethod*>(&g_LengthMethod);
        // The table is installed by address: a test that edits coreClasses later changes which
        // methods the file finds.
        previousCoreClasses = ReplaceCoreScriptingClassesForTests(&coreClasses);
        g_MonoFunctions.mono_runtime_invoke = FakeInvoke;
        g_MonoFunctions.mono_array_new = FakeNewArray;
        g_MonoFunctions.mono_domain_get = FakeDomainGet;
        g_MonoFunctions.mono_thread_attach = FakeAttach;
        g_MonoFunctions.mono_thread_detach = FakeDetach;
        g_CommonClasses = {};
        g_CommonClasses.byteClass = reinterpret_cast<ScriptingClass*>(&g_ByteClass);
        previousCommonClasses = SetCommonManagedClassesProvider(TestCommonClasses);
        handle.AcquireStrong(&stream);
    }
    void TearDown() override
    {
        SetCommonManagedClassesProvider(previousCommonClasses);
        ReplaceCoreScriptingClassesForTests(previousCoreClasses);
        for (std::vector<uint8_t>* array : g_Arrays)
            delete array;
        g_Arrays.clear();
        g_Stream = nullptr;
    }
    // Cuts the result to the reported count, so a failed read that reports 0 bytes compares equal
    // to "". The '?' filler shows up if bytes are counted but not written.
    std::string Read(ManagedStreamFile& file, uint64_t position, uint64_t size, bool expectOk = true)
    {
        std::string out(size_t(size), '?');
        uint64_t count = 0;
        EXPECT_EQ(expectOk, file.ReadAt(position, size, out.data(), &count));
        out.resize(size_t(count));
        return out;
    }

    // Members are destroyed in reverse order, so handle goes before the stream it was acquired
    // for.
    FakeStream stream;
    ScopedMonoFunctionTable savedTable;
    CommonManagedClassesProvider previousCommonClasses = nullptr;
    CoreScriptingClasses coreClasses = {};
    const CoreScriptingClasses* previousCoreClasses = nullptr;
    ManagedHandle handle;
};
}

TEST_F(ManagedStreamFileTest, ShortStreamIsReadWholeOnceAndThenServedFromTheBuffer)
{
    stream.contents = "a stream shorter than the buffer";
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    // Size 0 selects the 32768-byte buffer, so one fill takes in all 32 bytes and the later reads
    // at 2 and 0 need no managed call.
    EXPECT_EQ(stream.contents, Read(file, 0, stream.contents.size()));
    EXPECT_EQ(1, stream.reads);
    EXPECT_EQ("stream", Read(file, 2, 6));
    EXPECT_EQ("a", Read(file, 0, 1));
    EXPECT_EQ(1, stream.reads);
    // The main thread is never attached.
    EXPECT_EQ(0, stream.attaches);
}

TEST_F(ManagedStreamFileTest, WorkerThreadIsAttachedForEachCallAndDetachedAfterIt)
{
    stream.contents = "read on a worker";
    const int savedVersion = GetScriptingRuntimeVersion();
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    std::string read;
    std::thread worker([&] {
        // Built and destroyed inside the worker, so whatever the destructor releases is released
        // on that thread as well.
        ManagedStreamFile file(kMemFile, &stream, handle, &g_Domain, 0);
        read = Read(file, 0, stream.contents.size());
        EXPECT_EQ(0, GetScriptingThreadAttachCount());
    });
    worker.join();
    SetScriptingRuntimeVersion(savedVersion);
    EXPECT_EQ(stream.contents, read);
    EXPECT_EQ(stream.attaches, stream.detaches);
    // Every call runs inside its own attachment.
    EXPECT_GT(stream.attaches, 0);
}

TEST_F(ManagedStreamFileTest, ReadAcrossTheBufferedRangeReadsOnWithoutASeek)
{
    for (int i = 0; i < 40; ++i)
        stream.contents += char('a' + i % 26);
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 16);
    EXPECT_EQ(stream.contents.substr(0, 10), Read(file, 0, 10));
    // The baseline is taken here, so the checks below hold whether or not the first fill had to
    // seek.
    int seeksAfterFirst = stream.seeks;
    // Bytes 10 to 15 come from the first fill of 16; the other 14 need a second fill at 16, which
    // is where the managed stream already stands.
    EXPECT_EQ(stream.contents.substr(10, 20), Read(file, 10, 20));
    EXPECT_EQ(seeksAfterFirst, stream.seeks);
    EXPECT_EQ(2, stream.reads);
    // Going back outside the buffer seeks the managed stream back.
    EXPECT_EQ(stream.contents.substr(1, 3), Read(file, 1, 3));
    EXPECT_EQ(seeksAfterFirst + 1, stream.seeks);
}

TEST_F(ManagedStreamFileTest, ReadThatRunsOutAnswersWhatWasCopiedAndEndsTheStream)
{
    stream.contents = "0123456789";
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 4);
    // Only 7 bytes remain from position 3, and this partial read still succeeds. The next one
    // starts at the end, copies nothing and fails.
    EXPECT_EQ("3456789", Read(file, 3, 100));
    EXPECT_EQ("", Read(file, 10, 5, false));
    // Starts at 7 so that a count left untouched would show; an empty read succeeds without a
    // buffer and sets it to 0.
    uint64_t count = 7;
    EXPECT_TRUE(file.ReadAt(0, 0, nullptr, &count));
    EXPECT_EQ(0u, count);
}

TEST_F(ManagedStreamFileTest, StreamReportingMoreThanAskedIsAnError)
{
    stream.contents = "abcdef";
    // The fake copies 4 bytes but reports 104. Accepting that would treat 100 bytes beyond the
    // 4-byte buffer as stream data.
    stream.overReport = 100;
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 4);
    LogTestCapture capture;
    EXPECT_EQ("", Read(file, 0, 4, false));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("ManagedStreamFile: stream Read returned more bytes read 104 than requested 4\n", capture.listened[0].text);
}

TEST_F(ManagedStreamFileTest, NegativeReadCountEndsTheStream)
{
    stream.contents = "abcdef";
    // The 4 copied bytes minus 10 are reported as -6; a single read in total shows that the call
    // is not retried.
    stream.overReport = -10;
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 4);
    EXPECT_EQ("", Read(file, 0, 4, false));
    EXPECT_EQ(1, stream.reads);
}

TEST_F(ManagedStreamFileTest, SeekThatLandsElsewhereStopsTheRead)
{
    stream.contents = "0123456789";
    // The seek to 6 is answered with 0. Reading on would return the bytes at 0 as if they lay at
    // 6, so the read call must not happen.
    stream.seekStaysPut = true;
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 4);
    EXPECT_EQ("", Read(file, 6, 2, false));
    EXPECT_EQ(0, stream.reads);
}

TEST_F(ManagedStreamFileTest, ThrowingStreamIsReportedThroughTheExceptionLog)
{
    stream.contents = "abc";
    stream.throwOnRead = true;
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    LogTestCapture capture;
    EXPECT_EQ("", Read(file, 0, 3, false));
    EXPECT_EQ(1, ExceptionEntries(capture));
    // The same file is used again: a thrown exception fails that one read and leaves nothing
    // behind that blocks the next.
    stream.throwOnRead = false;
    EXPECT_EQ("abc", Read(file, 0, 3));
}

TEST_F(ManagedStreamFileTest, MissingMethodsAndClosedStreamsReportTheirMessages)
{
    // Clears all three methods at once. A fill meets the missing seek first, so the message about
    // the read method appears only once the seek method is back.
    coreClasses = {};
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    LogTestCapture capture;
    EXPECT_EQ("", Read(file, 0, 3, false));
    EXPECT_EQ(0u, file.GetSize());
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("ManagedStreamFile: Stream Seek method is not valid\n", capture.listened[0].text);
    EXPECT_EQ("ManagedStreamFile: Stream Size method is not valid\n", capture.listened[1].text);

    coreClasses.managedStreamHelpersManagedStreamSeek = reinterpret_cast<MonoMethod*>(&g_SeekMethod);
    capture.listened.clear();
    EXPECT_EQ("", Read(file, 0, 3, false));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("ManagedStreamFile: Stream Read method is not valid\n", capture.listened[0].text);

    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(ManagedStreamFileTest, ReadBufferThatCannotBeMadeIsReported)
{
    stream.contents = "abc";
    // Without an element class no byte array can be created. The message gives whole kilobytes
    // first, 5000 / 1024 = 4, and then the exact size.
    g_CommonClasses.byteClass = nullptr;
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 5000);
    LogTestCapture capture;
    EXPECT_EQ("", Read(file, 0, 3, false));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("ManagedStreamFile: failed to allocate managed read buffer 4KB 5000B\n", capture.listened[0].text);
}

TEST_F(ManagedStreamFileTest, SizeIsAskedOnceUnlessTheStreamIsEmpty)
{
    stream.contents = "twelve bytes";
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    EXPECT_EQ(12u, file.GetSize());
    EXPECT_EQ(12u, file.GetSize());
    EXPECT_EQ(1, stream.lengths);

    FakeStream empty;
    g_Stream = &empty;
    ManagedHandle emptyHandle;
    emptyHandle.AcquireStrong(&empty);
    ManagedStreamFile emptyFile(kMemFile, &empty, emptyHandle, nullptr, 0);
    EXPECT_EQ(0u, emptyFile.GetSize());
    // A length of 0 is not kept as the answer, so the empty stream is asked a second time.
    EXPECT_EQ(0u, emptyFile.GetSize());
    EXPECT_EQ(2, empty.lengths);
    g_Stream = &stream;
}

TEST_F(ManagedStreamFileTest, SeekMovesOnlyThePositionAndClampsAtZero)
{
    stream.contents = std::string(100, 'x');
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    struct Case { int64_t offset; SeekOrigin origin; uint64_t position; };
    // The cases build on each other: 100 - 10 is 90, plus 5 is 95, minus 200 would be -105 and
    // becomes 0. Origin 9 is unknown, leaves 30 in place and still succeeds; 120 shows that a
    // position past the end is accepted.
    const Case cases[] = {
        {-10, kSeekEnd, 90},
        {5, kSeekCurrent, 95},
        {-200, kSeekCurrent, 0},
        {30, kSeekBegin, 30},
        {7, static_cast<SeekOrigin>(9), 30},
        {20, kSeekEnd, 120},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(file.Seek(c.offset, c.origin));
        EXPECT_EQ(c.position, file.Tell()) << c.offset << " " << c.origin;
    }
    EXPECT_EQ(0, stream.seeks);
}

TEST_F(ManagedStreamFileTest, EntryOverTheStreamReadsThroughTheFileCalls)
{
    stream.contents = "read as a file";
    FileEntry entry;
    ASSERT_TRUE(CreateManagedStreamFileEntry(entry, kMemFile, &stream, handle, nullptr, 0));
    ASSERT_NE(nullptr, entry.ioBackend);
    char buffer[32] = {};
    uint64_t count = 0;
    EXPECT_TRUE(entry.ioBackend->Read(entry, 7, buffer, &count));
    EXPECT_STREQ("read as", buffer);
    EXPECT_EQ(7u, entry.ioBackend->Tell(entry));
    EXPECT_EQ(14u, entry.ioBackend->GetSize(entry));
    EXPECT_FALSE(entry.ioBackend->Write(entry, 1, "x", &count));

    // A copy of the entry does not share the open stream.
    FileEntry copy(entry);
    // The copy starts with no handle, so its reads fail instead of moving the original's position,
    // and the open file keeps a single owner.
    EXPECT_EQ(0u, copy.handle);
    EXPECT_FALSE(copy.ioBackend->Read(copy, 1, buffer, &count));
    EXPECT_TRUE(entry.ioBackend->Close(entry));
}
