// The process-wide pass context, made on first use and kept for the whole run (passes built at any
// time read its sheet).
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Memory/Allocation.h"

ShaderPassContext& GetDefaultPassContext()
{
    static ShaderPassContext* s_Context = KAVRI_NEW(ShaderPassContext, kMemShader)();
    return *s_Context;
}
