// The sprites' own draws on the recording device: the chunk a node writes (local positions mirrored
// by its flips, its colour as the vertex colour, the texture coordinates copied, the quad's
// indices), a run batched into one world-space chunk and cut where the mask interaction changes,
// nothing drawn when the buffer refuses a chunk, and the extraction's warning about a stored mesh
// without its sub-mesh or its indices.
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Sprites/SpriteSceneTestSupport.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Position, colour and the first texture coordinate: what "Sprites/Default" reads.
constexpr int32_t kPassChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0);
// Three position floats, four colour bytes and two texture-coordinate floats make 24 bytes.
// ReadVertex relies on the same offsets, and the expected GetChunk calls name this stride first.
constexpr uint32_t kStride = 12 + 4 + 8;

// ReadVertex fills x to z with one copy and u to v with another, so the members of each group must
// stay next to each other and in this order.
struct WrittenVertex
{
    float x, y, z;
    uint8_t color[4];
    float u, v;
};

// Copies the fields out with memcpy, since a byte array promises no alignment for floats. Vertex
// 1, for example, has its position at byte 24, its colour at 36 and its texture coordinate at 40.
// There is no bounds check, so callers first assert the size of the array.
WrittenVertex ReadVertex(const std::vector<uint8_t>& bytes, size_t index)
{
    WrittenVertex out;
    const uint8_t* at = bytes.data() + index * kStride;
    std::memcpy(&out.x, at, 12);
    std::memcpy(out.color, at + 12, 4);
    std::memcpy(&out.u, at + 16, 8);
    return out;
}

// The sprite scene (a unit quad around the origin) on the recording device.
struct SpriteDrawFixture : ::testing::Test
{
    // The recording device is installed before the scene is made, so that device work done on this
    // thread while making it also goes to the recording device.
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        SetThreadGfxDevice(&device);
        ASSERT_TRUE(scene.Make());
        texture = scene.texture;
        sprite = scene.sprite;
    }
    // The order matters: the nodes go before the renderers and sprites they were extracted from,
    // and the scene goes while the recording device is still the thread's device, because sprite
    // buffers are deleted on the calling thread's device.
    void TearDown() override
    {
        queue.Clear();
        scene.Destroy();
        SetThreadGfxDevice(m_SavedDevice);
    }
    SpriteRenderer* AddRenderer(ColorRGBAf color, bool flipX, bool flipY, int32_t maskInteraction)
    {
        return scene.AddRenderer(color, flipX, flipY, maskInteraction);
    }
    // Expects one node for each renderer of the scene. The queue is not cleared first, so a test
    // that extracts again must clear it itself. A failed assertion only leaves this helper; the
    // calling test goes on.
    void Extract()
    {
        std::vector<RenderNodeProvider*> providers(scene.renderers.begin(), scene.renderers.end());
        AddRenderNodesImmediate(providers.data(), int(providers.size()), queue);
        ASSERT_EQ(queue.GetSize(), scene.renderers.size());
    }
    // Picks the chunk calls out of the device's whole log and keeps their order. Searching
    // backwards from position 0 can only match at the start, so rfind serves as a prefix test.
    std::vector<std::string> ChunkCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& call : device.calls)
            if (call.rfind("GetChunk", 0) == 0 || call.rfind("ReleaseChunk", 0) == 0 || call.rfind("DrawChunk", 0) == 0)
                out.push_back(call);
        return out;
    }
    // Declared before the scene and the queue, so it is destroyed after them.
    RecordingGfxDevice device;
    GfxDevice* m_SavedDevice = nullptr;
    SpriteTestScene scene;
    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    RenderNodeQueue queue{kMemRenderer};
};
}

TEST_F(SpriteDrawFixture, ANodeWritesItsColourAndFlipsIntoItsChunk)
{
    // The signs are the factors expected between the sprite's own vertex positions and the written
    // ones.
    struct Case
    {
        const char* what;
        bool flipX, flipY;
        float xSign, ySign;
    };
    const Case cases[] = {
        {"no flip", false, false, 1, 1},
        {"flip x", true, false, -1, 1},
        {"flip y", false, true, 1, -1},
        {"both", true, true, -1, -1},
    };
    // The sprite's own vertices, to compare against.
    const SharedMeshData& mesh = *sprite->GetRenderData().GetMeshData();
    // Read once for the four cases: flips and colour are expected in the chunk alone, while the
    // sprite's mesh stays as it is.
    const uint8_t* positions = mesh.vertexData.GetChannelPointer(kShaderChannelVertex);
    const uint32_t positionStride = mesh.vertexData.GetChannelStride(kShaderChannelVertex);
    const uint8_t* uvs = mesh.vertexData.GetChannelPointer(kShaderChannelTexCoord0);
    const uint32_t uvStride = mesh.vertexData.GetChannelStride(kShaderChannelTexCoord0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AddRenderer(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), c.flipX, c.flipY, kSpriteMaskInteractionNone);
        Extract();
        // Cleared after the extraction, so that only what the draw itself does is compared.
        device.calls.clear();
        device.GetRecordingGeometryBuffer().released.clear();
        queue.GetNode(0).callbacks.draw(queue, 0, kPassChannels, 0);
        // One request for 4 vertices of 24 bytes and 6 indices, the same 4 and 6 given back as
        // written, then one draw.
        EXPECT_EQ(ChunkCalls(), (std::vector<std::string>{"GetChunk(24, 4, 2, 6, 0)", "ReleaseChunk(4, 6)", "DrawChunk(13, 13, 0)"}));
        const auto& released = device.GetRecordingGeometryBuffer().released;
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        // Asserted before the loop because ReadVertex does not check its index.
        ASSERT_EQ(released[0].vertices.size(), 4 * kStride);
        for (size_t v = 0; v < 4; ++v)
        {
            const WrittenVertex w = ReadVertex(released[0].vertices, v);
            float source[3], uv[2];
            std::memcpy(source, positions + v * positionStride, 12);
            std::memcpy(uv, uvs + v * uvStride, 8);
            EXPECT_FLOAT_EQ(w.x, c.xSign * source[0]);
            EXPECT_FLOAT_EQ(w.y, c.ySign * source[1]);
            // Channels are scaled to bytes and rounded: 0.5 * 255 = 127.5 becomes 128, and 0.25 *
            // 255 = 63.75 becomes 64.
            EXPECT_EQ(std::vector<uint8_t>(w.color, w.color + 4), (std::vector<uint8_t>{255, 128, 0, 64}));
            EXPECT_FLOAT_EQ(w.u, uv[0]);
            EXPECT_FLOAT_EQ(w.v, uv[1]);
        }
        queue.Clear();
        // The renderer is also taken off the scene's list, so the next case extracts only its own
        // renderer as node 0 and the scene does not destroy this one a second time.
        DestroySpriteTestObject(scene.renderers.back());
        scene.renderers.pop_back();
    }

    // A refused chunk draws nothing.
    AddRenderer(ColorRGBAf(1, 1, 1, 1), false, false, kSpriteMaskInteractionNone);
    Extract();
    device.calls.clear();
    device.GetRecordingGeometryBuffer().refuseChunks = true;
    queue.GetNode(0).callbacks.draw(queue, 0, kPassChannels, 0);
    // The request is still made, but neither a release nor a draw may follow it.
    EXPECT_EQ(ChunkCalls(), (std::vector<std::string>{"GetChunk(24, 4, 2, 6, 0)"}));
}

TEST_F(SpriteDrawFixture, ARunIsOneWorldSpaceChunkPerMaskInteraction)
{
    AddRenderer(ColorRGBAf(1, 0, 0, 1), false, false, kSpriteMaskInteractionNone);
    AddRenderer(ColorRGBAf(0, 1, 0, 1), true, false, kSpriteMaskInteractionNone);
    AddRenderer(ColorRGBAf(0, 0, 1, 1), false, false, kSpriteMaskInteractionVisibleInside);
    Extract();
    for (uint32_t i = 0; i < 3; ++i)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // Element 12 is the translation along x, so the three nodes stand at 10, 20 and 30. This
        // replaces the matrices the extraction wrote.
        m.m_Data[12] = 10.0f * float(i + 1);
        queue.GetNode(i).worldMatrix = m;
    }
    std::vector<RenderNodeBatchPair> pairs = {{0, 0}, {1, 0}, {2, 0}};
    RenderNodeBatchState state = {1, {0, 0}, nullptr};
    // The run points at the pairs and the state instead of holding its own, so the later change to
    // the state reaches the second draw through this same object.
    const RenderNodeBatch run = {pairs.data(), 3, &state};
    device.calls.clear();
    queue.GetNode(0).callbacks.drawBatched(queue, run, kPassChannels);
    // The first two nodes share a mask interaction and fill one chunk of 2 * 4 vertices and 2 * 6
    // indices. The third differs and gets a chunk of its own.
    EXPECT_EQ(ChunkCalls(), (std::vector<std::string>{"GetChunk(24, 8, 2, 12, 0)", "ReleaseChunk(8, 12)", "DrawChunk(13, 13, 0)",
                                "GetChunk(24, 4, 2, 6, 0)", "ReleaseChunk(4, 6)", "DrawChunk(13, 13, 0)"}));
    const auto& released = device.GetRecordingGeometryBuffer().released;
    ASSERT_EQ(released.size(), 2u);
    // The second sprite's indices are moved up by the 4 vertices before it: 2, 1, 3 becomes 6, 5,
    // 7.
    EXPECT_EQ(released[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    ASSERT_EQ(released[0].vertices.size(), 8 * kStride);
    // The first sprite's vertex 0 moved by 10; the second's mirrored and moved by 20.
    float x0;
    std::memcpy(&x0, sprite->GetRenderData().GetMeshData()->vertexData.GetChannelPointer(kShaderChannelVertex), 4);
    const WrittenVertex first = ReadVertex(released[0].vertices, 0);
    const WrittenVertex second = ReadVertex(released[0].vertices, 4);
    EXPECT_FLOAT_EQ(first.x, 10.0f + x0);
    // The flip acts before the move. With x0 = -0.5 the first sprite's vertex lands at 9.5 and the
    // second's at 20.5.
    EXPECT_FLOAT_EQ(second.x, 20.0f - x0);
    EXPECT_EQ(std::vector<uint8_t>(first.color, first.color + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(second.color, second.color + 4), (std::vector<uint8_t>{0, 255, 0, 255}));

    // With dynamic batching off every sprite is its own chunk.
    state.dynamicBatching = 0;
    device.calls.clear();
    queue.GetNode(0).callbacks.drawBatched(queue, run, kPassChannels);
    // Three sprites with a get, a release and a draw each.
    EXPECT_EQ(ChunkCalls().size(), 9u);
}

TEST_F(SpriteDrawFixture, ExtractionPassesOverAnIncompleteMeshWithItsWarning)
{
    // The lambdas capture nothing, so they convert to the plain function pointer that damages the
    // mesh.
    struct Case
    {
        const char* what;
        void (*spoil)(SharedMeshData&);
        uint32_t nodes;
        bool warns;
    };
    const Case cases[] = {
        {"complete", [](SharedMeshData&) {}, 1, false},
        {"no sub-mesh", [](SharedMeshData& m) { m.subMeshes.clear(); }, 0, true},
        {"two sub-meshes", [](SharedMeshData& m) { m.subMeshes.push_back(m.subMeshes[0]); }, 0, true},
        {"no indices", [](SharedMeshData& m) { m.indexBuffer.clear(); }, 0, true},
    };
    // Extraction here runs with the renderer class initialized and a job queue in place; both are
    // taken down in reverse order after the loop.
    SpriteRenderer::InitializeClass();
    CreateJobQueue("Sprite Extraction", "Sprite Extraction Worker", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new sprite for each case, so that one case's damage does not reach the next.
        Sprite* spoilt = ProduceSpriteTestObject<Sprite>();
        spoilt->Initialize(texture->GetInstanceID(), Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32.0f, Vector4f(0, 0, 0, 0));
        // The mesh is made ready before it is damaged, so the case starts from a complete one.
        ASSERT_TRUE(spoilt->PrepareForRendering(true));
        SharedMeshData* writable = spoilt->GetRenderData().GetWritableMeshData();
        c.spoil(*writable);
        // GetWritableMeshData hands out a counted reference. Left unreleased, it would keep the
        // block alive and make the next writer copy it.
        ReleaseSharedMeshData(writable);
        SpriteRenderer* renderer = ProduceSpriteTestObject<SpriteRenderer>();
        renderer->SetSprite(spoilt->GetInstanceID());

        LogTestCapture capture;
        // True when nodes were added.
        EXPECT_EQ(ExtractRenderNodesOf({renderer}, queue), c.nodes != 0);
        EXPECT_EQ(uint32_t(queue.GetRendererNodeCount()), c.nodes);
        EXPECT_EQ(capture.AllPrinted().find("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.") != std::string::npos,
            c.warns)
            << capture.AllPrinted();
        queue.Clear();
        // The queue is emptied first, then the renderer goes before the sprite it refers to.
        DestroySpriteTestObject(renderer);
        DestroySpriteTestObject(spoilt);
    }
    DestroyJobQueue();
    SpriteRenderer::CleanupClass();
}
