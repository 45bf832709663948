// Polygon2D generated from a sprite through a fake sprite shape source.
#include "Runtime/Graphics/SpriteShapeProvider.h"
#include "Runtime/Math/Polygon2D.h"

#include <gtest/gtest.h>

namespace
{
    // Sprite stays incomplete here: the fake source reads a stand-in through the sprite's address.
    struct FakeSprite
    {
        // The paths the fake source hands out: the physics shape by reference, the outline by
        // assignment to the caller's list. Both start empty, which stands for a sprite without a
        // shape whose outline yields nothing.
        SpritePathList physicsShape{kMemTempAlloc};
        SpritePathList outline{kMemTempAlloc};
        // Nothing reads the object as a Sprite: Fake casts the address back before a member is
        // touched, so the code under test must only pass the reference on.
        const Sprite& AsSprite() const { return *reinterpret_cast<const Sprite*>(this); }
    };
    const FakeSprite& Fake(const Sprite& sprite) { return *reinterpret_cast<const FakeSprite*>(&sprite); }

    struct OutlineCall
    {
        int count = 0;
        float detail = 0;
        uint8_t alphaTolerance = 0;
        bool holeDetection = false;
        // Starts at a value the tests do not expect, so a check for 0 shows that the argument
        // really arrived.
        int extrusion = -99;
    };

    class FakeSpriteShapeProvider : public SpriteShapeProvider
    {
    public:
        const SpritePathList& GetPhysicsShape(const Sprite& sprite) const override { return Fake(sprite).physicsShape; }
        void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection, SpritePathList& outPaths, int extrusion) const override
        {
            call.count++;
            call.detail = detail;
            call.alphaTolerance = alphaTolerance;
            call.holeDetection = holeDetection;
            call.extrusion = extrusion;
            outPaths = Fake(sprite).outline;
        }
        // Mutable because GenerateOutline is const yet has to record its arguments.
        mutable OutlineCall call;
    };

    dynamic_array<Vector2f> MakePath(std::initializer_list<Vector2f> points)
    {
        dynamic_array<Vector2f> path(kMemTempAlloc);
        for (const Vector2f& p : points)
            path.push_back(p);
        return path;
    }

    class Polygon2DFromSprite : public ::testing::Test
    {
    protected:
        // The installed pointer outlives each fixture, so TearDown removes it before m_Source is
        // destroyed.
        void SetUp() override { SetSpriteShapeProvider(&m_Source); }
        void TearDown() override { SetSpriteShapeProvider(nullptr); }
        FakeSpriteShapeProvider m_Source;
    };
}

TEST_F(Polygon2DFromSprite, CustomPhysicsShapeIsCopiedWithoutOutline)
{
    FakeSprite sprite;
    sprite.physicsShape.push_back(MakePath({{1, 2}, {3, 4}, {5, 6}}));
    sprite.physicsShape.push_back(MakePath({{7, 8}}));
    // An outline is present too, so choosing it by mistake would show in the call count and in the
    // points.
    sprite.outline.push_back(MakePath({{100, 100}}));
    Polygon2D polygon(kMemGeometry);
    // Five old paths, so the later count of 2 proves that they were dropped.
    polygon.SetPathCount(5);
    polygon.GenerateFromSprite(sprite.AsSprite(), Vector2f(0, 0), 0.25f, 200, true);
    EXPECT_EQ(m_Source.call.count, 0);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(5, 6));
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(7, 8));
    // The source paths use kMemTempAlloc; the copies must carry the polygon's own label.
    EXPECT_EQ(polygon.GetPath(1).get_memory_label().identifier, kMemGeometry.identifier);
}

TEST_F(Polygon2DFromSprite, OutlineIsGeneratedWithExtrusionZeroAndOffsetApplied)
{
    FakeSprite sprite;
    sprite.outline.push_back(MakePath({{1, 1}, {2, 1}, {2, 2}}));
    sprite.outline.push_back(MakePath({{0.1f, 0.2f}}));
    Polygon2D polygon;
    polygon.GenerateFromSprite(sprite.AsSprite(), Vector2f(0, 0), 0.25f, 200, true);
    EXPECT_EQ(m_Source.call.count, 1);
    EXPECT_EQ(m_Source.call.detail, 0.25f);
    EXPECT_EQ(m_Source.call.alphaTolerance, 200);
    EXPECT_TRUE(m_Source.call.holeDetection);
    EXPECT_EQ(m_Source.call.extrusion, 0);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(0.1f, 0.2f));

    // The same polygon again: its paths are replaced, not appended, and (2, 2) plus (10, -1) gives
    // (12, 1).
    polygon.GenerateFromSprite(sprite.AsSprite(), Vector2f(10, -1), 0.5f, 0, false);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    EXPECT_EQ(polygon.GetPath(0)[2], Vector2f(12, 1));
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(0.1f + 10.0f, 0.2f - 1.0f));
}

TEST_F(Polygon2DFromSprite, FailedOutlineLeavesThePolygonEmpty)
{
    FakeSprite sprite;
    Polygon2D polygon;
    // Starts with a path, so the empty result comes from the call; the nonzero offset then has no
    // points to move.
    polygon.SetUnitSquare();
    polygon.GenerateFromSprite(sprite.AsSprite(), Vector2f(1, 1), 0.25f, 200, true);
    EXPECT_EQ(polygon.GetPathCount(), 0u);
    EXPECT_EQ(polygon.GetPathCapacity(), 0u);
}
