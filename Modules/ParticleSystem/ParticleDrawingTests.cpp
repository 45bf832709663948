// Particle drawing: stream records, the renderer's settings and vertex format, the mesh list under
// the vertex limit, render preparation and sort order, the billboard and mesh builders, and the
// draw path into one recorded dynamic chunk.
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleDrawingTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemRenderNodes.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTrailOrder.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

using namespace ParticleTest;
using namespace particle_drawing;

namespace
{
// Searches everything the capture has printed so far as one string, so text may be a fragment of a
// message. The cap test uses that to look for "exceeds limit of 65535" without spelling out the
// count before it.
bool Printed(const LogTestCapture& capture, const char* text)
{
    return capture.AllPrinted().find(text) != std::string::npos;
}

// Reads three floats from the start of a vertex, which is where the layouts tested here keep the
// position. The bytes are copied rather than cast because a chunk is a plain byte array with no
// promise of float alignment, and the offset is computed in size_t so that a large chunk cannot
// wrap it. Moving the chunk pointer by 12 bytes makes the same function read the attribute behind
// the position, as the rotation test does for normals.
Vector3f VertexPosition(const uint8_t* chunk, uint32_t stride, uint32_t vertex)
{
    Vector3f p;
    std::memcpy(&p, chunk + size_t(stride) * vertex, 12);
    return p;
}

// The renderer's vertex format, the draw data for the camera at the origin and the completed
// per-particle values of count particles in scratch.
void PrepareDrawData(DrawnSystem& drawn, ParticleRenderData& data, ParticleRenderSettings& settings, ParticleGeometryScratch& scratch, size_t count)
{
    // The format comes first: the builders work with the settings that PrepareRenderData hands
    // out, and the strides in them have to match the 36-byte vertices the callers read back.
    drawn.renderer->ComputeVertexFormat();
    drawn.renderer->PrepareRenderData(*drawn.system, CameraAtOrigin(), CameraAtOrigin().worldToCamera, drawn.system->GetParticles(), data, settings);
    // Frame values are requested and the sort list is not, so the callers' particles are built in
    // index order. A failed ASSERT returns from this helper alone, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The block stays with the caller, who has to call Release.
    ASSERT_TRUE(scratch.Allocate(count, true, false));
    ParticleSystemRenderer::CompleteRenderData(drawn.system->GetModules(), scratch, drawn.system->GetParticles(), data, settings);
}
} // namespace

// Checks three things the stream records rest on: the closed range of Random01, the blend between
// two sheet frames, and how the record writer treats a stream kind it does not know.
TEST(ParticleStreams, DirectKindsRandomAndListErrors)
{
    // Random01 of the first draw: 0 gives 0.58414; the largest 23-bit draw gives exactly 1.
    EXPECT_NEAR(0.58414f, Random01(0), 1e-5f);
    uint32_t top = 0;
    // Looks for a seed whose first draw has its low 23 bits all set, by repeating the generator's
    // seeding and first xorshift step. Such a draw is a 1 in 8388608 chance, so 16777216 seeds
    // hold about two on average. Zero doubles as "not found", which the assertion below relies on.
    for (uint32_t x = 0; x < 0x1000000u && top == 0; ++x)
    {
        const uint32_t y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u, t = x ^ (x << 11);
        if (((t ^ (t >> 8) ^ w ^ (w >> 19)) & 0x7FFFFFu) == 0x7FFFFFu)
            top = x;
    }
    ASSERT_NE(0u, top);
    // The range includes 1, so code that scales the result by a count must be ready to get the
    // count itself, one past the last index.
    EXPECT_EQ(1.0f, Random01(top));

    World world;
    DrawnSystem drawn(world, "streams", {Spark(Vector3f(0, 0, 0), 1.0f)});
    ParticleSystemParticles& particles = drawn.system->GetParticles();
    struct Case
    {
        float frameCount;
        float frameBlend;
    };
    // The frame value 0.75 times the frame count gives a frame position, and the blend is its
    // fraction: 0.75 x 4 = 3.0 leaves 0, while 0.75 x 5 = 3.75 leaves 0.75.
    for (const Case& c : {Case{4.0f, 0.0f}, Case{5.0f, 0.75f}})
    {
        // Position is listed but takes no room in the record, so with a stride of 4 bytes the
        // blend is the first float.
        const uint8_t list[kParticleStreamListBytes] = {kParticleStreamPosition, kParticleStreamFrameBlend, kParticleStreamListEnd};
        alignas(16) float records[4] = {};
        const float frames[4] = {0.75f, 0, 0, 0};
        StreamSlotTable slots;
        WriteParticleStreamRecords(list, reinterpret_cast<uint8_t*>(records), 4, false, c.frameCount, particles, 1, frames, slots);
        EXPECT_NEAR(c.frameBlend, records[0], 1e-6f) << c.frameCount << " frames";
        EXPECT_TRUE(slots.Listed(kParticleStreamPosition));
    }

    // A byte past the kinds is reported and takes no room: the kinds after it keep their offsets.
    const uint8_t plain[kParticleStreamListBytes] = {kParticleStreamPosition, kParticleStreamCenter, kParticleStreamAgeFraction, kParticleStreamListEnd};
    // The same list as the plain one with the unknown byte 46 between two known kinds. If the
    // writer reserved room for it, the age fraction would move away from the float behind the
    // three of the centre.
    const uint8_t stray[kParticleStreamListBytes] = {kParticleStreamPosition, kParticleStreamCenter, 46, kParticleStreamAgeFraction, kParticleStreamListEnd};
    alignas(16) float a[8] = {}, b[8] = {};
    StreamSlotTable slotsA, slotsB;
    // Null frame values are accepted here because none of the listed kinds is computed from a
    // frame.
    WriteParticleStreamRecords(plain, reinterpret_cast<uint8_t*>(a), 16, false, 1.0f, particles, 1, nullptr, slotsA);
    {
        LogTestCapture capture;
        WriteParticleStreamRecords(stray, reinterpret_cast<uint8_t*>(b), 16, false, 1.0f, particles, 1, nullptr, slotsB);
        EXPECT_TRUE(Printed(capture, "Unexpected Particle System vertex stream (46)"));
    }
    // The two lists write to different buffers, so the slots are compared as byte distances from
    // their own buffer and not as pointers.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(slotsA.slots[kParticleStreamCenter]) - reinterpret_cast<uint8_t*>(a),
        reinterpret_cast<uint8_t*>(slotsB.slots[kParticleStreamCenter]) - reinterpret_cast<uint8_t*>(b));
    EXPECT_EQ(a[3], b[3]) << "the age fraction sits after the centre in both";
}

// The list decides how much chunk memory is asked for and the builder decides what is written
// there. Both must pick the same mesh from a particle's seed, or the builder would write a mesh
// whose vertices were not counted.
TEST(ParticleMeshChoice, OneSeedPicksTheSameMeshInTheListAndTheBuilder)
{
    struct Case
    {
        uint32_t meshes;
        uint32_t picked;
    };
    // The picks behave like one fraction of the seed, between 1/2 and 2/3, scaled by the mesh
    // count and cut down: 1 of 2, 1 of 3 and 2 of 4. A plain remainder of this seed would give 2
    // for three meshes and 1 for four.
    for (const Case& c : {Case{2, 1}, Case{3, 1}, Case{4, 2}})
    {
        EXPECT_EQ(c.picked, ChooseParticleMesh(1135456673u, c.meshes)) << c.meshes << " meshes";
        // The list's walk sizes with the same pick: only the chosen mesh's counts are added.
        ParticleMeshList list = {};
        list.meshCount = c.meshes;
        uint32_t vertices[4] = {10, 20, 30, 40};
        // Index counts of 100, 200, 300 and 400 next to vertex counts of 10 to 40 make the totals
        // tell which mesh was added. A pick of 1 has to leave 20 vertices and 200 indices.
        for (uint32_t i = 0; i < c.meshes; ++i)
            list.entries[i].indexCount = 100 * (i + 1);
        const uint32_t seed = 1135456673u;
        // Nothing is turned away under the limit of 65535, so the walk returns 0.
        EXPECT_EQ(0u, WalkParticleMeshes(list, vertices, &seed, 1, 65535));
        EXPECT_EQ(vertices[c.picked], list.totalVertexCount);
        EXPECT_EQ(100 * (c.picked + 1), list.totalIndexCount);
    }
    // The 32-bit sum V + v would wrap below the limit: the second huge mesh is not taken.
    ParticleMeshList list = {};
    list.meshCount = 1;
    // With a single mesh both seeds pick it. In 32 bits 0xFFFFFF00 + 0xFFFFFF00 wraps to
    // 0xFFFFFE00, which lies below the limit 0xFFFFFFFF, so a comparison made on the wrapped sum
    // would accept the second particle. The sum has to be compared in a wider type or as a
    // subtraction from the limit.
    const uint32_t huge[1] = {0xFFFFFF00u};
    const uint32_t seeds[2] = {1, 2};
    EXPECT_EQ(0xFFFFFF00u, WalkParticleMeshes(list, huge, seeds, 2, 0xFFFFFFFFu));
    EXPECT_EQ(0xFFFFFF00u, list.totalVertexCount);
    EXPECT_EQ(1u, list.takenParticles);
}

// Covers the values a new renderer starts with, the clamping CheckConsistency applies to values
// written from outside, and the limits of the custom stream list.
TEST(ParticleSystemRendererSettings, DefaultsConsistencyAndStreamLists)
{
    World world;
    DrawnSystem drawn(world, "settings", {});
    ParticleSystemRenderer& renderer = *drawn.renderer;
    // A reference to the renderer's own settings, so the writes made further down through
    // GetWritableSettings and CheckConsistency show up in it without fetching it again.
    const ParticleRenderSettings& s = renderer.GetSettings();
    EXPECT_EQ(kParticleRenderModeBillboard, s.m_RenderMode);
    EXPECT_EQ(kParticleSortNone, s.m_SortMode);
    EXPECT_EQ(0.0f, s.m_MinParticleSize);
    EXPECT_EQ(0.5f, s.m_MaxParticleSize);
    EXPECT_EQ(2.0f, s.m_LengthScale);
    EXPECT_EQ(1.0f, s.m_NormalDirection);
    EXPECT_FALSE(s.m_UseCustomVertexStreams);
    // The default list has four streams. The format test below gives them a 36-byte vertex, which
    // is 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinates.
    EXPECT_EQ(4, renderer.GetActiveVertexStreamsCount());
    renderer.OnLoaded();
    EXPECT_EQ(2, renderer.GetMaterialCount()) << "particle and trail materials";

    struct Case
    {
        float minSize, maxSize, normal;
        float wantMin, wantMax, wantNormal;
    };
    // The minimum size is held at 0 or above, the maximum is raised to the minimum when it lies
    // below it (0.6 and 0.2 become 0.6 and 0.6), and the normal direction is held in 0 .. 1. The
    // third case is a NaN minimum, which has to end as 0. Comparisons with NaN are false, so the
    // order of the operands in the clamp decides whether it is caught.
    for (const Case& c : {Case{-1.0f, 0.2f, 3.0f, 0.0f, 0.2f, 1.0f}, Case{0.6f, 0.2f, -2.0f, 0.6f, 0.6f, 0.0f},
             Case{std::bit_cast<float>(0x7FC00000u), 0.2f, 0.5f, 0.0f, 0.2f, 0.5f}})
    {
        ParticleRenderSettings& w = renderer.GetWritableSettings();
        w.m_MinParticleSize = c.minSize;
        w.m_MaxParticleSize = c.maxSize;
        w.m_NormalDirection = c.normal;
        renderer.CheckConsistency();
        EXPECT_EQ(c.wantMin, s.m_MinParticleSize) << c.minSize;
        EXPECT_EQ(c.wantMax, s.m_MaxParticleSize) << c.minSize;
        EXPECT_EQ(c.wantNormal, s.m_NormalDirection) << c.normal;
    }

    // 50 kinds store 45, none of them Position: the count adds the implicit position stream and
    // its element reads as Position, not as the end value behind the list.
    std::vector<int32_t> kinds(50, kParticleStreamCenter);
    renderer.SetActiveVertexStreams(kinds.data(), 50);
    EXPECT_TRUE(s.m_UseCustomVertexStreams);
    EXPECT_EQ(45, renderer.GetActiveVertexStreamsCount());
    // Neither kind is Position, so the count is 2 + 1 and the implicit stream is reported behind
    // the stored ones.
    const int32_t twoKinds[2] = {kParticleStreamColor, kParticleStreamUV0};
    renderer.SetActiveVertexStreams(twoKinds, 2);
    EXPECT_EQ(3, renderer.GetActiveVertexStreamsCount());
    // Filled with -1 so that an element the call leaves unwritten cannot pass for a stream kind.
    int32_t out[3] = {-1, -1, -1};
    renderer.GetActiveVertexStreams(out, 3);
    EXPECT_EQ((std::vector<int32_t>{kParticleStreamColor, kParticleStreamUV0, kParticleStreamPosition}), std::vector<int32_t>(out, out + 3));
    // An empty list is valid and may come with a null pointer. The implicit position remains,
    // hence a count of 1. The hash reads 0 after the list is replaced, while the format test
    // expects a nonzero one once ComputeVertexFormat has run.
    renderer.SetActiveVertexStreams(nullptr, 0);
    EXPECT_EQ(1, renderer.GetActiveVertexStreamsCount());
    EXPECT_EQ(0u, s.streamListHash);
}

// Ties the stream list to three numbers the builders depend on: the bytes per vertex, the bytes
// per particle record and the number of texture coordinate streams.
TEST(ParticleVertexFormat, StridesChannelsAndHash)
{
    World world;
    DrawnSystem drawn(world, "format", {});
    ParticleSystemRenderer& renderer = *drawn.renderer;
    const ParticleRenderSettings& s = renderer.GetSettings();
    struct Case
    {
        std::vector<int32_t> kinds; // empty: the default list
        uint16_t vertexStride, recordStride, uvCount;
    };
    // Position, normal and colour add to the vertex stride but not to the record stride. Five UV0
    // entries give 12 + 5 x 8 = 52 bytes per vertex and 5 x 8 = 40 per record. With the centre, 12
    // + 12 + 4 + 8 + 12 = 48 and 8 + 12 = 20. The last case lists colour alone: the position that
    // GetActiveVertexStreamsCount adds is not part of the stride, which stays 4.
    const Case cases[] = {
        {{}, 36, 8, 1},
        {{kParticleStreamPosition, kParticleStreamUV0, kParticleStreamUV0, kParticleStreamUV0, kParticleStreamUV0, kParticleStreamUV0}, 52, 40, 5},
        {{kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0, kParticleStreamCenter}, 48, 20, 1},
        {{kParticleStreamColor}, 4, 0, 0},
    };
    for (const Case& c : cases)
    {
        if (c.kinds.empty())
        {
            // SetDefaults also puts the stream list back, which is what the empty case measures.
            renderer.GetWritableSettings().SetDefaults();
        }
        else
            renderer.SetActiveVertexStreams(c.kinds.data(), int32_t(c.kinds.size()));
        renderer.ComputeVertexFormat();
        EXPECT_EQ(c.vertexStride, s.vertexStride) << c.kinds.size() << " kinds";
        EXPECT_EQ(c.recordStride, s.recordStride) << c.kinds.size() << " kinds";
        EXPECT_EQ(c.uvCount, s.uvStreamCount) << c.kinds.size() << " kinds";
        EXPECT_NE(0u, s.streamListHash);
    }

    // Mesh mode without custom streams takes the first mesh's channels: normals, four UV sets and
    // tangents give 84 / 32.
    Mesh* mesh = world.objects.Make<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector4f tangents[3] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1)};
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    mesh->SetVertices(positions, 3);
    mesh->SetNormals(normals, 3);
    mesh->SetTangents(tangents, 3);
    for (uint32_t k = 0; k < 4; ++k)
        mesh->SetUV2D(k, uvs, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    // The loop above left a custom stream list switched on, and that would win over the mesh's own
    // channels. The defaults have to be restored before the mesh mode is set, since restoring them
    // afterwards would undo the mode.
    renderer.GetWritableSettings().SetDefaults();
    renderer.GetWritableSettings().m_RenderMode = kParticleRenderModeMesh;
    renderer.SetMesh(0, mesh->GetInstanceID());
    renderer.ComputeVertexFormat();
    // The sum is 12 for the position, 12 for the normal, 16 for the tangent, 4 for the colour and
    // 8 + 16 + 8 + 8 for the four coordinate sets. The second set is twice as wide because it also
    // carries the frame blend and the frame position.
    EXPECT_EQ(84, s.vertexStride);
    EXPECT_EQ(32, s.recordStride);
}

// With 16-bit indices the particles of one system share at most 65535 vertices. The list takes
// particles while their meshes fit and leaves out the rest.
TEST(ParticleMeshList, SixteenBitDevicesCapTheVertexTotal)
{
    InstalledDevice installed;
    installed.device.EditCaps().has32BitIndexBuffer = false;
    World world;
    struct Case
    {
        uint32_t meshVertices;
        int particles;
        uint32_t wantVertices;
        uint32_t wantTaken;
        const char* warning; // null: none
    };
    // Three meshes of 30000 need 90000 vertices: two fit (60000) and the third is dropped with a
    // warning. One mesh of 70000 is past the limit by itself, so nothing is taken and nothing is
    // logged. With 1000 vertices each, 65 particles reach 65000 and a 66th would make 66000.
    const Case cases[] = {
        {30000, 3, 60000, 2, "Mesh particle system has too many vertices - some particles will be ignored (90000 exceeds limit of 65535)"},
        {70000, 2, 0, 0, nullptr},
        {1000, 70, 65000, 65, "exceeds limit of 65535"},
    };
    for (const Case& c : cases)
    {
        std::vector<ManagedParticle> sparks;
        for (int i = 0; i < c.particles; ++i)
            sparks.push_back(Spark(Vector3f(float(i), 0, 10), 1.0f));
        DrawnSystem drawn(world, "meshes", sparks);
        Mesh* mesh = world.objects.Make<Mesh>();
        std::vector<Vector3f> positions(c.meshVertices, Vector3f(0, 0, 0));
        mesh->SetVertices(positions.data(), c.meshVertices);
        const uint32_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, false, 0));
        drawn.renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeMesh;
        drawn.renderer->SetMesh(0, mesh->GetInstanceID());
        ParticleMeshList list;
        // Created just before the list is built, after the mesh and the system are set up, so the
        // check for an empty log sees the messages of the list building and not those of the
        // preparation.
        LogTestCapture capture;
        // The result is true even in the case where no particle fits; an empty list shows in its
        // totals, not in the return value.
        EXPECT_TRUE(drawn.renderer->BuildParticleMeshList(list, drawn.system->GetParticles()));
        EXPECT_EQ(c.wantVertices, list.totalVertexCount) << c.meshVertices;
        EXPECT_EQ(c.wantTaken, list.takenParticles) << c.meshVertices;
        if (c.warning != nullptr)
            EXPECT_TRUE(Printed(capture, c.warning)) << c.meshVertices;
        else
            EXPECT_EQ("", capture.AllPrinted()) << "a mesh past the limit alone draws nothing, quietly";
        // Each entry holds on to shared mesh data. No geometry job takes this list over, so the
        // test has to let go of it.
        for (uint32_t i = 0; i < list.meshCount; ++i)
            ReleaseSharedMeshData(list.entries[i].mesh);
    }
}

// PrepareRenderData turns the screen size limits into a line over the depth, limit = slope x depth
// + offset, and CompleteRenderData fills the sort list. Both are checked here without going
// through the jobs.
TEST(ParticleRenderPreparation, SizeLimitsAndSortOrder)
{
    World world;
    // The camera looks along +z and camera space has z turned round, so these particles have the
    // depths -5, -20 and +3.
    DrawnSystem drawn(world, "prepare",
        {Spark(Vector3f(0, 0, 5), 1.0f), Spark(Vector3f(0, 0, 20), 1.0f), Spark(Vector3f(0, 0, -3), 1.0f)});
    ParticleRenderData data;
    ParticleRenderSettings settings;
    drawn.renderer->GetWritableSettings().m_MinParticleSize = 0.1f;
    drawn.renderer->GetWritableSettings().m_MaxParticleSize = 0.5f;
    drawn.renderer->PrepareRenderData(*drawn.system, CameraAtOrigin(), CameraAtOrigin().worldToCamera, drawn.system->GetParticles(), data, settings);
    // The view is 200 wide at the far plane of 100, which is 2 units of width per unit of
    // distance. The minimum 0.1 gives a slope of -0.1 x 2 = -0.2 and the maximum 0.5 gives -1. The
    // sign is negative because depths in front of the camera are negative.
    EXPECT_FLOAT_EQ(-0.2f, data.sizeLimitSlopes[0]);
    EXPECT_FLOAT_EQ(-1.0f, data.sizeLimitSlopes[1]);
    EXPECT_EQ(0.0f, data.sizeLimitOffsets[0]);
    // A particle 10 units in front of the camera (depth -10) gets limits 2 and 10.
    EXPECT_FLOAT_EQ(2.0f, data.sizeLimitSlopes[0] * -10.0f + data.sizeLimitOffsets[0]);
    EXPECT_FLOAT_EQ(10.0f, data.sizeLimitSlopes[1] * -10.0f + data.sizeLimitOffsets[1]);
    // An orthographic view has the same width at every depth, so the limits move from the slopes
    // into the offsets: 0.1 x 20 = 2 and 0.5 x 20 = 10.
    drawn.renderer->PrepareRenderData(*drawn.system, CameraAtOrigin(true, 100.0f, 20.0f), CameraAtOrigin().worldToCamera, drawn.system->GetParticles(),
        data, settings);
    EXPECT_FLOAT_EQ(2.0f, data.sizeLimitOffsets[0]);
    EXPECT_FLOAT_EQ(10.0f, data.sizeLimitOffsets[1]);
    EXPECT_EQ(0.0f, data.sizeLimitSlopes[1]);

    // Sort mode 1: depths -5, -20 and +3 (behind) draw as -20, -5, then the one behind the camera;
    // sort modes past the known ones draw unsorted.
    struct Case
    {
        uint16_t mode;
        std::vector<uint32_t> order;
    };
    for (const Case& c : {Case{kParticleSortByDepth, {1, 0, 2}}, Case{7, {0, 1, 2}}})
    {
        drawn.renderer->GetWritableSettings().m_SortMode = c.mode;
        drawn.renderer->PrepareRenderData(*drawn.system, CameraAtOrigin(), CameraAtOrigin().worldToCamera, drawn.system->GetParticles(), data, settings);
        ParticleGeometryScratch scratch;
        // The list is allocated by the mode in the prepared settings and not by the one written to
        // the renderer, so the allocation agrees with what CompleteRenderData is given.
        ASSERT_TRUE(scratch.Allocate(3, false, settings.m_SortMode != kParticleSortNone));
        ParticleSystemRenderer::CompleteRenderData(drawn.system->GetModules(), scratch, drawn.system->GetParticles(), data, settings);
        std::vector<uint32_t> order;
        // A null sort list means drawing in storage order, so both outcomes are reduced to a list
        // of indices and compared in the same way.
        for (int i = 0; i < 3; ++i)
            order.push_back(scratch.sortList != nullptr ? scratch.sortList[i].index : uint32_t(i));
        EXPECT_EQ(c.order, order) << "sort mode " << c.mode;
        // Three particles occupy a group of four. The fourth entry repeats the third, so code that
        // reads a whole group at a time finds a valid particle index there.
        if (scratch.sortList != nullptr)
            EXPECT_EQ(scratch.sortList[2].index, scratch.sortList[3].index) << "the group is padded with the last entry";
        scratch.Release();
    }
}

// Runs two renderers in one batch and checks how they share a chunk: vertices one after the other,
// and one index pattern sized for the larger of them.
TEST(ParticleDrawPath, JobsShareOneChunkAndTheQuadPattern)
{
    InstalledDevice installed;
    World world;
    std::vector<ManagedParticle> five, nine;
    for (int i = 0; i < 5; ++i)
        five.push_back(Spark(Vector3f(float(i), 0, 10), 1.0f));
    for (int i = 0; i < 9; ++i)
        nine.push_back(Spark(Vector3f(float(i), 1, 10), 1.0f));
    DrawnSystem a(world, "five", five);
    DrawnSystem b(world, "nine", nine);
    // Particle counts are rounded up to groups of four for the memory: 5 become 8 quads and 9
    // become 12.
    Schedule({a.renderer, b.renderer});
    // 32 and 48 vertices of 36 bytes and one index job of 72 indices for 12 quads.
    EXPECT_EQ((std::vector<std::string>{"GetChunk(36, 80, 2, 72, 0)"}), installed.device.CallsStartingWith("GetChunk"));
    EXPECT_EQ(0u, a.renderer->GetDrawState().firstVertexByte);
    EXPECT_EQ(32u * 36u, b.renderer->GetDrawState().firstVertexByte);
    // Billboard indices are the same for every system, since each draw starts at its own first
    // vertex. One pattern can therefore serve both draws.
    EXPECT_EQ(a.renderer->GetDrawState().firstIndexByte, b.renderer->GetDrawState().firstIndexByte);
    // The draw state keeps the true count, so the three padding quads get memory but are not
    // drawn.
    EXPECT_EQ(5u, a.renderer->GetDrawState().particleCount);
    // Finishing the job makes the recording buffer keep the chunk in its released list. The bytes
    // can be read from there, so this call has to come before the list is looked at.
    installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
    ASSERT_FALSE(installed.Buffer().released.empty());
    const std::vector<uint16_t>& indices = installed.Buffer().released.back().indices;
    ASSERT_EQ(72u, indices.size());
    // Two triangles per quad, both starting at its first corner: 0, 1, 2 and 0, 2, 3, then the
    // same pattern four vertices further on.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), std::vector<uint16_t>(indices.begin(), indices.begin() + 12));
    EXPECT_EQ(47u, indices[71]) << "quad 11 ends at vertex 44 + 3";

    // Strides 36 and 40: the second job starts at the first multiple of 40 after 32 x 36.
    const int32_t centre[1] = {kParticleStreamCenter};
    // One extra float widens the vertex of the second renderer from 36 to 40 bytes.
    std::vector<int32_t> wide = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamUV0, kParticleStreamSizeX};
    b.renderer->SetActiveVertexStreams(wide.data(), int32_t(wide.size()));
    (void)centre;
    Schedule({a.renderer, b.renderer});
    EXPECT_EQ(40u, b.renderer->GetDrawState().vertexStride);
    // The first system ends at 32 x 36 = 1152, which is 28.8 vertices of 40 bytes. Rounding up
    // gives 29 x 40 = 1160, so the offset is a whole number of vertices in the second system's own
    // stride.
    EXPECT_EQ(1160u, b.renderer->GetDrawState().firstVertexByte);

    // Render mode 5 builds no particle geometry: no chunk at all.
    installed.device.ClearLog();
    a.renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeNone;
    Schedule({a.renderer});
    EXPECT_TRUE(installed.device.CallsStartingWith("GetChunk").empty());
}

// Follows billboards from the particle data to the bytes in the chunk, then checks how a draw too
// large for 16-bit indices is cut into slices.
TEST(ParticleDrawPath, BillboardCornersDeadParticlesAndSlices)
{
    InstalledDevice installed;
    World world;
    DrawnSystem drawn(world, "corners", {Spark(Vector3f(0, 0, 10), 2.0f, ColorRGBA32(0, 255, 255, 255)), Spark(Vector3f(3, 0, 10), 2.0f)});
    // Lifts the upper size limit far above the particle size of 2, so the corners below depend on
    // the particle alone.
    drawn.renderer->GetWritableSettings().m_MaxParticleSize = 100.0f;
    // World alignment keeps the quad in the x-y plane whatever the camera does, which makes the
    // expected corners plain sums of centre and half size.
    drawn.renderer->GetWritableSettings().m_RenderAlignment = kParticleAlignWorld;
    // The second one dies: its quad collapses onto its centre and keeps its four vertices.
    drawn.system->GetParticles().agePercent[1] = 100.0f;
    Schedule({drawn.renderer});
    installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
    ASSERT_FALSE(installed.Buffer().released.empty());
    const std::vector<uint8_t>& vertices = installed.Buffer().released.back().vertices;
    ASSERT_GE(vertices.size(), size_t(8 * 36));
    // The corners run top left, top right, bottom right, bottom left, the order the quad index
    // pattern expects. Size 2 puts them 1 away from the centre.
    const Vector3f want[4] = {Vector3f(-1, 1, 10), Vector3f(1, 1, 10), Vector3f(1, -1, 10), Vector3f(-1, -1, 10)};
    for (uint32_t c = 0; c < 4; ++c)
    {
        const Vector3f p = VertexPosition(vertices.data(), 36, c);
        EXPECT_NEAR(want[c].x, p.x, 1e-5f) << "corner " << c;
        EXPECT_NEAR(want[c].y, p.y, 1e-5f) << "corner " << c;
        EXPECT_NEAR(want[c].z, p.z, 1e-5f) << "corner " << c;
        const Vector3f dead = VertexPosition(vertices.data(), 36, 4 + c);
        // A dead particle keeps its place in the chunk so that the vertices behind it do not move.
        // Its corners coincide, which makes triangles without area that draw no pixels.
        EXPECT_EQ(3.0f, dead.x);
        EXPECT_EQ(0.0f, dead.y);
    }
    uint8_t color[4];
    // The colour follows 12 bytes of position and 12 of normal.
    std::memcpy(color, vertices.data() + 24, 4);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 255, 255}), std::vector<uint8_t>(color, color + 4));

    // 40000 particles draw as 16384, 16384 and 7232, every slice from the shared first index.
    ParticleDrawState state = {};
    state.vertexStride = 36;
    state.particleCount = 40000;
    state.firstVertexByte = 360;
    state.firstIndexByte = 8;
    DynamicChunkRange ranges[3];
    // A 16-bit index reaches 65536 vertices, which is 16384 quads. 40000 - 2 x 16384 leaves 7232
    // for the last slice. The indices start again at 0 in each slice, so the first vertex has to
    // move on instead.
    ASSERT_EQ(3, AppendBillboardRanges(state, ranges));
    const uint32_t quads[3] = {16384, 16384, 7232};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(4 * quads[i], ranges[i].vertexCount);
        EXPECT_EQ(6 * quads[i], ranges[i].indexCount);
        EXPECT_EQ(8u, ranges[i].firstIndexByte);
    }
    // The second slice starts after 16384 quads of 4 vertices at 36 bytes, counted from the
    // system's own start at 360 and not from the start of the chunk.
    EXPECT_EQ(360u + 16384u * 4u * 36u, ranges[1].firstVertexByte);
}

TEST(ParticleQuadPattern, AnIndexCountPastWholeQuadsLeavesNoSlotUnwritten)
{
    // Prefilled with 0xFFFF, so a slot the writer skips would stay visible. Eight indices are one
    // whole quad and two left over, and those two have to become 0, which is a valid vertex.
    std::vector<uint16_t> indices(8, 0xFFFF);
    WriteQuadIndexPattern(indices.data(), 8);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 0}), indices);
}

// Two copies of one triangle show that a mesh without colours still gets a colour in its vertex,
// taken from the particle, and that the indices of the second copy point at its own vertices.
TEST(ParticleMeshGeometry, ColourlessMeshTakesTheParticleColourAndIndicesRebase)
{
    InstalledDevice installed;
    World world;
    DrawnSystem drawn(world, "mesh colours",
        {Spark(Vector3f(0, 0, 10), 1.0f, ColorRGBA32(10, 20, 30, 40)), Spark(Vector3f(2, 0, 10), 1.0f, ColorRGBA32(10, 20, 30, 40))});
    Mesh* mesh = world.objects.Make<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    drawn.renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeMesh;
    drawn.renderer->GetWritableSettings().m_RenderAlignment = kParticleAlignWorld;
    drawn.renderer->SetMesh(0, mesh->GetInstanceID());
    Schedule({drawn.renderer});
    // Two particles with a mesh of three vertices and three indices each. Unlike billboards, mesh
    // particles are not rounded up to groups of four.
    EXPECT_EQ(6u, drawn.renderer->GetDrawState().meshList.totalVertexCount);
    EXPECT_EQ(6u, drawn.renderer->GetDrawState().meshList.totalIndexCount);
    installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
    ASSERT_FALSE(installed.Buffer().released.empty());
    const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = installed.Buffer().released.back();
    const uint32_t stride = drawn.renderer->GetSettings().vertexStride;
    ASSERT_EQ(16u, stride) << "position and colour";
    ASSERT_GE(chunk.vertices.size(), size_t(6 * stride));
    for (uint32_t v = 0; v < 6; ++v)
    {
        uint8_t color[4];
        // With neither normals nor texture coordinates in the mesh, the colour comes directly
        // behind the 12 bytes of position.
        std::memcpy(color, chunk.vertices.data() + v * stride + 12, 4);
        EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40}), std::vector<uint8_t>(color, color + 4)) << "vertex " << v;
    }
    EXPECT_NEAR(3.0f, VertexPosition(chunk.vertices.data(), stride, 4).x, 1e-5f) << "the second copy's vertex (1, 0, 0) at x 2 + 1";
    // The draw state holds a byte offset, and the recorded indices are 16 bits wide, so halving it
    // gives the element to start at.
    const uint32_t firstIndex = drawn.renderer->GetDrawState().firstIndexByte / 2;
    ASSERT_GE(chunk.indices.size(), size_t(firstIndex + 6));
    // The mesh indices 0, 1, 2 are written again with 3 added for the second copy, because three
    // vertices were written before it.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), std::vector<uint16_t>(chunk.indices.begin() + firstIndex, chunk.indices.begin() + firstIndex + 6));
}

// The plain billboard case of the helper, with no module switched on. The reference the job holds
// on the particles has to keep them alive after the system is deleted.
TEST(ParticleDrawPath, ASystemDestroyedWhileItsJobRunsIsFreedByTheJob)
{
    DestroyWhileJobsRun(50, [](ParticleSystem&, int) {});
}

// The bounds code needs a way back from world to local axes even when the transform is flat. A
// plain inverse would divide by zero there, so singular matrices have to give a pseudo-inverse, in
// which a direction without extent maps to 0.
TEST(ParticleBoundsFrame, InverseAndPseudoInverseAgainstReferences)
{
    struct Case
    {
        const char* what;
        float a[9];    // columns
        float want[9]; // columns
    };
    const Case cases[] = {
        {"scale (2, 3, 4)", {2, 0, 0, 0, 3, 0, 0, 0, 4}, {0.5f, 0, 0, 0, 1.0f / 3.0f, 0, 0, 0, 0.25f}},
        {"scale (1, 1, 0): singular", {1, 0, 0, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 0}},
        // Rank one: the pseudo-inverse of [[1, 1, 0], [1, 1, 0], [0, 0, 0]] is a quarter of it.
        {"rank one", {1, 1, 0, 1, 1, 0, 0, 0, 0}, {0.25f, 0.25f, 0, 0.25f, 0.25f, 0, 0, 0, 0}},
        // A quarter turn about z with scale 2: the inverse turns back and halves.
        {"turned and scaled", {0, 2, 0, -2, 0, 0, 0, 0, 2}, {0, -0.5f, 0, 0.5f, 0, 0, 0, 0, 0.5f}},
        {"no size", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float out[9];
        InvertParticleBoundsFrame(c.a, out);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.want[i], out[i], 1e-5f) << c.what << " element " << i;
    }
}

// A transform scaled to nothing along z must still give finite local bounds: x and y are carried
// back normally and z collapses to 0.
TEST(ParticleBoundsFrame, FlatTransformGivesFlatLocalBounds)
{
    World world;
    DrawnSystem drawn(world, "flat", {Spark(Vector3f(1, 2, 3), 1.0f)});
    Transform* transform = drawn.system->GetGameObjectPtr()->GetTransform();
    transform->SetLocalScale(Vector3f(1, 1, 0));
    transform->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.5f));
    // The scaling mode makes the system follow the scale of its transform, so the zero along z
    // really reaches the renderer's matrix.
    drawn.system->GetMainState().scalingMode = kParticleScalingHierarchy;
    drawn.renderer->UpdateTransformInfo(1);
    const AABB worldBox = drawn.system->GetWorldBounds();
    const RendererTransformInfo& info = drawn.renderer->GetTransformInfoForUpdate();
    // x and y are unscaled, so going back to local space just takes off the position of 0.5 and
    // leaves the extents as they are.
    EXPECT_NEAR(worldBox.GetCenter().x - 0.5f, info.localAABB.GetCenter().x, 1e-5f);
    EXPECT_NEAR(worldBox.GetCenter().y - 0.5f, info.localAABB.GetCenter().y, 1e-5f);
    EXPECT_NEAR(0.0f, info.localAABB.GetCenter().z, 1e-5f);
    EXPECT_NEAR(worldBox.GetExtent().x, info.localAABB.GetExtent().x, 1e-5f);
    EXPECT_NEAR(0.0f, info.localAABB.GetExtent().z, 1e-5f);
    // Element 12 is the x translation, as the matrix is stored column by column.
    EXPECT_EQ(0.5f, info.worldMatrix.m_Data[12]);
}

// Checks the order in which trails are drawn: the higher tag first, then the higher key within a
// tag. A record is written as index, key, tag.
TEST(ParticleTrailOrder, TagsFirstThenOldestFirst)
{
    struct Case
    {
        const char* what;
        std::vector<TrailOrderRecord> records;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"keys 5, 9, 1 sort as 9, 5, 1", {{0, 5, 0}, {1, 9, 0}, {2, 1, 0}}, {1, 0, 2}},
        {"tag 2 comes before tag 1 whatever the keys", {{0, 9, 1}, {1, 1, 2}}, {1, 0}},
        {"one record stays", {{7, 3, 0}}, {7}},
        {"none stays none", {}, {}},
    };
    // Each case is copied before it is sorted, since the sort works in place on the range given by
    // the two pointers.
    for (const Case& c : cases)
    {
        std::vector<TrailOrderRecord> records = c.records;
        SortTrailParticles(records.data(), records.data() + records.size(), int32_t(records.size()));
        std::vector<uint32_t> indices;
        for (const TrailOrderRecord& r : records)
            indices.push_back(r.index);
        EXPECT_EQ(c.indices, indices) << c.what;
    }
    // 1000 equal records and 1000 in falling then rising runs: the same set, in order, within budget.
    for (int pattern = 0; pattern < 2; ++pattern)
    {
        std::vector<TrailOrderRecord> records(1000);
        // Pattern 0 gives every record the key 7, so only the tags 0, 1 and 2 tell them apart.
        // Pattern 1 lets the keys fall from 500 to 1 and then rise from 500 to 999. Repeated keys
        // and ordered runs are inputs on which a simple pivot choice splits badly.
        for (uint32_t i = 0; i < 1000; ++i)
            records[i] = TrailOrderRecord{i, pattern == 0 ? 7u : (i < 500 ? 500 - i : i), i % 3};
        SortTrailParticles(records.data(), records.data() + records.size(), 1000);
        std::vector<bool> seen(1000, false);
        for (size_t i = 0; i < records.size(); ++i)
        {
            seen[records[i].index] = true;
            // Neighbours may be equal, so the check is that a record does not belong before the
            // one in front of it. Asking for the opposite, that the earlier one comes strictly
            // first, would fail on ties.
            if (i > 0)
                EXPECT_FALSE(TrailOrderBefore(records[i], records[i - 1])) << "pattern " << pattern << " at " << i;
        }
        // Order alone would also hold if a record had been copied over another. Seeing all 1000
        // indices shows that none was lost or doubled.
        EXPECT_EQ(std::vector<bool>(1000, true), seen);
    }
}

// Combines three things that each affect which particles are written: two meshes of different size
// picked by seed, sorting by depth, and the 16-bit vertex limit.
TEST(ParticleDrawPath, SortedMultiMeshOverflowWritesOnlyWhatTheListSized)
{
    InstalledDevice installed;
    installed.device.EditCaps().has32BitIndexBuffer = false;
    World world;
    std::vector<ManagedParticle> sparks;
    for (int i = 0; i < 6; ++i)
        sparks.push_back(Spark(Vector3f(0, 0, float(30 - i * 4)), 1.0f, ColorRGBA32(255, 255, 255, 255), uint32_t(1000 + i * 7919)));
    DrawnSystem drawn(world, "overflow", sparks);
    Mesh* meshes[2] = {world.objects.Make<Mesh>(), world.objects.Make<Mesh>()};
    // Different vertex counts make the running total depend on which mesh each particle picks, so
    // sizing and writing have to agree particle by particle.
    const uint32_t counts[2] = {30000, 10000};
    for (int m = 0; m < 2; ++m)
    {
        std::vector<Vector3f> positions(counts[m], Vector3f(0, 0, 0));
        meshes[m]->SetVertices(positions.data(), counts[m]);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(meshes[m]->SetIndices(triangle, 3, 0, kPrimitiveTriangles, false, 0));
    }
    ParticleRenderSettings& settings = drawn.renderer->GetWritableSettings();
    settings.m_RenderMode = kParticleRenderModeMesh;
    settings.m_SortMode = kParticleSortByDepth;
    drawn.renderer->SetMesh(0, meshes[0]->GetInstanceID());
    drawn.renderer->SetMesh(1, meshes[1]->GetInstanceID());
    LogTestCapture capture;
    Schedule({drawn.renderer});
    const ParticleMeshList& list = drawn.renderer->GetDrawState().meshList;
    EXPECT_LT(list.totalVertexCount, 65535u);
    EXPECT_LT(list.takenParticles, 6u);
    // The figure in the warning fits six particles at the average size of the two meshes, 20000
    // vertices.
    EXPECT_TRUE(Printed(capture, "(120000 exceeds limit of 65535)")) << "(30000 + 10000) x 6 particles over two meshes";
    // The chunk is exactly what the list sized; the builder, walking in depth order, stays inside it.
    installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
    ASSERT_FALSE(installed.Buffer().released.empty());
    // The chunk has no spare room behind the counted vertices, so a particle written beyond the
    // ones the list took would run past its end.
    EXPECT_EQ(size_t(list.totalVertexCount) * drawn.renderer->GetSettings().vertexStride, installed.Buffer().released.back().vertices.size());
}

// When the device refuses the chunk the jobs still run. They have to skip the building and yet
// give back the reference they hold on the particles, or the particle data would never be freed.
TEST(ParticleDrawPath, AJobWithoutVertexMemoryBuildsNothingAndLetsGo)
{
    InstalledDevice installed;
    // Has to be set before scheduling, because the chunk is requested on the way to the jobs.
    installed.Buffer().refuseChunks = true;
    World world;
    DrawnSystem drawn(world, "refused", {Spark(Vector3f(0, 0, 10), 1.0f)});
    Schedule({drawn.renderer});
    EXPECT_EQ(1, drawn.system->GetParticles().GetReferenceCount()) << "only the system's own reference is left";
    EXPECT_EQ(nullptr, drawn.renderer->GetDrawState().chunk.vertices);
}

// A frame value of exactly 1 scales to the frame count, one past the last tile, and has to be held
// at the last one. The second case has sprite mode switched on with an empty sprite list.
TEST(ParticleDrawPath, AFrameValueOfOneShowsTheLastTileAndSpritesWithoutSpritesStayUnmapped)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        float corner0[2], corner2[2];
    };
    // Tile 3 of a 2 x 2 sheet is the bottom right: u 0.5 .. 1, v 0 .. 0.5. In sprite mode with no
    // sprite the quad keeps its own corners.
    const Case cases[] = {{"grid", 0, {0.5f, 0.5f}, {1.0f, 0.0f}}, {"sprites without sprites", 1, {0.0f, 1.0f}, {1.0f, 0.0f}}};
    for (const Case& c : cases)
    {
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "sheet", {Spark(Vector3f(0, 0, 10), 1.0f)});
        UVModule& uv = drawn.system->GetModules().uv;
        uv.SetEnabled(true);
        uv.mode = c.mode;
        uv.tilesX = 2;
        uv.tilesY = 2;
        uv.uvChannelMask = 1;
        ParticleRenderData data;
        ParticleRenderSettings settings;
        ParticleGeometryScratch scratch;
        ASSERT_NO_FATAL_FAILURE(PrepareDrawData(drawn, data, settings, scratch, 1));
        // Written after PrepareDrawData, which fills in values of its own. The whole group of four
        // is set, because the scratch and the builder work in groups.
        for (int i = 0; i < 4; ++i)
            scratch.frameValues[i] = 1.0f;
        // One particle still needs room for four quads, since vertices are built in groups of four
        // particles.
        std::vector<uint8_t> vertices(16 * 36);
        SelectAndBuildBillboards(vertices.data(), data, settings, drawn.system->GetModules(), drawn.system->GetParticles(), scratch);
        scratch.Release();
        float uv0[2], uv2[2];
        // The texture coordinates lie at byte 28, behind the position (12), the normal (12) and
        // the colour (4).
        std::memcpy(uv0, vertices.data() + 28, 8);
        std::memcpy(uv2, vertices.data() + 2 * 36 + 28, 8);
        EXPECT_FLOAT_EQ(c.corner0[0], uv0[0]) << c.what;
        EXPECT_FLOAT_EQ(c.corner0[1], uv0[1]) << c.what;
        EXPECT_FLOAT_EQ(c.corner2[0], uv2[0]) << c.what;
        EXPECT_FLOAT_EQ(c.corner2[1], uv2[1]) << c.what;
    }
}

// Checks what a sprite does to a billboard: its proportions scale the quad, its pivot shifts it
// and its rectangle in the texture gives the coordinates. The second half repeats the coordinates
// through the real draw path.
TEST(ParticleDrawPath, SpriteFramesScaleShiftAndMapTheirQuads)
{
    InstalledDevice installed;
    World world;
    // Sprite A: 32 x 32 texels, centred pivot; sprite B: 64 x 16 with its pivot at its corner,
    // so twice as wide and half as tall as A, shifted by half its scaled size.
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    // On a texture of 128 x 64 the first sprite covers u 0 .. 0.25 and v 0 .. 0.5, and the second
    // covers u 0.25 .. 0.75 and v 0.25 .. 0.5. These are the coordinates expected below.
    ASSERT_TRUE(texture->InitTexture(128, 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    Sprite* a = ProduceSpriteTestObject<Sprite>();
    a->Initialize(texture->GetInstanceID(), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
    Sprite* b = ProduceSpriteTestObject<Sprite>();
    b->Initialize(texture->GetInstanceID(), Rectf(32, 16, 64, 16), Vector2f(0.0f, 0.0f), 100.0f, Vector4f(0, 0, 0, 0));
    {
        DrawnSystem drawn(world, "sprites",
            {Spark(Vector3f(0, 0, 10), 2.0f), Spark(Vector3f(5, 0, 10), 2.0f), Spark(Vector3f(-5, 0, 10), 2.0f)});
        drawn.renderer->GetWritableSettings().m_MaxParticleSize = 100.0f;
        drawn.renderer->GetWritableSettings().m_RenderAlignment = kParticleAlignWorld;
        UVModule& uv = drawn.system->GetModules().uv;
        uv.SetEnabled(true);
        uv.mode = kUVModeSpriteList;
        uv.uvChannelMask = 1;
        // The list is emptied first, so that the frame numbers follow the order in which the
        // sprites are pushed.
        uv.sprites.resize_uninitialized(0);
        uv.sprites.push_back(SpriteData{a->GetInstanceID()});
        uv.sprites.push_back(SpriteData{b->GetInstanceID()});
        // The frame records have to exist before the render data is prepared, because the frame
        // count is taken from them.
        uv.UpdateSpriteData(*drawn.renderer);
        ASSERT_EQ(2u, uv.GetSpriteFrameRecords().size());

        ParticleRenderData data;
        ParticleRenderSettings settings;
        ParticleGeometryScratch scratch;
        ASSERT_NO_FATAL_FAILURE(PrepareDrawData(drawn, data, settings, scratch, 3));
        EXPECT_EQ(2.0f, data.frameCount) << "one frame per record";
        // Frames 0, 1, and a value rounding to 1 that shows the last sprite.
        const float frames[4] = {0.25f, 0.75f, 1.0f, 0.0f};
        // Scaled by two frames the values are 0.5, 1.5 and 2, which pick frames 0 and 1 and, for
        // the last, frame 1 again because there is no frame 2.
        std::memcpy(scratch.frameValues, frames, sizeof(frames));
        std::vector<uint8_t> vertices(16 * 36);
        SelectAndBuildBillboards(vertices.data(), data, settings, drawn.system->GetModules(), drawn.system->GetParticles(), scratch);
        scratch.Release();

        struct Expected
        {
            Vector3f corner[4];
            float uv0[2], uv2[2];
        };
        // The first sprite is the measure, so its quad is the plain 2 x 2 square. The second one
        // is 4 wide and 1 high, and with its pivot at the lower left corner it stretches from the
        // particle's position to the right and up: x 5 .. 9 and y 0 .. 1.
        const Expected expected[3] = {
            {{Vector3f(-1, 1, 10), Vector3f(1, 1, 10), Vector3f(1, -1, 10), Vector3f(-1, -1, 10)}, {0.0f, 0.5f}, {0.25f, 0.0f}},
            {{Vector3f(5, 1, 10), Vector3f(9, 1, 10), Vector3f(9, 0, 10), Vector3f(5, 0, 10)}, {0.25f, 0.5f}, {0.75f, 0.25f}},
            {{Vector3f(-5, 1, 10), Vector3f(-1, 1, 10), Vector3f(-1, 0, 10), Vector3f(-5, 0, 10)}, {0.25f, 0.5f}, {0.75f, 0.25f}},
        };
        for (uint32_t particle = 0; particle < 3; ++particle)
        {
            SCOPED_TRACE(particle);
            for (uint32_t c = 0; c < 4; ++c)
            {
                const Vector3f p = VertexPosition(vertices.data(), 36, 4 * particle + c);
                EXPECT_NEAR(expected[particle].corner[c].x, p.x, 1e-5f) << "corner " << c;
                EXPECT_NEAR(expected[particle].corner[c].y, p.y, 1e-5f) << "corner " << c;
            }
            float uv0[2], uv2[2];
            std::memcpy(uv0, vertices.data() + (4 * particle) * 36 + 28, 8);
            std::memcpy(uv2, vertices.data() + (4 * particle + 2) * 36 + 28, 8);
            EXPECT_FLOAT_EQ(expected[particle].uv0[0], uv0[0]);
            EXPECT_FLOAT_EQ(expected[particle].uv0[1], uv0[1]);
            EXPECT_FLOAT_EQ(expected[particle].uv2[0], uv2[0]);
            EXPECT_FLOAT_EQ(expected[particle].uv2[1], uv2[1]);
        }
    }
    {
        SCOPED_TRACE("the draw path prepares the records on the main thread for its job");
        DrawnSystem drawn(world, "one sprite", {Spark(Vector3f(0, 0, 10), 2.0f)});
        drawn.renderer->GetWritableSettings().m_MaxParticleSize = 100.0f;
        UVModule& uv = drawn.system->GetModules().uv;
        uv.SetEnabled(true);
        uv.mode = kUVModeSpriteList;
        uv.uvChannelMask = 1;
        uv.sprites.resize_uninitialized(0);
        uv.sprites.push_back(SpriteData{a->GetInstanceID()});
        // UpdateSpriteData is not called by hand in this half. The coordinates can only come out
        // right if scheduling has refreshed the records before the job reads them.
        Schedule({drawn.renderer});
        installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
        ASSERT_FALSE(installed.Buffer().released.empty());
        const std::vector<uint8_t>& vertices = installed.Buffer().released.back().vertices;
        ASSERT_GE(vertices.size(), size_t(4 * 36));
        float uv0[2], uv2[2];
        std::memcpy(uv0, vertices.data() + 28, 8);
        std::memcpy(uv2, vertices.data() + 2 * 36 + 28, 8);
        EXPECT_FLOAT_EQ(0.0f, uv0[0]);
        EXPECT_FLOAT_EQ(0.5f, uv0[1]);
        EXPECT_FLOAT_EQ(0.25f, uv2[0]);
        EXPECT_FLOAT_EQ(0.0f, uv2[1]);
    }
    // These objects were not made through the world, so the test destroys them itself, the sprites
    // before the texture they refer to.
    DestroySpriteTestObject(a);
    DestroySpriteTestObject(b);
    DestroySpriteTestObject(texture);
}

namespace
{
// The renderer in world-aligned mesh mode drawing one triangle with two texture coordinate sets
// (0, 0), (1, 0), (0, 1); its mesh list built into list.
void DrawWithTwoSetTriangle(World& world, DrawnSystem& drawn, ParticleMeshList& list)
{
    // Sets up the mesh, the vertex format and the list in the order the builder needs them. The
    // list keeps hold of shared mesh data, which the caller has to release after building. The
    // assertions leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    Mesh* mesh = world.objects.Make<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    mesh->SetVertices(positions, 3);
    mesh->SetUV2D(0, uvs, 3);
    mesh->SetUV2D(1, uvs, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
    ParticleSystemRenderer& renderer = *drawn.renderer;
    renderer.GetWritableSettings().m_RenderMode = kParticleRenderModeMesh;
    renderer.GetWritableSettings().m_RenderAlignment = kParticleAlignWorld;
    renderer.SetMesh(0, mesh->GetInstanceID());
    renderer.ComputeVertexFormat();
    ASSERT_EQ(2, renderer.GetSettings().uvStreamCount);
    ASSERT_TRUE(renderer.BuildParticleMeshList(list, drawn.system->GetParticles()));
}
} // namespace

// Calls the mesh builder directly with a hand-made sheet description, to see the first coordinate
// set on the current frame and the second on the next one.
TEST(ParticleMeshGeometry, GridSheetRemapsEachChannelToItsFrame)
{
    World world;
    DrawnSystem drawn(world, "mesh sheet", {Spark(Vector3f(0, 0, 10), 1.0f)});
    ParticleSystemRenderer& renderer = *drawn.renderer;
    ParticleMeshList list;
    ASSERT_NO_FATAL_FAILURE(DrawWithTwoSetTriangle(world, drawn, list));
    const ParticleRenderSettings& settings = renderer.GetSettings();
    ParticleRenderData data;
    ParticleRenderSettings copy;
    renderer.PrepareRenderData(*drawn.system, CameraAtOrigin(), CameraAtOrigin().worldToCamera, drawn.system->GetParticles(), data, copy);
    // A 4 x 4 sheet on both channels, frame value 0.3 of 16 frames: frame position 4.8.
    data.tileWord = 4u | (4u << 12) | ((0x3u | kSheetFlagFrameValues) << 24);
    data.frameCount = 16.0f;
    data.reciprocalTiles[0] = data.reciprocalTiles[1] = 0.25f;
    ParticleGeometryScratch scratch;
    ASSERT_TRUE(scratch.Allocate(1, true, false));
    // CompleteRenderData is not run here, so the colours and frame values are filled in by hand,
    // for the full group of four.
    for (int i = 0; i < 4; ++i)
    {
        scratch.colors[i] = ColorRGBA32(255, 255, 255, 255);
        scratch.frameValues[i] = 0.3f;
    }
    std::vector<uint8_t> vertices(size_t(list.totalVertexCount) * settings.vertexStride);
    std::vector<uint16_t> indices(list.totalIndexCount);
    BuildMeshParticleGeometry(vertices.data(), indices.data(), data, copy, drawn.system->GetModules(), drawn.system->GetParticles(), scratch, list);
    scratch.Release();
    // Position, colour, set 0 (2 floats), set 1 (4 floats): vertex 0's (0, 0) becomes frame 4's
    // corner (0, 0.5) on set 0 and frame 5's (0.25, 0.5) on set 1, with the blend 0.8.
    ASSERT_EQ(40u, settings.vertexStride);
    float channel0[2], channel1[4];
    std::memcpy(channel0, vertices.data() + 16, 8);
    std::memcpy(channel1, vertices.data() + 24, 16);
    // Frame 4 is the first tile of the second row. Rows count from the top while v counts from the
    // bottom, so its lower edge is at 1 - 2 x 0.25 = 0.5. Frame 5 is its right neighbour and
    // starts at u 0.25.
    EXPECT_FLOAT_EQ(0.0f, channel0[0]);
    EXPECT_FLOAT_EQ(0.5f, channel0[1]);
    EXPECT_FLOAT_EQ(0.25f, channel1[0]);
    EXPECT_FLOAT_EQ(0.5f, channel1[1]);
    EXPECT_NEAR(0.8f, channel1[2], 1e-5f);
    // The fourth float of the second set is the unrounded frame position, 0.3 x 16, and the third
    // is its fraction.
    EXPECT_NEAR(4.8f, channel1[3], 1e-5f);
    for (uint32_t i = 0; i < list.meshCount; ++i)
        ReleaseSharedMeshData(list.entries[i].mesh);
}

// The counterpart of the grid test for a sprite list. The mesh's coordinates are mapped into the
// rectangle of a sprite, and the frame after the last one does not wrap back to the first.
TEST(ParticleMeshGeometry, SpriteSheetMapsIntoTheRecordsAndHoldsTheLast)
{
    World world;
    DrawnSystem drawn(world, "mesh sprites", {Spark(Vector3f(0, 0, 10), 1.0f)});
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(128, 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    std::vector<Sprite*> sprites;
    const Rectf rects[3] = {Rectf(0, 0, 32, 32), Rectf(32, 0, 32, 32), Rectf(64, 32, 64, 32)};
    UVModule& uv = drawn.system->GetModules().uv;
    uv.SetEnabled(true);
    uv.mode = kUVModeSpriteList;
    // Both coordinate sets are selected, so the second one takes part in the mapping and shows the
    // next frame.
    uv.uvChannelMask = 3;
    uv.sprites.resize_uninitialized(0);
    for (const Rectf& rect : rects)
    {
        Sprite* sprite = ProduceSpriteTestObject<Sprite>();
        sprite->Initialize(texture->GetInstanceID(), rect, Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
        sprites.push_back(sprite);
        uv.sprites.push_back(SpriteData{sprite->GetInstanceID()});
    }
    ParticleSystemRenderer& renderer = *drawn.renderer;
    ParticleMeshList list;
    ASSERT_NO_FATAL_FAILURE(DrawWithTwoSetTriangle(world, drawn, list));
    const ParticleRenderSettings& settings = renderer.GetSettings();
    uv.UpdateSpriteData(renderer);
    ASSERT_EQ(3u, uv.GetSpriteFrameRecords().size());
    ParticleRenderData data;
    ParticleRenderSettings copy;
    renderer.PrepareRenderData(*drawn.system, CameraAtOrigin(), CameraAtOrigin().worldToCamera, drawn.system->GetParticles(), data, copy);
    ParticleGeometryScratch scratch;
    ASSERT_TRUE(scratch.Allocate(1, true, false));
    ParticleSystemRenderer::CompleteRenderData(drawn.system->GetModules(), scratch, drawn.system->GetParticles(), data, copy);
    ASSERT_EQ(3.0f, data.frameCount);
    // Frame position 2.5: set 0 shows sprite 2 and set 1, whose next frame would be 3, holds it.
    for (int i = 0; i < 4; ++i)
    {
        scratch.colors[i] = ColorRGBA32(255, 255, 255, 255);
        // Dividing by the three frames undoes the scaling in the builder and leaves the frame
        // position 2.5, halfway past the last sprite. Like the colours, it has to be set after
        // CompleteRenderData, which writes the scratch as well.
        scratch.frameValues[i] = 2.5f / 3.0f;
    }
    std::vector<uint8_t> vertices(size_t(list.totalVertexCount) * settings.vertexStride);
    std::vector<uint16_t> indices(list.totalIndexCount);
    BuildMeshParticleGeometry(vertices.data(), indices.data(), data, copy, drawn.system->GetModules(), drawn.system->GetParticles(), scratch, list);
    scratch.Release();
    // Sprite 2 covers u 0.5 .. 1, v 0.5 .. 1: vertex 1's (1, 0) lands on (1, 0.5), vertex 2's
    // (0, 1) on (0.5, 1), on both sets.
    ASSERT_EQ(40u, settings.vertexStride);
    // The sprite is 64 x 32 texels at (64, 32) in a texture of 128 x 64, which makes both ranges
    // 0.5 .. 1. Vertex 0's (0, 0) is its lower left corner.
    const float expected[3][2] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 1.0f}};
    for (uint32_t v = 0; v < 3; ++v)
    {
        float channel0[2], channel1[4];
        std::memcpy(channel0, vertices.data() + v * 40 + 16, 8);
        std::memcpy(channel1, vertices.data() + v * 40 + 24, 16);
        EXPECT_FLOAT_EQ(expected[v][0], channel0[0]) << v;
        EXPECT_FLOAT_EQ(expected[v][1], channel0[1]) << v;
        EXPECT_FLOAT_EQ(expected[v][0], channel1[0]) << v;
        EXPECT_FLOAT_EQ(expected[v][1], channel1[1]) << v;
    }
    for (uint32_t i = 0; i < list.meshCount; ++i)
        ReleaseSharedMeshData(list.entries[i].mesh);
    for (Sprite* sprite : sprites)
        DestroySpriteTestObject(sprite);
    DestroySpriteTestObject(texture);
}

// The mesh pivot is multiplied by the particle size twice: pivot 1 at size 2 shifts by 1 x 2 x 2 =
// 4. The axes do not map one to one either, as a pivot along z moves the mesh along -y.
TEST(ParticleMeshGeometry, PivotsMoveTheMeshBySizeTimesSize)
{
    struct Case
    {
        Vector3f pivot;
        Vector3f shift;
    };
    for (const Case& c : {Case{Vector3f(1, 0, 0), Vector3f(4, 0, 0)}, Case{Vector3f(0, 0, 1), Vector3f(0, -4, 0)}, Case{Vector3f(0, 0, 0), Vector3f(0, 0, 0)}})
    {
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, "pivot", {Spark(Vector3f(0, 0, 10), 2.0f)});
        Mesh* mesh = world.objects.Make<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
        ParticleRenderSettings& settings = drawn.renderer->GetWritableSettings();
        settings.m_RenderMode = kParticleRenderModeMesh;
        settings.m_RenderAlignment = kParticleAlignWorld;
        settings.m_Pivot = c.pivot;
        drawn.renderer->SetMesh(0, mesh->GetInstanceID());
        Schedule({drawn.renderer});
        installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
        ASSERT_FALSE(installed.Buffer().released.empty());
        const std::vector<uint8_t>& vertices = installed.Buffer().released.back().vertices;
        const uint32_t stride = drawn.renderer->GetSettings().vertexStride;
        // Mesh vertex (1, 0, 0) at size 2 lies at (2, 0, 10) before the pivot.
        const Vector3f p = VertexPosition(vertices.data(), stride, 1);
        EXPECT_NEAR(2.0f + c.shift.x, p.x, 1e-5f) << c.pivot.x << " " << c.pivot.z;
        EXPECT_NEAR(c.shift.y, p.y, 1e-5f) << c.pivot.x << " " << c.pivot.z;
        EXPECT_NEAR(10.0f, p.z, 1e-5f);
    }
}

// Checks the basis each mesh particle is built with, by where two vertices and a normal land: 3D
// rotation and size, the sign change for shapes that align to direction, and the fallbacks for
// directions of no length.
TEST(ParticleMeshGeometry, RotationsAndPerParticleBases)
{
    struct Case
    {
        const char* what;
        int32_t alignment;
        Vector3f position;
        Vector3f rotation; // 3D rotation when any is set
        Vector3f size;
        bool alignToDirection;
        // Mesh vertices (1, 0, 0) and (0, 1, 0), and the normal (1, 0, 0), where they land.
        Vector3f x, y, normal;
    };
    const float kHalfPi = 1.57079637f;
    // In the first case vertex (0, 1, 0) is scaled to (0, 2, 0), turned to (-2, 0, 0) and moved by
    // the position to (8, 0, 0), so scaling comes before rotation. The opposite turn of the second
    // case gives (2, 0, 0) and so (12, 0, 0). The z size of 3 has no effect, as the triangle lies
    // in the plane z = 0.
    const Case cases[] = {
        // Turned a quarter about z, sizes (1, 2, 3): x goes to y, y (times 2) to -x.
        {"3D rotation and size", kParticleAlignWorld, Vector3f(10, 0, 0), Vector3f(0, 0, kHalfPi), Vector3f(1, 2, 3), false, Vector3f(10, 1, 0),
            Vector3f(8, 0, 0), Vector3f(0, 1, 0)},
        // With the shape aligning to direction the 3D angles are negated: a quarter the other way.
        {"aligned to direction", kParticleAlignWorld, Vector3f(10, 0, 0), Vector3f(0, 0, kHalfPi), Vector3f(1, 2, 3), true, Vector3f(10, -1, 0),
            Vector3f(12, 0, 0), Vector3f(0, -1, 0)},
        // A turn about x then the identity otherwise: y goes to z.
        {"about x", kParticleAlignWorld, Vector3f(0, 0, 5), Vector3f(kHalfPi, 0, 0), Vector3f(1, 1, 1), false, Vector3f(1, 0, 5),
            Vector3f(0, 0, 6), Vector3f(1, 0, 0)},
        // Facing a camera it sits on: d falls back to (0, 0, 1); c = up x d = (1, 0, 0).
        {"facing at the camera", kParticleAlignFacing, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 1, 1), false, Vector3f(1, 0, 0),
            Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        // At rest: d (0, 0, 1) and c (1, 0, 0), the identity.
        {"velocity at rest", kParticleAlignVelocity, Vector3f(0, 0, 5), Vector3f(0, 0, 0), Vector3f(1, 1, 1), false, Vector3f(1, 0, 5),
            Vector3f(0, 1, 5), Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        InstalledDevice installed;
        World world;
        DrawnSystem drawn(world, c.what, {Spark(c.position, 1.0f)});
        ParticleSystemParticles& particles = drawn.system->GetParticles();
        const bool rotated3D = c.rotation.x != 0.0f || c.rotation.y != 0.0f || c.rotation.z != 0.0f;
        if (rotated3D)
        {
            // The particles are switched to three rotation axes before the axes are written, and
            // only in the cases that turn, so the others run without 3D rotation.
            particles.Enable3DRotation();
            for (int k = 0; k < 3; ++k)
                particles.rotation[k][0] = c.rotation[k];
        }
        // Three-axis sizes are used in every case, and sizes of 1 then leave the mesh as it is.
        particles.Enable3DSize();
        for (int k = 0; k < 3; ++k)
            particles.startSize[k][0] = c.size[k];
        if (c.alignToDirection)
        {
            drawn.system->GetModules().shape.SetEnabled(true);
            drawn.system->GetModules().shape.alignToDirection = true;
        }
        Mesh* mesh = world.objects.Make<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const Vector3f normals[3] = {Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)};
        mesh->SetVertices(positions, 3);
        mesh->SetNormals(normals, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0));
        ParticleRenderSettings& settings = drawn.renderer->GetWritableSettings();
        settings.m_RenderMode = kParticleRenderModeMesh;
        settings.m_RenderAlignment = c.alignment;
        drawn.renderer->SetMesh(0, mesh->GetInstanceID());
        Schedule({drawn.renderer});
        installed.device.GetGeometryJobTasks().FinishDynamicGeometryJob(installed.device);
        ASSERT_FALSE(installed.Buffer().released.empty()) << c.what;
        const std::vector<uint8_t>& vertices = installed.Buffer().released.back().vertices;
        const uint32_t stride = drawn.renderer->GetSettings().vertexStride;
        ASSERT_GE(vertices.size(), size_t(3) * stride) << c.what;
        // Vertex 0 sits at the mesh origin and would say nothing about the basis, so the positions
        // come from vertices 1 and 2. The third value is the normal of vertex 0, read by starting
        // 12 bytes into the vertex, behind its position.
        const Vector3f got[3] = {VertexPosition(vertices.data(), stride, 1), VertexPosition(vertices.data(), stride, 2),
            VertexPosition(vertices.data() + 12, stride, 0)};
        const Vector3f want[3] = {c.x, c.y, c.normal};
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(want[v][k], got[v][k], 1e-5f) << c.what << ": " << (v == 0 ? "x" : v == 1 ? "y" : "normal") << " component " << k;
    }
}
