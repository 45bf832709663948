// TempBufferManager: the pool of short-lived render textures. A request describes the wanted
// texture; a released texture goes back to the pool stamped with the frame of its release and
// serves a later request with a matching description; textures unused for longer than the
// collection's age limit are destroyed. One manager exists for the process (main thread only).
#pragma once

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Memory/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <map>

class Object;

// std::map nodes from the pool of the in-use map, so that the per-frame churn allocates no heap.
template<typename T>
using TempBufferPoolAllocator = MemoryPoolAllocator<T>;

// Option bits of GetTempBuffer.
enum TempBufferOptions : uint32_t
{
    kTempBufferCube = 1u << 0,
    kTempBufferCreateOnDemand = 1u << 1,
    kTempBufferOption2 = 1u << 2,
    kTempBufferOption4 = 1u << 4,
    kTempBuffer2DArray = 1u << 5,
    kTempBufferDynamicScale = 1u << 6,
};

// Read/write mode 1 asks for a linear texture; any other mode asks for sRGB.
inline constexpr int32_t kTempBufferReadWriteLinear = 1;

class TempBufferManager
{
public:
    struct FreeEntry
    {
        FreeEntry* prev;
        FreeEntry* next;
        int32_t frameStamp;
        int32_t instanceID;
        RenderTextureDesc desc;
    };
    typedef std::map<int32_t, RenderTextureDesc, std::less<int32_t>, TempBufferPoolAllocator<std::pair<const int32_t, RenderTextureDesc>>> InUseMap;

    TempBufferManager();
    ~TempBufferManager();
    TempBufferManager(const TempBufferManager&) = delete;
    TempBufferManager& operator=(const TempBufferManager&) = delete;

    // Null for an invalid request (see the .cpp) or when no texture could be made.
    Object* GetTempBufferFromDesc(RenderTextureDesc desc);
    Object* GetTempBuffer(int32_t width, int32_t height, int32_t depthBufferBits, int32_t colorFormat, uint32_t options,
        int32_t volumeDepth, int32_t readWriteMode, int32_t ignored, int32_t antiAliasing, int32_t memoryless);
    Object* GetTempBufferSingleSlice(int32_t width, int32_t height, int32_t depthBufferBits, int32_t colorFormat, uint32_t options,
        int32_t readWriteMode, int32_t ignored, int32_t antiAliasing, int32_t memoryless);
    // Null is ignored; a texture the pool did not hand out is reported and left alone.
    void ReleaseTempBuffer(Object* texture);
    // Advances the frame counter, then destroys every free texture older than maxAge frames.
    void GarbageCollect(int32_t maxAge);
    void ResetAges();
    // Destroys every texture of both collections and empties them.
    void DestroyAll();

    int32_t GetFrameCounter() const { return m_FrameCounter; }
    void SetFrameCounterForTests(int32_t frame) { m_FrameCounter = frame; }
    int32_t GetCreatedCount() const { return m_CreatedCount; }
    int32_t GetFreeCount() const;
    size_t GetInUseCount() const { return m_InUse.size(); }
    const FreeEntry* GetFreeListHead() const { return m_FreeHead; }

    // The description GetTempBuffer builds from its arguments.
    static RenderTextureDesc MakeTempBufferDesc(int32_t width, int32_t height, int32_t depthBufferBits, int32_t colorFormat,
        uint32_t options, int32_t volumeDepth, int32_t readWriteMode, int32_t antiAliasing, int32_t memoryless);
    static bool DescriptionsMatch(const RenderTextureDesc& a, const RenderTextureDesc& b);

private:
    void UnlinkFree(FreeEntry* entry);
    void AppendFree(int32_t instanceID, const RenderTextureDesc& desc);
    Object* CreateTexture(const RenderTextureDesc& desc);

    FreeEntry* m_FreeHead;
    FreeEntry* m_FreeTail;
    InUseMap m_InUse;
    int32_t m_CreatedCount;
    int32_t m_FrameCounter;
};

// Null before InitializeEngine creates it and after DestroyTempBufferManager.
TempBufferManager* GetTempBufferManagerPtr();
// The manager; created on first use when engine initialisation has not yet made it.
TempBufferManager& GetTempBufferManager();
void CreateTempBufferManager();
// Frees the lists and the manager (the textures themselves are not destroyed) and clears the singleton.
void DestroyTempBufferManager();

inline constexpr int32_t kTempBufferMaxAgeFrames = 15;
inline constexpr const char* kTempBufferNotPooledMessage = "Attempting to release RenderTexture that were not gotten as a temp buffer";
