// The FreeType library on the engine allocator, face caches and face choice, metrics of dynamic
// fonts and the rasterisation of one glyph.
#include "Modules/TextRendering/FontEngine.h"

#include "Modules/TextRendering/FontEngineInternal.h"
#include "Modules/TextRendering/InstalledFonts.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"

#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>

namespace
{
// Null until FreeType starts and again after cleanup or a failed start. Code that opens or renders
// faces tests it first, so a failed start means no glyphs rather than a crash.
FT_Library s_Library = nullptr;
// The library's memory record (FreeType's own record type is opaque here).
FT_Memory s_LibraryMemory = nullptr;
// Records that start-up has run, not that it succeeded: it is set even when FreeType fails, so a
// second call neither retries nor logs again.
bool s_LibraryCreated = false;
// Shared target for glyph images that are not 8-bit gray. Each conversion overwrites the last one,
// so a pointer into it lasts only until the next such glyph.
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapReady = false;
dynamic_array<EngineString>* s_DefaultFallbackNames = nullptr;
RenderGlyphFunction s_RenderGlyphFunction = nullptr;

// Blocks from these three hooks carry the kMemFont label, and freeing and resizing must name the
// same one.
void* FreeTypeAlloc(FT_Memory, long size)
{
    return KavriMalloc(size_t(size), 16, kMemFont, kAllocateOptionNone, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    KavriFree(block, kMemFont);
}

void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return KavriRealloc(block, size_t(newSize), 16, kMemFont, kAllocateOptionNone, __FILE__, __LINE__);
}

// Does by hand what FT_Init_FreeType does, so that FreeType allocates through the given hooks. The
// record is copied to the heap because the library keeps its pointer for life, while the caller's
// copy sits on the stack.
FT_Error CreateFreeTypeLibrary(FT_Library& library, const FT_MemoryRec_& hooks)
{
    FT_Memory memory = static_cast<FT_Memory>(KavriMalloc(sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateOptionNone, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Unimplemented_Feature;
    }
    *memory = hooks;
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        KavriFree(memory, kMemFont);
        library = nullptr;
        return error;
    }
    // A library from FT_New_Library has no font drivers or rasterizers; without this step no face
    // could be opened.
    FT_Add_Default_Modules(library);
    s_LibraryMemory = memory;
    return 0;
}

void DestroyFreeTypeLibrary(FT_Library library)
{
    if (library == nullptr)
        return;
    // FT_Done_Library still frees its own blocks through this record and does not release the
    // record itself, so the record goes last.
    FT_Memory memory = s_LibraryMemory;
    FT_Done_Library(library);
    KavriFree(memory, kMemFont);
    s_LibraryMemory = nullptr;
}

// A name without the first occurrence of the word, and whether it was there.
bool RemoveWord(EngineString& name, const char* word)
{
    const char* text = name.c_str();
    const char* found = std::strstr(text, word);
    if (found == nullptr)
        return false;
    // The shortened text is built in a separate string because both pointers look into the name
    // that is about to be replaced.
    std::string reduced(text, size_t(found - text));
    reduced += found + std::strlen(word);
    name = EngineString(reduced.c_str(), kMemFont);
    return true;
}

// Gives null for an empty reference, an object that cannot be loaded, or one that is not a Font.
// The type check must come before the static_cast.
Font* ResolveFont(const PPtr<Font>& reference)
{
    const int32_t id = reference.GetInstanceID();
    if (id == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(id);
    if (object == nullptr)
        object = LoadObjectByInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordFont))
        return nullptr;
    return static_cast<Font*>(object);
}

FT_Face OpenOSFontFace(FaceCache& cache, const FaceKey& key)
{
    const InstalledFontEntry* entry = FindInstalledFont(key.familyName.c_str(), key.style);
    if (entry == nullptr || s_Library == nullptr)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(s_Library, entry->path.c_str(), entry->faceIndex, &face) != 0)
        face = nullptr;
    // A face that fails to open is stored as null too, so the file is not tried again for each
    // character. A name that is not installed returns earlier and leaves no entry.
    cache.Insert(key, face);
    return face;
}

// Looks only at faces the fallback fonts already hold and does not follow their own fallback
// lists, so fonts that refer to each other cannot cause endless recursion. A face found here stays
// owned by the other font's cache and is not inserted into this one, which would close it a second
// time.
FT_Face FindFaceInFallbackFonts(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts)
{
    for (const PPtr<Font>& reference : fallbackFonts)
    {
        Font* font = ResolveFont(reference);
        if (font == nullptr)
            continue;
        FT_Face face = nullptr;
        if (&font->GetImpl().GetFaceCache() != &cache && font->GetImpl().GetFaceCache().Lookup(key, face))
            return face;
    }
    return OpenOSFontFace(cache, key);
}
}

// Compares bytes first, then length, then style, so "Arial" comes before "Arial Black", and the
// styles of one family lie next to each other. Comparing just the shorter length keeps memcmp
// inside both strings.
bool FaceKeyLess::operator()(const FaceKey& a, const FaceKey& b) const
{
    const size_t la = a.familyName.size(), lb = b.familyName.size();
    const int c = std::memcmp(a.familyName.c_str(), b.familyName.c_str(), std::min(la, lb));
    if (c != 0)
        return c < 0;
    if (la != lb)
        return la < lb;
    return a.style < b.style;
}

// The result tells whether the key is known, not whether a face exists: true with a null face
// means an earlier attempt to open it failed.
bool FaceCache::Lookup(const FaceKey& key, FT_Face& face) const
{
    auto found = m_Faces.find(key);
    if (found == m_Faces.end())
        return false;
    face = found->second;
    return true;
}

FT_Face FaceCache::FindFace(const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts)
{
    FT_Face face = nullptr;
    if (Lookup(key, face))
        return face;
    return FindFaceInFallbackFonts(*this, key, fallbackFonts);
}

// The cache owns its faces and closes one per entry, so the same handle must not be stored under
// two keys. It has to run while the library is alive.
void FaceCache::CloseAll()
{
    for (auto& entry : m_Faces)
        if (entry.second != nullptr && s_Library != nullptr)
            FT_Done_Face(entry.second);
    m_Faces.clear();
}

FaceCache* CreateFaceCache() { return KAVRI_NEW(FaceCache, kMemFont)(); }
void DestroyFaceCache(FaceCache* cache)
{
    if (cache != nullptr)
        KAVRI_DELETE(cache, kMemFont);
}
void CloseAllFaces(FaceCache& cache) { cache.CloseAll(); }
bool IsFaceCacheEmpty(const FaceCache& cache) { return cache.IsEmpty(); }
FT_Library GetFreeTypeLibrary() { return s_Library; }
bool IsFontEngineReady() { return s_Library != nullptr; }

void InitializeFontEngine()
{
    if (s_LibraryCreated)
        return;
    if (s_DefaultFallbackNames == nullptr)
        s_DefaultFallbackNames = KAVRI_NEW(dynamic_array<EngineString>, kMemFont)(kMemFont);
    FT_MemoryRec_ hooks = {nullptr, FreeTypeAlloc, FreeTypeFree, FreeTypeRealloc};
    if (CreateFreeTypeLibrary(s_Library, hooks) != 0)
        ErrorString("Could not initialize FreeType");
    s_LibraryCreated = true;
    RegisterFieldRename("CharacterInfo", "width", "advance");
}

// The order matters: faces and the conversion bitmap hold library memory, so both are released
// before the library is destroyed. Fonts themselves survive, with empty face caches.
void CleanupFontEngine()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    if (GetInstanceIDMap() != nullptr)
        CollectObjectsOfType(&kTypeRecordFont, fonts);
    for (Object* font : fonts)
        static_cast<Font*>(font)->GetImpl().CloseFaces();
    if (s_ConversionBitmapReady)
    {
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
        s_ConversionBitmapReady = false;
    }
    if (s_LibraryCreated)
    {
        DestroyFreeTypeLibrary(s_Library);
        s_Library = nullptr;
        s_LibraryCreated = false;
    }
    DestroyInstalledFontIndex();
    if (s_DefaultFallbackNames != nullptr)
    {
        KAVRI_DELETE(s_DefaultFallbackNames, kMemFont);
        s_DefaultFallbackNames = nullptr;
    }
}

// Space (32) is the first character accepted; control characters and negative values are refused.
bool IsRenderableCharacter(int32_t character) { return character >= 32; }

// Filled on first use, and again if used after cleanup has deleted the list. The order is the
// search order, and the reference is valid only until cleanup.
const dynamic_array<EngineString>& GetDefaultFallbackFontNames()
{
    if (s_DefaultFallbackNames == nullptr)
        s_DefaultFallbackNames = KAVRI_NEW(dynamic_array<EngineString>, kMemFont)(kMemFont);
    if (s_DefaultFallbackNames->empty())
    {
        static const char* const kNames[] = {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
            "Malgun Gothic", "MS Gothic", "Nirmala UI", "FreeSans", "Droid Sans", "DejaVu Sans", "Liberation Sans", "WenQuanYi Micro Hei",
            "HYSong", "NanumGothic", "TakaoGothic", "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC",
            "Droid Sans Fallback", "LastResort"};
        for (const char* name : kNames)
            s_DefaultFallbackNames->push_back(EngineString(name, kMemFont));
    }
    return *s_DefaultFallbackNames;
}

// The bits must be translated one by one: FreeType uses 1 for italic and 2 for bold, while the
// engine uses 1 for bold and 2 for italic.
int32_t FaceStyleOf(FT_Face face)
{
    int32_t style = 0;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= kFontStyleItalic;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= kFontStyleBold;
    return style;
}

// Glyph index 0 means the face lacks the character. A styled request then tries the regular face
// of the same family, and RenderGlyph imitates the style that face lacks.
FT_Face GetFaceForCharacter(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts, int32_t character)
{
    FT_Face face = cache.FindFace(key, fallbackFonts);
    if (face != nullptr && FT_Get_Char_Index(face, FT_ULong(uint32_t(character))) != 0)
        return face;
    if (key.style == 0)
        return nullptr;
    FaceKey regular{key.familyName, 0};
    face = cache.FindFace(regular, fallbackFonts);
    if (face != nullptr && FT_Get_Char_Index(face, FT_ULong(uint32_t(character))) != 0)
        return face;
    return nullptr;
}

FT_Face FindFaceForCharacter(FaceCache& cache, const dynamic_array<EngineString>& names, const dynamic_array<PPtr<Font>>& fallbackFonts,
    int32_t style, int32_t character)
{
    for (const EngineString& name : names)
    {
        if (FT_Face face = GetFaceForCharacter(cache, FaceKey{name, style}, fallbackFonts, character))
            return face;
        // Handles names that carry the style in their text: "Arial Bold Italic" with style 0
        // becomes "Arial" with style 3. Only the lookup key is widened; the caller's style is
        // unchanged.
        EngineString reduced(name.c_str(), kMemFont);
        int32_t widened = style;
        if (RemoveWord(reduced, " Bold"))
            widened |= kFontStyleBold;
        if (RemoveWord(reduced, " Italic"))
            widened |= kFontStyleItalic;
        if (FT_Face face = GetFaceForCharacter(cache, FaceKey{reduced, widened}, fallbackFonts, character))
            return face;
    }
    // The default names come after all of the font's own names, so they only supply characters
    // those could not.
    for (const EngineString& name : GetDefaultFallbackFontNames())
        if (FT_Face face = GetFaceForCharacter(cache, FaceKey{name, style}, fallbackFonts, character))
            return face;
    return nullptr;
}

// Uses the first name that has a scalable face. The outputs are written only on success, so a
// failed call leaves the caller's values alone.
bool GetFontMetricsForNames(FaceCache& cache, const dynamic_array<EngineString>& names, int32_t pixelSize,
    const dynamic_array<PPtr<Font>>& fallbackFonts, float& ascent, float& lineHeight)
{
    for (const EngineString& name : names)
    {
        FT_Face face = cache.FindFace(FaceKey{name, 0}, fallbackFonts);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, FT_UInt(std::clamp(pixelSize, 0, kMaxFontSize)), 0);
        const float ppem = float(face->size->metrics.y_ppem);
        const float unitsPerEM = float(face->units_per_EM);
        // Bitmap-only faces have no em size, and dividing by it would give no usable metrics.
        if (unitsPerEM == 0.0f)
            continue;
        // Converts font units to pixels: an ascender of 1854 with 2048 units per em at 16 pixels
        // gives about 14.5.
        ascent = float(face->ascender) * ppem / unitsPerEM;
        lineHeight = float(face->height) * ppem / unitsPerEM;
        return true;
    }
    return false;
}

void SetupFontFaces(FontImpl& font)
{
    FaceCache& cache = font.GetFaceCache();
    // The empty-cache test keeps a repeated call from opening the embedded data again. FreeType
    // reads m_FontData in place and does not copy it, so the faces must be closed before that
    // array moves or changes.
    if (!font.m_FontData.empty() && cache.IsEmpty() && s_Library != nullptr)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(s_Library, font.m_FontData.data(), FT_Long(font.m_FontData.size()), 0, &face) != 0)
        {
            ErrorStringObject("Failed to load font from memory", font.GetOwner().GetInstanceID());
            face = nullptr;
        }
        else
        {
            const char* family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            EngineString familyName(family, kMemFont);
            // Putting the embedded family first makes the name search reach this face before any
            // other. The comparison avoids adding it again when it already leads the list.
            if (font.m_FontNames.empty() || std::strcmp(font.m_FontNames[0].c_str(), family) != 0)
                font.m_FontNames.insert(font.m_FontNames.begin(), EngineString(family, kMemFont));
            const int32_t style = FaceStyleOf(face);
            cache.Insert(FaceKey{familyName, style}, face);
            // A bold or italic file is also entered under style 0, so that regular requests find
            // the embedded data. It needs a second handle because CloseAll closes each entry
            // separately.
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(s_Library, font.m_FontData.data(), FT_Long(font.m_FontData.size()), 0, &regular) == 0)
                    cache.Insert(FaceKey{familyName, 0}, regular);
            }
        }
    }
    // Zero means the metrics are not known yet. The font's own names are tried first, then the
    // default names, then the built-in font's values; the owner's line spacing is replaced
    // together with the ascent.
    if (font.m_Ascent == 0.0f)
    {
        Font& owner = font.GetOwner();
        if (!GetFontMetricsForNames(cache, font.m_FontNames, owner.m_FontSize, font.m_FallbackFonts, font.m_Ascent, owner.m_LineSpacing)
            && !GetFontMetricsForNames(cache, GetDefaultFallbackFontNames(), owner.m_FontSize, font.m_FallbackFonts, font.m_Ascent, owner.m_LineSpacing))
        {
            Font* builtin = GetBuiltinFont();
            if (builtin != nullptr && builtin != &owner)
            {
                font.m_Ascent = builtin->GetAscent();
                owner.m_LineSpacing = builtin->GetLineSpacing();
            }
        }
    }
}

// The bits from 16 up hold the render mode, which RenderGlyph takes out by shifting:
// FT_LOAD_TARGET_MONO gives the monochrome mode, the other results give normal 8-bit gray.
int32_t FontRenderingModeToLoadFlags(int32_t mode)
{
    switch (mode)
    {
        case 0: return FT_LOAD_NO_HINTING;
        case 1: return FT_LOAD_DEFAULT;
        case 2: return FT_LOAD_TARGET_MONO;
        case 3: return FT_LOAD_NO_HINTING;
        default:
            ErrorString("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

// Returns the glyph's pixels, or null when there is nothing to draw. The buffer belongs to the
// face's glyph slot or to the shared conversion bitmap, so the caller must not free it and must
// use it before the next glyph is rendered.
const uint8_t* RenderGlyph(FontImpl& font, uint32_t& width, uint32_t& rows, int32_t& pitch, Rectf& vert, float& advance,
    int32_t character, int32_t size, float scale, uint32_t style)
{
    if (s_Library == nullptr)
        return nullptr;
    if (size == 0)
        size = font.GetOwner().m_FontSize;
    // The 26.6 height must stay below 2^31: sizes are capped, and a scale that would overflow it
    // (or is not a positive number) renders nothing.
    size = std::clamp(size, 0, kMaxFontSize);
    const float height = float(size) * scale * 64.0f;
    // The negated comparisons also catch NaN, which fails every comparison and would otherwise
    // reach the integer cast below.
    if (!(scale > 0.0f) || !(height < 2147483520.0f))
        return nullptr;
    FT_Face face = FindFaceForCharacter(font.GetFaceCache(), font.m_FontNames, font.m_FallbackFonts, int32_t(style), character);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinFont();
        // When this font is the built-in one, its faces have just been searched, so a second
        // search would gain nothing.
        if (builtin == nullptr || &builtin->GetImpl() == &font)
            return nullptr;
        FontImpl& other = builtin->GetImpl();
        face = FindFaceForCharacter(other.GetFaceCache(), other.m_FontNames, other.m_FallbackFonts, int32_t(style), character);
        if (face == nullptr)
            return nullptr;
    }
    const int32_t faceStyle = FaceStyleOf(face);
    FT_Matrix matrix;
    // The matrix is in 16.16 fixed point: 0x14000 widens by 1.25 for bold and 0x4000 slants by
    // 0.25 for italic. Each applies only when the face lacks that style, so a real bold face is
    // not widened again.
    matrix.xx = ((style & kFontStyleBold) != 0 && (faceStyle & kFontStyleBold) == 0) ? 0x14000 : 0x10000;
    matrix.xy = ((style & kFontStyleItalic) != 0 && (faceStyle & kFontStyleItalic) == 0) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The transform stays on the face between calls, so it is set even when it is the identity;
    // otherwise a regular glyph would inherit the slant of the one before.
    FT_Set_Transform(face, &matrix, nullptr);
    // At 72 dpi one point is one pixel, so size 16 at scale 1.5 passes 1536, which is 24 pixels in
    // 26.6 units.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(int32_t(height)), 72, 72);
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(uint32_t(character)));
    if (index == 0)
        return nullptr;
    const int32_t flags = FontRenderingModeToLoadFlags(font.m_FontRenderingMode);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode(flags >> 16)) != 0)
        return nullptr;
    const FT_Bitmap* image = &slot->bitmap;
    if (image->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapReady)
        {
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapReady = true;
        }
        FT_Bitmap_Convert(s_Library, image, &s_ConversionBitmap, 4);
        // Conversion leaves values from 0 to num_grays - 1, so they are stretched to the full byte
        // range: with 2 grays the factor is 255 and a set pixel turns from 1 into 255.
        if (s_ConversionBitmap.num_grays != 256 && s_ConversionBitmap.num_grays > 1 && s_ConversionBitmap.buffer != nullptr)
        {
            const float factor = (1.0f / float(s_ConversionBitmap.num_grays - 1)) * 255.0f;
            const size_t count = size_t(s_ConversionBitmap.rows) * size_t(std::abs(s_ConversionBitmap.pitch));
            for (size_t i = 0; i < count; ++i)
                s_ConversionBitmap.buffer[i] = uint8_t(float(s_ConversionBitmap.buffer[i]) * factor);
        }
        image = &s_ConversionBitmap;
    }
    const float inverse = 1.0f / scale;
    width = image->width;
    rows = image->rows;
    pitch = image->pitch;
    // Dividing by the scale brings the box back to unscaled units. The height is negative because
    // y points up from the baseline: top 12 and 14 rows at scale 2 give y 6 and height -7, so the
    // bottom lies at -1.
    vert = Rectf(float(slot->bitmap_left) * inverse, float(slot->bitmap_top) * inverse, float(width) * inverse, -float(rows) * inverse);
    // Turns 26.6 units into pixels, removes the scale and rounds to a whole number: 650 at scale 2
    // is 10.16, then 5.08, then 5.
    advance = std::floor(float(slot->metrics.horiAdvance) * 0.015625f * inverse + 0.5f);
    // A blank glyph such as a space returns null too, but only after its advance and box are set,
    // so the caller can still use them. The earlier null returns leave the outputs untouched.
    if (uint64_t(width) * rows == 0)
        return nullptr;
    return image->buffer;
}

void SetRenderGlyphFunctionForTests(RenderGlyphFunction function) { s_RenderGlyphFunction = function; }
// Passing null to the setter brings RenderGlyph back.
RenderGlyphFunction GetRenderGlyphFunction() { return s_RenderGlyphFunction != nullptr ? s_RenderGlyphFunction : RenderGlyph; }
