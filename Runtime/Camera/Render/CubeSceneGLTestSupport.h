// Test support: the camera's render state on the OpenGL core device (llvmpipe) for renders into
// cube and flat render textures. The hidden shaders (the blit copy among them) are read into a
// script mapper of the test's own, and six coloured quads of side 2, one three units along each
// axis from a point, are drawn with an unlit colour program. Faces are read back from the target.
#pragma once

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/CameraTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Object-space positions through the built-in view-projection matrix, the value "_Color".
inline constexpr const char* kUnlitColorSource =
    "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
    "void main() {\n"
    "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
    "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";

// The quad colours in face order +X, -X, +Y, -Y, +Z, -Z.
inline const uint8_t kCubeSceneQuadColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

class CubeSceneGLTest : public LlvmpipeProgramTest
{
public:
    // The side of every target the tests make.
    static constexpr int32_t kTargetSize = 32;

protected:
    // The camera's render state, with the GL device in place of the recording one.
    class Scene : public CameraRenderTestBase
    {
    public:
        void TestBody() override {}
        using CameraRenderTestBase::SetUp;
        using CameraRenderTestBase::TearDown;
    };

    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        scene.SetUp();
        InstallAsCurrentDevice();
        // The render textures' own target binding, in place of the recording fixture's.
        InstallCameraTargetServices();
        CreateRenderSurfaceOwnerMap();
        m_SavedProvider = &GetTempBufferTextureProvider();
        InstallRenderTexturePoolProvider();
        GLSLProgramCreateInfo info;
        program = Create(kUnlitColorSource, info);
        ASSERT_TRUE(program->IsSupported());
        // Shaders keep the device states they make when they are read: a fixture that draws
        // through another device in front of this one puts it there now.
        BeforeSceneShaders();
        if (HasFatalFailure())
            return;
        // Cube targets take their faces through the blit copy shader.
        shaders.Install();
        ReleaseBlitMaterials();
        for (const char* name : GetHiddenShaderNames())
            shaders.Add(MakeHiddenShaderData(name));
    }
    virtual void BeforeSceneShaders() {}
    void TearDown() override
    {
        if (device != nullptr)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            GetTempBufferManager().DestroyAll();
            SetTempBufferTextureProvider(m_SavedProvider);
            for (Object* texture : textureObjects)
                DeleteObject(texture);
            DeleteBlitMaterials();
            shaders.Restore();
            scene.TearDown();
            installed = false;
        }
        LlvmpipeProgramTest::TearDown();
    }

    // The blit materials, while their shaders are still there (a fixture that drew through a
    // threaded client deletes its shaders, and what it made, before the client stops).
    void DeleteBlitMaterials()
    {
        if (shaders.shaders.empty())
            return;
        std::vector<Material*> materials;
        for (int32_t i = 0; i < kBlitMaterialCount; ++i)
            if (Material* material = GetBlitMaterial(i))
                materials.push_back(material);
        ReleaseBlitMaterials();
        for (size_t i = materials.size(); i-- > 0;)
            DeleteObject(materials[i]);
    }

    // A square of side 2 * halfSide around the centre, across the axis (0 x, 1 y, 2 z), in world space.
    GfxBuffer* CreateSquare(const Vector3f& centre, int32_t axis, float halfSide)
    {
        const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        float vertices[6][3];
        for (int32_t i = 0; i < 6; ++i)
        {
            float* p = vertices[i];
            p[axis] = centre[axis];
            p[u] = centre[u] + corners[i][0] * halfSide;
            p[v] = centre[v] + corners[i][1] * halfSide;
        }
        return CreateBuffer(vertices, sizeof(vertices), kGLBufferFlagVertex, 12);
    }
    // One quad of side 2 three units along each axis from the origin, in face order.
    void CreateAxisQuads(const Vector3f& origin)
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            Vector3f centre = origin;
            centre[face / 2] += face % 2 == 0 ? 3.0f : -3.0f;
            quads.push_back(CreateSquare(centre, face / 2, 1.0f));
        }
    }

    // The camera's matrices and a raster state without culling, for the quads that follow.
    VertexDeclaration* BeginQuads(Camera& camera)
    {
        device->SetProjectionMatrix(camera.GetProjectionMatrix());
        device->SetViewMatrix(camera.GetWorldToCameraMatrix());
        device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0.0f, 0.0f, 1}));
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        return device->GetVertexDeclaration(&layout);
    }
    void DrawQuad(GfxBuffer* quad, const uint8_t* rgb, VertexDeclaration* declaration)
    {
        const float color[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
        SetProgram(program, "_Color", color);
        const VertexStreamSource stream = {quad, 12};
        DrawBuffersRange range = {};
        range.vertexCount = 6;
        device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
    }

    // The middle of the image holds the middle colour, points by its four corners the background.
    static void ExpectMiddleAndCorners(const std::vector<uint8_t>& pixels, const uint8_t* middle, const uint8_t* background, const std::string& name,
        int32_t stride = 4)
    {
        const int32_t points[5][2] = {
            {kTargetSize / 2, kTargetSize / 2}, {1, 1}, {kTargetSize - 2, 1}, {1, kTargetSize - 2}, {kTargetSize - 2, kTargetSize - 2}};
        for (int32_t i = 0; i < 5; ++i)
        {
            const uint8_t* p = &pixels[size_t(points[i][1] * kTargetSize + points[i][0]) * size_t(stride)];
            const uint8_t* expected = i == 0 ? middle : background;
            for (int32_t c = 0; c < 3; ++c)
                EXPECT_NEAR(int(expected[c]), int(p[c]), 1) << name << " point " << i << " channel " << c;
        }
    }

    std::vector<uint8_t> ReadFace(RenderTexture* texture, int32_t face)
    {
        std::vector<uint8_t> pixels(size_t(kTargetSize) * kTargetSize * 4);
        RenderTexture::SetActive(texture, 0, face, 0, 0);
        EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, kTargetSize, kTargetSize}, pixels.data(), int32_t(pixels.size())));
        return pixels;
    }
    // A target without depth, made on the device; it goes when the test ends.
    RenderTexture* NewTarget(int32_t dimension)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetWidth(kTargetSize);
        texture->SetHeight(kTargetSize);
        texture->SetDimension(dimension);
        texture->SetDepthFormat(0);
        textureObjects.push_back(texture);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    Scene scene;
    TestScriptMapper shaders;
    GLSLProgramGLES* program = nullptr;
    std::vector<GfxBuffer*> quads;
    std::vector<Object*> textureObjects;

private:
    // The pool's provider before the render textures' one: later tests get stand-ins again.
    TempBufferTextureProvider* m_SavedProvider = nullptr;
};
