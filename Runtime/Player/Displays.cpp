// The display table.
#include "Runtime/Player/Displays.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/SDLPlatform.h"

#include <cstring>

namespace
{
int SystemCount() { return GetDisplayCountFromSystem(); }
const char* SystemName(int index) { return GetDisplayNameFromSystem(index); }
void SystemBounds(int index, int32_t out[4])
{
    PlatformRect rect = {0, 0, 0, 0};
    GetDisplayBounds(index, rect);
    out[0] = rect.x;
    out[1] = rect.y;
    out[2] = rect.width;
    out[3] = rect.height;
}
bool SystemDesktopMode(int index, int& width, int& height, int& refreshRate) { return GetDesktopMode(index, width, height, refreshRate); }

constexpr DisplayQueryFunctions kSystemQueries = {SystemCount, SystemName, SystemBounds, SystemDesktopMode};
DisplayQueryFunctions s_Queries = kSystemQueries;
DisplayRecord s_Displays[kMaxDisplays];
int32_t s_DisplayCount = 0;
RecreateDisplayListFunction s_RecreateDisplayList = nullptr;
}

void SetDisplayQueryFunctionsForTests(const DisplayQueryFunctions* functions)
{
    s_Queries = functions != nullptr ? *functions : kSystemQueries;
}

const DisplayQueryFunctions& GetDisplayQueryFunctions()
{
    return s_Queries;
}

bool InitDisplays(bool nullDeviceForced)
{
    if (nullDeviceForced)
        return false;
    int count = s_Queries.count();
    if (count < 0)
        count = 0;
    if (count > kMaxDisplays)
        count = kMaxDisplays;
    s_DisplayCount = count;
    for (int i = 0; i < count; ++i)
    {
        DisplayRecord& record = s_Displays[i];
        std::memset(&record, 0, sizeof(record));
        int32_t bounds[4] = {0, 0, 0, 0};
        s_Queries.bounds(i, bounds);
        record.systemX = record.renderingX = bounds[0];
        record.systemY = record.renderingY = bounds[1];
        record.systemWidth = record.renderingWidth = bounds[2];
        record.systemHeight = record.renderingHeight = bounds[3];
        record.systemIndex = record.renderingIndex = i;
        int width = 0;
        int height = 0;
        int refreshRate = 0;
        if (s_Queries.desktopMode(i, width, height, refreshRate))
            record.refreshRate = refreshRate;
        record.connected = 1;
        record.primary = i == 0 ? 1 : 0;
        const char* name = s_Queries.name(i);
        if (name != nullptr)
            std::strncpy(record.name, name, sizeof(record.name) - 1);
        record.name[sizeof(record.name) - 1] = '\0';
    }
    s_Displays[0].connected = 1;
    s_Displays[0].active = 1;
    return true;
}

void ResetDisplays()
{
    std::memset(s_Displays, 0, sizeof(s_Displays));
    s_DisplayCount = 0;
}

int32_t GetDisplayCount()
{
    return s_DisplayCount;
}

const DisplayRecord* GetDisplayRecord(int index)
{
    if (index < 0 || index >= s_DisplayCount)
        return nullptr;
    return &s_Displays[index];
}

bool IsDisplayActive(int index)
{
    if (index == 0)
        return true;
    if (index > 0 && index < s_DisplayCount)
        return s_Displays[index].active != 0;
    return false;
}

void GetDisplaySystemSize(int index, int& width, int& height)
{
    if (index < 0 || index >= s_DisplayCount)
        return;
    width = s_Displays[index].systemWidth;
    height = s_Displays[index].systemHeight;
}

void GetDisplayRenderingSize(int index, int& width, int& height)
{
    if (index < 0 || index >= s_DisplayCount)
        return;
    if (index == 0)
    {
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        {
            width = screen->GetWidth();
            height = screen->GetHeight();
        }
        return;
    }
    width = s_Displays[index].renderingWidth;
    height = s_Displays[index].renderingHeight;
}

bool ActivateDisplay(int index)
{
    if (index < 0 || index >= s_DisplayCount || s_Displays[index].connected == 0)
        return false;
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    const bool activated = screen != nullptr && screen->ActivateDisplays();
    // The device refuses a display it already drives: asking again would switch that display off.
    if (index > 0 && activated && s_Displays[index].active == 0 && HasGfxDevice())
    {
        GfxDevice& device = *GetGfxDevice();
        const bool hold = !IsBackendGfxDeviceOwnerThread();
        if (hold)
            device.AcquireDeviceOnCurrentThread();
        s_Displays[index].active = device.ActivateDisplay(s_Displays[index].renderingIndex) ? 1 : 0;
        if (hold)
            device.ReleaseDeviceFromCurrentThread();
    }
    return activated;
}

bool SetDisplayParameters(int, int, int, int)
{
    return false;
}

bool GetDisplayRelativeMouse(int& x, int& y)
{
    x = 0;
    y = 0;
    return false;
}

void SetRecreateDisplayListProvider(RecreateDisplayListFunction provider)
{
    s_RecreateDisplayList = provider;
}

void RecreateManagedDisplayList()
{
    if (s_RecreateDisplayList == nullptr)
        return;
    int32_t indices[kMaxDisplays];
    for (int32_t i = 0; i < s_DisplayCount; ++i)
        indices[i] = i;
    s_RecreateDisplayList(indices, s_DisplayCount);
}
