// The font asset: its stored form with the old versions' conversions, the character table and its
// sorted cache, lookups by (character, size, style, scale), loading and run-time creation.
#include "Modules/TextRendering/Font.h"

#include "Modules/TextRendering/FontEngine.h"
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// The variable exists for its initialiser, which registers the class during static initialisation.
const bool s_FontRegistered = RegisterFontClass();

// Not owned. ~Font clears it when that font dies, so it doesn't dangle.
Font* s_BuiltinFont = nullptr;
// Set once a search has run, whether or not it found a font.
bool s_BuiltinFontLooked = false;
bool s_BuiltinFontOverridden = false;

// Finds the live object for an ID, or loads it, and returns null for ID 0, a failed load or an
// object of another type. The call can therefore load an asset, even from a getter.
template<class T>
T* ResolvePPtr(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    if (object == nullptr)
        object = LoadObjectByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(T::GetTypeRecord()))
        return nullptr;
    return static_cast<T*>(object);
}

int32_t ClampStoredFontSize(float stored)
{
    // Truncated toward zero; a NaN or a value beyond the int range from damaged data becomes 0 or
    // the cap instead of undefined behaviour.
    if (!(stored == stored))
        return 0;
    // 2147483520 is the largest float below 2^31. The next float is 2^31 itself, which an int32_t
    // can't hold.
    if (stored >= 2147483520.0f)
        return INT32_MAX;
    if (stored <= -2147483520.0f)
        return INT32_MIN;
    return int32_t(stored);
}

// A stored "pair" node: the kerning map's elements and keys, and the legacy per-character kerning
// of grid fonts.
template<class First, class Second>
struct StoredPair
{
    First first{};
    Second second{};
    // The stored type name, which has to stay "pair" for the type to match saved data.
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
// Here first is the character code and second its advance in cells; see the grid conversion in
// Font::Transfer.
typedef StoredPair<int32_t, float> LegacyKerning;
typedef StoredPair<uint16_t, uint16_t> KerningPairKey;
// The key is itself a pair, so a record is stored as ((first, second), amount).
typedef StoredPair<KerningPairKey, float> KerningPairRecord;

// A vector of pairs whose stored type name is "map".
struct KerningMapForTransfer
{
    dynamic_array<KerningPairRecord> records;
};
}

// Stores the records as a plain array under the type name "map". The order written is that of the
// vector, which Font::Transfer fills from the sorted kerning table.
template<>
struct SerializeTraits<KerningMapForTransfer>
{
    typedef KerningPairRecord ElementType;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(KerningMapForTransfer& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.records);
    }
};

// The order of the calls is the stored layout. Size, style, scale and lastUsedFrame are not
// stored; BuildCharacterCache later fills in a size of 0.
template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    // The bool before this takes less than an alignment unit, so the next element would be
    // misplaced without the padding.
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Entries that are not of version 2 have no advance of their own, so the glyph's width
        // serves: a vert 7 wide gives an advance of 7. This needs the type tree reader, the one
        // that knows the stored version.
        if (!transfer.IsStoredVersion(2))
            advance = vert.width;
    }
}

// Keeps m_Entries sorted by (first, second) with one entry per pair, which the binary searches in
// Find and StartsAnyPair rely on. Setting an existing pair replaces its amount.
void KerningTable::Set(uint16_t first, uint16_t second, float amount)
{
    KerningEntry entry{first, second, amount};
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), entry, [](const KerningEntry& a, const KerningEntry& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    if (at != m_Entries.end() && at->first == first && at->second == second)
        at->amount = amount;
    else
        m_Entries.insert(at, entry);
}

// On a miss, amount is left as the caller had it.
bool KerningTable::Find(uint16_t first, uint16_t second, float& amount) const
{
    KerningEntry key{first, second, 0.0f};
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const KerningEntry& a, const KerningEntry& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    if (at == m_Entries.end() || at->first != first || at->second != second)
        return false;
    amount = at->amount;
    return true;
}

// Searches for (first, 0), the smallest pair that could start with this character, so the search
// stops at its first pair if it has one. With the pairs (65, 86) and (70, 65), asking for 66 stops
// at 70 and gives false.
bool KerningTable::StartsAnyPair(uint16_t first) const
{
    KerningEntry key{first, 0, 0.0f};
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const KerningEntry& a, const KerningEntry& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    return at != m_Entries.end() && at->first == first;
}

// Restores the order and uniqueness after the entries were filled directly. The sort is stable, so
// of two equal pairs the one stored first stays: (65, 86, -1) before (65, 86, -2) leaves -1.
void KerningTable::Normalize()
{
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const KerningEntry& a, const KerningEntry& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(),
                        [](const KerningEntry& a, const KerningEntry& b) { return a.first == b.first && a.second == b.second; }),
        m_Entries.end());
}

namespace
{
bool s_FrameCountOverridden = false;
int32_t s_FrameCountForTests = 0;
}

void SetFontFrameCountForTests(bool overridden, int32_t frame)
{
    s_FrameCountOverridden = overridden;
    s_FrameCountForTests = frame;
}

// Gives 0 while there is no time manager, so glyphs can be stamped before the player has one.
int32_t GetFontFrameCount()
{
    if (s_FrameCountOverridden)
        return s_FrameCountForTests;
    TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Searches for the built-in font once and remembers the result. While the resource table isn't
// ready it returns null without noting a search, so a later call tries again.
Font* GetBuiltinFont()
{
    if (s_BuiltinFontOverridden)
        return s_BuiltinFont;
    if (!s_BuiltinFontLooked)
    {
        BuiltinResources& table = GetBuiltinResources();
        if (!table.IsReady())
            return nullptr;
        // Set before the result is known, so a failed search isn't repeated on each call.
        // CleanupClass and SetBuiltinFontForTests clear it.
        s_BuiltinFontLooked = true;
        Object* found = FindBuiltinResource(table, &kTypeRecordFont, EngineString("Arial.ttf", kMemTempAlloc));
        s_BuiltinFont = found != nullptr && found->IsDerivedFrom(&kTypeRecordFont) ? static_cast<Font*>(found) : nullptr;
    }
    // The resource may have been unloaded since.
    if (s_BuiltinFont != nullptr && FindObjectByInstanceID(s_BuiltinFont->GetInstanceID()) != s_BuiltinFont)
        s_BuiltinFont = nullptr;
    return s_BuiltinFont;
}

// Null ends the override, and since the search flag is cleared as well, the next GetBuiltinFont
// searches the resources again.
void SetBuiltinFontForTests(Font* font)
{
    s_BuiltinFont = font;
    s_BuiltinFontOverridden = font != nullptr;
    s_BuiltinFontLooked = false;
}

bool RegisterFontClass()
{
    return SetEngineClassFunctions(kTypeRecordFont, ProduceEngineObject<Font>, sizeof(Font), Font::InitializeClass, nullptr, Font::CleanupClass);
}

const TypeRecord* Font::GetTypeRecord() { return &kTypeRecordFont; }

void Font::InitializeClass()
{
    kTypeRecordFont.module = "TextRendering";
    InitializeFontEngine();
}

// Forgets the built-in font and the search, so that a later InitializeClass starts afresh.
void Font::CleanupClass()
{
    CleanupFontEngine();
    s_BuiltinFont = nullptr;
    s_BuiltinFontLooked = false;
}

Font::Font(MemLabel label)
    : NamedObject(label), m_LineSpacing(0.1f), m_FontSize(0), m_Impl(nullptr)
{
    // Placement new into memory from the engine's allocator. ~Font must undo it in two steps, with
    // the same memory label.
    m_Impl = new (KavriMallocAligned(sizeof(FontImpl), label, 16, __FILE__, __LINE__)) FontImpl(*this);
}

Font::~Font()
{
    // GetBuiltinFont reads the instance ID through this pointer, so it must not outlive the font.
    if (s_BuiltinFont == this)
        s_BuiltinFont = nullptr;
    m_Impl->~FontImpl();
    KavriFree(m_Impl, GetMemoryLabel());
}

// The font size, names, font data and character table keep their values; FontImpl::Reset covers
// just three fields.
void Font::Reset()
{
    NamedObject::Reset();
    m_Impl->Reset();
    m_LineSpacing = 0.1f;
}

void Font::OnLoaded()
{
    NamedObject::OnLoaded();
    m_Impl->OnLoaded(GetAwakeModeInProgress());
}

// The font's own texture comes first, then the default material's _MainTex, then an empty
// reference. Either lookup may load the object.
PPtr<Texture> Font::GetTexture() const
{
    if (ResolvePPtr<Texture>(m_Texture.GetInstanceID()) != nullptr)
        return m_Texture;
    if (Material* material = ResolvePPtr<Material>(m_DefaultMaterial.GetInstanceID()))
        if (Texture* texture = material->GetTexture(PropertyNameToID("_MainTex")))
            return PPtr<Texture>(texture->GetInstanceID());
    return PPtr<Texture>();
}

// Null also when the texture found is of a kind other than Texture2D.
Texture2D* Font::GetTexture2D() const
{
    return ResolvePPtr<Texture2D>(GetTexture().GetInstanceID());
}

// The sequence of calls is the file format, so a field can't be moved or added without a new
// version. Conversions from older versions are compiled for the type tree reader alone; the other
// readers take the data to be in the current layout.
template<typename TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;

    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    // Version 1 stored the line spacing less one: 0.1 becomes 1.1.
    if constexpr (kSafeRead)
        if (transfer.IsStoredVersion(1))
            m_LineSpacing += 1.0f;
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // The size is stored as a float but kept as an integer, so it passes through a local and is
    // clamped on reading.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = ClampStoredFontSize(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
    if constexpr (TransferFunction::IsReading())
    {
        // The convert case just read decides: a dynamic font drops whatever table the file holds.
        dynamic_array<CharacterInfo> rects(kMemFont);
        transfer.Transfer(rects, "m_CharacterRects");
        if (impl.IsDynamic())
            impl.m_CharacterRects.clear();
        else
            impl.m_CharacterRects.swap(rects);
    }
    else
    {
        // A dynamic font's table holds glyphs rendered at run time, which can be rendered again,
        // so an empty table is written.
        dynamic_array<CharacterInfo> empty(kMemFont);
        transfer.Transfer(impl.IsDynamic() ? empty : impl.m_CharacterRects, "m_CharacterRects");
    }
    {
        // The kerning table is a flat sorted list in memory and a map in the file, so it goes
        // through this temporary in both directions.
        KerningMapForTransfer map;
        if constexpr (!TransferFunction::IsReading())
            for (const KerningEntry& entry : impl.m_KerningValues.GetEntries())
                map.records.push_back(KerningPairRecord{KerningPairKey{entry.first, entry.second}, entry.amount});
        transfer.Transfer(map, "m_KerningValues", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            std::vector<KerningEntry>& entries = impl.m_KerningValues.GetEntriesForTransfer();
            entries.clear();
            for (const KerningPairRecord& record : map.records)
                entries.push_back(KerningEntry{record.first.first, record.first.second, record.second});
            // The file's order can't be relied on, and Find needs sorted entries without
            // duplicates.
            impl.m_KerningValues.Normalize();
        }
    }
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kHideInEditorMask);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // FreeType keeps pointers into the embedded data: the faces close before it changes.
        impl.CloseFaces();
    }
    transfer.Transfer(impl.m_FontData, "m_FontData", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_Ascent, "m_Ascent", kHideInEditorMask);
    // Up to version 4 no descent was stored, so it is worked out as ascent minus line spacing: 12
    // - 15 gives -3. Both values have to be read before this point.
    bool readDescent = true;
    if constexpr (kSafeRead)
        readDescent = !transfer.IsStoredVersionAtMost(4);
    if (readDescent)
        transfer.Transfer(impl.m_Descent, "m_Descent", kHideInEditorMask);
    else
        impl.m_Descent = impl.m_Ascent - m_LineSpacing;
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
    transfer.Transfer(impl.m_FontNames, "m_FontNames", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_FallbackFonts, "m_FallbackFonts", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (kSafeRead)
    {
        // Up to version 3 a font could be a grid of equal cells. It is turned into an ordinary
        // character table here, in cell units, and OnLoaded scales it to pixels once the texture
        // can be reached.
        if (transfer.IsStoredVersionAtMost(3))
        {
            bool gridFont = false;
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                int32_t countX = 0, countY = 0;
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                dynamic_array<LegacyKerning> perCharacter(kMemTempAlloc);
                transfer.Transfer(perCharacter, "m_PerCharacterKerning");
                // A grid beyond 256 x 256 cells is damaged data, not a font.
                if (countX > 0 && countY > 0 && countX <= 256 && countY <= 256)
                {
                    // The negative sign marks the scale as unfinished: it holds the column count
                    // until OnLoaded divides it by the texture's width.
                    impl.m_PixelScale = -float(countX);
                    impl.m_CharacterRects.clear();
                    const float w = 1.0f / float(countX), h = 1.0f / float(countY);
                    for (int32_t i = 0; i < countX * countY; ++i)
                    {
                        const int32_t column = i % countX, row = i / countX;
                        const float x = float(column) * w;
                        // Cells are counted from the top left, while v runs upward. In a 16 x 16
                        // grid, cell 17 is column 1, row 1, so x is 0.0625 and top is 0.9375.
                        const float top = 1.0f - float(row) * h;
                        CharacterInfo info;
                        // Width and height are the differences of the rounded edges, so they can
                        // differ from w and h in the last bit.
                        info.uv = Rectf(x, top - h, (x + w) - x, top - (top - h));
                        // One cell wide and high, with an advance of one cell; OnLoaded turns both
                        // into pixels.
                        info.vert = Rectf(0, 0, 1, -1);
                        info.advance = 1.0f;
                        // The kerning is keyed by character code and the cells by number: with a
                        // start offset of 32, code 65 sets the advance of cell 33. If a code is
                        // listed twice, the last one counts.
                        for (const LegacyKerning& kerning : perCharacter)
                            if (kerning.first - impl.m_AsciiStartOffset == i)
                                info.advance = kerning.second;
                        // The cell number is also what GetCharacterIndex yields after taking off
                        // the start offset, so lookups match.
                        info.index = uint32_t(i);
                        impl.m_CharacterRects.push_back(info);
                    }
                }
            }
        }
    }
    transfer.Transfer(impl.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", kHideInEditorMask);
    transfer.Align();
}

// The template's body is in this file, so the transfer types used elsewhere need their instances
// made here.
template void Font::Transfer(StreamWriteTransfer& transfer);
template void Font::Transfer(StreamReadTransfer& transfer);
template void Font::Transfer(PPtrRemapTransfer& transfer);
template void Font::Transfer(TypeTreeBuildTransfer& transfer);
template void Font::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Font)

FontImpl::FontImpl(Font& owner)
    : m_Tracking(1.0f), m_CharacterSpacing(0), m_CharacterPadding(1), m_AsciiStartOffset(0), m_UseLegacyBoundsCalculation(false),
      m_ConvertCase(0), m_PixelScale(0.1f), m_CharacterRects(kMemFont), m_FontData(kMemFont), m_FontNames(kMemFont),
      m_FallbackFonts(kMemFont), m_DefaultStyle(0), m_Ascent(0.0f), m_Descent(0.0f), m_FontRenderingMode(0), m_NestingCounter(0),
      m_Owner(owner), m_FaceCache(CreateFaceCache())
{
}

// The faces point into m_FontData, so they are destroyed in the body, before the members go.
FontImpl::~FontImpl()
{
    DestroyFaceCache(m_FaceCache);
    m_FaceCache = nullptr;
}

// Closes the faces but keeps the cache object, so new faces can be opened later.
void FontImpl::CloseFaces()
{
    if (m_FaceCache != nullptr)
        CloseAllFaces(*m_FaceCache);
}

void FontImpl::Reset()
{
    m_Tracking = 1.0f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

// Turns a character into the table's index. Convert case 1 folds to upper case and 2 to lower
// case, and both look at the low byte alone: 'a' with case 1 and offset 32 gives 65 - 32 = 33.
uint32_t FontImpl::GetCharacterIndex(int32_t character) const
{
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        int32_t b = character & 0xFF;
        if (m_ConvertCase == 1 && b >= 'a' && b <= 'z')
            b -= 32;
        else if (m_ConvertCase == 2 && b >= 'A' && b <= 'Z')
            b += 32;
        // The byte is read as signed, so values from 128 up turn negative before the offset: 0xE9
        // becomes -23, which as unsigned is 4294967273.
        return uint32_t(int32_t(int8_t(uint8_t(b))) - m_AsciiStartOffset);
    }
    // A character below the start offset wraps to a very large index.
    return uint32_t(character - m_AsciiStartOffset);
}

// Builds a key from the arguments and looks it up in the sorted m_Cache. Size 0 means the font's
// own size. The pointer is into the cache, so it holds until the next insertion or rebuild.
CharacterInfo* FontImpl::FindInCache(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags)
{
    CharacterInfo key;
    key.index = GetCharacterIndex(character);
    if (size == 0)
        size = m_Owner.m_FontSize;
    // Larger sizes are looked up as kMaxFontSize.
    key.size = std::min(size, kMaxFontSize);
    key.style = style;
    // A font that isn't dynamic can't render other sizes or styles, so the key falls back and
    // flags tells the caller: bit 1 for another size, bit 2 for a style. For a font of size 0, a
    // request for 20 looks for size 0 and sets bit 1. Bits are only added, so the caller must
    // start from a cleared value.
    if (!IsDynamic())
    {
        if (key.size != m_Owner.m_FontSize)
        {
            key.size = 0;
            if (flags != nullptr)
                *flags |= 1;
        }
        if (key.style != 0)
        {
            key.style = 0;
            if (flags != nullptr)
                *flags |= 2;
        }
    }
    key.scale = scale;
    auto at = std::lower_bound(m_Cache.begin(), m_Cache.end(), key, CharacterInfoLess());
    // The search stops at the first entry not less than the key; if the key is less than that
    // entry, there is no match.
    if (at == m_Cache.end() || CharacterInfoLess()(key, *at))
        return nullptr;
    return &*at;
}

// Keeps the cache sorted, as FindInCache needs. An equal entry already there stays and the new one
// is dropped.
void FontImpl::InsertIntoCache(const CharacterInfo& info)
{
    auto at = std::lower_bound(m_Cache.begin(), m_Cache.end(), info, CharacterInfoLess());
    if (at != m_Cache.end() && !CharacterInfoLess()(info, *at))
        return;
    m_Cache.insert(at, info);
}

// A missing character gives 0, the same as a glyph with no advance. The tracking factor is applied
// here and not kept in the table.
float FontImpl::GetCharacterAdvance(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags)
{
    const CharacterInfo* found = FindInCache(character, size, style, scale, flags);
    return found != nullptr ? found->advance * m_Tracking : 0.0f;
}

void FontImpl::GetCharacterRenderInfo(int32_t character, int32_t size, uint32_t style, float scale, Rectf& vert, Rectf& uv, bool& flipped, int32_t* flags)
{
    const CharacterInfo* found = FindInCache(character, size, style, scale, flags);
    if (found == nullptr)
    {
        vert = Rectf(0, 0, 0, 0);
        uv = Rectf(0, 0, 0, 0);
        flipped = false;
        return;
    }
    vert = found->vert;
    uv = found->uv;
    flipped = found->flipped;
}

// More than a query: a hit is stamped with the current frame as its last use. The stamp goes on
// the cache's copy and not on the entry in m_CharacterRects.
bool FontImpl::HasCharacterInTexture(int32_t character, int32_t size, uint32_t style, float scale, int32_t* flags)
{
    CharacterInfo* found = FindInCache(character, size, style, scale, flags);
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetFontFrameCount();
    return true;
}

bool FontImpl::IsCharacterCached(int32_t character, int32_t size, float scale, uint32_t style)
{
    return HasCharacterInTexture(character, size, style, scale, nullptr);
}

// For a dynamic font this asks whether the character is renderable at all, not whether it has been
// rendered; size and style play no part.
bool FontImpl::HasCharacter(int32_t character, int32_t size, uint32_t style)
{
    if (IsDynamic())
        return IsRenderableCharacter(character);
    return HasCharacterInTexture(character, size, style, 1.0f, nullptr);
}

float FontImpl::GetSpaceAdvance()
{
    // Character 32 is the space, and size 0 stands for the font's own size.
    return GetCharacterAdvance(32, 0, 0, 1.0f, nullptr);
}

// Rebuilds the sorted cache from m_CharacterRects, completing entries in place. Where two entries
// have equal keys, the earlier one wins.
void FontImpl::BuildCharacterCache()
{
    m_Cache.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // This index marks an entry without one, and its position is used: the third entry gets 2.
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        // FindInCache turns a requested size of 0 into the font's size, so the entries have to
        // carry that size to be found.
        if (info.size == 0)
            info.size = m_Owner.m_FontSize;
        InsertIntoCache(info);
    }
}

// Adds a rendered glyph to the table and to the cache, which have to stay in step because a
// rebuild takes its entries from the table. The index leaves out the case conversion of
// GetCharacterIndex.
void FontImpl::AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, int32_t character, bool flipped, int32_t size, uint32_t style, float scale)
{
    CharacterInfo info;
    info.index = uint32_t(character - m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.size = size == 0 ? m_Owner.m_FontSize : size;
    info.style = style;
    info.scale = scale;
    info.lastUsedFrame = GetFontFrameCount();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    InsertIntoCache(info);
}

void FontImpl::OnLoaded(int32_t awakeMode)
{
    // Still negative means a converted grid font holding its column count: 16 columns on a texture
    // 256 wide give 16 / 256 = 0.0625. The value is positive afterwards, so a second load doesn't
    // scale again.
    if (m_PixelScale < 0.0f)
    {
        Texture* texture = ResolvePPtr<Texture>(m_Owner.GetTexture().GetInstanceID());
        if (texture != nullptr && texture->GetDataWidth() > 0)
            m_PixelScale = -m_PixelScale / float(texture->GetDataWidth());
        else
            m_PixelScale = 1.0f;
        for (CharacterInfo& info : m_CharacterRects)
        {
            // With a scale of 0.0625, the cell becomes 16 pixels square and an advance of 0.5
            // cells becomes 8 pixels.
            info.vert = Rectf(0, 0, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            info.advance = info.advance / m_PixelScale;
        }
        m_Owner.m_LineSpacing /= m_PixelScale;
    }
    // The cache holds copies, so it is built after the scaling above.
    BuildCharacterCache();
    if (IsDynamic())
    {
        // The name list must not be empty for the face setup, so an error is logged and "Arial"
        // takes its place.
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", m_Owner.GetInstanceID());
            m_FontNames.push_back(EngineString("Arial", kMemFont));
        }
        SetupFontFaces(*this);
        ResetCachedTexture();
        // Mode 0 both reports the rebuilt texture and refreshes the text meshes. Otherwise bit 0
        // decides: set, it reports the texture; clear, it refreshes the meshes.
        if (awakeMode == 0)
        {
            InvokeTextureRebuilt();
            RefreshTextMeshes();
        }
        else if ((awakeMode & 1) != 0)
            InvokeTextureRebuilt();
        else
            RefreshTextMeshes();
    }
    else if ((awakeMode & 1) == 0)
        RefreshTextMeshes();
}

// Works on dynamic fonts alone. The same names in the same order change nothing, which spares a
// texture reset; a different order counts as a change.
void FontImpl::SetFontNames(const dynamic_array<EngineString>& names)
{
    if (!IsDynamic())
    {
        ErrorStringObject("Font.names can only be set for dynamic fonts.", m_Owner.GetInstanceID());
        return;
    }
    if (names.size() == m_FontNames.size())
    {
        bool same = true;
        for (size_t i = 0; i < names.size() && same; ++i)
            same = names[i].size() == m_FontNames[i].size() && std::memcmp(names[i].c_str(), m_FontNames[i].c_str(), names[i].size()) == 0;
        if (same)
            return;
    }
    m_FontNames.clear();
    for (const EngineString& name : names)
        m_FontNames.push_back(EngineString(name.c_str(), kMemFont));
    // The glyphs in the texture were rendered for the old names.
    ResetCachedTexture();
}

// Makes a font with its own texture and material, tied together by instance IDs. Returns null if
// any of the three can't be made, after deleting the others.
Font* Font::CreateDynamicFont(const dynamic_array<EngineString>& names, int32_t size)
{
    Font* font = static_cast<Font*>(ProduceObject(&kTypeRecordFont, &kTypeRecordFont, 0, kMemBaseObject, kCreateObjectDefault));
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    Material* material = static_cast<Material*>(ProduceObject(&kTypeRecordMaterial, &kTypeRecordMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    if (font == nullptr || texture == nullptr || material == nullptr)
    {
        if (font != nullptr)
            DeleteObject(font);
        if (texture != nullptr)
            DeleteObject(texture);
        if (material != nullptr)
            DeleteObject(material);
        return nullptr;
    }
    // Loading runs before the convert case is set below, so the font takes the path of a font that
    // isn't dynamic and doesn't complain about its empty name list.
    for (Object* object : {static_cast<Object*>(font), static_cast<Object*>(texture), static_cast<Object*>(material)})
    {
        object->Reset();
        CallOnLoaded(*object, 0);
    }
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
    font->m_DefaultMaterial = PPtr<Material>(material->GetInstanceID());
    // Limited from above only; zero and negative sizes pass through.
    font->m_FontSize = std::min(size, kMaxFontSize);
    FontImpl& impl = font->GetImpl();
    // Has to come before SetFontNames, which refuses a font that isn't dynamic.
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.SetFontNames(names);
    // SetFontNames doesn't set up the faces, so this follows it, and the texture is reset once
    // they are in place.
    SetupFontFaces(impl);
    impl.ResetCachedTexture();
    // Without ready resources, or if the shader isn't found, the font is still returned and the
    // material keeps the shader it has.
    if (GetBuiltinResources().IsReady())
    {
        Object* shader = FindBuiltinResource(GetBuiltinResources(), &kTypeRecordShader, EngineString("Font.shader", kMemTempAlloc));
        if (shader != nullptr)
            material->SetShader(static_cast<Shader*>(shader));
    }
    // GetTexture falls back to this property, so the material leads to the same texture as
    // m_Texture.
    material->SetTexture(PropertyNameToID("_MainTex"), texture);
    return font;
}
