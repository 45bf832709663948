// The screen as a new readable Texture2D.
#include "Modules/ScreenCapture/ScreenCaptureTexture.h"

#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Texture2D.h"

// Takes a capture into a buffer it must free, copies it into a new texture if the device's limit
// allows, and returns null otherwise.
Texture2D* CaptureScreenshotAsTexture(int superSize)
{
    superSize = superSize < 0 ? 0 : superSize > 16 ? 16 : superSize;
    ImageBuffer image = {};
    if (!CaptureScreen(superSize, image))
        return nullptr;
    Texture2D* texture = nullptr;
    const int32_t limit = GetGraphicsCaps().maxTextureSize;
    // A limit of zero or less counts as unknown and refuses nothing.
    if (limit <= 0 || (image.m_Width <= limit && image.m_Height <= limit))
    {
        texture = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        Object::AssignInstanceID(texture);
        texture->Reset();
        if (texture->InitTexture(image.m_Width, image.m_Height, TextureFormat::kRGBA32, 0u, 1, 1, nullptr, 2))
        {
            texture->OnLoaded();
            // Rows are copied as captured, bottom first.
            texture->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(image.m_Data), image.m_Width * image.m_Height);
            texture->Apply(false, false);
        }
        else
        {
            // The object already has an instance ID, so it goes through DeleteObject.
            DeleteObject(texture);
            texture = nullptr;
        }
    }
    // Reached with or without a texture, since the pixels were copied.
    KavriFree(image.m_Data, kMemNewDelete);
    return texture;
}
