// VKPipelineCache: the device's one VkPipelineCache, kept between runs in "/vulkan_pso_cache.bin"
// below the temporary cache folder. The file is outside input: every size in it is checked
// against the file itself before anything is allocated.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

// The file's own 32-byte header; the Vulkan pipeline-cache data follows.
struct VKPipelineCacheFileHeader
{
    uint32_t fileHeaderVersion;
    int32_t engineVersion[5];
    uint32_t dataSize;
    uint32_t driverVersion;
};
static_assert(sizeof(VKPipelineCacheFileHeader) == 32, "file layout");
static_assert(sizeof(VkPipelineCacheHeaderVersionOne) == 32, "the Vulkan header the data starts with");

class VKPipelineCache
{
public:
    explicit VKPipelineCache(VkDevice device);
    ~VKPipelineCache();
    VKPipelineCache(const VKPipelineCache&) = delete;
    VKPipelineCache& operator=(const VKPipelineCache&) = delete;

    // The whole pipeline-cache data of the file (Vulkan header included), or empty.
    void Load(dynamic_array<uint8_t>& data);
    // Writes the file when the cache data changed since it was last read or written.
    void SaveIfChanged();

    uint64_t GetCache() const { return m_Cache; }
    const EngineString& GetPath() const { return m_Path; }
    uint32_t GetLastSize() const { return m_LastSize; }

private:
    VkDevice m_Device;
    uint64_t m_Cache;
    VkPipelineCacheHeaderVersionOne m_LastHeader;
    uint32_t m_LastSize;
    EngineString m_Path;
};

// Whether a Vulkan pipeline-cache header was made by the running device.
bool PipelineCacheHeaderMatchesDevice(const VkPipelineCacheHeaderVersionOne& header);
