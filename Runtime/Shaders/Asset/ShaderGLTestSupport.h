// Test support: engine shaders on the OpenGL core device (llvmpipe): a fixture with the device
// installed as the current one, the engine's classes numbered and the render surfaces' owner map
// made, for tests that make engine objects on it (Shader objects from written data through
// ShaderDataTestSupport.h).
#pragma once

#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderDataTestSupport.h"

using LlvmpipeShaderTest = EngineObjectsTestOn<LlvmpipeProgramTest>;
