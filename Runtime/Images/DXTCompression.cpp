// DXT compression: the image is cut into 4 x 4 blocks row by row; a block at the right or bottom
// edge repeats its columns, then its rows, so the encoder never sees texels outside the image.
#include "Runtime/Images/DXTCompression.h"

#include <cstring>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace
{
    // Which copied column (or row) each of the four stands for, by the count inside the image.
    const int kRepeat[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    // Rows repeat the copied rows from the first: row k + r is row k.
    const int kRowRepeat[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};
}

void CompressBlockDXT(uint8_t* destination, const uint8_t* block, bool alpha, bool dither)
{
    stb_compress_dxt_block(destination, block, alpha ? 1 : 0, dither ? STB_DXT_DITHER : STB_DXT_NORMAL);
}

void CompressImageDXT(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination, bool alpha, bool dither)
{
    if (height < 1 || width < 1 || source == nullptr || destination == nullptr)
        return;
    const size_t blockBytes = alpha ? 16 : 8;
    const size_t rowBytes = size_t(width) * 4;
    uint8_t block[64];
    for (int32_t by = 0; by < height; by += 4)
    {
        const int32_t rows = height - by < 4 ? height - by : 4;
        for (int32_t bx = 0; bx < width; bx += 4)
        {
            const int32_t columns = width - bx < 4 ? width - bx : 4;
            const uint8_t* origin = source + size_t(by) * rowBytes + size_t(bx) * 4;
            if (rows == 4 && columns == 4)
            {
                for (int32_t j = 0; j < 4; ++j)
                    std::memcpy(block + j * 16, origin + size_t(j) * rowBytes, 16);
            }
            else
            {
                for (int32_t j = 0; j < 4; ++j)
                {
                    const uint8_t* row = origin + size_t(kRowRepeat[rows][j]) * rowBytes;
                    for (int32_t i = 0; i < 4; ++i)
                        std::memcpy(block + j * 16 + i * 4, row + kRepeat[columns][i] * 4, 4);
                }
            }
            CompressBlockDXT(destination, block, alpha, dither);
            destination += blockBytes;
        }
    }
}
