// The sprite-shape generator on real sprites and textures: the refusals, the angle ranges, the
// path stages (bevels, samples, heights), corner kinds, edge strips and the fill, and the mesh
// it writes.
#include "Modules/SpriteShape/SpriteShapeUtility.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Shape = SpriteShapeUtility;

// Gives each test an empty mesh, a recording graphics device, and lists that Run turns into one
// generator call. Tests fill the lists through SetPoints, AddRange and MakeSprite. Those that loop
// over cases must clear the ranges themselves, since AddRange appends.
struct SpriteShapeFixture : ::testing::Test
{
    void SetUp() override
    {
        // Both current devices are remembered before they are replaced, so that TearDown can put
        // them back.
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        // The recording device has to be in place before the mesh is made, so that graphics work
        // from here on goes to it.
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
        mesh = ProduceSpriteTestObject<Mesh>();
    }
    void TearDown() override
    {
        // Sprites go before the textures they were initialized with.
        for (Sprite* sprite : sprites)
            DestroySpriteTestObject(sprite);
        for (Texture2D* texture : textures)
            DeleteObject(texture);
        DeleteObject(mesh);
        // The devices are restored last, so the objects above are still deleted under the
        // recording device. The restore must happen here because that device is a member and dies
        // with the fixture.
        SetBackendGfxDevice(m_SavedBackend);
        SetThreadGfxDevice(m_SavedDevice);
    }
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
        // Listed for deletion in TearDown, so callers must not delete the texture.
        textures.push_back(texture);
        return texture;
    }
    // A sprite over a whole texture of the given size in pixels, at 100 pixels per unit.
    int32_t MakeSprite(int width, int height, const Vector4f& border = Vector4f(0, 0, 0, 0), float pivotY = 0.5f)
    {
        Texture2D* texture = MakeTexture(width, height);
        Sprite* sprite = ProduceSpriteTestObject<Sprite>();
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, float(width), float(height)), Vector2f(0.5f, pivotY), 100.0f, border);
        sprites.push_back(sprite);
        return sprite->GetInstanceID();
    }

    Shape::ShapeParams Params(bool closed) const
    {
        // Value initialization leaves everything not set below at zero: no fill texture, no caps,
        // no bevel cutoff and no whole-tile fitting.
        Shape::ShapeParams params = {};
        params.transform = Matrix4x4f::identity;
        // Four is the lowest detail the generator accepts, which keeps the expected sample counts
        // small.
        params.splineDetail = 4;
        params.cornerAngleThreshold = 10.0f;
        params.closedLoop = closed;
        params.cornersDisabled = false;
        return params;
    }
    // Writes one metadata record for each point, because the generator refuses unequal counts. The
    // defaults are straight points of height 1, using sprite index 0 and no corner.
    void SetPoints(const std::vector<Vector2f>& positions)
    {
        points.clear();
        metaData.clear();
        for (const Vector2f& p : positions)
        {
            points.push_back(Shape::ControlPoint{Vector3f(p.x, p.y, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
            metaData.push_back(Shape::PointMetaData{1.0f, 0.0f, 0.0f, 0, false, {}});
        }
    }
    // The index pointer and count stay empty until Run fills them from the entry at the same
    // position in rangeIndices. The two lists must therefore grow and be cleared together.
    void AddRange(float start, float end, std::vector<int32_t> indices)
    {
        rangeIndices.push_back(std::move(indices));
        ranges.push_back(Shape::AngleRange{start, end, 0, nullptr, 0});
    }
    // Makes the generator call from the fixture's lists and returns its buckets as a std::vector,
    // which tests can compare directly. A caller that passes failureOut checks the outcome itself;
    // without it, any failure fails the test.
    std::vector<int32_t> Run(const Shape::ShapeParams& params, Shape::Failure* failureOut = nullptr, SpriteShapeBuildReport* report = nullptr)
    {
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            // Set right before the call, so the pointers match the index lists as they are now.
            ranges[i].spriteIndices = rangeIndices[i].data();
            ranges[i].spriteIndexCount = uint32_t(rangeIndices[i].size());
        }
        Shape::Input input;
        input.params = params;
        input.points = points.data();
        input.pointCount = uint32_t(points.size());
        input.metaData = metaData.data();
        input.metaDataCount = uint32_t(metaData.size());
        input.ranges = ranges.data();
        input.rangeCount = uint32_t(ranges.size());
        input.sprites = spriteIDs.data();
        input.spriteCount = uint32_t(spriteIDs.size());
        input.corners = cornerIDs.data();
        input.cornerCount = uint32_t(cornerIDs.size());
        Shape::Failure failure;
        dynamic_array<int32_t> result = Shape::Generate(mesh, input, failure, report);
        if (failureOut != nullptr)
            *failureOut = failure;
        else
            EXPECT_EQ(failure, Shape::kNoFailure);
        return std::vector<int32_t>(result.begin(), result.end());
    }
    std::vector<Vector3f> Positions() const
    {
        std::vector<Vector3f> out(mesh->GetVertexCount());
        // An empty mesh returns an empty list, as there is no storage to hand to GetVertices.
        if (!out.empty())
            mesh->GetVertices(out.data());
        return out;
    }
    // The summed area of the sub-mesh's triangles.
    double SubMeshArea(uint32_t subMesh) const
    {
        dynamic_array<int32_t> triangles(kMemTempAlloc);
        mesh->GetTriangles(triangles, subMesh, true);
        const std::vector<Vector3f> p = Positions();
        double area = 0;
        // The bound t + 2 ignores an incomplete last triple instead of reading past the end.
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const Vector3f& a = p[triangles[t]];
            const Vector3f& b = p[triangles[t + 1]];
            const Vector3f& c = p[triangles[t + 2]];
            // Half the absolute cross product in x and y, so both windings add up rather than
            // cancel. The triangle (0,0), (2,0), (2,2) gives |2*2 - 2*0| / 2 = 2, and two of these
            // make the square's 4. Overlapping triangles count twice.
            area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y)) * 0.5;
        }
        return area;
    }

    RecordingGfxDevice device;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    Mesh* mesh = nullptr;
    // Sprites and textures made by the helpers; TearDown destroys what these two lists hold.
    std::vector<Sprite*> sprites;
    std::vector<Texture2D*> textures;
    std::vector<Shape::ControlPoint> points;
    std::vector<Shape::PointMetaData> metaData;
    std::vector<Shape::AngleRange> ranges;
    // Owns the index arrays that the ranges point into during Run.
    std::vector<std::vector<int32_t>> rangeIndices;
    // The list that the range indices refer to: index 0 means the first id here.
    std::vector<int32_t> spriteIDs;
    std::vector<int32_t> cornerIDs;
};

// Both squares have side 2 and start at the origin. Only the order of the points differs, which
// reverses each turn.
const std::vector<Vector2f> kSquareCCW = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2)};
const std::vector<Vector2f> kSquareCW = {Vector2f(0, 0), Vector2f(0, 2), Vector2f(2, 2), Vector2f(2, 0)};
}

TEST_F(SpriteShapeFixture, RefusalsComeInOrderWithTheirTextsAndLeaveTheMeshAlone)
{
    // The four numbers are the sizes and the detail to pass; message is the exact text expected
    // for the refusal.
    struct Case
    {
        const char* name;
        int points, metaData, detail, corners;
        const char* message;
    };
    // The second row breaks all three rules, yet only the metadata text is expected, which fixes
    // that check as the first. The last row uses detail 32, the upper limit, so that only the
    // corner count is wrong.
    const Case cases[] = {
        {"metaData short", 3, 2, 4, 0, "metaData array size must match points array size."},
        {"metaData short wins over detail", 3, 2, 3, 9, "metaData array size must match points array size."},
        {"detail 3", 3, 3, 3, 0, "shapeParams.splineDetail must be within 4 - 32."},
        {"detail 33", 3, 3, 33, 0, "shapeParams.splineDetail must be within 4 - 32."},
        {"nine corners", 3, 3, 32, 9, "corners array cannot contain more than 8 elements."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetPoints({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)});
        // SetPoints made three records; cutting them to two creates the mismatch.
        metaData.resize(size_t(c.metaData));
        cornerIDs.assign(size_t(c.corners), 0);
        Shape::ShapeParams params = Params(true);
        params.splineDetail = c.detail;
        Shape::Failure failure;
        EXPECT_TRUE(Run(params, &failure).empty());
        EXPECT_STREQ(Shape::FailureMessage(failure), c.message);
        // The mesh has never been filled in this test, so zero vertices shows that the refused
        // call wrote nothing.
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
    }
    // The limits themselves pass; one to seven corners are accepted and ignored.
    SetPoints({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)});
    cornerIDs.assign(7, 0);
    // Both ends of the accepted detail range.
    for (int detail : {4, 32})
    {
        Shape::ShapeParams params = Params(true);
        params.splineDetail = detail;
        Shape::Failure failure;
        Run(params, &failure);
        EXPECT_EQ(failure, Shape::kNoFailure);
    }
}

// A sprite and a full-circle range are supplied, so the single point is the only reason for an
// empty result. Run is called without failureOut, which also makes this a success and not a
// refusal.
TEST_F(SpriteShapeFixture, ASinglePointBuildsNothing)
{
    spriteIDs = {MakeSprite(32, 32)};
    AddRange(-180, 180, {0});
    SetPoints({Vector2f(0, 0)});
    EXPECT_TRUE(Run(Params(false)).empty());
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
}

// An open stretch of two points running in one caller direction (0 along +x, clockwise).
TEST_F(SpriteShapeFixture, AngleRangesMatchTheirDirections)
{
    // The range and the direction are both in the caller's degrees; drawn tells whether the
    // stretch should get its sprite.
    struct Case
    {
        float start, end, direction;
        bool drawn;
    };
    // The stored angles are the caller's plus 90, wrapped at 180. So 60..120 becomes 150..210 and
    // splits into [150, 180] and [-180, -150]. Direction 90 is stored as 180 and falls in the
    // first part; 100 becomes 190, wraps to -170 and falls in the second.
    const Case cases[] = {
        {60, 120, 90, true},    // down: the stored [150, 180]
        {60, 120, 100, true},   // the stored [-180, -150]
        {60, 120, 50, false},
        {100, 120, 110, true},  // both ends past 180: [-170, -150]
        {100, 120, 90, false},
        {-45, 45, 0, true},
        {-45, 45, 90, false},
        {0, 0, 0, false},       // never matched
        {0, 0, 90, false},
    };
    spriteIDs = {MakeSprite(32, 32)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " at " << c.direction);
        ranges.clear();
        rangeIndices.clear();
        AddRange(c.start, c.end, {0});
        const float radians = c.direction * 0.017453292f;
        // The negated sine makes positive angles turn clockwise: 90 degrees puts the second point
        // at (0, -3), straight down.
        SetPoints({Vector2f(0, 0), Vector2f(std::cos(radians) * 3, -std::sin(radians) * 3)});
        const std::vector<int32_t> result = Run(Params(false));
        // Bucket 1 is the first edge sprite. Bucket 0 belongs to the fill, which is not requested
        // here, so it is absent even when the edge is drawn.
        EXPECT_EQ(result, c.drawn ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    }
}

TEST_F(SpriteShapeFixture, AClosedFilledShapeWithTwoEdgeSpritesListsThreeBuckets)
{
    Texture2D* fill = MakeTexture(64, 64);
    spriteIDs = {MakeSprite(32, 32), MakeSprite(32, 32)};
    // On the counter-clockwise square the bottom side runs at 0 and the top side at 180, so each
    // range catches one side. The vertical sides run at 90 and 270 and match neither range.
    AddRange(-45, 45, {0});
    AddRange(135, 225, {1});
    SetPoints(kSquareCCW);
    Shape::ShapeParams params = Params(true);
    params.fillTexture = fill->GetInstanceID();
    // The fill comes first as bucket 0, followed by one bucket for each edge sprite.
    EXPECT_EQ(Run(params), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    EXPECT_TRUE(mesh->GetIsReadable());
    // The fill must cover the 2 by 2 square exactly; Params leaves the fill offset at zero.
    EXPECT_NEAR(SubMeshArea(0), 4.0, 1e-4);
}

// Checks which corners are bevelled and how that affects end caps. Caps are requested in both
// cases, but the report has them only when no bevel was made.
TEST_F(SpriteShapeFixture, BevelsReplaceCornersUnderTheirCutoff)
{
    struct Case
    {
        float cutoff;
        uint32_t points;
        bool caps;
    };
    // The square's corners measure 90 degrees. Under a cutoff of 100 each of the four points
    // becomes three, giving 12. A cutoff of 90 is not above the angle, so the four points stay.
    const Case cases[] = {{100, 12, false}, {90, 4, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cutoff);
        SetPoints(kSquareCCW);
        Shape::ShapeParams params = Params(true);
        params.defaultBevelCutoff = c.cutoff;
        params.endCaps = true;
        SpriteShapeBuildReport report;
        Run(params, nullptr, &report);
        EXPECT_EQ(report.pointCount, c.points);
        EXPECT_EQ(report.caps, c.caps);
    }
}

TEST_F(SpriteShapeFixture, CoincidentNeighboursAreNotBevelled)
{
    spriteIDs = {MakeSprite(32, 32)};
    AddRange(-180, 180, {0});
    // The second and third points coincide, so the side between them has length zero and no
    // direction.
    SetPoints({Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 0), Vector2f(2, 2), Vector2f(0, 2)});
    Shape::ShapeParams params = Params(true);
    // A cutoff of 180 and a real bevel size make the ordinary corners candidates, so the repeated
    // point is met while bevelling is active.
    params.defaultBevelCutoff = 180;
    params.defaultBevelSize = 0.3f;
    SpriteShapeBuildReport report;
    Run(params, nullptr, &report);
    // Dividing by the zero length would give NaN or infinity, and that would show up in the vertex
    // positions.
    for (const Vector3f& p : Positions())
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(SpriteShapeFixture, AClosedTrianglePathAtDetailFour)
{
    SetPoints({Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 2)});
    SpriteShapeBuildReport report;
    Run(Params(true), nullptr, &report);
    // Three sides with four samples each give 12 path vertices. The heights are expected to have
    // one entry more.
    EXPECT_EQ(report.pathVertexCount, 12u);
    EXPECT_EQ(report.heightCount, 13u);
}

TEST_F(SpriteShapeFixture, CornerKindsFollowTheTurn)
{
    // The square to use and the range of corner types its four turns should produce.
    struct Case
    {
        const char* name;
        const std::vector<Vector2f>* square;
        int lowest, highest;
    };
    const Case cases[] = {{"counter-clockwise", &kSquareCCW, 4, 7}, {"clockwise", &kSquareCW, 0, 3}};
    spriteIDs = {MakeSprite(32, 32)};
    // All eight corner sprites are needed, since a shorter list is accepted but ignored. Each type
    // from 0 to 7 then has its own sprite.
    for (int i = 0; i < 8; ++i)
        cornerIDs.push_back(MakeSprite(32, 32));
    AddRange(-180, 180, {0});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetPoints(*c.square);
        for (Shape::PointMetaData& m : metaData)
            m.corner = true;
        SpriteShapeBuildReport report;
        const std::vector<int32_t> result = Run(Params(true), nullptr, &report);
        ASSERT_EQ(report.cornerTypes.size(), 4u);
        std::vector<int32_t> seen(report.cornerTypes.begin(), report.cornerTypes.end());
        // Sorted because the test fixes which four types occur, not the order in which the corners
        // are visited.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<int32_t>{c.lowest, c.lowest + 1, c.lowest + 2, c.lowest + 3}));
        // Each corner bucket holds one quad; corner buckets follow the edge bucket (1).
        for (int type = c.lowest; type <= c.highest; ++type)
            EXPECT_NE(std::find(result.begin(), result.end(), 2 + type), result.end()) << type;
    }
}

TEST_F(SpriteShapeFixture, EdgeQuadsUseTheirBorderBands)
{
    // The border to give the sprite, and what one quad along the edge should cost with it.
    struct Case
    {
        Vector4f border;
        uint32_t verticesPerQuad, indicesPerQuad;
    };
    // Only the borders in y and w vary, and each one that is not zero adds a band across the
    // strip. One band needs 2 rows of 2 vertices and 6 indices; three bands need 4 rows, so 8
    // vertices and 18 indices.
    const Case cases[] = {
        {Vector4f(0, 0, 0, 0), 4, 6},
        {Vector4f(0, 8, 0, 8), 8, 18},
        {Vector4f(0, 8, 0, 0), 6, 12},
        {Vector4f(0, 0, 0, 8), 6, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.border.y << "/" << c.border.w);
        // At 100 pixels per unit the 100 pixel width makes a tile one unit long, so the path of
        // length 2 holds two tiles.
        spriteIDs = {MakeSprite(100, 32, c.border)};
        ranges.clear();
        rangeIndices.clear();
        AddRange(-180, 180, {0});
        // Two body lengths sampled at detail 4: samples on the four path vertices and on the tile
        // boundary at 1, so four quads.
        SetPoints({Vector2f(0, 0), Vector2f(2, 0)});
        ASSERT_EQ(Run(Params(false)), std::vector<int32_t>{1});
        EXPECT_EQ(mesh->GetVertexCount(), 4 * c.verticesPerQuad);
        EXPECT_EQ(mesh->GetTotalIndexCount(), 4 * c.indicesPerQuad);
    }
}

TEST_F(SpriteShapeFixture, CapsExtendTheStripAndWholeTilesStretchToFitTheLength)
{
    // A 1.28-unit sprite with 0.32-unit end borders: a 0.64-unit body. The open path is 2.5 long,
    // so 3.9 bodies: cut tiles end on multiples of 0.64, whole tiles are stretched to 2.5 / 4.
    struct Case
    {
        bool caps, fit;
        float minX, maxX, boundary, notBoundary, minU, maxU;
    };
    // Fitting rounds 3.9 bodies to 4, which moves the first boundary from 0.64 to 2.5 / 4 = 0.625.
    // Caps add 0.32 at both ends, from -0.32 to 2.82. The borders take 32 of 128 pixels, so the
    // body spans u 0.25 to 0.75 and only caps reach 0 and 1.
    const Case cases[] = {
        {false, false, 0.0f, 2.5f, 0.64f, 0.625f, 0.25f, 0.75f},
        {true, false, -0.32f, 2.82f, 0.64f, 0.625f, 0.0f, 1.0f},
        {false, true, 0.0f, 2.5f, 0.625f, 0.64f, 0.25f, 0.75f},
        {true, true, -0.32f, 2.82f, 0.625f, 0.64f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "caps " << c.caps << ", whole tiles " << c.fit);
        spriteIDs = {MakeSprite(128, 32, Vector4f(32, 0, 32, 0))};
        ranges.clear();
        rangeIndices.clear();
        AddRange(-180, 180, {0});
        SetPoints({Vector2f(0, 0), Vector2f(2.5f, 0)});
        Shape::ShapeParams params = Params(false);
        params.endCaps = c.caps;
        params.fitWholeTiles = c.fit;
        SpriteShapeBuildReport report;
        ASSERT_EQ(Run(params, nullptr, &report), std::vector<int32_t>{1});
        EXPECT_EQ(c.caps, report.caps);
        const std::vector<Vector3f> p = Positions();
        // The code below reads the first position and the first uv, so an empty mesh has to stop
        // the test here.
        ASSERT_FALSE(p.empty());
        std::vector<Vector2f> uv(p.size());
        // Written as two floats per vertex straight into the Vector2f array, which must already
        // have the mesh's vertex count.
        mesh->GetUVs(0, &uv[0].x, 2);
        float minX = p[0].x, maxX = p[0].x, minU = uv[0].x, maxU = uv[0].x;
        bool boundary = false, notBoundary = false;
        for (size_t v = 0; v < p.size(); ++v)
        {
            minX = std::min(minX, p[v].x);
            maxX = std::max(maxX, p[v].x);
            minU = std::min(minU, uv[v].x);
            maxU = std::max(maxU, uv[v].x);
            // The two candidate boundaries lie 0.015 apart, far more than the tolerance, so one
            // vertex cannot satisfy both checks.
            boundary = boundary || std::fabs(p[v].x - c.boundary) < 1e-4f;
            notBoundary = notBoundary || std::fabs(p[v].x - c.notBoundary) < 1e-4f;
        }
        EXPECT_NEAR(c.minX, minX, 1e-4f);
        EXPECT_NEAR(c.maxX, maxX, 1e-4f);
        EXPECT_TRUE(boundary) << "a tile ends at " << c.boundary;
        EXPECT_FALSE(notBoundary) << "no tile ends at " << c.notBoundary;
        EXPECT_NEAR(c.minU, minU, 1e-4f);
        EXPECT_NEAR(c.maxU, maxU, 1e-4f);
    }
}

// The fill's texture coordinates follow the shape's transform while its vertices stay in local
// space, so moving the shape slides it across the texture.
TEST_F(SpriteShapeFixture, FillTexturesFollowTheShapesPlacement)
{
    Texture2D* fill = MakeTexture(256, 256);
    SetPoints(kSquareCCW);
    Shape::ShapeParams params = Params(true);
    params.fillTexture = fill->GetInstanceID();
    ASSERT_EQ(Run(params), std::vector<int32_t>{0});
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles, 0, true);
    // As many indices as vertices, as when each fill triangle has three vertices of its own.
    EXPECT_EQ(triangles.size(), size_t(mesh->GetVertexCount()));
    EXPECT_NEAR(SubMeshArea(0), 4.0, 1e-4);
    const std::vector<Vector3f> before = Positions();
    std::vector<float> uvBefore(before.size() * 2);
    mesh->GetUVs(0, uvBefore.data(), 2);

    // A repeat of the 256 pixel texture is 2.56 units, as at 100 pixels per unit, though Params
    // leaves fillPixelsPerUnit at zero. Moving the shape by one repeat in x should add exactly 1
    // to u and leave v alone.
    params.transform.Get(0, 3) = 2.56f;
    ASSERT_EQ(Run(params), std::vector<int32_t>{0});
    const std::vector<Vector3f> after = Positions();
    std::vector<float> uvAfter(after.size() * 2);
    mesh->GetUVs(0, uvAfter.data(), 2);
    // The loop reads both results by the same index, so their sizes must match first.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_FLOAT_EQ(after[i].x, before[i].x);
        EXPECT_NEAR(uvAfter[i * 2], uvBefore[i * 2] + 1.0f, 1e-5f);
        EXPECT_NEAR(uvAfter[i * 2 + 1], uvBefore[i * 2 + 1], 1e-5f);
        EXPECT_NEAR(uvBefore[i * 2], before[i].x / 2.56f, 1e-5f);
    }
}

TEST_F(SpriteShapeFixture, RangeSpriteListsAreBoundedAndCheckedAgainstTheSprites)
{
    spriteIDs = {MakeSprite(32, 32)};
    // Seventy entries: only 64 enter the list; 5 lies outside the sprite list and is skipped.
    std::vector<int32_t> many(70, 0);
    AddRange(-180, 180, many);
    AddRange(-180, 180, {5, 0});
    SetPoints({Vector2f(0, 0), Vector2f(3, 0)});
    const std::vector<int32_t> result = Run(Params(false));
    // Both ranges contain the stretch's direction, but they lead to the same sprite, so a single
    // bucket is expected.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_LE(result[0], 64);
}

TEST_F(SpriteShapeFixture, MoreVerticesThanSixteenBitIndicesReachRefuseTheCall)
{
    // Two pixels make a tile of 0.02 units, so the path of 400 units needs 20000 tiles. At four
    // vertices each that is 80000, beyond the 65536 that 16-bit indices can address.
    spriteIDs = {MakeSprite(2, 32)};
    AddRange(-180, 180, {0});
    SetPoints({Vector2f(0, 0), Vector2f(400, 0)});
    Shape::Failure failure;
    EXPECT_TRUE(Run(Params(false), &failure).empty());
    EXPECT_EQ(failure, Shape::kTooManyVertices);
    // The limit must be noticed before anything is written: the mesh still has no vertices and the
    // single sub-mesh expected of a fresh one.
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
}

TEST_F(SpriteShapeFixture, AMissingMeshIsRefused)
{
    SetPoints(kSquareCCW);
    // Built by hand because Run passes the fixture's mesh. The counts match and the detail is
    // valid, so the null mesh is the reason left for the refusal.
    Shape::Input input;
    input.params = Params(true);
    input.points = points.data();
    input.pointCount = input.metaDataCount = uint32_t(points.size());
    input.metaData = metaData.data();
    Shape::Failure failure;
    EXPECT_TRUE(Shape::Generate(nullptr, input, failure).empty());
    EXPECT_EQ(failure, Shape::kMissingMesh);
}

// The slots count from zero, so value 3 is the fourth. Adding a module to the list changes the
// total and needs an update here.
TEST(SpriteShapeModule, TakesTheFourthSlotOfTheStaticList)
{
    EXPECT_EQ(int(kStaticModuleSpriteShape), 3);
    EXPECT_EQ(int(kStaticModuleCount), 46);
    // The entry is filled by the static registrar in SpriteShapeModule.cpp, so this also shows
    // that its object was linked in and ran before the tests.
    EXPECT_NE(GetStaticModuleRegistration(kStaticModuleSpriteShape), nullptr);
}
