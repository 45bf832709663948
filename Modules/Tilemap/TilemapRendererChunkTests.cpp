// The tilemap renderer's chunk cache with a camera of our own: the chunks a frustum sees, build
// frames and staleness, eviction by age and count, meshes split by texture and by the batch
// limits, the sort orders, and the render node with its references.
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
class TilemapChunkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        renderer = scene.objects.Make<TilemapRenderer>();
        scene.tilemapObject->AddComponentInternal(renderer);
        renderer->OnDidAddComponent(scene.tilemap);
        red = MakeSprite();
        green = MakeSprite();
        redTile = scene.MakeAsset(FakeTileAsset{red->GetInstanceID(), ColorRGBAf(1, 0, 0, 1)});
        greenTile = scene.MakeAsset(FakeTileAsset{green->GetInstanceID(), ColorRGBAf(0, 1, 0, 1)});
    }
    void TearDown() override
    {
        renderer->ReleaseAllChunks();
        for (Texture2D* texture : textures)
            DeleteObject(texture);
    }
    // A unit quad over a texture of its own.
    Sprite* MakeSprite()
    {
        Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
        texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2);
        textures.push_back(texture);
        Sprite* sprite = scene.objects.Make<Sprite>();
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f, Vector4f(0, 0, 0, 0));
        return sprite;
    }
    // An orthographic camera looking down -z at the rectangle of world x and y.
    static Matrix4x4f Camera(float left, float right, float bottom, float top)
    {
        Matrix4x4f projection;
        projection.SetOrtho(left, right, bottom, top, -10.0f, 10.0f);
        return projection;
    }
    void Fill(int width, int height, int32_t asset)
    {
        std::vector<int32_t> assets(size_t(width * height), asset);
        scene.tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{width, height, 1}, assets.data(), assets.size());
    }

    TilemapScene scene;
    TilemapRenderer* renderer = nullptr;
    std::vector<Texture2D*> textures;
    Sprite* red = nullptr;
    Sprite* green = nullptr;
    int32_t redTile = 0;
    int32_t greenTile = 0;
};
}

TEST_F(TilemapChunkTest, TheFrustumChoosesTheVisibleChunks)
{
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, redTile);
    scene.tilemap->SetTileAsset(int3_storage{99, 99, 0}, redTile);
    struct Case
    {
        Matrix4x4f camera;
        float rect[4];
        int64_t chunks;
    } const cases[] = {
        {Camera(-1, 101, -1, 101), {0, 0, 127, 127}, 16},   // the whole 100 x 100 map: chunks 0..3
        {Camera(2, 20, 2, 20), {0, 0, 31, 31}, 1},
        {Camera(40, 70, 2, 20), {32, 0, 95, 31}, 2},
        {Camera(500, 600, 500, 600), {2147483647.0f, 2147483647.0f, -2147483648.0f, -2147483648.0f}, 0},
    };
    for (const Case& c : cases)
    {
        renderer->PrepareChunks(c.camera);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.rect[i], renderer->GetVisibleCellRect()[i]) << c.chunks << " " << i;
        EXPECT_EQ(c.chunks, renderer->CountVisibleChunks());
    }
    // Only the visible chunks were ever built; the reported regions follow the rectangles.
    EXPECT_EQ(16, renderer->GetChunks().size());
}

TEST_F(TilemapChunkTest, ChunksRebuildWhenStaleAndTileChangesMarkOnlyTheirChunk)
{
    Fill(40, 2, redTile);
    const Matrix4x4f camera = Camera(-1, 41, -1, 3);
    renderer->PrepareChunks(camera);
    ASSERT_EQ(2, renderer->GetChunks().size());
    TilemapChunk* first = renderer->FindChunk(TilemapChunkKey{0, 0});
    TilemapChunk* second = renderer->FindChunk(TilemapChunkKey{1, 0});
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(renderer->GetLastChangeFrame(), first->builtFrame);
    EXPECT_EQ(64u, first->data->tileCount);
    scene.tilemap->SetTileAsset(int3_storage{35, 0, 0}, greenTile);
    EXPECT_EQ(-1, second->builtFrame);
    EXPECT_NE(-1, first->builtFrame);
    TilemapChunkRenderData* before = second->data;
    before->Retain(); // a node holding the old geometry
    renderer->PrepareChunks(camera);
    EXPECT_NE(before, second->data) << "a rebuild takes fresh data while a node holds the old";
    EXPECT_EQ(2u, second->data->meshes.size()) << "a second texture adds a second mesh";
    EXPECT_EQ(16u, before->tileCount);
    before->Release();
}

// 666 quads are 3,996 indices: the 667th starts a second mesh of the same texture.
TEST_F(TilemapChunkTest, ALargeChunkSplitsAtTheIndexLimit)
{
    Fill(32, 21, redTile);
    for (int x = 0; x < 5; ++x)
        scene.tilemap->SetTileAsset(int3_storage{x, 20, 0}, 0);
    renderer->PrepareChunks(Camera(-1, 33, -1, 33));
    TilemapChunk* chunk = renderer->FindChunk(TilemapChunkKey{0, 0});
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ(667u, chunk->data->tileCount);
    ASSERT_EQ(2u, chunk->data->meshes.size());
    EXPECT_EQ(666u * 6u, chunk->data->meshes[0].indices.size());
    EXPECT_EQ(6u, chunk->data->meshes[1].indices.size());
}

TEST_F(TilemapChunkTest, SortOrdersLayTilesOut)
{
    Fill(2, 2, redTile);
    scene.tilemap->SetTileAsset(int3_storage{1, 1, 1}, redTile); // a second layer on the top-right cell
    struct Case
    {
        int32_t order;
        std::vector<std::pair<float, float>> firstVertices; // cell origins of the tiles in order (x, y)
    } const cases[] = {
        {kTilemapSortBottomLeft, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 1}}},
        {kTilemapSortTopRight, {{1, 1}, {1, 1}, {0, 1}, {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
    {
        renderer->SetSortOrder(c.order);
        renderer->InvalidateAllChunks();
        renderer->ReleaseAllChunks();
        renderer->PrepareChunks(Camera(-1, 3, -1, 3));
        const TilemapChunkMesh& mesh = renderer->FindChunk(TilemapChunkKey{0, 0})->data->meshes[0];
        ASSERT_EQ(20u, mesh.vertices.size());
        for (size_t t = 0; t < c.firstVertices.size(); ++t)
        {
            // The quad's corners lie around the cell centre (anchor 0.5): their minimum is the origin.
            float minX = 1e9f, minY = 1e9f;
            for (size_t v = t * 4; v < t * 4 + 4; ++v)
            {
                minX = std::min(minX, mesh.vertices[v].x);
                minY = std::min(minY, mesh.vertices[v].y);
            }
            EXPECT_FLOAT_EQ(c.firstVertices[t].first, minX) << "order " << c.order << " tile " << t;
            EXPECT_FLOAT_EQ(c.firstVertices[t].second, minY) << "order " << c.order << " tile " << t;
        }
    }
}

TEST_F(TilemapChunkTest, EvictionGoesByCountThenAge)
{
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, redTile);
    scene.tilemap->SetTileAsset(int3_storage{17 * 32 - 1, 0, 0}, redTile);
    renderer->PrepareChunks(Camera(-1, 17 * 32 + 1, -1, 3));
    ASSERT_EQ(18, renderer->GetChunks().size());
    // Every chunk was used at frame 0, the current frame: none is old enough.
    for (const auto& slot : renderer->GetChunks())
        slot.value->lastUsedFrame = 0;
    renderer->EvictChunks();
    EXPECT_EQ(18, renderer->GetChunks().size());
    // Chunks never used are older than any age of 0 frames: down to the budget, the oldest first.
    for (const auto& slot : renderer->GetChunks())
        slot.value->lastUsedFrame = slot.key.x < 2 ? -1 : 0;
    renderer->SetMaxFrameAge(0);
    renderer->EvictChunks();
    EXPECT_EQ(16, renderer->GetChunks().size());
    EXPECT_EQ(nullptr, renderer->FindChunk(TilemapChunkKey{0, 0}));
    EXPECT_EQ(nullptr, renderer->FindChunk(TilemapChunkKey{1, 0}));
}

TEST_F(TilemapChunkTest, TheNodeHoldsTheVisibleChunksAndTwoMaterialsWarn)
{
    Fill(4, 4, redTile);
    renderer->PrepareChunks(Camera(-1, 5, -1, 5));
    {
        RenderNodeQueue queue(kMemRenderer);
        RenderNodeProvider* providers[] = {renderer};
        AddRenderNodesImmediate(providers, 1, queue);
        ASSERT_EQ(1u, queue.GetSize());
        const TilemapRenderNodeData* record = static_cast<const TilemapRenderNodeData*>(queue.GetNode(0).userData);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(1, record->chunkCount);
        EXPECT_EQ(renderer->FindChunk(TilemapChunkKey{0, 0})->data, record->chunks[0]);
        queue.Clear();
    }
    renderer->SetMaterialCount(2);
    LogTestCapture capture;
    RenderNodeQueue queue(kMemRenderer);
    RenderNodeProvider* providers[] = {renderer};
    AddRenderNodesImmediate(providers, 1, queue);
    EXPECT_EQ(std::vector<std::string>{"Tilemap has more than 1 material attached to its TilemapRenderer. Use Debug Inspector to reset the TilemapRenderer's material list."},
        capture.ListenedTexts());
    queue.Clear();
}

// A material edit changes its state checksum: the next camera's preparation rebuilds every visible
// chunk (in a later frame; within the frame the chunks were built in, they count as fresh).
TEST_F(TilemapChunkTest, AMaterialEditRebuildsTheVisibleChunksAtTheNextPreparation)
{
    SetTimeManagerClock(TimeManagerClock{[] { return 100.0; }, [](double) {}, [] { return false; }});
    TimeManager time(kMemManager);
    SetManagerByIndex(kManagerTimeManager, &time);
    Material* material = KAVRI_NEW(Material, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    Object::AssignInstanceID(material);
    material->Reset();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material->GetInstanceID());
    Fill(40, 2, redTile);
    const Matrix4x4f camera = Camera(-1, 41, -1, 3);
    renderer->PrepareChunks(camera);
    ASSERT_EQ(2, renderer->GetChunks().size());
    auto builtFrameOf = [&](int32_t x) { return renderer->FindChunk(TilemapChunkKey{x, 0})->builtFrame; };
    EXPECT_EQ(0, builtFrameOf(0));
    time.Update();
    renderer->PrepareChunks(camera);
    EXPECT_EQ(0, builtFrameOf(0)) << "nothing changed: nothing is rebuilt";
    EXPECT_EQ(0, builtFrameOf(1));
    material->EnableKeyword(EngineString("PIXELSNAP_ON"));
    time.Update();
    renderer->PrepareChunks(camera);
    EXPECT_EQ(2, builtFrameOf(0)) << "the material edit rebuilds every visible chunk";
    EXPECT_EQ(2, builtFrameOf(1));
    renderer->WaitForChunkBuilds();
    EXPECT_EQ(64u, renderer->FindChunk(TilemapChunkKey{0, 0})->data->tileCount);
    renderer->ReleaseAllChunks();
    renderer->SetMaterialCount(0);
    DeleteObject(material);
    SetManagerByIndex(kManagerTimeManager, nullptr);
    SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
}

// Vertex colours are the tile colour times the tilemap colour; in the linear colour space red,
// green and blue pass through the sRGB-to-linear curve first (alpha never does).
TEST_F(TilemapChunkTest, VertexColoursFollowTheActiveColourSpace)
{
    static int s_Space = kGammaColorSpace;
    SetActiveColorSpaceProvider([] { return s_Space; });
    const int32_t tile = scene.MakeAsset(FakeTileAsset{red->GetInstanceID(), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f)});
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, tile);
    scene.tilemap->SetColor(ColorRGBAf(1.0f, 1.0f, 0.5f, 0.5f));
    struct Case
    {
        int space;
        uint8_t rgba[4];
    } const cases[] = {
        {kGammaColorSpace, {128, 64, 128, 128}},
        {kLinearColorSpace, {55, 13, 55, 128}},
    };
    for (const Case& c : cases)
    {
        s_Space = c.space;
        renderer->InvalidateAllChunks();
        renderer->ReleaseAllChunks();
        renderer->PrepareChunks(Camera(-1, 3, -1, 3));
        renderer->WaitForChunkBuilds();
        const TilemapChunkMesh& mesh = renderer->FindChunk(TilemapChunkKey{0, 0})->data->meshes[0];
        ASSERT_FALSE(mesh.vertices.empty());
        EXPECT_EQ(TilemapVertexColor(ColorRGBAf(c.rgba[0] / 255.0f, c.rgba[1] / 255.0f, c.rgba[2] / 255.0f, c.rgba[3] / 255.0f), false), mesh.vertices[0].color)
            << "colour space " << c.space;
    }
    SetActiveColorSpaceProvider(nullptr);
}

// Normals and tangents are written only when the material's channels ask for them: generated
// from each tile's matrix (its z axis and x axis), so a tile turned a quarter about z and
// mirrored in z points its normal away and its tangent up.
TEST_F(TilemapChunkTest, NormalsAndTangentsAreGeneratedFromTheTileMatrixWhenAskedFor)
{
    scene.tilemap->SetTileAsset(int3_storage{0, 0, 0}, redTile);
    scene.tilemap->SetTileAsset(int3_storage{1, 0, 0}, redTile);
    Matrix4x4f turned = Matrix4x4f::identity;
    turned.m_Data[0] = 0, turned.m_Data[1] = 1, turned.m_Data[4] = -1, turned.m_Data[5] = 0, turned.m_Data[10] = -1;
    scene.tilemap->SetTransformMatrix(int3_storage{1, 0, 0}, turned);
    const uint32_t normal = 1u << kShaderChannelNormal, tangent = 1u << kShaderChannelTangent;
    struct Case
    {
        uint32_t required;
        bool normals, tangents;
    } cases[] = {{0, false, false}, {normal, true, false}, {tangent, false, true}, {normal | tangent, true, true}};
    for (const Case& c : cases)
    {
        const TilemapSpriteSnapshot snapshot(*scene.tilemap, c.required);
        TilemapChunkRenderData* data = TilemapChunkRenderData::Create();
        BuildTilemapChunk(*scene.tilemap, snapshot, 0, 0, 32, 32, kTilemapSortBottomLeft, *data);
        ASSERT_EQ(1u, data->meshes.size()) << c.required;
        const TilemapChunkMesh& mesh = data->meshes[0];
        ASSERT_EQ(8u, mesh.vertices.size());
        EXPECT_EQ(kTilemapChunkBaseChannels | (c.normals ? normal : 0u) | (c.tangents ? tangent : 0u), mesh.channels) << c.required;
        EXPECT_EQ(c.normals ? 24u : 0u, mesh.normals.size()) << c.required;
        EXPECT_EQ(c.tangents ? 32u : 0u, mesh.tangents.size()) << c.required;
        for (size_t v = 0; v < 8; ++v)
        {
            const bool isTurned = v >= 4;
            if (c.normals)
            {
                EXPECT_FLOAT_EQ(0.0f, mesh.normals[v * 3 + 0]) << v;
                EXPECT_FLOAT_EQ(0.0f, mesh.normals[v * 3 + 1]) << v;
                EXPECT_FLOAT_EQ(isTurned ? -1.0f : 1.0f, mesh.normals[v * 3 + 2]) << v;
            }
            if (c.tangents)
            {
                EXPECT_FLOAT_EQ(isTurned ? 0.0f : 1.0f, mesh.tangents[v * 4 + 0]) << v;
                EXPECT_FLOAT_EQ(isTurned ? 1.0f : 0.0f, mesh.tangents[v * 4 + 1]) << v;
                EXPECT_FLOAT_EQ(0.0f, mesh.tangents[v * 4 + 2]) << v;
                EXPECT_FLOAT_EQ(1.0f, mesh.tangents[v * 4 + 3]) << v;
            }
        }
        data->Release();
    }
}

// Without a material only the colour is asked for.
TEST_F(TilemapChunkTest, NoMaterialAsksForTheColourAlone)
{
    EXPECT_EQ(1u << kShaderChannelColor, CollectTilemapMaterialChannels(nullptr));
    const TilemapSpriteSnapshot snapshot(*scene.tilemap, 0);
    EXPECT_EQ(1u << kShaderChannelColor, snapshot.requiredChannels);
}
