// Conversions between UTF-8, UTF-16 and UTF-32 text.
#include "Runtime/Utilities/UnicodeConversion.h"

#include "Runtime/Containers/EngineString.h"

using enum ConversionResult;

// Trailing bytes announced by a lead byte. Five- and six-byte forms are announced so that a cut
// one is reported as truncated, but they are never well formed.
static inline int TrailingBytesForLead(uint8_t lead)
{
    // Stray continuation bytes (0x80 to 0xBF) also get 0 here; IsWellFormedUTF8Sequence then
    // rejects them as one-byte sequences.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Indexed by the byte count of the sequence, 1 to 4; entry 0 only pads the table. A single byte
// needs no marker bits, hence 0x00.
static const uint8_t kFirstBytePrefix[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
static const uint32_t kReplacementCharacter = 0xFFFD;

// The Unicode Standard's table of well-formed byte sequences (no overlongs, no surrogates, nothing
// above U+10FFFF).
static bool IsWellFormedUTF8Sequence(const uint8_t* s, int length)
{
    uint8_t lead = s[0];
    switch (length)
    {
        case 1:
            return lead < 0x80;
        case 2:
        case 3:
        case 4:
            break;
        default:
            return false;
    }
    // 0xC0 and 0xC1 could only spell values below 0x80, which fit in one byte, and leads above
    // 0xF4 start beyond U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return false;
    for (int i = 1; i < length; ++i)
    {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    }
    // Four leads narrow the range of the second byte. After 0xE0 or 0xF0 a smaller byte would be
    // an overlong form; ED A0 80 would give the surrogate 0xD800, and F4 90 80 80 would give
    // 0x110000.
    uint8_t second = s[1];
    switch (lead)
    {
        case 0xE0: return second >= 0xA0;
        case 0xED: return second <= 0x9F;
        case 0xF0: return second >= 0x90;
        case 0xF4: return second <= 0x8F;
        default: return true;
    }
}

// Shared reader: decodes one well-formed sequence at a time and hands its value to write.
template<typename Writer>
static ConversionResult ReadUTF8(const char** cursor, const char* end, Writer write)
{
    // Unsigned bytes are needed for the range comparisons, since plain char may be signed.
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*cursor);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(end);
    ConversionResult result = Complete;
    while (s < e)
    {
        // ASCII runs, the common case, skip the sequence checks: four bytes per step.
        while (e - s >= 4)
        {
            uint32_t word;
            // memcpy allows any alignment of s. The mask tests the top bit of all four bytes at
            // once, so byte order does not matter.
            __builtin_memcpy(&word, s, 4);
            if ((word & 0x80808080u) != 0)
                break;
            write(s[0]);
            write(s[1]);
            write(s[2]);
            write(s[3]);
            s += 4;
        }
        // The loop above may have used up the input, so this must come before *s is read.
        if (s == e)
            break;
        // Takes ASCII that could not go four at a time: the last one to three bytes, or those
        // sharing a group with a non-ASCII byte.
        if (*s < 0x80)
        {
            write(*s);
            ++s;
            continue;
        }
        int trailing = TrailingBytesForLead(*s);
        // True when the lead and its trailing bytes do not fit: E2 82 at the end has trailing 2
        // and 2 bytes left. Checking this before the sequence itself keeps reads inside the input;
        // it also means a bad lead near the end, such as a final 0xFF, is reported as truncated
        // rather than illegal.
        if (trailing >= e - s)
        {
            result = SourceTruncated;
            break;
        }
        if (!IsWellFormedUTF8Sequence(s, trailing + 1))
        {
            result = Illegal;
            break;
        }
        uint32_t value;
        // Each trailing byte adds six bits below the lead's payload: E2 82 AC gives 0x2000 | 0x80
        // | 0x2C = 0x20AC.
        switch (trailing)
        {
            case 0: value = s[0]; break;
            case 1: value = (uint32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F); break;
            case 2: value = (uint32_t(s[0] & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F); break;
            default: value = (uint32_t(s[0] & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) | (uint32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F); break;
        }
        write(value);
        // Advances only after a successful write, so after a truncated or illegal sequence the
        // caller's cursor points at its lead byte.
        s += trailing + 1;
    }
    *cursor = reinterpret_cast<const char*>(s);
    return result;
}

ConversionResult ConvertUTF8SequenceToUTF16(const char** cursor, const char* end, uint16_t** out)
{
    uint16_t* target = *out;
    // There is no capacity check: the caller must provide room. One unit per input byte is enough,
    // as each sequence writes exactly one unit; the four bytes of U+1F600 become a single 0xFFFD.
    ConversionResult result = ReadUTF8(cursor, end, [&target](uint32_t value) {
        // UTF-16 made here never holds surrogate pairs.
        *target++ = static_cast<uint16_t>(value <= 0xFFFF ? value : kReplacementCharacter);
    });
    *out = target;
    return result;
}

ConversionResult ConvertUTF8SequenceToUTF32(const char** cursor, const char* end, uint32_t** out)
{
    uint32_t* target = *out;
    // Writes one value per sequence, again without a capacity check, so one element per input byte
    // is enough.
    ConversionResult result = ReadUTF8(cursor, end, [&target](uint32_t value) { *target++ = value; });
    *out = target;
    return result;
}

static inline int UTF8ByteCount(uint32_t value)
{
    if (value < 0x80)
        return 1;
    if (value < 0x800)
        return 2;
    if (value <= 0xFFFF)
        return 3;
    return 4;
}

// Writes value (at most 0x1FFFFF) as count bytes, from the last byte to the first.
static inline void WriteUTF8Bytes(uint32_t value, int count, char* target)
{
    // Peels off six bits at a time from the low end; what remains fits beside the lead's prefix.
    // For 0x20AC and count 3 the bytes are written as AC, then 82, then E2.
    for (int i = count - 1; i > 0; --i)
    {
        target[i] = static_cast<char>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    target[0] = static_cast<char>(value | kFirstBytePrefix[count]);
}

ConversionResult ConvertUTF16SequenceToUTF8(const uint16_t** cursor, const uint16_t* end, char** out, const char* outEnd, bool lenient)
{
    const uint16_t* s = *cursor;
    char* target = *out;
    ConversionResult result = Complete;
    while (s < end)
    {
        uint32_t value = *s;
        int consumed = 1;
        if (value >= 0xD800 && value <= 0xDBFF)
        {
            if (s + 1 < end)
            {
                uint32_t next = s[1];
                if (next >= 0xDC00 && next <= 0xDFFF)
                {
                    // Each half carries ten bits: D83D DE00 gives 0xF400 + 0x200 + 0x10000 =
                    // 0x1F600.
                    value = ((value - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
                    consumed = 2;
                }
                else if (!lenient)
                {
                    result = Illegal;
                    break;
                }
            }
            // A high surrogate that ends the input is written by itself in both modes.
        }
        else if (value >= 0xDC00 && value <= 0xDFFF && !lenient)
        {
            result = Illegal;
            break;
        }

        int count = UTF8ByteCount(value);
        // Tested before any byte is written, so a character is never split. On TargetFull the
        // cursor stays at the unwritten character, before both halves if it is a surrogate pair,
        // and the caller can continue with a new buffer.
        if (count > outEnd - target)
        {
            result = TargetFull;
            break;
        }
        WriteUTF8Bytes(value, count, target);
        target += count;
        s += consumed;
    }
    *cursor = s;
    *out = target;
    return result;
}

ConversionResult ConvertUTF32SequenceToUTF8(const uint32_t** cursor, const uint32_t* end, char** out, const char* outEnd)
{
    const uint32_t* s = *cursor;
    char* target = *out;
    ConversionResult result = Complete;
    while (s < end)
    {
        uint32_t value = *s;
        int count;
        if (value < 0x80)
            count = 1;
        else if (value < 0x800)
            count = 2;
        else if (value <= 0xFFFF)
            count = 3;
        else if (value <= 0x1FFFFF)
            count = 4;
        else
        {
            // Four bytes hold 21 bits, so anything above 0x1FFFFF cannot be encoded and is
            // replaced by U+FFFD, which takes three bytes.
            value = kReplacementCharacter;
            count = 3;
        }
        // As in the UTF-16 version, a value is written whole or not at all, and the cursor stays
        // at the first one that did not fit.
        if (count > outEnd - target)
        {
            result = TargetFull;
            break;
        }
        WriteUTF8Bytes(value, count, target);
        target += count;
        ++s;
    }
    *cursor = s;
    *out = target;
    return result;
}

bool ConvertUTF8ToUTF16(const char* utf8, int length, uint16_t* out, int* outCount)
{
    const char* cursor = utf8;
    uint16_t* target = out;
    // Only Illegal counts as failure. A sequence cut off at the end is dropped, and the call
    // succeeds with the units before it. On failure the count is 0, although out may already hold
    // earlier units.
    if (ConvertUTF8SequenceToUTF16(&cursor, utf8 + length, &target) == Illegal)
    {
        *outCount = 0;
        return false;
    }
    *outCount = static_cast<int>(target - out);
    return true;
}

bool ConvertUTF8ToUTF16Array(const char* utf8, int length, dynamic_array<uint16_t>* out)
{
    out->reserve(static_cast<size_t>(length));
    // Sized for the worst case of one unit per byte, then cut to the real count below; illegal
    // input leaves the array empty.
    out->resize_uninitialized(static_cast<size_t>(length));
    int count = 0;
    bool ok = ConvertUTF8ToUTF16(utf8, length, out->data(), &count);
    out->resize_uninitialized(static_cast<size_t>(count));
    return ok;
}

bool ConvertUTF8ToUTF16Array(const EngineString& utf8, dynamic_array<uint16_t>* out)
{
    return ConvertUTF8ToUTF16Array(utf8.c_str(), static_cast<int>(utf8.size()), out);
}

bool ConvertUTF16ToUTF8(const uint16_t* units, int count, char* out, int* outBytes)
{
    const uint16_t* cursor = units;
    char* target = out;
    // Lenient mode rules out Illegal, and 4 * count bytes always suffice: a single unit needs at
    // most three bytes and a pair four. The result can therefore be ignored; an unpaired surrogate
    // comes out as three bytes.
    ConvertUTF16SequenceToUTF8(&cursor, units + count, &target, out + 4 * count, true);
    *outBytes = static_cast<int>(target - out);
    return true;
}

bool ConvertUTF16ToUTF8String(const uint16_t* units, int count, EngineString* out)
{
    // The string must have its full worst-case size before its buffer is written directly; the
    // second resize removes the unused tail.
    out->resize(4 * static_cast<size_t>(count));
    int written = 0;
    ConvertUTF16ToUTF8(units, count, out->GetMutableData(), &written);
    out->resize(static_cast<size_t>(written));
    return true;
}

bool ConvertUTF16ToUTF8String(const dynamic_array<uint16_t>& units, EngineString* out)
{
    return ConvertUTF16ToUTF8String(units.data(), static_cast<int>(units.size()), out);
}

bool ConvertUTF8ToUTF32(const char* utf8, int length, uint32_t* out, int* outCount)
{
    const char* cursor = utf8;
    uint32_t* target = out;
    // Same contract as ConvertUTF8ToUTF16: a truncated tail is dropped without failing, and
    // illegal input reports no values.
    if (ConvertUTF8SequenceToUTF32(&cursor, utf8 + length, &target) == Illegal)
    {
        *outCount = 0;
        return false;
    }
    *outCount = static_cast<int>(target - out);
    return true;
}

bool ConvertUTF8ToUTF32Array(const EngineString& utf8, dynamic_array<uint32_t>* out)
{
    size_t length = utf8.size();
    out->reserve(length);
    // One value per byte is the upper bound, reached by pure ASCII; the array shrinks to the real
    // count afterwards.
    out->resize_uninitialized(length);
    int count = 0;
    bool ok = ConvertUTF8ToUTF32(utf8.c_str(), static_cast<int>(length), out->data(), &count);
    out->resize_uninitialized(static_cast<size_t>(count));
    return ok;
}

bool ConvertUTF32ToUTF8(const uint32_t* values, int count, char* out, int* outBytes)
{
    const uint32_t* cursor = values;
    char* target = out;
    // No value takes more than four bytes, so the target cannot fill up and the result needs no
    // check.
    ConvertUTF32SequenceToUTF8(&cursor, values + count, &target, out + 4 * count);
    *outBytes = static_cast<int>(target - out);
    return true;
}

bool ConvertUTF32ToUTF8String(const dynamic_array<uint32_t>& values, EngineString* out)
{
    size_t count = values.size();
    // Worst-case size first, as in ConvertUTF16ToUTF8String, then trimmed to the bytes written.
    out->resize(4 * count);
    int written = 0;
    ConvertUTF32ToUTF8(values.data(), static_cast<int>(count), out->GetMutableData(), &written);
    out->resize(static_cast<size_t>(written));
    return true;
}

bool IsValidUTF8(const char* data, size_t length)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(data);
    size_t i = 0;
    while (i < length)
    {
        uint8_t lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t count;
        uint32_t value;
        uint32_t minimum;
        // The lead's high bits give the length, its low bits start the value, and minimum is the
        // smallest value that needs that length. Stray continuation bytes match none of the
        // patterns and are refused.
        if ((lead & 0xE0) == 0xC0)
        {
            count = 2;
            value = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            count = 3;
            value = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            count = 4;
            value = lead & 0x07;
            minimum = 0x10000;
        }
        else
            return false;
        // Written as a subtraction because i is below length here, so it cannot wrap around, and
        // the loop below stays inside the data.
        if (count > length - i)
            return false;
        for (size_t k = 1; k < count; ++k)
        {
            uint8_t c = s[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (c & 0x3F);
        }
        // Refuses overlong forms: C0 80 decodes to 0, which is below the two-byte minimum of 0x80.
        if (value < minimum)
            return false;
        i += count;
    }
    return true;
}

bool IsUTF16ASCII(const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
    }
    return true;
}

bool ConvertUTF16ToASCII(char* out, const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // On failure the units before this one have already been copied to out. No terminator is
        // added in either case.
        if (units[i] >= 128)
            return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}

void NarrowUTF16ToBytes(char* out, const uint16_t* units, int count)
{
    // Keeps only the low byte of each unit, so 0x0141 becomes 0x41; out needs count bytes and gets
    // no terminator.
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(units[i] & 0xFF);
}
