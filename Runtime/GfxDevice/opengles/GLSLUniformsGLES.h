// Uniform values of GLSL programs. Loose uniforms are kept in a per-program cache of 4-byte units
// with a change stamp per parameter; a program variant receives only the values changed since it
// was last applied, so one cache serves every instanced variant. Values in uniform blocks go to
// the CPU copies of the device's constant buffers, which store only bytes that differ.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>

class CallLayerGLES;
class ConstantBufferSetGLES;
class GfxBuffer;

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

// The parameter stream a program application reads: for the loose values, then for each constant
// buffer of the set in order, records {parameter index (int16), element count (uint16)} followed
// by the data (16 floats per matrix element, 1 per scalar element, else 4), each list ended by
// index -1; then buffer records {parameter index (int16), 0 (uint16), GfxBuffer*}, ended by -1.
class GLSLParameterStreamWriter
{
public:
    void AddValues(int16_t parameterIndex, uint16_t count, const float* data, size_t floatCount);
    void EndList();
    void AddBuffer(int16_t parameterIndex, GfxBuffer* buffer);
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }
    // The stream as one stage's value block: its 32-bit byte size, then the stream itself.
    void CopySizedBlock(dynamic_array<uint8_t>& block) const;
    void Clear() { m_Data.clear(); }

private:
    void Append(const void* data, size_t size);
    dynamic_array<uint8_t> m_Data{kMemGfxDevice};
};

struct GLSLUniformTarget
{
    CallLayerGLES& api;
    ConstantBufferSetGLES& constantBuffers;
};

// Benchmarks and diagnostics: with the cache off every stored value counts as a change.
void SetGLSLUniformCacheEnabled(bool enabled);

// Consumes the stream (bounded by size): loose values into the cache with the stamp, block values
// into the device's constant buffers (bound to their binding indices when asked), buffers bound.
void ApplyGPUProgramParameters(const GLSLUniformTarget& target, GLSLUniformCache& cache, uint32_t stamp,
    const GpuProgramParameters& parameters, const uint8_t* stream, size_t size, bool bindConstantBuffers);

// Sends every cache entry stamped at or after lastStamp to the variant's locations.
void UploadChangedUniforms(CallLayerGLES& api, const GLSLUniformCache& cache, uint32_t lastStamp,
    const GpuProgramParameters& parameters, const dynamic_array<int32_t>& locations);
