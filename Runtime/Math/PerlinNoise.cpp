// The improved-noise permutation and its evaluation in the plane z = 0.
#include "Runtime/Math/PerlinNoise.h"

#include "Runtime/Math/FloatToInteger.h"

#include <cmath>

namespace
{
    // The reference 256-entry permutation of improved noise, stored twice so that p[i + 1] and
    // p[p[i] + j] never need wrapping.
    constexpr int kPermutation[256] = {
        151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23,
        190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168,
        68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244,
        102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186,
        3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42,
        223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232,
        178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107,
        49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
    };

    struct DoubledPermutation
    {
        int32_t entries[512];
    };

    constexpr DoubledPermutation MakeDoubledPermutation()
    {
        DoubledPermutation table{};
        for (int i = 0; i < 512; ++i)
            table.entries[i] = kPermutation[i & 255];
        return table;
    }

    constexpr DoubledPermutation kDoubledPermutation = MakeDoubledPermutation();

    inline int P(int i) { return kPermutation[i & 255]; }

    inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
    inline float Lerp(float t, float a, float b) { return a + t * (b - a); }

    inline float Grad(int hash, float a, float b)
    {
        int h = hash & 15;
        float g = h < 8 ? a : b;
        float k = h < 4 ? b : ((h == 12 || h == 14) ? a : 0.0f);
        return ((h & 1) ? -g : g) + ((h & 2) ? -k : k);
    }
}

const int32_t* GetNoisePermutation()
{
    return kDoubledPermutation.entries;
}

float PerlinNoise(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);

    // Coordinates beyond the integer range (and NaN) truncate to the x86 "integer indefinite"
    // value; the fraction is then not below 1 and the clamp below keeps the fade finite.
    const int32_t xi = TruncateToInt32(x);
    const int32_t yi = TruncateToInt32(y);
    const int X = xi & 255;
    const int Y = yi & 255;
    const float fx = x - static_cast<float>(xi);
    const float fy = y - static_cast<float>(yi);

    const float u = Fade(fx < 1.0f ? fx : 1.0f);
    const float v = Fade(fy < 1.0f ? fy : 1.0f);

    // Doubled-table indexing: every index stays below 512, so reducing by 255 matches it.
    const int A = P(X) + Y;
    const int B = P(X + 1) + Y;
    const int AA = P(P(A));
    const int AB = P(P(A + 1));
    const int BA = P(P(B));
    const int BB = P(P(B + 1));

    const float bottom = Lerp(u, Grad(AA, fx, fy), Grad(BA, fx - 1.0f, fy));
    const float top = Lerp(u, Grad(AB, fx, fy - 1.0f), Grad(BB, fx - 1.0f, fy - 1.0f));
    return bottom + v * (top - bottom);
}
