// Test support: a core OpenGL device on a real (llvmpipe) context with GLSL programs made from
// test sources, set for the draws that follow with at most one loose vec4 value. What the tests
// made goes with the device, after a check that GL reported no error.
#pragma once

#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline int32_t FindValue(const GpuProgramParameters& parameters, const char* name)
{
    const int32_t id = PropertyNameToID(name);
    const dynamic_array<GpuProgramParameters::ValueParameter>& values = parameters.GetValues();
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].nameId == id)
            return int32_t(i);
    return -1;
}

class LlvmpipeProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        for (GpuProgram* program : programs)
            device->DestroyGpuProgram(program);
        for (TextureID texture : textures)
            device->DeleteTexture(texture);
        KAVRI_DELETE(device, kMemGfxDevice);
    }
    GLSLProgramGLES* Create(const char* source, GLSLProgramCreateInfo& info)
    {
        GLSLProgramGLES* program = device->CreateGLSLProgram(source, info);
        programs.push_back(program);
        return program;
    }
    // Sets the program with one loose vec4 value (or none) for the draws that follow.
    void SetProgram(GLSLProgramGLES* program, const char* valueName, const float* value)
    {
        GLSLParameterStreamWriter writer;
        const int32_t index = valueName != nullptr ? FindValue(program->GetParameters(), valueName) : -1;
        if (index >= 0)
            writer.AddValues(int16_t(index), 1, value, 4);
        writer.EndList();
        for (size_t i = 0; i < program->GetParameters().GetConstantBuffers().size(); ++i)
            writer.EndList();
        writer.EndList();
        writer.CopySizedBlock(block);
        GpuProgram* stagePrograms[6] = {nullptr, program};
        const GpuProgramParameters* records[6] = {nullptr, &program->GetParameters()};
        const uint8_t* blocks[6] = {nullptr, block.data()};
        device->SetShadersThreadable(stagePrograms, records, blocks);
    }

    GLTestContext gl;
    GfxDeviceGLES* device = nullptr;
    std::vector<GpuProgram*> programs;
    std::vector<GfxBuffer*> buffers;
    std::vector<TextureID> textures;
    dynamic_array<uint8_t> block{kMemTest};
};
