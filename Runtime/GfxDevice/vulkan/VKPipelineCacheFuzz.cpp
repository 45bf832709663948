// Fuzz entry for the pipeline cache file: the bytes are "/vulkan_pso_cache.bin" as the device
// reads it at start. Whatever the sizes inside claim, loading must stay within the file and give
// either nothing or exactly the data the file holds after its header.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/Utilities/Format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

const EngineString& Folder()
{
    static EngineString s_Folder(kMemString);
    if (s_Folder.empty())
    {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        s_Folder = Format("%s/kavri-pso-fuzz-%d", base, int(getpid()));
        mkdir(s_Folder.c_str(), 0700);
    }
    return s_Folder;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUserCacheFolder(Folder());
    const EngineString path = Format("%s/vulkan_pso_cache.bin", Folder().c_str());
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = size == 0 || fwrite(data, 1, size, file) == size;
    if (fclose(file) != 0 || !written)
        return 0;
    // No device in this program: the cache object is never created, only the file is read (the
    // device properties are zero, so a header of zeros matches).
    VKPipelineCache cache(nullptr);
    dynamic_array<uint8_t> loaded(kMemTempAlloc);
    cache.Load(loaded);
    if (!loaded.empty())
    {
        Check(size >= 32 + loaded.size());
        Check(memcmp(loaded.data(), data + 32, loaded.size()) == 0);
        Check(loaded.size() == cache.GetLastSize());
    }
    remove(path.c_str());
    return 0;
}
