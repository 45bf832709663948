// Byte-at-a-time CRC-32 over a table built at compile time.
#include "Runtime/Utilities/CRC32.h"

namespace
{
    struct CRC32Table
    {
        uint32_t entries[256];
    };

    // Each entry is the result of pushing one byte value through eight single-bit steps, so the
    // update can replace those steps with one lookup.
    constexpr CRC32Table BuildCRC32Table()
    {
        CRC32Table table{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1u) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            table.entries[i] = value;
        }
        return table;
    }

    constexpr CRC32Table kCRC32Table = BuildCRC32Table();
    static_assert(kCRC32Table.entries[1] == 0x77073096u, "CRC-32 table");
    static_assert(kCRC32Table.entries[255] == 0x2D02EF8Du, "CRC-32 table");
}

// Takes and returns the running state, not a finished checksum, so a finished value must not be
// fed back in. A length of 0 returns the state unchanged.
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kCRC32Table.entries[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t ComputeCRC32(const void* data, size_t length)
{
    return CRC32Finish(CRC32Update(CRC32Init(), data, length));
}
