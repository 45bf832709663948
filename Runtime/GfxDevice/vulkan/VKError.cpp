// Vulkan result names and the failure report of checked calls.
#include "Runtime/GfxDevice/vulkan/VKError.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"

// Turns a Vulkan result code into its enumerator name and reports checked calls that did not
// succeed. CheckVulkanResult looks the name up through VkResultToString, prints it with the number
// and the caller's file and line, then calls the break hook. Neither function keeps state of its
// own, and the names are string literals that nobody frees.
const char* VkResultToString(VkResult result)
{
    switch (static_cast<int32_t>(result))
    {
        case 0: return "VK_SUCCESS";
        case 1: return "VK_NOT_READY";
        case 2: return "VK_TIMEOUT";
        case 3: return "VK_EVENT_SET";
        case 4: return "VK_EVENT_RESET";
        case 5: return "VK_INCOMPLETE";
        case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case -3: return "VK_ERROR_INITIALIZATION_FAILED";
        case -4: return "VK_ERROR_DEVICE_LOST";
        case -5: return "VK_ERROR_MEMORY_MAP_FAILED";
        case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
        case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case -10: return "VK_ERROR_TOO_MANY_OBJECTS";
        case -11: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
        case -1000000001: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        case 1000001003: return "VK_SUBOPTIMAL_KHR";
        case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
        case -1000003001: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
        case -1000011001: return "VK_ERROR_VALIDATION_FAILED_EXT";
        case -1000012000: return "VK_ERROR_INVALID_SHADER_NV";
        default: return "Unknown error";
    }
}

bool CheckVulkanResult(VkResult result, const char* file, int line)
{
    // Positive status codes fail this comparison too, so a caller that expects one must sort it
    // out first, as VKFence::Update does with VK_TIMEOUT.
    if (result == VK_SUCCESS)
        return true;
    // The number still identifies the result when the name cannot: -12 has no case and prints as
    // "Unknown error (-12)".
    PrintConsole("Vulkan error %s (%d) file: %s, line: %d\n", VkResultToString(result), static_cast<int>(result),
        file, line);
    ErrorBreakHook("Vulkan error", "", line);
    return false;
}
