// Particle trails through the draw path into a recorded chunk: per-particle strips from the
// history rings, ribbons through the particles, their vertex counts and the budget the draw path
// sizes, texture modes, widths and colours along the strip, lighting data, trails without
// particle geometry, and trail jobs that outlive their system or get no memory.
#include "Modules/ParticleSystem/ParticleDrawingTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Runtime/Effects/LineBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace particle_drawing;

namespace
{
// One trail vertex as the job wrote it.
struct TrailVertex
{
    Vector3f position;
    uint8_t color[4];
    float u, v;
};

TrailVertex ReadTrailVertex(const std::vector<uint8_t>& bytes, uint32_t index, bool lit = false)
{
    TrailVertex out;
    const uint8_t* p = bytes.data() + size_t(index) * (lit ? sizeof(LitLineVertex) : sizeof(LineVertex));
    std::memcpy(&out.position, p, 12);
    std::memcpy(out.color, p + (lit ? 24 : 12), 4);
    std::memcpy(&out.u, p + (lit ? 28 : 16), 4);
    std::memcpy(&out.v, p + (lit ? 32 : 20), 4);
    return out;
}

// The trail chunk of the last pass (it is released after the geometry chunk).
const RecordingDynamicGeometryBuffer::ReleasedChunk& TrailChunk(InstalledDevice& installed)
{
    installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
    return installed.Buffer().released.back();
}

// Particles along x at depth 10, one unit apart, the first the oldest (ribbons run oldest first).
std::vector<ManagedParticle> Row(int count)
{
    std::vector<ManagedParticle> row;
    for (int i = 0; i < count; ++i)
    {
        row.push_back(Spark(Vector3f(float(i), 0, 10), 1.0f, ColorRGBA32(255, 255, 255, 255), uint32_t(i + 1)));
        row.back().remainingLifetime = 1.0f + 0.1f * float(i);
    }
    return row;
}

TrailModule& EnableTrails(DrawnSystem& drawn, int32_t mode)
{
    TrailModule& trail = drawn.system->GetModules().trail;
    trail.SetEnabled(true);
    trail.mode = mode;
    return trail;
}

// Particle p's ring holds the given points, oldest first; the vertex total follows them.
void SetHistory(ParticleSystemParticles& particles, size_t p, const std::vector<Vector3f>& oldestFirst)
{
    if (!particles.usesTrailHistory)
        particles.EnableTrailHistory();
    const uint32_t ring = particles.trailEntriesPerParticle;
    ASSERT_LE(oldestFirst.size(), ring);
    // Start the ring mid-way so the read wraps.
    const uint32_t start = ring - 1;
    for (size_t j = 0; j < oldestFirst.size(); ++j)
    {
        float* entry = particles.trailEntries[p * ring + (start + j) % ring].values;
        entry[0] = oldestFirst[j].x;
        entry[1] = oldestFirst[j].y;
        entry[2] = oldestFirst[j].z;
        entry[3] = 0.0f;
    }
    particles.trailStarts[p] = start;
    particles.trailCounts[p] = uint32_t(oldestFirst.size());
    particles.trailHeads[p] = uint32_t((start + oldestFirst.size() + ring - 1) % ring);
    uint32_t total = 0;
    for (size_t q = 0; q < particles.GetParticleCount() && q < particles.trailLaidOutParticles; ++q)
        total += particles.trailCounts[q] != 0 ? 2 * (particles.trailCounts[q] + 2) : 0;
    particles.trailVertexTotal = total;
}
} // namespace

TEST(ParticleTrails, PerParticleStripsRunFromTheParticleThroughItsHistoryNewestFirst)
{
    InstalledDevice installed;
    World world;
    DrawnSystem drawn(world, "history", {Spark(Vector3f(0, 0, 10), 1.0f), Spark(Vector3f(5, 0, 10), 1.0f)});
    TrailModule& trail = EnableTrails(drawn, 0);
    trail.sizeAffectsWidth = false;
    ParticleSystemParticles& particles = drawn.system->GetParticles();
    // Particle 0 has three entries behind it; particle 1 none, so it makes no strip.
    SetHistory(particles, 0, {Vector3f(-3, 0, 10), Vector3f(-2, 0, 10), Vector3f(-1, 0, 10)});
    Schedule({drawn.renderer});
    EXPECT_EQ(10u, drawn.renderer->GetDrawState().trailVertexCount) << "4 points: 2 x 4 + 2";
    EXPECT_EQ((std::vector<std::string>{"GetChunk(36, 16, 2, 24, 0)", "GetChunk(24, 10, 2, 0, 1)"}), installed.device.CallsStartingWith("GetChunk"));
    const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
    ASSERT_EQ(10u * 24u, bytes.size());
    // Points 0, -1, -2, -3 along x; the first and last vertex repeated; width 1 across y.
    const float xs[10] = {0, 0, 0, -1, -1, -2, -2, -3, -3, -3};
    const float vs[10] = {1, 1, 0, 1, 0, 1, 0, 1, 0, 0};
    for (uint32_t k = 0; k < 10; ++k)
    {
        const TrailVertex vertex = ReadTrailVertex(bytes, k);
        EXPECT_NEAR(xs[k], vertex.position.x, 1e-4f) << k;
        EXPECT_NEAR(10.0f, vertex.position.z, 1e-4f) << k;
        EXPECT_NEAR(0.5f, std::fabs(vertex.position.y), 1e-4f) << k;
        EXPECT_EQ(vs[k], vertex.v) << k;
        EXPECT_EQ(255, vertex.color[3]) << k;
    }
    EXPECT_LT(0.0f, ReadTrailVertex(bytes, 1).position.y * ReadTrailVertex(bytes, 2).position.y * -1.0f) << "the two sides of a point";
    EXPECT_EQ(1, particles.GetReferenceCount()) << "the trail job let go";
}

TEST(ParticleTrails, RibbonVertexCountsAndTheBudget)
{
    struct Case
    {
        int particles;
        int32_t ribbonCount;
        uint32_t budget;
        uint32_t written; // vertices before the zeroed rest
    };
    // 5 with 2 ribbons: strips of 3 and 2 points, 8 + 6; a ribbon count of 0 draws one ribbon and
    // is budgeted for one; one particle is 4 degenerate vertices.
    const Case cases[] = {{5, 2, 14, 14}, {5, 0, 12, 12}, {5, 1, 12, 12}, {1, 1, 4, 4}, {3, 5, 12, 12}};
    for (const Case& c : cases)
    {
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "ribbons", Row(c.particles));
        TrailModule& trail = EnableTrails(drawn, 1);
        trail.ribbonCount = c.ribbonCount;
        Schedule({drawn.renderer});
        const ParticleDrawState& state = drawn.renderer->GetDrawState();
        EXPECT_EQ(c.budget, state.trailVertexCount) << c.particles << " particles, " << c.ribbonCount << " ribbons";
        const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
        ASSERT_EQ(size_t(c.budget) * 24u, bytes.size());
        for (uint32_t k = 0; k < c.written; ++k)
            EXPECT_EQ(255, ReadTrailVertex(bytes, k).color[3]) << "vertex " << k << " of " << c.particles << "/" << c.ribbonCount;
    }
    {
        // The one-particle ribbon: four vertices on one spot, white, u and v 0.
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "single", Row(1));
        EnableTrails(drawn, 1);
        Schedule({drawn.renderer});
        const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
        for (uint32_t k = 0; k < 4; ++k)
        {
            const TrailVertex vertex = ReadTrailVertex(bytes, k);
            EXPECT_EQ(0.0f, vertex.position.x);
            EXPECT_EQ(0.0f, vertex.position.z);
            EXPECT_EQ(0.0f, vertex.u);
            EXPECT_EQ(0.0f, vertex.v);
        }
    }
    {
        // Split ribbons are budgeted twice; two sources make two runs and the rest is zeroed.
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "split", Row(4));
        TrailModule& trail = EnableTrails(drawn, 1);
        trail.splitSubEmitterRibbons = true;
        ParticleSystemParticles& particles = drawn.system->GetParticles();
        particles.EnableSourceTag();
        const uint32_t tags[4] = {1, 2, 1, 2};
        for (int p = 0; p < 4; ++p)
            particles.sourceTag[p] = tags[p];
        Schedule({drawn.renderer});
        EXPECT_EQ(2u * (2 * 4 + 2), drawn.renderer->GetDrawState().trailVertexCount);
        const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
        ASSERT_EQ(20u * 24u, bytes.size());
        // Tag 2 first: particles 1 and 3 (x 1, 3), then tag 1: particles 0 and 2; 6 vertices each.
        EXPECT_NEAR(1.0f, ReadTrailVertex(bytes, 0).position.x, 1e-4f);
        EXPECT_NEAR(3.0f, ReadTrailVertex(bytes, 5).position.x, 1e-4f);
        EXPECT_NEAR(0.0f, ReadTrailVertex(bytes, 6).position.x, 1e-4f);
        EXPECT_NEAR(2.0f, ReadTrailVertex(bytes, 11).position.x, 1e-4f);
        for (size_t b = 12 * 24; b < bytes.size(); ++b)
            ASSERT_EQ(0, bytes[b]) << "byte " << b << " past the two runs";
    }
}

TEST(ParticleTrails, TextureModesLayUAlongTheStrip)
{
    struct Case
    {
        int32_t mode;
        float u[5];
    };
    // Five equally spaced points, 4 units long.
    const Case cases[] = {{0, {0, 0.25f, 0.5f, 0.75f, 1}}, {1, {0, 1, 2, 3, 4}}, {2, {0, 0.25f, 0.5f, 0.75f, 1}}, {3, {0, 1, 2, 3, 4}}};
    for (const Case& c : cases)
    {
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "uv", Row(5));
        TrailModule& trail = EnableTrails(drawn, 1);
        trail.textureMode = c.mode;
        Schedule({drawn.renderer});
        const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
        ASSERT_EQ(12u * 24u, bytes.size());
        // Point j's two vertices are 1 + 2j and 2 + 2j.
        for (uint32_t j = 0; j < 5; ++j)
        {
            EXPECT_NEAR(c.u[j], ReadTrailVertex(bytes, 1 + 2 * j).u, 1e-5f) << "mode " << c.mode << " point " << j;
            EXPECT_NEAR(c.u[j], ReadTrailVertex(bytes, 2 + 2 * j).u, 1e-5f) << "mode " << c.mode << " point " << j;
        }
    }
    // Unequal spacing: by length the middle point of 0, 1, 4 is at a quarter, by index at a half.
    for (int32_t mode : {0, 2})
    {
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "uneven", {Spark(Vector3f(0, 0, 10), 1.0f), Spark(Vector3f(1, 0, 10), 1.0f), Spark(Vector3f(4, 0, 10), 1.0f)});
        // Oldest first: ages 3, 2, 1 put them in array order.
        ParticleSystemParticles& particles = drawn.system->GetParticles();
        for (int p = 0; p < 3; ++p)
            particles.agePercent[p] = float(30 - 10 * p);
        EnableTrails(drawn, 1).textureMode = mode;
        Schedule({drawn.renderer});
        EXPECT_NEAR(mode == 0 ? 0.25f : 0.5f, ReadTrailVertex(TrailChunk(installed).vertices, 3).u, 1e-5f) << "mode " << mode;
    }
}

TEST(ParticleTrails, WidthAndColourAlongTheTrail)
{
    InstalledDevice installed;
    World world;
    std::vector<ManagedParticle> row = Row(3);
    for (ManagedParticle& p : row)
    {
        p.startSize = Vector3f(2, 2, 2);
        p.color = ColorRGBA32(255, 128, 0, 255);
    }
    DrawnSystem drawn(world, "styled", row);
    TrailModule& trail = EnableTrails(drawn, 1);
    // Width: the particle size 2 times a constant 1.5 along the trail; colour: the particle's
    // colour times a half-grey over the trail.
    trail.widthOverTrail.Reset(kMinMaxCurveScalar, 1.5f);
    trail.colorOverTrail.minColor = trail.colorOverTrail.maxColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    Schedule({drawn.renderer});
    const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
    ASSERT_EQ(8u * 24u, bytes.size());
    for (uint32_t k = 1; k < 7; ++k)
    {
        const TrailVertex vertex = ReadTrailVertex(bytes, k);
        EXPECT_NEAR(1.5f, std::fabs(vertex.position.y), 1e-4f) << k;
        // ((128 + 1) x 255) >> 8, ((128 + 1) x 128) >> 8, 0, ((255 + 1) x 255) >> 8
        EXPECT_EQ((std::vector<int>{128, 64, 0, 255}), (std::vector<int>{vertex.color[0], vertex.color[1], vertex.color[2], vertex.color[3]})) << k;
    }
    // Without inheriting the particle colour, white times the half-grey.
    trail.inheritParticleColor = false;
    Schedule({drawn.renderer});
    EXPECT_EQ(128, ReadTrailVertex(TrailChunk(installed).vertices, 1).color[1]);
}

TEST(ParticleTrails, LightingDataTrailsOnlyAndNoMemory)
{
    InstalledDevice installed;
    World world;
    DrawnSystem drawn(world, "lit", Row(3));
    TrailModule& trail = EnableTrails(drawn, 1);
    trail.generateLightingData = true;
    // Render mode 5: the trail job alone.
    drawn.renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeNone;
    Schedule({drawn.renderer});
    EXPECT_EQ((std::vector<std::string>{"GetChunk(52, 8, 2, 0, 1)"}), installed.device.CallsStartingWith("GetChunk"));
    EXPECT_EQ(0xFFFFFFFFu, drawn.renderer->GetSettings().trailLightingWord);
    EXPECT_EQ(1, drawn.renderer->GetDrawState().trailLighting);
    const std::vector<uint8_t>& bytes = TrailChunk(installed).vertices;
    ASSERT_EQ(8u * 52u, bytes.size());
    // The normal is the camera's third axis back in the world, the tangent's w 1.
    float normal[3], tangentW;
    std::memcpy(normal, bytes.data() + 52 + 12, 12);
    std::memcpy(&tangentW, bytes.data() + 52 + 48, 4);
    EXPECT_NEAR(-1.0f, normal[2], 1e-5f);
    EXPECT_EQ(1.0f, tangentW);
    EXPECT_NEAR(0.5f, std::fabs(ReadTrailVertex(bytes, 1, true).position.y), 1e-4f);

    // A device without chunk memory: two systems, so the second one's range would be a bare
    // offset; neither job writes, and both let go of their containers.
    installed.Buffer().refuseChunks = true;
    drawn.renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeBillboard;
    DrawnSystem other(world, "other", Row(4));
    EnableTrails(other, 1);
    Schedule({drawn.renderer, other.renderer});
    EXPECT_EQ(1, drawn.system->GetParticles().GetReferenceCount());
    EXPECT_EQ(1, other.system->GetParticles().GetReferenceCount());
}

TEST(ParticleTrails, ASystemDestroyedWhileItsTrailAndGeometryJobsRunIsFreedOnce)
{
    // Per-particle strips and ribbons in turn.
    DestroyWhileJobsRun(50, [](ParticleSystem& system, int iteration) {
        system.GetModules().trail.SetEnabled(true);
        system.GetModules().trail.mode = iteration % 2;
        ParticleSystemParticles& particles = system.GetParticles();
        for (size_t p = 0; p < particles.GetParticleCount(); p += 3)
            SetHistory(particles, p, {Vector3f(0, 0, 9), Vector3f(float(p % 7), 1, 9)});
    });
}
