// Test helper: cameras on game objects of their own (over a 640 x 480 screen in the fixture),
// rotations about an axis, and settings managers installed for a scope.
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

inline Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

// Installs a settings manager in its slot for the scope, putting back what was there.
class ScopedManager
{
public:
    ScopedManager(int slot, GameManager* manager) : m_Slot(slot), m_Saved(GetManagerByIndexOrNull(slot)) { SetManagerByIndex(slot, manager); }
    ~ScopedManager() { SetManagerByIndex(m_Slot, m_Saved); }

private:
    int m_Slot;
    GameManager* m_Saved;
};

// A reset camera on a game object of its own, made through the scene's test objects.
inline Camera* MakeTestCamera(SceneObjects& objects, const Vector3f& position = Vector3f(0, 0, 0),
    const Quaternionf& rotation = Quaternionf::identity())
{
    GameObject* gameObject = objects.MakeGameObject("Camera");
    gameObject->GetTransform()->SetPosition(position);
    gameObject->GetTransform()->SetRotation(rotation);
    Camera* camera = objects.Make<Camera>();
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    return camera;
}

class CameraTestBase : public ::testing::Test
{
protected:
    void SetUp() override { SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; }); }
    void TearDown() override
    {
        SetCameraScreenSizeQuery(nullptr);
        SetCameraGraphicsQueries(nullptr);
        SetCameraTargetQueries(nullptr);
    }
    Camera* MakeCamera(const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf::identity())
    {
        return MakeTestCamera(m_Objects, position, rotation);
    }

    SceneObjects m_Objects;
};
