// Per-pixel colour-space work on ARGBFloat rows.
#include "Runtime/Images/ImageColorSpace.h"

#include "Runtime/Math/ColorConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Changes four-float pixels in place, through one shared loop that hands each pixel to a
    // function. The row address is fetched afresh for every row, so padding between rows does no
    // harm. Each pixel's result depends on that pixel alone, so calls on separate row ranges need
    // no order between them.
    template<class PixelFunction>
    void ForEachPixel(const ImageBuffer& image, int32_t firstRow, int32_t endRow, PixelFunction function)
    {
        for (int32_t y = firstRow; y < endRow; ++y)
        {
            float* pixel = reinterpret_cast<float*>(image.GetRowPtr(y));
            for (int32_t x = 0; x < image.m_Width; ++x, pixel += 4)
                function(pixel);
        }
    }

    float GammaOfRatio(float value)
    {
        if (value > 1.0f)
            return 1.0f;
        // Negative ratios end at 0 here, before the curve is applied.
        if (value <= 0.0f)
            return 0.0f;
        return LinearToGammaSpace(value);
    }
}

void ConvertRowsGammaToLinear(const ImageBuffer& image, int32_t firstRow, int32_t endRow)
{
    ForEachPixel(image, firstRow, endRow, [](float* p) {
        p[1] = GammaToLinearSpace(p[1]);
        p[2] = GammaToLinearSpace(p[2]);
        p[3] = GammaToLinearSpace(p[3]);
    });
}

void ConvertRowsLinearToGamma(const ImageBuffer& image, int32_t firstRow, int32_t endRow)
{
    ForEachPixel(image, firstRow, endRow, [](float* p) {
        p[1] = LinearToGammaSpace(p[1]);
        p[2] = LinearToGammaSpace(p[2]);
        p[3] = LinearToGammaSpace(p[3]);
    });
}

void EncodeRowsRGBM(const ImageBuffer& image, int32_t firstRow, int32_t endRow)
{
    ForEachPixel(image, firstRow, endRow, [](float* p) {
        const float r = GammaToLinearSpace(p[1]);
        const float g = GammaToLinearSpace(p[2]);
        const float b = GammaToLinearSpace(p[3]);
        // The floor keeps the multiplier above zero, so black encodes with alpha 7/255.
        const float m = std::max(r, std::max(g, std::max(b, 0.010022826f)));
        // Rounding up to a whole 255th keeps k from falling below m, float rounding aside, so
        // ratios stay within 1. A largest value of 1 gives ceil(51) / 255 = 0.2, hence k = 1.
        const float multiplier = std::ceil(std::pow(m, 0.45454544f) * 0.2f * 255.0f) / 255.0f;
        // k uses the multiplier before its cap at 1, so colours beyond the range keep their
        // proportions to one another.
        const float k = std::pow(5.0f * multiplier, 2.2f);
        p[0] = std::min(multiplier, 1.0f);
        p[1] = std::min(GammaOfRatio(r / k), 1.0f);
        p[2] = std::min(GammaOfRatio(g / k), 1.0f);
        p[3] = std::min(GammaOfRatio(b / k), 1.0f);
    });
}

void HalveImageColors(const ImageBuffer& image)
{
    ForEachPixel(image, 0, image.m_Height, [](float* p) {
        p[0] = 0.0f;
        p[1] = std::min(1.0f, p[1] * 0.5f);
        p[2] = std::min(1.0f, p[2] * 0.5f);
        p[3] = std::min(1.0f, p[3] * 0.5f);
    });
}
