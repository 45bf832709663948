// Test support for the runtime form: a recording device that makes GPU programs (unsupported for
// chosen keyword sets) and keeps the state descriptions it was asked for, installed as the main
// and backend device; builders of parsed forms; Shader objects read from written data.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ProgramTestDevice : public RecordingGfxDevice
{
public:
    ProgramTestDevice() { SetRendererKind(kGfxRendererVulkan); }

    std::vector<ShaderKeywordSet> unsupported;
    int created = 0;
    std::vector<GfxBlendState> blends;
    std::vector<GfxDepthState> depths;
    std::vector<GfxRasterState> rasters;
    std::vector<GfxStencilState> stencils;
    // The state objects handed out: one per description asked for, kept for the test's life.
    std::vector<DeviceBlendState*> blendObjects;

    // Drawing threads make and release programs while the main thread makes states: the log and
    // the lists are changed under one lock.
    GpuProgram* CreateGpuProgram(int32_t type, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++created;
        GpuProgram* program = RecordingGfxDevice::CreateGpuProgram(type, code, data);
        for (const ShaderKeywordSet& keywords : unsupported)
            if (std::memcmp(keywords.words, data.keywords.words, sizeof(keywords.words)) == 0)
                program->SetNotSupported(true);
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        RecordingGfxDevice::DestroyGpuProgram(program);
    }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        blends.push_back(state);
        RecordingGfxDevice::CreateBlendState(state);
        DeviceBlendState* object = new DeviceBlendState{state};
        blendObjects.push_back(object);
        return object;
    }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        depths.push_back(state);
        return RecordingGfxDevice::CreateDepthState(state);
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        rasters.push_back(state);
        return RecordingGfxDevice::CreateRasterState(state);
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        stencils.push_back(state);
        return RecordingGfxDevice::CreateStencilState(state);
    }
    ~ProgramTestDevice() override
    {
        for (DeviceBlendState* object : blendObjects)
            delete object;
    }

private:
    std::mutex m_Mutex;
};

// Installs the device as main, thread and backend device for the scope.
struct ScopedProgramTestDevice
{
    explicit ScopedProgramTestDevice(GfxDeviceRenderer renderer = kGfxRendererVulkan)
    {
        device.SetRendererKind(renderer);
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    ~ScopedProgramTestDevice()
    {
        SetBackendGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    ProgramTestDevice device;
};

inline ShaderKeywordSet TestKeywords(std::initializer_list<uint32_t> indices)
{
    ShaderKeywordSet set;
    for (uint32_t i : indices)
        set.Enable(i);
    return set;
}

// A Shader object read from the data as the player reads it, loaded; the caller deletes it.
inline Shader* MakeShaderFromData(ShaderFileData data)
{
    Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
    ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
    shader->OnLoaded();
    return shader;
}

// A variant of a kind the Vulkan renderer takes, with inline code.
inline SerializedSubProgram TestVariant(const ShaderKeywordSet& keywords)
{
    SerializedSubProgram variant;
    variant.m_GpuProgramType = kShaderGpuProgramSPIRV;
    variant.m_KeywordSet = keywords;
    const uint8_t code[4] = {1, 2, 3, 4};
    variant.m_ProgramCode.assign(code, code + 4);
    return variant;
}

inline SerializedShaderFloatValue TestValue(float value)
{
    SerializedShaderFloatValue result;
    result.val = value;
    return result;
}

inline SerializedShaderFloatValue TestProperty(const char* name)
{
    SerializedShaderFloatValue result;
    result.name = FastPropertyName(name);
    return result;
}

// A render state as stored for a pass without stencil: every stencil group compares "always".
inline SerializedShaderState TestState()
{
    SerializedShaderState state;
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp.val = 8.0f;
    return state;
}

// A normal pass with vertex and fragment programs, each with the variants of the keyword sets.
inline SerializedPass TestPass(const char* name, std::initializer_list<ShaderKeywordSet> variants = {ShaderKeywordSet()})
{
    SerializedPass pass;
    pass.m_State = TestState();
    pass.m_State.m_Name = name;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int slot = 1; slot <= 2; ++slot)
        for (const ShaderKeywordSet& keywords : variants)
            pass.m_Programs[slot].m_SubPrograms.push_back(TestVariant(keywords));
    return pass;
}

inline void SetTestTag(SerializedTagMap& map, const char* tag, const char* value)
{
    map.tags[GetOrCreateShaderTagID(EngineString(tag))] = GetOrCreateShaderTagID(EngineString(value));
}

inline SerializedShader TestShader(const char* name, std::initializer_list<SerializedPass> passes)
{
    SerializedShader shader;
    shader.m_Name = name;
    SerializedSubShader subShader;
    for (const SerializedPass& pass : passes)
        subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

// Shader objects from written data, found by name through the materials' seam.
class TestShaderLibrary
{
public:
    TestShaderLibrary()
    {
        Current() = this;
        static const ShaderMaterialsProvider provider = {[](Shader*) {}, [](Shader*) {}, FindByName};
        SetShaderMaterialsProvider(&provider);
    }
    ~TestShaderLibrary()
    {
        for (auto it = m_Shaders.rbegin(); it != m_Shaders.rend(); ++it)
            DeleteObject(*it);
        SetShaderMaterialsProvider(nullptr);
        Current() = nullptr;
    }

    // Reads the parsed form into a new Shader and builds its runtime form.
    Shader* Add(const SerializedShader& parsedForm)
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordShader.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        ShaderFileData data;
        data.m_Name = parsedForm.m_Name;
        data.m_ParsedForm = parsedForm;
        data.AddPlatform(uint32_t(GetShaderCompilerPlatform(kGfxRendererVulkan)), BuildShaderProgramBlob({}));
        Shader* shader = MakeShaderFromData(std::move(data));
        m_Shaders.push_back(shader);
        return shader;
    }

private:
    static TestShaderLibrary*& Current()
    {
        static TestShaderLibrary* s_Current = nullptr;
        return s_Current;
    }
    static Shader* FindByName(const EngineString& name, dynamic_array<PPtr<Shader>>&, bool)
    {
        for (Shader* shader : Current()->m_Shaders)
            if (shader->GetShaderName() == name)
                return shader;
        return nullptr;
    }
    std::vector<Shader*> m_Shaders;
};
