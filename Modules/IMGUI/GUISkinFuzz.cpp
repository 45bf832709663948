// Fuzz entry for the built-in skin's stored form: the script fields of a GUISkin object (its font
// and five styles with their states, insets and references) as the data builder writes them after
// the object's own fields. The process's one managed runtime starts with the first input and loads
// our "KavriEngine.IMGUIModule.dll"; byte 0 picks the reader (bit 0: through the fields' own type
// tree, else bit 1: the stream in the swapped byte order), the rest is read into a fresh skin,
// whose styles are then asked what drawing asks of them. Damaged data must give the readers'
// errors, never a crash.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedClassSize.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
struct SkinModule : IMGUIModuleInterface
{
    MonoClass* styleClass = nullptr;
    MonoClass* GetGUIStyleClass() override { return styleClass; }
    GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind) override { return ::GetGUIStyleFieldFunctions(kind); }
};

struct FuzzedSkin
{
    MonoClass* skinClass = nullptr;
    MonoScriptCache* cache = nullptr;
    TypeTree* tree = nullptr;
};

// The module assemblies sit beside each other in the build's managed folder.
std::string IMGUIAssemblyPath()
{
    std::string path = KAVRI_MANAGED_TEXT_RENDERING_MODULE;
    const std::string text = "TextRenderingModule";
    path.replace(path.rfind(text), text.size(), "IMGUIModule");
    return path;
}

const FuzzedSkin* StartRuntime()
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    if (!runtime.Start(GetMonoTestScenario()))
        return nullptr;
    MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), IMGUIAssemblyPath().c_str());
    MonoImage* image = assembly != nullptr ? runtime.Table().mono_assembly_get_image(assembly) : nullptr;
    if (image == nullptr)
        return nullptr;
    RegisterIMGUIBindings();
    static SkinModule gui;
    static FuzzedSkin fuzzed;
    gui.styleClass = runtime.FindClass(image, "KavriEngine", "GUIStyle");
    fuzzed.skinClass = runtime.FindClass(image, "KavriEngine", "GUISkin");
    if (gui.styleClass == nullptr || fuzzed.skinClass == nullptr)
        return nullptr;
    SetIMGUIModule(&gui);
    CreateFixtureScriptManager();
    CreateSerializationHandlerSets();
    RegisterSafeReadConversions();
    fuzzed.cache = GetOrCreateMonoScriptCache(fuzzed.skinClass, false, nullptr, 0);
    RetainMonoScriptCache(fuzzed.cache);
    // The fields' stored tree, as the builder's type entry holds it below the object's own fields.
    MonoObject* shape = NewManagedObject(fuzzed.skinClass);
    if (shape == nullptr)
        return nullptr;
    fuzzed.tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    TypeTreeBuildTransfer build(*fuzzed.tree, kReadWriteFromSerializedFile, nullptr, 0);
    build.SetManagedRange(shape, GetManagedObjectInstanceSize(shape));
    build.AddNode("Base", "GUISkin", nullptr, 0);
    TransferScriptInstance(build, shape, fuzzed.skinClass, fuzzed.cache);
    build.EndNode();
    return &fuzzed;
}

// What drawing asks of a style read from data: its state for each flag and its rects.
void ExerciseStyle(MonoObject* skin, MonoClass* skinClass, const char* field)
{
    MonoClassField* slot = FindManagedField(skinClass, field);
    MonoObject* style = nullptr;
    if (slot == nullptr)
        return;
    MonoTestRuntime::Get().Table().mono_field_get_value(skin, slot, &style);
    if (style == nullptr)
        return;
    GUIStyle* record = nullptr;
    std::memcpy(&record, reinterpret_cast<uint8_t*>(style) + kManagedFirstFieldOffset, sizeof(record));
    if (record == nullptr)
        return;
    for (int bits = 0; bits < 32; ++bits)
        record->GetStyleState((bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0,
            [](const GUIStyleState& state) { return state.m_Background != 0; });
    const Rectf rect = record->GetContentRect(record->GetStyleRect(Rectf(10, 20, 100, 40)));
    Rectf imageRect(0, 0, 0, 0), textRect(0, 0, 0, 0);
    float width = 0, height = 0;
    Vector2f image(16, 16);
    GUIStyle::CalcContentRects(rect, image, Vector2f(30, 12), imageRect, textRect, width, height, record->m_ImagePosition,
        record->m_Alignment, record->m_ContentOffset);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzedSkin* fuzzed = [] {
        const FuzzedSkin* started = StartRuntime();
        if (started == nullptr)
            std::fprintf(stderr, "GUISkinFuzz: the managed runtime with our GUI assembly did not start\n");
        return started;
    }();
    // An empty range leaves the cursor on a null block (see the stream reader's fuzz entry).
    if (fuzzed == nullptr || size < 2)
        return 0;
    LogTestCapture quiet;
    MonoObject* skin = NewManagedObject(fuzzed->skinClass);
    if (skin == nullptr)
        return 0;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.resize_uninitialized(size - 1);
    std::memcpy(bytes.data(), data + 1, size - 1);
    MemoryCacheReader memory(&bytes);
    if ((data[0] & 1) != 0)
    {
        TypeTreeReadTransfer reader;
        CachedStreamReader& stream = reader.SetupReadTransfer(fuzzed->tree->Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
        stream.Init(memory, 0, uint32_t(bytes.size()));
        if (reader.BeginField("Base", "GUISkin", nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            TransferScriptInstance(reader, skin, fuzzed->skinClass, fuzzed->cache);
            reader.EndField();
        }
        stream.End();
    }
    else if ((data[0] & 2) != 0)
    {
        StreamReadTransferSwapped reader(0, kMemTempAlloc);
        reader.GetCachedReader().Init(memory, 0, uint32_t(bytes.size()));
        TransferScriptInstance(reader, skin, fuzzed->skinClass, fuzzed->cache);
        reader.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer reader(0, kMemTempAlloc);
        reader.GetCachedReader().Init(memory, 0, uint32_t(bytes.size()));
        TransferScriptInstance(reader, skin, fuzzed->skinClass, fuzzed->cache);
        reader.GetCachedReader().End();
    }
    for (const char* field : {"m_box", "m_button", "m_toggle", "m_label", "m_window"})
        ExerciseStyle(skin, fuzzed->skinClass, field);
    return 0;
}
