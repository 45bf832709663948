// Support for the text rendering tests, fuzzers and benchmarks (no test framework): the font
// engine started, dynamic fonts over installed DejaVu files, a hand-made bitmap font with fixed
// advances and one kerning pair, UTF-16 conversion and a capture of logged messages.
#pragma once

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/InstalledFonts.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdio>
#include <string>
#include <vector>

inline constexpr char kDejaVuSansPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr char kDejaVuSansBoldPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr char kLiberationSansPath[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline std::vector<uint8_t> ReadTextTestFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path, "rb"))
    {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

inline std::vector<uint16_t> ToUTF16(const char* text)
{
    std::vector<uint16_t> out;
    for (const char* c = text; *c != 0; ++c)
        out.push_back(uint16_t(uint8_t(*c)));
    return out;
}

inline void EnsureTextRenderingForTests()
{
    EnsureEngineClassesNumbered();
    // Without a device the caps say 256; the font textures of the tests grow beyond it.
    if (GetGraphicsCaps().maxTextureSize < 4096)
        GetGraphicsCaps().maxTextureSize = 4096;
    InitializeFontEngine();
}

template<class T>
T* MakeTextTestObject(const TypeRecord* type)
{
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object != nullptr)
        object->Reset();
    return static_cast<T*>(object);
}

// A dynamic font embedding the file's bytes, with its own texture, loaded (its faces opened, its
// texture made); null when the file is missing.
inline Font* MakeEmbeddedDynamicFont(const char* path, int32_t size, int32_t awakeMode = 1)
{
    std::vector<uint8_t> bytes = ReadTextTestFile(path);
    if (bytes.empty())
        return nullptr;
    EnsureTextRenderingForTests();
    Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
    Texture2D* texture = MakeTextTestObject<Texture2D>(&kTypeRecordTexture2D);
    font->m_Texture = PPtr<Texture>(texture->GetInstanceID());
    font->m_FontSize = size;
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kDynamicFontConvertCase;
    impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    // As stored fonts do: the family first (the face's own name is put in front when it differs).
    impl.m_FontNames.push_back(EngineString("DejaVu Sans", kMemFont));
    CallOnLoaded(*font, awakeMode);
    return font;
}

inline void DestroyTextTestFont(Font* font)
{
    if (font == nullptr)
        return;
    if (Object* texture = font->m_Texture.GetInstanceID() != 0 ? FindObjectByInstanceID(font->m_Texture.GetInstanceID()) : nullptr)
        DeleteObject(texture);
    if (Object* material = font->m_DefaultMaterial.GetInstanceID() != 0 ? FindObjectByInstanceID(font->m_DefaultMaterial.GetInstanceID()) : nullptr)
        DeleteObject(material);
    DeleteObject(font);
}

// A bitmap font of size 10: every code 32 to 126 advances 10 with the glyph rectangle
// {1, 8, 8, -10}, ascent 8, descent -2, line spacing 12, kerning (A, V) = -2; no texture.
inline Font* MakeTestBitmapFont()
{
    EnsureTextRenderingForTests();
    Font* font = MakeTextTestObject<Font>(&kTypeRecordFont);
    font->m_FontSize = 10;
    font->m_LineSpacing = 12.0f;
    FontImpl& impl = font->GetImpl();
    impl.m_Ascent = 8.0f;
    impl.m_Descent = -2.0f;
    for (int code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = uint32_t(code);
        info.advance = 10.0f;
        info.vert = Rectf(1.0f, 8.0f, 8.0f, -10.0f);
        info.uv = Rectf(float(code - 32) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
        impl.m_CharacterRects.push_back(info);
    }
    impl.m_KerningValues.Set('A', 'V', -2.0f);
    CallOnLoaded(*font, 1);
    return font;
}

// Messages logged while it lives.
class TextLogCapture
{
public:
    TextLogCapture()
    {
        Lines().clear();
        SetLogListenerHook(Hook);
    }
    ~TextLogCapture() { ClearLogListenerHook(Hook); }
    TextLogCapture(const TextLogCapture&) = delete;
    TextLogCapture& operator=(const TextLogCapture&) = delete;
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }
    int Count(const char* text) const
    {
        int n = 0;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }

private:
    static void Hook(const EngineString& text, int, const char*, int, unsigned, int, int, int) { Lines().push_back(text.c_str()); }
};
