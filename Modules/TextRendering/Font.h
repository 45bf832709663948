// Font: the asset all text drawing goes through. A bitmap font carries a fixed character table
// whose glyphs lie in a texture asset; a dynamic font (convert case -2) renders glyphs on demand
// from embedded or installed TrueType data into a texture it owns (DynamicFontTexture.cpp).
// FontImpl holds the character table, its sorted lookup cache, the packer and the face cache.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class Material;
class Texture;
class Texture2D;
class FaceCache;
class Font;

// Style bits shared by the font, the font engine and the layout.
inline constexpr int kFontStyleBold = 1;
inline constexpr int kFontStyleItalic = 2;
inline constexpr int kMaxFontSize = 500;
inline constexpr int kDynamicFontConvertCase = -2;

struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu;
    Rectf uv = Rectf(0, 0, 0, 0);
    Rectf vert = Rectf(0, 0, 0, 0);
    float advance = 0.0f;
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Character cache order: index up, size up, style down, scale up.
struct CharacterInfoLess
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.size != b.size)
            return a.size < b.size;
        if (a.style != b.style)
            return a.style > b.style;
        return a.scale < b.scale;
    }
};

struct KerningEntry
{
    uint16_t first = 0;
    uint16_t second = 0;
    float amount = 0.0f;
};

// One amount per character pair, ordered by (first, second); stored as a "map" of pairs.
class KerningTable
{
public:
    typedef KerningEntry value_type;
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear() { m_Entries.clear(); }
    // Replaces the amount of an existing pair.
    void Set(uint16_t first, uint16_t second, float amount);
    // Exact pair only; false when absent.
    bool Find(uint16_t first, uint16_t second, float& amount) const;
    // Whether some pair starts with the character.
    bool StartsAnyPair(uint16_t first) const;
    const std::vector<KerningEntry>& GetEntries() const { return m_Entries; }
    std::vector<KerningEntry>& GetEntriesForTransfer() { return m_Entries; }
    // After reading: order restored and repeated pairs dropped (the first wins).
    void Normalize();

private:
    std::vector<KerningEntry> m_Entries;
};

struct CharacterPackerRect
{
    int32_t x, y, width, height;
};

struct CharacterPacker
{
    struct CornerLess
    {
        bool operator()(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) const
        {
            const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
            if (sa != sb)
                return sa < sb;
            return a.first < b.first;
        }
    };
    typedef std::set<std::pair<int32_t, int32_t>, CornerLess> CornerSet;

    std::vector<CharacterPackerRect> placed;
    CornerSet corners;
    CornerSet::iterator cursor;
    uint32_t textureWidth = 256;
    uint32_t textureHeight = 256;
    uint32_t square = 1;
    uint32_t squareIndex = 0;

    CharacterPacker() { Reset(); }
    CharacterPacker(const CharacterPacker&) = delete;
    CharacterPacker& operator=(const CharacterPacker&) = delete;
    void Reset()
    {
        placed.clear();
        corners.clear();
        cursor = corners.insert({0, 0}).first;
    }
};

struct RichTextTag;

class FontImpl
{
public:
    explicit FontImpl(Font& owner);
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    void Reset();
    void OnLoaded(int32_t awakeMode);
    bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }
    Font& GetOwner() const { return m_Owner; }

    uint32_t GetCharacterIndex(int32_t character) const;
    float GetCharacterAdvance(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags);
    void GetCharacterRenderInfo(int32_t character, int32_t size, uint32_t style, float scale, Rectf& vert, Rectf& uv, bool& flipped, int32_t* flags);
    // The entry of the lookup key, or null (one search for the advance and the render info).
    const CharacterInfo* FindCharacter(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags)
    {
        return FindInCache(character, size, style, scale, flags);
    }
    bool HasCharacterInTexture(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags);
    bool HasCharacter(int32_t character, int32_t size, uint32_t style);
    void SetFontNames(const dynamic_array<EngineString>& names);
    float GetSpaceAdvance();
    void BuildCharacterCache();
    const std::vector<CharacterInfo>& GetCharacterCache() const { return m_Cache; }

    // Dynamic texture (DynamicFontTexture.cpp). Tags give the sized and styled runs of rich text.
    bool CacheFontForText(const uint16_t* text, int32_t length, int32_t size, float scale, uint32_t style,
        const RichTextTag* tags = nullptr, int32_t tagCount = 0);
    int32_t CountCharactersThatFit(const uint16_t* text, int32_t length, float maxWidth, int32_t size, uint32_t style);
    bool AddCharacterToTexture(int32_t character, int32_t size, float scale, uint32_t style);
    void AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, int32_t character, bool flipped, int32_t size, uint32_t style, float scale);
    bool ResetCachedTexture();
    void GrowTexture(int32_t glyphSize);
    bool IsAreaFree(const CharacterPackerRect& r) const;
    void ResetPacker() { m_Packer.Reset(); }
    void InvokeTextureRebuilt();
    bool IsCharacterCached(int32_t character, int32_t size, float scale, uint32_t style);
    CharacterPacker& GetPacker() { return m_Packer; }
    const CharacterPacker& GetPacker() const { return m_Packer; }

    // Closes every opened face (before the font data moves, and before the library goes).
    void CloseFaces();
    FaceCache& GetFaceCache() { return *m_FaceCache; }

    KerningTable m_KerningValues;
    float m_Tracking;
    int32_t m_CharacterSpacing;
    int32_t m_CharacterPadding;
    int32_t m_AsciiStartOffset;
    bool m_UseLegacyBoundsCalculation;
    int32_t m_ConvertCase;
    float m_PixelScale;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<uint8_t> m_FontData;
    dynamic_array<EngineString> m_FontNames;
    dynamic_array<PPtr<Font>> m_FallbackFonts;
    uint32_t m_DefaultStyle;
    float m_Ascent;
    float m_Descent;
    int32_t m_FontRenderingMode;
    int32_t m_NestingCounter;

private:
    // Lower bound of the key in the cache; null when absent.
    CharacterInfo* FindInCache(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags);
    void InsertIntoCache(const CharacterInfo& info);

    Font& m_Owner;
    std::vector<CharacterInfo> m_Cache;
    CharacterPacker m_Packer;
    FaceCache* m_FaceCache;
    friend class Font;
};

class Font : public NamedObject
{
public:
    explicit Font(MemLabel label);
    ~Font() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void Reset() override;
    void OnLoaded() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    // m_Texture when it resolves, else the default material's "_MainTex", else 0.
    PPtr<Texture> GetTexture() const;
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    Texture2D* GetTexture2D() const;
    float GetAscent() const { return m_Impl->m_Ascent; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    FontImpl& GetImpl() const { return *m_Impl; }

    // A run-time dynamic font with its texture and material ("Font.shader").
    static Font* CreateDynamicFont(const dynamic_array<EngineString>& names, int32_t size);

    static void InitializeClass();
    static void CleanupClass();

    float m_LineSpacing;
    int32_t m_FontSize;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;

private:
    FontImpl* m_Impl;
};

bool RegisterFontClass();
// The built-in "Arial.ttf" font of the default resources, looked up once; null when the table has
// none (tests, or data written without it).
Font* GetBuiltinFont();
// Tests replace the built-in font (null restores the lookup).
void SetBuiltinFontForTests(Font* font);
// The frame count glyph stamps use (the time manager's, 0 without one).
int32_t GetFontFrameCount();
// Tests step the frame count themselves (overridden false: the time manager's again).
void SetFontFrameCountForTests(bool overridden, int32_t frame);
// Drops every cached text mesh and rebuilds every live TextMesh (after a texture reset).
void RefreshTextMeshes();
// Every live font's texture emptied and made again (the graphics device was re-created).
void ResetAllFontTextures();
