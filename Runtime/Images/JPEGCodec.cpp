// JPEG decoding and encoding through libjpeg with a source and a destination manager in the
// library's permanent pool. Nothing with a destructor lives in a frame that a long jump leaves.
#include "Runtime/Images/JPEGCodec.h"

#include "Runtime/Memory/Allocation.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// manager has to stay the first member: libjpeg only knows a pointer to it, and JPEGErrorExit
// casts that pointer back to the whole record to reach jump.
struct JPEGErrorRecord
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

namespace
{
    // libjpeg requires that this handler never returns. It reports the message, then jumps to the
    // latest setjmp on the record, which returns 1 there; the function that called setjmp must
    // still be running.
    void JPEGErrorExit(j_common_ptr info)
    {
        (*info->err->output_message)(info);
        longjmp(reinterpret_cast<JPEGErrorRecord*>(info->err)->jump, 1);
    }

    // As with the error record, manager comes first because info->src is cast back to this type.
    struct JPEGSource
    {
        jpeg_source_mgr manager;
        ImageReadStreamRecord* record;
        // Two bytes beyond the read size: a short read is followed by an end-of-image marker.
        JOCTET buffer[kJPEGSourceBufferSize + 2];
    };

    // Hands the library the next block and always returns TRUE, so decoding never suspends. A read
    // of 100 bytes puts the marker at 100 and 101 and reports 102; at the end of the stream the
    // two marker bytes alone are delivered, so a truncated file ends instead of waiting for more.
    boolean FillJPEGSource(j_decompress_ptr info)
    {
        JPEGSource* source = reinterpret_cast<JPEGSource*>(info->src);
        uint32_t count = source->record->read(source->record->stream, source->buffer, kJPEGSourceBufferSize);
        // The clamp keeps a count larger than the request from reaching past the buffer.
        if (count > kJPEGSourceBufferSize)
            count = kJPEGSourceBufferSize;
        // Any count below the request is taken as the end of the stream, so the read function must
        // fill the request whenever enough bytes remain.
        if (count < kJPEGSourceBufferSize)
        {
            source->buffer[count] = 0xFF;
            source->buffer[count + 1] = JPEG_EOI;
            count += 2;
        }
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = count;
        return TRUE;
    }

    // Skips across as many blocks as needed. With 1000 bytes left, a skip of 70000 uses those up,
    // refills, uses 65536 more, refills again and moves 3464 bytes into the new block.
    void SkipJPEGSource(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        jpeg_source_mgr* manager = info->src;
        // Each refill delivers at least two bytes, so the loop ends even when the skip runs beyond
        // the end of the stream.
        while (size_t(count) > manager->bytes_in_buffer)
        {
            count -= long(manager->bytes_in_buffer);
            FillJPEGSource(info);
        }
        manager->next_input_byte += count;
        manager->bytes_in_buffer -= size_t(count);
    }

    // Nothing is left to do here, as InstallJPEGSource has already filled the first block.
    void InitJPEGSource(j_decompress_ptr) {}
    void TerminateJPEGSource(j_decompress_ptr) {}

    // Needs a created decompress object, whose memory manager supplies the block. The permanent
    // pool releases it with jpeg_destroy_decompress, and a failed allocation goes through the
    // error exit, so no null check follows. The record is only pointed to and must outlive the
    // decoding.
    void InstallJPEGSource(j_decompress_ptr info, ImageReadStreamRecord* record)
    {
        JPEGSource* source = static_cast<JPEGSource*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEGSource)));
        source->manager.init_source = InitJPEGSource;
        source->manager.fill_input_buffer = FillJPEGSource;
        source->manager.skip_input_data = SkipJPEGSource;
        source->manager.resync_to_restart = jpeg_resync_to_restart;
        source->manager.term_source = TerminateJPEGSource;
        source->record = record;
        info->src = &source->manager;
        FillJPEGSource(info);
    }

    typedef void (*JPEGFlushFunction)(void* record, const uint8_t* bytes, uint32_t count);

    struct JPEGFlushRecord
    {
        void* output;
        ImageWriteFunction write;
    };

    // manager comes first for the cast from info->dest. pending is the number of bytes still in
    // buffer when compression ends, which the caller has to write.
    struct JPEGDestination
    {
        jpeg_destination_mgr manager;
        uint8_t* buffer;
        uint32_t bufferSize;
        uint32_t pending;
        uint32_t* byteCounter;
        uint32_t droppedBuffers;
        JPEGFlushRecord* flushRecord;
        JPEGFlushFunction flush;
    };

    void FlushToWriteFunction(void* record, const uint8_t* bytes, uint32_t count)
    {
        const JPEGFlushRecord* flush = static_cast<const JPEGFlushRecord*>(record);
        flush->write(flush->output, bytes, count);
    }

    // Called by jpeg_start_compress; the whole buffer counts as free from here.
    void InitJPEGDestination(j_compress_ptr info)
    {
        JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(info->dest);
        destination->manager.next_output_byte = destination->buffer;
        destination->manager.free_in_buffer = destination->bufferSize;
        destination->pending = 0;
        destination->droppedBuffers = 0;
    }

    // The library calls this once the buffer is full, so all bufferSize bytes go out, whatever
    // free_in_buffer says. Resetting both fields lets it carry on from the start of the buffer.
    boolean EmptyJPEGDestination(j_compress_ptr info)
    {
        JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(info->dest);
        if (destination->flush != nullptr)
            destination->flush(destination->flushRecord, destination->buffer, destination->bufferSize);
        else
            ++destination->droppedBuffers;
        destination->manager.next_output_byte = destination->buffer;
        destination->manager.free_in_buffer = destination->bufferSize;
        return TRUE;
    }

    // Runs inside jpeg_finish_compress and writes nothing itself: with 65000 of 65535 bytes free
    // it records 535 as pending, and EncodeJPEG passes them on.
    void TerminateJPEGDestination(j_compress_ptr info)
    {
        JPEGDestination* destination = reinterpret_cast<JPEGDestination*>(info->dest);
        destination->pending = destination->bufferSize - uint32_t(destination->manager.free_in_buffer);
        if (destination->byteCounter != nullptr)
            *destination->byteCounter += destination->pending;
    }

    // The permanent pool keeps the destination alive through jpeg_finish_compress, so pending can
    // be read until jpeg_destroy_compress.
    JPEGDestination* InstallJPEGDestination(j_compress_ptr info, uint8_t* buffer, JPEGFlushRecord* flushRecord)
    {
        JPEGDestination* destination = static_cast<JPEGDestination*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEGDestination)));
        destination->manager.init_destination = InitJPEGDestination;
        destination->manager.empty_output_buffer = EmptyJPEGDestination;
        destination->manager.term_destination = TerminateJPEGDestination;
        destination->buffer = buffer;
        destination->bufferSize = kJPEGDestinationBufferSize;
        destination->pending = 0;
        destination->byteCounter = nullptr;
        destination->droppedBuffers = 0;
        destination->flushRecord = flushRecord;
        destination->flush = FlushToWriteFunction;
        info->dest = &destination->manager;
        return destination;
    }
}

// The version is the one in the header at build time, not a question put to the linked library.
int GetJPEGLibraryVersion()
{
    return JPEG_LIB_VERSION;
}

// Creating the object passes this same size to libjpeg, which raises an error if its own structure
// differs.
size_t GetJPEGDecompressStructSize()
{
    return sizeof(jpeg_decompress_struct);
}

size_t GetJPEGCompressStructSize()
{
    return sizeof(jpeg_compress_struct);
}

size_t GetJPEGErrorRecordSize()
{
    return sizeof(JPEGErrorRecord);
}

JPEGImageDecoder::JPEGImageDecoder()
    : m_Decompress(nullptr), m_ErrorRecord(nullptr)
{
}

JPEGImageDecoder::~JPEGImageDecoder()
{
    DestroyObjects();
}

// Can run repeatedly, since both pointers are cleared; the destructor calls it again after Decode
// has. The library object goes first because its err field points into the error record.
void JPEGImageDecoder::DestroyObjects()
{
    if (m_Decompress != nullptr)
    {
        // A zeroed object that was never created has no memory manager to release.
        if (m_Decompress->mem != nullptr)
            jpeg_destroy_decompress(m_Decompress);
        KAVRI_FREE(kMemNewDelete, m_Decompress);
        m_Decompress = nullptr;
    }
    KAVRI_FREE(kMemNewDelete, m_ErrorRecord);
    m_ErrorRecord = nullptr;
}

// Leaves m_Decompress null, so a later Decode returns at its first check.
void JPEGImageDecoder::FailAndDestroy()
{
    Fail();
    DestroyObjects();
}

void JPEGImageDecoder::ReadHeader()
{
    // Both blocks are zeroed so that DestroyObjects can tell by mem whether the library object was
    // ever created. They live on the heap because Decode goes on using them after this method
    // returns.
    m_Decompress = static_cast<jpeg_decompress_struct*>(KAVRI_CALLOC(kMemNewDelete, 1, sizeof(jpeg_decompress_struct)));
    m_ErrorRecord = static_cast<JPEGErrorRecord*>(KAVRI_CALLOC(kMemNewDelete, 1, sizeof(JPEGErrorRecord)));
    if (m_Decompress == nullptr || m_ErrorRecord == nullptr)
    {
        FailAndDestroy();
        return;
    }
    m_Decompress->err = jpeg_std_error(&m_ErrorRecord->manager);
    // Must follow jpeg_std_error, which fills in every handler and would put back the default one
    // that exits the process.
    m_ErrorRecord->manager.error_exit = JPEGErrorExit;
    // Set before the first library call that can fail, as creating the object already can.
    if (setjmp(m_ErrorRecord->jump))
    {
        FailAndDestroy();
        return;
    }
    jpeg_CreateDecompress(m_Decompress, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    InstallJPEGSource(m_Decompress, &m_Stream);
    // TRUE demands an image: a stream holding only tables raises an error and arrives at the jump
    // point above.
    const int result = jpeg_read_header(m_Decompress, TRUE);
    m_Width = m_Decompress->image_width;
    m_Height = m_Decompress->image_height;
    if (result != JPEG_HEADER_OK || m_Height == 0)
        FailAndDestroy();
}

void JPEGImageDecoder::Decode(void* destination, int32_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Error != 0 || m_Decompress == nullptr)
        return;
    // A new jump point is needed, because the one set in ReadHeader belongs to a frame that has
    // returned. Rows decoded before an error stay in destination.
    if (setjmp(m_ErrorRecord->jump))
    {
        FailAndDestroy();
        return;
    }
    // The output colour space has to be chosen between reading the header and starting
    // decompression. The extended spaces write the destination's byte order directly, with no pass
    // over the rows afterwards.
    switch (format)
    {
        case TextureFormat::kRGB24: m_Decompress->out_color_space = JCS_RGB; break;
        case TextureFormat::kRGBA32: m_Decompress->out_color_space = JCS_EXT_RGBA; break;
        case TextureFormat::kARGB32: m_Decompress->out_color_space = JCS_EXT_ARGB; break;
        case TextureFormat::kBGR24: m_Decompress->out_color_space = JCS_EXT_BGR; break;
        case TextureFormat::kBGRA32: m_Decompress->out_color_space = JCS_EXT_BGRA; break;
        default:
            FailAndDestroy();
            return;
    }
    if (!jpeg_start_decompress(m_Decompress))
    {
        FailAndDestroy();
        return;
    }
    // The output size can differ from the header's only through scaling, which is never asked for.
    while (m_Decompress->output_scanline < m_Decompress->output_height && m_Decompress->output_scanline < m_Height)
    {
        // jpeg_read_scanlines advances output_scanline, so the address is worked out anew for each
        // row.
        JSAMPROW row = RowAddress(destination, rowBytes, flip, m_Decompress->output_scanline);
        jpeg_read_scanlines(m_Decompress, &row, 1);
    }
    // Raises an error unless every output row has been read.
    jpeg_finish_decompress(m_Decompress);
    DestroyObjects();
}

// Full blocks go to write during compression, so a failure can follow output that was already
// delivered. An image without rows or columns fails in jpeg_start_compress.
bool EncodeJPEG(const void* pixels, uint32_t width, uint32_t height, int32_t rowBytes, int quality,
    void* output, ImageWriteFunction write)
{
    jpeg_compress_struct compress;
    JPEGErrorRecord errorRecord;
    // Zeroing lets the recovery path destroy the object even if creation failed early.
    std::memset(&compress, 0, sizeof(compress));
    compress.err = jpeg_std_error(&errorRecord.manager);
    errorRecord.manager.error_exit = JPEGErrorExit;
    // Set before the jump point so that the recovery path sees them.
    uint8_t* volatile buffer = nullptr;
    // buffer gets its value after this point; without volatile that value would be indeterminate
    // after the jump, and the release below could miss the block. An error before the allocation
    // finds null.
    if (setjmp(errorRecord.jump))
    {
        jpeg_destroy_compress(&compress);
        KAVRI_FREE(kMemMallocFree, buffer);
        return false;
    }
    jpeg_CreateCompress(&compress, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    buffer = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemMallocFree, kJPEGDestinationBufferSize, 16));
    if (buffer == nullptr)
    {
        jpeg_destroy_compress(&compress);
        return false;
    }
    JPEGFlushRecord flushRecord = {output, write};
    JPEGDestination* destination = InstallJPEGDestination(&compress, buffer, &flushRecord);
    compress.image_width = width;
    compress.image_height = height;
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    // Reads in_color_space to pick the file's colour space, so the input fields come first; it
    // also sets a default quality, which the next call replaces.
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, quality, FALSE);
    jpeg_start_compress(&compress, TRUE);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (uint32_t i = 0; i < height; ++i)
    {
        // With height 4 the first row written is row 3. The product is formed in ptrdiff_t so that
        // large images don't overflow 32 bits.
        JSAMPROW row = const_cast<JSAMPROW>(base + ptrdiff_t(rowBytes) * ptrdiff_t(height - 1 - i));
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    // Must come before the destroy and the free, which release destination and buffer. An output
    // of 150000 bytes arrives as two blocks of 65535 and this tail of 18930.
    if (destination->pending > 0)
        write(output, buffer, destination->pending);
    jpeg_destroy_compress(&compress);
    KAVRI_FREE(kMemMallocFree, buffer);
    return true;
}
