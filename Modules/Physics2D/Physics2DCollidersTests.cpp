// The box, capsule, edge, polygon and composite colliders on the stock library: the shapes they
// build under offsets and scales, their setters, repairs and messages, auto-tiling's notifications
// and the composite's union of its members.
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Needed only for the capsule's expected mass, which includes the area of its two round ends.
    const float kPi = 3.14159265f;

    // Copies the fixture's corners out in a fixed order, so a test can compare them with a table
    // whichever corner the library chose to start from. The fixture must hold a polygon: the cast
    // below is not checked.
    std::vector<Vector2f> PolygonVertices(const b2Fixture* fixture)
    {
        const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(fixture->GetShape());
        std::vector<Vector2f> out;
        for (int32 i = 0; i < polygon.m_count; ++i)
            out.push_back(Vector2f(polygon.m_vertices[i].x, polygon.m_vertices[i].y));
        // Sorts by x, then by y where x is exactly equal. Corners of one side whose x differed by
        // a rounding error would be ordered by x alone and could miss their rows in the expected
        // tables, so those tables use values that floats hold exactly.
        std::sort(out.begin(), out.end(), [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        return out;
    }

    // Looks at the first fixture only and casts without a check, so the caller must have asserted
    // that a shape was built. The reference dies with the fixture, so it has to be taken after the
    // last setter.
    const b2CapsuleShape& CapsuleOf(const Collider2D& collider) { return *static_cast<const b2CapsuleShape*>(collider.GetFixtures()[0]->GetShape()); }

    // Sums the shoelace area of the paths with its sign and drops the sign only at the end. A hole
    // wound against its outline is thereby subtracted: a 2 by 2 square (+4) with a reversed unit
    // hole (-1) gives 3.
    float PolygonArea(const Polygon2D& polygon)
    {
        float area = 0.0f;
        for (size_t p = 0; p < polygon.GetPathCount(); ++p)
        {
            const Polygon2D::Path& path = polygon.GetPath(p);
            float signedArea = 0.0f;
            // The modulo joins the last point back to the first. An empty path never enters the
            // loop, so there is no modulo by zero and the path adds nothing.
            for (size_t i = 0; i < path.size(); ++i)
                signedArea += 0.5f * (path[i].x * path[(i + 1) % path.size()].y - path[i].y * path[(i + 1) % path.size()].x);
            area += signedArea;
        }
        return std::fabs(area);
    }

    // A physics world that can set up a whole object around one collider in a single call.
    struct ColliderWorld : Physics2DWorld
    {
        // Puts a T on a new object and returns it. A negative body type, the default, leaves out
        // the rigid body. Scale and body are set before the collider is added, so it joins an
        // object that already has both.
        template<class T>
        T* MakeCollider(const Vector3f& position, int32_t bodyType = -1, const Vector3f& scale = Vector3f(1, 1, 1))
        {
            GameObject* gameObject = MakeObject("Collider", position);
            gameObject->GetTransform()->SetLocalScale(scale);
            if (bodyType >= 0)
                Add<Rigidbody2D>(gameObject)->SetBodyType(bodyType, false);
            return Add<T>(gameObject);
        }
    };

    // Counts the notifications where a real collider would react to them, so the base class's
    // decision to notify can be tested without a world or any shapes.
    class RecordingTilingCollider : public ColliderAutoTiling
    {
    public:
        void OnSpriteTilingChanged() override { ++notifications; }
        // Gives write access to the stored property itself, past the change handler. The test uses
        // it to plant a NaN without causing a notification.
        SpriteTilingProperty& Stored() { return m_SpriteTilingProperty; }
        int notifications = 0;
    };
}

// Each corner is the offset plus or minus half the size, times the scale: 1 by 1 scaled by (2, 3)
// reaches 1 and 1.5 from the centre. The edge radius is not scaled, and Box2D's polygon skin of
// 0.01 comes on top, so 0.5 gives 0.51 under that same scale.
TEST(BoxCollider2D, RectanglesFollowSizeOffsetEdgeRadiusAndScale)
{
    struct Case
    {
        Vector2f size, offset;
        float edgeRadius;
        Vector3f scale;
        // Listed by x, then y, the order in which PolygonVertices returns them.
        std::vector<Vector2f> vertices;
        float radius;
    } cases[] = {
        {{2, 1}, {1, 0}, 0.0f, {1, 1, 1}, {{0, -0.5f}, {0, 0.5f}, {2, -0.5f}, {2, 0.5f}}, 0.01f},
        {{2, 1}, {1, 0}, 0.25f, {1, 1, 1}, {{0, -0.5f}, {0, 0.5f}, {2, -0.5f}, {2, 0.5f}}, 0.26f},
        {{1, 1}, {0, 0}, 0.5f, {2, 3, 1}, {{-1, -1.5f}, {-1, 1.5f}, {1, -1.5f}, {1, 1.5f}}, 0.51f},
    };
    for (const Case& c : cases)
    {
        ColliderWorld world;
        BoxCollider2D* box = world.MakeCollider<BoxCollider2D>(Vector3f(0, 0, 0), kRigidbodyDynamic, c.scale);
        box->SetSize(c.size);
        box->SetOffset(c.offset);
        box->SetEdgeRadius(c.edgeRadius);
        ASSERT_EQ(1, box->GetShapeCount());
        // Fetched only after the last setter, since a setter that rebuilds the shape may replace
        // the fixture. The assertion before it protects the index 0 here and below.
        const std::vector<Vector2f> vertices = PolygonVertices(box->GetFixtures()[0]);
        ASSERT_EQ(c.vertices.size(), vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            EXPECT_NEAR(c.vertices[i].x, vertices[i].x, 1e-5f);
            EXPECT_NEAR(c.vertices[i].y, vertices[i].y, 1e-5f);
        }
        EXPECT_FLOAT_EQ(c.radius, box->GetFixtures()[0]->GetShape()->m_radius);
        EXPECT_EQ(kShapeStatusBuilt, box->GetErrorState());
    }
}

// Runs one box through a chain of setters, so each expectation depends on what the earlier calls
// stored.
TEST(BoxCollider2D, AFlatScaleBuildsNothingAndSettersStoreAndRebuildAsTheyShould)
{
    ColliderWorld world;
    // A scale of 0 in x squeezes the rectangle to a line, which leaves no area to build.
    BoxCollider2D* flat = world.MakeCollider<BoxCollider2D>(Vector3f(0, 0, 0), kRigidbodyDynamic, Vector3f(0, 1, 1));
    EXPECT_EQ(0, flat->GetShapeCount());
    EXPECT_EQ(kShapeStatusNothingBuilt, flat->GetErrorState());

    BoxCollider2D* box = world.MakeCollider<BoxCollider2D>(Vector3f(5, 0, 0), kRigidbodyDynamic);
    // Kept to detect a rebuild: the same fixture pointer after the next setter means that the
    // shape was left alone.
    const b2Fixture* before = box->GetFixtures()[0];
    box->SetSize(Vector2f(1.000001f, 1.0f));
    EXPECT_EQ(before, box->GetFixtures()[0]) << "a change within 1e-5 does nothing";
    // Zero is raised to the smallest size, 0.0001, on both axes instead of being refused.
    box->SetSize(Vector2f(0, 0));
    EXPECT_EQ(Vector2f(0.0001f, 0.0001f), box->GetSize());
    // Each component is clamped by itself: the NaN width becomes 0.0001 while the height of 2 is
    // kept.
    box->SetSize(Vector2f(std::nanf(""), 2));
    EXPECT_EQ(Vector2f(0.0001f, 2), box->GetSize()) << "a NaN component becomes the smallest size";
    EXPECT_EQ(0, box->GetShapeCount()) << "a rectangle thinner than the weld distance builds nothing";
    // Brings back a size that can be built, so that the shape counts below depend on the enabled
    // state alone.
    box->SetSize(Vector2f(1, 1));
    box->SetEdgeRadius(-3.0f);
    EXPECT_EQ(0.0f, box->GetEdgeRadius());
    box->SetEnabled(false);
    // A disabled collider has no fixture to rebuild, yet the radius must be remembered: enabling
    // it builds with 0.3 plus the skin of 0.01, hence the 0.31 below.
    box->SetEdgeRadius(0.3f);
    EXPECT_EQ(0.3f, box->GetEdgeRadius()) << "stored while disabled";
    EXPECT_EQ(0, box->GetShapeCount());
    box->SetEnabled(true);
    ASSERT_EQ(1, box->GetShapeCount());
    EXPECT_FLOAT_EQ(0.31f, box->GetFixtures()[0]->GetShape()->m_radius);

    // Repairs on load.
    box->SetSize(Vector2f(-1, __builtin_inff()));
    box->CheckConsistency();
    EXPECT_EQ(Vector2f(1, 1), box->GetSize());
}

// The points span x from 1 to 4 and y from 1 to 3, so the box gets size (3, 2) and its offset
// becomes the middle of those bounds, (2.5, 2). The handler is called directly, without a message
// being sent.
TEST(BoxCollider2D, ASetPolygonMessageFitsTheBoxToThePolygonsBounds)
{
    ColliderWorld world;
    BoxCollider2D* box = world.MakeCollider<BoxCollider2D>(Vector3f(0, 0, 0), kRigidbodyStatic);
    Polygon2D polygon(kMemTempAlloc);
    const Vector2f points[] = {{1, 1}, {4, 1}, {2, 3}};
    polygon.SetPoints(points, 3);
    box->OnSetPolygon2D(&polygon);
    EXPECT_EQ(Vector2f(3, 2), box->GetSize());
    EXPECT_EQ(Vector2f(2.5f, 2), box->m_Offset);
    // Without points there are no bounds to take, so the handler has to leave size, offset and
    // shape as the first polygon set them.
    const Polygon2D empty(kMemTempAlloc);
    box->OnSetPolygon2D(&empty);
    EXPECT_EQ(Vector2f(2.5f, 2), box->m_Offset) << "a polygon without points changes nothing";
    EXPECT_EQ(1, box->GetShapeCount());
}

// The radius is half the scaled extent across the axis, and each centre lies half the length minus
// the radius from the middle. For 4 by 1 lying horizontally that is 0.5 and 2 - 0.5 = 1.5. Where
// the length does not exceed the width the difference is zero or negative, and the centres are
// held 0.0001 apart instead.
TEST(CapsuleCollider2D, CentresAndRadiusFollowSizeAndDirection)
{
    struct Case
    {
        Vector2f size;
        int32_t direction;
        Vector3f scale;
        float radius;
        Vector2f center1, center2;
    } cases[] = {
        {{0.5f, 1}, kCapsuleDirectionVertical, {1, 1, 1}, 0.25f, {0, -0.25f}, {0, 0.25f}},
        {{4, 1}, kCapsuleDirectionHorizontal, {1, 1, 1}, 0.5f, {-1.5f, 0}, {1.5f, 0}},
        {{1, 0.5f}, kCapsuleDirectionVertical, {1, 1, 1}, 0.5f, {0, -0.00005f}, {0, 0.00005f}},
        {{1, 2}, kCapsuleDirectionVertical, {2, 1, 1}, 1.0f, {0, 0}, {0, 0.0001f}},
        {{1, 2}, 7, {1, 1, 1}, 1.0f, {0, 0}, {0, 0}}, // any other direction builds horizontally
    };
    for (const Case& c : cases)
    {
        ColliderWorld world;
        CapsuleCollider2D* capsule = world.MakeCollider<CapsuleCollider2D>(Vector3f(0, 0, 0), kRigidbodyDynamic, c.scale);
        capsule->SetSize(c.size);
        capsule->SetDirection(c.direction);
        ASSERT_EQ(1, capsule->GetShapeCount()) << c.size.x << "x" << c.size.y;
        const b2CapsuleShape& shape = CapsuleOf(*capsule);
        // Confirms that the cast made by CapsuleOf was right for this fixture.
        EXPECT_EQ(kShapeKindCapsule, GetShapeKind(shape));
        EXPECT_NEAR(c.radius, shape.m_radius, 1e-6f);
        // Size (1, 2) taken horizontally has radius 1 and both centres at height 0. Built
        // vertically, the centres would sit at -0.5 and 0.5, so y alone tells the two apart.
        if (c.direction == 7)
        {
            EXPECT_NEAR(0.0f, shape.GetCenter1().y, 1e-6f) << "horizontal";
            continue;
        }
        // Picks out the row with the doubled width. The exact comparison holds because the value
        // comes unchanged from the table. Only the distance between the centres is checked here,
        // not where each one lies.
        if (c.scale.x == 2.0f)
        {
            // Width 2 over height 2: not longer than wide, so the centres sit 0.0001 apart.
            EXPECT_NEAR(0.0001f, b2Distance(shape.GetCenter1(), shape.GetCenter2()), 1e-6f);
            continue;
        }
        EXPECT_NEAR(c.center1.x, shape.GetCenter1().x, 1e-6f);
        EXPECT_NEAR(c.center1.y, shape.GetCenter1().y, 1e-6f);
        EXPECT_NEAR(c.center2.x, shape.GetCenter2().x, 1e-6f);
        EXPECT_NEAR(c.center2.y, shape.GetCenter2().y, 1e-6f);
    }
}

// Covers the mass a capsule gives its body, a capsule too thin to build, and which stored values
// the consistency check changes.
TEST(CapsuleCollider2D, MassThinCapsulesAndRepairs)
{
    ColliderWorld world;
    CapsuleCollider2D* capsule = world.MakeCollider<CapsuleCollider2D>(Vector3f(0, 0, 0), kRigidbodyDynamic);
    // With auto mass on, the body's mass comes from its collider's area. At 1 by 2 that is a unit
    // square between two half discs of radius 0.5, so 1 + pi / 4, about 1.785.
    Physics2DWorld::BodyOf(capsule->GetGameObjectPtr())->SetUseAutoMass(true);
    capsule->SetSize(Vector2f(1, 2));
    EXPECT_NEAR(1.0f + kPi / 4.0f, Physics2DWorld::BodyOf(capsule->GetGameObjectPtr())->GetBody()->GetMass(), 1e-5f);

    // Size 1 scaled by 0.001 is 0.001 wide, which is too narrow for a shape even though the height
    // is still 1.
    CapsuleCollider2D* thin = world.MakeCollider<CapsuleCollider2D>(Vector3f(5, 0, 0), kRigidbodyDynamic, Vector3f(0.001f, 1, 1));
    thin->SetSize(Vector2f(1, 1));
    EXPECT_EQ(0, thin->GetShapeCount());
    EXPECT_EQ(kShapeStatusNothingBuilt, thin->GetErrorState());

    // The setter stores a direction outside the enumeration as it is. Only the consistency check
    // turns it back to vertical.
    capsule->SetDirection(7);
    capsule->SetSize(Vector2f(std::nanf(""), 1));
    capsule->CheckConsistency();
    EXPECT_EQ(kCapsuleDirectionVertical, capsule->GetDirection());
    EXPECT_EQ(Vector2f(0.0001f, 1), capsule->GetSize()) << "a NaN width was stored as the smallest size and stays";
    // Read as unsigned, -1 is 4294967295, so one comparison against the upper end catches negative
    // values as well.
    capsule->SetDirection(-1);
    capsule->CheckConsistency();
    EXPECT_EQ(kCapsuleDirectionVertical, capsule->GetDirection()) << "compared unsigned";
}

// One edge collider is given a series of point lists. The chain pointer is read again after each
// successful change, because a rebuild replaces the fixture and its shape.
TEST(EdgeCollider2D, PointsWeldRefuseAndRepairAsAnOpenChain)
{
    ColliderWorld world;
    // No body type is passed, so this edge has no rigid body of its own.
    EdgeCollider2D* edge = world.MakeCollider<EdgeCollider2D>(Vector3f(0, 0, 0));
    ASSERT_EQ(1, edge->GetShapeCount()) << "the reset line";
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape());
    EXPECT_EQ(2, chain->m_count);
    EXPECT_TRUE(IsChainStartOpen(*chain) && IsChainEndOpen(*chain));

    // The first two points are 0.001 apart, below the weld distance, so only (0, 0) and (1, 0)
    // reach the chain.
    const Vector2f welded[] = {{0, 0}, {0.001f, 0}, {1, 0}};
    ASSERT_TRUE(edge->SetPoints(welded, 3));
    chain = static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape());
    EXPECT_EQ(2, chain->m_count) << "the second point welds away";

    // A gap of 0.005 still welds, which leaves a single point, too few for a chain. The collider
    // nevertheless stores both points, and the count of 2 after the refused script call below
    // refers to this pair.
    const Vector2f tooClose[] = {{0, 0}, {0.005f, 0}};
    edge->SetPoints(tooClose, 2);
    EXPECT_EQ(0, edge->GetShapeCount());
    EXPECT_EQ(kShapeStatusNothingBuilt, edge->GetErrorState());

    {
        LogTestCapture capture;
        // An edge needs at least two points. The script entry logs one message and keeps the old
        // list.
        const Vector2f one[] = {{3, 3}};
        edge->SetPointsFromScript(one, 1);
        ASSERT_EQ(1u, capture.ListenedTexts().size());
        EXPECT_EQ(kInvalidEdgePointsMessage, capture.ListenedTexts()[0]);
        EXPECT_EQ(2, edge->GetPointCount()) << "unchanged";
    }

    // A NaN in one coordinate replaces the whole point by (0, 0), so its valid y of 1 is lost too.
    // It then coincides with the first point, and the chain keeps two of the three.
    const Vector2f withNaN[] = {{0, 0}, {std::nanf(""), 1}, {2, 0}};
    ASSERT_TRUE(edge->SetPoints(withNaN, 3));
    EXPECT_EQ(Vector2f(0, 0), edge->GetPoints()[1]);
    chain = static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape());
    EXPECT_EQ(2, chain->m_count) << "the two equal points weld";

    // A closed-looking line stays open.
    const Vector2f closed[] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
    // First and last point coincide but are not neighbours in the list, so neither is welded away
    // and the chain has all 4 points. As a Box2D loop it would count its first vertex twice and be
    // closed.
    ASSERT_TRUE(edge->SetPoints(closed, 4));
    chain = static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape());
    EXPECT_EQ(4, chain->m_count);
    EXPECT_TRUE(IsChainStartOpen(*chain) && IsChainEndOpen(*chain));

    edge->SetEdgeRadius(-3);
    EXPECT_EQ(0.0f, edge->GetEdgeRadius());
    // The edge radius is added to the same 0.01 skin that the box has, giving 0.51.
    edge->SetEdgeRadius(0.5f);
    EXPECT_FLOAT_EQ(0.51f, edge->GetFixtures()[0]->GetShape()->m_radius);
}

// 10^6 points from a script: the weld buffer lives on the heap beyond its small size.
TEST(EdgeCollider2D, AMillionPointsBuildWithoutGrowingTheStack)
{
    ColliderWorld world;
    EdgeCollider2D* edge = world.MakeCollider<EdgeCollider2D>(Vector3f(0, 0, 0));
    // Neighbours are 0.01 apart in x, above the 0.005 weld, so every point must survive. Near x =
    // 10000 a float moves in steps of about 0.001, which still leaves the gaps well above that
    // limit.
    std::vector<Vector2f> points(1000000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = Vector2f(float(i) * 0.01f, std::sin(float(i) * 0.01f));
    ASSERT_TRUE(edge->SetPoints(points.data(), int(points.size())));
    ASSERT_EQ(1, edge->GetShapeCount());
    EXPECT_EQ(1000000, static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape())->m_count);
    // A step takes the new proxies out of the library's move buffer, which a removal would scan.
    world.Steps(1);
}

// Primitives start at the top and go round counterclockwise, each corner scaled and then offset.
// The triangle's second corner is at 210 degrees: x = -0.866 * 2 + 1 = -0.732 and y = -0.5 + 1 =
// 0.5.
TEST(PolygonCollider2D, PrimitivesPathsAndTheirMessages)
{
    ColliderWorld world;
    PolygonCollider2D* polygon = world.MakeCollider<PolygonCollider2D>(Vector3f(0, 0, 0));
    struct Case
    {
        int sides;
        Vector2f scale, offset;
        std::vector<Vector2f> points;
    } cases[] = {
        {5, {1, 1}, {0, 0}, {{0, 1}, {-0.9511f, 0.3090f}, {-0.5878f, -0.8090f}, {0.5878f, -0.8090f}, {0.9511f, 0.3090f}}},
        {3, {2, 1}, {1, 1}, {{1, 2}, {-0.7321f, 0.5f}, {2.7321f, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        // The same collider serves both cases, so the path count of 1 also shows that a primitive
        // replaces the earlier paths instead of adding to them.
        polygon->CreatePrimitive(c.sides, c.scale, c.offset, true);
        ASSERT_EQ(1, polygon->GetPathCount());
        const Polygon2D::Path& path = polygon->GetPolygon().GetPath(0);
        ASSERT_EQ(c.points.size(), path.size());
        for (size_t i = 0; i < path.size(); ++i)
        {
            EXPECT_NEAR(c.points[i].x, path[i].x, 1e-4f);
            EXPECT_NEAR(c.points[i].y, path[i].y, 1e-4f);
        }
        // Only a lower limit is asked for, since how many convex pieces an outline is cut into is
        // not what this test is about.
        EXPECT_GE(polygon->GetShapeCount(), 1);
    }

    // Each row breaks a single rule, so exactly one message is expected: fewer than 3 sides, a
    // scale of 0 on one axis, or a NaN scale, which is refused with the same message as the zero.
    struct Refusal
    {
        int sides;
        Vector2f scale;
        const char* message;
    } refusals[] = {
        {2, {1, 1}, kPrimitiveSidesMessage},
        {5, {1, 0}, kPrimitiveScaleMessage},
        {5, {std::nanf(""), 1}, kPrimitiveScaleMessage},
    };
    for (const Refusal& r : refusals)
    {
        LogTestCapture capture;
        EXPECT_FALSE(CheckPolygonPrimitiveArguments(r.sides, r.scale));
        ASSERT_EQ(1u, capture.ListenedTexts().size());
        EXPECT_EQ(r.message, capture.ListenedTexts()[0]);
    }
    EXPECT_TRUE(CheckPolygonPrimitiveArguments(3, Vector2f(1, 1)));

    // The arguments are the index, the number of paths and whether the path is to be written. A
    // negative index is an error either way, while index 3 of 2 paths is reported here only for
    // reading.
    EXPECT_STREQ(kNegativePathIndexMessage, GetPolygonPathIndexError(-1, 2, false));
    EXPECT_STREQ(kMissingPathMessage, GetPolygonPathIndexError(3, 2, false));
    EXPECT_EQ(nullptr, GetPolygonPathIndexError(1, 2, false));
    EXPECT_STREQ(kNegativePathIndexMessage, GetPolygonPathIndexError(-1, 2, true));
    EXPECT_EQ(nullptr, GetPolygonPathIndexError(3, 2, true)) << "the polygon itself reports one out of bounds when written";
}

// One polygon collider goes through a valid ring, a first path that is too short, a NaN point and
// a flat path.
TEST(PolygonCollider2D, HolesDegenerateFirstPathsAndNaNPoints)
{
    ColliderWorld world;
    PolygonCollider2D* polygon = world.MakeCollider<PolygonCollider2D>(Vector3f(0, 0, 0));
    Polygon2D::Path outer(kMemTempAlloc), inner(kMemTempAlloc), two(kMemTempAlloc);
    // Both squares run counterclockwise, so the hole below results from one path lying inside the
    // other and not from opposite windings.
    for (Vector2f p : {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)})
        outer.push_back(p);
    for (Vector2f p : {Vector2f(1, 1), Vector2f(3, 1), Vector2f(3, 3), Vector2f(1, 3)})
        inner.push_back(p);
    // The count comes first because SetPath fills a path that must already exist.
    polygon->SetPathCount(2);
    polygon->SetPath(0, outer);
    polygon->SetPath(1, inner);
    ASSERT_GT(polygon->GetShapeCount(), 0);
    EXPECT_FALSE(polygon->OverlapPoint(Vector2f(2, 2))) << "the inner square is a hole";
    EXPECT_TRUE(polygon->OverlapPoint(Vector2f(0.5f, 2)));

    two.push_back(Vector2f(0, 0));
    two.push_back(Vector2f(1, 0));
    // Path 1 still holds the valid inner square, so a build that merely skipped the short path
    // would have produced shapes here.
    polygon->SetPath(0, two);
    EXPECT_EQ(0, polygon->GetShapeCount()) << "a first path of two points is not rescued by the second";
    EXPECT_EQ(kShapeStatusNothingBuilt, polygon->GetErrorState());

    // As with the edge, one NaN coordinate turns the whole point into (0, 0), and the valid 4 is
    // not kept.
    Polygon2D::Path withNaN(outer);
    withNaN[2] = Vector2f(std::nanf(""), 4);
    polygon->SetPath(0, withNaN);
    EXPECT_EQ(Vector2f(0, 0), polygon->GetPolygon().GetPath(0)[2]);

    // Three collinear points: nothing built, and the status says so.
    Polygon2D::Path collinear(kMemTempAlloc);
    for (Vector2f p : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0)})
        collinear.push_back(p);
    // Removes the inner square, so that the flat path is all there is to build from.
    polygon->SetPathCount(1);
    polygon->SetPath(0, collinear);
    EXPECT_EQ(0, polygon->GetShapeCount());
    EXPECT_EQ(kShapeStatusNothingBuilt, polygon->GetErrorState());
}

// The counter runs through the whole test, so each expected number includes the calls before it. A
// step that should not notify shows as an unchanged count.
TEST(ColliderAutoTiling, NotificationsFollowTheSwitchAndChangedProperties)
{
    RecordingTilingCollider tiling;
    tiling.SetAutoTiling(true);
    // Setting the switch to the value it already has must not notify, so two calls count once.
    tiling.SetAutoTiling(true);
    EXPECT_EQ(1, tiling.notifications);
    EXPECT_FALSE(tiling.IsAutoTilingActive()) << "draw mode 0 tiles nothing";

    SpriteTilingProperty property;
    property.drawMode = 1;
    property.newSize = Vector2f(2, 2);
    property.adaptiveTilingThreshold = 0.5f;
    // The handler compares the property with the stored one and notifies only on a difference.
    // Here the draw mode leaves 0, which together with the switch makes tiling active.
    tiling.OnSpriteTilingPropertyChange(&property);
    EXPECT_EQ(2, tiling.notifications);
    EXPECT_TRUE(tiling.IsAutoTilingActive());

    SpriteTilingProperty close = property;
    // 5e-7 is half the tolerance of 1e-6, yet large enough to change a float near 0.5, so the
    // tolerance is really put to use.
    close.adaptiveTilingThreshold += 5e-7f;
    tiling.OnSpriteTilingPropertyChange(&close);
    EXPECT_EQ(2, tiling.notifications) << "a threshold within 1e-6 is the same property";
    close.newSize = Vector2f(3, 2);
    tiling.OnSpriteTilingPropertyChange(&close);
    EXPECT_EQ(3, tiling.notifications);
    EXPECT_EQ(Vector2f(3, 2), tiling.GetSpriteTilingProperty().newSize);

    tiling.Stored().border.x = std::nanf("");
    // An exact copy of the stored property, NaN included. Since NaN is unequal to itself, the
    // comparison fails and the handler notifies although nothing changed.
    SpriteTilingProperty same = tiling.GetSpriteTilingProperty();
    tiling.OnSpriteTilingPropertyChange(&same);
    EXPECT_EQ(4, tiling.notifications) << "a NaN never equals";

    // A null property counts as a change and puts the draw mode back to 0. The stored size stays,
    // which the check after Reset relies on.
    tiling.OnSpriteTilingPropertyChange(nullptr);
    EXPECT_EQ(5, tiling.notifications);
    EXPECT_EQ(0, tiling.GetSpriteTilingProperty().drawMode);

    // Reset turns the switch off but leaves the stored property alone.
    tiling.Reset();
    EXPECT_FALSE(tiling.GetAutoTiling());
    EXPECT_EQ(Vector2f(3, 2), tiling.GetSpriteTilingProperty().newSize) << "reset keeps the property";
}

// Without the sprite code nothing is tiled: an auto-tiled box with a tiled draw mode still builds
// its own rectangle, and the message reaches the collider through the handler table.
TEST(ColliderAutoTiling, TiledCollidersBuildTheirOwnShapeUntilTheSpritesLayThemOut)
{
    ColliderWorld world;
    BoxCollider2D* box = world.MakeCollider<BoxCollider2D>(Vector3f(0, 0, 0), kRigidbodyStatic);
    box->SetAutoTiling(true);
    SpriteTilingProperty property;
    property.drawMode = 2;
    property.newSize = Vector2f(3, 1);
    // The property travels as a pointer inside the integer field of the message, so it must stay
    // alive until SendMessage returns. The local variable above does.
    MessageData data{nullptr, reinterpret_cast<intptr_t>(&property), 0};
    box->GetGameObjectPtr()->SendMessage(kSpriteTilingPropertyChange, &data);
    EXPECT_TRUE(box->IsAutoTilingActive());
    EXPECT_EQ(1, box->GetShapeCount());
    // Four corners are what the box's own rectangle has.
    EXPECT_EQ(4u, PolygonVertices(box->GetFixtures()[0]).size());
}

// The areas show that shared parts count once: two 2 by 2 squares overlapping in a unit square
// give 4 + 4 - 1 = 7. Boxes that share an edge become one path of area 2 with no seam left, and
// boxes apart keep a path each.
TEST(CompositeCollider2D, MembersUniteIntoOutlinesOrPolygons)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<Vector2f, Vector2f>> boxes; // offset, size
        int32_t geometry;
        size_t paths;
        float area;
    } cases[] = {
        {"overlapping boxes", {{{0, 0}, {2, 2}}, {{1, 1}, {2, 2}}}, kCompositeGeometryOutlines, 1, 7.0f},
        {"boxes sharing an edge", {{{0, 0}, {1, 1}}, {{1, 0}, {1, 1}}}, kCompositeGeometryOutlines, 1, 2.0f},
        {"apart", {{{0, 0}, {1, 1}}, {{3, 0}, {1, 1}}}, kCompositeGeometryPolygons, 2, 2.0f},
    };
    for (const Case& c : cases)
    {
        ColliderWorld world;
        GameObject* owner = world.MakeObject("Composite", Vector3f(0, 0, 0));
        // The body is added to the owner before the composite, and all members go on that same
        // object.
        world.Add<Rigidbody2D>(owner)->SetBodyType(kRigidbodyStatic, false);
        CompositeCollider2D* composite = world.Add<CompositeCollider2D>(owner);
        composite->SetGeometryType(c.geometry);
        std::vector<BoxCollider2D*> members;
        for (const auto& box : c.boxes)
        {
            BoxCollider2D* member = world.Add<BoxCollider2D>(owner);
            member->SetSize(box.second);
            member->SetOffset(box.first);
            // Switched on after size and offset are set. From here the box hands its shape to the
            // composite and gives up its own fixtures.
            member->SetUsedByComposite(true);
            members.push_back(member);
        }
        // Checked only when all members have joined, so a later member that brought back the
        // fixtures of an earlier one would be noticed.
        for (BoxCollider2D* member : members)
            EXPECT_EQ(0, member->GetShapeCount()) << c.name << ": members make no fixtures of their own";
        EXPECT_EQ(c.boxes.size(), composite->GetSubColliders().size()) << c.name;
        EXPECT_EQ(c.paths, size_t(composite->GetPathCount())) << c.name;
        // The skin is not part of the outline.
        EXPECT_NEAR(c.area, PolygonArea(composite->GetCompositePaths()), 1e-4f) << c.name;
        ASSERT_GT(composite->GetShapeCount(), 0) << c.name;
        const b2Shape* first = composite->GetFixtures()[0]->GetShape();
        // Outlines give one fixture per path, so the number can be checked exactly. Filled
        // polygons may be cut into several convex pieces, so only their type is checked.
        if (c.geometry == kCompositeGeometryOutlines)
        {
            EXPECT_EQ(int(c.paths), composite->GetShapeCount()) << c.name << ": one closed chain per path";
            EXPECT_EQ(b2Shape::e_chain, first->GetType());
            EXPECT_FALSE(IsChainStartOpen(*static_cast<const b2ChainShape*>(first)));
        }
        else
            EXPECT_EQ(b2Shape::e_polygon, first->GetType());
        // The composite is met on the members' outer edges (a point inside outline chains meets nothing).
        EXPECT_NE(nullptr, world.manager->GetQueries().OverlapCircle2D(c.boxes[0].first - Vector2f(c.boxes[0].second.x * 0.5f, 0), 0.1f, GetDefaultQueryFilter2D(), nullptr))
            << c.name;
    }
}

// A polygon member's own overlapping paths cancel (even-odd), two members of one winding unite, and
// opposite windings leave their overlap empty.
TEST(CompositeCollider2D, WindingAndEvenOddRulesOfPolygonMembers)
{
    // Builds the same rectangle in either direction, since the winding decides how the composite
    // combines two members. Going up the left side first is clockwise.
    auto square = [](float x0, float y0, float x1, float y1, bool clockwise) {
        Polygon2D::Path path(kMemTempAlloc);
        if (clockwise)
            for (Vector2f p : {Vector2f(x0, y0), Vector2f(x0, y1), Vector2f(x1, y1), Vector2f(x1, y0)})
                path.push_back(p);
        else
            for (Vector2f p : {Vector2f(x0, y0), Vector2f(x1, y0), Vector2f(x1, y1), Vector2f(x0, y1)})
                path.push_back(p);
        return path;
    };
    // The squares cover 4 each and overlap in a unit square. United they give 7. Where the overlap
    // cancels, it is missing from both and 4 + 4 - 2 = 6 remains.
    struct Case
    {
        const char* name;
        bool oneMember;
        bool secondClockwise;
        float area;
        bool overlapFilled;
    } cases[] = {
        {"one member, two overlapping paths", true, false, 6.0f, false},
        {"two members of one winding", false, false, 7.0f, true},
        {"two members of opposite windings", false, true, 6.0f, false},
    };
    for (const Case& c : cases)
    {
        ColliderWorld world;
        GameObject* owner = world.MakeObject("Composite", Vector3f(0, 0, 0));
        world.Add<Rigidbody2D>(owner)->SetBodyType(kRigidbodyStatic, false);
        CompositeCollider2D* composite = world.Add<CompositeCollider2D>(owner);
        // Polygons rather than outlines, because the point checks below need filled fixtures.
        composite->SetGeometryType(kCompositeGeometryPolygons);
        PolygonCollider2D* first = world.Add<PolygonCollider2D>(owner);
        // Here the member joins before its paths are set, so the composite must also follow each
        // later change of a member's paths.
        first->SetUsedByComposite(true);
        if (c.oneMember)
        {
            first->SetPathCount(2);
            first->SetPath(0, square(0, 0, 2, 2, false));
            first->SetPath(1, square(1, 1, 3, 3, false));
        }
        else
        {
            first->SetPathCount(1);
            first->SetPath(0, square(0, 0, 2, 2, false));
            PolygonCollider2D* second = world.Add<PolygonCollider2D>(owner);
            second->SetUsedByComposite(true);
            second->SetPathCount(1);
            second->SetPath(0, square(1, 1, 3, 3, c.secondClockwise));
        }
        EXPECT_NEAR(c.area, PolygonArea(composite->GetCompositePaths()), 1e-4f) << c.name;
        // (1.5, 1.5) is the middle of the overlap, which runs from 1 to 2 on both axes. The next
        // point lies in the first square only and must be filled under each rule.
        EXPECT_EQ(c.overlapFilled, composite->OverlapPoint(Vector2f(1.5f, 1.5f))) << c.name;
        EXPECT_TRUE(composite->OverlapPoint(Vector2f(0.5f, 0.5f))) << c.name;
    }
}

// First shows when the geometry is generated and which values are repaired, then builds a
// composite without members from stored paths.
TEST(CompositeCollider2D, ManualGenerationSettersRepairsAndOutlineWelding)
{
    ColliderWorld world;
    GameObject* owner = world.MakeObject("Composite", Vector3f(0, 0, 0));
    world.Add<Rigidbody2D>(owner)->SetBodyType(kRigidbodyStatic, false);
    CompositeCollider2D* composite = world.Add<CompositeCollider2D>(owner);
    CallOnLoaded(*composite, kDefaultAwake);
    EXPECT_EQ(0, composite->GetShapeCount()) << "no member, no fixture";
    // The flag must outlast a build that found no members, so that the geometry is still generated
    // once there is something to unite.
    EXPECT_TRUE(composite->NeedsRegeneration()) << "and the flag stays set";

    composite->SetGenerationType(kCompositeGenerationManual);
    BoxCollider2D* member = world.Add<BoxCollider2D>(owner);
    // In manual mode joining only registers the member. The fixtures wait for the explicit
    // GenerateGeometry call.
    member->SetUsedByComposite(true);
    EXPECT_EQ(0, composite->GetShapeCount()) << "manual: nothing until generated";
    EXPECT_EQ(1u, composite->GetSubColliders().size()) << "but the member is listed";
    composite->GenerateGeometry();
    EXPECT_EQ(1, composite->GetShapeCount());

    composite->SetVertexDistance(0.0001f);
    EXPECT_EQ(0.0001f, composite->GetVertexDistance()) << "stored unclamped";
    composite->SetEdgeRadius(-1);
    EXPECT_EQ(0.0f, composite->GetEdgeRadius());
    // Both values are stored unchecked by their setters. The consistency check then turns the
    // unknown generation type into synchronous and raises the distance of 0 to its minimum of
    // 0.0005.
    composite->SetGenerationType(7);
    composite->SetVertexDistance(0.0f);
    composite->CheckConsistency();
    EXPECT_EQ(kCompositeGenerationSynchronous, composite->GetGenerationType());
    EXPECT_EQ(0.0005f, composite->GetVertexDistance());

    // A stored outline (as loading brings it) is used as it is: its repeated closing point is
    // dropped, and a three-point path with two points within the weld gives no chain.
    GameObject* loaded = world.MakeObject("Loaded", Vector3f(10, 0, 0));
    world.Add<Rigidbody2D>(loaded)->SetBodyType(kRigidbodyStatic, false);
    CompositeCollider2D* stored = world.Add<CompositeCollider2D>(loaded);
    Polygon2D outline(kMemTempAlloc);
    outline.SetPathCount(2);
    // A vertex distance below the floor welds at 0.005: the point 0.004 past (1, 1) goes too.
    stored->SetVertexDistance(0.0001f);
    // Of these six points (1.004, 1) welds to (1, 1), and (0.001, 0) welds to the first point
    // across the closing edge. The four corners of the unit square remain.
    for (Vector2f p : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(1.004f, 1), Vector2f(0, 1), Vector2f(0.001f, 0)})
        outline.GetPath(0).push_back(p);
    // The last two points are 0.002 apart and weld, which leaves two, and a closed chain needs
    // three.
    for (Vector2f p : {Vector2f(5, 5), Vector2f(6, 5), Vector2f(6.002f, 5)})
        outline.GetPath(1).push_back(p);
    stored->SetCompositePaths(outline);
    // This composite has no members, so generating must build from the stored paths and not
    // replace them with an empty union. One of the two paths gives a shape.
    stored->GenerateGeometry();
    ASSERT_EQ(1, stored->GetShapeCount());
    const b2ChainShape* loop = static_cast<const b2ChainShape*>(stored->GetFixtures()[0]->GetShape());
    EXPECT_EQ(4 + 1, loop->m_count) << "four points (a loop stores its first point again at the end)";
}
