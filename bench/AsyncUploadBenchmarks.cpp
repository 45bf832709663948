// Streaming 64 MB of texture data (64 RGBA32 textures of 512 x 512) through the asynchronous upload
// manager against reading each texture with read(2) and uploading it on the same thread. The
// device copies every upload into its own memory, as a driver would. With a threaded device the
// manager's step runs either on the render thread (the device operation) or on the main thread
// through the client, whose uploads then copy every byte into the command stream.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Testing/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int32_t kTextureSize = 512;
// 512 x 512 x 4 bytes is 1,048,576, so a texture is exactly 1 MB and the 64 of them make the 64 MB
// stream.
constexpr size_t kTextureBytes = size_t(kTextureSize) * kTextureSize * 4;
constexpr int kTextureCount = 64;

// Gives uploads the cost of one memcpy, where the base device stands in for a real one. The target
// buffer is allocated once and reused, so allocation stays out of the measurement, and the copy is
// cut to the buffer's size.
class CopyingGfxDevice : public NullGfxDevice
{
public:
    CopyingGfxDevice() : NullGfxDevice(kMemGfxDevice), m_Memory(kTextureBytes) {}
    void UploadTexture2D(TextureID, int32_t, const uint8_t* data, int32_t size, int32_t, int32_t, int32_t, int32_t, uint32_t) override
    {
        std::memcpy(m_Memory.data(), data, std::min(size_t(size), m_Memory.size()));
        // Forces the copied bytes to count as used; otherwise the compiler could drop a copy that
        // nobody reads.
        benchmark::ClobberMemory();
    }

private:
    std::vector<uint8_t> m_Memory;
};

// Owns the temporary stream file and the engine services needed to read it. m_Ready is set at the
// very end of the constructor, so a run without a temporary folder is skipped by the benchmarks.
class StreamFile
{
public:
    StreamFile()
    {
        if (!HasFileSystem())
        {
            CreateFileSystem();
            m_CreatedFileSystem = true;
        }
        if (!m_Temporary.Create("kavri-upload-bench-"))
            return;
        m_Folder = m_Temporary.Path();
        m_Path = m_Folder + "/stream.resS";
        std::vector<char> block(kTextureBytes);
        // 31 is odd, so the pattern goes through all 256 byte values before it repeats. The same
        // block is written for each texture.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        int fd = open(m_Path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        for (int i = 0; fd >= 0 && i < kTextureCount; ++i)
        {
            if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
                break;
        }
        if (fd >= 0)
            close(fd);
        // Upload requests name the file by the relative path "stream.resS", so the data folder has
        // to point at the temporary folder for as long as requests are made.
        SetPlayerDataFolder(EngineString(m_Folder.c_str()));
        if (GetAsyncReadManager() == nullptr)
            InitializeAsyncReadManager();
        m_Ready = true;
    }
    ~StreamFile()
    {
        SetPlayerDataFolder(EngineString());
        // The folder is removed before the file system goes, and the file system is destroyed only
        // if this object created it.
        m_Temporary.Remove();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    bool m_Ready = false;
    bool m_CreatedFileSystem = false;
    TemporaryFolder m_Temporary;
    std::string m_Folder;
    std::string m_Path;
};

// Made on first use and kept until the process exits, so the benchmarks share one file and write
// it outside their timed loops. As it was written shortly before, reads may well come from the
// system's page cache instead of the disk.
StreamFile& Stream()
{
    static StreamFile file;
    return file;
}
}

static void BM_StreamTextures_ReadThenUpload(benchmark::State& state)
{
    StreamFile& file = Stream();
    if (!file.m_Ready)
        return state.SkipWithError("no stream file");
    CopyingGfxDevice device;
    std::vector<uint8_t> buffer(kTextureBytes);
    for (auto _ : state)
    {
        int fd = open(file.m_Path.c_str(), O_RDONLY);
        for (int i = 0; i < kTextureCount; ++i)
        {
            // pread takes the offset itself, so no seek is needed: texture 63 starts at byte
            // 66,060,288.
            if (pread(fd, buffer.data(), kTextureBytes, off_t(i) * off_t(kTextureBytes)) != ssize_t(kTextureBytes))
                break;
            // The device has copied the data when this returns, which is what allows one buffer to
            // serve all textures.
            device.UploadTexture2D(TextureID(i + 1), 2, buffer.data(), int32_t(kTextureBytes), kTextureSize, kTextureSize, 4, 1, 0);
        }
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes) * kTextureCount);
}
BENCHMARK(BM_StreamTextures_ReadThenUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_StreamTextures_AsyncUploadManager(benchmark::State& state)
{
    StreamFile& file = Stream();
    if (!file.m_Ready)
        return state.SkipWithError("no stream file");
    CopyingGfxDevice device;
    AsyncUploadManager manager;
    // The buffer is smaller than the stream in both runs: 4 MB has room for at most four of the 64
    // textures at a time, 16 MB for sixteen.
    const int32_t bufferMB = int32_t(state.range(0));
    for (auto _ : state)
    {
        AsyncUploadFence last;
        for (int i = 0; i < kTextureCount; ++i)
        {
            AsyncUploadRequest* request = manager.AllocateRequest();
            request->textureID = TextureID(i + 1);
            request->width = request->height = kTextureSize;
            request->format = 4;
            request->dataSize = uint32_t(kTextureBytes);
            request->imageCount = 1;
            // The offset field takes 32 bits, which is ample here but would overflow for a stream
            // beyond 4 GB.
            request->fileOffset = uint32_t(i * kTextureBytes);
            request->packed = PackUploadSettings(1, 1, 2, 0, 1, 0, 0, 0);
            request->path = "stream.resS";
            last = manager.QueueUpload(request);
        }
        // Only the fence of the last request is waited for, so the batch counts as done when its
        // final texture is.
        manager.SyncUpload(device, TextureID(kTextureCount), last.request, last.version, bufferMB);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes) * kTextureCount);
}
BENCHMARK(BM_StreamTextures_AsyncUploadManager)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace
{
GfxDevice* MakeCopyingDevice(int32_t)
{
    return KAVRI_NEW(CopyingGfxDevice, kMemGfxDevice)();
}
}

static void BM_StreamTextures_ThreadedDevice(benchmark::State& state)
{
    StreamFile& file = Stream();
    if (!file.m_Ready)
        return state.SkipWithError("no stream file");
    const bool onRenderThread = state.range(0) != 0;
    // The mode and the factory have to be set before the device is created, since creation depends
    // on both. The factory puts the copying device behind the client in place of the plain null
    // one.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    SetBackendGfxDeviceFactoryForTests(MakeCopyingDevice);
    GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererNull);
    if (device == nullptr)
    {
        // Both settings are global, so they are put back before leaving or later benchmarks would
        // run with them.
        SetBackendGfxDeviceFactoryForTests(nullptr);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        return state.SkipWithError("no threaded device");
    }
    SetGfxDevice(device);
    const bool createdManager = GetAsyncUploadManager() == nullptr;
    if (createdManager)
        CreateAsyncUploadManager();
    // The global manager is used because SyncAsyncResourceUpload below isn't handed one, so the
    // requests must sit where the device operation can find them.
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    for (auto _ : state)
    {
        AsyncUploadFence last;
        for (int i = 0; i < kTextureCount; ++i)
        {
            AsyncUploadRequest* request = manager.AllocateRequest();
            request->textureID = TextureID(i + 1);
            request->width = request->height = kTextureSize;
            request->format = 4;
            request->dataSize = uint32_t(kTextureBytes);
            request->imageCount = 1;
            request->fileOffset = uint32_t(i * kTextureBytes);
            request->packed = PackUploadSettings(1, 1, 2, 0, 1, 0, 0, 0);
            request->path = "stream.resS";
            last = manager.QueueUpload(request);
        }
        // Either way the same fence is waited for with a 16 MB buffer; the branch decides which
        // thread carries out the manager's step.
        if (onRenderThread)
            SyncAsyncResourceUpload(*device, TextureID(kTextureCount), last.request, last.version, 16);
        else
            manager.SyncUpload(*device, TextureID(kTextureCount), last.request, last.version, 16);
        // Waits inside the timed loop for the render thread to catch up. Without it, uploads still
        // in the command stream would be charged to the next iteration or to none.
        device->FinishRendering();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextureBytes) * kTextureCount);
    // The manager goes while the device still exists, and only if this benchmark created it.
    if (createdManager)
        DestroyAsyncUploadManager();
    DestroyGfxDevice();
    // Clears what the threaded run left in global state: no backend device, no test factory, this
    // thread as owner and direct mode.
    SetBackendGfxDevice(nullptr);
    SetBackendGfxDeviceFactoryForTests(nullptr);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
// Argument 0 runs the step on the main thread and 1 on the render thread. Wall time is used
// because the main thread's CPU time would miss the render thread's work.
BENCHMARK(BM_StreamTextures_ThreadedDevice)->Arg(0)->Arg(1)->ArgName("renderThreadStep")->Unit(benchmark::kMillisecond)->UseRealTime();
