// The pipeline cache file: loading with every size checked against the file, and saving through a
// temporary file that replaces the old one only when complete.
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/ApplicationFolders.h"
#include "Runtime/Utilities/VersionNumber.h"

#include <cstdio>
#include <cstring>

// Carries the driver's pipeline cache from one run to the next in a file. The constructor loads
// the file and hands its data to vkCreatePipelineCache, or starts empty if the file is missing or
// rejected. SaveIfChanged asks the driver for the data and rewrites the file when the header
// differs or the data has grown. m_LastHeader and m_LastSize link the two, describing what the
// file is known to hold, with zero for nothing. This check of vendor, device and UUID runs on both
// loading and saving, so data from another device is neither used nor stored.
bool PipelineCacheHeaderMatchesDevice(const VkPipelineCacheHeaderVersionOne& header)
{
    const VkPhysicalDeviceProperties& properties = GetVulkanPhysicalDeviceProperties();
    if (header.vendorID != properties.vendorID || header.deviceID != properties.deviceID)
        return false;
    if (!GetGraphicsCaps().vulkanCaps.vendorIsARM && header.headerVersion != VK_PIPELINE_CACHE_HEADER_VERSION_ONE)
        return false;
    return std::memcmp(header.pipelineCacheUUID, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

// Builds the engine's own header, which stands before the driver's data. Load makes one with size
// 0 just to compare the engine version.
static VKPipelineCacheFileHeader MakeFileHeader(uint32_t dataSize)
{
    const VersionNumber& version = GetCurrentEngineVersionNumber();
    VKPipelineCacheFileHeader header = {};
    header.fileHeaderVersion = 1;
    header.engineVersion[0] = version.major;
    header.engineVersion[1] = version.minor;
    header.engineVersion[2] = version.fix;
    header.engineVersion[3] = version.type;
    header.engineVersion[4] = version.revision;
    header.dataSize = dataSize;
    header.driverVersion = GetVulkanPhysicalDeviceProperties().driverVersion;
    return header;
}

// The file is read before the cache is created because Vulkan takes initial data in the create
// info.
VKPipelineCache::VKPipelineCache(VkDevice device)
    : m_Device(device), m_Cache(0), m_LastHeader(), m_LastSize(0), m_Path(kMemGfxDevice)
{
    // Without a cache folder (none could be made) there is no file: never one at the root.
    const EngineString folder = GetTemporaryCachePath();
    if (!folder.empty())
    {
        m_Path = folder;
        m_Path += "/vulkan_pso_cache.bin";
    }
    // A temporary buffer is enough: the driver reads pInitialData only during the create call.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    Load(data);
    VkPipelineCacheCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = data.size();
    info.pInitialData = data.empty() ? nullptr : data.data();
    VkPipelineCache cache = VK_NULL_HANDLE;
    // Without this entry point m_Cache stays 0, and the destructor has nothing to destroy.
    if (vk.vkCreatePipelineCache != nullptr)
        vk.vkCreatePipelineCache(m_Device, &info, nullptr, &cache);
    m_Cache = HandleToU64(cache);
}

// Does not save; SaveIfChanged has to be called before.
VKPipelineCache::~VKPipelineCache()
{
    if (m_Cache != 0)
        vk.vkDestroyPipelineCache(m_Device, U64ToHandle<VkPipelineCache>(m_Cache), nullptr);
}

// On failure data is left empty and the last header and size are zero, so the cache starts empty
// and a later save sees everything as new.
void VKPipelineCache::Load(dynamic_array<uint8_t>& data)
{
    data.clear();
    m_LastHeader = VkPipelineCacheHeaderVersionOne();
    m_LastSize = 0;
    const char* path = m_Path.c_str();
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        PrintConsole("Vulkan PSO: cache data not found [path=%s]\n", path);
        return;
    }
    // Stays -1 if the seek fails, which the size check below turns into a rejected file.
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        fileSize = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    VKPipelineCacheFileHeader fileHeader = {};
    VkPipelineCacheHeaderVersionOne header = {};
    const VKPipelineCacheFileHeader expected = MakeFileHeader(0);
    if (std::fread(&fileHeader, sizeof(fileHeader), 1, file) != 1)
        PrintConsole("Vulkan PSO: Failed to read from cache data file [path=%s]\n", path);
    else if (fileHeader.dataSize <= 32 || fileHeader.fileHeaderVersion != 1 ||
        std::memcmp(fileHeader.engineVersion, expected.engineVersion, sizeof(expected.engineVersion)) != 0)
        PrintConsole("Vulkan PSO: Invalid or outdated kavri cache header [path=%s]\n", path);
    else if (std::fread(&header, sizeof(header), 1, file) != 1)
        PrintConsole("Vulkan PSO: Failed to read header from cache data file [path=%s]\n", path);
    else if (!PipelineCacheHeaderMatchesDevice(header))
        PrintConsole("Vulkan PSO: Incompatible header found [Size=%lld] [Version=%d] [Vendor=%x] [Device=%x]\n",
            static_cast<long long>(32), static_cast<int>(header.headerVersion), header.vendorID, header.deviceID);
    // The size field is outside input: it must fit the file before anything is allocated.
    else if (fileSize < 0 || static_cast<unsigned long long>(fileHeader.dataSize) >
                 static_cast<unsigned long long>(fileSize) - sizeof(fileHeader))
        PrintConsole("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
    else
    {
        data.resize_uninitialized(fileHeader.dataSize);
        std::memcpy(data.data(), &header, sizeof(header));
        // dataSize includes the driver's 32-byte header, already read and copied to the front: for
        // 1000, another 968 bytes follow. Sizes up to 32 were rejected above, so this can't wrap.
        const size_t rest = fileHeader.dataSize - sizeof(header);
        if (std::fread(data.data() + sizeof(header), 1, rest, file) != rest)
        {
            PrintConsole("Vulkan PSO: Failed to read cache data [path=%s]\n", path);
            // A partly read cache must not reach the driver, so all of it is dropped.
            data.clear_dealloc();
        }
        else
        {
            // Set only after a complete read, so a rejected file never counts as saved data.
            m_LastHeader = header;
            m_LastSize = fileHeader.dataSize;
            PrintConsole("Vulkan PSO: Cache data successfully loaded [size=%d,path=%s]\n", static_cast<int>(m_LastSize), path);
        }
    }
    std::fclose(file);
}

// After a failed load the last header is all zero, so a real device's header counts as changed.
// ARM devices skip the version here just as in PipelineCacheHeaderMatchesDevice.
static bool HeaderChanged(const VkPipelineCacheHeaderVersionOne& a, const VkPipelineCacheHeaderVersionOne& b)
{
    if (a.vendorID != b.vendorID || a.deviceID != b.deviceID)
        return true;
    if (!GetGraphicsCaps().vulkanCaps.vendorIsARM && a.headerVersion != b.headerVersion)
        return true;
    return std::memcmp(a.pipelineCacheUUID, b.pipelineCacheUUID, VK_UUID_SIZE) != 0;
}

// Open and write failures differ only in what is logged; neither counts as saved.
enum class CacheFileWrite
{
    kOpenFailed,
    kWriteFailed,
    kWritten,
};

// Writes the whole file under a temporary name and renames it over the old one, so a failed or
// interrupted write never leaves a truncated cache behind.
static CacheFileWrite WriteCacheFile(const EngineString& path, const VKPipelineCacheFileHeader& header, const uint8_t* data,
    size_t size)
{
    // Without this check an empty path would create a file named ".tmp" in the current directory.
    if (path.empty())
        return CacheFileWrite::kOpenFailed;
    EngineString temporary(path, kMemTempAlloc);
    temporary += ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return CacheFileWrite::kOpenFailed;
    bool success = std::fwrite(&header, sizeof(header), 1, file) == 1;
    if (success)
        success = std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that it runs even after a failed write. It flushes buffered bytes, so
    // its result decides too whether the file is complete.
    success = std::fclose(file) == 0 && success;
    if (success)
        success = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!success)
        std::remove(temporary.c_str());
    return success ? CacheFileWrite::kWritten : CacheFileWrite::kWriteFailed;
}

// Asks the driver up to three times, for the size, the header alone and the full data, so an
// unchanged cache can be recognised before it is copied. An early return leaves the last header
// and size untouched.
void VKPipelineCache::SaveIfChanged()
{
    const VkPipelineCache cache = U64ToHandle<VkPipelineCache>(m_Cache);
    size_t firstSize = 0;
    vk.vkGetPipelineCacheData(m_Device, cache, &firstSize, nullptr);
    // 32 bytes are just the header, with no pipeline data behind it.
    if (firstSize <= 32)
    {
        PrintConsole("Vulkan PSO: No pipeline cache data available, skipping save to disk size[%lld]\n",
            static_cast<long long>(firstSize));
        return;
    }
    VkPipelineCacheHeaderVersionOne header = {};
    // With room for the header only, the driver writes what fits and reports VK_INCOMPLETE. That
    // is expected here, so the written size is checked instead of the result.
    size_t headerWritten = sizeof(header);
    vk.vkGetPipelineCacheData(m_Device, cache, &headerWritten, &header);
    if (header.headerSize != headerWritten || headerWritten != 32)
    {
        PrintConsole("Vulkan PSO: Inconsistent pipeline cache header size[%lld], newDataSize[%lld]\n",
            static_cast<long long>(headerWritten), static_cast<long long>(firstSize));
        return;
    }
    if (!PipelineCacheHeaderMatchesDevice(header))
    {
        PrintConsole("Vulkan PSO: Invalid vulkan pipeline cache header, skipping save to disk\n");
        return;
    }
    // On Qualcomm the last size is added: 5000 now and 3000 before give a target of 8000. The last
    // size can then never reach the target, so the early skip below does not apply and the data is
    // always fetched.
    size_t target = firstSize;
    if (GetGraphicsCaps().vulkanCaps.vendorIsQualcomm)
        target += m_LastSize;
    const bool headerChanged = HeaderChanged(header, m_LastHeader);
    // Only growth counts: with the same header, 4000 bytes now against 5000 saved is skipped, and
    // so is an equal size.
    if (!headerChanged && m_LastSize >= target)
    {
        PrintConsole("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n",
            static_cast<unsigned>(m_Cache & 0xFFFFFFFFu));
        return;
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(target);
    size_t written = target;
    const VkResult result = vk.vkGetPipelineCacheData(m_Device, cache, &written, data.data());
    // Keeps the size within the buffer, as it is used below for the file's length.
    if (written > target)
        written = target;
    // The cache held more than the buffer could take, for instance because it grew since the first
    // call. This is logged, and what fitted is still used.
    const bool incomplete = result == VK_INCOMPLETE;
    PrintConsole("Vulkan PSO: data extracted [first call size=%d, new size=%d, old size=%d, incomplete=%d]\n",
        static_cast<int>(firstSize), static_cast<int>(written), static_cast<int>(m_LastSize), incomplete ? 1 : 0);
    // Decided again with the real size, as target may be larger: on Qualcomm, 3000 saved and 3000
    // written is no change, although the target was 6000.
    const bool sizeChanged = m_LastSize < written;
    if (!headerChanged && !sizeChanged)
    {
        PrintConsole("Vulkan PSO: Pipeline cache has not changed skipping save handle[%x]\n",
            static_cast<unsigned>(m_Cache & 0xFFFFFFFFu));
        return;
    }
    // The file header gets the written size, not target, because Load rejects a dataSize larger
    // than the bytes that follow.
    const CacheFileWrite outcome = WriteCacheFile(m_Path, MakeFileHeader(static_cast<uint32_t>(written)), data.data(), written);
    if (outcome == CacheFileWrite::kOpenFailed)
    {
        PrintConsole("Vulkan PSO: Failed to open pipeline cache data file for writing path[%s]\n", m_Path.c_str());
        return;
    }
    const bool success = outcome == CacheFileWrite::kWritten;
    PrintConsole("Vulkan PSO: Saved size[%d] path[%s] success=%d headerChanged=%d sizeChanged=%d\n",
        static_cast<int>(written), m_Path.c_str(), success ? 1 : 0, headerChanged ? 1 : 0, sizeChanged ? 1 : 0);
    // Only what reached the disk counts as saved: a failed write is tried again next time.
    if (success)
    {
        m_LastHeader = header;
        m_LastSize = static_cast<uint32_t>(written);
    }
}
