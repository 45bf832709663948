// Test support for the scriptable pipeline's culls: a real camera, a light scene, the scene renderer
// table and meshes drawn for the frame as intermediate renderers, on the recording device.
#pragma once

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

class ScriptableCullTest : public DrawingTest
{
protected:
    void SetUp() override
    {
        m_Shaders = std::make_unique<TestShaders>();
        DrawingTest::SetUp();
        CreateJobQueue("Cull Jobs", "Cull Worker", 2);
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
        m_Material = m_Shaders->MakeMaterial(MakeDrawnShader(*m_Shaders), "ScriptableCull");
        m_Mesh = &MakeMesh(3, {{0, 1, 2}}, kPrimitiveTriangles);
        m_Camera = MakeTestCamera(m_Objects);
    }
    void TearDown() override
    {
        if (PerCameraIntermediateRenderers* cameras = GetPerCameraIntermediateRenderers())
            cameras->Erase(m_Camera->GetInstanceID());
        m_Table.table.ClearIntermediateRenderers();
        m_Lights.Clear();
        SetCameraScreenSizeQuery(nullptr);
        DestroyJobQueue();
        DrawingTest::TearDown();
        m_Shaders.reset();
    }
    // The shader of the drawn meshes' material: one plain pass.
    virtual Shader* MakeDrawnShader(TestShaders& shaders)
    {
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {{"P0"}};
        return shaders.MakeShader("Test/ScriptableCull", recipe);
    }
    // A mesh drawn for this frame at the position, for the test camera alone or for every camera.
    void Draw(const Vector3f& position, bool ownCamera)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.SetTranslate(position);
        ASSERT_NE(nullptr, AddMeshIntermediateRenderer(matrix, m_Mesh, m_Material->GetInstanceID(), 0, 1, true, 0, kDefaultSceneCullingMask,
                               ownCamera ? m_Camera->GetInstanceID() : 0));
    }
    CullingParameters CameraParameters()
    {
        CullingParameters parameters;
        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
        EXPECT_TRUE(m_Camera->GetCullingParameters(false, parameters));
        return parameters;
    }

    std::unique_ptr<TestShaders> m_Shaders;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    SceneObjects m_Objects;
    Camera* m_Camera = nullptr;
    ScopedSceneRendererTable m_Table;
    LightCullingTest::LightScene m_Lights;
};
