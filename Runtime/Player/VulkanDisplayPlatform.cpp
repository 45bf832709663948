#include "Runtime/Player/VulkanDisplayPlatform.h"

#include "Runtime/GfxDevice/vulkan/VKDisplays.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/SDLPlatform.h"

namespace
{
int32_t DisplayCount()
{
    return GetDisplayCount();
}

bool QueryDisplay(int32_t index, VKScreenDisplay& out)
{
    const DisplayRecord* record = GetDisplayRecord(index);
    if (record == nullptr)
        return false;
    out.primary = record->primary != 0;
    out.available = record->connected != 0;
    out.active = record->active != 0;
    out.width = record->systemWidth;
    out.height = record->systemHeight;
    out.refreshRate = record->refreshRate;
    return true;
}

// A further display's window always covers its monitor (full-screen desktop).
uintptr_t CreateWindow(int32_t index, int32_t width, int32_t height, uint32_t)
{
    return reinterpret_cast<uintptr_t>(CreateDisplayWindow("", width, height, index, true));
}

void DestroyDisplayWindow(uintptr_t window)
{
    DestroyWindow(reinterpret_cast<SDL_Window*>(window));
}

void PresentSettings(int32_t& vSyncCount, int32_t& antiAliasing)
{
    const QualityPresentSettings present = GetQualityPresentSettings();
    vSyncCount = present.vSyncCount;
    antiAliasing = present.antiAliasing;
}

const VKDisplayPlatform kPlatform = {DisplayCount, QueryDisplay, CreateWindow, DestroyDisplayWindow, PresentSettings};
}

void InstallVulkanDisplayPlatform(bool install)
{
    SetVulkanDisplayPlatform(install ? &kPlatform : nullptr);
}
