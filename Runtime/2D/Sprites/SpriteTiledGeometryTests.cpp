// Sliced and tiled sprite geometry: section layouts, tile counts, the job's quads, the size limit
// with its message and fallback quad, and a sliced renderer drawing its generated mesh.
#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace
{
Vector4f Border(float l, float b, float r, float t) { return Vector4f(l, b, r, t); }

// Copies positions out by byte offset, stepping by the channel's stride because other channels may
// lie between two positions. The result has one entry per vertex even when the channel is absent:
// the null check then skips the copying, so a size check alone does not prove that positions were
// written.
std::vector<Vector3f> MeshPositions(const SharedMeshData& data)
{
    std::vector<Vector3f> out(data.vertexData.GetVertexCount());
    const uint8_t* p = data.vertexData.GetChannelPointer(kShaderChannelVertex);
    for (size_t i = 0; i < out.size() && p != nullptr; ++i)
        std::memcpy(&out[i], p + i * data.vertexData.GetChannelStride(kShaderChannelVertex), sizeof(Vector3f));
    return out;
}

std::vector<Vector2f> MeshUVs(const SharedMeshData& data)
{
    std::vector<Vector2f> out(data.vertexData.GetVertexCount());
    const uint8_t* p = data.vertexData.GetChannelPointer(kShaderChannelTexCoord0);
    for (size_t i = 0; i < out.size() && p != nullptr; ++i)
        std::memcpy(&out[i], p + i * data.vertexData.GetChannelStride(kShaderChannelTexCoord0), sizeof(Vector2f));
    return out;
}

// A section with the same source and destination extent on both axes, so the x and y counts of a
// test must agree. Index and positions stay at their initial values, since the tests using it look
// only at sizes.
NineSliceSection Section(float source, float destination)
{
    NineSliceSection section = {};
    section.sourceSize = Vector4f(source, source, source, source);
    section.destinationSize = Vector4f(destination, destination, destination, destination);
    return section;
}
}

TEST(SpriteNineSliceLayout, SectionsSurviveByTheirExtents)
{
    // The expected vertices are four per surviving section. At 1 x 5 the two 0.5 borders use up
    // the whole width, leaving 2 columns x 3 rows = 6 sections and 24 vertices. With only a left
    // border there are 2 columns in 1 row, so 2 sections and 8 vertices.
    const struct
    {
        const char* what;
        Vector4f border;
        Vector2f size;
        int sections;
        uint32_t vertices;
    } rows[] = {
        {"5 x 5 with a border", Border(0.5f, 0.5f, 0.5f, 0.5f), Vector2f(5, 5), 9, 36},
        {"1 x 5: the middle column is squeezed away", Border(0.5f, 0.5f, 0.5f, 0.5f), Vector2f(1, 5), 6, 24},
        {"0.5 x 5: the borders shrink", Border(0.5f, 0.5f, 0.5f, 0.5f), Vector2f(0.5f, 5), 6, 24},
        {"no border", Border(0, 0, 0, 0), Vector2f(5, 5), 1, 4},
        {"only a left border", Border(0.5f, 0, 0, 0), Vector2f(5, 5), 2, 8},
        {"zero size", Border(0.5f, 0.5f, 0.5f, 0.5f), Vector2f(0, 0), 0, 0},
    };
    for (const auto& row : rows)
    {
        NineSliceSection sections[9];
        // Starts at -1 so that a layout which never writes its count cannot pass the zero-size row
        // by accident.
        int32_t count = -1;
        const Vector2f origin(-0.5f * row.size.x, -0.5f * row.size.y);
        LayoutNineSliceSections(row.border, origin, row.size, Vector2f(2, 2), sections, count);
        EXPECT_EQ(count, row.sections) << row.what;
        uint32_t indices = 0, vertices = 0;
        // Draw mode 1 is sliced, where a section is one quad whatever its size, so the vertex
        // count checks the section count a second time.
        CountTiledGeometry(0.5f, 1, false, sections, count, indices, vertices);
        EXPECT_EQ(vertices, row.vertices) << row.what;
        // Two triangles per quad: 36 vertices are 9 quads and 54 indices.
        EXPECT_EQ(indices, row.vertices / 4 * 6) << row.what;
    }
}

TEST(SpriteNineSliceLayout, BordersKeepTheirSizeAndTheCentreStretches)
{
    NineSliceSection sections[9];
    int32_t count = 0;
    // The borders take 0.25 + 0.25 of the width and 0.5 + 0.5 of the height. That leaves a centre
    // of 3.5 x 1 in the 4 x 2 destination, cut from a centre of 0.5 x 1 in the 1 x 2 sprite.
    LayoutNineSliceSections(Border(0.25f, 0.5f, 0.25f, 0.5f), Vector2f(-2, -1), Vector2f(4, 2), Vector2f(1, 2), sections, count);
    ASSERT_EQ(count, 9);
    // Bottom-left corner, bottom edge, centre, top-right corner.
    EXPECT_EQ(sections[0].index, 0u);
    EXPECT_EQ(sections[0].destinationPosition, Vector4f(-2, -1, -2, -1));
    EXPECT_EQ(sections[0].destinationSize, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(sections[1].destinationSize.x, 3.5f);
    EXPECT_EQ(sections[4].index, 4u);
    EXPECT_EQ(sections[4].sourcePosition, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(sections[4].sourceSize, Vector4f(0.5f, 1, 0.5f, 1));
    EXPECT_EQ(sections[4].destinationSize, Vector4f(3.5f, 1, 3.5f, 1));
    // The far corner is placed back from the upper right edge: -2 + 4 - 0.25 = 1.75 and -1 + 2 -
    // 0.5 = 0.5.
    EXPECT_EQ(sections[8].destinationPosition, Vector4f(1.75f, 0.5f, 1.75f, 0.5f));
    // A negative width shifts the layout to the mirrored span; the left border stays first.
    LayoutNineSliceSections(Border(0.25f, 0.5f, 0.25f, 0.5f), Vector2f(2, -1), Vector2f(-4, 2), Vector2f(1, 2), sections, count);
    ASSERT_EQ(count, 9);
    // An origin of 2 with a width of -4 covers -2 to 2, so the first section starts at -2. Its
    // source still starts at 0: the layout itself does not swap the left and right borders.
    EXPECT_EQ(sections[0].destinationPosition.x, -2.0f);
    EXPECT_EQ(sections[0].sourcePosition.x, 0.0f);
}

TEST(SpriteNineSliceTiling, AdaptiveAndContinuousCounts)
{
    // With a source extent of 1 the destination is also the raw tile count. Adaptive tiling makes
    // the count whole and resizes the tiles to fill: 2.4 has a fraction below the 0.5 threshold
    // and gives 2 tiles of 1.2, while 2.6 gives 3 tiles of 2.6 / 3. It never drops below one tile,
    // as 0.3 shows. Continuous tiling keeps the tile at 1 and the count fractional.
    const struct
    {
        float destination;
        bool adaptive;
        float count;
        float tile;
    } rows[] = {
        {2.4f, true, 2, 1.2f},
        {2.6f, true, 3, 2.6f / 3},
        {0.3f, true, 1, 0.3f},
        {2.5f, false, 2.5f, 1},
        {0.4f, false, 0.4f, 1},
    };
    for (const auto& row : rows)
    {
        Vector2f tile;
        float nx = 0, ny = 0;
        ComputeSectionTiling(Section(1, row.destination), 2, row.adaptive, 0.5f, tile, nx, ny);
        EXPECT_FLOAT_EQ(nx, row.count) << row.destination;
        EXPECT_FLOAT_EQ(ny, row.count) << row.destination;
        EXPECT_FLOAT_EQ(tile.x, row.tile) << row.destination;
    }
    // Sliced: one stretched quad.
    Vector2f tile;
    float nx = 0, ny = 0;
    ComputeSectionTiling(Section(1, 2.5f), 1, false, 0.5f, tile, nx, ny);
    EXPECT_EQ(nx, 1.0f);
    EXPECT_EQ(tile.x, 2.5f);
    // Continuous 2.5 counts three columns (the last cut).
    const NineSliceSection wide = Section(1, 2.5f);
    uint32_t indices = 0, vertices = 0;
    CountTiledGeometry(0.5f, 2, false, &wide, 1, indices, vertices);
    // The fractional count is rounded up on each axis for the geometry, so 2.5 becomes 3 x 3 = 9
    // quads.
    EXPECT_EQ(vertices, 4u * 9u);
}

namespace
{
// Supplies a plain one-unit sprite and a running job queue. A queue that already exists is
// borrowed, and m_OwnsQueue makes sure that only a queue created here is destroyed here.
struct TiledSpriteFixture : ::testing::Test
{
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        if (GetJobQueue() == nullptr)
        {
            CreateJobQueue("Sprite Tiling Jobs", "Sprite Tiling Worker", 2);
            m_OwnsQueue = true;
        }
        // A 100 px sprite at 100 pixels per unit: one unit, no border.
        sprite.Initialize(0, Rectf(0, 0, 100, 100), Vector2f(0, 0), 100.0f, Vector4f(0, 0, 0, 0));
    }
    void TearDown() override
    {
        // The sprite is a member, not a heap object, so it gets only its cleanup here and its
        // destructor runs with the fixture.
        sprite.CleanupBeforeDestroy();
        if (m_OwnsQueue)
            DestroyJobQueue();
    }
    Sprite sprite{kMemBaseObject};
    bool m_OwnsQueue = false;
};
}

TEST_F(TiledSpriteFixture, ContinuousTilesCutTheLastColumn)
{
    SharedMeshData* mesh = KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
    // The generator takes over one reference of the block. The extra one belongs to the test,
    // keeps the block alive for the checks after the job, and is given back by
    // ReleaseSharedMeshData at the end.
    mesh->refCount.fetch_add(1);
    JobFence fence;
    ASSERT_TRUE(GenerateSpriteTiledRenderData(fence, mesh, Vector2f(2.5f, 1), 2, false, 0.5f, sprite));
    // Nothing may be read from the block before this wait, because a worker is still writing it.
    WaitForJobFence(fence);
    const std::vector<Vector3f> positions = MeshPositions(*mesh);
    // 2.5 x 1 units over a one-unit sprite give 3 columns and 1 row: 3 quads of 4 vertices.
    ASSERT_EQ(positions.size(), 12u);
    // The third tile: lower left at x 2, upper right at x 2.5, its u cut at the section's middle.
    EXPECT_EQ(positions[8], Vector3f(2, 0, 0));
    EXPECT_EQ(positions[10], Vector3f(2.5f, 1, 0));
    const std::vector<Vector2f> uvs = MeshUVs(*mesh);
    EXPECT_FLOAT_EQ(uvs[8].x, 0.0f);
    // The last tile shows 0.5 of its one unit, so its right edge stops at u = 0.5 instead of
    // squeezing the whole image into half the width.
    EXPECT_FLOAT_EQ(uvs[9].x, 0.5f);
    uint16_t quad[6];
    // Skips the 12 indices of the first two quads, at two bytes each. The third quad's indices are
    // based on its first vertex, 8.
    std::memcpy(quad, mesh->indexBuffer.data() + 12 * 2, sizeof(quad));
    EXPECT_EQ(std::vector<uint16_t>(quad, quad + 6), (std::vector<uint16_t>{8, 10, 9, 8, 11, 10}));
    ASSERT_EQ(mesh->subMeshes.size(), 1u);
    EXPECT_EQ(mesh->subMeshes[0].vertexCount, 12u);
    EXPECT_EQ(mesh->subMeshes[0].indexCount, 18u);
    ReleaseSharedMeshData(mesh);
}

TEST_F(TiledSpriteFixture, TheSizeLimitFallsBackToOneQuadWithTheCounts)
{
    // The rows sit on both sides of the vertex limit of 65534. 128 x 127 tiles need 16256 x 4 =
    // 65024 vertices and go to a job; 128 x 128 need 16384 x 4 = 65536 and fall back. The 98304
    // indices of that row are still below the index limit, so the vertices alone decide.
    const struct
    {
        Vector2f size;
        bool job;
        uint32_t vertices;
        const char* message;
    } rows[] = {
        {Vector2f(128, 127), true, 65024, nullptr},
        {Vector2f(128, 128), false, 4, "Cannot generate 9 slice most likely because the size is too big. Requires 65536 vertices and 98304 indices"},
        // Nothing survives the layout: a silent fallback.
        {Vector2f(0, 3), false, 4, nullptr},
    };
    for (const auto& row : rows)
    {
        SharedMeshData* mesh = KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
        mesh->refCount.fetch_add(1);
        // The capture has to exist before the call, since the message is logged while the geometry
        // is being requested.
        LogTestCapture capture;
        JobFence fence;
        EXPECT_EQ(GenerateSpriteTiledRenderData(fence, mesh, row.size, 2, false, 0.5f, sprite), row.job) << row.size.x << " " << row.size.y;
        WaitForJobFence(fence);
        EXPECT_EQ(mesh->vertexData.GetVertexCount(), row.vertices);
        const std::vector<std::string> texts = capture.ListenedTexts();
        if (row.message != nullptr)
        {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], row.message);
        }
        else
            EXPECT_TRUE(texts.empty()) << (texts.empty() ? "" : texts[0]);
        if (!row.job)
        {
            const std::vector<Vector3f> positions = MeshPositions(*mesh);
            ASSERT_EQ(positions.size(), 4u);
            // The fallback quad spans the whole requested size from the pivot at 0, so its third
            // corner equals the size, even when the width is 0.
            EXPECT_EQ(positions[2], Vector3f(row.size.x, row.size.y, 0));
            uint16_t indices[6];
            std::memcpy(indices, mesh->indexBuffer.data(), sizeof(indices));
            // The fallback quad is split along corners 1 and 3, unlike the job's quads, which are
            // split along their first and third corners.
            EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 3, 1, 2, 3}));
        }
        ReleaseSharedMeshData(mesh);
    }
}

TEST_F(TiledSpriteFixture, SlicedRendererDrawsItsGeneratedMeshAndSimpleTheSprites)
{
    SpriteRenderer* renderer = KAVRI_NEW(SpriteRenderer, kMemBaseObject)(kMemBaseObject);
    // The renderer refers to its sprite by instance ID, so the objects made here need IDs before
    // they can be connected.
    Object::AssignInstanceID(renderer);
    Sprite* drawn = KAVRI_NEW(Sprite, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(drawn);
    drawn->Initialize(0, Rectf(0, 0, 100, 100), Vector2f(0, 0), 100.0f, Vector4f(0, 0, 0, 0));
    renderer->SetSprite(drawn->GetInstanceID());
    // Without a texture nothing is generated.
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_FALSE(renderer->DrawsGeneratedGeometry());
    // Compared by address: the renderer hands out the sprite's own render data, not a copy.
    EXPECT_EQ(renderer->GetDrawnRenderData(), &drawn->GetRenderData());
    renderer->SetSize(Vector2f(3, 2));
    // The pivot is at the lower left, so a size of 3 x 2 gives the centre (1.5, 1) and half
    // extents of the same values. The bounds follow the size although no mesh was generated.
    EXPECT_EQ(renderer->GetLocalAABB().GetExtent(), Vector3f(1.5f, 1, 0.1f));
    EXPECT_EQ(renderer->GetLocalAABB().GetCenter(), Vector3f(1.5f, 1, 0));
    renderer->SetDrawMode(kSpriteDrawModeSimpleValue);
    // Simple mode ignores the size set above and returns to the sprite's own one unit, half of
    // which is 0.5.
    EXPECT_EQ(renderer->GetLocalAABB().GetExtent(), Vector3f(0.5f, 0.5f, 0.1f));
    // The sprite goes before the renderer on purpose: the renderer must then report nothing to
    // draw instead of keeping a pointer into the dead sprite.
    drawn->CleanupBeforeDestroy();
    EXPECT_EQ(renderer->GetDrawnRenderData(), nullptr);
    DeleteObject(drawn);
    renderer->CleanupBeforeDestroy();
    DeleteObject(renderer);
}

namespace
{
// Returns the vertex bytes followed by the index bytes. The generator's result can be ignored,
// because a fallback quad lands in the same block, and the bytes are copied out before the block
// is released.
std::vector<uint8_t> TiledMeshBytes(const Sprite& sprite, const Vector2f& size, bool adaptive)
{
    SharedMeshData* mesh = KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
    mesh->refCount.fetch_add(1);
    JobFence fence;
    GenerateSpriteTiledRenderData(fence, mesh, size, 2, adaptive, 0.5f, sprite);
    WaitForJobFence(fence);
    std::vector<uint8_t> bytes(mesh->vertexData.GetDataPtr(), mesh->vertexData.GetDataPtr() + mesh->vertexData.GetDataSize());
    bytes.insert(bytes.end(), mesh->indexBuffer.begin(), mesh->indexBuffer.end());
    ReleaseSharedMeshData(mesh);
    return bytes;
}
}

TEST(TiledSpriteWorkers, MeshesAreEqualWithOneAndFourWorkers)
{
    EnsureEngineClassesNumbered();
    // The test needs queues with worker counts of its own, so it cannot borrow one that is already
    // running.
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "another test's job queue is running";
    Sprite sprite(kMemBaseObject);
    // At 32 pixels per unit the sprite is 2 x 1 units, with borders of 0.25 at the sides and 0.125
    // at bottom and top.
    sprite.Initialize(0, Rectf(0, 0, 64, 32), Vector2f(0.3f, 0.6f), 32.0f, Vector4f(8, 4, 8, 4));
    std::vector<std::vector<uint8_t>> results;
    for (int workers : {1, 4})
    {
        CreateJobQueue("Sprite Tiling Jobs", "Sprite Tiling Worker", workers);
        std::vector<uint8_t> all;
        // An ordinary size, a mirrored one, and one whose 0.2 width is less than the two side
        // borders together (0.5).
        for (const Vector2f& size : {Vector2f(7.3f, 3.1f), Vector2f(-4, 2.5f), Vector2f(0.2f, 9)})
            for (bool adaptive : {false, true})
            {
                const std::vector<uint8_t> bytes = TiledMeshBytes(sprite, size, adaptive);
                all.insert(all.end(), bytes.begin(), bytes.end());
            }
        // Destroyed in each pass so that the next one can create a queue with a different number
        // of workers.
        DestroyJobQueue();
        results.push_back(std::move(all));
    }
    // Two empty results would also compare equal, so the comparison counts only once there are
    // bytes.
    ASSERT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
    sprite.CleanupBeforeDestroy();
}

// Renderers, and the sprite they draw, destroyed while their generation jobs still run on four
// workers: a job keeps its own reference on the block it writes and copies what it reads of the
// sprite, so nothing it touches goes early and nothing is left behind (this test is also run under
// memcheck and drd).
TEST(TiledSpriteWorkers, RenderersAndTheirSpriteDestroyedWithGenerationPending)
{
    EnsureEngineClassesNumbered();
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "another test's job queue is running";
    CreateJobQueue("Sprite Tiling Jobs", "Sprite Tiling Worker", 4);
    // A real texture is needed here, because a sprite without one makes the renderer generate
    // nothing.
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    for (int round = 0; round < 20; ++round)
    {
        Sprite* sprite = ProduceSpriteTestObject<Sprite>();
        sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f, Vector4f(16, 16, 16, 16));
        std::vector<SpriteRenderer*> renderers;
        for (int i = 0; i < 8; ++i)
        {
            SpriteRenderer* renderer = ProduceSpriteTestObject<SpriteRenderer>();
            renderer->SetSprite(sprite->GetInstanceID());
            // The tiled renderers carry the load. The sprite is one unit with 0.25 borders, so its
            // centre tile is 0.5 wide; at 41 x 30 the centre alone takes 81 x 59 = 4779 tiles.
            renderer->SetDrawMode(i % 2 == 0 ? kSpriteDrawModeSliced : kSpriteDrawModeTiled);
            // Thousands of tiles: the job is still running when the renderer goes.
            renderer->SetSize(Vector2f(40.0f + float(i), 30.0f + float(round % 3)));
            renderers.push_back(renderer);
        }
        // Half the renderers first, then the sprite under the others, then the rest.
        for (size_t i = 0; i < renderers.size(); i += 2)
            DestroySpriteTestObject(renderers[i]);
        DestroySpriteTestObject(sprite);
        for (size_t i = 1; i < renderers.size(); i += 2)
        {
            EXPECT_EQ(renderers[i]->GetDrawnRenderData(), nullptr);
            DestroySpriteTestObject(renderers[i]);
        }
    }
    // The texture is shared by all rounds, so it goes only after the last renderer and sprite.
    DeleteObject(texture);
    DestroyJobQueue();
}

// What a culling worker asks before it makes a node: a renderer whose generation job has not
// finished is not ready (the worker defers it instead of waiting on the fence); the main thread's
// preparation waits for the job and then the renderer is ready.
TEST(TiledSpriteWorkers, APendingGenerationDefersTheRendererUntilTheMainThreadPrepares)
{
    EnsureEngineClassesNumbered();
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "another test's job queue is running";
    CreateJobQueue("Sprite Tiling Jobs", "Sprite Tiling Worker", 1);
    // The preparation uploads the generated mesh.
    RecordingGfxDevice device;
    // Kept so that the thread's device can be put back before the local recording device goes out
    // of scope.
    GfxDevice* savedDevice = GetGfxDevice();
    SetThreadGfxDevice(&device);
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    Sprite* sprite = ProduceSpriteTestObject<Sprite>();
    sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f, Vector4f(16, 16, 16, 16));
    SpriteRenderer* renderer = ProduceSpriteTestObject<SpriteRenderer>();
    renderer->SetSprite(sprite->GetInstanceID());
    renderer->SetSize(Vector2f(6, 4));

    // The only worker is held, so the generation job queued behind it cannot have run.
    static std::atomic<bool> s_Release{false};
    // The flags are static because the job is a lambda without captures, which can reach statics
    // but not locals. They are reset below since statics keep their values if the test runs again
    // in the same process.
    static std::atomic<bool> s_Holding{false};
    s_Release = false;
    s_Holding = false;
    JobFence blocker;
    ScheduleJobWithDefaultDependency(blocker, [](void*) {
        s_Holding = true;
        while (!s_Release.load())
            std::this_thread::yield();
    }, nullptr);
    // A scheduled blocker proves nothing yet. Only once it reports that it is running is the
    // single worker known to be occupied.
    while (!s_Holding.load())
        std::this_thread::yield();
    // The switch to sliced mode queues the generation job, so it must come after the worker is
    // held.
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    // True while the job is still pending: it tells which geometry the renderer uses, not whether
    // that geometry is finished.
    ASSERT_TRUE(renderer->DrawsGeneratedGeometry());
    EXPECT_FALSE(renderer->IsReadyForJobs()) << "a worker defers the renderer while its job is pending";
    // Must come before PrepareSprite, which waits for the generation job. With the worker still
    // held, that wait would never end.
    s_Release = true;
    WaitForJobFence(blocker);
    EXPECT_TRUE(renderer->PrepareSprite());
    EXPECT_TRUE(renderer->IsReadyForJobs());

    DestroySpriteTestObject(renderer);
    DestroySpriteTestObject(sprite);
    DeleteObject(texture);
    SetThreadGfxDevice(savedDevice);
    DestroyJobQueue();
}
