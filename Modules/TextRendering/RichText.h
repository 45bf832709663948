// Rich-text tags: <b>, <i>, <color=...>, <size=...>, <material=...> and the self-closing
// <quad ...>, scanned into records that drive the layout's format stack. Tag characters stay in
// the text (the layout gives them invisible quads); crossed or unclosed nesting drops every tag.
#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kRichTagBold = 0x1;
inline constexpr int32_t kRichTagItalic = 0x2;
inline constexpr int32_t kRichTagColor = 0x4;
inline constexpr int32_t kRichTagSize = 0x8;
inline constexpr int32_t kRichTagMaterial = 0x10;
inline constexpr int32_t kRichTagQuad = 0x20;
inline constexpr int32_t kRichTagClosing = 0x8000;

struct TextFormat
{
    int32_t style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    float quad[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

struct RichTextTag
{
    int32_t start = 0;
    int32_t length = 0;
    TextFormat format;
    int32_t kind = kRichTagClosing;

    bool IsClosing() const { return (kind & kRichTagClosing) != 0; }
};

// The tags of a text, in text order; empty when the nesting is invalid.
void ScanRichTextTags(const uint16_t* text, int32_t length, std::vector<RichTextTag>& tags);
bool ValidateTagNesting(const std::vector<RichTextTag>& tags);
// An opening tag pushes a copy of the top entry with its own parts applied; a closing tag pops
// (never the base entry).
void ApplyRichTextTag(const RichTextTag& tag, std::vector<TextFormat>& stack);
