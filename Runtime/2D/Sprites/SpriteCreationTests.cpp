// Run-time sprites: creation's checks and mesh choice, the geometry override's checks with their
// exact texts (a non-finite vertex counts as outside), and the collider-outline edits.
#include "Runtime/2D/Sprites/SpriteCreation.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Exercises sprite creation, geometry overrides and collider-outline edits on one 256x128 texture,
// checking results, stored data and message texts. SetUp makes the texture, Create passes a
// region, mesh type and scale to CreateSpriteFromScript, and TearDown destroys the sprites before
// the texture they were made from. Create keeps each sprite it gets for that clean-up and leaves
// the error text in lastError, which the next call overwrites. googletest builds a new fixture for
// each test, so no sprite carries over.
struct CreationFixture : ::testing::Test
{
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        texture = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        Object::AssignInstanceID(texture);
        texture->Reset();
        // A failure here skips the test body, but googletest still runs TearDown, which then
        // deletes the texture.
        ASSERT_TRUE(texture->InitTexture(256, 128, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    }
    void TearDown() override
    {
        for (Sprite* sprite : sprites)
        {
            sprite->CleanupBeforeDestroy();
            DeleteObject(sprite);
        }
        DeleteObject(texture);
    }
    Sprite* Create(const Rectf& rect, int32_t meshType, float ppu = 100.0f)
    {
        SpriteCreationSettings settings;
        settings.meshType = meshType;
        settings.pixelsPerUnit = ppu;
        // With no fallback outline, the outlines the physics test sees are the ones it sets
        // itself.
        settings.generateFallbackPhysicsShape = false;
        EngineString error;
        Sprite* sprite = CreateSpriteFromScript(*texture, rect, settings, error);
        // A refused creation gives null, which is not kept, so TearDown can use each entry without
        // a check.
        if (sprite != nullptr)
            sprites.push_back(sprite);
        lastError = error.c_str();
        return sprite;
    }
    Texture2D* texture = nullptr;
    std::vector<Sprite*> sprites;
    std::string lastError;
};
}

TEST_F(CreationFixture, CreationChecksTheRegionAndTheScale)
{
    // 300 is wider than the 256-pixel texture. The text quotes the region as x, y, width and
    // height.
    EXPECT_EQ(Create(Rectf(0, 0, 300, 10), kSpriteMeshTypeFullRect), nullptr);
    EXPECT_EQ(lastError, "Could not create sprite (0.000000, 0.000000, 300.000000, 10.000000) from a 256x128 texture.");
    // This region fits the texture, so only the scale can be refused.
    EXPECT_EQ(Create(Rectf(0, 0, 16, 16), kSpriteMeshTypeFullRect, 0.0f), nullptr);
    EXPECT_EQ(lastError, "PixelToUnits must be set to a positive non-zero value.");
    // NaN compares false with everything, so a test written as "scale <= 0" would let it through;
    // this holds the check to refusing it.
    EXPECT_EQ(Create(Rectf(0, 0, 16, 16), kSpriteMeshTypeFullRect, std::numeric_limits<float>::quiet_NaN()), nullptr);

    // A quad: the corners in units around the pivot and the placement of the region.
    Sprite* quad = Create(Rectf(10, 20, 200, 100), kSpriteMeshTypeFullRect);
    ASSERT_NE(quad, nullptr);
    // The pivot is the middle of the region: x is 10 + 200 / 2 = 110 and y is 20 + 100 / 2 = 70,
    // each beside the scale of 100 pixels per unit.
    EXPECT_EQ(quad->GetRenderData().uvTransform, Vector4f(100, 110, 100, 70));
    EXPECT_EQ(quad->GetRenderData().textureRect.x, 10.0f);
    // A sprite asked for as a full rectangle is refused when the second argument is true and
    // accepted when it is false; the narrow sprite below passes with true.
    EXPECT_FALSE(IsSpriteOverrideAllowed(*quad, true));
    EXPECT_TRUE(IsSpriteOverrideAllowed(*quad, false));

    // Asked for as tight but narrower than 32 pixels: a quad that still takes geometry overrides.
    Sprite* narrow = Create(Rectf(0, 0, 31, 64), kSpriteMeshTypeTight);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->GetRenderData().GetMeshData()->vertexData.GetVertexCount(), 4u);
    EXPECT_TRUE(IsSpriteOverrideAllowed(*narrow, true));
}

TEST_F(CreationFixture, GeometryOverridesAreCheckedWithTheirTexts)
{
    // The 100x50 size is the limit for the vertices below and the pair of numbers quoted in the
    // "outside" texts.
    Sprite* sprite = Create(Rectf(0, 0, 100, 50), kSpriteMeshTypeTight);
    ASSERT_NE(sprite, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        bool accepted;
        std::string message;
    };
    // The corners at x = 100 and y = 50 lie exactly on the border, so this triangle also shows
    // that the border counts as inside.
    const std::vector<Vector2f> triangle = {{0, 0}, {100, 0}, {50, 50}};
    // The oversized list has its points inside the rectangle and no indices, so only its count can
    // refuse it. With 65535 vertices the answer is the index-count text, which shows that the
    // vertex limit was passed. Index 3 is the first one past three vertices, and x = 101 is one
    // pixel past the width.
    const std::vector<Case> cases = {
        {"65536 vertices", std::vector<Vector2f>(65536, Vector2f(1, 1)), {}, false,
            "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {"65535 vertices go on to the index checks", std::vector<Vector2f>(65535, Vector2f(1, 1)), {0, 1}, false,
            "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {"an index past the vertices", triangle, {0, 1, 3}, false,
            "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."},
        {"a vertex outside", {{0, 0}, {101, 0}, {50, 50}}, {0, 1, 2}, false,
            "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (100.000000, 50.000000)."},
        {"a NaN vertex", {{0, 0}, {nan, 0}, {50, 50}}, {0, 1, 2}, false,
            "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (100.000000, 50.000000)."},
        {"an infinite vertex without indices", {{inf, 0}}, {}, false,
            "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (100.000000, 50.000000)."},
        {"a triangle", triangle, {0, 1, 2}, true, ""},
        {"nothing at all", {}, {}, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Read again for each case, because the cases share one sprite and an accepted one changes
        // the count.
        const uint32_t before = sprite->GetRenderData().GetMeshData()->vertexData.GetVertexCount();
        LogTestCapture capture;
        // The last case passes two empty lists with counts of zero; it must be accepted and leave
        // a mesh without vertices.
        EXPECT_EQ(OverrideSpriteGeometry(*sprite, c.vertices.data(), uint32_t(c.vertices.size()), c.indices.data(), uint32_t(c.indices.size())),
            c.accepted);
        if (!c.accepted)
        {
            EXPECT_NE(capture.AllPrinted().find(c.message), std::string::npos) << capture.AllPrinted();
            EXPECT_EQ(sprite->GetRenderData().GetMeshData()->vertexData.GetVertexCount(), before) << "nothing changes";
        }
        else
            EXPECT_EQ(sprite->GetRenderData().GetMeshData()->vertexData.GetVertexCount(), uint32_t(c.vertices.size()));
    }
    // The accepted triangle's corner (0, 0) lies half the rectangle left and down of the pivot.
    OverrideSpriteGeometry(*sprite, triangle.data(), 3, std::vector<uint16_t>{0, 1, 2}.data(), 3);
    // Fetched after the override above, which fills the mesh again; the last case of the loop had
    // left it empty.
    const VertexData& vertices = sprite->GetRenderData().GetMeshData()->vertexData;
    Vector3f first;
    std::memcpy(&first, vertices.GetChannelPointer(kShaderChannelVertex), sizeof(first));
    // In pixels the pivot is (50, 25), so x is (0 - 50) / 100 = -0.5 and y is (0 - 25) / 100 =
    // -0.25.
    EXPECT_EQ(first, Vector3f(-0.5f, -0.25f, 0));
}

TEST_F(CreationFixture, PhysicsShapeEditsCheckTheirIndexAndSize)
{
    Sprite* sprite = Create(Rectf(0, 0, 100, 100), kSpriteMeshTypeFullRect);
    ASSERT_NE(sprite, nullptr);
    // Two outlines make 0 and 1 the valid indices, so 2 below is the first one out of bounds.
    SetSpritePhysicsShapeCount(*sprite, 2);
    EXPECT_EQ(sprite->m_PhysicsShape.size(), 2u);
    dynamic_array<Vector2f> square(kMemTempAlloc);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(100, 0), Vector2f(100, 100), Vector2f(0, 100)})
        square.push_back(p);
    {
        LogTestCapture capture;
        EXPECT_FALSE(SetSpritePhysicsShape(*sprite, square, 2));
        EXPECT_NE(capture.AllPrinted().find("Index (2) is out of bounds (0-1)."), std::string::npos);
        // Asking for the points of an outline that does not exist answers zero.
        EXPECT_EQ(GetSpritePhysicsShapePointCount(*sprite, 2), 0u);
    }
    {
        LogTestCapture capture;
        dynamic_array<Vector2f> two(kMemTempAlloc);
        two.push_back(Vector2f(0, 0));
        two.push_back(Vector2f(1, 1));
        // Index 0 is valid, so only the number of points can refuse this outline.
        EXPECT_FALSE(SetSpritePhysicsShape(*sprite, two, 0));
        EXPECT_NE(capture.AllPrinted().find("Physics Shape at 0 has less than 3 vertices (2)."), std::string::npos);
    }
    EXPECT_TRUE(SetSpritePhysicsShape(*sprite, square, 1));
    EXPECT_EQ(GetSpritePhysicsShapePointCount(*sprite, 1), 4u);
    // Points are given in pixels of the region and stored in units around the pivot: (100 - 50) /
    // 100 = 0.5 on both axes.
    EXPECT_EQ(sprite->m_PhysicsShape[1][2], Vector2f(0.5f, 0.5f));
    SetSpritePhysicsShapeCount(*sprite, 0);
    EXPECT_TRUE(sprite->m_PhysicsShape.empty());
}
