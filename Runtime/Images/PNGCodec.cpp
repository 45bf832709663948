// PNG decoding and encoding through libpng's long-jump error recovery. Nothing with a destructor
// lives in a frame that a long jump leaves.
#include "Runtime/Images/PNGCodec.h"

#include "Runtime/Memory/Allocation.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

namespace
{
    void IgnorePNGWarning(png_structp, png_const_charp) {}

    // libpng expects the full length or no return at all. A short read therefore raises png_error,
    // which jumps to the setjmp armed by the running ReadHeader or Decode.
    void ReadPNGData(png_structp png, png_bytep data, png_size_t length)
    {
        const ImageReadStreamRecord* record = static_cast<const ImageReadStreamRecord*>(png_get_io_ptr(png));
        // libpng asks for chunk-sized pieces; a request beyond 32 bits is an input we cannot have.
        if (length > UINT32_MAX || record->read(record->stream, data, uint32_t(length)) != length)
            png_error(png, "Read Error");
    }

    // libpng carries a single user pointer, so the caller's output and its write function travel
    // together.
    struct PNGWriteRecord
    {
        void* output;
        ImageWriteFunction write;
    };

    void WritePNGData(png_structp png, png_bytep data, png_size_t length)
    {
        const PNGWriteRecord* record = static_cast<const PNGWriteRecord*>(png_get_io_ptr(png));
        record->write(record->output, data, uint32_t(length));
    }

    // Nothing is buffered on this side. The empty function still matters: given null, libpng would
    // fall back to its own flush, which treats the user pointer as a FILE.
    void FlushPNGData(png_structp) {}
}

const char* GetPNGLibraryVersionString()
{
    return PNG_LIBPNG_VER_STRING;
}

size_t GetPNGJumpBufferSize()
{
    return sizeof(jmp_buf);
}

PNGImageDecoder::PNGImageDecoder()
    : m_VerifyCRC(1), m_Png(nullptr), m_Info(nullptr)
{
}

PNGImageDecoder::~PNGImageDecoder()
{
    DestroyStructures();
}

// Shared by the destructor and the failure paths. Clearing the members makes a second call do
// nothing, so the destructor can follow a failed read. The info pointer may still be null if its
// creation failed.
void PNGImageDecoder::DestroyStructures()
{
    if (m_Png == nullptr)
        return;
    png_structp png = m_Png;
    png_infop info = m_Info;
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

// Leaves the libpng structures alive and positioned before the image data, because Decode
// continues from there.
void PNGImageDecoder::ReadHeader()
{
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePNGWarning);
    if (m_Png == nullptr)
    {
        Fail();
        return;
    }
    m_Info = png_create_info_struct(m_Png);
    if (m_Info == nullptr)
    {
        DestroyStructures();
        Fail();
        return;
    }
    // Armed before the first call that reads input. A jump buffer is valid only while the function
    // that set it is running, so Decode has to arm its own.
    if (setjmp(*png_set_longjmp_fn(m_Png, longjmp, sizeof(jmp_buf))))
    {
        DestroyStructures();
        Fail();
        return;
    }
    // libpng keeps this address and reads through it again in Decode, so it must point to the
    // member and not to a local copy.
    png_set_read_fn(m_Png, &m_Stream, ReadPNGData);
    png_read_info(m_Png, m_Info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    m_Width = width;
    m_Height = height;
}

void PNGImageDecoder::Decode(void* destination, int32_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Error != 0 || m_Png == nullptr)
        return;
    // Assigned after setjmp and read after a long jump; without volatile its value would be
    // indeterminate in the handler. It starts as null for errors raised before the table exists.
    png_bytep* volatile rows = nullptr;
    if (setjmp(*png_set_longjmp_fn(m_Png, longjmp, sizeof(jmp_buf))))
    {
        KAVRI_FREE(kMemNewDelete, rows);
        DestroyStructures();
        Fail();
        return;
    }
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
        case TextureFormat::kARGB32:
            if (!hasAlpha)
                png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(m_Png);
            break;
        case TextureFormat::kBGRA32:
            png_set_bgr(m_Png);
            if (!hasAlpha)
                png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
            break;
        case TextureFormat::kRGBA32:
            if (!hasAlpha)
                png_set_add_alpha(m_Png, 0xFF, PNG_FILLER_AFTER);
            break;
        default:
            // Does not return: it jumps to the handler above, which destroys the structures and
            // marks the failure.
            png_error(m_Png, "Unsupported destination format");
    }
    // From here the transforms bring differing files to 8-bit channels: 16-bit samples are cut
    // down, and samples packed several to a byte are spread to one each.
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    if (m_VerifyCRC == 0)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(m_Png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(m_Png);
    // True for gray with or without alpha: gray with alpha is 4, and masking out the alpha bit
    // leaves 0. A palette image is 3 and stays out.
    if ((colorType & ~PNG_COLOR_MASK_ALPHA) == 0)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, 2.0, fileGamma);
    // An interlaced file takes 7 passes, any other takes 1. Later passes fill in pixels between
    // the earlier ones, so the row table has to cover the whole image at once.
    const int passes = png_set_interlace_handling(m_Png);
    // Must follow all the transform settings and precede the first row, as it fixes the layout of
    // the rows to come.
    png_read_update_info(m_Png, m_Info);
    // The row table must stay addressable in 32 bits on every build.
    if (uint64_t(height) * sizeof(png_bytep) > UINT32_MAX)
        png_error(m_Png, "Too many rows");
    rows = static_cast<png_bytep*>(KAVRI_MALLOC(kMemNewDelete, sizeof(png_bytep) * size_t(height)));
    if (rows == nullptr)
        png_error(m_Png, "Out of memory");
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = RowAddress(destination, rowBytes, flip, y);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(m_Png, rows, nullptr, height);
    KAVRI_FREE(kMemNewDelete, rows);
    // png_read_end can still raise an error, and the handler would then free the table a second
    // time if the pointer were kept.
    rows = nullptr;
    png_read_end(m_Png, nullptr);
}

bool EncodePNG(const void* pixels, uint32_t width, uint32_t height, int32_t rowBytes, TextureFormat format,
    void* output, ImageWriteFunction write)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Lives in this frame because libpng holds its address until the last write in png_write_end.
    PNGWriteRecord record = {output, write};
    if (setjmp(*png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &record, WritePNGData, FlushPNGData);
    png_set_compression_level(png, 1);
    const int colorType = format == TextureFormat::kRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    // Walks the source backwards: with height 3 the rows go out as 2, 1, 0. The signed step keeps
    // a negative row length working.
    for (uint32_t i = 0; i < height; ++i)
        png_write_row(png, base + ptrdiff_t(rowBytes) * ptrdiff_t(height - 1 - i));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
