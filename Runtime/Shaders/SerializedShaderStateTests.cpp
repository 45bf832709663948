// The stored render state of a pass: state values with and without property names, the whole
// record against bytes assembled by hand, tag maps, and the single-target layout's conversion.
#include "Runtime/Shaders/SerializedShaderState.h"

#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Builds an expected byte stream by hand. The methods return the builder, so a chain of calls
    // reads in stored order. Padding is counted from the start of data, so an expectation has to
    // begin where the stored object begins.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Low byte first whatever the host's order: 0x3F800000 is appended as 00 00 80 3F.
        Bytes& Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                data.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        // Copies the bit pattern rather than converting the number, so 1.0f becomes the word
        // 0x3F800000.
        Bytes& Float(float value)
        {
            uint32_t word;
            memcpy(&word, &value, 4);
            return Word(word);
        }
        // The length counts the characters alone, without terminator or padding. "_ZTest" gives
        // the word 6, six characters and two zeros, twelve bytes in all; an empty text is just a
        // zero word.
        Bytes& Text(const char* text)
        {
            Word(uint32_t(strlen(text)));
            data.insert(data.end(), text, text + strlen(text));
            return Pad();
        }
        // Adds no padding of its own: a flag that is followed by an alignment in the transfer
        // needs Pad() chained after it.
        Bytes& Byte(uint8_t value)
        {
            data.push_back(value);
            return *this;
        }
        Bytes& Pad()
        {
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
        // Mirrors SerializedShaderFloatValue::Transfer, constant first and then the name. With the
        // nine characters of "<noninit>" a value takes 4 + 4 + 9 + 3 = 20 bytes.
        Bytes& Value(float value, const char* name = "<noninit>") { return Float(value).Text(name); }
    };

    // The stored form of a default state, assembled field by field.
    Bytes DefaultStateBytes()
    {
        // The order below repeats SerializedShaderState::Transfer by hand. Adding, moving or
        // removing a field there needs the same change here.
        Bytes b;
        b.Text("");
        // Seven values for each target, in the order of SerializedShaderRTBlendState. The defaults
        // that are not zero are srcBlend and srcBlendAlpha at 1 and colMask at 15.
        for (int rt = 0; rt < 8; ++rt)
            b.Value(1).Value(0).Value(1).Value(0).Value(0).Value(0).Value(15);
        // rtSeparateBlend is one byte, and the Align() after it fills the word.
        b.Byte(0).Pad();
        // The seven values from zClip to alphaToMask.
        for (int i = 0; i < 7; ++i)
            b.Value(0);
        // Three stencil operations of four values each.
        for (int i = 0; i < 12; ++i)
            b.Value(0);
        // The stencil read mask, write mask and reference, then fog start, end and density.
        for (int i = 0; i < 6; ++i)
            b.Value(0);
        // The components of fogColor are state values with names of their own; the vector's own
        // name follows them.
        for (int i = 0; i < 4; ++i)
            b.Value(0);
        b.Text("<noninit>");
        // fogMode and gpuProgramID both default to -1, stored as a word with all bits set.
        b.Word(uint32_t(-1)).Word(uint32_t(-1));
        // An empty tag map is only its pair count; the zero after it is m_LOD.
        b.Word(0);
        b.Word(0);
        b.Byte(0).Pad();
        return b;
    }

    // The single-target layout: blending at the state level.
    struct SingleTargetState
    {
        EngineString m_Name{kMemString};
        // srcBlend 5, destBlend 10, blendOp 2 and colMask 7 differ from the defaults of the
        // current record, so a value that was not carried over shows up in the checks.
        SerializedShaderFloatValue srcBlend{5.0f}, destBlend{10.0f}, srcBlendAlpha{1.0f}, destBlendAlpha, blendOp{2.0f}, blendOpAlpha, colMask{7.0f};
        SerializedShaderFloatValue zTest{4.0f};
        int32_t m_LOD = 300;

        // Gives the current record's type name, so the tree built from this struct describes the
        // same type in its older version.
        static const char* GetTypeString() { return "SerializedShaderState"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Version 1 is what the current Transfer asks for with IsStoredVersion(1) before it
            // reads blending from the state level. The blend field names below have to match those
            // in SerializedShaderRTBlendState::Transfer, which does that reading.
            transfer.SetVersion(1);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(srcBlend, "srcBlend");
            transfer.Transfer(destBlend, "destBlend");
            transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
            transfer.Transfer(destBlendAlpha, "destBlendAlpha");
            transfer.Transfer(blendOp, "blendOp");
            transfer.Transfer(blendOpAlpha, "blendOpAlpha");
            transfer.Transfer(colMask, "colMask");
            transfer.Transfer(zTest, "zTest");
            transfer.Transfer(m_LOD, "m_LOD");
        }
    };
}

TEST(SerializedShaderState, StateValueIsConstantThenNameText)
{
    struct Case
    {
        float value;
        const char* name;
    };
    // A null name leaves the handle unset and is stored as "<noninit>". An empty name is a set
    // one: it is stored as an empty text and must come back as such.
    const Case cases[] = {{2.5f, nullptr}, {0.0f, "_ZTest"}, {-1.0f, ""}, {3.0f, "_SrcBlendProperty"}};
    for (const Case& c : cases)
    {
        SerializedShaderFloatValue v(c.value);
        if (c.name)
            v.name.InitFromName(c.name);
        Bytes expected;
        expected.Value(c.value, c.name ? c.name : "<noninit>");
        EXPECT_EQ(expected.data, WriteThroughTransfer(v)) << (c.name ? c.name : "(unset)");

        SerializedShaderFloatValue back;
        // Starts with another name, so the unset case shows that reading "<noninit>" clears a
        // handle instead of leaving the old property in place.
        back.name.InitFromName("_Other");
        ReadThroughTransfer(back, expected.data);
        EXPECT_EQ(c.value, back.val);
        if (c.name)
            EXPECT_STREQ(c.name, back.name.GetName());
        else
            EXPECT_EQ(FastPropertyName::kUninitialized, back.name.index);
    }
}

TEST(SerializedShaderState, DefaultStateMatchesHandAssembledBytes)
{
    SerializedShaderState state;
    const Bytes expected = DefaultStateBytes();
    EXPECT_EQ(expected.data, WriteThroughTransfer(state));

    SerializedShaderState read;
    // These two differ from the stored defaults, so the checks below can tell a field that was
    // read from one that was skipped.
    read.fogMode = 3;
    read.rtBlend[4].colMask.name.InitFromName("_Mask");
    ReadThroughTransfer(read, expected.data);
    EXPECT_EQ(-1, read.fogMode);
    EXPECT_EQ(-1, read.gpuProgramID);
    EXPECT_EQ(15.0f, read.rtBlend[4].colMask.val);
    EXPECT_FALSE(read.rtBlend[4].colMask.name.IsValid());
    EXPECT_FALSE(read.fogColor.name.IsValid());
}

TEST(SerializedShaderState, NamedValuesTagsAndFlagsRoundTrip)
{
    SerializedShaderState state;
    state.m_Name = "Block";
    state.rtSeparateBlend = true;
    // The last target covers the upper end of the loop that makes the names "rtBlend0" to
    // "rtBlend7".
    state.rtBlend[7].destBlend = SerializedShaderFloatValue(10.0f);
    state.rtBlend[1].srcBlend.name.InitFromName("_SrcBlend");
    state.zTest.name.InitFromName("_ZTest");
    state.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
    state.fogColor.w = SerializedShaderFloatValue(0.5f);
    state.fogColor.name.InitFromName("_FogColorProperty");
    state.fogMode = 2;
    state.gpuProgramID = 77;
    state.m_LOD = 200;
    state.lighting = true;
    state.m_Tags.tags[GetShaderTagID(EngineString("Queue"))] = GetShaderTagID(EngineString("Transparent"));
    state.m_Tags.tags[GetShaderTagID(EngineString("RenderType"))] = GetShaderTagID(EngineString("Opaque"));

    const std::vector<uint8_t> bytes = WriteThroughTransfer(state);
    SerializedShaderState read;
    ReadThroughTransfer(read, bytes);
    EXPECT_STREQ("Block", read.m_Name.c_str());
    EXPECT_TRUE(read.rtSeparateBlend);
    EXPECT_EQ(10.0f, read.rtBlend[7].destBlend.val);
    EXPECT_STREQ("_SrcBlend", read.rtBlend[1].srcBlend.name.GetName());
    EXPECT_STREQ("_ZTest", read.zTest.name.GetName());
    EXPECT_EQ(8.0f, read.stencilOpBack.comp.val);
    EXPECT_EQ(0.5f, read.fogColor.w.val);
    EXPECT_STREQ("_FogColorProperty", read.fogColor.name.GetName());
    EXPECT_EQ(2, read.fogMode);
    EXPECT_EQ(77, read.gpuProgramID);
    EXPECT_EQ(200, read.m_LOD);
    EXPECT_TRUE(read.lighting);
    EXPECT_EQ(state.m_Tags.tags, read.m_Tags.tags);
    // Writing the result again compares the fields that have no check of their own above.
    EXPECT_EQ(bytes, WriteThroughTransfer(read));

    // The same through the type tree the builder describes.
    TypeTree tree(kMemTempAlloc);
    // A default state is enough here, since the tree describes fields and types, not the values
    // held in them.
    SerializedShaderState layout;
    BuildTypeTreeOf(tree, layout, "m_State");
    SerializedShaderState viaTree;
    ReadThroughTypeTree(viaTree, tree, "m_State", bytes);
    EXPECT_EQ(bytes, WriteThroughTransfer(viaTree));
}

TEST(SerializedShaderState, TagMapStoresNamesAndValuesAsStrings)
{
    SerializedTagMap map;
    map.tags[GetShaderTagID(EngineString("StoredTagName"))] = GetShaderTagID(EngineString("StoredTagValue"));
    Bytes expected;
    // One pair: the count, then the name and the value as text. The ids used in memory do not
    // reach the bytes.
    expected.Word(1).Text("StoredTagName").Text("StoredTagValue");
    EXPECT_EQ(expected.data, WriteThroughTransfer(map));

    // Names compare without case but are applied in byte order: "QUEUE" first, then "Queue".
    Bytes mixed;
    // The second "Queue" is dropped, leaving "QUEUE" with Geometry and "Queue" with Transparent.
    // "QUEUE" is applied first because 'U' (0x55) sorts before 'u' (0x75). Both names give the
    // same id, so Transparent then overwrites Geometry in the single entry.
    mixed.Word(3).Text("Queue").Text("Transparent").Text("QUEUE").Text("Geometry").Text("Queue").Text("Overlay");
    SerializedTagMap read;
    ReadThroughTransfer(read, mixed.data);
    ASSERT_EQ(1u, read.tags.size());
    EXPECT_EQ(kShaderTagIDQueue, read.tags.begin()->first);
    EXPECT_EQ(GetShaderTagID(EngineString("Transparent")), read.tags.begin()->second);

    // A read adds to the map: an empty stored map leaves it as it was.
    Bytes empty;
    empty.Word(0);
    ReadThroughTransfer(read, empty.data);
    EXPECT_EQ(1u, read.tags.size());
}

TEST(SerializedShaderState, TypeTreeNamesEveryRenderTarget)
{
    SerializedShaderState state;
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, state, "m_State");
    // The version passed to SetVersion ends up on the root node, where a later read finds it.
    EXPECT_EQ(2, TypeTreeNodeAt(tree.Root())->m_Version);
    const std::string text = DumpTree(tree);
    for (int i = 0; i < 8; ++i)
    {
        // The tab in front is the depth: one for a direct field of the state, two for a field
        // inside one of its values.
        const std::string line = "\trtBlend" + std::to_string(i) + " Type:SerializedShaderRTBlendState";
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    EXPECT_NE(std::string::npos, text.find("\t\tval Type:float ByteSize:4"));
    EXPECT_NE(std::string::npos, text.find("\trtSeparateBlend Type:bool ByteSize:1 MetaFlag:16384"));
    EXPECT_NE(std::string::npos, text.find("\tlighting Type:bool ByteSize:1 MetaFlag:16384"));
    EXPECT_NE(std::string::npos, text.find("\tfogColor Type:SerializedShaderVectorValue"));
    EXPECT_NE(std::string::npos, text.find("\tm_Tags Type:SerializedTagMap"));
}

TEST(SerializedShaderState, SingleTargetLayoutReadsIntoRenderTargetZero)
{
    SingleTargetState old;
    old.m_Name = "Old";
    old.colMask.name.InitFromName("_ColorMask");
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, old, "m_State");
    // The conversion depends on this version; with another one the checks below would not exercise
    // it.
    ASSERT_EQ(1, TypeTreeNodeAt(tree.Root())->m_Version);

    SerializedShaderState read;
    // Set beforehand, so the false expected below has to come from the conversion and not from the
    // default.
    read.rtSeparateBlend = true;
    ReadThroughTypeTree(read, tree, "m_State", WriteThroughTransfer(old));
    EXPECT_STREQ("Old", read.m_Name.c_str());
    EXPECT_FALSE(read.rtSeparateBlend);
    EXPECT_EQ(5.0f, read.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, read.rtBlend[0].destBlend.val);
    EXPECT_EQ(2.0f, read.rtBlend[0].blendOp.val);
    EXPECT_EQ(7.0f, read.rtBlend[0].colMask.val);
    EXPECT_STREQ("_ColorMask", read.rtBlend[0].colMask.name.GetName());
    // The old layout has no "rtBlend1" to "rtBlend7" and the conversion fills target 0 only, so
    // these targets keep their defaults.
    for (int rt = 1; rt < 8; ++rt)
    {
        EXPECT_EQ(1.0f, read.rtBlend[rt].srcBlend.val);
        EXPECT_EQ(0.0f, read.rtBlend[rt].destBlend.val);
        EXPECT_EQ(15.0f, read.rtBlend[rt].colMask.val);
    }
    // zTest and m_LOD are adjacent in the old layout and far apart in the new one, so these values
    // show that fields are matched by name and not by position.
    EXPECT_EQ(4.0f, read.zTest.val);
    EXPECT_EQ(300, read.m_LOD);
    // Fields the old layout lacks keep their defaults.
    EXPECT_EQ(-1, read.fogMode);
}
