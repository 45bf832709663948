// Drawing and measuring of a GUI style: the background nine-sliced through the GUI texture drawer,
// the content's image and text placed by the style's alignment, and the sizes layout code asks
// for, all through one cached text request per style and content.
#include "Modules/IMGUI/GUIClipTexture.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TextRenderingModuleInterface.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Kept as an instance ID and resolved at each use, so no pointer to the font is held here. 0 means
// that no default is set.
int32_t s_DefaultFont = 0;

// An ID of 0, an object that cannot be found and an object of another type all give null, so
// callers need a single check and the cast is sound.
Texture* ResolveTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(Texture::GetTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}

Material* ResolveMaterial(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Halves alpha alone: 0.8 becomes 0.4. Apply it once, to the finished product of colors, since a
// second pass would halve it again.
ColorRGBAf Disabled(const GUIState& state, ColorRGBAf color)
{
    if (state.enabled == 0)
        color.a *= 0.5f;
    return color;
}

// Reads 0 to 8 as a three by three grid, row by row: 5 gives column 2 and row 1, so ax = 1 and ay
// = 0.5, the middle of the right edge. Values outside that range fall back to the top left.
void AlignmentFactors(int32_t alignment, float& ax, float& ay)
{
    ax = ay = 0.0f;
    if (alignment < 0 || alignment > 8)
        return;
    ax = float(alignment % 3) * 0.5f;
    ay = float(alignment / 3) * 0.5f;
}

// The unscaled size of the image, or zero if there is none or the style's image position is the
// one to skip. The callers here skip 3, the text-only position.
Vector2f ImageSize(const GUIContent& content, int32_t imagePosition, int32_t skipPosition)
{
    Texture* image = ResolveTexture(content.image);
    if (image == nullptr || imagePosition == skipPosition)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
}

Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), x1 = std::min(a.x + a.width, b.x + b.width);
    const float y0 = std::max(a.y, b.y), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// The text request with a style's settings for a content rect.
CachedTextMesh* RequestText(const GUIStyle& style, const Rectf& rect, const GUIContent& content, ColorRGBA32 color, float pixelsPerPoint, float wrapWidth)
{
    // Null means there is nothing to measure or draw: no text module, or content without text. A
    // non-null result therefore implies that the module exists, which CalcSize and the other
    // measuring methods rely on when they use it unchecked.
    TextRenderingModuleInterface* text = GetTextRenderingModule();
    if (text == nullptr || !content.HasText())
        return nullptr;
    (void)rect;
    TextLayoutRequest request;
    request.text = content.text.GetText();
    request.length = content.text.GetLength();
    request.font = style.GetCurrentFont();
    request.anchor = style.m_Alignment;
    request.alignment = 3;
    request.wrapWidth = wrapWidth;
    request.tabSize = 16.0f;
    request.lineSpacing = 1.0f;
    request.richText = style.m_RichText;
    request.pixelCorrect = true;
    request.color[0] = color.r;
    request.color[1] = color.g;
    request.color[2] = color.b;
    request.color[3] = color.a;
    // The caller chooses the scale: GetGeneratorWithColor includes the clip's scale,
    // CalcMinMaxWidth does not.
    request.pixelsPerPoint = pixelsPerPoint;
    request.fontSize = style.m_FontSize;
    request.fontStyle = style.m_FontStyle;
    return text->GetCachedTextMesh(request);
}

// Built in the same way as the text color in DrawContent but from the normal state, so a style
// drawn in its normal state makes the same request for measuring as for drawing.
ColorRGBA32 NormalTextColor(const GUIStyle& style, const GUIState& state)
{
    return GUIColorToRGBA32(Disabled(state, Multiply(Multiply(state.color, state.contentColor), style.m_Normal.m_TextColor)));
}
} // namespace

// The style's own font wins if it resolves; an ID that leads nowhere falls through to the default.
// The result can still be null.
Object* GUIStyle::GetCurrentFont() const
{
    if (m_Font != 0)
        if (Object* font = FindOrLoadObject(m_Font))
            return font;
    return s_DefaultFont != 0 ? FindOrLoadObject(s_DefaultFont) : nullptr;
}

void GUIStyle::SetDefaultFont(int32_t fontInstanceID)
{
    s_DefaultFont = fontInstanceID;
}

// Padding of 2 on each side turns (10, 10, 200, 60) into (12, 12, 196, 56). Nothing is clamped, so
// padding larger than the rect gives a negative size.
Rectf GUIStyle::GetContentRect(const Rectf& r) const
{
    const float x = r.x + float(m_Padding.m_Left), y = r.y + float(m_Padding.m_Top);
    return Rectf(x, y, r.x + r.width - float(m_Padding.m_Right) - x, r.y + r.height - float(m_Padding.m_Bottom) - y);
}

void GUIStyle::Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on, bool keyboardFocus) const
{
    const Rectf r = AlignRectToDevicePixels(GetStyleRect(rect));
    // Must come before GetStyleState, which picks the look from this flag.
    if (!state.globalControl->mouseHoverAllowed)
        hover = false;
    const GUIStyleState& styleState = GetStyleState(state, hover, active, on, keyboardFocus);
    DrawBackground(state, r, styleState);
    DrawContent(state, r, content, styleState);
}

void GUIStyle::DrawForControl(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on) const
{
    const int32_t hot = state.globalControl->hotControl;
    const Vector2f mouse = state.event->mousePosition;
    const bool enabled = state.enabled != 0;
    // The right and lower edges are excluded, so two controls that share an edge never both claim
    // the pointer.
    const bool inside = mouse.x >= rect.x && mouse.x < rect.x + rect.width && mouse.y >= rect.y && mouse.y < rect.y + rect.height;
    bool hover = false, overHere = false;
    if (inside && state.clip.GetEnabled())
    {
        state.mouseUsed = 1;
        // While another control is hot this one shows no hover, so dragging across controls does
        // not light them up. A hotControl of 0 means that none is held.
        hover = controlID == hot || hot == 0;
        // Kept apart from hover: the tooltip below depends on the pointer alone, even while
        // another control is hot.
        overHere = true;
    }
    // Needs the pointer inside as well, so a pressed control loses its active look when the
    // pointer is dragged off, though it stays hot.
    const bool active = inside && controlID == hot && enabled;
    const bool keyboardFocus = controlID == state.keyboardControl && enabled && state.showKeyboardControl != 0;
    Draw(state, rect, content, hover, active, on, keyboardFocus);
    if (content.HasTooltip())
    {
        // The hot control keeps its tooltip even when the pointer has left its rect.
        if (overHere || active || controlID == hot)
            state.SetMouseTooltip(content.tooltip);
        if (keyboardFocus)
            state.SetKeyboardTooltip(content.tooltip);
    }
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& r, const GUIStyleState& styleState) const
{
    // Set before the early return, so the clip rect is in place even for a style without a
    // background.
    SetGUIClipRect(state.clip.GetVisibleRect());
    Texture* background = ResolveTexture(styleState.m_Background);
    if (background == nullptr)
        return;
    const ColorRGBA32 tint = GUIColorToRGBA32(Disabled(state, Multiply(state.color, state.backgroundColor)));
    // Overflow lets the background reach beyond the style's rect without moving the content: 3 on
    // the left and 5 on the right of a rect 100 wide give x - 3 and a width of 108.
    const Rectf drawRect(r.x - float(m_Overflow.m_Left), r.y - float(m_Overflow.m_Top), r.width + float(m_Overflow.m_Left + m_Overflow.m_Right),
        r.height + float(m_Overflow.m_Top + m_Overflow.m_Bottom));
    DrawGUITexture(drawRect, background, m_Border.m_Left, m_Border.m_Right, m_Border.m_Top, m_Border.m_Bottom, 1.0f, tint, GetGUIClipMaterial(), -1);
}

// Scales the image to fit, then aligns image and text as one block. imageSize goes in unscaled and
// comes out scaled. imageRect and textRect are written only when there is something to place, so
// the caller must set them to zero first.
void GUIStyle::CalcContentRects(const Rectf& c, Vector2f& imageSize, const Vector2f& textSize, Rectf& imageRect, Rectf& textRect,
    float& contentWidth, float& contentHeight, int32_t imagePosition, int32_t alignment, const Vector2f& offset)
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    auto fit = [&](float s) {
        // Rounds to whole pixels: 33 at a scale of 0.5 is 16.5 and becomes 17.
        iw = std::floor(iw * s + 0.5f);
        ih = std::floor(s * ih + 0.5f);
    };
    switch (imagePosition)
    {
    case 0:
        // The image gets the width that the text leaves, is never enlarged, and vanishes when the
        // text takes it all. In a 100 by 20 rect, a 40 by 40 image beside text 70 wide scales by
        // min(20 / 40, 30 / 40) = 0.5 to 20 by 20, and contentWidth is 90. The test on iw avoids a
        // division by zero.
        if (iw > 0)
            fit(std::clamp(std::min(c.height / ih, (c.width - tw) / iw), 0.0f, 1.0f));
        contentWidth = iw + tw;
        contentHeight = std::max(ih, th);
        break;
    case 1:
        // The same with the axes exchanged: the text keeps its height and the image shrinks into
        // what remains above it.
        if (iw > 0)
            fit(std::clamp(std::min(c.width / iw, (c.height - th) / ih), 0.0f, 1.0f));
        contentWidth = std::max(iw, tw);
        contentHeight = ih + th;
        break;
    case 2:
        if (iw > 0)
            fit(std::min(std::min(c.height / ih, c.width / iw), 1.0f));
        contentWidth = iw;
        contentHeight = ih;
        break;
    case 3:
        contentWidth = tw;
        contentHeight = th;
        break;
    default:
        contentWidth = contentHeight = 0.0f;
        break;
    }
    imageSize = Vector2f(iw, ih);
    float ax, ay;
    AlignmentFactors(alignment, ax, ay);
    // The free space times the alignment factor: content 90 wide, centered in 100, starts 5 in.
    // Content wider than the rect makes this negative, so it hangs over on both sides when
    // centered.
    const float x0 = (c.width - contentWidth) * ax + c.x + offset.x;
    const float y0 = (c.height - contentHeight) * ay + c.y + offset.y;
    switch (imagePosition)
    {
    case 0:
        if (iw > 0)
            imageRect = Rectf(x0, (contentHeight - ih) * 0.5f + y0, iw, ih);
        // The text starts one pixel after the image. That pixel is not part of contentWidth, nor
        // of the size CalcSize reports.
        if (tw > 0)
            textRect = Rectf(iw > 0 ? x0 + iw + 1.0f : x0, (contentHeight - th) * 0.5f + y0, tw, th);
        break;
    case 1:
        // The image is rounded to a whole position here; the text rect is aligned afterwards, in
        // DrawContent.
        if (iw > 0)
            imageRect = Rectf(std::floor((contentWidth - iw) * 0.5f + x0 + 0.5f), y0, iw, ih);
        if (tw > 0)
            textRect = Rectf((contentWidth - tw) * 0.5f + x0, y0 + ih, tw, th);
        break;
    case 2:
        if (iw > 0)
            imageRect = Rectf(std::floor((contentWidth - iw) * 0.5f + x0 + 0.5f), y0, iw, ih);
        break;
    case 3:
        if (tw > 0)
            textRect = Rectf(x0, y0, tw, th);
        break;
    default:
        break;
    }
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& r, const GUIContent& content, const GUIStyleState& styleState) const
{
    const ColorRGBAf contentTint = Multiply(state.color, state.contentColor);
    const ColorRGBA32 textColor = GUIColorToRGBA32(Disabled(state, Multiply(contentTint, styleState.m_TextColor)));
    const ColorRGBA32 imageTint = GUIColorToRGBA32(Disabled(state, contentTint));
    CachedTextMesh* text = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    TextRenderingModuleInterface* textModule = GetTextRenderingModule();
    if (m_ImagePosition != 2 && content.HasText())
    {
        // The color is part of the text request, so it has to be settled, disabled state included,
        // before the mesh is fetched.
        text = GetGeneratorWithColor(state, r, content, textColor);
        if (text != nullptr && textModule != nullptr)
        {
            const Rectf textRect = textModule->GetTextMeshRect(*text);
            textSize = Vector2f(textRect.width, textRect.height);
        }
    }
    Vector2f imageSize = ImageSize(content, m_ImagePosition, 3);
    const Rectf c = GetContentRect(r);
    Rectf imageRect(0, 0, 0, 0), textRect(0, 0, 0, 0);
    float contentWidth = 0.0f, contentHeight = 0.0f;
    CalcContentRects(c, imageSize, textSize, imageRect, textRect, contentWidth, contentHeight, m_ImagePosition, m_Alignment, m_ContentOffset);
    textRect = AlignRectToDevicePixels(textRect);
    const Rectf visible = state.clip.GetVisibleRect();
    // Unlike the caret and the selection, content is clipped only when its measured size exceeds
    // the content rect, so text that fits is not cut when an offset moves it.
    const bool clips = m_TextClipping != 0 && (contentWidth > c.width || contentHeight > c.height);
    if (clips)
    {
        const Rectf clip = Intersect(Rectf(c.x + m_ContentOffset.x + m_ClipOffset.x, c.y + m_ContentOffset.y + m_ClipOffset.y, c.width, c.height), visible);
        // Nothing would show through an empty clip, so leave before the clip rect is changed.
        if (clip.width == 0.0f || clip.height == 0.0f)
            return;
        SetGUIClipRect(clip);
    }
    else
        SetGUIClipRect(visible);
    // A width of zero means that CalcContentRects placed no text; the image test below works the
    // same way.
    if (textRect.width != 0.0f && text != nullptr)
        DrawTextMesh(textRect, *text);
    if (imageRect.width != 0.0f)
        if (Texture* image = ResolveTexture(content.image))
            DrawGUITexture(imageRect, image, 0, 0, 0, 0, 1.0f, imageTint, GetGUIClipMaterial(), -1);
    if (clips)
        SetGUIClipRect(visible);
}

void GUIStyle::DrawTextMesh(const Rectf& textRect, CachedTextMesh& entry) const
{
    DrawGUITextMesh(textRect, entry, GetCurrentFont(), m_Alignment);
}

void DrawGUITextMesh(const Rectf& textRect, CachedTextMesh& entry, Object* font, int32_t anchor)
{
    TextRenderingModuleInterface* textModule = GetTextRenderingModule();
    GfxDevice* device = GetGfxDevice();
    if (textModule == nullptr || device == nullptr)
        return;
    // Text is masked by the clip texture like everything else the GUI draws; the font's own
    // material stands in when the data holds no clipping text shader.
    Material* material = GetGUITextMaterial();
    // Set on each draw, because the one GUI text material serves all fonts and would otherwise
    // keep the texture of the font drawn before.
    if (material != nullptr)
        material->SetTexture(GetGUIMainTexName(), ResolveTexture(textModule->GetFontTextureInstanceID(font)));
    else
        material = ResolveMaterial(textModule->GetFontMaterialInstanceID(font));
    Mesh* mesh = textModule->GetTextMeshMesh(entry);
    if (material == nullptr || mesh == nullptr || mesh->GetVertexCount() == 0)
        return;
    const float th = textModule->GetTextMeshRect(entry).height;
    Vector2f p(0.0f, 0.0f);
    if (anchor >= 0 && anchor <= 8)
    {
        const int32_t column = anchor % 3, row = anchor / 3;
        // x goes to the left, middle or right of the rect with no text width taken off, while y is
        // the top of the text block. In a rect at y = 10 with a height of 50, text 20 high starts
        // at 10, 25 or 40 for the three rows.
        p.x = column == 0 ? textRect.x : column == 1 ? textRect.x + 0.5f * textRect.width : textRect.x + textRect.width;
        p.y = row == 0 ? textRect.y : row == 1 ? (textRect.y + textRect.height + textRect.y - th) * 0.5f : textRect.y + textRect.height - th;
    }
    p = AlignPointToDevicePixels(p);
    // The text is placed in the clip's own space, so its offset goes before the clip transform.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(p.x, p.y, 0.0f));
    Matrix4x4f placed;
    MultiplyMatrices4x4Scalar(savedWorld, translate, placed);
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // A result of -1 means that the pass could not be set, so it is skipped.
        const int32_t channels = material->SetPass(pass, &GetDefaultPassContext(), 0, true);
        if (channels != -1)
            DrawMeshWithMatrix(uint32_t(channels), *mesh, -1, placed, 0);
    }
    // Both matrices are put back so that the next GUI draw starts from the transforms this one
    // found.
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// Takes the style's whole rect and removes the padding itself, so callers must not pass a content
// rect.
CachedTextMesh* GUIStyle::GetGeneratorWithColor(const GUIState& state, const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const
{
    const Rectf c = AlignRectToDevicePixels(GetContentRect(rect));
    // Stays 0 for a style without word wrap, which asks for unwrapped lines.
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        if (m_ImagePosition == 2)
            return nullptr;
        wrapWidth = c.width;
        if (m_ImagePosition == 0)
            if (Texture* image = ResolveTexture(content.image))
            {
                const float iw = float(image->GetDataWidth()), ih = float(image->GetDataHeight());
                // The text is not measured yet, so the image is scaled against the full content
                // width here, not against what the text leaves. In a 100 by 20 rect, a 40 by 40
                // image scales by 0.5 to 20, and the text wraps at 80.
                const float s = std::clamp(std::min(c.height / ih, c.width / iw), 0.0f, 1.0f);
                wrapWidth -= std::floor(s * iw + 0.5f);
            }
    }
    return RequestText(*this, c, content, color, state.pixelsPerPoint * state.clip.GetScale(), wrapWidth);
}

// Used for measuring and for cursor queries. It must share its wrap width with the drawn text, or
// the caret would sit beside the wrong character; both get that from GetGeneratorWithColor.
CachedTextMesh* GUIStyle::GetGenerator(const GUIState& state, const Rectf& rect, const GUIContent& content) const
{
    return GetGeneratorWithColor(state, rect, content, NormalTextColor(*this, state));
}

float GUIStyle::GetLineHeight() const
{
    TextRenderingModuleInterface* text = GetTextRenderingModule();
    if (text == nullptr)
        return 0.0f;
    Object* font = GetCurrentFont();
    float h = text->GetFontLineSpacing(font);
    const int32_t fontSize = text->GetFontSize(font);
    // Scales the font's own spacing to the style's size: 18 at size 16 becomes 36 for a style size
    // of 32. The style size is capped at 500, and if either size is 0 the spacing stays as it is.
    if (m_FontSize != 0 && fontSize != 0)
        h = h * float(std::min(m_FontSize, 500)) / float(fontSize);
    return h;
}

Vector2f GUIStyle::CalcSize(const GUIState& state, const GUIContent& content) const
{
    // With both sizes fixed the content cannot matter, so no text is laid out.
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    if (content.HasText() && m_ImagePosition != 2)
        if (CachedTextMesh* entry = GetGenerator(state, Rectf(0, 0, 0, 0), content))
        {
            const Rectf r = GetTextRenderingModule()->GetTextMeshRect(*entry);
            text = Vector2f(r.width, r.height);
        }
    const Vector2f image = ImageSize(content, m_ImagePosition, 3);
    Vector2f size(0.0f, 0.0f);
    switch (m_ImagePosition)
    {
    case 0: size = Vector2f(image.x + text.x, std::max(image.y, text.y)); break;
    case 1: size = Vector2f(std::max(image.x, text.x), text.y + image.y); break;
    case 2: size = image; break;
    case 3: size = text; break;
    default: break;
    }
    // Content with neither text nor image still gets the height of one line, so an empty control
    // does not collapse to its padding.
    if (!content.HasText() && ResolveTexture(content.image) == nullptr && m_ImagePosition != 2)
        size.y = GetLineHeight();
    // A fixed size replaces the whole extent on its axis, padding included; the other axis is
    // still measured.
    return Vector2f(m_FixedWidth != 0.0f ? m_FixedWidth : size.x + float(m_Padding.m_Left + m_Padding.m_Right),
        m_FixedHeight != 0.0f ? m_FixedHeight : size.y + float(m_Padding.m_Top + m_Padding.m_Bottom));
}

float GUIStyle::CalcHeight(const GUIState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    float imageHeight = 0.0f;
    if (content.image != 0)
        if (Texture* image = ResolveTexture(content.image))
            imageHeight = float(image->GetDataHeight());
    float textHeight = 0.0f;
    // The width decides where the text wraps. The height of 1000 merely leaves room for an image
    // beside the text when the wrap width is worked out.
    if (CachedTextMesh* entry = GetGenerator(state, Rectf(0, 0, width, 1000), content))
        textHeight = GetTextRenderingModule()->GetTextMeshRect(*entry).height;
    float h = 0.0f;
    switch (m_ImagePosition)
    {
    case 0: h = std::max(imageHeight, textHeight); break;
    case 1: h = imageHeight + textHeight; break;
    case 2: h = imageHeight; break;
    case 3: h = textHeight; break;
    default: break;
    }
    return h + float(m_Padding.m_Top) + float(m_Padding.m_Bottom);
}

void GUIStyle::CalcMinMaxWidth(const GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    // Leaves minWidth and maxWidth untouched, so the caller needs to have set them.
    if (GetTextRenderingModule() == nullptr)
        return;
    float width = 0.0f;
    // Measures the natural width: a wrap width of 0 keeps lines whole, and plain white will do
    // because nothing is drawn.
    if (CachedTextMesh* entry = RequestText(*this, Rectf(0, 0, 0, 0), content, ColorRGBA32(255, 255, 255, 255), state.pixelsPerPoint, 0.0f))
        width = GetTextRenderingModule()->GetTextMeshRect(*entry).width;
    maxWidth = width;
    // Text that wraps may shrink to 32, or to its own width if that is less: 100 gives 32 and 20
    // gives 20. Without wrapping the minimum is the full width.
    minWidth = m_WordWrap ? std::min(width, 32.0f) : width;
    if (Texture* image = ResolveTexture(content.image))
    {
        const float iw = float(image->GetDataWidth());
        // Beside the text the image adds to both widths, above it the wider one counts, and alone
        // it replaces them. Wrapped text 100 wide beside an image of 16 gives 48 and 116, and
        // padding of 4 in all makes 52 and 120.
        switch (m_ImagePosition)
        {
        case 1: minWidth = std::max(minWidth, iw); maxWidth = std::max(maxWidth, iw); break;
        case 2: minWidth = maxWidth = iw; break;
        case 0: minWidth += iw; maxWidth += iw; break;
        default: break;
        }
    }
    const float padding = float(m_Padding.m_Left + m_Padding.m_Right);
    minWidth += padding;
    maxWidth += padding;
}
