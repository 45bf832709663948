// The tilemap's hot paths against what they stand on, in the same run:
// - building one 32 x 32 chunk of quads (BuildTilemapChunk: the row walk over the ordered tile map,
//   the texture batch choice and the vertex writes) against a hand loop writing the same vertices
//   and indices from one precomputed quad (target: at most 1.2x);
// - 10,000 SetTile calls in one batch (Tilemap::SetTileAssets, no tile scripts) against inserting
//   the same records into a plain ordered map (target: at most 1.2x);
// - a 10,000-tile block edit applied by the tilemap collider in one LateUpdate (reported only:
//   shifting the shape ranges is linear per change, so the whole is quadratic).
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Modules/Tilemap/TilemapChunk.h"
#include "Modules/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace
{
struct BenchTilemap
{
    BenchTilemap()
    {
        previous = GetTilemapTileCallbacks();
        texture = ProduceSpriteTestObject<Texture2D>();
        texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
        sprite = scene.objects.Make<Sprite>();
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f, Vector4f(0, 0, 0, 0));
        asset = scene.MakeAsset(FakeTileAsset{sprite->GetInstanceID()});
    }
    ~BenchTilemap()
    {
        DeleteObject(texture);
        SetTilemapTileCallbacks(previous);
    }
    TilemapScene scene;
    const TilemapTileCallbacks* previous;
    Texture2D* texture;
    Sprite* sprite;
    int32_t asset;
};

void BM_TilemapChunkBuild(benchmark::State& state)
{
    BenchTilemap bench;
    std::vector<int32_t> assets(32 * 32, bench.asset);
    bench.scene.tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{32, 32, 1}, assets.data(), assets.size());
    TilemapChunkRenderData* data = TilemapChunkRenderData::Create();
    for (auto _ : state)
    {
        BuildTilemapChunk(*bench.scene.tilemap, 0, 0, 32, 32, kTilemapSortBottomLeft, *data);
        benchmark::DoNotOptimize(data->meshes[0].vertices.data());
    }
    data->Release();
}
BENCHMARK(BM_TilemapChunkBuild)->Unit(benchmark::kMicrosecond);

// The baseline: the same 4,096 vertices and 6,144 indices from one quad moved to each cell.
void BM_TilemapChunkBuildHandLoop(benchmark::State& state)
{
    const TilemapChunkVertex quad[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0}, {0.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 0},
        {-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 1}, {0.5f, 0.5f, 0, 0xFFFFFFFFu, 1, 1}};
    const uint16_t quadIndices[6] = {0, 1, 2, 2, 1, 3};
    TilemapChunkMesh mesh;
    for (auto _ : state)
    {
        mesh.vertices.clear_dealloc();
        mesh.indices.clear_dealloc();
        mesh.vertices.reserve(4096);
        mesh.indices.reserve(6144);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const uint16_t base = uint16_t(mesh.vertices.size());
                for (const TilemapChunkVertex& v : quad)
                {
                    TilemapChunkVertex w = v;
                    w.x += float(x) + 0.5f;
                    w.y += float(y) + 0.5f;
                    mesh.vertices.push_back(w);
                }
                for (uint16_t index : quadIndices)
                    mesh.indices.push_back(uint16_t(index + base));
            }
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
}
BENCHMARK(BM_TilemapChunkBuildHandLoop)->Unit(benchmark::kMicrosecond);

void BM_TilemapSetTilesBatch(benchmark::State& state)
{
    BenchTilemap bench;
    SetTilemapTileCallbacks(nullptr);
    std::vector<int3_storage> positions;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            positions.push_back(int3_storage{x, y, 0});
    const std::vector<int32_t> assets(positions.size(), bench.asset);
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.scene.tilemap->ClearAllTiles();
        state.ResumeTiming();
        bench.scene.tilemap->SetTileAssets(positions.data(), positions.size(), assets.data(), assets.size());
    }
}
BENCHMARK(BM_TilemapSetTilesBatch)->Unit(benchmark::kMicrosecond);

// The baseline: the same records into an ordered map with the tilemap's key order and labelled nodes.
void BM_TilemapSetTilesPlainMap(benchmark::State& state)
{
    std::vector<int3_storage> positions;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            positions.push_back(int3_storage{x, y, 0});
    typedef std::map<int3_storage, TilemapTile, TileCellLess, TilemapNodeAllocator<std::pair<const int3_storage, TilemapTile>>> PlainMap;
    for (auto _ : state)
    {
        state.PauseTiming();
        PlainMap map;
        state.ResumeTiming();
        for (const int3_storage& position : positions)
        {
            TilemapTile tile;
            tile.m_TileIndex = 0;
            map.emplace(position, tile);
        }
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TilemapSetTilesPlainMap)->Unit(benchmark::kMicrosecond);

// Reported only: 10,000 grid-type tiles placed as one block edit on a collider that has shapes for
// none of them yet, applied in one LateUpdate (each change adds its shapes and records its range).
void BM_TilemapColliderBlockEdit(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            Physics2DWorld world(false);
            MessageHandlers* table = GetMessageHandlers();
            table->Initialize(&kTypeRecordObject, GetTypeRegistry());
            table->ClearMessageHandlers();
            Rigidbody2D::InitializeClass();
            Collider2D::InitializeClass();
            Tilemap::InitializeClass();
            TilemapCollider2D::InitializeClass();
            table->BuildMessageHandlerTable();
            const TilemapTileCallbacks* previous = GetTilemapTileCallbacks();
            SetTilemapTileCallbacks(&kFakeTileCallbacks);
            FakeTileAssets().clear();
            GameObject* gridObject = world.MakeObject("Grid", Vector3f(0, 0, 0));
            world.Add<Grid>(gridObject);
            GameObject* tilemapObject = world.MakeObject("Tilemap", Vector3f(0, 0, 0), gridObject);
            Tilemap* tilemap = world.Add<Tilemap>(tilemapObject);
            tilemap->RefreshGrid();
            FakeTileAsset cell;
            cell.sprite = world.objects.Make<Sprite>()->GetInstanceID();
            cell.colliderType = 2;
            const int32_t asset = world.objects.Make<Sprite>()->GetInstanceID();
            FakeTileAssets()[asset] = cell;
            TilemapCollider2D* collider = world.Add<TilemapCollider2D>(tilemapObject);
            std::vector<int32_t> assets(100 * 100, asset);
            tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{100, 100, 1}, assets.data(), assets.size());
            state.ResumeTiming();
            collider->LateUpdate();
            benchmark::DoNotOptimize(collider->GetShapeCount());
            state.PauseTiming();
            SetTilemapTileCallbacks(previous);
            Tilemap::CleanupClass();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TilemapColliderBlockEdit)->Unit(benchmark::kMillisecond)->Iterations(1);
}
