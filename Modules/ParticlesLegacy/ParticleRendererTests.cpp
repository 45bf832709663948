// The legacy particle renderer: its UV frame table, stored form, bounds from the emitter, the render
// node's private copies, and the quads of every render mode as a pure function of the node's data,
// checked against corners computed by hand.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace LegacyParticlesTest;

namespace
{
constexpr float kPi = 3.14159265358979f;

// A magenta particle at the start of its life, so it shows the first frame of a sheet. Its
// velocity is zero until a test sets one.
LegacyParticle MakeParticle(const Vector3f& position, float size, float rotation = 0.0f)
{
    LegacyParticle p{};
    p.position = position;
    p.size = size;
    p.rotation = rotation;
    p.energy = 1.0f;
    p.startEnergy = 1.0f;
    p.color = ColorRGBA32(255, 0, 255, 255);
    return p;
}

// Camera at the origin looking down -z (world-to-camera is the identity), no size limit.
LegacyParticleRenderData MakeData(std::vector<LegacyParticle>& particles, int mode = 0)
{
    // Value initialisation leaves the velocity scales, the camera velocity scale and the frame
    // count at zero. The particle pointer is borrowed from the vector, which must outlive the data
    // and not grow meanwhile.
    LegacyParticleRenderData d{};
    d.localToWorld = Matrix4x4f::identity;
    d.worldToCamera = Matrix4x4f::identity;
    d.cameraVelocity = Vector3f(0, 0, 0);
    d.cameraRotation = Quaternionf(0, 0, 0, 1);
    d.maxSizeDepthFactor = 0.0f;
    // With a depth factor of zero the limit is 1e20 at every depth, so sizes pass unchanged unless
    // a test sets its own terms.
    d.maxSizeConstant = 1e20f;
    d.lengthScale = 2.0f;
    d.renderMode = mode;
    d.useWorldSpace = true;
    d.particleCount = int32_t(particles.size());
    d.particles = particles.data();
    return d;
}

// Runs the geometry step into ordinary memory, so no device is needed. The frame table is a
// separate argument, as it is in the draw callback, and d.uvFrames is not looked at.
std::vector<LegacyParticleVertex> Generate(const LegacyParticleRenderData& d, const Rectf* frames = nullptr)
{
    std::vector<LegacyParticleVertex> out(size_t(d.particleCount) * 4);
    ParticleRenderer::GenerateParticleGeometry(out.data(), d, d.particles, frames);
    return out;
}

// Compares the four corners of one quad in the order they are written, so a quad with the right
// shape but a different starting corner or winding fails too.
void ExpectCorners(const std::vector<LegacyParticleVertex>& v, size_t quad, const Vector3f (&expected)[4], float tolerance = 1e-5f)
{
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f& p = v[quad * 4 + size_t(k)].position;
        EXPECT_NEAR(expected[k].x, p.x, tolerance) << "corner " << k;
        EXPECT_NEAR(expected[k].y, p.y, tolerance) << "corner " << k;
        EXPECT_NEAR(expected[k].z, p.z, tolerance) << "corner " << k;
    }
}

// The class's first stored form: the texture sheet was one row of "m_AnimatedTextureCount" frames.
class VersionOneParticleRenderer : public ParticleRenderer
{
public:
    explicit VersionOneParticleRenderer(MemLabel label) : ParticleRenderer(label) {}
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the written data as version 1, which is what lets the current class recognise the
        // older layout when it reads it.
        transfer.SetVersion(1);
        Renderer::Transfer(transfer);
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_StretchParticles, "m_StretchParticles");
        transfer.Transfer(m_LengthScale, "m_LengthScale");
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        // Takes the place of the tile and cycle settings; the name matters because the type tree
        // read matches fields by it.
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
    int animatedTextureCount = 4;
};
IMPLEMENT_OBJECT_SERIALIZE(VersionOneParticleRenderer)

class ParticleRendererComponent : public Fixture
{
protected:
    ParticleRenderer* MakeRenderer()
    {
        ParticleRenderer* renderer = objects.Make<ParticleRenderer>();
        renderer->Reset();
        return renderer;
    }
};
} // namespace

TEST(ParticleRendererFrames, TilesMakeFramesLeftToRightFromTheTopRow)
{
    EnsureEngineClassesNumbered();
    // The renderer lives on the stack without a game object, which is enough for the frame table.
    ParticleRenderer renderer(kMemBaseObject);
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    ASSERT_EQ(8, renderer.GetUVFrameCount());
    // Four columns and two rows make frames of 0.25 by 0.5. The v coordinate grows upward, so the
    // top row, where frame 0 lies, starts at 0.5.
    EXPECT_EQ(Rectf(0.0f, 0.5f, 0.25f, 0.5f), renderer.GetUVFrames()[0]);
    // Frame 5 is 4 + 1: the second column of the bottom row.
    EXPECT_EQ(Rectf(0.25f, 0.0f, 0.25f, 0.5f), renderer.GetUVFrames()[5]);

    // Setters clamp; one tile each way means no table.
    renderer.SetUVAnimationXTile(0);
    // Zero and a negative value are both raised to 1. A single tile would only repeat the whole
    // texture, so the table is dropped.
    renderer.SetUVAnimationYTile(-3);
    EXPECT_EQ(1, renderer.GetUVAnimationXTile());
    EXPECT_EQ(1, renderer.GetUVAnimationYTile());
    EXPECT_EQ(0, renderer.GetUVFrameCount());
    EXPECT_EQ(nullptr, renderer.GetUVFrames());
    // The cycles have a floor of their own, at zero instead of one.
    renderer.SetUVAnimationCycles(-2.0f);
    EXPECT_EQ(0.0f, renderer.GetUVAnimationCycles());

    // A script's table is copied; a count whose bytes overflow 32 bits empties it without reading.
    const Rectf mine[2] = {Rectf(0, 0, 0.5f, 1), Rectf(0.5f, 0, 0.5f, 1)};
    renderer.SetUVFrames(mine, 2);
    ASSERT_EQ(2, renderer.GetUVFrameCount());
    EXPECT_EQ(mine[1], renderer.GetUVFrames()[1]);
    // 0x10000000 × 16 bytes is exactly 2^32, the first count that no longer fits. The array holds
    // two entries, so reading that many would run far past its end.
    renderer.SetUVFrames(mine, 0x10000000);
    EXPECT_EQ(0, renderer.GetUVFrameCount());
    EXPECT_EQ(nullptr, renderer.GetUVFrames());
}

// Writes a renderer whose settings are set to chosen values, reads it into a fresh one and
// compares both the fields and the bytes.
TEST(ParticleRendererStoredForm, StreamRoundTripKeepsSettingsAndLoadingRebuildsFrames)
{
    EnsureEngineClassesNumbered();
    ParticleRenderer source(kMemBaseObject);
    source.m_StretchParticles = 3;
    source.m_LengthScale = 4.5f;
    source.m_VelocityScale = 0.25f;
    source.m_MaxParticleSize = 0.75f;
    source.m_CameraVelocityScale = 0.5f;
    source.SetUVAnimationXTile(3);
    source.SetUVAnimationYTile(2);
    source.SetUVAnimationCycles(2.0f);
    // The bytes are kept for the comparison at the end.
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(source);
    ParticleRenderer copy(kMemBaseObject);
    ReadWithStreamTransfer(copy, bytes);
    // The frames are checked after this call, which completes the load: 3 × 2 tiles must give 6.
    copy.OnLoaded();
    EXPECT_EQ(3, copy.m_StretchParticles);
    EXPECT_EQ(4.5f, copy.m_LengthScale);
    EXPECT_EQ(0.25f, copy.m_VelocityScale);
    EXPECT_EQ(0.75f, copy.m_MaxParticleSize);
    EXPECT_EQ(0.5f, copy.m_CameraVelocityScale);
    EXPECT_EQ(2.0f, copy.GetUVAnimationCycles());
    EXPECT_EQ(6, copy.GetUVFrameCount());
    // Writing the copy again must reproduce the stream, which also covers stored fields that have
    // no check of their own above.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(copy));

    // Stored values out of range are brought back by the consistency check.
    copy.m_MaxParticleSize = std::nanf("");
    // Not-a-number fails ordinary compares, so a plain clamp could let it through; the check has
    // to turn it into 0.
    copy.CheckConsistency();
    EXPECT_EQ(0.0f, copy.m_MaxParticleSize);
}

// Reads version 1 data through its type tree into the current class: the old count becomes the
// number of columns, and settings the old form did not know keep their values.
TEST(ParticleRendererStoredForm, VersionOneDataReadsItsAnimatedTextureCountAsTheXTiles)
{
    EnsureEngineClassesNumbered();
    VersionOneParticleRenderer old(kMemBaseObject);
    old.m_LengthScale = 7.0f;
    TypeTree tree(kMemTypeTree);
    // The tree describes the old class's layout, so the reader finds fields by name instead of
    // assuming the current order.
    GenerateTypeTree(old, tree, 0);
    ParticleRenderer renderer(kMemBaseObject);
    // Set before the read and away from one tile, so the test can tell a value that was kept from
    // one that was reset.
    renderer.SetUVAnimationYTile(3);
    renderer.SetUVAnimationCycles(2.5f);
    ReadWithTypeTree(renderer, tree, WriteWithStreamTransfer(old));
    renderer.OnLoaded();
    EXPECT_EQ(4, renderer.GetUVAnimationXTile());
    EXPECT_EQ(3, renderer.GetUVAnimationYTile()) << "kept";
    EXPECT_EQ(2.5f, renderer.GetUVAnimationCycles()) << "kept";
    EXPECT_EQ(7.0f, renderer.m_LengthScale);
    // 4 columns from the old data times the 3 rows kept from before.
    EXPECT_EQ(12, renderer.GetUVFrameCount());
}

TEST(ParticleRendererSizeLimit, PerspectiveAndOrthographicTerms)
{
    float factor = 0, constant = 0;
    // The view is 2000 wide at depth 1000, so 2 wide per unit of depth; a quarter of that is 0.5.
    // The factor is negative because depths in front of the camera are.
    ComputeLegacyParticleSizeLimit(2000.0f, 1000.0f, false, 0.25f, factor, constant);
    EXPECT_FLOAT_EQ(-0.5f, factor);
    EXPECT_EQ(0.0f, constant);
    // At depth -10 the view is 20 wide, and a quarter of it is 5.
    EXPECT_FLOAT_EQ(5.0f, -10.0f * factor + constant) << "at depth -10";
    // An orthographic view is 20 wide at every depth, so the limit moves entirely into the
    // constant: 20 × 0.25 = 5.
    ComputeLegacyParticleSizeLimit(20.0f, 1000.0f, true, 0.25f, factor, constant);
    EXPECT_EQ(0.0f, factor);
    EXPECT_FLOAT_EQ(5.0f, constant);
}

TEST(LegacyParticleGeometry, BillboardFacesTheCameraWithItsUVsAndNormal)
{
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(0, 0, -10), 1.0f)};
    const std::vector<LegacyParticleVertex> v = Generate(MakeData(particles));
    // The camera's axes are the world's here, so the corners lie half the size to each side,
    // starting at the upper left and going clockwise.
    ExpectCorners(v, 0, {Vector3f(-0.5f, 0.5f, -10), Vector3f(0.5f, 0.5f, -10), Vector3f(0.5f, -0.5f, -10), Vector3f(-0.5f, -0.5f, -10)});
    // Without a frame table the quad shows the whole texture, with v = 1 along the upper edge.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(uv[k][0], v[size_t(k)].u);
        EXPECT_EQ(uv[k][1], v[size_t(k)].v);
        // The camera looks down -z, so a normal toward it is +z.
        EXPECT_EQ(Vector3f(0, 0, 1), v[size_t(k)].normal);
        EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), v[size_t(k)].color);
    }
}

// One particle per case, with numbers small enough to follow by hand. The cases start from
// MakeData's settings and change just what they are about.
TEST(LegacyParticleGeometry, EveryModeAgainstHandComputedCorners)
{
    // Each case: one particle, the data adjusted, the four corners.
    struct Case
    {
        const char* name;
        LegacyParticle particle;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*adjust)(LegacyParticleRenderData&);
        Vector3f corners[4];
    };
    const Case cases[] = {
        {"billboard turned a quarter", MakeParticle(Vector3f(0, 0, -10), 1.0f, kPi / 2), [](LegacyParticleRenderData&) {},
            {Vector3f(0.5f, 0.5f, -10), Vector3f(0.5f, -0.5f, -10), Vector3f(-0.5f, -0.5f, -10), Vector3f(-0.5f, 0.5f, -10)}},
        {"billboard held to the perspective limit", MakeParticle(Vector3f(0, 0, -10), 20.0f),
            [](LegacyParticleRenderData& d) {
                // The limit at depth -10 is -10 × -0.5 = 5, so the size of 20 is cut to 5 and the
                // corners lie 2.5 from the centre.
                d.maxSizeDepthFactor = -0.5f;
                d.maxSizeConstant = 0.0f;
            },
            {Vector3f(-2.5f, 2.5f, -10), Vector3f(2.5f, 2.5f, -10), Vector3f(2.5f, -2.5f, -10), Vector3f(-2.5f, -2.5f, -10)}},
        {"billboard in the transform's space", MakeParticle(Vector3f(1, 0, 0), 2.0f),
            [](LegacyParticleRenderData& d) {
                // Elements 12 and 14 are the translation's x and z. The local point (1, 0, 0)
                // lands at (4, 0, -5), and size 2 reaches 1 to each side of it.
                d.useWorldSpace = false;
                d.localToWorld.m_Data[12] = 3.0f;
                d.localToWorld.m_Data[14] = -5.0f;
            },
            {Vector3f(3, 1, -5), Vector3f(5, 1, -5), Vector3f(5, -1, -5), Vector3f(3, -1, -5)}},
        {"horizontal billboard in the x/z plane", MakeParticle(Vector3f(0, 0, -10), 1.0f),
            [](LegacyParticleRenderData& d) { d.renderMode = 4; },
            {Vector3f(-0.5f, 0, -9.5f), Vector3f(0.5f, 0, -9.5f), Vector3f(0.5f, 0, -10.5f), Vector3f(-0.5f, 0, -10.5f)}},
        // The limit is taken 0.707 × size further away: factor -0.05 at depth -10.707 allows 0.535.
        {"horizontal billboard limited at its far corner", MakeParticle(Vector3f(0, 0, -10), 1.0f),
            [](LegacyParticleRenderData& d) {
                d.renderMode = 4;
                d.maxSizeDepthFactor = -0.05f;
                // Half of 0.535 is 0.268, and the quad lies flat, so that half size shows up in x
                // and z: -10 + 0.268 = -9.732 on the near edge.
                d.maxSizeConstant = 0.0f;
            },
            {Vector3f(-0.26767767f, 0, -9.7323223f), Vector3f(0.26767767f, 0, -9.7323223f), Vector3f(0.26767767f, 0, -10.267678f),
                Vector3f(-0.26767767f, 0, -10.267678f)}},
        // Camera facing down -z: forward (0, 0, 1) in its own frame, a = y × f = x.
        {"vertical billboard upright toward the camera", MakeParticle(Vector3f(0, 0, -10), 1.0f),
            [](LegacyParticleRenderData& d) { d.renderMode = 5; },
            {Vector3f(-0.5f, 0.5f, -10), Vector3f(0.5f, 0.5f, -10), Vector3f(0.5f, -0.5f, -10), Vector3f(-0.5f, -0.5f, -10)}},
        // Speed 10, size 1, length scale 2: the tail 2 behind; width along y.
        {"stretched backward along the velocity", [] {
             // The rotation of 1 has to leave no trace: a streak's direction comes from its
             // velocity alone.
             LegacyParticle p = MakeParticle(Vector3f(0, 0, -10), 1.0f, 1.0f);
             p.velocity = Vector3f(10, 0, 0);
             return p;
         }(),
            [](LegacyParticleRenderData& d) { d.renderMode = 3; },
            {Vector3f(0, -0.5f, -10), Vector3f(-2, -0.5f, -10), Vector3f(-2, 0.5f, -10), Vector3f(0, 0.5f, -10)}},
        {"screen-stretched forward along the velocity", [] {
             // The same particle as in the case before but without rotation. The streak now ends
             // at x = 2 instead of -2, and the first corner lies above it instead of below.
             LegacyParticle p = MakeParticle(Vector3f(0, 0, -10), 1.0f);
             p.velocity = Vector3f(10, 0, 0);
             return p;
         }(),
            [](LegacyParticleRenderData& d) { d.renderMode = 1; },
            {Vector3f(0, 0.5f, -10), Vector3f(2, 0.5f, -10), Vector3f(2, -0.5f, -10), Vector3f(0, -0.5f, -10)}},
        // The camera moves with the particle: nothing left to stretch, the screen streak turns to x.
        {"screen-stretched with the camera's velocity taken off", [] {
             LegacyParticle p = MakeParticle(Vector3f(0, 0, -10), 1.0f);
             p.velocity = Vector3f(0, 10, 0);
             return p;
         }(),
            [](LegacyParticleRenderData& d) {
                // The relative velocity is (0, 10, 0) - (0, 10, 0) = 0, so both ends fall
                // together. The fallback direction x puts the half width of 0.5 along y, leaving a
                // line of height 1.
                d.renderMode = 1;
                d.cameraVelocity = Vector3f(0, 10, 0);
                d.cameraVelocityScale = 1.0f;
            },
            {Vector3f(0, 0.5f, -10), Vector3f(0, 0.5f, -10), Vector3f(0, -0.5f, -10), Vector3f(0, -0.5f, -10)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The vector is declared before the data that points into it and stays alive through the
        // call below.
        std::vector<LegacyParticle> particles = {c.particle};
        LegacyParticleRenderData d = MakeData(particles);
        // Runs after MakeData so that the case's values replace the defaults.
        c.adjust(d);
        ExpectCorners(Generate(d), 0, c.corners);
    }
}

// With no velocity the stretch length is 0 and head and tail coincide, so the cross product has no
// direction to offer and the quad shrinks to the particle's centre.
TEST(LegacyParticleGeometry, AStretchedParticleAtRestHasNoWidth)
{
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(0, 0, -10), 1.0f)};
    const std::vector<LegacyParticleVertex> v = Generate(MakeData(particles, 3));
    for (const LegacyParticleVertex& vertex : v)
    {
        // Normalising a zero-length direction would give not-a-number here.
        EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
        EXPECT_NEAR(0.0f, vertex.position.x, 1e-5f);
        EXPECT_NEAR(0.0f, vertex.position.y, 1e-5f);
    }
}

TEST(LegacyParticleGeometry, TextureSheetFramesRunFromBirthToDeath)
{
    ParticleRenderer renderer(kMemBaseObject);
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    // Two tiles each way; the frames are counted from the upper left, row by row.
    ASSERT_EQ(4, renderer.GetUVFrameCount());
    // Energy left: whole life, half, just before death, and past it (negative ratio).
    std::vector<LegacyParticle> particles(4, MakeParticle(Vector3f(0, 0, -10), 1.0f));
    // The spent share times 4 gives 0, 2 and 3.96 for the first three. The last has its ratio
    // raised to 0, giving 4, which wraps around to frame 0.
    const float energies[4] = {1.0f, 0.5f, 0.01f, -1.0f};
    for (int i = 0; i < 4; ++i)
        particles[size_t(i)].energy = energies[i];
    LegacyParticleRenderData d = MakeData(particles);
    d.uvFrameCount = 4;
    // Equal to the frame count, so a whole life runs through the sheet once.
    d.uvAnimationFrames = 4;
    const std::vector<LegacyParticleVertex> v = Generate(d, renderer.GetUVFrames());
    const int expectedFrames[4] = {0, 2, 3, 0};
    for (int i = 0; i < 4; ++i)
    {
        const Rectf& frame = renderer.GetUVFrames()[expectedFrames[i]];
        SCOPED_TRACE(i);
        // Corners 3 and 1 are opposite each other, so the two together pin down the whole
        // rectangle.
        EXPECT_EQ(frame.x, v[size_t(i) * 4 + 3].u) << "corner 3 holds uMin, vMin";
        EXPECT_EQ(frame.y, v[size_t(i) * 4 + 3].v);
        EXPECT_EQ(frame.x + frame.width, v[size_t(i) * 4 + 1].u);
        EXPECT_EQ(frame.y + frame.height, v[size_t(i) * 4 + 1].v);
    }
}

// The view is the identity, so the keys are the z values -5, -20 and -10, and ascending order
// begins with the farthest.
TEST(LegacyParticleGeometry, SortedBillboardDrawsFarthestFirst)
{
    std::vector<LegacyParticle> particles = {MakeParticle(Vector3f(0, 0, -5), 1.0f), MakeParticle(Vector3f(1, 0, -20), 1.0f),
        MakeParticle(Vector3f(2, 0, -10), 1.0f)};
    const std::vector<LegacyParticleVertex> v = Generate(MakeData(particles, 2));
    // A quad takes four vertices, so 0, 4 and 8 are the first corners of the three quads; x
    // differs between the particles but z alone settles the order.
    EXPECT_NEAR(-20.0f, v[0].position.z, 1e-5f);
    EXPECT_NEAR(-10.0f, v[4].position.z, 1e-5f);
    EXPECT_NEAR(-5.0f, v[8].position.z, 1e-5f);
}

TEST(LegacyParticleSort, ThreeHundredShuffledParticlesComeOutOrderedOnEitherSideOfTheStackLimit)
{
    EXPECT_TRUE(LegacyParticleSortKeysFitOnStack(249));
    EXPECT_FALSE(LegacyParticleSortKeysFitOnStack(250));
    // A fixed seed keeps the shuffled order the same from run to run.
    std::mt19937 random(7);
    // 249 is the last count sorted with keys on the stack; 250 and 300 take them from the heap.
    // The result must not depend on which.
    for (int count : {249, 250, 300})
    {
        SCOPED_TRACE(count);
        std::vector<LegacyParticle> particles;
        for (int i = 0; i < count; ++i)
            particles.push_back(MakeParticle(Vector3f(0, 0, -float(i)), 1.0f));
        // The particles were added nearest first, the reverse of the expected order, and are mixed
        // here so the sort does not meet a regular pattern.
        std::shuffle(particles.begin(), particles.end(), random);
        std::vector<LegacyParticle> sorted(particles.size());
        SortLegacyParticles(particles.data(), count, Matrix4x4f::identity, sorted.data());
        // The depths are 0 down to -(count - 1), each once. For 249 particles the first must be at
        // -248 and the last at 0.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(-float(count - 1 - i), sorted[size_t(i)].position.z);
    }
}

TEST_F(ParticleRendererComponent, BoundsFollowTheEmitterAndEmptyEmittersGiveNoNode)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter("puff");
    // Emission is switched off so the emitter holds just the particle the test puts in by hand.
    emitter->SetEmit(false);
    ParticleRenderer* renderer = AddTo<ParticleRenderer>(emitter);
    renderer->Reset();

    // With no particles the box collapses to a point at the origin rather than keeping limits that
    // were never filled.
    renderer->UpdateTransformInfo(1);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetLocalAABB().GetCenter());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetLocalAABB().GetExtent());
    RenderNodeQueue queue(kMemTempAlloc);
    PageAllocator pages;
    pages.Initialize("legacy particle test nodes", kMemTempAlloc);
    // Appended once and used by both requests: the first one fails, so the second can still fill
    // node 0.
    queue.AppendEmptyNodes(1);
    {
        PagedBumpAllocator allocator(pages);
        RenderNodeRequest request{renderer, 0.0f, 0, &allocator};
        // -1 reports that no node was made; an emitter without particles has nothing to draw.
        EXPECT_EQ(-1, renderer->AddAsRenderNode(queue, request));
    }

    // Stretched: a particle of size 1 at the origin moving at (10, 0, 0) reaches x = -2 with
    // length scale 2 before the pad of half the largest quad's diagonal.
    emitter->maxSize = 1.0f;
    emitter->UpdateParticleSystem(0.0f);
    // Position, velocity, size and energy come first: the speed of 10 and the size of 1 are what
    // the bounds below are computed from.
    emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 1.0f, 3.0f, ColorRGBA32(255, 0, 255, 255), 0.0f, 0.0f);
    renderer->m_StretchParticles = 3;
    // A new update number, since the bounds were already computed for update 1 before the particle
    // existed.
    renderer->UpdateTransformInfo(2);
    // Read from the emitter instead of being written as a number, so the expectation follows the
    // largest size the emitter itself reports.
    const float pad = 0.70710677f * emitter->GetInfo().maxParticleSize;
    // The tail is 1 × 2 / 10 = 0.2 times the velocity behind the particle, which is x = -2; the
    // pad is added outside it.
    EXPECT_NEAR(-2.0f - pad, renderer->GetLocalAABB().GetCenter().x - renderer->GetLocalAABB().GetExtent().x, 1e-5f);
    // Nothing extends ahead of the particle in this mode, so the right edge is the pad alone.
    EXPECT_NEAR(pad, renderer->GetLocalAABB().GetCenter().x + renderer->GetLocalAABB().GetExtent().x, 1e-5f);

    {
        PagedBumpAllocator allocator(pages);
        RenderNodeRequest request{renderer, 0.0f, 0, &allocator};
        ASSERT_EQ(0, renderer->AddAsRenderNode(queue, request));
    }
    const RenderNode& node = queue.GetNode(0);
    const LegacyParticleRenderData* data = static_cast<const LegacyParticleRenderData*>(node.userData);
    ASSERT_NE(nullptr, data);
    // The node has to carry the renderer's own draw function, because the render loop reaches the
    // geometry step through it.
    EXPECT_EQ(ParticleRenderer::DrawParticlesCallback, node.callbacks.draw);
    EXPECT_EQ(1, data->particleCount);
    EXPECT_EQ(3, data->renderMode);
    EXPECT_NE(emitter->GetParticles().data(), data->particles) << "the node holds a copy";
    // The particles may change while the frame is drawn; the copy stays.
    emitter->GetParticles()[0].position = Vector3f(9, 9, 9);
    // Moving the emitter's particle after the node was made must not show up in the node, whose
    // geometry is built later from its own data.
    EXPECT_EQ(Vector3f(0, 0, 0), data->particles[0].position);
    // The queue drops its nodes before the pages behind the allocators of the requests are given
    // back.
    queue.Clear();
    pages.ReleaseAllPages();
}
