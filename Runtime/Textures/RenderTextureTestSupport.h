// The fixture of tests over render textures: core classes registered, a recording device that
// renders into every format at any size, the surface owner map, and the textures a test made
// deleted after it.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <vector>

class RenderTextureDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        SetGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        CreateRenderSurfaceOwnerMap();
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.maxRenderTextureSize = 16384;
        caps.npotSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DeleteObject(texture);
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    RenderTexture* NewTexture(int32_t width = 256, int32_t height = 256)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingGfxDevice m_Device;
    std::vector<RenderTexture*> m_Textures;
};
