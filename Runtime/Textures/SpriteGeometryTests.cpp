// Sprite geometry: pixel boxes with the one-pixel slack and the limit to the texture, the default
// shapes, texture coordinates through strided positions in every flip mode, and a box's front
// corners; loaded sprites flagged for rebuilding.
#include "Runtime/Textures/SpriteGeometry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TEST(SpriteGeometry, PixelBoxRoundsOutwardsLimitsToTheTextureAndTellsOutside)
{
    // All rows use a 10 x 10 texture, so a far edge of 11 is still inside and 12 is outside. For
    // example, y 1.5 with height 10 ends at ceil(11.5) = 12 and is reported, while y 1 ends at 11
    // and is not; both are then limited to 10.
    struct Row
    {
        const char* what;
        Rectf rect;
        int32_t box[4];
        bool outside;
    } rows[] = {
        {"inside", {1, 2, 3, 4}, {1, 2, 4, 6}, false},
        {"rounded out by a fraction, limited", {0.5f, 0.5f, 10, 10}, {0, 0, 10, 10}, false},
        {"two pixels past the right edge", {2, 0, 10, 10}, {2, 0, 10, 10}, true},
        {"one pixel past the top edge", {0, 1, 10, 10}, {0, 1, 10, 10}, false},
        {"two pixels past the top edge", {0, 1.5f, 10, 10}, {0, 1, 10, 10}, true},
        {"negative x", {-0.25f, 0, 4, 4}, {-1, 0, 4, 4}, true},
        {"negative y", {0, -3, 4, 4}, {0, -3, 4, 1}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // No row expects -9, so an output that is never written shows up.
        int32_t x0 = -9, y0 = -9, x1 = -9, y1 = -9;
        EXPECT_EQ(row.outside, GetSpritePixelBox(10, 10, row.rect, x0, y0, x1, y1));
        EXPECT_EQ(row.box[0], x0);
        EXPECT_EQ(row.box[1], y0);
        EXPECT_EQ(row.box[2], x1);
        EXPECT_EQ(row.box[3], y1);
    }
}

TEST(SpriteGeometry, DefaultShapeIsAScaledSquareOrEllipse)
{
    dynamic_array<Vector2f> square(kMemTempAlloc);
    GenerateDefaultSpriteShape(0, square, 4, 2);
    ASSERT_EQ(4u, square.size());
    // The unit square's halves times 4 and 2 give 2 and 1. The comparison is by index, so the
    // order of the corners is fixed as well.
    const Vector2f expected[4] = {{-2, -1}, {-2, 1}, {2, 1}, {2, -1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].x, square[i].x) << i;
        EXPECT_EQ(expected[i].y, square[i].y) << i;
    }

    dynamic_array<Vector2f> ellipse(kMemTempAlloc);
    ellipse.push_back(Vector2f(99, 99)); // replaced, not appended to
    GenerateDefaultSpriteShape(12, ellipse, 6, 2);
    ASSERT_EQ(12u, ellipse.size());
    // Width 6 and height 2 give half axes of 3 and 1, so each point must satisfy (x / 3)² + y² =
    // 1. Where the first point lies is left open.
    for (const Vector2f& p : ellipse)
        EXPECT_NEAR(1.0f, (p.x / 3) * (p.x / 3) + p.y * p.y, 1e-5f);
}

TEST(SpriteGeometry, AABBFrontCornersLieAtTheCentresDepth)
{
    Vector3f corners[4];
    // The depth extent of 7 is there to be ignored: all corners stay at z 3, while x is 1 ± 0.5
    // and y is 2 ± 2.
    GetAABBFrontCorners(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 2, 7)), corners);
    const Vector3f expected[4] = {{0.5f, 0, 3}, {1.5f, 0, 3}, {0.5f, 4, 3}, {1.5f, 4, 3}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].x, corners[i].x) << i;
        EXPECT_EQ(expected[i].y, corners[i].y) << i;
        EXPECT_EQ(expected[i].z, corners[i].z) << i;
    }
}

// Adds nothing to the device fixture; it gives these tests a suite name of their own while
// NewTexture stays available.
class SpriteTexCoordsTest : public Texture2DDeviceTest
{
};

TEST_F(SpriteTexCoordsTest, CoordinatesMirrorInsideTheTextureRectangleByFlipMode)
{
    // A 16 x 8 pixel sprite at (24, 12) of a 64 x 32 texture, 100 pixels per unit, pivot centred:
    // positions span (-0.08, -0.04) to (0.08, 0.04), u 24/64 to 40/64 and v 12/32 to 20/32.
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(64, 32, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    // The offsets 32 and 16 are the sprite's centre in texture pixels, 24 + 8 and 12 + 4. Position
    // x -0.08 thus maps to -8 + 32 = 24, the left edge.
    const Vector4f uvTransform(100, 32, 100, 16);
    const Rectf rect(0, 0, 16, 8);
    const Rectf textureRect(24, 12, 16, 8);
    const Vector2f pivot(0.5f, 0.5f);

    // Positions interleaved with a third float, coordinates with a gap that must stay untouched.
    const float positions[3][3] = {{-0.08f, -0.04f, 5}, {0.08f, 0.04f, 5}, {0.04f, 0.02f, 5}};
    // The third position lies off centre, at 4 + 32 = 36 across and 2 + 16 = 18 up, so its
    // mirrored values 28 and 14 differ from the plain ones and from the edges.
    const float plainU[3] = {24.0f / 64, 40.0f / 64, 36.0f / 64};
    const float plainV[3] = {12.0f / 32, 20.0f / 32, 18.0f / 32};
    // The last row joins both flips with scale 2 to pin down the order. Mirroring first turns u
    // 24/64 into 40/64 and then 80/64; scaling first would give 16/64.
    struct Row
    {
        int32_t mode;
        float scale;
        bool flipU, flipV;
    } rows[] = {{0, 1, false, false}, {1, 1, true, false}, {2, 1, false, true}, {3, 2, true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        float out[3][3];
        for (auto& o : out)
            o[0] = o[1] = o[2] = -7;
        // A stride of 12 bytes for 8 bytes of coordinates leaves the third float of each row as
        // the gap, which must still be -7 afterwards. The end pointer lies three rows on, so three
        // coordinates are written.
        GenerateSpriteTexCoords({reinterpret_cast<uint8_t*>(out), 12}, reinterpret_cast<const uint8_t*>(out + 3),
            {reinterpret_cast<const uint8_t*>(positions), 12}, *texture, pivot, rect, uvTransform, textureRect, Vector2f(0, 0), row.mode,
            row.scale);
        for (int i = 0; i < 3; ++i)
        {
            // Mirrored inside the rectangle: near edge + far edge - coordinate.
            const float u = row.flipU ? (24.0f + 40.0f) / 64 - plainU[i] : plainU[i];
            const float v = row.flipV ? (12.0f + 20.0f) / 32 - plainV[i] : plainV[i];
            EXPECT_NEAR(u * row.scale, out[i][0], 1e-6f) << i;
            EXPECT_NEAR(v * row.scale, out[i][1], 1e-6f) << i;
            EXPECT_EQ(-7, out[i][2]) << i;
        }
    }

    // An offset moves the mirror with the rectangle; an unknown mode writes nothing.
    float out[2] = {-7, -7};
    // The output has room for one coordinate, so only the first position is used. The offset of 8
    // moves the mirror edges to 32/64 and 48/64 but not u itself, which stays 24/64 and mirrors to
    // 56/64.
    GenerateSpriteTexCoords({reinterpret_cast<uint8_t*>(out), 8}, reinterpret_cast<const uint8_t*>(out + 2),
        {reinterpret_cast<const uint8_t*>(positions), 12}, *texture, pivot, rect, uvTransform, textureRect, Vector2f(8, 0), 1, 1);
    EXPECT_NEAR((32.0f + 48.0f) / 64 - 24.0f / 64, out[0], 1e-6f);
    out[0] = out[1] = -7;
    // 4 is the first value past the valid modes, and neither flip bit is set in it.
    GenerateSpriteTexCoords({reinterpret_cast<uint8_t*>(out), 8}, reinterpret_cast<const uint8_t*>(out + 2),
        {reinterpret_cast<const uint8_t*>(positions), 12}, *texture, pivot, rect, uvTransform, textureRect, Vector2f(0, 0), 4, 1);
    EXPECT_EQ(-7, out[0]);
    EXPECT_EQ(-7, out[1]);
}

namespace
{
// Reports whatever type record it is given, so the test can have objects that count as sprites
// without using the sprite class.
class StandInObject : public Object
{
public:
    StandInObject(MemLabel label, const TypeRecord* type) : Object(label), m_Type(type) {}
    const TypeRecord* GetType() const override { return m_Type; }

private:
    const TypeRecord* m_Type;
};

// Kept outside the test because the provider is a plain function pointer: the lambda installed
// below cannot capture a local vector.
std::vector<int32_t> s_Flagged;
}

TEST(SpriteGeometry, EveryLoadedSpriteAndNothingElseIsFlaggedDirty)
{
    EnsureEngineClassesNumbered();
    std::vector<Object*> objects;
    // The texture between the two sprites is the object that must not be flagged.
    for (const TypeRecord* type : {&kTypeRecordSprite, &kTypeRecordTexture2D, &kTypeRecordSprite})
    {
        Object* object = KAVRI_NEW(StandInObject, kMemBaseObject)(kMemBaseObject, type);
        // These objects are made directly with KAVRI_NEW, so the test gives them their IDs and
        // registers them itself.
        Object::AssignInstanceID(object);
        Object::CacheTypeIndexAndRegister(object);
        objects.push_back(object);
    }
    s_Flagged.clear();
    // No provider is installed yet, so the call must return without flagging the two sprites that
    // are already loaded.
    FlagAllSpritesDirty();
    EXPECT_TRUE(s_Flagged.empty()) << "no sprite code, nobody flagged";

    SetSpriteRefreshFlagsProvider([](Object& sprite) { s_Flagged.push_back(sprite.GetInstanceID()); });
    FlagAllSpritesDirty();
    // Both lists are sorted because the order in which sprites are visited is not promised.
    std::sort(s_Flagged.begin(), s_Flagged.end());
    std::vector<int32_t> sprites = {objects[0]->GetInstanceID(), objects[2]->GetInstanceID()};
    std::sort(sprites.begin(), sprites.end());
    EXPECT_EQ(sprites, s_Flagged);
    // The pointer outlives this test, so it is cleared to keep later refreshes from writing to the
    // list.
    SetSpriteRefreshFlagsProvider(nullptr);
    for (Object* object : objects)
        DeleteObject(object);
}
