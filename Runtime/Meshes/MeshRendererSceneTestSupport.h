// Test support: a mesh filter and mesh renderer drawn for real on a device (64x64), over the
// device fixture DeviceTest: one camera looks at a quad; the renderer passes the camera's frustum,
// its node is extracted and drawn through the node's own draw callbacks with an unlit solid-colour
// program the derived fixture gives, and the colour fills exactly the screen rectangle the
// camera's matrices give, the clear colour the rest (the golden image "mesh-renderer-quad").
#pragma once

#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mesh_renderer_scene
{
inline bool InsideFrustum(const Plane planes[6], const AABB& bounds)
{
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f& n = planes[i].GetNormal();
        const float reach = std::fabs(n.x) * bounds.m_Extent.x + std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
        if (planes[i].GetDistanceToPoint(bounds.m_Center) < -reach)
            return false;
    }
    return true;
}

template <class DeviceTest>
class MeshRendererSceneOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    // The target bound (the viewport and clear follow); the unlit program set with "_Color".
    virtual void BindTarget() = 0;
    virtual void SetUnlitProgram(const float color[4]) = 0;

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (device == nullptr || ::testing::Test::IsSkipped())
            return;
        this->InstallAsCurrentDevice();
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 64; });
        MessageHandlers* table = GetMessageHandlers();
        table->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        MeshFilter::RegisterMessageHandlers(*table);
        MeshRenderer::RegisterMessageHandlers(*table);
        table->BuildMessageHandlerTable();
    }
    void TearDown() override
    {
        queue.Clear();
        if (mesh != nullptr)
            mesh->ReleaseGpuBuffers();
        SetCameraScreenSizeQuery(nullptr);
        GetMessageHandlers()->ClearMessageHandlers();
        InitializeEngineMessageHandlers();
        DeviceTest::TearDown();
    }

    // A unit quad in the object's xy plane, two triangles.
    void MakeQuadMesh()
    {
        mesh = objects.Make<Mesh>();
        const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
        mesh->SetVertices(positions, 4);
        // Clockwise seen from -Z, as the engine's front faces wind: it faces the camera.
        const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
        ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, true, 0));
        mesh->CreateMesh();
    }

    // The quad stands 4 units in front of the camera, through a filter and renderer; its node is
    // drawn and the read-back pixels hold the quad's colour exactly inside its screen rectangle.
    void DrawQuadAndCheckItsRectangle(std::vector<uint8_t>& pixels, int tolerance)
    {
        // Stretched and moved off centre so that its rectangle is neither square nor centred.
        GameObject* quadObject = objects.MakeGameObject("Quad");
        quadObject->GetTransform()->SetPosition(Vector3f(0.5f, -0.25f, 4.0f));
        quadObject->GetTransform()->SetLocalScale(Vector3f(2.0f, 1.5f, 1.0f));
        MeshFilter* filter = objects.Make<MeshFilter>();
        quadObject->AddComponentInternal(filter);
        MeshRenderer* renderer = objects.Make<MeshRenderer>();
        quadObject->AddComponentInternal(renderer);
        filter->SetSharedMesh(mesh->GetInstanceID());

        GameObject* cameraObject = objects.MakeGameObject("Camera");
        Camera* camera = objects.Make<Camera>();
        cameraObject->AddComponentInternal(camera);
        camera->Reset();
        camera->SetFieldOfView(60.0f);

        // Culled by the camera's frustum, then extracted.
        Plane planes[6];
        float baseDistance = 0;
        camera->CalculateCullingPlanes(planes, camera->GetWorldToClipMatrix(), camera->GetFarClipPlane(), &baseDistance, false);
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        ASSERT_TRUE(InsideFrustum(planes, bounds));
        RenderNodeProvider* providers[] = {renderer};
        AddRenderNodesImmediate(providers, 1, queue);
        ASSERT_EQ(1u, queue.GetSize());
        const RenderNode& node = queue.GetNode(0);
        ASSERT_NE(nullptr, node.callbacks.drawBatched);

        // The camera's clear colour, viewport and matrices on the device, then the node's draw.
        const ColorRGBAf clear(0.1f, 0.2f, 0.3f, 1.0f);
        camera->SetBackgroundColor(clear);
        device->BeginFrame();
        BindTarget();
        SetViewportFromRect(camera->GetScreenViewportRect());
        const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
        device->Clear(kGfxClearAll, clearColor, 1.0f, 0);
        device->SetProjectionMatrix(camera->GetProjectionMatrix());
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        SetUnlitProgram(color);
        const RenderNodeBatchPair pair = {0, 0};
        const RenderNodeBatchState state = {0, {0, 0}, nullptr};
        node.callbacks.drawBatched(queue, RenderNodeBatch{&pair, 1, &state}, int32_t(1u << kShaderChannelVertex));

        ASSERT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, 64, 64}, pixels));
        device->EndFrame();

        // The rectangle the camera makes of the quad's corners, in pixels from the bottom left.
        float left = 64, right = 0, bottom = 64, top = 0;
        const Matrix4x4f world = quadObject->GetTransform()->GetLocalToWorldMatrix();
        for (const Vector3f corner : {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0)})
        {
            const Vector3f screen = camera->WorldToScreenPoint(world.MultiplyPoint3(corner));
            left = std::min(left, screen.x), right = std::max(right, screen.x);
            bottom = std::min(bottom, screen.y), top = std::max(top, screen.y);
        }
        ASSERT_GT(right - left, 8.0f);
        ASSERT_GT(top - bottom, 8.0f);
        ASSERT_LT(right - left, 60.0f);
        int coloured = 0, cleared = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                // Pixels whose centres lie within half a pixel of an edge may go either way.
                const bool inside = cx > left + 0.5f && cx < right - 0.5f && cy > bottom + 0.5f && cy < top - 0.5f;
                const bool outside = cx < left - 0.5f || cx > right + 0.5f || cy < bottom - 0.5f || cy > top + 0.5f;
                if (!inside && !outside)
                    continue;
                const uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
                const int expected[3] = {inside ? 255 : 26, inside ? 128 : 51, inside ? 0 : 77};
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(expected[c], int(p[c]), tolerance) << "pixel " << x << ", " << y << (inside ? " inside" : " outside");
                (inside ? coloured : cleared)++;
            }
        EXPECT_GT(coloured, 100);
        EXPECT_GT(cleared, 100);
    }

    SceneObjects objects;
    Mesh* mesh = nullptr;
    RenderNodeQueue queue{kMemRenderer};
};
}
