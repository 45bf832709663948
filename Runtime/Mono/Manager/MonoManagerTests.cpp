// The script manager and the script asset: their stored forms against the writer's own layout
// (bytes, trees, reading back), production and slot 5, the lookups over the assembly list, the
// core's assembly-list answers, the sorted script list and the legacy assembly names.
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ObjectLoader.h"
#include "Runtime/Mono/ScriptingAssemblies.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/DataWriter/ScriptObjects.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs before each fixture test, so it has to be safe to repeat: once the classes are registered
// and indexed, both branches are skipped.
void EnsureEngineClasses()
{
    // One known class name stands for the whole registration, so the core classes are registered
    // once per process. The second branch covers a process where the classes are already
    // registered but the runtime type indices, which type checks depend on, have not been
    // assigned.
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    else if (!kTypeRecordMonoManager.HasValidRuntimeTypeIndex())
        GetTypeRegistry()->AssignRuntimeTypeIndices();
}

// Appends the value low byte first. The cast to unsigned before the shift keeps negative values
// well defined: -7 becomes F9 FF FF FF.
void AppendInt32(std::vector<uint8_t>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(uint32_t(value) >> (8 * i)));
}

// Same byte order as AppendInt32 over eight bytes, so a value below 2^32 leaves the last four
// bytes zero.
void AppendInt64(std::vector<uint8_t>& bytes, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(uint64_t(value) >> (8 * i)));
}

// Writes a length, the characters without a terminator, then zeros up to a multiple of four.
// Padding is measured on the whole buffer rather than on the string, so the two agree only while
// the buffer is aligned on entry. "KavriEngine.dll" takes 4 + 15 + 1 = 20 bytes.
void AppendString(std::vector<uint8_t>& bytes, const std::string& text)
{
    AppendInt32(bytes, static_cast<int32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// Copies by size rather than up to the first zero byte, so a wrong length shows up in the
// comparison instead of being cut off.
std::string Text(const EngineString& text)
{
    return std::string(text.c_str(), text.size());
}

// Turns the object's generated type tree into text, so that a mismatch with the writer's tree
// prints readable lines.
std::string DumpOf(Object& object)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(object, tree, 0);
    return DumpTree(tree);
}

// Tests that create engine objects use this fixture, because production and type queries need the
// class records registered first.
class MonoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClasses(); }
};

// Each name-length case: the names "", "abc" and "abcd" pad to 4, 8 and 8 bytes.
const std::vector<std::vector<std::string>> kNameCases = {
    {},
    {""},
    {"abc"},
    {"abcd"},
    {"", "abc", "abcd", "KavriEngine.dll"},
};
} // namespace

// Three independent sources must agree: bytes laid out by hand here, the engine's stream writer
// and the data writer. The hand-built bytes keep a mistake shared by the two writers from passing
// unnoticed.
TEST_F(MonoManagerTest, StreamFormMatchesTheWriterByteForByte)
{
    for (const std::vector<std::string>& names : kNameCases)
    {
        MonoManager manager(kMemManager);
        ScriptManagerRecord record;
        record.assemblyNames = names;
        for (size_t i = 0; i < names.size(); ++i)
        {
            manager.GetAssemblyNames().push_back(EngineString(names[i].c_str(), names[i].size()));
            // The types run 1, 4, 7, 10, so they differ from the element index and a mix-up
            // between the two would change the bytes.
            manager.GetAssemblyTypes().push_back(static_cast<int32_t>(i * 3 + 1));
            record.assemblyTypes.push_back(static_cast<int32_t>(i * 3 + 1));
        }
        // Inserted out of order on purpose, while the record below lists the ids ascending. The
        // bytes match only if the manager keeps its scripts sorted.
        for (int32_t id : {40, 12, 26})
            manager.GetScripts().InsertSorted(id);
        for (int32_t id : {12, 26, 40})
            record.scripts.push_back(ScriptReferenceRecord{id, 0});

        // Stored order is scripts, names, types, each block led by its own count. With no names
        // this gives 4 + 3 * 12 + 4 + 4 = 48 bytes.
        std::vector<uint8_t> expected;
        AppendInt32(expected, 3);
        for (int32_t id : {12, 26, 40})
        {
            AppendInt32(expected, id);
            // The path id takes 8 bytes even when it is not file-relative.
            AppendInt64(expected, 0);
        }
        AppendInt32(expected, static_cast<int32_t>(names.size()));
        for (const std::string& name : names)
            AppendString(expected, name);
        AppendInt32(expected, static_cast<int32_t>(names.size()));
        for (int32_t type : record.assemblyTypes)
            AppendInt32(expected, type);

        const std::vector<uint8_t> written = WriteWithStreamTransfer(manager);
        EXPECT_EQ(expected, written) << names.size();
        EXPECT_EQ(WriteScriptManagerData(record, false), written) << names.size();
    }
}

// The same bytes go through the plain stream reader, which relies on the current layout, and
// through the type tree reader, which is guided by the stored description. Both must give the same
// manager.
TEST_F(MonoManagerTest, ReadsBackWhatTheWriterWroteThroughBothReaders)
{
    for (const std::vector<std::string>& names : kNameCases)
    {
        ScriptManagerRecord record;
        record.assemblyNames = names;
        record.scripts = {{7, 0}, {9, 0}};
        for (size_t i = 0; i < names.size(); ++i)
            record.assemblyTypes.push_back(static_cast<int32_t>(100 + i));
        const std::vector<uint8_t> data = WriteScriptManagerData(record, false);

        for (bool throughTree : {false, true})
        {
            MonoManager manager(kMemManager);
            // An entry that is already there must be replaced by the read, not kept in front of
            // the stored names. The case without names would otherwise end with one entry.
            manager.GetAssemblyNames().push_back(EngineString("stale"));
            if (throughTree)
                ReadWithTypeTree(manager, ScriptManagerTypeTree(), data);
            else
                EXPECT_EQ(data.size(), ReadWithStreamTransfer(manager, data));
            // The sizes are asserted rather than expected, because the loops below index up to
            // names.size() and would run past a shorter array.
            ASSERT_EQ(names.size(), manager.GetAssemblyNames().size());
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(names[i], Text(manager.GetAssemblyNames()[i]));
            ASSERT_EQ(names.size(), manager.GetAssemblyTypes().size());
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(static_cast<int32_t>(100 + i), manager.GetAssemblyTypes()[i]);
            ASSERT_EQ(2u, manager.GetScripts().size());
            EXPECT_EQ(7, manager.GetScripts()[0].GetInstanceID());
            EXPECT_EQ(9, manager.GetScripts()[1].GetInstanceID());
        }
    }
}

TEST_F(MonoManagerTest, TypeTreeIsTheWritersVersionThree)
{
    MonoManager manager(kMemManager);
    // Comparing the complete dumps covers field order, names and types together. The checks below
    // pin a few facts by themselves, so a change made to both sides at once still fails.
    EXPECT_EQ(DumpTree(ScriptManagerTypeTree()), DumpOf(manager));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manager, tree, 0);
    EXPECT_EQ(3, TypeTreeNodeAt(tree.Root())->m_Version);
    const std::string dump = DumpOf(manager);
    EXPECT_NE(std::string::npos, dump.find("m_Scripts Type:set")) << dump;
    EXPECT_NE(std::string::npos, dump.find("data Type:PPtr<MonoScript>")) << dump;
    EXPECT_NE(std::string::npos, dump.find("m_PathID Type:SInt64")) << dump;
}

// A cut-off read must end normally, report corruption in the log and leave no oversized lists
// behind.
TEST_F(MonoManagerTest, TruncatedDataYieldsZerosAndNoCrash)
{
    ScriptManagerRecord record;
    record.assemblyNames = {"KavriEngine.dll", "Game.dll"};
    record.assemblyTypes = {1, 2};
    record.scripts = {{3, 0}};
    std::vector<uint8_t> data = WriteScriptManagerData(record, false);
    // The full data is 64 bytes: 16 for the scripts, 36 for the names and 12 for the types.
    // Keeping 3 bytes cuts inside the script count, 10 cuts inside the path id of the only script,
    // and 62 loses the upper half of the last type.
    for (size_t keep : {size_t(0), size_t(3), size_t(10), data.size() - 2})
    {
        MonoManager manager(kMemManager);
        std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(keep));
        // The capture has to exist before the read, since the message is looked up in what was
        // printed during its lifetime.
        LogTestCapture capture;
        ReadWithStreamTransfer(manager, cut);
        // A damaged count must not grow the list beyond the two names that were really written.
        EXPECT_LE(manager.GetAssemblyNames().size(), 2u);
        if (keep == 0)
        {
            EXPECT_TRUE(manager.GetScripts().empty());
        }
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("is corrupted")) << keep;
    }
}

TEST_F(MonoManagerTest, ReferenceRemappingVisitsEveryScript)
{
    // Counts its calls and shifts each id by 1000. The shift keeps the ids in ascending order, so
    // the positions checked below are the same before and after remapping.
    struct AddThousand : GenerateIDFunctor
    {
        int calls = 0;
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            ++calls;
            return id + 1000;
        }
    } functor;
    MonoManager manager(kMemManager);
    for (int32_t id : {5, 6, 8})
        manager.GetScripts().InsertSorted(id);
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&functor);
    // Remapping runs through the ordinary transfer of the object, so a script reference left out
    // of the manager's transfer would keep its old id and lower the call count.
    manager.VirtualTransfer(transfer);
    EXPECT_EQ(3, functor.calls);
    EXPECT_EQ(1005, manager.GetScripts()[0].GetInstanceID());
    EXPECT_EQ(1008, manager.GetScripts()[2].GetInstanceID());
}

// Creating the manager through its type record must also enter it in the manager table, and
// deleting it must empty that slot again. A pointer left behind would be picked up by later
// lookups.
TEST_F(MonoManagerTest, ProducedThroughItsRecordIntoSlotFiveAndRemovedAtCleanup)
{
    // The first record is the requested base and the second the type to create. The result is
    // checked against the second.
    Object* object = ProduceObject(&kTypeRecordGameManager, &kTypeRecordMonoManager, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&kTypeRecordMonoManager, object->GetType());
    EXPECT_EQ(object, GetManagerByIndex(kManagerMonoManager));
    EXPECT_EQ(object, GetMonoManagerInstanceIfPresent());
    EXPECT_EQ(object, GetMonoManagerForRuntimeProvider());
    DeleteObject(object);
    EXPECT_EQ(nullptr, GetManagerByIndex(kManagerMonoManager));
    EXPECT_EQ(nullptr, GetMonoManagerInstanceIfPresent());
}

TEST_F(MonoManagerTest, ConstructedStateAndStackManagerLeavesTheSlot)
{
    {
        // Construction alone fills the slot, without ProduceObject. The inner block ends the
        // manager's lifetime before the last check, which needs the destructor to have cleared the
        // slot.
        MonoManager manager(kMemManager);
        EXPECT_EQ(&manager, GetManagerByIndex(kManagerMonoManager));
        EXPECT_EQ(-1, manager.GetOverrideState());
        EXPECT_TRUE(manager.GetFoundFolderIndices().empty());
        EXPECT_TRUE(manager.GetImages().empty());
        EXPECT_EQ(nullptr, manager.GetCommonManagedClassTable().enumeratorClass);
    }
    EXPECT_EQ(nullptr, GetManagerByIndex(kManagerMonoManager));
}

TEST_F(MonoManagerTest, AssemblyIndexFromNameIsByteForByte)
{
    MonoManager manager(kMemManager);
    // The duplicate is deliberate: looking up "Game.dll" must give 1, the first match, and not 2.
    for (const char* name : {"KavriEngine.dll", "Game.dll", "Game.dll"})
        manager.GetAssemblyNames().push_back(EngineString(name));
    struct Case
    {
        const char* name;
        int expected;
    };
    // The misses differ from a listed name by letter case, a missing extension, a trailing space
    // or being empty, so the lookup may neither fold case nor trim nor complete the name.
    const Case cases[] = {
        {"KavriEngine.dll", 0},
        {"Game.dll", 1},
        {"game.dll", -1},
        {"KavriEngine", -1},
        {"KavriEngine.dll ", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, manager.GetAssemblyIndexFromName(EngineString(c.name))) << c.name;
}

TEST_F(MonoManagerTest, ImageLookupsAndUnloadedIndices)
{
    MonoManager manager(kMemManager);
    // Made-up addresses that serve as identities. They may be compared but not dereferenced, so
    // the lookups tested here must not look inside an image.
    MonoImage* const first = reinterpret_cast<MonoImage*>(0x1000);
    MonoImage* const second = reinterpret_cast<MonoImage*>(0x2000);
    for (int i = 0; i < 50; ++i)
        manager.GetAssemblyNames().push_back(EngineString(("A" + std::to_string(i) + ".dll").c_str()));
    // The image table runs parallel to the names: the position of an image is the index of its
    // assembly name. Slots that are not loaded hold null.
    manager.GetImages().resize_initialized(50, nullptr);
    manager.GetImages()[0] = first;
    manager.GetImages()[48] = second;
    EXPECT_EQ(0, manager.GetAssemblyIndexOfImage(first));
    EXPECT_EQ(48, manager.GetAssemblyIndexOfImage(second));
    EXPECT_EQ("A48.dll", Text(manager.GetAssemblyNameOfImage(second)));
    EXPECT_EQ("", Text(manager.GetAssemblyNameOfImage(reinterpret_cast<MonoImage*>(0x3000))));
    // Null must not be searched for like an ordinary image. Slot 1 holds null, so a plain search
    // would answer "A1.dll".
    EXPECT_EQ("", Text(manager.GetAssemblyNameOfImage(nullptr)));
    // No image there, or past the table: no assembly and no call into a runtime.
    EXPECT_EQ(nullptr, manager.GetAssembly(kUnusedAssemblyIndex));
    EXPECT_EQ(nullptr, manager.GetAssembly(50));
    EXPECT_EQ(nullptr, manager.GetAssembly(-1));
}

TEST_F(MonoManagerTest, CoreAssemblyListAnswersFromTheManager)
{
    // With no manager alive the core still gets answers: a null manager and, for that null, a
    // count of zero. This relies on earlier tests having emptied the slot.
    EXPECT_EQ(nullptr, GetMonoManager());
    EXPECT_EQ(0, GetAssemblyCount(GetMonoManager()));
    {
        MonoManager manager(kMemManager);
        for (int i = 0; i < 50; ++i)
            manager.GetAssemblyNames().push_back(EngineString(("A" + std::to_string(i) + ".dll").c_str()));
        manager.GetImages().resize_initialized(50, nullptr);
        manager.GetImages()[1] = reinterpret_cast<MonoImage*>(0x10);
        manager.GetImages()[49] = reinterpret_cast<MonoImage*>(0x20);
        // The core gets the manager as an untyped pointer and hands it back to the list functions,
        // so it must be exactly the address of the manager object.
        void* core = GetMonoManagerForRuntimeProvider();
        ASSERT_EQ(&manager, core);
        EXPECT_EQ(50, GetAssemblyCount(core));
        struct Case
        {
            int index;
            int kind;
            const char* name;
        };
        // The kind follows from the index alone, while the name also needs a loaded image. Index 0
        // is therefore an engine assembly with an empty name, and index 1 gives "A1.dll". The
        // cases around 46, 47 and 48 mark where the kind changes, and 50 lies just past the table.
        const Case cases[] = {
            {0, kScriptingAssemblyEngine, ""},
            {1, kScriptingAssemblyEngine, "A1.dll"},
            {46, kScriptingAssemblyEngine, ""},
            {47, kScriptingAssemblyOther, ""},
            {48, kScriptingAssemblyUser, ""},
            {49, kScriptingAssemblyUser, "A49.dll"},
            {50, kScriptingAssemblyOther, ""},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.kind, GetAssemblyKind(core, c.index)) << c.index;
            EXPECT_EQ(c.name, Text(GetAssemblyName(core, c.index))) << c.index;
        }
    }
}

TEST(ScriptInstanceIDList, KeepsIdsSortedWithoutDuplicates)
{
    ScriptInstanceIDList list;
    // Seven insertions with three repeats must leave four entries. The negative id shows that the
    // order is signed: compared as unsigned, -4 would come last.
    for (int32_t id : {30, -4, 12, 30, 7, -4, 12})
        AddScriptToList(list, id);
    std::vector<int32_t> ids;
    for (const PPtr<MonoScript>& entry : list)
        ids.push_back(entry.GetInstanceID());
    EXPECT_EQ((std::vector<int32_t>{-4, 7, 12, 30}), ids);
    EXPECT_TRUE(list.Contains(12));
    EXPECT_FALSE(list.Contains(13));
}

TEST(AssemblyAvailabilitySet, BitsByWordAndIndex)
{
    AssemblyAvailabilitySet set(kEngineAssemblyBitCount);
    EXPECT_EQ(48, set.GetBitCount());
    EXPECT_FALSE(set.Any());
    // Bits 0 and 47 are the ends of the 48-bit range, and 31 and 32 lie on either side of a 32-bit
    // boundary, where a wrong word or shift would show.
    for (int bit : {0, 31, 32, 47})
        set.Set(bit, true);
    for (int bit : {0, 31, 32, 47})
        EXPECT_TRUE(set.Test(bit)) << bit;
    // Four unset neighbours catch a write that spills over. 48 and -1 are out of range and must
    // read as false.
    for (int bit : {1, 30, 33, 46, 48, -1})
        EXPECT_FALSE(set.Test(bit)) << bit;
    // Setting a bit just past the end must be harmless and must not make that index readable as
    // set.
    set.Set(48, true);
    EXPECT_FALSE(set.Test(48));
    set.Set(31, false);
    EXPECT_FALSE(set.Test(31));
    // Bits 0, 32 and 47 are still set, so clearing 31 must not have wiped its whole word.
    EXPECT_TRUE(set.Any());
}

// The script asset.

namespace
{
// Names of lengths 0, 3 and 4 in each of the three strings, and the name before them.
struct ScriptCase
{
    std::string name;
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    bool editor;
};
// The last case adds a nested class name, written with a slash, together with an empty namespace.
const ScriptCase kScriptCases[] = {
    {"", "", "", "", false},
    {"abc", "Abc", "Xyz", "A.b", true},
    {"abcd", "Abcd", "Wxyz", "A.bc", false},
    {"Player", "Outer/Inner", "", "Assembly-CSharp.dll", true},
};

// Builds the writer's record for one case. The hash bytes run from A0 to AF, so a shifted or
// swapped byte is visible by its value.
ScriptAssetRecord RecordOf(const ScriptCase& c, int32_t order)
{
    ScriptAssetRecord record;
    record.name = c.name;
    record.executionOrder = order;
    for (int i = 0; i < 16; ++i)
        record.propertiesHash[i] = static_cast<uint8_t>(0xA0 + i);
    record.className = c.className;
    record.nameSpace = c.nameSpace;
    record.assemblyName = c.assemblyName;
    record.isEditorScript = c.editor;
    return record;
}
} // namespace

TEST_F(MonoManagerTest, ScriptStreamFormMatchesTheWriterByteForByte)
{
    for (const ScriptCase& c : kScriptCases)
    {
        const ScriptAssetRecord record = RecordOf(c, -7);
        std::vector<uint8_t> expected;
        AppendString(expected, c.name);
        AppendInt32(expected, -7);
        for (int i = 0; i < 16; ++i)
            expected.push_back(static_cast<uint8_t>(0xA0 + i));
        AppendString(expected, c.className);
        AppendString(expected, c.nameSpace);
        AppendString(expected, c.assemblyName);
        // The flag is one byte at the very end and is not padded. The case with empty strings
        // therefore takes 4 + 4 + 16 + 4 + 4 + 4 + 1 = 37 bytes.
        expected.push_back(c.editor ? 1 : 0);
        // Asserted because the expected bytes are the input of both readers below, and their
        // results mean nothing if the layout is already wrong.
        ASSERT_EQ(expected, WriteScriptAssetData(record, false)) << c.name;

        // Read back through both readers, then written again by the engine: the same bytes.
        for (bool throughTree : {false, true})
        {
            MonoScript script(kMemBaseObject);
            // The text is not part of the stored form, so a read must leave it alone. It is set
            // beforehand and checked after both readers.
            script.SetScriptText(EngineString("not stored"));
            if (throughTree)
                ReadWithTypeTree(script, ScriptAssetTypeTree(), expected);
            else
                EXPECT_EQ(expected.size(), ReadWithStreamTransfer(script, expected));
            EXPECT_EQ(c.name, std::string(script.GetName()));
            EXPECT_EQ(-7, script.GetExecutionOrder());
            EXPECT_EQ(0xA5, script.GetPropertiesHash().hashData.bytes[5]);
            EXPECT_EQ(c.className, Text(script.GetScriptClassName()));
            EXPECT_EQ(c.nameSpace, Text(script.GetNamespace()));
            EXPECT_EQ(c.assemblyName, Text(script.GetAssemblyName()));
            EXPECT_EQ(c.editor, script.IsEditorScript());
            EXPECT_EQ("not stored", Text(script.GetScriptText()));
            EXPECT_EQ(expected, WriteWithStreamTransfer(script)) << c.name << throughTree;
        }
    }
}

TEST_F(MonoManagerTest, ScriptTypeTreeIsTheWritersVersionFour)
{
    MonoScript script(kMemBaseObject);
    // The dumps must match in full, because stored scripts are read by matching their tree against
    // the one the engine generates.
    EXPECT_EQ(DumpTree(ScriptAssetTypeTree()), DumpOf(script));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(script, tree, 0);
    EXPECT_EQ(4, TypeTreeNodeAt(tree.Root())->m_Version);
    // The text asset's text is not part of a script.
    EXPECT_EQ(std::string::npos, DumpOf(script).find("m_Script"));
}

TEST_F(MonoManagerTest, ScriptDefaultsAndNames)
{
    MonoScript script(kMemBaseObject);
    EXPECT_EQ(0, script.GetExecutionOrder());
    // Without a managed class a method lookup has nothing to search and must answer null, as the
    // FindMethod check below expects.
    EXPECT_EQ(nullptr, script.GetManagedClass());
    EXPECT_EQ(-1, script.GetScriptType());
    EXPECT_EQ(nullptr, script.FindMethod("Update"));
    for (uint8_t byte : script.GetPropertiesHash().hashData.bytes)
        EXPECT_EQ(0, byte);

    struct Case
    {
        const char* nameSpace;
        const char* className;
        const char* full;
    };
    // A dot joins namespace and class only when there is a namespace, so an empty one gives "B"
    // and not ".B". The slash of a nested class is kept: "A.B" and "C/D" give "A.B.C/D".
    const Case cases[] = {{"A", "B", "A.B"}, {"", "B", "B"}, {"A.B", "C/D", "A.B.C/D"}};
    for (const Case& c : cases)
    {
        // This test creates no manager, so Init has to work without a script list to join. It also
        // runs repeatedly on one object, and each call must replace the names of the previous one.
        script.Init(EngineString(), EngineString(c.className), EngineString(c.nameSpace), EngineString("G.dll"), false);
        EXPECT_EQ(c.full, Text(script.GetScriptFullClassName())) << c.full;
    }
}

TEST_F(MonoManagerTest, InitListsTheScriptInTheManagerOnce)
{
    MonoManager manager(kMemManager);
    MonoScript script(kMemBaseObject);
    // The id is set before Init because Init enters the script in the manager's list under its
    // current id.
    script.SetInstanceID(424242);
    script.SetExecutionOrder(5);
    // A second Init with the same id must find the existing entry instead of adding another, as
    // happens when a script is set up again.
    for (int i = 0; i < 2; ++i)
        script.Init(EngineString("text"), EngineString("B"), EngineString("A"), EngineString("G.dll"), true);
    ASSERT_EQ(1u, manager.GetScripts().size());
    EXPECT_EQ(script.GetInstanceID(), manager.GetScripts()[0].GetInstanceID());
    // Init takes no execution order and must leave the one set earlier untouched.
    EXPECT_EQ(5, script.GetExecutionOrder());
    EXPECT_TRUE(script.IsEditorScript());
    EXPECT_EQ("text", Text(script.GetScriptText()));
}

TEST(MonoScriptLegacy, AssemblyIdentifiersConvert)
{
    struct Case
    {
        const char* stored;
        const char* nameSpace;
        const char* assembly;
        const char* expectedNamespace;
    };
    // The two special identifiers turn into engine file names and overwrite the namespace: "Old"
    // becomes "KavriEngine" or "KavriEditor". Other identifiers are wrapped as "Assembly - " plus
    // the name plus ".dll" and keep their namespace. An empty identifier is wrapped as well.
    const Case cases[] = {
        {"Kavri Engine Special", "Old", "KavriEngine.dll", "KavriEngine"},
        {"Kavri Editor Special", "Old", "KavriEditor.dll", "KavriEditor"},
        {"Game", "Mine", "Assembly - Game.dll", "Mine"},
        {"", "", "Assembly - .dll", ""},
    };
    for (const Case& c : cases)
    {
        EngineString assembly(c.stored);
        EngineString nameSpace(c.nameSpace);
        // Both strings are converted in place, so each case needs fresh copies.
        ConvertLegacyAssemblyIdentifier(assembly, nameSpace);
        EXPECT_EQ(c.assembly, Text(assembly)) << c.stored;
        EXPECT_EQ(c.expectedNamespace, Text(nameSpace)) << c.stored;
    }
}

namespace
{
// A script stored before the assembly file names: version 1 with "m_AssemblyIdentifier".
struct VersionOneScript
{
    // Execution order, hash and editor flag do not exist in this form, so reading it also covers
    // fields that are absent from the stored tree.
    EngineString m_Name{kMemTempAlloc};
    EngineString m_ClassName{kMemTempAlloc};
    EngineString m_Namespace{kMemTempAlloc};
    EngineString m_AssemblyIdentifier{kMemTempAlloc};

    // One template serves both the tree builder and the byte writer, so the description and the
    // data it describes cannot drift apart. The field names matter, since the tree reader finds
    // fields by them.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyIdentifier, "m_AssemblyIdentifier");
    }
};
} // namespace

TEST_F(MonoManagerTest, VersionOneScriptsReadTheirAssemblyIdentifier)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    // One identifier takes the special route, which replaces the stored namespace, and the other
    // the general route, which must leave "Stored" in place.
    const Case cases[] = {
        {"Kavri Engine Special", "KavriEngine.dll", "KavriEngine"},
        {"Scripts", "Assembly - Scripts.dll", "Stored"},
    };
    for (const Case& c : cases)
    {
        VersionOneScript old;
        old.m_Name = "Old";
        old.m_ClassName = "Mover";
        old.m_Namespace = "Stored";
        old.m_AssemblyIdentifier = c.identifier;
        MonoScript script(kMemBaseObject);
        // The tree reader is needed here because the old layout and its version are known only
        // from the stored tree. The root is named "MonoScript" to pose as the real class, and the
        // conversion of the identifier happens during this read.
        ReadWithTypeTree(script, BuildTypeTree(old, "MonoScript", 0), TransferToBytes(old, false, 0));
        EXPECT_EQ("Mover", Text(script.GetScriptClassName()));
        EXPECT_EQ(c.assembly, Text(script.GetAssemblyName())) << c.identifier;
        EXPECT_EQ(c.nameSpace, Text(script.GetNamespace())) << c.identifier;
    }
}

TEST_F(MonoManagerTest, ScriptProducedThroughItsRecord)
{
    // The requested base is the named object, yet the result must also count as a text asset,
    // which shows the script's place in the class hierarchy.
    Object* object = ProduceObject(&kTypeRecordNamedObject, &kTypeRecordMonoScript, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->IsDerivedFrom(&kTypeRecordTextAsset));
    EXPECT_EQ(&kTypeRecordMonoScript, object->GetType());
    DeleteObject(object);
}

namespace
{
// Two script ids and their file-relative form; the second path id needs the high word.
class TwoScriptLoader : public ObjectLoader
{
public:
    // Loading and finding give nothing, because the test needs references turned into ids and
    // back, without a script object behind them.
    Object* LoadObject(int32_t) override { return nullptr; }
    void ForgetObject(int32_t, int) override {}
    // Must stay the exact inverse of FileAndPathIDFromInstanceID, or writing would not reproduce
    // the bytes that were read. Unknown pairs give 0, the null reference.
    int32_t InstanceIDFromFileAndPathID(int32_t fileID, int64_t pathID) override
    {
        if (fileID == 0 && pathID == 3)
            return 501;
        // The path id has 1 in its high word and 7 in its low word. If it were cut to 32 bits it
        // would arrive as 7, match nothing and become 0.
        if (fileID == 2 && pathID == 0x100000007ll)
            return 502;
        return 0;
    }
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override
    {
        if (instanceID == 501)
            return FileAndPathID{0, 3};
        if (instanceID == 502)
            return FileAndPathID{2, 0x100000007ll};
        return FileAndPathID{0, 0};
    }
    Object* FindOrLoadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindLoadedObject(int32_t) override { return nullptr; }
    bool CanLoadObject(int32_t) override { return false; }
    bool IsReadingObjectOnCurrentThread() override { return false; }
};

// Has static storage, so the lambda can name it without a capture and the reference it returns
// stays valid.
TwoScriptLoader s_TwoScriptLoader;

// Swaps the object loader for the length of a scope. The destructor puts the persistent store back
// even when a failed assertion leaves the test early, so later tests do not resolve ids through
// the two-script loader.
struct LoaderScope
{
    LoaderScope() { SetObjectLoaderProvider([]() -> ObjectLoader& { return s_TwoScriptLoader; }); }
    ~LoaderScope() { SetObjectLoaderProvider([]() -> ObjectLoader& { return GetPersistentStore(); }); }
};
} // namespace

TEST_F(MonoManagerTest, FileRelativeScriptReferencesTakeEightPathBytes)
{
    LoaderScope loader;
    ScriptManagerRecord record;
    record.scripts = {{0, 3}, {2, 0x100000007ll}};
    record.assemblyNames = {"abc"};
    record.assemblyTypes = {4};
    const std::vector<uint8_t> stored = WriteScriptManagerData(record, false);
    // The sum is the script count, two references of 4 + 8 bytes, the name count, "abc" with
    // length and padding, the type count and one type: 48 bytes. The next check reads offset 24,
    // past the count, the first reference, the second file id and the low half of its path id.
    ASSERT_EQ(4u + 2 * 12 + 4 + 8 + 4 + 4, stored.size());
    // The high word of the second path id.
    EXPECT_EQ(1, stored[4 + 12 + 4 + 4]);

    MonoManager manager(kMemManager);
    // The flag marks the data as coming from a serialized file, so references hold file and path
    // ids, which the loader turns into 501 and 502. Without it the first four bytes would be taken
    // as an instance id.
    ReadWithStreamTransfer(manager, stored, kReadWriteFromSerializedFile);
    ASSERT_EQ(2u, manager.GetScripts().size());
    EXPECT_EQ(501, manager.GetScripts()[0].GetInstanceID());
    EXPECT_EQ(502, manager.GetScripts()[1].GetInstanceID());
    // Writing with the same flag maps the ids back through the loader, so the result must equal
    // the stored bytes, including the high word of the second path id.
    EXPECT_EQ(stored, WriteWithStreamTransfer(manager, kReadWriteFromSerializedFile));
}
