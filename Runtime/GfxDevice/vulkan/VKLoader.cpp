// The Vulkan loader: opens the system's loader library at run time and fills the function table,
// first the bootstrap group (detection), then everything else through vkGetInstanceProcAddr.
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include "Runtime/Logging/LogOutput.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

// Fills one process-wide table from one library handle. LoadVulkanLibrary opens the library and
// fills slots 0 to 6 with dlsym; the caller then creates an instance through those entries and
// hands it to LoadVulkanInstanceFunctions, which fills slots 7 to 158. Names and slots are matched
// by index alone, so both must follow the order of the two macro lists.
VulkanFunctionTable vk;

static void* s_VulkanLibrary = nullptr;
static bool s_UnloadRegistered = false;
static const char* s_LibraryNameOverride = nullptr;

static const char* const kVulkanFunctionNames[] = {
#define VULKAN_TABLE_NAME(name, type) #name,
    VULKAN_BOOTSTRAP_FUNCTIONS(VULKAN_TABLE_NAME)
    VULKAN_INSTANCE_FUNCTIONS(VULKAN_TABLE_NAME)
#undef VULKAN_TABLE_NAME
};
static_assert(sizeof(kVulkanFunctionNames) / sizeof(kVulkanFunctionNames[0]) == kVulkanFunctionCount,
    "the table has one name per entry");
// TableEntries views the struct as an array, which works only while it holds nothing but pointers
// of this one size.
static_assert(sizeof(VulkanFunctionTable) == kVulkanFunctionCount * sizeof(PFN_vkVoidFunction),
    "the table holds exactly its entry points");

// The table viewed as an array of entries, in declaration order.
static PFN_vkVoidFunction* TableEntries()
{
    return reinterpret_cast<PFN_vkVoidFunction*>(&vk);
}

static void ClearVulkanFunctionTable()
{
    std::memset(&vk, 0, sizeof(vk));
}

static void UnloadVulkanLibraryAtExit()
{
    UnloadVulkanLibrary();
}

bool LoadVulkanLibrary()
{
    if (s_VulkanLibrary != nullptr)
        return true;
    ClearVulkanFunctionTable();
    s_VulkanLibrary = dlopen(s_LibraryNameOverride != nullptr ? s_LibraryNameOverride : "libvulkan.so.1", RTLD_NOW);
    if (s_VulkanLibrary == nullptr)
        return false;
    PFN_vkVoidFunction* entries = TableEntries();
    for (int i = 0; i < kVulkanBootstrapFunctionCount; ++i)
    {
        void* symbol = dlsym(s_VulkanLibrary, kVulkanFunctionNames[i]);
        if (symbol == nullptr)
        {
            PrintConsole("Failed to load bootstrap Vulkan functions.");
            // Drops the entries already filled and resets the handle; a handle left set would make
            // the next call return true over a half-filled table.
            UnloadVulkanLibrary();
            return false;
        }
        entries[i] = reinterpret_cast<PFN_vkVoidFunction>(symbol);
    }
    // The flag stays set across unloads, so repeated load cycles register one exit handler. That
    // handler skips dlclose when nothing is loaded.
    if (!s_UnloadRegistered)
    {
        s_UnloadRegistered = true;
        std::atexit(UnloadVulkanLibraryAtExit);
    }
    return true;
}

void LoadVulkanInstanceFunctions(VkInstance instance)
{
    if (vk.vkGetInstanceProcAddr == nullptr)
        return;
    PFN_vkVoidFunction* entries = TableEntries();
    // A name the instance does not know comes back null and is stored so; check extension entries
    // before calling them.
    for (int i = kVulkanBootstrapFunctionCount; i < kVulkanFunctionCount; ++i)
        entries[i] = vk.vkGetInstanceProcAddr(instance, kVulkanFunctionNames[i]);
}

void UnloadVulkanLibrary()
{
    ClearVulkanFunctionTable();
    if (s_VulkanLibrary != nullptr)
    {
        dlclose(s_VulkanLibrary);
        s_VulkanLibrary = nullptr;
    }
}

bool IsVulkanLibraryLoaded()
{
    return s_VulkanLibrary != nullptr;
}

const char* GetVulkanFunctionName(int index)
{
    return index >= 0 && index < kVulkanFunctionCount ? kVulkanFunctionNames[index] : nullptr;
}

PFN_vkVoidFunction GetVulkanFunctionEntry(int index)
{
    return index >= 0 && index < kVulkanFunctionCount ? TableEntries()[index] : nullptr;
}

void SetVulkanLibraryNameForTests(const char* name)
{
    s_LibraryNameOverride = name;
}
