// The stored parsed form: passes with their name table (rebuilt before every stream write,
// resolved after every read), properties, subshaders and dependencies, and reads through older
// stored layouts.
#include "Runtime/Shaders/SerializedShader.h"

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
    // A byte builder for expected and hand-made streams, local to this source through the unnamed
    // namespace. Its calls chain in stored order, and padding is counted from the start of data.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Appends the low byte first, independent of the host's byte order.
        Bytes& Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                data.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        // Length without terminator, then the characters, then zeros up to the next multiple of
        // four. "_Color" takes 4 + 6 + 2 = 12 bytes when it starts on a word boundary.
        Bytes& Text(const char* text)
        {
            Word(uint32_t(strlen(text)));
            data.insert(data.end(), text, text + strlen(text));
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
        // Copies the bytes from the given offset to the end, without padding. The offset must not
        // exceed the size, and data should end on a word boundary, since the copied bytes carry
        // padding that was counted from their own start.
        Bytes& Append(const std::vector<uint8_t>& bytes, size_t from = 0)
        {
            data.insert(data.end(), bytes.begin() + long(from), bytes.end());
            return *this;
        }
    };

    // Leaves m_NameIndex alone: the index is assigned when the pass is written.
    VectorParameter NamedVector(const char* name, int32_t index)
    {
        VectorParameter p;
        p.m_Name = name;
        p.m_Index = index;
        p.m_Dim = 4;
        return p;
    }

    // A pass whose vertex program reads two values and a texture under keyword "FOG_ON_TEST".
    SerializedPass NamedPass()
    {
        SerializedPass pass;
        pass.m_Name = "FORWARD";
        // Bit n of the mask stands for slot n of m_Programs. Without bit 1 the program added to
        // slot 1 below would be passed over when names are indexed and resolved.
        pass.m_ProgramMask = 1u << 1;
        SerializedSubProgram program;
        program.m_VectorParams.push_back(NamedVector("_Color", 0));
        program.m_VectorParams.push_back(NamedVector("_MainTex_ST", 16));
        TextureParameter texture;
        texture.m_Name = "_MainTex";
        texture.m_Dim = 2;
        program.m_TextureParams.push_back(texture);
        ConstantBuffer cb;
        cb.m_Name = "KavriPerMaterial";
        // "_Color" is also a loose parameter above, so this pass checks that a name used in two
        // places shares one index.
        cb.m_VectorParams.push_back(NamedVector("_Color", 0));
        program.m_ConstantBuffers.push_back(cb);
        program.m_KeywordSet.Enable(GetOrCreateShaderKeyword("FOG_ON_TEST"));
        pass.m_Programs[1].m_SubPrograms.push_back(program);
        return pass;
    }
    // The parsed form before the message flag was stored.
    struct OldShader
    {
        SerializedProperties m_PropInfo;
        dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
        EngineString m_Name{"Old/Shader", kMemString};
        // The same type name as the current record, so the tree built from this struct stands for
        // an earlier layout of that type.
        static const char* GetTypeString() { return "SerializedShader"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Only these three fields are stored. The others of the current record, such as the
            // fallback name, have nothing to be read from and must keep their initial values.
            transfer.Transfer(m_PropInfo, "m_PropInfo");
            transfer.Transfer(m_SubShaders, "m_SubShaders");
            transfer.Transfer(m_Name, "m_Name");
        }
    };
}

TEST(SerializedShader, StreamWriteRebuildsTheNameTable)
{
    SerializedPass pass = NamedPass();
    // An entry left from earlier use. It must be gone after the write, which shows that the table
    // is built anew and not merely added to.
    pass.m_NameIndices.emplace(EngineString("_Stale"), 9);
    const std::vector<uint8_t> bytes = WriteThroughTransfer(pass);

    // Indices in the order the names are met, keywords after the parameters; pairs in byte order.
    Bytes table;
    // "_Color" is met first and gets 0, then "_MainTex_ST" 1, "_MainTex" 2 and the constant buffer
    // 3. The buffer's own "_Color" reuses 0, and the keyword gets 4. The stored order differs from
    // this because 'F' (0x46) sorts before 'K' (0x4B) and both before '_' (0x5F).
    table.Word(5).Text("FOG_ON_TEST").Word(4).Text("KavriPerMaterial").Word(3).Text("_Color").Word(0);
    table.Text("_MainTex").Word(2).Text("_MainTex_ST").Word(1);
    // Stops the test here if the stream is too short, as the next line would otherwise form a
    // range past its end.
    ASSERT_GE(bytes.size(), table.data.size());
    // The table comes first in a stored pass, so it can be compared as a prefix without spelling
    // out the rest.
    EXPECT_EQ(table.data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(table.data.size())));
    // The write changes the object it is given: the indices are set in the parameters of pass
    // itself, where they can be checked directly.
    const SerializedSubProgram& written = pass.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(1, written.m_VectorParams[1].m_NameIndex);
    EXPECT_EQ(2, written.m_TextureParams[0].m_NameIndex);
    EXPECT_EQ(3, written.m_ConstantBuffers[0].m_NameIndex);
    EXPECT_EQ(0, written.m_ConstantBuffers[0].m_VectorParams[0].m_NameIndex);
    ASSERT_EQ(1u, written.m_KeywordIndices.size());
    EXPECT_EQ(4, written.m_KeywordIndices[0]);

    // A fresh pass has an empty table, so the names found below come from the stream, by way of
    // the stored indices.
    SerializedPass read;
    ReadThroughTransfer(read, bytes);
    const SerializedSubProgram& program = read.m_Programs[1].m_SubPrograms[0];
    EXPECT_STREQ("_MainTex_ST", program.m_VectorParams[1].m_Name.c_str());
    EXPECT_STREQ("_MainTex", program.m_TextureParams[0].m_Name.c_str());
    EXPECT_STREQ("KavriPerMaterial", program.m_ConstantBuffers[0].m_Name.c_str());
    EXPECT_STREQ("_Color", program.m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(pass.m_Programs[1].m_SubPrograms[0].m_KeywordSet, program.m_KeywordSet);
    EXPECT_STREQ("FORWARD", read.m_Name.c_str());
    // Writing rebuilds the table from the resolved names, so a name that was lost or changed by
    // the read would alter these bytes.
    EXPECT_EQ(bytes, WriteThroughTransfer(read));
}

TEST(SerializedShader, NameResolutionSkipsUnknownIndicesAndUnmaskedSlots)
{
    // Stored by hand: a name listed twice keeps its first index.
    SerializedPass layout;
    // Slots 1 and 2 are in the mask. The same program goes into slot 2 and slot 3, so that the
    // mask is the only reason for their different results.
    layout.m_ProgramMask = (1u << 1) | (1u << 2);
    SerializedSubProgram program;
    VectorParameter known, unknown, none;
    // Three cases against the table made below: 0 is listed there, 7 is not, and -1 stands for no
    // name.
    known.m_NameIndex = 0;
    unknown.m_NameIndex = 7;
    none.m_NameIndex = -1;
    program.m_VectorParams.push_back(known);
    program.m_VectorParams.push_back(unknown);
    program.m_VectorParams.push_back(none);
    // Of the two keyword indices, 1 is in the table and 6 is not.
    program.m_KeywordIndices.push_back(1);
    program.m_KeywordIndices.push_back(6);
    layout.m_Programs[2].m_SubPrograms.push_back(program);
    layout.m_Programs[3].m_SubPrograms.push_back(program);
    // The rest of the stored pass after an empty name table, written without a rebuild.
    std::vector<uint8_t> rest;
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter cache(&buffer);
        StreamWriteTransfer writer(0);
        writer.GetCachedWriter().Init(cache);
        // The fields are written one at a time because a transfer of the whole pass would rebuild
        // the table and replace the indices chosen above. Their order has to follow that of the
        // stored pass, so a change to its layout needs the same change here.
        writer.Transfer(layout.m_Type, "m_Type");
        writer.Transfer(layout.m_State, "m_State");
        writer.Transfer(layout.m_ProgramMask, "m_ProgramMask");
        // Slot 0 is left out; the stored programs begin with slot 1.
        for (int slot = 1; slot < kShaderProgramSlotCount; ++slot)
            writer.Transfer(layout.m_Programs[slot], "prog");
        writer.Transfer(layout.m_HasInstancingVariant, "m_HasInstancingVariant");
        writer.Align();
        writer.Transfer(layout.m_UseName, "m_UseName");
        writer.Transfer(layout.m_Name, "m_Name");
        writer.Transfer(layout.m_TextureName, "m_TextureName");
        writer.Transfer(layout.m_Tags, "m_Tags");
        // The writer goes through a cache, so writing is completed before the buffer is copied
        // out.
        writer.GetCachedWriter().CompleteWriting();
        rest.assign(buffer.begin(), buffer.end());
    }
    Bytes stored;
    // The count of 3 includes the repeated "_First". The first of the two sets the index to 0 and
    // the later 5 is ignored, which leaves two entries in the map. The table ends on a word
    // boundary, so the padding inside the appended bytes still fits.
    stored.Word(3).Text("_First").Word(0).Text("_First").Word(5).Text("KEYWORD_FROM_TABLE").Word(1).Append(rest);

    SerializedPass read;
    ReadThroughTransfer(read, stored.data);
    ASSERT_EQ(2u, read.m_NameIndices.size());
    EXPECT_EQ(0, read.m_NameIndices.find(EngineString("_First"))->second);
    const SerializedSubProgram& resolved = read.m_Programs[2].m_SubPrograms[0];
    EXPECT_STREQ("_First", resolved.m_VectorParams[0].m_Name.c_str());
    // Index 7 finds no entry and -1 is not looked up as a name, so both parameters stay unnamed
    // and the read carries on.
    EXPECT_STREQ("", resolved.m_VectorParams[1].m_Name.c_str());
    EXPECT_STREQ("", resolved.m_VectorParams[2].m_Name.c_str());
    // Index 6 adds no keyword, so the set holds just the one found under index 1.
    EXPECT_EQ(1, resolved.m_KeywordSet.Count());
    EXPECT_TRUE(resolved.m_KeywordSet.IsEnabled(GetOrCreateShaderKeyword("KEYWORD_FROM_TABLE")));
    // Slot 3 is not in the mask: left as read.
    const SerializedSubProgram& unmasked = read.m_Programs[3].m_SubPrograms[0];
    EXPECT_STREQ("", unmasked.m_VectorParams[0].m_Name.c_str());
    EXPECT_TRUE(unmasked.m_KeywordSet.IsEmpty());
}

TEST(SerializedShader, PropertyMatchesHandAssembledBytes)
{
    SerializedProperty p;
    p.m_Name = "_MainTex";
    p.m_Description = "Base (RGB)";
    p.m_Attributes.push_back(EngineString("NoScaleOffset"));
    p.m_Type = kSerializedPropertyTexture;
    p.m_Flags = kSerializedPropertyFlagGamma;
    p.m_DefValue[1] = 1.0f;
    p.m_DefTexture.m_DefaultName = "white";
    p.m_DefTexture.m_TexDim = 2;
    Bytes expected;
    // The type and the flags are given as numbers instead of through their constants, so
    // renumbering a constant fails here. Such a change would also alter the meaning of data
    // already stored.
    expected.Text("_MainTex").Text("Base (RGB)").Word(1).Text("NoScaleOffset").Word(4).Word(0x20);
    // The four default values as float bits, with 0x3F800000 for the 1.0f set in the second,
    // followed by the default texture's name and dimension.
    expected.Word(0).Word(0x3F800000u).Word(0).Word(0).Text("white").Word(2);
    EXPECT_EQ(expected.data, WriteThroughTransfer(p));

    SerializedProperty read;
    ReadThroughTransfer(read, expected.data);
    EXPECT_STREQ("Base (RGB)", read.m_Description.c_str());
    ASSERT_EQ(1u, read.m_Attributes.size());
    EXPECT_STREQ("NoScaleOffset", read.m_Attributes[0].c_str());
    EXPECT_EQ(1.0f, read.m_DefValue[1]);
    EXPECT_STREQ("white", read.m_DefTexture.m_DefaultName.c_str());
    EXPECT_EQ(2, read.m_DefTexture.m_TexDim);
}

TEST(SerializedShader, WholeParsedFormRoundTripsInBothReadKinds)
{
    SerializedShader shader;
    shader.m_Name = "Kavri/Test";
    shader.m_FallbackName = "Diffuse";
    shader.m_CustomEditorName = "Editor";
    shader.m_DisableNoSubshadersMessage = true;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_DefValue[0] = 0.5f;
    shader.m_PropInfo.m_Props.push_back(color);
    for (int i = 0; i < 3; ++i)
    {
        SerializedSubShader sub;
        // Levels 100, 200 and 300 make the subshaders distinguishable, so the check on the last
        // one also covers their order.
        sub.m_LOD = 100 * (i + 1);
        sub.m_Tags.tags[GetShaderTagID(EngineString("RenderType"))] = GetShaderTagID(EngineString("Opaque"));
        sub.m_Passes.push_back(NamedPass());
        // A pass without programs next to one that has them, so both kinds go through the same
        // array.
        SerializedPass grab;
        grab.m_Type = kSerializedPassGrab;
        grab.m_TextureName = "_GrabTexture";
        sub.m_Passes.push_back(grab);
        shader.m_SubShaders.push_back(sub);
    }
    SerializedShaderDependency dependency;
    dependency.from = "BaseMapShader";
    dependency.to = "Kavri/Base";
    shader.m_Dependencies.push_back(dependency);

    const std::vector<uint8_t> bytes = WriteThroughTransfer(shader);
    ASSERT_EQ(0u, bytes.size() % 4);
    SerializedShader streamRead;
    ReadThroughTransfer(streamRead, bytes);
    // Equal bytes stand in for a comparison field by field. The name tables are rebuilt on this
    // write too, so the names in the nested passes must have been resolved correctly.
    EXPECT_EQ(bytes, WriteThroughTransfer(streamRead));

    TypeTree tree(kMemTempAlloc);
    // Its arrays are empty, yet the tree has to describe their elements as well, or the subshaders
    // and passes in bytes could not be read through it.
    SerializedShader layout;
    BuildTypeTreeOf(tree, layout, "m_ParsedForm");
    SerializedShader treeRead;
    ReadThroughTypeTree(treeRead, tree, "m_ParsedForm", bytes);
    EXPECT_EQ(bytes, WriteThroughTransfer(treeRead));

    // Asserted, not just expected, because the lines below index into this array.
    ASSERT_EQ(3u, treeRead.m_SubShaders.size());
    EXPECT_EQ(300, treeRead.m_SubShaders[2].m_LOD);
    EXPECT_EQ(kSerializedPassGrab, treeRead.m_SubShaders[2].m_Passes[1].m_Type);
    EXPECT_STREQ("_GrabTexture", treeRead.m_SubShaders[2].m_Passes[1].m_TextureName.c_str());
    // Shows that names are resolved after a read through the type tree as well, for a pass nested
    // inside a subshader.
    EXPECT_STREQ("_MainTex", treeRead.m_SubShaders[1].m_Passes[0].m_Programs[1].m_SubPrograms[0].m_TextureParams[0].m_Name.c_str());
    EXPECT_STREQ("Kavri/Base", treeRead.m_Dependencies[0].to.c_str());
    EXPECT_TRUE(treeRead.m_DisableNoSubshadersMessage);
    EXPECT_EQ(0.5f, treeRead.m_PropInfo.m_Props[0].m_DefValue[0]);
}

TEST(SerializedShader, OlderLayoutWithoutTheMessageFlagLeavesItFalse)
{
    OldShader old;
    // A default subshader is enough to see that the array is carried over by name.
    old.m_SubShaders.push_back(SerializedSubShader());
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, old, "m_ParsedForm");
    SerializedShader read;
    ReadThroughTypeTree(read, tree, "m_ParsedForm", WriteThroughTransfer(old));
    EXPECT_STREQ("Old/Shader", read.m_Name.c_str());
    EXPECT_EQ(1u, read.m_SubShaders.size());
    // The old tree has no such field, so the read leaves the initial value alone; the same goes
    // for the fallback name below.
    EXPECT_FALSE(read.m_DisableNoSubshadersMessage);
    EXPECT_STREQ("", read.m_FallbackName.c_str());
}

TEST(SerializedShader, FlatMapKeepsByteOrderAndFirstInsert)
{
    SortedFlatMap<EngineString, int32_t> map(kMemTempAlloc);
    // A new name gets the number of names already present, so "b", "_a" and "B" get 0, 1 and 2
    // wherever they land in the sorted array. Asking for "b" again returns its 0 and adds nothing.
    EXPECT_EQ(0, GetOrAddNameIndex(map, EngineString("b")));
    EXPECT_EQ(1, GetOrAddNameIndex(map, EngineString("_a")));
    EXPECT_EQ(2, GetOrAddNameIndex(map, EngineString("B")));
    EXPECT_EQ(0, GetOrAddNameIndex(map, EngineString("b")));
    // An insert for a present key reports false, and "_a" keeps index 1 instead of taking 9.
    EXPECT_FALSE(map.emplace(EngineString("_a"), 9));
    std::vector<std::string> order;
    for (const auto& entry : map)
        order.push_back(entry.first.c_str());
    // Byte order, not the order of insertion: 'B' is 0x42, '_' is 0x5F and 'b' is 0x62. Upper and
    // lower case are therefore different names here, unlike the tag names.
    EXPECT_EQ((std::vector<std::string>{"B", "_a", "b"}), order);
}

TEST(SerializedShader, NameIndicesFollowTheMemberOrderAndSkipUnmaskedSlots)
{
    // Appends a default element and names it. The parameter is generic because the lists hold
    // different element types that share only the m_Name member.
    auto named = [](auto& list, const char* name) {
        list.emplace_back();
        list.back().m_Name = name;
    };
    SerializedPass pass;
    pass.m_ProgramMask = 1u << 2;
    pass.m_Programs[2].m_SubPrograms.emplace_back();
    // The reference stays valid because nothing more is added to the slot 2 array; the later
    // addition goes to slot 3, which has its own.
    SerializedSubProgram& program = pass.m_Programs[2].m_SubPrograms.back();
    // The buffer and the binding are added first but expected last, so the test can tell the fixed
    // order of the walk from the order in which the names were added.
    named(program.m_BufferParams, "buffer");
    named(program.m_ConstantBufferBindings, "binding");
    named(program.m_VectorParams, "A");
    named(program.m_MatrixParams, "B");
    named(program.m_VectorParams, "A");
    named(program.m_ConstantBuffers, "cb0");
    named(program.m_ConstantBuffers, "cb1");
    named(program.m_ConstantBuffers[0].m_VectorParams, "member0");
    named(program.m_ConstantBuffers[0].m_StructParams, "struct0");
    named(program.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers, "structMember");
    named(program.m_ConstantBuffers[1].m_MatrixParams, "member1");
    // A slot outside the mask is left alone both ways.
    pass.m_Programs[3].m_SubPrograms.emplace_back();
    named(pass.m_Programs[3].m_SubPrograms.back().m_VectorParams, "unmasked");
    // A marker that must survive: neither building nor resolving may touch a slot outside the
    // mask.
    pass.m_Programs[3].m_SubPrograms.back().m_VectorParams[0].m_NameIndex = 42;

    BuildNameIndices(pass);
    // The position in this list is the expected index. Loose vectors come before matrices, and
    // both constant buffers are named before the members of either: cb0 is 2 and cb1 is 3, then
    // cb0's members take 4 to 6 and cb1's takes 7. The binding and the buffer follow with 8 and 9.
    const char* order[] = {"A", "B", "cb0", "cb1", "member0", "struct0", "structMember", "member1", "binding", "buffer"};
    ASSERT_EQ(10u, pass.m_NameIndices.size());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i, pass.m_NameIndices.find(EngineString(order[i]))->second) << order[i];
    // The second "A" shares the index of the first, which is why eleven named items give only ten
    // entries.
    EXPECT_EQ(0, program.m_VectorParams[1].m_NameIndex);
    EXPECT_EQ(42, pass.m_Programs[3].m_SubPrograms.back().m_VectorParams[0].m_NameIndex);

    // Blanked names must be filled in again from the table through the indices that are still set,
    // including the one nested inside a struct.
    program.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0].m_Name = "";
    program.m_BufferParams[0].m_Name = "";
    // With -1 there is nothing to look up, so resolving must leave the current name in place and
    // not clear it.
    program.m_VectorParams[0].m_NameIndex = -1;
    program.m_VectorParams[0].m_Name = "kept";
    ResolveNameIndices(pass);
    EXPECT_STREQ("structMember", program.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0].m_Name.c_str());
    EXPECT_STREQ("buffer", program.m_BufferParams[0].m_Name.c_str());
    EXPECT_STREQ("kept", program.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("unmasked", pass.m_Programs[3].m_SubPrograms.back().m_VectorParams[0].m_Name.c_str());
}
