// The text module's internal calls: GUIText, TextMesh, Font and TextGenerator, and the call that tells
// scripts a font texture was rebuilt.
#include "Modules/TextRendering/TextRenderingBindings.h"

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/InstalledFonts.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/UITextGenerator.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Mono/UTF16String.h"
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Implements the native side of the script calls for fonts, GUI text, text meshes and the text
// generator. A call on a font or component resolves the managed object with NativeOrRaise,
// converts its arguments, reads or writes the native object and wraps the result for scripts. The
// generator has no such object behind it: a record whose pointer lives in the managed field m_Ptr
// is made by Init, filled by Populate, read by the getters and freed by Dispose_cpp, so Init has
// to come first. RegisterTextRenderingBindings pairs managed names with functions by position, and
// InvokeFontTextureRebuilt goes the other way, from native code into a managed method.
constexpr char kAssembly[] = "KavriEngine.TextRenderingModule.dll";

// The managed CharacterInfo, as scripts lay it out (52 bytes).
struct ManagedCharacterInfo
{
    // Field order and sizes are fixed by the managed struct: index at byte 0, uv at 4, vert at 20,
    // advance at 36, size at 40, style at 44 and flipped at 48. Arrays of this struct are copied
    // as raw bytes in one direction and read in place in the other, so a moved field would
    // silently mix up values.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    uint8_t flipped;
    uint8_t padding[3];
};
// 4 + 16 + 16 + 4 + 4 + 4 + 1 + 3 = 52. The check catches a changed size, but not two fields of
// equal size swapped with each other.
static_assert(sizeof(ManagedCharacterInfo) == 52, "the managed CharacterInfo is 52 bytes");

uint8_t ToByte(float value)
{
    const float clamped = value > 1.0f ? 1.0f : value >= 0.0f ? value : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

ColorRGBA32 ToColor32(const float* rgba) { return ColorRGBA32(ToByte(rgba[0]), ToByte(rgba[1]), ToByte(rgba[2]), ToByte(rgba[3])); }

// The reverse of ToColor32, writing red, green, blue and alpha as four consecutive floats. A byte
// survives the round trip: 128 becomes about 0.50196, which ToByte turns back into 128. Callers
// read the colour from the resolved object while evaluating the arguments, so a missing object
// raises before a null out does.
void WriteColorFloats(ColorRGBA32 color, float* out)
{
    RaiseNullReferenceIfNull(out);
    out[0] = float(color.r) / 255.0f;
    out[1] = float(color.g) / 255.0f;
    out[2] = float(color.b) / 255.0f;
    out[3] = float(color.a) / 255.0f;
}

// Cuts toward zero, so 17.9 gives 17 and -3.7 gives -3. Converting a NaN or an out-of-range float
// to an integer is undefined in C++, so both cases are dealt with before the cast.
int32_t TruncateToInt(float value)
{
    // Only NaN differs from itself, and std::clamp would pass it through unchanged.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31. The integer maximum 2147483647 would round up to
    // 2^31 as a float and no longer fit the result.
    return int32_t(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// A null managed string becomes an empty one, so the text and name setters accept null without a
// check of their own. The result is a temporary: where a caller passes its c_str() straight on,
// the pointer holds only until the end of that statement.
EngineString StringArgument(ScriptingStringPtr text) { return text != nullptr ? ManagedStringToString(text) : EngineString(kMemTempAlloc); }

// The native record behind a managed TextGenerator (its first field), or null.
UITextGenerator** GeneratorField(MonoObject* self)
{
    // Returns the address of the field rather than the pointer stored in it, because Init has to
    // write a new record there and Dispose_cpp has to clear it. Null here means the object, the
    // class or the field was not found; a generator without a record gives a valid address that
    // holds null.
    if (self == nullptr)
        return nullptr;
    MonoClass* klass = FindManagedClass(kAssembly, "KavriEngine", "TextGenerator");
    MonoClassField* field = klass != nullptr ? FindManagedField(klass, "m_Ptr") : nullptr;
    if (field == nullptr)
        return nullptr;
    return reinterpret_cast<UITextGenerator**>(reinterpret_cast<uint8_t*>(self) + GetManagedFieldOffset(field));
}

// The way in for the calls that need an existing record. It raises a null reference for a null
// object, for a failed field lookup and for a generator that was never initialised or is already
// disposed; the return below relies on the raise not coming back.
UITextGenerator& GeneratorOrRaise(MonoObject* self)
{
    UITextGenerator** field = GeneratorField(self);
    if (field == nullptr || *field == nullptr)
        RaiseNullReferenceException("GetRef");
    return **field;
}

// Copies a managed string array into native strings for the font code, keeping order and count. A
// null element becomes an empty name instead of being dropped, so index i in the result is still
// index i of the array.
dynamic_array<EngineString> StringArrayArgument(void* array)
{
    dynamic_array<EngineString> names(kMemFont);
    const uint32_t count = GetManagedArrayLength(array);
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr name = *static_cast<ScriptingStringPtr*>(GetManagedArrayElementAddress(array, i, sizeof(void*)));
        // StringArgument returns a string under the temporary allocation label; it is built again
        // under kMemFont because these names are handed on to a font.
        names.push_back(EngineString(StringArgument(name).c_str(), kMemFont));
    }
    return names;
}

// Makes a managed string array in the order of the input; an empty input gives an array of length
// 0. The result is null if the string class is unknown or the array could not be made.
void* NewStringArray(const std::vector<std::string>& strings)
{
    ScriptingClass* stringClass = GetCommonManagedClasses().stringClass;
    if (stringClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(stringClass, sizeof(void*), uint32_t(strings.size()));
    // The null test sits in the loop condition, so a failed array allocation skips the loop and
    // null is returned. Elements are stored one at a time through StoreManagedReference because
    // they are object references, unlike the plain records that NewRecordArray copies as a block.
    for (uint32_t i = 0; array != nullptr && i < strings.size(); ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, sizeof(void*))),
            NewManagedString(strings[i].c_str()));
    return array;
}

// Copies count native records into a new managed array as raw bytes, so T must match the managed
// struct named by className byte for byte; nothing here checks that the two belong together. The
// result is null only when the class is not found or the array cannot be made, while a count of 0
// gives an empty array.
template<class T>
void* NewRecordArray(const char* className, const T* data, size_t count)
{
    ScriptingClass* klass = reinterpret_cast<ScriptingClass*>(FindManagedClass(kAssembly, "KavriEngine", className));
    if (klass == nullptr)
        return nullptr;
    void* array = NewManagedArray(klass, int(sizeof(T)), uint32_t(count));
    // With a count of 0 there is no element 0 to take the address of, and data may be null, as it
    // can be for an empty vector.
    if (array != nullptr && count > 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(T))), data, count * sizeof(T));
    return array;
}

// The variant of NewRecordArray that fills a list the script already owns. T must match the
// managed struct in the same byte-for-byte way. A null list is reported before the generator is
// looked at, so it gives an argument exception even on a disposed generator.
template<class T>
void FillList(MonoObject* self, void* list, const char* className, const std::vector<T>& from)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    // Called for its check alone; the records to copy arrive in from.
    GeneratorOrRaise(self);
    ScriptingClass* klass = reinterpret_cast<ScriptingClass*>(FindManagedClass(kAssembly, "KavriEngine", className));
    if (klass == nullptr)
        return;
    // The list is prepared for the new count even when from is empty, so the copy below is the
    // only step an empty result leaves out. The records land in one block from element 0 of the
    // returned array.
    void* items = PrepareManagedListItems(list, klass, int(sizeof(T)), uint32_t(from.size()));
    if (items != nullptr && !from.empty())
        std::memcpy(GetManagedArrayElementAddress(items, 0, int(sizeof(T))), from.data(), from.size() * sizeof(T));
}

// --- Font ---
int32_t Font_get_fontSize(MonoObject* self) { return NativeOrRaise<Font>(self)->m_FontSize; }
// Line height and ascent are floats in the font and whole numbers for scripts. TruncateToInt cuts
// the fraction off, so a spacing of 17.9 is reported as 17.
int32_t Font_get_lineHeight(MonoObject* self) { return TruncateToInt(NativeOrRaise<Font>(self)->m_LineSpacing); }
int32_t Font_get_ascent(MonoObject* self) { return TruncateToInt(NativeOrRaise<Font>(self)->GetAscent()); }
bool Font_get_dynamic(MonoObject* self) { return NativeOrRaise<Font>(self)->GetImpl().IsDynamic(); }
MonoObject* Font_get_material(MonoObject* self) { return WrapperOfInstanceID(NativeOrRaise<Font>(self)->m_DefaultMaterial.GetInstanceID()); }
// The font keeps a PPtr built from the material's instance ID, not a direct pointer, and the
// getter above goes from that ID back to the managed wrapper.
void Font_set_material(MonoObject* self, MonoObject* material) { NativeOrRaise<Font>(self)->m_DefaultMaterial = PPtr<Material>(InstanceIDOfManaged(material)); }
// Not a call of its own elsewhere: scripts reach the glyph texture through it to hand it to a
// canvas renderer, since materials offer no texture access to scripts yet.
MonoObject* Font_get_texture(MonoObject* self) { return WrapperOfInstanceID(NativeOrRaise<Font>(self)->GetTexture().GetInstanceID()); }
bool Font_HasCharacter(MonoObject* self, uint16_t c) { return NativeOrRaise<Font>(self)->GetImpl().HasCharacter(c, 0, 0); }

// Reports one character at the given size and style at scale 1. If the character is not in the
// texture for that combination, the result is false and the caller's struct is left untouched, so
// scripts must test the result before reading it. The character is a single UTF-16 unit, so a
// surrogate pair cannot be asked for as one character.
bool Font_GetCharacterInfo(MonoObject* self, uint16_t c, ManagedCharacterInfo* info, int32_t size, int32_t style)
{
    FontImpl& impl = NativeOrRaise<Font>(self)->GetImpl();
    RaiseNullReferenceIfNull(info);
    if (!impl.HasCharacterInTexture(c, size, uint32_t(style), 1.0f, nullptr))
        return false;
    info->index = c;
    info->size = size;
    info->style = style;
    bool flipped = false;
    // The vertex and texture rectangles are written straight into the caller's struct. The flip
    // flag takes a detour through a local because the call wants a bool and the managed layout
    // holds a byte.
    impl.GetCharacterRenderInfo(c, size, uint32_t(style), 1.0f, info->vert, info->uv, flipped, nullptr);
    info->flipped = flipped ? 1 : 0;
    info->advance = impl.GetCharacterAdvance(c, size, uint32_t(style), 1.0f, nullptr);
    return true;
}

// Asks the font to cache all characters of a string at one size and style, at scale 1. A later
// Font_GetCharacterInfo should use the same size and style, since its texture lookup is made for
// that combination.
void Font_RequestCharactersInTexture(MonoObject* self, ScriptingStringPtr characters, int32_t size, int32_t style)
{
    Font* font = NativeOrRaise<Font>(self);
    // The managed string is converted to the engine's string type and then to UTF-16, which is the
    // form the font takes. The length passed on therefore counts UTF-16 units, not bytes.
    UTF16String text(StringArgument(characters).c_str(), kMemUTF16String);
    font->GetImpl().CacheFontForText(text.GetText(), text.GetLength(), size, 1.0f, uint32_t(style));
}

// Returns a snapshot of the font's character rectangles. Editing the returned array changes
// nothing in the font until it is assigned back through Font_set_characterInfo.
void* Font_get_characterInfo(MonoObject* self)
{
    const dynamic_array<CharacterInfo>& rects = NativeOrRaise<Font>(self)->GetImpl().m_CharacterRects;
    std::vector<ManagedCharacterInfo> out;
    for (const CharacterInfo& info : rects)
    {
        // Zeroed first so that the padding bytes, which no assignment below touches, are defined
        // when NewRecordArray copies the whole struct into managed memory.
        ManagedCharacterInfo m = {};
        m.index = int32_t(info.index);
        m.uv = info.uv;
        m.vert = info.vert;
        m.advance = info.advance;
        m.size = info.size;
        m.style = int32_t(info.style);
        m.flipped = info.flipped ? 1 : 0;
        out.push_back(m);
    }
    return NewRecordArray("CharacterInfo", out.data(), out.size());
}

// Replaces the font's whole character list with the script's array; entries are not merged, so an
// array of length 0 empties it. Values are taken over as given, without checks for duplicates or
// ranges.
void Font_set_characterInfo(MonoObject* self, void* array)
{
    FontImpl& impl = NativeOrRaise<Font>(self)->GetImpl();
    dynamic_array<CharacterInfo> rects(kMemDynamicArray);
    const uint32_t count = GetManagedArrayLength(array);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Read in place from the managed array using the 52-byte element size, then converted
        // field by field, because the native record uses unsigned values and a bool where the
        // managed one has signed values and a byte.
        const ManagedCharacterInfo& m = *static_cast<const ManagedCharacterInfo*>(GetManagedArrayElementAddress(array, i, int(sizeof(ManagedCharacterInfo))));
        CharacterInfo info;
        info.index = uint32_t(m.index);
        info.uv = m.uv;
        info.vert = m.vert;
        info.advance = m.advance;
        info.size = m.size;
        info.style = uint32_t(m.style);
        info.flipped = m.flipped != 0;
        rects.push_back(info);
    }
    // The new list is complete before it goes in, so the font never holds a half-filled one. The
    // swap leaves the old entries in the local array, which releases them when the function ends.
    impl.m_CharacterRects.swap(rects);
    // Has to follow the swap, so that the cache is built with the new rectangles in place.
    impl.BuildCharacterCache();
}

void* Font_get_fontNames(MonoObject* self)
{
    std::vector<std::string> names;
    for (const EngineString& name : NativeOrRaise<Font>(self)->GetImpl().m_FontNames)
        names.push_back(name.c_str());
    return NewStringArray(names);
}

void Font_set_fontNames(MonoObject* self, void* array)
{
    FontImpl& impl = NativeOrRaise<Font>(self)->GetImpl();
    impl.SetFontNames(StringArrayArgument(array));
}

// Creates an empty native font for a managed Font that a script is constructing. If no object can
// be produced, the managed one stays unbound. Binding comes last, so the script's object is tied
// to the font only once it has been reset, loaded and named.
void Font_Internal_CreateFont(MonoObject* self, ScriptingStringPtr name)
{
    Font* font = static_cast<Font*>(ProduceObject(&kTypeRecordFont, &kTypeRecordFont, 0, kMemBaseObject, kCreateObjectDefault));
    if (font == nullptr)
        return;
    // This font is created in code and not read from stored data, so Reset runs before the loaded
    // step instead of a deserialisation.
    font->Reset();
    CallOnLoaded(*font, 0);
    font->SetName(StringArgument(name).c_str());
    BindScriptingWrapper(self, font);
}

void Font_Internal_CreateDynamicFont(MonoObject* self, void* names, int32_t size)
{
    Font* font = Font::CreateDynamicFont(StringArrayArgument(names), size);
    // A null result leaves the managed object without a native font, as in
    // Font_Internal_CreateFont.
    if (font != nullptr)
        BindScriptingWrapper(self, font);
}

// Lists the family names of the installed fonts, each once, in order of first appearance: entries
// with families A, A, B, A give A, B. The comparison is exact, so names that differ only in case
// both stay. The search is linear for each entry, so the cost grows with entries times distinct
// families.
void* Font_GetOSInstalledFontNames()
{
    std::vector<std::string> names;
    for (const InstalledFontEntry& entry : GetInstalledFonts())
        if (std::find(names.begin(), names.end(), entry.family.c_str()) == names.end())
            names.push_back(entry.family.c_str());
    return NewStringArray(names);
}

// --- TextGenerator ---
void TextGenerator_Init(MonoObject* self)
{
    // The record is constructed with placement new in memory taken under kMemDynamicArray, and its
    // address is stored in the managed object. Dispose_cpp has to mirror both halves: destructor
    // call first, then a free under the same label.
    UITextGenerator** field = GeneratorField(self);
    if (field == nullptr)
        return;
    *field = new (KAVRI_MALLOC(kMemDynamicArray, sizeof(UITextGenerator))) UITextGenerator();
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    // Unlike the other generator calls, this one returns quietly when there is no record, so
    // disposing a generator that was never initialised or is already disposed is no error.
    UITextGenerator** field = GeneratorField(self);
    if (field == nullptr || *field == nullptr)
        return;
    (*field)->~UITextGenerator();
    // The memory came from KAVRI_MALLOC and not from a plain new, so delete cannot be used: the
    // destructor has run by hand above, and the block goes back under the label it was allocated
    // with.
    KAVRI_FREE(kMemDynamicArray, *field);
    // The managed side clears the field as well; cleared here too, a second call frees nothing.
    *field = nullptr;
}

// Gathers the flat argument list into a settings record and has the generator lay the text out.
// The checks run in a fixed order, colour pointer, font, then generator, which decides the
// exception raised when several are missing. Parameter order and types must match the managed
// declaration, because the function is registered as an untyped pointer.
bool TextGenerator_Populate(MonoObject* self, ScriptingStringPtr text, MonoObject* managedFont, const float* color, int32_t fontSize, float scaleFactor,
    float lineSpacing, int32_t fontStyle, bool richText, bool bestFit, int32_t minSize, int32_t maxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
    bool updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY, bool keepLinesOutOfBounds, bool alignByGlyphBounds,
    int32_t* error)
{
    RaiseNullReferenceIfNull(color);
    Font* font = NativeOrRaise<Font>(managedFont);
    // Kept in a named variable because the pointer from c_str() must stay valid for the whole
    // Populate call further down.
    const EngineString utf8 = StringArgument(text);
    UITextGenerator& generator = GeneratorOrRaise(self);
    UITextGenerationSettings settings;
    settings.color = ToColor32(color);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = fontStyle;
    settings.richText = richText;
    settings.bestFit = bestFit;
    settings.minSize = minSize;
    settings.maxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = anchor;
    // Extents and pivot arrive as separate floats and are put together as vectors here.
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.keepLinesOutOfBounds = keepLinesOutOfBounds;
    settings.alignByGlyphBounds = alignByGlyphBounds;
    generator.Populate(utf8.c_str(), font, settings, error);
    // Success is read from the generator's own flag, the same one the count and array getters
    // test, so a false result here goes with counts of 0 there.
    return generator.populated;
}

// Only a size is kept in the generator, so the rectangle handed to scripts always starts at 0, 0.
void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* out)
{
    const UITextGenerator& generator = GeneratorOrRaise(self);
    RaiseNullReferenceIfNull(out);
    *out = Rectf(0, 0, generator.rectExtents.x, generator.rectExtents.y);
}

// While the generator is not populated this reports 0, whatever vertexCount holds. The character
// and line counts below follow the same rule, taking their numbers from the sizes of their
// vectors.
int32_t TextGenerator_get_vertexCount(MonoObject* self)
{
    const UITextGenerator& g = GeneratorOrRaise(self);
    return g.populated ? g.vertexCount : 0;
}
int32_t TextGenerator_get_characterCount(MonoObject* self)
{
    const UITextGenerator& g = GeneratorOrRaise(self);
    return g.populated ? int32_t(g.characters.size()) : 0;
}
int32_t TextGenerator_get_lineCount(MonoObject* self)
{
    const UITextGenerator& g = GeneratorOrRaise(self);
    return g.populated ? int32_t(g.lines.size()) : 0;
}
int32_t TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self) { return GeneratorOrRaise(self).fontSizeUsedForBestFit; }

void* TextGenerator_GetVerticesArray(MonoObject* self)
{
    const UITextGenerator& g = GeneratorOrRaise(self);
    // The count is held at 0 or above before the cast, since -1 as a size_t would be a huge
    // number, and then capped by the vector's size so that the copy stays inside it. A vertexCount
    // of 40 with 44 stored vertices gives 40; a vertexCount of -1 gives 0.
    const size_t count = g.populated ? std::min(size_t(std::max(g.vertexCount, 0)), g.vertices.size()) : 0;
    return NewRecordArray("UIVertex", g.vertices.data(), count);
}
void* TextGenerator_GetCharactersArray(MonoObject* self)
{
    const UITextGenerator& g = GeneratorOrRaise(self);
    // An unpopulated generator passes a count of 0, so the script gets an empty array and not
    // null. The lines call below does the same.
    return NewRecordArray("UICharInfo", g.characters.data(), g.populated ? g.characters.size() : 0);
}
void* TextGenerator_GetLinesArray(MonoObject* self)
{
    const UITextGenerator& g = GeneratorOrRaise(self);
    return NewRecordArray("UILineInfo", g.lines.data(), g.populated ? g.lines.size() : 0);
}
// With a null list the generator is not resolved here, which leaves FillList to raise its argument
// exception first. Because the conditional mixes a member with a temporary, its result is a copy
// of the vector, and that copy lives until FillList returns. The two calls below work the same
// way.
void TextGenerator_GetVerticesInternal(MonoObject* self, void* list) { FillList(self, list, "UIVertex", list != nullptr ? GeneratorOrRaise(self).vertices : std::vector<TextVertex>()); }
void TextGenerator_GetCharactersInternal(MonoObject* self, void* list) { FillList(self, list, "UICharInfo", list != nullptr ? GeneratorOrRaise(self).characters : std::vector<TextCharInfo>()); }
void TextGenerator_GetLinesInternal(MonoObject* self, void* list) { FillList(self, list, "UILineInfo", list != nullptr ? GeneratorOrRaise(self).lines : std::vector<TextLineInfo>()); }

// --- GUIText: setters store the field; the text is laid out when drawn ---
ScriptingStringPtr GUIText_get_text(MonoObject* self) { return NewManagedString(NativeOrRaise<GUIText>(self)->GetText().c_str()); }
void GUIText_set_text(MonoObject* self, ScriptingStringPtr text) { NativeOrRaise<GUIText>(self)->SetText(StringArgument(text).c_str()); }
MonoObject* GUIText_get_font(MonoObject* self)
{
    Font* font = NativeOrRaise<GUIText>(self)->GetFont();
    // Having no font is a valid state and reaches scripts as null.
    return font != nullptr ? GetOrCreateScriptingWrapper(font) : nullptr;
}
void GUIText_set_font(MonoObject* self, MonoObject* font)
{
    GUIText* text = NativeOrRaise<GUIText>(self);
    // NativeOrNull and not NativeOrRaise: the component must exist, but a script may assign null
    // as the font.
    text->SetFont(NativeOrNull<Font>(font));
}
// The material a script edits is the text's own copy, made once, so that the shared font material
// stays as it is.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText* text = NativeOrRaise<GUIText>(self);
    Material* material = text->GetMaterial();
    if (material == nullptr)
    {
        // Without a material of its own, the text starts from the built-in font material. The type
        // is checked before the static_cast, and a resource that is missing or of another type
        // leaves material null.
        Object* builtin = FindBuiltinResource(GetBuiltinResources(), &kTypeRecordMaterial, EngineString("Font.mat", kMemTempAlloc));
        material = builtin != nullptr && builtin->IsDerivedFrom(&kTypeRecordMaterial) ? static_cast<Material*>(builtin) : nullptr;
    }
    Material* instance = Material::InstantiateForRenderer(material, text->GetInstanceID());
    // The ID is stored only when instancing returned a different material. If the text already has
    // its own copy and gets the same one back, nothing needs to change.
    if (instance != nullptr && instance != material)
        text->SetMaterialInstanceID(instance->GetInstanceID());
    return instance != nullptr ? GetOrCreateScriptingWrapper(instance) : nullptr;
}
void GUIText_set_material(MonoObject* self, MonoObject* material)
{
    GUIText* text = NativeOrRaise<GUIText>(self);
    // Stored as an instance ID, the same slot in which the getter above records the text's own
    // copy.
    text->SetMaterialInstanceID(InstanceIDOfManaged(material));
}
void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* out)
{
    GUIText* text = NativeOrRaise<GUIText>(self);
    RaiseNullReferenceIfNull(out);
    *out = text->m_PixelOffset;
}
void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* value)
{
    GUIText* text = NativeOrRaise<GUIText>(self);
    RaiseNullReferenceIfNull(value);
    text->m_PixelOffset = *value;
}
int32_t GUIText_get_alignment(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_Alignment; }
// The field is 16 bits wide, so only the low 16 bits of the value are kept: 65537 would be stored
// as 1. The anchor setter below narrows in the same way, and both getters widen the value back to
// 32 bits.
void GUIText_set_alignment(MonoObject* self, int32_t value) { NativeOrRaise<GUIText>(self)->m_Alignment = int16_t(value); }
int32_t GUIText_get_anchor(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_Anchor; }
void GUIText_set_anchor(MonoObject* self, int32_t value) { NativeOrRaise<GUIText>(self)->m_Anchor = int16_t(value); }
float GUIText_get_lineSpacing(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_LineSpacing; }
void GUIText_set_lineSpacing(MonoObject* self, float value) { NativeOrRaise<GUIText>(self)->m_LineSpacing = value; }
float GUIText_get_tabSize(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_TabSize; }
void GUIText_set_tabSize(MonoObject* self, float value) { NativeOrRaise<GUIText>(self)->m_TabSize = value; }
int32_t GUIText_get_fontSize(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_FontSize; }
void GUIText_set_fontSize(MonoObject* self, int32_t value) { NativeOrRaise<GUIText>(self)->m_FontSize = value; }
int32_t GUIText_get_fontStyle(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_FontStyle; }
void GUIText_set_fontStyle(MonoObject* self, int32_t value) { NativeOrRaise<GUIText>(self)->m_FontStyle = value; }
bool GUIText_get_richText(MonoObject* self) { return NativeOrRaise<GUIText>(self)->m_RichText; }
void GUIText_set_richText(MonoObject* self, bool value) { NativeOrRaise<GUIText>(self)->m_RichText = value; }
void GUIText_INTERNAL_get_color(MonoObject* self, float* out) { WriteColorFloats(NativeOrRaise<GUIText>(self)->m_Color, out); }
void GUIText_INTERNAL_set_color(MonoObject* self, const float* value)
{
    // The component is resolved before the pointer is checked, so a destroyed object is reported
    // ahead of a null colour. The colour is stored as four bytes, so reading it back gives values
    // in steps of 1/255.
    GUIText* text = NativeOrRaise<GUIText>(self);
    RaiseNullReferenceIfNull(value);
    text->m_Color = ToColor32(value);
}

// --- TextMesh ---
ScriptingStringPtr TextMesh_get_text(MonoObject* self) { return NewManagedString(NativeOrRaise<TextMesh>(self)->GetText().c_str()); }
// The TextMesh calls go through the component's setters instead of writing its fields, unlike most
// GUIText calls above. A new property should keep to that, so that whatever the component does on
// a change is not bypassed.
void TextMesh_set_text(MonoObject* self, ScriptingStringPtr text) { NativeOrRaise<TextMesh>(self)->SetText(StringArgument(text).c_str()); }
MonoObject* TextMesh_get_font(MonoObject* self)
{
    Font* font = NativeOrRaise<TextMesh>(self)->GetFont();
    return font != nullptr ? GetOrCreateScriptingWrapper(font) : nullptr;
}
void TextMesh_set_font(MonoObject* self, MonoObject* font)
{
    TextMesh* mesh = NativeOrRaise<TextMesh>(self);
    mesh->SetFont(NativeOrNull<Font>(font));
}
int32_t TextMesh_get_fontSize(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetFontSize(); }
void TextMesh_set_fontSize(MonoObject* self, int32_t value) { NativeOrRaise<TextMesh>(self)->SetFontSize(value); }
int32_t TextMesh_get_fontStyle(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetFontStyle(); }
void TextMesh_set_fontStyle(MonoObject* self, int32_t value) { NativeOrRaise<TextMesh>(self)->SetFontStyle(value); }
float TextMesh_get_offsetZ(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetOffsetZ(); }
void TextMesh_set_offsetZ(MonoObject* self, float value) { NativeOrRaise<TextMesh>(self)->SetOffsetZ(value); }
int32_t TextMesh_get_alignment(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetAlignment(); }
// Narrowed to 16 bits for the setter, as for the GUIText alignment; the anchor setter below does
// the same.
void TextMesh_set_alignment(MonoObject* self, int32_t value) { NativeOrRaise<TextMesh>(self)->SetAlignment(int16_t(value)); }
int32_t TextMesh_get_anchor(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetAnchor(); }
void TextMesh_set_anchor(MonoObject* self, int32_t value) { NativeOrRaise<TextMesh>(self)->SetAnchor(int16_t(value)); }
float TextMesh_get_characterSize(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetCharacterSize(); }
void TextMesh_set_characterSize(MonoObject* self, float value) { NativeOrRaise<TextMesh>(self)->SetCharacterSize(value); }
float TextMesh_get_lineSpacing(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetLineSpacing(); }
void TextMesh_set_lineSpacing(MonoObject* self, float value) { NativeOrRaise<TextMesh>(self)->SetLineSpacing(value); }
float TextMesh_get_tabSize(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetTabSize(); }
void TextMesh_set_tabSize(MonoObject* self, float value) { NativeOrRaise<TextMesh>(self)->SetTabSize(value); }
bool TextMesh_get_richText(MonoObject* self) { return NativeOrRaise<TextMesh>(self)->GetRichText(); }
void TextMesh_set_richText(MonoObject* self, bool value) { NativeOrRaise<TextMesh>(self)->SetRichText(value); }
void TextMesh_INTERNAL_get_color(MonoObject* self, float* out) { WriteColorFloats(NativeOrRaise<TextMesh>(self)->GetColor(), out); }
void TextMesh_INTERNAL_set_color(MonoObject* self, const float* value)
{
    TextMesh* mesh = NativeOrRaise<TextMesh>(self);
    RaiseNullReferenceIfNull(value);
    // ToColor32 clamps each channel to 0..1 before the mesh sees it, so brighter-than-white values
    // from a script are lost.
    mesh->SetColor(ToColor32(value));
}
}

// Tells scripts that the texture of this font was rebuilt by calling the managed
// Font.InvokeTextureRebuilt_Internal with the font as its argument. If the method or the wrapper
// is not available the notice is dropped silently, so native callers need no check.
void InvokeFontTextureRebuilt(Font& font)
{
    MonoMethod* method = FindManagedMethod(kAssembly, "KavriEngine", "Font", "InvokeTextureRebuilt_Internal");
    if (method == nullptr)
        return;
    // A wrapper is created if the font has none yet, since the managed method needs an object to
    // receive.
    MonoObject* managed = GetOrCreateScriptingWrapper(&font);
    if (managed == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(method);
    call.AddObject(managed);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    // An exception thrown by a script handler is caught in the local and logged with the font's
    // instance ID, so it does not travel into the native code that rebuilt the texture.
    if (exception != nullptr)
        LogManagedException(exception, font.GetInstanceID(), "", true);
}

// Connects the managed names to the functions above. The two tables are matched by index, so a new
// call needs its name and its function at the same position in both.
void RegisterTextRenderingBindings()
{
    // The names are those of the managed declarations and need not equal the C++ names:
    // INTERNAL_CALL_Populate_Internal_cpp is served by TextGenerator_Populate. Both tables are
    // static, so their addresses stay valid after this function returns, and both end in a null
    // entry.
    static const char* const kNames[] = {
        "KavriEngine.GUIText::get_text", "KavriEngine.GUIText::set_text", "KavriEngine.GUIText::get_font", "KavriEngine.GUIText::set_font",
        "KavriEngine.GUIText::get_material", "KavriEngine.GUIText::set_material", "KavriEngine.GUIText::Internal_GetPixelOffset",
        "KavriEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset", "KavriEngine.GUIText::get_alignment", "KavriEngine.GUIText::set_alignment",
        "KavriEngine.GUIText::get_anchor", "KavriEngine.GUIText::set_anchor", "KavriEngine.GUIText::get_lineSpacing",
        "KavriEngine.GUIText::set_lineSpacing", "KavriEngine.GUIText::get_tabSize", "KavriEngine.GUIText::set_tabSize",
        "KavriEngine.GUIText::get_fontSize", "KavriEngine.GUIText::set_fontSize", "KavriEngine.GUIText::get_fontStyle",
        "KavriEngine.GUIText::set_fontStyle", "KavriEngine.GUIText::get_richText", "KavriEngine.GUIText::set_richText",
        "KavriEngine.GUIText::INTERNAL_get_color", "KavriEngine.GUIText::INTERNAL_set_color",
        "KavriEngine.TextMesh::get_text", "KavriEngine.TextMesh::set_text", "KavriEngine.TextMesh::get_font", "KavriEngine.TextMesh::set_font",
        "KavriEngine.TextMesh::get_fontSize", "KavriEngine.TextMesh::set_fontSize", "KavriEngine.TextMesh::get_fontStyle",
        "KavriEngine.TextMesh::set_fontStyle", "KavriEngine.TextMesh::get_offsetZ", "KavriEngine.TextMesh::set_offsetZ",
        "KavriEngine.TextMesh::get_alignment", "KavriEngine.TextMesh::set_alignment", "KavriEngine.TextMesh::get_anchor",
        "KavriEngine.TextMesh::set_anchor", "KavriEngine.TextMesh::get_characterSize", "KavriEngine.TextMesh::set_characterSize",
        "KavriEngine.TextMesh::get_lineSpacing", "KavriEngine.TextMesh::set_lineSpacing", "KavriEngine.TextMesh::get_tabSize",
        "KavriEngine.TextMesh::set_tabSize", "KavriEngine.TextMesh::get_richText", "KavriEngine.TextMesh::set_richText",
        "KavriEngine.TextMesh::INTERNAL_get_color", "KavriEngine.TextMesh::INTERNAL_set_color",
        "KavriEngine.Font::get_fontSize", "KavriEngine.Font::get_lineHeight", "KavriEngine.Font::get_ascent", "KavriEngine.Font::get_dynamic",
        "KavriEngine.Font::get_material", "KavriEngine.Font::set_material", "KavriEngine.Font::HasCharacter", "KavriEngine.Font::GetCharacterInfo",
        "KavriEngine.Font::RequestCharactersInTexture", "KavriEngine.Font::get_characterInfo", "KavriEngine.Font::set_characterInfo",
        "KavriEngine.Font::get_fontNames", "KavriEngine.Font::set_fontNames", "KavriEngine.Font::Internal_CreateFont",
        "KavriEngine.Font::Internal_CreateDynamicFont", "KavriEngine.Font::GetOSInstalledFontNames", "KavriEngine.Font::get_texture",
        "KavriEngine.TextGenerator::Init", "KavriEngine.TextGenerator::Dispose_cpp", "KavriEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
        "KavriEngine.TextGenerator::INTERNAL_get_rectExtents", "KavriEngine.TextGenerator::get_vertexCount",
        "KavriEngine.TextGenerator::get_characterCount", "KavriEngine.TextGenerator::get_lineCount",
        "KavriEngine.TextGenerator::get_fontSizeUsedForBestFit", "KavriEngine.TextGenerator::GetVerticesArray",
        "KavriEngine.TextGenerator::GetCharactersArray", "KavriEngine.TextGenerator::GetLinesArray",
        "KavriEngine.TextGenerator::GetVerticesInternal", "KavriEngine.TextGenerator::GetCharactersInternal",
        "KavriEngine.TextGenerator::GetLinesInternal", nullptr};
    // The cast to an untyped pointer drops the signature, so the compiler cannot notice a function
    // whose parameters differ from the managed declaration, or one that sits beside the wrong
    // name.
    static const void* const kFunctions[] = {
        reinterpret_cast<const void*>(&GUIText_get_text), reinterpret_cast<const void*>(&GUIText_set_text),
        reinterpret_cast<const void*>(&GUIText_get_font), reinterpret_cast<const void*>(&GUIText_set_font),
        reinterpret_cast<const void*>(&GUIText_get_material), reinterpret_cast<const void*>(&GUIText_set_material),
        reinterpret_cast<const void*>(&GUIText_Internal_GetPixelOffset), reinterpret_cast<const void*>(&GUIText_INTERNAL_CALL_Internal_SetPixelOffset),
        reinterpret_cast<const void*>(&GUIText_get_alignment), reinterpret_cast<const void*>(&GUIText_set_alignment),
        reinterpret_cast<const void*>(&GUIText_get_anchor), reinterpret_cast<const void*>(&GUIText_set_anchor),
        reinterpret_cast<const void*>(&GUIText_get_lineSpacing), reinterpret_cast<const void*>(&GUIText_set_lineSpacing),
        reinterpret_cast<const void*>(&GUIText_get_tabSize), reinterpret_cast<const void*>(&GUIText_set_tabSize),
        reinterpret_cast<const void*>(&GUIText_get_fontSize), reinterpret_cast<const void*>(&GUIText_set_fontSize),
        reinterpret_cast<const void*>(&GUIText_get_fontStyle), reinterpret_cast<const void*>(&GUIText_set_fontStyle),
        reinterpret_cast<const void*>(&GUIText_get_richText), reinterpret_cast<const void*>(&GUIText_set_richText),
        reinterpret_cast<const void*>(&GUIText_INTERNAL_get_color), reinterpret_cast<const void*>(&GUIText_INTERNAL_set_color),
        reinterpret_cast<const void*>(&TextMesh_get_text), reinterpret_cast<const void*>(&TextMesh_set_text),
        reinterpret_cast<const void*>(&TextMesh_get_font), reinterpret_cast<const void*>(&TextMesh_set_font),
        reinterpret_cast<const void*>(&TextMesh_get_fontSize), reinterpret_cast<const void*>(&TextMesh_set_fontSize),
        reinterpret_cast<const void*>(&TextMesh_get_fontStyle), reinterpret_cast<const void*>(&TextMesh_set_fontStyle),
        reinterpret_cast<const void*>(&TextMesh_get_offsetZ), reinterpret_cast<const void*>(&TextMesh_set_offsetZ),
        reinterpret_cast<const void*>(&TextMesh_get_alignment), reinterpret_cast<const void*>(&TextMesh_set_alignment),
        reinterpret_cast<const void*>(&TextMesh_get_anchor), reinterpret_cast<const void*>(&TextMesh_set_anchor),
        reinterpret_cast<const void*>(&TextMesh_get_characterSize), reinterpret_cast<const void*>(&TextMesh_set_characterSize),
        reinterpret_cast<const void*>(&TextMesh_get_lineSpacing), reinterpret_cast<const void*>(&TextMesh_set_lineSpacing),
        reinterpret_cast<const void*>(&TextMesh_get_tabSize), reinterpret_cast<const void*>(&TextMesh_set_tabSize),
        reinterpret_cast<const void*>(&TextMesh_get_richText), reinterpret_cast<const void*>(&TextMesh_set_richText),
        reinterpret_cast<const void*>(&TextMesh_INTERNAL_get_color), reinterpret_cast<const void*>(&TextMesh_INTERNAL_set_color),
        reinterpret_cast<const void*>(&Font_get_fontSize), reinterpret_cast<const void*>(&Font_get_lineHeight),
        reinterpret_cast<const void*>(&Font_get_ascent), reinterpret_cast<const void*>(&Font_get_dynamic),
        reinterpret_cast<const void*>(&Font_get_material), reinterpret_cast<const void*>(&Font_set_material),
        reinterpret_cast<const void*>(&Font_HasCharacter), reinterpret_cast<const void*>(&Font_GetCharacterInfo),
        reinterpret_cast<const void*>(&Font_RequestCharactersInTexture), reinterpret_cast<const void*>(&Font_get_characterInfo),
        reinterpret_cast<const void*>(&Font_set_characterInfo), reinterpret_cast<const void*>(&Font_get_fontNames),
        reinterpret_cast<const void*>(&Font_set_fontNames), reinterpret_cast<const void*>(&Font_Internal_CreateFont),
        reinterpret_cast<const void*>(&Font_Internal_CreateDynamicFont), reinterpret_cast<const void*>(&Font_GetOSInstalledFontNames), reinterpret_cast<const void*>(&Font_get_texture),
        reinterpret_cast<const void*>(&TextGenerator_Init), reinterpret_cast<const void*>(&TextGenerator_Dispose_cpp),
        reinterpret_cast<const void*>(&TextGenerator_Populate), reinterpret_cast<const void*>(&TextGenerator_INTERNAL_get_rectExtents),
        reinterpret_cast<const void*>(&TextGenerator_get_vertexCount), reinterpret_cast<const void*>(&TextGenerator_get_characterCount),
        reinterpret_cast<const void*>(&TextGenerator_get_lineCount), reinterpret_cast<const void*>(&TextGenerator_get_fontSizeUsedForBestFit),
        reinterpret_cast<const void*>(&TextGenerator_GetVerticesArray), reinterpret_cast<const void*>(&TextGenerator_GetCharactersArray),
        reinterpret_cast<const void*>(&TextGenerator_GetLinesArray), reinterpret_cast<const void*>(&TextGenerator_GetVerticesInternal),
        reinterpret_cast<const void*>(&TextGenerator_GetCharactersInternal), reinterpret_cast<const void*>(&TextGenerator_GetLinesInternal),
        nullptr};
    // Both tables hold pointers, so equal sizes mean equal entry counts. This catches an entry
    // added to one table only, but not two entries in a different order.
    static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
    RegisterBindingTable(kNames, kFunctions);
}
