// File-name validity, repair and the web-address and "_XX" escapes.
#include "Runtime/Utilities/FileNameValidity.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdio>
#include <cstring>

static const char kInvalidFileNameChars[] = "/?<>\\:*|\"";

const char* GetInvalidFileNameChars()
{
    return kInvalidFileNameChars;
}

bool IsValidFileNameChar(char c)
{
    // strchr would also find the terminator.
    return c == 0 || strchr(kInvalidFileNameChars, c) == nullptr;
}

// "con", "nul", "prn", "comN", "lptN", compared exactly in lower case.
static bool IsReservedDeviceName(const char* text, size_t length)
{
    if (length == 3)
        return memcmp(text, "con", 3) == 0 || memcmp(text, "nul", 3) == 0 || memcmp(text, "prn", 3) == 0;
    if (length == 4 && text[3] >= '0' && text[3] <= '9')
        return memcmp(text, "com", 3) == 0 || memcmp(text, "lpt", 3) == 0;
    return false;
}

int GetFileNameValidity(const EngineString& name)
{
    const char* s = name.c_str();
    size_t length = name.size();
    if (memchr(s, '/', length) != nullptr || memchr(s, '\\', length) != nullptr)
        return kFileNameInvalidName;
    if (length == 0)
        return kFileNameValid;
    const void* dot = memchr(s, '.', length);
    if (dot != nullptr && IsReservedDeviceName(s, static_cast<size_t>(static_cast<const char*>(dot) - s)))
        return kFileNameInvalidName;
    char last = s[length - 1];
    if (last == '.' || last == ' ')
        return kFileNameInvalidName;
    if (s[0] == ' ')
        return kFileNameInvalidCharacter;
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsValidFileNameChar(s[i]))
            return kFileNameInvalidCharacter;
    }
    return kFileNameValid;
}

bool IsValidFileName(const EngineString& name)
{
    return GetFileNameValidity(name) == kFileNameValid;
}

EngineString MakeValidFileName(const EngineString& name)
{
    size_t skip = 0;
    while (skip < name.size() && name[skip] == ' ')
        ++skip;
    EngineString result(name.c_str() + skip, name.size() - skip, name.GetLabel());
    if (result.empty())
        return result;
    char* s = result.GetMutableData();
    size_t length = result.size();
    if (s[length - 1] == '.' || s[length - 1] == ' ')
        s[length - 1] = '_';
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsValidFileNameChar(s[i]))
            s[i] = '_';
    }
    if (GetFileNameValidity(result) != kFileNameValid)
        return EngineString(kMemString);
    return result;
}

static const char kURLPassThrough[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

static inline bool IsURLPassThrough(char c)
{
    return c != 0 && strchr(kURLPassThrough, c) != nullptr;
}

static void AppendEscapedByte(EngineString& result, unsigned char byte)
{
    EngineString escape = Format("_%02x", byte);
    result.Append(escape);
}

EngineString URLToFileName(const EngineString& url)
{
    EngineString result(kMemString);
    const char* s = url.c_str();
    size_t length = url.size();
    size_t i = 0;
    while (i < length)
    {
        while (i < length && IsURLPassThrough(s[i]))
        {
            result.push_back(ToLowerASCII(s[i]));
            ++i;
        }
        if (i >= length)
            break;
        char c = s[i];
        if (c == '%' && i + 2 < length)
        {
            unsigned char v = static_cast<unsigned char>(HexDigitValueOrZero(s[i + 1]) * 16 + HexDigitValueOrZero(s[i + 2]));
            v = static_cast<unsigned char>(ToLowerASCII(static_cast<char>(v)));
            if (IsURLPassThrough(static_cast<char>(v)))
                result.push_back(static_cast<char>(v));
            else if (v == '/')
                result.push_back('-');
            else
                AppendEscapedByte(result, v);
            i += 3;
        }
        else if (c == '?')
            break;
        else if (c == '/')
        {
            while (i < length && s[i] == '/')
                ++i;
            result.push_back('-');
        }
        else
        {
            AppendEscapedByte(result, static_cast<unsigned char>(c));
            ++i;
        }
    }
    return result;
}

EngineString UnescapeFileName(const EngineString& name)
{
    EngineString result(kMemString);
    const char* s = name.c_str();
    size_t length = name.size();
    size_t i = 0;
    while (i < length)
    {
        const void* found = memchr(s + i, '_', length - i);
        if (found == nullptr)
        {
            result.Append(s + i, length - i);
            break;
        }
        size_t underscore = static_cast<size_t>(static_cast<const char*>(found) - s);
        result.Append(s + i, underscore - i);
        // The '_' and at most two characters after it, read as "_%x".
        char escape[4] = {0, 0, 0, 0};
        size_t available = length - underscore < 3 ? length - underscore : 3;
        memcpy(escape, s + underscore, available);
        unsigned int value = 0;
        if (sscanf(escape, "_%x", &value) == 1)
            result.push_back(static_cast<char>(value & 0xFF));
        else
            result.push_back(' ');
        i = underscore + 3;
    }
    return result;
}

bool UnescapeFileNameToPathComponent(const EngineString& name, EngineString* out)
{
    EngineString decoded = UnescapeFileName(name);
    const char* s = decoded.c_str();
    size_t length = decoded.size();
    bool safe = length != 0
        && memchr(s, '/', length) == nullptr
        && memchr(s, '\\', length) == nullptr
        && memchr(s, 0, length) == nullptr
        && decoded != "."
        && decoded != "..";
    if (!safe)
    {
        out->clear();
        return false;
    }
    *out = decoded;
    return true;
}
