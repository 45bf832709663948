// The screen layer's displays for the Vulkan device: the display records and the windows of
// further displays (full-screen desktop windows on their monitor).
#pragma once

// Installs (or, with false, removes) the Vulkan device's display platform.
void InstallVulkanDisplayPlatform(bool install);
