// Test support: the ribbon drawing cases on each real device (64 x 64): a line and a trail are
// prepared for a camera, built by the device's geometry jobs straight into its dynamic chunk and
// drawn through their render nodes' draw callback, as the render loops do. The derived fixture
// gives the vertex-colour program and the target.
#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace ribbon_drawing
{
// World positions are clip positions: the camera is the identity with z turned round, so an
// orthographic view of the square -1..1.
inline Matrix4x4f TestCamera()
{
    Matrix4x4f camera = Matrix4x4f::identity;
    camera.Get(2, 2) = -1.0f;
    return camera;
}

// Rows bottom up; green is the ribbon's colour.
inline bool Lit(const std::vector<uint8_t>& pixels, int x, int y)
{
    return pixels[size_t((y * 64 + x) * 4 + 1)] > 128;
}

inline std::vector<int> CoveredRows(const std::vector<uint8_t>& pixels, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < 64; ++y)
        if (Lit(pixels, x, y))
            rows.push_back(y);
    return rows;
}

inline void MakeGreen(LineParameters& parameters, float width)
{
    parameters.widthMultiplier = width;
    const GradientColorKey colors[2] = {{ColorRGBAf(0, 1, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 1.0f}};
    parameters.colorGradient.SetColorKeys(colors, 2);
}

template <class DeviceTest>
class RibbonDrawingOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    // The target bound and cleared with the vertex-colour program set; the pixels read back and
    // the frame ended.
    virtual void BeginFrame() = 0;
    virtual std::vector<uint8_t> ReadBack() = 0;

    void SetUpRibbons()
    {
        if (GetLineVertexFormat(false) == nullptr)
            StaticVertexFormat::InitializeAll();
        pages.Initialize("ribbon test nodes", kMemTempAlloc);
    }
    void TearDown() override
    {
        queue.Clear();
        pages.ReleaseAllPages();
        if (device != nullptr)
            device->DestroyDynamicGeometryBuffer();
        DeviceTest::TearDown();
    }

    // The renderer's node drawn through its callback; false without a node.
    bool DrawNode(Renderer& renderer)
    {
        queue.Clear();
        queue.AppendEmptyNodes(1);
        PagedBumpAllocator allocator(pages);
        RenderNodeRequest request{&renderer, 0.0f, 0, &allocator};
        if (renderer.AddAsRenderNode(queue, request) != 0)
            return false;
        const RenderNode& node = queue.GetNode(0);
        node.callbacks.draw(queue, 0, int32_t(kLineVertexChannels), 0);
        return true;
    }

    void CheckHorizontalLine()
    {
        ASSERT_NE(nullptr, GetLineVertexFormat(false));
        SceneObjects objects;
        GameObject* gameObject = objects.MakeGameObject("line");
        LineRenderer* line = objects.Make<LineRenderer>();
        gameObject->AddComponentInternal(line);
        line->Reset();
        // Clip y 0 is the boundary between rows 31 and 32; two pixels are 2 / 32 clip units.
        const Vector3f points[2] = {Vector3f(-0.5f, 0.0f, 0.5f), Vector3f(0.5f, 0.0f, 0.5f)};
        line->SetPositions(points, 2);
        MakeGreen(line->GetWritableParameters(), 2.0f / 32.0f);

        BeginFrame();
        LineRenderer* lines[1] = {line};
        LineRenderer::PrepareGeometryJobsFor(lines, 1, TestCamera());
        ASSERT_TRUE(line->GetPreparedGeometry().IsPreparedThisFrame());
        EXPECT_EQ(4u, line->GetPreparedGeometry().vertexCount);
        // A script adds a point after culling: the node draws what was built, nothing more.
        line->SetPositionCount(3);
        line->SetPosition(2, Vector3f(0.9f, 0.9f, 0.5f));
        ASSERT_TRUE(DrawNode(*line));
        const std::vector<uint8_t> pixels = ReadBack();
        EXPECT_EQ((std::vector<int>{31, 32}), CoveredRows(pixels, 32));
        EXPECT_EQ((std::vector<int>{31, 32}), CoveredRows(pixels, 20));
        EXPECT_TRUE(CoveredRows(pixels, 60).empty()) << "past the line's end";
        EXPECT_FALSE(Lit(pixels, 60, 60)) << "the point added after preparation was not drawn";
        EXPECT_EQ(1, line->GetPositionBlock()->GetRefCount()) << "the jobs dropped their references";
    }
    void CheckUnpreparedLine()
    {
        SceneObjects objects;
        LineRenderer* line = objects.Make<LineRenderer>();
        line->Reset();
        BeginFrame();
        EXPECT_FALSE(DrawNode(*line));
        ReadBack();
    }
    void CheckTrail()
    {
        TimeManagerClocks saved = GetTimeManagerClocks();
        SceneObjects objects;
        GameObject* gameObject = objects.MakeGameObject("trail");
        TrailRenderer* trail = objects.Make<TrailRenderer>();
        gameObject->AddComponentInternal(trail);
        trail->Reset();
        MakeGreen(trail->GetWritableParameters(), 2.0f / 32.0f);
        Transform* transform = gameObject->GetTransform();
        // From the left towards the right along clip y 0.5 (between rows 47 and 48), one step a tick.
        for (int i = 0; i <= 4; ++i)
        {
            GetTimeManagerClocks().currentTime = 0.1 * i;
            transform->SetPosition(Vector3f(-0.75f + 0.25f * float(i), 0.5f, 0.5f));
            trail->RecordMove(transform->GetPosition());
        }
        transform->SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(5, trail->GetPositionCount());

        BeginFrame();
        TrailRenderer* trails[1] = {trail};
        TrailRenderer::PrepareGeometryJobsFor(trails, 1, TestCamera());
        ASSERT_TRUE(trail->GetPreparedGeometry().IsPreparedThisFrame());
        ASSERT_TRUE(DrawNode(*trail));
        const std::vector<uint8_t> pixels = ReadBack();
        // x pixel 12 is clip -0.625 (on the recorded path), 52 is clip 0.625 (past the object).
        EXPECT_EQ((std::vector<int>{47, 48}), CoveredRows(pixels, 12));
        EXPECT_EQ((std::vector<int>{47, 48}), CoveredRows(pixels, 44));
        EXPECT_TRUE(CoveredRows(pixels, 52).empty());
        EXPECT_TRUE(CoveredRows(pixels, 4).empty()) << "before the oldest point";
        EXPECT_EQ(1, trail->GetPointBlock()->GetRefCount());
        GetTimeManagerClocks() = saved;
    }

    RenderNodeQueue queue{kMemTempAlloc};
    PageAllocator pages;
};
} // namespace ribbon_drawing
