// Script serialization against the engine's own transfers: writing and then reading 10,000
// instances of a twenty-field script class (ten ints, ten floats) through their command lists,
// against a native class of the same layout through its Transfer function, in the same run. The
// ratio is reported as a counter. Host build only (the emulator distorts managed code's cost).
#include "KavriBuildPaths.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
// Writes 10,000 script instances to a byte buffer and reads them back, does the same with 10,000
// native structs, and reports both times and their ratio. Both element types offer a Transfer
// method, so one template drives either side through the same writer and reader. The body installs
// the scripting runtime, fills both vectors with their values and keeps the managed objects
// reachable through one pinned array. After the loop the two buffer sizes are compared, and the
// runtime set-up is then undone.
constexpr int kInstanceCount = 10000;

// Twenty four-byte fields, all ints first and then all floats. Transfer visits them in that order
// for writing and for reading, which a stream of plain values depends on.
struct NativeTwentyFields
{
    int32_t i[10];
    float f[10];

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Static tables, so the names are not set up again on each of the 10,000 calls in a pass.
        static const char* const kIntNames[10] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9"};
        static const char* const kFloatNames[10] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
        for (int n = 0; n < 10; ++n)
            transfer.Transfer(i[n], kIntNames[n]);
        for (int n = 0; n < 10; ++n)
            transfer.Transfer(f[n], kFloatNames[n]);
    }
};

// Gives a managed object the same Transfer shape as the native struct. It owns nothing: the pinned
// array keeps the instance alive and the benchmark holds the cache reference.
struct ScriptInstance
{
    MonoObject* instance;
    MonoClass* klass;
    MonoScriptCache* cache;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptInstance(transfer, instance, klass, cache);
    }
};

// Writes every value into one buffer, then reads them all back; the seconds of both passes.
template<class Value>
double WriteAndRead(std::vector<Value>& values, dynamic_array<uint8_t>& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    bytes.clear();
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer writer(0);
        writer.GetCachedWriter().Init(cache);
        for (Value& value : values)
            value.Transfer(writer);
        // Finishes the stream while its cache still exists; the reader below then takes the
        // finished length from bytes.size().
        writer.GetCachedWriter().CompleteWriting();
    }
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0, kMemTempAlloc);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        // Reads into the same elements in the order they were written, because the position in the
        // stream is what ties a value to its element.
        for (Value& value : values)
            value.Transfer(reader);
        reader.GetCachedReader().End();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScriptWriteReadAgainstNativeTransfer(benchmark::State& state)
{
    // Checked before the runtime is touched, so a skipped run leaves nothing to undo.
    if (KAVRI_UNDER_EMULATOR)
    {
        state.SkipWithError("not measured under the emulator");
        return;
    }
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    // One runtime per process: another benchmark may have started it already.
    static bool started = runtime.IsRunning() || runtime.Start(MonoTestScenario{"Mono", "libmono.so", "v2.0.50727", true});
    // The start result is a static and is worked out once per process, so after a failed start
    // later calls end up here too instead of trying again.
    if (!started || runtime.GetFixturesImage() == nullptr)
    {
        state.SkipWithError(("the managed runtime did not start: " + runtime.GetStartError()).c_str());
        return;
    }
    // The benchmark library may call this function several times while it settles on an iteration
    // count, so what is installed here is removed again at the end of each call.
    InstallScriptingRuntimeProvider();
    InstallFixtureImageTable(runtime.GetCoreModuleImage());
    MonoManager manager(kMemManager);
    FillCommonManagedClasses(manager.GetCommonManagedClassTable());
    {
        LogTestCapture quiet;
        BuildCoreScriptingClasses();
    }
    CreateSerializationHandlerSets();
    MonoClass* klass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Serialization", "TwentyFieldScript");
    MonoMethod* fill = runtime.FindMethod(klass, "Fill", 1);
    MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, nullptr, 0);
    // Matched by the release after the loop; the script elements all share this one cache through
    // a plain pointer.
    RetainMonoScriptCache(record);

    std::vector<ScriptInstance> scripts;
    std::vector<NativeTwentyFields> natives(kInstanceCount);
    for (int n = 0; n < kInstanceCount; ++n)
    {
        MonoObject* instance = NewManagedObject(klass);
        void* arguments[] = {instance};
        runtime.Invoke(fill, nullptr, arguments, nullptr);
        scripts.push_back({instance, klass, record});
        for (int k = 0; k < 10; ++k)
        {
            // For k = 0 the fields become 1 and 0.5, for k = 9 they become 10 and 9.5, the same in
            // each native instance.
            natives[size_t(n)].i[k] = k + 1;
            natives[size_t(n)].f[k] = float(k) + 0.5f;
        }
    }
    // The managed objects stay reachable through a pinned array while the benchmark runs.
    void* keep = NewManagedArray(GetCommonManagedClasses().objectClass, int(sizeof(void*)), kInstanceCount);
    for (int n = 0; n < kInstanceCount; ++n)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(keep, uint32_t(n), int(sizeof(void*)))), scripts[size_t(n)].instance);
    // One handle on the array keeps all 10,000 instances reachable, so they need no handles of
    // their own.
    const uint32_t pin = runtime.Table().mono_gchandle_new(static_cast<MonoObject*>(keep), 1);

    dynamic_array<uint8_t> scriptBytes(kMemTempAlloc);
    dynamic_array<uint8_t> nativeBytes(kMemTempAlloc);
    double scriptSeconds = 0;
    double nativeSeconds = 0;
    for (auto _ : state)
    {
        scriptSeconds += WriteAndRead(scripts, scriptBytes);
        nativeSeconds += WriteAndRead(natives, nativeBytes);
    }
    // Compares only the lengths from the last round, not the contents. A difference means that the
    // sides stored different amounts of data, which would make the ratio meaningless.
    if (scriptBytes.size() != nativeBytes.size())
        state.SkipWithError("the script and the native class stored different forms");
    const double rounds = double(state.iterations());
    state.counters["script_ms"] = scriptSeconds * 1e3 / rounds;
    state.counters["native_ms"] = nativeSeconds * 1e3 / rounds;
    state.counters["ratio"] = nativeSeconds > 0 ? scriptSeconds / nativeSeconds : 0;
    // An item is one instance, written and read on both sides: 3 iterations count as 30,000.
    state.SetItemsProcessed(int64_t(rounds) * kInstanceCount);

    // The array may be collected from here on, so the script elements must not be used after this
    // point.
    runtime.Table().mono_gchandle_free(pin);
    ReleaseMonoScriptCache(record);
    DestroySerializationHandlerSets();
    SetScriptingImageTableProvider(nullptr);
    RemoveScriptingRuntimeProvider();
}
BENCHMARK(BM_ScriptWriteReadAgainstNativeTransfer)->Unit(benchmark::kMillisecond);
} // namespace
