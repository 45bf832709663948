// Printf-style formatting into EngineString, number text in both directions, positional templates
// and byte counts. Every working buffer is on the stack except a large positional expansion.
#include "Runtime/Utilities/Format.h"

#include "Runtime/Memory/Allocation.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

// The code turns values into text and text back into numbers. Printf-style calls meet in
// FormatWithLabel, which writes to a stack buffer and builds an EngineString under the label its
// caller chose. Positional templates go through the same expansion twice, first to measure and
// then to write. The parsers report no errors: unreadable text gives 0, and numbers out of range
// saturate.
static constexpr int kNumberBufferSize = 255;
// A placeholder is a single digit, 0 to 9, so an eleventh argument could never be named.
static constexpr int kMaxPositionalArguments = 10;
// The measured size includes the NUL, so up to 1999 bytes stay on the stack and 2000 or more go to
// the heap.
static constexpr size_t kPositionalStackBufferSize = 2000;

static EngineString FormatWithLabel(MemLabel label, const char* format, va_list arguments)
{
    char buffer[kFormatBufferSize];
    // Keeps strlen below valid if vsnprintf fails without writing anything.
    buffer[0] = 0;
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    // The length comes from strlen because vsnprintf returns the uncut length, which can exceed
    // the buffer. For 20000 characters it returns 20000, while the buffer holds 10239.
    return EngineString(buffer, strlen(buffer), label);
}

EngineString FormatV(const char* format, va_list arguments)
{
    return FormatWithLabel(kMemString, format, arguments);
}

EngineString Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EngineString result = FormatWithLabel(kMemString, format, arguments);
    va_end(arguments);
    return result;
}

EngineString FormatToTempString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EngineString result = FormatWithLabel(kMemTempAlloc, format, arguments);
    va_end(arguments);
    return result;
}

int FormattedLength(const char* format, va_list arguments)
{
    // Measuring uses up the va_list, so a caller that wants to format the same arguments
    // afterwards has to va_copy them first.
    int length = vsnprintf(nullptr, 0, format, arguments);
    return length < 0 ? -1 : length;
}

// size includes the NUL and must not be negative, since the cast would make it huge. A result of
// size or more means that the text was cut.
int VsnPrintf(char* buffer, int size, const char* format, va_list arguments)
{
    return vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
}

int SnPrintf(char* buffer, int size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
    va_end(arguments);
    return result;
}

// One pass of positional expansion; with output null it only measures. Returns the length
// including the NUL.
static size_t ExpandPositional(const char* text, const char* const* arguments, const size_t* lengths, int count, char* output)
{
    size_t written = 0;
    // Counts the bytes even when nothing is written, so both passes take the same path and the
    // measured size fits the second one exactly.
    auto put = [&](const char* bytes, size_t n) {
        if (output != nullptr)
            memcpy(output + written, bytes, n);
        written += n;
    };
    const char* p = text;
    while (*p != 0)
    {
        char c = *p;
        // Doubled braces are tested before placeholders. "{{{0}}}" with "x" therefore reads as
        // "{{", "{0}" and "}}", and gives "{x}".
        if (c == '{' && p[1] == '{')
        {
            put("{", 1);
            p += 2;
            continue;
        }
        if (c == '}' && p[1] == '}')
        {
            put("}", 1);
            p += 2;
            continue;
        }
        if (c != '{')
        {
            put(p, 1);
            ++p;
            continue;
        }
        const char* after = p + 1;
        const char* close = strchr(after, '}');
        // Without a closing brace, the placeholder runs to the end of the text.
        const char* end = close != nullptr ? close : after + strlen(after);
        // Only the first character after the brace selects the argument: "{12}" takes argument 1
        // and "{0:x}" takes argument 0. A placeholder that doesn't start with a digit is dropped,
        // so "a{b}c" gives "ac".
        if (*after >= '0' && *after <= '9')
        {
            int index = *after - '0';
            if (index < count)
                put(arguments[index], lengths[index]);
            else
            {
                // An unknown placeholder stays visible (and closed) in the output.
                put("{", 1);
                put(after, static_cast<size_t>(end - after));
                put("}", 1);
            }
        }
        p = close != nullptr ? close + 1 : end;
    }
    if (output != nullptr)
        output[written] = 0;
    return written + 1;
}

EngineString FormatPositional(const char* templateText, ...)
{
    const char* arguments[kMaxPositionalArguments];
    size_t lengths[kMaxPositionalArguments];
    int count = 0;
    va_list list;
    va_start(list, templateText);
    while (count < kMaxPositionalArguments)
    {
        // The null pointer is the only sign that the arguments have ended. With fewer than ten of
        // them, leaving it out makes va_arg read past the last one.
        const char* argument = va_arg(list, const char*);
        if (argument == nullptr)
            break;
        arguments[count] = argument;
        lengths[count] = strlen(argument);
        ++count;
    }
    va_end(list);

    // With no arguments the template isn't expanded at all, so "{{" stays doubled.
    if (count == 0)
        return EngineString(templateText);

    size_t size = ExpandPositional(templateText, arguments, lengths, count, nullptr);
    char stackBuffer[kPositionalStackBufferSize];
    char* buffer = stackBuffer;
    if (size >= kPositionalStackBufferSize)
    {
        buffer = static_cast<char*>(KAVRI_MALLOC(kMemTempAlloc, size));
        if (buffer == nullptr)
            return EngineString();
    }
    ExpandPositional(templateText, arguments, lengths, count, buffer);
    // The string has to be built before the buffer is freed. size counts the NUL, which is not
    // part of the text.
    EngineString result(buffer, size - 1);
    if (buffer != stackBuffer)
        KAVRI_FREE(kMemTempAlloc, buffer);
    return result;
}

// Declares a local buffer and returns, so it can be used once per function, as the last statement.
// Text over 254 characters is cut.
#define NUMBER_TO_STRING(format, value) \
    char buffer[kNumberBufferSize]; \
    snprintf(buffer, sizeof(buffer), format, value); \
    return EngineString(buffer)

EngineString IntToString(int value) { NUMBER_TO_STRING("%i", value); }
EngineString UnsignedIntToString(unsigned int value) { NUMBER_TO_STRING("%u", value); }
EngineString Int64ToString(int64_t value) { NUMBER_TO_STRING("%lli", static_cast<long long>(value)); }
EngineString UInt64ToString(uint64_t value) { NUMBER_TO_STRING("%llu", static_cast<unsigned long long>(value)); }
EngineString DoubleToString(double value) { NUMBER_TO_STRING("%f", value); }

#undef NUMBER_TO_STRING

EngineString FloatToString(float value, const char* format)
{
    // NaN must be caught first: it compares false with everything, so both range checks below
    // would let it through.
    if (std::isnan(value))
        return EngineString("NaN");
    if (value < -FLT_MAX)
        return EngineString("-Infinity");
    if (value > FLT_MAX)
        return EngineString("Infinity");
    char buffer[kNumberBufferSize];
    buffer[0] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    return EngineString(buffer);
}

// Both read as the 32-bit library does: values beyond the range saturate. A 64-bit long would
// otherwise be cut to its low 32 bits.
int StringToInt(const char* text)
{
    long long value = strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

unsigned int StringToUInt32(const char* text)
{
    const char* digits = text;
    // White space and sign are read by hand so that strtoull sees digits only and the sign can be
    // applied within 32 bits.
    while (isspace(static_cast<unsigned char>(*digits)))
        ++digits;
    bool negative = *digits == '-';
    if (*digits == '-' || *digits == '+')
        ++digits;
    // strtoull accepts a sign of its own, so without this check "--1" would be read as -1.
    if (!isdigit(static_cast<unsigned char>(*digits)))
        return 0;
    // strtoull sets errno on overflow but doesn't reset it on success, so an old ERANGE would look
    // like a new one.
    errno = 0;
    unsigned long long magnitude = strtoull(digits, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT32_MAX)
        return UINT32_MAX;
    // A negative value wraps within 32 bits.
    uint32_t value = static_cast<uint32_t>(magnitude);
    // "-1" becomes 4294967295 and "-4294967295" becomes 1.
    return negative ? 0u - value : value;
}

int64_t StringToInt64(const char* text)
{
    return strtoll(text, nullptr, 10);
}

uint64_t StringToUInt64(const char* text)
{
    // A minus sign is accepted and wraps within 64 bits, so "-1" gives the largest value.
    return strtoull(text, nullptr, 10);
}

float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10.0 + (*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        // The weight of the next decimal: "3.25" adds 2 * 0.1 and then 5 * 0.01 to 3.
        double factor = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p - '0') * factor;
            factor *= 0.1;
            ++p;
        }
    }
    if (negative)
        value = -value;
    // The count includes the sign and the point, so "-12.5e3" gives 5. A count of 0 means that
    // nothing was read.
    if (consumed != nullptr)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(value);
}

static bool IsNumericBytes(const char* text, size_t length)
{
    bool sawDigit = false;
    bool sawSeparator = false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !sawSeparator)
            sawSeparator = true;
        else
            return false;
    }
    // A sign or separator alone is not a number, so "+" and "." fail here.
    return sawDigit;
}

bool IsNumeric(const EngineString& text)
{
    return IsNumericBytes(text.c_str(), text.size());
}

bool IsNumeric(const char* text)
{
    return IsNumericBytes(text, strlen(text));
}

EngineString FormatBytes(int64_t bytes)
{
    // This text has label String, while the formatted results below have label TempAlloc.
    if (bytes < 0)
        return EngineString("Unknown");
    if (bytes < 512)
        return FormatToTempString("%lld B", static_cast<long long>(bytes));
    if (bytes < 512 * 1024)
        return FormatToTempString("%01.1f KB", static_cast<double>(bytes) / 1024.0);
    // The shift drops the part below 1 KB before the comparison. 536870911 bytes become 524287 KB,
    // still under the limit, and print as "512.0 MB"; one byte more gives "0.50 GB".
    if ((bytes >> 10) < 512 * 1024)
        return FormatToTempString("%01.1f MB", static_cast<double>(bytes >> 10) / 1024.0);
    return FormatToTempString("%01.2f GB", static_cast<double>(bytes >> 20) / 1024.0);
}
