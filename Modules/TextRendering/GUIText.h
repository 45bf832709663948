// GUIText: a text drawn over a camera's image by its GUI layer. The game object's position is a
// point in viewport units (0..1 across the screen); the text is laid out through the cached text
// meshes and drawn either pixel-exact (font pixels are screen pixels, the position rounded to
// whole pixels plus a pixel offset) or scaled with the screen.
#pragma once

#include "Modules/TextRendering/Font.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/ObjectSerialize.h"

class Material;
struct CachedTextMesh;

struct GUITextFontAndMaterial
{
    Font* font;
    Material* material;
};

class GUIText : public GUIElement
{
public:
    explicit GUIText(MemLabel label);
    ~GUIText() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Upper-left anchor, left alignment, line spacing 1, tab size 4, no pixel offset, pixel-correct.
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passState) override;
    // In pixels of the main screen, y up (the argument is not used: the text measures itself
    // against the screen).
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material the text draws with: its own, else the font's material, else the
    // built-in font and its material ({null, null} with a message when those are missing).
    GUITextFontAndMaterial GetFontAndMaterial();
    // m_Font, else the built-in font.
    Font* GetFont();
    void SetFont(Font* font) { m_Font = PPtr<Font>(font != nullptr ? font->GetInstanceID() : 0); }
    Material* GetMaterial() { return GetFontAndMaterial().material; }
    void SetMaterialInstanceID(int32_t instanceID) { m_Material = instanceID; }
    int32_t GetMaterialInstanceID() const { return m_Material; }

    const EngineString& GetText() const { return m_Text; }
    void SetText(const char* text) { m_Text = EngineString(text != nullptr ? text : "", kMemString); }

    int16_t m_Anchor;
    int16_t m_Alignment;
    Vector2f m_PixelOffset;
    float m_LineSpacing;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_PixelCorrect;
    bool m_RichText;

private:
    // The layout shared by drawing and the screen rect; null without text or font. ox and oy
    // place the anchor.
    CachedTextMesh* LayOut(Font* font, float& ox, float& oy);

    EngineString m_Text;
    PPtr<Font> m_Font;
    int32_t m_Material;
};

bool RegisterGUITextClass();
