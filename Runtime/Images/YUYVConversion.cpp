// YUYV to RGBA conversion in 16.16-free integer arithmetic (8-bit fractions).
#include "Runtime/Images/YUYVConversion.h"

namespace
{
inline uint8_t Clamp255(int value)
{
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Takes Y - 16, U - 128 and V - 128. Adding 128 rounds before the shift: Y = 235 with neutral
// chroma gives (298 x 219 + 128) >> 8 = 255.
inline void WritePixel(uint8_t* out, int c, int d, int e)
{
    out[0] = Clamp255((298 * c + 409 * e + 128) >> 8);
    out[1] = Clamp255((298 * c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp255((298 * c + 516 * d + 128) >> 8);
    out[3] = 255;
}
}

void ConvertYUYVToRGBA32(const uint8_t* yuyv, uint8_t* out, int width, int height)
{
    // Each step turns 4 input bytes into two pixels that share U and V; rows must be tightly
    // packed.
    const size_t pairs = size_t(width / 2) * size_t(height);
    for (size_t i = 0; i < pairs; ++i)
    {
        const int y0 = yuyv[0] - 16;
        const int u = yuyv[1] - 128;
        const int y1 = yuyv[2] - 16;
        const int v = yuyv[3] - 128;
        WritePixel(out, y0, u, v);
        WritePixel(out + 4, y1, u, v);
        yuyv += 4;
        out += 8;
    }
}
