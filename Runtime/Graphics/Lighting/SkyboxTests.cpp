// The Skybox component: its stored reference and the camera's choice of sky material.
#include "Runtime/Graphics/Lighting/Skybox.h"

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

// The camera's game object's own sky wins while its Skybox is enabled and has a material; a
// disabled one, one without a material or one whose reference names no material leaves the
// scene's.
TEST(Skybox, TheCamerasOwnSkyWinsOnlyWhileEnabledWithAMaterial)
{
    SceneObjects objects;
    TestShaders shaders;
    Object* own = shaders.MakeMaterial(shaders.MakeShader("Test/OwnSky", TestShaderRecipe()));
    Object* scene = shaders.MakeMaterial(shaders.MakeShader("Test/SceneSky", TestShaderRecipe()));
    RenderSettings settings;
    settings.m_SkyboxMaterial = scene->GetInstanceID();
    SetRenderSettings(&settings);
    GameObject* cameraObject = objects.MakeGameObject("Camera");
    EXPECT_EQ(scene, FindCameraSkyboxMaterial(cameraObject)) << "no Skybox";
    Skybox* skybox = objects.Make<Skybox>();
    cameraObject->AddComponentInternal(skybox);
    EXPECT_EQ(scene, FindCameraSkyboxMaterial(cameraObject)) << "a Skybox without a material";
    skybox->SetMaterial(own);
    EXPECT_EQ(own, FindCameraSkyboxMaterial(cameraObject));
    skybox->SetEnabled(false);
    EXPECT_EQ(scene, FindCameraSkyboxMaterial(cameraObject)) << "disabled";
    skybox->SetEnabled(true);
    skybox->SetMaterial(skybox);
    EXPECT_EQ(nullptr, skybox->GetMaterial()) << "a reference to something else is no material";
    EXPECT_EQ(scene, FindCameraSkyboxMaterial(cameraObject));
    settings.m_SkyboxMaterial = 0;
    EXPECT_EQ(nullptr, FindCameraSkyboxMaterial(cameraObject)) << "neither";
    SetRenderSettings(nullptr);
}

TEST(Skybox, TheStoredFormIsTheBehaviourThenTheMaterialReference)
{
    Skybox stored(kMemBaseObject);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    // The behaviour's game object, enabled flag and alignment, then the reference's file id and path id.
    EXPECT_EQ(16u + 12u, bytes.size());
    Skybox read(kMemBaseObject);
    ReadWithStreamTransfer(read, bytes);
    EXPECT_EQ(0, read.GetMaterialID());
}
