// Fuzz entry for JSON reading of script objects: the process's one managed runtime starts with
// the first input; byte 0 picks the fixture class (every field kind, callbacks, a composition
// cycle, a fixed-size buffer), the rest is JSON text read into a fresh constructed instance
// through the JSON read kind's commands, and the object is then written back to text. Damaged
// text must be refused or converted without reading past it, and nothing may crash.
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <cstdint>
#include <cstring>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
constexpr int kFuzzedClassCount = 4;

struct FuzzedClasses
{
    MonoClass* classes[kFuzzedClassCount];
};

const FuzzedClasses* StartRuntime()
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    if (!runtime.Start(GetMonoTestScenario()) || runtime.GetFixturesImage() == nullptr)
        return nullptr;
    static FuzzedClasses fuzzed;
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
    MonoClass* klass = fuzzed->classes[data[0] % kFuzzedClassCount];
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
    return 0;
}
