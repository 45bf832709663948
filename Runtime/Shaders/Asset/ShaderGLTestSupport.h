// Test support: engine shaders on the OpenGL core device (llvmpipe): a fixture with the device
// installed as the current one, the engine's classes numbered and the render surfaces' owner map
// made, for tests that make engine objects on it (Shader objects from written data through
// ShaderDataTestSupport.h).
#pragma once

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderDataTestSupport.h"

class LlvmpipeShaderTest : public LlvmpipeProgramTest
{
protected:
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        InstallAsCurrentDevice();
        EnsureEngineClassesNumbered();
        CreateRenderSurfaceOwnerMap();
    }
};
