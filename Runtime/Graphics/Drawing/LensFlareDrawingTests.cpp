// The flare manager's drawing on the recording device: the quads written into the dynamic chunk
// sit where the camera projects their source, and flares sharing a texture draw as one run.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Every test starts with a 64 by 64 screen, a flare clock that reports 0.5 s per step, one
    // camera known to both the flare manager and the camera registry, and a material in the
    // manager's slot. A test then adds sources through MakeTexture, MakeFlare and MakeSource,
    // calls RenderFlares and reads back what the recording device kept.
    class LensFlareDrawingTest : public DrawingTest
    {
    protected:
        void SetUp() override
        {
            DrawingTest::SetUp();
            // The position checks depend on this size: they turn projected coordinates into pixels
            // with a half size of 32.
            SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
            SetFlareDeltaTimeFunction([] { return 0.5f; });
            GameObject* gameObject = objects.MakeGameObject("Camera");
            camera = objects.Make<Camera>();
            gameObject->AddComponentInternal(camera);
            camera->Reset();
            GetFlareManager().AddCamera(camera);
            GetCameraRegistry().SetCurrentCamera(camera);
            TestShaderRecipe recipe;
            recipe.textures = {"_FlareTexture"};
            // The pass reads position and colour only: draws take its channels, not all the
            // flare vertex carries.
            SerializedShader parsed = ParsedFormOf("Test/Flare", recipe);
            // The channel mask is overwritten in the parsed form, before the shader is built from
            // it, so the applied pass asks for exactly kPassChannels and the draw log can be
            // compared with that number.
            parsed.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = kPassChannels;
            GetFlareManager().GetMaterialSlot() = shaders.MakeMaterial(shaders.MakeShaderFromParsedForm("Test/Flare", parsed));
        }
        void TearDown() override
        {
            // A handle of -1 means the lens is not in the manager, so those lenses are skipped.
            for (LensFlare* lens : lenses)
                if (lens->GetHandle() != -1)
                    lens->RemoveFromManager();
            // The manager, the registry and the two hooks are reached through global functions and
            // outlive the test. What SetUp stored there is taken out while the fixture's members,
            // which made the camera and the material, still exist.
            GetFlareManager().GetMaterialSlot() = nullptr;
            GetFlareManager().RemoveCamera(camera);
            GetCameraRegistry().SetCurrentCamera(nullptr);
            SetFlareDeltaTimeFunction(nullptr);
            SetCameraScreenSizeQuery(nullptr);
            // The textures are created directly and not through the objects helper, so the fixture
            // has to delete them itself.
            for (Texture2D* texture : textures)
                DeleteObject(texture);
            DrawingTest::TearDown();
        }
        Texture2D* MakeTexture()
        {
            Texture2D* texture = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
            // MakeFlare stores the texture by instance ID, so the ID has to be assigned before the
            // texture is handed to a flare.
            Object::AssignInstanceID(texture);
            EXPECT_TRUE(texture->InitTexture(64, 32, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
            textures.push_back(texture);
            return texture;
        }
        Flare* MakeFlare(Texture2D* texture, float size)
        {
            Flare* flare = objects.Make<Flare>();
            flare->Reset();
            // The drawing test counts four vertices per flare, so a flare made here must give a
            // single quad. The white colour matters too: it lets the first colour byte reach 255
            // once the flare has faded in.
            flare->m_Elements[0] = FlareElement{0, 0.0f, size, ColorRGBAf(1, 1, 1, 1), 0, 0, 0, 0};
            flare->m_TextureLayout = 2;
            flare->m_UseFog = false;
            // A null texture is stored as ID 0, which is how a test gets a flare with its texture
            // unset.
            flare->m_FlareTexture = texture != nullptr ? texture->GetInstanceID() : 0;
            return flare;
        }
        LensFlare* MakeSource(const Vector3f& position, Flare* flare)
        {
            GameObject* gameObject = objects.MakeGameObject("Source");
            gameObject->GetTransform()->SetPosition(position);
            LensFlare* lens = objects.Make<LensFlare>();
            lens->Reset();
            gameObject->AddComponentInternal(lens);
            // Adding the component may already have registered the lens; the handle check keeps it
            // from being added twice.
            if (lens->GetHandle() == -1)
                lens->AddToManager();
            lens->SetFlare(flare);
            lenses.push_back(lens);
            return lens;
        }
        // The index counts vertices, not bytes: index 5 is read 5 * sizeof(FlareVertex) bytes into
        // the chunk, which is the second vertex of the second quad.
        FlareVertex VertexOf(const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk, size_t index)
        {
            FlareVertex vertex;
            std::memcpy(&vertex, chunk.vertices.data() + index * sizeof(FlareVertex), sizeof(FlareVertex));
            return vertex;
        }

        static constexpr uint32_t kPassChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        TestShaders shaders;
        SceneObjects objects;
        Camera* camera = nullptr;
        std::vector<LensFlare*> lenses;
        std::vector<Texture2D*> textures;
    };

    TEST_F(LensFlareDrawingTest, QuadsCoverTheSourcesScreenPositionAndTextureRunsMerge)
    {
        Texture2D* shared = MakeTexture();
        Texture2D* other = MakeTexture();
        // The order matters below: quad f is compared with sources[f], so the three sources that
        // draw must come before the one without a texture.
        const Vector3f sources[] = {Vector3f(2, 1, 10), Vector3f(-1, 0.5f, 8), Vector3f(0, -2, 12), Vector3f(1, 1, 9)};
        MakeSource(sources[0], MakeFlare(shared, 2.0f));
        MakeSource(sources[1], MakeFlare(shared, 2.0f));
        MakeSource(sources[2], MakeFlare(other, 2.0f));
        // Unset texture: skipped without affecting the others.
        MakeSource(sources[3], MakeFlare(nullptr, 2.0f));
        device.ClearLog();
        GetFlareManager().RenderFlares(camera->GetWorldToCameraMatrix());

        RecordingDynamicGeometryBuffer& buffer = device.GetRecordingGeometryBuffer();
        // All visible flares go into one chunk. Three quads of four vertices make 12 vertices; the
        // source without a texture adds none.
        ASSERT_EQ(1u, buffer.released.size());
        const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = buffer.released[0];
        EXPECT_EQ(24u, chunk.vertexStride);
        ASSERT_EQ(3u * 4 * sizeof(FlareVertex), chunk.vertices.size());
        // Two runs: the two flares of the shared texture, then the other one, each with the
        // channels of the applied pass and the flare vertex format's.
        const std::string run = "DrawChunk(" + std::to_string(kPassChannels) + ", 13, 1)";
        // The two entries are the same text although the first run holds two quads and the second
        // one, so it is the number of entries that shows the merge. Without merging there would be
        // three.
        EXPECT_EQ((std::vector<std::string>{run, run}), device.CallsStartingWith("DrawChunk"));

        const Matrix4x4f& projection = camera->GetProjectionMatrix();
        for (size_t f = 0; f < 3; ++f)
        {
            // The average of a quad's four corners, each weighted 0.25, is its centre, so the
            // check does not depend on the quad's size or corner order.
            Vector3f centre(0, 0, 0);
            for (size_t v = 0; v < 4; ++v)
                centre = centre + VertexOf(chunk, 4 * f + v).position * 0.25f;
            // The matrix is stored by columns, so row r is made of elements r, r + 4, r + 8 and r
            // + 12. Row 3 gives w, and rows 0 and 1 are divided by it for the perspective. No view
            // matrix is applied, because the recorded positions are already relative to the
            // camera.
            const float w = projection[3] * centre.x + projection[7] * centre.y + projection[11] * centre.z + projection[15];
            const float x = (projection[0] * centre.x + projection[4] * centre.y + projection[8] * centre.z + projection[12]) / w;
            const float y = (projection[1] * centre.x + projection[5] * centre.y + projection[9] * centre.z + projection[13]) / w;
            const Vector3f screen = camera->WorldToScreenPoint(sources[f]);
            // Maps the range -1 to 1 onto 0 to 64 pixels: x = 0 gives 32 and x = 0.5 gives 48.
            EXPECT_NEAR(screen.x, (x + 1.0f) * 32.0f, 1e-3f) << f;
            EXPECT_NEAR(screen.y, (y + 1.0f) * 32.0f, 1e-3f) << f;
            // Fade after the first frame's step: 3 per second × 0.5 s, capped at 1; the colour
            // carries the gamma-space intensity.
            EXPECT_EQ(255, VertexOf(chunk, 4 * f).color[0]) << f;
        }
    }

    TEST_F(LensFlareDrawingTest, NothingIsDrawnWithoutAMaterialOrVisibleFlare)
    {
        Texture2D* texture = MakeTexture();
        // This source lies at z = -10, on the other side of the camera from the sources that the
        // test above sees drawn.
        MakeSource(Vector3f(0, 0, -10), MakeFlare(texture, 1.0f));
        device.ClearLog();
        GetFlareManager().RenderFlares(camera->GetWorldToCameraMatrix());
        EXPECT_TRUE(device.CallsStartingWith("DrawChunk").empty());
        EXPECT_TRUE(device.GetRecordingGeometryBuffer().released.empty());

        // The new source at z = 10 would be in view, so here it is the empty material slot that
        // stops the drawing. The log is not cleared in between, so the last check covers both
        // calls.
        GetFlareManager().GetMaterialSlot() = nullptr;
        MakeSource(Vector3f(0, 0, 10), MakeFlare(texture, 1.0f));
        GetFlareManager().RenderFlares(camera->GetWorldToCameraMatrix());
        EXPECT_TRUE(device.CallsStartingWith("DrawChunk").empty());
    }
}
