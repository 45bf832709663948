// The materials seam of the shader asset and the last-set-pass record.
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"

namespace
{
    void ReplaceNothing(Shader*) {}
    void InvalidateNothing(Shader*) {}

    const ShaderMaterialsProvider kDefaultProvider = {ReplaceNothing, InvalidateNothing};
    const ShaderMaterialsProvider* s_Provider = &kDefaultProvider;
    LastSetPassRecord s_LastSetPass;
}

void SetShaderMaterialsProvider(const ShaderMaterialsProvider* provider)
{
    s_Provider = provider != nullptr ? provider : &kDefaultProvider;
}

const ShaderMaterialsProvider& GetShaderMaterialsProvider()
{
    return *s_Provider;
}

LastSetPassRecord& GetLastSetPassRecord()
{
    return s_LastSetPass;
}
