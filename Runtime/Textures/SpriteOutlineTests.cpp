// Sprite outlines from a small readable texture: traced paths around the pivot, the tight mesh and
// bounds, caller-supplied paths without a pixel read, the early exits, the unreadable-texture
// report; and mesh boundaries chained into paths.
#include "Runtime/Textures/SpriteOutline.h"

#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SpriteOutline.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Runs the outline code on a small known texture and the mesh border code on hand-made index
    // lists, and checks results by geometry more than by exact vertices. The fixture builds a
    // texture with one opaque block, so that the expected pivot, bounds and area follow from
    // simple arithmetic. Tests of early exits and errors fill the outputs with sentinel values
    // first and then look for them afterwards. The border tests need no texture and accept any
    // starting corner, because the edges come out of a hash map.
    class SpriteOutlineTextureTest : public Texture2DDeviceTest
    {
    protected:
        // An 8 x 8 texture, transparent but for the opaque block of pixels [2, 6) x [1, 5).
        Texture2D* MakeBlockTexture()
        {
            Texture2D* texture = NewTexture();
            EXPECT_TRUE(texture->InitTexture(8, 8, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
            std::vector<ColorRGBA32> pixels(64, ColorRGBA32(0, 0, 0, 0));
            for (int y = 1; y < 5; ++y)
                for (int x = 2; x < 6; ++x)
                    pixels[y * 8 + x] = ColorRGBA32(255, 255, 255, 255);
            texture->SetPixels32(0, pixels.data(), 64);
            return texture;
        }
    };

    // Sums half the absolute cross product of each triangle, so winding does not affect the result
    // and the reversed index order cannot cancel areas. Corners (0,0), (4,0), (4,3) give 12 * 0.5
    // = 6. Overlapping triangles would count twice.
    float MeshArea(const SpriteOutlineMesh& mesh)
    {
        float total = 0.0f;
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        {
            const Vector3f& a = mesh.positions[mesh.indices[i]];
            const Vector3f& b = mesh.positions[mesh.indices[i + 1]];
            const Vector3f& c = mesh.positions[mesh.indices[i + 2]];
            total += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        }
        return total;
    }
}

TEST_F(SpriteOutlineTextureTest, TracesTheOpaqueBlockIntoPathsMeshAndBounds)
{
    Texture2D* texture = MakeBlockTexture();
    SpriteOutlinePaths paths(kMemTempAlloc);
    SpriteOutlineMesh mesh;
    Rectf tight;
    Vector4f uv;
    // Detail 1 keeps every vertex; extrusion 1 (the least) grows the block by a pixel.
    GenerateSpriteOutline(texture->GetInstanceID(), 2.0f, Rectf(0, 0, 8, 8), Vector2f(0, 0), 1.0f, 0, true, 0, kOutlineTightMode, false,
        &paths, &mesh, &tight, &uv);

    // The offset is rect.x plus the pivot: 0 + 8 / 2 = 4 on both axes.
    EXPECT_EQ(uv, Vector4f(2.0f, 4.0f, 2.0f, 4.0f));
    ASSERT_EQ(paths.size(), 1u);
    // The grown block spans [1, 7) x [0, 6) in pixels; the tracer's segment fitting moves the
    // outline out by one more and clips it to the box: [0, 8] x [0, 7] around the pivot (4, 4).
    for (const Vector2f& p : paths[0])
    {
        EXPECT_GE(p.x, -4.0f);
        EXPECT_LE(p.x, 4.0f);
        EXPECT_GE(p.y, -4.0f);
        EXPECT_LE(p.y, 3.0f);
        // The pivot is the whole number 4, so subtracting it keeps whole pixel coordinates whole.
        EXPECT_EQ(p.x, std::floor(p.x));
    }
    // The tight rectangle is measured from the box corner, not the pivot, so its range is 0 to 8
    // where the path's is -4 to 4.
    EXPECT_GE(tight.x, 0.0f);
    EXPECT_LE(tight.x, 2.0f);
    EXPECT_LE(tight.x + tight.width, 8.0f);
    EXPECT_GE(tight.width, 4.0f);

    ASSERT_GT(mesh.indices.size(), 0u);
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    for (uint16_t index : mesh.indices)
        EXPECT_LT(index, mesh.positions.size());
    // The mesh covers at least the opaque block (16 pixels, 4 square units at 2 pixels a unit).
    EXPECT_GE(MeshArea(mesh), 4.0f);
    // The upper limit is the whole box: 8 pixels at 2 a unit make 4 units a side, 16 square units.
    EXPECT_LE(MeshArea(mesh), 16.0f);
}

TEST_F(SpriteOutlineTextureTest, CallerPathsSkipThePixelRead)
{
    Texture2D* texture = MakeBlockTexture();
    // With the pixels made unreadable, a pass shows that the supplied path was used without
    // reading them.
    texture->SetIsReadable(false);
    texture->Apply(false, true);
    SpriteOutlinePaths paths(kMemTempAlloc);
    dynamic_array<Vector2f>& square = paths.emplace_back(kMemTempAlloc);
    for (const Vector2f& p : {Vector2f(-2, -2), Vector2f(2, -2), Vector2f(2, 2), Vector2f(-2, 2)})
        square.push_back(p);
    SpriteOutlineMesh mesh;
    Rectf tight;
    LogTestCapture capture;
    GenerateSpriteOutline(texture->GetInstanceID(), 1.0f, Rectf(0, 0, 8, 8), Vector2f(0, 0), 0.5f, 0, true, 0, kOutlineTightMode, false,
        &paths, &mesh, &tight, nullptr);
    EXPECT_TRUE(capture.ListenedTexts().empty());
    // Moved to the box's corner origin: (2, 2) to (6, 6).
    EXPECT_EQ(tight.x, 2.0f);
    EXPECT_EQ(tight.y, 2.0f);
    EXPECT_EQ(tight.width, 4.0f);
    // Four corners triangulate into two triangles, hence six indices covering the 4 by 4 square.
    EXPECT_EQ(mesh.indices.size(), 6u);
    EXPECT_FLOAT_EQ(MeshArea(mesh), 16.0f);
}

TEST_F(SpriteOutlineTextureTest, UnreadablePixelsAreReported)
{
    Texture2D* texture = MakeBlockTexture();
    texture->SetIsReadable(false);
    texture->Apply(false, true);
    SpriteOutlinePaths paths(kMemTempAlloc);
    // The nines are a sentinel: they must survive, because the unreadable texture ends the call
    // before the bounds are written.
    Rectf tight(9, 9, 9, 9);
    LogTestCapture capture;
    GenerateSpriteOutline(texture->GetInstanceID(), 1.0f, Rectf(0, 0, 8, 8), Vector2f(0, 0), 0.5f, 0, true, 0, kOutlineTightMode, false,
        &paths, nullptr, &tight, nullptr);
    EXPECT_EQ(capture.ListenedTexts(), std::vector<std::string>{kSpriteOutlineUnreadableMessage});
    EXPECT_EQ(paths.size(), 0u);
    EXPECT_EQ(tight.x, 9.0f);
}

TEST_F(SpriteOutlineTextureTest, EarlyExitsWriteNothing)
{
    Texture2D* texture = MakeBlockTexture();
    // One row of the table: the inputs of a call and whether it is expected to write its outputs.
    struct Case
    {
        const char* what;
        int32_t instanceID;
        Rectf rect;
        bool writes;
    };
    const Case cases[] = {
        {"no texture", 0, Rectf(0, 0, 8, 8), false},
        {"starts left of the texture", texture->GetInstanceID(), Rectf(-1, 0, 8, 8), false},
        {"two pixels too wide", texture->GetInstanceID(), Rectf(1.5f, 0, 8, 8), false},
        {"one pixel too wide is clipped", texture->GetInstanceID(), Rectf(1, 0, 8, 8), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Negative sentinels cannot be mistaken for a result here, as the accepted rectangle
        // yields a bounds position and scale that are not -5.
        Rectf tight(-5, -5, -5, -5);
        Vector4f uv(-5, -5, -5, -5);
        GenerateSpriteOutline(c.instanceID, 1.0f, c.rect, Vector2f(0, 0), 0.5f, 0, true, 0, kOutlineTightMode, false, nullptr, nullptr,
            &tight, &uv);
        EXPECT_EQ(tight.x != -5.0f, c.writes);
        EXPECT_EQ(uv.x != -5.0f, c.writes);
    }
}

TEST(SpriteOutlineFromMesh, QuadGivesItsFourCornersInChainOrder)
{
    // Each vertex is x, y and a third float that differs from both neighbours; the stride of 12
    // must step over it. Reading it by mistake would put a 9 into the path.
    const float positions[] = {0, 0, 9, 4, 0, 9, 4, 3, 9, 0, 3, 9};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    dynamic_array<Vector2f> path(kMemTempAlloc);
    GenerateOutlineFromMesh(indices, 6, reinterpret_cast<const uint8_t*>(positions), 12, 4, path);
    ASSERT_EQ(path.size(), 4u);
    // Each point's successor is the next corner along the boundary edges.
    const Vector2f corners[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    // The first edge depends on hash order, so the test finds which corner came first and compares
    // the rest cyclically from there.
    int start = -1;
    for (int i = 0; i < 4; ++i)
        if (corners[i] == path[0])
            start = i;
    ASSERT_GE(start, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(path[i], corners[(start + i) % 4]);
}

TEST(SpriteOutlineFromMesh, SeparateLoopsFollowOneAnotherAndBadIndicesAreSkipped)
{
    // Two triangles sharing nothing: six boundary edges, two loops of three.
    const float positions[] = {0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6};
    // The last triple names vertex 40 of 6 and must be dropped whole. If its edge 0 to 1 were
    // counted, that edge would have two uses and vanish from the border, leaving five points.
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5, 0, 1, 40};
    dynamic_array<Vector2f> path(kMemTempAlloc);
    GenerateOutlineFromMesh(indices, 9, reinterpret_cast<const uint8_t*>(positions), 8, 6, path);
    ASSERT_EQ(path.size(), 6u);
    int small = 0;
    // Only the first triangle has x below 2, so the first three points must all belong to it or
    // none may. A mixed count would mean the two loops were interleaved.
    for (int i = 0; i < 3; ++i)
        small += path[i].x < 2 ? 1 : 0;
    EXPECT_TRUE(small == 0 || small == 3);
}

TEST(SpriteOutlineFromMesh, MissingDataIsRefusedWithAMessage)
{
    const float positions[] = {0, 0, 1, 0, 0, 1};
    const uint16_t indices[] = {0, 1, 2};
    dynamic_array<Vector2f> path(kMemTempAlloc);
    // A leftover point shows that the refusal also empties the path.
    path.push_back(Vector2f(7, 7));
    // The first pass withholds the indices and the second the positions; either one missing is
    // enough for the message.
    for (int which = 0; which < 2; ++which)
    {
        LogTestCapture capture;
        GenerateOutlineFromMesh(which == 0 ? nullptr : indices, 3, which == 0 ? reinterpret_cast<const uint8_t*>(positions) : nullptr, 8, 3,
            path);
        EXPECT_EQ(capture.ListenedTexts(), std::vector<std::string>{kSpriteOutlineFromMeshNoDataMessage});
        EXPECT_EQ(path.size(), 0u);
    }
    LogTestCapture quiet;
    // Null pointers are accepted when there are no indices to read, so this call must stay silent.
    GenerateOutlineFromMesh(nullptr, 0, nullptr, 8, 0, path);
    EXPECT_TRUE(quiet.ListenedTexts().empty());
    EXPECT_EQ(path.size(), 0u);
}
