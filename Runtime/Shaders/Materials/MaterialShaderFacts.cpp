// The material's reads of its shader's runtime form.
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"

#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"

namespace
{
    const SubShader* SubShaderAt(Shader* shader, int32_t index)
    {
        // The shader may be null here, since GetMaterialRuntimeForm answers null for it. The
        // pointer returned refers into the runtime form and must not be used after that form is
        // gone.
        RuntimeShader* form = GetMaterialRuntimeForm(shader);
        if (form == nullptr || index < 0 || index >= form->GetSubShaderCount())
            return nullptr;
        return &form->GetSubShader(index);
    }

    const SubShader* ActiveSubShader(Shader* shader)
    {
        RuntimeShader* form = GetMaterialRuntimeForm(shader);
        // The selected index goes through the range check of SubShaderAt too, so a form whose
        // selection is out of range gives null and its callers report no passes.
        return form != nullptr ? SubShaderAt(shader, form->GetSelectedSubShaderIndex()) : nullptr;
    }
}

RuntimeShader* GetMaterialRuntimeForm(Shader* shader)
{
    return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
}

const PropertySheet* GetShaderDefaultProperties(Shader* shader)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    return form != nullptr ? form->GetDefaultProperties() : nullptr;
}

int32_t GetShaderRenderQueue(Shader* shader)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    // A null shader, or one without a runtime form, still yields a usable queue, 2000, so callers
    // need no check of their own.
    return form != nullptr ? form->GetRenderQueue() : 2000;
}

int32_t GetShaderPassCount(Shader* shader)
{
    const SubShader* subShader = ActiveSubShader(shader);
    return subShader != nullptr ? subShader->GetPassCount() : 0;
}

int32_t GetShaderPassCountOfSubShader(Shader* shader, int32_t subShader)
{
    const SubShader* found = SubShaderAt(shader, subShader);
    return found != nullptr ? found->GetPassCount() : 0;
}

ShaderPass* GetShaderPass(Shader* shader, int32_t subShader, int32_t pass)
{
    const SubShader* found = SubShaderAt(shader, subShader);
    // With three passes, indices 0 to 2 are accepted, while -1 and 3 give null.
    if (found == nullptr || pass < 0 || pass >= found->GetPassCount())
        return nullptr;
    return found->GetPass(pass);
}

const char* GetShaderPassName(Shader* shader, int32_t pass)
{
    const SubShader* subShader = ActiveSubShader(shader);
    if (subShader == nullptr || pass < 0 || pass >= subShader->GetPassCount())
        return nullptr;
    // The text is borrowed from the pass's name, so the caller must neither free it nor keep it
    // beyond the life of the pass.
    return subShader->GetPass(pass)->GetName().c_str();
}

int32_t FindShaderTagValue(Shader* shader, int32_t tag, bool searchAllSubShaders)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    if (form == nullptr)
        return 0;
    // The flag is negated because GetTagValue takes the opposite meaning: true limits the search
    // to the active subshader.
    const ShaderTagID value = form->GetTagValue(tag, !searchAllSubShaders);
    // Zero and negative ids are folded into 0, leaving callers a single value to test for an
    // absent tag.
    return value > 0 ? value : 0;
}

bool ShaderStateReadsProperty(Shader* shader, int32_t name)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    if (form == nullptr)
        return false;
    // A plain scan, so the list of names need not be sorted.
    for (int32_t id : form->GetStatePropertyNames())
        if (id == name)
            return true;
    return false;
}
