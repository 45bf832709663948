/*
 * Creates a sub-program's GPU program on first need and releases it, through a replaceable device
 * provider. EnsureGpuProgram leads to CreateGpuProgram, which copies its inputs under the read
 * lock, calls the device without a lock and stores the result under the write lock. If another
 * thread stored a program meanwhile, the new one is released. The program pointer is atomic, so it
 * can be tested and taken without the lock.
 */
#include "Runtime/Shaders/SubProgram.h"

#include "Runtime/Memory/Allocation.h"

namespace
{
    // Used until a provider is set: creation gives null, so a sub-program simply stays without a
    // GPU program, while the free functions still delete what they get.
    GpuProgram* CreateNothing(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreationData&) { return nullptr; }
    void RegisterNothing(GpuProgram*, const EngineString&) {}
    void FreeProgram(GpuProgram* program) { KAVRI_DELETE(program, kMemGfxDevice); }
    void FreeSubProgram(SubProgram* subProgram) { KAVRI_DELETE(subProgram, kSubProgramLabel); }
    bool NoDevice() { return true; }

    const ShaderProgramDeviceProvider kNoDevice = {CreateNothing, RegisterNothing, FreeProgram, FreeSubProgram, NoDevice};
    std::atomic<const ShaderProgramDeviceProvider*> s_Device{&kNoDevice};
}

void SetShaderProgramDeviceProvider(const ShaderProgramDeviceProvider* provider)
{
    // Null selects the built-in table, so readers can always dereference the pointer. The table is
    // not copied and must stay alive while in use. Release here pairs with acquire in the getter,
    // so its contents are visible to other threads.
    s_Device.store(provider != nullptr ? provider : &kNoDevice, std::memory_order_release);
}

const ShaderProgramDeviceProvider& GetShaderProgramDeviceProvider()
{
    return *s_Device.load(std::memory_order_acquire);
}

SubProgram::SubProgram()
    : m_Parameters(KAVRI_NEW(GpuProgramParameters, kMemShader)())
    , m_InputChannelMask(0)
    , m_GpuProgram(nullptr)
    , m_GpuProgramType(0)
    , m_Code(kMemShader)
    , m_ShaderName(kMemString)
    , m_PassPropertyNames(nullptr)
{
    for (int32_t& target : m_ChannelTargets)
        target = -1;
}

SubProgram::~SubProgram()
{
    ReleaseGpuProgram();
    KAVRI_DELETE(m_Parameters, kMemShader);
}

void SubProgram::EnsureGpuProgram()
{
    // A quick test without the lock; CreateGpuProgram repeats it under the lock.
    if (GetGpuProgram() == nullptr)
        CreateGpuProgram();
}

void SubProgram::CreateGpuProgram()
{
    // The device call runs outside the lock: copies of what it reads are taken under it.
    GpuProgramCreationData data;
    dynamic_array<uint8_t> code(kMemTempAlloc);
    EngineString name(kMemTempAlloc);
    int32_t type;
    {
        ReadWriteLock::AutoReadLock lock(m_GpuProgramLock);
        if (GetGpuProgram() != nullptr)
            return;
        type = m_GpuProgramType;
        name = m_ShaderName;
        code = m_Code;
        data.parameters = *m_Parameters;
        data.keywords = m_Keywords;
        for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
            data.channelTargets[i] = m_ChannelTargets[i];
    }
    data.shaderName = &name;
    data.reflectedNames = m_PassPropertyNames;
    // No native rendering plugins handle program kinds in this player.
    data.pluginHandled = 0;

    const ShaderProgramDeviceProvider& device = GetShaderProgramDeviceProvider();
    GpuProgram* program = device.createGpuProgram(type, code, data);
    if (program != nullptr)
    {
        if (program->IsSupported())
            device.registerNewGpuProgram(program, name);
        // Taken from data rather than from the members, because the device call receives data by
        // reference and may have changed the targets.
        for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
            program->GetBindingIndices()[i] = data.channelTargets[i];
    }
    bool stored = false;
    {
        ReadWriteLock::AutoWriteLock lock(m_GpuProgramLock);
        // Tested again because the lock was not held during the device call. The first thread to
        // get here wins, and its parameters and mask are the ones kept.
        if (GetGpuProgram() == nullptr && program != nullptr)
        {
            if (data.reflectedParameters != nullptr)
                *m_Parameters = *data.reflectedParameters;
            // -1 leaves the present mask as it is.
            if (data.inputChannelMask != -1)
                m_InputChannelMask = data.inputChannelMask;
            // Code and name are not needed once the program exists.
            m_Code.clear_dealloc();
            m_ShaderName = "";
            SetGpuProgram(program);
            stored = true;
        }
    }
    // Runs after the lock is dropped, and through the same provider that created the program, even
    // if another has been set since.
    if (!stored && program != nullptr)
        device.releaseGpuProgram(program);
}

void SubProgram::ReleaseGpuProgram()
{
    // The exchange hands the pointer to one caller alone; a second or concurrent call gets null
    // and releases nothing.
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program != nullptr)
        GetShaderProgramDeviceProvider().releaseGpuProgram(program);
}
