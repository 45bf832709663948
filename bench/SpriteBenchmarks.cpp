// Sprites: 10,000 sprites drawn batched into the dynamic geometry buffer (recording device) against
// a hand loop transforming and copying the same vertices and indices; 16,000-quad tiled geometry (a continuous 128 x 125 tiling of a one-unit sprite, built as
// its job) against a hand loop writing the same positions, texture coordinates and indices; and
// flattening one sorting group of 4,000 renderers against std::sort of their keys.
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// 128 x 125 quads of four vertices give 64,000 vertices, which 16-bit indices can still address.
constexpr float kTilesX = 128.0f;
constexpr float kTilesY = 125.0f;
// Repeats the two tile counts as integers, so all three constants must change together.
constexpr int kQuads = 128 * 125;

// Measures a whole generation as a caller sees it: allocating the mesh data, scheduling the job,
// waiting for it and releasing the result.
void BM_SpriteTiledGeneration16000Quads(benchmark::State& state)
{
    // A queue is created only when none exists, and only a queue created here is destroyed at the
    // end.
    const bool ownQueue = GetJobQueue() == nullptr;
    if (ownQueue)
        CreateJobQueue("Sprite Bench Jobs", "Sprite Bench Worker", int(state.range(0)));
    {
        Sprite sprite(kMemBaseObject);
        // 100 x 100 pixels at 100 pixels per unit make a sprite of one unit, so a size of 128 x
        // 125 units takes exactly that many tiles.
        sprite.Initialize(0, Rectf(0, 0, 100, 100), Vector2f(0, 0), 100.0f, Vector4f(0, 0, 0, 0));
        for (auto _ : state)
        {
            SharedMeshData* mesh = KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
            // The caller's reference; the job holds its own while it writes.
            mesh->refCount.fetch_add(1);
            JobFence fence;
            // On failure the caller's reference still has to be dropped before leaving the loop,
            // since the release at the end of the iteration is skipped.
            if (!GenerateSpriteTiledRenderData(fence, mesh, Vector2f(kTilesX, kTilesY), 2, false, 0.5f, sprite))
            {
                state.SkipWithError("no tiled geometry");
                ReleaseSharedMeshData(mesh);
                break;
            }
            // The job fills the mesh asynchronously, so its index buffer may be read only after
            // the fence has completed.
            WaitForJobFence(fence);
            benchmark::DoNotOptimize(mesh->indexBuffer.data());
            ReleaseSharedMeshData(mesh);
        }
        // The sprite lives on the stack, so its cleanup is called by hand before the destructor
        // runs, and while the queue still exists.
        sprite.CleanupBeforeDestroy();
    }
    if (ownQueue)
        DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_SpriteTiledGeneration16000Quads)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// The baseline: the same vertices (position, first texture coordinate) and indices written by hand
// into buffers of the same sizes, allocated each time as the generation allocates its mesh.
void BM_SpriteTiledHandLoopBaseline(benchmark::State& state)
{
    struct Vertex
    {
        float x, y, z, u, v;
    };
    for (auto _ : state)
    {
        // 64,000 vertices of 20 bytes and 96,000 indices of 2 bytes are allocated and zero-filled
        // in each iteration, and that cost is part of the measured time.
        std::vector<Vertex> vertices(size_t(kQuads) * 4);
        std::vector<uint16_t> indices(size_t(kQuads) * 6);
        size_t v = 0, i = 0;
        for (int y = 0; y < int(kTilesY); ++y)
            for (int x = 0; x < int(kTilesX); ++x)
            {
                // The last quad starts at vertex 63,996 and ends at 63,999, so the narrowing to 16
                // bits loses nothing.
                const uint16_t first = uint16_t(v);
                // The corners run from lower left to lower right, upper right and upper left, and
                // each tile carries the full 0 to 1 texture range.
                vertices[v++] = {float(x), float(y), 0, 0, 0};
                vertices[v++] = {float(x + 1), float(y), 0, 1, 0};
                vertices[v++] = {float(x + 1), float(y + 1), 0, 1, 1};
                vertices[v++] = {float(x), float(y + 1), 0, 0, 1};
                // Both triangles share the diagonal from corner 0 to corner 2. The second quad
                // starts at vertex 4 and gives 4, 6, 5, 4, 7, 6.
                const uint16_t quad[6] = {first, uint16_t(first + 2), uint16_t(first + 1), first, uint16_t(first + 3), uint16_t(first + 2)};
                std::copy(quad, quad + 6, indices.begin() + long(i));
                i += 6;
            }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_SpriteTiledHandLoopBaseline)->Unit(benchmark::kMicrosecond);

constexpr int kDrawnSprites = 10000;
// These channels correspond to the position, colour and texture coordinate that the hand loop
// writes for each vertex.
constexpr int32_t kSpritePassChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0);

// Places sprites on a grid 100 wide through the translation elements 12 and 13: sprite 345 goes to
// (45, 3).
Matrix4x4f SpriteMatrix(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = float(i % 100);
    m.m_Data[13] = float(i / 100);
    return m;
}

// Red steps through seven values and green through five, all within 0 to 1, so a colour repeats
// after 35 sprites. Sprite 10 gets red 3 / 6 = 0.5 and green 0.
ColorRGBAf SpriteColor(int i)
{
    return ColorRGBAf(float(i % 7) / 6.0f, float(i % 5) / 4.0f, 1.0f, 1.0f);
}

// Builds the sprites and their render nodes once, then times only the batched draw over them.
void BM_SpriteBatchedDraw10000(benchmark::State& state)
{
    RecordingGfxDevice device;
    // The device is a local, so the thread's previous one is kept here and put back before this
    // one goes out of scope.
    GfxDevice* savedDevice = GetGfxDevice();
    SetThreadGfxDevice(&device);
    device.GetRecordingGeometryBuffer().keepReleased = false;
    {
        Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
        Sprite* sprite = ProduceSpriteTestObject<Sprite>();
        texture->InitTexture(32, 32, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
        // 32 pixels at 32 pixels per unit with a centred pivot give a quad from -0.5 to 0.5, the
        // same one the hand loop uses.
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f, Vector4f(0, 0, 0, 0));
        sprite->PrepareForRendering(true);
        std::vector<SpriteRenderer*> renderers;
        std::vector<RenderNodeProvider*> providers;
        for (int i = 0; i < kDrawnSprites; ++i)
        {
            SpriteRenderer* renderer = ProduceSpriteTestObject<SpriteRenderer>();
            renderer->SetSprite(sprite->GetInstanceID());
            renderer->SetColor(SpriteColor(i));
            // Every odd sprite is flipped, matching the mirror factor of the hand loop.
            renderer->SetFlipX((i & 1) != 0);
            renderers.push_back(renderer);
            providers.push_back(renderer);
        }
        RenderNodeQueue queue(kMemRenderer);
        AddRenderNodesImmediate(providers.data(), kDrawnSprites, queue);
        std::vector<RenderNodeBatchPair> pairs;
        for (int i = 0; i < kDrawnSprites; ++i)
        {
            // The matrix is written straight into the node, so the draw transforms by the same
            // matrices as the hand loop.
            queue.GetNode(uint32_t(i)).worldMatrix = SpriteMatrix(i);
            pairs.push_back(RenderNodeBatchPair{i, 0});
        }
        RenderNodeBatchState batchState = {1, {0, 0}, nullptr};
        // The run holds raw pointers to the pairs and the batch state. It is built after the last
        // push_back, because a growing vector would move the pairs.
        const RenderNodeBatch run = {pairs.data(), kDrawnSprites, &batchState};
        if (queue.GetSize() != uint32_t(kDrawnSprites))
            state.SkipWithError("sprites gave no nodes");
        for (auto _ : state)
        {
            DrawSpriteNodesBatched(queue, run, kSpritePassChannels);
            // Clearing the log keeps the recorded calls from piling up over the iterations; its
            // cost is part of the measured time.
            device.ClearLog();
        }
        // Teardown goes from user to used: the nodes first, then the renderers, the sprite they
        // show and finally its texture.
        queue.Clear();
        for (SpriteRenderer* renderer : renderers)
            DestroySpriteTestObject(renderer);
        DestroySpriteTestObject(sprite);
        DeleteObject(texture);
    }
    SetThreadGfxDevice(savedDevice);
    state.SetItemsProcessed(state.iterations() * kDrawnSprites);
}
BENCHMARK(BM_SpriteBatchedDraw10000)->Unit(benchmark::kMicrosecond);

// The baseline: the same quads (position through the matrix and mirrored, the colour word, the
// texture coordinate copied) and rebased indices written by one loop, cut into batches at 32,000
// indices as the draw cuts them.
void BM_SpriteBatchedDrawHandLoopBaseline(benchmark::State& state)
{
    struct Source
    {
        float x, y, z, u, v;
    };
    struct Vertex
    {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    // The corners are upper left, upper right, lower left and lower right; the two triangles share
    // the edge between corners 1 and 2.
    const Source quad[4] = {{-0.5f, 0.5f, 0, 0, 1}, {0.5f, 0.5f, 0, 1, 1}, {-0.5f, -0.5f, 0, 0, 0}, {0.5f, -0.5f, 0, 1, 0}};
    const uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};
    std::vector<Matrix4x4f> matrices;
    std::vector<uint32_t> colors;
    for (int i = 0; i < kDrawnSprites; ++i)
    {
        matrices.push_back(SpriteMatrix(i));
        const ColorRGBAf c = SpriteColor(i);
        // Adding 0.5 before the cast rounds to the nearest byte: red 0.5 becomes 127.5 + 0.5 =
        // 128. Alpha is a constant 255 because SpriteColor always returns 1.
        const uint8_t bytes[4] = {uint8_t(c.r * 255.0f + 0.5f), uint8_t(c.g * 255.0f + 0.5f), uint8_t(c.b * 255.0f + 0.5f), 255};
        uint32_t word;
        // Copying the bytes keeps red, green, blue and alpha in that memory order on any byte
        // order. The packing is done before the timed loop.
        std::memcpy(&word, bytes, 4);
        colors.push_back(word);
    }
    std::vector<Vertex> out(size_t(kDrawnSprites) * 4);
    std::vector<uint16_t> outIndices(size_t(kDrawnSprites) * 6);
    for (auto _ : state)
    {
        Vertex* write = out.data();
        uint16_t* writeIndex = outIndices.data();
        uint32_t base = 0, batchIndices = 0;
        for (int s = 0; s < kDrawnSprites; ++s)
        {
            // 5,333 sprites use 31,998 indices and one more would pass 32,000, so the 10,000
            // sprites fall into batches of 5,333 and 4,667. Only the index base restarts; the
            // output pointers run on.
            if (batchIndices + 6 > 32000)
                base = batchIndices = 0;
            const float* m = matrices[size_t(s)].m_Data;
            const float mirror = (s & 1) != 0 ? -1.0f : 1.0f;
            for (const Source& v : quad)
            {
                const float x = v.x * mirror;
                // The matrix is column-major, with the translation in elements 12 to 14. Sprite
                // 101 is mirrored and sits at (1, 1), so its first corner (-0.5, 0.5) becomes
                // (1.5, 1.5).
                write->x = m[0] * x + m[4] * v.y + m[8] * v.z + m[12];
                write->y = m[1] * x + m[5] * v.y + m[9] * v.z + m[13];
                write->z = m[2] * x + m[6] * v.y + m[10] * v.z + m[14];
                write->color = colors[size_t(s)];
                write->u = v.u;
                write->v = v.v;
                ++write;
            }
            // Indices are relative to the start of the batch: its third sprite has base 8 and
            // writes 8, 9, 10, 10, 9, 11.
            for (uint16_t index : quadIndices)
                *writeIndex++ = uint16_t(index + base);
            base += 4;
            batchIndices += 6;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(outIndices.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrawnSprites);
}
BENCHMARK(BM_SpriteBatchedDrawHandLoopBaseline)->Unit(benchmark::kMicrosecond);

constexpr int kGroupedRenderers = 4000;

// One live group with 4,000 mesh renderers under it in random orders; each iteration flattens it.
void BM_SortingGroupFlatten4000(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    RendererUpdateRegistry registry;
    // The previous registry is remembered because the one installed here is a local and must be
    // replaced again before the function returns.
    RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
    SetRendererUpdateRegistry(&registry);
    // Class setup comes before the group is made, and the matching CleanupClass runs only after
    // the block below has destroyed the objects.
    SortingGroup::InitializeClass();
    {
        SceneObjects objects;
        GameObject* root = objects.MakeGameObject("Group");
        SortingGroup* group = objects.Make<SortingGroup>();
        root->AddComponentInternal(group);
        group->OnLoaded();
        // The fixed seed makes every run sort the same orders. The std::sort baseline uses the
        // same seed and the same remainder, so it draws the identical sequence.
        std::mt19937 random(4000);
        for (int i = 0; i < kGroupedRenderers; ++i)
        {
            MeshRenderer* renderer = objects.Make<MeshRenderer>();
            objects.MakeGameObject("Member", root)->AddComponentInternal(renderer);
            // 4,000 draws from only 2,000 possible values are bound to contain equal orders, so
            // ties are part of the workload.
            renderer->SetSortingOrder(int16_t(random() % 2000));
        }
        for (auto _ : state)
            group->Recompute();
        group->CleanupBeforeDestroy();
    }
    SortingGroup::CleanupClass();
    SetRendererUpdateRegistry(previous);
    state.SetItemsProcessed(state.iterations() * kGroupedRenderers);
}
BENCHMARK(BM_SortingGroupFlatten4000)->Unit(benchmark::kMicrosecond);

// The baseline: std::sort of the same 4,000 keys, copied each time.
void BM_SortingGroupStdSortBaseline(benchmark::State& state)
{
    std::mt19937 random(4000);
    std::vector<uint32_t> keys(kGroupedRenderers);
    for (uint32_t& key : keys)
        key = 0x80008000u + uint32_t(random() % 2000);
    for (auto _ : state)
    {
        // Sorting a fresh copy keeps the input unsorted for every iteration; the copy is timed
        // along with the sort.
        std::vector<uint32_t> sorted(keys);
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kGroupedRenderers);
}
BENCHMARK(BM_SortingGroupStdSortBaseline)->Unit(benchmark::kMicrosecond);
}
