// TagManager: built-in tags and layers, collision messages, sorting-layer queries, the stored
// form against hand-written bytes and type-tree text, the old layer fields and corrupt counts.
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
    // Can be called from several tests in one process. The first call registers the core classes
    // and numbers them, and later calls find GameObject and skip that. The second branch covers a
    // registry whose classes are registered but whose runtime type indices have not been assigned
    // yet.
    void EnsureEngineClasses()
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordTagManager.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    EngineString S(const char* text) { return EngineString(text, kMemTempAlloc); }
    std::string Str(const EngineString& text) { return std::string(text.c_str(), text.size()); }

    // Returns the position the reader reached.
    // Little-endian stream pieces assembled by hand, independent of the writer under test.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Appends the lowest byte first on a host of either byte order, so 0x7FFFFFFF becomes FF
        // FF FF 7F. The reference returned lets pieces be chained in stream order.
        Bytes& Int(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                data.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        // Writes the length without padding, then the characters, then zeros. The padding is
        // measured on the whole buffer, which equals padding the string itself because each piece
        // added here starts and ends on a multiple of 4. "Enemy" takes 4 + 5 + 3 = 12 bytes.
        Bytes& String(const char* text)
        {
            size_t length = strlen(text);
            Int(uint32_t(length));
            data.insert(data.end(), text, text + length);
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
        // An empty list is just its count, four zero bytes, and that is how the tests below pass
        // "no tags".
        Bytes& Strings(const std::vector<const char*>& texts)
        {
            Int(uint32_t(texts.size()));
            for (const char* text : texts)
                String(text);
            return *this;
        }
        // Each name is padded before its id follows, so the id is aligned. The entry {"Default",
        // 0} takes 4 + 7 + 1 + 4 = 16 bytes.
        Bytes& SortingLayers(const std::vector<std::pair<const char*, uint32_t>>& layers)
        {
            Int(uint32_t(layers.size()));
            for (const auto& layer : layers)
                String(layer.first).Int(layer.second);
            return *this;
        }
    };

    // The 32 names a manager without user layers is expected to write. Indices 3, 6 and 7 are
    // unnamed although they lie in the built-in range, and so is everything from 8 up. Tests that
    // need other names change their own copy.
    std::vector<const char*> BuiltinLayerList()
    {
        std::vector<const char*> layers(32, "");
        layers[0] = "Default";
        layers[1] = "TransparentFX";
        layers[2] = "Ignore Raycast";
        layers[4] = "Water";
        layers[5] = "UI";
        return layers;
    }

// Four zero bytes are a length of 0, with neither characters nor padding behind it.
#define EMPTY_STRING 0, 0, 0, 0
    // Tags Enemy and Pickup; the built-in layers and "Ground" at 8; sorting layers Background (7),
    // Default (0), Foreground (9). Strings: length, characters, zeros up to a multiple of 4.
    const uint8_t kGoldenBytes[] = {
        // "tags"
        2, 0, 0, 0,
        5, 0, 0, 0, 'E', 'n', 'e', 'm', 'y', 0, 0, 0,
        6, 0, 0, 0, 'P', 'i', 'c', 'k', 'u', 'p', 0, 0,
        // "layers"
        32, 0, 0, 0,
        7, 0, 0, 0, 'D', 'e', 'f', 'a', 'u', 'l', 't', 0,
        13, 0, 0, 0, 'T', 'r', 'a', 'n', 's', 'p', 'a', 'r', 'e', 'n', 't', 'F', 'X', 0, 0, 0,
        14, 0, 0, 0, 'I', 'g', 'n', 'o', 'r', 'e', ' ', 'R', 'a', 'y', 'c', 'a', 's', 't', 0, 0,
        EMPTY_STRING,
        5, 0, 0, 0, 'W', 'a', 't', 'e', 'r', 0, 0, 0,
        2, 0, 0, 0, 'U', 'I', 0, 0,
        EMPTY_STRING,
        EMPTY_STRING,
        6, 0, 0, 0, 'G', 'r', 'o', 'u', 'n', 'd', 0, 0,
        EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING,
        EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING,
        EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING, EMPTY_STRING,
        // "m_SortingLayers": name, then the unsigned id
        3, 0, 0, 0,
        10, 0, 0, 0, 'B', 'a', 'c', 'k', 'g', 'r', 'o', 'u', 'n', 'd', 0, 0, 7, 0, 0, 0,
        7, 0, 0, 0, 'D', 'e', 'f', 'a', 'u', 'l', 't', 0, 0, 0, 0, 0,
        10, 0, 0, 0, 'F', 'o', 'r', 'e', 'g', 'r', 'o', 'u', 'n', 'd', 0, 0, 9, 0, 0, 0,
    };
#undef EMPTY_STRING

    // Returns a new vector on each call, so a test cannot disturb the table for the others. The
    // sizeof is also the element count, because the elements are single bytes.
    std::vector<uint8_t> GoldenBytes() { return std::vector<uint8_t>(kGoldenBytes, kGoldenBytes + sizeof(kGoldenBytes)); }

    // Each tab is one level of nesting, and a ByteSize of -1 marks a node whose size depends on
    // its contents. The node index runs through the tree in depth-first order, so a field added in
    // the middle renumbers everything after it. The version of the root is not part of this text
    // and is checked separately.
    const char kGoldenTypeTree[] =
        "Base Type:TagManager ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\ttags Type:vector ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:49152 IsArray (node index: 2)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 3)\n"
        "\t\t\tdata Type:string ByteSize:-1 MetaFlag:32768 (node index: 4)\n"
        "\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 5)\n"
        "\t\t\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 6)\n"
        "\t\t\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 7)\n"
        "\tlayers Type:vector ByteSize:-1 MetaFlag:32768 (node index: 8)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:49152 IsArray (node index: 9)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 10)\n"
        "\t\t\tdata Type:string ByteSize:-1 MetaFlag:32768 (node index: 11)\n"
        "\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 12)\n"
        "\t\t\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 13)\n"
        "\t\t\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 14)\n"
        "\tm_SortingLayers Type:vector ByteSize:-1 MetaFlag:32768 (node index: 15)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:49152 IsArray (node index: 16)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 17)\n"
        "\t\t\tdata Type:SortingLayerEntry ByteSize:-1 MetaFlag:32768 (node index: 18)\n"
        "\t\t\t\tname Type:string ByteSize:-1 MetaFlag:32768 (node index: 19)\n"
        "\t\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 20)\n"
        "\t\t\t\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 21)\n"
        "\t\t\t\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 22)\n"
        "\t\t\t\tuniqueID Type:unsigned int ByteSize:4 MetaFlag:16384 (node index: 23)\n";

    // The layout before the layers became one list: 32 separate string fields.
    TypeRecord g_LayerFieldsTagManagerType;

    // Builds the list on the first call: "Builtin Layer 0" to "Builtin Layer 7", then "User Layer
    // 8" to "User Layer 31". The list is static and not changed once filled, so c_str() pointers
    // taken from it stay valid after the call returns.
    const std::vector<std::string>& LayerFieldNames()
    {
        static std::vector<std::string> names;
        if (names.empty())
        {
            for (int i = 0; i < 32; ++i)
                names.push_back(Str(i < 8 ? Format("Builtin Layer %d", i) : Format("User Layer %d", i)));
        }
        return names;
    }

    // Writes the version 1 layout, which is the tags followed by one string field per layer and no
    // sorting layers. It gives its class name as TagManager, so the bytes and tree it produces can
    // be fed to the real manager's type-tree read.
    class LayerFieldsTagManager : public Object
    {
    public:
        LayerFieldsTagManager() : Object(kMemBaseObject)
        {
            // The shared type record is filled in by the constructor, before GetType() can be
            // called on an instance. Building another instance only writes the same values again.
            g_LayerFieldsTagManagerType.className = "TagManager";
            g_LayerFieldsTagManagerType.size = int32_t(sizeof(LayerFieldsTagManager));
        }
        const TypeRecord* GetType() const override { return &g_LayerFieldsTagManagerType; }
        DECLARE_OBJECT_SERIALIZE()

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The current layout generates version 2, so this number is what sets the two trees
            // apart.
            transfer.SetVersion(1);
            transfer.Transfer(tags, "tags");
            // The position in the array picks the field name, so layers[8] is stored as "User
            // Layer 8". The reader has to recover the index from that name.
            for (int i = 0; i < 32; ++i)
                transfer.Transfer(layers[i], LayerFieldNames()[size_t(i)].c_str());
        }

        dynamic_array<EngineString> tags;
        EngineString layers[32];
    };

    // Reads bytes into a fresh manager.
    struct ReadManager
    {
        TagManager manager{kMemBaseObject};
        // Equal to the size of the input when the read consumed the whole stream.
        uint32_t end = 0;
        // The read runs inside the constructor, so a log capture has to exist before the
        // ReadManager does if it is to see the messages.
        explicit ReadManager(const std::vector<uint8_t>& bytes) { end = ReadWithStreamTransfer(manager, bytes); }
    };
}

IMPLEMENT_OBJECT_SERIALIZE(LayerFieldsTagManager)

TEST(TagManager, BuiltinTagsHaveTheirFixedIDs)
{
    TagManager manager(kMemBaseObject);
    struct Case
    {
        const char* name;
        int32_t tag;
    };
    // An unknown name gives -1. "maincamera" shows that the comparison respects case, and the
    // empty name is not registered in a new manager. The ids jump from 3 to 5.
    const Case kCases[] = {
        {"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6},
        {"GameController", 7}, {"maincamera", -1}, {"Enemy", -1}, {"", -1},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(c.tag, manager.StringToTag(S(c.name))) << c.name;
        // Names that gave -1 have no id to turn back into a name. The ids without a name are
        // covered by the second loop.
        if (c.tag >= 0)
        {
            EXPECT_EQ(c.name, Str(manager.TagToString(c.tag)));
        }
    }
    // The gap at 4, the id after the last built-in one, a negative id, the first id given to tags
    // from a file, and the id just before that. Each answers with an empty name, not an error.
    const int32_t kUnassigned[] = {4, 8, -1, 20000, 19999};
    for (int32_t tag : kUnassigned)
        EXPECT_EQ("", Str(manager.TagToString(tag))) << tag;
}

TEST(TagManager, BuiltinLayersHaveTheirFixedIndices)
{
    TagManager manager(kMemBaseObject);
    // Only six entries are written out. The language sets the other 26 to null, and the loop turns
    // those into the empty name.
    const char* kNames[32] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    for (uint32_t layer = 0; layer < 32; ++layer)
    {
        const char* expected = kNames[layer] != nullptr ? kNames[layer] : "";
        EXPECT_EQ(expected, Str(manager.LayerToName(layer))) << layer;
        // Unnamed layers are left out of the reverse check because they share one empty name, and
        // looking that up gives -1 instead of an index.
        if (expected[0] != 0)
        {
            EXPECT_EQ(int32_t(layer), manager.NameToLayer(S(expected)));
        }
    }
    EXPECT_EQ(-1, manager.NameToLayer(S("")));
    EXPECT_EQ(-1, manager.NameToLayer(S("water")));
}

TEST(TagManager, LayerIndexAboveThirtyOneIsAnError)
{
    TagManager manager(kMemBaseObject);
    // 32 is the first index out of range. 0xFFFFFFFF would be -1 if the bound were tested on a
    // signed value, and so would slip under an upper limit.
    const uint32_t kIndices[] = {32, 1000, 0xFFFFFFFFu};
    for (uint32_t layer : kIndices)
    {
        // A new capture for each index, so the count of one message belongs to this call alone.
        LogTestCapture capture;
        EXPECT_EQ("", Str(manager.LayerToName(layer)));
        // An ASSERT, because the lines after it read element 0.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Layer index out of bounds\n", capture.listened[0].text);
        EXPECT_NE(0u, capture.listened[0].mode & kLogModeError);
        // Instance id 0 means that the message is not tied to an object.
        EXPECT_EQ(0, capture.listened[0].instanceID);
    }
}

// Tags are looked up in two directions, by name and by id, and a registration can collide in
// either one alone. A collision leaves the existing entry in that direction, while the other
// direction still takes the new value if it is free.
TEST(TagManager, CollidingTagsAreLoggedAndTheFirstRegistrationStays)
{
    TagManager manager(kMemBaseObject);
    struct Case
    {
        int32_t tag;
        const char* name;
        std::vector<std::string> messages;
    };
    // The cases run in order on one manager and build on each other. 20000 with "Player" collides
    // on the name only, 5 with "Hero" on the id only, and 6 with "Player" on both, which logs the
    // name message first. 20001 is the first to use the empty name, so there is nothing for it to
    // collide with.
    const Case kCases[] = {
        {20000, "Player", {"Default GameObject Tag: Player already registered\n"}},
        {5, "Hero", {"Default GameObject Tag for name: Hero already registered\n"}},
        {6, "Player", {"Default GameObject Tag: Player already registered\n", "Default GameObject Tag for name: Player already registered\n"}},
        {20001, "", {}},
        // An empty name collides silently; the id still gets it.
        {20002, "", {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogTestCapture capture;
        manager.RegisterTag(c.tag, S(c.name));
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
        {
            texts.push_back(call.text);
            // Plain log messages, not errors.
            EXPECT_EQ(0u, call.mode & kLogModeError);
            EXPECT_NE(0u, call.mode & kLogModeLog);
        }
        // Comparing whole lists checks the number and order of the messages as well as their text.
        EXPECT_EQ(c.messages, texts);
    }
    // The name still leads to the built-in id 6, although id 20000 now answers with the same name.
    EXPECT_EQ(6, manager.StringToTag(S("Player")));
    EXPECT_EQ("Player", Str(manager.TagToString(20000)));
    EXPECT_EQ("MainCamera", Str(manager.TagToString(5)));
    // The name entry was free, so it points at the id that kept its old name.
    EXPECT_EQ(5, manager.StringToTag(S("Hero")));
    // The first empty registration took the name, so the later one for 20002 did not move it. In a
    // new manager the same lookup gives -1.
    EXPECT_EQ(20001, manager.StringToTag(S("")));
    EXPECT_EQ("", Str(manager.TagToString(20002)));
}

TEST(TagManager, CollidingLayersAreLoggedAndTheFirstRegistrationStays)
{
    TagManager manager(kMemBaseObject);
    {
        LogTestCapture capture;
        manager.RegisterLayer(8, S("Water"));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Default GameObject BitMask: Water already registered\n", capture.listened[0].text);
    }
    // Index 8 was free and takes the name, but the name was already in use and goes on leading to
    // layer 4. Two layers now answer "Water".
    EXPECT_EQ(4, manager.NameToLayer(S("Water")));
    EXPECT_EQ("Water", Str(manager.LayerToName(8)));
    {
        LogTestCapture capture;
        // The reverse collision: the index is in use and the name is free. The name then leads to
        // layer 4, while layer 4 keeps its old name.
        manager.RegisterLayer(4, S("Lava"));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Default GameObject BitMask for name: Lava already registered\n", capture.listened[0].text);
    }
    EXPECT_EQ("Water", Str(manager.LayerToName(4)));
    EXPECT_EQ(4, manager.NameToLayer(S("Lava")));
    {
        LogTestCapture capture;
        // An index past 31 is dropped without a message here, whereas LayerToName logs an error
        // for the same index.
        manager.RegisterLayer(32, S("Outside"));
        EXPECT_TRUE(capture.listened.empty());
    }
    EXPECT_EQ(-1, manager.NameToLayer(S("Outside")));
}

TEST(TagManager, ResetLeavesOnlyTheBuiltinsAndTheDefaultSortingLayer)
{
    ReadManager read(GoldenBytes());
    TagManager& manager = read.manager;
    // Shows that the user tag was really there, so that the -1 after Reset comes from Reset and
    // not from a failed read.
    ASSERT_EQ(20000, manager.StringToTag(S("Enemy")));
    manager.Reset();
    EXPECT_EQ(-1, manager.StringToTag(S("Enemy")));
    EXPECT_EQ("", Str(manager.TagToString(20000)));
    EXPECT_EQ(-1, manager.NameToLayer(S("Ground")));
    EXPECT_EQ("", Str(manager.LayerToName(8)));
    EXPECT_EQ(5, manager.StringToTag(S("MainCamera")));
    // The list does not become empty: three layers were read, and one default layer with id 0 is
    // left. The value queries count from it, so it has to exist.
    ASSERT_EQ(1, manager.GetSortingLayerCount());
    EXPECT_EQ("Default", Str(manager.GetSortingLayers()[0].name));
    EXPECT_EQ(0u, manager.GetSortingLayerIDAt(0));
    EXPECT_EQ(0, manager.GetDefaultSortingLayerIndex());
}

TEST(TagManager, ReadsHandWrittenBytesAndWritesThemBackUnchanged)
{
    ReadManager read(GoldenBytes());
    TagManager& manager = read.manager;
    // Every byte was consumed, so no field was skipped and none was read with the wrong length.
    EXPECT_EQ(sizeof(kGoldenBytes), read.end);
    // Tags are stored without ids. A read numbers them by their place in the list from 20000 up,
    // so "Enemy" gets 20000 and "Pickup" 20001.
    EXPECT_EQ(20000, manager.StringToTag(S("Enemy")));
    EXPECT_EQ(20001, manager.StringToTag(S("Pickup")));
    EXPECT_EQ("Pickup", Str(manager.TagToString(20001)));
    EXPECT_EQ(8, manager.NameToLayer(S("Ground")));
    EXPECT_EQ("Ground", Str(manager.LayerToName(8)));
    EXPECT_EQ(3, manager.GetSortingLayerCount());
    // The stored order is Background, Default, Foreground, which puts the default layer at
    // position 1.
    EXPECT_EQ(1, manager.GetDefaultSortingLayerIndex());

    std::vector<uint8_t> written = WriteWithStreamTransfer(manager);
    // Byte equality also covers what the queries cannot show, such as the padding, the empty layer
    // names and the order of the sorting layers.
    EXPECT_EQ(GoldenBytes(), written);
}

TEST(TagManager, WritesUserTagsInAscendingIDOrder)
{
    TagManager manager(kMemBaseObject);
    // Registered out of order, with a built-in id among them.
    manager.RegisterTag(20002, S("Third"));
    manager.RegisterTag(20000, S("First"));
    // Id 4 is free among the built-in ids, so this registration succeeds, yet the name is missing
    // from the expected bytes. User tags are stored, and tags in the built-in range are not.
    manager.RegisterTag(4, S("NotStored"));
    manager.RegisterTag(20001, S("Second"));
    std::vector<uint8_t> written = WriteWithStreamTransfer(manager);
    Bytes expected;
    // Only names are written, so a read hands out ids by position. Ascending order is what lets
    // 20000, 20001 and 20002 come back as the same ids.
    expected.Strings({"First", "Second", "Third"}).Strings(BuiltinLayerList()).SortingLayers({{"Default", 0}});
    EXPECT_EQ(expected.data, written);
}

// Indices 0 to 7 belong to the engine. A name stored there is read past but not registered, even
// at index 3, which has no built-in name of its own.
TEST(TagManager, BuiltinLayerNamesInTheFileAreIgnored)
{
    std::vector<const char*> layers = BuiltinLayerList();
    layers[0] = "Renamed";
    layers[3] = "Hidden";
    layers[8] = "Ground";
    layers[31] = "Last";
    Bytes bytes;
    bytes.Strings({}).Strings(layers).SortingLayers({});
    ReadManager read(bytes.data);
    EXPECT_EQ("", Str(read.manager.LayerToName(3)));
    EXPECT_EQ(-1, read.manager.NameToLayer(S("Hidden")));
    EXPECT_EQ("Default", Str(read.manager.LayerToName(0)));
    EXPECT_EQ(-1, read.manager.NameToLayer(S("Renamed")));
    EXPECT_EQ(8, read.manager.NameToLayer(S("Ground")));
    EXPECT_EQ(31, read.manager.NameToLayer(S("Last")));
}

TEST(TagManager, AShortOrLongLayerListRegistersOnlyIndicesEightToThirtyOne)
{
    struct Case
    {
        size_t count;
        int32_t expectedLast;
    };
    // Fewer than 32 names keep the rest unnamed; names past 31 are dropped.
    const Case kCases[] = {{10, 9}, {40, 31}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.count);
        std::vector<std::string> names;
        for (size_t i = 0; i < c.count; ++i)
            names.push_back("Layer" + std::to_string(i));
        // Filled in a second loop, once names is complete. Pointers taken while names was still
        // growing could dangle, because growth moves the strings.
        std::vector<const char*> texts;
        for (const std::string& name : names)
            texts.push_back(name.c_str());
        Bytes bytes;
        bytes.Strings({}).Strings(texts).SortingLayers({});
        ReadManager read(bytes.data);
        // The surplus names must still be consumed, or the sorting layer count after them would be
        // read from the middle of a name.
        EXPECT_EQ(bytes.data.size(), read.end);
        EXPECT_EQ(c.expectedLast, read.manager.NameToLayer(S(names[size_t(c.expectedLast)].c_str())));
        // Index 7 is the last built-in index, so its name from the file is ignored for both list
        // lengths.
        EXPECT_EQ(-1, read.manager.NameToLayer(S("Layer7")));
        EXPECT_EQ(-1, read.manager.NameToLayer(S("Layer32")));
        EXPECT_EQ("Water", Str(read.manager.LayerToName(4)));
    }
}

// The name "Player" stays with the built-in id 6. The file entry still uses up id 20000, so the
// "Enemy" after it gets 20001 and the numbering by position holds.
TEST(TagManager, AFileTagNamedLikeABuiltinOneIsLoggedAndKeepsItsID)
{
    Bytes bytes;
    bytes.Strings({"Player", "Enemy"}).Strings(BuiltinLayerList()).SortingLayers({});
    // Must come before the ReadManager, whose constructor does the read that logs.
    LogTestCapture capture;
    ReadManager read(bytes.data);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Default GameObject Tag: Player already registered\n", capture.listened[0].text);
    EXPECT_EQ(6, read.manager.StringToTag(S("Player")));
    EXPECT_EQ("Player", Str(read.manager.TagToString(20000)));
    EXPECT_EQ(20001, read.manager.StringToTag(S("Enemy")));
}

// A value is a layer's position minus the position of the default layer. With the default at
// position 1, Background is 0 - 1 = -1 and Foreground is 2 - 1 = 1, so layers listed before the
// default have negative values.
TEST(TagManager, SortingLayerValuesCountFromTheDefaultLayer)
{
    ReadManager read(GoldenBytes());
    const TagManager& manager = read.manager;
    struct ByID
    {
        uint32_t id;
        int32_t value;
        const char* name;
        bool valid;
    };
    // The unknown id 42 gives value 0, just as the default layer does. Only IsSortingLayerIDValid
    // or the name tells the two apart.
    const ByID kByID[] = {
        {7, -1, "Background", true}, {0, 0, "Default", true}, {9, 1, "Foreground", true}, {42, 0, "<unknown layer>", false},
    };
    for (const ByID& c : kByID)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.value, manager.GetSortingLayerValueFromID(c.id));
        EXPECT_EQ(c.name, Str(manager.GetSortingLayerNameFromID(c.id)));
        EXPECT_EQ(c.valid, manager.IsSortingLayerIDValid(c.id));
    }
    struct ByValue
    {
        int32_t value;
        uint32_t id;
        const char* name;
    };
    // Value 5 means position 6 and value -2 means position -1, both outside the list of three.
    // INT_MAX plus the default's position 1 does not fit in an int, so the range check has to cope
    // with that sum.
    const ByValue kByValue[] = {
        {-1, 7, "Background"}, {0, 0, "Default"}, {1, 9, "Foreground"}, {5, 0, "<unknown layer>"}, {-2, 0, "<unknown layer>"},
        {INT_MAX, 0, "<unknown layer>"}, {INT_MIN, 0, "<unknown layer>"},
    };
    for (const ByValue& c : kByValue)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.id, manager.GetSortingLayerIDFromValue(c.value));
        EXPECT_EQ(c.name, Str(manager.GetSortingLayerNameFromValue(c.value)));
    }
    struct ByName
    {
        const char* name;
        uint32_t id;
        int32_t value;
    };
    // A name that matches no layer falls back to the default layer, with id 0 and value 0. Wrong
    // case and a mere prefix count as no match.
    const ByName kByName[] = {
        {"Background", 7, -1}, {"Foreground", 9, 1}, {"Default", 0, 0}, {"", 0, 0}, {"foreground", 0, 0}, {"Fore", 0, 0},
    };
    for (const ByName& c : kByName)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.id, manager.GetSortingLayerIDFromName(S(c.name)));
        EXPECT_EQ(c.value, manager.GetSortingLayerValueFromName(S(c.name)));
    }
    ASSERT_EQ(3, manager.GetSortingLayerCount());
    // Positions follow the stored order, not the order of the ids.
    const uint32_t kIDs[] = {7, 0, 9};
    for (int32_t position = 0; position < 3; ++position)
        EXPECT_EQ(kIDs[position], manager.GetSortingLayerIDAt(position));
}

// The default layer is recognised by its id 0, whatever name is stored with it. Asking by id gives
// the fixed name "Default", while asking by value goes through the list and gives the stored
// "Base".
TEST(TagManager, TheDefaultSortingLayerAnswersItsFixedNameByID)
{
    Bytes bytes;
    bytes.Strings({}).Strings(BuiltinLayerList()).SortingLayers({{"Back", 4}, {"Base", 0}, {"Top", 3}});
    ReadManager read(bytes.data);
    EXPECT_EQ("Default", Str(read.manager.GetSortingLayerNameFromID(0)));
    EXPECT_EQ("Base", Str(read.manager.GetSortingLayerNameFromValue(0)));
    EXPECT_EQ(0u, read.manager.GetSortingLayerIDFromName(S("Default")));
    EXPECT_EQ(1, read.manager.GetDefaultSortingLayerIndex());
}

// The missing default layer is inserted at position 0 and moves the stored ones back by one. Back
// therefore gets value 1 and Top value 2, where a default stored between them would give one of
// them a negative value.
TEST(TagManager, SortingLayersWithoutTheDefaultGetItInFront)
{
    Bytes bytes;
    bytes.Strings({}).Strings(BuiltinLayerList()).SortingLayers({{"Back", 4}, {"Top", 3}});
    ReadManager read(bytes.data);
    ASSERT_EQ(3, read.manager.GetSortingLayerCount());
    EXPECT_EQ("Default", Str(read.manager.GetSortingLayers()[0].name));
    EXPECT_EQ(0u, read.manager.GetSortingLayerIDAt(0));
    EXPECT_EQ(0, read.manager.GetDefaultSortingLayerIndex());
    EXPECT_EQ(1, read.manager.GetSortingLayerValueFromID(4));
    EXPECT_EQ(2, read.manager.GetSortingLayerValueFromName(S("Top")));
}

// Id 5 and the name "Twin" both occur twice, and the lookups stop at the first match. The default
// is at position 1, so id 5 at position 0 has value -1 and id 6 at position 2 has value 1.
TEST(TagManager, TheFirstEntryWithAnIDOrNameWins)
{
    Bytes bytes;
    bytes.Strings({}).Strings(BuiltinLayerList()).SortingLayers({{"Twin", 5}, {"Default", 0}, {"Twin", 6}, {"Other", 5}});
    ReadManager read(bytes.data);
    EXPECT_EQ(5u, read.manager.GetSortingLayerIDFromName(S("Twin")));
    EXPECT_EQ("Twin", Str(read.manager.GetSortingLayerNameFromID(5)));
    EXPECT_EQ(-1, read.manager.GetSortingLayerValueFromID(5));
    EXPECT_EQ(1, read.manager.GetSortingLayerValueFromID(6));
}

TEST(TagManager, TypeTreeOfTheStoredForm)
{
    EnsureEngineClasses();
    TagManager manager(kMemBaseObject);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manager, tree, 0);
    EXPECT_EQ(kGoldenTypeTree, DumpTree(tree));
    // The dump leaves the version out, so it is compared on the root node itself. Version 2 is the
    // layout with one list of layers.
    EXPECT_EQ(2, TypeTreeNodeAt(tree.Root())->m_Version);
}

TEST(TagManager, TypeTreeReadOfTheCurrentLayoutMatchesTheStreamRead)
{
    EnsureEngineClasses();
    ReadManager source(GoldenBytes());
    TypeTree tree(kMemTypeTree);
    // The tree comes from a filled manager, but the read goes into a new one, so no value can be
    // left over from the source.
    GenerateTypeTree(source.manager, tree, 0);
    TagManager manager(kMemBaseObject);
    ReadWithTypeTree(manager, tree, GoldenBytes());
    EXPECT_EQ(20001, manager.StringToTag(S("Pickup")));
    EXPECT_EQ(8, manager.NameToLayer(S("Ground")));
    EXPECT_EQ(1, manager.GetSortingLayerValueFromID(9));
    EXPECT_EQ(GoldenBytes(), WriteWithStreamTransfer(manager));
}

TEST(TagManager, ReadsTheSeparateLayerFieldsOfVersionOne)
{
    LayerFieldsTagManager old;
    old.tags.push_back(S("Enemy"));
    old.layers[0] = "Renamed";
    old.layers[3] = "Hidden";
    old.layers[8] = "Ground";
    old.layers[31] = "Sky";
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(old, tree, 0);
    // Without version 1 in the tree, the read below would not exercise the older layout at all.
    ASSERT_EQ(1, TypeTreeNodeAt(tree.Root())->m_Version);
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(old);

    TagManager manager(kMemBaseObject);
    ReadWithTypeTree(manager, tree, bytes);
    EXPECT_EQ(20000, manager.StringToTag(S("Enemy")));
    EXPECT_EQ("Ground", Str(manager.LayerToName(8)));
    EXPECT_EQ(31, manager.NameToLayer(S("Sky")));
    // The built-in range is protected for the separate fields too: the names stored at 0 and 3 are
    // ignored.
    EXPECT_EQ("", Str(manager.LayerToName(3)));
    EXPECT_EQ("Default", Str(manager.LayerToName(0)));
    EXPECT_EQ(-1, manager.NameToLayer(S("Renamed")));
    // No sorting layers stored: the default one alone.
    ASSERT_EQ(1, manager.GetSortingLayerCount());
    EXPECT_EQ(0u, manager.GetSortingLayerIDAt(0));
}

TEST(TagManager, CountsThatTheDataCannotHoldReadAsEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t expectedSortingLayers;
    };
    // Claims 2147483647 tags but holds a single string of 12 bytes.
    Bytes hugeTags;
    hugeTags.Int(0x7FFFFFFF).String("Enemy");
    // As a signed count 0xFFFFFFFF is -1, so a check against an upper limit alone would accept it.
    Bytes negativeLayers;
    negativeLayers.Strings({}).Int(0xFFFFFFFFu).Int(0);
    // Three entries of at least 8 bytes each cannot fit in 12 bytes, though 12 single bytes would.
    Bytes shortSortingLayers;
    shortSortingLayers.Strings({}).Strings(BuiltinLayerList()).Int(3).Int(0).Int(0).Int(0);
    // Here the count of 1 fits, because 8 bytes are left for an entry of at least 8. It is the
    // length of the name, 0x40000000, that the data cannot hold.
    Bytes hugeName;
    hugeName.Strings({}).Strings(BuiltinLayerList()).Int(1).Int(0x40000000).Int(5);
    const Case kCases[] = {
        {"tags", hugeTags.data, 1},
        {"layers", negativeLayers.data, 1},
        {"sorting layers", shortSortingLayers.data, 1},
        {"sorting layer name", hugeName.data, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        LogTestCapture capture;
        ReadManager read(c.bytes);
        ASSERT_FALSE(capture.listened.empty());
        // The number of messages is not fixed, but each of them has to be about the position in
        // the stream.
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_NE(std::string::npos, call.text.find("[Position out of bounds!]")) << call.text;
        EXPECT_EQ(-1, read.manager.StringToTag(S("Enemy")));
        // A damaged stream must not cost the manager its built-in tags and layers.
        EXPECT_EQ(5, read.manager.StringToTag(S("MainCamera")));
        EXPECT_EQ("Water", Str(read.manager.LayerToName(4)));
        // The layer that remains is the default one with id 0, so the sorting queries have
        // something to count from even after a failed read.
        EXPECT_EQ(c.expectedSortingLayers, read.manager.GetSortingLayerCount());
        EXPECT_EQ(0u, read.manager.GetSortingLayerIDAt(0));
    }
}

TEST(TagManager, LivesInSlotTwoOfTheManagerTable)
{
    EnsureEngineClasses();
    Object* produced = ProduceObject(&kTypeRecordGlobalGameManager, &kTypeRecordTagManager, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, produced);
    TagManager* manager = static_cast<TagManager*>(produced);
    EXPECT_STREQ("TagManager", manager->GetName());
    EXPECT_TRUE(manager->HasCustomTransfer());
    EXPECT_EQ(0, manager->StringToTag(S("Untagged")));
    SetManagerByIndex(kManagerTagManager, manager);
    // GetTagManager returns a reference, so addresses are compared. Both accessors have to give
    // the object that was put in the slot.
    EXPECT_EQ(manager, &GetTagManager());
    EXPECT_EQ(manager, GetTagManagerIfPresent());
    DeleteObject(manager);
    // Deleting the manager has to empty the slot as well, or the table would keep a pointer to
    // freed memory for later users.
    EXPECT_EQ(nullptr, GetTagManagerIfPresent());
}

// The manager stores strings and sorting layer ids but no object references. A uniqueID that was
// wrongly offered as an instance id would show up in the call count.
TEST(TagManager, ReferenceRemappingFindsNothingAndChangesNothing)
{
    struct CountingFunctor : GenerateIDFunctor
    {
        int calls = 0;
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            ++calls;
            // Gives the id back unchanged, so the functor counts calls without itself altering the
            // manager.
            return instanceID;
        }
    };
    ReadManager read(GoldenBytes());
    CountingFunctor functor;
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    read.manager.VirtualTransfer(remap);
    EXPECT_EQ(0, functor.calls);
    EXPECT_EQ(GoldenBytes(), WriteWithStreamTransfer(read.manager));
}
