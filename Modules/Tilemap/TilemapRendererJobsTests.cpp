// Chunk rebuilds on the job queue with 1 and 4 workers: the gather jobs read the tiles while the
// main thread edits them from inside a camera's preparation (as a script's camera callback
// would); every edit waits for the gather jobs first, so the built chunks hold exactly the tiles
// there were when the pass was scheduled, and each chunk's geometry is read after its own build
// job alone. Joins the race checks (Tools/test-threads.sh).
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
// Runs the body with a job queue of that many workers (none for 0) and a tilemap with a renderer.
template<class Body>
void WithRendererOnWorkers(int workers, Body body)
{
    const bool ownQueue = workers > 0 && !HasJobQueue();
    if (ownQueue)
        CreateJobQueue("Tilemap Test Jobs", "Tilemap Test Worker", workers);
    {
        TilemapScene scene;
        TilemapRenderer* renderer = scene.objects.Make<TilemapRenderer>();
        scene.tilemapObject->AddComponentInternal(renderer);
        renderer->OnDidAddComponent(scene.tilemap);
        body(scene, renderer);
        renderer->ReleaseAllChunks();
    }
    if (ownQueue)
        DestroyJobQueue();
}
}

TEST(TilemapRendererJobs, EditsWaitForTheChunkJobsThatReadTheTiles)
{
    for (int workers : {1, 4})
        WithRendererOnWorkers(workers, [workers](TilemapScene& scene, TilemapRenderer* renderer) {
            Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
            texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
            Sprite* sprite = scene.objects.Make<Sprite>();
            sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f, Vector4f(0, 0, 0, 0));
            const int32_t asset = scene.MakeAsset(FakeTileAsset{sprite->GetInstanceID()});
            std::vector<int32_t> assets(96 * 96, asset);
            scene.tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{96, 96, 1}, assets.data(), assets.size());
            Matrix4x4f camera;
            camera.SetOrtho(-1, 97, -1, 97, -10, 10);
            uint32_t expected = 96 * 96;
            for (int iteration = 0; iteration < 40; ++iteration)
            {
                renderer->InvalidateAllChunks();
                renderer->ReleaseAllChunks();
                renderer->PrepareChunks(camera);
                // While the jobs run: remove one tile and put it back in another row.
                const int3_storage cell{iteration % 96, iteration % 96, 0};
                scene.tilemap->SetTileAsset(cell, 0);
                // Each chunk's own fence is enough to read its geometry.
                uint32_t built = 0;
                for (const auto& slot : renderer->GetChunks())
                {
                    slot.value->data->WaitForBuild();
                    built += slot.value->data->tileCount;
                }
                EXPECT_EQ(expected, built) << workers << " workers, iteration " << iteration;
                scene.tilemap->SetTileAsset(cell, asset);
            }
            renderer->ReleaseAllChunks();
            DeleteObject(texture);
        });
}

// The culling of 101 x 101 one-cell chunks in job ranges finds the same rectangle with no queue,
// 1 and 4 workers: the cells 10..40 by 20..30 that the camera's rectangle touches.
TEST(TilemapRendererJobs, ChunkCullingInJobRangesFindsTheSameRectangle)
{
    for (int workers : {0, 1, 4})
        WithRendererOnWorkers(workers, [workers](TilemapScene& scene, TilemapRenderer* renderer) {
            renderer->SetChunkSize(int3_storage{1, 1, 1});
            scene.tilemap->SetOrigin(int3_storage{0, 0, 0});
            scene.tilemap->SetSize(int3_storage{100, 100, 1});
            Matrix4x4f camera;
            camera.SetOrtho(10.5f, 40.5f, 20.5f, 30.5f, -10, 10);
            for (int iteration = 0; iteration < 20; ++iteration)
            {
                renderer->PrepareChunks(camera);
                const float* cells = renderer->GetVisibleCellRect();
                EXPECT_EQ(10.0f, cells[0]) << workers << " workers";
                EXPECT_EQ(20.0f, cells[1]) << workers << " workers";
                EXPECT_EQ(40.0f, cells[2]) << workers << " workers";
                EXPECT_EQ(30.0f, cells[3]) << workers << " workers";
                EXPECT_EQ(31 * 11, renderer->CountVisibleChunks());
            }
        });
}
