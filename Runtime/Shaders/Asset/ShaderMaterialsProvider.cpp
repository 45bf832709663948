// The materials seam of the shader asset and the last-set-pass record.
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"

namespace
{
    void ReplaceNothing(Shader*) {}
    void InvalidateNothing(Shader*) {}

    Shader* FindNothing(const EngineString&, dynamic_array<PPtr<Shader>>&, bool) { return nullptr; }

    // The order follows the struct's members: replace, invalidate, find.
    const ShaderMaterialsProvider kDefaultProvider = {ReplaceNothing, InvalidateNothing, FindNothing};
    // Never null, since the setter swaps null for the defaults. Only the pointer is kept, so an
    // installed provider has to stay alive until another one replaces it.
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
