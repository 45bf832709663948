// The global shader pass state and its copies.
#include "Runtime/Shaders/Materials/ShaderPassState.h"

#include "Runtime/Memory/Allocation.h"

#include <new>

namespace
{
    ShaderPassState* s_GlobalState = nullptr;
}

// The values go through PropertySheet::CopyFrom, which gives this sheet a new layout stamp, so
// entry indices found here before the copy must be looked up again.
void ShaderPassState::CopyFrom(const ShaderPassState& source)
{
    if (&source == this)
        return;
    leadingWord = source.leadingWord;
    keywords = source.keywords;
    globalValues.CopyFrom(source.globalValues);
    flagByte = source.flagByte;
}

void CreateGlobalShaderPassState()
{
    if (s_GlobalState != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(ShaderPassState), kMemShader, 16, __FILE__, __LINE__);
    // On a failed allocation the pointer stays null, and a later call tries again.
    if (memory != nullptr)
        s_GlobalState = new (memory) ShaderPassState(kMemShader);
}

void DestroyGlobalShaderPassState()
{
    if (s_GlobalState == nullptr)
        return;
    // Placement new built the object, so the destructor runs by hand before the memory is freed.
    s_GlobalState->~ShaderPassState();
    KavriFree(s_GlobalState, kMemShader);
    s_GlobalState = nullptr;
}

ShaderPassState* GetGlobalShaderPassState()
{
    return s_GlobalState;
}
