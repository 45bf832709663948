// The sub-program blob reader: every table read from blobs our own writer makes, the version
// rules, and refusals (never a crash) for truncated blobs and damaged lengths.
#include "Runtime/Shaders/SubProgramBlob.h"

#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgramBlobTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t kCurrentVersion = 201708220u;

    struct BlobDeleter
    {
        void operator()(SerializedSubProgram* program) const { DeleteSubProgramFromBlob(program); }
    };
    typedef std::unique_ptr<SerializedSubProgram, BlobDeleter> ProgramPtr;

    ProgramPtr Read(const std::vector<uint8_t>& bytes, size_t* codeOffset = nullptr)
    {
        size_t offset = size_t(-1);
        ProgramPtr program(ReadSubProgramBlob(bytes.data(), bytes.data() + bytes.size(), offset));
        if (codeOffset != nullptr)
            *codeOffset = offset;
        return program;
    }

    // A blob with every table filled: keywords, five code bytes, channel pairs, the loose record
    // and two constant buffers (one with a struct) and one binding of every kind plus an unknown one.
    std::vector<uint8_t> FullBlob(uint32_t version = kCurrentVersion, bool trailing = false)
    {
        const bool structs = version > kSubProgramBlobStructsAfter;
        const bool flags = version > kSubProgramBlobMultisampledAfter;
        SubProgramBlobWriter w;
        w.Header(version, 25, {"BLOB_KEYWORD_A", "BLOB_KEYWORD_B"});
        w.Code("abcde");
        w.Channels(0x100, {{0, 12}, {2, -1}, {1, 13}, {3, 13}});
        w.Word(3);
        // Record 0: loose parameters.
        w.String("$Globals").Word(96).Word(2);
        w.Parameter("_Loose", 0, 1, 4, false, 0, 16);
        w.Parameter("_LooseMatrix", 0, 4, 4, true, 0, 32);
        if (structs)
            w.Word(0);
        // Record 1: a buffer whose struct takes its members.
        w.String("VertexGlobals").Word(128).Word(3);
        w.Parameter("_Color", 0, 1, 4, false, 0, 0);
        w.Parameter("_World", 0, 4, 4, true, 0, 16);
        w.Parameter("Light.early", 0, 1, 3, false, 0, 80);
        if (structs)
        {
            w.Word(1).String("Light").Word(96).Word(2).Word(16).Word(2);
            w.Parameter("position", 0, 1, 4, false, 0, 0);
            w.Parameter("transform", 1, 3, 4, true, 2, 16);
        }
        // Record 2.
        w.String("Second").Word(16).Word(1);
        w.Parameter("_Tint", 1, 1, 2, false, 4, 0);
        if (structs)
            w.Word(0);
        w.Word(7);
        w.Binding("_MainTex", 0, 3, 0x00000502u, flags, 1);
        w.Binding("ignored", 7, 1, 2);
        w.Binding("VertexGlobals", 1, 1, 0);
        w.Binding("_Buffer", 2, 2, 0);
        w.Binding("_Target", 3, 4, 9);
        w.Binding("sampler_MainTex", 4, 5, 0xABCu);
        w.Binding("_Shadow", 0, 6, 0xFFFFFF03u, flags, 0);
        if (trailing)
            w.Word(0xDEADBEEF).Word(0x12345678);
        return w.bytes;
    }
}

TEST(SubProgramBlob, ReadsEveryTableOfAFullBlob)
{
    size_t codeOffset = 0;
    const std::vector<uint8_t> blob = FullBlob();
    ProgramPtr program = Read(blob, &codeOffset);
    ASSERT_NE(nullptr, program);

    EXPECT_EQ(25, program->m_GpuProgramType);
    EXPECT_EQ(kShaderHardwareTierAny, program->m_ShaderHardwareTier);
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(GetOrCreateShaderKeyword("BLOB_KEYWORD_A")));
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(GetOrCreateShaderKeyword("BLOB_KEYWORD_B")));
    EXPECT_EQ(2, program->m_KeywordSet.Count());

    // Header 24 bytes, the keyword count, two strings of 4 + 16 bytes, the code length word.
    EXPECT_EQ(24u + 4 + 20 + 20 + 4, codeOffset);
    ASSERT_EQ(5u, program->m_ProgramCode.size());
    EXPECT_EQ(0, std::memcmp(blob.data() + codeOffset, "abcde", 5));
    EXPECT_EQ(0, std::memcmp(program->m_ProgramCode.data(), "abcde", 5));

    // (2, -1) binds nothing; the second source for target 13 replaces the first.
    ASSERT_EQ(2u, program->m_Channels.m_Channels.size());
    EXPECT_EQ(0, program->m_Channels.m_Channels[0].source);
    EXPECT_EQ(12, program->m_Channels.m_Channels[0].target);
    EXPECT_EQ(3, program->m_Channels.m_Channels[1].source);
    EXPECT_EQ(13, program->m_Channels.m_Channels[1].target);
    EXPECT_EQ(0x100 | 0xF, program->m_Channels.m_SourceMap);

    ASSERT_EQ(1u, program->m_VectorParams.size());
    EXPECT_EQ("_Loose", program->m_VectorParams[0].m_Name);
    EXPECT_EQ(16, program->m_VectorParams[0].m_Index);
    EXPECT_EQ(4, program->m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, program->m_MatrixParams.size());
    EXPECT_EQ("_LooseMatrix", program->m_MatrixParams[0].m_Name);
    EXPECT_EQ(4, program->m_MatrixParams[0].m_RowCount);

    ASSERT_EQ(2u, program->m_ConstantBuffers.size());
    const ConstantBuffer& perDraw = program->m_ConstantBuffers[0];
    EXPECT_EQ("VertexGlobals", perDraw.m_Name);
    EXPECT_EQ(128, perDraw.m_Size);
    ASSERT_EQ(2u, perDraw.m_VectorParams.size());
    EXPECT_EQ("_Color", perDraw.m_VectorParams[0].m_Name);
    // Read before its struct existed: it stays under the dotted name.
    EXPECT_EQ("Light.early", perDraw.m_VectorParams[1].m_Name);
    EXPECT_EQ(80, perDraw.m_VectorParams[1].m_Index);
    ASSERT_EQ(1u, perDraw.m_MatrixParams.size());
    EXPECT_EQ("_World", perDraw.m_MatrixParams[0].m_Name);
    ASSERT_EQ(1u, perDraw.m_StructParams.size());
    const StructParameter& light = perDraw.m_StructParams[0];
    EXPECT_EQ("Light", light.m_Name);
    EXPECT_EQ(96, light.m_Index);
    EXPECT_EQ(2, light.m_ArraySize);
    EXPECT_EQ(16, light.m_StructSize);
    ASSERT_EQ(1u, light.m_VectorMembers.size());
    EXPECT_EQ("position", light.m_VectorMembers[0].m_Name);
    ASSERT_EQ(1u, light.m_MatrixMembers.size());
    EXPECT_EQ("transform", light.m_MatrixMembers[0].m_Name);
    EXPECT_EQ(3, light.m_MatrixMembers[0].m_RowCount);
    EXPECT_EQ(2, light.m_MatrixMembers[0].m_ArraySize);
    EXPECT_EQ(1, light.m_MatrixMembers[0].m_Type);
    const ConstantBuffer& second = program->m_ConstantBuffers[1];
    EXPECT_EQ("Second", second.m_Name);
    EXPECT_EQ(16, second.m_Size);
    ASSERT_EQ(1u, second.m_VectorParams.size());
    EXPECT_EQ("_Tint", second.m_VectorParams[0].m_Name);
    EXPECT_EQ(4, second.m_VectorParams[0].m_ArraySize);
    EXPECT_EQ(2, second.m_VectorParams[0].m_Dim);

    ASSERT_EQ(2u, program->m_TextureParams.size());
    EXPECT_EQ("_MainTex", program->m_TextureParams[0].m_Name);
    EXPECT_EQ(3, program->m_TextureParams[0].m_Index);
    EXPECT_EQ(2, program->m_TextureParams[0].m_Dim);
    EXPECT_EQ(5, program->m_TextureParams[0].m_SamplerIndex);
    EXPECT_TRUE(program->m_TextureParams[0].m_MultiSampled);
    EXPECT_EQ(3, program->m_TextureParams[1].m_Dim);
    EXPECT_EQ(-1, program->m_TextureParams[1].m_SamplerIndex);
    EXPECT_FALSE(program->m_TextureParams[1].m_MultiSampled);
    ASSERT_EQ(1u, program->m_ConstantBufferBindings.size());
    EXPECT_EQ("VertexGlobals", program->m_ConstantBufferBindings[0].m_Name);
    EXPECT_EQ(1, program->m_ConstantBufferBindings[0].m_Index);
    ASSERT_EQ(1u, program->m_BufferParams.size());
    EXPECT_EQ(2, program->m_BufferParams[0].m_Index);
    ASSERT_EQ(1u, program->m_UAVParams.size());
    EXPECT_EQ(4, program->m_UAVParams[0].m_Index);
    EXPECT_EQ(9, program->m_UAVParams[0].m_OriginalIndex);
    ASSERT_EQ(1u, program->m_Samplers.size());
    EXPECT_EQ(0xABCu, program->m_Samplers[0].sampler);
    EXPECT_EQ(5, program->m_Samplers[0].bindPoint);

    EXPECT_NE(nullptr, Read(FullBlob(kCurrentVersion, true)));
}

// Word by word, as a blob of version 201703280 lays it out.
TEST(SubProgramBlob, ReadsAHandAssembledBlob)
{
    const uint32_t words[] = {
        201703280u,                 // version: structs, no multisampled word
        9,                          // program type
        0, 0, 0, 0,                 // four uninterpreted words
        0,                          // keyword count
        3, 'x' | 'y' << 8 | 'z' << 16, // code: three bytes and one padding byte
        0,                          // source map
        1, 5, 14,                   // one channel pair: source 5 feeds target 14
        1,                          // one constant-buffer record (the loose one)
        1, 'G',                     // its name "G"
        64,                         // its size (dropped)
        1,                          // one parameter
        2, 'u' | 'v' << 8,          // "uv"
        0, 1, 2, 0, 0, 8,           // type 0, 1 row, 2 columns, vector, array size 0, index 8
        1,                          // one struct, but no constant buffer to hold it
        1, 'S', 0, 1, 16,           // "S": index 0, array size 1, size 16
        1,                          // one member
        1, 'a', 0, 1, 4, 0, 0, 4,   // "a" becomes the loose "S.a"
        1,                          // one binding
        1, 'T', 0, 7, 0xFFFFFF02u,  // texture "T" at 7, 2D, no sampler
    };
    std::vector<uint8_t> bytes(sizeof(words));
    std::memcpy(bytes.data(), words, sizeof(words));
    size_t codeOffset = 0;
    ProgramPtr program = Read(bytes, &codeOffset);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(9, program->m_GpuProgramType);
    EXPECT_EQ(32u, codeOffset);
    EXPECT_EQ(3u, program->m_ProgramCode.size());
    EXPECT_EQ((1 << 5), program->m_Channels.m_SourceMap);
    EXPECT_TRUE(program->m_ConstantBuffers.empty());
    ASSERT_EQ(2u, program->m_VectorParams.size());
    EXPECT_EQ("uv", program->m_VectorParams[0].m_Name);
    EXPECT_EQ(8, program->m_VectorParams[0].m_Index);
    EXPECT_EQ("S.a", program->m_VectorParams[1].m_Name);
    ASSERT_EQ(1u, program->m_TextureParams.size());
    EXPECT_EQ(-1, program->m_TextureParams[0].m_SamplerIndex);
    EXPECT_FALSE(program->m_TextureParams[0].m_MultiSampled);
    EXPECT_EQ(9u, PeekSubProgramBlobType(bytes.data(), bytes.data() + bytes.size()));
}

TEST(SubProgramBlob, VersionsDecideTheStructSectionAndTheMultisampledWord)
{
    struct Case
    {
        uint32_t version;
        bool readable;
        bool hasStruct;
    };
    const Case cases[] = {
        {201609010u, false, false},
        {201609011u, true, false},
        {201703279u, true, false},
        {201703280u, true, true},
        {201708219u, true, true},
        {201708220u, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        const std::vector<uint8_t> blob = FullBlob(c.version);
        ProgramPtr program = Read(blob);
        const uint32_t peek = PeekSubProgramBlobType(blob.data(), blob.data() + blob.size());
        if (!c.readable)
        {
            EXPECT_EQ(nullptr, program);
            EXPECT_EQ(0u, peek);
            continue;
        }
        EXPECT_EQ(25u, peek);
        ASSERT_NE(nullptr, program);
        ASSERT_EQ(2u, program->m_ConstantBuffers.size());
        EXPECT_EQ(c.hasStruct ? 1u : 0u, program->m_ConstantBuffers[0].m_StructParams.size());
        ASSERT_EQ(2u, program->m_TextureParams.size());
        EXPECT_EQ(c.version > kSubProgramBlobMultisampledAfter, program->m_TextureParams[0].m_MultiSampled);
        EXPECT_EQ(1u, program->m_Samplers.size());
    }
}

TEST(SubProgramBlob, ShortBlobsAreRefusedAndPeekedAsZero)
{
    const std::vector<uint8_t> full = FullBlob();
    for (size_t size : {size_t(0), size_t(3), size_t(4), size_t(7)})
    {
        const std::vector<uint8_t> part(full.begin(), full.begin() + size);
        EXPECT_EQ(0u, PeekSubProgramBlobType(part.data(), part.data() + part.size())) << size;
        EXPECT_EQ(nullptr, Read(part)) << size;
    }
    EXPECT_EQ(25u, PeekSubProgramBlobType(full.data(), full.data() + 8));
}

TEST(SubProgramBlob, ACodeLengthThatFillsTheRestFailsAtTheNextField)
{
    SubProgramBlobWriter w;
    w.Header(kCurrentVersion, 1, {});
    w.Word(5);
    w.bytes.insert(w.bytes.end(), {'a', 'b', 'c', 'd', 'e'});
    EXPECT_EQ(nullptr, Read(w.bytes));
    // One byte short of the code itself.
    w.bytes.pop_back();
    EXPECT_EQ(nullptr, Read(w.bytes));
}

// Every prefix of a blob without trailing bytes lacks a field it must hold.
TEST(SubProgramBlob, EveryTruncationIsRefused)
{
    const std::vector<uint8_t> full = FullBlob();
    for (size_t size = 0; size < full.size(); ++size)
    {
        const std::vector<uint8_t> part(full.begin(), full.begin() + size);
        EXPECT_EQ(nullptr, Read(part)) << size;
    }
}

// A damaged word is either a value (the read goes on) or a length or count: huge ones run past
// the end and are refused, without reading outside the blob or wrapping the cursor.
TEST(SubProgramBlob, DamagedLengthWordsAreRefusedNeverFollowed)
{
    const std::vector<uint8_t> full = FullBlob();
    const uint32_t flips[] = {0xFFFFFFFFu, 0xFFFFFFFDu, 0x80000000u, 0x7FFFFFFFu, uint32_t(full.size()), uint32_t(full.size()) + 1};
    int refused = 0;
    for (size_t at = 0; at + 4 <= full.size(); at += 4)
    {
        for (uint32_t flip : flips)
        {
            std::vector<uint8_t> damaged = full;
            std::memcpy(damaged.data() + at, &flip, 4);
            size_t codeOffset = 0;
            ProgramPtr program = Read(damaged, &codeOffset);
            if (program == nullptr)
            {
                ++refused;
                continue;
            }
            EXPECT_LE(codeOffset + program->m_ProgramCode.size(), damaged.size()) << at;
        }
    }
    EXPECT_GT(refused, 0);

    // The code length word itself: greater than what remains is a refusal, not a copy.
    const size_t codeLengthAt = 24 + 4 + 20 + 20;
    for (uint32_t flip : flips)
    {
        std::vector<uint8_t> damaged = full;
        std::memcpy(damaged.data() + codeLengthAt, &flip, 4);
        EXPECT_EQ(nullptr, Read(damaged)) << flip;
    }
}

TEST(SubProgramBlob, ReadBlobStringChecksLengthAndPadding)
{
    SubProgramBlobWriter w;
    w.String("abcde").Word(7);
    const uint8_t* cursor = w.bytes.data();
    EngineString text(kMemTempAlloc);
    ASSERT_TRUE(ReadBlobString(cursor, w.bytes.data() + w.bytes.size(), text));
    EXPECT_EQ("abcde", text);
    EXPECT_EQ(w.bytes.data() + 12, cursor);
    // The text fits but its padding does not.
    const uint8_t* start = w.bytes.data();
    EXPECT_FALSE(ReadBlobString(start, w.bytes.data() + 9, text));
    EXPECT_EQ(w.bytes.data(), start);
    EXPECT_FALSE(ReadBlobString(start, w.bytes.data() + 3, text));
}

TEST(SubProgramBlob, BindAndMergeChannels)
{
    ParserBindChannels channels;
    channels.Bind(2, -1);
    EXPECT_TRUE(channels.m_Channels.empty());
    EXPECT_EQ(1 << 2, channels.m_SourceMap);
    channels.Bind(0, 12);
    channels.Bind(1, 12);
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(1, channels.m_Channels[0].source);
    EXPECT_EQ(0x7, channels.m_SourceMap);
    // The bit comes from the low five bits of the source.
    channels.Bind(33, 20);
    EXPECT_EQ(0x7, channels.m_SourceMap);

    ParserBindChannels other;
    ShaderBindChannel skipped;
    skipped.source = -1;
    skipped.target = 14;
    other.m_Channels.push_back(skipped);
    ShaderBindChannel kept;
    kept.source = 7;
    kept.target = 15;
    other.m_Channels.push_back(kept);
    channels.Merge(other);
    ASSERT_EQ(3u, channels.m_Channels.size());
    EXPECT_EQ(15, channels.m_Channels[2].target);
    EXPECT_EQ(0x7 | (1 << 7), channels.m_SourceMap);
}

TEST(SubProgramBlob, DottedNamesFindTheStructOfTheLastBufferOnly)
{
    SerializedSubProgram program;
    program.AddStructParam("Lost", 0, 1, 16); // no buffer yet: nothing
    program.AddVectorParam("Lost.a", 0, 0, 0, 4);
    ASSERT_EQ(1u, program.m_VectorParams.size());
    EXPECT_EQ("Lost.a", program.m_VectorParams[0].m_Name);

    program.AddConstantBuffer("First", 32);
    program.AddStructParam("S", 0, 1, 16);
    program.AddConstantBuffer("Second", 32);
    program.AddVectorParam("S.a", 0, 0, 0, 4); // S belongs to the first buffer
    program.AddStructParam("SS", 0, 1, 16);
    program.AddMatrixParam("SS.m", 0, 0, 0, 4);
    program.AddMatrixParam("S", 0, 0, 0, 4);
    const ConstantBuffer& second = program.m_ConstantBuffers[1];
    ASSERT_EQ(1u, second.m_VectorParams.size());
    EXPECT_EQ("S.a", second.m_VectorParams[0].m_Name);
    ASSERT_EQ(1u, second.m_StructParams[0].m_MatrixMembers.size());
    EXPECT_EQ("m", second.m_StructParams[0].m_MatrixMembers[0].m_Name);
    ASSERT_EQ(1u, second.m_MatrixParams.size());
    EXPECT_EQ("S", second.m_MatrixParams[0].m_Name);
}
