// Base64 encoder and decoder over fixed tables.
#include "Runtime/Utilities/Base64.h"

#include "Runtime/Containers/EngineString.h"

namespace
{
    constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Both markers are negative, so they cannot be mistaken for the digit values 0 to 63.
    constexpr int8_t kIgnored = -1;
    constexpr int8_t kStop = -2;

    struct DecodeTable
    {
        int8_t values[256];
    };

    constexpr DecodeTable BuildDecodeTable()
    {
        // Every byte starts out as ignored; the alphabet and '=' then overwrite their own entries.
        // 'A' becomes 0 and '/' becomes 63.
        DecodeTable table{};
        for (int i = 0; i < 256; ++i)
            table.values[i] = kIgnored;
        for (int i = 0; i < 64; ++i)
            table.values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
        table.values[static_cast<uint8_t>('=')] = kStop;
        return table;
    }
    constexpr DecodeTable kDecodeTable = BuildDecodeTable();
}

void Base64EncodeWrapped(const uint8_t* data, size_t size, EngineString* out, int lineLength, const EngineString& lineBreak)
{
    // The old text goes before any input is read, so neither data nor lineBreak may refer to out.
    out->Destroy();
    size_t textLength = 4 * ((size + 2) / 3);
    // Lines of 1 to 3 characters cannot hold a whole group: they are treated as one group per line.
    int groupsPerLine = lineLength <= 0 ? 0 : (lineLength < 4 ? 1 : lineLength / 4);
    size_t reserve = textLength;
    if (groupsPerLine != 0 && textLength != 0)
    {
        size_t lineCharacters = 4 * static_cast<size_t>(groupsPerLine);
        // Rounding up counts one break per line, though the last line gets none, so the reserve is
        // one break too large: 300 bytes at 76 with a two-character break reserve 412 and use 410.
        reserve += ((textLength + lineCharacters - 1) / lineCharacters) * lineBreak.size();
    }
    out->reserve(reserve);

    int groupsOnLine = 0;
    for (size_t i = 0; i < size; i += 3)
    {
        if (groupsPerLine != 0)
        {
            // The break is written before a group that needs a new line, never after one, so the
            // text does not end in a break.
            if (groupsOnLine == groupsPerLine)
            {
                out->Append(lineBreak);
                groupsOnLine = 0;
            }
            ++groupsOnLine;
        }
        size_t left = size - i;
        // Up to three bytes fill 24 bits from the top, with missing ones left as zero. The single
        // byte 0x4D gives 0x4D0000, whose first two six-bit values are 19 and 16: "TQ", then "==".
        uint32_t bits = static_cast<uint32_t>(data[i]) << 16;
        if (left > 1)
            bits |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (left > 2)
            bits |= data[i + 2];
        char group[4];
        group[0] = kAlphabet[(bits >> 18) & 63];
        group[1] = kAlphabet[(bits >> 12) & 63];
        group[2] = left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
        group[3] = left > 2 ? kAlphabet[bits & 63] : '=';
        out->Append(group, 4);
    }
}

int Base64Decode(const char* text, int length, uint8_t* out, size_t capacity)
{
    if (text == nullptr || length <= 0 || capacity == 0)
        return 0;

    size_t written = 0;
    uint8_t values[4];
    int collected = 0;
    for (int i = 0; i < length; ++i)
    {
        int8_t value = kDecodeTable.values[static_cast<uint8_t>(text[i])];
        if (value == kIgnored)
            continue;
        if (value == kStop)
        {
            // Fewer than two values hold less than one byte, so there is nothing to end yet and
            // '=' is skipped.
            if (collected < 2)
                continue;
            break;
        }
        values[collected++] = static_cast<uint8_t>(value);
        if (collected < 4)
            continue;
        // The whole group no longer fits. Leaving with four values collected lets the code after
        // the loop write the one or two bytes that do.
        if (capacity - written < 3)
            break;
        out[written++] = static_cast<uint8_t>(values[0] << 2 | values[1] >> 4);
        out[written++] = static_cast<uint8_t>(values[1] << 4 | values[2] >> 2);
        out[written++] = static_cast<uint8_t>(values[2] << 6 | values[3]);
        collected = 0;
        // Returning when full guarantees that the code after the loop has at least one free byte,
        // which its first write relies on.
        if (written == capacity)
            return static_cast<int>(written);
    }

    // A partial group: from '=', from the end of the text, or four values without room for three bytes.
    if (collected >= 2)
    {
        out[written++] = static_cast<uint8_t>(values[0] << 2 | values[1] >> 4);
        if (collected > 2 && written < capacity)
            out[written++] = static_cast<uint8_t>(values[1] << 4 | values[2] >> 2);
    }
    return static_cast<int>(written);
}

int Base64Decode(const EngineString& text, uint8_t* out, size_t capacity)
{
    return Base64Decode(text.c_str(), static_cast<int>(text.size()), out, capacity);
}
