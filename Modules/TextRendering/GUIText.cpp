// The GUIText component: its stored form, the font and material it falls back to, the anchor
// placement shared by drawing and the screen rect, and the draw under a pixel or unit projection.
#include "Modules/TextRendering/GUIText.h"

#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/UTF16String.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <cmath>

namespace
{
// Turns the stored settings into a placed mesh: references are resolved by instance ID, the text
// is laid out through the mesh cache, and the anchor offset is combined with the object's
// position. RenderGUIElement and GetScreenRect both go through GetFontAndMaterial, LayOut and
// PlacementOf, so a change to offsets or scale in one must be matched in the other. Pixel-correct
// texts work in rounded pixels, the others in fractions of the screen. This constant's initializer
// registers the class during static initialization.
const bool s_GUITextRegistered = RegisterGUITextClass();

// ID 0 stands for no reference. The instance map is asked first and the loader only after a miss,
// so an object already in the map is not loaded again.
Object* ResolveObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
}

// The type check must come before the cast: an ID that names another kind of object counts as a
// missing font, and the caller's fallback takes over.
Font* ResolveFont(int32_t instanceID)
{
    Object* object = ResolveObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordFont) ? static_cast<Font*>(object) : nullptr;
}

Material* ResolveMaterial(int32_t instanceID)
{
    Object* object = ResolveObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordMaterial) ? static_cast<Material*>(object) : nullptr;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
float RoundHalfUp(float value) { return std::floor(value + 0.5f); }

struct Placement
{
    Vector3f position;
    Vector3f scale;
};

// A text without a game object or transform is placed at the origin with unit scale, so callers
// need no null check.
Placement PlacementOf(const GUIText& text)
{
    const GameObject* gameObject = text.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    return {transform->GetPosition(), transform->GetLossyScale()};
}
}

bool RegisterGUITextClass()
{
    return SetEngineClassFunctions(kTypeRecordGUIText, ProduceEngineObject<GUIText>, sizeof(GUIText), nullptr, nullptr, nullptr);
}

const TypeRecord* GUIText::GetTypeRecord() { return &kTypeRecordGUIText; }

GUIText::GUIText(MemLabel label)
    : GUIElement(label), m_Anchor(0), m_Alignment(0), m_PixelOffset(0, 0), m_LineSpacing(1.0f), m_TabSize(4.0f), m_FontSize(0), m_FontStyle(0),
      m_Color(255, 255, 255, 255), m_PixelCorrect(true), m_RichText(true), m_Text(kMemString), m_Material(0)
{
}

GUIText::~GUIText() = default;

// Text, font, material, font size, style, colour and the rich-text flag keep their values here;
// the constructor is what gives those their defaults.
void GUIText::Reset()
{
    GUIElement::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0, 0);
}

template<typename TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    transfer.SetVersion(3);
    // m_Material is a bare ID, so it travels through a local PPtr and is seen by the transfer as
    // an object reference, as m_Font is.
    PPtr<Material> material(m_Material);
    // The order of these calls is the order of the fields in a binary stream; moving one breaks
    // the reading of data already written.
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
    // Two one-byte flags end the record, so the stream is padded before whatever follows.
    transfer.Align();
    // The local reference is copied back only for transfers that store references; for the others
    // m_Material stays untouched.
    if (StoresReferences(transfer))
        m_Material = material.GetInstanceID();
}

template void GUIText::Transfer(StreamWriteTransfer& transfer);
template void GUIText::Transfer(StreamReadTransfer& transfer);
template void GUIText::Transfer(PPtrRemapTransfer& transfer);
template void GUIText::Transfer(TypeTreeBuildTransfer& transfer);
template void GUIText::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(GUIText)

GUITextFontAndMaterial GUIText::GetFontAndMaterial()
{
    Font* font = ResolveFont(m_Font.GetInstanceID());
    Material* material = ResolveMaterial(m_Material);
    if (material == nullptr && font != nullptr)
        material = ResolveMaterial(font->GetMaterial().GetInstanceID());
    // Reached when either half is still missing. Both built-in halves must resolve, even if only
    // one is then used; otherwise the result is a pair of nulls and never half a pair.
    if (font == nullptr || material == nullptr)
    {
        Font* builtin = GetBuiltinFont();
        if (builtin == nullptr)
        {
            LogString("Couldn't load default font!");
            return {nullptr, nullptr};
        }
        Material* builtinMaterial = ResolveMaterial(builtin->GetMaterial().GetInstanceID());
        if (builtinMaterial == nullptr)
        {
            LogString("Couldn't load default font material!");
            return {nullptr, nullptr};
        }
        // Each half is replaced on its own: a text with a material but no font keeps its material
        // and draws it with the built-in font.
        if (font == nullptr)
            font = builtin;
        if (material == nullptr)
            material = builtinMaterial;
    }
    return {font, material};
}

Font* GUIText::GetFont()
{
    Font* font = ResolveFont(m_Font.GetInstanceID());
    return font != nullptr ? font : GetBuiltinFont();
}

CachedTextMesh* GUIText::LayOut(Font* font, float& ox, float& oy)
{
    // Cleared before the early return, so the caller's offsets are defined even when there is no
    // mesh.
    ox = oy = 0.0f;
    if (m_Text.empty() || font == nullptr)
        return nullptr;
    // The request holds a bare pointer into this string, which must therefore outlive the cache
    // lookup.
    UTF16String text(m_Text.c_str(), kMemUTF16String);
    TextMeshRequest request;
    request.text = text.GetText();
    request.length = text.GetLength();
    request.font = font;
    request.anchor = m_Anchor;
    request.alignment = m_Alignment;
    request.wrapWidth = 0.0f;
    request.tabSize = m_TabSize;
    request.lineSpacing = m_LineSpacing;
    request.richText = m_RichText;
    request.pixelCorrect = m_PixelCorrect;
    request.color = m_Color;
    request.pixelsPerPoint = 1.0f;
    request.fontSize = m_FontSize;
    request.fontStyle = m_FontStyle;
    CachedTextMesh* cached = GetCachedTextMesh(request);
    const Vector2f anchorOffset = GetTextAnchorOffset(m_Anchor, cached->rect);
    ox = anchorOffset.x;
    oy = anchorOffset.y;
    // Whole-pixel offsets keep font pixels on screen pixels: an offset of -50.5 becomes -50.
    if (m_PixelCorrect)
    {
        ox = RoundHalfUp(ox);
        oy = RoundHalfUp(oy);
    }
    return cached;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passState)
{
    // Tested before the font is resolved, so an empty text neither loads a font nor logs a missing
    // one.
    if (m_Text.empty())
        return;
    const GUITextFontAndMaterial use = GetFontAndMaterial();
    GfxDevice* device = GetGfxDevice();
    if (use.font == nullptr || use.material == nullptr || device == nullptr)
        return;
    float ox, oy;
    CachedTextMesh* cached = LayOut(use.font, ox, oy);
    if (cached == nullptr || cached->mesh == nullptr || cached->mesh->GetVertexCount() == 0)
        return;
    // Taken before the projection and view matrices are replaced below.
    DeviceMatricesBackup saved(*device);
    const float w = cached->rect.width;
    // Shifts the mesh by half or all of the width for alignments 1 and 2. GetScreenRect leaves
    // this out, since the block's edges do not move. A pixel-correct width of 101 with alignment 1
    // shifts by 51.
    if (m_Alignment == 1)
        ox += m_PixelCorrect ? RoundHalfUp(w * 0.5f) : w / 2;
    else if (m_Alignment == 2)
        ox += w;
    const Placement at = PlacementOf(*this);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), *device, true);
        const float px = RoundHalfUp(at.position.x * cameraRect.width + m_PixelOffset.x);
        const float py = RoundHalfUp(at.position.y * cameraRect.height + m_PixelOffset.y);
        // The y axis is flipped between the two translations, so a mesh vertex (x, y) lands at (px
        // + ox + x, py + oy - y): larger mesh y is lower on the screen, and a positive oy raises
        // the text.
        view.SetTranslate(Vector3f(px, py, 0));
        view.Scale(Vector3f(1, -1, 1));
        view.Translate(Vector3f(ox, -oy, 0));
    }
    else
    {
        SetUnitOrthoProjection(-1.0f, 100.0f, *device);
        const float k = use.font->GetImpl().m_PixelScale;
        // Size of one font pixel as a fraction of the screen. With a pixel scale of 0.1 and an
        // object scale of 2, a is 0.01, or 19.2 pixels on a 1920-pixel width. b is negative for a
        // positive scale, which gives the same y flip as above.
        const float a = k * 0.05f * at.scale.x, b = -k * 0.05f * at.scale.y;
        view.SetTranslate(Vector3f(at.position.x + ox * a, at.position.y - b * oy, 0));
        view.Scale(Vector3f(a, b, 1));
    }
    device->SetViewMatrix(view);
    const int32_t passes = use.material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        // A result of -1 skips this pass only; the passes after it still run.
        const int32_t channels = use.material->SetPass(pass, &passState, 0, true);
        if (channels != -1)
            DrawMeshWithMatrix(uint32_t(channels), *cached->mesh, -1, Matrix4x4f::identity, 0);
    }
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    // What is not drawn covers nothing.
    Font* font = GetFontAndMaterial().font;
    // LayOut returns null for a null font, so past the check below the font can be used without
    // another test.
    float ox, oy;
    CachedTextMesh* cached = LayOut(font, ox, oy);
    if (cached == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf screen = GetMainScreenRect();
    const float W = screen.width, H = screen.height;
    const float w = cached->rect.width, h = cached->rect.height;
    const Placement at = PlacementOf(*this);
    Rectf rect;
    if (m_PixelCorrect)
        rect = Rectf(RoundHalfUp(W * at.position.x + m_PixelOffset.x) + ox, RoundHalfUp(H * at.position.y + m_PixelOffset.y) + oy, w, -h);
    else
    {
        const float k = font->GetImpl().m_PixelScale;
        // Must stay the same factors as in RenderGUIElement, or the rect no longer covers the
        // drawn text.
        const float a = k * 0.05f * at.scale.x, b = -k * 0.05f * at.scale.y;
        rect = Rectf((ox * a + at.position.x) * W, (-oy * b + at.position.y) * H, W * w * a, H * h * b);
    }
    // The block hangs down from its upper edge, so its height is negative up to here. With the
    // edge at 538 and a height of 20, y becomes 518 and the height 20. y has to move before the
    // sign is changed.
    if (rect.height < 0)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}
