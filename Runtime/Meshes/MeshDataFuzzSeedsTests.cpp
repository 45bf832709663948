// Writes the committed seed corpus of the mesh data fuzz target with the engine's own stream
// writer (run by hand with KAVRI_FUZZ_CORPUS_DIR set), and checks that every seed reads cleanly.
#include "Runtime/Meshes/MeshDataFuzzRecord.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Writes through the record's own Transfer, so the field order cannot drift from what the fuzz
// target reads. The order byte goes in front and has to match Writer: the fuzz entry picks the
// swapped reader from its bit 0.
template<class Writer>
std::vector<uint8_t> WriteSeed(MeshDataFuzzRecord& record, uint8_t order)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    Writer writer(0);
    writer.GetCachedWriter().Init(cache);
    record.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> seed(1, order);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

void FillRecord(MeshDataFuzzRecord& record)
{
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    formats.channels[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
    // The stream masks 0x07 and 0x08 together make up the channel mask 0x0F without overlapping,
    // so the seed covers vertex data split over two streams.
    record.vertexData.Resize(4, 0x0F, 0, VertexStreamLayout{{0x07, 0x08, 0, 0}}, formats);
    // The pattern wraps at 256: byte 37 is 259 - 256 = 3.
    for (uint32_t i = 0; i < record.vertexData.GetDataSize(); ++i)
        record.vertexData.GetDataPtr()[i] = uint8_t(i * 7);
    // The counts have to agree with each other: one vertex, one shape using it, one full weight
    // and one channel of one frame. The test below expects the check after loading to report
    // nothing.
    record.shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
    record.shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    record.shapes.fullWeights.push_back(100);
    MeshBlendShapeChannel& channel = record.shapes.channels.emplace_back();
    channel.name.AssignWithLabel("seed", kMemString);
    channel.frameCount = 1;
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions.data(), 3);
    std::vector<Vector3f> normals(3, Vector3f(0, 0, 1));
    mesh.SetNormals(normals.data(), 3);
    // One, two and four bones in use, with the weights of each vertex adding up to 1, so the
    // encoder meets different influence counts.
    const BoneWeights4 weights[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, 3}}};
    mesh.SetBoneWeights(weights, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh.SetIndices(indices, 3, 0, kPrimitiveTriangles, true, 0);
    record.compressed.Encode(mesh, GetMeshCompressionBits(2));
    mesh.CleanupBeforeDestroy();
}
}

// The DISABLED_ prefix keeps googletest from running this unless disabled tests are asked for, so
// ordinary runs write no files.
TEST(MeshDataFuzz, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    MeshDataFuzzRecord record;
    FillRecord(record);
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"native", WriteSeed<StreamWriteTransfer>(record, 0)},
        {"swapped", WriteSeed<StreamWriteTransferSwapped>(record, 1)},
    };
    for (const auto& seed : seeds)
    {
        const std::string path = std::string(folder) + "/" + seed.name;
        // Binary mode matters: text mode would alter newline bytes on Windows. The folder must
        // exist already, as fopen does not create it.
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        fclose(file);
    }
}

TEST(MeshDataFuzz, SeedRecordReadsBackCleanInBothByteOrders)
{
    MeshDataFuzzRecord record;
    FillRecord(record);
    for (int order = 0; order < 2; ++order)
    {
        const std::vector<uint8_t> seed =
            order == 0 ? WriteSeed<StreamWriteTransfer>(record, 0) : WriteSeed<StreamWriteTransferSwapped>(record, 1);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Skips the order byte, as the fuzz entry does, because the readers expect the record
        // alone.
        bytes.assign(seed.data() + 1, seed.data() + seed.size());
        MemoryCacheReader cache(&bytes);
        MeshDataFuzzRecord back;
        LogTestCapture capture;
        if (order == 0)
        {
            StreamReadTransfer reader;
            reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
            back.Transfer(reader);
            // Reading must end exactly at the last byte; a shorter count would mean that writer
            // and reader disagree about a field.
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        }
        else
        {
            StreamReadTransferSwapped reader;
            reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
            back.Transfer(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
        }
        back.AfterRead();
        // Checked after AfterRead, so messages from reading, validating and decoding all count.
        EXPECT_TRUE(capture.listened.empty()) << order;
        EXPECT_EQ(4u, back.vertexData.GetVertexCount());
        EXPECT_EQ(1u, back.shapes.channels.size());
        // Three positions of three components each are packed as 9 items.
        EXPECT_EQ(9u, back.compressed.vertices.numItems);
    }
}
