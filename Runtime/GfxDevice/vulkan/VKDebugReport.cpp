// The Vulkan debug-report callback and its creation on an instance.
#include "Runtime/GfxDevice/vulkan/VKDebugReport.h"

#include "Runtime/Logging/LogOutput.h"

#include <atomic>

// Carries Vulkan debug reports to the console. CreateDebugReportCallback registers
// DebugReportCallback on an instance and returns the handle as a 64-bit integer, which goes back
// to DestroyDebugReportCallback with the same instance. Each report is first offered to the
// optional observer, then either dropped by its message code or printed with a severity label.
static std::atomic<DebugReportObserver> s_Observer{nullptr};

void SetDebugReportObserverForTests(DebugReportObserver observer)
{
    s_Observer.store(observer);
}

uint64_t CreateDebugReportCallback(VkInstance instance)
{
    if (vk.vkGetInstanceProcAddr == nullptr)
        return 0;
    // An extension command has to be looked up through the instance; it is not among the core
    // entry points.
    PFN_vkCreateDebugReportCallbackEXT create = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(
        vk.vkGetInstanceProcAddr(instance, "vkCreateDebugReportCallbackEXT"));
    if (create == nullptr)
    {
        PrintConsole("vkCreateDebugReportCallbackEXT not available!");
        return 0;
    }
    VkDebugReportCallbackCreateInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    // Only errors and warnings are requested, though DebugReportCallback can label the other kinds
    // as well.
    info.flags = VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT;
    info.pfnCallback = DebugReportCallback;
    VkDebugReportCallbackEXT callback = VK_NULL_HANDLE;
    create(instance, &info, nullptr, &callback);
    return reinterpret_cast<uint64_t>(callback);
}

void DestroyDebugReportCallback(VkInstance instance, uint64_t callback)
{
    // 0 stands for no callback, so the result of a creation that found no extension can be passed
    // here unchecked.
    if (callback == 0 || vk.vkGetInstanceProcAddr == nullptr)
        return;
    PFN_vkDestroyDebugReportCallbackEXT destroy = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(
        vk.vkGetInstanceProcAddr(instance, "vkDestroyDebugReportCallbackEXT"));
    if (destroy != nullptr)
        destroy(instance, reinterpret_cast<VkDebugReportCallbackEXT>(callback), nullptr);
}

VkBool32 VKAPI_PTR DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType,
    uint64_t object, size_t location, int32_t messageCode, const char* layerPrefix, const char* message, void* userData)
{
    // Loaded once into a local, so an observer reset on another thread cannot turn null between
    // the test and the call.
    if (DebugReportObserver observer = s_Observer.load())
        observer(flags, messageCode, layerPrefix, message);
    const char* label = "";
    // The order sets the priority: flags 0xA carry both error and warning and are labelled ERROR.
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        label = "ERROR: ";
    else if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        label = "WARNING: ";
    else if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT)
        label = "PERFORMANCE WARNING: ";
    else if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT)
        label = "INFO: ";
    else if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT)
        label = "DEBUG: ";
    switch (messageCode)
    {
        case 2: case 6: case 11: case 15: case 16: case 2341:
            return VK_FALSE;
        // These two are dropped only when the warning bit is set; code 51 reported as a pure error
        // is still printed.
        case 51: case 53:
            if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
                return VK_FALSE;
            break;
        default:
            break;
    }
    // Null strings are replaced because formatting a null pointer with %s is undefined.
    PrintConsole("VULKAN DEBUG: %s [%s, %d]: %s\n", label, layerPrefix != nullptr ? layerPrefix : "", messageCode,
        message != nullptr ? message : "");
    return VK_FALSE;
}
