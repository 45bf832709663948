// The native record of a GUI style as script fields store it: its name, the eight states, the four
// insets, the font and the layout settings. A managed GUIStyle object points at one of these.
#pragma once

#include "Modules/IMGUI/GUIStyleState.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

inline GUIStyleState DefaultGUIStyleState()
{
    return GUIStyleState{0, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)};
}

struct GUIState;
struct GUIContent;
struct CachedTextMesh;
class UTF16String;
class Object;

struct GUIStyle
{
    EngineString m_Name{kMemString};
    GUIStyleState m_Normal = DefaultGUIStyleState();
    GUIStyleState m_Hover = DefaultGUIStyleState();
    GUIStyleState m_Active = DefaultGUIStyleState();
    GUIStyleState m_Focused = DefaultGUIStyleState();
    GUIStyleState m_OnNormal = DefaultGUIStyleState();
    GUIStyleState m_OnHover = DefaultGUIStyleState();
    GUIStyleState m_OnActive = DefaultGUIStyleState();
    GUIStyleState m_OnFocused = DefaultGUIStyleState();
    RectOffset m_Border = {};
    RectOffset m_Margin = {};
    RectOffset m_Padding = {};
    RectOffset m_Overflow = {};
    // Instance id of the Font, 0 for none.
    int32_t m_Font = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    // Copied with the record, never stored.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    // The state slots in their scripting index order (0 normal .. 7 on focused); null outside 0..7.
    GUIStyleState* GetStateSlot(int index);

    // The state to draw with: only a state with a background is ever chosen, else m_Normal.
    // hasBackground defaults to "the background id names a live or loadable texture".
    const GUIStyleState& GetStyleState(const GUIState& state, bool hover, bool active, bool on, bool keyboardFocus) const;
    using BackgroundTest = bool (*)(const GUIStyleState&);
    const GUIStyleState& GetStyleState(bool enabled, bool hover, bool active, bool on, bool keyboardFocus, BackgroundTest hasBackground) const;
    // The rect with the fixed sizes that are set.
    Rectf GetStyleRect(const Rectf& rect) const;
    // The rect shrunk by the padding.
    Rectf GetContentRect(const Rectf& rect) const;

    // Drawing (repaint only): the background nine-sliced by the border and widened by the
    // overflow, then the image and text placed by the alignment.
    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on, bool keyboardFocus) const;
    // Hover, active and focus from the control id and the current event; publishes the tooltip.
    void DrawForControl(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on) const;
    void DrawBackground(GUIState& state, const Rectf& rect, const GUIStyleState& styleState) const;
    void DrawContent(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyleState& styleState) const;
    static void CalcContentRects(const Rectf& contentRect, Vector2f& imageSize, const Vector2f& textSize, Rectf& imageRect, Rectf& textRect,
        float& contentWidth, float& contentHeight, int32_t imagePosition, int32_t alignment, const Vector2f& offset);
    void DrawTextMesh(const Rectf& textRect, CachedTextMesh& entry) const;

    // Measuring, through one cached text request per style and content.
    CachedTextMesh* GetGeneratorWithColor(const GUIState& state, const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const;
    CachedTextMesh* GetGenerator(const GUIState& state, const Rectf& rect, const GUIContent& content) const;
    float GetLineHeight() const;
    Vector2f CalcSize(const GUIState& state, const GUIContent& content) const;
    float CalcHeight(const GUIState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const;
    // Cursor queries: the pixel position of character i (content and clip offsets added) and the
    // character under a point.
    Vector2f GetCursorPixelPosition(const GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index) const;
    int32_t GetCursorStringIndex(const GUIState& state, const Rectf& rect, const GUIContent& content, const Vector2f& point) const;
    int32_t GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;

    // Text fields: the caret, the selection highlight and the composition underline, drawn with
    // the white texture over the style's background and under its text.
    void DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t index, const ColorRGBAf& cursorColor) const;
    void DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on, bool keyboardFocus,
        bool drawSelectionAsComposition, int32_t first, int32_t last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawTextCursorAndSelection(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last,
        const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t first, int32_t last, const GUIStyleState& styleState) const;

    // The style's font, else the default font set by scripts; null lets the text module use its built-in font.
    Object* GetCurrentFont() const;
    static void SetDefaultFont(int32_t fontInstanceID);

    static const char* GetTypeString() { return "GUIStyle"; }
    // The stored members, in their stored order (not the order above).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        TransferGUIStyleNode(transfer, m_Normal, "m_Normal");
        TransferGUIStyleNode(transfer, m_Hover, "m_Hover");
        TransferGUIStyleNode(transfer, m_Active, "m_Active");
        TransferGUIStyleNode(transfer, m_Focused, "m_Focused");
        TransferGUIStyleNode(transfer, m_OnNormal, "m_OnNormal");
        TransferGUIStyleNode(transfer, m_OnHover, "m_OnHover");
        TransferGUIStyleNode(transfer, m_OnActive, "m_OnActive");
        TransferGUIStyleNode(transfer, m_OnFocused, "m_OnFocused");
        TransferGUIStyleNode(transfer, m_Border, "m_Border");
        TransferGUIStyleNode(transfer, m_Margin, "m_Margin");
        TransferGUIStyleNode(transfer, m_Padding, "m_Padding");
        TransferGUIStyleNode(transfer, m_Overflow, "m_Overflow");
        TransferGUIStyleReference<GUIStyleClassNames::kFont>(transfer, m_Font, "m_Font");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        TransferGUIStyleNode(transfer, m_ContentOffset, "m_ContentOffset", kGUIStyleContentOffsetMetaFlag);
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }

    static constexpr uint32_t kGUIStyleContentOffsetMetaFlag = 0x200000;
};

// A laid-out text drawn at its anchor point in the text rect with the font's own material.
void DrawGUITextMesh(const Rectf& textRect, CachedTextMesh& entry, Object* font, int32_t anchor);

// A stored style is at least its empty name and its fixed-size members.
template<>
struct SerializeTraits<GUIStyle>
{
    static const char* GetTypeString() { return GUIStyle::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4 + 8 * 28 + 4 * 16 + 12 + 3 * 4 + 4 + 2 * 4 + 8 + 2 * 4 + 4;
    template<class TransferFunction>
    static void Transfer(GUIStyle& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
