// Vulkan result names and the one report every checked Vulkan call makes on failure.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

// The enumerator name of a result; "Unknown error" for values outside the table. Static text.
const char* VkResultToString(VkResult result);

// Prints "Vulkan error %s (%d) file: %s, line: %d\n" and calls the break hook when the result is
// not VK_SUCCESS (positive codes included); true when it was VK_SUCCESS. What follows a failure is
// the caller's.
bool CheckVulkanResult(VkResult result, const char* file, int line);

#define VK_CHECK_RESULT(result, file) CheckVulkanResult((result), (file), __LINE__)

// Calls whose result the code does not act on, but which must never fail: checked (reported and
// stopped) in debug builds, evaluated only in release builds.
#if !defined(NDEBUG)
#include <cassert>
#define VK_ASSERT_SUCCESS(expression)                                          \
    do                                                                         \
    {                                                                          \
        const VkResult vkAssertResult = (expression);                          \
        if (!CheckVulkanResult(vkAssertResult, __FILE__, __LINE__))            \
            assert(!"Vulkan call failed");                                     \
    } while (0)
#else
#define VK_ASSERT_SUCCESS(expression) ((void)(expression))
#endif
