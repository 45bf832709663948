// Halo drawing on the recording device: one strip chunk for every visible halo, its vertices in view
// space, one draw with the matrices put back, and nothing at all when no halo or material is there.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Renders halos through the global halo manager on the recording device and checks the chunks,
    // vertices and calls that were recorded. The fixture makes a camera current and puts a
    // material into the manager's slot, without which nothing is drawn. MakeHalo registers halos
    // with the manager, Render draws the registered ones, and VertexOf reads single vertices back
    // from a released chunk. Manager and registry are reached through global getters, so the
    // teardown takes out again what the test put in.
    class HaloDrawingTest : public DrawingTest
    {
    protected:
        void SetUp() override
        {
            DrawingTest::SetUp();
            CreateCameraRegistry();
            GameObject* gameObject = objects.MakeGameObject("Camera");
            camera = objects.Make<Camera>();
            gameObject->AddComponentInternal(camera);
            camera->Reset();
            GetCameraRegistry().SetCurrentCamera(camera);
            GetHaloManager()->GetMaterialSlot() = shaders.MakeMaterial(shaders.MakeShader("Test/Halo", TestShaderRecipe()));
        }
        void TearDown() override
        {
            for (Halo* halo : halos)
                halo->RemoveFromManager();
            // Slot and registry must not keep pointing at objects made for this test once the
            // fixture is gone.
            GetHaloManager()->GetMaterialSlot() = nullptr;
            GetCameraRegistry().SetCurrentCamera(nullptr);
            DrawingTest::TearDown();
        }
        Halo* MakeHalo(const Vector3f& position, float size)
        {
            GameObject* gameObject = objects.MakeGameObject("Halo");
            gameObject->GetTransform()->SetPosition(position);
            Halo* halo = objects.Make<Halo>();
            halo->Reset();
            // Set after Reset, so that Reset cannot overwrite the size.
            halo->m_Size = size;
            gameObject->AddComponentInternal(halo);
            // Registers by hand only if adding the component has not done so already; a second
            // entry would draw the halo twice.
            if (halo->GetHandle() == 0)
                halo->AddToManager();
            halos.push_back(halo);
            return halo;
        }
        void Render()
        {
            GetHaloManager()->RenderHalos(false, &GetDefaultPassContext(), camera->GetWorldToCameraMatrix());
        }
        HaloVertex VertexOf(const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk, size_t index)
        {
            HaloVertex vertex;
            // Copied out because the chunk is a plain byte array; the index counts vertices, not
            // halos.
            std::memcpy(&vertex, chunk.vertices.data() + index * sizeof(HaloVertex), sizeof(HaloVertex));
            return vertex;
        }

        TestShaders shaders;
        SceneObjects objects;
        Camera* camera = nullptr;
        std::vector<Halo*> halos;
    };

    TEST_F(HaloDrawingTest, SixtyFiveHalosAreOneStripOfOneDraw)
    {
        for (int i = 0; i < 65; ++i)
            MakeHalo(Vector3f(0.01f * float(i), 0, 20.0f + float(i)), 1.0f);
        // Behind the camera: not part of the chunk.
        MakeHalo(Vector3f(0, 0, -5), 1.0f);
        // A translation of 3 marks the caller's view matrix, so that the check at the end can tell
        // it from identity.
        Matrix4x4f view = Matrix4x4f::identity;
        view[12] = 3.0f;
        device.SetViewMatrix(view);
        // Cleared after setting the view matrix, so the two SetViewMatrix calls counted below both
        // come from the halo drawing: one to change it, one to put it back.
        device.ClearLog();
        Render();

        // 65 halos of 21 vertices make 1365, at 24 bytes each and without indices. The halo behind
        // the camera would have made it 1386.
        EXPECT_EQ((std::vector<std::string>{"GetChunk(24, 1365, 0, 0, 1)"}), device.CallsStartingWith("GetChunk"));
        RecordingDynamicGeometryBuffer& buffer = device.GetRecordingGeometryBuffer();
        ASSERT_EQ(1u, buffer.released.size());
        const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = buffer.released[0];
        EXPECT_EQ(24u, chunk.vertexStride);
        ASSERT_EQ(1365u * sizeof(HaloVertex), chunk.vertices.size());
        EXPECT_EQ(1u, device.CallsStartingWith("DrawChunk").size());

        // The strips are in view space (the camera looks down -z) and in list order; the last one
        // comes from the second batch.
        const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
        for (int h : {0, 63, 64})
        {
            const Vector3f view = worldToCamera.MultiplyPoint3(Vector3f(0.01f * float(h), 0, 20.0f + float(h)));
            // Vertex 2 of a strip lies on the rim, one halo size to the left of the centre. For
            // halo 64 that is vertex 64 * 21 + 2 = 1346.
            const HaloVertex rim = VertexOf(chunk, size_t(h) * kHaloVertexCount + 2);
            EXPECT_NEAR(view.x - 1.0f, rim.position.x, 1e-4f) << h;
            EXPECT_NEAR(view.z, rim.position.z, 1e-4f) << h;
            EXPECT_EQ(ColorRGBA32(128, 128, 128, 255), rim.color) << h;
        }

        // View and world matrices are put back after the draw.
        const std::vector<std::string> calls = device.CallsStartingWith("SetViewMatrix");
        EXPECT_EQ(2u, calls.size());
        EXPECT_EQ(3.0f, device.GetViewMatrix()[12]);
        EXPECT_EQ(0.0f, device.GetWorldMatrix()[12]);
    }

    TEST_F(HaloDrawingTest, NothingIsDrawnWithoutAVisibleHaloAMaterialOrWithAReplacementShader)
    {
        // Two units away with a size of 3, so the halo is skipped before a chunk is requested.
        MakeHalo(Vector3f(0, 0, 2), 3.0f);
        device.ClearLog();
        Render();
        EXPECT_TRUE(device.CallsStartingWith("GetChunk").empty()) << "nearer than its size";
        EXPECT_TRUE(device.CallsStartingWith("DrawChunk").empty());

        // This halo is visible and the material is still set, so only the replacement shader flag
        // can stop the next draw.
        MakeHalo(Vector3f(0, 0, 20), 1.0f);
        GetHaloManager()->RenderHalos(true, &GetDefaultPassContext(), camera->GetWorldToCameraMatrix());
        EXPECT_TRUE(device.CallsStartingWith("DrawChunk").empty());

        GetHaloManager()->GetMaterialSlot() = nullptr;
        Render();
        EXPECT_TRUE(device.CallsStartingWith("DrawChunk").empty());

        // Back with a material: the one visible halo draws.
        GetHaloManager()->GetMaterialSlot() = shaders.MakeMaterial(shaders.MakeShader("Test/Halo2", TestShaderRecipe()));
        Render();
        // The log was not cleared since the start, so a single GetChunk also proves that the
        // refused renders requested none. 21 vertices are one strip: the near halo is still left
        // out.
        EXPECT_EQ((std::vector<std::string>{"GetChunk(24, 21, 0, 0, 1)"}), device.CallsStartingWith("GetChunk"));
        EXPECT_EQ(1u, device.CallsStartingWith("DrawChunk").size());
    }

    TEST_F(HaloDrawingTest, WorkerJobsWriteTheSameStripsAsTheCallingThread)
    {
        // Positions and sizes vary from halo to halo, so a strip written to the wrong place
        // changes the bytes. Depth runs from 3 to 52.75 and size stays below 0.6, so none is
        // skipped for being too near.
        for (int i = 0; i < 200; ++i)
            MakeHalo(Vector3f(0.05f * float(i % 13) - 0.3f, 0.04f * float(i % 7), 3.0f + 0.25f * float(i)), 0.5f + 0.01f * float(i % 9));
        Render();
        RecordingDynamicGeometryBuffer& buffer = device.GetRecordingGeometryBuffer();
        ASSERT_EQ(1u, buffer.released.size());
        // A copy, because later renders append to the released list and may move its elements.
        const std::vector<uint8_t> serial = buffer.released[0].vertices;
        ASSERT_EQ(200u * kHaloVertexCount * sizeof(HaloVertex), serial.size());
        for (int workers : {1, 3})
        {
            CreateJobQueue("Halo Jobs", "Halo Worker", workers);
            Render();
            // Destroyed before the checks, since a failing ASSERT leaves the function at once and
            // would leave the queue behind.
            DestroyJobQueue();
            ASSERT_EQ(2u + (workers == 3 ? 1u : 0u), buffer.released.size());
            EXPECT_EQ(serial, buffer.released.back().vertices) << workers << " workers";
        }
    }
}
