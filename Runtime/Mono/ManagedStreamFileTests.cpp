// Tests of the managed-stream file over a double of the scripting runtime's stream helpers.
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Mono/ManagedStreamFile.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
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
    int exceptionsLogged = 0;
};

struct FakeArray
{
    std::vector<uint8_t> bytes;
};

char g_ReadMethod, g_SeekMethod, g_LengthMethod, g_Exception;
FakeStream* g_Stream = nullptr;

void* FakeInvoke(const ManagedCall& call, void** exception)
{
    FakeStream& stream = *g_Stream;
    ScriptingMethod* method = call.GetMethod();
    if (method == reinterpret_cast<ScriptingMethod*>(&g_ReadMethod))
    {
        ++stream.reads;
        if (stream.throwOnRead)
        {
            *exception = &g_Exception;
            return nullptr;
        }
        FakeArray* array = static_cast<FakeArray*>(call.GetArgument(0).pointer);
        int32_t wanted = int32_t(call.GetArgument(2).integer);
        int64_t available = int64_t(stream.contents.size()) - stream.position;
        int32_t count = available < wanted ? int32_t(available < 0 ? 0 : available) : wanted;
        memcpy(array->bytes.data(), stream.contents.data() + stream.position, size_t(count));
        stream.position += count;
        *static_cast<int32_t*>(call.GetArgument(4).pointer) = count + stream.overReport;
    }
    else if (method == reinterpret_cast<ScriptingMethod*>(&g_SeekMethod))
    {
        ++stream.seeks;
        if (!stream.seekStaysPut)
            stream.position = call.GetArgument(0).integer;
        *static_cast<int64_t*>(call.GetArgument(3).pointer) = stream.position;
    }
    else if (method == reinterpret_cast<ScriptingMethod*>(&g_LengthMethod))
    {
        ++stream.lengths;
        *static_cast<int64_t*>(call.GetArgument(1).pointer) = int64_t(stream.contents.size());
    }
    return nullptr;
}

std::vector<FakeArray*> g_Arrays;

void* FakeNewArray(ScriptingClass*, int elementSize, uint32_t count)
{
    FakeArray* array = new FakeArray;
    array->bytes.resize(size_t(count) * size_t(elementSize));
    g_Arrays.push_back(array);
    return array;
}

void* FakeElementAddress(void* array, uint32_t index, int elementSize)
{
    return static_cast<FakeArray*>(array)->bytes.data() + size_t(index) * size_t(elementSize);
}

void FakeAttach(void*) { ++g_Stream->attaches; }
void FakeDetach(void*) { ++g_Stream->detaches; }
void FakeLogException(void*, int32_t, const char*, bool) { ++g_Stream->exceptionsLogged; }

class ManagedStreamFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Stream = &stream;
        coreClasses.managedStreamHelpersManagedStreamRead = reinterpret_cast<MonoMethod*>(&g_ReadMethod);
        coreClasses.managedStreamHelpersManagedStreamSeek = reinterpret_cast<MonoMethod*>(&g_SeekMethod);
        coreClasses.managedStreamHelpersManagedStreamLength = reinterpret_cast<MonoMethod*>(&g_LengthMethod);
        previousCoreClasses = ReplaceCoreScriptingClassesForTests(&coreClasses);
        backend.invoke = &FakeInvoke;
        backend.newArray = &FakeNewArray;
        backend.arrayElementAddress = &FakeElementAddress;
        backend.attachThread = &FakeAttach;
        backend.detachThread = &FakeDetach;
        backend.logException = &FakeLogException;
        SetManagedCallProvider(&backend);
        handle.Acquire(&stream);
    }
    void TearDown() override
    {
        SetManagedCallProvider(nullptr);
        ReplaceCoreScriptingClassesForTests(previousCoreClasses);
        for (FakeArray* array : g_Arrays)
            delete array;
        g_Arrays.clear();
        g_Stream = nullptr;
    }
    std::string Read(ManagedStreamFile& file, uint64_t position, uint64_t size, bool expectOk = true)
    {
        std::string out(size_t(size), '?');
        uint64_t count = 0;
        EXPECT_EQ(expectOk, file.ReadAt(position, size, out.data(), &count));
        out.resize(size_t(count));
        return out;
    }

    FakeStream stream;
    ManagedCallProvider backend = {};
    CoreScriptingClasses coreClasses = {};
    const CoreScriptingClasses* previousCoreClasses = nullptr;
    ManagedHandle handle;
};
}

TEST_F(ManagedStreamFileTest, ShortStreamIsReadWholeOnceAndThenServedFromTheBuffer)
{
    stream.contents = "a stream shorter than the buffer";
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    EXPECT_EQ(stream.contents, Read(file, 0, stream.contents.size()));
    EXPECT_EQ(1, stream.reads);
    EXPECT_EQ("stream", Read(file, 2, 6));
    EXPECT_EQ("a", Read(file, 0, 1));
    EXPECT_EQ(1, stream.reads);
    EXPECT_EQ(stream.attaches, stream.detaches);
    EXPECT_GT(stream.attaches, 0);
}

TEST_F(ManagedStreamFileTest, ReadAcrossTheBufferedRangeReadsOnWithoutASeek)
{
    for (int i = 0; i < 40; ++i)
        stream.contents += char('a' + i % 26);
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 16);
    EXPECT_EQ(stream.contents.substr(0, 10), Read(file, 0, 10));
    int seeksAfterFirst = stream.seeks;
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
    EXPECT_EQ("3456789", Read(file, 3, 100));
    EXPECT_EQ("", Read(file, 10, 5, false));
    uint64_t count = 7;
    EXPECT_TRUE(file.ReadAt(0, 0, nullptr, &count));
    EXPECT_EQ(0u, count);
}

TEST_F(ManagedStreamFileTest, StreamReportingMoreThanAskedIsAnError)
{
    stream.contents = "abcdef";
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
    stream.overReport = -10;
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 4);
    EXPECT_EQ("", Read(file, 0, 4, false));
    EXPECT_EQ(1, stream.reads);
}

TEST_F(ManagedStreamFileTest, SeekThatLandsElsewhereStopsTheRead)
{
    stream.contents = "0123456789";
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
    EXPECT_EQ("", Read(file, 0, 3, false));
    EXPECT_EQ(1, stream.exceptionsLogged);
    stream.throwOnRead = false;
    EXPECT_EQ("abc", Read(file, 0, 3));
}

TEST_F(ManagedStreamFileTest, MissingMethodsAndClosedStreamsReportTheirMessages)
{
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
    backend.newArray = nullptr;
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
    emptyHandle.Acquire(&empty);
    ManagedStreamFile emptyFile(kMemFile, &empty, emptyHandle, nullptr, 0);
    EXPECT_EQ(0u, emptyFile.GetSize());
    EXPECT_EQ(0u, emptyFile.GetSize());
    EXPECT_EQ(2, empty.lengths);
    g_Stream = &stream;
}

TEST_F(ManagedStreamFileTest, SeekMovesOnlyThePositionAndClampsAtZero)
{
    stream.contents = std::string(100, 'x');
    ManagedStreamFile file(kMemFile, &stream, handle, nullptr, 0);
    struct Case { int64_t offset; SeekOrigin origin; uint64_t position; };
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
    EXPECT_EQ(0u, copy.handle);
    EXPECT_FALSE(copy.ioBackend->Read(copy, 1, buffer, &count));
    EXPECT_TRUE(entry.ioBackend->Close(entry));
}
