/*
 * Rebuilds the third component of a normal from the two stored ones, in place. The image function
 * checks the format and row length, then hands over one row at a time by its width, so padding is
 * not touched. The pixel loop maps bytes to -1..1 and gets blue from the z helper.
 */
#include "Runtime/Images/NormalMapUnpacking.h"

#include "Runtime/Images/ImageBuffer.h"

#include <cmath>

namespace
{
uint8_t NormalZToByte(float x, float y)
{
    const float z = std::sqrt(1.0f - x * x - y * y);
    const float scaled = z * 255.0f;
    // Outside the unit disc z is not a number; such a pixel reads as pointing straight out.
    if (!(scaled < 255.0f))
        return 255;
    if (!(scaled > 0.0f))
        return 0;
    return static_cast<uint8_t>(scaled);
}
} // namespace

void UnpackNormalMapPixels(uint8_t* pixels, size_t count)
{
    if (pixels == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* p = pixels + i * 4;
        // Both inputs are saved first, because alpha is overwritten below.
        const uint8_t a = p[3];
        const uint8_t g = p[1];
        const float x = (a / 255.0f) * 2.0f - 1.0f;
        const float y = (g / 255.0f) * 2.0f - 1.0f;
        p[0] = a;
        p[1] = g;
        p[2] = NormalZToByte(x, y);
        p[3] = 255;
    }
}

bool UnpackNormalMapImage(ImageBuffer& image)
{
    if (image.m_Format != TextureFormat::kRGBA32)
        return false;
    if (image.m_Data == nullptr || image.m_Width <= 0 || image.m_Height <= 0)
        return true;
    const int64_t rowBytes = image.m_RowBytes;
    const int64_t packedRow = int64_t(image.m_Width) * 4;
    // A negative row length walks upwards, so its magnitude is what must cover a packed row.
    if (rowBytes < packedRow && -rowBytes < packedRow)
        return false;
    for (int32_t y = 0; y < image.m_Height; ++y)
        UnpackNormalMapPixels(image.m_Data + int64_t(y) * rowBytes, size_t(image.m_Width));
    return true;
}
