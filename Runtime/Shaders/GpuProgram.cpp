/*
 * Gives programs and creation data their starting values, with -1 for an implementation, binding
 * index, channel target or input mask not yet set, and manages the reflected parameter
 * description, which the creation data owns and frees.
 */
#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Memory/MemoryLabels.h"

GpuProgram::GpuProgram()
    : m_Implementation(-1)
    , m_NotSupported(0)
    , m_DeviceFlag(0)
    , m_DeviceValue(1)
{
    for (int32_t& index : m_BindingIndices)
        index = -1;
}

GpuProgram::~GpuProgram() = default;

GpuProgramCreationData::GpuProgramCreationData()
    : reflectedParameters(nullptr)
    , inputChannelMask(-1)
    , reflectedNames(nullptr)
    , shaderName(nullptr)
    , pluginHandled(0)
{
    for (int32_t& target : channelTargets)
        target = -1;
}

GpuProgramCreationData::~GpuProgramCreationData()
{
    KAVRI_DELETE(reflectedParameters, kMemShader);
}

GpuProgramParameters* CreateGpuProgramParameters(GpuProgramCreationData& data)
{
    // A second reflection pass must not leak the first one's description.
    KAVRI_DELETE(data.reflectedParameters, kMemShader);
    data.reflectedParameters = KAVRI_NEW(GpuProgramParameters, kMemShader)();
    // The pointer is borrowed: data keeps ownership, and the next call or data's destructor ends
    // its life.
    return data.reflectedParameters;
}
