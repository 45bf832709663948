// Fuzz entry for crunched texture decompression: the input is one Crunch file. The texture it is
// unpacked for takes the header's size, faces and levels (small sizes only), so that damaged files
// reach the palettes and levels; nothing may be read or written outside the input and the block.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Images/CrunchFormat.h"
#include "Runtime/Images/CrunchedTextureDecompression.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Memory/Allocation.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFF)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    int32_t width = 8, height = 8, faces = 1, mips = 1;
    if (size >= kCrnHeaderMinimumSize)
    {
        const crnd_header_view header{bytes.data()};
        width = int32_t(header.Width());
        height = int32_t(header.Height());
        faces = header.Faces() == 6 ? 6 : 1;
        mips = int32_t(header.Levels());
        if (width < 1 || width > 256 || height < 1 || height > 256)
            width = height = 8;
    }
    uint32_t dataSize = uint32_t(size);
    TextureFormat format = TextureFormat(28);
    void* block = DecompressCrunchedTexture(bytes.data(), dataSize, format, mips, width, height, faces, kMemTempAlloc);
    if (block != nullptr)
    {
        if (int64_t(dataSize) != int64_t(faces) * ComputeFullMipChainByteSize(width, height, format))
            __builtin_trap();
        KavriFree(block, kMemTempAlloc);
    }
    return 0;
}
