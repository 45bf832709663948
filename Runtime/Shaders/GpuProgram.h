// GpuProgram: the base of every device's compiled GPU program, and SubProgram, one shader
// variant owning its program.
#pragma once

#include "Runtime/Memory/Allocation.h"

#include <cstdint>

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

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() {}

    virtual bool IsSupported() const { return !m_NotSupported; }

    int32_t GetProgramType() const { return m_ProgramType; }

protected:
    int32_t m_ProgramType = -1;
    bool m_NotSupported = false;
};

class SubProgram
{
public:
    // The program was allocated under label by the device that created it.
    SubProgram(GpuProgram* program, MemLabel label) : m_Program(program), m_Label(label) {}
    ~SubProgram() { KAVRI_DELETE(m_Program, m_Label); }
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    GpuProgram* GetGpuProgram() const { return m_Program; }
    GpuProgram* ReleaseGpuProgram()
    {
        GpuProgram* program = m_Program;
        m_Program = nullptr;
        return program;
    }

private:
    GpuProgram* m_Program;
    MemLabel m_Label;
};
