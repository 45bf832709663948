// Script serialization against the real latest runtime, over the fixture classes of
// KavriTest.Serialization: the handler sets, the field rules and command lists, the per-script
// command cache (its race included), and the transfer of every kind end to end with golden bytes
// and type trees, the byte-swapped reader, a schema change and a truncation sweep.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Mono/Serialization/ScriptReferenceCollection.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Assets/UnusedAssets.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs managed fixture objects through the script transfer code and compares the outcome with
// hand-written bytes, tree lines and the text returned by the fixture classes' static Describe
// methods. A ScriptData value binds an instance, its class and an optional cache, and is handed
// alike to writers, readers, the tree builder and remap passes. Expected streams are lists of
// StreamPiece values that Concatenate joins as stored or with multi-byte values reversed, so one
// table serves both byte orders. The base fixture makes the script manager, then the handler sets,
// and undoes both in reverse; derived fixtures call it first and add game objects, data files,
// native values or GUI styles. The handler sets are shared by the process, so a test that destroys
// them creates them again before teardown.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Finds classes of one namespace in one image. Fixtures from KavriTest.Schema, KavriTest.Json or
// the core module are looked up directly through the test runtime instead, and so is anything
// called on them.
MonoClass* FixtureClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Serialization", name);
}

// Calls a static fixture method with the given object arguments; the result object.
MonoObject* CallStatic(const char* className, const char* method, std::vector<void*> arguments)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    std::string failure;
    // The method is chosen by name and number of arguments, so two overloads with the same count
    // could not be told apart here. The vector is taken by value because the invoke needs a
    // writable array of pointers; an instance goes in as the first argument, since the methods are
    // static and the target is null.
    MonoObject* result = runtime.Invoke(runtime.FindMethod(FixtureClass(className), method, int(arguments.size())), nullptr, arguments.data(), &failure);
    // A managed exception is recorded as a failure but does not stop the test, so a caller can
    // still receive null from a call that failed.
    EXPECT_TRUE(failure.empty()) << className << "." << method << ": " << failure;
    return result;
}

// Turns the managed state of an instance into text by asking the fixture class itself. A test can
// then compare all fields at once without knowing offsets, and a mismatch prints both states in
// full.
std::string CallDescribe(const char* className, MonoObject* instance)
{
    MonoObject* text = CallStatic(className, "Describe", {instance});
    return MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(text));
}

// Calls a method without arguments and unboxes its int, which lies behind the object header at
// kManagedBoxedValueOffset. A null result gives -1, a value that none of the expected counters
// has, so a failed call also fails the comparison.
int CallInt(const char* className, const char* method)
{
    MonoObject* boxed = CallStatic(className, method, {});
    return boxed != nullptr ? *reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(boxed) + kManagedBoxedValueOffset) : -1;
}

// The script part of a component as a transfer target.
struct ScriptData
{
    // The three pointers are borrowed: whoever builds the value keeps the instance reachable and
    // the cache retained for as long as it is used. A null cache is allowed and makes the transfer
    // work from a command list built for that call.
    MonoObject* instance;
    MonoClass* klass;
    MonoScriptCache* cache;

    // Becomes the type name of the root node, which is why the expected trees of script data begin
    // with "0 Base MonoBehaviour".
    static const char* GetTypeString() { return "MonoBehaviour"; }
    // One body for all directions: the type of the transfer object decides whether the fields are
    // written, read, described in a type tree or remapped.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptInstance(transfer, instance, klass, cache);
    }
};

// One line per node: level, name, type, size, meta flags, version, array flag.
std::vector<std::string> TreeLines(const TypeTree& tree)
{
    std::vector<std::string> lines;
    for (const TypeTreeNode& node : tree.GetNodes())
    {
        // A line such as "1 flag UInt8 1 0x4100 1 0" reads as level 1, name flag, type UInt8, one
        // byte, flags 0x4100, version 1, no array. Lines beyond 255 characters would be cut by
        // snprintf rather than overrun the buffer.
        char line[256];
        std::snprintf(line, sizeof(line), "%d %s %s %d 0x%X %d %d", node.m_Level, tree.GetString(node.m_NameOffset), tree.GetString(node.m_TypeNameOffset),
            node.m_ByteSize, node.m_MetaFlag, node.m_Version, node.m_TypeFlags);
        lines.push_back(line);
    }
    return lines;
}

// The sixteen "float" children of a "Matrix4x4f" node, row by row.
void AppendMatrixChildLines(std::vector<std::string>& lines, int level)
{
    // The names count the row first and the column second. Their flags, size and version are the
    // same wherever a matrix stands; the level alone differs, 4 for an element of an array and 2
    // for a direct field.
    for (const char* name : {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"})
        lines.push_back(std::to_string(level) + " " + name + " float 4 0x0 1 0");
}

// Flattens a command list to names so that order and nesting can be compared in one go. A command
// without a field name stands for a managed callback and is shown as <before> or <after>, which
// keeps its position in the list visible.
std::vector<std::string> FieldNames(const dynamic_array<SerializationCommand>& commands)
{
    std::vector<std::string> names;
    for (const SerializationCommand& command : commands)
        names.push_back(command.data.fieldName != nullptr ? command.data.fieldName : (command.data.callOnBeforeSerialize ? "<before>" : "<after>"));
    return names;
}

// A golden stream piece: its bytes as the little-endian writer stores them, and the width of the
// value whose bytes the other byte order reverses (0: none, as for characters and padding).
struct StreamPiece
{
    // Holds the bytes of one value at most when the width is above 1, because Concatenate reverses
    // the whole piece. Two ints in one piece would change places as well as byte order.
    std::vector<uint8_t> bytes;
    // Acts as a yes or no for the reversal: above 1 the piece is turned round, at 0 it is copied.
    // The length that is reversed comes from the bytes themselves.
    int swapWidth;
};

// The stored form of a filled AllPrimitivesScript, 108 bytes long. Values shorter than four bytes
// are followed by a separate padding piece, so that a two-byte value such as {0xFD, 0xFF} becomes
// FF FD in the other order while its two zero bytes stay behind it.
const std::vector<StreamPiece>& AllPrimitivesPieces()
{
    // Built on the first call and kept for the life of the process, so tests may hold a reference
    // to it, as the truncation sweep does. Adding or resizing a piece before the text moves the
    // text's length away from byte 64, the offset that the corruption cases overwrite.
    static const std::vector<StreamPiece> pieces = {
        {{0x11, 0, 0, 0}, 4},                               // baseField, the base class first
        {{0x01}, 0}, {{0, 0, 0}, 0},                        // flag, then alignment
        {{0xAB}, 0}, {{0, 0, 0}, 0},                        // u8
        {{0xFE}, 0}, {{0, 0, 0}, 0},                        // s8
        {{0xFD, 0xFF}, 2}, {{0, 0}, 0},                     // s16
        {{0xEF, 0xBE}, 2}, {{0, 0}, 0},                     // u16
        {{0x5A, 0x00}, 2}, {{0, 0}, 0},                     // ch
        {{0x78, 0x56, 0x34, 0x12}, 4},                      // i32
        {{0xEF, 0xBE, 0xAD, 0xDE}, 4},                      // u32
        {{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}, 8}, // i64
        {{0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}, 8}, // u64
        {{0x01, 0x00, 0xA0, 0x7F}, 4},                      // f32: a signalling NaN's bits
        {{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 8},                // f64 1.5
        {{3, 0, 0, 0}, 4}, {{'a', 'b', 'c', 0}, 0},         // text
        {{0x01}, 0}, {{0, 0, 0}, 0},                        // byteEnum as a byte
        {{0x2C, 0x01}, 2}, {{0, 0}, 0},                     // shortEnum 300 as an Int16
        {{7, 0, 0, 0}, 4},                                  // shown, private with the attribute
        {{0, 0, 0, 0}, 4},                                  // emptyText: no padding
        {{5, 0, 0, 0}, 4}, {{0xFA, 0xFF, 0xFF, 0xFF}, 4},   // pair
        {{9, 0, 0, 0}, 4}, {{2, 0, 0, 0}, 4}, {{'i', 'n', 0, 0}, 0}, // inner
    };
    return pieces;
}

// Joins the pieces into one stream. For the swapped form the byte order changes inside a piece and
// never between pieces, so both forms have the same length and every value keeps its offset.
std::vector<uint8_t> Concatenate(const std::vector<StreamPiece>& pieces, bool swapped)
{
    std::vector<uint8_t> bytes;
    for (const StreamPiece& piece : pieces)
    {
        // Characters, padding, single bytes and colour bytes have width 0 and take the other
        // branch. For example {5, 0, 0, 0} with width 4 becomes 0, 0, 0, 5, while {'a', 'b', 'c',
        // 0} stays as it is.
        if (swapped && piece.swapWidth > 1)
            bytes.insert(bytes.end(), piece.bytes.rbegin(), piece.bytes.rend());
        else
            bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
    return bytes;
}

// Reads bytes into the instance through the byte-swapped reader's command list of its class;
// the bytes must be consumed exactly.
void ReadSwapped(MonoClass* klass, MonoObject* instance, const std::vector<uint8_t>& bytes)
{
    // The list is built by hand because the script cache holds none for kind 2. It lives for this
    // one call and has to outlast the run below, which works on its data directly.
    SerializationCommandList list(false);
    BuildSerializationCommandList(klass, {2, 0}, list);
    // A fatal assertion leaves only this helper, not the calling test. The caller then goes on and
    // fails on its description.
    ASSERT_FALSE(list.commands.empty());
    // The reader is given the address of this array, so the bytes are copied into it first and it
    // stays in scope until the reader has ended.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cache(&stored);
    StreamReadTransferSwapped reader(0, kMemTempAlloc);
    reader.GetCachedReader().Init(cache, 0, uint32_t(stored.size()));
    // Runs the commands straight on the instance's memory, without going through
    // TransferScriptInstance, which would choose its own list.
    RunSerializationCommands(list.commands.data(), int32_t(list.commands.size()), ManagedInstanceLocation{1, reinterpret_cast<uint8_t*>(instance), klass, -1}, &reader);
    // The position must equal the length exactly. A field that reads too few bytes, or padding
    // that is skipped wrongly, shows here even if the values themselves look right.
    EXPECT_EQ(stored.size(), reader.GetCachedReader().GetAbsolutePosition());
    reader.GetCachedReader().End();
}

// A seed of the streamed-read fuzz target: the selector byte, then the stream.
void WriteFuzzSeed(const char* folder, const char* name, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    // The FuzzCorpus/ScriptStreamRead folder has to exist under the given folder, since fopen
    // creates no directories. A seed of the same name is replaced.
    const std::string path = std::string(folder) + "/FuzzCorpus/ScriptStreamRead/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    // Stops before the writes below, which must not be given a null file.
    ASSERT_NE(nullptr, file) << path;
    // In the selector, bit 0 picks the arrays class over the primitives, bit 1 the reversed byte
    // order and bit 2 the styled script; 3 is therefore the arrays class in reversed order.
    std::fputc(selector, file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The values of AllPrimitivesPieces as Describe prints them: 0x11 is 17, 0xAB is 171 and 0xBEEF is
// 48879. The two floating-point fields are printed as their bits, because a NaN compares unequal
// to itself and would print without its payload.
constexpr char kAllPrimitivesDescription[] =
    "baseField=17 flag=True u8=171 s8=-2 s16=-3 u16=48879 ch=90 i32=305419896 u32=3735928559 i64=72623859790382856 u64=17357102489901502592 "
    "f32=7FA00001 f64=3FF8000000000000 text=abc byteEnum=Second shortEnum=High shown=7 emptyText= pair=(5,-6) inner=(9,in)";

// The GUI module's interface as the handler sets see it.
struct FixtureGUIModule : IMGUIModuleInterface
{
    // Set by the test before the module is installed, as the handler sets ask for the class while
    // they are being created.
    MonoClass* styleClass = nullptr;
    MonoClass* GetGUIStyleClass() override { return styleClass; }
};

class ScriptSerialization : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters from here on: the runtime check first, then the script manager, then
        // the handler sets. TearDown goes the opposite way.
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        CreateSerializationHandlerSets();
        // What the persistent manager registers at start-up (int to float among them).
        RegisterSafeReadConversions();
    }
    void TearDown() override
    {
        // Each entry stands for one reference taken in Record, so a class recorded twice is
        // released twice. This happens while the handler sets and the script manager still exist.
        for (MonoScriptCache* record : m_Records)
            ReleaseMonoScriptCache(record);
        DestroySerializationHandlerSets();
        DestroyFixtureScriptManager(m_Manager);
    }

    // Gets the script cache of a class and holds a reference to it until teardown. Tests can then
    // keep the bare pointer in ScriptData without releasing it themselves.
    MonoScriptCache* Record(MonoClass* klass)
    {
        // No component is passed: the null argument stands where the component tests pass their
        // behaviour.
        MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, nullptr, 0);
        RetainMonoScriptCache(record);
        m_Records.push_back(record);
        return record;
    }

    // Makes an instance and lets the fixture's own Fill give it the known values. Tests that need
    // null fields or unset values call NewManagedObject alone.
    MonoObject* NewFilled(const char* className)
    {
        MonoObject* instance = NewManagedObject(FixtureClass(className));
        CallStatic(className, "Fill", {instance});
        return instance;
    }

    MonoManager* m_Manager = nullptr;
    // One entry per call of Record, duplicates included.
    std::vector<MonoScriptCache*> m_Records;
};

namespace
{
// The tests that attach further threads run first, so that every later test runs after threads
// have come and gone: the finaliser thread then compiles and runs the thread objects' finalisers
// under the runtime's loader lock while the main thread sets up further script classes, which
// once ended the process in a class set-up call that waited on that lock in the GC-safe state
// (the adapter runs those calls inside a GC-unsafe region, GCUnsafeCalls.h).
class ScriptSerializationThreads : public ScriptSerialization
{
};

// Reads script data on the loading thread and notes whether that thread was attached.
class ScriptReadOperation : public PreloadOperation
{
public:
    // Copies the stream and the three pointers, since the loading thread may run the operation
    // well after the constructor's arguments are gone.
    ScriptReadOperation(const ScriptData& data, const std::vector<uint8_t>& bytes) : PreloadOperation(kMemDefault), m_Data(data), m_Bytes(bytes) {}
    void Perform() override
    {
        // Taken on the loading thread itself, as the count asked for here is that of the calling
        // thread, and before the read, so that it shows the state in which the operation was
        // started.
        m_AttachCount = GetScriptingThreadAttachCount();
        ReadThroughTransfer(m_Data, m_Bytes);
    }
    // Meaningful once the queue has been waited for; before that it gives the initial -1.
    int GetAttachCount() const { return m_AttachCount; }

private:
    ScriptData m_Data;
    std::vector<uint8_t> m_Bytes;
    // Written by the loading thread and read by the test's thread, hence atomic. The -1 tells an
    // operation that did not run from one that ran unattached.
    std::atomic<int> m_AttachCount{-1};
};

TEST_F(ScriptSerializationThreads, TheLoadingThreadReadsScriptDataAttachedToTheRuntime)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under the emulator with several registered threads";
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    // Building a list for this class logs an error for its 64-bit enum field. The capture takes
    // that expected message.
    LogTestCapture quiet;
    // The latest runtime counts its attached threads; this program runs it.
    const int savedVersion = GetScriptingRuntimeVersion();
    // Put back at the end of the test from savedVersion, since the setting is global and later
    // tests run in the same process.
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    // The script's cache is first built on the loading thread.
    MonoScriptCache* record = Record(klass);
    // The instance is made on this thread and filled on the other one, so the read has to work on
    // an object that belongs to neither thread in particular.
    MonoObject* copy = NewManagedObject(klass);
    // The operation is allocated with KAVRI_NEW and ended by Release below, after its result has
    // been read.
    ScriptReadOperation* operation = KAVRI_NEW(ScriptReadOperation, kMemDefault)(ScriptData{copy, klass, record}, Concatenate(AllPrimitivesPieces(), false));
    GetPreloadQueue().AddToQueue(operation);
    // The checks below read what the loading thread wrote, so they have to come after this wait.
    GetPreloadQueue().WaitForAll();
    // Exactly one attachment was in force while the operation ran: 0 would mean an unattached
    // thread and -1 an operation that was not performed.
    EXPECT_EQ(1, operation->GetAttachCount());
    // The record came in without commands, so a non-null pointer shows that the read on the
    // loading thread built and installed them.
    EXPECT_NE(nullptr, record->m_SerializationCommands);
    EXPECT_EQ(kAllPrimitivesDescription, CallDescribe("AllPrimitivesScript", copy));
    // Gives up the reference after the last use of the operation.
    operation->Release();
    // The thread detaches as it ends, before the runtime goes.
    std::vector<ThreadId> before;
    {
        // The temporary array lives in a scope of its own and its content is copied to a standard
        // vector, so it is freed before the queue is destroyed and the second array is taken.
        dynamic_array<ThreadId> threads(kMemTempAlloc);
        GetAttachedScriptingThreads(threads);
        before.assign(threads.begin(), threads.end());
    }
    // Ends the loading thread, so the list taken afterwards must be one entry shorter.
    DestroyPreloadQueue();
    dynamic_array<ThreadId> after(kMemTempAlloc);
    GetAttachedScriptingThreads(after);
    // With three attached threads before, two must be left. Comparing sizes keeps the test
    // independent of which other threads the runtime has attached.
    EXPECT_EQ(before.size(), after.size() + 1);
    SetScriptingRuntimeVersion(savedVersion);
}

TEST_F(ScriptSerializationThreads, TwoThreadsRacingToBuildTheCacheShareTheInstalledOne)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the Boehm runtime hangs under the emulator with several registered threads";
    // Chosen for its many fields: building its lists takes long enough for two builders to
    // overlap.
    MonoClass* klass = FixtureClass("ArraysScript");
    LogTestCapture quiet;
    // The caches and their lists live under these labels; the losers' copies must be freed.
    BaseAllocator* cacheAllocator = GetMemoryManager().GetAllocator(kMemMono);
    // A losing thread builds a whole cache and throws it away. Its block and its lists are counted
    // by two different allocators, so both totals are watched.
    BaseAllocator* listAllocator = GetMemoryManager().GetAllocator(kMemDynamicArray);
    size_t cacheBytes = 0;
    size_t listBytes = 0;
    for (int round = 0; round < 50; ++round)
    {
        // The first round leaves what the runtime and the log keep for good.
        if (round == 1)
        {
            // Taken at the start of the second round, so that 49 rounds are measured. With one
            // lost copy per round, even a small leak would show in the sums compared after the
            // loop.
            cacheBytes = cacheAllocator->GetAllocatedMemorySize();
            listBytes = listAllocator->GetAllocatedMemorySize();
        }
        // A new record in each round, because the release at the end of the round before has let
        // the old one go. It is retained by hand instead of through Record, which would keep it
        // until teardown.
        MonoScriptCache* record = GetOrCreateMonoScriptCache(klass, false, nullptr, 0);
        RetainMonoScriptCache(record);
        // The race exists only while nothing is installed yet. If the record were shared with an
        // earlier round, both threads would simply find the finished cache.
        ASSERT_EQ(nullptr, record->m_SerializationCommands);
        // A start barrier: each thread takes one off when it is ready and spins until the number
        // is 0, so both enter the build at nearly the same moment.
        std::atomic<int> waiting{2};
        // One slot per thread, read after both joins, so no further synchronisation is needed.
        const dynamic_array<SerializationCommand>* seen[2] = {nullptr, nullptr};
        auto build = [&](int index) {
            // Attached before the barrier, so that the time this takes does not pull the two
            // threads apart, and detached when the lambda ends.
            ScopedThreadAttach attach(MonoTestRuntime::Get().GetDomain());
            waiting.fetch_sub(1);
            // A busy wait on purpose: waking from a blocking wait would spread the two starts.
            while (waiting.load() != 0) {}
            seen[index] = GetCachedSerializationCommands(record, {3, 0}, nullptr);
        };
        std::thread first(build, 0);
        std::thread second(build, 1);
        first.join();
        second.join();
        ASSERT_NE(nullptr, seen[0]);
        // Equal pointers mean that the thread whose cache was not installed returned the list of
        // the installed one and not its own.
        EXPECT_EQ(seen[0], seen[1]);
        // Entry 1 is the list for the key {3, 0} that both threads asked for. This rules out that
        // both were handed the same list outside the record.
        EXPECT_EQ(&record->m_SerializationCommands->entries[1].commands, seen[0]);
        // Drops the last reference of the round, which frees the installed cache; the losing copy
        // must already be gone by then.
        ReleaseMonoScriptCache(record);
    }
    // Byte-exact equality over 49 races. The installed caches went with their records, so any
    // difference would come from copies that lost.
    EXPECT_EQ(cacheBytes, cacheAllocator->GetAllocatedMemorySize());
    EXPECT_EQ(listBytes, listAllocator->GetAllocatedMemorySize());
}
} // namespace

TEST_F(ScriptSerialization, HandlerSetsOfTheSixKindsHaveTheBuiltInRows)
{
    // The registry is indexed by kind and runs from 0 to 7. Kinds 0 and 4 have a place but no set,
    // while 8 and 200 lie outside it; all four give null.
    EXPECT_EQ(8u, GetSerializationHandlerSetRegistrySize());
    EXPECT_EQ(nullptr, GetSerializationHandlerSet({0, 0}));
    EXPECT_EQ(nullptr, GetSerializationHandlerSet({4, 0}));
    EXPECT_EQ(nullptr, GetSerializationHandlerSet({8, 0}));
    EXPECT_EQ(nullptr, GetSerializationHandlerSet({200, 0}));
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const CommonManagedClasses& common = GetCommonManagedClasses();
    for (uint8_t kind : {1, 2, 3, 5, 6, 7})
    {
        SCOPED_TRACE(kind);
        const SerializationHandlerSet* set = GetSerializationHandlerSet({kind, 0});
        ASSERT_NE(nullptr, set);
        // Fatal, because the row constants are used as indexes right below.
        ASSERT_EQ(size_t(kScriptFieldBuiltInRowCount), set->rows.size());
        EXPECT_EQ(reinterpret_cast<MonoClass*>(common.int32Class), set->rows[kScriptFieldRowInt32].klass);
        EXPECT_EQ(reinterpret_cast<MonoClass*>(common.doubleClass), set->rows[kScriptFieldRowDouble].klass);
        // Engine objects have a handler entry next to the rows, matched against the base object
        // class, and it is marked as holding references so that the reference-only lists keep such
        // fields.
        EXPECT_EQ(core.object, set->engineObjectHandlers.klass);
        EXPECT_EQ(1, set->engineObjectHandlers.holdsObjectReferences);
        // The handlers for nested classes are not tied to one class, so there is none to name.
        EXPECT_EQ(nullptr, set->nestedClassHandlers.klass);
        // Boolean and Byte, Char and UInt16 share their functions and differ in flags.
        const ManagedTypeHandlers& boolean = set->rows[kScriptFieldRowBoolean];
        const ManagedTypeHandlers& byte = set->rows[kScriptFieldRowByte];
        const ManagedTypeHandlers& character = set->rows[kScriptFieldRowChar];
        const ManagedTypeHandlers& uint16 = set->rows[kScriptFieldRowUInt16];
        EXPECT_EQ(byte.single, boolean.single);
        EXPECT_EQ(uint16.single, character.single);
        // These flags reappear in the golden type trees together with 0x4000: the flag field shows
        // 0x4100 and the ch field 0x2004000.
        EXPECT_EQ(0x100u, boolean.metaFlags);
        EXPECT_EQ(0x2000000u, character.metaFlags);
        EXPECT_EQ(0u, byte.metaFlags);
        // A string is an object reference and cannot be an element of a fixed buffer, so its row
        // has no handler for one.
        EXPECT_EQ(nullptr, set->rows[kScriptFieldRowString].fixedBuffer);
    }
    // A reload gives fresh sets at the same kinds.
    DestroySerializationHandlerSets();
    // Destroying empties the registry itself, so a lookup of a valid kind afterwards returns null
    // instead of an old set.
    EXPECT_EQ(0u, GetSerializationHandlerSetRegistrySize());
    EXPECT_EQ(nullptr, GetSerializationHandlerSet({1, 0}));
    CreateSerializationHandlerSets();
    EXPECT_NE(nullptr, GetSerializationHandlerSet({5, 0}));

    // With the GUI module every set ends in the GUIStyle row, which holds references.
    FixtureGUIModule gui;
    gui.styleClass = FixtureClass("GUIStyle");
    // A null class would leave the comparison with the last row below meaningless.
    ASSERT_NE(nullptr, gui.styleClass);
    // The module has to be in place while the sets are created and is removed directly afterwards.
    // The rows keep what they took from it, and no pointer to this local object remains installed.
    SetIMGUIModule(&gui);
    DestroySerializationHandlerSets();
    CreateSerializationHandlerSets();
    SetIMGUIModule(nullptr);
    for (uint8_t kind : {1, 2, 3, 5, 6, 7})
    {
        SCOPED_TRACE(kind);
        const SerializationHandlerSet* set = GetSerializationHandlerSet({kind, 0});
        // One row more than the built-in ones, at the end, so the fixed row indexes used above
        // stay valid with or without the module.
        ASSERT_EQ(size_t(kScriptFieldBuiltInRowCount) + 1, set->rows.size());
        EXPECT_EQ(gui.styleClass, set->rows.back().klass);
        EXPECT_EQ(1, set->rows.back().holdsObjectReferences);
    }
    // Builds the sets once more without the module, so that no style row is left behind and the
    // row count returns to the built-in one.
    DestroySerializationHandlerSets();
    CreateSerializationHandlerSets();
    EXPECT_EQ(size_t(kScriptFieldBuiltInRowCount), GetSerializationHandlerSet({1, 0})->rows.size());
}

TEST_F(ScriptSerialization, FieldRulesSelectFieldsInStoredOrder)
{
    struct Case
    {
        // The expected names are in list order, with the fields of a nested type directly behind
        // the field that holds it.
        const char* className;
        TransferKindKey key;
        std::vector<std::string> names;
    };
    // In the last full case, pair is followed by its x and y and inner by its a and b: 18 plain
    // fields, two nested ones and four members make 24 names. The key {7, 1} reduces the same
    // class to nothing but leaves callbacks in the list.
    const Case cases[] = {
        {"EmptyScript", {1, 0}, {}},
        {"CallbackOnlyScript", {3, 0}, {"<before>", "<after>"}},
        {"CallbackOnlyScript", {7, 1}, {"<before>", "<after>"}},
        {"PrivateScript", {1, 0}, {"basePublic", "own"}},
        {"AllPrimitivesScript", {1, 0},
            {"baseField", "flag", "u8", "s8", "s16", "u16", "ch", "i32", "u32", "i64", "u64", "f32", "f64", "text", "byteEnum", "shortEnum", "shown",
                "emptyText", "pair", "x", "y", "inner", "a", "b"}},
        // Nothing of it can hold an object reference.
        {"AllPrimitivesScript", {7, 1}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.className) + " kind " + std::to_string(test.key.kind));
        LogTestCapture capture;
        // A new list for each case, because building appends to what it is given.
        SerializationCommandList list(false);
        BuildSerializationCommandList(FixtureClass(test.className), test.key, list);
        // Comparing the whole list checks selection and order together; a missing, additional or
        // moved field gives a readable difference.
        EXPECT_EQ(test.names, FieldNames(list.commands));
    }
}

TEST_F(ScriptSerialization, CommandsCarryFlagsOffsetsAndNestedCounts)
{
    LogTestCapture capture;
    SerializationCommandList list(false);
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    BuildSerializationCommandList(klass, {6, 0}, list);
    // Fatal, because the checks below use fixed indexes: 1 is flag, 6 is ch, 7 is i32, 18 is pair
    // with its members at 19 and 20, and 21 is inner.
    ASSERT_EQ(24u, list.commands.size());
    const SerializationCommandData& flag = list.commands[1].data;
    EXPECT_EQ(0x100u, flag.metaFlags);
    EXPECT_EQ(0x2000000u, list.commands[6].data.metaFlags);
    // A field of the script itself carries its offset within the script class.
    EXPECT_EQ(GetManagedFieldOffset(FindManagedField(klass, "i32")), list.commands[7].data.fieldOffset);
    const SerializationCommandData& pair = list.commands[18].data;
    // The count tells how many of the following commands belong to this one. A runner that does
    // not enter the nested type has to step over that many, here 19 and 20.
    EXPECT_EQ(2, pair.nestedCommandCount);
    EXPECT_EQ(1, pair.isValueType);
    EXPECT_STREQ("Pair", pair.typeName);
    // A nested member's offset is that of its own class, Pair, and not a sum with the offset of
    // the pair field. Whoever runs the list has to add the position of the containing value.
    EXPECT_EQ(GetManagedFieldOffset(FindManagedField(FixtureClass("Pair"), "y")), list.commands[20].data.fieldOffset);
    EXPECT_EQ(2, list.commands[21].data.nestedCommandCount);
    // Inner is a class, so its field holds a reference that has to be followed, whereas Pair lies
    // inside the script object itself.
    EXPECT_EQ(0, list.commands[21].data.isValueType);
    // The 64-bit enum is refused with its error, once per list built.
    int enumErrors = 0;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("Unsupported enum type 'KavriTest.Serialization.LongEnum' used for field 'longEnum' in class 'AllPrimitivesScript'") == 0)
            ++enumErrors;
    EXPECT_EQ(1, enumErrors);
}

TEST_F(ScriptSerialization, CompositionCycleWarnsOnceWhileTheCacheIsBuilt)
{
    LogTestCapture capture;
    // The fixture's classes refer to each other in a circle: CycleA holds b of type CycleB, and
    // that holds a again. Without a limit, flattening the nested fields would not end.
    MonoScriptCache* record = Record(FixtureClass("CycleScript"));
    bool reported = false;
    ASSERT_NE(nullptr, GetCachedSerializationCommands(record, {1, 0}, &reported));
    // Tells the caller that the depth warning came out during this call, which is the call that
    // builds the cache.
    EXPECT_TRUE(reported);
    std::vector<std::string> warnings;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.mode == 0x200)
            warnings.push_back(call.text);
    // Five lists are built for the cache and each meets the cycle, yet one warning is allowed. The
    // flag passed from list to list is what holds the others back.
    ASSERT_EQ(1u, warnings.size());
    const std::string& warning = warnings[0];
    // The listing goes from the deepest field down to the script's own field, numbered 8 to 0. The
    // text is checked at both ends, here the start and below the last two lines; the repeated
    // middle part is left out.
    EXPECT_EQ(0u, warning.find("Serialization depth limit 7 exceeded at 'KavriTest.Serialization::CycleB.a'. There may be an object composition cycle in one or more of your serialized classes.\n\nSerialization hierarchy:\n8: KavriTest.Serialization::CycleB.a\n7: KavriTest.Serialization::CycleA.b\n"))
        << warning;
    EXPECT_NE(std::string::npos, warning.find("1: KavriTest.Serialization::CycleA.b\n0: KavriTest.Serialization::CycleScript.a\n")) << warning;
    // The class holding its own class loses that field at once.
    const dynamic_array<SerializationCommand>* commands = GetCachedSerializationCommands(record, {1, 0}, nullptr);
    ASSERT_NE(nullptr, commands);
    // The remaining fields must still be usable, so the list is searched for the one name that has
    // to be absent instead of being compared as a whole.
    for (const std::string& name : FieldNames(*commands))
        EXPECT_NE("self", name);
}

TEST_F(ScriptSerialization, CacheIsBuiltOnceForTheFiveKeys)
{
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    MonoScriptCache* record = Record(klass);
    LogTestCapture capture;
    // The first request for any cached key builds the lists of all five, not just the one asked
    // for.
    const dynamic_array<SerializationCommand>* read = GetCachedSerializationCommands(record, {1, 0}, nullptr);
    ASSERT_NE(nullptr, read);
    // Set by the call above; the pointer is kept to show later that further requests do not
    // replace it.
    SerializationCommandCache* cache = record->m_SerializationCommands;
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(5, cache->count);
    // The order of the entries counts as much as their presence, since the thread test reads the
    // {3, 0} list as entry 1.
    const TransferKindKey expected[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(cache->entries[i].key == expected[i]) << i;
    // A second request gives the same list address, which means that callers can hold the pointer
    // for as long as the record lives.
    EXPECT_EQ(read, GetCachedSerializationCommands(record, {1, 0}, nullptr));
    EXPECT_EQ(cache, record->m_SerializationCommands);
    // A key without an entry gives null and starts no build: kind 2 is absent altogether, and {7,
    // 0} differs from the stored {7, 1} in its second part. A null record is answered with null as
    // well.
    EXPECT_EQ(nullptr, GetCachedSerializationCommands(record, {2, 0}, nullptr));
    EXPECT_EQ(nullptr, GetCachedSerializationCommands(record, {7, 0}, nullptr));
    EXPECT_EQ(nullptr, GetCachedSerializationCommands(nullptr, {1, 0}, nullptr));
    // Five lists, so the 64-bit enum's error five times.
    int enumErrors = 0;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("Unsupported enum type") == 0)
            ++enumErrors;
    // The refused requests above and the repeated ones add no error, so five also shows that
    // nothing was built a second time.
    EXPECT_EQ(5, enumErrors);
}

// The extension functions below share the signature that the cache expects. Each appends to the
// cache it is given and passes the reported flag on, so that a depth warning stays a single one
// across built-in and added lists.
void AddStreamReadList(MonoClass* klass, SerializationCommandCache& cache, bool* reported)
{
    BuildCommandListForKind({1, 0}, klass, cache, reported);
}
void AddWriteList(MonoClass* klass, SerializationCommandCache& cache, bool* reported)
{
    BuildCommandListForKind({3, 0}, klass, cache, reported);
}
// One extension may add several entries, so the room in the block has to be checked per list and
// not per extension.
void AddTwoLists(MonoClass* klass, SerializationCommandCache& cache, bool* reported)
{
    BuildCommandListForKind({5, 0}, klass, cache, reported);
    BuildCommandListForKind({6, 0}, klass, cache, reported);
}
void AddOneMore(MonoClass* klass, SerializationCommandCache& cache, bool* reported)
{
    BuildCommandListForKind({7, 1}, klass, cache, reported);
}

TEST_F(ScriptSerialization, CacheRefusesATenthEntry)
{
    // Five extensions adding six lists: the ninth entry fills the block, the tenth is refused.
    RegisterSerializationCacheExtension(AddStreamReadList);
    RegisterSerializationCacheExtension(AddWriteList);
    RegisterSerializationCacheExtension(AddWriteList);
    RegisterSerializationCacheExtension(AddTwoLists);
    RegisterSerializationCacheExtension(AddOneMore);
    LogTestCapture capture;
    bool reported = false;
    // Made directly and without a record, so it never becomes part of a script's cache and has to
    // be freed by the test.
    SerializationCommandCache* cache = CreateSerializationCommandCache(FixtureClass("EmptyScript"), &reported);
    // The registry of extensions is global. They are taken out before the first fatal assertion,
    // because leaving the test early would otherwise add their lists to the caches of later tests.
    UnregisterSerializationCacheExtension(AddStreamReadList);
    UnregisterSerializationCacheExtension(AddWriteList);
    UnregisterSerializationCacheExtension(AddTwoLists);
    UnregisterSerializationCacheExtension(AddOneMore);
    ASSERT_NE(nullptr, cache);
    // The five built-in lists come first, so the refusal meets an extension's list. What was
    // stored before it stays in the block.
    EXPECT_EQ(9, cache->count);
    int refusals = 0;
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("serialization command cache of a script is full") != std::string::npos)
            ++refusals;
    EXPECT_EQ(1, refusals);
    // Pairs with the direct creation above, since no record owns this cache.
    FreeSerializationCommandCache(cache);
}

TEST_F(ScriptSerialization, EmptyScriptTransfersNothingInEveryKind)
{
    MonoClass* klass = FixtureClass("EmptyScript");
    MonoObject* instance = NewManagedObject(klass);
    // Runs once without a cache, where a list is built for each transfer, and once with one. An
    // empty list must be harmless on both ways.
    for (MonoScriptCache* cache : {static_cast<MonoScriptCache*>(nullptr), Record(klass)})
    {
        ScriptData data = {instance, klass, cache};
        // No bytes at all, not even a count or padding, so reading an empty stream is the exact
        // counterpart.
        EXPECT_TRUE(WriteThroughTransfer(data).empty());
        ReadThroughTransfer(data, {});
        TypeTree tree(kMemTempAlloc);
        BuildTypeTreeOf(tree, data, "Base");
        // The root node alone remains, as there is no field to describe.
        EXPECT_EQ(1u, tree.GetNodes().size());
        // No id functor is set on this pass, as the script has no reference that could be handed
        // to one.
        PPtrRemapTransfer remap(0, true);
        data.Transfer(remap);
    }
}

TEST_F(ScriptSerialization, GoldenStreamOfEveryPrimitiveKindRoundTrips)
{
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    LogTestCapture quiet;
    MonoObject* source = NewFilled("AllPrimitivesScript");
    // Checks the fixture before the writer, so that a wrong Fill is not taken for a wrong stream.
    EXPECT_EQ(kAllPrimitivesDescription, CallDescribe("AllPrimitivesScript", source));
    const std::vector<uint8_t> golden = Concatenate(AllPrimitivesPieces(), false);
    // Once with the cached lists and once with lists built on the spot; both must give the same
    // bytes.
    for (MonoScriptCache* cache : {Record(klass), static_cast<MonoScriptCache*>(nullptr)})
    {
        ScriptData writer = {source, klass, cache};
        EXPECT_EQ(golden, WriteThroughTransfer(writer));
        // A new instance each time, so that no value can be left over from the round before.
        MonoObject* copy = NewManagedObject(klass);
        ScriptData reader = {copy, klass, cache};
        ReadThroughTransfer(reader, golden);
        EXPECT_EQ(kAllPrimitivesDescription, CallDescribe("AllPrimitivesScript", copy));
    }
}

TEST_F(ScriptSerialization, ScriptComponentStoresItsOwnFieldsThenTheScriptsFields)
{
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    LogTestCapture quiet;
    // Makes a component bound to the script class. The script cache has to be set before the
    // managed instance is created, because that is where the instance gets its class from.
    auto makeBehaviour = [&]() {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        return behaviour;
    };
    MonoBehaviour* source = makeBehaviour();
    source->SetName("Stored");
    CallStatic("AllPrimitivesScript", "Fill", {source->GetInstance()});
    const std::vector<uint8_t> scriptPart = Concatenate(AllPrimitivesPieces(), false);
    const std::vector<uint8_t> bytes = WriteThroughTransfer(*source);
    // The component's own fields must add something, and the size check also makes the subtraction
    // from the end iterator below valid.
    ASSERT_GT(bytes.size(), scriptPart.size());
    // The script's 108 bytes are compared as the tail, so the test does not depend on what the
    // component stores in front of them.
    EXPECT_TRUE(std::equal(scriptPart.begin(), scriptPart.end(), bytes.end() - ptrdiff_t(scriptPart.size())));

    // Reading keeps the bound script (no script asset named) and fills its instance.
    MonoBehaviour* copy = makeBehaviour();
    ReadThroughTransfer(*copy, bytes);
    // The name belongs to the component's own part, and the description below to the script part:
    // together they show that both halves were read in step.
    EXPECT_STREQ("Stored", copy->GetName());
    ASSERT_NE(nullptr, copy->GetInstance());
    EXPECT_EQ(kAllPrimitivesDescription, CallDescribe("AllPrimitivesScript", copy->GetInstance()));

    // Without script serialization a component stores only its own fields.
    DestroySerializationHandlerSets();
    // The length must drop by exactly the 108 script bytes. The component has to cope with missing
    // handler sets instead of failing on them.
    EXPECT_EQ(bytes.size() - scriptPart.size(), WriteThroughTransfer(*source).size());
    // Restored before the components are deleted and before teardown destroys the sets again.
    CreateSerializationHandlerSets();
    DeleteObject(source);
    DeleteObject(copy);
}

TEST_F(ScriptSerialization, NullStringIsWrittenEmptyAndReadBackAsAString)
{
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    LogTestCapture quiet;
    // Not filled, so the text field is null. The writer stores a length of 0 for it, the same as
    // for an empty string.
    MonoObject* source = NewManagedObject(klass);
    ScriptData writer = {source, klass, nullptr};
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(klass);
    // Proves that the field starts out null; without this the final check would pass on an
    // instance that had a string from the beginning.
    ASSERT_TRUE(GetBoxedBoolean(CallStatic("AllPrimitivesScript", "IsTextNull", {copy})));
    ScriptData reader = {copy, klass, nullptr};
    ReadThroughTransfer(reader, bytes);
    // Null and empty cannot be told apart in the stream, so the reader settles on a string and the
    // field changes from null to empty.
    EXPECT_FALSE(GetBoxedBoolean(CallStatic("AllPrimitivesScript", "IsTextNull", {copy})));
}

TEST_F(ScriptSerialization, GoldenTypeTreeOfEveryPrimitiveKind)
{
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    LogTestCapture quiet;
    // The tree describes the class and not the values, so an unfilled instance does.
    ScriptData data = {NewManagedObject(klass), klass, Record(klass)};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    // Fields that the stream pads, such as flag or s16, carry 0x4000, and a node with such a one
    // below it carries 0x8000. A size of -1 marks what varies in length and spreads upwards: inner
    // and the root are -1 because of a string, while pair is a plain 8.
    const std::vector<std::string> expected = {
        "0 Base MonoBehaviour -1 0x8000 1 0",
        "1 baseField int 4 0x0 1 0",
        "1 flag UInt8 1 0x4100 1 0",
        "1 u8 UInt8 1 0x4000 1 0",
        "1 s8 SInt8 1 0x4000 1 0",
        "1 s16 SInt16 2 0x4000 1 0",
        "1 u16 UInt16 2 0x4000 1 0",
        "1 ch UInt16 2 0x2004000 1 0",
        "1 i32 int 4 0x0 1 0",
        "1 u32 unsigned int 4 0x0 1 0",
        "1 i64 SInt64 8 0x0 1 0",
        "1 u64 UInt64 8 0x0 1 0",
        "1 f32 float 4 0x0 1 0",
        "1 f64 double 8 0x0 1 0",
        "1 text string -1 0x8000 1 0",
        "2 Array Array -1 0x4001 1 1",
        "3 size int 4 0x1 1 0",
        "3 data char 1 0x1 1 0",
        "1 byteEnum UInt8 1 0x4000 1 0",
        "1 shortEnum SInt16 2 0x4000 1 0",
        "1 shown int 4 0x0 1 0",
        "1 emptyText string -1 0x8000 1 0",
        "2 Array Array -1 0x4001 1 1",
        "3 size int 4 0x1 1 0",
        "3 data char 1 0x1 1 0",
        "1 pair Pair 8 0x0 1 0",
        "2 x int 4 0x0 1 0",
        "2 y int 4 0x0 1 0",
        "1 inner Inner -1 0x8000 1 0",
        "2 a int 4 0x0 1 0",
        "2 b string -1 0x8000 1 0",
        "3 Array Array -1 0x4001 1 1",
        "4 size int 4 0x1 1 0",
        "4 data char 1 0x1 1 0",
    };
    EXPECT_EQ(expected, TreeLines(tree));
}

TEST_F(ScriptSerialization, TypeTreeReadOfTheSameLayoutRoundTrips)
{
    MonoClass* klass = FixtureClass("AllPrimitivesScript");
    LogTestCapture quiet;
    MonoObject* source = NewFilled("AllPrimitivesScript");
    ScriptData writer = {source, klass, Record(klass)};
    TypeTree tree(kMemTempAlloc);
    // Describes the class as it is now, so every stored node finds its field under the same name
    // and type. It is the base case for the layout changes in the next test.
    BuildTypeTreeOf(tree, writer, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(klass);
    // Uses the cache already recorded by the writer; the lists for writing and for reading through
    // a tree are different entries of it.
    ScriptData reader = {copy, klass, writer.cache};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    EXPECT_EQ(kAllPrimitivesDescription, CallDescribe("AllPrimitivesScript", copy));
}

TEST_F(ScriptSerialization, SchemaChangeAcrossTwoAssembliesThroughTheStoredTypeTree)
{
    // The second layout lives in an assembly of its own, under the same class name; the script
    // manager lists it, so its nested classes count as the game's.
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    // Loaded as a separate assembly because two layouts of one class name cannot share an image.
    MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_TEST_SCHEMA_FIXTURES);
    ASSERT_NE(nullptr, assembly);
    MonoImage* secondImage = runtime.Table().mono_assembly_get_image(assembly);
    FixtureImageTable& images = GetFixtureImageTable();
    // Borrows one slot of the fixture image table for the duration of the test; name and image are
    // cleared again at its end.
    images.names[47] = EngineString("KavriTestSchemaFixtures.dll");
    images.images[47] = secondImage;
    MonoClass* oldClass = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Schema", "Versioned");
    MonoClass* newClass = runtime.FindClass(secondImage, "KavriTest.Schema", "Versioned");
    ASSERT_NE(nullptr, oldClass);
    ASSERT_NE(nullptr, newClass);
    // Without this check the test could compare a class with itself and pass without a schema
    // change.
    ASSERT_NE(oldClass, newClass);
    // A local version of CallStatic, which searches only the KavriTest.Serialization namespace of
    // the first image. The class is passed in, so the same call works for both layouts.
    auto call = [&](MonoClass* klass, const char* name, MonoObject* instance) {
        std::string failure;
        void* arguments[] = {instance};
        MonoObject* result = runtime.Invoke(runtime.FindMethod(klass, name, 1), nullptr, arguments, &failure);
        EXPECT_TRUE(failure.empty()) << name << ": " << failure;
        return result;
    };

    MonoObject* source = NewManagedObject(oldClass);
    call(oldClass, "Fill", source);
    ScriptData writer = {source, oldClass, nullptr};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(newClass);
    // Gives the new instance recognisable values beforehand. A field that the data does not
    // mention can then be seen to keep its value, as added keeps 5.
    call(newClass, "Preset", copy);
    // The cache belongs to the new class, while the tree and the bytes come from the old one.
    ScriptData reader = {copy, newClass, Record(newClass)};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    // The added field keeps its value and the removed one is passed over; int becomes float, a
    // byte array a bool array and, element by element, an int array; a stored int is no array
    // (the field gets an empty one), an empty stored array empties the field, a field the data
    // lacks stays null, and the fixed buffer of 2 takes the first two of 3.
    EXPECT_EQ("added=5 kept=41 retyped=43 name=old bits=[True,False,True] values=[1,2,3] widened=[1,200] notArray=[] emptied=[] absent=null holder=4,5",
        runtime.ToUTF8(reinterpret_cast<MonoString*>(call(newClass, "Describe", copy))));
    // The table outlives the test, so the slot must not go on pointing at this assembly.
    images.names[47] = EngineString();
    images.images[47] = nullptr;
}

// Splits each value into its four bytes by shifting, lowest first, so the result does not depend
// on the host's byte order. 0x12345678 becomes 78 56 34 12, in a piece of width 4 that the swapped
// form reverses.
std::vector<StreamPiece> Words(std::initializer_list<uint32_t> values)
{
    std::vector<StreamPiece> pieces;
    for (uint32_t value : values)
        pieces.push_back({{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}, 4});
    return pieces;
}

// Gives the bits of a float as an integer by copying its memory, which avoids a cast between
// unrelated pointer types. 2.0f gives 0x40000000.
uint32_t FloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Kept as an integer on purpose. A signalling NaN that passes through a floating-point value may
// be turned into a quiet one, and then the comparison of the exact bits would fail.
constexpr uint32_t kNaNBits = 0x7FA00001;

// The stored form of a filled ArraysScript, 240 bytes. Tests rely on its offsets: the fixed
// buffer's count is at 64, the count of names at 88, the first name's length at 92 and the count
// of points at 112.
const std::vector<StreamPiece>& ArraysPieces()
{
    static const std::vector<StreamPiece> pieces = [] {
        std::vector<StreamPiece> all;
        // Appends one part at a time, which keeps each field's bytes next to its name in the list
        // below.
        auto add = [&](std::vector<StreamPiece> part) { all.insert(all.end(), part.begin(), part.end()); };
        add(Words({3, 1, 2, 3}));                                      // ints
        add(Words({2, 7, 8}));                                         // list: its count, not its capacity
        add(Words({5}));
        add({{{1, 2, 3, 4, 5}, 0}, {{0, 0, 0}, 0}});                   // bytes, then alignment
        add(Words({2}));
        add({{{1, 0}, 0}, {{0, 0}, 0}});                               // flags
        add(Words({1, kNaNBits}));                                     // floats: NaN bits kept
        add(Words({0}));                                               // nullShorts: written empty
        add(Words({0}));                                               // nullList
        add(Words({4, 10, 11, 12, 13}));                               // the fixed buffer
        add(Words({99}));                                              // holder.after
        add(Words({3, 1}));                                            // names: "a"
        add({{{'a', 0, 0, 0}, 0}});
        add(Words({0, 4}));                                            // null as empty, then two characters
        add({{{0xC3, 0xA9, 0xC3, 0xA9}, 0}});
        add(Words({1, kNaNBits, FloatWord(2), FloatWord(3)}));         // points
        add(Words({2}));                                               // colors: bytes in their order
        add({{{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 0}});
        add(Words({1}));                                               // matrices: row by row
        // The fixture matrix holds 0 to 15 in memory, column after column. Streaming it by rows
        // therefore begins with 0, 4, 8, 12.
        for (float value : {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
            add(Words({FloatWord(value)}));
        add(Words({2, 7, 0xFFFFFFFF}));                                // ids
        add(Words({1, 1, 2, 3, 4}));                                   // rects
        return all;
    }();
    return pieces;
}

// The little-endian form as a new vector on each call, so that callers may change their copy.
std::vector<uint8_t> ArraysGolden()
{
    return Concatenate(ArraysPieces(), false);
}

// What a fresh instance holds after reading the golden stream: null fields and elements read back
// empty, a new list gets exactly its count.
constexpr char kArraysReadDescription[] =
    "ints=[1,2,3] list=[7,8]/2 bytes=[1,2,3,4,5] flags=[True,False] floats=[7FA00001] nullShorts=[] nullList=[] holder=(10,11,12,13;99) "
    "names=['a','','\xC3\xA9\xC3\xA9'] points=[7FA00001,2,3] colors=[1,2,3,4;5,6,7,8]/2 matrices=[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15] ids=[7,-1] "
    "rects=[1,2,3,4]";

TEST_F(ScriptSerialization, GoldenStreamOfArraysListsAndAFixedBuffer)
{
    MonoClass* klass = FixtureClass("ArraysScript");
    LogTestCapture quiet;
    MonoObject* source = NewFilled("ArraysScript");
    // The number behind a list's slash is its capacity. The filled list has 2 items and room for
    // 8, and the stream must hold the 2.
    EXPECT_EQ("ints=[1,2,3] list=[7,8]/8 bytes=[1,2,3,4,5] flags=[True,False] floats=[7FA00001] nullShorts=null nullList=null holder=(10,11,12,13;99) "
              "names=['a',null,'\xC3\xA9\xC3\xA9'] points=[7FA00001,2,3] colors=[1,2,3,4;5,6,7,8]/4 matrices=[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15] "
              "ids=[7,-1] rects=[1,2,3,4]",
        CallDescribe("ArraysScript", source));
    ScriptData writer = {source, klass, Record(klass)};
    EXPECT_EQ(ArraysGolden(), WriteThroughTransfer(writer));
    // Null fields read back as empty arrays and lists; a new list gets exactly its count.
    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, writer.cache};
    ReadThroughTransfer(reader, ArraysGolden());
    EXPECT_EQ(kArraysReadDescription, CallDescribe("ArraysScript", copy));
    // The same counts again overwrite in place: the arrays and the list's larger item array stay.
    MonoObject* previousInts = CallStatic("ArraysScript", "GetInts", {source});
    ScriptData again = {source, klass, writer.cache};
    std::vector<uint8_t> changed = ArraysGolden();
    // Byte 4 is the low byte of the first int, right behind the four-byte count, so the array
    // reads 42, 2, 3. The changed value proves that the read took place at all.
    changed[4] = 42;
    ReadThroughTransfer(again, changed);
    // Same object, new content. References to the array held elsewhere in managed code therefore
    // see the new values after a reload.
    EXPECT_TRUE(GetBoxedBoolean(CallStatic("ArraysScript", "SameInts", {source, previousInts})));
    EXPECT_EQ("ints=[42,2,3] list=[7,8]/8 bytes=[1,2,3,4,5] flags=[True,False] floats=[7FA00001] nullShorts=[] nullList=[] holder=(10,11,12,13;99) "
              "names=['a','','\xC3\xA9\xC3\xA9'] points=[7FA00001,2,3] colors=[1,2,3,4;5,6,7,8]/4 matrices=[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15] "
              "ids=[7,-1] rects=[1,2,3,4]",
        CallDescribe("ArraysScript", source));
}

TEST_F(ScriptSerialization, FixedBufferTakesTheSmallerCountAndConsumesTheStoredArray)
{
    MonoClass* klass = FixtureClass("ArraysScript");
    LogTestCapture quiet;
    const std::vector<uint8_t> golden = ArraysGolden();
    // Everything in front of the fixed buffer: the first 64 bytes end after the zero count of
    // nullList. Each case adds its own buffer and ends the stream after holder.after.
    const std::vector<uint8_t> prefix(golden.begin(), golden.begin() + 64);
    struct Case
    {
        std::vector<uint8_t> stored;
        const char* holder;
    };
    // Six stored elements for a buffer of four: four are taken, two are skipped, and 77 still
    // lands in after. Two stored elements replace the first two and leave 12 and 13 from Fill.
    const Case cases[] = {
        {{6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 77, 0, 0, 0}, "holder=(1,2,3,4;77)"},
        {{2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 77, 0, 0, 0}, "holder=(1,2,12,13;77)"},
    };
    for (const Case& test : cases)
    {
        // Filled beforehand, so that elements the data does not reach can be told from elements
        // set to zero.
        MonoObject* instance = NewFilled("ArraysScript");
        std::vector<uint8_t> bytes = prefix;
        bytes.insert(bytes.end(), test.stored.begin(), test.stored.end());
        ScriptData reader = {instance, klass, nullptr};
        ReadThroughTransfer(reader, bytes);
        const std::string description = CallDescribe("ArraysScript", instance);
        // Searches for the holder alone, because the stream stops there and the later fields do
        // not keep their filled values.
        EXPECT_NE(std::string::npos, description.find(test.holder)) << description;
    }
}

TEST_F(ScriptSerialization, GoldenTypeTreeOfArraysListsAndAFixedBuffer)
{
    MonoClass* klass = FixtureClass("ArraysScript");
    LogTestCapture quiet;
    ScriptData data = {NewManagedObject(klass), klass, Record(klass)};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    const std::vector<std::string> lines = TreeLines(tree);
    // Arrays and lists have the same shape here: a vector node, an Array node and below it size
    // and data. The holder's values are a fixed buffer and carry 0x8000000 from the vector node
    // down to the elements.
    std::vector<std::string> expected = {
        "0 Base MonoBehaviour -1 0x8000 1 0",
        "1 ints vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data int 4 0x0 1 0",
        "1 list vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data int 4 0x0 1 0",
        "1 bytes vector -1 0xC000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data UInt8 1 0x0 1 0",
        "1 flags vector -1 0xC100 1 0",
        "2 Array Array -1 0x4100 1 1",
        "3 size int 4 0x100 1 0",
        "3 data UInt8 1 0x100 1 0",
        "1 floats vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data float 4 0x0 1 0",
        "1 nullShorts vector -1 0xC000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data SInt16 2 0x0 1 0",
        "1 nullList vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data SInt64 8 0x0 1 0",
        "1 holder FixedHolder -1 0x8000 1 0",
        "2 values vector -1 0x8008000 1 0",
        "3 Array Array -1 0x8004000 1 1",
        "4 size int 4 0x8000000 1 0",
        "4 data int 4 0x8000000 1 0",
        "2 after int 4 0x0 1 0",
        // A string element aligns inside: the flag reaches the "Array" node.
        "1 names vector -1 0x8000 1 0",
        "2 Array Array -1 0xC000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data string -1 0x8000 1 0",
        "4 Array Array -1 0x4001 1 1",
        "5 size int 4 0x1 1 0",
        "5 data char 1 0x1 1 0",
        "1 points vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data Vector3f 12 0x200000 1 0",
        "4 x float 4 0x200000 1 0",
        "4 y float 4 0x200000 1 0",
        "4 z float 4 0x200000 1 0",
        "1 colors vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data ColorRGBA 4 0x0 2 0",
        "4 rgba unsigned int 4 0x1 1 0",
        "1 matrices vector -1 0x8000 1 0",
        "2 Array Array -1 0x4000 1 1",
        "3 size int 4 0x0 1 0",
        "3 data Matrix4x4f 64 0x0 1 0",
    };
    // The matrix is an element of an array, so its sixteen children stand at level 4.
    AppendMatrixChildLines(expected, 4);
    // An element of ids is named a string by its type but holds a four-byte id. It aligns inside,
    // so its Array node has 0xC000, while the rects with their plain ints have 0x4000.
    for (const char* line : {"1 ids vector -1 0x8000 1 0", "2 Array Array -1 0xC000 1 1", "3 size int 4 0x0 1 0", "3 data string 4 0x8000 1 0",
             "4 id int 4 0x4000 1 0", "1 rects vector -1 0x8000 1 0", "2 Array Array -1 0x4000 1 1", "3 size int 4 0x0 1 0", "3 data RectInt 16 0x0 1 0",
             "4 x int 4 0x0 1 0", "4 y int 4 0x0 1 0", "4 width int 4 0x0 1 0", "4 height int 4 0x0 1 0"})
        expected.push_back(line);
    EXPECT_EQ(expected, lines);
}

TEST_F(ScriptSerialization, TypeTreeReadOfArraysAcrossLayouts)
{
    MonoClass* klass = FixtureClass("ArraysScript");
    LogTestCapture quiet;
    MonoObject* source = NewFilled("ArraysScript");
    ScriptData writer = {source, klass, nullptr};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, nullptr};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    // Compared with the description of a freshly read instance and not with that of the source,
    // since null fields come back empty and list capacities shrink to the count.
    EXPECT_EQ(kArraysReadDescription, CallDescribe("ArraysScript", copy));
    // Big-endian data through the same tree: every multi-byte value reversed, bytes, characters
    // and colours as they are.
    MonoObject* bigEndianCopy = NewManagedObject(klass);
    ScriptData bigEndianReader = {bigEndianCopy, klass, nullptr};
    // Only the data is reversed. The tree is the one built above, so the option has to act on the
    // values and leave the tree's own numbers alone.
    ReadThroughTypeTree(bigEndianReader, tree, "Base", Concatenate(ArraysPieces(), true), kSwapEndianOption);
    EXPECT_EQ(kArraysReadDescription, CallDescribe("ArraysScript", bigEndianCopy));
}

// A list built by hand for the byte-swapped kind (no cache holds one), run over byte-reversed
// data: every multi-byte value is reversed, bytes, characters and colours are not.
TEST_F(ScriptSerialization, ByteSwappedListReadsReversedData)
{
    LogTestCapture quiet;
    struct Case
    {
        const char* className;
        std::vector<uint8_t> bytes;
        const char* description;
    };
    // The same descriptions as for the little-endian streams: byte order must not leave any trace
    // in the managed values.
    const Case cases[] = {
        {"AllPrimitivesScript", Concatenate(AllPrimitivesPieces(), true), kAllPrimitivesDescription},
        {"ArraysScript", Concatenate(ArraysPieces(), true), kArraysReadDescription},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.className);
        MonoClass* klass = FixtureClass(test.className);
        MonoObject* copy = NewManagedObject(klass);
        ReadSwapped(klass, copy, test.bytes);
        EXPECT_EQ(test.description, CallDescribe(test.className, copy));
    }
}

// The seeds of the script stream fuzzer (Runtime/Mono/Serialization/ScriptStreamReadFuzz.cpp):
// byte 0 picks the class and the byte order, the rest is what the writer stores (reversed by the
// pieces' widths for the other order). They must read cleanly; with KAVRI_WRITE_FUZZ_SEEDS set to
// the Mono/Serialization folder the test also writes them to FuzzCorpus/ScriptStreamRead/ there.
TEST_F(ScriptSerialization, FuzzSeedsAreTheWritersStreamsAndReadCleanly)
{
    struct Seed
    {
        const char* name;
        const char* className;
        // Bit 0 chooses the class and bit 1 the byte order, which gives 0 to 3 for the four seeds
        // here.
        uint8_t selector;
        std::vector<uint8_t> bytes;
        const char* description;
    };
    std::vector<Seed> seeds;
    {
        // Limited to the block in which the streams are written. Each seed then has a capture of
        // its own whose messages are checked.
        LogTestCapture quiet;
        ScriptData primitives = {NewFilled("AllPrimitivesScript"), FixtureClass("AllPrimitivesScript"), nullptr};
        ScriptData arrays = {NewFilled("ArraysScript"), FixtureClass("ArraysScript"), nullptr};
        // The little-endian seeds come from the writer itself, the reversed ones from the golden
        // pieces. Reading all four into the same descriptions ties the two sources together.
        seeds = {
            {"primitives-native", "AllPrimitivesScript", 0, WriteThroughTransfer(primitives), kAllPrimitivesDescription},
            {"arrays-native", "ArraysScript", 1, WriteThroughTransfer(arrays), kArraysReadDescription},
            {"primitives-swapped", "AllPrimitivesScript", 2, Concatenate(AllPrimitivesPieces(), true), kAllPrimitivesDescription},
            {"arrays-swapped", "ArraysScript", 3, Concatenate(ArraysPieces(), true), kArraysReadDescription},
        };
    }
    // Null in a normal run, where the seeds are checked and not written.
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    for (Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        MonoClass* klass = FixtureClass(seed.className);
        // Without a cache, so a list is built for every read and its error for the refused enum
        // falls into this seed's capture.
        ScriptData reader = {NewManagedObject(klass), klass, nullptr};
        LogTestCapture capture;
        // Follows the same bit that the seed file will carry, so the stored selector and the
        // reader used here cannot drift apart.
        if ((seed.selector & 2) != 0)
            ReadThroughTransfer<StreamReadTransferSwapped>(reader, seed.bytes);
        else
            ReadThroughTransfer(reader, seed.bytes);
        // Building the list reports the 64-bit enum field; the data itself reports nothing.
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_EQ(0u, call.text.find("Unsupported enum type")) << call.text;
        // Checked before the file is written, although a mismatch does not prevent the writing.
        EXPECT_EQ(seed.description, CallDescribe(seed.className, reader.instance));
        if (folder == nullptr)
            continue;
        WriteFuzzSeed(folder, seed.name, seed.selector, seed.bytes);
    }
}

// Copies the floats as they lie in memory, so the result fits a little-endian stream on a
// little-endian host. Whoever needs the reversed form wraps single values into pieces of width 4.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float value : values)
    {
        uint8_t word[4];
        std::memcpy(word, &value, 4);
        bytes.insert(bytes.end(), word, word + 4);
    }
    return bytes;
}

// The stored form of a filled ValuesScript: 176 bytes of floats and colour bytes, then seventeen
// four-byte words, 244 in all. No padding occurs, as every member is a multiple of four bytes.
std::vector<uint8_t> ValuesGolden()
{
    std::vector<uint8_t> bytes = FloatBytes({1, 2});
    // Written as bytes, since passing this NaN through a float could change its bits.
    const uint8_t nan[] = {0x01, 0x00, 0xA0, 0x7F};
    bytes.insert(bytes.end(), nan, nan + 4);
    for (const std::vector<uint8_t>& part : {FloatBytes({2, 3}), FloatBytes({4, 5, 6, 7}), FloatBytes({0, 0, 0, 1}), FloatBytes({0.5f, 0.25f, 0, 1}),
             std::vector<uint8_t>{1, 2, 3, 4}, FloatBytes({1, 2, 3, 4}), FloatBytes({1, 2, 3, 4, 5, 6}),
             // The matrix streams row by row from its column-major memory.
             FloatBytes({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})})
        bytes.insert(bytes.end(), part.begin(), part.end());
    // The integer forms, the layer mask and the property name's id.
    const std::vector<uint8_t> words = Concatenate(Words({1, uint32_t(-2), 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x12345678, 42}), false);
    // The seventeen words are two for v2i, three for v3i, four for recti, six for boundsi, then
    // the mask and the id. The last two are therefore found 8 and 4 bytes before the end.
    bytes.insert(bytes.end(), words.begin(), words.end());
    return bytes;
}

// Only the first component of v3 is printed as its bits; the rest is plain numbers. This is why
// another value read into that component also shows up as bits, such as 41000000 for 8.
constexpr char kValuesDescription[] = "v2=1,2 v3=7FA00001,2,3 v4=4,5,6,7 q=0,0,0,1 color=0.5,0.25,0,1 color32=1,2,3,4 rect=1,2,3,4 bounds=1,2,3/4,5,6 "
                                      "matrix=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15 v2i=1,-2 v3i=3,4,5 recti=6,7,8,9 boundsi=10,11,12/13,14,15 "
                                      "mask=12345678 pname=42";

TEST_F(ScriptSerialization, EngineValueTypesStreamInTheirNativeForms)
{
    MonoClass* klass = FixtureClass("ValuesScript");
    MonoObject* source = NewFilled("ValuesScript");
    EXPECT_EQ(kValuesDescription, CallDescribe("ValuesScript", source));
    ScriptData writer = {source, klass, Record(klass)};
    EXPECT_EQ(ValuesGolden(), WriteThroughTransfer(writer));
    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, writer.cache};
    ReadThroughTransfer(reader, ValuesGolden());
    EXPECT_EQ(kValuesDescription, CallDescribe("ValuesScript", copy));
    // The same through the stored type tree.
    TypeTree tree(kMemTempAlloc);
    // Built from the filled writer, but it depends on the class alone and is used for both byte
    // orders below.
    BuildTypeTreeOf(tree, writer, "Base");
    MonoObject* treeCopy = NewManagedObject(klass);
    ScriptData treeReader = {treeCopy, klass, writer.cache};
    ReadThroughTypeTree(treeReader, tree, "Base", ValuesGolden());
    EXPECT_EQ(kValuesDescription, CallDescribe("ValuesScript", treeCopy));
    // Byte-reversed data: every 4-byte component reversed, the Color32's bytes as they are.
    std::vector<uint8_t> swapped = ValuesGolden();
    // v2, v3, v4, q and color come first, 8 + 12 + 16 + 16 + 16 bytes, which puts color32 at 68.
    const size_t color32Offset = 8 + 12 + 16 + 16 + 16;
    // Steps through the 244 bytes in words of four. That works because every component is four
    // bytes wide and nothing is padded; the one word at 68 is four separate bytes and stays.
    for (size_t offset = 0; offset < swapped.size(); offset += 4)
        if (offset != color32Offset)
            std::reverse(swapped.begin() + long(offset), swapped.begin() + long(offset) + 4);
    MonoObject* swappedCopy = NewManagedObject(klass);
    ScriptData swappedReader = {swappedCopy, klass, writer.cache};
    // Names the reader type explicitly, and so goes through TransferScriptInstance instead of a
    // hand-built list. The cache is passed although it has no entry for this kind, so the transfer
    // has to manage without one.
    ReadThroughTransfer<StreamReadTransferSwapped>(swappedReader, swapped);
    EXPECT_EQ(kValuesDescription, CallDescribe("ValuesScript", swappedCopy));
    // The same big-endian data through the stored type tree.
    MonoObject* bigEndianCopy = NewManagedObject(klass);
    ScriptData bigEndianReader = {bigEndianCopy, klass, writer.cache};
    ReadThroughTypeTree(bigEndianReader, tree, "Base", swapped, kSwapEndianOption);
    EXPECT_EQ(kValuesDescription, CallDescribe("ValuesScript", bigEndianCopy));
}

TEST_F(ScriptSerialization, GoldenTypeTreeOfEngineValueTypes)
{
    MonoClass* klass = FixtureClass("ValuesScript");
    ScriptData data = {NewManagedObject(klass), klass, Record(klass)};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    // The root has a fixed size of 244, which equals the length of the golden stream, because no
    // member varies in length. 0x200000 on a vector or quaternion is repeated on its components.
    std::vector<std::string> expected = {
        // The property name aligns after its id.
        "0 Base MonoBehaviour 244 0x8000 1 0",
        "1 v2 Vector2f 8 0x200000 1 0",
        "2 x float 4 0x200000 1 0",
        "2 y float 4 0x200000 1 0",
        "1 v3 Vector3f 12 0x200000 1 0",
        "2 x float 4 0x200000 1 0",
        "2 y float 4 0x200000 1 0",
        "2 z float 4 0x200000 1 0",
        "1 v4 Vector4f 16 0x200000 1 0",
        "2 x float 4 0x200000 1 0",
        "2 y float 4 0x200000 1 0",
        "2 z float 4 0x200000 1 0",
        "2 w float 4 0x200000 1 0",
        "1 q Quaternionf 16 0x200000 1 0",
        "2 x float 4 0x200000 1 0",
        "2 y float 4 0x200000 1 0",
        "2 z float 4 0x200000 1 0",
        "2 w float 4 0x200000 1 0",
        "1 color ColorRGBA 16 0x200000 1 0",
        "2 r float 4 0x200000 1 0",
        "2 g float 4 0x200000 1 0",
        "2 b float 4 0x200000 1 0",
        "2 a float 4 0x200000 1 0",
        "1 color32 ColorRGBA 4 0x0 2 0",
        "2 rgba unsigned int 4 0x1 1 0",
        "1 rect Rectf 16 0x0 2 0",
        "2 x float 4 0x0 1 0",
        "2 y float 4 0x0 1 0",
        "2 width float 4 0x0 1 0",
        "2 height float 4 0x0 1 0",
        "1 bounds AABB 24 0x0 1 0",
        "2 m_Center Vector3f 12 0x200000 1 0",
        "3 x float 4 0x200000 1 0",
        "3 y float 4 0x200000 1 0",
        "3 z float 4 0x200000 1 0",
        "2 m_Extent Vector3f 12 0x200000 1 0",
        "3 x float 4 0x200000 1 0",
        "3 y float 4 0x200000 1 0",
        "3 z float 4 0x200000 1 0",
        "1 matrix Matrix4x4f 64 0x0 1 0",
    };
    // Here the matrix is a field, so its children stand at level 2.
    AppendMatrixChildLines(expected, 2);
    // The integer vectors have storage type names of their own. The mask is one unsigned int
    // inside a BitField node of version 2, the version that the next test lowers.
    for (const char* line : {"1 v2i int2_storage 8 0x200000 1 0", "2 x int 4 0x200000 1 0", "2 y int 4 0x200000 1 0", "1 v3i int3_storage 12 0x200000 1 0",
             "2 x int 4 0x200000 1 0", "2 y int 4 0x200000 1 0", "2 z int 4 0x200000 1 0", "1 recti RectInt 16 0x0 1 0", "2 x int 4 0x0 1 0",
             "2 y int 4 0x0 1 0", "2 width int 4 0x0 1 0", "2 height int 4 0x0 1 0", "1 boundsi BoundsInt 24 0x0 1 0",
             "2 m_Position int3_storage 12 0x200000 1 0", "3 x int 4 0x200000 1 0", "3 y int 4 0x200000 1 0", "3 z int 4 0x200000 1 0",
             "2 m_Size int3_storage 12 0x200000 1 0", "3 x int 4 0x200000 1 0", "3 y int 4 0x200000 1 0", "3 z int 4 0x200000 1 0",
             "1 mask BitField 4 0x0 2 0", "2 m_Bits unsigned int 4 0x400001 1 0", "1 pname string 4 0x8000 1 0", "2 id int 4 0x4000 1 0"})
        expected.push_back(line);
    EXPECT_EQ(expected, TreeLines(tree));
}

// A script's stored data whose "v3" has only "x" and "y".
struct StoredVector3WithoutZ
{
    // Uses a two-component vector under the name of a three-component field, so the stored tree
    // has x and y but no z.
    Vector2f v3 = Vector2f(8, 9);
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v3, "v3");
    }
};

TEST_F(ScriptSerialization, TypeTreeReadOfValuesKeepsWhatIsNotStoredAndWidensOldMasks)
{
    MonoClass* klass = FixtureClass("ValuesScript");
    MonoObject* source = NewFilled("ValuesScript");
    ScriptData writer = {source, klass, nullptr};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    // A version-1 mask with bit 5 set covers the upper layers too; the layout is the same.
    const size_t maskOffset = bytes.size() - 8;
    // Bits 0 and 5 are set. Bit 5 makes the reader fill the upper sixteen bits of an old mask, so
    // 0x00000021 becomes 0xFFFF0021, while the current form would be taken as it is.
    const uint32_t oldMask = 0x00000021;
    std::memcpy(bytes.data() + maskOffset, &oldMask, 4);
    // Marks the stored mask as the old form by changing the node's version in the tree. The bytes
    // cannot show it, since both forms are one unsigned int.
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
        if (std::strcmp(tree.GetString(tree.GetNodes()[i].m_TypeNameOffset), "BitField") == 0)
            tree.GetNode(TypeTreeIterator{&tree, uint32_t(i)}).m_Version = 1;
    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, nullptr};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    const std::string description = CallDescribe("ValuesScript", copy);
    EXPECT_NE(std::string::npos, description.find("mask=FFFF0021")) << description;

    // A stored Vector3f without "z" fills x and y and leaves z as it was (x printed as its bits).
    StoredVector3WithoutZ partial;
    TypeTree partialTree(kMemTempAlloc);
    BuildTypeTreeOf(partialTree, partial, "Base");
    const std::vector<uint8_t> partialBytes = WriteThroughTransfer(partial);
    // Filled first, so v3 holds its NaN, 2, 3. After the read x is 8, whose bits are 41000000, y
    // is 9 and z is still 3.
    MonoObject* filled = NewFilled("ValuesScript");
    ScriptData partialReader = {filled, klass, nullptr};
    ReadThroughTypeTree(partialReader, partialTree, "Base", partialBytes);
    const std::string partialDescription = CallDescribe("ValuesScript", filled);
    EXPECT_NE(std::string::npos, partialDescription.find(" v3=41000000,9,3 ")) << partialDescription;
    // Fields that the stored data does not mention at all keep their values, not just missing
    // components.
    EXPECT_NE(std::string::npos, partialDescription.find(" v4=4,5,6,7 ")) << partialDescription;
}

TEST_F(ScriptSerialization, CallbacksRunWhenWrittenAndReadButNotForTheTypeTree)
{
    MonoClass* klass = FixtureClass("CallbackScript");
    MonoObject* instance = NewManagedObject(klass);
    ScriptData data = {instance, klass, Record(klass)};
    // The counters are static in the fixture class and would otherwise carry over from earlier
    // instances.
    CallStatic("CallbackScript", "ResetCounts", {});
    const std::vector<uint8_t> bytes = WriteThroughTransfer(data);
    // The script has one four-byte value; the callbacks leave nothing in the stream.
    EXPECT_EQ(4u, bytes.size());
    // Writing runs the callback before serialization once and does not touch the other one.
    EXPECT_EQ(1, CallInt("CallbackScript", "GetBeforeCount"));
    EXPECT_EQ(0, CallInt("CallbackScript", "GetAfterCount"));
    ReadThroughTransfer(data, bytes);
    EXPECT_EQ(1, CallInt("CallbackScript", "GetAfterCount"));
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    // Building the tree reads no values, so it must not run user code: both counters stay at 1.
    EXPECT_EQ(1, CallInt("CallbackScript", "GetBeforeCount"));
    EXPECT_EQ(1, CallInt("CallbackScript", "GetAfterCount"));
    // Option 0x80 suppresses them.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cacheReader(&stored);
    // The reader is set up by hand because ReadThroughTransfer is used without options. Apart from
    // the option, the read is the same as the one above.
    StreamReadTransfer quietReader(0x80, kMemTempAlloc);
    quietReader.GetCachedReader().Init(cacheReader, 0, uint32_t(stored.size()));
    data.Transfer(quietReader);
    quietReader.GetCachedReader().End();
    EXPECT_EQ(1, CallInt("CallbackScript", "GetAfterCount"));
}

TEST_F(ScriptSerialization, TruncatedAndCorruptStreamsNeverOverrun)
{
    LogTestCapture quiet;
    struct Case
    {
        const char* className;
        // A reference is enough, since the piece tables are static and outlive the test.
        const std::vector<StreamPiece>& pieces;
    };
    const Case cases[] = {{"AllPrimitivesScript", AllPrimitivesPieces()}, {"ArraysScript", ArraysPieces()}};
    // Every prefix in both byte orders and through the stored type tree: missing bytes read as
    // zeros, nothing past the data is touched.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.className);
        MonoClass* klass = FixtureClass(test.className);
        ScriptData writer = {NewFilled(test.className), klass, nullptr};
        TypeTree tree(kMemTempAlloc);
        BuildTypeTreeOf(tree, writer, "Base");
        const std::vector<uint8_t> native = Concatenate(test.pieces, false);
        const std::vector<uint8_t> swapped = Concatenate(test.pieces, true);
        // Lengths 0 to size minus 1, which makes 108 and 240 prefixes, each read in three ways.
        // The complete stream is covered by the round-trip tests.
        for (size_t length = 0; length < native.size(); ++length)
        {
            // No expectation follows in this loop. A read past the end would have to show as a
            // crash or through a memory checker, so the value of the sweep lies in running it.
            ScriptData reader = {NewManagedObject(klass), klass, nullptr};
            ReadThroughTransfer(reader, std::vector<uint8_t>(native.begin(), native.begin() + long(length)));
            ReadThroughTransfer<StreamReadTransferSwapped>(reader, std::vector<uint8_t>(swapped.begin(), swapped.begin() + long(length)));
            ReadThroughTypeTree(reader, tree, "Base", std::vector<uint8_t>(native.begin(), native.begin() + long(length)));
        }
    }

    // Stored counts and lengths that the data cannot hold, huge or negative, are corruption: they
    // are reported and read as 0 before anything is sized by them.
    struct Corruption
    {
        const char* className;
        // Counted in the little-endian stream from the piece tables. A change of field order in a
        // fixture class has to be followed here.
        size_t offset;
        uint32_t stored;
        // Ends with a space where the next field follows, so that "ints=[] " cannot match a longer
        // value.
        const char* expected;
    };
    // 0x40000000 ints would take 2 to the power of 32 bytes, which is 0 in 32-bit arithmetic, so a
    // check done after the multiplication would let it through. 0xFFFFFFFF and 0xFFFFFFF0 are
    // negative when taken as signed. For the string inside names only the beginning is expected,
    // as the elements after it are read from a shifted position.
    const Corruption corruptions[] = {
        {"AllPrimitivesScript", 64, 0x7FFFFFFF, "text= "},   // the text's length
        {"AllPrimitivesScript", 64, 0xFFFFFFFF, "text= "},
        {"ArraysScript", 0, 0x40000000, "ints=[] "},           // an int array's count
        {"ArraysScript", 88, 0x7FFFFFFF, "names=[] "},         // a string array's count
        {"ArraysScript", 92, 0xFFFFFFF0, "names=[''"},         // its first string's length
        {"ArraysScript", 112, 0x10000000, "points=[] "},       // a value-type array's count
    };
    for (const Corruption& corruption : corruptions)
    {
        SCOPED_TRACE(std::string(corruption.className) + " at " + std::to_string(corruption.offset));
        MonoClass* klass = FixtureClass(corruption.className);
        ScriptData writer = {NewFilled(corruption.className), klass, nullptr};
        TypeTree tree(kMemTempAlloc);
        BuildTypeTreeOf(tree, writer, "Base");
        std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
        // Keeps the overwrite inside the stream should a fixture become shorter than the offsets
        // assume.
        ASSERT_LT(corruption.offset + 4, bytes.size());
        std::memcpy(bytes.data() + corruption.offset, &corruption.stored, 4);
        // The streamed reader and the tree reader check counts in code of their own, so each
        // corruption goes through both.
        for (bool throughTree : {false, true})
        {
            LogTestCapture capture;
            ScriptData reader = {NewManagedObject(klass), klass, nullptr};
            if (throughTree)
                ReadThroughTypeTree(reader, tree, "Base", bytes);
            else
                ReadThroughTransfer(reader, bytes);
            // A report has to come out as well. An empty field alone could also stem from a reader
            // that dropped the data silently.
            bool reported = false;
            for (const CapturedListenerCall& call : capture.listened)
                reported = reported || call.text.find("corrupted") != std::string::npos;
            EXPECT_TRUE(reported) << (throughTree ? "type tree" : "stream");
            const std::string description = CallDescribe(corruption.className, reader.instance);
            EXPECT_NE(std::string::npos, description.find(corruption.expected)) << description;
        }
    }
}

} // namespace

namespace
{
// Two live game objects with their wrappers, the targets of the reference fixture.
class ScriptReferences : public ScriptSerialization
{
protected:
    void SetUp() override
    {
        // The base comes first, because wrappers need the script manager it creates.
        ScriptSerialization::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            // Object 0 is printed as a and object 1 as b in the descriptions.
            m_Objects[i] = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
            m_Wrappers[i] = GetOrCreateScriptingWrapper(m_Objects[i]);
        }
    }
    void TearDown() override
    {
        // Some tests delete an object themselves and set its slot to null, which this loop relies
        // on to avoid a second deletion. The objects go before the base fixture takes the manager
        // away.
        for (Object*& object : m_Objects)
            if (object != nullptr)
                DeleteObject(object);
        ScriptSerialization::TearDown();
    }
    // Reads the live object, so it must not be called for a slot whose object a test has deleted.
    // Pieces uses both ids and falls under the same rule.
    int32_t Id(int index) const { return m_Objects[index]->GetInstanceID(); }
    MonoObject* NewReferences()
    {
        MonoObject* instance = NewManagedObject(FixtureClass("ReferencesScript"));
        // The wrappers are passed in because managed code cannot create the native objects itself.
        CallStatic("ReferencesScript", "Fill", {instance, m_Wrappers[0], m_Wrappers[1]});
        return instance;
    }
    // Hands over both wrappers so that the fixture can name references by identity: a, b, null, or
    // other for a wrapper that is neither. A wrapper is therefore still called b after its native
    // object has gone.
    std::string Describe(MonoObject* instance) { return MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(CallStatic("ReferencesScript", "Describe", {instance, m_Wrappers[0], m_Wrappers[1]}))); }

    // What the writer stores without the file-data option: each reference its instance id and
    // eight zero bytes.
    std::vector<StreamPiece> Pieces() const
    {
        // Twelve bytes per reference: the id as a four-byte value and eight zero bytes for the
        // path part. The zeros have width 8 and look the same after reversal, so the width is
        // there for the layout and not for the result.
        auto reference = [](int32_t id) { return std::vector<StreamPiece>{{{uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)}, 4}, {{0, 0, 0, 0, 0, 0, 0, 0}, 8}}; };
        // The target, plain and cam fields take 12 + 4 + 12 bytes, so the count of targets is at
        // offset 28. The truncation test computes the same sum.
        std::vector<StreamPiece> pieces;
        auto add = [&](std::vector<StreamPiece> more) { pieces.insert(pieces.end(), more.begin(), more.end()); };
        add(reference(Id(0)));                              // target
        add(Words({5}));                                    // plain
        add(reference(0));                                  // cam: null
        add(Words({3}));                                    // targets
        add(reference(Id(1)));
        add(reference(0));
        add(reference(Id(0)));
        add(Words({1}));                                    // list
        add(reference(Id(0)));
        add(Words({7}));                                    // holder.number
        add(reference(Id(1)));                              // holder.inside
        add(Words({1}));                                    // text
        pieces.push_back({{'t', 0, 0, 0}, 0});
        // The count 1 and the element's number 8 in one go. Nested elements are stored as their
        // bare fields, without a mark for null or type.
        add(Words({1, 8}));                                 // holders: one element
        add(reference(Id(0)));
        return pieces;
    }

    Object* m_Objects[2] = {nullptr, nullptr};
    // Raw pointers to managed objects; whether a wrapper is still tied to its native object is up
    // to the tests.
    MonoObject* m_Wrappers[2] = {nullptr, nullptr};
};

constexpr char kReferencesDescription[] = "target=a plain=5 cam=null targets=[b,null,a] list=[a] holder=7,b text=t holders=[8,a]";

// Counts its calls and moves every id by 1000.
struct OffsetFunctor : GenerateIDFunctor
{
    int calls = 0;
    std::vector<uint32_t> flags;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        // Null references are counted too, so the number of calls equals the number of reference
        // slots and not that of the set ones.
        ++calls;
        flags.push_back(metaFlags);
        // Id 0 stays 0. Moving it would turn a null reference into one to object 1000.
        return instanceID != 0 ? instanceID + 1000 : 0;
    }
};

// Notes every id it is handed and answers another one, which a read-only pass must drop.
struct RecordingFunctor : GenerateIDFunctor
{
    std::vector<int32_t> ids;
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        ids.push_back(instanceID);
        // Moves 0 as well, so any answer that is stored by mistake would change the object's bytes
        // or its description.
        return instanceID + 1000;
    }
};

// The bytes of managed objects (header and fields; an array's elements), null ones as empty.
std::vector<std::vector<uint8_t>> ObjectBytes(std::initializer_list<MonoObject*> objects)
{
    std::vector<std::vector<uint8_t>> bytes;
    for (MonoObject* object : objects)
    {
        const uint8_t* start = reinterpret_cast<const uint8_t*>(object);
        // The size comes from the runtime and covers the elements of an array too. The objects
        // must not move between two snapshots, which holds for the Boehm collector used here.
        bytes.push_back(object == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(start, start + g_MonoFunctions.mono_object_get_size(object)));
    }
    return bytes;
}

// Looks the field up in the object's actual class, so it also works on a list, whose _items array
// is reached this way. An unknown name gives null; the owner itself must not be null.
MonoObject* ObjectField(MonoObject* owner, const char* name)
{
    MonoClassField* field = FindManagedField(GetManagedObjectClass(owner), name);
    return field != nullptr ? LoadField<MonoObject*>(reinterpret_cast<uint8_t*>(owner) + GetManagedFieldOffset(field)) : nullptr;
}

// For arrays of references: the element size is that of a pointer. The index is not checked here.
MonoObject* ElementOf(MonoObject* array, uint32_t index)
{
    return LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(reinterpret_cast<MonoArray*>(array), index, int(sizeof(void*)))));
}

// The collection of unused assets over the test's own objects only: every object that lived
// before is kept with hide flag 32 until the scope ends.
class OnlyNewObjectsCollected
{
public:
    // Goes over every registered object and adds the keep flag to the flags it has. Objects made
    // after this point are not marked, so they are what the collection can choose from.
    OnlyNewObjectsCollected()
    {
        for (InstanceIDMap::iterator it = GetInstanceIDMap()->begin(); it != GetInstanceIDMap()->end(); ++it)
        {
            // A map entry can exist without a loaded object.
            if (it->value == nullptr)
                continue;
            // Saved by id and not by pointer, since an object may be destroyed before the scope
            // ends.
            m_Saved.push_back({it->key, it->value->GetHideFlags()});
            // The qualified call reaches the base class's setter even where a derived class
            // overrides it, so marking an object has no side effects on others.
            it->value->Object::SetHideFlags(it->value->GetHideFlags() | kHideFlagDontUnloadUnusedAsset);
        }
    }
    // Puts back the saved flags of the objects that still exist; an id without an object is passed
    // over.
    ~OnlyNewObjectsCollected()
    {
        for (const auto& saved : m_Saved)
            if (Object* object = FindObjectByInstanceID(saved.first))
                object->Object::SetHideFlags(saved.second);
    }
    // Looks in the map alone, so asking does not load anything. An entry with a null value counts
    // as gone.
    static bool IsAlive(int32_t instanceID)
    {
        InstanceIDMap::Slot* slot = GetInstanceIDMap()->Find(instanceID);
        return slot != nullptr && slot->value != nullptr;
    }

private:
    std::vector<std::pair<int32_t, uint32_t>> m_Saved;
};

// A script component of the class on a game object made at run time, so the collection takes it
// as a root; the caller fills its instance.
MonoBehaviour* AttachScriptComponent(MonoClass* klass, GameObject*& gameObject)
{
    // The game object is returned through the reference parameter. The caller has to delete both
    // objects, the component first, as the tests do.
    gameObject = static_cast<GameObject*>(ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    // Bound before the instance is created, and the component joins the game object only when it
    // is complete.
    behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
    EXPECT_TRUE(behaviour->CreateManagedInstance(true));
    gameObject->AddComponentInternal(behaviour);
    return behaviour;
}
} // namespace

TEST_F(ScriptReferences, ReferencesStreamAsInstanceIDsAndResolveToTheObjectsWrappers)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    LogTestCapture quiet;
    MonoObject* source = NewReferences();
    EXPECT_EQ(kReferencesDescription, Describe(source));
    ScriptData writer = {source, klass, Record(klass)};
    const std::vector<uint8_t> golden = Concatenate(Pieces(), false);
    // Computed from the live ids before the deletion further down, since the pieces read both
    // objects.
    EXPECT_EQ(golden, WriteThroughTransfer(writer));

    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, writer.cache};
    ReadThroughTransfer(reader, golden);
    EXPECT_EQ(kReferencesDescription, Describe(copy));

    // The swapped reader over the byte-reversed stream.
    MonoObject* swappedCopy = NewManagedObject(klass);
    // An id is reversed like any other four-byte value and must lead to the same wrapper.
    ReadSwapped(klass, swappedCopy, Concatenate(Pieces(), true));
    EXPECT_EQ(kReferencesDescription, Describe(swappedCopy));

    // A wrapper whose object is gone is written as a null reference.
    MonoObject* orphan = NewReferences();
    DeleteObject(m_Objects[1]);
    // Marks the slot as empty for teardown.
    m_Objects[1] = nullptr;
    ScriptData orphanWriter = {orphan, klass, writer.cache};
    const std::vector<uint8_t> bytes = WriteThroughTransfer(orphanWriter);
    MonoObject* again = NewManagedObject(klass);
    ScriptData second = {again, klass, writer.cache};
    ReadThroughTransfer(second, bytes);
    // Every place that held b is null now: the first element of targets and the holder. The
    // references to a are untouched, so the null was decided per reference.
    EXPECT_EQ("target=a plain=5 cam=null targets=[null,null,a] list=[a] holder=7,null text=t holders=[8,a]", Describe(again));
}

TEST_F(ScriptReferences, GoldenTypeTreeOfReferenceFields)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    LogTestCapture quiet;
    ScriptData data = {NewReferences(), klass, nullptr};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    // Builds the three lines of one reference: 4 bytes of file id and 8 of path id make the 12 of
    // the parent. The level is a parameter because references appear as fields, as elements and
    // inside nested classes.
    auto reference = [](int level, const char* name, const char* type) {
        return std::vector<std::string>{std::to_string(level) + " " + name + " " + type + " 12 0x0 1 0", std::to_string(level + 1) + " m_FileID int 4 0x800001 1 0",
            std::to_string(level + 1) + " m_PathID SInt64 8 0x800001 1 0"};
    };
    std::vector<std::string> expected = {"0 Base MonoBehaviour -1 0x8000 1 0"};
    auto add = [&](std::vector<std::string> more) { expected.insert(expected.end(), more.begin(), more.end()); };
    add(reference(1, "target", "PPtr<$GameObject>"));
    add({"1 plain int 4 0x0 1 0"});
    add(reference(1, "cam", "PPtr<$Camera>"));
    // No alignment flags on the vector or on its Array node, unlike for arrays of ints, which
    // carry 0x8000 and 0x4000.
    add({"1 targets vector -1 0x0 1 0", "2 Array Array -1 0x0 1 1", "3 size int 4 0x0 1 0"});
    add(reference(3, "data", "PPtr<$GameObject>"));
    add({"1 list vector -1 0x0 1 0", "2 Array Array -1 0x0 1 1", "3 size int 4 0x0 1 0"});
    add(reference(3, "data", "PPtr<$GameObject>"));
    add({"1 holder ReferenceHolder 16 0x0 1 0", "2 number int 4 0x0 1 0"});
    add(reference(2, "inside", "PPtr<$GameObject>"));
    add({"1 text string -1 0x8000 1 0", "2 Array Array -1 0x4001 1 1", "3 size int 4 0x1 1 0", "3 data char 1 0x1 1 0"});
    // An array of a nested class is named after the class instead of vector. One element is 16
    // bytes, a number and a reference.
    add({"1 holders ReferenceHolder -1 0x0 1 0", "2 Array Array -1 0x0 1 1", "3 size int 4 0x0 1 0", "3 data ReferenceHolder 16 0x0 1 0", "4 number int 4 0x0 1 0"});
    add(reference(4, "inside", "PPtr<$GameObject>"));
    EXPECT_EQ(expected, TreeLines(tree));
}

TEST_F(ScriptReferences, TypeTreeReadTakesAReferenceOfAnyClassByName)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    LogTestCapture quiet;
    ScriptData writer = {NewReferences(), klass, nullptr};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, Record(klass)};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    // The plain case first: with an unchanged tree everything arrives.
    EXPECT_EQ(kReferencesDescription, Describe(copy));

    // "target" stored as a reference of another class still reads; with "cam" and "list" not
    // stored at all, those fields keep their values.
    TypeTree renamed(kMemTempAlloc);
    BuildTypeTreeOf(renamed, writer, "Base");
    // Changes the stored tree and leaves the bytes as they are. Names and types can be exchanged
    // freely, because the reader takes sizes from the nodes and still finds every position.
    for (uint32_t position = 0; position < renamed.GetNodes().size(); ++position)
    {
        const TypeTreeNode& node = renamed.GetNodes()[position];
        // Copied into a string of its own, as the tree's text is about to be changed.
        const std::string name = renamed.GetString(node.m_NameOffset);
        // Top-level fields only, so that a nested member of the same name is not renamed.
        if (node.m_Level != 1)
            continue;
        if (name == "target")
            renamed.SetNodeTypeName(TypeTreeIterator{&renamed, position}, "PPtr<$Texture2D>");
        else if (name == "cam" || name == "list")
            renamed.SetNodeName(TypeTreeIterator{&renamed, position}, "gone");
    }
    MonoObject* preset = NewReferences();
    // Sets every set reference to b. In the result, a then marks what came from the data and b
    // what was kept.
    CallStatic("ReferencesScript", "Fill", {preset, m_Wrappers[1], m_Wrappers[1]});
    ScriptData presetReader = {preset, klass, reader.cache};
    ReadThroughTypeTree(presetReader, renamed, "Base", bytes);
    // target is read although its stored type names another class, and list keeps b because no
    // stored field has that name any more. cam was null before and stays null.
    EXPECT_EQ("target=a plain=5 cam=null targets=[b,null,a] list=[b] holder=7,b text=t holders=[8,a]", Describe(preset));
}

TEST_F(ScriptReferences, RemapVisitsOnlyTheReferencesAndWritesEachBack)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    LogTestCapture quiet;
    SerializationCommandList list(false);
    BuildSerializationCommandList(klass, {kTransferKindRemap, 1}, list);
    // Fields that cannot hold references are gone: plain, text and the number inside the nested
    // class. A nested field stays when something below it holds a reference, so holder and holders
    // are each followed by inside.
    EXPECT_EQ((std::vector<std::string>{"target", "cam", "targets", "list", "holder", "inside", "holders", "inside"}), FieldNames(list.commands));

    // Reading references: every id goes through the functor and the result is stored.
    MonoObject* instance = NewReferences();
    // Fetched before the pass to compare the array object afterwards.
    MonoObject* array = reinterpret_cast<MonoObject*>(CallStatic("ReferencesScript", "Targets", {instance}));
    ScriptData data = {instance, klass, Record(klass)};
    // Exchanges the two ids and lets everything else through, 0 included. Each reference has to be
    // handed over exactly once, as a second pass would exchange it back.
    struct SwapFunctor : GenerateIDFunctor
    {
        int32_t from[2];
        int32_t GenerateInstanceID(int32_t id, uint32_t) override { return id == from[0] ? from[1] : id == from[1] ? from[0] : id; }
    } swap;
    // Set before the pass; the functor reads both entries on every call.
    swap.from[0] = Id(0);
    swap.from[1] = Id(1);
    {
        PPtrRemapTransfer remap(0, true);
        remap.SetGenerateIDFunctor(&swap);
        // The functor belongs to the test and is used during this call.
        data.Transfer(remap);
    }
    EXPECT_EQ("target=b plain=5 cam=null targets=[a,null,b] list=[b] holder=7,a text=t holders=[8,b]", Describe(instance));
    // The count is unchanged, so the array is refilled in place.
    MonoObject* same = CallStatic("ReferencesScript", "SameArray", {instance, array});
    EXPECT_TRUE(*reinterpret_cast<bool*>(reinterpret_cast<uint8_t*>(same) + kManagedBoxedValueOffset));

    // Without reading references the functor's answers are dropped, yet each field is set again
    // from its id: a wrapper whose object is gone becomes null.
    OffsetFunctor offset;
    // b is now what target, the last element of targets, list and the element of holders refer to,
    // because the ids were exchanged above.
    DeleteObject(m_Objects[1]);
    m_Objects[1] = nullptr;
    {
        PPtrRemapTransfer remap(0, false);
        remap.SetGenerateIDFunctor(&offset);
        data.Transfer(remap);
    }
    // One for target, one for cam, three for targets and one each for list, holder and holders.
    // The two null slots are counted, so the functor sees ids of 0 too.
    EXPECT_EQ(8, offset.calls);
    // No reference moved by 1000, which shows that the answers were ignored, and the four that
    // referred to b are null.
    EXPECT_EQ("target=null plain=5 cam=null targets=[a,null,null] list=[null] holder=7,a text=t holders=[8,null]", Describe(instance));
}

TEST_F(ScriptReferences, ReadOnlyPassHandsEveryReferenceOverAndChangesNothing)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    MonoScriptCache* cache = Record(klass);
    // The bytes of up to seven objects: the instance, the array, the list, its item array, the
    // nested object, the holder array and its first element. A change in any place where the pass
    // could write is visible in one of them.
    auto snapshot = [](MonoObject* instance) {
        MonoObject* list = ObjectField(instance, "list");
        MonoObject* holders = ObjectField(instance, "holders");
        return ObjectBytes({instance, ObjectField(instance, "targets"), list, list != nullptr ? ObjectField(list, "_items") : nullptr, ObjectField(instance, "holder"),
            holders, holders != nullptr ? ElementOf(holders, 0) : nullptr});
    };

    // Every shape: plain, array (with a null slot), list, nested class, nested-class array; the
    // functor's answers are dropped and no byte of any object changes.
    MonoObject* instance = NewReferences();
    const auto before = snapshot(instance);
    RecordingFunctor recorded;
    CollectScriptInstanceReferences(recorded, instance, klass, cache);
    // In the order of the fields: target, cam, the three of targets, list, holder and holders.
    // Null slots inside an array are handed over as 0.
    EXPECT_EQ((std::vector<int32_t>{Id(0), 0, Id(1), 0, Id(0), Id(0), Id(1), Id(0)}), recorded.ids);
    EXPECT_EQ(before, snapshot(instance));
    EXPECT_EQ(kReferencesDescription, Describe(instance));

    // Null fields and a null element are passed over, never made; without a cache a list is
    // built for the call.
    MonoObject* sparse = NewReferences();
    // Cleared through the field address with the runtime's reference store, as Fill always sets
    // these fields.
    for (const char* name : {"targets", "list", "holder"})
        StoreManagedReference(reinterpret_cast<uint8_t*>(sparse) + GetManagedFieldOffset(FindManagedField(klass, name)), nullptr);
    // An array with one slot that is left null, in place of the filled one.
    MonoArray* holders = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(FixtureClass("ReferenceHolder")), int(sizeof(void*)), 1));
    StoreManagedReference(reinterpret_cast<uint8_t*>(sparse) + GetManagedFieldOffset(FindManagedField(klass, "holders")), reinterpret_cast<MonoObject*>(holders));
    const auto sparseBefore = snapshot(sparse);
    RecordingFunctor sparseRecorded;
    CollectScriptInstanceReferences(sparseRecorded, sparse, klass, nullptr);
    // Only target and cam are left. Nothing is reported for a missing array, a missing nested
    // object or a null element of a nested class, in contrast to a null reference field, which
    // gives 0.
    EXPECT_EQ((std::vector<int32_t>{Id(0), 0}), sparseRecorded.ids);
    EXPECT_EQ(sparseBefore, snapshot(sparse));
    EXPECT_EQ("target=a plain=5 cam=null targets=null list=null holder=null text=t holders=[null]", Describe(sparse));

    // A wrapper whose object is gone stays in its field and hands id 0 (the remap would set the
    // field to null).
    DeleteObject(m_Objects[1]);
    m_Objects[1] = nullptr;
    RecordingFunctor afterDeletion;
    CollectScriptInstanceReferences(afterDeletion, instance, klass, cache);
    // The three places that refer to b give 0 now, and the fields keep their wrappers, as the
    // unchanged bytes show.
    EXPECT_EQ((std::vector<int32_t>{Id(0), 0, 0, 0, Id(0), Id(0), 0, Id(0)}), afterDeletion.ids);
    EXPECT_EQ(before, snapshot(instance));
    EXPECT_EQ(kReferencesDescription, Describe(instance));
}

TEST_F(ScriptReferences, UnusedAssetCollectionKeepsWhatScriptFieldsReferToAndChangesNoField)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    // Connects the collection to the scripting side; removed again at the end so that other tests
    // run without it.
    InstallScriptingRuntimeSeams();
    // Two full rounds, because references held by scripts must be found by either way of
    // collecting.
    for (const bool includeManaged : {false, true})
    {
        SCOPED_TRACE(includeManaged ? "with managed objects" : "without managed objects");
        // Opened before the round's own objects are made, so those are open to collection. It
        // marks the two targets as well, which the loop below takes back.
        OnlyNewObjectsCollected scope;
        // Both targets are assets now: kept only while something refers to them.
        for (Object* object : {m_Objects[0], m_Objects[1]})
            object->Object::SetHideFlags(0);
        GameObject* unreferenced = static_cast<GameObject*>(ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        // Makes the three objects count as assets, the kind that goes when nothing refers to it.
        for (Object* object : {m_Objects[0], m_Objects[1], static_cast<Object*>(unreferenced)})
            Object::SetIsPersistent(object, true);
        // Read now, since the object must not be touched after the collection has destroyed it.
        const int32_t unreferencedID = unreferenced->GetInstanceID();
        GameObject* owner = nullptr;
        MonoBehaviour* script = AttachScriptComponent(klass, owner);
        MonoObject* instance = script->GetInstance();
        ASSERT_NE(nullptr, instance);
        CallStatic("ReferencesScript", "Fill", {instance, m_Wrappers[0], m_Wrappers[1]});
        // The plain field holds the wrapper of an object that is gone: it stays there (a remap
        // would set it to null); a is still referred to by the other fields.
        Object* gone = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
        MonoObject* goneWrapper = GetOrCreateScriptingWrapper(gone);
        // The wrapper stays behind without its object. Storing it in target puts a stale reference
        // in front of the collection.
        DeleteObject(gone);
        StoreManagedReference(reinterpret_cast<uint8_t*>(instance) + GetManagedFieldOffset(FindManagedField(klass, "target")), goneWrapper);
        // Taken after the stale wrapper is in place, so equality also covers that field.
        const auto before = ObjectBytes({instance, ObjectField(instance, "targets"), ObjectField(instance, "holder")});
        {
            LogTestCapture quiet;
            UnloadUnusedAssets(includeManaged);
        }
        EXPECT_TRUE(OnlyNewObjectsCollected::IsAlive(Id(0)));
        EXPECT_TRUE(OnlyNewObjectsCollected::IsAlive(Id(1)));
        // Shows that the collection really ran; without an object that goes, the two checks above
        // would prove nothing.
        EXPECT_FALSE(OnlyNewObjectsCollected::IsAlive(unreferencedID));
        EXPECT_EQ(before, ObjectBytes({instance, ObjectField(instance, "targets"), ObjectField(instance, "holder")}));
        // The stale wrapper is neither a nor b, so it prints as other. Null in its place would
        // mean that the collection had written to the field.
        EXPECT_EQ("target=other plain=5 cam=null targets=[b,null,a] list=[a] holder=7,b text=t holders=[8,a]", Describe(instance));
        // Taken back before the next round and before teardown, which treat the two as ordinary
        // objects.
        for (Object* object : {m_Objects[0], m_Objects[1]})
            Object::SetIsPersistent(object, false);
        DeleteObject(script);
        DeleteObject(owner);
    }
    RemoveScriptingRuntimeSeams();
}

namespace
{
// Two data files written by the project's data writer: "level0", which lists
// "sharedassets0.assets" as its first external file, and that file, holding a game object under
// local id 4.
class ScriptReferencesAcrossFiles : public ScriptReferences
{
protected:
    void SetUp() override
    {
        // The two target objects of the base are not used by these tests, but the fixture class
        // and the helpers are.
        ScriptReferences::SetUp();
        // Remembers whether this fixture made the file system, so that teardown removes it only in
        // that case. The read manager is handled in the same way.
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        // Copied into a string of its own and restored in teardown, since the working directory
        // belongs to the whole process.
        m_SavedCurrentDirectory = GetCurrentDirectory().c_str();
        ASSERT_TRUE(m_Folder.Create("kavri-script-files-"));
        m_CreatedReadManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedReadManager)
            InitializeAsyncReadManager();
        // The data files are named without a folder, so the working directory has to be the
        // temporary one before anything is opened.
        SetCurrentDirectory(EngineString(m_Folder.Path().c_str()));
        SetPersistentStore(&m_Store);

        // A throwaway object that supplies the type tree and the bytes for the entries of both
        // files.
        Object* prototype = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
        SerializedFileModel shared;
        SerializedFileTypeEntry type;
        type.persistentTypeID = kTypeRecordGameObject.persistentTypeID;
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*prototype, tree, kReadWriteFromSerializedFile);
        type.typeTree.emplace(std::move(tree));
        shared.types.push_back(std::move(type));
        // Copied before any object is added: the second file shares the type but gets an object
        // list of its own.
        SerializedFileModel level = shared;
        SerializedFileObjectEntry object;
        object.data = ObjectBytes(*prototype);
        DeleteObject(prototype);
        // The same bytes are stored under id 4 in the shared file and under id 1 in the level, so
        // a reference that confuses the two files would be noticed.
        object.localIdentifier = 4;
        shared.objects.push_back(object);
        object.localIdentifier = 1;
        level.objects.push_back(object);
        Write("sharedassets0.assets", shared);
        SerializedFileExternal external;
        external.pathName = "sharedassets0.assets";
        // The first external file has index 1 in stored references.
        level.externals.push_back(external);
        Write("level0", level);
    }
    void TearDown() override
    {
        // The loaded object goes while the store is still installed. Then the store is removed,
        // the read manager is cleaned up and the working directory is left, and only after that is
        // the folder deleted.
        if (m_Shared != nullptr)
            DeleteObject(m_Shared);
        SetPersistentStore(nullptr);
        if (m_CreatedReadManager)
            CleanupAsyncReadManager();
        SetCurrentDirectory(EngineString(m_SavedCurrentDirectory.c_str()));
        EXPECT_TRUE(m_Folder.Remove());
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        ScriptReferences::TearDown();
    }
    // Serializes a native object with the option for file data. It hides the namespace's function
    // of the same name, which copies the memory of managed objects.
    static std::vector<uint8_t> ObjectBytes(Object& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer transfer(kReadWriteFromSerializedFile);
        transfer.GetCachedWriter().Init(cache);
        object.VirtualTransfer(transfer);
        // Completes the output before the vector is read; the size is not final earlier.
        transfer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    void Write(const std::string& name, const SerializedFileModel& model)
    {
        SerializedFileWriter writer(model);
        // Fatal for this helper alone, so a failed write also shows up later when the test cannot
        // open the file.
        ASSERT_TRUE(writer.WriteToPath(m_Folder.Path() + "/" + name)) << writer.GetError();
    }

    // A member, so it exists longer than its installation as the global store, which teardown
    // ends.
    PlayerPersistentStore m_Store;
    Object* m_Shared = nullptr;
    TemporaryFolder m_Folder;
    std::string m_SavedCurrentDirectory;
    bool m_CreatedFileSystem = false;
    bool m_CreatedReadManager = false;
};
} // namespace

// Data for a file stores a reference as the file's index of the object's file and its path id,
// and reading it in the same file's context gives the object back.
TEST_F(ScriptReferencesAcrossFiles, FileDataStoresReferencesAsFileAndPathIDs)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    LogTestCapture quiet;
    // Asks for the instance id that stands for object 4 of the shared file; the object itself is
    // loaded by the next call.
    const int32_t sharedID = m_Store.InstanceIDForPathAndLocalID(EngineString("sharedassets0.assets"), 4);
    m_Shared = LoadObjectByInstanceID(sharedID);
    ASSERT_NE(nullptr, m_Shared);
    MonoObject* sharedWrapper = GetOrCreateScriptingWrapper(m_Shared);
    MonoObject* source = NewManagedObject(klass);
    // Both slots get the same wrapper, so every reference that is not null must be stored as the
    // same twelve bytes.
    CallStatic("ReferencesScript", "Fill", {source, sharedWrapper, sharedWrapper});
    ScriptData writer = {source, klass, Record(klass)};

    m_Store.Lock();
    // The file has to be known to the store before its index can be used as a context.
    ASSERT_NE(nullptr, m_Store.OpenStreamFile(EngineString("level0")));
    const int32_t levelIndex = m_Store.IndexForPath(EngineString("level0"), false);
    // Turning an instance id into a file and path id depends on which file is written. Slot 1 is
    // used for writing and slot 0, further down, for reading; -1 takes the setting back. The lock
    // covers the whole span, as the setting belongs to the store.
    m_Store.SetActiveFile(1, levelIndex);
    const std::vector<uint8_t> bytes = TransferToLittleEndianBytes(writer, kReadWriteFromSerializedFile);
    m_Store.SetActiveFile(1, -1);
    // Released between writing and reading; the file index stays valid for the second half.
    m_Store.Unlock();
    // Every reference is the first external file's object 4; the null one stays {0, 0}.
    const uint8_t stored[] = {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), sizeof(stored));
    EXPECT_EQ(0, std::memcmp(stored, bytes.data(), sizeof(stored)));
    // The form without file data has other numbers but the same width, 12 bytes per reference, so
    // the lengths must agree.
    const std::vector<uint8_t> plain = WriteThroughTransfer(writer);
    EXPECT_EQ(plain.size(), bytes.size());

    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, writer.cache};
    m_Store.Lock();
    m_Store.SetActiveFile(0, levelIndex);
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cache(&data);
        // Set up by hand because the option for file data is needed; with plain instance ids the
        // stored numbers would mean other objects.
        StreamReadTransfer transfer(kReadWriteFromSerializedFile, kMemTempAlloc);
        transfer.GetCachedReader().Init(cache, 0, uint32_t(data.size()));
        reader.Transfer(transfer);
        // All bytes must be used, which would fail if a reference were read in the other width.
        EXPECT_EQ(data.size(), transfer.GetCachedReader().GetAbsolutePosition());
        transfer.GetCachedReader().End();
    }
    m_Store.SetActiveFile(0, -1);
    m_Store.Unlock();
    // The same wrapper is passed for both names in each call, so the two texts are compared with
    // each other and not with a constant.
    EXPECT_EQ(MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(CallStatic("ReferencesScript", "Describe", {source, sharedWrapper, sharedWrapper}))),
        MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(CallStatic("ReferencesScript", "Describe", {copy, sharedWrapper, sharedWrapper}))));
    MonoObject* target = LoadField<MonoObject*>(reinterpret_cast<uint8_t*>(copy) + GetManagedFieldOffset(FindManagedField(klass, "target")));
    // Identity and not just equality: the reference must lead back to the wrapper that exists for
    // the loaded object.
    EXPECT_EQ(sharedWrapper, target);
}

TEST_F(ScriptReferences, TruncatedReferenceStreamsNeverOverrun)
{
    MonoClass* klass = FixtureClass("ReferencesScript");
    LogTestCapture quiet;
    ScriptData writer = {NewReferences(), klass, Record(klass)};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    const std::vector<uint8_t> native = Concatenate(Pieces(), false);
    // Covers cuts in the middle of an id and between the two parts of a reference, through the
    // stream and through the tree. As in the other sweeps, getting through is the test.
    for (size_t length = 0; length < native.size(); ++length)
    {
        const std::vector<uint8_t> prefix(native.begin(), native.begin() + ptrdiff_t(length));
        ScriptData reader = {NewManagedObject(klass), klass, writer.cache};
        ReadThroughTransfer(reader, prefix);
        // The second read goes into the same instance, over whatever the first one left there.
        ReadThroughTypeTree(reader, tree, "Base", prefix);
    }
    // A corrupt count far past the bytes left reads as empty, never sizing a huge staging list.
    std::vector<uint8_t> corrupt = native;
    // One reference, one int and another reference lie in front of the count, which gives 28.
    const size_t countOffset = 12 + 4 + 12;
    // Changes the highest byte, so the count 3 becomes 0x7F000003, far more references than the
    // stream has bytes.
    corrupt[countOffset + 3] = 0x7F;
    ScriptData reader = {NewManagedObject(klass), klass, writer.cache};
    ReadThroughTransfer(reader, corrupt);
    const std::string description = Describe(reader.instance);
    EXPECT_NE(std::string::npos, description.find("targets=[]")) << description;
}

namespace
{
// The stored form of the nested arrays. Elements have no mark for null: the empty slot is written
// as the default values, a 0 and an empty string, which are the two zero words after "x".
std::vector<StreamPiece> NestedArraysPieces()
{
    std::vector<StreamPiece> pieces = Words({3, 1, 1});                  // inners: (1, "x")
    pieces.push_back({{'x', 0, 0, 0}, 0});
    const std::vector<StreamPiece> rest = Words({0, 0, 3, 2});            // a null slot, then (3, "zz")
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    pieces.push_back({{'z', 'z', 0, 0}, 0});
    // In this row 1, 4, 0 is a list of one element with an empty text; 2, 5, 6, 7, 8 are two
    // pairs; 0 is the null array and 9 the last field. An error in any element count would shift
    // the 9.
    const std::vector<StreamPiece> tail = Words({1, 4, 0, 2, 5, 6, 7, 8, 0, 9}); // innerList, pairs, nullInners, after
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    return pieces;
}
// The description after reading: the null slot has become an element with 0 and an empty text, and
// the null array an empty one.
constexpr char kNestedArraysDescription[] = "inners=[(1,x),(0,),(3,zz)] innerList=[(4,)] pairs=[(5,6),(7,8)] nullInners=[] after=9";
} // namespace

TEST_F(ScriptSerialization, NestedClassArraysStreamEveryElementAndKeepInstancesOfTheSameCount)
{
    MonoClass* klass = FixtureClass("NestedArraysScript");
    LogTestCapture quiet;
    MonoObject* source = NewFilled("NestedArraysScript");
    // Writing changes this instance, as the next description shows, so it is not compared with its
    // state from before.
    ScriptData writer = {source, klass, Record(klass)};
    const std::vector<uint8_t> golden = Concatenate(NestedArraysPieces(), false);
    EXPECT_EQ(golden, WriteThroughTransfer(writer));
    // Writing gave the null slot a constructed element; the null array stays null.
    EXPECT_EQ("inners=[(1,x),(0,null),(3,zz)] innerList=[(4,)] pairs=[(5,6),(7,8)] nullInners=null after=9", CallDescribe("NestedArraysScript", source));

    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, writer.cache};
    ReadThroughTransfer(reader, golden);
    EXPECT_EQ(kNestedArraysDescription, CallDescribe("NestedArraysScript", copy));
    // The same count again: the same element instances are refilled.
    MonoObject* first = CallStatic("NestedArraysScript", "First", {copy});
    ReadThroughTransfer(reader, golden);
    MonoObject* same = CallStatic("NestedArraysScript", "SameFirst", {copy, first});
    EXPECT_TRUE(*reinterpret_cast<bool*>(reinterpret_cast<uint8_t*>(same) + kManagedBoxedValueOffset));

    // The swapped reader over the byte-reversed stream.
    MonoObject* swappedCopy = NewManagedObject(klass);
    // The texts have width 0 and stay in order while the numbers around them are reversed.
    ReadSwapped(klass, swappedCopy, Concatenate(NestedArraysPieces(), true));
    EXPECT_EQ(kNestedArraysDescription, CallDescribe("NestedArraysScript", swappedCopy));

    // Truncated streams and a corrupt count never overrun.
    for (size_t length = 0; length < golden.size(); ++length)
    {
        // A new instance per length, so that each read also has to create its elements from
        // incomplete data.
        ScriptData truncated = {NewManagedObject(klass), klass, writer.cache};
        ReadThroughTransfer(truncated, std::vector<uint8_t>(golden.begin(), golden.begin() + ptrdiff_t(length)));
    }
    std::vector<uint8_t> corrupt = golden;
    // The first field is the array, so byte 3 is the highest byte of its count, which becomes
    // 0x7F000003.
    corrupt[3] = 0x7F;
    ScriptData corrupted = {NewManagedObject(klass), klass, writer.cache};
    ReadThroughTransfer(corrupted, corrupt);
    // The description has to begin with an empty array. The fields after it are read from the
    // wrong position and are not checked.
    EXPECT_EQ(0u, CallDescribe("NestedArraysScript", corrupted.instance).find("inners=[]"));
}

TEST_F(ScriptSerialization, GoldenTypeTreeOfNestedClassArraysAndTheirTypeTreeRead)
{
    MonoClass* klass = FixtureClass("NestedArraysScript");
    LogTestCapture quiet;
    ScriptData writer = {NewFilled("NestedArraysScript"), klass, nullptr};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    // The nine lines of an array or list of Inner. All three fields of this type give the same
    // lines, since a list is not told apart from an array.
    auto inner = [](const char* field) {
        return std::vector<std::string>{std::string("1 ") + field + " Inner -1 0x8000 1 0", "2 Array Array -1 0x8000 1 1", "3 size int 4 0x0 1 0", "3 data Inner -1 0x8000 1 0",
            "4 a int 4 0x0 1 0", "4 b string -1 0x8000 1 0", "5 Array Array -1 0x4001 1 1", "6 size int 4 0x1 1 0", "6 data char 1 0x1 1 0"};
    };
    std::vector<std::string> expected = {"0 Base MonoBehaviour -1 0x8000 1 0"};
    auto add = [&](std::vector<std::string> more) { expected.insert(expected.end(), more.begin(), more.end()); };
    add(inner("inners"));
    add(inner("innerList"));
    // Pairs hold two ints and nothing that aligns, so no line carries a flag, whereas Inner passes
    // on the flag of its string.
    add({"1 pairs Pair -1 0x0 1 0", "2 Array Array -1 0x0 1 1", "3 size int 4 0x0 1 0", "3 data Pair 8 0x0 1 0", "4 x int 4 0x0 1 0", "4 y int 4 0x0 1 0"});
    add(inner("nullInners"));
    add({"1 after int 4 0x0 1 0"});
    EXPECT_EQ(expected, TreeLines(tree));

    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(klass);
    ScriptData reader = {copy, klass, Record(klass)};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    EXPECT_EQ(kNestedArraysDescription, CallDescribe("NestedArraysScript", copy));

    // A nested array the data lacks is not read (a null list field is given an empty list, as
    // for every list); one whose element lacks a field keeps that field of each (constructed)
    // element.
    TypeTree changed(kMemTempAlloc);
    BuildTypeTreeOf(changed, writer, "Base");
    for (uint32_t position = 0; position < changed.GetNodes().size(); ++position)
    {
        const TypeTreeNode& node = changed.GetNodes()[position];
        const std::string name = changed.GetString(node.m_NameOffset);
        // Level 4 is inside an element and level 1 is a field of the script. The condition renames
        // a in the elements of every Inner array and takes innerList away as a whole.
        if ((node.m_Level == 1 && name == "innerList") || (node.m_Level == 4 && name == "a"))
            changed.SetNodeName(TypeTreeIterator{&changed, position}, "gone");
    }
    MonoObject* empty = NewManagedObject(klass);
    ScriptData emptyReader = {empty, klass, reader.cache};
    ReadThroughTypeTree(emptyReader, changed, "Base", bytes);
    // Each element has its text but 0 for a, the value it was constructed with. The pairs and the
    // last field are unaffected.
    EXPECT_EQ("inners=[(0,x),(0,),(0,zz)] innerList=[] pairs=[(5,6),(7,8)] nullInners=[] after=9", CallDescribe("NestedArraysScript", empty));
}

namespace
{
// Script fields of the classes whose data is a native value: their objects are made, set and read
// natively.
class ScriptNativeValues : public ScriptSerialization
{
protected:
    void SetUp() override
    {
        // The base fixture sets up the runtime and the handler sets before any class of this
        // fixture is looked up.
        ScriptSerialization::SetUp();
        // The harness starts the runtime itself, without the core internal-call table.
        static const bool registered = (RegisterGradientBindings(), RegisterRectOffsetBindings(), true);
        (void)registered;
        // Looked up once per test and used by the field helpers below, which therefore work on
        // NativeValuesScript alone.
        m_Class = FixtureClass("NativeValuesScript");
    }

    // Makes a managed object of an engine class together with its native value. The constructor
    // has to be run explicitly, as NewManagedObject alone leaves the wrapper without a value; one
    // test uses exactly that state.
    MonoObject* NewWrapper(const char* className)
    {
        MonoObject* object = NewManagedObject(MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", className));
        RunDefaultConstructor(object);
        return object;
    }
    // The name must exist in the class, since the field found is used without a check.
    uint8_t* FieldAddress(MonoObject* instance, const char* name)
    {
        return reinterpret_cast<uint8_t*>(instance) + GetManagedFieldOffset(FindManagedField(m_Class, name));
    }
    MonoObject* FieldObject(MonoObject* instance, const char* name)
    {
        MonoObject* object;
        std::memcpy(&object, FieldAddress(instance, name), sizeof(object));
        return object;
    }
    template<class Native>
    Native* FieldValue(MonoObject* instance, const char* name)
    {
        // Returns the native value behind the wrapper and not a copy, so tests can change it
        // through the pointer.
        return GetWrappedNativeValue<Native>(FieldObject(instance, name));
    }
    MonoArray* FieldArray(MonoObject* instance, const char* name) { return reinterpret_cast<MonoArray*>(FieldObject(instance, name)); }
    // Reads the length straight from the array's header. The array must not be null, which callers
    // check first.
    static uintptr_t ArrayLength(MonoArray* array)
    {
        uintptr_t length;
        std::memcpy(&length, reinterpret_cast<uint8_t*>(array) + kManagedArrayLengthOffset, sizeof(length));
        return length;
    }
    template<class Native>
    Native* ElementValue(MonoArray* array, uint32_t index)
    {
        MonoObject* object;
        std::memcpy(&object, GetManagedArrayElementAddress(array, index, int(sizeof(void*))), sizeof(object));
        return GetWrappedNativeValue<Native>(object);
    }
    // An array of new wrappers; null slots where asked.
    MonoArray* NewWrapperArray(const char* className, std::initializer_list<bool> present)
    {
        // The element class is the engine class itself, found in the core module just as in
        // NewWrapper.
        MonoClass* klass = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", className);
        MonoArray* array = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(klass), int(sizeof(void*)), uint32_t(present.size())));
        uint32_t i = 0;
        for (bool slot : present)
        {
            // New arrays start with null slots, so a slot that is not wanted is simply passed
            // over.
            if (slot)
                StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, int(sizeof(void*)))), NewWrapper(className));
            // Counts the absent slots too, which keeps the position in the array in step with the
            // list.
            ++i;
        }
        return array;
    }

    // curve: two keys; gradient: three colour keys; offset 1..4; curves [default, null];
    // gradients a list of one default gradient (through the stored list); offsets three.
    MonoObject* NewFilledInstance()
    {
        // The gradients field is not set in this function. It stays null, and the expected stream
        // has a count of 0 for it.
        MonoObject* instance = NewManagedObject(m_Class);
        MonoObject* curve = NewWrapper("AnimationCurve");
        AnimationCurve* nativeCurve = GetWrappedNativeValue<AnimationCurve>(curve);
        // The four numbers are time, value, incoming slope and outgoing slope, the order in which
        // they are stored.
        nativeCurve->m_Curve.push_back(Keyframe(0, 1, 2, 3));
        nativeCurve->m_Curve.push_back(Keyframe(1, 4, 5, 6));
        // Both modes differ from the default 2, and from each other, so leaving them unread or
        // exchanging them would be seen.
        nativeCurve->m_PreInfinity = 0;
        nativeCurve->m_PostInfinity = 1;
        StoreManagedReference(FieldAddress(instance, "curve"), curve);
        MonoObject* gradient = NewWrapper("Gradient");
        const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1}};
        // Three colour keys and no alpha keys set, so the alpha part of the gradient keeps its
        // default.
        GetWrappedNativeValue<Gradient>(gradient)->SetColorKeys(colors, 3);
        StoreManagedReference(FieldAddress(instance, "gradient"), gradient);
        MonoObject* offset = NewWrapper("RectOffset");
        *GetWrappedNativeValue<RectOffset>(offset) = RectOffset{1, 2, 3, 4};
        StoreManagedReference(FieldAddress(instance, "offset"), offset);
        StoreManagedReference(FieldAddress(instance, "curves"), NewWrapperArray("AnimationCurve", {true, false}));
        MonoArray* offsets = NewWrapperArray("RectOffset", {true, true, true});
        // Gives the numbers 1 to 12 over the three offsets: for i = 2 they are 9, 10, 11, 12.
        for (uint32_t i = 0; i < 3; ++i)
            *ElementValue<RectOffset>(offsets, i) = RectOffset{int32_t(4 * i + 1), int32_t(4 * i + 2), int32_t(4 * i + 3), int32_t(4 * i + 4)};
        StoreManagedReference(FieldAddress(instance, "offsets"), offsets);
        return instance;
    }

    // The stream of one gradient: eight keys of 16 bytes, sixteen times of 2 bytes, the mode in 4,
    // two counts of one byte and two bytes of padding, 168 in all. All eight key slots are stored,
    // whatever the counts say.
    static std::vector<StreamPiece> GradientPieces(const Gradient& gradient)
    {
        std::vector<StreamPiece> pieces;
        for (const ColorRGBAf& key : gradient.m_Keys)
            for (float component : {key.r, key.g, key.b, key.a})
                pieces.push_back({FloatBytes({component}), 4});
        // All colour times come first and then all alpha times, each reversed as a two-byte value
        // of its own.
        for (const uint16_t* times : {gradient.m_ColorTimes, gradient.m_AlphaTimes})
            for (int i = 0; i < Gradient::kMaxKeys; ++i)
                pieces.push_back({{uint8_t(times[i]), uint8_t(times[i] >> 8)}, 2});
        // The mode takes four bytes in the stream; its value fits into the lowest one.
        pieces.push_back({{uint8_t(gradient.m_Mode), 0, 0, 0}, 4});
        pieces.push_back({{gradient.m_NumColorKeys, gradient.m_NumAlphaKeys}, 0});
        pieces.push_back({{0, 0}, 0});
        return pieces;
    }
    static std::vector<StreamPiece> Floats(std::initializer_list<float> values)
    {
        std::vector<StreamPiece> pieces;
        for (float value : values)
            pieces.push_back({FloatBytes({value}), 4});
        return pieces;
    }
    // The stream of NewFilledInstance's values.
    std::vector<StreamPiece> Pieces(const Gradient& gradient) const
    {
        // With the curve at 48 bytes, the gradient at 168 and the offset at 16, the count of
        // curves is at 232, that of gradients at 268 and that of offsets at 272. The corruption
        // test uses these positions.
        std::vector<StreamPiece> pieces;
        auto add = [&](std::vector<StreamPiece> more) { pieces.insert(pieces.end(), more.begin(), more.end()); };
        add(Words({2}));                             // curve: two keys, then the modes
        add(Floats({0, 1, 2, 3, 1, 4, 5, 6}));
        add(Words({0, 1, 4}));
        add(GradientPieces(gradient));               // gradient: 168 bytes
        add(Words({1, 2, 3, 4}));                    // offset
        add(Words({2, 0, 2, 2, 4, 0, 2, 2, 4}));     // curves: a default curve, the null one written as one
        add(Words({0}));                             // gradients: a null list
        add(Words({3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        return pieces;
    }
    // Repeats the colour keys of NewFilledInstance on a plain native gradient. Both go through
    // SetColorKeys, so whatever that derives from the keys agrees; the two key lists have to be
    // kept the same.
    Gradient FilledGradient() const
    {
        Gradient gradient;
        const GradientColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1}};
        gradient.SetColorKeys(colors, 3);
        return gradient;
    }

    // Checks an instance that was filled by reading. It is not valid for the source of the data,
    // where the second curve is still null.
    void ExpectFilledValues(MonoObject* instance)
    {
        const AnimationCurve* curve = FieldValue<AnimationCurve>(instance, "curve");
        ASSERT_NE(nullptr, curve);
        ASSERT_EQ(2u, curve->m_Curve.size());
        EXPECT_EQ(4.0f, curve->m_Curve[1].value);
        EXPECT_EQ(6.0f, curve->m_Curve[1].outSlope);
        EXPECT_EQ(0, curve->m_PreInfinity);
        EXPECT_EQ(1, curve->m_PostInfinity);
        EXPECT_EQ(4, curve->m_RotationOrder);
        const Gradient* gradient = FieldValue<Gradient>(instance, "gradient");
        ASSERT_NE(nullptr, gradient);
        const Gradient expected = FilledGradient();
        // Compares the memory of all eight slots, so unused keys must come through as well.
        EXPECT_EQ(0, std::memcmp(expected.m_Keys, gradient->m_Keys, sizeof(expected.m_Keys)));
        EXPECT_EQ(0, std::memcmp(expected.m_ColorTimes, gradient->m_ColorTimes, sizeof(expected.m_ColorTimes)));
        EXPECT_EQ(0, std::memcmp(expected.m_AlphaTimes, gradient->m_AlphaTimes, sizeof(expected.m_AlphaTimes)));
        EXPECT_EQ(3, gradient->m_NumColorKeys);
        EXPECT_EQ(expected.m_NumAlphaKeys, gradient->m_NumAlphaKeys);
        EXPECT_EQ(expected.m_Mode, gradient->m_Mode);
        const RectOffset* offset = FieldValue<RectOffset>(instance, "offset");
        ASSERT_NE(nullptr, offset);
        EXPECT_EQ(3, offset->m_Top);
        MonoArray* curves = FieldArray(instance, "curves");
        ASSERT_NE(nullptr, curves);
        ASSERT_EQ(2u, ArrayLength(curves));
        // The null element comes back as a default curve.
        for (uint32_t i = 0; i < 2; ++i)
        {
            const AnimationCurve* element = ElementValue<AnimationCurve>(curves, i);
            ASSERT_NE(nullptr, element) << i;
            EXPECT_EQ(0u, element->m_Curve.size());
            EXPECT_EQ(2, element->m_PreInfinity);
            EXPECT_EQ(4, element->m_RotationOrder);
        }
        MonoArray* offsets = FieldArray(instance, "offsets");
        // The length is read through this pointer next, so a null field has to stop the check
        // here.
        ASSERT_NE(nullptr, offsets);
        ASSERT_EQ(3u, ArrayLength(offsets));
        // The last number of the last offset; it is right only if all earlier elements had the
        // right size.
        EXPECT_EQ(12, ElementValue<RectOffset>(offsets, 2)->m_Bottom);
    }

    MonoClass* m_Class = nullptr;
};

// Stores only "offset", as a layout that lacks the other fields.
struct StoredOffsetOnly
{
    // Four values that appear nowhere else in this fixture's data, so the source of the result is
    // clear.
    RectOffset offset = {7, 8, 9, 10};
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
    }
};
} // namespace

TEST_F(ScriptNativeValues, CurvesGradientsAndOffsetsStreamTheirNativeFormsInEveryReader)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    const std::vector<StreamPiece> pieces = Pieces(FilledGradient());
    const std::vector<uint8_t> golden = Concatenate(pieces, false);
    // The bytes of all field kinds in one comparison, with the pieces' gradient built
    // independently of the managed one.
    EXPECT_EQ(golden, WriteThroughTransfer(writer));
    // The writer left the null list and the null curve element null.
    EXPECT_EQ(nullptr, FieldObject(writer.instance, "gradients"));

    MonoObject* copy = NewManagedObject(m_Class);
    ScriptData reader = {copy, m_Class, writer.cache};
    ReadThroughTransfer(reader, golden);
    ExpectFilledValues(copy);
    // A null list reads back as an empty list.
    EXPECT_NE(nullptr, FieldObject(copy, "gradients"));

    MonoObject* swappedCopy = NewManagedObject(m_Class);
    // The times of the gradient are two-byte values and the key counts single bytes, so the
    // reversed form mixes three widths.
    ReadSwapped(m_Class, swappedCopy, Concatenate(pieces, true));
    ExpectFilledValues(swappedCopy);

    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    MonoObject* treeCopy = NewManagedObject(m_Class);
    ScriptData treeReader = {treeCopy, m_Class, writer.cache};
    // All readers use the same cache and golden data, but instances of their own, so no reader can
    // profit from what another one left.
    ReadThroughTypeTree(treeReader, tree, "Base", golden);
    ExpectFilledValues(treeCopy);
    // Big-endian data through the stored type tree.
    MonoObject* bigEndianCopy = NewManagedObject(m_Class);
    ScriptData bigEndianReader = {bigEndianCopy, m_Class, writer.cache};
    ReadThroughTypeTree(bigEndianReader, tree, "Base", Concatenate(pieces, true), kSwapEndianOption);
    ExpectFilledValues(bigEndianCopy);
}

TEST_F(ScriptNativeValues, NullFieldsAreWrittenAsDefaultsAndLeftNull)
{
    // Every field is null, since neither Fill nor a wrapper is involved.
    MonoObject* instance = NewManagedObject(m_Class);
    ScriptData writer = {instance, m_Class, Record(m_Class)};
    std::vector<StreamPiece> pieces;
    auto add = [&](std::vector<StreamPiece> more) { pieces.insert(pieces.end(), more.begin(), more.end()); };
    // A curve without keys is its count and the three modes, 16 bytes.
    add(Words({0, 2, 2, 4}));
    add(GradientPieces(Gradient()));
    // Seven zero words: the offset's four edges, then the counts of curves, gradients and offsets.
    add(Words({0, 0, 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    EXPECT_EQ(Concatenate(pieces, false), bytes);
    // The sum is stated separately, so that an error shared by pieces and writer, such as missing
    // padding in the gradient, would still be found.
    EXPECT_EQ(16u + 168u + 16u + 12u, bytes.size());
    for (const char* name : {"curve", "gradient", "offset", "curves", "gradients", "offsets"})
        EXPECT_EQ(nullptr, FieldObject(instance, name)) << name;

    // A wrapper whose constructor made no value is never dereferenced: written as the default,
    // and reading leaves it as it is.
    MonoObject* empty = NewManagedObject(MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", "RectOffset"));
    // Puts a wrapper without a native value into the field, which is a different case from the
    // null field before it.
    StoreManagedReference(FieldAddress(instance, "offset"), empty);
    EXPECT_EQ(bytes, WriteThroughTransfer(writer));
    std::vector<uint8_t> filled = bytes;
    // The curve takes 16 bytes and the gradient 168, so this is the low byte of the offset's first
    // edge. A value other than 0 is needed to see whether the read would store it.
    filled[16 + 168] = 5;
    ScriptData reader = {instance, m_Class, writer.cache};
    ReadThroughTransfer(reader, filled);
    EXPECT_EQ(empty, FieldObject(instance, "offset"));
    // Still without a value: the reader took the bytes from the stream and created nothing.
    EXPECT_EQ(nullptr, FieldValue<RectOffset>(instance, "offset"));
}

TEST_F(ScriptNativeValues, ArraysKeepTheirObjectsWhenTheCountIsUnchanged)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    const std::vector<uint8_t> golden = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(m_Class);
    // Three offsets with a null slot: the array and its objects are kept, the slot gets one.
    MonoArray* three = NewWrapperArray("RectOffset", {true, false, true});
    // The native pointer is kept, since keeping the wrapper while exchanging its value would also
    // count as a change.
    const RectOffset* first = ElementValue<RectOffset>(three, 0);
    StoreManagedReference(FieldAddress(copy, "offsets"), three);
    // Two curves where five are held: a new array.
    MonoArray* five = NewWrapperArray("AnimationCurve", {true, true, true, true, true});
    StoreManagedReference(FieldAddress(copy, "curves"), five);
    ScriptData reader = {copy, m_Class, writer.cache};
    ReadThroughTransfer(reader, golden);
    // Three stored and three held, so the array stays.
    EXPECT_EQ(three, FieldArray(copy, "offsets"));
    EXPECT_EQ(first, ElementValue<RectOffset>(three, 0));
    ASSERT_NE(nullptr, ElementValue<RectOffset>(three, 1));
    // The second stored offset is 5, 6, 7, 8, so its right edge is 6. It has landed in a newly
    // made object in the slot that was null.
    EXPECT_EQ(6, ElementValue<RectOffset>(three, 1)->m_Right);
    EXPECT_NE(five, FieldArray(copy, "curves"));
    ExpectFilledValues(copy);
}

TEST_F(ScriptNativeValues, TypeTreeReadChangesOnlyStoredFields)
{
    StoredOffsetOnly stored;
    TypeTree tree(kMemTempAlloc);
    // A tree of one field, made by a plain native type and not by the script.
    BuildTypeTreeOf(tree, stored, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(stored);
    MonoObject* instance = NewManagedObject(m_Class);
    // Present before the read, to show that an absent field also keeps its object and not just its
    // null.
    MonoObject* gradient = NewWrapper("Gradient");
    StoreManagedReference(FieldAddress(instance, "gradient"), gradient);
    ScriptData reader = {instance, m_Class, Record(m_Class)};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    // The stored offset makes a new object; an absent curve stays null, an absent gradient keeps
    // its object, absent arrays stay null.
    ASSERT_NE(nullptr, FieldValue<RectOffset>(instance, "offset"));
    EXPECT_EQ(10, FieldValue<RectOffset>(instance, "offset")->m_Bottom);
    EXPECT_EQ(nullptr, FieldObject(instance, "curve"));
    EXPECT_EQ(gradient, FieldObject(instance, "gradient"));
    EXPECT_EQ(nullptr, FieldObject(instance, "offsets"));
}

TEST_F(ScriptNativeValues, GoldenTypeTreeOfCurvesGradientsAndOffsets)
{
    ScriptData data = {NewManagedObject(m_Class), m_Class, Record(m_Class)};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    auto at = [](int level, const char* rest) { return std::to_string(level) + " " + rest; };
    // Adds the lines of one curve at any level, so the same description serves the field and the
    // elements of an array.
    auto curve = [&](std::vector<std::string>& lines, int level, const char* name) {
        lines.push_back(at(level, name) + " AnimationCurve -1 0x8000 2 0");
        lines.push_back(at(level + 1, "m_Curve vector -1 0x8000 1 0"));
        lines.push_back(at(level + 2, "Array Array -1 0x4000 1 1"));
        lines.push_back(at(level + 3, "size int 4 0x0 1 0"));
        lines.push_back(at(level + 3, "data Keyframe 16 0x0 2 0"));
        for (const char* member : {"time", "value", "inSlope", "outSlope"})
            lines.push_back(at(level + 4, member) + " float 4 0x0 1 0");
        for (const char* mode : {"m_PreInfinity", "m_PostInfinity", "m_RotationOrder"})
            lines.push_back(at(level + 1, mode) + " int 4 0x0 1 0");
    };
    // The alignment after the two counts marks the last one.
    auto gradient = [&](std::vector<std::string>& lines, int level, const char* name) {
        // The node's size is 166 and not the 168 bytes of the stream, because the two bytes of
        // padding belong to no member: 128 + 32 + 4 + 1 + 1.
        lines.push_back(at(level, name) + " Gradient 166 0x8000 2 0");
        for (int i = 0; i < 8; ++i)
        {
            lines.push_back(at(level + 1, ("key" + std::to_string(i)).c_str()) + " ColorRGBA 16 0x0 1 0");
            for (const char* component : {"r", "g", "b", "a"})
                lines.push_back(at(level + 2, component) + " float 4 0x0 1 0");
        }
        for (const char* prefix : {"ctime", "atime"})
            for (int i = 0; i < 8; ++i)
                lines.push_back(at(level + 1, (prefix + std::to_string(i)).c_str()) + " UInt16 2 0x0 1 0");
        lines.push_back(at(level + 1, "m_Mode int 4 0x0 1 0"));
        lines.push_back(at(level + 1, "m_NumColorKeys UInt8 1 0x0 1 0"));
        lines.push_back(at(level + 1, "m_NumAlphaKeys UInt8 1 0x4000 1 0"));
    };
    auto offset = [&](std::vector<std::string>& lines, int level, const char* name) {
        lines.push_back(at(level, name) + " RectOffset 16 0x0 1 0");
        for (const char* edge : {"m_Left", "m_Right", "m_Top", "m_Bottom"})
            lines.push_back(at(level + 1, edge) + " int 4 0x0 1 0");
    };
    // Wraps an element description into the lines of an array. The flags of the Array node are
    // given by the caller: 0xC000 for elements that align inside, such as curves and gradients,
    // and 0x4000 for offsets.
    auto vector = [&](std::vector<std::string>& lines, const char* name, const char* arrayFlags, auto element) {
        lines.push_back(at(1, name) + " vector -1 0x8000 1 0");
        lines.push_back(at(2, "Array Array -1 ") + arrayFlags + " 1 1");
        lines.push_back(at(3, "size int 4 0x0 1 0"));
        element(lines, 3, "data");
    };
    std::vector<std::string> expected = {"0 Base MonoBehaviour -1 0x8000 1 0"};
    curve(expected, 1, "curve");
    gradient(expected, 1, "gradient");
    offset(expected, 1, "offset");
    vector(expected, "curves", "0xC000", curve);
    vector(expected, "gradients", "0xC000", gradient);
    vector(expected, "offsets", "0x4000", offset);
    EXPECT_EQ(expected, TreeLines(tree));
}

// One instance takes every read, so that its objects are refilled rather than made anew: the
// runtime's finalizer thread, which frees the values of dropped objects, is kept quiet.
TEST_F(ScriptNativeValues, TruncatedAndCorruptStreamsNeverOverrun)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    const std::vector<uint8_t> golden = WriteThroughTransfer(writer);
    // A filled instance of its own, so the writer's values and the golden bytes stay untouched by
    // the damaged reads.
    ScriptData reader = {NewFilledInstance(), m_Class, writer.cache};
    for (size_t size = 0; size < golden.size(); ++size)
    {
        // One capture per read, which keeps the messages of a damaged stream away from the other
        // reads.
        LogTestCapture capture;
        ReadThroughTransfer(reader, std::vector<uint8_t>(golden.begin(), golden.begin() + long(size)));
    }
    // Counts past the bytes left (the curve's keys, the curve, gradient and offset arrays) are
    // refused before anything is sized.
    for (size_t offset : {size_t(0), size_t(48 + 168 + 16), size_t(48 + 168 + 16 + 36), size_t(48 + 168 + 16 + 36 + 4)})
    {
        std::vector<uint8_t> corrupt = golden;
        // Large in every element size but positive as a signed number, so a check for negative
        // counts alone would not catch it.
        const uint32_t huge = 0x7FFFFFF0u;
        std::memcpy(corrupt.data() + offset, &huge, 4);
        LogTestCapture capture;
        ReadThroughTransfer(reader, corrupt);
        // Asks for some message, whatever its text, as the stream behind a refused count is read
        // from a shifted position and may cause more.
        EXPECT_FALSE(capture.listened.empty()) << offset;
    }
    // The whole stream still reads back into the same instance.
    ReadThroughTransfer(reader, golden);
    ExpectFilledValues(reader.instance);
}

namespace
{
// Holds every native style made through the managed constructor during a test. The records belong
// to this list and not to the managed objects; teardown deletes them.
std::vector<GUIStyle*>& FixtureStyles()
{
    static std::vector<GUIStyle*> styles;
    return styles;
}
// Stands in for the native side of the fixture class's constructor. The returned pointer becomes
// the wrapped value of the managed style.
void* FixtureStyle_Internal_Create()
{
    FixtureStyles().push_back(KAVRI_NEW(GUIStyle, kMemDefault)());
    return FixtureStyles().back();
}

// The GUI module's interface with the module's own style row functions.
struct FixtureStyleModule : IMGUIModuleInterface
{
    // As in the simpler module above, set before the module is installed.
    MonoClass* styleClass = nullptr;
    MonoClass* GetGUIStyleClass() override { return styleClass; }
    // The leading colons call the free function of the module. Without them the name would mean
    // this member, which would call itself.
    GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind) override { return ::GetGUIStyleFieldFunctions(kind); }
};

// A style whose every stored member differs from the default and from the other seeds'.
GUIStyle SeededStyle(int32_t seed)
{
    // The unstored clip offset is left at its default, so that a style read back from a stream can
    // be equal to the seeded one in every member.
    GUIStyle style;
    // Even seeds give a name of two characters and odd ones of five, so the padding differs: 2
    // grows to 4 bytes and 5 to 8. The style streams are then 352 and 356 bytes long.
    style.m_Name = EngineString(seed % 2 == 0 ? "ab" : "abcde", kMemString);
    GUIStyleState* states[] = {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    // The backgrounds get the ids seed + 1 to seed + 8 and the font below seed + 9. The nine
    // references of a style are thus consecutive numbers, which the test of the read-only pass
    // uses.
    for (int i = 0; i < 8; ++i)
        *states[i] = GUIStyleState{seed + i + 1, ColorRGBAf(float(i), 0.5f, float(seed), 0.25f)};
    RectOffset* offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    // The third edge is negative, so a wrong sign or an unsigned read would show.
    for (int i = 0; i < 4; ++i)
        *offsets[i] = RectOffset{seed + 4 * i, seed + 4 * i + 1, -(seed + 4 * i + 2), seed + 4 * i + 3};
    style.m_Font = seed + 9;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(1.5f, -2.0f);
    style.m_FixedWidth = 10.0f + float(seed);
    style.m_FixedHeight = 20.0f;
    style.m_FontSize = 12 + seed;
    style.m_FontStyle = 2;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}

// Every member, the unstored clip offset included.
std::string DescribeStyle(const GUIStyle* style)
{
    // Lets null elements appear in the lists of descriptions without a special case at the
    // callers.
    if (style == nullptr)
        return "null";
    std::string text = std::string("name=") + style->m_Name.c_str();
    // Every number is converted to double and printed with six decimals, so smaller differences
    // are not visible in this text. The seeded values are whole numbers and simple fractions and
    // lose nothing.
    auto add = [&text](double value) { text += " " + std::to_string(value); };
    for (const GUIStyleState* state : {&style->m_Normal, &style->m_Hover, &style->m_Active, &style->m_Focused, &style->m_OnNormal, &style->m_OnHover, &style->m_OnActive, &style->m_OnFocused})
    {
        add(state->m_Background);
        for (float component : {state->m_TextColor.r, state->m_TextColor.g, state->m_TextColor.b, state->m_TextColor.a})
            add(component);
    }
    for (const RectOffset* offset : {&style->m_Border, &style->m_Margin, &style->m_Padding, &style->m_Overflow})
        for (int32_t edge : {offset->m_Left, offset->m_Right, offset->m_Top, offset->m_Bottom})
            add(edge);
    for (double value : {double(style->m_Font), double(style->m_Alignment), double(style->m_WordWrap), double(style->m_RichText), double(style->m_TextClipping),
             double(style->m_ImagePosition), double(style->m_ContentOffset.x), double(style->m_ContentOffset.y), double(style->m_ClipOffset.x),
             double(style->m_ClipOffset.y), double(style->m_FixedWidth), double(style->m_FixedHeight), double(style->m_FontSize), double(style->m_FontStyle),
             double(style->m_StretchWidth), double(style->m_StretchHeight)})
        add(value);
    return text;
}

// Takes temporaries such as SeededStyle(100), whose address cannot be taken directly.
std::string DescribeStyle(const GUIStyle& style)
{
    return DescribeStyle(&style);
}

// A style's stream, a reference being its instance id and eight zero bytes.
std::vector<StreamPiece> StylePieces(const GUIStyle& style)
{
    // A default style without a name takes 348 bytes: 4 for the length, eight states of 28, four
    // offsets of 16, the font reference 12, three ints 12, two flags padded to 4, two ints 8, four
    // floats 16 and two more flags padded to 4.
    std::vector<StreamPiece> pieces;
    auto add = [&](std::vector<StreamPiece> more) { pieces.insert(pieces.end(), more.begin(), more.end()); };
    auto floats = [&](std::initializer_list<float> values) {
        for (float value : values)
            pieces.push_back({FloatBytes({value}), 4});
    };
    auto reference = [&](int32_t id) {
        add(Words({uint32_t(id)}));
        pieces.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 8});
    };
    const size_t length = style.m_Name.size();
    add(Words({uint32_t(length)}));
    std::vector<uint8_t> name(style.m_Name.c_str(), style.m_Name.c_str() + length);
    // Rounds the length up to a multiple of four: 2 gives 4, 5 gives 8 and 0 gives 0, where the
    // piece is empty and adds nothing.
    name.resize((length + 3) / 4 * 4, 0);
    pieces.push_back({name, 0});
    for (const GUIStyleState* state : {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused})
    {
        // 12 bytes for the reference and 16 for the colour make the 28 of a state.
        reference(state->m_Background);
        floats({state->m_TextColor.r, state->m_TextColor.g, state->m_TextColor.b, state->m_TextColor.a});
    }
    for (const RectOffset* offset : {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow})
        add(Words({uint32_t(offset->m_Left), uint32_t(offset->m_Right), uint32_t(offset->m_Top), uint32_t(offset->m_Bottom)}));
    reference(style.m_Font);
    // The stored order differs from the order in which SeededStyle assigns the members: size and
    // font style come before the alignment.
    add(Words({uint32_t(style.m_FontSize), uint32_t(style.m_FontStyle), uint32_t(style.m_Alignment)}));
    // Two one-byte flags share one padding, so there is no gap between them.
    pieces.push_back({{uint8_t(style.m_WordWrap), uint8_t(style.m_RichText), 0, 0}, 0});
    add(Words({uint32_t(style.m_TextClipping), uint32_t(style.m_ImagePosition)}));
    // The clip offset is missing here because it is not stored; DescribeStyle prints it all the
    // same.
    floats({style.m_ContentOffset.x, style.m_ContentOffset.y, style.m_FixedWidth, style.m_FixedHeight});
    pieces.push_back({{uint8_t(style.m_StretchWidth), uint8_t(style.m_StretchHeight), 0, 0}, 0});
    return pieces;
}

class ScriptGUIStyles : public ScriptSerialization
{
protected:
    void SetUp() override
    {
        ScriptSerialization::SetUp();
        // The internal call is registered once per process. Its target is a plain function that
        // uses the shared style list, so it serves every later test too.
        static const bool registered = (RegisterInternalCall("KavriTest.Json.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&FixtureStyle_Internal_Create)), true);
        (void)registered;
        m_Module.styleClass = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Json", "GUIStyle");
        ASSERT_NE(nullptr, m_Module.styleClass);
        // The base fixture has already created handler sets without a style row. They are built
        // again with the module installed, and it stays installed until teardown.
        SetIMGUIModule(&m_Module);
        DestroySerializationHandlerSets();
        CreateSerializationHandlerSets();
        m_Class = FixtureClass("StyledScript");
        // Sets the counter to zero, as it is static in the managed class and may hold calls from
        // an earlier test.
        TakeAfterDeserializeCount();
    }
    void TearDown() override
    {
        // The handler sets go first and the module afterwards, because they were made from it. The
        // native styles are deleted last.
        ScriptSerialization::TearDown();
        SetIMGUIModule(nullptr);
        // The test's styles are garbage now; nothing reads their records again.
        for (GUIStyle* style : FixtureStyles())
            KAVRI_DELETE(style, kMemDefault);
        FixtureStyles().clear();
    }

    // Reads the number of times that styles were told of a read and starts the count again, so
    // each check covers what happened since the last one. The method is on the style class, which
    // CallStatic cannot reach.
    int TakeAfterDeserializeCount()
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        MonoObject* boxed = runtime.Invoke(runtime.FindMethod(m_Module.styleClass, "TakeAfterDeserializeCount", 0), nullptr, nullptr, &failure);
        EXPECT_TRUE(failure.empty()) << failure;
        return boxed != nullptr ? LoadField<int32_t>(reinterpret_cast<uint8_t*>(boxed) + kManagedBoxedValueOffset) : -1;
    }
    uint8_t* FieldAddress(MonoObject* instance, const char* name) { return reinterpret_cast<uint8_t*>(instance) + GetManagedFieldOffset(FindManagedField(m_Class, name)); }
    MonoObject* FieldObject(MonoObject* instance, const char* name) { return LoadField<MonoObject*>(FieldAddress(instance, name)); }
    MonoObject* NewStyle(const GUIStyle& value)
    {
        // The constructor ends in FixtureStyle_Internal_Create, which makes and keeps the record;
        // the assignment then copies the given value into it.
        MonoObject* object = NewConstructedManagedObject(m_Module.styleClass);
        *GetWrappedNativeValue<GUIStyle>(object) = value;
        return object;
    }
    // An array of styles, null where no value is given.
    MonoArray* NewStyleArray(std::initializer_list<const GUIStyle*> values)
    {
        // Slots without a value stay null, as a new array starts that way.
        MonoArray* array = static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(m_Module.styleClass), int(sizeof(void*)), uint32_t(values.size())));
        uint32_t i = 0;
        for (const GUIStyle* value : values)
        {
            if (value != nullptr)
                StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, int(sizeof(void*)))), NewStyle(*value));
            ++i;
        }
        return array;
    }
    // The records behind an array or list field's elements ("null" for a null slot).
    std::vector<std::string> DescribeElements(MonoObject* instance, const char* name)
    {
        MonoObject* field = FieldObject(instance, name);
        if (field == nullptr)
            return {"null field"};
        // A list is asked for its items through a managed helper, because its internal array may
        // be longer than its count. Arrays are used directly.
        MonoArray* array = std::string(name) == "styleList" ? reinterpret_cast<MonoArray*>(CallStatic("StyledScript", "ListItems", {instance})) : reinterpret_cast<MonoArray*>(field);
        uintptr_t length;
        std::memcpy(&length, reinterpret_cast<uint8_t*>(array) + kManagedArrayLengthOffset, sizeof(length));
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < length; ++i)
            lines.push_back(DescribeStyle(GetWrappedNativeValue<GUIStyle>(LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, int(sizeof(void*))))))));
        return lines;
    }

    // style: seed 100; styles [seed 200, null]; styleList [seed 301]; after 7.
    MonoObject* NewFilledInstance()
    {
        MonoObject* instance = NewManagedObject(m_Class);
        StoreManagedReference(FieldAddress(instance, "style"), NewStyle(SeededStyle(100)));
        const GUIStyle second = SeededStyle(200);
        StoreManagedReference(FieldAddress(instance, "styles"), NewStyleArray({&second, nullptr}));
        // The list is filled by managed code, since adding to it also has to keep its count.
        CallStatic("StyledScript", "FillList", {instance, NewStyle(SeededStyle(301))});
        StoreField<int32_t>(FieldAddress(instance, "after"), 7);
        return instance;
    }
    // The first style takes 352 bytes, so the count of the array is at 352 and the name length of
    // its first element at 356.
    std::vector<StreamPiece> FilledPieces() const
    {
        std::vector<StreamPiece> pieces;
        auto add = [&](std::vector<StreamPiece> more) { pieces.insert(pieces.end(), more.begin(), more.end()); };
        add(StylePieces(SeededStyle(100)));
        add(Words({2}));
        add(StylePieces(SeededStyle(200)));
        // The null slot of the array is written as a default style.
        add(StylePieces(GUIStyle()));
        add(Words({1}));
        add(StylePieces(SeededStyle(301)));
        add(Words({7}));
        return pieces;
    }
    // Holds for an instance that was read. In the source, the second element of styles is still
    // null.
    void ExpectFilled(MonoObject* instance)
    {
        EXPECT_EQ(DescribeStyle(SeededStyle(100)), DescribeStyle(GetWrappedNativeValue<GUIStyle>(FieldObject(instance, "style"))));
        // The null element comes back as a default style.
        EXPECT_EQ((std::vector<std::string>{DescribeStyle(SeededStyle(200)), DescribeStyle(GUIStyle())}), DescribeElements(instance, "styles"));
        EXPECT_EQ((std::vector<std::string>{DescribeStyle(SeededStyle(301))}), DescribeElements(instance, "styleList"));
        EXPECT_EQ(7, LoadField<int32_t>(FieldAddress(instance, "after")));
    }

    FixtureStyleModule m_Module;
    MonoClass* m_Class = nullptr;
};

// A stored style of three members, "m_FontSize" not among them.
struct PartialStyle
{
    EngineString m_Name{"partial", kMemString};
    GUIStyleState m_Normal = {42, ColorRGBAf(0.5f, 0.25f, 0.125f, 0.75f)};
    int32_t m_FontStyle = 3;
    // Pretends to be the full type, so the tree node has the expected type name and differs only
    // in the missing members.
    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Normal, "m_Normal");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
    }
};
struct StoredStyleWithoutFontSize
{
    // Puts the partial style under the name of the script's field.
    PartialStyle style;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(style, "style");
    }
};
} // namespace

TEST_F(ScriptGUIStyles, StylesStreamTheirRecordInEveryReaderAndAreToldOfEachRead)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    const std::vector<StreamPiece> pieces = FilledPieces();
    const std::vector<uint8_t> golden = Concatenate(pieces, false);
    EXPECT_EQ(golden, WriteThroughTransfer(writer));
    // Writing tells no style and leaves the null element null.
    EXPECT_EQ(0, TakeAfterDeserializeCount());
    EXPECT_EQ((std::vector<std::string>{DescribeStyle(SeededStyle(200)), "null"}), DescribeElements(writer.instance, "styles"));

    struct Reader
    {
        // Used as the trace text, which tells the four readers apart in a failure.
        const char* name;
        std::function<void(MonoObject*)> read;
    };
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, writer, "Base");
    // The functions refer to the tree, the pieces and the writer of this test, so they are valid
    // within it only.
    const Reader readers[] = {
        {"stream", [&](MonoObject* copy) {
             ScriptData reader = {copy, m_Class, writer.cache};
             ReadThroughTransfer(reader, golden);
         }},
        {"swapped", [&](MonoObject* copy) { ReadSwapped(m_Class, copy, Concatenate(pieces, true)); }},
        {"type tree", [&](MonoObject* copy) {
             ScriptData reader = {copy, m_Class, writer.cache};
             ReadThroughTypeTree(reader, tree, "Base", golden);
         }},
        {"big-endian type tree", [&](MonoObject* copy) {
             ScriptData reader = {copy, m_Class, writer.cache};
             ReadThroughTypeTree(reader, tree, "Base", Concatenate(pieces, true), kSwapEndianOption);
         }},
    };
    for (const Reader& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        // Null fields get new styles, filled and stored.
        MonoObject* copy = NewManagedObject(m_Class);
        reader.read(copy);
        ExpectFilled(copy);
        // Once for the field, once per element of the array and of the list.
        EXPECT_EQ(4, TakeAfterDeserializeCount());
    }
}

TEST_F(ScriptGUIStyles, NullFieldsAreWrittenAsDefaultStylesAndLeftNull)
{
    MonoObject* instance = NewManagedObject(m_Class);
    ScriptData writer = {instance, m_Class, Record(m_Class)};
    // One default style for the null field, then zero counts for the array and the list and a zero
    // for after.
    std::vector<StreamPiece> pieces = StylePieces(GUIStyle());
    pieces.push_back({{0, 0, 0, 0}, 4});
    pieces.push_back({{0, 0, 0, 0}, 4});
    pieces.push_back({{0, 0, 0, 0}, 4});
    const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
    EXPECT_EQ(Concatenate(pieces, false), bytes);
    // A default style: the empty name padded to nothing, rich text and stretch width on, alpha 1.
    const std::vector<uint8_t> defaultStyle = Concatenate(StylePieces(GUIStyle()), false);
    // Fatal, as the fixed positions below are read from this buffer.
    ASSERT_EQ(348u, defaultStyle.size());
    float alpha = 0.0f;
    // The length of the empty name takes 4 bytes, the first state's reference 12 and red, green
    // and blue another 12, which puts alpha at 28.
    std::memcpy(&alpha, defaultStyle.data() + 4 + 12 + 12, sizeof(alpha));
    EXPECT_EQ(1.0f, alpha) << "alpha of the first state";
    // Name length, states, offsets, font reference and three ints end at 316. Word wrap is there
    // and rich text one byte further.
    EXPECT_EQ(1u, defaultStyle[4 + 8 * 28 + 4 * 16 + 12 + 12 + 1]) << "rich text";
    // 316 plus the padded flags, two ints and four floats gives 344.
    EXPECT_EQ(1u, defaultStyle[344]) << "stretch width";
    for (const char* name : {"style", "styles", "styleList"})
        EXPECT_EQ(nullptr, FieldObject(instance, name)) << name;

    // A style without its record is never dereferenced: written as the default, read into as
    // nothing.
    MonoObject* empty = NewManagedObject(m_Module.styleClass);
    // A style object without a native record, made by skipping its constructor.
    StoreManagedReference(FieldAddress(instance, "style"), empty);
    EXPECT_EQ(bytes, WriteThroughTransfer(writer));
    ScriptData reader = {instance, m_Class, writer.cache};
    ReadThroughTransfer(reader, Concatenate(FilledPieces(), false));
    EXPECT_EQ(empty, FieldObject(instance, "style"));
    EXPECT_EQ(nullptr, GetWrappedNativeValue<GUIStyle>(empty));
    // Two elements of the array and one of the list. The style without a record got no value and
    // is not told either.
    EXPECT_EQ(3, TakeAfterDeserializeCount());
}

TEST_F(ScriptGUIStyles, ArraysKeepTheirObjectsWhenTheCountIsUnchanged)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    const std::vector<uint8_t> golden = WriteThroughTransfer(writer);
    MonoObject* copy = NewManagedObject(m_Class);
    const GUIStyle held = SeededStyle(7);
    // As many slots as are stored, one with a style and one null.
    MonoArray* two = NewStyleArray({&held, nullptr});
    MonoObject* first = LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(two, 0, int(sizeof(void*)))));
    StoreManagedReference(FieldAddress(copy, "styles"), two);
    ScriptData reader = {copy, m_Class, writer.cache};
    ReadThroughTransfer(reader, golden);
    EXPECT_EQ(reinterpret_cast<MonoObject*>(two), FieldObject(copy, "styles"));
    // The object in the first slot is the one from before, so the read filled it instead of
    // exchanging it.
    EXPECT_EQ(first, LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(two, 0, int(sizeof(void*))))));
    ExpectFilled(copy);
}

TEST_F(ScriptGUIStyles, GoldenTypeTreeOfStyleFields)
{
    ScriptData data = {NewManagedObject(m_Class), m_Class, Record(m_Class)};
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, data, "Base");
    auto at = [](int level, const std::string& rest) { return std::to_string(level) + " " + rest; };
    // The lines of one style at any level, used for the field and for the elements of both
    // containers.
    auto style = [&](std::vector<std::string>& lines, int level, const char* name) {
        lines.push_back(at(level, name) + " GUIStyle -1 0x8000 1 0");
        for (const char* line : {"m_Name string -1 0x8000 1 0"})
            lines.push_back(at(level + 1, line));
        lines.push_back(at(level + 2, "Array Array -1 0x4001 1 1"));
        lines.push_back(at(level + 3, "size int 4 0x1 1 0"));
        lines.push_back(at(level + 3, "data char 1 0x1 1 0"));
        // The level is passed in because the backgrounds stand one level deeper than the font.
        auto reference = [&](int referenceLevel, const char* member, const char* type) {
            lines.push_back(at(referenceLevel, std::string(member) + " " + type + " 12 0x0 1 0"));
            lines.push_back(at(referenceLevel + 1, "m_FileID int 4 0x800001 1 0"));
            lines.push_back(at(referenceLevel + 1, "m_PathID SInt64 8 0x800001 1 0"));
        };
        // The eight states have the same form; their order here is the order of their bytes in the
        // stream.
        for (const char* state : {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
        {
            lines.push_back(at(level + 1, std::string(state) + " GUIStyleState 28 0x0 1 0"));
            reference(level + 2, "m_Background", "PPtr<Texture2D>");
            lines.push_back(at(level + 2, "m_TextColor ColorRGBA 16 0x0 1 0"));
            for (const char* component : {"r", "g", "b", "a"})
                lines.push_back(at(level + 3, std::string(component) + " float 4 0x0 1 0"));
        }
        for (const char* offset : {"m_Border", "m_Margin", "m_Padding", "m_Overflow"})
        {
            lines.push_back(at(level + 1, std::string(offset) + " RectOffset 16 0x0 1 0"));
            for (const char* edge : {"m_Left", "m_Right", "m_Top", "m_Bottom"})
                lines.push_back(at(level + 2, std::string(edge) + " int 4 0x0 1 0"));
        }
        // The first flag of each pair has no alignment mark and the second has 0x4000, as the
        // padding follows both together.
        reference(level + 1, "m_Font", "PPtr<Font>");
        for (const char* line : {"m_FontSize int 4 0x0 1 0", "m_FontStyle int 4 0x0 1 0", "m_Alignment int 4 0x0 1 0", "m_WordWrap bool 1 0x0 1 0",
                 "m_RichText bool 1 0x4000 1 0", "m_TextClipping int 4 0x0 1 0", "m_ImagePosition int 4 0x0 1 0", "m_ContentOffset Vector2f 8 0x200000 1 0"})
            lines.push_back(at(level + 1, line));
        // The builder passes a node's flags down to its children.
        lines.push_back(at(level + 2, "x float 4 0x200000 1 0"));
        lines.push_back(at(level + 2, "y float 4 0x200000 1 0"));
        for (const char* line : {"m_FixedWidth float 4 0x0 1 0", "m_FixedHeight float 4 0x0 1 0", "m_StretchWidth bool 1 0x0 1 0", "m_StretchHeight bool 1 0x4000 1 0"})
            lines.push_back(at(level + 1, line));
    };
    std::vector<std::string> expected = {"0 Base MonoBehaviour -1 0x8000 1 0"};
    style(expected, 1, "style");
    // Array and list are described alike. Their Array nodes carry 0xC000, since the name inside an
    // element aligns.
    for (const char* name : {"styles", "styleList"})
    {
        expected.push_back(at(1, std::string(name) + " vector -1 0x8000 1 0"));
        expected.push_back(at(2, "Array Array -1 0xC000 1 1"));
        expected.push_back(at(3, "size int 4 0x0 1 0"));
        style(expected, 3, "data");
    }
    expected.push_back("1 after int 4 0x0 1 0");
    EXPECT_EQ(expected, TreeLines(tree));
}

// The whole temporary record replaces the style's: what the stored tree lacks takes the default,
// not what the object held.
TEST_F(ScriptGUIStyles, TypeTreeReadReplacesTheWholeRecord)
{
    StoredStyleWithoutFontSize stored;
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, stored, "Base");
    const std::vector<uint8_t> bytes = WriteThroughTransfer(stored);
    MonoObject* instance = NewManagedObject(m_Class);
    // Holds a font size of 17, from 12 plus the seed 5, which the stored data does not have.
    MonoObject* held = NewStyle(SeededStyle(5));
    StoreManagedReference(FieldAddress(instance, "style"), held);
    ScriptData reader = {instance, m_Class, Record(m_Class)};
    ReadThroughTypeTree(reader, tree, "Base", bytes);
    // The object in the field is kept; only its record is replaced.
    EXPECT_EQ(held, FieldObject(instance, "style"));
    // Starts from a default style and takes the three stored members, so every other member is
    // expected at its default.
    GUIStyle expected;
    expected.m_Name = stored.style.m_Name;
    expected.m_Normal = stored.style.m_Normal;
    expected.m_FontStyle = stored.style.m_FontStyle;
    EXPECT_EQ(DescribeStyle(&expected), DescribeStyle(GetWrappedNativeValue<GUIStyle>(held)));
    // Named separately because it is the point of the test: 17 would mean that the old record was
    // merged and not replaced.
    EXPECT_EQ(0, GetWrappedNativeValue<GUIStyle>(held)->m_FontSize);
    // Only the stored field was read and told; absent arrays stay null.
    EXPECT_EQ(1, TakeAfterDeserializeCount());
    EXPECT_EQ(nullptr, FieldObject(instance, "styles"));
}

TEST_F(ScriptGUIStyles, RemapPassesTheNineReferencesOfEveryStyleAndWritesThemBack)
{
    SerializationCommandList list(false);
    BuildSerializationCommandList(m_Class, {kTransferKindRemap, 1}, list);
    // The int field after is gone from the list. The styles stay as single commands, as their
    // references lie in the native record and not in managed fields.
    EXPECT_EQ((std::vector<std::string>{"style", "styles", "styleList"}), FieldNames(list.commands));

    MonoObject* instance = NewFilledInstance();
    ScriptData data = {instance, m_Class, Record(m_Class)};
    // Leaves id 0 alone, so the references of a default style remain null.
    OffsetFunctor offset;
    {
        PPtrRemapTransfer remap(0, true);
        remap.SetGenerateIDFunctor(&offset);
        data.Transfer(remap);
    }
    // Four styles (the null element as a default one) of nine references each.
    EXPECT_EQ(36, offset.calls);
    // Computes the expected style by moving the eight backgrounds and the font by 1000, and leaves
    // everything else as seeded.
    auto moved = [](int32_t seed) {
        GUIStyle style = SeededStyle(seed);
        for (GUIStyleState* state : {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_Focused, &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused})
            state->m_Background += 1000;
        style.m_Font += 1000;
        return DescribeStyle(&style);
    };
    EXPECT_EQ(moved(100), DescribeStyle(GetWrappedNativeValue<GUIStyle>(FieldObject(instance, "style"))));
    // The second slot was null before and holds a default style after the pass, with all its ids
    // still 0.
    EXPECT_EQ((std::vector<std::string>{moved(200), DescribeStyle(GUIStyle())}), DescribeElements(instance, "styles"));
    EXPECT_EQ((std::vector<std::string>{moved(301)}), DescribeElements(instance, "styleList"));
    // Remapping tells no style.
    EXPECT_EQ(0, TakeAfterDeserializeCount());
}

TEST_F(ScriptGUIStyles, ReadOnlyPassHandsTheNineReferencesOfEveryStyleOverInPlace)
{
    MonoObject* instance = NewFilledInstance();
    RecordingFunctor recorded;
    CollectScriptInstanceReferences(recorded, instance, m_Class, Record(m_Class));
    // Three styles of nine references each (backgrounds, then the font); the null element is
    // passed over.
    std::vector<int32_t> expected;
    // Gives 101 to 109, 201 to 209 and 302 to 310, in the order of the fields and of the elements.
    for (int32_t seed : {100, 200, 301})
        for (int32_t offset = 1; offset <= 9; ++offset)
            expected.push_back(seed + offset);
    EXPECT_EQ(expected, recorded.ids);
    EXPECT_EQ(DescribeStyle(SeededStyle(100)), DescribeStyle(GetWrappedNativeValue<GUIStyle>(FieldObject(instance, "style"))));
    // Still null, in contrast to the remap, which puts a style into the slot.
    EXPECT_EQ((std::vector<std::string>{DescribeStyle(SeededStyle(200)), "null"}), DescribeElements(instance, "styles"));
    EXPECT_EQ((std::vector<std::string>{DescribeStyle(SeededStyle(301))}), DescribeElements(instance, "styleList"));
    EXPECT_EQ(0, TakeAfterDeserializeCount());

    // A null style stays null (the remap would give it a new object).
    StoreManagedReference(FieldAddress(instance, "style"), nullptr);
    RecordingFunctor withoutStyle;
    CollectScriptInstanceReferences(withoutStyle, instance, m_Class, Record(m_Class));
    // The array's one style and the list's one style are left, with nine references each.
    EXPECT_EQ(18u, withoutStyle.ids.size());
    EXPECT_EQ(nullptr, FieldObject(instance, "style"));
}

TEST_F(ScriptGUIStyles, UnusedAssetCollectionKeepsWhatAStyleRefersTo)
{
    InstallScriptingRuntimeSeams();
    // Opened before the three objects are made, so they are not marked as kept.
    OnlyNewObjectsCollected scope;
    Object* background = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    Object* font = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    Object* unreferenced = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    // Plain game objects serve as background and font, because the collection goes by ids and not
    // by the class a style would expect.
    for (Object* object : {background, font, unreferenced})
        Object::SetIsPersistent(object, true);
    // Read in advance, as one of the objects will not exist after the collection.
    const int32_t ids[] = {background->GetInstanceID(), font->GetInstanceID(), unreferenced->GetInstanceID()};
    GameObject* owner = nullptr;
    MonoBehaviour* script = AttachScriptComponent(m_Class, owner);
    ASSERT_NE(nullptr, script->GetInstance());
    // The references live only in the native record, where managed liveness cannot see them.
    GUIStyle style;
    style.m_Hover.m_Background = ids[0];
    style.m_Font = ids[1];
    // The second slot is null, so the pass also has to get past an empty element.
    StoreManagedReference(FieldAddress(script->GetInstance(), "styles"), reinterpret_cast<MonoObject*>(NewStyleArray({&style, nullptr})));
    {
        LogTestCapture quiet;
        UnloadUnusedAssets(false);
    }
    EXPECT_TRUE(OnlyNewObjectsCollected::IsAlive(ids[0]));
    EXPECT_TRUE(OnlyNewObjectsCollected::IsAlive(ids[1]));
    // The counterpart to the two checks above: an asset that nothing refers to has to go.
    EXPECT_FALSE(OnlyNewObjectsCollected::IsAlive(ids[2]));
    EXPECT_EQ((std::vector<std::string>{DescribeStyle(style), "null"}), DescribeElements(script->GetInstance(), "styles"));
    // The field was null and no style was made for it while references were looked up.
    EXPECT_EQ(nullptr, FieldObject(script->GetInstance(), "style"));
    // The unreferenced object is missing here, since the collection has already destroyed it.
    for (Object* object : {background, font})
    {
        Object::SetIsPersistent(object, false);
        DeleteObject(object);
    }
    DeleteObject(script);
    DeleteObject(owner);
    RemoveScriptingRuntimeSeams();
}

// The fuzz target's style seeds (selector bit 2), written to the corpus when
// KAVRI_WRITE_FUZZ_SEEDS names the source folder.
TEST_F(ScriptGUIStyles, FuzzSeedsAreTheWritersStreamsAndReadCleanly)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    struct Seed
    {
        const char* name;
        uint8_t selector;
        std::vector<uint8_t> bytes;
    };
    // 4 selects the styled script and 6 adds the bit for reversed bytes.
    const Seed seeds[] = {
        {"styles-native", 4, WriteThroughTransfer(writer)},
        {"styles-swapped", 6, Concatenate(FilledPieces(), true)},
    };
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        MonoObject* copy = NewManagedObject(m_Class);
        LogTestCapture capture;
        // The reversed seed is read through a hand-built list, the other through the cached one.
        if ((seed.selector & 2) != 0)
            ReadSwapped(m_Class, copy, seed.bytes);
        else
        {
            ScriptData reader = {copy, m_Class, writer.cache};
            ReadThroughTransfer(reader, seed.bytes);
        }
        // No message at all is expected. Unlike the primitives, this class has no field that is
        // refused while its list is built.
        EXPECT_TRUE(capture.listened.empty());
        ExpectFilled(copy);
        if (folder == nullptr)
            continue;
        WriteFuzzSeed(folder, seed.name, seed.selector, seed.bytes);
    }
}

// One instance takes every read, so that its styles are refilled rather than made anew.
TEST_F(ScriptGUIStyles, TruncatedAndCorruptStreamsNeverOverrun)
{
    ScriptData writer = {NewFilledInstance(), m_Class, Record(m_Class)};
    const std::vector<uint8_t> golden = WriteThroughTransfer(writer);
    ScriptData reader = {NewFilledInstance(), m_Class, writer.cache};
    // Goes through all 1420 shorter lengths, and the cuts fall into names, references and the
    // padding between flags as well.
    for (size_t size = 0; size < golden.size(); ++size)
    {
        LogTestCapture capture;
        ReadThroughTransfer(reader, std::vector<uint8_t>(golden.begin(), golden.begin() + long(size)));
    }
    // The name's length and the array's count past the bytes left are refused before anything
    // is sized (the first style takes 352 bytes with its name "ab").
    for (size_t position : {size_t(0), size_t(352), size_t(352 + 4)})
    {
        // Starts from the undamaged bytes each time, so that only one number is wrong per read.
        std::vector<uint8_t> corrupt = golden;
        const uint32_t huge = 0x7FFFFFF0u;
        std::memcpy(corrupt.data() + position, &huge, 4);
        LogTestCapture capture;
        ReadThroughTransfer(reader, corrupt);
        EXPECT_FALSE(capture.listened.empty()) << position;
    }
    // Drops what the many reads above have counted, so nothing is carried into a later check.
    TakeAfterDeserializeCount();
    ReadThroughTransfer(reader, golden);
    // The instance went through every damaged read, and a complete stream must still give it all
    // its values.
    ExpectFilled(reader.instance);
}

TEST_F(ScriptReferences, AStoredArrayWithoutItsSizeLeavesTheFieldAlone)
{
    LogTestCapture quiet;
    struct Case
    {
        const char* className;
        // Pieces of the description that must still be there after the read. They are the filled
        // values, so an emptied or resized field would not match.
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"ArraysScript", {"ints=[1,2,3]", "points=[7FA00001,2,3]", "matrices=[0,1,2"}},
        {"NestedArraysScript", {"inners=[(1,x),null,(3,zz)]", "pairs=[(5,6),(7,8)]"}},
        {"ReferencesScript", {"targets=[b,null,a]", "holders=[8,a]"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.className);
        MonoClass* klass = FixtureClass(test.className);
        // This class needs the two wrappers for filling and describing; the other two use the
        // general helpers. It is also why the test belongs to the fixture with the game objects.
        const bool references = std::strcmp(test.className, "ReferencesScript") == 0;
        auto describe = [&](MonoObject* instance) { return references ? Describe(instance) : CallDescribe(test.className, instance); };
        // Empty arrays are stored; every field's "size" is renamed away.
        ScriptData writer = {NewManagedObject(klass), klass, nullptr};
        TypeTree tree(kMemTempAlloc);
        BuildTypeTreeOf(tree, writer, "Base");
        const std::vector<uint8_t> bytes = WriteThroughTransfer(writer);
        for (uint32_t position = 0; position < tree.GetNodes().size(); ++position)
        {
            const TypeTreeNode& node = tree.GetNodes()[position];
            // Fields are at level 1, their Array node at 2 and the size at 3. Only arrays directly
            // in the script lose their size; the strings inside elements keep theirs.
            if (node.m_Level == 3 && std::string(tree.GetString(node.m_NameOffset)) == "size")
                tree.SetNodeName(TypeTreeIterator{&tree, position}, "gone");
        }
        // Filled, while the stored arrays are empty. If the reader took the missing size as 0, the
        // fields would be emptied.
        MonoObject* preset = references ? NewReferences() : NewFilled(test.className);
        ScriptData reader = {preset, klass, Record(klass)};
        ReadThroughTypeTree(reader, tree, "Base", bytes);
        const std::string description = describe(preset);
        // Looks for single pieces because fields of other kinds are read normally and change to
        // the stored values.
        for (const std::string& kept : test.kept)
            EXPECT_NE(std::string::npos, description.find(kept)) << kept << " in " << description;
    }
}
