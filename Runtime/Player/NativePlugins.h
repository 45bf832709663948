// Native plugins: preloading every library of the data folder's "Plugins" folder, loading a plugin
// by name, and the optional entry points through which a plugin meets the engine.
#pragma once

#include <cstdint>

class EngineString;

// The engine's plugin interface registry: one process-wide record through which plugins look up
// engine interfaces by a 128-bit identifier.
struct KavriInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

// The table handed to plugins; the last two entries take the identifier as its two halves. The
// graphics interface (GraphicsPluginInterface) is registered under its identifier at start-up.
struct KavriInterfaces
{
    void* (*GetInterface)(KavriInterfaceGUID guid);
    void (*RegisterInterface)(KavriInterfaceGUID guid, void* ptr);
    void* (*GetInterfaceByHalves)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceByHalves)(uint64_t high, uint64_t low, void* ptr);
};
KavriInterfaces* GetKavriInterfaces();

typedef void (*KavriPluginLoadFunction)(KavriInterfaces* interfaces);
typedef void (*KavriPluginUnloadFunction)();
typedef void (*KavriSetGraphicsDeviceFunction)(void* device, int32_t deviceType, int32_t eventType);
typedef void (*KavriRenderEventFunction)(int32_t eventID);
typedef void* KavriPluginEntryPoint;

// The optional entry points of a plugin, in lookup order.
struct PluginEntryPoints
{
    KavriSetGraphicsDeviceFunction setGraphicsDevice;
    KavriRenderEventFunction renderEvent;
    KavriPluginEntryPoint getAudioEffectDefinitions;
    KavriPluginLoadFunction pluginLoad;
    KavriPluginUnloadFunction pluginUnload;
    KavriPluginEntryPoint renderingExtEvent;
    KavriPluginEntryPoint renderingExtQuery;
    KavriPluginEntryPoint shaderCompilerExtEvent;
};

struct PluginRecord
{
    void* libraryHandle;
    PluginEntryPoints entryPoints;
};

extern const char* const kPluginEntryPointNames[8];

EngineString GetPluginsFolder();
// Opens every library below the plugins folder in passes until a pass opens nothing; true when
// at least one library was opened.
bool PreloadPlugins();
// Below a given folder (tests).
bool PreloadPluginsFromFolder(const EngineString& pluginsFolder);

// "<A>/<dir>/lib<name>.so", "<A>/<dir>/<name>.so", then the same below B, where A is the plugins
// folder's "x86" when that exists and B the plugins folder; the name itself when none exists.
EngineString FindPluginPath(const EngineString& name);
EngineString FindPluginPathInFolder(const EngineString& pluginsFolder, const EngineString& name);

// The path the library was loaded from, or the name itself when no file was found, the name was
// refused or the library did not open. A name with a ".." component is refused.
const char* LoadPlugin(const char* name, void** outHandle = nullptr);

// Keeps one record per library handle and runs the load-time entry points.
void RegisterPluginEntryPoints(void* libraryHandle, const PluginEntryPoints& entryPoints);
// KavriPluginUnload of every record in load order, then closes each library.
void UnloadAllPlugins();

int GetPluginRecordCount();
const PluginRecord* GetPluginRecord(int index);
// The loaded native plugins in load order, and the audio effect definitions plugin `index` hands
// out through KavriGetAudioEffectDefinitions (its count, or 0 and null without that entry point).
typedef int (*KavriGetAudioEffectDefinitionsFunction)(void*** definitions);
int GetNativePluginCount();
int GetNativePluginAudioEffectDefinitions(int index, void*** definitions);
// Every plugin's KavriRenderEvent in load order.
void SendPluginRenderEvent(int32_t eventID);
// The device fan-out (also SendGraphicsDeviceEvent): event 0 makes the renderer the plugin
// renderer; engine event list 60 runs with the event, then every plugin's KavriSetGraphicsDevice
// in load order, plugins registered during the fan-out included; after event 1 (shutdown) the
// renderer is 4 (null) again. The devices reach it through
// NotifyGraphicsDeviceEvent (Runtime/GfxDevice/GfxDeviceRegistry.h).
void PluginsSetGraphicsDevice(void* device, int32_t renderer, int32_t eventType);
inline void SendGraphicsDeviceEvent(void* device, int32_t renderer, int32_t eventType) { PluginsSetGraphicsDevice(device, renderer, eventType); }
// The renderer plugins are told of: 4 (null) until a device announces itself.
int32_t GetPluginRenderer();

// Makes LoadPlugin the loader of the build's preloaded plugins.
void InstallPluginLibraryLoader();
