// The probe manager's capture camera: made once, hidden, left out of the frame's camera loop, and
// made again after it was destroyed or replaced.
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"

#include <gtest/gtest.h>


TEST(ReflectionProbeCaptureCamera, MadeOnceHiddenAndDisabled)
{
    if (FindTypeByName("Camera") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    Camera* camera = GetReflectionProbeCaptureCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(camera, GetReflectionProbeCaptureCamera());
    ASSERT_NE(nullptr, camera->GetGameObjectPtr());
    EXPECT_STREQ(kReflectionProbeCaptureCameraName, camera->GetGameObjectPtr()->GetName());
    EXPECT_EQ(61u, camera->GetGameObjectPtr()->GetHideFlags());
    EXPECT_FALSE(camera->GetEnabled());

    const int32_t firstID = camera->GetInstanceID();
    DestroyReflectionProbeCaptureCamera();
    Camera* again = GetReflectionProbeCaptureCamera();
    ASSERT_NE(nullptr, again);
    EXPECT_NE(firstID, again->GetInstanceID()) << "a new camera after the old one was destroyed";
    DestroyReflectionProbeCaptureCamera();
    EXPECT_EQ(0, GetReflectionProbeCaptureCount());
}
