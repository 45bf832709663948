// The rich-text tag scanner and nesting check.
#include "Modules/TextRendering/RichText.h"

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/Format.h"

#include <cstdio>
#include <string>

namespace
{
// Finds tags in UTF-16 text, checks that they nest, and applies them one at a time to a stack of
// formats. ScanRichTextTags fills the list and empties it again if ValidateTagNesting objects, so
// a text with one misplaced tag has no tags at all. ApplyRichTextTag then pushes a format for an
// opening tag and pops it for a closing one. The switches below use positions in this array, so
// its order is fixed and must match kTagKinds.
const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
const int32_t kTagKinds[] = {kRichTagBold, kRichTagItalic, kRichTagColor, kRichTagSize, kRichTagMaterial, kRichTagQuad, 0, 0, 0, 0};
constexpr int kTagCount = 10;

// Capital letters are folded so that tags match in either case; the names in the table must
// therefore be lower case.
char FoldUnit(uint16_t unit)
{
    char c = char(uint8_t(unit & 0xFF));
    if (c >= 'A' && c <= 'Z')
        c = char(c + 32);
    return c;
}

// Length of the name when it matches at p (0 when not).
int32_t MatchName(const uint16_t* text, int32_t length, int32_t p, const char* name)
{
    int32_t n = 0;
    for (; name[n] != 0; ++n)
    {
        if (p + n >= length || FoldUnit(text[p + n]) != name[n])
            return 0;
    }
    // A prefix is enough to match: "b" also matches the start of "bold". Callers must check the
    // character that follows.
    return n;
}

// Expects position at the '=' and leaves it on the closing '>' or, for quads, possibly on the
// space between attributes. Without '=' the value is empty and position does not move. One pair of
// matching quotes is dropped, so "red" in quotes gives red.
std::string ParseTagValue(const uint16_t* text, int32_t length, int32_t& position, bool stopAtSpace)
{
    std::string value;
    if (position >= length || text[position] != '=')
        return value;
    ++position;
    while (position < length && text[position] != '>' && !(stopAtSpace && text[position] == ' '))
        value += char(uint8_t(text[position++] & 0xFF));
    if (value.size() > 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

ColorRGBA32 ParseColor(const std::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    // White is set again because a failed parse may have changed the colour.
    if (!TryParseHtmlColor(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

void ParseQuadAttributes(const uint16_t* text, int32_t length, int32_t& position, RichTextTag& tag)
{
    // Each round either consumes a name and its value or steps over one character, so the loop
    // always reaches '>' or the end.
    while (position < length && text[position] != '>')
    {
        bool matched = false;
        for (int t = 0; t < kTagCount && !matched; ++t)
        {
            const int32_t n = MatchName(text, length, position, kTagNames[t]);
            if (n == 0 || position + n >= length || text[position + n] != '=')
                continue;
            matched = true;
            position += n;
            const std::string value = ParseTagValue(text, length, position, true);
            switch (t)
            {
                // The bit is added to the quad's kind, so ApplyRichTextTag changes only what the
                // quad names and inherits the rest.
                case 2: tag.kind |= kRichTagColor; tag.format.color = ParseColor(value); break;
                case 3: tag.kind |= kRichTagSize; tag.format.size = StringToInt(value.c_str()); break;
                case 4: tag.kind |= kRichTagMaterial; tag.format.material = StringToInt(value.c_str()); break;
                case 6: case 7: case 8: case 9:
                {
                    float number = 0.0f;
                    if (std::sscanf(value.c_str(), "%f", &number) == 1)
                        tag.format.quad[t - 6] = number;
                    break;
                }
                default: break;
            }
        }
        if (!matched)
            ++position;
    }
}
}

void ScanRichTextTags(const uint16_t* text, int32_t length, std::vector<RichTextTag>& tags)
{
    tags.clear();
    for (int32_t i = 0; i < length - 1; ++i)
    {
        if (text[i] != '<')
            continue;
        const bool closing = text[i + 1] == '/';
        const int32_t nameStart = i + 1 + (closing ? 1 : 0);
        int found = -1;
        int32_t nameLength = 0;
        for (int t = 0; t < kTagCount && found < 0; ++t)
        {
            const int32_t n = MatchName(text, length, nameStart, kTagNames[t]);
            if (n == 0 || nameStart + n >= length)
                continue;
            const uint16_t after = text[nameStart + n];
            // This rejects prefixes such as "<bold>". Only opening tags may take '=', and only
            // quad may be followed by a space.
            if ((!closing && after == '=') || after == '>' || (t == 5 && after == ' '))
            {
                found = t;
                nameLength = n;
            }
        }
        if (found < 0)
            continue;
        RichTextTag tag;
        tag.start = i;
        int32_t position = nameStart + nameLength;
        if (closing)
            tag.kind = kRichTagClosing | kTagKinds[found];
        else if (kTagKinds[found] != 0)
        {
            tag.kind = kTagKinds[found];
            switch (found)
            {
                case 2: tag.format.color = ParseColor(ParseTagValue(text, length, position, false)); break;
                case 3: tag.format.size = StringToInt(ParseTagValue(text, length, position, false).c_str()); break;
                case 4: tag.format.material = StringToInt(ParseTagValue(text, length, position, false).c_str()); break;
                case 5: ParseQuadAttributes(text, length, position, tag); break;
                default: break;
            }
        }
        // Counts the '>' as well: in "<size=20>" at 0, position ends at 8 and the length is 9.
        tag.length = position - i + 1;
        tags.push_back(tag);
        // A quad has no closing tag in the text, so one of zero length is added to keep the
        // nesting balanced.
        if (!closing && (tag.kind & kRichTagQuad) != 0)
        {
            RichTextTag close = tag;
            close.length = 0;
            close.kind = tag.kind | kRichTagClosing;
            tags.push_back(close);
        }
        // Resumes after the '>', once the loop has added one.
        i = position;
    }
    if (!ValidateTagNesting(tags))
        tags.clear();
}

bool ValidateTagNesting(const std::vector<RichTextTag>& tags)
{
    std::vector<int32_t> stack;
    for (const RichTextTag& tag : tags)
    {
        if (!tag.IsClosing())
        {
            stack.push_back(tag.kind);
            continue;
        }
        // A closing tag must match the latest open one by kind; values are not compared.
        // "<b><i></b></i>" fails, and so does a tag left open at the end.
        if (stack.empty() || stack.back() != (tag.kind & ~kRichTagClosing))
            return false;
        stack.pop_back();
    }
    return stack.empty();
}

// The stack must already hold the base format, which closing tags never remove.
void ApplyRichTextTag(const RichTextTag& tag, std::vector<TextFormat>& stack)
{
    if (tag.IsClosing())
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    // Starts from a copy of the current format, so a size tag inside bold text stays bold.
    TextFormat top = stack.back();
    if ((tag.kind & kRichTagBold) != 0)
        top.style |= 1;
    if ((tag.kind & kRichTagItalic) != 0)
        top.style |= 2;
    if ((tag.kind & kRichTagColor) != 0)
        top.color = tag.format.color;
    if ((tag.kind & kRichTagSize) != 0)
        top.size = tag.format.size;
    if ((tag.kind & kRichTagMaterial) != 0)
        top.material = tag.format.material;
    // Copied for every opening tag, so quad values are not inherited from an outer format.
    for (int k = 0; k < 4; ++k)
        top.quad[k] = tag.format.quad[k];
    stack.push_back(top);
}
