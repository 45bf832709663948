/* A test plugin that counts the engine's calls of its entry points. */
#include <stdint.h>

static int s_LoadCount;
static int s_UnloadCount;
static int s_DeviceEventCount;
static int32_t s_LastDeviceType = -1;
static int32_t s_LastRenderEvent = -1;
static void* s_Interfaces;

void KavriPluginLoad(void* interfaces)
{
    ++s_LoadCount;
    s_Interfaces = interfaces;
}

void KavriPluginUnload(void)
{
    ++s_UnloadCount;
}

void KavriSetGraphicsDevice(void* device, int32_t deviceType, int32_t eventType)
{
    (void)device;
    (void)eventType;
    ++s_DeviceEventCount;
    s_LastDeviceType = deviceType;
}

void KavriRenderEvent(int32_t eventID)
{
    s_LastRenderEvent = eventID;
}

int TestPluginLoadCount(void) { return s_LoadCount; }
int TestPluginUnloadCount(void) { return s_UnloadCount; }
int TestPluginDeviceEventCount(void) { return s_DeviceEventCount; }
int32_t TestPluginLastDeviceType(void) { return s_LastDeviceType; }
int32_t TestPluginLastRenderEvent(void) { return s_LastRenderEvent; }
void* TestPluginInterfaces(void) { return s_Interfaces; }
