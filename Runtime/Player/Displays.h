// The displays: a fixed table of the monitors the platform reported at start-up, behind the
// scripting API's Display class, the per-display camera rendering and the dialog's monitor list.
#pragma once

#include <cstdint>

inline constexpr int kMaxDisplays = 8;

struct DisplayRecord
{
    int32_t systemIndex;
    int32_t renderingIndex;
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t renderingWidth;
    int32_t renderingHeight;
    int32_t systemX;
    int32_t systemY;
    int32_t renderingX;
    int32_t renderingY;
    int32_t refreshRate;
    char name[32];
    uint8_t connected;
    uint8_t active;
    uint8_t primary;
};

// What the table asks the platform; tests stand in for several monitors.
struct DisplayQueryFunctions
{
    int (*count)();
    const char* (*name)(int index);
    // x, y, width, height.
    void (*bounds)(int index, int32_t out[4]);
    bool (*desktopMode)(int index, int& width, int& height, int& refreshRate);
};
// Null restores the SDL queries.
void SetDisplayQueryFunctionsForTests(const DisplayQueryFunctions* functions);
// The queries in force (the dialog lists resolutions per display through them).
const DisplayQueryFunctions& GetDisplayQueryFunctions();

// Fills the table once; with the null device forced it does nothing and returns false.
bool InitDisplays(bool nullDeviceForced);
// Empties the table (tests and shutdown).
void ResetDisplays();
int32_t GetDisplayCount();
// Null outside 0..count-1.
const DisplayRecord* GetDisplayRecord(int index);
inline int32_t GetMainDisplayIndex() { return 0; }
bool IsDisplayActive(int index);
void GetDisplaySystemSize(int index, int& width, int& height);
void GetDisplayRenderingSize(int index, int& width, int& height);
bool ActivateDisplay(int index);
// Scripting entry points without effect on this platform.
bool SetDisplayParameters(int index, int width, int height, int refreshRate);
bool GetDisplayRelativeMouse(int& x, int& y);

// The display list handed to scripts: Display.RecreateDisplayList with the indices 0..count-1.
// Until the managed binding lands, the call goes through this seam (null: no call).
typedef void (*RecreateDisplayListFunction)(const int32_t* indices, int32_t count);
void SetRecreateDisplayListProvider(RecreateDisplayListFunction provider);
void RecreateManagedDisplayList();
