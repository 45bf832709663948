// The cube conversion's draw that the texture copies ask for: one pass of "Hidden/ConvertTexture"
// with the face to sample, into one face of the temporary cube.
#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/TextureCopy.h"

namespace
{
    void DrawConvertTextureFace(Texture* source, RenderTexture* destination, int32_t face, int32_t cubeFace)
    {
        Material* material = GetConvertTextureMaterial();
        if (material == nullptr)
            return;
        static const int32_t faceIndex = FastPropertyName("_faceIndex").index;
        material->SetFloat(faceIndex, float(face));
        BlitMaterialPass(nullptr, source, destination, 0, material, 0, kBlitSetRenderTarget | kBlitBindMainTexture, cubeFace,
            Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }

    const bool s_ConvertTextureFaceInstalled = (SetConvertTextureFaceFunction(DrawConvertTextureFace), true);
}
