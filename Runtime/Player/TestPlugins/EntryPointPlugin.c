/* A test plugin that counts the engine's calls of its entry points, and on load finds the
   graphics interface in the table it is handed and reserves event ids through it. */
#include <stdint.h>

/* The tables as the engine lays them out. */
typedef struct
{
    uint64_t high;
    uint64_t low;
} InterfaceId;

typedef struct
{
    void* (*GetInterface)(InterfaceId id);
    void (*RegisterInterface)(InterfaceId id, void* pointer);
    void* (*GetInterfaceByHalves)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceByHalves)(uint64_t high, uint64_t low, void* pointer);
} InterfaceTable;

typedef struct
{
    int32_t (*QueryRendererKind)(void);
    void (*AddDeviceEventCallback)(void (*callback)(int32_t));
    void (*RemoveDeviceEventCallback)(void (*callback)(int32_t));
    int32_t (*ReserveEventIds)(int32_t count);
} GraphicsInterface;

static void* s_Graphics;
static void* s_GraphicsByValue;
static int32_t s_RendererKind = -1;
static int32_t s_ReservedIds[2];
static int s_ShaderCompilerEvents;

static int s_LoadCount;
static int s_UnloadCount;
static int s_DeviceEventCount;
static int32_t s_LastDeviceType = -1;
static int32_t s_LastRenderEvent = -1;
static void* s_Interfaces;

void KavriPluginLoad(void* interfaces)
{
    const InterfaceId graphicsId = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
    const InterfaceTable* table = (const InterfaceTable*)interfaces;
    GraphicsInterface* graphics;
    ++s_LoadCount;
    s_Interfaces = interfaces;
    graphics = (GraphicsInterface*)table->GetInterfaceByHalves(graphicsId.high, graphicsId.low);
    s_Graphics = graphics;
    s_GraphicsByValue = table->GetInterface(graphicsId);
    if (graphics == 0)
        return;
    s_RendererKind = graphics->QueryRendererKind();
    s_ReservedIds[0] = graphics->ReserveEventIds(3);
    s_ReservedIds[1] = graphics->ReserveEventIds(1);
}

/* Answers 1 to query 5 only. */
int32_t KavriRenderingExtQuery(int32_t query)
{
    return query == 5 ? 1 : 0;
}

/* Defines no keyword when asked for its configuration, so the engine does not keep it. */
void KavriShaderCompilerExtEvent(int32_t event, void* data)
{
    (void)event;
    (void)data;
    ++s_ShaderCompilerEvents;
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
void* TestPluginGraphicsInterface(int byValue) { return byValue ? s_GraphicsByValue : s_Graphics; }
int32_t TestPluginRendererKind(void) { return s_RendererKind; }
int32_t TestPluginReservedId(int index) { return s_ReservedIds[index]; }
int TestPluginShaderCompilerEvents(void) { return s_ShaderCompilerEvents; }
