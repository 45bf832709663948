// Test support for blits and image effects: test shaders registered under the blit shaders' names
// in a script mapper of the test's own, the recording device that the shaders install, render
// textures the fixture deletes, and the built-in blit materials forgotten around each test.
#pragma once

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class BlitDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = &static_cast<RecordingGfxDevice&>(*GetGfxDevice());
        CreateRenderSurfaceOwnerMap();
        GraphicsCaps& caps = device->EditCaps();
        caps.maxRenderTextureSize = 16384;
        caps.npotSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
        shaders.Own(mapper);
        m_SavedMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
        SetManagerByIndex(kManagerScriptMapper, mapper);
        ReleaseBlitMaterials();
    }
    void TearDown() override
    {
        ReleaseBlitMaterials();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        for (RenderTexture* texture : m_Textures)
            DeleteObject(texture);
        SetManagerByIndex(kManagerScriptMapper, m_SavedMapper);
    }

    // A shader of the name with "_MainTex" and the given passes, known to the mapper.
    Shader* AddShader(const char* name, std::vector<std::string> passes = {"P0"}, bool mainTex = true)
    {
        TestShaderRecipe recipe;
        if (mainTex)
            recipe.textures.push_back("_MainTex");
        recipe.subShaderPasses = {passes};
        Shader* shader = shaders.MakeShader(name, recipe);
        mapper->AddShader(*shader);
        return shader;
    }
    // The cached built-in material, owned by the test from here on.
    Material* OwnBlitMaterial(int32_t index)
    {
        Material* material = GetBlitMaterial(index);
        if (material != nullptr)
            shaders.Own(material);
        return material;
    }
    RenderTexture* NewTexture(int32_t width = 64, int32_t height = 32, int32_t colorFormat = 0)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(colorFormat);
        m_Textures.push_back(texture);
        return texture;
    }
    // Calls whose text starts with one of the prefixes, in order.
    std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> out;
        for (const std::string& call : device->calls)
            for (const char* prefix : prefixes)
                if (call.compare(0, std::strlen(prefix), prefix) == 0)
                {
                    out.push_back(call);
                    break;
                }
        return out;
    }
    size_t CountCalls(const char* prefix) const { return device->CallsStartingWith(prefix).size(); }

    TestShaders shaders;
    RecordingGfxDevice* device = nullptr;
    ScriptMapper* mapper = nullptr;

private:
    GameManager* m_SavedMapper = nullptr;
    std::vector<RenderTexture*> m_Textures;
};

// With the pool handing out real render textures and a 64 x 32 screen, a test camera made the
// registry's current camera for the test.
class CameraBlitTest : public BlitDeviceTest
{
protected:
    void SetUp() override
    {
        BlitDeviceTest::SetUp();
        SetTempBufferTextureProvider(&GetRenderTexturePoolProvider());
        SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 64, *h = 32; });
        m_SavedCamera = GetCameraRegistry().GetCurrentCamera();
        camera = MakeTestCamera(m_Objects);
        GetCameraRegistry().SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        GetTempBufferManager().DestroyAll();
        SetTempBufferTextureProvider(nullptr);
        GetCameraRegistry().SetCurrentCamera(m_SavedCamera);
        SetCameraScreenSizeQuery(nullptr);
        BlitDeviceTest::TearDown();
    }

    Camera* camera = nullptr;

private:
    SceneObjects m_Objects;
    Camera* m_SavedCamera = nullptr;
};
