// Tests of the converting reader: data written by the stream writer with an older layout and
// described by the type-tree builder, read into the current layout; and hand-built trees over
// hand-written bytes for the node walk, skipping, alignment, byte order and damaged counts.
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryReportCapture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/SafeReadConversions.h"
#include "Runtime/Serialization/SafeReadTestTypes.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace SafeReadTest;

namespace
{
    // Tests compare this with the captured report as a whole string, so the quoted name and both
    // line breaks have to match. A change to the reader's wording fails every test that uses it,
    // even when the bounds check itself still works.
    const char kCorruptionMessage[] = "The file 'MemoryStream' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]\n";

    // One row per node, copied field by field by BuildHandTree. A byteSize of -1 marks a node
    // whose stored size depends on the data. In these trees 0x4000 in metaFlag makes the position
    // after the node round up to a multiple of four, and array nodes carry 1 in typeFlags.
    struct NodeSpec
    {
        uint8_t level;
        const char* typeName;
        const char* name;
        int32_t byteSize;
        uint32_t metaFlag;
        uint8_t typeFlags;
    };

    // A tree from pre-order node descriptions; the first is the root. Each node takes the level
    // its description gives, so that damaged shapes (levels that jump, a second node at the
    // root's level) are built as described.
    void BuildHandTree(TypeTree& tree, const NodeSpec* specs, size_t count)
    {
        // Reset must leave a root behind, because the first description is written into
        // tree.Root() and nothing is added for it.
        tree.Reset();
        for (size_t i = 0; i < count; ++i)
        {
            TypeTreeIterator node = tree.Root();
            // Each node is added under the root, which places it after the nodes already there.
            // Description i therefore becomes node position i, and tests rely on that when they
            // write TypeTreeIterator{&tree, 5}. The level that AddChildNode gives is replaced on
            // the next statement.
            if (i > 0)
                node = tree.AddChildNode(tree.Root());
            tree.GetNode(node).m_Level = static_cast<uint8_t>(specs[i].level);
            tree.SetNodeTypeName(node, specs[i].typeName);
            tree.SetNodeName(node, specs[i].name);
            TypeTreeNode& data = tree.GetNode(node);
            data.m_ByteSize = specs[i].byteSize;
            data.m_MetaFlag = specs[i].metaFlag;
            data.m_TypeFlags = specs[i].typeFlags;
        }
    }

    dynamic_array<uint8_t> Bytes(std::initializer_list<uint8_t> values)
    {
        dynamic_array<uint8_t> bytes(kMemDefault);
        for (uint8_t value : values)
            bytes.push_back(value);
        return bytes;
    }

    // A transfer over bytes, with the root opened.
    struct HandRead
    {
        // Declared before the transfer, so it is destroyed after it. The transfer's reader works
        // on this cache until the destructor has ended it.
        MemoryCacheReader cache;
        TypeTreeReadTransfer transfer;

        // Bytes after objectSize belong to what follows the object in its file.
        HandRead(const TypeTree& tree, dynamic_array<uint8_t>& bytes, uint32_t flags = 0, size_t objectSize = ~size_t(0)) : cache(&bytes)
        {
            // The default of ~size_t(0) is clamped here to the whole buffer. A smaller value gives
            // an object that ends before its bytes do: with 12 bytes and an objectSize of 8, the
            // last four lie past the object though they are still in memory.
            if (objectSize > bytes.size())
                objectSize = bytes.size();
            // SetupReadTransfer hands back the reader that the transfer will use, and it has to be
            // initialised over the cache before the first field is opened. The cache covers all
            // the bytes, while both the transfer and the reader get the object's end.
            CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(objectSize), flags, kMemDefault);
            reader.Init(cache, 0, uint32_t(objectSize));
            // The root is opened under the name "Base" and the type "Hand", so the hand-built
            // trees name their first node the same way. Tests then start with the root's children.
            transfer.BeginField("Base", "Hand", nullptr, false);
        }
        // Closes the root that the constructor opened. Fields and arrays that a test opens itself
        // must be closed before this runs, since EndField closes the innermost field, and the
        // reader is ended last because closing fields still belongs to the read.
        ~HandRead()
        {
            transfer.EndField();
            transfer.GetReader().End();
        }
    };

    // Returning the texts as one vector lets a test compare the complete list, so an extra or
    // repeated report fails it just as a wrong text does.
    std::vector<std::string> ListenedTexts(const LogTestCapture& capture)
    {
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
            texts.push_back(call.text);
        return texts;
    }

    class TypeTreeReadTransferTest : public ::testing::Test
    {
    protected:
        // Runs before each test of the fixture, so both registrations must tolerate being repeated
        // in one process. The conversions are what turn stored elements of another type into the
        // current one, and the renames serve the reads of the older Mixed layout.
        void SetUp() override
        {
            RegisterSafeReadConversions();
            RegisterMixedRenames();
        }
    };

    // Floating-point values are compared exactly, so test data has to survive its conversions
    // without rounding. The size checks are ASSERTs, which return from this function before a loop
    // could index past the shorter array. They do not stop the calling test, which goes on after
    // the failure.
    void ExpectMixedEqual(const Mixed& expected, const Mixed& actual)
    {
        EXPECT_EQ(expected.count, actual.count);
        EXPECT_EQ(expected.speed, actual.speed);
        EXPECT_STREQ(expected.name.c_str(), actual.name.c_str());
        ASSERT_EQ(expected.weights.size(), actual.weights.size());
        for (size_t i = 0; i < expected.weights.size(); ++i)
            EXPECT_EQ(expected.weights[i], actual.weights[i]);
        EXPECT_EQ(expected.inner.x, actual.inner.x);
        EXPECT_EQ(expected.inner.y, actual.inner.y);
        EXPECT_EQ(expected.inner.flag, actual.inner.flag);
        EXPECT_EQ(expected.enabled, actual.enabled);
        EXPECT_EQ(expected.small, actual.small);
        EXPECT_EQ(expected.tiny, actual.tiny);
        ASSERT_EQ(expected.tags.size(), actual.tags.size());
        for (size_t i = 0; i < expected.tags.size(); ++i)
            EXPECT_STREQ(expected.tags[i].c_str(), actual.tags[i].c_str());
        ASSERT_EQ(expected.points.size(), actual.points.size());
        for (size_t i = 0; i < expected.points.size(); ++i)
        {
            EXPECT_EQ(expected.points[i].x, actual.points[i].x) << i;
            EXPECT_EQ(expected.points[i].y, actual.points[i].y) << i;
            EXPECT_EQ(expected.points[i].flag, actual.points[i].flag) << i;
        }
        EXPECT_EQ(expected.big, actual.big);
        EXPECT_EQ(expected.precise, actual.precise);
        EXPECT_EQ(expected.colorFilter, actual.colorFilter);
        EXPECT_EQ(expected.addedLater, actual.addedLater);
    }

    // The values that data filled by FillMixedOld must give once it is read into the current
    // layout. It is written out by hand instead of computed from the old object, so a wrong
    // conversion cannot hide in both sides. A change to FillMixedOld needs the matching change
    // here.
    Mixed ExpectedFromOld()
    {
        Mixed expected;
        expected.count = 65000;
        expected.speed = -7.0f;
        expected.name = "abc";
        expected.weights.push_back(1.0f);
        expected.weights.push_back(-2.0f);
        expected.weights.push_back(3.0f);
        expected.inner.x = 1.5f;
        expected.inner.y = 2.5f;
        expected.inner.flag = true;
        expected.enabled = true;
        expected.small = 1;
        expected.tiny = 200;
        expected.tags.push_back(EngineString("first"));
        expected.tags.push_back(EngineString(""));
        expected.tags.push_back(EngineString("third!"));
        // Gives the points (0, 0, false), (1, 10, true) and (2, 20, false). No two are alike, so
        // elements read from a wrong position or in a wrong order show up.
        for (int i = 0; i < 3; ++i)
        {
            Inner point;
            point.x = float(i);
            point.y = float(10 * i);
            point.flag = (i & 1) != 0;
            expected.points.push_back(point);
        }
        expected.big = -123456;
        expected.precise = 0.5;
        expected.colorFilter = 0.25f;
        expected.addedLater = 42;
        return expected;
    }

    struct ByteOrderCase
    {
        const char* name;
        bool bigEndian;
    };
    const ByteOrderCase kByteOrders[] = {{"little-endian", false}, {"big-endian", true}};

    // The swapped writer produces the reverse of the machine's own order, so calling the result
    // big-endian holds on a little-endian machine. Bytes written with bigEndian set must be read
    // with kSwapEndianOption, otherwise counts and numbers come out reversed.
    template<class T>
    void WriteInByteOrder(T& data, dynamic_array<uint8_t>& bytes, bool bigEndian)
    {
        if (bigEndian)
            WriteStream<StreamWriteTransferSwapped>(data, bytes);
        else
            WriteStream<StreamWriteTransfer>(data, bytes);
    }

    // Shares its type string with RenameMapCurrent and differs in the field's name. Renames are
    // looked up under the type string, so the pair stands for one class before and after its field
    // was renamed.
    struct RenameMapStored
    {
        int32_t value = 17;
        static const char* GetTypeString() { return "RenameMapHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "m_OldValue"); }
    };

    // The start value of -1 differs from the stored 17, so a test can tell an untouched field from
    // one that was read.
    struct RenameMapCurrent
    {
        int32_t value = -1;
        static const char* GetTypeString() { return "RenameMapHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "m_Value"); }
    };

    // Pairs with OtherClassCurrent under a type string that has no rename registered in these
    // tests. The stored 0.5 and the current default of 2 tell whether the old field was wrongly
    // taken.
    struct OtherClassStored
    {
        float value = 0.5f;
        static const char* GetTypeString() { return "ClassWithoutRename"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "m_Color"); }
    };

    struct OtherClassCurrent
    {
        float value = 2.0f;
        static const char* GetTypeString() { return "ClassWithoutRename"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "m_ColorFilter"); }
    };

    struct TextsHolder
    {
        dynamic_array<EngineString> texts;
        static const char* GetTypeString() { return "TextsHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(texts, "texts"); }
    };

    // Uses the type string "Hand", which is the root type of the hand-built trees, so that
    // SafeRead can open such a tree with this object.
    struct RootHolder
    {
        int32_t value = 0;
        static const char* GetTypeString() { return "Hand"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
    };

    // The array comes first and holds plain four-byte elements, so the stored count sits at offset
    // 0 and its limit is easy to work out: the elements need count * 4 bytes after it.
    struct CountHolder
    {
        dynamic_array<int32_t> values;
        int32_t after = -1;
        static const char* GetTypeString() { return "CountHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(values, "values");
            transfer.Transfer(after, "after");
        }
    };

    struct TypelessHolder
    {
        TypelessData data;
        int32_t after = 0;
        static const char* GetTypeString() { return "TypelessHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(data, "m_Data");
            transfer.Transfer(after, "after");
        }
    };

    // The type string does not depend on Element. A tree built from the int version therefore
    // matches the float version at the root, and only the innermost elements differ in type. The
    // string after the rows reads back right only if the reader leaves the rows at their true end.
    template<class Element>
    struct NestedArrayHolder
    {
        dynamic_array<dynamic_array<Element>> rows;
        EngineString after;
        static const char* GetTypeString() { return "NestedArrayHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(rows, "m_Rows");
            transfer.Transfer(after, "m_After");
        }
    };

    struct StreamingHolder
    {
        StreamingInfo info;
        PPtr<Object> reference;
        static const char* GetTypeString() { return "StreamingHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(info, "m_StreamData");
            transfer.Transfer(reference, "m_Reference");
        }
    };

    struct PointsHolder
    {
        dynamic_array<Vector3f> points{kMemDefault};
        static const char* GetTypeString() { return "PointsHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(points, "points"); }
    };

    // Stored with int values and read through MapCurrent with float values under the same type and
    // field names, so the change lies solely in the second half of each pair.
    struct MapStored
    {
        HashMap<int32_t, int32_t> values;
        static const char* GetTypeString() { return "MapHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(values, "m_Values"); }
    };

    struct MapCurrent
    {
        HashMap<int32_t, float> values;
        static const char* GetTypeString() { return "MapHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(values, "m_Values"); }
    };

}

// Comparing the returned end with the size of the data checks more than the values: a reader that
// got each field right but stopped short of the last bytes, or ran on, would fail. No report may
// be logged on the way.
TEST_F(TypeTreeReadTransferTest, SameLayoutReadsBackEveryFieldAndEndsAtTheDataEnd)
{
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        Mixed written;
        FillMixed(written);
        dynamic_array<uint8_t> bytes(kMemDefault);
        WriteInByteOrder(written, bytes, order.bigEndian);
        TypeTree tree(kMemTypeTree);
        BuildTree(written, tree);

        LogTestCapture capture;
        Mixed read;
        // Cleared so that the value has to come from the stored bytes. A reader that left the
        // field alone would otherwise pass on whatever the constructor had put there.
        read.addedLater = 0;
        uint32_t end = SafeRead(read, tree.Root(), bytes, order.bigEndian ? kSwapEndianOption : kNoTransferOptions);
        ExpectMixedEqual(written, read);
        EXPECT_EQ(bytes.size(), end);
        EXPECT_TRUE(capture.listened.empty());
    }
}

// The bytes and the tree come from MixedOld, while the target is Mixed. Fields are matched by name
// through the tree, so the order and the types of the two layouts may differ. The silent log shows
// that such differences count as ordinary input and not as damage.
TEST_F(TypeTreeReadTransferTest, OlderLayoutIsReadWithRenamesConversionsMovedAndMissingFields)
{
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        MixedOld old;
        FillMixedOld(old);
        dynamic_array<uint8_t> bytes(kMemDefault);
        WriteInByteOrder(old, bytes, order.bigEndian);
        TypeTree tree(kMemTypeTree);
        BuildTree(old, tree);

        LogTestCapture capture;
        Mixed read;
        SafeRead(read, tree.Root(), bytes, order.bigEndian ? kSwapEndianOption : kNoTransferOptions);
        ExpectMixedEqual(ExpectedFromOld(), read);
        EXPECT_TRUE(capture.listened.empty());
    }
}

// The first read passes no map and keeps -1, which proves that the registry itself has no such
// rename. Only then does the 17 of the second read show that the map passed to it was used.
TEST_F(TypeTreeReadTransferTest, RenameMapOfTheReadFindsOldNamesTheRegistryLacks)
{
    RenameMapStored stored;
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(stored, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);

    RenameMapCurrent withoutMap;
    SafeRead(withoutMap, tree.Root(), bytes, 0);
    EXPECT_EQ(-1, withoutMap.value);

    FieldRenameRegistry renameMap(true);
    renameMap.Add("RenameMapHolder", "m_OldValue", "m_Value");
    RenameMapCurrent withMap;
    SafeRead(withMap, tree.Root(), bytes, 0, &renameMap);
    EXPECT_EQ(17, withMap.value);
}

TEST_F(TypeTreeReadTransferTest, RenameIsLookedUpUnderTheEnclosingTypeName)
{
    // The same old name registered for another class does not apply.
    RegisterFieldRename("SomeOtherClass", "m_Color", "m_ColorFilter");
    OtherClassStored stored;
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(stored, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    OtherClassCurrent current;
    SafeRead(current, tree.Root(), bytes, 0);
    // The default survives although the bytes hold 0.5 under the old name. Any other result would
    // mean that the rename of SomeOtherClass had been applied to this class.
    EXPECT_EQ(2.0f, current.value);
}

// Reading c first makes the search run forward past a and b. Then a lies behind the last field
// found, so the search has to start again from the first sibling, and b follows directly. The
// results 3, 1 and 2 show that each position was worked out afresh.
TEST_F(TypeTreeReadTransferTest, FieldsReadAgainstStoredOrderAreFoundByForwardAndFullScans)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 12, 0, 0},
        {1, "int", "a", 4, 0, 0},
        {1, "int", "b", 4, 0, 0},
        {1, "int", "c", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, 3 + 1);
    dynamic_array<uint8_t> bytes = Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    HandRead read(tree, bytes);
    int32_t c = 0, a = 0, b = 0;
    read.transfer.TransferBasicField(c, "c", "int");
    read.transfer.TransferBasicField(a, "a", "int");
    read.transfer.TransferBasicField(b, "b", "int");
    EXPECT_EQ(3, c);
    EXPECT_EQ(1, a);
    EXPECT_EQ(2, b);
    // A field that the tree lacks leaves the target untouched and makes DidReadLastField false.
    // Callers can therefore set a default before the read and still tell whether it was replaced.
    int32_t missing = 77;
    read.transfer.TransferBasicField(missing, "d", "int");
    EXPECT_EQ(77, missing);
    EXPECT_FALSE(read.transfer.DidReadLastField());
}

// The root's size of 5 is the sum of the leaves, 1 + 4, and leaves out the three bytes of padding.
// A reader that trusted such sums would look for the int at offset 1, where the bytes give
// 0x09EEEEEE instead of 9.
TEST_F(TypeTreeReadTransferTest, IntAfterAnAlignedBoolIsFoundFourBytesLater)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 5, 0x8000, 0},
        {1, "bool", "flag", 1, 0x4000, 0},
        {1, "int", "value", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, 3);
    dynamic_array<uint8_t> bytes = Bytes({1, 0xEE, 0xEE, 0xEE, 9, 0, 0, 0});
    HandRead read(tree, bytes);
    int32_t value = 0;
    read.transfer.TransferBasicField(value, "value", "int");
    EXPECT_EQ(9, value);
}

TEST_F(TypeTreeReadTransferTest, BigEndianIntBytesAreReversed)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 4, 0, 0},
        {1, "int", "value", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, 2);
    // Read in big-endian order these bytes are 256; without the swap they would give 65536. The
    // two results differ, so a swap that is skipped or done twice is seen.
    dynamic_array<uint8_t> bytes = Bytes({0, 0, 1, 0});
    HandRead read(tree, bytes, kSwapEndianOption);
    int32_t value = 0;
    read.transfer.TransferBasicField(value, "value", "int");
    EXPECT_EQ(256, value);
}

TEST_F(TypeTreeReadTransferTest, BeginFieldResultsTellSameFixedSameVariableOtherAndAbsent)
{
    // vector<int> "ints" then vector<string> "texts" then float "f".
    const NodeSpec specs[] = {
        {0, "Hand", "Base", -1, 0x8000, 0},
        {1, "vector", "ints", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x4000, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "int", "data", 4, 0, 0},
        {1, "vector", "texts", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x4000, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "string", "data", -1, 0x8000, 0},
        {4, "Array", "Array", -1, 0x4001, 1},
        {5, "int", "size", 4, 0, 0},
        {5, "char", "data", 1, 0, 0},
        {1, "float", "f", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
    // Offsets: the ints occupy 0 to 12 with their count, the count of texts is at 12, and the
    // strings start at 16, 24 and 28. "hello" takes 4 + 5 bytes from 28 to 37 and is padded to 40,
    // where the float lies.
    dynamic_array<uint8_t> bytes = Bytes({
        2, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, // ints
        3, 0, 0, 0, // texts count
        1, 0, 0, 0, 'a', 0, 0, 0, // "a" + padding
        0, 0, 0, 0, // ""
        5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, // "hello" + padding
        0, 0, 0x80, 0x3F, // 1.0f
    });
    HandRead read(tree, bytes);
    TypeTreeReadTransfer& transfer = read.transfer;

    // Filled by BeginField for the field just opened. It is worth looking at when the result is
    // kFieldStoredOtherType, where null means that no conversion exists for the pair of types.
    ConversionFunction conversion;
    ASSERT_EQ(TypeTreeReadTransfer::kFieldStoredSameType, transfer.BeginField("ints", "vector", &conversion, false));
    int32_t count = 0;
    ASSERT_TRUE(transfer.ReadArraySize("Array", "Array", count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(TypeTreeReadTransfer::kFieldStoredSameTypeFixedSize, transfer.BeginField("data", "int", &conversion, false));
    // The first element lies right behind the four-byte count at offset 0.
    EXPECT_EQ(4, transfer.GetCurrentEntry()->position);
    transfer.EndField();
    // Closing goes in the reverse order of opening: the element, then the array, then the field
    // that holds it. Leaving one open would make the next BeginField search among the wrong
    // children.
    transfer.EndArray();
    transfer.EndField();

    ASSERT_EQ(TypeTreeReadTransfer::kFieldStoredSameType, transfer.BeginField("texts", "vector", &conversion, false));
    ASSERT_TRUE(transfer.ReadArraySize("Array", "Array", count));
    EXPECT_EQ(3, count);
    // Each element's position derives from the element before it.
    const int64_t expectedPositions[] = {16, 24, 28};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(TypeTreeReadTransfer::kFieldStoredSameType, transfer.BeginField("data", "string", &conversion, false));
        EXPECT_EQ(expectedPositions[i], transfer.GetCurrentEntry()->position) << i;
        transfer.EndField();
    }
    transfer.EndArray();
    transfer.EndField();

    // The field exists but no conversion leads from float to int, so the conversion is null. It
    // has still been opened, and so it needs its EndField like any other.
    EXPECT_EQ(TypeTreeReadTransfer::kFieldStoredOtherType, transfer.BeginField("f", "int", &conversion, false));
    EXPECT_EQ(nullptr, conversion);
    transfer.EndField();
    EXPECT_EQ(TypeTreeReadTransfer::kFieldStoredOtherType, transfer.BeginField("f", "double", &conversion, false));
    EXPECT_NE(nullptr, conversion);
    double converted = 0;
    // The conversion reads from the field that is open at that moment, so it has to run between
    // BeginField and EndField.
    conversion(&converted, transfer);
    EXPECT_EQ(1.0, converted);
    transfer.EndField();
    // No EndField follows, because a field that is not stored is not opened. Closing here would
    // close the root instead, and the destructor of HandRead would then have nothing left to
    // close.
    EXPECT_EQ(TypeTreeReadTransfer::kFieldNotStored, transfer.BeginField("g", "float", &conversion, false));
}

// Strings have no common size, so the place of an element follows from walking over those before
// it. The reader keeps the last place it worked out: going from 2 to 3 can continue from there,
// while going from 3 back to 0 has to begin again at the first element.
TEST_F(TypeTreeReadTransferTest, ElementBeforeTheCachedOneIsFoundFromTheFirstElement)
{
    TextsHolder holder;
    const char* values[] = {"zero", "one", "two", "three"};
    for (const char* value : values)
        holder.texts.push_back(EngineString(value));
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(holder, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(holder, tree);

    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    // The reader is set up by hand, since HandRead opens its root as "Hand" and this tree's root
    // type is "TextsHolder".
    transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault).Init(cache, 0, uint32_t(bytes.size()));
    transfer.BeginField("Base", "TextsHolder", nullptr, false);
    transfer.BeginField("texts", "vector", nullptr, false);
    int32_t count = 0;
    ASSERT_TRUE(transfer.ReadArraySize("Array", "Array", count));
    ASSERT_EQ(4, count);
    const int order[] = {2, 3, 0, 1};
    for (int index : order)
    {
        // Setting the index selects the element that the next transfer of "data" opens. Without it
        // the transfers would simply step through the array from the start.
        transfer.GetCurrentArrayPosition()->currentElementIndex = index;
        EngineString text;
        transfer.Transfer(text, "data");
        EXPECT_STREQ(values[index], text.c_str());
    }
    transfer.EndArray();
    transfer.EndField();
    transfer.EndField();
    transfer.GetReader().End();
    // Both depths are back at zero, so each field and array opened above was closed, those opened
    // inside Transfer for the strings included.
    EXPECT_EQ(0u, transfer.GetFieldDepth());
    EXPECT_EQ(0u, transfer.GetArrayDepth());
}

// With elements of one size a position can be computed instead of walked to. Each point takes 12
// bytes after the count at offset 0, so element 2 starts at 4 + 2 * 12 = 28, its x is there and
// its y is at 32.
TEST_F(TypeTreeReadTransferTest, FixedSizeElementsAreEnteredDirectlyInAnyOrder)
{
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        PointsHolder holder;
        for (int i = 0; i < 4; ++i)
            holder.points.push_back(Vector3f(float(i), float(10 + i), float(20 + i)));
        dynamic_array<uint8_t> bytes(kMemDefault);
        WriteInByteOrder(holder, bytes, order.bigEndian);
        TypeTree tree(kMemTypeTree);
        BuildTree(holder, tree);

        MemoryCacheReader cache(&bytes);
        TypeTreeReadTransfer transfer;
        transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), order.bigEndian ? kSwapEndianOption : kNoTransferOptions, kMemDefault)
            .Init(cache, 0, uint32_t(bytes.size()));
        transfer.BeginField("Base", "PointsHolder", nullptr, false);
        transfer.BeginField("points", "vector", nullptr, false);
        int32_t count = 0;
        ASSERT_TRUE(transfer.ReadArraySize("Array", "Array", count));
        ASSERT_EQ(4, count);
        // The element field is opened once for the whole loop, and EnterArrayElement then moves
        // that open field from element to element. This relies on the fixed-size result, which is
        // why it is asserted before the loop.
        ASSERT_EQ(TypeTreeReadTransfer::kFieldStoredSameTypeFixedSize, transfer.BeginField("data", "Vector3f", nullptr, false));
        // Children are found by name from the element's first child, whatever order they are
        // asked in.
        for (int index : {2, 0, 3, 1})
        {
            transfer.EnterArrayElement(index);
            // After an element has been entered, the index already names the one after it, the
            // same as when elements are opened one by one with BeginField.
            EXPECT_EQ(index + 1, transfer.GetCurrentArrayPosition()->currentElementIndex);
            float y = -1;
            float x = -1;
            transfer.Transfer(y, "y");
            transfer.Transfer(x, "x");
            EXPECT_EQ(float(10 + index), y);
            EXPECT_EQ(float(index), x);
        }
        // Closes the single "data" field that served all four elements; the array, the vector and
        // the root follow.
        transfer.EndField();
        transfer.EndArray();
        transfer.EndField();
        transfer.EndField();
        transfer.GetReader().End();
        EXPECT_EQ(0u, transfer.GetFieldDepth());
        EXPECT_EQ(0u, transfer.GetArrayDepth());
    }
}

// No conversion from float to int exists, so the target keeps its 5. The bits of 1.0f must not be
// taken as an integer, which would give 1065353216. DidReadLastField is still true because the
// field was found: it tells about presence, not about whether a value arrived.
TEST_F(TypeTreeReadTransferTest, FloatStoredWhereIntIsExpectedKeepsTheValue)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 4, 0, 0},
        {1, "float", "value", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, 2);
    dynamic_array<uint8_t> bytes = Bytes({0, 0, 0x80, 0x3F});
    HandRead read(tree, bytes);
    int32_t value = 5;
    read.transfer.TransferBasicField(value, "value", "int");
    EXPECT_EQ(5, value);
    EXPECT_TRUE(read.transfer.DidReadLastField());
}

// A root name that differs is reported once but does not end the read. The children are matched by
// their own names, so the value still arrives.
TEST_F(TypeTreeReadTransferTest, RootWithAnotherNameIsReportedAndStillRead)
{
    const NodeSpec specs[] = {
        {0, "Hand", "NotBase", 4, 0, 0},
        {1, "int", "value", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, 2);
    dynamic_array<uint8_t> bytes = Bytes({3, 0, 0, 0});
    LogTestCapture capture;
    RootHolder holder;
    SafeRead(holder, tree.Root(), bytes, 0);
    EXPECT_EQ(3, holder.value);
    EXPECT_EQ(std::vector<std::string>{"name != m_OldBaseType.Name()\n"}, ListenedTexts(capture));
}

// The version belongs to the field that is open, not to the whole read. The root's version is
// current from the start, whereas "thing" is stored as 3 and counts as outdated until
// SetVersion(3) declares that to be the current one.
TEST_F(TypeTreeReadTransferTest, VersionQueriesCompareTheStoredVersionOfTheInnermostField)
{
    TypeTree tree(kMemTypeTree);
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 4, 0, 0},
        {1, "Thing", "thing", 4, 0, 0},
        {2, "int", "value", 4, 0, 0},
    };
    BuildHandTree(tree, specs, 3);
    // NodeSpec has no version column, so the stored version is set on the finished tree. Position
    // 1 is "thing", the second description.
    tree.GetNode(TypeTreeIterator{&tree, 1}).m_Version = 3;
    dynamic_array<uint8_t> bytes = Bytes({0, 0, 0, 0});
    HandRead read(tree, bytes);
    TypeTreeReadTransfer& transfer = read.transfer;
    EXPECT_TRUE(transfer.IsStoredVersionCurrent());
    ASSERT_EQ(TypeTreeReadTransfer::kFieldStoredSameTypeFixedSize, transfer.BeginField("thing", "Thing", nullptr, false));
    EXPECT_FALSE(transfer.IsStoredVersionCurrent());
    transfer.SetVersion(3);
    EXPECT_TRUE(transfer.IsStoredVersionCurrent());
    EXPECT_TRUE(transfer.IsStoredVersion(3));
    EXPECT_FALSE(transfer.IsStoredVersion(2));
    EXPECT_TRUE(transfer.IsStoredVersionAtMost(3));
    EXPECT_FALSE(transfer.IsStoredVersionAtMost(2));
    // Once the field is closed, DidReadLastField speaks about "thing" itself, which was found.
    transfer.EndField();
    EXPECT_TRUE(transfer.DidReadLastField());
}

TEST_F(TypeTreeReadTransferTest, ImpossibleCountsAreReportedOnceAndReadAsZero)
{
    struct CountCase
    {
        const char* name;
        uint8_t countBytes[4];
    };
    // The object is 12 bytes long, so 8 remain after the count, room for two ints. A count of 3
    // needs 12. That would just fit the 16 bytes of the buffer, so this case fails if the check
    // uses the buffer's end in place of the object's.
    const CountCase cases[] = {
        {"largest count", {0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"one element more than stored", {0x03, 0x00, 0x00, 0x00}},
    };
    CountHolder shape;
    TypeTree tree(kMemTypeTree);
    BuildTree(shape, tree);
    for (const CountCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Four bytes of the next object follow, so only the object's end is passed.
        dynamic_array<uint8_t> bytes = Bytes({entry.countBytes[0], entry.countBytes[1], entry.countBytes[2], entry.countBytes[3], 1, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB});
        LogTestCapture capture;
        CountHolder holder;
        // An element put in beforehand shows that a rejected count empties the array and does not
        // merely leave it as it was.
        holder.values.push_back(9);
        SafeRead(holder, tree.Root(), bytes, 0, nullptr, 12);
        EXPECT_EQ(0u, holder.values.size());
        // One text in total, although the read of the next field comes after the bad count.
        EXPECT_EQ(std::vector<std::string>{kCorruptionMessage}, ListenedTexts(capture));
    }
}

// The count bytes give 1,000,000,000. The element type has a variable size and no children, so
// skipping one moves the position by nothing, and the bytes left cannot show that the count is too
// large. The skip has to end promptly all the same, with one report and a zero in the field behind
// it.
TEST_F(TypeTreeReadTransferTest, SkippingAHugeArrayOfVariableElementsStopsAtTheDataEnd)
{
    // A field after an array of strings whose count claims far more elements than the data holds.
    const NodeSpec specs[] = {
        {0, "Hand", "Base", -1, 0x8000, 0},
        {1, "vector", "texts", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x4000, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "Empty", "data", -1, 0, 0},
        {1, "int", "after", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
    dynamic_array<uint8_t> bytes = Bytes({0x00, 0xCA, 0x9A, 0x3B, 5, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB});
    LogTestCapture capture;
    HandRead read(tree, bytes, 0, 8);
    int32_t after = -1;
    read.transfer.TransferBasicField(after, "after", "int");
    // The target started at -1, so it was written to: after a read past the end the value is zero.
    // It is not the 5 that lies in the data.
    EXPECT_EQ(0, after);
    EXPECT_EQ(std::vector<std::string>{kCorruptionMessage}, ListenedTexts(capture));
}

// The string takes 4 + 3 bytes and is padded from 7 to 8. The array's count ends at 12, and each
// Flag takes one byte plus padding, giving 16 and then 20. The Flag node states a size of 1, so a
// skip that multiplied count by size would stop at 14 and miss the padding inside the elements.
TEST_F(TypeTreeReadTransferTest, SkipNodeFollowsSizesCountsAlignmentAndByteOrder)
{
    // string "abc" (aligned), then an array of two aligned { bool } elements, then an int.
    const NodeSpec specs[] = {
        {0, "Hand", "Base", -1, 0x8000, 0},
        {1, "string", "text", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x4001, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "char", "data", 1, 0, 0},
        {1, "vector", "flags", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "Flag", "data", 1, 0x8000, 0},
        {4, "bool", "on", 1, 0x4000, 0},
        {1, "int", "after", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
    struct SkipCase
    {
        const char* name;
        bool swap;
        std::initializer_list<uint8_t> bytes;
        int64_t afterText;
        int64_t afterFlags;
    };
    const SkipCase cases[] = {
        {"little-endian", false, {3, 0, 0, 0, 'a', 'b', 'c', 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}, 8, 20},
        {"big-endian", true, {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 8, 20},
    };
    for (const SkipCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        dynamic_array<uint8_t> bytes = Bytes(entry.bytes);
        MemoryCacheReader cache(&bytes);
        CachedStreamReader reader;
        reader.Init(cache, 0, uint32_t(bytes.size()));
        int64_t position = 0;
        // SkipNode takes the position by reference and leaves it behind the node, so the second
        // call starts where the first one ended. Position 1 in the tree is the string and position
        // 5 the vector. The byte order is passed in because the counts have to be read to know how
        // far to move.
        TypeTreeReadTransfer::SkipNode(TypeTreeIterator{&tree, 1}, reader, position, entry.swap);
        EXPECT_EQ(entry.afterText, position);
        TypeTreeReadTransfer::SkipNode(TypeTreeIterator{&tree, 5}, reader, position, entry.swap);
        EXPECT_EQ(entry.afterFlags, position);
        EXPECT_FALSE(reader.HasReadOutOfBounds());
        reader.End();

        // The same layout through the ordinary field search, which has to pass over both
        // containers to reach the int at 20.
        HandRead read(tree, bytes, entry.swap ? kSwapEndianOption : kNoTransferOptions);
        int32_t after = 0;
        read.transfer.TransferBasicField(after, "after", "int");
        EXPECT_EQ(7, after);
    }
}

// Five bytes are not a multiple of four, so the int behind them reads as 66 only if the reader
// treats the end of the block the way the writer left it.
TEST_F(TypeTreeReadTransferTest, TypelessDataBytesFollowTheStoredSize)
{
    TypelessHolder written;
    for (uint8_t i = 1; i <= 5; ++i)
        written.data.bytes.push_back(i);
    written.after = 66;
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(written, tree);

    TypelessHolder read;
    SafeRead(read, tree.Root(), bytes, 0);
    ASSERT_EQ(5u, read.data.bytes.size());
    EXPECT_EQ(0, memcmp(written.data.bytes.data(), read.data.bytes.data(), 5));
    EXPECT_EQ(66, read.after);
}

// The number, the string and the reference each take another path through the reader, and all of
// them contain values wider than a byte. Repeating the read in both byte orders shows that the
// swap reaches into these nested types as well.
TEST_F(TypeTreeReadTransferTest, StreamingInfoAndReferencesAreReadByName)
{
    StreamingHolder written;
    written.info.offset = 1024;
    written.info.size = 77;
    written.info.path = "archive:/data.resS";
    written.reference.SetInstanceID(-1234);
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        dynamic_array<uint8_t> bytes(kMemDefault);
        WriteInByteOrder(written, bytes, order.bigEndian);
        TypeTree tree(kMemTypeTree);
        BuildTree(written, tree);
        StreamingHolder read;
        SafeRead(read, tree.Root(), bytes, order.bigEndian ? kSwapEndianOption : kNoTransferOptions);
        EXPECT_EQ(1024u, read.info.offset);
        EXPECT_EQ(77u, read.info.size);
        EXPECT_STREQ("archive:/data.resS", read.info.path.c_str());
        EXPECT_EQ(-1234, read.reference.GetInstanceID());
    }
}

TEST_F(TypeTreeReadTransferTest, MapsAndSetsOfChangedElementTypesAreConverted)
{
    MapStored stored;
    stored.values[1] = 10;
    stored.values[2] = -20;
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(stored, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    MapCurrent current;
    SafeRead(current, tree.Root(), bytes, 0);
    // The size is asserted before the lookups, because indexing the map with an absent key adds an
    // entry and could hide a lost one. The keys stay ints, while 10 and -20 arrive as floats.
    ASSERT_EQ(2u, current.values.size());
    EXPECT_EQ(10.0f, current.values[1]);
    EXPECT_EQ(-20.0f, current.values[2]);
}

// The outer transfer opens m_Inner and the nested one takes that open field as its root. The name
// given to TransferRoot is therefore the field's own name and not "Base". The nested reader is
// ended before the outer fields are closed, as its start was derived from them.
TEST_F(TypeTreeReadTransferTest, NestedReaderStartsAtTheOpenField)
{
    Mixed written;
    FillMixed(written);
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(written, tree);

    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer outer;
    outer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault).Init(cache, 0, uint32_t(bytes.size()));
    outer.BeginField("Base", "SafeReadMixed", nullptr, false);
    // The field has to be open before InitNested runs, since that is what fixes the tree node and
    // the data position the nested read begins with.
    ASSERT_EQ(TypeTreeReadTransfer::kFieldStoredSameType, outer.BeginField("m_Inner", "Inner", nullptr, false));

    TypeTreeReadTransfer nested;
    nested.InitNested(outer);
    Inner inner;
    nested.TransferRoot(inner, "m_Inner");
    nested.GetReader().End();
    EXPECT_EQ(written.inner.x, inner.x);
    EXPECT_EQ(written.inner.y, inner.y);
    EXPECT_EQ(written.inner.flag, inner.flag);
    outer.EndField();
    outer.EndField();
    outer.GetReader().End();
}

TEST_F(TypeTreeReadTransferTest, FieldsNestedDeeperThanTheInitialStacksAreReadAndClosed)
{
    // Base { d { d { ... { int value } } } int after }, the chain deeper than the stacks' first
    // room, so that the open fields move while they are in use.
    constexpr int kDepth = 100;
    std::vector<NodeSpec> specs;
    // The root holds 8 bytes: four for the whole chain of nested structs, which all wrap the same
    // int, and four for "after". Each struct of the chain therefore gives its size as 4.
    specs.push_back({0, "Hand", "Base", 8, 0, 0});
    for (int level = 1; level <= kDepth; ++level)
        specs.push_back({uint8_t(level), "Deep", "d", 4, 0, 0});
    // Levels are stored in a uint8_t, so the chain may not go beyond level 255. Here the innermost
    // int is at 101.
    specs.push_back({uint8_t(kDepth + 1), "int", "value", 4, 0, 0});
    specs.push_back({1, "int", "after", 4, 0, 0});
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs.data(), specs.size());
    dynamic_array<uint8_t> bytes = Bytes({0x78, 0x56, 0x34, 0x12, 9, 0, 0, 0});
    HandRead read(tree, bytes);
    TypeTreeReadTransfer& transfer = read.transfer;

    for (int level = 1; level <= kDepth; ++level)
        ASSERT_EQ(TypeTreeReadTransfer::kFieldStoredSameTypeFixedSize, transfer.BeginField("d", "Deep", nullptr, false)) << level;
    // One hundred nested fields plus the root.
    EXPECT_EQ(size_t(kDepth + 1), transfer.GetFieldDepth());
    int32_t value = 0;
    transfer.Transfer(value, "value");
    EXPECT_EQ(0x12345678, value);
    for (int level = 1; level <= kDepth; ++level)
        transfer.EndField();
    // Back at the root, the search for "after" has to pass over the entire chain as a single
    // four-byte sibling. That works only if the root's entry kept its contents while the stack
    // grew above it.
    EXPECT_EQ(size_t(1), transfer.GetFieldDepth());
    int32_t after = 0;
    transfer.Transfer(after, "after");
    EXPECT_EQ(9, after);
    EXPECT_FALSE(transfer.GetReader().HasReadOutOfBounds());
}

namespace
{
    // Builds the type dynamic_array<dynamic_array<...<int32_t>>> one layer per step, down to the
    // specialisation for 0. Fill puts two entries in each layer, so 12 layers hold 2^12 = 4096
    // ints, and the shared counter numbers them 1 to 4096 in the order in which they are stored.
    template<int kDepth>
    struct NestedVector
    {
        typedef dynamic_array<typename NestedVector<kDepth - 1>::Type> Type;
        static void Fill(Type& values, int32_t& next)
        {
            values.resize_initialized(2);
            for (auto& inner : values)
                NestedVector<kDepth - 1>::Fill(inner, next);
        }
    };

    template<>
    struct NestedVector<0>
    {
        typedef int32_t Type;
        static void Fill(Type& value, int32_t& next) { value = next++; }
    };

    // Arrays nested deeper than the array stack's first room.
    struct DeepArrays
    {
        NestedVector<12>::Type values;

        static const char* GetTypeString() { return "DeepArrays"; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(values, "values");
        }
    };
}

// The object that was read is written out again and the two byte sequences are compared. That
// covers all 4096 numbers and every count without a comparison that has to descend through twelve
// array types.
TEST_F(TypeTreeReadTransferTest, ArraysNestedDeeperThanTheInitialStacksReadBackWhole)
{
    DeepArrays written;
    int32_t next = 1;
    NestedVector<12>::Fill(written.values, next);
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(written, tree);

    DeepArrays read;
    EXPECT_EQ(bytes.size(), SafeRead(read, tree.Root(), bytes, 0));
    dynamic_array<uint8_t> readBytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(read, readBytes);
    // Asserted first so that memcmp does not run over the end of a shorter result.
    ASSERT_EQ(bytes.size(), readBytes.size());
    EXPECT_EQ(0, memcmp(bytes.data(), readBytes.data(), bytes.size()));
}

namespace
{
    // Numbers whose buffer comes from a label that a test can make fail.
    struct GrowthLimited
    {
        dynamic_array<int32_t> numbers{kMemSerialization};
        int32_t after = -1;

        static const char* GetTypeString() { return "GrowthLimited"; }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(numbers, "numbers");
            transfer.Transfer(after, "after");
        }
    };
}

TEST_F(TypeTreeReadTransferTest, ArrayThatCannotGrowIsLeftEmptyAndTheNextFieldRead)
{
    GrowthLimited written;
    for (int32_t i = 1; i <= 3; ++i)
        written.numbers.push_back(i);
    written.after = 9;
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(written, tree);

    // Created before allocations start to fail, so that the refusal hits the read and not the
    // construction.
    GrowthLimited read;
    MemoryReportCapture reports;
    // The 0 makes allocations under this label fail from the first one on, and the -1 below ends
    // that. The second call must stay directly after the read, otherwise later tests would run
    // with the label still failing.
    MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
    SafeRead(read, tree.Root(), bytes, 0);
    MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
    // The elements are lost but their bytes are still passed over: the count and three ints take
    // 16 bytes, and the 9 is read from behind them.
    EXPECT_EQ(0u, read.numbers.size());
    EXPECT_EQ(9, read.after);
    // Other reports may arrive in the same capture, so the loop asks whether at least one has the
    // out-of-memory mode and does not expect a fixed number.
    bool reported = false;
    for (const CapturedMemoryReport& report : reports.GetReports())
        reported |= report.mode == kLogModeOutOfMemoryError;
    EXPECT_TRUE(reported);
}

TEST_F(TypeTreeReadTransferTest, FindTypeTreeNodeByPathFollowsDottedFieldNames)
{
    Mixed shape;
    TypeTree tree(kMemTypeTree);
    BuildTree(shape, tree);
    struct PathCase
    {
        const char* path;
        const char* fieldName;
        const char* typeName;
    };
    // Paths start below the root, so "Base" does not appear in them. They can go into the nodes
    // that make up a string, as "m_Name.Array.size" does. The beginning of a name is no match, and
    // a trailing dot asks for a further name that nothing has, so both give a null iterator.
    const PathCase cases[] = {
        {"m_Inner", "m_Inner", "Inner"},
        {"m_Inner.y", "y", "float"},
        {"m_Name.Array.size", "size", "int"},
        {"m_Inner.z", nullptr, nullptr},
        {"m_In", nullptr, nullptr},
        {"m_Inner.", nullptr, nullptr},
    };
    for (const PathCase& entry : cases)
    {
        SCOPED_TRACE(entry.path);
        TypeTreeIterator found = FindTypeTreeNodeByPath(tree.Root(), entry.path);
        if (entry.fieldName == nullptr)
        {
            EXPECT_TRUE(found.IsNull());
            continue;
        }
        ASSERT_FALSE(found.IsNull());
        EXPECT_STREQ(entry.fieldName, TypeTreeFieldName(found));
        EXPECT_STREQ(entry.typeName, TypeTreeTypeName(found));
    }
}

// The tree stays whole and only the bytes are damaged. Values and reports are not checked, since a
// changed byte may give a different but well-formed object. What must hold is that each read
// returns and that its end does not exceed the length it was given.
TEST_F(TypeTreeReadTransferTest, DamagedDataNeverCrashesHangsOrReadsPastTheObject)
{
    MixedOld old;
    FillMixedOld(old);
    dynamic_array<uint8_t> original(kMemDefault);
    WriteStream<StreamWriteTransfer>(old, original);
    TypeTree tree(kMemTypeTree);
    BuildTree(old, tree);

    LogTestCapture capture;
    // Every truncation.
    for (size_t length = 0; length < original.size(); ++length)
    {
        dynamic_array<uint8_t> bytes(kMemDefault);
        bytes.assign(original.begin(), original.begin() + length);
        Mixed read;
        uint32_t end = SafeRead(read, tree.Root(), bytes, 0);
        EXPECT_LE(end, length);
    }
    // Every byte flipped to each of a few values, in both byte orders.
    const uint8_t flips[] = {0xFF, 0x80, 0x7F, 0x01};
    for (size_t at = 0; at < original.size(); ++at)
    {
        for (uint8_t flip : flips)
        {
            dynamic_array<uint8_t> bytes(original);
            // Each pattern reaches a different kind of damage. A count byte of 3 becomes 0xFC,
            // 0x83, 0x7C or 0x02, that is far too large in three cases and slightly too small in
            // the last.
            bytes[at] ^= flip;
            // The data was written without swapping, so the swapped read misreads each multi-byte
            // number as well: a count of 3 turns into 50331648.
            for (uint32_t flags : {0u, uint32_t(kSwapEndianOption)})
            {
                Mixed read;
                uint32_t end = SafeRead(read, tree.Root(), bytes, flags);
                EXPECT_LE(end, bytes.size());
            }
        }
    }
}

// The two leaves add up to 3539386110, which is above INT32_MAX. The plain sum stops at that top
// value, while the copied tree marks its root as variable with -1. A wrapped negative or small sum
// would make the reader take the node for a short block of fixed size.
TEST(TypeTreeSizes, SumsThatLeaveTheIntRangeStopAtItsTopOrBecomeVariable)
{
    TypeTree tree(kMemTypeTree);
    const NodeSpec specs[] = {
        {0, "Huge", "Base", 0, 0, 0},
        {1, "int", "a", 1772248977, 0, 0},
        {1, "int", "b", 1767137133, 0, 0},
    };
    BuildHandTree(tree, specs, 3);
    int32_t total = 0;
    SumLeafByteSizes(tree.Root(), total);
    EXPECT_EQ(INT32_MAX, total);

    TypeTree copy(kMemTypeTree);
    copy.CopyChildren(tree.Root());
    EXPECT_EQ(-1, TypeTreeNodeAt(copy.Root())->m_ByteSize);
    // The leaf's own size fits the range and is copied unchanged; the change to variable concerns
    // just the node whose sum does not fit.
    EXPECT_EQ(1767137133, TypeTreeNodeAt(TypeTreeIterator{&copy, 2})->m_ByteSize);
}

TEST_F(TypeTreeReadTransferTest, ArraysOfArraysAreReadInBlocksOrConvertedElementByElement)
{
    NestedArrayHolder<int32_t> stored;
    // Rows of 0, 3, 6 and 9 elements, where row 3 holds 300 to 308. The empty first row checks
    // that an array without elements still takes up its count, and the different lengths make an
    // error in one row shift all that follows.
    for (int row = 0; row < 4; ++row)
    {
        dynamic_array<int32_t> values(kMemDefault);
        for (int i = 0; i < row * 3; ++i)
            values.push_back(row * 100 + i);
        stored.rows.push_back(values);
    }
    stored.after = "end";
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        dynamic_array<uint8_t> bytes(kMemDefault);
        WriteInByteOrder(stored, bytes, order.bigEndian);
        TypeTree tree(kMemTypeTree);
        BuildTree(stored, tree);
        const uint32_t flags = order.bigEndian ? kSwapEndianOption : kNoTransferOptions;

        // One set of bytes is read twice. With int elements the stored and wanted types agree,
        // whereas the float version needs a conversion for each element, so both routes have to
        // find the same row boundaries.
        NestedArrayHolder<int32_t> same;
        SafeRead(same, tree.Root(), bytes, flags);
        NestedArrayHolder<float> converted;
        SafeRead(converted, tree.Root(), bytes, flags);
        ASSERT_EQ(4u, same.rows.size());
        ASSERT_EQ(4u, converted.rows.size());
        for (size_t row = 0; row < 4; ++row)
        {
            ASSERT_EQ(row * 3, same.rows[row].size());
            ASSERT_EQ(row * 3, converted.rows[row].size());
            for (size_t i = 0; i < row * 3; ++i)
            {
                EXPECT_EQ(int32_t(row * 100 + i), same.rows[row][i]);
                EXPECT_EQ(float(row * 100 + i), converted.rows[row][i]);
            }
        }
        EXPECT_STREQ("end", same.after.c_str());
        EXPECT_STREQ("end", converted.after.c_str());
    }
}

namespace
{
    // Small is uint8_t when the data is written and bool when it is read, which is what makes
    // m_Small need a conversion. The defaults of true and 1 give each of these fields a stored
    // byte of 1, the value the test looks for when it replaces bytes.
    template<class Small>
    struct BoolsHolder
    {
        bool flag = true;
        dynamic_array<bool> flags;
        Small small = 1;
        static const char* GetTypeString() { return "BoolsHolder"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(flag, "m_Flag");
            transfer.Transfer(flags, "m_Flags");
            transfer.Transfer(small, "m_Small");
        }
    };
}

TEST_F(TypeTreeReadTransferTest, StoredBoolBytesReadAsOneOrZeroOnEveryPathInBothByteOrders)
{
    // The stored layout keeps m_Small as a UInt8, so reading it into a bool takes the conversion;
    // m_Flag is the same-type field and m_Flags the array of fixed-size elements.
    BoolsHolder<uint8_t> stored;
    stored.flags.push_back(true);
    stored.flags.push_back(true);
    stored.flags.push_back(true);
    // A bool in memory may hold just 0 or 1, yet stored data can contain any byte. The values
    // above 1 check that the reader turns them into a proper bool on each route instead of copying
    // the byte.
    const uint8_t kStoredBytes[] = {0, 1, 2, 0x7F, 0xFF};
    for (const ByteOrderCase& order : kByteOrders)
    {
        for (uint8_t storedByte : kStoredBytes)
        {
            SCOPED_TRACE(testing::Message() << order.name << ", stored byte " << int(storedByte));
            dynamic_array<uint8_t> bytes(kMemDefault);
            WriteInByteOrder(stored, bytes, order.bigEndian);
            // Every 1 in the written bytes is one of the five bools or the UInt8 (the count is 3,
            // padding is 0).
            int replaced = 0;
            for (uint8_t& byte : bytes)
            {
                if (byte == 1)
                {
                    byte = storedByte;
                    ++replaced;
                }
            }
            // The flag, the three elements and the small number. Should the layout gain another
            // byte of 1, this stops the test before it changes a count or some other field by
            // mistake.
            ASSERT_EQ(5, replaced);
            TypeTree tree(kMemTypeTree);
            BuildTree(stored, tree);
            const uint32_t flags = order.bigEndian ? kSwapEndianOption : kNoTransferOptions;

            BoolsHolder<bool> read;
            // Both fields start with the opposite of the expected result, so one that is not
            // written fails for the zero byte as well as for the others.
            read.flag = storedByte == 0;
            read.small = storedByte == 0;
            SafeRead(read, tree.Root(), bytes, flags);
            const uint8_t expected = storedByte != 0 ? 1 : 0;
            EXPECT_EQ(expected, BoolByte(read.flag)) << "same-type field";
            ASSERT_EQ(3u, read.flags.size());
            for (const bool& element : read.flags)
                EXPECT_EQ(expected, BoolByte(element)) << "array element";
            EXPECT_EQ(expected, BoolByte(read.small)) << "converted from UInt8";
        }
    }
}

namespace
{
    // The walk the plan stands for, node by node: names, next siblings and the size facts.
    void ExpectPlanAgreesWithTheTree(const TypeTree& tree)
    {
        const TypeTreeReadPlan* plan = tree.GetReadPlan();
        ASSERT_NE(nullptr, plan);
        EXPECT_EQ(&tree, plan->tree);
        ASSERT_EQ(tree.GetNodes().size(), plan->nodeCount);
        // Least stored sizes from the leaves up, as SkipNode bounds counts with them.
        std::vector<int64_t> minimum(plan->nodeCount, 0);
        // Runs from the last node to the first. Children come after their parent in the node
        // order, so their least sizes are complete by the time the parent adds them up.
        for (uint32_t i = plan->nodeCount; i-- > 0;)
        {
            const TypeTreeIterator node{&tree, i};
            const TypeTreeNode& data = *TypeTreeNodeAt(node);
            const TypeTreeReadPlanNode& planned = plan->Nodes()[i];
            SCOPED_TRACE(TypeTreeFieldName(node));
            // These compare pointers, not characters: the plan has to refer to the tree's own name
            // and type texts.
            EXPECT_EQ(TypeTreeFieldName(node), planned.name);
            EXPECT_EQ(TypeTreeTypeName(node), planned.typeName);
            const TypeTreeIterator next = TypeTreeNextSibling(node);
            EXPECT_EQ(next.IsNull() ? kTypeTreeReadPlanNoNode : next.position, planned.nextSibling);
            // A stated size is usable only when nothing inside the node is aligned, because the
            // size leaves padding out. The plain-block flag below asks in addition that the node
            // itself has no alignment after it.
            const bool fixed = data.m_ByteSize >= 0 && (data.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0;
            EXPECT_EQ(fixed, (planned.flags & kTypeTreeReadPlanFixedSize) != 0);
            EXPECT_EQ(fixed && (data.m_MetaFlag & kAlignBytesFlag) == 0, (planned.flags & kTypeTreeReadPlanPlainBlock) != 0);
            EXPECT_EQ(!next.IsNull() && strcmp(TypeTreeFieldName(node), TypeTreeFieldName(next)) != 0, (planned.flags & kTypeTreeReadPlanNextNameDiffers) != 0);
            // A fixed node needs its full size, and a variable array at least the four bytes of
            // its count, as it may be empty. Other nodes need the sum of their children. A vector
            // that wraps an array thus comes to 4, and a variable node without children to 0.
            if (fixed)
                minimum[i] = data.m_ByteSize;
            else if ((data.m_TypeFlags & kTypeTreeNodeIsArray) != 0)
                minimum[i] = 4;
            else
            {
                for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
                    minimum[i] += minimum[child.position];
            }
            EXPECT_EQ(minimum[i], planned.minimumStoredSize);
        }
    }
}

// The two built trees cover ordinary layouts. The hand-built one checks that the plan gives the
// same answers as the tree functions where the shape is irregular, since those functions define
// what a read finds there.
TEST_F(TypeTreeReadTransferTest, ReadPlanAgreesWithTheTreeWalkOnBuiltAndDamagedTrees)
{
    Mixed mixed;
    MixedOld old;
    TypeTree mixedTree(kMemTypeTree);
    TypeTree oldTree(kMemTypeTree);
    BuildTree(mixed, mixedTree);
    BuildTree(old, oldTree);
    ExpectPlanAgreesWithTheTree(mixedTree);
    ExpectPlanAgreesWithTheTree(oldTree);

    // Levels that jump, a second root-level node, repeated and common names.
    const NodeSpec specs[] = {
        {0, "Hand", "Base", -1, 0x8000, 0},
        {1, "int", "a", 4, 0, 0},
        {1, "int", "a", 4, 0, 0},
        {1, "Inner", "int", -1, 0, 0},
        {3, "float", "deep", 4, 0x4000, 0},
        {2, "vector", "v", -1, 0, 1},
        {1, "bool", "b", 1, 0x4000, 0},
        {0, "Hand", "Other", 8, 0, 0},
        {1, "SInt64", "x", 8, 0, 0},
    };
    TypeTree hand(kMemTypeTree);
    BuildHandTree(hand, specs, sizeof(specs) / sizeof(specs[0]));
    ExpectPlanAgreesWithTheTree(hand);
}

// A plan describes the layout and must not keep anything that depends on one object's data. The
// objects differ in the length of the name (0 to 30 characters) and in the number of weights and
// tags, so a position carried over from an earlier object would put later fields in the wrong
// place.
TEST_F(TypeTreeReadTransferTest, ReadPlanIsBuiltOnceAndServesEveryObjectOfTheTree)
{
    Mixed shape;
    TypeTree tree(kMemTypeTree);
    BuildTree(shape, tree);
    // PeekReadPlan reports the plan without creating one. The tree gets its plan from the first
    // read.
    EXPECT_EQ(nullptr, tree.PeekReadPlan());
    const TypeTreeReadPlan* first = nullptr;
    for (int i = 0; i < 64; ++i)
    {
        // Strings and arrays of other lengths move every later field.
        Mixed written;
        FillMixed(written);
        written.count = i;
        written.name = std::string(size_t(i % 7) * 5, char('a' + i % 26)).c_str();
        for (int j = 0; j < i % 5; ++j)
            written.weights.push_back(float(j + i));
        for (int j = 0; j < i % 3; ++j)
            written.tags.push_back(EngineString("tag"));
        dynamic_array<uint8_t> bytes(kMemDefault);
        WriteStream<StreamWriteTransfer>(written, bytes);
        Mixed read;
        read.addedLater = 0;
        EXPECT_EQ(bytes.size(), SafeRead(read, tree.Root(), bytes, 0));
        ExpectMixedEqual(written, read);
        if (first == nullptr)
            first = tree.PeekReadPlan();
        // The same address after each round shows that the plan is reused and not built anew. The
        // check after the loop makes sure that it was not null all along.
        EXPECT_EQ(first, tree.PeekReadPlan());
    }
    EXPECT_NE(nullptr, first);
}

// Both trees describe data read into the same class, so a plan looked up by class instead of by
// tree would mix them up. The closing checks confirm that each plan refers back to the tree that
// owns it.
TEST_F(TypeTreeReadTransferTest, StoredTreesOfTheSameClassEachReadThroughTheirOwnPlan)
{
    Mixed written;
    FillMixed(written);
    MixedOld old;
    FillMixedOld(old);
    dynamic_array<uint8_t> currentBytes(kMemDefault);
    dynamic_array<uint8_t> oldBytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, currentBytes);
    WriteStream<StreamWriteTransfer>(old, oldBytes);
    TypeTree currentTree(kMemTypeTree);
    TypeTree oldTree(kMemTypeTree);
    BuildTree(written, currentTree);
    BuildTree(old, oldTree);

    // Alternating, so that each read follows one through the other tree.
    for (int i = 0; i < 4; ++i)
    {
        LogTestCapture capture;
        Mixed fromCurrent;
        fromCurrent.addedLater = 0;
        SafeRead(fromCurrent, currentTree.Root(), currentBytes, 0);
        ExpectMixedEqual(written, fromCurrent);
        Mixed fromOld;
        SafeRead(fromOld, oldTree.Root(), oldBytes, 0);
        ExpectMixedEqual(ExpectedFromOld(), fromOld);
        EXPECT_TRUE(capture.listened.empty());
    }
    ASSERT_NE(nullptr, currentTree.PeekReadPlan());
    ASSERT_NE(nullptr, oldTree.PeekReadPlan());
    EXPECT_EQ(&currentTree, currentTree.PeekReadPlan()->tree);
    EXPECT_EQ(&oldTree, oldTree.PeekReadPlan()->tree);
}

// Alternating between no map and a map shows that neither outcome is stored in the plan. A
// remembered miss would turn the second result into -1, and a remembered match would turn the
// third into 17.
TEST_F(TypeTreeReadTransferTest, RenameMapsChangedBetweenReadsApplyThroughTheSamePlan)
{
    RenameMapStored stored;
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(stored, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(stored, tree);
    FieldRenameRegistry renameMap(true);
    renameMap.Add("RenameMapHolder", "m_OldValue", "m_Value");

    const struct
    {
        const FieldRenameRegistry* map;
        int32_t expected;
    } cases[] = {{nullptr, -1}, {&renameMap, 17}, {nullptr, -1}, {&renameMap, 17}};
    for (const auto& oneCase : cases)
    {
        RenameMapCurrent current;
        SafeRead(current, tree.Root(), bytes, 0, oneCase.map);
        EXPECT_EQ(oneCase.expected, current.value);
    }
}

// The complete read comes first so that a plan already exists when the cut ones start. Each cut
// passes a smaller object size over the same full buffer, so the bytes behind the cut are present
// and must still not be used.
TEST_F(TypeTreeReadTransferTest, TruncatedObjectsAfterAWholeOneReportOnceAndLeaveThePlanSound)
{
    Mixed written;
    FillMixed(written);
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, bytes);
    TypeTree tree(kMemTypeTree);
    BuildTree(written, tree);
    Mixed whole;
    SafeRead(whole, tree.Root(), bytes, 0);
    ExpectMixedEqual(written, whole);
    ASSERT_NE(nullptr, tree.PeekReadPlan());

    for (size_t size = 0; size < bytes.size(); ++size)
    {
        SCOPED_TRACE(size);
        LogTestCapture capture;
        Mixed read;
        EXPECT_LE(SafeRead(read, tree.Root(), bytes, 0, nullptr, size), uint32_t(size));
        // The fields wholly inside the cut read back; the first one past it is reported once.
        if (size >= 4)
            EXPECT_EQ(written.count, read.count);
        // Asserted, since the next check indexes the first entry. Exactly one report is wanted
        // however many fields lie beyond the cut.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(kCorruptionMessage, capture.listened[0].text);
    }
    // After all the failed reads the same tree has to serve a complete object again, down to the
    // same end position and with nothing reported.
    LogTestCapture capture;
    Mixed again;
    again.addedLater = 0;
    EXPECT_EQ(bytes.size(), SafeRead(again, tree.Root(), bytes, 0));
    ExpectMixedEqual(written, again);
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(TypeTreeReadTransferTest, RepeatedSiblingNamesMatchAsTheScanFindsThem)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 16, 0, 0},
        {1, "int", "a", 4, 0, 0},
        {1, "int", "b", 4, 0, 0},
        {1, "int", "b", 4, 0, 0},
        {1, "int", "c", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
    dynamic_array<uint8_t> bytes = Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    // Two siblings are called "b", holding 2 and 3. Each request gets the first of them, even
    // directly after "b" was read, when a search that simply went on from there would arrive at
    // the second. The 3 is thus never returned, while "c" behind both still gives 4.
    const struct
    {
        const char* name;
        int32_t expected;
    } reads[] = {{"a", 1}, {"b", 2}, {"b", 2}, {"c", 4}, {"b", 2}, {"a", 1}, {"a", 1}, {"b", 2}};
    // Twice: the second time through the plan the first read built.
    for (int pass = 0; pass < 2; ++pass)
    {
        HandRead read(tree, bytes);
        for (const auto& oneRead : reads)
        {
            SCOPED_TRACE(oneRead.name);
            int32_t value = 0;
            read.transfer.TransferBasicField(value, oneRead.name, "int");
            EXPECT_EQ(oneRead.expected, value);
        }
    }
}

TEST_F(TypeTreeReadTransferTest, ChangedCopiedAndMovedTreesNeverReadThroughAnOldPlan)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", 8, 0, 0},
        {1, "int", "a", 4, 0, 0},
        {1, "int", "b", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
    dynamic_array<uint8_t> bytes = Bytes({1, 0, 0, 0, 2, 0, 0, 0});
    // Opens a new transfer each time, so nothing but the tree and its plan carries over between
    // calls. The 0 it starts with is what comes back when no "b" is found.
    auto readB = [&](const TypeTree& from) {
        HandRead read(from, bytes);
        int32_t value = 0;
        read.transfer.TransferBasicField(value, "b", "int");
        return value;
    };
    // Builds the plan that the changes below have to drop. Without it the null checks would prove
    // nothing.
    EXPECT_EQ(2, readB(tree));
    ASSERT_NE(nullptr, tree.PeekReadPlan());

    // Each change drops the plan; the next read sees the change.
    tree.GetNode(TypeTreeIterator{&tree, 1}).m_ByteSize = 0;
    EXPECT_EQ(nullptr, tree.PeekReadPlan());
    // With "a" taking no bytes, "b" moves from offset 4 to offset 0 and reads the 1 there. An old
    // plan would still give 2.
    EXPECT_EQ(1, readB(tree));
    tree.SetNodeName(TypeTreeIterator{&tree, 2}, "c");
    EXPECT_EQ(nullptr, tree.PeekReadPlan());
    // The node is now called "c", so the request for "b" finds nothing and the 0 stays.
    EXPECT_EQ(0, readB(tree));

    TypeTree original(kMemTypeTree);
    BuildHandTree(original, specs, sizeof(specs) / sizeof(specs[0]));
    EXPECT_EQ(2, readB(original));
    // A plan points to its own tree, so a copy may not take over the plan of its source. It starts
    // without one and builds its own at the first read.
    TypeTree copy(original);
    EXPECT_EQ(nullptr, copy.PeekReadPlan());
    EXPECT_EQ(2, readB(copy));
    EXPECT_EQ(&copy, copy.PeekReadPlan()->tree);
    TypeTree moved(static_cast<TypeTree&&>(copy));
    EXPECT_EQ(nullptr, moved.PeekReadPlan());
    // Moving leaves neither side with a plan: the nodes now live in another tree, and the plan
    // that named the old one is gone with them.
    EXPECT_EQ(nullptr, copy.PeekReadPlan());
    EXPECT_EQ(2, readB(moved));
    EXPECT_EQ(&moved, moved.PeekReadPlan()->tree);
    // Assignment has to drop the plan that this tree built for its former nodes, in which "b" had
    // been renamed.
    tree = original;
    EXPECT_EQ(nullptr, tree.PeekReadPlan());
    EXPECT_EQ(2, readB(tree));
}

TEST_F(TypeTreeReadTransferTest, ReadersOnManyThreadsShareTheFirstPlanPublished)
{
    Mixed written;
    FillMixed(written);
    dynamic_array<uint8_t> bytes(kMemDefault);
    WriteStream<StreamWriteTransfer>(written, bytes);
    for (int round = 0; round < 20; ++round)
    {
        // A new tree in each round, so that the threads meet a tree without a plan and may all try
        // to build it at once. Whichever plan is published first has to be the one that every
        // thread then sees.
        TypeTree tree(kMemTypeTree);
        BuildTree(written, tree);
        constexpr int kThreads = 4;
        // Each thread writes to its own slot of both arrays, and the slots are read after all
        // threads have been joined, so no lock is needed.
        const TypeTreeReadPlan* seen[kThreads] = {};
        bool matched[kThreads] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                // Every thread reads from its own copy of the bytes, which leaves the tree and its
                // plan as the things they share.
                dynamic_array<uint8_t> own(bytes);
                Mixed read;
                read.addedLater = 0;
                SafeRead(read, tree.Root(), own, 0);
                matched[t] = read.count == written.count && read.addedLater == written.addedLater && read.points.size() == written.points.size();
                seen[t] = tree.PeekReadPlan();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
        {
            EXPECT_TRUE(matched[t]);
            EXPECT_EQ(tree.PeekReadPlan(), seen[t]);
        }
        EXPECT_NE(nullptr, tree.PeekReadPlan());
    }
}

namespace
{
    // Lays out a container followed by an int and finds that int in two ways: after the container
    // was read, and by skipping it. With three SInt16 elements the container ends at 4 + 6 = 10,
    // so the int is at 10 without alignment and at 12 with it.
    template<class Element>
    void ExpectFieldAfterContainerFoundAlike(const char* elementType, uint32_t arrayFlags, uint32_t containerFlags, int32_t count)
    {
        const NodeSpec specs[] = {
            {0, "Hand", "Base", -1, 0x8000, 0},
            {1, "vector", "c", -1, containerFlags | 0x8000, 0},
            {2, "Array", "Array", -1, arrayFlags | 0x8000, 1},
            {3, "int", "size", 4, 0, 0},
            {3, elementType, "data", int32_t(sizeof(Element)), 0, 0},
            {1, "int", "after", 4, 0, 0},
        };
        TypeTree tree(kMemTypeTree);
        BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
        dynamic_array<uint8_t> bytes(kMemDefault);
        // Writes the count with its lowest byte first, as the read below does not swap.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(uint32_t(count) >> shift));
        for (size_t i = 0; i < size_t(count) * sizeof(Element); ++i)
            bytes.push_back(uint8_t(0xA0 + i));
        // One round of padding is enough even when both the array and its container are aligned,
        // because a position that is already a multiple of four does not move again.
        if (((arrayFlags | containerFlags) & 0x4000) != 0)
        {
            while (bytes.size() % 4 != 0)
                bytes.push_back(0xEE);
        }
        for (uint8_t byte : {0x44, 0x33, 0x22, 0x11})
            bytes.push_back(byte);

        // Read after the container, and with the container passed over by the scan.
        int32_t afterRead = 0;
        {
            HandRead read(tree, bytes);
            dynamic_array<Element> values(kMemDefault);
            read.transfer.Transfer(values, "c");
            EXPECT_EQ(size_t(count), values.size());
            read.transfer.TransferBasicField(afterRead, "after", "int");
        }
        // A second transfer that never opens the container, so its end has to come from the scan.
        // The first result is compared with this one after it has been checked against the known
        // value.
        int32_t afterSkipped = 0;
        {
            HandRead read(tree, bytes);
            read.transfer.TransferBasicField(afterSkipped, "after", "int");
        }
        EXPECT_EQ(0x11223344, afterSkipped);
        EXPECT_EQ(afterSkipped, afterRead);
    }
}

// Four combinations of alignment, three counts and three element sizes make 36 layouts. The count
// of 0 matters since padding then starts right at the count's end, and the int elements give a
// case in which the alignment moves nothing.
TEST_F(TypeTreeReadTransferTest, FieldAfterAReadContainerLiesWhereTheScanWouldFindIt)
{
    const struct
    {
        uint32_t arrayFlags;
        uint32_t containerFlags;
    } alignments[] = {{0, 0}, {0x4000, 0}, {0, 0x4000}, {0x4000, 0x4000}};
    for (const auto& alignment : alignments)
    {
        for (int32_t count : {0, 1, 3})
        {
            SCOPED_TRACE(testing::Message() << "array " << alignment.arrayFlags << " container " << alignment.containerFlags << " count " << count);
            ExpectFieldAfterContainerFoundAlike<uint8_t>("UInt8", alignment.arrayFlags, alignment.containerFlags, count);
            ExpectFieldAfterContainerFoundAlike<int16_t>("SInt16", alignment.arrayFlags, alignment.containerFlags, count);
            ExpectFieldAfterContainerFoundAlike<int32_t>("int", alignment.arrayFlags, alignment.containerFlags, count);
        }
    }
}

// The decision rests on where the text lies and not on what it says: "m_A" occurs as a literal, in
// a writable static and on the stack, and just the literal counts. The other places can change or
// be reused while their address stays the same, so such an address must not be kept as a known
// name.
TEST(TypeTreeNames, OnlyTheProgramsOwnConstantTextsCountAsConstant)
{
    static char mutableText[8] = "m_A";
    char stackText[8] = "m_A";
    // Long enough for the string to allocate its characters; a short text could be held inside the
    // object and would repeat the stack case.
    EngineString heapText("a text long enough to live on the heap, not inline");
    const struct
    {
        const char* what;
        const char* text;
        bool constant;
    } cases[] = {
        {"literal", "m_A", true},
        {"common type name", CommonTypeNames + 222, true},
        {"writable static", mutableText, false},
        {"stack", stackText, false},
        {"heap", heapText.c_str(), false},
        {"null", nullptr, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.constant, IsProgramConstantText(test.text)) << test.what;
}

TEST_F(TypeTreeReadTransferTest, NamesBuiltAtRunTimeAreComparedOnEveryReadAndNeverRemembered)
{
    const NodeSpec specs[] = {
        {0, "Hand", "Base", -1, 0x8000, 0},
        {1, "int", "m_A", 4, 0, 0},
        {1, "int", "m_B", 4, 0, 0},
    };
    TypeTree tree(kMemTypeTree);
    BuildHandTree(tree, specs, sizeof(specs) / sizeof(specs[0]));
    dynamic_array<uint8_t> bytes = Bytes({7, 0, 0, 0, 9, 0, 0, 0});

    // The same two buffers hold every run-time text, so their addresses repeat with other
    // contents: an address remembered for one content would read the wrong field or type.
    char nameBuffer[16];
    char typeBuffer[16];
    const struct
    {
        const char* name;
        const char* typeName;
        bool nameAtRunTime;
        bool typeAtRunTime;
        double expected;
    } steps[] = {
        {"m_A", "int", false, false, 7},
        {"m_B", "int", true, true, 9},
        {"m_A", "int", true, true, 7},
        // Stored as int, asked as float: converted, not the int's bits taken as a float.
        {"m_A", "float", true, true, 7},
        {"m_B", "int", false, true, 9},
        {"m_B", "float", false, true, 9},
        {"m_A", "int", true, false, 7},
        {"m_B", "int", false, false, 9},
    };
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& step : steps)
        {
            // Names the round and the step in a failure message, including which of the two texts
            // came from a buffer.
            SCOPED_TRACE(testing::Message() << "round " << round << " " << step.name << (step.nameAtRunTime ? " (run time) " : " ") << step.typeName << (step.typeAtRunTime ? " (run time)" : ""));
            const char* name = step.name;
            const char* typeName = step.typeName;
            if (step.nameAtRunTime)
                name = strcpy(nameBuffer, step.name);
            // The steps change between "int" and "float" in this one buffer. A type remembered by
            // address would make the float request look like the int that was asked for before it.
            if (step.typeAtRunTime)
                typeName = strcpy(typeBuffer, step.typeName);
            // Each step begins with a new transfer over the same tree, so that anything remembered
            // between steps can live only in the plan.
            HandRead read(tree, bytes);
            // A double holds both an int32_t and a float exactly, which lets one expected column
            // serve both types.
            double value = -1;
            if (strcmp(step.typeName, "float") == 0)
            {
                float number = -1;
                read.transfer.TransferBasicField(number, name, typeName);
                value = number;
            }
            else
            {
                int32_t number = -1;
                read.transfer.TransferBasicField(number, name, typeName);
                value = number;
            }
            EXPECT_EQ(step.expected, value);
            EXPECT_TRUE(read.transfer.DidReadLastField());
        }
    }
    const TypeTreeReadPlan* plan = tree.PeekReadPlan();
    ASSERT_NE(nullptr, plan);
    for (uint32_t i = 1; i < plan->nodeCount; ++i)
    {
        // The remembered text may be the tree's own name or a constant of the program, both of
        // which outlive the read. Its characters must equal the node's name, and it may not be one
        // of the two buffers, whose contents change from step to step.
        EXPECT_TRUE(plan->Nodes()[i].knownName == plan->Nodes()[i].name || IsProgramConstantText(plan->Nodes()[i].knownName));
        EXPECT_STREQ(plan->Nodes()[i].name, plan->Nodes()[i].knownName);
        EXPECT_STREQ(plan->Nodes()[i].typeName, plan->Nodes()[i].knownTypeName);
        EXPECT_NE(nameBuffer, plan->Nodes()[i].knownName);
        EXPECT_NE(typeBuffer, plan->Nodes()[i].knownTypeName);
    }
}

namespace
{
    // A planned read and a read of a tree that has no plan (its memory refused), over the same
    // bytes cut at a length: the same values and reports, and the same end for whole data.
    template<class T, class Expect>
    void ExpectPlannedReadLikeTreeWalk(const TypeTree& stored, dynamic_array<uint8_t>& bytes, uint32_t flags, size_t size, Expect expectEqual)
    {
        // The tree takes its memory from the label that is made to fail below, so its plan cannot
        // be allocated. It has to be copied before the failure starts, because its nodes need
        // memory too.
        TypeTree unplanned(kMemSerialization);
        unplanned.CopySubtree(unplanned.Root(), stored.Root());
        T walked;
        LogTestCapture walkedCapture;
        // In force for this one read and lifted directly after it, so that the planned read and
        // later tests can allocate again.
        MemoryManager::FailAllocationsForTests(kMemSerialization, 0);
        const uint32_t walkedEnd = SafeRead(walked, unplanned.Root(), bytes, flags, nullptr, size);
        MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
        // Confirms that the first read really had no plan. If one had been built after all, the
        // comparison would set the planned read against itself.
        ASSERT_EQ(nullptr, unplanned.PeekReadPlan());
        // Copied before the second capture exists, so the texts of the two reads stay apart.
        const std::vector<std::string> walkedTexts = ListenedTexts(walkedCapture);

        T planned;
        LogTestCapture plannedCapture;
        const uint32_t plannedEnd = SafeRead(planned, stored.Root(), bytes, flags, nullptr, size);
        ASSERT_NE(nullptr, stored.PeekReadPlan());
        // Once the data has run out the reader's place means nothing (the walk may have gone
        // back to reread a count the plan kept).
        if (walkedTexts.empty())
            EXPECT_EQ(walkedEnd, plannedEnd);
        EXPECT_EQ(walkedTexts, ListenedTexts(plannedCapture));
        // Both results are compared even for cut data, so the fields behind the cut must also end
        // up alike in the two reads.
        expectEqual(walked, planned);
    }
}

// Every length from 0 up to the full size is tried, the uncut data included, so the end falls
// inside each count, string, element and stretch of padding once. The first call for a tree builds
// its plan and the later ones reuse it.
TEST_F(TypeTreeReadTransferTest, PlannedReadsAgreeWithTheTreeWalkAtEveryCutInBothByteOrders)
{
    for (const ByteOrderCase& order : kByteOrders)
    {
        SCOPED_TRACE(order.name);
        const uint32_t flags = order.bigEndian ? uint32_t(kSwapEndianOption) : 0u;
        // The current layout (strings and plain arrays read in one step, a string array and
        // an array of values element by element) and the older one (converted elements).
        Mixed written;
        FillMixed(written);
        MixedOld old;
        FillMixedOld(old);
        dynamic_array<uint8_t> currentBytes(kMemDefault);
        dynamic_array<uint8_t> oldBytes(kMemDefault);
        WriteInByteOrder(written, currentBytes, order.bigEndian);
        WriteInByteOrder(old, oldBytes, order.bigEndian);
        TypeTree currentTree(kMemTypeTree);
        TypeTree oldTree(kMemTypeTree);
        BuildTree(written, currentTree);
        BuildTree(old, oldTree);
        const auto expectMixed = [](const Mixed& expected, const Mixed& actual) { ExpectMixedEqual(expected, actual); };
        for (size_t size = 0; size <= currentBytes.size(); ++size)
        {
            SCOPED_TRACE(testing::Message() << "current layout cut at " << size);
            ExpectPlannedReadLikeTreeWalk<Mixed>(currentTree, currentBytes, flags, size, expectMixed);
        }
        for (size_t size = 0; size <= oldBytes.size(); ++size)
        {
            SCOPED_TRACE(testing::Message() << "older layout cut at " << size);
            ExpectPlannedReadLikeTreeWalk<Mixed>(oldTree, oldBytes, flags, size, expectMixed);
        }
    }
}
