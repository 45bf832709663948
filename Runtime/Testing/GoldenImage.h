// Test helper: golden images. A test renders off screen (64x64 as a rule), reads the pixels back
// and compares them with a committed PNG at a tolerance of one step per channel; on a mismatch it
// writes the actual image and a difference image (channels scaled by 32) beside the build and
// fails with the largest difference. One image serves both builds: a difference beyond the
// tolerance is reported, never stored twice. Tools/update-golden-images.sh rewrites the images
// from our renderer (KAVRI_UPDATE_GOLDEN_IMAGES set); each change is reviewed by eye before it is
// committed, and CI never rewrites them.
#pragma once

#include "KavriBuildPaths.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Images/PNGReading.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace golden
{
// Rows top to bottom, 8-bit RGBA.
inline bool WritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgba[size_t(y) * width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// GL reads rows bottom to top; images are stored top to bottom.
inline std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> flipped(rgba.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgba[size_t(y) * row], row, &flipped[size_t(height - 1 - y) * row]);
    return flipped;
}
}

// Empty when the pixels (GL order, bottom row first) match the golden image "name.png" within the
// tolerance; otherwise what differs and where the actual and difference images were written.
inline std::string CompareWithGoldenImage(const char* name, const std::vector<uint8_t>& glPixels, int width, int height,
    int tolerance = 1)
{
    const std::vector<uint8_t> actual = golden::FlipRows(glPixels, width, height);
    const std::string goldenPath = std::string(KAVRI_GOLDEN_IMAGE_DIR) + "/" + name + ".png";
    if (std::getenv("KAVRI_UPDATE_GOLDEN_IMAGES") != nullptr)
        return golden::WritePNG(goldenPath, actual, width, height) ? std::string() : "cannot write " + goldenPath;
    dynamic_array<uint8_t> expected(kMemTest);
    int goldenWidth = 0, goldenHeight = 0;
    if (!ReadPNGFileAsRGBA32(goldenPath.c_str(), expected, goldenWidth, goldenHeight))
        return "no golden image " + goldenPath + " (Tools/update-golden-images.sh makes it)";
    if (goldenWidth != width || goldenHeight != height)
        return "golden image " + goldenPath + " is " + std::to_string(goldenWidth) + "x" + std::to_string(goldenHeight);
    int worst = 0;
    std::vector<uint8_t> difference(actual.size(), 255);
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const int delta = std::abs(int(actual[i]) - int(expected[i]));
        worst = std::max(worst, delta);
        if (i % 4 != 3)
            difference[i] = uint8_t(std::min(255, delta * 32));
    }
    if (worst <= tolerance)
        return std::string();
    mkdir(KAVRI_GOLDEN_FAILURE_DIR, 0755);
    const std::string base = std::string(KAVRI_GOLDEN_FAILURE_DIR) + "/" + name;
    golden::WritePNG(base + ".actual.png", actual, width, height);
    golden::WritePNG(base + ".difference.png", difference, width, height);
    return "differs from " + goldenPath + " by up to " + std::to_string(worst) + " per channel; see " + base + ".actual.png and " +
        base + ".difference.png";
}
