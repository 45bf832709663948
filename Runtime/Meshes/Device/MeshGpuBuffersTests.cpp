// Tests of the mesh's device buffers against a recording device: the description words of each
// buffer, in-place updates of dynamic meshes, the triangulated copy of quads and strips, the
// abnormal-bounds refusal, the draw record with default streams, bone-weight buffers, dropping the
// CPU copy of unreadable meshes, and the release.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/GfxDevice/Threaded/ClientDeviceRegistry.h"
#include "Runtime/Meshes/Device/MeshGpuBuffers.h"
#include "Runtime/Meshes/Device/VertexDeclarations.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Keeps the bytes and description of every buffer it creates or updates.
class UploadRecordingDevice : public RecordingGfxDevice
{
public:
    // One entry per CreateBuffer or UpdateBuffer call. The bytes are copied at the time of the
    // call, so a test can still compare them after the mesh has freed or rewritten its own copy.
    struct Upload
    {
        GfxBuffer* buffer;
        GfxBufferDesc desc;
        std::vector<uint8_t> bytes;
        uint32_t flags;
        bool update;
    };

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        GfxBuffer* buffer = RecordingGfxDevice::CreateBuffer(desc, data, flags);
        Keep(buffer, desc, data, flags, false);
        return buffer;
    }
    // An update passes no description, so the entry takes the one the buffer already has, and the
    // number of bytes copied is that buffer's full size.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
    {
        RecordingGfxDevice::UpdateBuffer(buffer, data, flags);
        Keep(buffer, buffer->GetDesc(), data, flags, true);
    }
    void SetBufferName(GfxBuffer*, const char* name) override { names.push_back(name); }
    // Counts up before returning, so the first id is 101 and a description that carries an id can
    // be told from one whose flags word is 0.
    int32_t CreateSkinningBufferID() override { return ++lastSkinningID; }
    void PrepareSkinningBufferUpdate(int32_t id) override { preparedIDs.push_back(id); }
    // Hands the call on after counting it, because the base implementation gives the mesh data's
    // reference back. Without that the reference count would stay raised.
    void ReleaseSharedMeshData(SharedMeshData* data) override
    {
        ++sharedReleases;
        GfxBackendDevice::ReleaseSharedMeshData(data);
    }

    std::vector<Upload> uploads;
    std::vector<std::string> names;
    std::vector<int32_t> preparedIDs;
    int32_t lastSkinningID = 100;
    int sharedReleases = 0;

private:
    void Keep(GfxBuffer* buffer, const GfxBufferDesc& desc, const void* data, uint32_t flags, bool update)
    {
        Upload upload{buffer, desc, {}, flags, update};
        // A buffer made without initial contents leaves bytes empty. Otherwise data must hold at
        // least desc.size bytes, as that many are read.
        if (data != nullptr)
            upload.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + desc.size);
        uploads.push_back(std::move(upload));
    }
};

// Puts the recording device in place as both the thread's device and the backend, and sets
// capabilities to known values so that expected strides and stream counts do not depend on the
// machine.
class MeshGpuBuffersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        m_SavedCaps = CapsCopy{GetGraphicsCaps().defaultVertexChannelMask, GetGraphicsCaps().hasComputeSkinning,
            GetGraphicsCaps().shaderCaps};
        std::memcpy(m_SavedDimensions, GetGraphicsCaps().vertexFormatDimensionMask, sizeof(m_SavedDimensions));
        // Sets the low four bits for every format, so no channel is converted to float unless a
        // test clears a mask itself.
        for (int32_t& mask : GetGraphicsCaps().vertexFormatDimensionMask)
            mask = 0xF;
        GetGraphicsCaps().defaultVertexChannelMask = 0;
        GetGraphicsCaps().hasComputeSkinning = false;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
        mesh.SetName("Box");
    }
    void TearDown() override
    {
        // The buffers go while the recording device is still the current one. After the lines
        // below, a release would be sent to the saved device, which did not make them.
        mesh.ReleaseGpuBuffers();
        GetGraphicsCaps().defaultVertexChannelMask = m_SavedCaps.defaultMask;
        GetGraphicsCaps().hasComputeSkinning = m_SavedCaps.computeSkinning;
        GetGraphicsCaps().shaderCaps = m_SavedCaps.shaderCaps;
        std::memcpy(GetGraphicsCaps().vertexFormatDimensionMask, m_SavedDimensions, sizeof(m_SavedDimensions));
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
        // The shared formats cached declarations of the recording device, which goes with the
        // fixture: a later test's device must not draw with them.
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
    }

    // n positions (v, v, v) and normals in stream 0, colours in stream 1.
    void MakeVertices(uint32_t n, bool withColorStream = false)
    {
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (withColorStream ? 1u << kShaderChannelColor : 0u);
        // One channel mask per stream. 0x03 puts the two 12-byte float channels in stream 0, a
        // stride of 24, and 0x04 puts the 4-byte colour in stream 1.
        const VertexStreamLayout streams = {{0x03, withColorStream ? 0x04u : 0u, 0, 0}};
        mesh.ResizeVertices(n, channels, 0, streams, kDefaultVertexChannelFormats);
        std::vector<Vector3f> positions(n);
        for (uint32_t v = 0; v < n; ++v)
            positions[v] = Vector3f(float(v), float(v), float(v));
        mesh.SetVertices(positions.data(), n);
    }

    void SetIndices16(const std::vector<uint16_t>& indices, int32_t topology, uint32_t subMesh = 0)
    {
        ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), subMesh, topology, true, 0));
    }

    // Picks entries by the kind of buffer, in call order. In these tests target 1 is a vertex
    // stream, 2 the index buffer, 4 bone weights for skinning on the GPU and 5 a skinned vertex
    // stream.
    std::vector<UploadRecordingDevice::Upload> UploadsOfTarget(uint32_t target) const
    {
        std::vector<UploadRecordingDevice::Upload> result;
        for (const auto& upload : device.uploads)
            if (upload.desc.target == target)
                result.push_back(upload);
        return result;
    }

    // Declared before mesh, so it is destroyed after it and outlives whatever the mesh's
    // destructor still does with the device.
    UploadRecordingDevice device;
    Mesh mesh{kMemBaseObject};

private:
    struct CapsCopy
    {
        uint32_t defaultMask;
        bool computeSkinning;
        uint32_t shaderCaps;
    };
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    CapsCopy m_SavedCaps = {};
    int32_t m_SavedDimensions[kVertexFormatCount] = {};
};

// Copying with memcpy avoids any assumption about the alignment of the byte vector. The integer
// division drops an odd last byte.
std::vector<uint16_t> AsIndices16(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> result(bytes.size() / 2);
    std::memcpy(result.data(), bytes.data(), result.size() * 2);
    return result;
}
}

TEST_F(MeshGpuBuffersTest, UploadMakesOneBufferPerStreamAndTheIndexBufferWithTheirDescriptions)
{
    MakeVertices(4, true);
    SetIndices16({0, 1, 2, 2, 1, 3}, kPrimitiveTriangles);
    mesh.CreateMesh();

    const auto vertices = UploadsOfTarget(1);
    ASSERT_EQ(2u, vertices.size());
    const GfxBufferDesc stream0 = vertices[0].desc;
    // Position and normal take 12 bytes each, so a vertex has 24 and the four of them 96. The
    // colour stream needs 4 bytes a vertex, 16 in all.
    EXPECT_EQ(24u * 4, stream0.size);
    EXPECT_EQ(24u, stream0.stride);
    EXPECT_EQ(0u, stream0.usage);
    EXPECT_EQ(0u, stream0.mode);
    EXPECT_EQ(0u, stream0.flags);
    // The call's flags are 1 where the bytes come straight from the mesh's own data. The test with
    // quads expects 0, since there the bytes are a temporary copy.
    EXPECT_EQ(1u, vertices[0].flags);
    EXPECT_EQ(4u * 4, vertices[1].desc.size);
    EXPECT_EQ(4u, vertices[1].desc.stride);
    // The stream's own bytes: vertex 1 of stream 0 starts with (1, 1, 1).
    float second[3];
    std::memcpy(second, vertices[0].bytes.data() + 24, sizeof(second));
    EXPECT_EQ(1.0f, second[0]);

    const auto indices = UploadsOfTarget(2);
    ASSERT_EQ(1u, indices.size());
    EXPECT_EQ(12u, indices[0].desc.size);
    EXPECT_EQ(2u, indices[0].desc.stride);
    EXPECT_EQ(1u, indices[0].flags);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), AsIndices16(indices[0].bytes));

    // Both vertex streams and the index buffer get the mesh's name, one call for each.
    EXPECT_EQ((std::vector<std::string>{"Box", "Box", "Box"}), device.names);
    EXPECT_EQ(0, mesh.GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
    // The three buffers share a single reference to the mesh data, returned once when the upload
    // is done.
    EXPECT_EQ(1, device.sharedReleases);
    EXPECT_EQ(1, mesh.GetSharedData().refCount.load()) << "the device gave its reference back";
    const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
    ASSERT_NE(nullptr, buffers.vertexFormat);
    EXPECT_EQ(mesh.GetVertexLayout().channels, buffers.vertexFormat->GetLayout());
    EXPECT_EQ(24u, buffers.vertexBuffers[0].stride);
    EXPECT_EQ(nullptr, buffers.vertexBuffers[2].buffer);
}

// An update in place needs both a dynamic mesh and an unchanged description. Four positions make
// 48 bytes and five make 60, so the second case has to replace its buffer, and the static mesh
// replaces its buffer even at the same size.
TEST_F(MeshGpuBuffersTest, DynamicMeshesUpdateInPlaceWhileTheDescriptionStays)
{
    struct Case
    {
        bool dynamic;
        uint32_t secondVertexCount;
        bool expectUpdate;
    };
    const Case cases[] = {{true, 4, true}, {true, 5, false}, {false, 4, false}};
    for (const Case& c : cases)
    {
        Mesh m(kMemBaseObject);
        device.uploads.clear();
        // Clears the logged calls so that the deletions counted below belong to this case alone.
        device.ClearLog();
        const std::vector<Vector3f> positions(8, Vector3f(1, 2, 3));
        m.SetVertices(positions.data(), 4);
        if (c.dynamic)
            m.MarkDynamic();
        m.CreateMesh();
        ASSERT_EQ(1u, device.uploads.size());
        EXPECT_EQ(c.dynamic ? 1u : 0u, device.uploads[0].desc.usage);
        m.SetVertices(positions.data(), c.secondVertexCount);
        m.CreateMesh();
        ASSERT_EQ(2u, device.uploads.size());
        EXPECT_EQ(c.expectUpdate, device.uploads[1].update) << c.dynamic << " " << c.secondVertexCount;
        EXPECT_EQ(c.expectUpdate ? 0u : 1u, device.CallsStartingWith("DeleteBuffer").size());
        m.ReleaseGpuBuffers();
    }
}

// The device copy gets the extra triangle lists, and each submesh records where its own list
// starts and how long it is. A quad (a, b, c, d) turns into (a, b, c) and (a, c, d), so 4, 5, 6, 7
// gives 4, 5, 6 and 4, 6, 7.
TEST_F(MeshGpuBuffersTest, QuadsAndStripsGetTriangleListsAfterTheAuthoredIndices)
{
    MakeVertices(8);
    mesh.SetSubMeshCount(2, false);
    SetIndices16({0, 1, 2, 3, 4, 5, 6, 7}, kPrimitiveQuads, 0);
    SetIndices16({0, 1, 1, 2, 3}, kPrimitiveTriangleStrip, 1);
    mesh.CreateMesh();

    const auto indices = UploadsOfTarget(2);
    ASSERT_EQ(1u, indices.size());
    EXPECT_EQ(0u, indices[0].flags) << "a temporary copy";
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 1, 2, 3, // authored
        0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7,                                      // quads
        1, 2, 3};                                                                 // the strip's only triangle
    EXPECT_EQ(expected, AsIndices16(indices[0].bytes));
    const SubMesh& quads = mesh.GetSharedData().subMeshes[0];
    // The authored indices are 8 + 5 = 13, or 26 bytes at 2 bytes each. The quads' list starts
    // there and holds 12 indices, 24 bytes, which puts the strip's list at byte 50.
    EXPECT_EQ(26u, quads.triangulatedFirstByte);
    EXPECT_EQ(12u, quads.triangulatedIndexCount);
    const SubMesh& strip = mesh.GetSharedData().subMeshes[1];
    EXPECT_EQ(50u, strip.triangulatedFirstByte);
    EXPECT_EQ(3u, strip.triangulatedIndexCount);
    EXPECT_EQ(26u, mesh.GetSharedData().indexBuffer.size()) << "the mesh keeps its authored topology";
}

// Three neighbouring strip entries form a window. Windows at odd positions swap their first two
// entries to keep the winding: in 0, 1, 2, 3 the second window 1, 2, 3 comes out as 2, 1, 3. A
// window that repeats an index makes no triangle, which leaves just 1, 2, 3 of the strip 0, 1, 1,
// 2, 3.
TEST(TriangulateForUpload, StripWindowsSwapOddPositionsAndSkipDegenerates)
{
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles;
    };
    const Case cases[] = {{{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}}, {{0, 1, 1, 2, 3}, {1, 2, 3}}, {{0, 1}, {}},
        {{0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}}};
    for (const Case& c : cases)
    {
        dynamic_array<SubMesh, 4> subMeshes(kMemTempAlloc);
        SubMesh subMesh;
        subMesh.indexCount = uint32_t(c.strip.size());
        subMesh.topology = kPrimitiveTriangleStrip;
        subMeshes.push_back(subMesh);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t i : c.strip)
            indices.push_back(i);
        TriangulateForUpload(subMeshes, indices);
        const std::vector<uint32_t> appended(indices.begin() + c.strip.size(), indices.end());
        EXPECT_EQ(c.triangles, appended);
        // Two indices form no window, so for that case the test checks that nothing is appended
        // and leaves the recorded range open.
        if (c.strip.size() >= 3)
        {
            // The offset is in bytes and so depends on the index width: these indices have 4
            // bytes, and a strip of 4 puts its triangles at byte 16.
            EXPECT_EQ(uint32_t(c.strip.size() * 4), subMeshes[0].triangulatedFirstByte);
            EXPECT_EQ(uint32_t(c.triangles.size()), subMeshes[0].triangulatedIndexCount);
        }
    }
}

// Bounds are refused both when they are not a number and when they are finite but far too large.
// The refusal empties the mesh, so a later draw finds no geometry rather than broken geometry.
TEST_F(MeshGpuBuffersTest, AbnormalBoundsClearTheMeshAndUploadNothing)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), 1e20f};
    for (float x : values)
    {
        Mesh m(kMemBaseObject);
        m.SetName("Broken");
        const std::vector<Vector3f> positions(3, Vector3f(1, 1, 1));
        m.SetVertices(positions.data(), 3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(m.SetIndices(triangle, 3, 0, kPrimitiveTriangles, false, 0));
        // Set after the vertices and indices so that nothing in the setup can replace the broken
        // bounds before CreateMesh sees them.
        m.SetLocalAABB(AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1)));
        device.uploads.clear();
        LogTestCapture capture;
        m.CreateMesh();
        const std::vector<std::string> texts = ReportedTexts(capture);
        ASSERT_EQ(1u, texts.size());
        // A find result of 0 means the report starts with this text, compared letter for letter.
        // The printed bounds are left out since they differ between the two cases.
        EXPECT_EQ(0u, texts[0].find("Mesh 'Broken': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) "
                                    "due to errors exporting.\nMesh bounds min=("))
            << texts[0];
        EXPECT_NE(std::string::npos, texts[0].find("Please make sure the mesh is exported without any errors."));
        EXPECT_TRUE(device.uploads.empty());
        EXPECT_EQ(AABB::zero.GetCenter(), m.GetLocalAABB().GetCenter());
        EXPECT_EQ(AABB::zero.GetExtent(), m.GetLocalAABB().GetExtent());
        EXPECT_EQ(0u, m.GetVertexCount());
        EXPECT_EQ(1u << kShaderChannelVertex, m.GetSharedData().vertexData.GetChannelMask()) << "channel set kept";
        EXPECT_TRUE(m.GetSharedData().indexBuffer.empty());
        EXPECT_EQ(1u, m.GetSubMeshCount());
    }
}

// GetMeshBuffers is called without a CreateMesh before it, so it has to upload the mesh itself. It
// then lists the mesh's streams in order, followed by a default stream for a wanted channel the
// mesh lacks, here the tangent.
TEST_F(MeshGpuBuffersTest, DrawRecordListsTheStreamsAndAppendsADefaultStream)
{
    MakeVertices(4, true);
    SetIndices16({0, 1, 2}, kPrimitiveTriangles);
    GetGraphicsCaps().defaultVertexChannelMask = 1u << kShaderChannelTangent;
    MeshBuffers record;
    const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelTangent);
    ASSERT_TRUE(mesh.GetMeshBuffers(record, wanted, nullptr, false));
    const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
    EXPECT_EQ(buffers.indexBuffer, record.indexBuffer);
    // Two streams of the mesh and one default. The colour stream is listed although the wanted
    // channels leave it out.
    ASSERT_EQ(3, record.streamCount);
    EXPECT_EQ(buffers.vertexBuffers[0].buffer, record.streams[0].buffer);
    EXPECT_EQ(buffers.vertexBuffers[1].buffer, record.streams[1].buffer);
    EXPECT_EQ(16u, record.streams[2].stride) << "the kind-0 default stream";
    EXPECT_NE(nullptr, record.streams[2].buffer);

    // An additional-streams mesh appends its streams and lends its format as the second one.
    Mesh extra(kMemBaseObject);
    extra.ResizeVertices(4, 1u << kShaderChannelTexCoord1);
    MeshBuffers withExtra;
    ASSERT_TRUE(mesh.GetMeshBuffers(withExtra, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1), &extra, false));
    // Tangents are not wanted this time, so no default stream is added and the third entry belongs
    // to extra.
    ASSERT_EQ(3, withExtra.streamCount);
    EXPECT_EQ(extra.GetGpuBuffers().vertexBuffers[0].buffer, withExtra.streams[2].buffer);
    extra.ReleaseGpuBuffers();

    // Without vertices every word is 0.
    Mesh empty(kMemBaseObject);
    MeshBuffers none;
    // Fills the record with a non-zero pattern, so that the zeros checked below must have been
    // written by the failing call.
    std::memset(&none, 0xAB, sizeof(none));
    EXPECT_FALSE(empty.GetMeshBuffers(none, wanted, nullptr, false));
    EXPECT_EQ(nullptr, none.indexBuffer);
    EXPECT_EQ(0, none.streamCount);
    EXPECT_EQ(nullptr, none.vertexDeclaration);
}

// Giving up readability frees the CPU vertices and the CPU indices independently, each unless its
// keep flag is set. Bone weights override this: the skinned case keeps both with both flags false.
TEST_F(MeshGpuBuffersTest, UnreadableMeshesDropTheirCpuCopyUnlessKept)
{
    struct Case
    {
        bool keepVertices, keepIndices, skinned;
    };
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {false, false, true}};
    for (const Case& c : cases)
    {
        Mesh m(kMemBaseObject);
        const std::vector<Vector3f> positions(3, Vector3f(1, 1, 1));
        m.SetVertices(positions.data(), 3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(m.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
        if (c.skinned)
        {
            const BoneWeights4 weights[3] = {};
            m.SetBoneWeights(weights, 3);
        }
        m.SetKeepVertices(c.keepVertices);
        m.SetKeepIndices(c.keepIndices);
        // The argument makes the mesh unreadable as part of the upload. The keep flags have to be
        // set before it, because the copies are dropped during this call.
        m.UploadMeshData(true);
        EXPECT_FALSE(m.GetIsReadable());
        const bool keepsVertices = c.keepVertices || c.skinned;
        const bool keepsIndices = c.keepIndices || c.skinned;
        EXPECT_EQ(keepsVertices, m.GetSharedData().vertexData.GetDataPtr() != nullptr);
        EXPECT_EQ(keepsIndices, !m.GetSharedData().indexBuffer.empty());
        EXPECT_NE(nullptr, m.GetGpuBuffers().vertexBuffers[0].buffer);
        m.ReleaseGpuBuffers();
    }
}

// Buffers exist for 1, 2 and 4 bones a vertex, at 4, 16 and 32 bytes; a count of 3 gives null. For
// 100 vertices that makes 400, 1600 and 3200 bytes.
TEST_F(MeshGpuBuffersTest, BoneWeightBuffersAreMadeOncePerBoneCount)
{
    const std::vector<Vector3f> positions(100, Vector3f(1, 1, 1));
    mesh.SetVertices(positions.data(), 100);
    std::vector<BoneWeights4> weights(100, BoneWeights4{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    mesh.SetBoneWeights(weights.data(), 100);

    EXPECT_EQ(nullptr, mesh.GetBoneWeightBuffer(3));
    GfxBuffer* two = mesh.GetBoneWeightBuffer(2);
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(1600u, two->GetDesc().size);
    EXPECT_EQ(16u, two->GetDesc().stride);
    EXPECT_EQ(1u, two->GetDesc().target);
    EXPECT_EQ(two, mesh.GetBoneWeightBuffer(2));
    EXPECT_EQ(3200u, mesh.GetBoneWeightBuffer(4)->GetDesc().size);

    // On a device that skins on the GPU: target 4 with a skinning id.
    mesh.ReleaseGpuBuffers();
    GetGraphicsCaps().hasComputeSkinning = true;
    GetGraphicsCaps().shaderCaps |= kShaderRequireCompute;
    GfxBuffer* one = mesh.GetBoneWeightBuffer(1);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(4u, one->GetDesc().target);
    EXPECT_EQ(400u, one->GetDesc().size);
    // On this path the description's flags word carries the skinning id, 101 or higher from the
    // recording device.
    EXPECT_NE(0u, one->GetDesc().flags);
    // The skinned stream (positions and normals) is target 5 with its own id.
    bool sawSkinnedStream = false;
    // Asking for the weights also uploaded the mesh's vertices, although the test never called
    // CreateMesh. The whole recording is searched because the order of the two uploads does not
    // matter here.
    for (const auto& upload : device.uploads)
        if (upload.desc.target == 5)
        {
            sawSkinnedStream = true;
            EXPECT_NE(0u, upload.desc.flags);
        }
    EXPECT_TRUE(sawSkinnedStream);
}

TEST_F(MeshGpuBuffersTest, ReleaseDeletesEveryBufferAndSetsTheUploadBits)
{
    MakeVertices(4, true);
    SetIndices16({0, 1, 2}, kPrimitiveTriangles);
    mesh.CreateMesh();
    EXPECT_EQ(3, device.GetBufferCount());
    // A render node holding the record keeps its handles: the release works on a copy.
    MeshGpuBuffers* held = mesh.RetainGpuBuffers();
    mesh.ReleaseGpuBuffers();
    EXPECT_EQ(0, device.GetBufferCount());
    EXPECT_EQ(nullptr, mesh.GetGpuBuffers().indexBuffer);
    EXPECT_EQ(nullptr, mesh.GetGpuBuffers().vertexFormat);
    // Just the handle is compared. The buffer behind it is already deleted, as the count of 0
    // shows, so it must not be dereferenced.
    EXPECT_NE(nullptr, held->indexBuffer);
    EXPECT_EQ(Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, mesh.GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
    ReleaseMeshGpuBuffers(held);
}

// The conversion rewrites the CPU copy and needs no upload. The 4-byte normal turns into three
// floats at offset 12, right behind the position, while the colour keeps its format because its
// mask still has the bits from SetUp.
TEST_F(MeshGpuBuffersTest, ChannelsTheDeviceCannotReadBecomeFloat)
{
    Mesh m(kMemBaseObject);
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    formats.channels[kShaderChannelNormal] = ChannelFormat{kVertexFormatSNorm8, 4};
    formats.channels[kShaderChannelColor] = ChannelFormat{kVertexFormatColor, 4};
    m.ResizeVertices(2, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor), 0,
        kDefaultVertexStreamLayout, formats);
    GetGraphicsCaps().vertexFormatDimensionMask[kVertexFormatSNorm8] = 0;
    m.FormatVerticesForDevice();
    EXPECT_EQ((ChannelInfo{0, 12, kVertexFormatFloat, 3}), m.GetSharedData().vertexData.GetChannel(kShaderChannelNormal));
    EXPECT_EQ(kVertexFormatColor, m.GetSharedData().vertexData.GetChannel(kShaderChannelColor).format);
}

namespace
{
// The factory hands its device to the creation code, so the test reaches the backend's recorded
// calls through this pointer.
RecordingGfxDevice* s_ThreadedBackend = nullptr;

GfxDevice* MakeThreadedBackend(int32_t)
{
    s_ThreadedBackend = KAVRI_NEW(RecordingGfxDevice, kMemGfxDevice)();
    return s_ThreadedBackend;
}
}

// Uses no fixture, so it installs the threaded setup and undoes it by itself. The upload's bytes
// must stay alive until the render thread behind the client has read them.
TEST(MeshGpuBuffersThreaded, TheUploadsReferenceIsDroppedOnlyAfterTheRenderThreadUsedTheBytes)
{
    GfxDevice* savedDevice = GetGfxDevice();
    // Mode and factory are set before the device is created, because creation depends on them for
    // a client with the recording backend behind it.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    SetBackendGfxDeviceFactoryForTests(MakeThreadedBackend);
    GfxDevice* device = CreateGfxDeviceWithClient(kGfxRendererNull);
    ASSERT_NE(nullptr, device);
    ASSERT_NE(static_cast<GfxDevice*>(s_ThreadedBackend), device) << "a client in front of the render thread";
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    SetThreadGfxDevice(client);
    {
        Mesh mesh(kMemBaseObject);
        const std::vector<Vector3f> positions(64, Vector3f(1, 2, 3));
        mesh.SetVertices(positions.data(), 64);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
        // Makes the mesh unreadable ahead of the upload, so the call below can pass false and the
        // mesh still frees its copies.
        mesh.SetIsReadable(false);
        mesh.UploadMeshData(false);
        // By the time the reference is back, the render thread has made both buffers from the
        // bytes, so the unreadable mesh could free them.
        EXPECT_EQ(1, mesh.GetSharedData().refCount.load());
        EXPECT_EQ(nullptr, mesh.GetSharedData().vertexData.GetDataPtr());
        EXPECT_EQ(2u, s_ThreadedBackend->CallsStartingWith("CreateBuffer").size());
        mesh.ReleaseGpuBuffers();
    }
    // This thread stops using the client first, then the objects the registry holds for it go, and
    // the client itself is deleted last.
    SetThreadGfxDevice(savedDevice);
    GetClientDeviceRegistry().DestroyAll(client);
    KAVRI_DELETE(client, kMemGfxDevice);
    SetBackendGfxDeviceFactoryForTests(nullptr);
    SetBackendGfxDeviceOwnerThread(pthread_self());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST_F(MeshGpuBuffersTest, SharedRecordHelpersReleaseAndUpdateLikeTheMesh)
{
    MeshGpuBuffers record(kMemBaseObject);
    EXPECT_EQ(1, record.refCount.load());
    EXPECT_EQ(nullptr, record.indexBuffer);
    const uint16_t indices[4] = {0, 1, 2, 3};
    // The first four words are size, target, usage and stride: 8 bytes for four 2-byte indices,
    // the index target, and dynamic.
    GfxBufferDesc desc = {8, 2, 1, 2, 0, 0};
    UpdateOrCreateMeshIndexBuffer(device, record, desc, indices, 1);
    GfxBuffer* first = record.indexBuffer;
    ASSERT_NE(nullptr, first);
    UpdateOrCreateMeshIndexBuffer(device, record, desc, indices, 1);
    EXPECT_EQ(first, record.indexBuffer) << "dynamic with the same description: in place";
    EXPECT_TRUE(device.uploads.back().update);
    // Static usage is enough to force a new buffer, although size and stride are the same.
    desc.usage = 0;
    UpdateOrCreateMeshIndexBuffer(device, record, desc, indices, 1);
    EXPECT_FALSE(device.uploads.back().update) << "static: made anew";

    const float vertices[6] = {};
    GfxBufferDesc streamDesc = {24, 1, 0, 12, 0, 0};
    for (int s = 0; s < 2; ++s)
    {
        record.vertexBuffers[s].buffer = device.CreateBuffer(streamDesc, vertices, 1);
        record.vertexBuffers[s].stride = 12;
    }
    EXPECT_EQ(3, device.GetBufferCount());
    ReleaseMeshVertexStream(device, record, 1);
    EXPECT_EQ(nullptr, record.vertexBuffers[1].buffer);
    EXPECT_EQ(0u, record.vertexBuffers[1].stride);
    ReleaseMeshIndexBuffer(device, record);
    EXPECT_EQ(nullptr, record.indexBuffer);
    EXPECT_EQ(1, device.GetBufferCount());
    ReleaseAllMeshGpuBuffers(device, record);
    EXPECT_EQ(0, device.GetBufferCount());
    EXPECT_EQ(nullptr, record.vertexFormat);
}

TEST_F(MeshGpuBuffersTest, DestroyingAMeshDeletesItsBuffers)
{
    Mesh m(kMemBaseObject);
    const std::vector<Vector3f> positions(3, Vector3f(1, 1, 1));
    m.SetVertices(positions.data(), 3);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    m.CreateMesh();
    EXPECT_EQ(2, device.GetBufferCount());
    m.CleanupBeforeDestroy();
    EXPECT_EQ(0, device.GetBufferCount());
}

TEST_F(MeshGpuBuffersTest, ReloadToGpuUploadsAgainFromTheCpuCopyWhileThereIsOne)
{
    struct Case
    {
        bool readable;
        bool keepVertices;
        int buffersAfter; // the index buffer only comes back while the indices are kept
    };
    // A readable mesh still has both copies, so both buffers return. The unreadable one kept its
    // vertices but lost its indices.
    for (const Case& c : {Case{true, false, 2}, Case{false, true, 1}})
    {
        Mesh m(kMemBaseObject);
        const std::vector<Vector3f> positions(3, Vector3f(1, 1, 1));
        m.SetVertices(positions.data(), 3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(m.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
        m.SetKeepVertices(c.keepVertices);
        m.UploadMeshData(!c.readable);
        m.ReleaseGpuBuffers();
        ASSERT_EQ(0, device.GetBufferCount());
        device.uploads.clear();

        LogTestCapture capture;
        m.ReloadToGpu();
        // Silence in the log shows that the reload worked from memory. Asking the store for a mesh
        // without a file is reported, as the next test shows.
        EXPECT_TRUE(capture.listened.empty()) << c.readable;
        EXPECT_EQ(c.buffersAfter, device.GetBufferCount()) << c.readable;
        ASSERT_NE(nullptr, m.GetGpuBuffers().vertexBuffers[0].buffer);
        EXPECT_EQ(36u, m.GetGpuBuffers().vertexBuffers[0].buffer->GetDesc().size);
        EXPECT_EQ(0, m.GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
        m.CleanupBeforeDestroy();
    }
}

TEST_F(MeshGpuBuffersTest, ReloadToGpuWithoutTheCpuCopyAsksTheStoreWhichReportsAMeshNotOnDisk)
{
    MakeVertices(3);
    SetIndices16({0, 1, 2}, kPrimitiveTriangles);
    // Neither keep flag is set, so this drops the CPU copies and leaves the reload nothing in
    // memory to work from.
    mesh.UploadMeshData(true);
    ASSERT_EQ(nullptr, mesh.GetSharedData().vertexData.GetDataPtr());
    mesh.ReleaseGpuBuffers();
    device.uploads.clear();

    LogTestCapture capture;
    mesh.ReloadToGpu();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Trying to reload asset from disk that is not stored on disk\n", capture.listened[0].text);
    // Nothing to upload from: the bits stay for a later upload.
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_EQ(Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, mesh.GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
}

// A device reset leaves no mesh with buffers of the old device: meshes that had uploaded get new
// buffers with the same bytes, a mesh that never uploaded stays without until it does.
TEST_F(MeshGpuBuffersTest, DeviceResetGivesUploadedMeshesNewBuffersWithTheSameBytes)
{
    SceneObjects objects;
    Mesh* uploaded = objects.Make<Mesh>();
    Mesh* pending = objects.Make<Mesh>();
    const std::vector<Vector3f> positions = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    const uint16_t triangle[3] = {0, 2, 1};
    for (Mesh* m : {uploaded, pending})
    {
        m->SetVertices(positions.data(), 3);
        ASSERT_TRUE(m->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    }
    uploaded->CreateMesh();
    // A copy, since device.uploads is cleared before the reset. Its buffer handles go stale then,
    // so the loop below compares targets and bytes.
    const std::vector<UploadRecordingDevice::Upload> before = device.uploads;
    ASSERT_EQ(2u, before.size());
    device.uploads.clear();
    device.ClearLog();

    device.ResetDevice();
    // The old buffers went before any new one was made.
    const std::vector<std::string> deletes = device.CallsStartingWith("DeleteBuffer");
    ASSERT_GE(deletes.size(), 2u);
    ASSERT_FALSE(device.calls.empty());
    // A result of 0 from rfind at position 0 means the text starts with the word, so this checks
    // that the very first logged call was a deletion.
    EXPECT_EQ(0u, device.calls.front().rfind("DeleteBuffer", 0));
    ASSERT_NE(nullptr, uploaded->GetGpuBuffers().vertexBuffers[0].buffer);
    ASSERT_NE(nullptr, uploaded->GetGpuBuffers().indexBuffer);
    EXPECT_EQ(0, uploaded->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
    for (const UploadRecordingDevice::Upload& old : before)
    {
        bool found = false;
        for (const UploadRecordingDevice::Upload& again : device.uploads)
            found = found || (again.desc.target == old.desc.target && again.bytes == old.bytes);
        EXPECT_TRUE(found) << "target " << old.desc.target;
    }
    EXPECT_EQ(nullptr, pending->GetGpuBuffers().vertexBuffers[0].buffer);
    EXPECT_EQ(Mesh::kDirtyVertexData | Mesh::kDirtyIndexData, pending->GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
    // Two mesh buffers and the device's two default streams.
    EXPECT_EQ(4, device.GetBufferCount());
}

// A mesh destroyed between the two halves of a reset is not looked for again.
TEST_F(MeshGpuBuffersTest, MeshDestroyedDuringTheResetIsSkippedByTheReload)
{
    SceneObjects objects;
    Mesh* gone = objects.Make<Mesh>();
    const std::vector<Vector3f> positions(3, Vector3f(1, 1, 1));
    gone->SetVertices(positions.data(), 3);
    gone->CreateMesh();
    ASSERT_EQ(1, device.GetBufferCount());
    // Calls the two halves of a reset separately, so that the mesh can be destroyed in between.
    ReleaseMeshesForDeviceReset();
    EXPECT_EQ(0, device.GetBufferCount());
    // Takes the mesh out of the objects to be cleaned up, or it would be deleted a second time
    // after the DeleteObject below.
    objects.Disown(gone);
    DeleteObject(gone);
    device.uploads.clear();
    ReloadMeshesAfterDeviceReset();
    // The reload has to notice that the mesh is gone; using a remembered pointer would touch freed
    // memory.
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_EQ(0, device.GetBufferCount());
}
