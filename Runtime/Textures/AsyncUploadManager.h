// AsyncUploadManager: textures whose pixels lie in a resource file hand an upload request here;
// the file bytes are read by the asynchronous read thread into a ring, optionally unpacked or
// converted on job workers, and uploaded on the device thread inside a per-frame time slice.
// Callers keep a fence {request, version} that completes when the request's version moves on.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Images/UploadImageDesc.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Textures/AsyncUploadFence.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class Object;
class Texture;
class UploadRingBuffer;

inline constexpr const char* kAsyncUploadReadFailedLine = "async texture load: failed to load %s from %s\n";
inline constexpr const char* kAsyncUploadFailedError = "AsyncResourceUpload failed.";
inline constexpr const char* kDeCruncherJobFailedError = "DoDeCruncherJob failed.";
inline constexpr const char* kAsyncUploadCloseFileError =
    "AsyncUploadManager: Failed to close file %s. Ensure all async operations are complete before unloading bundles.";
inline constexpr const char* kAsyncUploadCloseAllFilesError =
    "AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles.";

// Bits of AsyncUploadRequest::flags.
enum : uint8_t
{
    kUploadColorSpaceMask = 0x3,
    kUploadProcessImages = 0x4,
    kUploadSecondTexture = 0x8,
    kUploadHasMipMaps = 0x10,
};

// What CPU work a request has had scheduled.
enum : uint8_t
{
    kUploadJobNone = 0,
    kUploadJobProcessImages = 1,
    kUploadJobDecrunch = 2,
};

struct AsyncUploadRequest
{
    // The pool's link while the request is pooled.
    LockFreeNode link;
    TextureID textureID;
    TextureID secondTextureID;
    // One stored image with all its mips; the unpacked size after Crunch decompression.
    uint32_t dataSize;
    uint32_t faceSize;
    uint32_t elementSize;
    int32_t imageCount;
    int32_t cubeCount;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t deviceWidth;
    int32_t deviceHeight;
    int32_t uploadFlags;
    float mipBias;
    int32_t format;
    // Bits 0-7 mip count, 8-13 aniso, 14-17 dimension, 18-21 usage mode, 22-24 filter, 25-26,
    // 27-28 and 29-30 the wrap modes U, V and W.
    uint32_t packed;
    uint8_t flags;
    uint8_t* data;
    // Crunch output under kMemTempJobAlloc, freed after the upload.
    uint8_t* decompressedData;
    UploadImageDesc paddedImage;
    UploadImageDesc convertedImage;
    Texture* texture;
    uint32_t fileOffset;
    // Read by fence holders on any thread while the device thread finishes the request.
    std::atomic<uint32_t> version;
    uint32_t ringBytes;
    uint32_t producerValue;
    JobFence jobFence;
    EngineString path;
    // The serialized file the texture came from (empty when unknown): the path must stay in its archive.
    EngineString ownerPath;
    EngineString name;
    uint8_t jobState;

    int32_t GetMipCount() const { return int32_t(packed & 0xFF); }
    int32_t GetAnisoLevel() const { return int32_t((packed >> 8) & 0x3F); }
    int32_t GetDimension() const { return int32_t((packed >> 14) & 0xF); }
    int32_t GetUsageMode() const { return int32_t((packed >> 18) & 0xF); }
    int32_t GetFilterMode() const { return int32_t((packed >> 22) & 0x7); }
    int32_t GetWrapU() const { return int32_t((packed >> 25) & 0x3); }
    int32_t GetWrapV() const { return int32_t((packed >> 27) & 0x3); }
    int32_t GetWrapW() const { return int32_t((packed >> 29) & 0x3); }
    int32_t GetColorSpace() const { return flags & kUploadColorSpaceMask; }
};

uint32_t PackUploadSettings(int32_t mipCount, int32_t aniso, int32_t dimension, int32_t usageMode, int32_t filterMode,
    int32_t wrapU, int32_t wrapV, int32_t wrapW);


class AsyncUploadManager
{
public:
    static constexpr int kSlotCount = 32;
    static constexpr int kPoolSize = 32;

    AsyncUploadManager();
    // Waits for reads (and their jobs) still in flight before the ring goes.
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Producers (any thread).
    AsyncUploadRequest* AllocateRequest();
    AsyncUploadFence QueueUpload(AsyncUploadRequest* request);
    void ReleaseRequest(AsyncUploadRequest* request);

    static bool IsUploadDone(const AsyncUploadRequest* request, uint32_t version);
    static AsyncUploadFence GetUploadFence(Object* object);

    // Device thread.
    void AsyncResourceUpload(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, TextureID awaitedTextureID);
    void WaitForOldestRead();
    // Steps with a 2 ms slice and the texture as awaited id until the request's version moved
    // past version (uploaded or failed).
    void SyncUpload(GfxDevice& device, TextureID textureID, AsyncUploadRequest* request, uint32_t version, int32_t bufferSizeMB);

    // Main thread: refused while a read in flight needs the file.
    void CloseFile(const EngineString& path);
    void CloseAllFiles();

    // For tests.
    int32_t GetIssuedCount() const { return m_IssuedCount; }
    int32_t GetCompletedCount() const { return m_CompletedCount; }
    int32_t GetQueuedCount() const { return m_QueuedCount.load(std::memory_order_acquire); }
    int32_t GetCapacity() const { return m_Capacity; }
    const UploadRingBuffer* GetRing() const { return m_Ring; }
    bool HasStalledRequest() const { return m_StalledNode != nullptr; }
    int32_t GetSlotStatus(int slot) const { return m_Slots[slot].status.load(std::memory_order_acquire); }

private:
    void ProcessCompletedReads();
    bool UploadRequest(GfxDevice& device, AsyncUploadRequest& request);
    void FinishRequest(AsyncUploadRequest& request);
    bool IssueRead(LockFreeQueueNode* node, AsyncReadRequest* slot);
    void ResizeRingBuffer(uint16_t bufferSizeMB);
    void FreeSlot(AsyncReadRequest& slot);
    LockFreeQueueNode* PopNode(LockFreeStack* pool);

    int32_t m_IssuedCount = 0;
    int32_t m_CompletedCount = 0;
    std::atomic<int32_t> m_QueuedCount{0};
    int32_t m_Capacity = 0;
    int32_t m_WantedCapacity = 0;
    int32_t m_CompleteCursor = 0;
    int32_t m_IssueCursor = 0;
    LockFreeQueue* m_PendingQueue = nullptr;
    LockFreeQueue* m_ReadyQueue = nullptr;
    LockFreeQueueNode* m_StalledNode = nullptr;
    Mutex m_Mutex;
    AsyncReadRequest m_Slots[kSlotCount];
    UploadRingBuffer* m_Ring = nullptr;
    LockFreeStack* m_PendingNodePool = nullptr;
    LockFreeStack* m_ReadyNodePool = nullptr;
    LockFreeStack* m_RequestPool = nullptr;
};

// The process-wide manager, made by its runtime registration; null outside it.
AsyncUploadManager* GetAsyncUploadManager();
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();

// Player-loop slot 2: one step, through the current device (so on its render thread when it is
// threaded), with the quality level's slice and buffer.
void RunAsyncResourceUpload();
// SyncUpload on the process-wide manager, through the device like the step.
void SyncAsyncResourceUpload(GfxDevice& device, TextureID textureID, AsyncUploadRequest* request, uint32_t version,
    int32_t bufferSizeMB);

// Unpacks a crunched request's data into decompressedData (job body, also run inline).
void DoDeCruncherJob(AsyncUploadRequest* request);
// Fills the converted and padded images of a request from its file data (job body, also inline).
void ProcessUploadImages(AsyncUploadRequest* request);
// The device upload of one cubemap's file data.
bool UploadCubemapData(TextureID textureID, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int32_t width,
    int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags, int32_t colorSpace, GfxDevice& device);
