// The graphics interface for plugins and the rendering and shader-compiler extension lists.
#include "Runtime/RenderLoops/Common/NativePluginInterfaces.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>

namespace
{
constexpr int32_t kNullRendererKind = 4;
constexpr int32_t kFirstPluginEventId = 9;
constexpr int32_t kRenderingExtEventThroughDevice = 6;
// Added to the type bits that plugins receive in a request, but not used when choosing which
// plugins to ask.
constexpr uint32_t kOfferedTypeBit = 0x40;

std::atomic<int32_t> s_RendererKind{kNullRendererKind};
// Atomic because plugins may reserve ids from other threads than the main one.
std::atomic<int32_t> s_PluginEventIds{kFirstPluginEventId};

// The two plugin lists and the shader-compiler configuration, each made at start-up and freed
// at clean-up by a registration of its own (made on first use before start-up).
dynamic_array<RenderingExtensionPlugin>* s_Rendering = nullptr;
dynamic_array<ShaderCompilerExtensionPlugin>* s_ShaderCompiler = nullptr;
ShaderCompilerExtensionConfig* s_Config = nullptr;

// Makes the list on first use, so a plugin can register before start-up has run. The pointer is
// constant-initialised to null, so this works even from another file's static constructor.
// Functions that only read test the pointer instead, so that they do not create a list.
dynamic_array<RenderingExtensionPlugin>& RenderingList()
{
    if (s_Rendering == nullptr)
        s_Rendering = KAVRI_NEW(dynamic_array<RenderingExtensionPlugin>, kMemRenderer)(kMemRenderer);
    return *s_Rendering;
}
dynamic_array<ShaderCompilerExtensionPlugin>& ShaderCompilerList()
{
    if (s_ShaderCompiler == nullptr)
        s_ShaderCompiler = KAVRI_NEW(dynamic_array<ShaderCompilerExtensionPlugin>, kMemShader)(kMemShader);
    return *s_ShaderCompiler;
}
ShaderCompilerExtensionConfig& Config()
{
    if (s_Config == nullptr)
        s_Config = KAVRI_NEW(ShaderCompilerExtensionConfig, kMemShader)();
    return *s_Config;
}

// Takes the pointer by reference and clears it, so the next use makes a new object instead of
// touching the freed one. The label has to be the one the object was allocated with.
template <typename T>
void Free(T*& object, MemLabel label)
{
    KAVRI_DELETE(object, label);
    object = nullptr;
}

// Adapters to the callback signature of the registrations below; the argument is not used.
void MakeRenderingList(void*) { RenderingList(); }
void FreeRenderingList(void*) { Free(s_Rendering, kMemRenderer); }
void MakeShaderCompilerList(void*) { ShaderCompilerList(); }
void FreeShaderCompilerList(void*) { Free(s_ShaderCompiler, kMemShader); }
void MakeConfig(void*) { Config(); }
void FreeConfig(void*) { Free(s_Config, kMemShader); }
RegisterRuntimeInitializeAndCleanup s_RenderingListRegistration(MakeRenderingList, FreeRenderingList, 0);
RegisterRuntimeInitializeAndCleanup s_ShaderCompilerListRegistration(MakeShaderCompilerList, FreeShaderCompilerList, 0);
RegisterRuntimeInitializeAndCleanup s_ConfigRegistration(MakeConfig, FreeConfig, 0);

// What plugins call through the interface table. It reads the same value as GetPluginRendererKind,
// but realigns the stack for its caller first.
KAVRI_PLUGIN_CALLABLE int32_t QueryRendererKind()
{
    return s_RendererKind.load(std::memory_order_acquire);
}

KAVRI_PLUGIN_CALLABLE void AddDeviceEventCallback(PluginDeviceEventCallback callback)
{
    // A full list reports "Callback registration failed. Increase kMaxCallback." and adds nothing.
    GetEngineEventCallbacks().graphicsDeviceEvent.Register(callback);
}

KAVRI_PLUGIN_CALLABLE void RemoveDeviceEventCallback(PluginDeviceEventCallback callback)
{
    GetEngineEventCallbacks().graphicsDeviceEvent.Unregister(callback);
}

// One atomic addition, so two plugins reserving at the same moment cannot get the same answer.
// From the start value 9, a call for 3 answers 12 and a following call for 2 answers 14.
KAVRI_PLUGIN_CALLABLE int32_t ReserveEventIds(int32_t count)
{
    return s_PluginEventIds.fetch_add(count, std::memory_order_acq_rel) + count;
}

// Filled by position, so the order must match the fields of GraphicsPluginInterface. The add and
// remove functions have the same type, and the compiler would not notice if they were swapped.
GraphicsPluginInterface s_GraphicsInterface = {QueryRendererKind, AddDeviceEventCallback, RemoveDeviceEventCallback, ReserveEventIds};
}

// The table is static, so a plugin may keep the pointer; ClearNativePluginFunctions does not touch
// it.
GraphicsPluginInterface* GetGraphicsPluginInterface()
{
    return &s_GraphicsInterface;
}

// The release store pairs with the acquire loads in both readers, so a thread that sees the new
// kind also sees what was written before it.
void SetPluginRendererKind(int32_t kind)
{
    s_RendererKind.store(kind, std::memory_order_release);
}

int32_t GetPluginRendererKind()
{
    return s_RendererKind.load(std::memory_order_acquire);
}

void ResetPluginEventIdsForTests()
{
    s_PluginEventIds.store(kFirstPluginEventId, std::memory_order_release);
}

// ---- Rendering extensions ----

void AddRenderingExtensionPlugin(void* handle, RenderingExtEventFunction event, RenderingExtQueryFunction query)
{
    // One function is enough to be kept, so each loop over the list has to test the function it
    // calls. Duplicates are not looked for: a plugin added twice is called twice.
    if (event == nullptr && query == nullptr)
        return;
    RenderingList().push_back(RenderingExtensionPlugin{handle, event, query});
}

void SendRenderingExtensionEvent(int32_t event, void* data)
{
    if (s_Rendering == nullptr)
        return;
    // An event function must not register or clear plugins, because that would grow or free the
    // array while it is being walked.
    for (const RenderingExtensionPlugin& plugin : *s_Rendering)
        if (plugin.event != nullptr)
            plugin.event(event, data);
}

void SendRenderingExtensionEventThroughDevice(void* data)
{
    if (s_Rendering == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Only queues the calls. The data pointer travels without a size, so what it points to must
    // stay valid until the device has reached the callbacks.
    for (const RenderingExtensionPlugin& plugin : *s_Rendering)
        if (plugin.event != nullptr)
            device->InsertCallbackKind6(plugin.event, data);
}

int32_t QueryRenderingPlugins(int32_t query, int32_t mode)
{
    // Having no plugins answers 0 in every mode, even in the one that gives 1 when no plugin
    // answers.
    if (s_Rendering == nullptr || s_Rendering->empty())
        return 0;
    // Tested before the loop, so an unknown mode asks no plugin at all.
    if (mode != kRenderingPluginQueryNoneAnswered && mode != kRenderingPluginQueryAnyAnswered && mode != kRenderingPluginQueryNotify)
        return 0;
    int32_t answers = 0;
    // Does not stop at the first answer: plugins may act on the query, and the notify mode relies
    // on each of them being asked.
    for (const RenderingExtensionPlugin& plugin : *s_Rendering)
        if (plugin.query != nullptr)
            answers |= plugin.query(query);
    switch (mode)
    {
        // Flips bit 0 only: 0 becomes 1 and 1 becomes 0, while higher bits pass through, so 2
        // becomes 3.
        case kRenderingPluginQueryNoneAnswered: return answers ^ 1;
        case kRenderingPluginQueryAnyAnswered: return answers;
        default: return 0;
    }
}

// Makes an empty list when there is none, so there is always something to refer to. The reference
// ends when the list is freed by ClearNativePluginFunctions or at clean-up.
const dynamic_array<RenderingExtensionPlugin>& GetRenderingExtensionPlugins()
{
    return RenderingList();
}

size_t GetRenderingExtensionPluginCount()
{
    return s_Rendering != nullptr ? s_Rendering->size() : 0;
}

// ---- Shader compiler extensions ----

void ShaderCompilerExtensionConfig::DefineKeyword(const char* name)
{
    if (name == nullptr)
        return;
    keywords.Enable(GetOrCreateShaderKeyword(name));
}

void RegisterShaderCompilerExtension(void* handle, ShaderCompilerExtEventFunction event)
{
    // The normal case for a plugin without a shader-compiler entry point, since the loader passes
    // on all three pointers.
    if (event == nullptr)
        return;
    // The plugin fills a configuration of its own first. Its masks can then be stored with it, and
    // a plugin that is turned away leaves the joined configuration unchanged.
    ShaderCompilerExtensionConfig config;
    // Cast to the interface before it becomes a void pointer, because that is the type the plugin
    // has to cast it back to. The object lives on this stack frame, so the plugin must not keep
    // the pointer.
    event(kShaderCompilerExtEventConfigure, static_cast<ShaderCompilerExtensionConfigInterface*>(&config));
    // Without keywords the plugin could never be asked about a program.
    if (config.keywords.IsEmpty())
        return;
    ShaderCompilerList().push_back(ShaderCompilerExtensionPlugin{handle, event, config.firstTypeMask, config.secondTypeMask});
    // The joined configuration only grows: masks 0x1 and 0x4 from two plugins become 0x5.
    ShaderCompilerExtensionConfig& global = Config();
    global.keywords.Union(config.keywords);
    global.AddFirstTypeMask(config.firstTypeMask);
    global.AddSecondTypeMask(config.secondTypeMask);
}

void SendShaderCompilerExtensionEvent(int32_t event, void* data)
{
    if (s_ShaderCompiler == nullptr)
        return;
    for (const ShaderCompilerExtensionPlugin& plugin : *s_ShaderCompiler)
        if (plugin.event != nullptr)
            plugin.event(event, data);
}

void OfferToShaderCompilerExtensions(void** result, const uint32_t* requestRecord, uint32_t typeBits, uint32_t extra, bool& offered)
{
    if (!offered || s_ShaderCompiler == nullptr || s_ShaderCompiler->empty())
        return;
    // Reads words 0 and 2, so the record needs at least three words. All plugins share this one
    // request, and it is valid only during the calls.
    ShaderCompilerExtensionRequest request = {result, requestRecord[0], requestRecord[2], typeBits | kOfferedTypeBit, extra};
    for (const ShaderCompilerExtensionPlugin& plugin : *s_ShaderCompiler)
    {
        // Tested before each call, so the first plugin to fill the slot wins, and a slot that is
        // already filled on entry means that nobody is asked.
        if (*result != nullptr)
            break;
        // Compares with the caller's bits, without the one added to the request. A plugin whose
        // mask holds only the added bit is not asked unless the caller set that bit too.
        if ((plugin.secondTypeMask & typeBits) != 0 && plugin.event != nullptr)
            plugin.event(kShaderCompilerExtEventOffer, &request);
    }
    offered = *result != nullptr;
}

// The member pointer selects which of the two masks is tested, so both public questions share one
// loop. Bit 5 tests 0x20; from 32 on the shift would be undefined, so the answer is false.
static bool AnyMaskHasBit(uint32_t ShaderCompilerExtensionPlugin::*mask, uint32_t bit)
{
    if (s_ShaderCompiler == nullptr || bit >= 32)
        return false;
    for (const ShaderCompilerExtensionPlugin& plugin : *s_ShaderCompiler)
        if ((plugin.*mask & (1u << bit)) != 0)
            return true;
    return false;
}

bool AnyShaderCompilerExtensionForFirstMask(uint32_t bit)
{
    return AnyMaskHasBit(&ShaderCompilerExtensionPlugin::firstTypeMask, bit);
}

bool AnyShaderCompilerExtensionForSecondMask(uint32_t bit)
{
    return AnyMaskHasBit(&ShaderCompilerExtensionPlugin::secondTypeMask, bit);
}

// Compares the set word by word with the joined keywords of all kept plugins, so one shared
// keyword is enough. It tells that some plugin may care, not which one.
bool KeywordsUsedByShaderCompilerExtensions(const ShaderKeywordSet& keywords)
{
    if (s_Config == nullptr)
        return false;
    for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
        if ((keywords.words[i] & s_Config->keywords.words[i]) != 0)
            return true;
    return false;
}

const dynamic_array<ShaderCompilerExtensionPlugin>& GetShaderCompilerExtensionPlugins()
{
    return ShaderCompilerList();
}

size_t GetShaderCompilerExtensionPluginCount()
{
    return s_ShaderCompiler != nullptr ? s_ShaderCompiler->size() : 0;
}

// Makes an empty configuration when there is none; the reference ends when the configuration is
// freed.
const ShaderCompilerExtensionConfig& GetShaderCompilerExtensionConfig()
{
    return Config();
}

// ---- From the plugin loader ----

void RegisterNativePluginFunctions(void* handle, void* renderingExtEvent, void* renderingExtQuery, void* shaderCompilerExtEvent)
{
    // A null pointer stays null through the cast, and each registration deals with missing
    // functions itself.
    AddRenderingExtensionPlugin(handle, reinterpret_cast<RenderingExtEventFunction>(renderingExtEvent),
        reinterpret_cast<RenderingExtQueryFunction>(renderingExtQuery));
    // Calls into the plugin before returning, to ask for its configuration, so the plugin must be
    // ready for events by now.
    RegisterShaderCompilerExtension(handle, reinterpret_cast<ShaderCompilerExtEventFunction>(shaderCompilerExtEvent));
}

// Must run before the plugins' code is unloaded, because the lists hold pointers into it. It
// reuses the clean-up functions, which leave the pointers null, so a later registration starts
// with new lists. Device-event callbacks and reserved event ids are not affected.
void ClearNativePluginFunctions()
{
    FreeRenderingList(nullptr);
    FreeShaderCompilerList(nullptr);
    FreeConfig(nullptr);
}
