// CGProgram: production through the type registry; everything else is the TextAsset's.
#include "Runtime/Assets/CGProgram.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <new>

namespace
{
    // The flag exists only so that its initializer runs at program start and gives the type record
    // its factory and object size.
    const bool s_CGProgramFunctions = SetEngineClassFunctions(kTypeRecordCGProgram, CGProgram::Create, sizeof(CGProgram));
}

Object* CGProgram::Create(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(CGProgram), label, 16, __FILE__, __LINE__);
    // Returns null when the memory cannot be had; the constructor runs only on a real block.
    return memory != nullptr ? new (memory) CGProgram(label) : nullptr;
}

const TypeRecord* CGProgram::GetTypeRecord()
{
    return &kTypeRecordCGProgram;
}

CGProgram::CGProgram(MemLabel label) : TextAsset(label), m_ProgramPath(kMemString), m_ProgramName(kMemString)
{
}

CGProgram::~CGProgram()
{
}
