// The installable full-target material blits and plain copy.
#include "Runtime/Camera/BlitMaterialPass.h"

namespace
{
    // The three slots start null and are filled by separate setters, so one kind of blit can be
    // installed while the others still do nothing.
    BlitMaterialPassFunction s_BlitMaterialPass = nullptr;
    BlitCopyFunction s_BlitCopy = nullptr;
    BlitStateBlockFunction s_BlitStateBlock = nullptr;
}

// Null is accepted and turns BlitMaterialPass back into a no-op.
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
    // With nothing installed the call is dropped without an error, so the destination keeps what
    // it held and the caller gets no sign of it.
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
    // A null state or null source is passed on as it is; the null test covers the hook, not the
    // arguments.
    if (s_BlitCopy != nullptr)
        s_BlitCopy(state, source, destination, depthSlice, scale, offset);
}

void SetBlitStateBlockFunction(BlitStateBlockFunction function)
{
    s_BlitStateBlock = function;
}

BlitStateBlockFunction GetBlitStateBlockFunction()
{
    return s_BlitStateBlock;
}

void BlitWithStateBlock(ShaderPassContext* state, Texture* source, RenderTexture* destination, int32_t depthSlice, MaterialStateBlock* block,
    const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    // The block, shader and name pointers are forwarded unchecked, so the installed function has
    // to cope with whatever the caller passed.
    if (s_BlitStateBlock != nullptr)
        s_BlitStateBlock(state, source, destination, depthSlice, block, materialName, shader, pass, flags, cubeFace, scale, offset);
}
