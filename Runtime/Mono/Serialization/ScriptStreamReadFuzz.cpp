// Fuzz entry for streamed reading of script data: the process's one managed runtime starts with
// the first input; byte 0 picks the fixture class (bit 0: the class with every primitive field
// kind, or the one with arrays, lists, a fixed buffer and value-type arrays; bit 2 overrides both
// with the class of GUIStyle fields) and the byte order (bit 1), the rest is read into a fresh
// instance through the class's command list. Damaged counts and lengths must allocate nothing
// and read nothing past the data.
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <cstdint>
#include <cstring>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
struct FuzzedClasses
{
    MonoClass* classes[3];
    MonoScriptCache* caches[3];
};

// The styles' records of one input, freed after it: its objects are garbage then and nothing
// reads them again.
std::vector<GUIStyle*>& InputStyles()
{
    static std::vector<GUIStyle*> styles;
    return styles;
}
void* FuzzStyle_Internal_Create()
{
    InputStyles().push_back(KAVRI_NEW(GUIStyle, kMemDefault)());
    return InputStyles().back();
}

// The GUI module's interface with the module's own style row functions.
struct FuzzStyleModule : IMGUIModuleInterface
{
    MonoClass* styleClass = nullptr;
    MonoClass* GetGUIStyleClass() override { return styleClass; }
    GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind) override { return ::GetGUIStyleFieldFunctions(kind); }
};

const FuzzedClasses* StartRuntime()
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    if (!runtime.Start(GetMonoTestScenario()) || runtime.GetFixturesImage() == nullptr)
        return nullptr;
    static FuzzedClasses fuzzed;
    static FuzzStyleModule gui;
    RegisterInternalCall("KavriTest.Json.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&FuzzStyle_Internal_Create));
    gui.styleClass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Json", "GUIStyle");
    if (gui.styleClass == nullptr)
        return nullptr;
    SetIMGUIModule(&gui);
    CreateFixtureScriptManager();
    CreateSerializationHandlerSets();
    RegisterSafeReadConversions();
    const char* const names[3] = {"AllPrimitivesScript", "ArraysScript", "StyledScript"};
    for (int i = 0; i < 3; ++i)
    {
        fuzzed.classes[i] = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Serialization", names[i]);
        if (fuzzed.classes[i] == nullptr)
            return nullptr;
        fuzzed.caches[i] = GetOrCreateMonoScriptCache(fuzzed.classes[i], false, nullptr, 0);
        RetainMonoScriptCache(fuzzed.caches[i]);
    }
    return &fuzzed;
}

template<class Reader>
void ReadScript(dynamic_array<uint8_t>& bytes, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    MemoryCacheReader memory(&bytes);
    Reader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Init(memory, 0, uint32_t(bytes.size()));
    TransferScriptInstance(reader, instance, klass, cache);
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzedClasses* fuzzed = StartRuntime();
    // An empty range leaves the cursor on a null block (see the stream reader's fuzz entry).
    if (fuzzed == nullptr || size < 2)
        return 0;
    // Corruption is reported through the log; the reports are expected here.
    LogTestCapture quiet;
    const int which = (data[0] & 4) != 0 ? 2 : data[0] & 1;
    MonoObject* instance = NewManagedObject(fuzzed->classes[which]);
    if (instance == nullptr)
        return 0;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_uninitialized(size - 1);
    std::memcpy(bytes.data(), data + 1, size - 1);
    if ((data[0] & 2) != 0)
        ReadScript<StreamReadTransferSwapped>(bytes, instance, fuzzed->classes[which], fuzzed->caches[which]);
    else
        ReadScript<StreamReadTransfer>(bytes, instance, fuzzed->classes[which], fuzzed->caches[which]);
    for (GUIStyle* style : InputStyles())
        KAVRI_DELETE(style, kMemDefault);
    InputStyles().clear();
    return 0;
}
