// Fuzz entry for script field binding: the process's one managed runtime starts with the first
// input; the input is a field path as animation data carries it, bound against the fixtures'
// FieldScript class. A path that binds must name a location inside the object, which is then
// written and read back through the bound field.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Playables/ScriptFieldBinding.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
MonoClass* StartRuntime()
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    if (!runtime.Start(GetMonoTestScenario()) || runtime.GetFixturesImage() == nullptr)
        return nullptr;
    CreateFixtureScriptManager();
    return runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Playables", "FieldScript");
}

size_t BoundFieldSize(int32_t kind)
{
    return kind == kBoundFieldDouble ? sizeof(double) : kind == kBoundFieldSingle ? sizeof(float) : 1;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MonoClass* klass = StartRuntime();
    if (klass == nullptr)
    {
        // A target that cannot start its runtime would pass every input unseen.
        static bool reported = (std::fprintf(stderr, "the managed runtime did not start: %s\n", MonoTestRuntime::Get().GetStartError().c_str()), true);
        (void)reported;
        abort();
    }
    static const int32_t instanceSize = GetManagedClassInstanceSize(klass);
    LogTestCapture quiet;
    // Paths are C strings: the input up to its first zero byte.
    // An empty input may come as a null pointer, which strnlen must not be given.
    const std::string path(reinterpret_cast<const char*>(data), size != 0 ? strnlen(reinterpret_cast<const char*>(data), size) : 0);
    BoundScriptField field{};
    if (!BindScriptFieldOfClass(path.c_str(), klass, field))
        return 0;
    if (field.offset < int32_t(2 * sizeof(void*)) || field.offset + int32_t(BoundFieldSize(field.kind)) > instanceSize)
        abort();
    MonoObject* instance = NewManagedObject(klass);
    if (instance == nullptr)
        return 0;
    WriteBoundValue(field, instance, 1.0f);
    if (ReadBoundValue(field, instance) != 1.0f)
        abort();
    return 0;
}
