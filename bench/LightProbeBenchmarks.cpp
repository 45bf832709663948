// The light probe walk against what it stands on, in the same run: 100,000 objects that move a
// little every frame, each walked from the cell it ended in the frame before
// (LightProbeData::GetTetrahedronWeights), against computing the weights in each object's known
// cell directly (the same single-precision matrix product with no search). The probes are an
// 8 x 8 x 8 grid whose cubes are cut into six tetrahedra each, with our own writer's cells.
// And the render-node fill: the base fill and the light-probe fill of 10,000 providers that move a
// little every frame, against a plain copy of the same fields with the same probe sampling. And the
// proxy-volume fill of a 32 x 32 x 32 grid over the same probes: 4 workers against 1.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Tools/DataWriter/LightProbeCells.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kGrid = 8;
constexpr size_t kObjects = 100000;

// x runs fastest, then y, then z, which must match the order in which GridProbes adds positions:
// (1, 2, 3) gives (3 * 8 + 2) * 8 + 1 = 209.
int32_t ProbeIndex(int x, int y, int z) { return (z * kGrid + y) * kGrid + x; }

// Built on the first call and kept for the life of the process, so the benchmarks share one set of
// 512 probes and 343 * 6 = 2058 tetrahedra.
const LightProbeData& GridProbes()
{
    static LightProbeData* s_Data = [] {
        LightProbeData* data = new LightProbeData();
        std::vector<Vector3f> positions;
        for (int z = 0; z < kGrid; ++z)
            for (int y = 0; y < kGrid; ++y)
                for (int x = 0; x < kGrid; ++x)
                    positions.push_back(Vector3f(float(x), float(y), float(z)));
        // Every cube into the six tetrahedra along the axis orders: neighbouring cubes share faces.
        const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        std::vector<std::array<int32_t, 4>> cells;
        for (int z = 0; z + 1 < kGrid; ++z)
            for (int y = 0; y + 1 < kGrid; ++y)
                for (int x = 0; x + 1 < kGrid; ++x)
                    for (const int* order : orders)
                    {
                        // Walks from the cube's low corner to the opposite one, a step along one
                        // axis at a time. Order {1, 0, 2} in the first cube visits (0,0,0),
                        // (0,1,0), (1,1,0) and (1,1,1), which are probes 0, 8, 9 and 73. The six
                        // orders share that diagonal and together fill the cube.
                        int c[3] = {x, y, z};
                        std::array<int32_t, 4> cell;
                        cell[0] = ProbeIndex(c[0], c[1], c[2]);
                        for (int step = 0; step < 3; ++step)
                        {
                            ++c[order[step]];
                            cell[size_t(step) + 1] = ProbeIndex(c[0], c[1], c[2]);
                        }
                        cells.push_back(cell);
                    }
        BuildLightProbeCells(positions, cells, *data);
        return data;
    }();
    return *s_Data;
}

struct Objects
{
    // Two places per object a small step apart; frames alternate between them.
    std::vector<Vector3f> places[2];
    // The cell found for the place at the same index in places, so both arrays must be filled
    // together.
    std::vector<int32_t> cells[2];
};

const Objects& MovingObjects()
{
    static Objects* s_Objects = [] {
        Objects* objects = new Objects();
        const LightProbeData& data = GridProbes();
        std::mt19937 random(82);
        // Keeps a 0.25 margin to the grid's edge. A step of at most 0.05 then leaves the second
        // place between 0.2 and 6.8, still inside the probes.
        std::uniform_real_distribution<float> inside(0.25f, float(kGrid - 1) - 0.25f);
        std::uniform_real_distribution<float> step(-0.05f, 0.05f);
        for (size_t i = 0; i < kObjects; ++i)
        {
            const Vector3f a(inside(random), inside(random), inside(random));
            const Vector3f b = a + Vector3f(step(random), step(random), step(random));
            for (int k = 0; k < 2; ++k)
            {
                const Vector3f& place = k == 0 ? a : b;
                // The cell goes in as the start of the search and comes back as the cell found.
                // These long searches from cell 0 happen once, during set-up.
                int32_t cell = 0;
                float w[4], t = 0.0f;
                data.GetTetrahedronWeights(place, cell, w, t);
                objects->places[k].push_back(place);
                objects->cells[k].push_back(cell);
            }
        }
        return objects;
    }();
    return *s_Objects;
}

void BM_LightProbeWalkFromLastCell(benchmark::State& state)
{
    const LightProbeData& data = GridProbes();
    const Objects& objects = MovingObjects();
    // A private copy, because the walk writes the cell it ends in back into it. It starts with the
    // cells of places[0], so frame starts at 1 and the first pass already makes a small move.
    std::vector<int32_t> last = objects.cells[0];
    int frame = 1;
    for (auto _ : state)
    {
        const std::vector<Vector3f>& places = objects.places[frame & 1];
        float sum = 0.0f;
        for (size_t i = 0; i < kObjects; ++i)
        {
            float w[4], t = 0.0f;
            data.GetTetrahedronWeights(places[i], last[i], w, t);
            sum += w[0];
        }
        benchmark::DoNotOptimize(sum);
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjects));
}

// Baseline: each object's cell is known; only its weights are computed.
void BM_LightProbeWeightsInKnownCell(benchmark::State& state)
{
    const LightProbeData& data = GridProbes();
    const Objects& objects = MovingObjects();
    int frame = 1;
    for (auto _ : state)
    {
        const std::vector<Vector3f>& places = objects.places[frame & 1];
        // Picked by the same parity as the places, so each cell belongs to the place it is used
        // with.
        const std::vector<int32_t>& cells = objects.cells[frame & 1];
        float sum = 0.0f;
        for (size_t i = 0; i < kObjects; ++i)
        {
            const Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[size_t(cells[i])];
            // Weights are measured from the cell's fourth probe, and the fourth weight is what the
            // others leave of 1. An object exactly on that probe has d = 0 and gets the weights 0,
            // 0, 0, 1.
            const Vector3f d = places[i] - data.positions[size_t(cell.indices[3])];
            float w[4];
            w[0] = cell.Get(0, 0) * d.x + cell.Get(0, 1) * d.y + cell.Get(0, 2) * d.z;
            w[1] = cell.Get(1, 0) * d.x + cell.Get(1, 1) * d.y + cell.Get(1, 2) * d.z;
            w[2] = cell.Get(2, 0) * d.x + cell.Get(2, 1) * d.y + cell.Get(2, 2) * d.z;
            w[3] = ((1.0f - w[0]) - w[1]) - w[2];
            // Without this the compiler could compute w[0] alone, since the sum uses nothing else.
            benchmark::DoNotOptimize(w);
            sum += w[0];
        }
        benchmark::DoNotOptimize(sum);
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjects));
}
}

namespace
{
// Must not exceed kObjects, because the providers take the first places and cells of the moving
// objects.
constexpr size_t kProviders = 10000;

// A probe-lit provider placed by the benchmark.
class BenchProvider : public RenderNodeProvider
{
public:
    BenchProvider() : RenderNodeProvider(1)
    {
        // Replaces the low two bits with 1 and keeps the other six: 0xFF would become 0xFD.
        m_ProbeUsageByte = static_cast<uint8_t>((m_ProbeUsageByte & ~3u) | 1u);
        m_FlagByte = static_cast<uint8_t>(m_FlagByte | (1u << kProviderReflectionProbesShift));
    }
    // The benchmarks call the fill methods directly, so this adds nothing to the queue and returns
    // -1.
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }
    int GetLayer() const override { return 3; }
    // Keeps the box centre and the matrix translation, elements 12 to 14, in agreement. The
    // previous matrix is left as it was.
    void Place(const Vector3f& center)
    {
        m_TransformInfo.worldAABB = AABB(center, Vector3f(0.1f, 0.1f, 0.1f));
        m_TransformInfo.worldMatrix.SetIdentity();
        m_TransformInfo.worldMatrix[12] = center.x;
        m_TransformInfo.worldMatrix[13] = center.y;
        m_TransformInfo.worldMatrix[14] = center.z;
    }
};

// Node i belongs to provider i. The plain copy stores provider addresses in the nodes, so the
// provider vector must not be resized after set-up.
struct NodeFillWorld
{
    std::vector<BenchProvider> providers;
    std::vector<RenderNode> nodes;
    SceneLightingData lighting;
};

NodeFillWorld& FillWorld()
{
    static NodeFillWorld* s_World = [] {
        NodeFillWorld* world = new NodeFillWorld();
        world->providers.resize(kProviders);
        world->nodes.resize(kProviders);
        const Objects& objects = MovingObjects();
        for (size_t i = 0; i < kProviders; ++i)
        {
            world->providers[i].Place(objects.places[0][i]);
            // Starts each provider at the cell already known for its first place, so the first
            // timed search is as short as the later ones.
            world->providers[i].SetLightProbeHint(objects.cells[0][i]);
        }
        world->lighting = SceneLightingData();
        world->lighting.lightProbes = &GridProbes();
        return world;
    }();
    return *s_World;
}

// This frame's places, outside the timing.
void PlaceProviders(benchmark::State& state, NodeFillWorld& world, const std::vector<Vector3f>& places)
{
    // Moving the providers is left out of the timing, so both fills pay just for reading the new
    // places.
    state.PauseTiming();
    for (size_t i = 0; i < kProviders; ++i)
        world.providers[i].Place(places[i]);
    state.ResumeTiming();
}

void BM_RenderNodeFillBaseAndProbes(benchmark::State& state)
{
    NodeFillWorld& world = FillWorld();
    const Objects& objects = MovingObjects();
    int frame = 1;
    for (auto _ : state)
    {
        PlaceProviders(state, world, objects.places[frame & 1]);
        for (size_t i = 0; i < kProviders; ++i)
        {
            // The base fill goes first so that nothing it writes can replace the probe values
            // written after it.
            world.providers[i].FillRenderNodeBase(0.0f, world.nodes[i]);
            world.providers[i].FillRenderNodeLightProbes(&world.lighting, world.nodes[i]);
        }
        benchmark::DoNotOptimize(world.nodes.data());
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kProviders));
}

// Baseline: the same fields copied plainly and the same sampling from the last cell, without the
// fill's clearing, renderer queries, anchor and proxy-volume look-ups.
void BM_RenderNodePlainCopyWithSampling(benchmark::State& state)
{
    NodeFillWorld& world = FillWorld();
    const Objects& objects = MovingObjects();
    std::vector<int32_t> last(objects.cells[0]);
    int frame = 1;
    for (auto _ : state)
    {
        PlaceProviders(state, world, objects.places[frame & 1]);
        for (size_t i = 0; i < kProviders; ++i)
        {
            const BenchProvider& provider = world.providers[i];
            const RendererTransformInfo& info = provider.PeekTransformInfo();
            RenderNode& node = world.nodes[i];
            node.worldMatrix = info.worldMatrix;
            node.previousWorldMatrix = info.previousWorldMatrix;
            node.worldAABB = info.worldAABB;
            node.transformType = info.transformType;
            node.sortingKey = provider.GetSortingKeyWord();
            node.sortingGroupWord = provider.GetSortingGroupWord();
            node.lightmapST = provider.GetLightmapST(0);
            node.lightmapSTDynamic = provider.GetLightmapST(1);
            node.lightmapIndex = provider.GetStoredLightmapIndex(0);
            node.lightmapIndexDynamic = provider.GetStoredLightmapIndex(1);
            node.typeByte = provider.GetTypeByte();
            node.flagByte = provider.GetFlagByte();
            node.probeUsageByte = provider.GetProbeUsageByte();
            node.layer = provider.GetLayer();
            // The cast is needed because the node holds a pointer to a non-const provider; this
            // loop does not change the provider through it.
            node.provider = const_cast<BenchProvider*>(&provider);
            node.reflectionProbeBounds = info.worldAABB;
            // The last cell seeds the search, and the cell found is stored back below. Without
            // that step later frames would keep searching from the cells of the first places.
            ProbeInterpolation interpolation(last[i]);
            GetObjectProbeInterpolation(world.lighting.lightProbes, info.worldAABB.GetCenter(), interpolation);
            for (int32_t k = 0; k < 4; ++k)
                node.probeSample.weights[k] = interpolation.weights[k];
            node.probeSample.searchValue = interpolation.searchValue;
            node.probeSample.cell = interpolation.tetrahedronIndex;
            last[i] = interpolation.tetrahedronIndex;
        }
        benchmark::DoNotOptimize(world.nodes.data());
        ++frame;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kProviders));
}
}

namespace
{
// Plain buffers stand for the volume textures: the fill is what is measured.
std::vector<std::vector<float>> s_VolumeBuffers;

void InstallBufferTextures()
{
    ProxyVolumeTextureFunctions functions;
    // The id is the buffer's one-based position times 1000, which pixels turns back into an index:
    // id 1000 is buffer 0 and id 3000 is buffer 2. Each texel takes four floats.
    functions.create = [](int32_t w, int32_t h, int32_t d, const char*) -> int32_t {
        s_VolumeBuffers.emplace_back(size_t(w) * size_t(h) * size_t(d) * 4, 0.0f);
        return int32_t(s_VolumeBuffers.size()) * 1000;
    };
    // Keeps the buffer, since erasing one would shift the positions that later ids stand for. The
    // memory goes when the benchmark clears s_VolumeBuffers.
    functions.destroy = [](int32_t) {};
    functions.pixels = [](int32_t id, int32_t& w, int32_t& h, int32_t& d) -> float* {
        // The reported size is constant and must equal the size passed to create, so it fits just
        // the resolution that BM_ProxyVolumeFill32 sets; change the two together.
        w = 128;
        h = 32;
        d = 32;
        return s_VolumeBuffers[size_t(id / 1000 - 1)].data();
    };
    functions.deviceID = [](int32_t id) -> uint32_t { return uint32_t(id); };
    functions.rgbaOrder = []() { return true; };
    functions.featureSupported = []() { return true; };
    SetProxyVolumeTextureFunctions(&functions);
}

void BM_ProxyVolumeFill32(benchmark::State& state)
{
    const int workers = int(state.range(0));
    InstallBufferTextures();
    CreateJobQueue("Bench Proxy Volume", "Bench Proxy Volume Worker", workers);
    // Comes after the texture functions and the job queue are in place, and before
    // GetLightProbeProxyVolumeManager is dereferenced below.
    LightProbeProxyVolumeManager::Initialize();
    {
        SceneObjects objects;
        GameObject* gameObject = objects.MakeGameObject("Volume", nullptr, false);
        LightProbeProxyVolume* volume = objects.Make<LightProbeProxyVolume>();
        volume->Reset();
        volume->m_BoundingBoxMode = kProxyVolumeBoxCustom;
        // A box of 6 units around 3.5, the middle of the grid, runs from 0.5 to 6.5 on each axis,
        // so the sampled points lie among the probes and not outside them.
        volume->m_BoundingBoxSize = Vector3f(6, 6, 6);
        volume->m_BoundingBoxOrigin = Vector3f(3.5f, 3.5f, 3.5f);
        volume->m_ResolutionMode = 1;
        volume->SetResolution(32, 32, 32);
        gameObject->AddComponentInternal(volume);
        gameObject->Activate();
        SceneLightingData lighting;
        // Clears the whole record first; done after FillSceneLightingProbes it would wipe the
        // probe data again.
        std::memset(&lighting, 0, sizeof(lighting));
        FillSceneLightingProbes(lighting, &GridProbes());
        LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
        // Every frame a refill: the grid, the jobs and the wait.
        volume->m_RefreshMode = kProxyVolumeRefreshEveryFrame;
        for (auto _ : state)
            manager.Update(lighting, true, false);
        // 32 * 32 * 32 grid points per refill; it must follow the resolution set above.
        state.SetItemsProcessed(int64_t(state.iterations()) * 32768);
        // Takes the volume off the manager while both still exist; the block then destroys the
        // objects before Cleanup runs.
        volume->RemoveFromManager();
    }
    // Teardown reverses the set-up. The texture functions and their buffers go last, so they are
    // still there while the manager cleans up.
    LightProbeProxyVolumeManager::Cleanup();
    DestroyJobQueue();
    SetProxyVolumeTextureFunctions(nullptr);
    s_VolumeBuffers.clear();
}
}

// Runs with 1 and 4 workers, in wall time because the fill is spread over worker threads.
BENCHMARK(BM_ProxyVolumeFill32)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderNodePlainCopyWithSampling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderNodeFillBaseAndProbes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightProbeWeightsInKnownCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightProbeWalkFromLastCell)->Unit(benchmark::kMillisecond);
