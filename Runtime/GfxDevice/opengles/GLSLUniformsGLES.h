// Uniform values of GLSL programs. Loose uniforms are kept in a per-program cache of 4-byte units
// with a change stamp per parameter; a program variant receives only the values changed since it
// was last applied, so one cache serves every instanced variant. Values in uniform blocks go to
// the CPU copies of the device's constant buffers, which store only bytes that differ.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>

class CallLayerGLES;
class ConstantBufferSetGLES;
class GfxBuffer;
class GfxDeviceGLES;

class GLSLUniformCache
{
public:
    struct Entry
    {
        int32_t nameID;
        uint32_t offset;
        uint32_t stamp;
    };

    // One entry per loose value parameter, in the set's order; every unit starts as NaN so that
    // the first value written always counts as a change.
    void Build(const GpuProgramParameters& parameters);
    size_t GetEntryCount() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }
    const uint32_t* GetUnits(size_t index) const { return m_Values.data() + m_Entries[index].offset; }
    // Stores units when they differ (runs longer than 16 units are stored without comparing).
    void Store(size_t index, const uint32_t* units, uint32_t count, uint32_t stamp);

private:
    dynamic_array<Entry> m_Entries{kMemGfxDevice};
    dynamic_array<uint32_t> m_Values{kMemGfxDevice};
};

struct GLSLUniformTarget
{
    CallLayerGLES& api;
    ConstantBufferSetGLES& constantBuffers;
    // Binds the stage's textures, samplers and storage buffers; without it they are read past.
    GfxDeviceGLES* device = nullptr;
    ShaderStage stage = kShaderVertex;
};

// Benchmarks and diagnostics: with the cache off every stored value counts as a change.
void SetGLSLUniformCacheEnabled(bool enabled);

// Reads one program's prepared values (GpuProgramParameters::PrepareValues or
// PrepareValuesFromSheet), never past size bytes: loose values into the cache with the stamp,
// block values into the device's constant buffers (bound to their binding indices when asked),
// then the texture section, the buffer pairs and the sampler section through the target's device.
// Values that do not fit the parameters stop the reading with an error; false then.
bool ApplyGPUProgramParameters(const GLSLUniformTarget& target, GLSLUniformCache& cache, uint32_t stamp,
    const GpuProgramParameters& parameters, const uint8_t* prepared, size_t size, bool bindConstantBuffers);

// Sends every cache entry stamped at or after lastStamp to the variant's locations.
void UploadChangedUniforms(CallLayerGLES& api, const GLSLUniformCache& cache, uint32_t lastStamp,
    const GpuProgramParameters& parameters, const dynamic_array<int32_t>& locations);
