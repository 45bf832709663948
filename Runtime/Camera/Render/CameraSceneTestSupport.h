// Test support: the camera's render state on a real device for renders into cube and flat render
// textures, over the device fixture DeviceTest (the OpenGL core one of LlvmpipeProgramTestSupport.h
// or the Vulkan one of LavapipeProgramTestSupport.h): the render textures' own target binding and
// temporary pool, and the hidden shaders (the blit copy among them) read into a script mapper of
// the test's own. Targets are read back face by face.
#pragma once

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Shaders/Asset/ShaderDataTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/CameraTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

template <class DeviceTest>
class CameraSceneTestOn : public DeviceTest
{
public:
    // The side of every target the tests make.
    static constexpr int32_t kTargetSize = 32;

protected:
    using DeviceTest::device;

    // The camera's render state, with the fixture's device in place of the recording one.
    class Scene : public CameraRenderTestBase
    {
    public:
        void TestBody() override {}
        using CameraRenderTestBase::SetUp;
        using CameraRenderTestBase::TearDown;
    };

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (device == nullptr || ::testing::Test::IsSkipped())
            return;
        scene.SetUp();
        this->InstallAsCurrentDevice();
        // The render textures' own target binding, in place of the recording fixture's.
        InstallCameraTargetServices();
        CreateRenderSurfaceOwnerMap();
        m_SavedProvider = &GetTempBufferTextureProvider();
        InstallRenderTexturePoolProvider();
        // Shaders keep the device states they make when they are read: a fixture that draws
        // through another device in front of this one puts it there now.
        BeforeSceneShaders();
        if (::testing::Test::HasFatalFailure())
            return;
        // Cube targets take their faces through the blit copy shader.
        shaders.Install();
        ReleaseBlitMaterials();
        for (const char* name : GetHiddenShaderNames())
            shaders.Add(MakeHiddenShaderData(name));
        m_SceneReady = true;
    }
    virtual void BeforeSceneShaders() {}
    void TearDown() override
    {
        if (m_SceneReady)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            GetTempBufferManager().DestroyAll();
            SetTempBufferTextureProvider(m_SavedProvider);
            for (Object* texture : textureObjects)
                DeleteObject(texture);
            DeleteBlitMaterials();
            shaders.Restore();
            scene.TearDown();
            m_SceneReady = false;
        }
        DeviceTest::TearDown();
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
        std::vector<uint8_t> pixels;
        RenderTexture::SetActive(texture, 0, face, 0, 0);
        EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, kTargetSize, kTargetSize}, pixels));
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
    std::vector<Object*> textureObjects;

private:
    // The pool's provider before the render textures' one: later tests get stand-ins again.
    TempBufferTextureProvider* m_SavedProvider = nullptr;
    bool m_SceneReady = false;
};
