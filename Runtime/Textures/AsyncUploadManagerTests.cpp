// The asynchronous upload manager with the real read thread over temporary files and a recording
// device: the byte ring, slots, growth when idle, failures, the time slice, the awaited texture,
// file closing, Crunch jobs with and without workers, fences and shutdown with reads in flight.
#include "Runtime/Textures/AsyncUploadManager.h"

#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/CrunchTestWriter.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/UploadRingBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <string>
#include <vector>

namespace
{
// Keeps the bytes of every 2D and cube upload by texture id.
class ByteRecordingDevice : public RecordingGfxDevice
{
public:
    // Holds the latest upload for each id: a repeated upload replaces the earlier bytes, so tests
    // that reuse ids clear the map first.
    std::map<TextureID, std::string> uploaded;
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height,
        int32_t format, int32_t mips, uint32_t flags) override
    {
        // The bytes are copied during the call because the source may be ring memory that the
        // manager reuses once the upload is over. Forwarding to the base keeps its text log in
        // step with this map.
        uploaded[id] = std::string(reinterpret_cast<const char*>(data), size_t(size));
        RecordingGfxDevice::UploadTexture2D(id, dimension, data, size, width, height, format, mips, flags);
    }
    void UploadTextureCube(TextureID id, const uint8_t* data, int32_t faceSize, int32_t size, int32_t format, int32_t mips,
        uint32_t flags) override
    {
        // The size argument covers one face, so the copy spans six of them laid end to end. A cube
        // with 56-byte faces is stored as 336 bytes, and face n starts at n * 56.
        uploaded[id] = std::string(reinterpret_cast<const char*>(data), size_t(faceSize) * 6);
        RecordingGfxDevice::UploadTextureCube(id, data, faceSize, size, format, mips, flags);
    }
    void UploadTexture3D(TextureID id, const uint8_t* data, int32_t size, int32_t w, int32_t h, int32_t d, int32_t format, int32_t mips,
        uint32_t flags) override
    {
        uploaded[id] = std::string(reinterpret_cast<const char*>(data), size_t(size));
        RecordingGfxDevice::UploadTexture3D(id, data, size, w, h, d, format, mips, flags);
    }
};

// Fixture for driving a manager by hand: files are made in a temporary folder that doubles as the
// player data folder, the real read manager serves them, and m_Device records what arrives. Tests
// construct their own manager, so its counters and ring start out empty each time.
class AsyncUploadManagerTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        // Request paths such as "res.resS" are relative, so the data folder has to point at the
        // temporary root before anything is queued.
        SetPlayerDataFolder(EngineString(m_Root.c_str()));
        // The read manager is process-wide. It is created only if none exists, and the flag makes
        // TearDown destroy only what this fixture created.
        m_CreatedReads = GetAsyncReadManager() == nullptr;
        if (m_CreatedReads)
            InitializeAsyncReadManager();
        // Wide-open caps keep size, dimension or format support from getting in the way of an
        // upload, so a missing one points at the manager's own logic.
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.maxTextureSize = 16384;
        caps.npotSupport = 2;
        caps.has3DTextures = true;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
    }
    void TearDown() override
    {
        // Runs after the test body, when a manager local to the test has already been destroyed
        // and has waited for its reads. The read thread therefore has no ring memory left to write
        // into.
        if (m_CreatedReads)
            CleanupAsyncReadManager();
        SetPlayerDataFolder(EngineString());
        FileSystemTestFixture::TearDown();
    }

    // A file of size bytes whose byte i is a function of the seed and i.
    std::string MakeData(const std::string& name, size_t size, int seed)
    {
        std::string contents(size, '\0');
        // Multiplying by 31 alone would repeat every 256 bytes; the i / 251 term breaks that
        // period, so a read from a wrong offset shows up. With seed 1, byte 0 is 7 and byte 256 is
        // 8, where the plain product would give 7 again.
        for (size_t i = 0; i < size; ++i)
            contents[i] = char((i * 31 + size_t(seed) * 7 + i / 251) & 0xFF);
        MakeFile(name, contents);
        return contents;
    }

    // An RGBA32 2D request of width x height with one mip, read from the file at offset.
    AsyncUploadFence Queue(AsyncUploadManager& manager, const std::string& path, TextureID id, int32_t width, int32_t height,
        uint32_t offset = 0, int32_t format = 4, int32_t dimension = 2)
    {
        // The fields are filled in while the request still belongs to the caller. QueueUpload
        // hands it over, so nothing here writes to it afterwards.
        AsyncUploadRequest* request = manager.AllocateRequest();
        request->textureID = id;
        request->width = width;
        request->height = height;
        request->format = format;
        // Four bytes per pixel whatever format is passed, so a 2 x 2 request reads 16 bytes. A
        // caller that passes another format has to allow for that.
        request->dataSize = uint32_t(width * height * 4);
        request->imageCount = 1;
        request->fileOffset = offset;
        // One mip, aniso 1, the given dimension, usage 0, filter 1 and zero wrap modes. By the bit
        // layout in the header, dimension 2 gives 1 + (1 << 8) + (2 << 14) + (1 << 22) = 0x408101.
        request->packed = PackUploadSettings(1, 1, dimension, 0, 1, 0, 0, 0);
        request->path = EngineString(path.c_str());
        // The name is built from the id, which lets tests recognise a request in the device log
        // and in failure messages, for example tex5.
        request->name = EngineString(("tex" + std::to_string(id)).c_str());
        return manager.QueueUpload(request);
    }

    // Drives the manager until the fence's version has passed, whether the request was uploaded or
    // failed. Callers must therefore check the recorded bytes to tell the two apart. Requests
    // queued earlier are completed on the way.
    void Finish(AsyncUploadManager& manager, const AsyncUploadFence& fence, TextureID id, int32_t bufferMB = 4)
    {
        // SyncUpload loops until the version moves, so a request that never completed would hang
        // the test run; the watchdog bounds that wait.
        JobTestWatchdog watchdog("upload to finish");
        manager.SyncUpload(m_Device, id, fence.request, fence.version, bufferMB);
    }

    // Steps until every read issued so far has landed in the ready queue.
    void WaitForReads(AsyncUploadManager& manager)
    {
        JobTestWatchdog watchdog("reads to finish");
        // Only polls the slot states and never steps the manager, so nothing is retired or
        // uploaded here. A test can then decide exactly which step picks up the finished reads.
        for (int slot = 0; slot < AsyncUploadManager::kSlotCount; ++slot)
            while (manager.GetSlotStatus(slot) == kAsyncReadInProgress)
                std::this_thread::yield();
    }

    // Lives in the fixture, so it outlasts the managers that tests create as locals.
    ByteRecordingDevice m_Device;
    bool m_CreatedReads = false;
};
}

// Walks one ring through a fixed script and checks the full state after every step. The rows
// depend on each other: changing one shifts the expected positions of those after it.
TEST(UploadRingBuffer, AllocatesContiguouslyWrapsAndReleasesInOrder)
{
    // Each step allocates (positive) or releases (negative) bytes in a 64-byte ring.
    struct Step
    {
        // The sign picks the operation and the magnitude is the byte count, so zero would count as
        // a release of nothing.
        int32_t bytes;
        int32_t position; // offset of the allocation, -1 for a refusal; ignored for releases
        // Either position may equal the ring size: 64 means the end has been reached and the wrap
        // has not happened yet.
        uint32_t readPos, writePos;
        // One while the writer has gone back to the start ahead of the reader. It is needed
        // because equal positions alone are ambiguous: at 20 and 20 with a count of 0 the ring is
        // empty.
        int32_t wrapCount;
    };
    // With readPos 48, writePos 20 and one wrap, 16 bytes are held at the tail and 20 at the
    // start, 36 in all. That matches the allocations of 16 and 20 still outstanding at that row.
    const Step steps[] = {
        {16, 0, 0, 16, 0},
        {32, 16, 0, 48, 0},
        {32, -1, 0, 48, 0},  // 16 left at the tail, nothing freed at the head yet
        {-16, 0, 16, 48, 0},
        {16, 48, 16, 64, 0}, // exactly the tail
        {-32, 0, 48, 64, 0},
        {20, 0, 48, 20, 1},  // the tail is empty: wraps to the start, below readPos
        {28, -1, 48, 20, 1}, // readPos - 1 - writePos = 27 < 28: refused...
        {-16, 0, 64, 20, 1}, // ...until the upper part is released
        {-20, 0, 20, 20, 0}, // the consumer follows the wrap
        {64, 0, 20, 64, 1},  // empty ring: the whole size, from the start
    };
    // The requested 60 bytes are rounded up to 64, and the positions in the table rely on the
    // rounded size.
    UploadRingBuffer* ring = UploadRingBuffer::Create(60);
    ASSERT_NE(nullptr, ring);
    EXPECT_EQ(64u, ring->GetSize());
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        if (step.bytes > 0)
        {
            uint8_t* block = ring->Allocate(uint32_t(step.bytes));
            // A refused allocation must change nothing, which is why both refusal rows repeat the
            // positions and wrap count of the row before them.
            if (step.position < 0)
                EXPECT_EQ(nullptr, block);
            else
                EXPECT_EQ(ring->GetData() + step.position, block);
        }
        else
            ring->Release(uint32_t(-step.bytes));
        EXPECT_EQ(step.readPos, ring->GetReadPos());
        EXPECT_EQ(step.writePos, ring->GetWritePos());
        EXPECT_EQ(step.wrapCount, ring->GetWrapCount());
    }
    UploadRingBuffer::Destroy(ring);
}

TEST_F(AsyncUploadManagerTest, UploadsFileBytesWithSettingsAndName)
{
    // The file is 164 bytes and the request starts at 100, leaving exactly the 64 bytes of a 4 x 4
    // RGBA32 image. Reading from the start of the file would give different bytes.
    const std::string contents = MakeData("res.resS", 4 * 4 * 4 + 100, 1);
    AsyncUploadManager manager;
    const AsyncUploadFence fence = Queue(manager, "res.resS", 7, 4, 4, 100);
    // No step has run since the request was queued, so its version cannot have moved yet.
    EXPECT_FALSE(AsyncUploadManager::IsUploadDone(fence.request, fence.version));
    Finish(manager, fence, 7);
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(fence.request, fence.version));
    EXPECT_EQ(contents.substr(100), m_Device.uploaded[7]);
    // The upload path deletes the id once before filling it, even though this test never created a
    // texture 7.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("DeleteTexture(7)").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("SetTextureParams(7").size());
    EXPECT_EQ(std::vector<std::string>{"SetTextureName(7, tex7)"}, m_Device.CallsStartingWith("SetTextureName"));
}

TEST_F(AsyncUploadManagerTest, MoreRequestsThanSlotsAllCompleteInOrder)
{
    // 45 is more than both kSlotCount and kPoolSize, which are 32, so requests must outnumber the
    // slots and the pool has to cope with running dry.
    const int kRequests = 45;
    std::vector<std::string> contents;
    std::vector<AsyncUploadFence> fences;
    AsyncUploadManager manager;
    for (int i = 0; i < kRequests; ++i)
    {
        contents.push_back(MakeData("f" + std::to_string(i), 16, i));
        fences.push_back(Queue(manager, "f" + std::to_string(i), TextureID(100 + i), 2, 2));
    }
    // A zero slice issues reads without uploading, so no slot is freed and the count stops at 32.
    // The other 13 requests stay queued until slots come free.
    manager.AsyncResourceUpload(m_Device, 0, 4, 0);
    EXPECT_EQ(AsyncUploadManager::kSlotCount, manager.GetIssuedCount());
    // Waiting for the last fence alone is enough because requests complete in queue order; the
    // loop below checks that the earlier 44 are done too.
    Finish(manager, fences.back(), TextureID(100 + kRequests - 1));
    std::vector<std::string> order = m_Device.CallsStartingWith("UploadTexture2D(");
    ASSERT_EQ(size_t(kRequests), order.size());
    for (int i = 0; i < kRequests; ++i)
    {
        EXPECT_TRUE(AsyncUploadManager::IsUploadDone(fences[i].request, fences[i].version)) << i;
        EXPECT_EQ(contents[i], m_Device.uploaded[TextureID(100 + i)]) << i;
        // Position 0 means the log entry begins with this id, and the comma keeps a longer number
        // from matching. Entry 0 has to begin with "UploadTexture2D(100,".
        EXPECT_EQ(0u, order[i].find("UploadTexture2D(" + std::to_string(100 + i) + ","));
    }
}

TEST_F(AsyncUploadManagerTest, RingGrowsForALargeRequestOnlyOnceEarlierWorkFinished)
{
    MakeData("small", 16, 1);
    // 1024 x 640 RGBA32: 2.5 MB, more than the 2 MB buffer.
    const std::string big = MakeData("big", 1024 * 640 * 4, 2);
    AsyncUploadManager manager;
    // This small request goes first so that the ring is in use when the large one turns out not to
    // fit.
    const AsyncUploadFence first = Queue(manager, "small", 1, 2, 2);
    const AsyncUploadFence second = Queue(manager, "big", 2, 1024, 640);
    manager.AsyncResourceUpload(m_Device, 0, 2, 0);
    ASSERT_NE(nullptr, manager.GetRing());
    EXPECT_EQ(2u << 20, manager.GetRing()->GetSize());
    // Only the small read was issued. The large request needs 2621440 bytes and the ring has
    // 2097152, so it was taken off the queue and held as the stalled one instead of being dropped.
    EXPECT_EQ(1, manager.GetIssuedCount());
    EXPECT_TRUE(manager.HasStalledRequest());
    // While the small request is in flight the ring keeps its size.
    manager.AsyncResourceUpload(m_Device, 0, 2, 0);
    // This holds however fast the read thread is: with a zero slice the small request cannot be
    // uploaded, so its bytes stay in the ring, and replacing the ring would pull them away.
    EXPECT_EQ(2u << 20, manager.GetRing()->GetSize());
    {
        JobTestWatchdog watchdog("large read to be issued");
        // The step needs a non-zero slice to upload the small request, which lets the ring be
        // replaced. Waiting for the oldest read afterwards avoids spinning through steps while
        // that read is still running.
        while (manager.GetIssuedCount() < 2)
        {
            manager.AsyncResourceUpload(m_Device, 2, 2, 0);
            manager.WaitForOldestRead();
        }
    }
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(first.request, first.version));
    // The 2.5 MB request leads to a 4 MB ring, the next power of two, although the caller still
    // asks for 2 MB.
    EXPECT_EQ(4u << 20, manager.GetRing()->GetSize());
    Finish(manager, second, 2, 2);
    EXPECT_EQ(big, m_Device.uploaded[2]);

    // Idle: the step that finished the last upload freed the ring and started the counters again.
    EXPECT_EQ(nullptr, manager.GetRing());
    EXPECT_EQ(0, manager.GetCapacity());
    EXPECT_EQ(0, manager.GetIssuedCount());
    EXPECT_EQ(0, manager.GetCompletedCount());
    EXPECT_EQ(0, manager.GetQueuedCount());
    const AsyncUploadFence third = Queue(manager, "small", 3, 2, 2);
    manager.AsyncResourceUpload(m_Device, 0, 2, 0);
    // The growth was for one request only: after going idle the ring is made again at the
    // requested 2 MB, not at 4 MB.
    EXPECT_EQ(2u << 20, manager.GetRing()->GetSize());
    Finish(manager, third, 3, 2);
}

TEST_F(AsyncUploadManagerTest, FailedAndRefusedReadsCompleteTheirFencesWithoutUploading)
{
    LogTestCapture capture;
    AsyncUploadManager manager;
    // No such file is created. The fence must complete all the same, otherwise anything waiting
    // for this texture would block for good.
    const AsyncUploadFence missing = Queue(manager, "missing.resS", 5, 2, 2);
    Finish(manager, missing, 5);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("async texture load: failed to load tex5 from missing.resS\n"));

    // Outside the data folder: never handed to the read thread.
    MakeData("inside", 16, 3);
    // One path climbs out of the data folder and the other is absolute. The file does exist at the
    // absolute path, so that failure comes from the path check and not from a missing file.
    const AsyncUploadFence outside = Queue(manager, "../inside", 6, 2, 2);
    const AsyncUploadFence absolute = Queue(manager, Full("inside"), 8, 2, 2);
    // Only the second fence is waited for; the first was queued earlier and so has to be done by
    // then.
    Finish(manager, absolute, 8);
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(outside.request, outside.version));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("async texture load: failed to load tex6 from ../inside\n"));
    // Both the kept bytes and the call log are checked, so an upload of wrong or empty data would
    // be noticed as well.
    EXPECT_TRUE(m_Device.uploaded.empty());
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture2D").empty());
}

TEST_F(AsyncUploadManagerTest, TimeSliceZeroRetiresReadsButUploadsNothing)
{
    MakeData("a", 16, 1);
    AsyncUploadManager manager;
    const AsyncUploadFence fence = Queue(manager, "a", 9, 2, 2);
    // The first of three steps: it only issues the read. The next one retires the finished read,
    // and the last one, with a real slice, uploads it.
    manager.AsyncResourceUpload(m_Device, 0, 4, 0);
    EXPECT_EQ(1, manager.GetIssuedCount());
    WaitForReads(manager);
    manager.AsyncResourceUpload(m_Device, 0, 4, 0);
    EXPECT_EQ(3, manager.GetSlotStatus(0));
    // A retired read is not yet a finished upload: the version moves only once the device work is
    // done, so holders of the fence keep waiting here.
    EXPECT_FALSE(AsyncUploadManager::IsUploadDone(fence.request, fence.version));
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture2D").empty());
    manager.AsyncResourceUpload(m_Device, 1000, 4, 0);
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(fence.request, fence.version));
}

TEST_F(AsyncUploadManagerTest, StepStopsRightAfterTheAwaitedTexture)
{
    std::vector<AsyncUploadFence> fences;
    AsyncUploadManager manager;
    for (int i = 0; i < 3; ++i)
    {
        MakeData("t" + std::to_string(i), 16, i);
        fences.push_back(Queue(manager, "t" + std::to_string(i), TextureID(20 + i), 2, 2));
    }
    manager.AsyncResourceUpload(m_Device, 0, 4, 0);
    WaitForReads(manager);
    // Retires the three finished reads without uploading, so the following step starts with all of
    // them ready and only the awaited id can limit it.
    manager.AsyncResourceUpload(m_Device, 0, 4, 0);
    // The 1000 ms slice leaves ample time for three 16-byte textures. Ids 20 and 21 are uploaded
    // in order, and the step ends there because 21 is the awaited one, leaving 22 for later.
    manager.AsyncResourceUpload(m_Device, 1000, 4, 21);
    EXPECT_EQ(2u, m_Device.CallsStartingWith("UploadTexture2D").size());
    EXPECT_FALSE(AsyncUploadManager::IsUploadDone(fences[2].request, fences[2].version));
    Finish(manager, fences[2], 22);
}

TEST_F(AsyncUploadManagerTest, ClosingAFileIsRefusedWhileAReadOfItIsInFlight)
{
    LogTestCapture capture;
    MakeData("bundle.resS", 16, 1);
    AsyncUploadManager manager;
    const AsyncUploadFence fence = Queue(manager, "bundle.resS", 30, 2, 2);
    // Issues the read but leaves the request unretired, and no other step runs before the close
    // calls, so the file still counts as in use.
    manager.AsyncResourceUpload(m_Device, 0, 4, 0);
    const EngineString readPath = Path("bundle.resS");
    manager.CloseFile(readPath);
    manager.CloseAllFiles();
    // Each refusal logs exactly one error, the first naming the resolved full path and not the
    // relative one that was queued.
    const std::vector<std::string> errors = capture.ListenedTexts();
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ("AsyncUploadManager: Failed to close file " + Full("bundle.resS") +
            ". Ensure all async operations are complete before unloading bundles.",
        errors[0]);
    EXPECT_EQ("AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles.", errors[1]);
    Finish(manager, fence, 30);
    manager.AsyncResourceUpload(m_Device, 2, 4, 0);
    manager.CloseFile(readPath);
    manager.CloseAllFiles();
    // The count is still the earlier two: with the upload finished, both close calls went through
    // without a message.
    EXPECT_EQ(2u, capture.ListenedTexts().size());
}

namespace
{
// Builds a one-level 8 x 8 DXT1 Crunch file, four blocks per face, and returns the file bytes
// along with the blocks that decoding should yield.
crunch_test::Output SmallCrunchFile(uint32_t faces)
{
    using namespace crunch_test;
    crunch_test::File f = crunch_test::File::Of(cCRNFmtDXT1, 8, 8, 1, faces);
    f.colorEndpoints = {0xF81F07E0u, 0x001FF800u, 0x12344321u};
    f.colorSelectors = {{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 3, 0, 3}, {}};
    // Face n shifts the endpoint index modulo 3 and the selector index modulo 2, so faces 0 to 5
    // each use a different pair for the same block. Swapped or repeated faces therefore fail the
    // comparison. Block (1, 1) of face 1 gets endpoint 0 and selector 1.
    f.FillBlocks([](uint32_t level, uint32_t face, uint32_t x, uint32_t y, Block& b) {
        b.color = (level + face + x + y) % 3;
        b.colorSelector = (x + y + face) % 2;
    });
    return Write(f);
}
}

TEST_F(AsyncUploadManagerTest, CrunchedRequestsAreUnpackedWithAndWithoutJobWorkers)
{
    // Without a job queue the unpacking runs inline, and with three workers it is scheduled as a
    // job. Both ways must give the same bytes.
    for (int workers : {0, 3})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Upload Jobs", "Upload Worker", workers);
        // Both rounds use ids 40 and 41, so leftovers from the first would hide a failure in the
        // second, and the check for a single cube upload would count two.
        m_Device.uploaded.clear();
        m_Device.ClearLog();
        const crunch_test::Output file2D = SmallCrunchFile(1);
        const crunch_test::Output fileCube = SmallCrunchFile(6);
        MakeFile("c2d", std::string(file2D.bytes.begin(), file2D.bytes.end()));
        MakeFile("ccube", std::string(fileCube.bytes.begin(), fileCube.bytes.end()));
        {
            // The inner scope destroys the manager before the job queue goes, because its
            // destructor waits for jobs that need the workers.
            AsyncUploadManager manager;
            auto queueCrunched = [&](TextureID id, const char* path, size_t size, int32_t dimension) {
                AsyncUploadRequest* request = manager.AllocateRequest();
                request->textureID = id;
                request->width = request->height = 8;
                request->format = 28;
                // This is the size of the compressed file, which is what gets read. The unpacked
                // size is only known once the Crunch data has been decoded.
                request->dataSize = uint32_t(size);
                request->imageCount = 1;
                request->packed = PackUploadSettings(1, 1, dimension, 0, 1, 0, 0, 0);
                request->path = path;
                return manager.QueueUpload(request);
            };
            const AsyncUploadFence flatFence = queueCrunched(40, "c2d", file2D.bytes.size(), 2);
            const AsyncUploadFence cubeFence = queueCrunched(41, "ccube", fileCube.bytes.size(), 4);
            Finish(manager, cubeFence, 41);
            EXPECT_TRUE(AsyncUploadManager::IsUploadDone(flatFence.request, flatFence.version));
        }
        // Only the first 32 bytes are compared, four DXT1 blocks of 8 bytes, since the file stores
        // a single level and the rest of the 56-byte chain has no expected contents.
        const std::vector<uint8_t>& blocks = file2D.expected[0][0];
        // The unpacked block holds the full chain; the one decoded level comes first.
        EXPECT_EQ(std::string(blocks.begin(), blocks.end()), m_Device.uploaded[40].substr(0, blocks.size()));
        // The cube's faces are each a full chain (8x8 down to 1x1: 32 + 8 + 8 + 8 bytes of DXT1).
        const std::string& cubeBytes = m_Device.uploaded[41];
        ASSERT_EQ(size_t(6 * 56), cubeBytes.size());
        for (uint32_t face = 0; face < 6; ++face)
        {
            const std::vector<uint8_t>& faceBlocks = fileCube.expected[0][face];
            EXPECT_EQ(std::string(faceBlocks.begin(), faceBlocks.end()), cubeBytes.substr(face * 56, faceBlocks.size())) << face;
        }
        // The device is given the size of one face, 56, and the edge length, 8, and not the 336
        // bytes of the whole cube.
        EXPECT_EQ(1u, m_Device.CallsStartingWith("UploadTextureCube(41, 56, 8, ").size());
        if (workers > 0)
            DestroyJobQueue();
    }
}

TEST_F(AsyncUploadManagerTest, APooledRequestWhoseVersionWrappedIsHandedOutWithVersionOne)
{
    AsyncUploadManager manager;
    AsyncUploadRequest* request = manager.AllocateRequest();
    EXPECT_EQ(1u, request->version.load());
    // Puts the counter one step before overflow, so that finishing this request wraps it to 0.
    request->version.store(0xFFFFFFFFu);
    request->textureID = 50;
    request->path = "nowhere";
    request->packed = PackUploadSettings(1, 0, 2, 0, 0, 0, 0, 0);
    // The fence takes the version the request has at this moment, so the store above has to come
    // before queueing.
    const AsyncUploadFence fence = manager.QueueUpload(request);
    EXPECT_EQ(0xFFFFFFFFu, fence.version);
    {
        // The path leads to no file, so the read fails; the capture takes in the message that this
        // logs.
        LogTestCapture capture;
        Finish(manager, fence, 50);
    }
    // The wait ended although 0 is smaller than 0xFFFFFFFF, so completion cannot be tested by
    // asking for a larger version.
    EXPECT_EQ(0u, request->version.load());
    AsyncUploadRequest* again = manager.AllocateRequest();
    // The finished request went back to the pool and is handed out again. Its version skips 0 and
    // becomes 1, and the old path is cleared so that it cannot leak into the next use.
    EXPECT_EQ(request, again);
    EXPECT_EQ(1u, again->version.load());
    EXPECT_TRUE(again->path.empty());
    // This request was never queued, so it has to be given back by hand.
    manager.ReleaseRequest(again);
}

TEST_F(AsyncUploadManagerTest, ShutdownWaitsForReadsInFlight)
{
    for (int i = 0; i < 8; ++i)
        MakeData("s" + std::to_string(i), 64 * 64 * 4, i);
    // Repeated because the outcome depends on timing: in each round the reads may have got to a
    // different point when the manager is destroyed.
    for (int round = 0; round < 10; ++round)
    {
        AsyncUploadManager manager;
        // The fences are dropped on purpose, since nothing waits for these uploads. The eight
        // files take 131072 bytes together and fit in the 4 MB ring at once.
        for (int i = 0; i < 8; ++i)
            Queue(manager, "s" + std::to_string(i), TextureID(60 + i), 64, 64);
        manager.AsyncResourceUpload(m_Device, 0, 4, 0);
        // The destructor must not free the ring under the read thread (the sanitizers watch).
    }
}

namespace
{
// Adds what real texture objects need on top of the base fixture: registered types, a current
// device and the process-wide manager. Textures reach that manager by themselves, so these tests
// do not create a local one.
class TextureStreamedUploadTest : public AsyncUploadManagerTest
{
protected:
    void SetUp() override
    {
        AsyncUploadManagerTest::SetUp();
        // Type registration is process-wide, so it is done only when an earlier test has not
        // already done it.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        // The devices and the manager are put in place before the texture is created, because
        // initialising it and queueing its upload go through them.
        SetGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        m_CreatedManager = GetAsyncUploadManager() == nullptr;
        if (m_CreatedManager)
            CreateAsyncUploadManager();
        m_Texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        m_Texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2);
    }
    void TearDown() override
    {
        // Taken down in reverse: the texture goes while the manager and the device still exist, as
        // it may hold an upload fence and a device texture.
        DeleteObject(m_Texture);
        if (m_CreatedManager)
            DestroyAsyncUploadManager();
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        AsyncUploadManagerTest::TearDown();
    }

    Texture2D* m_Texture = nullptr;
    bool m_CreatedManager = false;
};
}

TEST_F(TextureStreamedUploadTest, QueuedUploadIsWaitedForWhenTheTextureFinishesLoading)
{
    LogTestCapture capture;
    // Without a stream path there is nothing to wait for, which the texture reports as false.
    EXPECT_FALSE(m_Texture->FinishStreamedUpload());
    m_Texture->GetStreamDataForWriting().path = "sharedassets0.resS";
    m_Texture->SetFilterMode(2);
    m_Texture->QueueStreamedUpload(1, 0);
    // A copy of the fence is kept so that the request can still be checked after the texture has
    // finished with it.
    const AsyncUploadFence fence = m_Texture->GetUploadFence();
    ASSERT_NE(nullptr, fence.request);
    EXPECT_EQ(m_Texture->GetTextureID(), fence.request->textureID);
    EXPECT_EQ(4, fence.request->width);
    // The filter set on the texture beforehand travels inside the request's packed settings.
    EXPECT_EQ(2, fence.request->GetFilterMode());
    EXPECT_EQ(2, fence.request->GetDimension());
    EXPECT_EQ(fence.request, AsyncUploadManager::GetUploadFence(m_Texture).request);
    {
        JobTestWatchdog watchdog("streamed upload");
        // No file of this name is made in this test, so the read fails. The wait still returns
        // true and the fence completes, since true means that the wait is over and not that pixels
        // arrived.
        EXPECT_TRUE(m_Texture->FinishStreamedUpload());
    }
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(fence.request, fence.version));
    EXPECT_EQ(m_Texture, Texture::FindTextureByID(m_Texture->GetTextureID()));
}

TEST_F(TextureStreamedUploadTest, StreamPathIsCheckedAgainstTheFileHoldingTheTexture)
{
    // The current store is kept and put back at the end, because the one made here is a local that
    // textures use to look up the file they came from.
    PersistentStore* savedStore = GetCreatedPersistentStore();
    PlayerPersistentStore store;
    SetPersistentStore(&store);
    const std::string data = MakeData("sharedassets0.resS", 4 * 4 * 4, 9);
    struct Row
    {
        const char* owner;
        const char* path;
        const char* refusal; // nullptr when the data reaches the device
    };
    // A texture from an archive may name its own archive or a loose file, but not another archive,
    // and one from a loose file may not name an archive at all. The refusal text must tell these
    // two cases apart.
    const Row rows[] = {
        {"archive:/CAB-a/CAB-a", "archive:/CAB-b/CAB-b.resS", "outside the archive of 'archive:/CAB-a/CAB-a'"},
        {"archive:/CAB-a/CAB-a", "sharedassets0.resS", nullptr},
        {"sharedassets0.assets", "archive:/CAB-a/CAB-a.resS", "names an archive, but 'sharedassets0.assets'"},
        {"sharedassets0.assets", "sharedassets0.resS", nullptr},
    };
    int64_t localID = 1;
    for (const Row& row : rows)
    {
        LogTestCapture capture;
        // Ties an instance id to the owner file, which is how the texture later finds its
        // ownerPath. The local id goes up with each row, so rows with the same owner get separate
        // objects.
        const int32_t id = store.InstanceIDForPathAndLocalID(EngineString(row.owner), localID++);
        Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, id, kMemTexture, kCreateObjectDefault));
        texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2);
        m_Device.uploaded.clear();
        texture->GetStreamDataForWriting().path = row.path;
        // Loading ends with PostRead, which queues the streamed upload; the stream path must be
        // set before it.
        texture->PostRead();
        const AsyncUploadFence fence = texture->GetUploadFence();
        ASSERT_NE(nullptr, fence.request) << row.path;
        EXPECT_STREQ(row.owner, fence.request->ownerPath.c_str());
        {
            JobTestWatchdog watchdog("streamed upload with an owner");
            EXPECT_TRUE(texture->FinishStreamedUpload());
        }
        EXPECT_TRUE(AsyncUploadManager::IsUploadDone(fence.request, fence.version));
        if (row.refusal == nullptr)
            EXPECT_EQ(data, m_Device.uploaded[texture->GetTextureID()]) << row.owner << " " << row.path;
        else
        {
            // Uses count because indexing the map would insert an empty entry for the id.
            EXPECT_EQ(0u, m_Device.uploaded.count(texture->GetTextureID())) << row.owner << " " << row.path;
            const std::vector<std::string> errors = capture.ListenedTexts();
            ASSERT_EQ(1u, errors.size()) << row.owner << " " << row.path;
            EXPECT_NE(std::string::npos, errors[0].find(row.refusal)) << errors[0];
            EXPECT_NE(std::string::npos, capture.AllPrinted().find(std::string("from ") + row.path + "\n"));
        }
        DeleteObject(texture);
    }
    SetPersistentStore(savedStore);
}

TEST_F(TextureStreamedUploadTest, StreamedTextureWithoutQueuedUploadReportsMissingData)
{
    LogTestCapture capture;
    m_Texture->GetStreamDataForWriting().path = "sharedassets0.resS";
    // A stream path is set but nothing was queued, so there is no fence to wait for. The call
    // returns at once with true and logs one message tied to this texture's instance id.
    EXPECT_TRUE(m_Texture->FinishStreamedUpload());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("No texture data available. Please mark the texture readable or don't instantiate it.\n", capture.listened[0].text);
    EXPECT_EQ(m_Texture->GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(TextureStreamedUploadTest, ReloadFromDiskOnlyWithoutCpuPixelsKeepingTheSettings)
{
    const uint8_t pixels[4] = {};
    // Either a pixel pointer or a true second argument is enough to prevent the reload; only null
    // together with false lets it go ahead.
    EXPECT_FALSE(m_Texture->ReloadFromDiskIfDataMissing(pixels, false));
    EXPECT_FALSE(m_Texture->ReloadFromDiskIfDataMissing(nullptr, true));
    m_Texture->SetWrapModeU(1);
    m_Device.ClearLog();
    EXPECT_TRUE(m_Texture->ReloadFromDiskIfDataMissing(nullptr, false));
    // The wrap mode changed before the reload must survive it, so reloading may not fall back to
    // default settings.
    EXPECT_EQ(1, m_Texture->GetSettings().m_WrapU);
}

TEST_F(TextureStreamedUploadTest, VolumeAndCubeTexelsReadAfterLoadingReachTheDevice)
{
    // 16 leading bytes to skip, followed by 4 x 4 x 2 pixels of 4 bytes, 128 in total. The offset
    // set below has to match that prefix.
    const std::string file = MakeData("volume.resS", 16 + 128, 3);
    Texture3D* volume = static_cast<Texture3D*>(ProduceObject(&kTypeRecordTexture3D, &kTypeRecordTexture3D, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, TextureFormat::kRGBA32, false));
    volume->GetStreamDataForWriting().path = "volume.resS";
    volume->GetStreamDataForWriting().offset = 16;
    volume->PostRead();
    ASSERT_NE(nullptr, volume->GetUploadFence().request);
    EXPECT_EQ(2, volume->GetUploadFence().request->depth);

    // Six faces of 2 x 2 RGBA32, 16 bytes each, stored one after another in the file.
    const std::string faces = MakeData("cube.resS", 6 * 16, 5);
    Cubemap* cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_TRUE(cube->InitTexture(2, 2, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4));
    cube->GetStreamDataForWriting().path = "cube.resS";
    cube->PostRead();
    {
        JobTestWatchdog watchdog("streamed volume and cube");
        EXPECT_TRUE(volume->FinishStreamedUpload());
        EXPECT_TRUE(cube->FinishStreamedUpload());
    }
    EXPECT_EQ(file.substr(16, 128), m_Device.uploaded[volume->GetTextureID()]);
    EXPECT_EQ(faces, m_Device.uploaded[cube->GetTextureID()]);
    EXPECT_EQ(1u, m_Device.CallsStartingWith("UploadTexture3D(").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("UploadTextureCube(").size());
    // Nothing in this test sets a wrap mode on the cube, so the value 1 comes from creating and
    // loading it.
    EXPECT_EQ(1, cube->GetSettings().m_WrapU);
    DeleteObject(volume);
    DeleteObject(cube);
}

namespace
{
// The backend behind a threaded client: it keeps the bytes and the thread of each 2D upload, and
// whether they came straight from the manager's ring (the step ran beside the backend) rather than
// from a copy in the command stream.
class ThreadRecordingDevice : public ByteRecordingDevice
{
public:
    std::vector<ThreadId> uploadThreads;
    // Has one entry per 2D upload, in the same order as uploadThreads.
    std::vector<bool> fromRing;
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height,
        int32_t format, int32_t mips, uint32_t flags) override
    {
        uploadThreads.push_back(Thread::GetCurrentThreadID());
        // Looked up on every call, since the manager may be absent and it frees its ring when
        // idle.
        const UploadRingBuffer* ring = GetAsyncUploadManager() != nullptr ? GetAsyncUploadManager()->GetRing() : nullptr;
        // A half-open range test on the start address: the first byte of the ring counts, the
        // address just past its end does not.
        fromRing.push_back(ring != nullptr && data >= ring->GetData() && data < ring->GetData() + ring->GetSize());
        ByteRecordingDevice::UploadTexture2D(id, dimension, data, size, width, height, format, mips, flags);
    }
};
// Gives the test access to the backend, which it otherwise could not reach because device creation
// returns only the client in front of it.
ThreadRecordingDevice* s_ThreadedBackend = nullptr;
GfxDevice* MakeThreadRecordingDevice(int32_t)
{
    s_ThreadedBackend = KAVRI_NEW(ThreadRecordingDevice, kMemGfxDevice)();
    // The caps are filled in before the device is handed back, so whoever creates it sees them
    // from the start. The fixture's own m_Device plays no part in this setup.
    GraphicsCaps& caps = s_ThreadedBackend->EditCaps();
    caps.maxTextureSize = 16384;
    caps.npotSupport = 2;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    return s_ThreadedBackend;
}
}

TEST_F(AsyncUploadManagerTest, WithAThreadedDeviceTheStepRunsOnTheRenderThread)
{
    const std::string first = MakeData("first.resS", 8 * 8 * 4, 1);
    const std::string second = MakeData("second.resS", 4 * 4 * 4, 2);
    // The threading mode and the factory are both read while the device is created, so they have
    // to be set first.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    SetBackendGfxDeviceFactoryForTests(MakeThreadRecordingDevice);
    GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererNull);
    ASSERT_NE(nullptr, device);
    // The returned device must be a wrapper and not the backend itself; the cast to the client
    // below relies on this.
    ASSERT_NE(static_cast<GfxDevice*>(s_ThreadedBackend), device);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    SetGfxDevice(client);
    const bool createdManager = GetAsyncUploadManager() == nullptr;
    if (createdManager)
        CreateAsyncUploadManager();
    AsyncUploadManager& manager = *GetAsyncUploadManager();

    // The player loop's step, once per frame, until the first upload lands.
    const AsyncUploadFence fence = Queue(manager, "first.resS", 11, 8, 8);
    {
        JobTestWatchdog watchdog("threaded step");
        while (!AsyncUploadManager::IsUploadDone(fence.request, fence.version))
        {
            // The step is only recorded here and runs on the render thread. FinishRendering waits
            // for that thread, so the loop advances one frame at a time and does not pile up
            // commands.
            RunAsyncResourceUpload();
            client->FinishRendering();
        }
    }
    // The synchronous wait travels as one command; what follows it runs after the upload.
    const AsyncUploadFence waited = Queue(manager, "second.resS", 12, 4, 4);
    {
        JobTestWatchdog watchdog("threaded sync");
        // The waiting happens on the render thread, so this call may return before the upload is
        // done. The fence is checked only after FinishRendering.
        SyncAsyncResourceUpload(*client, 12, waited.request, waited.version, 4);
        client->FinishRendering();
    }
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(waited.request, waited.version));
    EXPECT_EQ(first, s_ThreadedBackend->uploaded[11]);
    EXPECT_EQ(second, s_ThreadedBackend->uploaded[12]);
    // Exactly one upload per texture, and the thread check below shows that neither ran on the
    // thread that queued it.
    ASSERT_EQ(2u, s_ThreadedBackend->uploadThreads.size());
    for (ThreadId thread : s_ThreadedBackend->uploadThreads)
        EXPECT_NE(Thread::GetCurrentThreadID(), thread);
    // Both uploads read directly from the ring, so no copy of the pixels went through the command
    // stream.
    EXPECT_EQ((std::vector<bool>{true, true}), s_ThreadedBackend->fromRing);

    // The manager goes first, while there is still a device and a render thread to serve it. After
    // that the client's registered devices are destroyed, and the client itself is deleted last.
    if (createdManager)
        DestroyAsyncUploadManager();
    SetGfxDevice(nullptr);
    GetClientDeviceRegistry().DestroyAll(client);
    KAVRI_DELETE(client, kMemGfxDevice);
    SetBackendGfxDeviceFactoryForTests(nullptr);
    // The backend owner was switched for the render thread; giving it back to this thread and
    // restoring direct mode lets later tests call devices from here again.
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
