// The sprite asset and its render data: bounds, the rectangle mesh, copy-on-write, the stored
// form and its refresh rule, a broken stored mesh, preparation and upload on a recording device,
// the last holder of a buffer set, and the user list with a sprite renderer.
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteOldLayoutTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Copies the position of each vertex out of the raw vertex bytes, stepping by the channel's stride
// because other channels may lie between two positions. The result has one element per vertex even
// when the position channel is absent; the loop then copies nothing, so a matching size alone does
// not prove that positions were stored.
std::vector<Vector3f> Positions(const SpriteRenderData& data)
{
    const VertexData& vertices = data.GetMeshData()->vertexData;
    std::vector<Vector3f> out(vertices.GetVertexCount());
    const uint8_t* p = vertices.GetChannelPointer(kShaderChannelVertex);
    for (size_t i = 0; i < out.size() && p != nullptr; ++i)
        std::memcpy(&out[i], p + i * vertices.GetChannelStride(kShaderChannelVertex), sizeof(Vector3f));
    return out;
}

// Reads the index bytes as 16-bit values. The division drops an odd last byte, and an empty buffer
// skips the copy, so a mesh without indices gives an empty vector.
std::vector<uint16_t> Indices(const SpriteRenderData& data)
{
    const dynamic_array<uint8_t>& bytes = data.GetMeshData()->indexBuffer;
    std::vector<uint16_t> out(bytes.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Gives each test a fresh sprite and a 256 x 128 texture. The two are not linked here: a test that
// needs the texture passes its instance ID to Initialize, and one that doesn't can see how a
// sprite without a texture behaves.
struct SpriteFixture : ::testing::Test
{
    void SetUp() override
    {
        sprite = ProduceSpriteTestObject<Sprite>();
        texture = ProduceSpriteTestObject<Texture2D>();
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(texture->InitTexture(256, 128, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    }
    void TearDown() override
    {
        // A test may destroy the sprite itself, but it must then set the pointer to null, or the
        // sprite would be deleted twice. CleanupBeforeDestroy has to come before DeleteObject.
        if (sprite != nullptr)
        {
            sprite->CleanupBeforeDestroy();
            DeleteObject(sprite);
        }
        DeleteObject(texture);
    }
    Sprite* sprite = nullptr;
    Texture2D* texture = nullptr;
};
}

// The rectangle of 200 x 100 pixels at 100 pixels per unit is 2 x 1 units, hence the half extents
// 1 and 0.5 in each row. Only the centre moves: pivot (0, 0) puts it at (1, 0.5), and flipX
// mirrors that about the pivot to (-1, 0.5). The depth extent stays 0.1 for a flat sprite.
TEST(SpriteBounds, FollowPivotFlipsAndOffset)
{
    const struct
    {
        Vector2f pivot;
        Vector2f offsetArgument;
        bool flipX, flipY;
        Vector3f center, extent;
    } rows[] = {
        {Vector2f(0.5f, 0.5f), Vector2f(0, 0), false, false, Vector3f(0, 0, 0), Vector3f(1, 0.5f, 0.1f)},
        {Vector2f(0, 0), Vector2f(0, 0), false, false, Vector3f(1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
        {Vector2f(0, 0), Vector2f(0, 0), true, false, Vector3f(-1, 0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
        {Vector2f(0, 0), Vector2f(0, 0), false, true, Vector3f(1, -0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
        {Vector2f(0, 0), Vector2f(0, 0), true, true, Vector3f(-1, -0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
        // The offset argument is mirrored with the box.
        {Vector2f(0.5f, 0.5f), Vector2f(2, 1), true, false, Vector3f(-2, 1, 0), Vector3f(1, 0.5f, 0.1f)},
        {Vector2f(1, 1), Vector2f(0, 0), false, false, Vector3f(-1, -0.5f, 0), Vector3f(1, 0.5f, 0.1f)},
    };
    // One sprite serves all the rows, so Initialize must replace the former pivot completely. It
    // lives on the stack, which is why the test ends with CleanupBeforeDestroy and without
    // DeleteObject.
    Sprite sprite(kMemBaseObject);
    for (const auto& row : rows)
    {
        sprite.Initialize(0, Rectf(0, 0, 200, 100), row.pivot, 100.0f, Vector4f(0, 0, 0, 0));
        const AABB bounds = sprite.GetBounds(row.offsetArgument, row.flipX, row.flipY);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(bounds.GetCenter()[axis], row.center[axis]) << row.pivot.x << " " << row.flipX << row.flipY << " axis " << axis;
            EXPECT_FLOAT_EQ(bounds.GetExtent()[axis], row.extent[axis]) << row.pivot.x << " axis " << axis;
        }
    }
    sprite.CleanupBeforeDestroy();
}

// A scale that can't be inverted to a useful size must not let infinities or NaN reach the bounds
// or the mesh. The box collapses to a point at the offset argument, here (3, 4, 0), and even the
// depth extent of 0.1 that normal sprites have becomes 0.
TEST(SpriteBounds, ZeroOrNonFinitePixelsPerUnitGiveEmptyFiniteBounds)
{
    for (float ppu : {0.0f, -5.0f, std::nanf(""), INFINITY})
    {
        Sprite sprite(kMemBaseObject);
        sprite.Initialize(0, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), ppu, Vector4f(0, 0, 0, 0));
        const AABB bounds = sprite.GetBounds(Vector2f(3, 4), false, false);
        EXPECT_EQ(bounds.GetCenter(), Vector3f(3, 4, 0)) << ppu;
        EXPECT_EQ(bounds.GetExtent(), Vector3f(0, 0, 0)) << ppu;
        // Initialize also builds the mesh, so its vertices are checked apart from the bounds.
        for (const Vector3f& p : Positions(sprite.GetRenderData()))
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << ppu;
        sprite.CleanupBeforeDestroy();
    }
}

// Fixes the vertex order that the index list relies on: upper left, upper right, lower left, lower
// right. The triangles 0, 1, 2 and 2, 1, 3 share the diagonal from 1 to 2 and both run clockwise.
TEST(SpriteRectMesh, FourCornersTwoTrianglesAndThePlacement)
{
    Sprite sprite(kMemBaseObject);
    sprite.Initialize(0, Rectf(10, 20, 200, 100), Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
    const SpriteRenderData& data = sprite.GetRenderData();
    const std::vector<Vector3f> positions = Positions(data);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[0], Vector3f(-1, 0.5f, 0));
    EXPECT_EQ(positions[1], Vector3f(1, 0.5f, 0));
    EXPECT_EQ(positions[2], Vector3f(-1, -0.5f, 0));
    EXPECT_EQ(positions[3], Vector3f(1, -0.5f, 0));
    EXPECT_EQ(Indices(data), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(data.GetMeshData()->subMeshes.size(), 1u);
    EXPECT_EQ(data.GetMeshData()->subMeshes[0].indexCount, 6u);
    EXPECT_EQ(data.GetMeshData()->subMeshes[0].vertexCount, 4u);
    // The four values are scale and offset for x, then for y, and they take a mesh position to a
    // texture pixel. The x offset is 10 + 0.5 * 200 = 110 and the y offset is 20 + 0.5 * 100 = 70.
    // The left edge at -1 thus gives -1 * 100 + 110 = 10, which is the rectangle's own x.
    EXPECT_EQ(data.uvTransform, Vector4f(100, 110, 100, 70));
    EXPECT_EQ(sprite.GetOffset(), Vector2f(0, 0));
    EXPECT_TRUE(data.uvsDirty);
    EXPECT_TRUE(data.buffersDirty);
    sprite.CleanupBeforeDestroy();
}

// A copy costs only a reference until one side writes. The writer then moves to a block of its
// own, and the other side must keep its data and see its count fall back to 1.
TEST(SpriteRenderDataSharing, CopiesShareUntilOneWrites)
{
    SpriteRenderData first;
    const Vector2f square[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    first.SetVertices(square, 4);
    SpriteRenderData copy(first);
    EXPECT_EQ(copy.GetMeshData(), first.GetMeshData());
    EXPECT_EQ(copy.GetGpuBuffers(), first.GetGpuBuffers());
    EXPECT_EQ(first.GetMeshData()->refCount.load(), 2);
    // Generating a mesh is a write, so the copy has to leave the shared block first. Writing in
    // place would also change the vertices of the first object.
    copy.GenerateRectMesh(Rectf(0, 0, 10, 10), Vector2f(0, 0), 10.0f);
    EXPECT_NE(copy.GetMeshData(), first.GetMeshData());
    EXPECT_EQ(first.GetMeshData()->refCount.load(), 1);
    ASSERT_EQ(Positions(first).size(), 4u);
    // The fourth point of the square is still there, with 0 as the depth that SetVertices gives to
    // 2D input. The index list is empty because only vertices were set, while the copy's new mesh
    // would have brought indices with it.
    EXPECT_EQ(Positions(first)[3], Vector3f(1, 1, 0));
    EXPECT_TRUE(Indices(first).empty());

    // Assigning to itself changes and frees nothing.
    const SharedMeshData* before = first.GetMeshData();
    // Going through a reference makes this a true self-assignment. An operator that released its
    // old block before taking the new one could free the very block it is about to share.
    SpriteRenderData& alias = first;
    first = alias;
    EXPECT_EQ(first.GetMeshData(), before);
    EXPECT_EQ(before->refCount.load(), 1);

    // Assignment shares, then the old block of the target goes.
    copy = first;
    EXPECT_EQ(copy.GetMeshData(), first.GetMeshData());
    EXPECT_EQ(first.GetMeshData()->refCount.load(), 2);
}

// New render data starts with both dirty flags raised and with mesh and buffer blocks already in
// place, so callers can read through the pointers without a null test. The transform (1, 0, 1, 0)
// is scale 1 and offset 0 on both axes.
TEST(SpriteRenderDataSharing, FreshRenderDataDefaults)
{
    SpriteRenderData data;
    EXPECT_EQ(data.atlasRectOffset, Vector2f(-1, -1));
    EXPECT_EQ(data.uvTransform, Vector4f(1, 0, 1, 0));
    EXPECT_EQ(data.downscaleMultiplier, 1.0f);
    EXPECT_TRUE(data.uvsDirty && data.buffersDirty);
    ASSERT_NE(data.GetMeshData(), nullptr);
    ASSERT_NE(data.GetGpuBuffers(), nullptr);
    // Setting the indices alone leaves the texture coordinates alone.
    {
        // Both flags start raised, so they are lowered first; otherwise the checks below could not
        // tell what SetIndices raised by itself.
        data.uvsDirty = false;
        data.buffersDirty = false;
        const uint16_t indices[3] = {0, 1, 2};
        data.SetIndices(indices, 3);
        EXPECT_FALSE(data.uvsDirty);
        EXPECT_TRUE(data.buffersDirty);
    }
}

// Writes one sprite and reads the same bytes under four sets of transfer flags. The stored values
// must come back in each case, while the dirty flags rise only when 0x4000 is set and neither bit
// 0 nor 0x8000 is set with it.
TEST_F(SpriteFixture, StoredFormRoundTripsAndOnlyFlags0x4000RefreshTheRenderData)
{
    sprite->SetName("Disc");
    sprite->Initialize(texture->GetInstanceID(), Rectf(8, 4, 64, 32), Vector2f(0.25f, 0.75f), 32.0f, Vector4f(1, 2, 3, 4));
    sprite->m_Extrude = 3;
    sprite->m_IsPolygon = true;
    sprite->m_RenderDataKey.first = GUID(1, 2, 3, 4);
    sprite->m_RenderDataKey.second = -77;
    sprite->m_AtlasTags.push_back(EngineString("tag", kMemString));
    // Adds one outline holding a single point, enough to show that the list of lists keeps its
    // nesting.
    sprite->m_PhysicsShape.emplace_back().push_back(Vector2f(0.5f, -0.5f));
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*sprite);

    const struct
    {
        uint32_t flags;
        bool refreshed;
    } rows[] = {{0, false}, {0x4000, true}, {0x4001, false}, {0x4000 | 0x8000, false}};
    for (const auto& row : rows)
    {
        Sprite* loaded = ProduceSpriteTestObject<Sprite>();
        ASSERT_NE(loaded, nullptr);
        // Fresh render data is already dirty, so without this reset the rows that expect no
        // refresh would fail whatever the read did.
        loaded->GetRenderData().uvsDirty = false;
        loaded->GetRenderData().buffersDirty = false;
        ReadWithStreamTransfer(*loaded, bytes, row.flags);
        EXPECT_EQ(loaded->GetRenderData().uvsDirty, row.refreshed) << row.flags;
        EXPECT_EQ(loaded->GetRenderData().buffersDirty, row.refreshed) << row.flags;
        EXPECT_EQ(loaded->GetRect().x, 8.0f);
        EXPECT_EQ(loaded->GetRect().height, 32.0f);
        EXPECT_EQ(loaded->GetPivot(), Vector2f(0.25f, 0.75f));
        EXPECT_EQ(loaded->GetBorder(), Vector4f(1, 2, 3, 4));
        EXPECT_EQ(loaded->GetPixelsToUnits(), 32.0f);
        EXPECT_EQ(loaded->GetExtrude(), 3u);
        EXPECT_TRUE(loaded->GetIsPolygon());
        EXPECT_EQ(loaded->m_RenderDataKey.first, GUID(1, 2, 3, 4));
        EXPECT_EQ(loaded->m_RenderDataKey.second, -77);
        ASSERT_EQ(loaded->m_AtlasTags.size(), 1u);
        EXPECT_STREQ(loaded->m_AtlasTags[0].c_str(), "tag");
        ASSERT_EQ(loaded->m_PhysicsShape.size(), 1u);
        ASSERT_EQ(loaded->m_PhysicsShape[0].size(), 1u);
        EXPECT_EQ(loaded->m_PhysicsShape[0][0], Vector2f(0.5f, -0.5f));
        // With the file flag (bit 0) references are file-relative; the texture is in no file here.
        if ((row.flags & 1u) == 0)
            EXPECT_EQ(loaded->GetRenderData().texture, texture->GetInstanceID()) << row.flags;
        // The mesh and its transform are compared with the source sprite rather than with
        // literals, so they must come through the stored bytes unchanged whether or not the
        // refresh flags are raised.
        EXPECT_EQ(loaded->GetRenderData().uvTransform, sprite->GetRenderData().uvTransform);
        EXPECT_EQ(Positions(loaded->GetRenderData()), Positions(sprite->GetRenderData()));
        EXPECT_EQ(Indices(loaded->GetRenderData()), Indices(sprite->GetRenderData()));
        loaded->CleanupBeforeDestroy();
        DeleteObject(loaded);
    }
}

// Each row breaks one rule that ties the parts of a stored mesh together. Loading must then drop
// vertices, indices and sub-meshes alike, since keeping some of them would leave counts that point
// at nothing.
TEST_F(SpriteFixture, StoredMeshWhoseCountsDisagreeLoadsEmptyWithAnError)
{
    const struct
    {
        const char* what;
        // The undamaged mesh has 4 vertices and 6 indices in 12 bytes. Index 9 is beyond vertex 3,
        // an index count of 7 is beyond 6, first vertex 1 with 4 vertices ends at 5, and one extra
        // byte makes 13, which is no whole number of 16-bit indices.
        void (*damage)(SharedMeshData& data);
    } rows[] = {
        {"an index past the vertices", [](SharedMeshData& data) { data.indexBuffer[0] = 9; }},
        {"a sub-mesh past the indices", [](SharedMeshData& data) { data.subMeshes[0].indexCount = 7; }},
        {"a sub-mesh past the vertices", [](SharedMeshData& data) { data.subMeshes[0].firstVertex = 1; }},
        {"odd index bytes", [](SharedMeshData& data) { data.indexBuffer.push_back(0); }},
    };
    for (const auto& row : rows)
    {
        Sprite* source = ProduceSpriteTestObject<Sprite>();
        source->SetName("Broken");
        source->Initialize(texture->GetInstanceID(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, Vector4f(0, 0, 0, 0));
        // The call hands out a reference that the caller must give back. The sprite keeps its own,
        // so the damaged block is still there when the sprite is written after the release.
        SharedMeshData* data = source->GetRenderData().GetWritableMeshData();
        row.damage(*data);
        ReleaseSharedMeshData(data);
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);

        Sprite* loaded = ProduceSpriteTestObject<Sprite>();
        // The capture has to exist before the read, because the error is raised while the bytes
        // are loaded.
        LogTestCapture capture;
        ReadWithStreamTransfer(*loaded, bytes, 0);
        bool reported = false;
        // The searched text holds the sprite's name, so the name must already be known to the
        // loading sprite when the broken mesh is reported.
        for (const std::string& text : capture.ListenedTexts())
            reported = reported || text.find("Sprite 'Broken' has a broken mesh") != std::string::npos;
        EXPECT_TRUE(reported) << row.what;
        EXPECT_EQ(loaded->GetRenderData().GetMeshData()->vertexData.GetVertexCount(), 0u) << row.what;
        EXPECT_TRUE(loaded->GetRenderData().GetMeshData()->indexBuffer.empty()) << row.what;
        EXPECT_TRUE(loaded->GetRenderData().GetMeshData()->subMeshes.empty()) << row.what;
        for (Sprite* s : {source, loaded})
        {
            s->CleanupBeforeDestroy();
            DeleteObject(s);
        }
    }
}

namespace
{
// One stored sprite in the old layout and what loading should make of it. The same rows run for
// both vertex versions.
struct OldLayoutCase
{
    const char* what;
    int vertexCount;
    std::vector<uint16_t> indices;
    // 0: the mesh stays empty; 1: converted; 2: converted, then refused as broken.
    int outcome;
};

// Fills an old layout, writes it together with its type tree, and reads the bytes into the sprite
// by that tree. The tree must be filled by the write before the read can use it to find the
// fields.
template<int VertexVersion>
void ReadOldLayout(Sprite& sprite, const OldLayoutCase& row)
{
    OldSpriteLayout<VertexVersion> layout;
    layout.name.Assign("Old");
    for (int v = 0; v < row.vertexCount; ++v)
    {
        OldSpriteVertexLayout<VertexVersion>& vertex = layout.rd.vertices.emplace_back();
        // The values differ from vertex to vertex so that a wrong stride shows up: vertex 3 is at
        // (3, 6, 0.5) with the texture coordinate (0.75, 1).
        vertex.pos = Vector3f(float(v), float(v) * 2.0f, 0.5f);
        // Set for both versions, though only version 1 is expected to bring the value back.
        vertex.uv = Vector2f(float(v) * 0.25f, 1.0f);
    }
    for (uint16_t index : row.indices)
        layout.rd.indices.push_back(index);
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "Sprite", tree);
    ReadWithTypeTree(sprite, tree, bytes);
}
}

// Old sprites kept vertices and indices as two lists instead of one mesh block. Conversion needs
// both: if either list is empty the mesh stays empty, and with both present the result must still
// pass the same check as a mesh stored in the newer form.
TEST_F(SpriteFixture, OldLayoutOfSeparateVertexAndIndexListsIsConverted)
{
    const OldLayoutCase rows[] = {
        {"both lists", 4, {0, 1, 2, 2, 1, 3}, 1},
        {"vertices without indices", 4, {}, 0},
        {"indices without vertices", 0, {0, 1, 2}, 0},
        {"an index past the vertices", 3, {0, 1, 5}, 2},
    };
    for (int vertexVersion : {1, 2})
        for (const OldLayoutCase& row : rows)
        {
            SCOPED_TRACE(std::string(row.what) + (vertexVersion == 1 ? ", vertices with uv" : ", vertices without uv"));
            Sprite* loaded = ProduceSpriteTestObject<Sprite>();
            LogTestCapture capture;
            if (vertexVersion == 1)
                ReadOldLayout<1>(*loaded, row);
            else
                ReadOldLayout<2>(*loaded, row);
            const SpriteRenderData& rd = loaded->GetRenderData();
            const SharedMeshData& mesh = *rd.GetMeshData();
            // The fields after the lists are read where they are.
            EXPECT_EQ(rd.textureRect, Rectf(2, 3, 16, 8));
            bool reported = false;
            for (const std::string& text : capture.ListenedTexts())
                reported = reported || text.find("Sprite 'Old' has a broken mesh") != std::string::npos;
            // A missing list is a quiet case. Only the row whose index 5 exceeds its 3 vertices
            // may log the error, so the test also fails if an incomplete sprite starts to
            // complain.
            EXPECT_EQ(reported, row.outcome == 2);
            if (row.outcome != 1)
            {
                EXPECT_EQ(mesh.vertexData.GetVertexCount(), 0u);
                EXPECT_TRUE(mesh.indexBuffer.empty());
                EXPECT_TRUE(mesh.subMeshes.empty());
            }
            else
            {
                // The converted mesh has a texture coordinate channel in both versions, including
                // the one that stored none, so later code can write into it.
                EXPECT_EQ(mesh.vertexData.GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
                const std::vector<Vector3f> positions = Positions(rd);
                ASSERT_EQ(positions.size(), size_t(row.vertexCount));
                // Reading element 3 is within range because the one row that converts has 4
                // vertices.
                EXPECT_EQ(positions[3], Vector3f(3, 6, 0.5f));
                Vector2f uv;
                std::memcpy(&uv, mesh.vertexData.GetChannelPointer(kShaderChannelTexCoord0) + 3 * mesh.vertexData.GetChannelStride(kShaderChannelTexCoord0),
                    sizeof(uv));
                // Vertices stored without a coordinate must read as zero rather than as leftover
                // memory; with one, vertex 3 gives 3 * 0.25 = 0.75.
                EXPECT_EQ(uv, vertexVersion == 1 ? Vector2f(0.75f, 1.0f) : Vector2f(0, 0));
                EXPECT_EQ(Indices(rd), row.indices);
                ASSERT_EQ(mesh.subMeshes.size(), 1u);
                EXPECT_EQ(mesh.subMeshes[0].firstByte, 0u);
                EXPECT_EQ(mesh.subMeshes[0].indexCount, uint32_t(row.indices.size()));
                EXPECT_EQ(mesh.subMeshes[0].vertexCount, uint32_t(row.vertexCount));
                EXPECT_EQ(mesh.subMeshes[0].topology, kPrimitiveTriangles);
            }
            loaded->CleanupBeforeDestroy();
            DeleteObject(loaded);
        }
}

namespace
{
// Puts a recording device in place of the thread's own, so the tests can count buffer calls
// without a real graphics device.
struct SpriteUploadFixture : SpriteFixture
{
    void SetUp() override
    {
        SpriteFixture::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetThreadGfxDevice(&device);
    }
    void TearDown() override
    {
        // The base class goes first, while the recording device is still current, because
        // destroying the sprite deletes its buffers through the device. Restoring the old device
        // earlier would send it buffers it never created.
        SpriteFixture::TearDown();
        SetThreadGfxDevice(m_SavedDevice);
        // The fixture's device dies with the fixture, so vertex declarations made while it was
        // current must not stay in the shared registry for the next test.
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
    }
    size_t Count(const char* prefix) const
    {
        size_t n = 0;
        // A reverse search limited to position 0 can match only at the start of the text, so this
        // counts the calls that begin with the prefix and ignores their arguments.
        for (const std::string& call : device.calls)
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    RecordingGfxDevice device;
    GfxDevice* m_SavedDevice = nullptr;
};
}

// Follows one sprite from no texture, through the first preparation, to a second call that finds
// everything current. The creation count stays at 0, rises to 2 and stays there.
TEST_F(SpriteUploadFixture, PreparationWritesTexCoordsAndUploadsOnce)
{
    // A sprite without a texture is never prepared.
    EXPECT_FALSE(sprite->PrepareForRendering(true));
    EXPECT_EQ(Count("CreateBuffer"), 0u);

    sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 128, 64), Vector2f(0, 0), 64.0f, Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(sprite->AreGpuBuffersCurrent());
    ASSERT_TRUE(sprite->PrepareForRendering(true));
    EXPECT_TRUE(sprite->AreGpuBuffersCurrent());
    // One vertex stream and one index buffer of 6 indices.
    EXPECT_EQ(Count("CreateBuffer"), 2u);
    // The 12 is the size in bytes of 6 indices of 2 bytes each.
    EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "CreateBuffer(12, 2, 1)"), device.calls.end());
    const MeshGpuBuffers* buffers = sprite->GetRenderData().GetGpuBuffers();
    EXPECT_NE(buffers->indexBuffer, nullptr);
    EXPECT_NE(buffers->vertexBuffers[0].buffer, nullptr);
    EXPECT_NE(buffers->vertexFormat, nullptr);

    // The texture coordinates of the corners: the sprite covers the left half of the 256 x 128 texture.
    const VertexData& vertices = sprite->GetRenderData().GetMeshData()->vertexData;
    const uint8_t* uv = vertices.GetChannelPointer(kShaderChannelTexCoord0);
    ASSERT_NE(uv, nullptr);
    Vector2f corner;
    // Vertex 1 is the upper right corner of the rectangle mesh. Its pixel is (128, 64), and
    // dividing by the texture size gives 128 / 256 = 0.5 and 64 / 128 = 0.5.
    std::memcpy(&corner, uv + 1 * vertices.GetChannelStride(kShaderChannelTexCoord0), sizeof(corner));
    EXPECT_FLOAT_EQ(corner.x, 0.5f);
    EXPECT_FLOAT_EQ(corner.y, 0.5f);

    // Current: no more work.
    EXPECT_TRUE(sprite->PrepareForRendering(true));
    EXPECT_EQ(Count("CreateBuffer"), 2u);
}

// A buffer set is counted like a mesh block. Its device buffers may go only with the last
// reference, so a frame that still holds an old set can draw from it after the sprite has uploaded
// a new one.
TEST_F(SpriteUploadFixture, SharedBufferSetsStayWithTheirLastHolder)
{
    sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, Vector4f(0, 0, 0, 0));
    ASSERT_TRUE(sprite->PrepareForRendering(true));
    // A render-node record's reference.
    MeshGpuBuffers* held = sprite->GetRenderData().AcquireGpuBuffers();
    // Without this the sprite would count as current, and the second preparation would keep the
    // held set.
    sprite->SetRenderDataDirty();
    ASSERT_TRUE(sprite->PrepareForRendering(true));
    EXPECT_NE(sprite->GetRenderData().GetGpuBuffers(), held) << "a shared set is replaced, not rewritten";
    EXPECT_EQ(Count("DeleteBuffer"), 0u);
    EXPECT_NE(held->indexBuffer, nullptr);
    // The record was the last holder: its buffers go with it.
    ReleaseSpriteGpuBuffers(held);
    // Two deletions are one vertex buffer and one index buffer of the old set; the sprite's new
    // set is untouched until the cleanup below brings the total to four.
    EXPECT_EQ(Count("DeleteBuffer"), 2u);
    // Destroying the sprite deletes its own set's buffers.
    sprite->CleanupBeforeDestroy();
    EXPECT_EQ(Count("DeleteBuffer"), 4u);
}

// The link runs both ways: the sprite counts its renderers and each renderer finds its sprite.
// Either end may break it, by choosing no sprite or by the sprite going away, and the other end
// must notice.
TEST_F(SpriteFixture, RenderersFollowTheirSpriteAndForgetItWhenItGoes)
{
    sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
    SpriteRenderer* first = ProduceSpriteTestObject<SpriteRenderer>();
    SpriteRenderer* second = ProduceSpriteTestObject<SpriteRenderer>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->SetSprite(sprite->GetInstanceID());
    second->SetSprite(sprite->GetInstanceID());
    EXPECT_EQ(sprite->GetUserCount(), 2u);
    EXPECT_EQ(first->GetLinkedSprite(), sprite);
    EXPECT_EQ(first->GetLocalAABB().GetExtent(), Vector3f(1, 0.5f, 0.1f));
    // The size follows the first sprite whose texture is there.
    EXPECT_EQ(first->GetSize(), Vector2f(2, 1));
    first->SetFlipX(true);
    // With a central pivot the box is symmetric, so the flip leaves its centre at the origin.
    EXPECT_EQ(first->GetLocalAABB().GetCenter(), Vector3f(0, 0, 0));
    first->SetSprite(0);
    EXPECT_EQ(sprite->GetUserCount(), 1u);
    EXPECT_EQ(first->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));

    // The second renderer is still linked here. Cleanup has to clear that link before the sprite's
    // memory goes, or the renderer would keep a dangling pointer.
    sprite->CleanupBeforeDestroy();
    EXPECT_EQ(second->GetLinkedSprite(), nullptr);
    EXPECT_EQ(sprite->GetUserCount(), 0u);
    DeleteObject(sprite);
    // Tells TearDown that the sprite is already gone.
    sprite = nullptr;
    for (SpriteRenderer* renderer : {first, second})
    {
        renderer->CleanupBeforeDestroy();
        DeleteObject(renderer);
    }
}

// The fields are set directly rather than through setters, so the test covers the stored form
// alone and links no renderer to the sprite.
TEST_F(SpriteFixture, RendererStoredFormRoundTrips)
{
    SpriteRenderer* renderer = ProduceSpriteTestObject<SpriteRenderer>();
    renderer->m_Sprite = sprite->GetInstanceID();
    renderer->m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    // Only one of the two flips is set, so that a transfer which swapped them would be noticed.
    renderer->m_FlipY = true;
    renderer->m_DrawMode = kSpriteDrawModeSliced;
    renderer->m_Size = Vector2f(3, 4);
    renderer->m_AdaptiveModeThreshold = 0.25f;
    renderer->m_SpriteTileMode = 1;
    renderer->m_WasSpriteAssigned = true;
    renderer->m_MaskInteraction = kSpriteMaskInteractionVisibleInside;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*renderer);
    SpriteRenderer* loaded = ProduceSpriteTestObject<SpriteRenderer>();
    ReadWithStreamTransfer(*loaded, bytes, 0);
    EXPECT_EQ(loaded->m_Sprite, sprite->GetInstanceID());
    EXPECT_EQ(loaded->m_Color.b, 0.3f);
    EXPECT_FALSE(loaded->m_FlipX);
    EXPECT_TRUE(loaded->m_FlipY);
    EXPECT_EQ(loaded->m_DrawMode, kSpriteDrawModeSliced);
    EXPECT_EQ(loaded->m_Size, Vector2f(3, 4));
    EXPECT_EQ(loaded->m_AdaptiveModeThreshold, 0.25f);
    EXPECT_EQ(loaded->m_SpriteTileMode, 1);
    EXPECT_TRUE(loaded->m_WasSpriteAssigned);
    EXPECT_EQ(loaded->m_MaskInteraction, kSpriteMaskInteractionVisibleInside);
    for (SpriteRenderer* r : {renderer, loaded})
    {
        r->CleanupBeforeDestroy();
        DeleteObject(r);
    }
}
