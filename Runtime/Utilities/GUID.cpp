// GUID creation from the system random device mixed with the C library generator, and the
// nibble-reversed text form.
#include "Runtime/Utilities/GUID.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/HexUtility.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
    // Identifiers are made from 16 mixed random bytes, held as four 32-bit words, and written as
    // 32 hex digits with the lowest nibble of each word first. GUIDToChars is the one place that
    // defines this text form; the plain string, the dashed string and the text ordering all build
    // on it. StringToGUID reverses it and answers bad input with a default GUID.
    constexpr const char kHexDigits[] = "0123456789abcdef";

    // The device has given up after this many failed reads in a row.
    constexpr int kMaxDeviceFailures = 16;
}

void GenerateGUID(GUID* out)
{
    timeval now;
    gettimeofday(&now, nullptr);
    int device = open("/dev/urandom", O_RDONLY);
    // O_NONBLOCK makes a read from this device fail rather than wait when it has no data, and the
    // loop below counts such failures.
    if (device == -1)
        device = open("/dev/random", O_RDONLY | O_NONBLOCK);

    uint32_t seed = static_cast<uint32_t>(now.tv_usec) ^ static_cast<uint32_t>(now.tv_sec) ^ static_cast<uint32_t>(getuid())
        ^ (static_cast<uint32_t>(getpid()) << 16);
    // This reseeds the C generator of the whole process, so other users of rand continue from the
    // new seed.
    srand(seed);
    gettimeofday(&now, nullptr);
    // Discards 0 to 31 values, depending on a second reading of the clock.
    for (int i = (static_cast<int>(now.tv_sec) ^ static_cast<int>(now.tv_usec)) & 31; i > 0; --i)
        rand();

    uint8_t bytes[16] = {};
    if (device != -1)
    {
        size_t filled = 0;
        int failures = 0;
        while (filled < sizeof(bytes))
        {
            // A read may deliver fewer bytes than asked for, so each one continues where the last
            // stopped.
            ssize_t got = read(device, bytes + filled, sizeof(bytes) - filled);
            if (got > 0)
            {
                filled += static_cast<size_t>(got);
                failures = 0;
                continue;
            }
            if (failures++ > kMaxDeviceFailures)
                break;
        }
        close(device);
    }

    // Mixed in whatever the device delivered, so a failed device still yields a usable identifier.
    for (int i = 0; i < 16; ++i)
        bytes[i] ^= static_cast<uint8_t>(rand() >> 7);

    // Sets the version 4 and variant bits of a random UUID, so this must follow the mixing. 0xAB
    // becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    memcpy(out->data, bytes, sizeof(bytes));
}

void NewGUID(GUID* out)
{
    *out = GUID();
    GenerateGUID(out);
}

// Writes exactly 32 digits without a NUL and returns the position after them. The word 0x12345678
// gives "87654321".
char* GUIDToChars(const GUID& guid, char* out)
{
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            *out++ = kHexDigits[value & 0xFu];
            value >>= 4;
        }
    }
    return out;
}

EngineString GUIDToString(const GUID& guid)
{
    char digits[kGUIDStringLength];
    GUIDToChars(guid, digits);
    return EngineString(digits, kGUIDStringLength, kMemString);
}

EngineString GUIDToDashedString(const GUID& guid)
{
    char digits[kGUIDStringLength];
    GUIDToChars(guid, digits);
    // The longest group has 12 digits, plus its NUL.
    char groups[5][13];
    static constexpr int kGroupStart[6] = {0, 8, 12, 16, 20, 32};
    for (int g = 0; g < 5; ++g)
    {
        int length = kGroupStart[g + 1] - kGroupStart[g];
        memcpy(groups[g], digits + kGroupStart[g], length);
        groups[g][length] = 0;
    }
    return Format("%s-%s-%s-%s-%s", groups[0], groups[1], groups[2], groups[3], groups[4]);
}

GUID StringToGUID(const char* text, int length)
{
    // Only the plain form is accepted; the dashed one has 36 characters.
    if (length != kGUIDStringLength)
        return GUID();
    GUID result;
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = 0;
        for (int nibble = 0; nibble < 8; ++nibble)
        {
            int digit = HexDigitValue(text[word * 8 + nibble]);
            if (digit < 0)
                return GUID();
            // The first digit is the lowest nibble, so "87654321" gives 0x12345678 again.
            value |= static_cast<uint32_t>(digit) << (4 * nibble);
        }
        result.data[word] = value;
    }
    return result;
}

GUID StringToGUID(const EngineString& text)
{
    return StringToGUID(text.c_str(), static_cast<int>(text.size()));
}

// Text order differs from word order: 0x10 is written "01000000" and sorts before 0x01, written
// "10000000".
bool GUIDLessByText(const GUID& a, const GUID& b)
{
    char textA[kGUIDStringLength];
    char textB[kGUIDStringLength];
    GUIDToChars(a, textA);
    GUIDToChars(b, textB);
    return memcmp(textA, textB, kGUIDStringLength) < 0;
}
