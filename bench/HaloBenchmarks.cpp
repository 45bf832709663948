// Halo vertices for 10,000 halos in front of the camera: the halo manager's render on the recording
// device (its log and chunk copies off) with the visibility pass and one geometry job per 64
// halos on 4 workers, against a plain loop that transforms each halo and writes the same 21
// vertices into one array, in the same run.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kHaloBenchCount = 10000;

// A camera at the origin looking down +z and 10,000 halos spread in front of it.
struct HaloScene
{
    HaloScene() : manager(kMemDefault)
    {
        scope.Device().logCalls = false;
        scope.Device().GetRecordingGeometryBuffer().keepReleased = false;
        GameObject* cameraObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        cameraObject->AddComponentInternal(camera);
        camera->Reset();
        GetCameraRegistry().SetCurrentCamera(camera);
        manager.GetMaterialSlot() = scope.MakeMaterial(scope.MakeShader("Bench/Halo", TestShaderRecipe()));
        std::mt19937 random(3);
        std::uniform_real_distribution<float> across(-30, 30), depth(10, 200), size(0.5f, 3.0f);
        for (int i = 0; i < kHaloBenchCount; ++i)
        {
            GameObject* object = objects.MakeGameObject("Halo");
            object->GetTransform()->SetPosition(Vector3f(across(random), across(random), depth(random)));
            manager.UpdateEntry(manager.AddHalo(), object->GetTransform(), ColorRGBA32(200, 150, 100, 255), size(random), 1);
        }
    }
    ~HaloScene()
    {
        manager.GetMaterialSlot() = nullptr;
        GetCameraRegistry().SetCurrentCamera(nullptr);
    }

    TestShaders scope;
    SceneObjects objects;
    Camera* camera = nullptr;
    HaloManager manager;
};

void BM_HaloVerticesInJobs(benchmark::State& state)
{
    CreateJobQueue("Bench Halos", "Bench Halo Worker", 4);
    {
        HaloScene scene;
        const Matrix4x4f& worldToCamera = scene.camera->GetWorldToCameraMatrix();
        for (auto _ : state)
        {
            scene.manager.RenderHalos(false, &GetDefaultPassContext(), worldToCamera);
            scene.scope.Device().ClearLog();
        }
    }
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kHaloBenchCount * kHaloVertexCount);
}
BENCHMARK(BM_HaloVerticesInJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same strips by one loop: each halo's view position, visibility, colour, then the 21 points
// with the centre's and the rim's texture coordinates.
void BM_HaloVerticesPlainLoop(benchmark::State& state)
{
    HaloScene scene;
    const Matrix4x4f& worldToCamera = scene.camera->GetWorldToCameraMatrix();
    const Vector2f rimUV[9] = {Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(0.5f, 0), Vector2f(1, 0), Vector2f(1, 0.5f), Vector2f(1, 1),
        Vector2f(0.5f, 1), Vector2f(0, 1), Vector2f(0, 0.5f)};
    std::vector<HaloVertex> vertices(size_t(kHaloBenchCount) * kHaloVertexCount);
    Vector3f points[kHaloVertexCount];
    for (auto _ : state)
    {
        size_t written = 0;
        for (size_t i = 0; i < scene.manager.GetEntryCount(); ++i)
        {
            const HaloEntry& entry = scene.manager.GetEntryAt(i);
            const Vector3f view = worldToCamera.MultiplyPoint3(entry.transform->GetPosition());
            if (view.z > -entry.size)
                continue;
            const ColorRGBA32 color = GetHaloVertexColor(entry.color, view.z, entry.size, false);
            HaloGeometry::BuildFlat(view, entry.size, points);
            for (int v = 0; v < kHaloVertexCount; ++v)
            {
                const bool rim = v >= 2 && v <= 18 && v % 2 == 0;
                vertices[written++] = HaloVertex{points[v], color, rim ? rimUV[(v - 2) / 2] : Vector2f(0.5f, 0.5f)};
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * kHaloBenchCount * kHaloVertexCount);
}
BENCHMARK(BM_HaloVerticesPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
