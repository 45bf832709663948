// Hash128 text conversions.
#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <cstring>

void SpookyHash128(const void* data, size_t length, Hash128& hash)
{
    SpookyHash128(data, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

EngineString Hash128ToString(const Hash128& hash)
{
    char digits[32];
    BytesToHex(hash.hashData.bytes, sizeof(hash.hashData.bytes), digits);
    return EngineString(digits, sizeof(digits), kMemString);
}

EngineString Hash128ToStringByValue(Hash128 hash)
{
    return Hash128ToString(hash);
}

Hash128 StringToHash128(const char* text, size_t length)
{
    Hash128 result;
    if (text == nullptr || length < 2)
        return result;
    size_t byteCount = length >= 33 ? 16 : length / 2;
    if (byteCount > 16)
        byteCount = 16;
    for (size_t i = 0; i < byteCount; ++i)
        result.hashData.bytes[i] = static_cast<uint8_t>(16 * HexDigitValueOrZero(text[2 * i]) + HexDigitValueOrZero(text[2 * i + 1]));
    return result;
}

Hash128 StringToHash128(const EngineString& text)
{
    return StringToHash128(text.c_str(), text.size());
}

void Fill16BytesZeroPadded(void* destination, const void* source, size_t length)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t copied = length < 16 ? length : 16;
    memcpy(out, source, copied);
    memset(out + copied, 0, 16 - copied);
}

namespace
{
uint64_t LittleEndianWord(const Hash128& hash, int word)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | hash.hashData.bytes[word * 8 + i];
    return value;
}
}

bool Hash128Less(const Hash128& a, const Hash128& b)
{
    const uint64_t a0 = LittleEndianWord(a, 0), b0 = LittleEndianWord(b, 0);
    if (a0 != b0)
        return a0 < b0;
    return LittleEndianWord(a, 1) < LittleEndianWord(b, 1);
}
