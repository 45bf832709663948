// Fuzz entry for rich-text tags and the layout: bytes 0-1 give the wrap width and alignment, the
// rest is UTF-16 text scanned for tags and laid out with rich text over the hand-made bitmap
// font. Arbitrary text must lay out inside its vertex array, never crash.
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static Font* s_Font = MakeTestBitmapFont();
    LogTestCapture quiet;
    std::vector<uint16_t> text((size - 2) / 2);
    if (!text.empty())
        std::memcpy(text.data(), data + 2, text.size() * 2);
    std::vector<RichTextTag> tags;
    ScanRichTextTags(text.data(), int32_t(text.size()), tags);
    TextGenerationSettings settings;
    settings.richText = true;
    settings.extents = Vector2f(float(data[0]) * 2.0f, data[1] & 0x80 ? 40.0f : 3.402823466e+38f);
    settings.alignment = data[1] & 3;
    settings.pixelCorrect = (data[1] & 4) != 0;
    settings.allowVerticalOverflow = (data[1] & 8) != 0;
    settings.alignByGlyphBounds = (data[1] & 16) != 0;
    std::vector<TextVertex> vertices((text.size() + 1) * 4);
    TextMeshGenerator generator(text.data(), int32_t(text.size()), *s_Font, settings, vertices.data(), int32_t(vertices.size()));
    generator.PrepareAndLayout(nullptr);
    generator.GetTextRect();
    return 0;
}
