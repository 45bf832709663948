// PNG fixtures written by libpng's own write API (any bit depth and colour type, palettes with
// transparency, Adam7 interlacing, a gamma chunk) and the RGBA each should decode to.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace png_test
{
    // Describes one test image. When palette is set, it overrides colorType both in the written
    // header and in the expected pixels.
    struct Fixture
    {
        const char* name;
        int bitDepth;
        int colorType;
        int interlace;
        bool palette;
        bool gamma;
    };

    // libpng's write callback: the I/O pointer is the vector handed to png_set_write_fn, and each
    // block of output is added at its end.
    inline void AppendToVector(png_structp png, png_bytep data, png_size_t length)
    {
        std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + length);
    }

    // Sample of channel c at (x, y) for a fixture at its bit depth; the expected 8-bit value is
    // its top byte (16-bit) or its expansion (4-bit grey).
    inline uint32_t Sample(const Fixture& f, uint32_t x, uint32_t y, uint32_t c)
    {
        // Different factors for x, y and channel make swapped axes or channels visible. For x = 2,
        // y = 1, c = 1 the value is 74 + 71 + 53 = 198.
        const uint32_t v = x * 37 + y * 71 + c * 53;
        // Multiplying by 257 repeats the byte in both halves, and c * 3 then makes the halves
        // differ. The 198 above becomes 50889, or 0xC6C9, whose top byte is 198 again.
        if (f.bitDepth == 16)
            return (v * 257u + c * 3u) & 0xFFFFu;
        if (f.bitDepth == 4)
            return (x + y * 3) & 15u;
        return v & 0xFFu;
    }

    // Samples stored per pixel in the file, not in the decoded result. A palette image stores one
    // index, and grey falls to the default. Expected and WriteFixture both rely on this count.
    inline int ChannelCount(const Fixture& f)
    {
        if (f.palette)
            return 1;
        switch (f.colorType)
        {
            case PNG_COLOR_TYPE_RGB: return 3;
            case PNG_COLOR_TYPE_RGBA: return 4;
            case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
            default: return 1;
        }
    }

    // RGBA expected from the fixture definition, rows top first.
    inline std::vector<uint8_t> Expected(const Fixture& f, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                if (f.palette)
                {
                    // Must stay the same index pattern and the same colour formulas that
                    // WriteFixture uses for its rows and palette.
                    const uint32_t index = (x + y) % 4;
                    p[0] = uint8_t(index * 60);
                    p[1] = uint8_t(255 - index * 60);
                    p[2] = uint8_t(index * 20);
                    // Indices 0 and 1 give alpha 20 and 120, matching the two transparency entries
                    // written to the file. Palette entries beyond that list are opaque by the PNG
                    // rules.
                    p[3] = index < 2 ? uint8_t(index * 100 + 20) : 255;
                    continue;
                }
                const int channels = ChannelCount(f);
                // Full scale at the sample depth, so that the 16-bit shift below turns 0xFFFF into
                // 255.
                const uint32_t opaque = f.bitDepth == 16 ? 0xFFFFu : 0xFFu;
                for (int c = 0; c < 4; ++c)
                {
                    uint32_t s;
                    if (channels == 1)
                        s = c < 3 ? Sample(f, x, y, 0) : opaque;
                    else if (channels == 2)
                        s = Sample(f, x, y, c < 3 ? 0 : 1);
                    else
                        s = c < channels ? Sample(f, x, y, uint32_t(c)) : opaque;
                    // A 16-bit sample keeps its high byte. A 4-bit one is multiplied by 17, so 1
                    // becomes 17 and 15 becomes 255; its alpha is already an 8-bit value and is
                    // set directly.
                    if (f.bitDepth == 16)
                        s >>= 8;
                    else if (f.bitDepth == 4)
                        s = c < 3 ? s * 17 : 255;
                    p[c] = uint8_t(s);
                }
            }
        return rgba;
    }

    // Encodes the fixture into memory and returns the file, or an empty vector if libpng reports
    // an error. The header, palette and gamma are set on the info structure first, because
    // png_write_info puts them out ahead of the image data.
    inline std::vector<uint8_t> WriteFixture(const Fixture& f, uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back here, so this has to be in place before the calls
        // below that can fail.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_set_write_fn(png, &out, AppendToVector, nullptr);
        png_set_IHDR(png, info, w, h, f.bitDepth, f.palette ? PNG_COLOR_TYPE_PALETTE : f.colorType, f.interlace,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (f.palette)
        {
            png_color colors[4];
            png_byte alpha[2] = {20, 120};
            for (int i = 0; i < 4; ++i)
                colors[i] = {png_byte(i * 60), png_byte(255 - i * 60), png_byte(i * 20)};
            png_set_PLTE(png, info, colors, 4);
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
        if (f.gamma)
            png_set_gAMA(png, info, 0.5); // with the decoder's screen gamma of 2.0: unchanged values
        png_write_info(png, info);
        const int channels = ChannelCount(f);
        // Rounds the bits of a row up to whole bytes: 13 grey pixels at 4 bits are 52 bits, hence
        // 7 bytes.
        const size_t rowBytes = (size_t(w) * channels * f.bitDepth + 7) / 8;
        // Rows start at zero because 4-bit pixels are ORed in two to a byte, the even x in the
        // high nibble.
        std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(rowBytes, 0));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    uint8_t* row = rows[y].data();
                    if (f.palette)
                        row[x] = uint8_t((x + y) % 4);
                    else if (f.bitDepth == 16)
                    {
                        const uint32_t s = Sample(f, x, y, uint32_t(c));
                        // PNG stores 16-bit samples with the high byte first, whatever the host's
                        // byte order.
                        row[(x * channels + c) * 2] = uint8_t(s >> 8);
                        row[(x * channels + c) * 2 + 1] = uint8_t(s);
                    }
                    else if (f.bitDepth == 4)
                        row[x / 2] |= uint8_t(Sample(f, x, y, 0) << (x % 2 == 0 ? 4 : 0));
                    else
                        row[x * channels + c] = uint8_t(Sample(f, x, y, uint32_t(c)));
                }
        // libpng takes an array of row pointers; rows must not be resized while they are in use.
        std::vector<png_bytep> pointers(h);
        for (uint32_t y = 0; y < h; ++y)
            pointers[y] = rows[y].data();
        // Takes the full image and makes the seven Adam7 passes itself when the header asks for
        // interlacing.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    // The tests walk the whole table, and the bad-input test also takes entry 0 by index, so keep
    // a plain 8-bit image in front.
    inline const Fixture kFixtures[] = {
        {"interlaced RGBA", 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, false, false},
        {"16-bit RGB", 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, false},
        {"palette with transparency", 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, true, false},
        {"4-bit grey", 4, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, false, false},
        {"RGB with a gamma chunk", 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, true},
        {"16-bit grey with alpha, interlaced", 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_ADAM7, false, false},
    };

}
