// Tests of the mesh's stored form: the bytes of a small mesh built by hand from the field table,
// round trips in both byte orders, the compressed and forced-raw paths, the 32-bit index
// fallback, the type tree against a node table, the legacy layouts read through a type tree,
// and truncated or corrupted data.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Little-endian stored bytes, field by field.
struct Bytes
{
    // Each method appends here and returns the object, so a chain of calls reads in the order of
    // the stored fields.
    std::vector<uint8_t> data;
    Bytes& U32(uint32_t v)
    {
        // Shifting puts the lowest byte first whatever the machine's own order: 0x01020304 is
        // appended as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f)
    {
        uint32_t v;
        // Copies the bit pattern; a cast would convert the value to an integer instead.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    // Pads relative to the start of data, so the result matches the stored padding only if data
    // begins at a multiple of four in the record. After a count and one character, 5 bytes grow to
    // 8.
    Bytes& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
};

// Three positions, one triangle, one bind pose with e01 = 5, a bone hash; index data kept.
void MakeSample(Mesh& mesh, bool wideIndices = false)
{
    // The one-letter name takes 4 + 1 + 3 padding = 8 bytes. Tests that patch the sub-mesh's index
    // count in the stored bytes rely on that length, so a longer name would move their target.
    mesh.SetName("q");
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 3);
    if (wideIndices)
    {
        mesh.SetIndexFormat(kMeshIndexFormat32);
        const uint32_t triangle[3] = {0, 1, 2};
        // A failed assertion here leaves only this helper; the calling test goes on with a
        // half-built mesh.
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    }
    else
    {
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    }
    Matrix4x4f pose = Matrix4x4f::identity;
    pose.Get(0, 1) = 5.0f;
    mesh.SetBindposes(&pose, 1);
    // Makes the two keep flags differ, so that a swap of their order in the record shows up in the
    // byte comparison.
    mesh.SetKeepIndices(true);
    // Center and extent of the exact bounds of the three positions: x and y run from 0 to 1, z is
    // 0.
    mesh.SetLocalAABB(AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)));
}

// The writer type picks the byte order, and the flags reach Mesh::Transfer, where
// kSerializeForCopyOption forces the raw form. Transfer is called directly, so the swapped writer
// goes through the same code as the native one.
template<class Writer = StreamWriteTransfer>
std::vector<uint8_t> Write(Mesh& mesh, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    Writer writer(flags);
    writer.GetCachedWriter().Init(cache);
    mesh.Transfer(writer);
    // The writer works through a cache, so the array is complete only after this call and must not
    // be copied earlier.
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Counterpart of Write: type and flags have to match those the bytes were written with.
template<class Reader = StreamReadTransfer>
void Read(Mesh& mesh, const std::vector<uint8_t>& source, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes);
    Reader reader(flags, kMemTempAlloc);
    // The reader is bounded by the exact size of the source. That limit is what lets a shortened
    // record be noticed as a read past the end.
    reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
    mesh.Transfer(reader);
    reader.GetCachedReader().End();
}

std::vector<Vector3f> Positions(const Mesh& mesh)
{
    // Sized before the call, because GetVertices gets a bare pointer and no capacity.
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.GetVertices(out.data());
    return out;
}

std::vector<int32_t> Triangles(const Mesh& mesh)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    // Reads sub-mesh 0 alone, widened to 32 bits, so results for both index widths can be compared
    // with the same list.
    mesh.GetTriangles(out, 0, false);
    return std::vector<int32_t>(out.begin(), out.end());
}

// The record of the sample at compression level 1 whose compressed part is changed by alter, and
// where that part ends in the record.
template<class Alter>
std::vector<uint8_t> WriteSampleWithAlteredCompressedPart(Alter alter, size_t& partEnd)
{
    // Encodes the sample a second time, finds those bytes inside the full record and puts the
    // altered part in their place. Everything before and after it stays byte for byte what the
    // mesh wrote.
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh);
    mesh.SetMeshCompression(1);
    const std::vector<uint8_t> bytes = Write(mesh);
    CompressedMesh encoded;
    EXPECT_TRUE(encoded.Encode(mesh, GetMeshCompressionBits(1)));
    const std::vector<uint8_t> part = WriteThroughTransfer(encoded);
    // The search relies on two encodings of the same mesh at the same level giving identical
    // bytes; if they differ, the expectation below fails.
    const auto at = std::search(bytes.begin(), bytes.end(), part.begin(), part.end());
    EXPECT_NE(bytes.end(), at);
    if (at == bytes.end())
        return {};
    // The change is made to the fields and written again, not patched into the bytes, so the
    // vectors' stored lengths agree with their data. The new part may differ in length, which is
    // why the record is put together anew.
    alter(encoded);
    const std::vector<uint8_t> altered = WriteThroughTransfer(encoded);
    std::vector<uint8_t> record(bytes.begin(), at);
    record.insert(record.end(), altered.begin(), altered.end());
    // Taken before the tail is added, so it is the offset of the first byte of the bounds that
    // follow the compressed part.
    partEnd = record.size();
    record.insert(record.end(), at + ptrdiff_t(part.size()), bytes.end());
    return record;
}
}

TEST(MeshSerialization, StoredBytesFollowTheFieldTable)
{
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh);
    SubMesh& run = mesh.GetWritableSharedData().subMeshes[0];
    // Six different numbers, so that a swapped center and extent or a wrong component order cannot
    // go unnoticed.
    run.localAABB = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));

    Bytes expected;
    expected.U32(1).U8('q').Align();                                             // m_Name
    // The count of one and six 32-bit fields. With the six floats of the bounds a sub-mesh takes
    // 24 + 24 = 48 bytes, the size the type tree test expects.
    expected.U32(1).U32(0).U32(3).U32(0).U32(0).U32(run.firstVertex).U32(run.vertexCount); // m_SubMeshes
    expected.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    expected.Zeros(16);                                                           // m_Shapes: four empty arrays
    expected.U32(1);                                                              // m_BindPose, row by row
    // Stored by rows, so the 5 is the second float written. In memory the same element is
    // m_Data[4], that is row 0 + 4 * column 1: the matrix is stored by rows but held by columns.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected.F32(row == 0 && column == 1 ? 5.0f : (row == column ? 1.0f : 0.0f));
    expected.U32(0).U32(0);                                                       // bone hashes, root hash
    // Four single bytes that already fill a word, so the alignment adds nothing here.
    expected.U8(0).U8(1).U8(0).U8(1).Align();                                     // level, readable, keep flags
    // The indices are stored as a byte array: the count is 6 bytes, not 3 indices. Two bytes of
    // padding follow.
    expected.U32(0).U32(6).U8(0).U8(0).U8(1).U8(0).U8(2).U8(0).Align();           // index format and bytes
    expected.U32(0);                                                              // m_Skin
    // Ends with eight four-byte channel descriptors. The first one is in use, with three
    // components for the position, and the other seven give the 28 zeros.
    expected.U32(1).U32(3).U32(8).U8(0).U8(0).U8(0).U8(3).Zeros(28);             // m_VertexData descriptors
    // Three positions of 12 bytes each make 36.
    expected.U32(36).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).Align();
    // The raw path still writes a compressed record, an empty one, so the fields after it keep
    // their place. It comes to 80 + 36 + 20 + 24 + 4 = 164 zero bytes.
    expected.Zeros(4 * 20 + 3 * 12 + 20 + 2 * 12 + 4);                            // empty m_CompressedMesh
    expected.F32(0.5f).F32(0.5f).F32(0).F32(0.5f).F32(0.5f).F32(0);                 // m_LocalAABB
    // The last eight bytes are the counts of the two baked arrays; the collision data test cuts
    // exactly these off.
    expected.U32(0).U32(0).U32(0);                                                // usage, two baked arrays

    const std::vector<uint8_t> bytes = Write(mesh);
    // Compares the whole record, so an added or missing field fails as well as a wrong value.
    EXPECT_EQ(expected.data, bytes);

    Mesh back(kMemBaseObject);
    Read(back, bytes);
    EXPECT_STREQ("q", back.GetName());
    EXPECT_EQ(5.0f, back.GetSharedData().bindPoses[0].m_Data[4]) << "e01 is row 0, column 1";
    EXPECT_EQ(Positions(mesh), Positions(back));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Triangles(back));
    EXPECT_TRUE(back.GetKeepIndices());
    EXPECT_EQ(Vector3f(4, 5, 6), back.GetSharedData().subMeshes[0].localAABB.GetExtent());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), back.GetLocalAABB().GetCenter());
}

TEST(MeshSerialization, RoundTripsInBothByteOrdersWithEitherIndexWidth)
{
    for (bool wide : {false, true})
    {
        Mesh mesh(kMemBaseObject);
        MakeSample(mesh, wide);
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
        mesh.SetNormals(normals, 3);
        // Skin data takes two routes on reading: the native reader takes it as one block, the
        // swapped reader field by field. Both have to give the same weights and bone indices.
        BoneWeights4 weights[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
        mesh.SetBoneWeights(weights, 3);

        Mesh back(kMemBaseObject), swapped(kMemBaseObject);
        Read(back, Write(mesh));
        // Index and vertex data are stored as plain bytes, which a swapping stream does not turn
        // around by itself; the mesh swaps them. Without that, index 1 in 16 bits would come back
        // as 256.
        Read<StreamReadTransferSwapped>(swapped, Write<StreamWriteTransferSwapped>(mesh));
        for (Mesh* read : {&back, &swapped})
        {
            EXPECT_EQ(mesh.GetIndexFormat(), read->GetIndexFormat());
            EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Triangles(*read)) << wide;
            EXPECT_EQ(Positions(mesh), Positions(*read));
            std::vector<Vector3f> n(3);
            read->GetNormals(n.data());
            EXPECT_EQ(Vector3f(0, 1, 0), n[1]);
            ASSERT_EQ(3u, read->GetSharedData().skin.size());
            EXPECT_EQ(0.5f, read->GetSharedData().skin[1].weight[1]);
            EXPECT_EQ(1, read->GetSharedData().skin[2].boneIndex[0]);
        }
        // A swapped write turns the mesh's own index and vertex bytes around in place, writes them
        // and turns them back. Leaving out the second swap would damage the mesh that was saved.
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Triangles(mesh)) << "writing swapped leaves the mesh as it was";
    }
}

TEST(MeshSerialization, CompressedLevelsStoreOnlyTheCompressedRecordUnlessForcedRaw)
{
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh);
    mesh.SetMeshCompression(1);
    const std::vector<uint8_t> compressed = Write(mesh);
    // The flag makes the mesh write its raw data although its level is 1. The stored level byte
    // remains 1.
    const std::vector<uint8_t> forced = Write(mesh, kSerializeForCopyOption);
    // The allowance of 200 bytes means the compressed record need not be the smaller one for a
    // mesh of just three vertices.
    EXPECT_LT(compressed.size(), forced.size() + 200);

    // Read raw, the compressed bytes hold no index, skin or vertex data.
    Mesh rawView(kMemBaseObject);
    // With the flag set the reader takes the raw path despite the stored level. It finds the raw
    // fields empty and reads the compressed record into an object it discards.
    Read(rawView, compressed, kSerializeForCopyOption);
    EXPECT_TRUE(rawView.GetSharedData().indexBuffer.empty());
    EXPECT_EQ(0u, rawView.GetVertexCount());
    EXPECT_EQ(0u, rawView.GetIndexFormat());

    Mesh decoded(kMemBaseObject);
    Read(decoded, compressed);
    // The level survives the read, so writing this mesh again compresses it again.
    EXPECT_EQ(1, decoded.GetMeshCompression());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Triangles(decoded));
    const std::vector<Vector3f> expected = Positions(mesh);
    const std::vector<Vector3f> actual = Positions(decoded);
    ASSERT_EQ(expected.size(), actual.size());
    // Compression loses precision, so the positions are compared with a tolerance instead of
    // exactly.
    for (size_t v = 0; v < expected.size(); ++v)
        EXPECT_NEAR(expected[v].x, actual[v].x, 1e-3f) << v;

    // Forced raw: the exact data, and an empty compressed record.
    Mesh raw(kMemBaseObject);
    // The flag is needed here too: the record still says level 1, and without the flag the reader
    // would decode the empty compressed record.
    Read(raw, forced, kSerializeForCopyOption);
    EXPECT_EQ(expected, Positions(raw));
}

TEST(MeshSerialization, ThirtyTwoBitIndicesAtACompressionLevelAreStoredRawWithAWarning)
{
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh, true);
    mesh.SetMeshCompression(2);
    LogTestCapture capture;
    const std::vector<uint8_t> bytes = Write(mesh);
    // The encoder refuses 32-bit indices and the refusal is reported once. The level is lowered to
    // 0 in the record alone; the mesh being written keeps level 2.
    EXPECT_EQ(1u, ReportedTexts(capture).size());
    Mesh back(kMemBaseObject);
    Read(back, bytes);
    EXPECT_EQ(0, back.GetMeshCompression()) << "the stored level says raw";
    EXPECT_EQ(uint32_t(kMeshIndexFormat32), back.GetIndexFormat());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Triangles(back));
    EXPECT_EQ(Positions(mesh), Positions(back));
}

TEST(MeshSerialization, EmptyMeshWritesZeroCountsAndCallsNoPhysics)
{
    // Counts the requests to build a collision mesh; the other overrides are there because the
    // interface needs them.
    struct CountingPhysics : PhysicsModuleInterface
    {
        int cooked = 0;
        void* CookMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
        void* CreateMeshFromCookedData(bool, const void*, unsigned) override
        {
            ++cooked;
            return nullptr;
        }
        void ReleaseTriangleMesh(void*) override {}
        void ReleaseConvexMesh(void*) override {}
        void SyncTransformsIfAutoSync() override {}
        bool GetAutoSyncTransforms() override { return false; }
        void SetAutoSyncTransforms(bool) override {}
    } physics;
    // Installed before the read, because the mesh asks for the module at the end of its transfer.
    // With a module present, a count of zero shows that the empty arrays were what prevented the
    // call.
    SetPhysicsModule(&physics);
    Mesh mesh(kMemBaseObject);
    const std::vector<uint8_t> bytes = Write(mesh);
    Mesh back(kMemBaseObject);
    Read(back, bytes);
    // Taken out before the local object goes out of scope. The checks follow afterwards, so a
    // failing one cannot leave the module installed.
    SetPhysicsModule(nullptr);
    EXPECT_EQ(0, physics.cooked);
    EXPECT_TRUE(back.GetSharedData().bindPoses.empty());
    EXPECT_TRUE(back.GetSharedData().indexBuffer.empty());
    EXPECT_EQ(0u, back.GetVertexCount());
    // An empty mesh has one sub-mesh without indices, not zero sub-meshes, and keeps it through
    // the round trip.
    EXPECT_EQ(1u, back.GetSubMeshCount());
}

TEST(MeshSerialization, TypeTreeMatchesTheNodeTable)
{
    Mesh mesh(kMemBaseObject);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(mesh, tree, 0);
    const std::string dump = DumpTree(tree);
    // Depth-1 nodes: the name, then the mesh's eighteen fields.
    std::vector<std::string> topLevel;
    // The number of leading tabs is the depth. Lines with exactly one tab are kept, without the
    // tab and cut before " ByteSize": what remains is the field's name and type.
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 1 && line[0] == '\t' && line[1] != '\t')
            topLevel.push_back(line.substr(1, line.find(" ByteSize") - 1));
    // The order counts as much as the names, since it is the order in which the fields are stored.
    const std::vector<std::string> expected = {"m_Name Type:string", "m_SubMeshes Type:vector", "m_Shapes Type:BlendShapeData",
        "m_BindPose Type:vector", "m_BoneNameHashes Type:vector", "m_RootBoneNameHash Type:unsigned int",
        "m_MeshCompression Type:UInt8", "m_IsReadable Type:bool", "m_KeepVertices Type:bool", "m_KeepIndices Type:bool",
        "m_IndexFormat Type:int", "m_IndexBuffer Type:vector", "m_Skin Type:vector", "m_VertexData Type:VertexData",
        "m_CompressedMesh Type:CompressedMesh", "m_LocalAABB Type:AABB", "m_MeshUsageFlags Type:int",
        "m_BakedConvexCollisionMesh Type:vector", "m_BakedTriangleCollisionMesh Type:vector"};
    EXPECT_EQ(expected, topLevel) << dump;
    EXPECT_NE(std::string::npos, dump.find("\tm_MeshCompression Type:UInt8 ByteSize:1 MetaFlag:1 ")) << dump;
    // Six 32-bit fields and six floats: 24 + 24 = 48 bytes.
    EXPECT_NE(std::string::npos, dump.find("\t\t\tdata Type:SubMesh ByteSize:48")) << dump;
    // The compact flag 0x200000, with the hidden flag every field inherits.
    EXPECT_NE(std::string::npos, dump.find("\t\t\t\t\tm_Center Type:Vector3f ByteSize:12 MetaFlag:2097153 ")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\t\tm_Extent Type:Vector3f ByteSize:12 MetaFlag:2097153 ")) << dump;
    // 16385 is 0x4000 + 1: the align flag and the hidden flag. The alignment after the three bools
    // is recorded on the last field before it.
    EXPECT_NE(std::string::npos, dump.find("\tm_KeepIndices Type:bool ByteSize:1 MetaFlag:16385 ")) << "aligned after";
    EXPECT_NE(std::string::npos, dump.find("\t\t\tdata Type:Matrix4x4f ByteSize:64")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\t\t\t\te01 Type:float")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\t\t\t\tboneIndex[3] Type:int")) << dump;

    // The same tree whatever the compression level.
    mesh.SetMeshCompression(3);
    // At a level above 0 the mesh takes the other branch of its transfer. Both branches have to
    // name the same fields in the same order with the same alignment, or data would no longer
    // match the tree made from a default mesh.
    TypeTree compressedTree(kMemTypeTree);
    GenerateTypeTree(mesh, compressedTree, 0);
    EXPECT_EQ(dump, DumpTree(compressedTree));
}

namespace
{
// A stored sub-mesh of version 1: the strip flag instead of the topology.
struct SubMeshV1
{
    // The fields are five 32-bit numbers and the bounds; there is no base vertex in this layout.
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB = AABB::zero;
    // Reports the name of the current type, so the old elements are matched to the mesh's
    // sub-meshes by the tree reader.
    static const char* GetTypeString() { return "SubMesh"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version in the tree is what tells the reader to expect the strip flag where newer
        // data has a topology.
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};

// A version 5 mesh: separate vertex arrays in place of the vertex data.
struct MeshV5
{
    // Holds a subset of the fields the mesh reads. Those missing from the tree, such as m_Tangents
    // and m_UV1, leave the reader's arrays empty, and the mesh then gets no channel for them.
    EngineString name{kMemTempAlloc};
    dynamic_array<SubMeshV1> subMeshes{kMemTempAlloc};
    int32_t indexFormat = 0;
    dynamic_array<uint8_t> indexBuffer{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<ColorRGBA32> colors{kMemTempAlloc};
    uint8_t isReadable = 1;

    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "m_Name");
        // Set after the name, at the same point where the mesh sets its own version. Any version
        // up to 5 sends the reader to the separate vertex arrays instead of the vertex data.
        transfer.SetVersion(5);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(isReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(indexFormat, "m_IndexFormat");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }
};

template<class Writer>
void ReadLegacy(Mesh& mesh, MeshV5& old, uint32_t flags)
{
    // Tree and bytes both come from MeshV5::Transfer, so the description cannot drift from the
    // data it describes.
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", "Mesh", nullptr, 0);
        old.Transfer(build);
        build.EndNode();
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter cache(&buffer);
    // The writer type decides the byte order of the data, while the flags passed on below tell the
    // reader about it. The caller must keep the two in step: a swapped writer goes with
    // kSwapEndianOption.
    Writer writer(0);
    writer.GetCachedWriter().Init(cache);
    old.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    ReadWithTypeTree(mesh, tree, std::vector<uint8_t>(buffer.begin(), buffer.end()), flags);
}
}

TEST(MeshSerialization, VersionFiveArraysAndVersionOneSubMeshesAreConverted)
{
    for (bool bigEndian : {false, true})
    {
        MeshV5 old;
        old.name.Assign("old");
        SubMeshV1& strip = old.subMeshes.emplace_back();
        strip.indexCount = 4;
        // Any nonzero flag means a strip, so a value other than 1 is used here.
        strip.isTriStrip = 7;
        strip.vertexCount = 4;
        const uint16_t indices[4] = {0, 1, 2, 3};
        old.indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 8);
        // The writer swaps numbers but not the contents of a byte array, so the index pairs are
        // turned by hand, as the mesh itself does when it writes swapped data.
        if (bigEndian)
            for (size_t i = 0; i < 8; i += 2)
                std::swap(old.indexBuffer[i], old.indexBuffer[i + 1]);
        for (int v = 0; v < 4; ++v)
        {
            old.vertices.push_back(Vector3f(float(v), 0, 0));
            old.uv.push_back(Vector2f(float(v), 1));
        }
        // Two normals for four vertices: the mesh copies as many as are stored and keeps the rest
        // as they are. Array lengths that differ from the vertex count must not lead to a read
        // past the shorter array.
        old.normals.push_back(Vector3f(0, 0, 1));
        old.normals.push_back(Vector3f(0, 1, 0));

        Mesh mesh(kMemBaseObject);
        if (bigEndian)
            ReadLegacy<StreamWriteTransferSwapped>(mesh, old, kSwapEndianOption);
        else
            ReadLegacy<StreamWriteTransfer>(mesh, old, 0);
        EXPECT_STREQ("old", mesh.GetName());
        ASSERT_EQ(1u, mesh.GetSubMeshCount());
        EXPECT_EQ(int32_t(kPrimitiveTriangleStrip), mesh.GetSharedData().subMeshes[0].topology);
        EXPECT_EQ(4u, mesh.GetVertexCount());
        const uint32_t channels = mesh.GetSharedData().vertexData.GetChannelMask();
        // Channels are made for the arrays that hold something. The color array is present in the
        // data but empty, so it adds no channel.
        EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0), channels);
        std::vector<Vector3f> normals(4);
        mesh.GetNormals(normals.data());
        EXPECT_EQ(Vector3f(0, 1, 0), normals[1]);
        EXPECT_EQ(Vector3f(0, 0, 0), normals[3]) << "left as the resize made it";
        EXPECT_EQ(Vector3f(3, 0, 0), Positions(mesh)[3]);
        dynamic_array<int32_t> stored(kMemTempAlloc);
        // Reads the four indices as stored; they form a strip, not a list of whole triangles.
        mesh.GetIndices(stored, 0, false);
        EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), std::vector<int32_t>(stored.begin(), stored.end())) << bigEndian;
    }
}

TEST(MeshSerialization, TruncatedAndCorruptedDataReadsWithoutHarm)
{
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh);
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    mesh.SetNormals(normals, 3);
    // Level 0 takes the reader through the raw fields, level 1 through the compressed record.
    for (uint8_t level : {uint8_t(0), uint8_t(1)})
    {
        mesh.SetMeshCompression(level);
        const std::vector<uint8_t> bytes = Write(mesh);
        LogTestCapture capture; // the readers report what they drop
        // Tries each shorter length, including an empty record, so the cut falls between fields as
        // well as inside them.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            Mesh back(kMemBaseObject);
            Read(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
            // What the mesh holds after a damaged read is left open. The one promise is that no
            // index points beyond the vertices, because later code uses the indices without
            // checking them again.
            EXPECT_TRUE(back.IndicesFitVertexCount(back.GetVertexCount())) << length;
        }
        // Changes one byte at a time. 0xFF inverts it completely, while 0x80 flips the top bit
        // alone: in the high byte of a count of 3 that gives 0x80000003, a negative or huge
        // number.
        for (size_t at = 0; at < bytes.size(); ++at)
            for (uint8_t value : {uint8_t(0xFF), uint8_t(0x80)})
            {
                std::vector<uint8_t> corrupt = bytes;
                corrupt[at] ^= value;
                Mesh back(kMemBaseObject);
                Read(back, corrupt);
                EXPECT_TRUE(back.IndicesFitVertexCount(back.GetVertexCount())) << at;
            }
    }
}

TEST(MeshSerialization, CompressedPartOfARecordCutShortIsNotDecoded)
{
    // A compressed sample whose position vector is swapped for one of zero bits that claims
    // kClaimed vertices: a few bytes that decode to megabytes.
    constexpr uint32_t kClaimed = 1u << 20;
    size_t partEnd = 0;
    const std::vector<uint8_t> record = WriteSampleWithAlteredCompressedPart(
        [&](CompressedMesh& encoded) {
            // The vector counts floats, three per vertex: 3 * 1048576 = 3145728. At 12 bytes a
            // vertex this decodes to 12 MB, which is below the limit for data stored in no bits.
            encoded.vertices.numItems = 3 * kClaimed;
            encoded.vertices.bitSize = 0;
            encoded.vertices.data.clear();
        },
        partEnd);
    ASSERT_FALSE(HasFailure());

    {
        Mesh whole(kMemBaseObject);
        // Shows that the altered record is accepted when complete, so the empty meshes below
        // result from the cut and not from the claim.
        Read(whole, record);
        EXPECT_EQ(kClaimed, whole.GetVertexCount()) << "a whole record is decoded";
    }
    // Cut inside the bounds that follow the compressed part, and at its very end.
    for (size_t length : {partEnd + 4, partEnd})
    {
        // Keeps whatever the short read reports out of the test output.
        LogTestCapture capture;
        Mesh cut(kMemBaseObject);
        Read(cut, std::vector<uint8_t>(record.begin(), record.begin() + ptrdiff_t(length)));
        // In both cuts the compressed part itself was read in full. The missing bounds alone mark
        // the reader as past its end, and decoding waits for the whole record.
        EXPECT_EQ(0u, cut.GetVertexCount()) << length;
        EXPECT_TRUE(cut.GetSharedData().indexBuffer.empty()) << length;
    }
}

TEST(MeshSerialization, ZeroBitCompressedIndicesBeyondTheSubMeshesLoadAnEmptyMesh)
{
    // The sample's one sub-mesh reaches three indices; its compressed index vector is swapped for
    // one of zero bits (every index 0) that claims the count given.
    struct Case
    {
        uint32_t claimed;
        bool decoded;
    };
    // The sub-mesh starts at byte 0 and has 3 indices, so it reaches 0 / 2 + 3 = 3. A claim of 3
    // is not more than that and is decoded; 4 is the first one refused. The large claims have to
    // be refused before memory is set aside for them.
    const Case kCases[] = {{3, true}, {4, false}, {1u << 29, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.claimed);
        size_t partEnd = 0;
        const std::vector<uint8_t> record = WriteSampleWithAlteredCompressedPart(
            [&](CompressedMesh& encoded) {
                encoded.triangles.numItems = c.claimed;
                encoded.triangles.bitSize = 0;
                encoded.triangles.data.clear();
            },
            partEnd);
        ASSERT_FALSE(HasFailure());
        // Started after the record is built, so only messages from the read are counted.
        LogTestCapture capture;
        Mesh back(kMemBaseObject);
        Read(back, record);
        if (c.decoded)
        {
            EXPECT_TRUE(ReportedTexts(capture).empty());
            EXPECT_EQ(3u, back.GetVertexCount());
            EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), Triangles(back));
        }
        else
        {
            // This check comes before the one on the decoded size, so the huge claims give this
            // message too.
            EXPECT_EQ((std::vector<std::string>{"Mesh claims more compressed indices than its sub-meshes use, stored in no bits; the mesh is loaded empty"}),
                ReportedTexts(capture));
            EXPECT_EQ(0u, back.GetVertexCount());
            EXPECT_TRUE(back.GetSharedData().indexBuffer.empty());
            // Refusing the data clears the mesh down to one sub-mesh without indices, the same
            // state as a new mesh. The name below survives the clearing.
            ASSERT_EQ(1u, back.GetSubMeshCount());
            EXPECT_EQ(0u, back.GetSharedData().subMeshes[0].indexCount);
        }
        EXPECT_STREQ("q", back.GetName());
    }
}

TEST(MeshSerialization, DataStoredInNoBitsDecodesToAtMostSixtyFourMegabytes)
{
    // The sample's position vector is swapped, unless no vertices are given, for one of zero bits
    // (every vertex at one point, so no vector with bits carries the count) claiming them, with or without a
    // zero-bit skin (32 bytes a vertex); with indices claimed, its index vector is swapped for one
    // of zero bits and its sub-mesh made to reach them, so that only the decoded size can refuse it.
    constexpr uint64_t kMost = uint64_t(64) << 20;
    // The limit is 67108864 bytes. At 12 bytes a position 5592405 vertices fit, using 67108860;
    // one more would need 67108872.
    constexpr uint32_t kPositionsOnly = uint32_t(kMost / 12);
    // A skinned vertex takes 44 bytes, so 1525201 fit, using 67108844 bytes.
    constexpr uint32_t kWithSkin = uint32_t(kMost / (12 + 32));
    // Two bytes per index, so 33554432 indices fill the limit exactly, and reaching it is still
    // allowed.
    constexpr uint32_t kIndicesOnly = uint32_t(kMost / 2);
    struct Case
    {
        // Zero keeps the sample's own three positions, which are stored with bits.
        uint32_t vertices;
        bool skin;
        uint32_t zeroBitIndices;
        bool decoded;
    };
    // The pairs sit on either side of the limit. Vectors stored with bits do not count towards it:
    // the first case leaves 4 bytes, less than the sample's three indices need, and is still
    // decoded. 0x55555555 is the largest vertex count whose three floats per vertex fit the 32-bit
    // item count: times 3 it is 0xFFFFFFFF.
    const Case kCases[] = {
        {kPositionsOnly, false, 0, true},
        {kPositionsOnly + 1, false, 0, false},
        {kWithSkin, true, 0, true},
        {kWithSkin + 1, true, 0, false},
        {1u << 28, false, 0, false},
        {0x55555555u, false, 0, false}, // beyond what a vertex layout can hold
        {0, false, kIndicesOnly, true},
        {0, false, kIndicesOnly + 1, false},
        {0, false, 1u << 30, false},
        {kPositionsOnly - 1, false, 8, true}, // 16 bytes left of the limit: eight indices
        {kPositionsOnly - 1, false, 9, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.vertices << (c.skin ? " with skin, " : ", ") << c.zeroBitIndices);
        size_t partEnd = 0;
        std::vector<uint8_t> record = WriteSampleWithAlteredCompressedPart(
            [&](CompressedMesh& encoded) {
                if (c.vertices != 0)
                {
                    encoded.vertices.numItems = 3 * c.vertices;
                    encoded.vertices.bitSize = 0;
                    encoded.vertices.data.clear();
                }
                if (c.skin)
                {
                    // One item in each vector is enough to claim a skin, which is then decoded for
                    // all the vertices; the sample has none, so these vectors have no bits.
                    encoded.weights.numItems = 1;
                    encoded.boneIndices.numItems = 1;
                }
                if (c.zeroBitIndices != 0)
                {
                    encoded.triangles.numItems = c.zeroBitIndices;
                    encoded.triangles.bitSize = 0;
                    encoded.triangles.data.clear();
                }
            },
            partEnd);
        // The copy below writes at offset 16 of the record, so an empty one must stop the test
        // first.
        ASSERT_FALSE(record.empty());
        // The sub-mesh's index count follows the name (8 bytes), the count and firstByte.
        if (c.zeroBitIndices != 0)
            std::memcpy(record.data() + 8 + 4 + 4, &c.zeroBitIndices, 4);
        LogTestCapture capture;
        Mesh back(kMemBaseObject);
        Read(back, record);
        if (c.decoded)
        {
            EXPECT_TRUE(ReportedTexts(capture).empty());
            EXPECT_EQ(c.vertices != 0 ? c.vertices : 3u, back.GetVertexCount());
            EXPECT_EQ(c.skin ? c.vertices : 0u, back.GetSharedData().skin.size());
            // The buffer is measured in bytes, two per index. Where no zero-bit indices are
            // claimed, the sample's three remain and give 6.
            EXPECT_EQ(size_t(c.zeroBitIndices != 0 ? c.zeroBitIndices : 3) * 2, back.GetSharedData().indexBuffer.size());
        }
        else
        {
            // The sub-mesh was made to reach the claimed indices, so the check against the
            // sub-meshes passes and the size check is the one that answers.
            EXPECT_EQ((std::vector<std::string>{"Mesh claims more compressed data stored in no bits than a mesh may decode; the mesh is loaded empty"}),
                ReportedTexts(capture));
            EXPECT_EQ(0u, back.GetVertexCount());
            EXPECT_TRUE(back.GetSharedData().indexBuffer.empty());
            EXPECT_TRUE(back.GetSharedData().skin.empty());
            ASSERT_EQ(1u, back.GetSubMeshCount());
            // The sub-mesh's patched index count must be gone as well; left in place, it would
            // reach into an index buffer that is now empty.
            EXPECT_EQ(0u, back.GetSharedData().subMeshes[0].indexCount);
        }
        EXPECT_STREQ("q", back.GetName());
    }
}

TEST(MeshSerialization, SubMeshesOutsideTheStoredIndicesAreEmptiedOnLoad)
{
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh);
    // The sample is at level 0, so this record holds raw indices: 6 bytes of them.
    std::vector<uint8_t> bytes = Write(mesh);
    // The sub-mesh's index count follows the name (8 bytes), the count and firstByte.
    const uint32_t huge = 1000;
    std::memcpy(bytes.data() + 8 + 4 + 4, &huge, 4);
    Mesh back(kMemBaseObject);
    LogTestCapture capture;
    // The patched count needs 1000 * 2 = 2000 bytes where 6 are stored. The check after loading
    // finds this and empties the sub-mesh, since later code writes through these ranges.
    Read(back, bytes);
    EXPECT_EQ((std::vector<std::string>{"Mesh sub-mesh 0 lies outside the index or vertex data and was emptied"}), ReportedTexts(capture));
    EXPECT_EQ(0u, back.GetSharedData().subMeshes[0].indexCount);
    EXPECT_TRUE(Triangles(back).empty());
}

TEST(MeshSerialization, BakedCollisionDataGoesToThePhysicsModuleWhenThereIsOne)
{
    struct RecordingPhysics : PhysicsModuleInterface
    {
        // Keeps the calls in order, each with its kind and byte count, so the sequence can be
        // compared as well.
        std::vector<std::pair<bool, unsigned>> cooked;
        // Its address serves as the cooked mesh handed back, a non-null pointer the test can
        // recognise.
        int handle = 0;
        void* CookMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
        void* CreateMeshFromCookedData(bool convex, const void*, unsigned bytes) override
        {
            cooked.push_back({convex, bytes});
            return &handle;
        }
        void ReleaseTriangleMesh(void*) override {}
        void ReleaseConvexMesh(void*) override {}
        void SyncTransformsIfAutoSync() override {}
        bool GetAutoSyncTransforms() override { return false; }
        void SetAutoSyncTransforms(bool) override {}
    } physics;
    Mesh mesh(kMemBaseObject);
    MakeSample(mesh);
    std::vector<uint8_t> bytes = Write(mesh);
    // Replace the two empty baked arrays with three convex bytes and two triangle bytes.
    bytes.resize(bytes.size() - 8);
    Bytes baked;
    // Each array is its byte count, its bytes and padding to four: 4 + 3 + 1 and 4 + 2 + 2, 16
    // bytes in all. The different lengths tell the two arrays apart.
    baked.U32(3).U8(1).U8(2).U8(3).Align().U32(2).U8(4).U8(5).Align();
    bytes.insert(bytes.end(), baked.data.begin(), baked.data.end());

    Mesh withoutModule(kMemBaseObject);
    Read(withoutModule, bytes);
    EXPECT_EQ(nullptr, withoutModule.GetCollisionMeshCache().convexMesh) << "dropped without a module";
    // Dropping the collision data must not disturb the rest of the mesh.
    EXPECT_EQ(Positions(mesh), Positions(withoutModule));

    SetPhysicsModule(&physics);
    {
        // The inner scope ends the mesh's life while the module is still installed.
        Mesh withModule(kMemBaseObject);
        Read(withModule, bytes);
        // The convex data comes first, then the triangles, each with its real length without the
        // padding.
        EXPECT_EQ((std::vector<std::pair<bool, unsigned>>{{true, 3u}, {false, 2u}}), physics.cooked);
        EXPECT_EQ(&physics.handle, withModule.GetCollisionMeshCache().convexMesh);
        EXPECT_EQ(&physics.handle, withModule.GetCollisionMeshCache().triangleMesh);
        // Both pointers lead to the module's own handle, not to a real collision mesh, so they are
        // taken out of the cache before the mesh is destroyed.
        withModule.GetCollisionMeshCache().triangleMesh = nullptr;
        withModule.GetCollisionMeshCache().convexMesh = nullptr;
    }
    // The module is a local object, so it must not stay installed once this test returns.
    SetPhysicsModule(nullptr);
}
