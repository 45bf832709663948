// The installable full-target material blit.
#include "Runtime/Camera/BlitMaterialPass.h"

namespace
{
    BlitMaterialPassFunction s_BlitMaterialPass = nullptr;
}

void SetBlitMaterialPassFunction(BlitMaterialPassFunction function)
{
    s_BlitMaterialPass = function;
}

BlitMaterialPassFunction GetBlitMaterialPassFunction()
{
    return s_BlitMaterialPass;
}

void BlitMaterialPass(Texture* source, RenderTexture* destination, int32_t depthSlice, Material* material, int32_t pass,
    const Vector2f& scale, const Vector2f& offset)
{
    if (s_BlitMaterialPass != nullptr)
        s_BlitMaterialPass(source, destination, depthSlice, material, pass, scale, offset);
}
