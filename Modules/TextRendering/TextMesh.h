// TextMesh: a string turned into a mesh in its game object's local space (one font pixel is
// character size x the font's pixel scale units), drawn by the sibling MeshRenderer with the
// font's material. Rebuilt whenever a setting changes and when loaded.
#pragma once

#include "Modules/TextRendering/Font.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/ObjectSerialize.h"

class Mesh;
class MessageHandlers;

class TextMesh : public Component
{
public:
    explicit TextMesh(MemLabel label);
    ~TextMesh() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    const EngineString& GetText() const { return m_Text; }
    void SetText(const char* text);
    Font* GetFont();
    void SetFont(Font* font);
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size);
    int32_t GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int32_t style);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float value);
    int32_t GetAlignment() const { return m_Alignment; }
    void SetAlignment(int32_t value);
    int32_t GetAnchor() const { return m_Anchor; }
    void SetAnchor(int32_t value);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float value);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float value);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float value);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool value);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);

    // The stored fields at once, without rebuilding (the data builder writes them).
    void SetStoredValues(const char* text, float characterSize, int32_t fontSize, int32_t fontStyle, int32_t anchor, int32_t alignment,
        float lineSpacing, float offsetZ, bool richText, int32_t fontInstanceID, const ColorRGBAf& color);

    Mesh* GetMesh();
    void ApplyToMesh();
    void SetupMeshRenderer();
    // How often the mesh was rebuilt (tests see that equal settings rebuild nothing).
    int32_t GetRebuildCount() const { return m_RebuildCount; }

    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

private:
    EngineString m_Text;
    float m_OffsetZ;
    float m_CharacterSize;
    float m_LineSpacing;
    int16_t m_Anchor;
    int16_t m_Alignment;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_RichText;
    PPtr<Font> m_Font;
    ColorRGBA32 m_Color;
    Mesh* m_Mesh;
    int32_t m_RebuildCount;
};

bool RegisterTextMeshClass();
