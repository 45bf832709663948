// Particle drawing against hand loops over the same data: billboard building of 100,000 particles
// against a loop writing the same view-facing quads (position, normal, colour, UV); the render sort
// by depth against std::sort of the same keys; the draw path's main-thread part for 200 renderers
// against building their geometry on the main thread; mesh particles against memcpy of the mesh
// per particle and a hand transform loop.
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The count divides by four, so the billboard buffer below holds whole groups of four quads with
// nothing left over.
const size_t kBillboardCount = 100000;

// Input shared by the billboard and sort benchmarks: one particle container, hand-written render
// data, colours in scratch and the output buffer. The render data is set field by field here
// instead of through PrepareRenderData, so a new field that the builder reads has to be set in the
// constructor too.
struct DrawnParticles
{
    DrawnParticles() : p(ParticleSystemParticles::Create(kMemParticles)), modules(kMemParticles)
    {
        // Reserves 32 elements more than are used. The fill below runs to the capacity and not to
        // the size, so elements past the last particle also hold defined values for code that
        // reads beyond the count.
        p->Reserve(kBillboardCount + 32);
        p->Resize(kBillboardCount);
        const size_t padded = p->position[0].capacity();
        // Only the arrays the container keeps without optional groups.
        auto fill = [padded](auto& array, auto value) {
            // Both bounds are needed: the first array's capacity sets the range, and an array with
            // a smaller capacity stops at its own end. One with no storage gets no writes.
            for (size_t i = 0; i < padded && i < array.capacity(); ++i)
                array.data()[i] = value(i);
        };
        for (int k = 0; k < 3; ++k)
        {
            // The remainder by 97 spreads the values without a random generator, so every run has
            // the same input. For particle 40, x is 120 % 97 = 23, giving 2.3, and z is 200 % 97 =
            // 6, giving 20.6. Depths thus stay between 20 and 29.6, with only 97 different values.
            fill(p->position[k], [k](size_t i) { return float((i * size_t(k + 3)) % 97) * 0.1f + (k == 2 ? 20.0f : 0.0f); });
            fill(p->velocity[k], [](size_t) { return 0.0f; });
            fill(p->animatedVelocity[k], [](size_t) { return 0.0f; });
            fill(p->rotation[k], [](size_t i) { return float(i % 13) * 0.1f; });
            fill(p->startSize[k], [](size_t) { return 0.5f; });
        }
        fill(p->color, [](size_t) { return ColorRGBA32(0, 255, 255, 255); });
        // The product is cut to 32 bits, and because the multiplier is odd no two of these
        // particles share a seed. Particle 2 gets 5308871522 - 4294967296 = 1013904226.
        fill(p->randomSeed, [](size_t i) { return uint32_t(i * 2654435761u); });
        fill(p->agePercent, [](size_t) { return 50.0f; });
        fill(p->invStartLifetime, [](size_t) { return 0.5f; });
        settings.SetDefaults();
        settings.m_MaxParticleSize = 100.0f;
        // Clears the whole struct first, so each field not assigned below is zero, including the
        // other entries of depthRow and sizeLimitSlopes. This has to come before the assignments.
        std::memset(&data, 0, sizeof(data));
        data.cameraMatrix = Matrix4x4f::identity;
        // Negating z makes the camera look along positive world z, with the particles at camera
        // depths of -20 to -29.6. Such a matrix is its own inverse, which is why cameraToWorld can
        // be a plain copy of it.
        data.cameraMatrix.Get(2, 2) = -1.0f;
        data.cameraToWorld = data.cameraMatrix;
        data.simulationToWorld = Matrix4x4f::identity;
        data.simulationToCamera = data.cameraMatrix;
        data.localAlignment = Matrix4x4f::identity;
        // Must agree with the camera matrix: depth is the dot product of this row with the
        // position, here simply -z.
        data.depthRow[2] = -1.0f;
        // The limit is this slope times the depth. At depth -20 it is 40, far above the particle
        // size of 0.5, so the clamp is computed for each particle but never shrinks one.
        data.sizeLimitSlopes[1] = -2.0f;
        data.tileWord = 1 | (1 << 12);
        data.frameCount = 1.0f;
        data.bendWeight = 0.7f;
        data.systemScale = Vector3f(1, 1, 1);
        scratch.Allocate(kBillboardCount, false, false);
        // The colours are copied by hand because this fixture does not run CompleteRenderData.
        // Four bytes a particle matches the 32-bit colour.
        std::memcpy(scratch.colors, p->color.data(), kBillboardCount * 4);
        // Rounds the count up to groups of four particles, each 16 vertices of 36 bytes: 25000 *
        // 16 * 36 = 14,400,000 bytes. A vertex is 12 bytes of position, 12 of normal, 4 of colour
        // and 8 of UV.
        vertices.resize(((kBillboardCount + 3) / 4) * 16 * 36);
    }
    ~DrawnParticles()
    {
        // The fixture owns both allocations and must give them back itself, as p is a raw pointer
        // and scratch was filled by an explicit Allocate.
        scratch.Release();
        p->Release();
    }
    ParticleSystemParticles* p;
    ParticleSystemModules modules;
    ParticleRenderSettings settings;
    ParticleRenderData data;
    ParticleGeometryScratch scratch;
    std::vector<uint8_t> vertices;
};
} // namespace

static void BM_ParticleBillboards_Build(benchmark::State& state)
{
    DrawnParticles d;
    for (auto _ : state)
    {
        // Each iteration overwrites the same buffer from unchanged input, so the allocation and
        // the filling of the particles stay out of the measured time.
        SelectAndBuildBillboards(d.vertices.data(), d.data, d.settings, d.modules, *d.p, d.scratch);
        benchmark::DoNotOptimize(d.vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBillboardCount));
}
BENCHMARK(BM_ParticleBillboards_Build);

// The baseline: the same quads (centres through the simulation-to-world matrix, rotated corners
// on the camera's right and up axes, the depth's size limit, bent normals, colour, corner UVs)
// written by one plain loop.
static void BM_ParticleBillboards_HandLoop(benchmark::State& state)
{
    DrawnParticles d;
    // Corner order is top left, top right, bottom right, bottom left. It must match the xs and ys
    // tables further down, or the texture would be mirrored or turned.
    const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};
    const float* m = d.data.simulationToWorld.m_Data;
    const float* cam = d.data.cameraToWorld.m_Data;
    // The matrix is stored by columns, so the first column is the camera's right axis and the
    // second its up axis. Here they are (1, 0, 0) and (0, 1, 0).
    const float right[3] = {cam[0], cam[1], cam[2]}, up[3] = {cam[4], cam[5], cam[6]};
    for (auto _ : state)
    {
        uint8_t* out = d.vertices.data();
        for (size_t i = 0; i < kBillboardCount; ++i)
        {
            const float px = d.p->position[0][i], py = d.p->position[1][i], pz = d.p->position[2][i];
            const float centre[3] = {m[0] * px + m[4] * py + m[8] * pz + m[12], m[1] * px + m[5] * py + m[9] * pz + m[13],
                m[2] * px + m[6] * py + m[10] * pz + m[14]};
            const float depth = d.data.depthRow[0] * px + d.data.depthRow[1] * py + d.data.depthRow[2] * pz + d.data.depthRow[3];
            const float size = d.p->startSize[0][i];
            // Half the size, since corners are measured from the centre. With size 0.5 and depth
            // -20 it is 0.5 * min(0.5, 40) = 0.25. Both the slope and the depth are negative,
            // which makes the limit positive.
            const float h = 0.5f * std::fmin(size, d.data.sizeLimitSlopes[1] * depth);
            const float a = d.p->rotation[2][i];
            const float c = std::cos(a), s = std::sin(a);
            float r2[3], u2[3];
            // Turns the two axes once per particle instead of turning each of the four corners. A
            // positive angle moves the right axis towards minus up, so the quad turns clockwise on
            // screen.
            for (int k = 0; k < 3; ++k)
            {
                r2[k] = c * right[k] - s * up[k];
                u2[k] = s * right[k] + c * up[k];
            }
            const float xs[4] = {-h, h, h, -h}, ys[4] = {h, h, -h, -h};
            const uint32_t color = std::bit_cast<uint32_t>(d.p->color[i]);
            for (int k = 0; k < 4; ++k)
            {
                float o[3];
                for (int j = 0; j < 3; ++j)
                    o[j] = r2[j] * xs[k] + u2[j] * ys[k];
                const float l = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
                // The normal points from the centre to the corner and has the length bendWeight,
                // not one. For h = 0.25 the corner lies 0.354 away, so the factor is about 1.98
                // and the components are about 0.495 in size. A particle of size zero has no such
                // direction; the test gives it a zero normal instead of dividing by zero.
                const float inv = l > 0.0f ? d.data.bendWeight / l : 0.0f;
                const float vertex[6] = {centre[0] + o[0], centre[1] + o[1], centre[2] + o[2], o[0] * inv, o[1] * inv, o[2] * inv};
                // Offsets 0, 24 and 28 and the step of 36 are the interleaved layout that the
                // vertex buffer was sized for. Copying bytes avoids writing floats through a byte
                // pointer.
                std::memcpy(out, vertex, 24);
                std::memcpy(out + 24, &color, 4);
                const float uv[2] = {us[k], vs[k]};
                std::memcpy(out + 28, uv, 8);
                out += 36;
            }
        }
        benchmark::DoNotOptimize(d.vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBillboardCount));
}
BENCHMARK(BM_ParticleBillboards_HandLoop);

static void BM_ParticleRenderSort_ByDepth(benchmark::State& state)
{
    DrawnParticles d;
    ParticleGeometryScratch scratch;
    // A separate scratch, because the fixture's own is allocated with the last flag false and this
    // run needs the sort list.
    scratch.Allocate(kBillboardCount, false, true);
    Matrix4x4f inverse;
    // Inverted once outside the loop, so only the sort with its key computation is timed.
    Matrix4x4f::InvertAffine(d.data.simulationToCamera, inverse);
    for (auto _ : state)
    {
        ParticleSystemRenderer::ComputeSortOrder(d.data.simulationToCamera, inverse, *d.p, kParticleSortByDepth, scratch.sortList);
        benchmark::DoNotOptimize(scratch.sortList);
    }
    scratch.Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBillboardCount));
}
BENCHMARK(BM_ParticleRenderSort_ByDepth);

// The baseline: the same keys computed the same way, sorted by std::sort.
static void BM_ParticleRenderSort_StdSort(benchmark::State& state)
{
    DrawnParticles d;
    std::vector<ParticleSortEntry> entries(kBillboardCount);
    for (auto _ : state)
    {
        // The keys are rebuilt in index order on each iteration. Without this, every pass after
        // the first would sort data that is already in order.
        for (size_t i = 0; i < kBillboardCount; ++i)
        {
            const float depth = -d.p->position[2][i];
            // Keeps every key strictly negative, which the bitwise comparison below relies on. A
            // particle at or behind the camera plane gets -0.000001, and so does a depth that is
            // not a number, because the comparison is then false.
            entries[i] = ParticleSortEntry{uint32_t(i), depth < -0.000001f ? depth : -0.000001f};
        }
        // Among negative floats a larger magnitude has larger bits when read as unsigned, so the
        // greater-than puts the farthest particle first: -29.6 (0xC1ECCCCD) comes before -20
        // (0xC1A00000). About a thousand particles share each depth, and std::sort leaves the
        // order within such a group open.
        std::sort(entries.begin(), entries.end(),
            [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return std::bit_cast<uint32_t>(a.key) > std::bit_cast<uint32_t>(b.key); });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBillboardCount));
}
BENCHMARK(BM_ParticleRenderSort_StdSort);

// The draw path for 200 renderers of 200 particles each on a recording device with a job queue of
// 1 or 4 workers: the main thread's part (sizing, preparation and scheduling; the jobs build on the
// workers) against building the same geometry on the main thread.
namespace
{
// Holds a registered device, a world with its job workers, the renderers and a camera for both
// draw path benchmarks. The device is declared before the world and so is destroyed after it.
struct DrawPathScene
{
    DrawPathScene(int renderers, int workers) : world(workers)
    {
        device.logCalls = false;
        device.GetRecordingGeometryBuffer().keepReleased = false;
        SetGfxDevice(&device);
        std::vector<ManagedParticle> sparks(200);
        for (size_t i = 0; i < sparks.size(); ++i)
        {
            sparks[i] = ManagedParticle{};
            // A grid of 20 by 10 at depth 20, with x from -10 to 9 and y from -5 to 4. Particle 47
            // lands at (-3, -3, 20).
            sparks[i].position = Vector3f(float(i % 20) - 10.0f, float(i / 20) - 5.0f, 20.0f);
            sparks[i].startSize = Vector3f(0.3f, 0.3f, 0.3f);
            sparks[i].color = ColorRGBA32(0, 255, 255, 255);
            sparks[i].randomSeed = uint32_t(i + 1);
            // Three of four seconds remain, so each particle is a quarter through its life.
            sparks[i].startLifetime = 4.0f;
            sparks[i].remainingLifetime = 3.0f;
        }
        for (int r = 0; r < renderers; ++r)
        {
            GameObject* object = world.MakeObject("bench");
            ParticleSystem* system = world.AddSystem(object);
            ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
            object->AddComponentInternal(renderer);
            // Set before the particles are handed over, so that their positions count as world
            // positions from the start.
            system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
            system->SetParticles(sparks.data(), int(sparks.size()));
            list.push_back(renderer);
        }
        camera.orthographic = false;
        camera.farClip = 100.0f;
        camera.farClipViewWidth = 200.0f;
        camera.worldToCamera = Matrix4x4f::identity;
        camera.worldToCamera.Get(2, 2) = -1.0f;
        camera.velocity = Vector3f(0, 0, 0);
    }
    ~DrawPathScene()
    {
        // The order matters: first the jobs end, then the device finishes the geometry they were
        // building, and only then is the device unregistered. Jobs still running past this point
        // could touch members that are about to be destroyed.
        ParticleSystem::WaitForPendingGeometryJobs();
        device.GetGeometryJobTasks().FinishDynamicGeometryJob(device);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    ParticleTest::World world;
    std::vector<ParticleSystemRenderer*> list;
    ParticleCullingCamera camera;
};
} // namespace

static void BM_ParticleDrawPath_200Renderers(benchmark::State& state)
{
    DrawPathScene scene(200, int(state.range(0)));
    for (auto _ : state)
    {
        // The only timed call. It returns once the work is scheduled, so the figure leaves out
        // what the workers still have to do.
        ScheduleParticleGeometryJobs(scene.list.data(), int32_t(scene.list.size()), scene.camera, scene.camera.worldToCamera);
        state.PauseTiming();
        // Waiting and finishing happen with the clock stopped, and every iteration needs them, so
        // that the next one starts with no jobs left over from this one.
        ParticleSystem::WaitForPendingGeometryJobs();
        scene.device.GetGeometryJobTasks().FinishDynamicGeometryJob(scene.device);
        state.ResumeTiming();
    }
    // Items are renderers here, not particles: each stands for 200 particles. The main-thread
    // baseline counts the same way, so the two rates can be compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
// Real time is used so that both draw path benchmarks are judged by the wall clock.
BENCHMARK(BM_ParticleDrawPath_200Renderers)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

// The baseline: the same preparation and billboards built one renderer after another on the main
// thread into one buffer.
static void BM_ParticleDrawPath_MainThreadBuild(benchmark::State& state)
{
    DrawPathScene scene(200, 1);
    // 200 renderers of 200 particles with 4 vertices of 36 bytes come to 5,760,000 bytes.
    std::vector<uint8_t> vertices(200 * 200 * 4 * 36);
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        for (ParticleSystemRenderer* renderer : scene.list)
        {
            ParticleSystem& system = *renderer->GetParticleSystem();
            renderer->ComputeVertexFormat();
            ParticleRenderData data;
            ParticleRenderSettings settings;
            // The steps depend on each other: this call fills data and settings,
            // CompleteRenderData then works on them with the allocated scratch, and the builder
            // reads all three.
            renderer->PrepareRenderData(system, scene.camera, scene.camera.worldToCamera, system.GetParticles(), data, settings);
            ParticleGeometryScratch scratch;
            scratch.Allocate(system.GetParticles().GetParticleCount(), false, false);
            ParticleSystemRenderer::CompleteRenderData(system.GetModules(), scratch, system.GetParticles(), data, settings);
            SelectAndBuildBillboards(out, data, settings, system.GetModules(), system.GetParticles(), scratch);
            scratch.Release();
            // Each renderer owns a fixed slice of 28,800 bytes. The step holds only for 200
            // particles at 36 bytes a vertex; change the particle count or the format and this
            // line and the buffer size must change with it.
            out += 200 * 4 * 36;
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_ParticleDrawPath_MainThreadBuild)->UseRealTime();

// Mesh particles: 2000 particles of a 24-vertex mesh (position, normal, colour, UV) built by the
// mesh builder, against copying the mesh's vertices once per particle and a hand loop that moves,
// scales and colours each copy.
namespace
{
const uint32_t kMeshParticles = 2000;
const uint32_t kMeshVertices = 24;

// Builds one system of mesh particles and takes it through all the steps before the build itself,
// so that the benchmarks time only the vertex work. It also keeps the mesh as plain floats for the
// hand loop.
struct MeshParticleScene
{
    MeshParticleScene() : world(1)
    {
        SetGfxDevice(&device);
        std::vector<ManagedParticle> sparks(kMeshParticles);
        for (size_t i = 0; i < sparks.size(); ++i)
        {
            sparks[i] = ManagedParticle{};
            sparks[i].position = Vector3f(float(i % 40) - 20.0f, float(i / 40) - 25.0f, 20.0f);
            sparks[i].startSize = Vector3f(0.3f, 0.3f, 0.3f);
            sparks[i].color = ColorRGBA32(0, 255, 255, 255);
            sparks[i].randomSeed = uint32_t(i + 1);
            sparks[i].startLifetime = 4.0f;
            sparks[i].remainingLifetime = 3.0f;
        }
        GameObject* object = world.MakeObject("mesh bench");
        system = world.AddSystem(object);
        renderer = world.objects.Make<ParticleSystemRenderer>();
        object->AddComponentInternal(renderer);
        system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        system->SetParticles(sparks.data(), int(sparks.size()));

        Mesh* mesh = world.objects.Make<Mesh>();
        std::vector<Vector3f> positions(kMeshVertices), normals(kMeshVertices);
        std::vector<Vector2f> uvs(kMeshVertices);
        std::vector<uint16_t> triangles;
        for (uint32_t v = 0; v < kMeshVertices; ++v)
        {
            // Six layers of four corners, 0.2 apart in z from -0.5 to 0.5. Vertex 7 is (0.5, 0.5,
            // -0.3).
            positions[v] = Vector3f(float(v % 2) - 0.5f, float((v / 2) % 2) - 0.5f, float(v / 4) * 0.2f - 0.5f);
            normals[v] = Vector3f(0, 0, -1);
            uvs[v] = Vector2f(float(v % 2), float((v / 2) % 2));
        }
        for (uint16_t q = 0; q < kMeshVertices / 4; ++q)
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                triangles.push_back(uint16_t(q * 4 + k));
        mesh->SetVertices(positions.data(), kMeshVertices);
        mesh->SetNormals(normals.data(), kMeshVertices);
        mesh->SetUV2D(0, uvs.data(), kMeshVertices);
        mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, true, 0);
        renderer->GetWritableSettings().m_RenderMode = kParticleRenderModeMesh;
        // World alignment keeps the meshes from turning towards the camera, which fits the hand
        // loop: it only scales and moves.
        renderer->GetWritableSettings().m_RenderAlignment = kParticleAlignWorld;
        renderer->SetMesh(0, mesh->GetInstanceID());
        // Comes after the render mode, alignment and mesh are set, so the format is worked out
        // from the final setup.
        renderer->ComputeVertexFormat();

        ParticleCullingCamera camera;
        camera.orthographic = false;
        camera.farClip = 100.0f;
        camera.farClipViewWidth = 200.0f;
        camera.worldToCamera = Matrix4x4f::identity;
        camera.worldToCamera.Get(2, 2) = -1.0f;
        camera.velocity = Vector3f(0, 0, 0);
        ParticleSystemParticles& particles = system->GetParticles();
        renderer->PrepareRenderData(*system, camera, camera.worldToCamera, particles, data, settings);
        // Cleared before it is filled because the destructor walks meshCount entries whatever the
        // result was.
        std::memset(&list, 0, sizeof(list));
        // True only if the list was built and covers all 2000 * 24 = 48,000 vertices, so a partly
        // filled list cannot pass as a fast build.
        ok = renderer->BuildParticleMeshList(list, particles) && list.totalVertexCount == kMeshParticles * kMeshVertices;
        scratch.Allocate(particles.GetParticleCount(), false, false);
        ParticleSystemRenderer::CompleteRenderData(system->GetModules(), scratch, particles, data, settings);
        // Sized by the stride that PrepareRenderData left in settings: 48,000 vertices at 36 bytes
        // are 1,728,000 bytes.
        vertices.resize(size_t(list.totalVertexCount) * settings.vertexStride);
        // Output indices take four bytes each, although the mesh's own triangles are given as
        // 16-bit values.
        indices.resize(size_t(list.totalIndexCount) * 4);
        for (uint32_t v = 0; v < kMeshVertices; ++v)
        {
            // Nine floats make up the 36 bytes of a vertex. The zero in the seventh place only
            // reserves the four colour bytes, which are written per particle later.
            const float row[9] = {positions[v].x, positions[v].y, positions[v].z, normals[v].x, normals[v].y, normals[v].z, 0, uvs[v].x, uvs[v].y};
            source.insert(source.end(), row, row + 9);
        }
    }
    ~MeshParticleScene()
    {
        // The list holds references to shared mesh data, which are given back one by one here
        // while the device is still registered.
        scratch.Release();
        for (uint32_t i = 0; i < list.meshCount; ++i)
            if (list.entries[i].mesh != nullptr)
                ReleaseSharedMeshData(list.entries[i].mesh);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    ParticleTest::World world;
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;
    ParticleRenderData data;
    ParticleRenderSettings settings;
    ParticleMeshList list;
    ParticleGeometryScratch scratch;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    // The mesh's vertices interleaved as the output holds them: position, normal, colour, UV.
    std::vector<float> source;
    bool ok = false;
};
} // namespace

static void BM_ParticleMeshes_Build(benchmark::State& state)
{
    MeshParticleScene scene;
    // The comparison with the hand loop is fair only if both write the same bytes, so another
    // layout or a short list ends the run with an error instead of a misleading figure.
    if (!scene.ok || scene.settings.vertexStride != 36)
    {
        state.SkipWithError("the mesh list did not take every particle at 36 bytes a vertex");
        return;
    }
    const ParticleSystemParticles& particles = scene.system->GetParticles();
    for (auto _ : state)
    {
        BuildMeshParticleGeometry(scene.vertices.data(), scene.indices.data(), scene.data, scene.settings, scene.system->GetModules(), particles,
            scene.scratch, scene.list);
        benchmark::DoNotOptimize(scene.vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshParticles);
}
BENCHMARK(BM_ParticleMeshes_Build);

// The baseline: memcpy of the mesh's vertices for each particle, then the copy moved to the
// particle, scaled by its size and given its colour.
static void BM_ParticleMeshes_MemcpyAndHandLoop(benchmark::State& state)
{
    MeshParticleScene scene;
    const ParticleSystemParticles& particles = *&scene.system->GetParticles();
    const size_t meshBytes = size_t(kMeshVertices) * 36;
    std::vector<uint8_t> staged(meshBytes);
    for (uint32_t v = 0; v < kMeshVertices; ++v)
    {
        const float* row = &scene.source[size_t(v) * 9];
        // Position and normal go to bytes 0 to 23 and the UV to bytes 28 to 35. The four colour
        // bytes between them stay zero until a particle's colour is written.
        std::memcpy(staged.data() + v * 36, row, 24);
        std::memcpy(staged.data() + v * 36 + 28, row + 7, 8);
    }
    for (auto _ : state)
    {
        uint8_t* out = scene.vertices.data();
        for (uint32_t p = 0; p < kMeshParticles; ++p)
        {
            // A fresh copy is needed for each particle because the loop below changes positions in
            // place.
            std::memcpy(out, staged.data(), meshBytes);
            const float x = particles.position[0][p], y = particles.position[1][p], z = particles.position[2][p];
            const float size = particles.startSize[0][p];
            // Colours come from scratch, which CompleteRenderData was given, rather than from the
            // particle container.
            const ColorRGBA32 color = scene.scratch.colors[p];
            for (uint32_t v = 0; v < kMeshVertices; ++v)
            {
                float* position = reinterpret_cast<float*>(out + v * 36);
                // Vertex 0 of particle 0 has x = -20 + 0.3 * -0.5 = -20.15. One size serves all
                // three axes, and since nothing is rotated the normals can stay as copied.
                position[0] = x + size * position[0];
                position[1] = y + size * position[1];
                position[2] = z + size * position[2];
                std::memcpy(out + v * 36 + 24, &color, 4);
            }
            out += meshBytes;
        }
        benchmark::DoNotOptimize(scene.vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshParticles);
}
BENCHMARK(BM_ParticleMeshes_MemcpyAndHandLoop);
