// The dynamic font texture: glyphs rendered on demand and packed by a corner packer inside square
// regions of the font's 8-bit texture, which is emptied, grown and re-created when full. Glyphs
// always reach the texture through its CPU copy, uploaded as a whole after a request, so the same
// path serves every graphics device and the pixels can be read back.
#include "Modules/TextRendering/Font.h"

#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Upper bound for either side of the texture, kept even where the graphics device reports a larger
// maximum.
constexpr uint32_t kMaxDynamicFontTextureSize = 4096;

// Rounds up to a power of two (64 stays 64, 100 gives 128); 0 stays 0 and the result stops at
// 2^31. The 64-bit counter lets the loop pass 2^31 without wrapping.
uint32_t NextPowerOfTwo(uint64_t value)
{
    if (value == 0)
        return 0;
    uint64_t n = 1;
    while (n < value)
        n <<= 1;
    return n > 0x80000000u ? 0x80000000u : uint32_t(n);
}

// Changes only the CPU copy; the upload is left to CacheFontForText, once per request.
bool WriteGlyphPixels(Texture2D& texture, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x, int32_t y)
{
    ImageBuffer image;
    if (!texture.GetWritableImage(image, 0, 0))
        return false;
    ImageBuffer source;
    source.InitWithData(width, height, pitch, TextureFormat::kAlpha8, const_cast<uint8_t*>(pixels));
    ImageBuffer target = image.ClipSubImage(x, y, width, height);
    target.BlitFrom(source, 0);
    return true;
}

// Size 0 stands for the font's own size, and the cap is applied after that substitution, so it
// covers both cases.
int32_t CapSize(int32_t size, int32_t fontSize)
{
    if (size == 0)
        size = fontSize;
    return std::min(size, kMaxFontSize);
}
}

// Rectangles are half-open, so slots that merely touch do not overlap: one at x 0 with width 13
// leaves x 13 free. The square's own borders count as occupied, which is also what stops the
// sliding in AddCharacterToTexture.
bool FontImpl::IsAreaFree(const CharacterPackerRect& r) const
{
    const int64_t s = int64_t(m_Packer.square);
    if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > s || int64_t(r.y) + r.height > s)
        return false;
    for (const CharacterPackerRect& p : m_Packer.placed)
        if (r.x < p.x + p.width && r.y < p.y + p.height && p.x < r.x + r.width && p.y < r.y + r.height)
            return false;
    return true;
}

// Doubles the shorter side, or the height when both are equal: 256x256 becomes 256x512, then
// 512x512. Only the packer's numbers change here; ResetCachedTexture must follow to give the
// texture that size. The square grows to hold at least four glyph sizes (50 gives 256) but stays
// within the width.
void FontImpl::GrowTexture(int32_t glyphSize)
{
    CharacterPacker& packer = m_Packer;
    if (packer.textureWidth < packer.textureHeight)
        packer.textureWidth *= 2;
    else
        packer.textureHeight *= 2;
    const uint32_t n = glyphSize > 0 ? NextPowerOfTwo(uint64_t(glyphSize) * 4) : 0;
    packer.square = std::min(packer.textureWidth, std::max(packer.square, n));
}

bool FontImpl::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    CharacterPacker& packer = m_Packer;
    const int32_t capsLimit = GetGraphicsCaps().maxTextureSize;
    const uint32_t limit = capsLimit > 0 ? std::min(uint32_t(capsLimit), kMaxDynamicFontTextureSize) : kMaxDynamicFontTextureSize;
    // This test comes before anything is cleared, so a refused size leaves the cached entries in
    // place. The sides are set back to the limit so that a later reset passes the test.
    if (packer.textureWidth > limit || packer.textureHeight > limit)
    {
        ErrorStringObject(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max "
                                 "size %i). Try using less text or a smaller font size.",
                              m_Owner.GetName(), int(limit))
                              .c_str(),
            m_Owner.GetInstanceID());
        packer.textureWidth = packer.textureHeight = limit;
        return false;
    }
    m_CharacterRects.clear();
    m_Cache.clear();
    Texture2D* texture = m_Owner.GetTexture2D();
    if (texture == nullptr)
        return false;
    texture->SetIsReadable(true);
    const int32_t w = int32_t(packer.textureWidth), h = int32_t(packer.textureHeight);
    // Storage of the right size that is uploaded and still has its CPU pixels is reused and only
    // cleared.
    if (texture->GetDataWidth() != w || texture->GetDataHeight() != h || !texture->IsUploaded() || texture->GetUniquePixelData() == nullptr)
    {
        if (!texture->InitTexture(w, h, TextureFormat::kAlpha8, 0, 1, 1, nullptr, 0))
            return false;
    }
    // Glyph writes cover just the glyph's own pixels, so the padding and spacing around them rely
    // on this clearing.
    ImageBuffer image;
    if (texture->GetWritableImage(image, 0, 0))
        image.Fill(ColorRGBA32(0, 0, 0, 0), 3);
    texture->RebuildMipMapsAndUpload();
    packer.Reset();
    // Packer Reset also runs when the packer moves on to its next square, so the index is set back
    // separately here.
    packer.squareIndex = 0;
    // The square is at least eight font sizes, rounded up (size 20 gives 256), does not shrink
    // from its earlier side and is limited by the texture width.
    packer.square = std::min(packer.textureWidth, std::max(packer.square, NextPowerOfTwo(uint64_t(std::max(m_Owner.m_FontSize, 0)) * 8)));
    return true;
}

// Renders one glyph, finds it a slot, writes its pixels and records its entry. False means that no
// slot was left in the current square or those after it; the caller then resets or grows the
// texture and starts its set again.
bool FontImpl::AddCharacterToTexture(int32_t character, int32_t size, float scale, uint32_t style)
{
    uint32_t width = 0, rows = 0;
    int32_t pitch = 0;
    Rectf vert(0, 0, 0, 0);
    float advance = 0.0f;
    // The default style affects the rendering only. The entry below is stored under the requested
    // style, the one CacheFontForText looks up.
    const uint8_t* rendered = GetRenderGlyphFunction()(*this, width, rows, pitch, vert, advance, character, size, scale, style | m_DefaultStyle);
    // The rendered pixels are borrowed from FreeType until its next call: copied here at once.
    std::vector<uint8_t> pixels;
    bool flipped = false;
    int32_t w = int32_t(width), h = int32_t(rows);
    if (rendered == nullptr)
    {
        // A blank glyph with no area keeps its advance; one that has a size but came without
        // pixels loses it. Both still get a slot and an entry.
        if (uint64_t(width) * rows != 0)
            advance = 0.0f;
        w = h = 0;
    }
    else
    {
        const int32_t sourcePitch = std::abs(pitch);
        // Glyphs wider than tall are stored turned, with rows and columns exchanged and both
        // reversed. For 3x2 pixels, source (0,0) lands at index 2*2+1 = 5, the last one, and (2,1)
        // at index 0. From the swap on, w and h are the stored dimensions.
        if (w > h)
        {
            pixels.resize(size_t(w) * size_t(h));
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i)
                    pixels[size_t(w - 1 - i) * size_t(h) + size_t(h - 1 - j)] = rendered[size_t(j) * size_t(sourcePitch) + size_t(i)];
            std::swap(w, h);
            flipped = true;
        }
        else
        {
            pixels.resize(size_t(w) * size_t(h));
            for (int32_t j = 0; j < h; ++j)
                std::copy(rendered + size_t(j) * size_t(sourcePitch), rendered + size_t(j) * size_t(sourcePitch) + size_t(w), pixels.data() + size_t(j) * size_t(w));
        }
    }
    // Stored padding and spacing outside what a texture can hold would overflow the slot sizes.
    const int32_t p = std::clamp(m_CharacterPadding, 0, 256);
    const int32_t spacing = std::clamp(m_CharacterSpacing, 0, 256);
    // Padding is in texture pixels while the quad is unscaled, hence the division: 2 pixels at
    // scale 2 add 1 unit per side. The quad hangs from its top with a negative height, so y 10 and
    // height -8 become 11 and -10.
    const float d = float(p) / scale;
    vert.x -= d;
    vert.y += d;
    vert.width += 2.0f * d;
    vert.height -= 2.0f * d;
    // Padding lies on both sides, spacing only to the right and below: width 10 with padding 1 and
    // spacing 1 takes 13.
    const int32_t sw = spacing + w + 2 * p;
    const int32_t sh = spacing + h + 2 * p;
    CharacterPacker& packer = m_Packer;
    // Every square has the same side: a slot larger than it fits none, and walking them all
    // (65536 squares of side 1) would find nothing.
    if (uint32_t(sw) > packer.square || uint32_t(sh) > packer.square)
        return false;
    // Tries the free corners from the cursor to the end, then once more from the first corner,
    // then moves to the next square. Earlier squares are not revisited until the texture is reset.
    for (;;)
    {
        const bool fromStart = packer.cursor == packer.corners.begin();
        for (auto corner = packer.cursor; corner != packer.corners.end(); ++corner)
        {
            CharacterPackerRect r{corner->first, corner->second, sw, sh};
            if (!IsAreaFree(r))
                continue;
            // Slides the slot left and then up, pixel by pixel, to close gaps beside its
            // neighbours.
            for (CharacterPackerRect left{r.x - 1, r.y, sw, sh}; IsAreaFree(left); left.x -= 1)
                r.x = left.x;
            for (CharacterPackerRect up{r.x, r.y - 1, sw, sh}; IsAreaFree(up); up.y -= 1)
                r.y = up.y;
            packer.placed.push_back(r);
            // The successor is taken before the erase, which invalidates the iterator and possibly
            // the cursor with it.
            auto next = std::next(corner);
            packer.corners.erase(corner);
            packer.cursor = next;
            // Set insertions leave the cursor valid, wherever the new corners sort.
            if (uint32_t(r.x + sw) < packer.square)
                packer.corners.insert({r.x + sw, r.y});
            if (uint32_t(r.y + sh) < packer.square)
                packer.corners.insert({r.x, r.y + sh});
            // Squares are numbered row by row: side 256, index 5 and width 1024 give origin 1280,
            // so x 256 and y 256.
            const uint32_t origin = packer.square * packer.squareIndex;
            const int32_t ox = int32_t(origin % packer.textureWidth);
            const int32_t oy = int32_t(packer.square * (origin / packer.textureWidth));
            const int32_t tx = r.x + ox, ty = r.y + oy;
            if (!pixels.empty())
                if (Texture2D* texture = m_Owner.GetTexture2D())
                    WriteGlyphPixels(*texture, pixels.data(), w, h, w, tx + p, ty + p);
            const float W = float(packer.textureWidth), H = float(packer.textureHeight);
            // Starts at the slot's lower edge with a negative height, and includes the padding, as
            // the quad does, but not the spacing.
            const Rectf uv(float(tx) / W, float(ty + h + 2 * p) / H, float(w + 2 * p) / W, -float(h + 2 * p) / H);
            AddCharacterInfoEntry(uv, vert, advance, character, flipped, size, style, scale);
            return true;
        }
        if (!fromStart)
        {
            packer.cursor = packer.corners.begin();
            continue;
        }
        const uint64_t squares = uint64_t(packer.textureHeight / packer.square) * uint64_t(packer.textureWidth / packer.square);
        // A 1024x512 texture with side 256 has 8 squares, so index 7 is the last.
        if (uint64_t(packer.squareIndex) + 1 >= squares)
            return false;
        ++packer.squareIndex;
        packer.Reset();
    }
}

// Collects the distinct glyphs of the text first, then adds the uncached ones. If one does not
// fit, the texture is reset, perhaps larger, and the whole set is added again. False for a dynamic
// font means a bad scale or a texture that could not be set up or grown.
bool FontImpl::CacheFontForText(const uint16_t* text, int32_t length, int32_t size, float scale, uint32_t style, const RichTextTag* tags, int32_t tagCount)
{
    if (!IsDynamic())
        return true;
    if (m_Owner.GetTexture2D() == nullptr && !ResetCachedTexture())
        return false;
    // Written as a negation so that NaN is refused too; the scale is a divisor later.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return false;
    std::vector<CharacterInfo> needed;
    int64_t neededSum = 0;
    int32_t largest = 0;
    // Keeps the set sorted and free of duplicates, so that a repeated glyph does not inflate the
    // area estimate.
    auto addNeeded = [&](const CharacterInfo& key) {
        auto at = std::lower_bound(needed.begin(), needed.end(), key, CharacterInfoLess());
        if (at != needed.end() && !CharacterInfoLess()(key, *at))
            return;
        needed.insert(at, key);
        neededSum += int64_t(key.size) * key.size;
        largest = std::max(largest, key.size);
    };
    std::vector<TextFormat> stack(1);
    stack[0].style = int32_t(style);
    stack[0].size = size;
    int32_t nextTag = 0;
    // ASCII characters already in the set under the current format: a repeat costs one bit test.
    uint64_t seen[2] = {0, 0};
    for (int32_t i = 0; i < length; ++i)
    {
        if (tags != nullptr)
        {
            // Adjacent tags are consumed together and their text is skipped. This needs the tags
            // in order of start. Each one may change the format, so the seen bits no longer hold.
            while (nextTag < tagCount && tags[nextTag].start <= i && i < length)
            {
                ApplyRichTextTag(tags[nextTag], stack);
                i += tags[nextTag].length;
                ++nextTag;
                seen[0] = seen[1] = 0;
            }
            if (i >= length)
                break;
        }
        const uint16_t unit = text[i];
        if (unit < 128)
        {
            // Code 65 is bit 1 of the second word.
            uint64_t& word = seen[unit >> 6];
            const uint64_t bit = uint64_t(1) << (unit & 63);
            if ((word & bit) != 0)
                continue;
            word |= bit;
        }
        CharacterInfo key;
        key.index = GetCharacterIndex(text[i]);
        key.size = CapSize(stack.back().size, m_Owner.m_FontSize);
        key.style = uint32_t(stack.back().style);
        key.scale = scale;
        addNeeded(key);
    }
    bool added = false;
    bool wasReset = false;
    for (;;)
    {
        bool fits = true;
        for (const CharacterInfo& entry : needed)
        {
            // The sum wraps at 16 bits: index 65530 with offset 10 gives 4.
            const int32_t code = int32_t((uint32_t(m_AsciiStartOffset) + entry.index) % 65536u);
            if (!IsRenderableCharacter(code))
                continue;
            if (IsCharacterCached(code, entry.size, scale, entry.style))
                continue;
            if (!AddCharacterToTexture(code, entry.size, scale, entry.style))
            {
                fits = false;
                break;
            }
            added = true;
        }
        if (fits)
            break;
        const int32_t glyphSize = int32_t(std::floor(float(largest) * scale + 0.5f));
        // A reset nested inside the refresh of another reset grows instead: resetting back and forth
        // between two texts whose glyphs do not fit together would never end.
        if (wasReset || m_NestingCounter > 0)
            GrowTexture(glyphSize);
        else
        {
            // Squared glyph size held per texture pixel, estimated from what the cache holds now;
            // an empty cache leaves this default.
            float coverage = 2.0f;
            if (!m_Cache.empty())
            {
                int64_t total = 0;
                const int32_t frame = GetFontFrameCount();
                const std::vector<CharacterInfo> cached = m_Cache;
                for (const CharacterInfo& entry : cached)
                {
                    total += int64_t(entry.size) * entry.size;
                    // Glyphs already used in this frame join the set before its area is worked
                    // out, so the new size allows for them.
                    if (entry.lastUsedFrame == frame)
                    {
                        CharacterInfo key;
                        key.index = entry.index;
                        key.size = entry.size;
                        key.style = entry.style;
                        key.scale = entry.scale;
                        addNeeded(key);
                    }
                }
                if (total >= 1)
                    coverage = float(double(total) / (double(m_Packer.textureWidth) * double(m_Packer.textureHeight)));
            }
            // With coverage 0.5, a sum of 20000 needs 44000.5 pixels and 256x256 is kept; 40000
            // needs 88000.5 and grows it to 256x512. Growth ends once the height passes the
            // maximum, which ResetCachedTexture then reports.
            const double neededArea = double(neededSum) / coverage * 1.1 + 0.5;
            while (double(m_Packer.textureWidth) * double(m_Packer.textureHeight) < neededArea && m_Packer.textureHeight <= kMaxDynamicFontTextureSize)
                GrowTexture(glyphSize);
        }
        if (!ResetCachedTexture())
            return false;
        // If the set still does not fit, the next round grows the texture instead of repeating the
        // same reset. Glyphs added before the reset are gone, so they no longer call for an
        // upload.
        wasReset = true;
        added = false;
    }
    if (added)
        if (Texture2D* texture = m_Owner.GetTexture2D())
            texture->RebuildMipMapsAndUpload();
    if (wasReset)
    {
        // Texts laid out earlier hold coordinates from before the reset. The raised counter makes
        // requests from inside the refresh grow the texture, and leaves the notification to the
        // outermost call.
        ++m_NestingCounter;
        RefreshTextMeshes();
        --m_NestingCounter;
        if (m_NestingCounter == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

// Returns how many leading characters fit, or -1 on reaching one with zero advance. Advances 5, 5,
// 5 with a maximum of 12 give 2; a width exactly equal to the maximum still fits.
int32_t FontImpl::CountCharactersThatFit(const uint16_t* text, int32_t length, float maxWidth, int32_t size, uint32_t style)
{
    if (IsDynamic())
        CacheFontForText(text, length, size, 1.0f, style);
    float width = 0.0f;
    for (int32_t i = 0; i < length; ++i)
    {
        const float a = GetCharacterAdvance(text[i], size, style, 1.0f, nullptr);
        if (a == 0.0f)
            return -1;
        width += a;
        if (width > maxWidth)
            return i;
    }
    return length;
}

void FontImpl::InvokeTextureRebuilt()
{
    InvokeFontTextureRebuilt(m_Owner);
}
