// Test helpers for light culling: a camera context looking down -Z from the origin, box culling
// planes, and a scene of lights listed with the light manager, each on its own game object.
#pragma once

#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace LightCullingTest
{
// Spot lights shine along their +Z; this turns them to face down -Z, toward the camera's view.
inline constexpr Quaternionf kFacingMinusZ{0.0f, 1.0f, 0.0f, 0.0f};

// Perspective camera at the origin looking down -Z: fov 60, aspect 1, near 0.3, far 100, shadows to
// shadowDistance (50 by default).
inline void MakeCameraContext(ShadowCullingContext& context, bool stereo = false, float shadowDistance = 50.0f)
{
    std::memset(static_cast<void*>(&context), 0, sizeof(context));
    context.cameraToWorld = Matrix4x4f::identity;
    context.projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    context.worldToClip = context.projection;
    Matrix4x4f::Invert(context.worldToClip, context.clipToWorld);
    context.eyeViewProjection[0] = context.eyeViewProjection[1] = context.worldToClip;
    context.shadowCullingWorldToClip = context.worldToClip;
    context.cullingMask = ~0u;
    context.cameraPosition = Vector3f(0, 0, 0);
    context.viewDirection = Vector3f(0, 0, -1);
    context.stereo = stereo ? 1 : 0;
    context.nearClip = context.projectionNear = 0.3f;
    context.farClip = context.projectionFar = 100.0f;
    context.fieldOfView = 60.0f;
    context.aspect = 1.0f;
    context.shadowDistance = shadowDistance;
    ExtractFrustumPlanes(context.worldToClip, context.cameraPlanes);
    std::memcpy(context.shadowCullingPlanes, context.cameraPlanes, sizeof(context.cameraPlanes));
    context.shadowCullingPlanes[kFrustumPlaneFar].m_Distance = context.shadowDistance;
    SetupShadowCullingSphere(context, false);
}

// The camera's own frustum as the culling planes.
inline void MakeFrustumParameters(const ShadowCullingContext& context, SceneCullingParameters& parameters)
{
    parameters = SceneCullingParameters();
    std::memcpy(parameters.cullingPlanes, context.cameraPlanes, sizeof(context.cameraPlanes));
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = ~0u;
    parameters.sceneCullingMask = kSceneCullingMaskDefault;
}

// Planes of the box |x|, |y| <= half, -far <= z <= 0, normals inward.
inline void MakeBoxParameters(float half, float far, SceneCullingParameters& parameters)
{
    parameters = SceneCullingParameters();
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), half);
    parameters.cullingPlanes[1] = Plane(Vector3f(-1, 0, 0), half);
    parameters.cullingPlanes[2] = Plane(Vector3f(0, 1, 0), half);
    parameters.cullingPlanes[3] = Plane(Vector3f(0, -1, 0), half);
    parameters.cullingPlanes[4] = Plane(Vector3f(0, 0, -1), 0.0f);
    parameters.cullingPlanes[5] = Plane(Vector3f(0, 0, 1), far);
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = ~0u;
    parameters.sceneCullingMask = kSceneCullingMaskDefault;
}

// Lights listed with the light manager in the order they are added; removed and released with the scene.
class LightScene
{
public:
    LightScene()
    {
        if (GetLightManager() == nullptr)
            CreateLightManager();
    }
    ~LightScene() { Clear(); }

    void Clear()
    {
        for (std::unique_ptr<Light>& light : m_Lights)
            GetLightManager()->RemoveLight(*light);
        m_Lights.clear();
        for (SharedLightData* data : m_Data)
            data->Release();
        m_Data.clear();
    }

    SharedLightData& Add(int32_t type, const Vector3f& position, float range = 10.0f, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        SharedLightData* data = SharedLightData::Create(kMemTempAlloc);
        data->Reset();
        data->m_Type = type;
        data->m_Range = range;
        data->m_OwnerInstanceID = 1000 + static_cast<int32_t>(m_Data.size());
        m_Data.push_back(data);
        GameObject* gameObject = m_Objects.MakeGameObject("light");
        gameObject->GetTransform()->SetPositionAndRotation(position, rotation);
        // The scene keeps a reference of its own (tests write the record directly), so the light's
        // transform update, which copies a held record, must not run for the placement.
        data->UpdateTransformMatrices(*gameObject->GetTransform());
        m_Lights.push_back(std::make_unique<Light>(data, gameObject->GetTransform()));
        GetLightManager()->AddLight(*m_Lights.back());
        return *data;
    }

    Light& GetLight(size_t index) { return *m_Lights[index]; }
    SharedLightData& GetData(size_t index) { return *m_Data[index]; }
    size_t GetCount() const { return m_Data.size(); }
    // Reference counts as they stand: every light at 2 (its own and the scene's) when nothing else holds one.
    std::vector<int32_t> GetRefCounts() const
    {
        std::vector<int32_t> counts;
        for (SharedLightData* data : m_Data)
            counts.push_back(data->GetRefCount());
        return counts;
    }

private:
    SceneObjects m_Objects;
    std::vector<SharedLightData*> m_Data;
    std::vector<std::unique_ptr<Light>> m_Lights;
};

// Culls and waits for the local entries.
inline void CullAndWait(const SceneCullingParameters& parameters, LightCullingOutput& output)
{
    CullVisibleLights(parameters, output);
    WaitForJobFence(output.fence);
}

// A job queue with the parameter's worker count for each test, under a watchdog.
class JobWorkersTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_Watchdog = std::make_unique<JobTestWatchdog>("light culling jobs", 120);
        CreateJobQueue("Light Jobs", "Light Worker", GetParam());
    }
    void TearDown() override
    {
        DestroyJobQueue();
        m_Watchdog.reset();
    }
    std::unique_ptr<JobTestWatchdog> m_Watchdog;
};
}
