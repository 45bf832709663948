// Tests of the blend shape record: its stored bytes, round trips in both byte orders, its type
// tree, and the load-time validation of the ranges later code writes through.
#include "Runtime/Meshes/BlendShapeData.h"

#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Uses StreamWriteTransfer unless a test names another writer, as the round trip does for swapped
// byte order.
template<class Writer = StreamWriteTransfer>
std::vector<uint8_t> Write(BlendShapeData& data) { return WriteThroughTransfer<Writer>(data); }

template<class Reader = StreamReadTransfer>
void Read(BlendShapeData& data, const std::vector<uint8_t>& source) { ReadThroughTransfer<Reader>(data, source); }

// Two channels: "smile" with one frame of two deltas, "blink" with two frames of one delta each.
void MakeSample(BlendShapeData& data)
{
    // The last value is the mesh vertex a delta moves. The deltas name vertices 0, 3, 1 and 2, so
    // 4 is the smallest vertex count the sample is valid for.
    data.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
    data.vertices.push_back(BlendShapeVertex{Vector3f(0, 2, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0), 3});
    data.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 3), Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1});
    data.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 4), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
    // The frames cover deltas 0 to 1, 2, and 3. The flags agree with the deltas: frame 0 has the
    // one nonzero normal, frame 1 the one nonzero tangent.
    data.shapes.push_back(MeshBlendShape{0, 2, true, false});
    data.shapes.push_back(MeshBlendShape{2, 1, false, true});
    data.shapes.push_back(MeshBlendShape{3, 1, false, false});
    data.fullWeights.push_back(100);
    data.fullWeights.push_back(50);
    data.fullWeights.push_back(100);
    for (const char* name : {"smile", "blink"})
    {
        MeshBlendShapeChannel& channel = data.channels.emplace_back();
        channel.name.AssignWithLabel(name, kMemString);
        channel.nameHash = ComputeCRC32(name, std::strlen(name));
    }
    // "smile" takes frame 0 and "blink" frames 1 and 2, without gap or overlap, as
    // FindBlendShapeDataError demands.
    data.channels[0].frameIndex = 0;
    data.channels[0].frameCount = 1;
    data.channels[1].frameIndex = 1;
    data.channels[1].frameCount = 2;
}
}

TEST(BlendShapeData, StoredBytes)
{
    BlendShapeData empty;
    // Each of the four empty arrays is stored as a 4-byte zero count, 16 bytes in all.
    EXPECT_EQ(std::vector<uint8_t>(16, 0), Write(empty));

    BlendShapeData data;
    MakeSample(data);
    const std::vector<uint8_t> bytes = Write(data);
    // Four deltas of 40 bytes after their count.
    size_t at = 4 + 4 * 40;
    // Stops the test before the reads below could run past a buffer that is too short. The shape
    // count is at offset 164, and the shapes end at 204.
    ASSERT_GT(bytes.size(), at + 4 + 36);
    EXPECT_EQ(3u, bytes[at]);
    // Three shapes of 12 bytes each: the two flags are followed by 2 bytes of alignment.
    const std::vector<uint8_t> secondShape = {2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    // Skips the count and the first shape, which leaves bytes 180 to 191: firstVertex 2,
    // vertexCount 1, no normals, tangents, padding.
    EXPECT_EQ(secondShape, std::vector<uint8_t>(bytes.begin() + at + 4 + 12, bytes.begin() + at + 4 + 24));
    at += 4 + 36;
    // Channels: "smile" is length 5, the bytes, 3 zero bytes of alignment, then hash, index, count.
    EXPECT_EQ(2u, bytes[at]);
    const std::vector<uint8_t> smile = {5, 0, 0, 0, 's', 'm', 'i', 'l', 'e', 0, 0, 0};
    EXPECT_EQ(smile, std::vector<uint8_t>(bytes.begin() + at + 4, bytes.begin() + at + 16));
    uint32_t hash;
    std::memcpy(&hash, bytes.data() + at + 16, 4);
    // The sample hashed the name with ComputeCRC32, so zlib's crc32 serves as an independent
    // check.
    EXPECT_EQ(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("smile"), 5)), hash) << "CRC-32 of the name";
    // "blink" also has five letters, so both channels take 24 bytes: 4 for the length, 8 for the
    // padded text and 12 for the three integers. The weight count is therefore at 204 + 4 + 48 =
    // 256.
    at += 4 + 2 * 24;
    EXPECT_EQ(3u, bytes[at]);
    // The three weights end the record at 272 bytes; the equality also shows that nothing follows
    // them.
    EXPECT_EQ(at + 4 + 12, bytes.size());
}

TEST(BlendShapeData, RoundTripsInBothByteOrders)
{
    BlendShapeData data;
    MakeSample(data);
    BlendShapeData back(kMemTempAlloc), swapped(kMemTempAlloc);
    Read(back, Write(data));
    // Writer and reader must be swapped together, or the counts would be read with their bytes
    // reversed.
    Read<StreamReadTransferSwapped>(swapped, Write<StreamWriteTransferSwapped>(data));
    for (BlendShapeData* read : {&back, &swapped})
    {
        ASSERT_EQ(4u, read->vertices.size());
        // A bytewise comparison works because nine floats and an index fill the 40 bytes of a
        // delta with no padding.
        EXPECT_EQ(0, std::memcmp(data.vertices.data(), read->vertices.data(), 4 * sizeof(BlendShapeVertex)));
        ASSERT_EQ(3u, read->shapes.size());
        EXPECT_TRUE(read->shapes[1].hasTangents);
        EXPECT_EQ(3u, read->shapes[2].firstVertex);
        ASSERT_EQ(2u, read->channels.size());
        EXPECT_STREQ("blink", read->channels[1].name.c_str());
        EXPECT_EQ(data.channels[1].nameHash, read->channels[1].nameHash);
        // Channel k + 1 starts where channel k ends.
        EXPECT_EQ(read->channels[0].frameIndex + read->channels[0].frameCount, read->channels[1].frameIndex);
        // The middle weight differs from its neighbours, so a shifted or reordered array would
        // show here.
        EXPECT_EQ(50.0f, read->fullWeights[1]);
        EXPECT_EQ(nullptr, FindBlendShapeDataError(*read, 4));
    }
}

TEST(BlendShapeData, TypeTreeMarksVectorsCompact)
{
    BlendShapeData data;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer builder(tree, 0, &data, int32_t(sizeof(data)));
    builder.Transfer(data, "m_Shapes");
    EngineString text(kMemTempAlloc);
    DumpTypeTreeText(tree.Root(), 0, text);
    const std::string dump = text.c_str();
    // Tabs give the depth: one for an array of the record, three for an array's element, four for
    // a field of that element.
    EXPECT_NE(std::string::npos, dump.find("\t\t\t\tvertex Type:Vector3f ByteSize:12 MetaFlag:2097152"));
    // The text stops before the size, so this checks the element's type and depth but not its byte
    // count.
    EXPECT_NE(std::string::npos, dump.find("\t\t\tdata Type:MeshBlendShape ByteSize:")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\t\t\t\tname Type:string"));
    EXPECT_NE(std::string::npos, dump.find("\tfullWeights Type:vector"));
}

TEST(BlendShapeData, InvalidRangesAreDroppedOnLoad)
{
    // Each case makes one change to a fresh sample, and a null reason means the data must pass.
    // The second case changes only the mesh: with 3 vertices, the delta for vertex 3 is out of
    // range. Among the others, a last frame of two deltas ends at 3 + 2 = 5 of 4, a "blink" of
    // three frames ends at 1 + 3 = 4 of 3, and a "blink" starting at 0 overlaps "smile".
    const struct
    {
        void (*breakIt)(BlendShapeData&);
        uint32_t vertexCount;
        const char* reason;
    } cases[] = {
        {[](BlendShapeData&) {}, 4, nullptr},
        {[](BlendShapeData&) {}, 3, "a delta's vertex index is outside the mesh"},
        {[](BlendShapeData& d) { d.shapes[2].vertexCount = 2; }, 4, "a frame's vertex range is outside the deltas"},
        {[](BlendShapeData& d) { d.shapes[0].firstVertex = 0xFFFFFFFFu; }, 4, "a frame's vertex range is outside the deltas"},
        {[](BlendShapeData& d) { d.channels[1].frameCount = 3; }, 4, "a channel's frame range is outside the frames"},
        {[](BlendShapeData& d) { d.channels[1].frameIndex = -1; }, 4, "a channel's frame range is outside the frames"},
        {[](BlendShapeData& d) { d.channels[1].frameIndex = 0; }, 4, "a channel's frame range is outside the frames"},
        {[](BlendShapeData& d) { d.fullWeights.pop_back(); }, 4, "the frame and full weight counts differ"},
    };
    for (const auto& c : cases)
    {
        BlendShapeData data;
        MakeSample(data);
        c.breakIt(data);
        // Created before the validation so that it catches the error logged there.
        LogTestCapture capture;
        // The 7 is an arbitrary instance ID, expected back on the captured message below.
        EXPECT_EQ(c.reason == nullptr, ValidateBlendShapeDataAfterLoad(data, c.vertexCount, 7));
        if (c.reason == nullptr)
        {
            EXPECT_TRUE(capture.listened.empty());
            EXPECT_EQ(3u, data.shapes.size());
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{std::string("Mesh blend shapes are invalid (") + c.reason + ") and were removed"},
            ReportedTexts(capture));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(7, capture.listened[0].instanceID);
        // All four arrays must be empty, even where a single field was wrong.
        EXPECT_TRUE(data.vertices.empty() && data.shapes.empty() && data.channels.empty() && data.fullWeights.empty());
    }
}

TEST(BlendShapeData, CopyFromTakesReferencesToTheNames)
{
    BlendShapeData data;
    MakeSample(data);
    BlendShapeData copy(kMemTempAlloc);
    copy.CopyFrom(data);
    // EXPECT_EQ on two char pointers compares addresses, so this passes only if both names share
    // one stored text.
    EXPECT_EQ(data.channels[0].name.c_str(), copy.channels[0].name.c_str());
    // Growth by push_back could leave spare room; the capacity is exactly 2 because CopyFrom
    // reserves the source's size first.
    EXPECT_EQ(2u, copy.channels.capacity());
    data.Clear();
    // Clearing the source drops its references to the names, and the copy's own reference must
    // keep the text alive.
    EXPECT_STREQ("smile", copy.channels[0].name.c_str());
}
