// The mesh node record: its references, the stream and draw set-ups against a recording device,
// the shader channel names; and the instancing facts and batch record.
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Meshes/MeshDrawData.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <random>

namespace
{
using MeshDrawDataTest = DrawingTest;

// Reference counts are compared with values read before Init, since the meshes already hold
// references of their own.
TEST_F(MeshDrawDataTest, InitHoldsBothMeshesUntilRelease)
{
    Mesh& mesh = MakeMesh(4, {{0, 1, 2}}, kPrimitiveTriangles);
    Mesh& extra = MakeMesh(4, {{0, 1, 2}}, kPrimitiveTriangles);
    const int32_t meshShared = mesh.GetSharedData().refCount.load();
    const int32_t meshBuffers = mesh.GetGpuBuffers().refCount.load();
    const int32_t extraShared = extra.GetSharedData().refCount.load();
    MeshDrawData record;
    MeshDrawData::Init(record, mesh, &extra, 77, nullptr, nullptr);
    EXPECT_EQ(record.meshData, &mesh.GetSharedData());
    EXPECT_EQ(record.extraStreamsMeshData, &extra.GetSharedData());
    EXPECT_EQ(record.ownerID, 77);
    EXPECT_EQ(mesh.GetSharedData().refCount.load(), meshShared + 1);
    EXPECT_EQ(mesh.GetGpuBuffers().refCount.load(), meshBuffers + 1);
    EXPECT_EQ(extra.GetSharedData().refCount.load(), extraShared + 1);
    // The mesh's data changes meanwhile: the record keeps drawing what it retained.
    SharedMeshData* retained = record.meshData;
    // The record shares the data, so asking for a writable version moves the mesh to another copy.
    // The record is then the sole holder, which is why the count drops to 1.
    mesh.GetWritableSharedData();
    EXPECT_NE(&mesh.GetSharedData(), retained);
    EXPECT_EQ(retained->refCount.load(), 1);
    // This gives up the last reference to the retained data, so the retained pointer must not be
    // used after this line.
    MeshDrawData::Release(record);
    EXPECT_EQ(record.meshData, nullptr);
    EXPECT_EQ(extra.GetSharedData().refCount.load(), extraShared);
    EXPECT_EQ(mesh.GetGpuBuffers().refCount.load(), meshBuffers);
}

TEST_F(MeshDrawDataTest, StreamSetUpOfEmptyAndBufferlessMeshes)
{
    Mesh& mesh = MakeMesh(4, {{0, 1, 2}}, kPrimitiveTriangles);
    MeshDrawData record;
    MeshDrawData::Init(record, mesh, nullptr, 0, nullptr, nullptr);

    // No vertices: every word of the streams is cleared.
    SharedMeshData empty(kMemTempAlloc);
    // The copy differs from the record in its mesh data alone, so the missing vertices are what
    // causes the refusal. Release is called once, on the original record, and not on the copies.
    MeshDrawData noVertices = record;
    noVertices.meshData = &empty;
    MeshBuffers streams;
    // The streams are filled with a non-zero pattern first, so a word that was not cleared would
    // show up in the comparison.
    std::memset(&streams, 0xAB, sizeof(streams));
    EXPECT_FALSE(MeshDrawData::SetupVertexStreams(noVertices, 1, streams, false, false));
    const MeshBuffers zero = {};
    EXPECT_EQ(std::memcmp(&streams, &zero, sizeof(streams)), 0);

    // A format but neither index buffer nor streams: both set-ups refuse; a stream-0 override
    // then gives one stream.
    MeshGpuBuffers bufferless(kMemTempAlloc);
    bufferless.indexBuffer = nullptr;
    for (MeshVertexBufferSlot& slot : bufferless.vertexBuffers)
        slot = MeshVertexBufferSlot{nullptr, 0};
    // The format is kept so that the early check in the stream collection passes and the refusal
    // comes from the later one, which wants an index buffer or a stream.
    bufferless.vertexFormat = mesh.GetGpuBuffers().vertexFormat;
    MeshDrawData noBuffers = record;
    noBuffers.meshBuffers = &bufferless;
    DrawBuffersRange range;
    EXPECT_FALSE(MeshDrawData::SetupVertexStreams(noBuffers, 1, streams, false, false));
    EXPECT_FALSE(MeshDrawData::SetupDraw(noBuffers, 1, 0, streams, range, false));
    noBuffers.stream0Override = mesh.GetGpuBuffers().vertexBuffers[0].buffer;
    EXPECT_TRUE(MeshDrawData::SetupVertexStreams(noBuffers, 1, streams, false, false));
    EXPECT_EQ(streams.streamCount, 1);
    EXPECT_EQ(streams.streams[0].buffer, noBuffers.stream0Override);

    // Keep: the caller's index buffer and first stream stay, the mesh's streams follow.
    MeshBuffers kept = {};
    // These made-up addresses are only stored and compared. With keep set, the step that hands the
    // streams to the device is skipped, so nothing reads through them.
    GfxBuffer* callerIndex = reinterpret_cast<GfxBuffer*>(uintptr_t(0x100));
    kept.indexBuffer = callerIndex;
    kept.streamCount = 1;
    kept.streams[0] = MeshVertexBufferSlot{reinterpret_cast<GfxBuffer*>(uintptr_t(0x200)), 12};
    EXPECT_TRUE(MeshDrawData::SetupVertexStreams(record, 1, kept, true, false));
    EXPECT_EQ(kept.indexBuffer, callerIndex);
    // One stream from the caller plus one from the mesh; the mesh's stream lands in slot 1.
    EXPECT_EQ(kept.streamCount, 2);
    EXPECT_EQ(kept.streams[1].buffer, mesh.GetGpuBuffers().vertexBuffers[0].buffer);
    // Still null as initialised, because a set-up with keep looks up no declaration.
    EXPECT_EQ(kept.vertexDeclaration, nullptr);
    MeshDrawData::Release(record);
}

// Strips switch to their triangle copy when tessellating, while quads do the opposite: they use
// the copy normally and are drawn as quads when tessellating.
TEST_F(MeshDrawDataTest, DrawRangeClampsTheSubMeshAndPicksTheTriangleCopy)
{
    struct Case
    {
        int32_t topology;
        bool tessellating;
        int32_t expectedTopology;
        bool fromCopy;
    };
    const Case cases[] = {
        {kPrimitiveTriangleStrip, false, kPrimitiveTriangleStrip, false},
        {kPrimitiveTriangleStrip, true, kPrimitiveTriangles, true},
        {kPrimitiveQuads, false, kPrimitiveTriangles, true},
        {kPrimitiveQuads, true, kPrimitiveQuads, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint16_t> indices = c.topology == kPrimitiveQuads ? std::vector<uint16_t>{0, 1, 2, 3} : std::vector<uint16_t>{0, 1, 2, 3};
        // The tested topology is used with a second sub-mesh, so its first byte differs from that
        // of the first one and a wrong choice of sub-mesh would be noticed.
        Mesh& mesh = MakeMesh(4, {{0, 1, 2}, indices}, c.topology);
        MeshDrawData record;
        MeshDrawData::Init(record, mesh, nullptr, 0, nullptr, nullptr);
        // Stands in for a bound tessellation program, which SetupSubMeshRange asks the device
        // about.
        device.shaderActive = c.tessellating;
        const SubMesh& second = mesh.GetSharedData().subMeshes[1];
        // With two sub-meshes, 1 is in range, while 5 and -1 are both brought to the last one, so
        // all three must give the same range.
        for (int32_t index : {1, 5, -1})
        {
            MeshBuffers streams = {};
            DrawBuffersRange range;
            ASSERT_TRUE(MeshDrawData::SetupDraw(record, 1, index, streams, range, false));
            EXPECT_EQ(range.topology, c.expectedTopology) << c.topology << " " << c.tessellating;
            // The copy has its own start and index count, but the vertex count is the same for
            // both, as it refers to the same vertices.
            EXPECT_EQ(range.firstIndexByte, c.fromCopy ? second.triangulatedFirstByte : second.firstByte);
            EXPECT_EQ(range.indexCount, c.fromCopy ? second.triangulatedIndexCount : second.indexCount);
            EXPECT_EQ(range.vertexCount, second.vertexCount);
            EXPECT_EQ(streams.indexBuffer, mesh.GetGpuBuffers().indexBuffer);
        }
        MeshDrawData::Release(record);
    }
}

// Case is ignored. The first texture coordinate is spelled without a number, so "texcoord" gives 3
// and "TEXCOORD1" gives 4, while "texcoord0" is unknown. Empty and overlong names give -1 like
// other unknown names.
TEST(MeshDrawDataNames, ShaderChannelNames)
{
    const std::pair<const char*, int32_t> cases[] = {{"vertex", 0}, {"Vertex", 0}, {"NORMAL", 1}, {"color", 2}, {"texcoord", 3},
        {"TEXCOORD1", 4}, {"texcoord2", 5}, {"texcoord3", 6}, {"Tangent", 7}, {"texcoord0", -1}, {"", -1},
        {"averyveryverylongname", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GetShaderChannelIndexFromName(c.first), c.second) << c.first;
}

using InstancingSupportTest = DrawingTest;

TEST_F(InstancingSupportTest, FlagsFollowCapabilitiesAndRendererKind)
{
    GraphicsCaps& caps = device.EditCaps();
    // The capability bit is removed while the buffer size stays large, which shows that without
    // the bit the limit is reported as 0 whatever the size.
    caps.shaderCaps &= ~uint32_t(kShaderRequireInstancing);
    device.SetRendererKind(kGfxRendererOpenGLCore);
    caps.glCaps.maxConstantBufferSize = 200000;
    UpdateInstancingSupport();
    EXPECT_FALSE(IsInstancingSupported());
    EXPECT_FALSE(InstancingFlagsBitsOneAndTwo());
    EXPECT_EQ(GetInstancingConstantBufferLimit(), 0u);

    caps.shaderCaps |= kShaderRequireInstancing;
    struct Case
    {
        GfxDeviceRenderer kind;
        int32_t size;
        uint32_t flags;
        uint32_t limit;
    };
    // The limit is capped at 65536, so 200000 is cut down while 16384 passes unchanged. Two cases
    // end with the lowest flag alone: the OpenGL ES 2.0 renderer, which still reports its limit,
    // and a buffer size of 0.
    const Case cases[] = {
        {kGfxRendererOpenGLCore, 200000, 0x7, 65536},
        {kGfxRendererOpenGLES3x, 16384, 0x7, 16384},
        {kGfxRendererVulkan, 65536, 0xB, 65536},
        {kGfxRendererOpenGLES20, 16384, 0x1, 16384},
        {kGfxRendererOpenGLCore, 0, 0x1, 0},
    };
    for (const Case& c : cases)
    {
        device.SetRendererKind(c.kind);
        // The size is written to both capability sets, so each case works whichever one its
        // renderer kind reads.
        caps.glCaps.maxConstantBufferSize = c.size;
        caps.vulkanCaps.maxConstantBufferSize = c.size;
        // Through the list the device creation raises.
        GetEngineEventCallbacks().graphicsCapabilitiesComputed.Invoke();
        EXPECT_EQ(GetInstancingSupportFlags(), c.flags) << c.kind;
        EXPECT_EQ(GetInstancingConstantBufferLimit(), c.limit) << c.kind;
    }
    InstancedDrawBatch batch;
    batch.layoutIndex = 3;
    batch.properties.push_back(InstancedProperty{1, 0});
    batch.buffers.push_back(InstancingConstantBuffer{1, 16});
    batch.entries.resize_uninitialized(4);
    // Reset has to free memory as well as empty the lists, hence the checks for a capacity of 0
    // below. The layout index returns to -1, not 0.
    batch.Reset();
    EXPECT_EQ(batch.flags, 0);
    EXPECT_EQ(batch.layoutIndex, -1);
    EXPECT_TRUE(batch.properties.empty());
    EXPECT_EQ(batch.buffers.capacity(), 0u);
    EXPECT_EQ(batch.entries.capacity(), 0u);
    // The support flags are global, so instancing is switched off and recomputed to keep the last
    // case from leaking into later tests.
    caps.shaderCaps &= ~uint32_t(kShaderRequireInstancing);
    UpdateInstancingSupport();
}

TEST(InstancedDrawBatchTests, PropertySheetsUsableByABatch)
{
    const int32_t listedFloat = PropertyNameToID("_InstancedFloat");
    const int32_t listedVector = PropertyNameToID("_InstancedVector");
    const int32_t unusable = PropertyNameToID("_InstancedUnusable");
    const int32_t unlisted = PropertyNameToID("_NotInstanced");
    InstancedDrawBatch batch;
    batch.properties.push_back(InstancedProperty{listedFloat, kInstancedPropertyFloat});
    batch.properties.push_back(InstancedProperty{listedVector, kInstancedPropertyVector});
    batch.properties.push_back(InstancedProperty{unusable, kInstancedPropertyUnusable});
    // Lookups expect the list in ascending ID order, and the order in which PropertyNameToID hands
    // out IDs is not something to rely on.
    std::sort(batch.properties.begin(), batch.properties.end(), [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });

    const float v[4] = {1, 2, 3, 4};
    PropertySheet empty(kMemTempAlloc);
    EXPECT_TRUE(batch.CanUsePropertySheet(empty));
    PropertySheet floats(kMemTempAlloc);
    // A plain value under an unlisted name does no harm, and the listed ones match their kinds, so
    // this sheet is accepted.
    floats.SetFloat(unlisted, 1);
    floats.SetFloat(listedFloat, 2);
    floats.SetVector(listedVector, v);
    EXPECT_TRUE(batch.CanUsePropertySheet(floats));
    PropertySheet wrongKind(kMemTempAlloc);
    // The name is listed as a float but the sheet holds a vector under it, and one such mismatch
    // is enough to refuse the sheet.
    wrongKind.SetVector(listedFloat, v);
    EXPECT_FALSE(batch.CanUsePropertySheet(wrongKind));
    PropertySheet notUsable(kMemTempAlloc);
    notUsable.SetFloat(unusable, 1);
    EXPECT_FALSE(batch.CanUsePropertySheet(notUsable));
    PropertySheet array(kMemTempAlloc);
    const float values[8] = {};
    // Unlike a plain float, an array rules the sheet out even though its name is not in the
    // batch's list.
    array.SetArrayProperty(unlisted, kPropertyKindVector, values, 2);
    EXPECT_FALSE(batch.CanUsePropertySheet(array));
    PropertySheet texture(kMemTempAlloc);
    texture.SetFloat(unlisted, 1);
    // The texture is the reason for the refusal here, since the first sheet showed that the
    // unlisted float is acceptable.
    texture.SetTextureProperty(PropertyNameToID("_InstancedTexture"), 5, 2, 0);
    EXPECT_FALSE(batch.CanUsePropertySheet(texture));
}

// The batch's name lookup, in order and through its index, finds what a lower bound over the
// sorted list finds, for lists of every small length, with repeated ids, and for ids below,
// between and above the listed ones.
TEST(InstancedDrawBatchTests, FindPropertyMatchesALowerBoundSearch)
{
    // The fixed seed repeats the same sequence of random numbers on each run, so a failure can be
    // reproduced.
    std::mt19937 random(1234);
    for (int length = 0; length <= 70; ++length)
    {
        InstancedDrawBatch batch;
        // The range grows with the length but stays narrow enough for repeats: at length 70 the
        // IDs are drawn from -50 to 260. The queries below reach ten further on both sides, so IDs
        // outside the list are covered too.
        std::uniform_int_distribution<int32_t> id(-50, 3 * length + 50);
        for (int i = 0; i < length; ++i)
            batch.properties.push_back(InstancedProperty{id(random), i});
        std::stable_sort(batch.properties.begin(), batch.properties.end(),
            [](const InstancedProperty& a, const InstancedProperty& b) { return a.nameID < b.nameID; });
        // Searched in order first, then through the index.
        for (bool indexed : {false, true})
        {
            if (indexed)
                batch.IndexProperties();
            for (int32_t query = -60; query <= 3 * length + 60; ++query)
            {
                // A lower bound stops at the first of several equal IDs. As pointers are compared,
                // FindProperty must return that same first entry and not just one with the right
                // ID.
                const InstancedProperty* expected = std::lower_bound(batch.properties.begin(), batch.properties.end(), query,
                    [](const InstancedProperty& p, int32_t wanted) { return p.nameID < wanted; });
                // On a miss the lower bound points at the next larger ID or the end, which has to
                // become null to match FindProperty.
                if (expected == batch.properties.end() || expected->nameID != query)
                    expected = nullptr;
                ASSERT_EQ(batch.FindProperty(query), expected) << "length " << length << ", id " << query << ", indexed " << indexed;
            }
        }
        // A list grown after indexing is searched in order.
        batch.properties.push_back(InstancedProperty{3 * length + 100, -1});
        EXPECT_EQ(batch.FindProperty(3 * length + 100), &batch.properties.back());
        // Reset must drop the index along with the list; the lookup after it has to miss instead
        // of following old positions.
        batch.Reset();
        EXPECT_EQ(batch.FindProperty(0), nullptr);
    }
}
}
