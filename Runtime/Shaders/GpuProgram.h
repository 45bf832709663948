// GpuProgram: the base of every device's compiled GPU program; PlaceholderGpuProgram, the program
// of a stage without code; and GpuProgramCreationData, what a variant hands the device when its
// program is created and what the device hands back.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class EngineString;

// The kinds of compiled GPU program, as serialized sub-programs store them. 1 and 9..24 are
// kinds of graphics APIs without a device in this player; 26 and above are unrecognised.
enum GpuProgramType : int32_t
{
    kShaderGpuProgramUnknown = 0,
    kShaderGpuProgramGLES31AEP = 2,
    kShaderGpuProgramGLES31 = 3,
    kShaderGpuProgramGLES3 = 4,
    kShaderGpuProgramGLES = 5,
    kShaderGpuProgramGLCore32 = 6,
    kShaderGpuProgramGLCore41 = 7,
    kShaderGpuProgramGLCore43 = 8,
    kShaderGpuProgramSPIRV = 25,
    kShaderGpuProgramTypeCount = 26,
};

inline constexpr int kGpuProgramChannelTargetCount = 8;

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return m_NotSupported == 0; }

    // Which device program class this is (-1 for the base; the OpenGL program sets 6).
    int32_t GetImplementation() const { return m_Implementation; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported ? 1 : 0; }
    // The variant's vertex channel targets, copied here once the program exists.
    int32_t* GetBindingIndices() { return m_BindingIndices; }
    const int32_t* GetBindingIndices() const { return m_BindingIndices; }

protected:
    int32_t m_Implementation;
    uint8_t m_NotSupported;
    // The two below belong to the device class; the base only gives them their first values.
    uint8_t m_DeviceFlag;
    int32_t m_DeviceValue;
    int32_t m_BindingIndices[kGpuProgramChannelTargetCount];
};

// A stage whose code is too short to hold a program: always supported, draws nothing itself.
class PlaceholderGpuProgram : public GpuProgram
{
};

// Lives for one creation call on the caller's stack: the caller fills the inputs, the device
// reads them and may leave reflected parameters and an input channel mask behind.
struct GpuProgramCreationData
{
    GpuProgramCreationData();
    ~GpuProgramCreationData();
    GpuProgramCreationData(const GpuProgramCreationData&) = delete;
    GpuProgramCreationData& operator=(const GpuProgramCreationData&) = delete;

    // Out, owned: the description a reflecting device built (CreateGpuProgramParameters).
    GpuProgramParameters* reflectedParameters;
    // Out: the vertex input channels the program reads, -1 when the device did not say.
    int32_t inputChannelMask;
    // In: where a reflecting device enters the names of the parameters it adds.
    ShaderPropertyNameSet* reflectedNames;
    // In: the variant's shader name, for the device's messages (may be null).
    const EngineString* shaderName;
    int32_t channelTargets[kGpuProgramChannelTargetCount];
    GpuProgramParameters parameters;
    ShaderKeywordSet keywords;
    // A native plugin handles this program kind.
    uint8_t pluginHandled;
};

// A new empty description, stored as data's reflected parameters (replacing an earlier one).
GpuProgramParameters* CreateGpuProgramParameters(GpuProgramCreationData& data);
