// The texture manager: sampler cache and code table, registered buffers, texture records by id and
// the creation context the image creators and uploads run with.
#include "Runtime/GfxDevice/vulkan/VKTextureManager.h"

#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <cstring>

// Keeps the Vulkan samplers, buffer pointers, texture records and fallback images that the rest of
// the device looks up by key, code, id or dimension. Sampler requests end in one keyed cache, and
// a small atomic table in front of it answers repeated code lookups without packing a key. Texture
// records live in an id map that is passed in or global, while buffers sit in a vector sorted by
// id. Image creation and uploads are forwarded to free functions together with a context built
// from the manager's own members. The constructor must make the fallback sampler before other
// samplers, because failed creations answer with it.
static const char kSourceFile[] = "Runtime/GfxDevice/vulkan/VKTextureManager.cpp";

VKSampler::VKSampler(const SamplerKey& samplerKey, VkDevice samplerDevice) : key(samplerKey), sampler(0), device(samplerDevice)
{
}

VKSampler::~VKSampler()
{
    // The handle stays 0 when vkCreateSampler failed or was never reached, and then there is
    // nothing to destroy.
    if (sampler != 0)
        vk.vkDestroySampler(device, U64ToHandle<VkSampler>(sampler), nullptr);
}

// Unpacks two bits each for filter, wrapU, wrapV and wrapW, then bit 8 for the compare mode. Code
// 0x155 gives filter 1, all three wraps 1 and compare mode 0; without bit 8 the compare mode is 2.
// Filter value 3 folds to 0, so codes 3 and 0 yield equal settings.
SamplerSettings SamplerSettingsFromCode(uint32_t code)
{
    SamplerSettings settings = {};
    settings.filterMode = int32_t(code & 3) == 3 ? 0 : int32_t(code & 3);
    settings.wrapU = int32_t((code >> 2) & 3);
    settings.wrapV = int32_t((code >> 4) & 3);
    settings.wrapW = int32_t((code >> 6) & 3);
    settings.anisoLevel = 1;
    settings.mipBias = 0.0f;
    settings.shadowCompareMode = (code & 0x100) != 0 ? 0 : 2;
    return settings;
}

// Wrap modes and mip bias stay 0 from the initializer, which makes these the same settings as code
// 1, so both requests pack the same key.
SamplerSettings DefaultSamplerSettings()
{
    SamplerSettings settings = {};
    settings.filterMode = 1;
    settings.anisoLevel = 1;
    settings.shadowCompareMode = 2;
    return settings;
}

VKTextureManager::VKTextureManager(VkPhysicalDevice physicalDevice, VkDevice device, VKBufferManager* bufferManager,
    VKFramebufferCache* framebufferCache, VKReleaseQueue* releaseQueue, TextureIDMap* textureIds)
    : m_PhysicalDevice(physicalDevice), m_MemoryProperties(), m_Device(device),
      m_ImageMemory(VKBufferManager::kMinAllocation, VKBufferManager::kBlockSize, VKBufferManager::kBlockCount),
      m_MemoryAllocator(&m_ImageMemory), m_BufferManager(bufferManager), m_DefaultSampler(nullptr), m_FallbackSampler(nullptr),
      m_FramebufferCache(framebufferCache), m_ReleaseQueue(releaseQueue), m_CreationContext(), m_SamplerCache(sizeof(SamplerKey)),
      m_BuffersById(kMemGfxDevice), m_TextureIds(textureIds != nullptr ? textureIds : &GetTextureIDMap())
{
    // Must run before GetSamplerByCode below, which reads the table and takes any non-null entry
    // as a finished sampler.
    for (std::atomic<VKSampler*>& entry : m_SamplerTable)
        entry.store(nullptr, std::memory_order_relaxed);
    vk.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
    // Holds the address of m_MemoryProperties, not a copy, so the context is valid only while this
    // manager stays at the same address.
    m_CreationContext = {device, &m_MemoryProperties, m_MemoryAllocator, releaseQueue, framebufferCache};
    // The point sampler first: every later sampler that cannot be created answers it.
    m_FallbackSampler = GetSamplerByCode(0);
    m_DefaultSampler = GetOrCreateSampler(PackSamplerKey(DefaultSamplerSettings()), device);
}

VKTextureManager::~VKTextureManager()
{
    for (VKImage*& image : m_FallbackImages)
        if (image != nullptr)
        {
            image->Release();
            image = nullptr;
        }
    m_SamplerCache.ReleaseObjectsAndReset(ReleaseSamplerObject);
    // The table only borrows samplers from the cache, so its entries dangle once the cache has
    // released them and are cleared without a release of their own.
    for (std::atomic<VKSampler*>& entry : m_SamplerTable)
        entry.store(nullptr, std::memory_order_relaxed);
    m_DefaultSampler = m_FallbackSampler = nullptr;
    m_BuffersById.clear();
}

namespace
{
// Carries the manager and device through the cache's untyped context pointer to
// CreateSamplerObject.
struct SamplerCreation
{
    VKTextureManager* manager;
    VkDevice device;
};
}

// Cache callback that runs on a miss and returns the object to store under the key. The key
// arrives as raw bytes and is copied into the object, where ReleaseSamplerObject later compares
// it.
void* VKTextureManager::CreateSamplerObject(const void* keyBytes, void* context)
{
    const SamplerCreation& creation = *static_cast<const SamplerCreation*>(context);
    SamplerKey key;
    std::memcpy(&key, keyBytes, sizeof(key));
    VKSampler* object = KAVRI_NEW(VKSampler, kMemGfxDevice)(key, creation.device);
    const VkSamplerCreateInfo info = MakeSamplerCreateInfo(key);
    VkSampler handle = VK_NULL_HANDLE;
    const VkResult result = vk.vkCreateSampler(creation.device, &info, nullptr, &handle);
    const bool created = VK_CHECK_RESULT(result, kSourceFile) && handle != VK_NULL_HANDLE;
    VKSampler* fallback = creation.manager->m_FallbackSampler;
    // While the constructor makes the fallback itself this pointer is still null, so a failure
    // there falls through and the cache keeps an object whose handle is 0.
    if (!created && fallback != nullptr)
    {
        // The key keeps answering the fallback, so the failure is reported once per key.
        VKResource::DestroyResourceNow(object);
        return fallback;
    }
    object->sampler = HandleToU64(handle);
    return object;
}

// The fallback sits under the keys whose creation failed too: only its own key releases it.
void VKTextureManager::ReleaseSamplerObject(const void* key, void* object)
{
    VKSampler* sampler = static_cast<VKSampler*>(object);
    if (sampler != nullptr && std::memcmp(&sampler->key, key, sizeof(SamplerKey)) == 0)
        sampler->Release();
}

// The device is used only when a sampler has to be created; it is not added to the key, so a hit
// returns the sampler whatever device is passed.
VKSampler* VKTextureManager::GetOrCreateSampler(const SamplerKey& key, VkDevice device)
{
    SamplerCreation creation = {this, device};
    return static_cast<VKSampler*>(m_SamplerCache.GetOrCreate(&key, CreateSamplerObject, &creation));
}

VKSampler* VKTextureManager::GetSamplerByCode(uint32_t code)
{
    // Drops the higher bits so the index stays inside the table, which relies on kSamplerCodeCount
    // being a power of two.
    code &= kSamplerCodeCount - 1;
    // Unlocked: two threads that miss together store the same cached sampler.
    VKSampler* sampler = m_SamplerTable[code].load(std::memory_order_acquire);
    if (sampler == nullptr)
    {
        sampler = GetOrCreateSampler(PackSamplerKey(SamplerSettingsFromCode(code)), m_Device);
        // Release pairs with the acquire load above, so a thread that sees the pointer also sees
        // the sampler's filled-in fields.
        m_SamplerTable[code].store(sampler, std::memory_order_release);
    }
    return sampler;
}

// Returns the first position whose id is not below the given one, or the size if there is none.
// With ids 3, 7, 9, looking for 7 gives 1, 8 gives 2 and 10 gives 3, so callers must check both
// the range and the id.
size_t VKTextureManager::LowerBoundBuffer(uint32_t id) const
{
    size_t low = 0;
    size_t high = m_BuffersById.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_BuffersById[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The first registration of an id wins; a new pointer needs UnregisterBuffer first. Inserting at
// the lower bound keeps the vector sorted, which the binary search depends on.
void VKTextureManager::RegisterBuffer(uint32_t id, void* buffer)
{
    const size_t at = LowerBoundBuffer(id);
    if (at < m_BuffersById.size() && m_BuffersById[at].id == id)
        return;
    m_BuffersById.insert(m_BuffersById.begin() + at, BufferEntry{id, buffer});
}

void* VKTextureManager::FindBuffer(uint32_t id) const
{
    const size_t at = LowerBoundBuffer(id);
    return at < m_BuffersById.size() && m_BuffersById[at].id == id ? m_BuffersById[at].buffer : nullptr;
}

// Removes only the entry; the buffer itself is not released, and an unknown id is ignored.
void VKTextureManager::UnregisterBuffer(uint32_t id)
{
    const size_t at = LowerBoundBuffer(id);
    if (at < m_BuffersById.size() && m_BuffersById[at].id == id)
        m_BuffersById.erase(m_BuffersById.begin() + at);
}

// The id map can hold null, the reserved marker or a real record. The marker is not an object, so
// it must never be dereferenced or deleted.
static bool IsRecord(void* value)
{
    return value != nullptr && value != kReservedTextureRecord;
}

VKTexture* VKTextureManager::FindTexture(TextureID id) const
{
    if (id == 0)
        return nullptr;
    void* value = m_TextureIds->Find(id);
    return IsRecord(value) ? static_cast<VKTexture*>(value) : nullptr;
}

// Returns null for id 0 and for a reserved id, which therefore does not get a record here.
VKTexture* VKTextureManager::GetOrCreateTexture(TextureID id)
{
    if (id == 0)
        return nullptr;
    void* value = m_TextureIds->Find(id);
    if (value != nullptr)
        return IsRecord(value) ? static_cast<VKTexture*>(value) : nullptr;
    VKTexture* record = KAVRI_NEW(VKTexture, kMemGfxDevice)(this);
    if (record == nullptr)
        return nullptr;
    // A present id with value 0 is taken over; a record another thread registered first wins.
    if (!m_TextureIds->Insert(id, record) && !m_TextureIds->Replace(id, record))
    {
        // Another thread's record is in the map, so the unpublished one is dropped and the id is
        // looked up again.
        KAVRI_DELETE(record, kMemGfxDevice);
        return FindTexture(id);
    }
    return record;
}

void VKTextureManager::ReserveTextureId(TextureID id)
{
    if (id != 0)
        m_TextureIds->Insert(id, kReservedTextureRecord);
}

void VKTextureManager::DeleteTexture(TextureID id)
{
    if (id == 0)
        return;
    // Read before the erase, since the map no longer gives the value afterwards. Only a call whose
    // Erase succeeds goes on to delete the record.
    void* value = m_TextureIds->Find(id);
    if (!m_TextureIds->Erase(id))
        return;
    if (IsRecord(value))
        KAVRI_DELETE(static_cast<VKTexture*>(value), kMemGfxDevice);
}

VKTextureUploadContext VKTextureManager::GetUploadContext() const
{
    return VKTextureUploadContext{m_CreationContext, m_BufferManager};
}

VKImage* VKTextureManager::CreateTextureImage(VKCommandRecorder* recorder, int32_t dimension, const VKTextureSourceData& source,
    VkExtent3D extent, int32_t textureFormat, bool sRGB, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples)
{
    // The leading :: is needed because the plain name would find this member, which takes other
    // parameters.
    return ::CreateTextureImage(GetUploadContext(), recorder, dimension, source, extent, textureFormat, sRGB, mipCount, usage, samples);
}

// Can be called again: slots already filled are kept and only empty ones are tried. Without a
// recorder nothing is created.
void VKTextureManager::CreateFallbackImages(VKCommandRecorder* recorder)
{
    if (recorder == nullptr)
        return;
    // Six faces cover the cube and the one-cube array; a single layer or slice everything else.
    static const uint8_t kBlack[6 * 4] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const int32_t format = int32_t(GetTextureFormatOfGfxFormat(GfxFormat::kRGBA8_UNorm));
    const bool cubeArrays = GetVulkanEnabledFeatures().imageCubeArray != VK_FALSE;
    for (int i = 0; i < kFallbackImageCount; ++i)
    {
        const int32_t dimension = kVKImageDimension2D + i;
        if (m_FallbackImages[i] != nullptr || (dimension == kVKImageDimensionCubeArray && !cubeArrays))
            continue;
        const bool cube = dimension == kVKImageDimensionCube || dimension == kVKImageDimensionCubeArray;
        const uint32_t layers = cube ? 6u : 1u;
        // The byte size follows the layer count at four bytes per texel: 24 bytes for six faces, 4
        // for a single layer.
        const VKTextureSourceData source = {kBlack, layers * 4u, layers};
        m_FallbackImages[i] = CreateTextureImage(recorder, dimension, source, VkExtent3D{1, 1, 1}, format, false, 1, 0, 1);
    }
}

// Reverses the slot mapping of CreateFallbackImages, so the dimension values must stay consecutive
// from kVKImageDimension2D. Null also comes back for a slot not created, such as cube arrays on a
// device without that feature.
VKImage* VKTextureManager::GetFallbackImage(int32_t dimension) const
{
    const int32_t index = dimension - kVKImageDimension2D;
    return index >= 0 && index < kFallbackImageCount ? m_FallbackImages[index] : nullptr;
}

// Takes neither pixels nor a recorder, so the layer count is given directly instead of coming with
// source data.
VKImage* VKTextureManager::CreateRenderTextureImage(int32_t dimension, uint32_t layerCount, VkExtent3D extent,
    int32_t renderTextureFormat, bool sRGB, uint32_t mipCount, VkImageUsageFlags usage, uint32_t samples)
{
    return ::CreateRenderTextureImage(GetUploadContext(), dimension, layerCount, extent, renderTextureFormat, sRGB, mipCount, usage,
        samples);
}

VKImage* VKTextureManager::CreateReformattedCopy(VKCommandRecorder* recorder, VKImage* source, int32_t dimension, int32_t textureFormat,
    bool sRGB)
{
    return ::CreateReformattedCopy(GetUploadContext(), recorder, source, dimension, textureFormat, sRGB);
}

bool VKTextureManager::UploadSubImage(VKCommandRecorder* recorder, VKImage* image, const VKSubImageData& data, uint32_t mip,
    VkOffset2D offset, VkExtent3D extent)
{
    return ::UploadSubImage(GetUploadContext(), recorder, image, data, mip, offset, extent);
}
