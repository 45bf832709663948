// What native plugins meet of the renderer: the graphics interface they find in the plugin
// interface registry (renderer kind, device-event callbacks, plugin event ids), the plugins that
// extend rendering ("KavriRenderingExtEvent" / "KavriRenderingExtQuery") and those that extend
// shader compilation ("KavriShaderCompilerExtEvent") with the keywords and type masks they declare.
// The plugin loader hands each plugin's entry points over through RegisterNativePluginFunctions.
// Everything but ReserveEventIds runs on the main thread; the lists take no lock.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

// Functions that plugins call: a plugin built for i386 may call with the stack aligned to 4 bytes
// only, so each of them realigns it before using aligned stack slots.
#if defined(__i386__) || defined(__x86_64__)
#define KAVRI_PLUGIN_CALLABLE __attribute__((force_align_arg_pointer))
#else
#define KAVRI_PLUGIN_CALLABLE
#endif

// ---- The graphics interface ----

typedef void (*PluginDeviceEventCallback)(int32_t eventType);

struct GraphicsPluginInterface
{
    // The renderer kind of the created device (4, the null device, until one is recorded).
    int32_t (*QueryRendererKind)();
    // Device events for plugins run on the engine's device-event list.
    void (*AddDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(PluginDeviceEventCallback callback);
    // Reserves count plugin event ids; answers the counter after the addition (it starts at 9).
    int32_t (*ReserveEventIds)(int32_t count);
};

// The graphics interface's identifier, as four words and as the two halves of the registry.
inline constexpr uint32_t kGraphicsPluginInterfaceIdWords[4] = {0xA4DDB544u, 0x7CBA0A9Cu, 0x6EB17B11u, 0x8C5AD492u};
inline constexpr uint64_t kGraphicsPluginInterfaceIdFirstHalf = 0x7CBA0A9CA4DDB544ull;
inline constexpr uint64_t kGraphicsPluginInterfaceIdSecondHalf = 0x8C5AD4926EB17B11ull;

GraphicsPluginInterface* GetGraphicsPluginInterface();
// Recorded when a device announces itself to the plugins.
void SetPluginRendererKind(int32_t kind);
int32_t GetPluginRendererKind();
// The event id counter back to its start (tests).
void ResetPluginEventIdsForTests();

// ---- Rendering extensions ----

typedef void (*RenderingExtEventFunction)(int32_t event, void* data);
typedef int32_t (*RenderingExtQueryFunction)(int32_t query);

struct RenderingExtensionPlugin
{
    void* handle;
    RenderingExtEventFunction event;
    RenderingExtQueryFunction query;
};

enum RenderingPluginQueryMode : int32_t
{
    // 1 unless some plugin answered with bit 0 set.
    kRenderingPluginQueryNoneAnswered = 0,
    // The OR of every answer.
    kRenderingPluginQueryAnyAnswered = 1,
    // Asks every plugin, answers 0.
    kRenderingPluginQueryNotify = 2,
};

// Nothing is kept when both functions are null.
void AddRenderingExtensionPlugin(void* handle, RenderingExtEventFunction event, RenderingExtQueryFunction query);
// Every event function in list order, on the calling thread.
void SendRenderingExtensionEvent(int32_t event, void* data);
// Every event function with event 6, through the current device in its command order.
void SendRenderingExtensionEventThroughDevice(void* data);
// 0 with no plugins or an unknown mode.
int32_t QueryRenderingPlugins(int32_t query, int32_t mode);
const dynamic_array<RenderingExtensionPlugin>& GetRenderingExtensionPlugins();
size_t GetRenderingExtensionPluginCount();

// ---- Shader compiler extensions ----

typedef void (*ShaderCompilerExtEventFunction)(int32_t event, void* data);

// What a shader-compiler plugin fills in when asked for its configuration (event 4).
class ShaderCompilerExtensionConfigInterface
{
public:
    virtual void DefineKeyword(const char* name) = 0;
    virtual void AddFirstTypeMask(uint32_t bits) = 0;
    virtual void AddSecondTypeMask(uint32_t bits) = 0;

protected:
    ~ShaderCompilerExtensionConfigInterface() = default;
};

class ShaderCompilerExtensionConfig : public ShaderCompilerExtensionConfigInterface
{
public:
    virtual ~ShaderCompilerExtensionConfig() = default;
    // A null name is ignored; a new keyword is registered.
    KAVRI_PLUGIN_CALLABLE void DefineKeyword(const char* name) override;
    KAVRI_PLUGIN_CALLABLE void AddFirstTypeMask(uint32_t bits) override { firstTypeMask |= bits; }
    KAVRI_PLUGIN_CALLABLE void AddSecondTypeMask(uint32_t bits) override { secondTypeMask |= bits; }

    ShaderKeywordSet keywords;
    uint32_t firstTypeMask = 0;
    uint32_t secondTypeMask = 0;
};

struct ShaderCompilerExtensionPlugin
{
    void* handle;
    ShaderCompilerExtEventFunction event;
    uint32_t firstTypeMask;
    uint32_t secondTypeMask;
};

// What an offered program is handed to the plugins with (event 2).
struct ShaderCompilerExtensionRequest
{
    void** result;
    uint32_t recordWord0;
    uint32_t recordWord2;
    uint32_t typeBits;
    uint32_t extra;
};

enum ShaderCompilerExtensionEvent : int32_t
{
    kShaderCompilerExtEventOffer = 2,
    kShaderCompilerExtEventConfigure = 4,
};

// Asks the plugin for its configuration; a plugin that defines no keyword is not kept.
void RegisterShaderCompilerExtension(void* handle, ShaderCompilerExtEventFunction event);
void SendShaderCompilerExtensionEvent(int32_t event, void* data);
// When offered is set and plugins exist: the plugins whose second type mask shares a bit with
// typeBits are offered the program in list order until one fills the result slot; offered
// becomes whether one did.
void OfferToShaderCompilerExtensions(void** result, const uint32_t* requestRecord, uint32_t typeBits, uint32_t extra, bool& offered);
bool AnyShaderCompilerExtensionForFirstMask(uint32_t bit);
bool AnyShaderCompilerExtensionForSecondMask(uint32_t bit);
bool KeywordsUsedByShaderCompilerExtensions(const ShaderKeywordSet& keywords);
const dynamic_array<ShaderCompilerExtensionPlugin>& GetShaderCompilerExtensionPlugins();
size_t GetShaderCompilerExtensionPluginCount();
// The union of every kept plugin's configuration.
const ShaderCompilerExtensionConfig& GetShaderCompilerExtensionConfig();

// ---- From the plugin loader ----

// The rendering and shader-compiler entry points of a loaded plugin (each may be null).
void RegisterNativePluginFunctions(void* handle, void* renderingExtEvent, void* renderingExtQuery, void* shaderCompilerExtEvent);
// Forgets every plugin of both lists and the joined configuration (the loader's unload).
void ClearNativePluginFunctions();
