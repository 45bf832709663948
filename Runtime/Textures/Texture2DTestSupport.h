// The fixture of the Texture2D tests: core classes registered, a recording device with every
// format and non-power-of-two sizes allowed, and the textures a test made deleted after it.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class Texture2DDeviceTest : public testing::Test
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
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.npotSupport = 2;
        caps.maxTextureSize = 16384;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObject(texture);
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    Texture2D* NewTexture()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingGfxDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

// Whether the names appear in the text in this order (a type tree's dump lists fields as stored).
inline bool NamesAppearInOrder(const std::string& text, std::initializer_list<const char*> names)
{
    size_t at = 0;
    for (const char* name : names)
    {
        at = text.find(std::string("\t") + name + " Type:", at);
        if (at == std::string::npos)
            return false;
        ++at;
    }
    return true;
}
