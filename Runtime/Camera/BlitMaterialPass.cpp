// The installable full-target material blit and plain copy.
#include "Runtime/Camera/BlitMaterialPass.h"

namespace
{
    BlitMaterialPassFunction s_BlitMaterialPass = nullptr;
    BlitCopyFunction s_BlitCopy = nullptr;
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

void SetBlitCopyFunction(BlitCopyFunction function)
{
    s_BlitCopy = function;
}

BlitCopyFunction GetBlitCopyFunction()
{
    return s_BlitCopy;
}

void BlitCopyWithoutMaterial(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    const Vector2f& scale, const Vector2f& offset)
{
    if (s_BlitCopy != nullptr)
        s_BlitCopy(state, source, destination, depthSlice, scale, offset);
}
