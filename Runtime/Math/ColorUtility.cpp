// HTML colour parsing and the black-body colour approximation.
#include "Runtime/Math/ColorUtility.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <algorithm>
#include <cstring>

namespace
{
    struct NamedColor
    {
        const char* name;
        uint32_t rgba;
    };

    // Matched in this order; the first match wins.
    const NamedColor kNamedColors[] = {
        {"red", 0xFF0000FF}, {"cyan", 0x00FFFFFF}, {"blue", 0x0000FFFF}, {"darkblue", 0x0000A0FF},
        {"lightblue", 0xADD8E6FF}, {"purple", 0x800080FF}, {"yellow", 0xFFFF00FF}, {"lime", 0x00FF00FF},
        {"fuchsia", 0xFF00FFFF}, {"white", 0xFFFFFFFF}, {"silver", 0xC0C0C0FF}, {"grey", 0x808080FF},
        {"black", 0x000000FF}, {"orange", 0xFFA500FF}, {"brown", 0xA52A2AFF}, {"maroon", 0x800000FF},
        {"green", 0x008000FF}, {"olive", 0x808000FF}, {"navy", 0x000080FF}, {"teal", 0x008080FF},
        {"aqua", 0x00FFFFFF}, {"magenta", 0xFF00FFFF},
    };

    // Names are compared up to the terminator like any C text; the hex forms use the whole length.
    bool ParseHtmlColor(const char* text, size_t length, ColorRGBA32& out)
    {
        // Set before parsing, so a failed parse leaves opaque white and the forms without alpha
        // digits keep alpha 255.
        out = ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF);

        // An empty string reads its terminator here, goes on to the name search, matches nothing
        // and returns false.
        if (text[0] != '#')
        {
            for (const NamedColor& named : kNamedColors)
            {
                if (StrICmp(text, named.name) == 0)
                {
                    out = ColorRGBA32::FromHex(named.rgba);
                    return true;
                }
            }
            return false;
        }

        // The longest form is '#' plus eight digits. Checking this first also avoids scanning long
        // input.
        if (length > 9)
            return false;
        for (size_t i = 1; i < length; ++i)
            if (!IsHexDigit(text[i]))
                return false;

        if (length == 7 || length == 9)
        {
            // Writes 3 or 4 bytes starting at r, which relies on r, g, b, a being consecutive:
            // length 7 gives 6 / 2 = 3 and leaves alpha alone.
            HexStringToBytes(text + 1, static_cast<int>(length - 1) / 2, &out.r);
            return true;
        }
        if (length == 4 || length == 5)
        {
            // Short form: every digit doubled (#1a2 reads as #11aa22), in a buffer on the stack.
            char expanded[8];
            size_t digits = length - 1;
            for (size_t i = 0; i < digits; ++i)
            {
                expanded[2 * i] = text[1 + i];
                expanded[2 * i + 1] = text[1 + i];
            }
            // Each short digit has become two characters, so the digit count is also the byte
            // count; four digits fill the buffer exactly, with no terminator.
            HexStringToBytes(expanded, static_cast<int>(digits), &out.r);
            return true;
        }
        return false;
    }
}

bool TryParseHtmlColor(const EngineString& text, ColorRGBA32& out)
{
    return ParseHtmlColor(text.c_str(), text.size(), out);
}

bool TryParseHtmlColor(const char* text, ColorRGBA32& out)
{
    if (text == nullptr)
    {
        // Null gives the same white result as other failed parses.
        out = ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF);
        return false;
    }
    return ParseHtmlColor(text, std::strlen(text), out);
}

namespace
{
    float Saturate(float value)
    {
        return std::min(std::max(value, 0.0f), 1.0f);
    }
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    float k;
    float red;
    bool redKnown = true;
    // The fits work in thousands of kelvin and are held to 1..40. Outside that range the end value
    // is used, so 500 K gives the same colour as 1000 K.
    if (kelvin < 1000.0f)
    {
        k = 1.0f;
        red = 1.0f;
    }
    else if (kelvin > 40000.0f)
    {
        k = 40.0f;
        // This is what the red formula below gives at k = 40.
        red = 0.32911316f;
    }
    else
    {
        k = kelvin / 1000.0f;
        redKnown = false;
        red = 0.0f;
    }

    const float kSplit = 6.57f;
    // The denominator reaches zero near k = 3.53, and that of the upper green formula near 2.72.
    // Both lie below the split, where these formulas are not used, so neither division meets zero.
    if (!redKnown)
        red = k < kSplit ? 1.0f : Saturate((0.216422f * k + 1.35651f + 0.000633715f * k * k) / (0.918711f * k - 3.24223f));

    float green = k < kSplit
        ? Saturate((414.271f * k - 399.809f + 111.543f * k * k) / (164.143f * k + 2779.24f + 84.7356f * k * k))
        : Saturate((734.616f * k + 1370.38f + 0.689955f * k * k) / (1699.87f * k - 4625.69f));
    // The numerator dips below zero between about k = 1.06 and 1.79, for example to -23 at 1.5, so
    // the clamp is what makes blue 0 there.
    float blue = k > kSplit ? 1.0f : Saturate((348.963f - 523.53f * k + 183.62f * k * k) / (2848.82f - 214.52f * k + 78.8614f * k * k));
    return ColorRGBAf(red, green, blue, 1.0f);
}
