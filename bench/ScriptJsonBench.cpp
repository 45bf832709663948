// JSON of script objects against the binary stream of the same object: writing and then reading
// an object holding a 1,000-element array of a nested class (an int, a float, a string and a
// struct each) as JSON text through the JSON kinds, and as a byte stream through the stream
// kinds, in the same run. The ratio is reported as a counter. Host build only.
#include "KavriBuildPaths.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "bench/MonoBenchRuntime.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// Takes one managed object through two round trips, to JSON text and back and to a byte stream and
// back, and reports both costs and their ratio. The benchmark body makes the object, pins it and
// builds one command list per stream direction; each iteration then runs both helpers on that same
// object. The helpers return elapsed seconds and leave their output in buffers owned by the body,
// so the sizes reported at the end are those of the last round. The handler sets and JSON tables
// are made before the lists are built and the conversions run.
constexpr int kRecordCount = 1000;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The timed span covers the copy as well as both conversions, so the JSON figure includes the
// price of a reader that parses in place. The written text stays in the caller's string, where its
// size is read after the loop.
double JsonWriteAndRead(MonoObject* object, EngineString& text)
{
    const auto start = std::chrono::steady_clock::now();
    text.clear();
    ObjectToJson(object, text, false, 0);
    // The reader parses in place, so it gets a copy, as the scripting calls do.
    EngineString copy(text.c_str(), text.size(), kMemTempAlloc);
    EngineString error(kMemTempAlloc);
    JsonToExistingObject(copy.GetMutableData(), object, error, 0);
    return Seconds(start);
}

double StreamWriteAndRead(MonoObject* object, MonoClass* klass, const SerializationCommandList& write, const SerializationCommandList& read, dynamic_array<uint8_t>& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    // Holds the raw address of the object, which stays good only because the caller keeps a pinned
    // handle on it.
    const ManagedInstanceLocation location = {1, reinterpret_cast<uint8_t*>(object), klass, -1};
    bytes.clear();
    {
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer writer(0);
        writer.GetCachedWriter().Init(cache);
        RunSerializationCommands(write.commands.data(), int32_t(write.commands.size()), location, &writer);
        // Has to come before the reader is set up, because the reader's range is taken from
        // bytes.size().
        writer.GetCachedWriter().CompleteWriting();
    }
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(0, kMemTempAlloc);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        RunSerializationCommands(read.commands.data(), int32_t(read.commands.size()), location, &reader);
        reader.GetCachedReader().End();
    }
    return Seconds(start);
}

void BM_ScriptJsonAgainstBinaryStream(benchmark::State& state)
{
    MonoTestRuntime* runtime = BenchManagedRuntime(state);
    if (runtime == nullptr)
        return;
    MonoManager* manager = CreateFixtureScriptManager();
    CreateSerializationHandlerSets();
    BuildJsonCommandTables();
    MonoClass* klass = runtime->FindClass(runtime->GetFixturesImage(), "KavriTest.Json", "RecordList");
    int count = kRecordCount;
    // Mono's invoke takes a value-type argument by address, so the array holds a pointer to count,
    // which must live until the call returns.
    void* arguments[] = {&count};
    MonoObject* object = runtime->Invoke(runtime->FindMethod(klass, "Make", 1), nullptr, arguments, nullptr);
    // No handle has been taken yet, so this exit only undoes the handler sets and the manager.
    if (object == nullptr)
    {
        state.SkipWithError("the fixture object was not made");
        DestroySerializationHandlerSets();
        DestroyFixtureScriptManager(manager);
        return;
    }
    const uint32_t pin = runtime->Table().mono_gchandle_new(object, 1);
    SerializationCommandList write(false);
    SerializationCommandList read(false);
    // The transfer kind is part of the key, so writing and reading each need their own list.
    // Building them here keeps that cost out of the timed spans.
    BuildSerializationCommandList(klass, TransferKindKey{kTransferKindStreamWrite, 0}, write);
    BuildSerializationCommandList(klass, TransferKindKey{kTransferKindStreamRead, 0}, read);

    EngineString text(kMemTempAlloc);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    double jsonSeconds = 0;
    double streamSeconds = 0;
    for (auto _ : state)
    {
        jsonSeconds += JsonWriteAndRead(object, text);
        streamSeconds += StreamWriteAndRead(object, klass, write, read, bytes);
    }
    const double rounds = double(state.iterations());
    // Total seconds become milliseconds per round: 0.2 s over 50 iterations gives 0.2 * 1000 / 50
    // = 4 ms.
    state.counters["json_ms"] = jsonSeconds * 1e3 / rounds;
    state.counters["binary_ms"] = streamSeconds * 1e3 / rounds;
    state.counters["ratio"] = streamSeconds > 0 ? jsonSeconds / streamSeconds : 0;
    state.counters["json_bytes"] = double(text.size());
    state.counters["binary_bytes"] = double(bytes.size());
    state.SetItemsProcessed(int64_t(rounds) * kRecordCount);

    runtime->Table().mono_gchandle_free(pin);
    DestroySerializationHandlerSets();
    DestroyFixtureScriptManager(manager);
}
BENCHMARK(BM_ScriptJsonAgainstBinaryStream)->Unit(benchmark::kMillisecond);
} // namespace
