// PNG reading through libpng.
#include "Runtime/Images/PNGReading.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace
{
bool ReadPNG(FILE* file, dynamic_array<uint8_t>& pixels, int& width, int& height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // libpng reports errors by long jump; nothing with a destructor lives in this frame.
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        png_free(png, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > kMaxPNGReadEdge || h > kMaxPNGReadEdge)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    pixels.resize_uninitialized(size_t(w) * h * 4);
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * h));
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = pixels.data() + size_t(y) * w * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    width = int(w);
    height = int(h);
    return true;
}
}

bool ReadPNGFileAsRGBA32(const char* path, dynamic_array<uint8_t>& pixels, int& width, int& height)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    const bool read = ReadPNG(file, pixels, width, height);
    std::fclose(file);
    if (!read)
        pixels.clear();
    return read;
}
