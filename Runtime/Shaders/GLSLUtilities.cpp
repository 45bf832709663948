// GLSL program texts: stage sections and uniform names.
#include "Runtime/Shaders/GLSLUtilities.h"

#include "Runtime/Utilities/Format.h"

#include <cstdlib>
#include <cstring>

namespace
{
    // A fixed list does not depend on the locale, and a negative char simply matches nothing,
    // where isspace would need a cast.
    bool IsGLSLWhiteSpace(char c)
    {
        return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
    }

    // The next '#' at or after from that starts "#if" (only up to the third-last character).
    size_t FindConditionalStart(const EngineString& source, size_t from)
    {
        const char* text = source.c_str();
        const size_t length = source.size();
        // Written as i + 2 < length because length - 2 would wrap round for texts shorter than two
        // characters. "#ifdef" and "#ifndef" match too.
        for (size_t i = from; i + 2 < length; ++i)
            if (text[i] == '#' && text[i + 1] == 'i' && text[i + 2] == 'f')
                return i;
        return EngineString::npos;
    }
}

EngineString ExtractShaderStageSource(const EngineString& stageName, const EngineString& source, EngineString* remainder)
{
    EngineString opener("#ifdef ");
    opener.Append(stageName);
    const char* const closer = "#endif";
    const size_t closerLength = 6;
    // Cleared before source is read, so remainder must not be the same string as source.
    if (remainder != nullptr)
        remainder->clear();
    EngineString result(source.GetLabel());
    const size_t length = source.size();
    const char* text = source.c_str();

    size_t pos = 0;
    size_t previousEnd = EngineString::npos;
    bool taken = false;
    for (;;)
    {
        size_t openerStart = source.Find(opener.c_str(), pos);
        if (openerStart == EngineString::npos)
            break;
        size_t contentStart = openerStart + opener.size();
        if (contentStart >= length || !IsGLSLWhiteSpace(text[contentStart]))
        {
            // "#ifdef VERTEXLIT" is no VERTEX section.
            pos = contentStart;
            continue;
        }
        // Each pass takes whichever comes first, the next "#if" or the next "#endif", and moves
        // depth up or down. For "#ifdef X ... #endif ... #endif" inside a section depth runs 1, 2,
        // 1, 0, and e is left at the last closer.
        int depth = 1;
        size_t s = contentStart;
        size_t e = EngineString::npos;
        while (depth != 0)
        {
            e = source.Find(closer, s);
            if (e == EngineString::npos)
                break;
            size_t i = FindConditionalStart(source, s);
            if (i != EngineString::npos && i < e)
            {
                ++depth;
                s = i + 1;
            }
            else
            {
                --depth;
                s = e + 1;
            }
        }
        // An unterminated section is not taken.
        if (e == EngineString::npos)
            break;
        // The content keeps the line break after the opener and ends just before "#endif", so
        // "#ifdef VERTEX\nB\n#endif" gives "\nB\n".
        result.Append(text + contentStart, e - contentStart);
        if (remainder != nullptr)
        {
            // The extra 1 drops the character after "#endif", normally its line break, so that no
            // empty line stays behind.
            size_t from = taken ? previousEnd + closerLength + 1 : 0;
            // A section opening right after the previous closer leaves nothing between them.
            if (openerStart > from)
                remainder->Append(text + from, openerStart - from);
        }
        taken = true;
        previousEnd = e;
        pos = e + 1;
    }
    if (remainder != nullptr)
    {
        if (!taken)
            *remainder = source;
        else if (previousEnd + closerLength + 1 < length)
            remainder->Append(text + previousEnd + closerLength + 1, length - (previousEnd + closerLength + 1));
    }
    return result;
}

bool IsArrayUniformName(const char* name, int nameLength, int reportedSize, bool* endsWithIndexZero)
{
    // Comparing four bytes includes the terminator, so name must end at nameLength. At least one
    // character has to precede the index: "[0]" alone, of length 3, does not count.
    bool indexZero = nameLength >= 4 && memcmp(name + nameLength - 3, "[0]", 4) == 0;
    if (endsWithIndexZero != nullptr)
        *endsWithIndexZero = indexZero;
    return reportedSize > 1 || indexZero;
}

bool ParseStructUniformName(const char* name, EngineString* structName, EngineString* memberName, int* arrayIndex, EngineString* error)
{
    const char* p = strstr(name, "].");
    if (p == nullptr)
        return false;
    if (strstr(p + 2, "].") != nullptr)
    {
        *error = Format("struct parameter '%s' has nested arrays", name);
        return true;
    }
    // Since b is the first '[' and p the first "].", the text between them is the index.
    const char* b = strchr(name, '[');
    // A "]." with no '[' before it names no array element.
    if (b == nullptr || b > p)
    {
        *error = Format("array index of struct parameter '%s' cannot be recognized", name);
        return true;
    }
    EngineString indexText(b + 1, size_t(p - (b + 1)));
    long value = strtol(indexText.c_str(), nullptr, 10);
    *arrayIndex = int(value);
    // strtol also gives 0 for text that is no number, so 0 is accepted just for the single
    // character "0". The index has been written by then, even when an error follows.
    bool valid = value != 0 || (indexText.size() == 1 && indexText[0] == '0');
    if (!valid)
    {
        *error = Format("array index of struct parameter '%s' cannot be recognized", name);
        return true;
    }
    // Names are assigned after the checks, so an error leaves both untouched. "lights[12].color.r"
    // gives "lights" and "color.r".
    structName->Assign(name, size_t(b - name));
    memberName->Assign(p + 2);
    return true;
}
