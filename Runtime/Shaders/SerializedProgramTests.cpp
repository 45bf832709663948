// The stored forms of the serialized sub-program records: byte-exact records assembled by hand
// from the layout (so that reader and writer cannot share a mistake), both byte orders, the
// type tree the builder describes, and reads through older stored layouts.
#include "Runtime/Shaders/SerializedProgram.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Little-endian bytes appended field by field, padded like the stream.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Shifting takes the low byte first whatever the host's byte order, so Word(0x1234)
        // appends 34 12 00 00. Negative values are cast to uint32_t by the callers and keep their
        // two's complement bits.
        Bytes& Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                data.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        Bytes& Byte(uint8_t value)
        {
            data.push_back(value);
            return *this;
        }
        // Appends two bytes without padding, because array elements lie back to back and a Pad
        // follows only after the last one.
        Bytes& Short(uint16_t value) { return Byte(uint8_t(value)).Byte(uint8_t(value >> 8)); }
        // Padding counts from the start of this buffer, not from the start of the current field.
        // It adds nothing when the size is already a multiple of four, which includes an empty
        // array's zero bytes.
        Bytes& Pad()
        {
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
        // The other buffer was padded relative to its own start, so its padding stays right only
        // if this buffer's size is a multiple of four here. Pass a different object: inserting a
        // vector's own range into itself is undefined.
        Bytes& Append(const Bytes& other)
        {
            data.insert(data.end(), other.data.begin(), other.data.end());
            return *this;
        }
    };

    // A vector or matrix parameter: three ints, two bytes, padding.
    Bytes ValueParameterBytes(int32_t nameIndex, int32_t index, int32_t arraySize, int8_t type, int8_t dim)
    {
        // Three words and two bytes make 14 bytes, and Pad brings them to 16. The result can
        // therefore be appended repeatedly without upsetting the alignment of what follows.
        Bytes b;
        b.Word(uint32_t(nameIndex)).Word(uint32_t(index)).Word(uint32_t(arraySize)).Byte(uint8_t(type)).Byte(uint8_t(dim)).Pad();
        return b;
    }

    // Builds a parameter as a reader would leave it, with m_Name untouched. The type is an int32_t
    // in memory but takes one byte in the stored record.
    VectorParameter MakeVector(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int8_t dim)
    {
        VectorParameter p;
        p.m_NameIndex = nameIndex;
        p.m_Index = index;
        p.m_ArraySize = arraySize;
        p.m_Type = type;
        p.m_Dim = dim;
        return p;
    }

    // The same as MakeVector except that the last byte is the row count, which is why
    // ValueParameterBytes serves for both kinds of record.
    MatrixParameter MakeMatrix(int32_t nameIndex, int32_t index, int32_t arraySize, int32_t type, int8_t rows)
    {
        MatrixParameter p;
        p.m_NameIndex = nameIndex;
        p.m_Index = index;
        p.m_ArraySize = arraySize;
        p.m_Type = type;
        p.m_RowCount = rows;
        return p;
    }

    // A sub-program with something in every table, and its stored bytes assembled by hand.
    SerializedSubProgram FullSubProgram()
    {
        // The values here and the bytes in FullSubProgramBytes must be changed together, and
        // ExpectFullSubProgram repeats several of them as literals. Neighbouring fields mostly
        // differ in value, so that two swapped fields show up as a mismatch.
        SerializedSubProgram s;
        s.m_BlobIndex = 7;
        // Three channels of two bytes make six, an odd number of pairs, so the stored array needs
        // two bytes of padding before the source map.
        s.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 12});
        s.m_Channels.m_Channels.push_back(ShaderBindChannel{3, 15});
        // A source of -1 is stored as 0xFF and has to come back as -1, not 255.
        s.m_Channels.m_Channels.push_back(ShaderBindChannel{-1, 27});
        s.m_Channels.m_SourceMap = 9;
        s.m_KeywordIndices.push_back(4);
        // The two bytes differ, so a wrong byte order inside a 16-bit element cannot go unnoticed.
        s.m_KeywordIndices.push_back(0x1234);
        s.m_ShaderHardwareTier = 1;
        s.m_GpuProgramType = 6;
        s.m_VectorParams.push_back(MakeVector(3, 16, 0, 0, 4));
        s.m_VectorParams.push_back(MakeVector(5, 32, 2, 1, 2));
        s.m_MatrixParams.push_back(MakeMatrix(6, 48, 0, 0, 4));
        TextureParameter texture;
        texture.m_NameIndex = 8;
        texture.m_Index = 1;
        texture.m_SamplerIndex = 2;
        texture.m_MultiSampled = true;
        texture.m_Dim = 4;
        s.m_TextureParams.push_back(texture);
        BufferBinding buffer;
        buffer.m_NameIndex = 9;
        buffer.m_Index = 3;
        s.m_BufferParams.push_back(buffer);
        // A constant buffer nests the same parameter records one level deeper, and its struct
        // nests them once more, so this one entry exercises the element layouts at three depths.
        ConstantBuffer cb;
        cb.m_NameIndex = 10;
        cb.m_MatrixParams.push_back(MakeMatrix(11, 0, 0, 0, 3));
        cb.m_VectorParams.push_back(MakeVector(12, 64, 0, 5, 3));
        StructParameter st;
        st.m_NameIndex = 13;
        st.m_Index = 80;
        st.m_ArraySize = 2;
        st.m_StructSize = 32;
        st.m_VectorMembers.push_back(MakeVector(14, 0, 0, 2, 1));
        st.m_MatrixMembers.push_back(MakeMatrix(15, 16, 0, 0, 2));
        cb.m_StructParams.push_back(st);
        // The struct array starts at 80 and holds 2 elements of 32 bytes, so it ends at 80 + 2 *
        // 32 = 144, the size given here.
        cb.m_Size = 144;
        s.m_ConstantBuffers.push_back(cb);
        BufferBinding cbBinding;
        // Name index 10 is also the constant buffer's own name index: the binding refers to that
        // buffer by name.
        cbBinding.m_NameIndex = 10;
        cbBinding.m_Index = 1;
        s.m_ConstantBufferBindings.push_back(cbBinding);
        UAVParameter uav;
        uav.m_NameIndex = 16;
        uav.m_Index = 2;
        uav.m_OriginalIndex = 5;
        s.m_UAVParams.push_back(uav);
        // The top bit is set, so the value tests that all 32 bits pass through unsigned; its
        // stored bytes are 01 00 00 A5.
        s.m_Samplers.push_back(SamplerParameter{0xA5000001u, 3});
        s.m_ShaderRequirements = 0x21;
        return s;
    }

    Bytes FullSubProgramBytes()
    {
        // Fields follow the order in which the record is stored, and every table starts with its
        // element count as a word. The whole record comes to 276 bytes, a multiple of four, so
        // another record can follow directly.
        Bytes b;
        b.Word(7);
        // The count, six channel bytes, two bytes of padding, then the source map: 4 + 8 + 4 = 16
        // bytes.
        b.Word(3).Byte(0).Byte(12).Byte(3).Byte(15).Byte(0xFF).Byte(27).Pad().Word(9);
        // Two 16-bit indices fill a word exactly, so this Pad adds nothing; with an odd number of
        // keywords it would add two bytes.
        b.Word(2).Short(4).Short(0x1234).Pad();
        // Tier and program type share one word, with a single padding after the second byte rather
        // than one after each.
        b.Byte(1).Byte(6).Pad();
        b.Word(2).Append(ValueParameterBytes(3, 16, 0, 0, 4)).Append(ValueParameterBytes(5, 32, 2, 1, 2));
        b.Word(1).Append(ValueParameterBytes(6, 48, 0, 0, 4));
        // The multisample flag and the dimension are single bytes behind three words, giving the
        // texture record the same 16 bytes as a vector or matrix record.
        b.Word(1).Word(8).Word(1).Word(2).Byte(1).Byte(4).Pad();
        b.Word(1).Word(9).Word(3);
        b.Word(1).Word(10);
        // Inside a constant buffer the matrices come before the vectors, the reverse of the
        // sub-program's own tables and of the struct members below.
        b.Word(1).Append(ValueParameterBytes(11, 0, 0, 0, 3));
        b.Word(1).Append(ValueParameterBytes(12, 64, 0, 5, 3));
        b.Word(1).Word(13).Word(80).Word(2).Word(32);
        b.Word(1).Append(ValueParameterBytes(14, 0, 0, 2, 1));
        b.Word(1).Append(ValueParameterBytes(15, 16, 0, 0, 2));
        // The buffer's size is stored last, after its nested tables, so a miscounted nested record
        // shifts it and all that follows.
        b.Word(144);
        b.Word(1).Word(10).Word(1);
        b.Word(1).Word(16).Word(2).Word(5);
        b.Word(1).Word(0xA5000001u).Word(3);
        b.Word(0x21);
        return b;
    }

    void ExpectSameValues(const VectorParameter& a, const VectorParameter& b)
    {
        // The checks do not stop at the first difference, so one run reports every differing
        // field. m_Name is left out because it is not part of the stored record.
        EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
        EXPECT_EQ(a.m_Index, b.m_Index);
        EXPECT_EQ(a.m_ArraySize, b.m_ArraySize);
        EXPECT_EQ(a.m_Type, b.m_Type);
        EXPECT_EQ(a.m_Dim, b.m_Dim);
    }

    void ExpectSameValues(const MatrixParameter& a, const MatrixParameter& b)
    {
        EXPECT_EQ(a.m_NameIndex, b.m_NameIndex);
        EXPECT_EQ(a.m_Index, b.m_Index);
        EXPECT_EQ(a.m_ArraySize, b.m_ArraySize);
        EXPECT_EQ(a.m_Type, b.m_Type);
        EXPECT_EQ(a.m_RowCount, b.m_RowCount);
    }

    void ExpectFullSubProgram(const SerializedSubProgram& s)
    {
        // Whole parameter records are compared with a freshly built object, other fields with
        // literals. Sizes use ASSERT because the indexing after them would otherwise run past the
        // end. A failed ASSERT leaves this function only, and the calling test carries on.
        const SerializedSubProgram expected = FullSubProgram();
        EXPECT_EQ(7u, s.m_BlobIndex);
        ASSERT_EQ(3u, s.m_Channels.m_Channels.size());
        EXPECT_EQ(3, s.m_Channels.m_Channels[1].source);
        EXPECT_EQ(15, s.m_Channels.m_Channels[1].target);
        EXPECT_EQ(-1, s.m_Channels.m_Channels[2].source);
        EXPECT_EQ(9, s.m_Channels.m_SourceMap);
        ASSERT_EQ(2u, s.m_KeywordIndices.size());
        EXPECT_EQ(0x1234, s.m_KeywordIndices[1]);
        EXPECT_EQ(1, s.m_ShaderHardwareTier);
        EXPECT_EQ(6, s.m_GpuProgramType);
        ASSERT_EQ(2u, s.m_VectorParams.size());
        ExpectSameValues(expected.m_VectorParams[0], s.m_VectorParams[0]);
        ExpectSameValues(expected.m_VectorParams[1], s.m_VectorParams[1]);
        ASSERT_EQ(1u, s.m_MatrixParams.size());
        ExpectSameValues(expected.m_MatrixParams[0], s.m_MatrixParams[0]);
        ASSERT_EQ(1u, s.m_TextureParams.size());
        EXPECT_TRUE(s.m_TextureParams[0].m_MultiSampled);
        EXPECT_EQ(4, s.m_TextureParams[0].m_Dim);
        EXPECT_EQ(2, s.m_TextureParams[0].m_SamplerIndex);
        ASSERT_EQ(1u, s.m_BufferParams.size());
        EXPECT_EQ(3, s.m_BufferParams[0].m_Index);
        ASSERT_EQ(1u, s.m_ConstantBuffers.size());
        const ConstantBuffer& cb = s.m_ConstantBuffers[0];
        EXPECT_EQ(144, cb.m_Size);
        ASSERT_EQ(1u, cb.m_MatrixParams.size());
        ExpectSameValues(expected.m_ConstantBuffers[0].m_MatrixParams[0], cb.m_MatrixParams[0]);
        ASSERT_EQ(1u, cb.m_VectorParams.size());
        ExpectSameValues(expected.m_ConstantBuffers[0].m_VectorParams[0], cb.m_VectorParams[0]);
        ASSERT_EQ(1u, cb.m_StructParams.size());
        EXPECT_EQ(32, cb.m_StructParams[0].m_StructSize);
        ASSERT_EQ(1u, cb.m_StructParams[0].m_VectorMembers.size());
        ExpectSameValues(expected.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0], cb.m_StructParams[0].m_VectorMembers[0]);
        ASSERT_EQ(1u, cb.m_StructParams[0].m_MatrixMembers.size());
        ExpectSameValues(expected.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0], cb.m_StructParams[0].m_MatrixMembers[0]);
        ASSERT_EQ(1u, s.m_ConstantBufferBindings.size());
        EXPECT_EQ(1, s.m_ConstantBufferBindings[0].m_Index);
        ASSERT_EQ(1u, s.m_UAVParams.size());
        EXPECT_EQ(5, s.m_UAVParams[0].m_OriginalIndex);
        ASSERT_EQ(1u, s.m_Samplers.size());
        EXPECT_EQ(0xA5000001u, s.m_Samplers[0].sampler);
        EXPECT_EQ(3, s.m_Samplers[0].bindPoint);
        EXPECT_EQ(0x21, s.m_ShaderRequirements);
        // Names are not stored: they stay empty until the pass resolves them.
        EXPECT_STREQ("", s.m_VectorParams[0].m_Name.c_str());
    }

    // An older stored layout of a sub-program: no tier and no requirements.
    struct SubProgramWithoutTierAndRequirements
    {
        // The preset 2 here and the 7 below differ from what a new SerializedSubProgram holds, so
        // finding them after a read proves that they came from the stream.
        uint32_t m_BlobIndex = 2;
        ParserBindChannels m_Channels;
        dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
        int8_t m_GpuProgramType = 7;
        dynamic_array<VectorParameter> m_VectorParams{kMemShader};

        // Returns the current record's type name, so the tree built from this struct describes an
        // earlier form of the same type rather than an unrelated one.
        static const char* GetTypeString() { return "SerializedSubProgram"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The same version that the type tree test expects of the current record, so the two
            // layouts differ in their fields and not in their version.
            transfer.SetVersion(2);
            transfer.Transfer(m_BlobIndex, "m_BlobIndex");
            transfer.Transfer(m_Channels, "m_Channels");
            transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
            transfer.Transfer(m_GpuProgramType, "m_GpuProgramType");
            // Here one byte precedes the alignment and three padding bytes follow it, whereas the
            // current layout has two bytes and two of padding. A reader that assumed the current
            // layout would take the program type for the tier.
            transfer.Align();
            transfer.Transfer(m_VectorParams, "m_VectorParams");
        }
    };
}

TEST(SerializedProgram, EmptySubProgramTakesFiftySixBytes)
{
    SerializedSubProgram empty;
    Bytes expected;
    // Blob index, channel count, source map and keyword count are four words; the default tier 3
    // and program type 0 share the fifth. That makes 20 bytes.
    expected.Word(0xFFFFFFFFu).Word(0).Word(0).Word(0).Byte(3).Byte(0).Pad();
    // One zero count for each of the eight tables: vectors, matrices, textures, buffers, constant
    // buffers, their bindings, UAVs and samplers.
    for (int i = 0; i < 8; ++i)
        expected.Word(0);
    // The shader requirements bring the total to 20 + 32 + 4 = 56 bytes.
    expected.Word(0);
    // Checks the hand-built bytes first, so that a slip in the expectation is not mistaken for one
    // in the writer.
    ASSERT_EQ(56u, expected.data.size());
    EXPECT_EQ(expected.data, WriteThroughTransfer(empty));
}

TEST(SerializedProgram, ChannelsAndKeywordIndicesArePaddedToFour)
{
    struct Case
    {
        int channels;
        int keywords;
        size_t size;
    };
    // Each size is the empty record's 56 bytes plus both arrays, each rounded up to four by
    // itself. One channel and three keywords give 56 + 4 + 8 = 68; padding the two arrays together
    // would give 64.
    const Case cases[] = {{1, 0, 60}, {2, 0, 60}, {3, 0, 64}, {0, 3, 64}, {0, 2, 60}, {1, 3, 68}};
    for (const Case& c : cases)
    {
        SerializedSubProgram s;
        for (int i = 0; i < c.channels; ++i)
            s.m_Channels.m_Channels.push_back(ShaderBindChannel{i, 12 + i});
        for (int i = 0; i < c.keywords; ++i)
            s.m_KeywordIndices.push_back(uint16_t(i));
        EXPECT_EQ(c.size, WriteThroughTransfer(s).size()) << c.channels << " channels, " << c.keywords << " keywords";
    }
}

TEST(SerializedProgram, VectorParameterTakesSixteenBytes)
{
    VectorParameter p = MakeVector(3, 16, 0, 0, 4);
    // Index 16 appears as 0x10 in the second word. The type 0 and dimension 4 follow the three
    // words, and two zero bytes complete the sixteenth.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0};
    EXPECT_EQ(expected, WriteThroughTransfer(p));
}

TEST(SerializedProgram, ByteWideEnumerationsAreSignExtended)
{
    SerializedSubProgram s;
    s.m_ShaderHardwareTier = -1;
    s.m_GpuProgramType = 0x1FE; // only the low byte is stored
    // 200 does not fit a signed byte: it is stored as 0xC8 and reads back as 200 - 256 = -56.
    s.m_Channels.m_Channels.push_back(ShaderBindChannel{-1, 200});
    const std::vector<uint8_t> bytes = WriteThroughTransfer(s);
    // The blob index and the channel count take bytes 0 to 7, so the first channel is at 8 and 9.
    // Two bytes of padding, the source map and the keyword count follow, which puts the tier at 20
    // and the program type at 21.
    EXPECT_EQ(0xFF, bytes[8]);
    EXPECT_EQ(200, bytes[9]);
    EXPECT_EQ(0xFF, bytes[20]);
    EXPECT_EQ(0xFE, bytes[21]);

    SerializedSubProgram back;
    ReadThroughTransfer(back, bytes);
    EXPECT_EQ(-1, back.m_ShaderHardwareTier);
    // The stored low byte 0xFE is sign-extended on reading, so 0x1FE comes back as -2 and not as
    // 254.
    EXPECT_EQ(-2, back.m_GpuProgramType);
    ASSERT_EQ(1u, back.m_Channels.m_Channels.size());
    EXPECT_EQ(-1, back.m_Channels.m_Channels[0].source);
    EXPECT_EQ(-56, back.m_Channels.m_Channels[0].target);
}

TEST(SerializedProgram, FullSubProgramMatchesHandAssembledBytes)
{
    SerializedSubProgram s = FullSubProgram();
    const Bytes expected = FullSubProgramBytes();
    // Writing and reading are each held against the hand-made bytes. A plain round trip would pass
    // even if both sides shared the same wrong order or padding.
    EXPECT_EQ(expected.data, WriteThroughTransfer(s));

    SerializedSubProgram read;
    ReadThroughTransfer(read, expected.data);
    ExpectFullSubProgram(read);
}

TEST(SerializedProgram, ProgramIsCountSubProgramsAndPadding)
{
    SerializedProgram program;
    program.m_SubPrograms.push_back(FullSubProgram());
    program.m_SubPrograms.push_back(SerializedSubProgram());
    Bytes expected;
    // Sub-programs follow the count with nothing between them, since each record already ends on a
    // multiple of four.
    expected.Word(2).Append(FullSubProgramBytes());
    expected.Word(0xFFFFFFFFu).Word(0).Word(0).Word(0).Byte(3).Byte(0).Pad();
    // Nine words this time: the eight empty tables and the shader requirements together.
    for (int i = 0; i < 9; ++i)
        expected.Word(0);
    EXPECT_EQ(expected.data, WriteThroughTransfer(program));

    SerializedProgram read;
    ReadThroughTransfer(read, expected.data);
    ASSERT_EQ(2u, read.m_SubPrograms.size());
    ExpectFullSubProgram(read.m_SubPrograms[0]);
    // The second element must show its own defaults, which also proves that reading the long first
    // record ended at exactly the right byte.
    EXPECT_EQ(kSubProgramNotInBlob, read.m_SubPrograms[1].m_BlobIndex);
    EXPECT_EQ(kShaderHardwareTierAny, read.m_SubPrograms[1].m_ShaderHardwareTier);
}

TEST(SerializedProgram, SwappedByteOrderRoundTrips)
{
    SerializedProgram program;
    program.m_SubPrograms.push_back(FullSubProgram());
    const std::vector<uint8_t> swapped = WriteThroughTransfer<StreamWriteTransferSwapped>(program);
    // Swapping reverses bytes within a value but moves no field, so the length stays the same.
    EXPECT_EQ(WriteThroughTransfer(program).size(), swapped.size());
    // The first word is the sub-program count, 1, stored here as 00 00 00 01. Without this check
    // the round trip would also pass if neither side swapped anything.
    EXPECT_EQ(0, swapped[0]);
    EXPECT_EQ(1, swapped[3]);
    SerializedProgram read;
    ReadThroughTransfer<StreamReadTransferSwapped>(read, swapped);
    ASSERT_EQ(1u, read.m_SubPrograms.size());
    ExpectFullSubProgram(read.m_SubPrograms[0]);
}

TEST(SerializedProgram, ReadingResizesEveryTable)
{
    SerializedSubProgram s = FullSubProgram();
    SerializedSubProgram empty;
    // The target starts with entries in every table, so a reader that appended, or skipped a table
    // whose count is zero, would leave old entries behind.
    ReadThroughTransfer(s, WriteThroughTransfer(empty));
    EXPECT_TRUE(s.m_VectorParams.empty());
    EXPECT_TRUE(s.m_ConstantBuffers.empty());
    EXPECT_TRUE(s.m_Channels.m_Channels.empty());
    EXPECT_TRUE(s.m_KeywordIndices.empty());
    EXPECT_EQ(kShaderHardwareTierAny, s.m_ShaderHardwareTier);
}

TEST(SerializedProgram, ShortStreamReadsZerosPastTheEnd)
{
    const Bytes full = FullSubProgramBytes();
    // The first 24 bytes are the blob index (4), the channel array (4 + 8), the source map (4) and
    // the keyword count (4). The stream therefore ends just after announcing two keywords, before
    // the first of them.
    std::vector<uint8_t> truncated(full.data.begin(), full.data.begin() + 24);
    SerializedSubProgram s;
    // The capture has to exist before the read, because the message is logged while reading.
    LogTestCapture capture;
    ReadThroughTransfer(s, truncated);
    ASSERT_FALSE(capture.listened.empty());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("is corrupted"));
    // The blob index lies within the bytes that remain and must survive. The vector table's count
    // lies beyond them and reads as zero, which leaves that table empty.
    EXPECT_EQ(7u, s.m_BlobIndex);
    EXPECT_TRUE(s.m_VectorParams.empty());
    EXPECT_EQ(0, s.m_ShaderRequirements);
}

TEST(SerializedProgram, TypeTreeDescribesTheStoredLayout)
{
    SerializedProgram program;
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, program, "progVertex");
    const std::string text = DumpTree(tree);
    // A selection of lines, not the whole dump. The node indices still pin the omitted ones: the
    // vector element is node 23 and m_Dim node 28, so four fields lie between them. ByteSize 14 is
    // the sum of the fields without the two padding bytes. The last entry stops before its index
    // and so leaves that open.
    const char* const expectedLines[] = {
        "progVertex Type:SerializedProgram ByteSize:-1 MetaFlag:32768 (node index: 0)\n",
        "\tm_SubPrograms Type:vector ByteSize:-1 MetaFlag:32768 (node index: 1)\n",
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:49152 IsArray (node index: 2)\n",
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 3)\n",
        "\t\t\tdata Type:SerializedSubProgram ByteSize:-1 MetaFlag:32768 (node index: 4)\n",
        "\t\t\t\tm_BlobIndex Type:unsigned int ByteSize:4 MetaFlag:0 (node index: 5)\n",
        "\t\t\t\tm_Channels Type:ParserBindChannels ByteSize:-1 MetaFlag:32768 (node index: 6)\n",
        "\t\t\t\t\tm_Channels Type:vector ByteSize:-1 MetaFlag:49152 (node index: 7)\n",
        "\t\t\t\t\t\t\tdata Type:ShaderBindChannel ByteSize:2 MetaFlag:0 (node index: 10)\n",
        "\t\t\t\t\t\t\t\tsource Type:SInt8 ByteSize:1 MetaFlag:0 (node index: 11)\n",
        "\t\t\t\t\tm_SourceMap Type:int ByteSize:4 MetaFlag:0 (node index: 13)\n",
        "\t\t\t\tm_KeywordIndices Type:vector ByteSize:-1 MetaFlag:32768 (node index: 14)\n",
        "\t\t\t\t\tArray Type:Array ByteSize:-1 MetaFlag:16384 IsArray (node index: 15)\n",
        "\t\t\t\t\t\tdata Type:UInt16 ByteSize:2 MetaFlag:0 (node index: 17)\n",
        "\t\t\t\tm_ShaderHardwareTier Type:SInt8 ByteSize:1 MetaFlag:0 (node index: 18)\n",
        "\t\t\t\tm_GpuProgramType Type:SInt8 ByteSize:1 MetaFlag:16384 (node index: 19)\n",
        "\t\t\t\t\t\tdata Type:VectorParameter ByteSize:14 MetaFlag:32768 (node index: 23)\n",
        "\t\t\t\t\t\t\tm_Dim Type:SInt8 ByteSize:1 MetaFlag:16384 (node index: 28)\n",
        "\t\t\t\tm_MatrixParams Type:vector ByteSize:-1 MetaFlag:32768 (node index: 29)\n",
        "\t\t\t\t\t\tdata Type:MatrixParameter ByteSize:14 MetaFlag:32768 (node index: 32)\n",
        "\t\t\t\tm_ShaderRequirements Type:int ByteSize:4 MetaFlag:0",
    };
    // Looks for each line anywhere in the dump, so the order of the list does not matter; position
    // is checked through the node index in the text. On a failure the full dump is printed.
    for (const char* line : expectedLines)
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin:\n" << text;

    // The sub-program node carries version 2, every other node the default 1.
    const TypeTreeNode* data = TypeTreeNodeAt(TypeTreeIterator{&tree, 4});
    // Node 4 is the array's data element of type SerializedSubProgram and node 5 its first field,
    // as in the lines above. Adding a node ahead of them means changing these indices too.
    EXPECT_EQ(2, data->m_Version);
    EXPECT_EQ(1, TypeTreeNodeAt(TypeTreeIterator{&tree, 5})->m_Version);
}

TEST(SerializedProgram, TypeTreeReadRoundTripsThroughTheBuiltTree)
{
    SerializedProgram program;
    program.m_SubPrograms.push_back(FullSubProgram());
    TypeTree tree(kMemTempAlloc);
    // The tree is built from an empty program, yet it must describe the elements of every table,
    // because the data read through it has them filled.
    SerializedProgram layout;
    BuildTypeTreeOf(tree, layout, "progVertex");
    SerializedProgram read;
    ReadThroughTypeTree(read, tree, "progVertex", WriteThroughTransfer(program));
    ASSERT_EQ(1u, read.m_SubPrograms.size());
    ExpectFullSubProgram(read.m_SubPrograms[0]);
}

TEST(SerializedProgram, FieldsMissingFromTheStoredLayoutKeepTheirValues)
{
    SubProgramWithoutTierAndRequirements old;
    // A filled table after the missing tier shows that the reader still finds the right offset for
    // what comes later in the stream.
    old.m_VectorParams.push_back(MakeVector(1, 2, 0, 1, 3));
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, old, "Base");
    SerializedSubProgram read;
    // The bytes and the tree both come from the old struct, while the target is the current type:
    // fields are matched through the tree and not by their position in the current layout.
    ReadThroughTypeTree(read, tree, "Base", WriteThroughTransfer(old));
    EXPECT_EQ(2u, read.m_BlobIndex);
    EXPECT_EQ(7, read.m_GpuProgramType);
    // The stream has no value for this field or the next, so they keep what a new
    // SerializedSubProgram starts with.
    EXPECT_EQ(kShaderHardwareTierAny, read.m_ShaderHardwareTier);
    EXPECT_EQ(0, read.m_ShaderRequirements);
    ASSERT_EQ(1u, read.m_VectorParams.size());
    EXPECT_EQ(3, read.m_VectorParams[0].m_Dim);
}
