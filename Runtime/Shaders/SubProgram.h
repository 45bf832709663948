// SubProgram: one compiled variant of a program stage (its keyword set, code, parameter
// description and, once the device made it, its GPU program), and the seam through which variants
// reach the graphics device, which sits above the shaders and installs it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <atomic>
#include <cstdint>

// Variants are allocated under this label: the device that destroys them frees them with it.
inline constexpr MemLabel kSubProgramLabel = kMemGfxDevice;

class Shader;
struct SerializedSubProgram;

class SubProgram
{
public:
    // A variant from its record, or null when this device cannot use it (tier, requirements,
    // program kind, texture and random-write limits). Needs the device's abilities, so it is
    // defined with the shader asset (Asset/SubProgramCreation.cpp).
    static SubProgram* CreateFromSerialized(const SerializedSubProgram& record, ShaderPropertyNameSet* passNames, Shader* shader);

    SubProgram();
    // Releases the GPU program through the device first.
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    int32_t GetInputChannelMask() const { return m_InputChannelMask; }
    void SetInputChannelMask(int32_t mask) { m_InputChannelMask = mask; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    // For a program made outside the lazy creation (the device's own tests).
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram.store(program, std::memory_order_release); }
    int32_t* GetChannelTargets() { return m_ChannelTargets; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    int32_t GetGpuProgramType() const { return m_GpuProgramType; }
    void SetGpuProgramType(int32_t type) { m_GpuProgramType = type; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    void SetCode(const uint8_t* code, size_t size) { m_Code.assign(code, code + size); }
    const EngineString& GetShaderName() const { return m_ShaderName; }
    void SetShaderName(const char* name) { m_ShaderName = name; }
    void SetPassPropertyNames(ShaderPropertyNameSet* names) { m_PassPropertyNames = names; }

    // Creates the GPU program when there is none (any thread; a program made by two threads at
    // once keeps the first stored, the other is released).
    void EnsureGpuProgram();
    void CreateGpuProgram();
    // Hands the GPU program, when there is one, to the device and clears it.
    void ReleaseGpuProgram();

private:
    GpuProgramParameters* m_Parameters;
    int32_t m_InputChannelMask;
    std::atomic<GpuProgram*> m_GpuProgram;
    int32_t m_ChannelTargets[kGpuProgramChannelTargetCount];
    ShaderKeywordSet m_Keywords;
    int32_t m_GpuProgramType;
    dynamic_array<uint8_t> m_Code;
    EngineString m_ShaderName;
    ShaderPropertyNameSet* m_PassPropertyNames;
    ReadWriteLock m_GpuProgramLock;
};

// What variants ask of the graphics device. Until the device layer installs its answers, nothing
// is created, programs are freed under the device label and every device counts as the null one.
struct ShaderProgramDeviceProvider
{
    // The calling thread's device makes a program of the kind from the code.
    GpuProgram* (*createGpuProgram)(int32_t type, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data);
    // A new program that reports itself supported, with its variant's shader name.
    void (*registerNewGpuProgram)(GpuProgram* program, const EngineString& name);
    // The calling thread's device, or the main device, releases the program.
    void (*releaseGpuProgram)(GpuProgram* program);
    // The device destroys the variant on its own thread (and frees it, label kSubProgramLabel).
    void (*destroySubProgram)(SubProgram* subProgram);
    // The calling thread's device is the null device (or there is none).
    bool (*isNullDevice)();
};
// Null restores the defaults.
void SetShaderProgramDeviceProvider(const ShaderProgramDeviceProvider* provider);
const ShaderProgramDeviceProvider& GetShaderProgramDeviceProvider();
