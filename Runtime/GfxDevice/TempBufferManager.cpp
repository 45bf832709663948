// The temporary render-texture pool: matching, reuse, creation, release and ageing by frames.
#include "Runtime/GfxDevice/TempBufferManager.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <climits>
#include <cstdio>
#include <new>

namespace
{
// The two node pools ("mempoolalloc", bubbles of 32 KiB) live from runtime initialisation (after
// the pool registry) to its clean-up.
constexpr int kMapNodeBlockSize = 96;
// The block must hold a whole FreeEntry, because AppendFree asks the pool for sizeof(FreeEntry)
// bytes. An entry of 72 bytes, for example, selects 96; one that grows beyond 96 needs a larger
// size here.
constexpr int kListNodeBlockSize = sizeof(TempBufferManager::FreeEntry) <= 64 ? 64 : 96;
constexpr int kNodeBubbleSize = 32768;

// Raw storage with placement new keeps static construction and destruction out of it: the pools
// begin and end exactly when the functions below say so.
alignas(MemoryPool) unsigned char s_MapPoolStorage[sizeof(MemoryPool)];
alignas(MemoryPool) unsigned char s_ListPoolStorage[sizeof(MemoryPool)];
MemoryPool* s_MapPool = nullptr;
MemoryPool* s_ListPool = nullptr;

// Builds the pool on first use, so a manager made before the initialisation hook has run still
// finds one.
MemoryPool& MapPool()
{
    if (s_MapPool == nullptr)
        s_MapPool = new (s_MapPoolStorage) MemoryPool(kMemPoolAlloc, false, "mempoolalloc", kMapNodeBlockSize, kNodeBubbleSize);
    return *s_MapPool;
}

MemoryPool& ListPool()
{
    if (s_ListPool == nullptr)
        s_ListPool = new (s_ListPoolStorage) MemoryPool(kMemPoolAlloc, false, "mempoolalloc", kListNodeBlockSize, kNodeBubbleSize);
    return *s_ListPool;
}

void CreateMapPool(void*) { MapPool(); }
void CreateListPool(void*) { ListPool(); }

// The storage is static, so the destructor is called by hand and nothing is freed. The null
// pointer makes a repeated call harmless and lets MapPool build the pool again.
void DestroyMapPool(void*)
{
    if (s_MapPool == nullptr)
        return;
    s_MapPool->~MemoryPool();
    s_MapPool = nullptr;
}

void DestroyListPool(void*)
{
    if (s_ListPool == nullptr)
        return;
    s_ListPool->~MemoryPool();
    s_ListPool = nullptr;
}

// The manager's map nodes and free entries live in these pools, so the manager has to be destroyed
// before the clean-up runs.
RegisterRuntimeInitializeAndCleanup s_MapPoolRegistration(CreateMapPool, DestroyMapPool, 1);
RegisterRuntimeInitializeAndCleanup s_ListPoolRegistration(CreateListPool, DestroyListPool, 1);

TempBufferManager* s_Manager = nullptr;

// The instance-id map first, then the loader.
Object* FindTexture(int32_t instanceID)
{
    if (Object* object = FindObjectByInstanceID(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}

bool IsPowerOfTwo(int32_t value)
{
    // Subtracting 1 flips the lowest set bit and the bits below it, so the result is zero only for
    // a single set bit: 64 & 63 is 0, but 96 & 95 is 64. The first test excludes zero and negative
    // values.
    return value > 0 && (value & (value - 1)) == 0;
}

// The camera's size divided by -requested when the request is negative, else the camera's size.
int32_t SizeFromCamera(int32_t requested, int32_t cameraSize)
{
    int32_t size = cameraSize;
    if (requested < 0)
    {
        // Negating INT_MIN would overflow: the divisor is clamped first.
        const int32_t divisor = requested < -INT_MAX ? INT_MAX : -requested;
        // A request of -4 with a camera 1280 wide gives 320.
        size = cameraSize / divisor;
    }
    // A large divisor can bring the quotient to 0, as 640 / 1000 does; a texture needs at least
    // one pixel.
    return size < 1 ? 1 : size;
}
}

TempBufferManager::TempBufferManager()
    : m_FreeHead(nullptr), m_FreeTail(nullptr), m_InUse(std::less<int32_t>(), InUseMap::allocator_type(&MapPool())),
      m_CreatedCount(0), m_FrameCounter(0)
{
}

// Frees the bookkeeping nodes only. The textures themselves stay alive unless DestroyAll was
// called before.
TempBufferManager::~TempBufferManager()
{
    while (m_FreeHead != nullptr)
        UnlinkFree(m_FreeHead);
    m_InUse.clear();
}

RenderTextureDesc TempBufferManager::MakeTempBufferDesc(int32_t width, int32_t height, int32_t depthBufferBits, int32_t colorFormat,
    uint32_t options, int32_t volumeDepth, int32_t readWriteMode, int32_t antiAliasing, int32_t memoryless)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.mipCount = 0;
    desc.colorFormat = colorFormat;
    desc.depthBufferBits = depthBufferBits;
    // The cube bit wins when both dimension bits are set.
    if ((options & kTempBufferCube) != 0)
        desc.dimension = kTexDimCube;
    else if ((options & kTempBuffer2DArray) != 0)
        desc.dimension = kTexDim2DArray;
    else
        desc.dimension = kTexDim2D;
    desc.mode = 2;
    desc.perEye = 0;
    uint32_t flags = kRTFlagPoolDefaults;
    if ((options & kTempBufferOption4) != 0)
        flags |= kRTFlagOption4;
    if ((options & kTempBufferCreateOnDemand) != 0)
        flags |= kRTFlagCreateOnDemand;
    if ((options & kTempBufferOption2) != 0)
        flags |= kRTFlagOption2;
    if ((options & kTempBufferDynamicScale) != 0)
        flags |= kRTFlagDynamicallyScalable;
    // Every mode but linear asks for sRGB here; GetTempBufferFromDesc takes the flag away again
    // where it does not apply.
    if (readWriteMode != kTempBufferReadWriteLinear)
        flags |= kRTFlagSRGB;
    desc.flags = flags;
    desc.memoryless = memoryless;
    return desc;
}

// The exclusive or leaves only the differing flag bits, and those outside the mask are ignored.
// Colour formats are compared as requested, so a default format does not match the concrete format
// it stands for.
bool TempBufferManager::DescriptionsMatch(const RenderTextureDesc& a, const RenderTextureDesc& b)
{
    // The mode word is the texture's own business and is not compared.
    return a.width == b.width && a.height == b.height && a.antiAliasing == b.antiAliasing && a.volumeDepth == b.volumeDepth &&
        a.mipCount == b.mipCount && a.colorFormat == b.colorFormat && a.depthBufferBits == b.depthBufferBits &&
        a.dimension == b.dimension && a.perEye == b.perEye && a.memoryless == b.memoryless &&
        ((a.flags ^ b.flags) & kRTMatchFlagsMask) == 0;
}

// The unnamed parameter after readWriteMode is accepted but has no effect.
Object* TempBufferManager::GetTempBuffer(int32_t width, int32_t height, int32_t depthBufferBits, int32_t colorFormat, uint32_t options,
    int32_t volumeDepth, int32_t readWriteMode, int32_t, int32_t antiAliasing, int32_t memoryless)
{
    return GetTempBufferFromDesc(
        MakeTempBufferDesc(width, height, depthBufferBits, colorFormat, options, volumeDepth, readWriteMode, antiAliasing, memoryless));
}

Object* TempBufferManager::GetTempBufferSingleSlice(int32_t width, int32_t height, int32_t depthBufferBits, int32_t colorFormat,
    uint32_t options, int32_t readWriteMode, int32_t ignored, int32_t antiAliasing, int32_t memoryless)
{
    return GetTempBuffer(width, height, depthBufferBits, colorFormat, options, 1, readWriteMode, ignored, antiAliasing, memoryless);
}

// The description is taken by value because flags and size are settled first; matching and
// creation then both use the final values. Null means the request could not be served.
Object* TempBufferManager::GetTempBufferFromDesc(RenderTextureDesc desc)
{
    GfxDevice* device = GetGfxDevice();
    // Used only to recognise the HDR default below; the description keeps the format as requested.
    int32_t resolvedFormat = desc.colorFormat;
    if (device != nullptr && resolvedFormat == kRTFormatDefault)
        resolvedFormat = device->GetDefaultColorFormat();
    else if (device != nullptr && resolvedFormat == kRTFormatDefaultHDR)
        resolvedFormat = device->GetDefaultHDRColorFormat();
    const bool hdrDefault = device != nullptr && resolvedFormat == device->GetDefaultHDRColorFormat();
    // The sRGB flag survives only in linear colour space and with a format other than the HDR
    // default. It must be dropped before the search, since flags take part in matching.
    if (GetActiveColorSpace() != kLinearColorSpace || hdrDefault)
        desc.flags &= ~uint32_t(kRTFlagSRGB);

    if (desc.width < 1 || desc.height < 1)
    {
        // A cube cannot take its size from the camera's rectangle, so it needs explicit sides.
        if (desc.dimension == kTexDimCube)
            return nullptr;
        Camera* camera = GetCameraRegistry().GetCurrentCamera();
        if (camera == nullptr)
            return nullptr;
        const RectInt rect = camera->GetPixelRectInt(false);
        desc.width = SizeFromCamera(desc.width, rect.width);
        desc.height = SizeFromCamera(desc.height, rect.height);
    }
    if (desc.height < 1)
        desc.height = 1;
    if (desc.dimension == kTexDimCube && (!IsPowerOfTwo(desc.width) || desc.width != desc.height))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;

    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    Object* texture = nullptr;
    // Releases are appended at the tail, so the first match is the one that has been free longest.
    for (FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
    {
        if (!DescriptionsMatch(entry->desc, desc))
            continue;
        // The list holds instance ids, not pointers, because a texture may be destroyed while it
        // waits. Such an entry is skipped here and stays until GarbageCollect or DestroyAll
        // removes it.
        Object* candidate = FindTexture(entry->instanceID);
        if (candidate == nullptr)
            continue;
        texture = candidate;
        // The description must be copied before UnlinkFree, which gives the entry's memory back to
        // the pool.
        m_InUse[entry->instanceID] = entry->desc;
        UnlinkFree(entry);
        // The previous user may have changed these settings, so a reused texture is put back to a
        // known state before it is handed out.
        textures.ResetSamplingSettings(*texture);
        const bool createOnDemand = (desc.flags & kRTFlagCreateOnDemand) != 0;
        textures.SetCreateOnDemandFlag(*texture, createOnDemand);
        if (createOnDemand)
            textures.DiscardContents(*texture);
        textures.SetTexelHeightSign(*texture, true);
        break;
    }
    if (texture == nullptr)
    {
        texture = CreateTexture(desc);
        if (texture == nullptr)
            return nullptr;
    }
    // Runs for newly created textures as well as for reused ones.
    textures.NotifyReusedFromPool(*texture);
    return texture;
}

Object* TempBufferManager::CreateTexture(const RenderTextureDesc& desc)
{
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    // Counts attempts, so a failed creation leaves a gap in the numbers used for the names.
    ++m_CreatedCount;
    Object* texture = textures.NewRenderTexture();
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(0x3D);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreatedCount, desc.width, desc.height);
    texture->SetName(name);
    textures.SetRenderTextureDesc(*texture, desc);
    // Dynamic scaling needs both the request and a device that supports it; otherwise the request
    // is silently ignored.
    if ((desc.flags & kRTFlagDynamicallyScalable) != 0 && GetGraphicsCaps().supportsDynamicResolution)
        textures.SetUseDynamicScale(*texture, true);
    texture->OnLoaded();
    // A texture created on demand is left without its device surface at this point.
    if ((desc.flags & kRTFlagCreateOnDemand) == 0)
        textures.Create(*texture);
    // Entered last, so a failed creation leaves no entry. ReleaseTempBuffer accepts only textures
    // found in this map.
    m_InUse[texture->GetInstanceID()] = desc;
    return texture;
}

void TempBufferManager::ReleaseTempBuffer(Object* texture)
{
    if (texture == nullptr)
        return;
    const int32_t instanceID = texture->GetInstanceID();
    InUseMap::iterator found = m_InUse.find(instanceID);
    // Reached by a texture that did not come from the pool and by one released twice, since the
    // first release removes it from the map.
    if (found == m_InUse.end())
    {
        ErrorStringObject(kTempBufferNotPooledMessage, instanceID);
        return;
    }
    // The description is passed by reference into the map node, so the erase has to come after it.
    AppendFree(instanceID, found->second);
    m_InUse.erase(found);
    GetTempBufferTextureProvider().NotifyReleasedToPool(*texture);
}

// Each call advances the age counter by one. With maxAge 2, an entry released at count 10 survives
// 11 and 12 and is deleted at 13.
void TempBufferManager::GarbageCollect(int32_t maxAge)
{
    // The counter wraps at the top of its range instead of overflowing.
    m_FrameCounter = int32_t(uint32_t(m_FrameCounter) + 1u);
    FreeEntry* entry = m_FreeHead;
    while (entry != nullptr)
    {
        // Read now, because UnlinkFree may free the entry.
        FreeEntry* next = entry->next;
        const int32_t age = int32_t(uint32_t(m_FrameCounter) - uint32_t(entry->frameStamp));
        // A negative age means the counter wrapped.
        if (age > maxAge || age < 0)
        {
            if (Object* texture = FindTexture(entry->instanceID))
                DeleteObject(texture);
            // The entry goes even when its texture no longer exists, which clears out stale ids.
            UnlinkFree(entry);
        }
        entry = next;
    }
}

// Makes every free texture count as just released, so the next collections start from age 0.
void TempBufferManager::ResetAges()
{
    for (FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
        entry->frameStamp = m_FrameCounter;
}

// Deletes textures still in use as well, so pointers handed out earlier must not be used
// afterwards.
void TempBufferManager::DestroyAll()
{
    for (InUseMap::iterator it = m_InUse.begin(); it != m_InUse.end(); ++it)
    {
        if (Object* texture = FindTexture(it->first))
            DeleteObject(texture);
    }
    m_InUse.clear();
    // UnlinkFree moves the head on to the next entry, which is what ends the loop.
    while (m_FreeHead != nullptr)
    {
        if (Object* texture = FindTexture(m_FreeHead->instanceID))
            DeleteObject(texture);
        UnlinkFree(m_FreeHead);
    }
}

// Walks the whole list, and also counts entries whose texture has been destroyed elsewhere.
int32_t TempBufferManager::GetFreeCount() const
{
    int32_t count = 0;
    for (const FreeEntry* entry = m_FreeHead; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

void TempBufferManager::AppendFree(int32_t instanceID, const RenderTextureDesc& desc)
{
    void* memory = ListPool().Allocate(sizeof(FreeEntry));
    if (memory == nullptr)
        return;
    // Stamped with the current count, so its age starts at 0. Adding at the tail keeps the list
    // ordered from oldest to newest release.
    FreeEntry* entry = new (memory) FreeEntry{m_FreeTail, nullptr, m_FrameCounter, instanceID, desc};
    if (m_FreeTail != nullptr)
        m_FreeTail->next = entry;
    else
        m_FreeHead = entry;
    m_FreeTail = entry;
}

// An entry without a neighbour on one side is the head or the tail, so that end of the list moves
// instead. The entry's memory is freed, and callers must not touch it afterwards.
void TempBufferManager::UnlinkFree(FreeEntry* entry)
{
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        m_FreeHead = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    else
        m_FreeTail = entry->prev;
    ListPool().Deallocate(entry);
}

// Unlike GetTempBufferManager, this does not create the manager and returns null while there is
// none.
TempBufferManager* GetTempBufferManagerPtr()
{
    return s_Manager;
}

TempBufferManager& GetTempBufferManager()
{
    if (s_Manager == nullptr)
        CreateTempBufferManager();
    return *s_Manager;
}

void CreateTempBufferManager()
{
    if (s_Manager == nullptr)
        s_Manager = KAVRI_NEW(TempBufferManager, kMemGfxDevice)();
}

// Call DestroyAll first if the textures should go too. A later GetTempBufferManager starts a new,
// empty manager with its counters at 0.
void DestroyTempBufferManager()
{
    if (s_Manager == nullptr)
        return;
    KAVRI_DELETE(s_Manager, kMemGfxDevice);
    s_Manager = nullptr;
}
