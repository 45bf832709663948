// TextAsset: the stored bytes of the text, round trips through the stream transfers (NUL bytes
// included), the type tree, safe reads with and without the field, and production by type.
#include "Runtime/Assets/TextAsset.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Tests may run alone or in any order, so this can be called repeatedly. It registers the
    // classes only when the lookup of "GameObject" fails. If they are registered but the TextAsset
    // record has no valid runtime index, it only assigns indices, which avoids a second
    // registration.
    void EnsureEngineClasses()
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordTextAsset.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // Calls Transfer on the static type T, so a plain NamedObject writes just its own fields. That
    // gives the missing-field test its older data.
    template<class T>
    std::vector<uint8_t> WriteFields(T& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The inner scope destroys the transfer and the cache writer before bytes is copied
            // out, and CompleteWriting has to run before that.
            MemoryCacheWriter cache(&bytes);
            StreamWriteTransfer transfer(0);
            transfer.GetCachedWriter().Init(cache);
            object.Transfer(transfer);
            transfer.GetCachedWriter().CompleteWriting();
        }
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    std::string Text(const TextAsset& asset)
    {
        // The size is passed explicitly because a string built from c_str() alone would stop at
        // the first NUL byte.
        return std::string(asset.GetScriptText().c_str(), asset.GetScriptText().size());
    }

    std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
}

TEST(TextAsset, StreamFormIsTheNameThenCountBytesAndAlignment)
{
    // The script is stored as a four-byte little-endian count, the bytes, then zeros up to a
    // multiple of four. "hello" takes 4 + 5 = 9 bytes and gets three zeros to reach 12; "12345678"
    // ends at 12 and gets none; an empty text is the count alone.
    struct Case { std::string text; std::vector<uint8_t> expectedScript; };
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"hello", {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {"12345678", {8, 0, 0, 0, '1', '2', '3', '4', '5', '6', '7', '8'}},
        {"x", {1, 0, 0, 0, 'x', 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        TextAsset asset(kMemTextAsset);
        asset.SetName("ab");
        asset.SetScriptText(EngineString(c.text.data(), c.text.size()));
        std::vector<uint8_t> name = {2, 0, 0, 0, 'a', 'b', 0, 0};
        EXPECT_EQ(Concat(name, c.expectedScript), WriteWithStreamTransfer(asset)) << c.text;
    }
}

TEST(TextAsset, StreamRoundTripKeepsNulBytesAndSkipsTheAlignment)
{
    const char raw[] = {'a', 0, 'b', 0, 0, 'c', '\xff'};
    TextAsset written(kMemTextAsset);
    written.SetName("Bytes");
    written.SetScriptText(EngineString(raw, sizeof(raw)));
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(written);
    // The name takes 4 + 5 bytes plus 3 of padding, the script 4 + 7 plus 1.
    ASSERT_EQ(12u + 12u, bytes.size());

    TextAsset read(kMemTextAsset);
    // The whole size must be consumed, including the padding after the last field.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(read, bytes));
    EXPECT_STREQ("Bytes", read.GetName());
    EXPECT_EQ(std::string(raw, sizeof(raw)), Text(read));
    // Reading keeps the label that the constructor gave the string.
    EXPECT_EQ(kMemString, read.GetScriptText().GetLabel());
}

TEST(TextAsset, TypeTreeHasTheNameThenTheScriptString)
{
    EnsureEngineClasses();
    // The field's own flags (0x4000001) reach its children; the alignment bits are the string rule.
    TextAsset asset(kMemTextAsset);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(asset, tree, 0);
    // The script's numbers are 0x4000001 (67108865) plus an alignment bit: 32768 on the string
    // gives 67141633, and 16384 on its Array gives 67125249. The size and data nodes carry
    // 67108865 unchanged.
    const char expected[] =
        "Base Type:TextAsset ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 2)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 3)\n"
        "\t\t\tdata Type:char ByteSize:1 MetaFlag:1 (node index: 4)\n"
        "\tm_Script Type:string ByteSize:-1 MetaFlag:67141633 (node index: 5)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:67125249 IsArray (node index: 6)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:67108865 (node index: 7)\n"
        "\t\t\tdata Type:char ByteSize:1 MetaFlag:67108865 (node index: 8)\n";
    EXPECT_EQ(expected, DumpTree(tree));
}

TEST(TextAsset, SafeReadOfTheSameLayoutReadsTheText)
{
    TextAsset written(kMemTextAsset);
    written.SetName("Notes");
    const char raw[] = {'l', 'i', 'n', 'e', 0, '2'};
    written.SetScriptText(EngineString(raw, sizeof(raw)));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(written, tree, 0);

    TextAsset read(kMemTextAsset);
    ReadWithTypeTree(read, tree, WriteWithStreamTransfer(written));
    EXPECT_STREQ("Notes", read.GetName());
    EXPECT_EQ(std::string(raw, sizeof(raw)), Text(read));
}

TEST(TextAsset, SafeReadWithoutTheScriptFieldLeavesTheTextUnchanged)
{
    // Data stored by a class that has the name alone.
    NamedObject stored(kMemTextAsset);
    stored.SetName("Old");
    // The tree bears the TextAsset name but is built from a NamedObject, so it has no m_Script
    // node and matches the bytes written below.
    TypeTree tree = BuildTypeTree(stored, "TextAsset", 0);
    std::vector<uint8_t> bytes = WriteFields(stored);

    TextAsset fresh(kMemTextAsset);
    ReadWithTypeTree(fresh, tree, bytes);
    EXPECT_STREQ("Old", fresh.GetName());
    EXPECT_EQ("", Text(fresh));

    // A fresh asset is empty either way; only one that already holds text shows that the read does
    // not clear it.
    TextAsset kept(kMemTextAsset);
    kept.SetScriptText(EngineString("keep"));
    ReadWithTypeTree(kept, tree, bytes);
    EXPECT_EQ("keep", Text(kept));
}

TEST(TextAsset, SetScriptTextAdoptsReferencesAndCopiesOwnedText)
{
    // The asset will point at this array without copying it, so the array must outlive the asset;
    // static storage ensures that.
    static const char kStatic[] = "static text that is long enough not to fit inline";
    TextAsset asset(kMemTextAsset);
    asset.SetScriptText(EngineString("an owned text that is also long enough to be on the heap"));
    asset.SetScriptText(EngineString::MakeReference(kStatic));
    EXPECT_TRUE(asset.GetScriptText().IsReference());
    // Compares addresses, not characters: the asset must point at the array itself.
    EXPECT_EQ(kStatic, asset.GetScriptText().c_str());

    EngineString owned("an owned text that is also long enough to be on the heap");
    // Here the asset goes the other way, from a reference to its own copy, so the two addresses
    // must differ while the characters match.
    asset.SetScriptText(owned);
    EXPECT_FALSE(asset.GetScriptText().IsReference());
    EXPECT_NE(owned.c_str(), asset.GetScriptText().c_str());
    EXPECT_EQ(std::string(owned.c_str()), Text(asset));
}

TEST(TextAsset, ProducedByTypeWithItsRecord)
{
    EnsureEngineClasses();
    const TypeRecord* record = FindTypeByName("TextAsset");
    // A fatal check, because the record is dereferenced next.
    ASSERT_EQ(&kTypeRecordTextAsset, record);
    EXPECT_EQ(49, record->persistentTypeID);
    EXPECT_EQ(&kTypeRecordNamedObject, record->base);
    Object* object = ProduceObject(&kTypeRecordObject, record, 0, kMemTextAsset, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(&kTypeRecordTextAsset, object->GetType());
    EXPECT_TRUE(object->HasCustomTransfer());
    // ProduceTextAsset builds the object with placement new in memory from KavriMallocAligned, so
    // a plain delete would not match the allocation.
    DeleteObject(object);
}
