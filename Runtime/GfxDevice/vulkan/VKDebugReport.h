// The debug-report callback the validation layers hand their findings to: one console line per
// report, a fixed set of noisy message codes dropped.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

// 0 when the instance offers no vkCreateDebugReportCallbackEXT (the report extension is off).
uint64_t CreateDebugReportCallback(VkInstance instance);
void DestroyDebugReportCallback(VkInstance instance, uint64_t callback);

// Prints "VULKAN DEBUG: %s [%s, %d]: %s\n"; always VK_FALSE, so no reported call is aborted.
VkBool32 VKAPI_PTR DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType,
    uint64_t object, size_t location, int32_t messageCode, const char* layerPrefix, const char* message, void* userData);

// Test seam: the harness also sees every report (before the drop rule), from any thread.
typedef void (*DebugReportObserver)(VkDebugReportFlagsEXT flags, int32_t messageCode, const char* layerPrefix,
    const char* message);
void SetDebugReportObserverForTests(DebugReportObserver observer);
