// Test support for the screen capture: a fresh current directory for the files a capture writes,
// and the PNG a capture wrote decoded with libpng as it stands in the file (no transforms).
#pragma once

#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The current directory is a fresh folder while the object lives; the capture's test seams are
// restored and its writer joined when it goes.
class ScreenCaptureFolder
{
public:
    ScreenCaptureFolder()
    {
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Saved = GetCurrentDirectory().c_str();
        m_Folder.Create("kavri-capture-");
        SetCurrentDirectory(EngineString(m_Folder.Path().c_str()));
    }
    ~ScreenCaptureFolder()
    {
        ReleaseScreenCaptureState();
        SetScreenCaptureSizeForTests(0, 0);
        SetScreenCaptureRenderFunctionForTests(nullptr);
        SetCurrentDirectory(EngineString(m_Saved.c_str()));
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    std::string Full(const std::string& name) const { return m_Folder.Path() + "/" + name; }

private:
    bool m_CreatedFileSystem = false;
    std::string m_Saved;
    TemporaryFolder m_Folder;
};

struct DecodedPNG
{
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    // Rows top to bottom, as stored.
    std::vector<uint8_t> pixels;
};

inline DecodedPNG DecodePNGFile(const std::string& path)
{
    DecodedPNG result;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.bitDepth = png_get_bit_depth(png, info);
        result.colorType = png_get_color_type(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        for (uint32_t y = 0; y < result.height; ++y)
            result.pixels.insert(result.pixels.end(), rows[y], rows[y] + rowBytes);
        result.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

// The file a capture wrote: 8-bit RGB of the given size.
inline ::testing::AssertionResult IsRGB8PNG(const DecodedPNG& png, uint32_t width, uint32_t height)
{
    if (!png.ok)
        return ::testing::AssertionFailure() << "the file is missing or no PNG";
    if (png.width != width || png.height != height || png.bitDepth != 8 || png.colorType != PNG_COLOR_TYPE_RGB)
        return ::testing::AssertionFailure() << png.width << " x " << png.height << ", bit depth " << png.bitDepth << ", colour type "
                                             << png.colorType;
    return ::testing::AssertionSuccess();
}

// The known picture the device tests capture: the screen in one colour whose red and blue differ
// (a swapped channel order shows), with its lower-left quadrant (the engine's y runs up) in
// another where the device's clear keeps to the scissor (a flipped row order shows). The Vulkan
// device's clear covers the whole target whatever the scissor, so there the picture is one colour.
inline constexpr uint8_t kCaptureBackground[3] = {204, 51, 102};
inline constexpr uint8_t kCaptureQuadrant[3] = {26, 153, 230};

inline void DrawCapturePicture(GfxDevice& device, int width, int height, bool withQuadrant)
{
    const float background[4] = {204 / 255.0f, 51 / 255.0f, 102 / 255.0f, 1};
    const float quadrant[4] = {26 / 255.0f, 153 / 255.0f, 230 / 255.0f, 1};
    device.SetViewport(RectInt{0, 0, width, height});
    device.DisableScissor();
    device.Clear(kGfxClearColor, background, 1.0f, 0);
    if (!withQuadrant)
        return;
    device.SetScissorRect(RectInt{0, 0, width / 2, height / 2});
    device.Clear(kGfxClearColor, quadrant, 1.0f, 0);
    device.DisableScissor();
}

// Pixels of the decoded file (rows top to bottom) that are not the known picture, within 1 per
// channel.
inline int CountWrongCapturePixels(const DecodedPNG& png, bool withQuadrant)
{
    int wrong = 0;
    for (uint32_t y = 0; y < png.height; ++y)
        for (uint32_t x = 0; x < png.width; ++x)
        {
            const bool inQuadrant = withQuadrant && x < png.width / 2 && y >= png.height - png.height / 2;
            const uint8_t* expected = inQuadrant ? kCaptureQuadrant : kCaptureBackground;
            const uint8_t* pixel = &png.pixels[(size_t(y) * png.width + x) * 3];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(pixel[c]) - int(expected[c])) > 1)
                {
                    ++wrong;
                    break;
                }
        }
    return wrong;
}

// The file's top-left and bottom-left pixels, for failure messages.
inline std::string DescribeCaptureCorners(const DecodedPNG& png)
{
    if (png.pixels.size() < size_t(png.width) * png.height * 3 || png.width == 0 || png.height == 0)
        return "no pixels";
    const uint8_t* top = &png.pixels[0];
    const uint8_t* bottom = &png.pixels[size_t(png.height - 1) * png.width * 3];
    return "top-left " + std::to_string(top[0]) + "," + std::to_string(top[1]) + "," + std::to_string(top[2]) + " bottom-left " +
        std::to_string(bottom[0]) + "," + std::to_string(bottom[1]) + "," + std::to_string(bottom[2]);
}
