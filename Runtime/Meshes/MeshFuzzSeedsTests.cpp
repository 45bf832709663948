// Writes the committed seed corpus of the mesh fuzz target with the mesh's own transfer (run by
// hand with KAVRI_FUZZ_CORPUS_DIR set), and checks that every seed reads back cleanly.
#include "Runtime/Meshes/Mesh.h"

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
// Four positions with normals and weights, two sub-meshes (triangles and a strip), a bind pose.
void FillMesh(Mesh& mesh, uint8_t compression)
{
    mesh.SetName("seed");
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh.SetVertices(positions, 4);
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh.SetNormals(normals, 4);
    // Both sub-meshes must exist before the indices are set, as the second run goes to sub-mesh 1.
    mesh.SetSubMeshCount(2, false);
    const uint16_t triangles[3] = {0, 1, 2};
    mesh.SetIndices(triangles, 3, 0, kPrimitiveTriangles, true, 0);
    const uint16_t strip[4] = {0, 1, 2, 3};
    mesh.SetIndices(strip, 4, 1, kPrimitiveTriangleStrip, true, 0);
    // Four entries, one per vertex, using one, two and four influences. The bone indices stay at 0
    // and 1, which matches the two bind poses set below.
    const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 0, 1}}};
    mesh.SetBoneWeights(weights, 4);
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh.SetBindposes(poses, 2);
    mesh.SetMeshCompression(compression);
}

// Builds one fuzz input: the selector byte, then the mesh as Writer stores it. The selector must
// agree with Writer, because its bit 0 tells the fuzz target which byte order to read: 0 for
// StreamWriteTransfer, 1 for the swapped one.
template<class Writer>
std::vector<uint8_t> WriteSeed(uint8_t compression, uint8_t selector)
{
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, compression);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    Writer writer(0);
    writer.GetCachedWriter().Init(cache);
    mesh.Transfer(writer);
    // Writing is completed before the bytes are copied, so that the seed holds the whole stream.
    writer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> seed(1, selector);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    mesh.CleanupBeforeDestroy();
    return seed;
}

struct Seed
{
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> Seeds()
{
    // The four seeds cross two compression settings with two byte orders. Bit 1 of the selector
    // stays clear in all of them, so none asks for the raw-forcing option.
    return {{"raw", WriteSeed<StreamWriteTransfer>(0, 0)}, {"raw-swapped", WriteSeed<StreamWriteTransferSwapped>(0, 1)},
        {"compressed", WriteSeed<StreamWriteTransfer>(2, 0)}, {"compressed-swapped", WriteSeed<StreamWriteTransferSwapped>(2, 1)}};
}
}

// The DISABLED_ prefix makes the test runner skip this test unless disabled tests are asked for,
// so ordinary runs write no files.
TEST(MeshFuzz, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    for (const Seed& seed : Seeds())
    {
        const std::string path = std::string(folder) + "/" + seed.name;
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        fclose(file);
    }
}

TEST(MeshFuzz, SeedsReadBackCleanAndWhole)
{
    for (const Seed& seed : Seeds())
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Byte 0 is the selector and no part of the mesh, so the copy starts at byte 1, as it does
        // in the fuzz target.
        bytes.assign(seed.bytes.data() + 1, seed.bytes.data() + seed.bytes.size());
        MemoryCacheReader cache(&bytes);
        Mesh back(kMemBaseObject);
        // Starts capturing before the read, so that messages logged during the transfer are seen
        // by the check below.
        LogTestCapture capture;
        if (seed.bytes[0] == 0)
        {
            StreamReadTransfer reader(0, kMemTempAlloc);
            reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
            back.Transfer(reader);
            // Comparing the reader's end position with the size catches a reader that stops short
            // or runs past what the writer stored.
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End()) << seed.name;
        }
        else
        {
            StreamReadTransferSwapped reader(0, kMemTempAlloc);
            reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
            back.Transfer(reader);
            EXPECT_EQ(bytes.size(), reader.GetCachedReader().End()) << seed.name;
        }
        EXPECT_TRUE(capture.listened.empty()) << seed.name;
        // These counts mirror FillMesh: four vertices, two sub-meshes, four skin entries and two
        // bind poses. A change there must be repeated here.
        EXPECT_EQ(4u, back.GetVertexCount()) << seed.name;
        EXPECT_EQ(2u, back.GetSubMeshCount()) << seed.name;
        EXPECT_EQ(4u, back.GetSharedData().skin.size()) << seed.name;
        EXPECT_EQ(2u, back.GetSharedData().bindPoses.size()) << seed.name;
        back.CleanupBeforeDestroy();
    }
}
