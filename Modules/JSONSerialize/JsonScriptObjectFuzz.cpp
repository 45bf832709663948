// Fuzz entry for JSON reading of script objects: the process's one managed runtime starts with
// the first input; byte 0 picks the fixture class (bits 0-1: every field kind, callbacks, a
// composition cycle, a fixed-size buffer; bit 3 instead the class of GUI styles in every shape,
// read through the GUIStyle row of a published GUI module) and bit 2 pretty-prints the written
// text. The rest is JSON text read into a fresh constructed instance through the JSON read
// kind's commands, and the object is then written back to text. Damaged text must be refused or
// converted without reading past it, and nothing may crash.
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <cstdint>
#include <cstring>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
constexpr int kFuzzedClassCount = 4;

struct FuzzedClasses
{
    MonoClass* classes[kFuzzedClassCount];
    MonoClass* styled;
};

// The native records behind the fixture's styles, freed after each input (the style class has no
// finaliser, so nothing reads a record once its input is done).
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
void FreeInputStyles()
{
    for (GUIStyle* style : InputStyles())
        KAVRI_DELETE(style, kMemDefault);
    InputStyles().clear();
}

// The GUI module as the JSON tables see it: the fixture's style class.
struct FuzzGUIModule : IMGUIModuleInterface
{
    MonoClass* styleClass = nullptr;
    MonoClass* GetGUIStyleClass() override { return styleClass; }
};

const FuzzedClasses* StartRuntime()
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    if (!runtime.Start(GetMonoTestScenario()) || runtime.GetFixturesImage() == nullptr)
        return nullptr;
    static FuzzedClasses fuzzed;
    static FuzzGUIModule gui;
    gui.styleClass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Json", "GUIStyle");
    fuzzed.styled = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Json", "StyledFields");
    if (gui.styleClass == nullptr || fuzzed.styled == nullptr)
        return nullptr;
    RegisterInternalCall("KavriTest.Json.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&FuzzStyle_Internal_Create));
    // Published before the tables are built, which then hold the style row.
    SetIMGUIModule(&gui);
    CreateFixtureScriptManager();
    CreateSerializationHandlerSets();
    BuildJsonCommandTables();
    RegisterGradientBindings();
    RegisterRectOffsetBindings();
    const char* const names[kFuzzedClassCount] = {"EveryKind", "OuterCallbacks", "Chain", "Buffered"};
    for (int i = 0; i < kFuzzedClassCount; ++i)
    {
        fuzzed.classes[i] = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Json", names[i]);
        if (fuzzed.classes[i] == nullptr)
            return nullptr;
    }
    return &fuzzed;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzedClasses* fuzzed = StartRuntime();
    if (fuzzed == nullptr || size < 1)
        return 0;
    // Wrong kinds and depth are reported through the log; the reports are expected here.
    LogTestCapture quiet;
    MonoClass* klass = (data[0] & 8) != 0 ? fuzzed->styled : fuzzed->classes[data[0] % kFuzzedClassCount];
    MonoObject* instance = NewManagedObject(klass);
    if (instance == nullptr)
        return 0;
    RunDefaultConstructor(instance);
    // The reader parses in place: a writable, terminated copy.
    EngineString text(kMemTempAlloc);
    text.Assign(reinterpret_cast<const char*>(data + 1), size - 1);
    EngineString error(kMemTempAlloc);
    if (JsonToExistingObject(text.GetMutableData(), instance, error, 0))
    {
        EngineString written(kMemTempAlloc);
        ObjectToJson(instance, written, (data[0] & 4) != 0, 0);
    }
    FreeInputStyles();
    return 0;
}
