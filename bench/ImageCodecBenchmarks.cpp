// The image codecs against the libraries called directly, on the same bytes in the same run, in
// pixels per second (items): PNG decoding of a 2048 x 2048 RGBA image against libpng's own
// png_read_image loop, JPEG decoding against a plain libjpeg scanline loop, PNG encoding against
// direct libpng calls at the same level, and EXR encoding against tinyexr's save called directly.
#include "Modules/ImageConversion/ImageEncoding.h"
#include "Runtime/Images/JPEGCodec.h"
#include "Runtime/Images/PNGCodec.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <tinyexr.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace
{
constexpr uint32_t kSize = 2048;
constexpr uint32_t kEXRSize = 512;

// A deterministic test picture with 3 or 4 channels. At size 2048 the red and green ramps run
// through 0 to 255 exactly once, as 2048 / 8 = 256; blue is a diagonal wave between 28 and 228.
// The xor pattern in alpha varies from pixel to pixel, unlike the smooth colours.
std::vector<uint8_t> Picture(uint32_t size, uint32_t channels)
{
    std::vector<uint8_t> image(size_t(size) * size * channels);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            uint8_t* p = &image[(size_t(y) * size + x) * channels];
            p[0] = uint8_t(x / 8);
            p[1] = uint8_t(y / 8);
            p[2] = uint8_t(128 + 100 * std::sin(double(x + y) / 40.0));
            if (channels == 4)
                p[3] = uint8_t((x ^ y) & 0xFF);
        }
    return image;
}

// Encoded once, on the first call, so that both PNG decoders read the same bytes. The call sits
// ahead of their timed loops and its cost is not measured.
const std::vector<uint8_t>& PNGFile()
{
    static std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgba = Picture(kSize, 4);
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EncodePNG(rgba.data(), kSize, kSize, int32_t(kSize * 4), TextureFormat::kRGBA32, &out, AppendBytesToArray);
        // Copied out of the temporary array into an ordinary vector, because the static result has
        // to outlive it.
        return std::vector<uint8_t>(out.begin(), out.end());
    }();
    return file;
}

// Works like PNGFile, but from the three-channel picture.
const std::vector<uint8_t>& JPEGFile()
{
    static std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgb = Picture(kSize, 3);
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EncodeJPEG(rgb.data(), kSize, kSize, int32_t(kSize * 3), 90, &out, AppendBytesToArray);
        return std::vector<uint8_t>(out.begin(), out.end());
    }();
    return file;
}

// A read position in a buffer it does not own: data moves forward as left shrinks, so their sum
// stays at the buffer's end. The buffer must outlive the decode.
struct MemoryReader
{
    const uint8_t* data;
    size_t left;
};

void ReadFromReader(png_structp png, png_bytep out, png_size_t length)
{
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return but jumps to the setjmp point of the decode, so a short file never
    // reaches the copy.
    if (length > reader->left)
        png_error(png, "short");
    std::memcpy(out, reader->data, length);
    reader->data += length;
    reader->left -= length;
}

// libpng hands over its output piece by piece; each piece is appended to the vector that was given
// as the io pointer.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PNGDecodeOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PNGFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        PNGImageDecoder decoder;
        decoder.OpenMemory(file.data(), uint32_t(file.size()));
        decoder.Decode(pixels.data(), int32_t(kSize * 4), true, TextureFormat::kRGBA32);
        if (decoder.HasError())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void PNGDecodeLibpngReadImage(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PNGFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    std::vector<png_bytep> rows(kSize);
    // Rows are stored bottom-up: the file's row 0 goes to the last row of the buffer, index 2047,
    // and its last row to the start.
    for (uint32_t y = 0; y < kSize; ++y)
        rows[y] = pixels.data() + size_t(kSize - 1 - y) * kSize * 4;
    for (auto _ : state)
    {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A new reader for each iteration, since decoding uses up the previous one.
        MemoryReader reader = {file.data(), file.size()};
        // Any libpng error below jumps back here with a nonzero value. The structs are released
        // before the loop is left, as the normal cleanup at the end is skipped.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("decode failed");
            break;
        }
        png_set_read_fn(png, &reader, ReadFromReader);
        png_read_info(png, info);
        // No transforms are requested, so pixels arrive in the file's own layout. The row pointers
        // leave four bytes per pixel, so the file has to be 8-bit RGBA.
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void JPEGDecodeOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JPEGFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        JPEGImageDecoder decoder;
        decoder.OpenMemory(file.data(), uint32_t(file.size()));
        decoder.Decode(pixels.data(), int32_t(kSize * 3), true, TextureFormat::kRGB24);
        if (decoder.HasError())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void JPEGDecodeLibjpegScanlines(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JPEGFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error handler must be in place before jpeg_create_decompress, which may already
        // report through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
        jpeg_read_header(&info, TRUE);
        // Set between the header and the start of decompression: jpeg_read_header fills in a
        // default colour space, and jpeg_start_decompress fixes the output format.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(kSize - 1 - info.output_scanline) * kSize * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void PNGEncodeOurs(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Picture(kSize, 4);
    ImageBuffer image;
    // InitWithData takes a mutable pointer, hence the cast. The stride is given in bytes: 2048
    // pixels of 4 bytes make 8,192.
    image.InitWithData(int32_t(kSize), int32_t(kSize), int32_t(kSize * 4), TextureFormat::kRGBA32, const_cast<uint8_t*>(rgba.data()));
    for (auto _ : state)
    {
        // Created inside the loop, so the time includes growing the output from empty, as it does
        // for the vector in the libpng version.
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EncodeToPNG(image, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void PNGEncodeLibpng(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Picture(kSize, 4);
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        out.reserve(4096);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            state.SkipWithError("encode failed");
            break;
        }
        png_set_write_fn(png, &out, AppendToVector, nullptr);
        // Level 1 is zlib's fastest compression; the comparison only holds while both encoders use
        // the same level.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < kSize; ++y)
            png_write_row(png, rgba.data() + size_t(kSize - 1 - y) * kSize * 4);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

std::vector<float> FloatPicture()
{
    std::vector<float> image(size_t(kEXRSize) * kEXRSize * 4);
    // Values run from 0 to 1020 / 256 = 3.984375, beyond the 0 to 1 range. All are multiples of
    // 1/256 that need at most 10 bits, so storing them as half floats loses nothing. The period
    // 1021 is no multiple of 4, so the channels differ from each other.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = float(i % 1021) / 256.0f;
    return image;
}

void EXREncodeOurs(benchmark::State& state)
{
    std::vector<float> rgba = FloatPicture();
    ImageBuffer image;
    // The stride is in bytes: four floats of 4 bytes make 16 per pixel.
    image.InitWithData(int32_t(kEXRSize), int32_t(kEXRSize), int32_t(kEXRSize * 16), TextureFormat::kRGBAFloat, rgba.data());
    for (auto _ : state)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EncodeToEXR(image, out, kEXRCompressZIP);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEXRSize * kEXRSize);
}

// tinyexr over planes that are already split, with the same channels, types and compression.
void EXREncodeTinyexr(benchmark::State& state)
{
    const std::vector<float> rgba = FloatPicture();
    const size_t pixels = size_t(kEXRSize) * kEXRSize;
    for (auto _ : state)
    {
        std::vector<float> planes(pixels * 4);
        for (size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < 4; ++c)
                planes[size_t(c) * pixels + i] = rgba[i * 4 + size_t(3 - c)];
        EXRChannelInfo channels[4];
        // Zeroing the names means that writing one character below leaves a terminated string.
        std::memset(channels, 0, sizeof(channels));
        int pixelTypes[4], requested[4];
        unsigned char* images[4];
        for (int c = 0; c < 4; ++c)
        {
            // The letters follow the plane order above; changing one without the other would store
            // colours under the wrong names. EXR files list their channels alphabetically, which
            // gives A, B, G, R.
            channels[c].name[0] = "ABGR"[c];
            pixelTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
            // The input planes hold 32-bit floats, and tinyexr converts them to half floats when
            // saving.
            requested[c] = TINYEXR_PIXELTYPE_HALF;
            images[c] = reinterpret_cast<unsigned char*>(planes.data() + size_t(c) * pixels);
        }
        EXRHeader header;
        InitEXRHeader(&header);
        header.num_channels = 4;
        // The header and the image only borrow the local arrays, which have to stay alive until
        // the save returns and are not freed through tinyexr.
        header.channels = channels;
        header.pixel_types = pixelTypes;
        header.requested_pixel_types = requested;
        header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
        EXRImage exr;
        InitEXRImage(&exr);
        exr.num_channels = 4;
        exr.width = int(kEXRSize);
        exr.height = int(kEXRSize);
        exr.images = images;
        unsigned char* memory = nullptr;
        const char* error = nullptr;
        SaveEXRImageToMemory(&exr, &header, &memory, &error);
        benchmark::DoNotOptimize(memory);
        // tinyexr allocates the output with malloc and leaves it to the caller. The pointer starts
        // as null, so freeing it is harmless when the save produced nothing.
        std::free(memory);
        if (error != nullptr)
            FreeEXRErrorMessage(error);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEXRSize * kEXRSize);
}
}

// Benchmarks run in the order of registration by default, so each library baseline is reported
// right after the engine codec it is compared with.
BENCHMARK(PNGDecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGDecodeLibpngReadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGDecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGDecodeLibjpegScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGEncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGEncodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(EXREncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(EXREncodeTinyexr)->Unit(benchmark::kMillisecond);
