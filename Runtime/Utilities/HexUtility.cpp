// Hex text, one-line escaping and the keyed byte scrambler.
#include "Runtime/Utilities/HexUtility.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

static const char kHexDigits[] = "0123456789abcdef";

void BytesToHex(const void* data, size_t length, char* out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
}

EngineString BytesToHexString(const uint8_t* data, size_t length)
{
    EngineString result(kMemString);
    result.resize(2 * length);
    if (result.size() == 2 * length)
        BytesToHex(data, length, result.GetMutableData());
    return result;
}

static EngineString DigestToString(const uint8_t* digest, size_t length)
{
    char text[41];
    for (size_t i = 0; i < length; ++i)
        SnPrintf(text + 2 * i, 3, "%.2x", digest[i]);
    return EngineString(text, 2 * length, kMemString);
}

EngineString MD5ToString(const uint8_t digest[16])
{
    return DigestToString(digest, 16);
}

EngineString Digest20ToString(const uint8_t digest[20])
{
    return DigestToString(digest, 20);
}

static inline uint8_t HexPairToByte(const char* pair)
{
    int c = static_cast<unsigned char>(pair[0]);
    int high = c < ':' ? c - '0' : (c - 87) & 0x0F;
    int d = static_cast<unsigned char>(pair[1]);
    int low = d < ':' ? d - '0' : (d > 'Z' ? d - 87 : d - 55);
    return static_cast<uint8_t>((high << 4) | low);
}

int HexStringToBytes(const char* hex, int byteCount, void* out)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = HexPairToByte(hex + 2 * i);
    return byteCount;
}

void EscapeString(EngineString& text)
{
    const char* start = text.c_str();
    const char* special = strpbrk(start, "\r\n\\");
    if (special == nullptr)
        return;

    size_t length = text.size();
    EngineString result(kMemString);
    result.reserve(length + length / 16);
    const char* cursor = start;
    while (special != nullptr)
    {
        result.Append(cursor, static_cast<size_t>(special - cursor));
        switch (*special)
        {
            case '\r': result.Append("\\r", 2); break;
            case '\n': result.Append("\\n", 2); break;
            default: result.Append("\\\\", 2); break;
        }
        cursor = special + 1;
        special = strpbrk(cursor, "\r\n\\");
    }
    result.Append(cursor, static_cast<size_t>(start + length - cursor));
    text = result;
}

void UnescapeString(EngineString& text)
{
    size_t length = text.size();
    const char* start = text.c_str();
    if (memchr(start, '\\', length) == nullptr)
        return;

    EngineString result(kMemString);
    result.reserve(length);
    size_t i = 0;
    while (i < length)
    {
        const char* found = static_cast<const char*>(memchr(start + i, '\\', length - i));
        size_t backslash = found != nullptr ? static_cast<size_t>(found - start) : length;
        result.Append(start + i, backslash - i);
        if (backslash == length)
            break;
        if (backslash + 1 == length)
        {
            // A trailing backslash stays.
            result.push_back('\\');
            break;
        }
        char next = start[backslash + 1];
        switch (next)
        {
            case '\\': result.push_back('\\'); i = backslash + 2; break;
            case 'n': result.push_back('\n'); i = backslash + 2; break;
            case 'r': result.push_back('\r'); i = backslash + 2; break;
            case '\0': result.push_back('\\'); i = backslash + 1; break;
            // Any other byte: the backslash is dropped and the byte copied with what follows.
            default: i = backslash + 1; break;
        }
    }
    if (result.size() == length)
        return;
    if (text.IsOwned() && result.IsOwned() && text.GetLabel() == result.GetLabel())
        text.swap(result);
    else
        text = result;
}

void XorScramble(const char* key, size_t keyLength, const char* in, size_t length, char* out)
{
    for (size_t i = 0; i < length; ++i)
    {
        // An empty key (which callers must not pass) counts as a key of one zero byte rather than dividing by zero.
        uint8_t keyByte = keyLength != 0 ? static_cast<uint8_t>(key[i % keyLength]) : 0;
        uint8_t mask = static_cast<uint8_t>(i + keyByte);
        out[i] = static_cast<char>(static_cast<uint8_t>(in[i]) ^ mask);
    }
}

void XorScrambleToHex(const EngineString& key, const EngineString& text, EngineString* out)
{
    size_t length = text.size();
    char stackBuffer[2000];
    char* buffer = stackBuffer;
    if (length >= sizeof(stackBuffer))
    {
        buffer = static_cast<char*>(KavriMalloc(length, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return;
    }
    XorScramble(key.c_str(), key.size(), text.c_str(), length, buffer);
    out->resize(2 * length);
    if (out->size() == 2 * length)
        BytesToHex(buffer, length, out->GetMutableData());
    if (buffer != stackBuffer)
        KavriFree(buffer, kMemTempAlloc);
}

void XorUnscrambleFromHex(const EngineString& key, const EngineString& hexText, EngineString* out)
{
    size_t length = hexText.size() / 2;
    if (length == 0)
    {
        out->clear();
        return;
    }
    char stackBuffer[2000];
    char* buffer = stackBuffer;
    if (hexText.size() >= 4000)
    {
        buffer = static_cast<char*>(KavriMalloc(length, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return;
    }
    HexStringToBytes(hexText.c_str(), static_cast<int>(length), buffer);
    out->resize(length);
    if (out->size() == length)
        XorScramble(key.c_str(), key.size(), buffer, length, out->GetMutableData());
    if (buffer != stackBuffer)
        KavriFree(buffer, kMemTempAlloc);
}
