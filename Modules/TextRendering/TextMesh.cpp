// The text mesh component: its stored form, settings, its own mesh copied from the cached layout
// and placed by the anchor, and the wiring of the sibling mesh renderer.
#include "Modules/TextRendering/TextMesh.h"

#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/UTF16String.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <algorithm>
#include <cstring>

namespace
{
// Turns a component's text and settings into a mesh of its own and hands that mesh to the
// MeshRenderer on the same game object. A setter that changes a value calls ApplyToMesh, which
// asks the text mesh cache for the layout, copies it through a scaling and anchoring matrix and
// passes the mesh's instance ID to the renderer. SetStoredValues and Reset change fields without
// rebuilding; OnLoaded builds the mesh if the object is active. RefreshTextMeshes and
// ResetAllFontTextures redo every text mesh after the cached layouts are dropped. The class
// registers itself during static initialization, through this constant.
const bool s_TextMeshRegistered = RegisterTextMeshClass();

MeshRenderer* FindMeshRenderer(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->GetComponentOfType(&kTypeRecordMeshRenderer)) : nullptr;
}

bool IsActive(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// The handler is registered for TextMesh receivers, which is what makes the unchecked cast valid.
// It lets a renderer that joins the game object after the text be wired up as well.
void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}
}

bool RegisterTextMeshClass()
{
    return SetEngineClassFunctions(kTypeRecordTextMesh, ProduceEngineObject<TextMesh>, sizeof(TextMesh), TextMesh::InitializeClass, nullptr, nullptr);
}

const TypeRecord* TextMesh::GetTypeRecord() { return &kTypeRecordTextMesh; }

void TextMesh::InitializeClass()
{
    kTypeRecordTextMesh.module = "TextRendering";
    // Without a handler table the registration is skipped; RegisterMessageHandlers is public, so
    // it can also be given a table directly.
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void TextMesh::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordTextMesh, kDidAddComponent, HandleDidAddComponent, &kTypeRecordComponent);
}

TextMesh::TextMesh(MemLabel label)
    : Component(label), m_Text(kMemString), m_OffsetZ(0.0f), m_CharacterSize(1.0f), m_LineSpacing(1.0f), m_Anchor(0), m_Alignment(0), m_TabSize(4.0f),
      m_FontSize(0), m_FontStyle(0), m_RichText(true), m_Color(255, 255, 255, 255), m_Mesh(nullptr), m_RebuildCount(0)
{
}

TextMesh::~TextMesh() = default;

void TextMesh::CleanupBeforeDestroy()
{
    // The component owns m_Mesh. Clearing the pointer after the deletion keeps a second call from
    // deleting it again, and the base class cleans up last.
    if (m_Mesh != nullptr)
    {
        DeleteObject(m_Mesh);
        m_Mesh = nullptr;
    }
    Component::CleanupBeforeDestroy();
}

// Text, font, font size, font style, rich text flag and colour keep their values here, and the
// mesh is not rebuilt.
void TextMesh::Reset()
{
    Component::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
}

void TextMesh::OnLoaded()
{
    Component::OnLoaded();
    // On an inactive object nothing is built at load. SetupMeshRenderer can run before ApplyToMesh
    // because both use the same Mesh object, whose instance ID does not change when it is filled.
    if (IsActive(*this))
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

// Looks for the referenced font among the loaded objects first, then tries to load it. A reference
// of 0, a failed load or an object that is not a font ends in the built-in font. Callers still
// check the result for null.
Font* TextMesh::GetFont()
{
    const int32_t id = m_Font.GetInstanceID();
    if (id != 0)
    {
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr)
            object = LoadObjectByInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(&kTypeRecordFont))
            return static_cast<Font*>(object);
    }
    return GetBuiltinFont();
}

// Creates the mesh on first use and returns the same one until CleanupBeforeDestroy deletes it.
Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = KAVRI_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
        // The renderer refers to the mesh by instance ID, so the mesh needs one before it is
        // handed out.
        Object::AssignInstanceID(m_Mesh);
        m_Mesh->Reset();
        CallOnLoaded(*m_Mesh, 4);
        m_Mesh->SetHideFlags(61);
    }
    return m_Mesh;
}

void TextMesh::SetupMeshRenderer()
{
    if (!IsActive(*this))
        return;
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer == nullptr)
        return;
    renderer->SetCachedMesh(GetMesh()->GetInstanceID());
    // Only an existing slot 0 is filled; a renderer without material slots gets none added.
    if (renderer->GetMaterialCount() > 0)
    {
        const int32_t current = renderer->GetMaterial(0);
        Object* material = current != 0 ? FindObjectByInstanceID(current) : nullptr;
        if (material == nullptr && current != 0)
            material = LoadObjectByInstanceID(current);
        // A material already in the slot is kept, whichever it is. The font's material goes in
        // only when the slot is empty, its material cannot be loaded or the object found is not a
        // material.
        if (material == nullptr || !material->IsDerivedFrom(&kTypeRecordMaterial))
            if (Font* font = GetFont())
                renderer->SetMaterial(0, font->GetMaterial().GetInstanceID());
    }
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    // Counts every call, including those that the cache answers without a new layout.
    ++m_RebuildCount;
    // The request holds a bare pointer into this string, so the string must live until
    // GetCachedTextMesh returns; the cache copies the text into any entry it creates.
    UTF16String text(m_Text.c_str(), kMemUTF16String);
    TextMeshRequest request;
    request.text = text.GetText();
    request.length = text.GetLength();
    request.font = font;
    request.anchor = m_Anchor;
    request.alignment = m_Alignment;
    request.tabSize = m_TabSize;
    request.lineSpacing = m_LineSpacing;
    request.richText = m_RichText;
    request.pixelCorrect = false;
    request.color = m_Color;
    request.fontSize = m_FontSize;
    request.fontStyle = m_FontStyle;
    // The entry belongs to the cache and may be deleted by a later purge or clear, so it is used
    // only within this call.
    CachedTextMesh* cached = GetCachedTextMesh(request);
    const float w = cached->rect.width;
    const Vector2f anchorOffset = GetTextAnchorOffset(m_Anchor, cached->rect);
    float ox = anchorOffset.x;
    const float oy = anchorOffset.y;
    // The layout centres lines on x = 0 for alignment 1 and ends them there for 2. Adding half or
    // all of the width brings the left edge back to 0 before the anchor counts. With width 20,
    // anchor 1 and alignment 2, ox is -10 + 20 = 10, and the lines move from -20..0 to -10..10.
    if (m_Alignment == 1)
        ox += w / 2;
    else if (m_Alignment == 2)
        ox += w;
    const float s = m_CharacterSize * (font != nullptr ? font->GetImpl().m_PixelScale : 1.0f);
    Matrix4x4f placement;
    // The layout's y grows downwards and the mesh's upwards, hence the negative y scale. The
    // offsets are multiplied by s because the translation is applied after the scale. With s =
    // 0.2, anchor 6 and a height of 10, oy is 10: the top at y = 0 lands on 2 and the bottom at y
    // = 10 lands on 0.
    placement.SetTRS(Vector3f(ox * s, oy * s, m_OffsetZ), Quaternionf::identity(), Vector3f(s, -s, s));
    // The cached entry has no mesh when its font could not be resolved; the component's mesh is
    // then emptied so that no old text stays visible.
    if (cached->mesh != nullptr)
    {
        mesh->AssignTransformed(*cached->mesh, placement);
        AABB bounds;
        TransformAABB(cached->mesh->GetLocalAABB(), placement, bounds);
        mesh->SetLocalAABB(bounds);
        mesh->NotifyBoundsChanged();
    }
    else
        mesh->Clear(false);
    // This happens on inactive objects too, unlike in SetupMeshRenderer.
    if (MeshRenderer* renderer = FindMeshRenderer(*this))
        renderer->SetCachedMesh(mesh->GetInstanceID());
}

// Setting an equal value returns before the rebuild. The comparison is exact, so a NaN never
// counts as equal and rebuilds each time.
#define KAVRI_TEXT_MESH_SETTER(Name, Type, field)  \
    void TextMesh::Set##Name(Type value)            \
    {                                               \
        if (field == value)                         \
            return;                                 \
        field = value;                              \
        ApplyToMesh();                              \
    }
KAVRI_TEXT_MESH_SETTER(FontSize, int32_t, m_FontSize)
KAVRI_TEXT_MESH_SETTER(FontStyle, int32_t, m_FontStyle)
KAVRI_TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ)
KAVRI_TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize)
KAVRI_TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing)
KAVRI_TEXT_MESH_SETTER(TabSize, float, m_TabSize)
KAVRI_TEXT_MESH_SETTER(RichText, bool, m_RichText)
#undef KAVRI_TEXT_MESH_SETTER

void TextMesh::SetAlignment(int32_t value)
{
    if (m_Alignment == value)
        return;
    m_Alignment = int16_t(value);
    ApplyToMesh();
}

void TextMesh::SetAnchor(int32_t value)
{
    if (m_Anchor == value)
        return;
    m_Anchor = int16_t(value);
    ApplyToMesh();
}

void TextMesh::SetText(const char* text)
{
    // Null is treated as empty text.
    const char* value = text != nullptr ? text : "";
    // The lengths are compared first, so memcmp never reads past the end of the shorter string.
    if (std::strlen(value) == m_Text.size() && std::memcmp(value, m_Text.c_str(), m_Text.size()) == 0)
        return;
    m_Text = EngineString(value, kMemString);
    ApplyToMesh();
}

void TextMesh::SetFont(Font* font)
{
    // A null font is stored as ID 0, for which GetFont answers with the built-in font.
    const int32_t id = font != nullptr ? font->GetInstanceID() : 0;
    if (m_Font.GetInstanceID() == id)
        return;
    m_Font = PPtr<Font>(id);
    ApplyToMesh();
}

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (std::memcmp(&color, &m_Color, sizeof(color)) == 0)
        return;
    m_Color = color;
    ApplyToMesh();
}

void TextMesh::SetStoredValues(const char* text, float characterSize, int32_t fontSize, int32_t fontStyle, int32_t anchor, int32_t alignment,
    float lineSpacing, float offsetZ, bool richText, int32_t fontInstanceID, const ColorRGBAf& color)
{
    m_Text = EngineString(text != nullptr ? text : "", kMemString);
    m_CharacterSize = characterSize;
    m_FontSize = fontSize;
    m_FontStyle = fontStyle;
    m_Anchor = int16_t(anchor);
    m_Alignment = int16_t(alignment);
    m_LineSpacing = lineSpacing;
    m_OffsetZ = offsetZ;
    m_RichText = richText;
    m_Font = PPtr<Font>(fontInstanceID);
    // Clamps to 0..1 and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and values
    // above 1 become 255.
    auto toByte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    m_Color = ColorRGBA32(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
}

// The order of these calls is the order of the stored data, so moving, adding or removing a field
// changes the format.
template<typename TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    // The bool takes a single byte, so the stream is padded before the font reference that
    // follows.
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

// The template's body is only in this file, so each transfer type that uses it needs an
// instantiation here to link.
template void TextMesh::Transfer(StreamWriteTransfer& transfer);
template void TextMesh::Transfer(StreamReadTransfer& transfer);
template void TextMesh::Transfer(PPtrRemapTransfer& transfer);
template void TextMesh::Transfer(TypeTreeBuildTransfer& transfer);
template void TextMesh::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

void RefreshTextMeshes()
{
    // The cache has to be emptied first, or ApplyToMesh would find the old entries and copy the
    // same layout again.
    ClearCachedTextMeshes();
    dynamic_array<Object*> meshes(kMemTempAlloc);
    if (GetInstanceIDMap() != nullptr)
        CollectObjectsOfType(&kTypeRecordTextMesh, meshes);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}

void ResetAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    if (GetInstanceIDMap() != nullptr)
        CollectObjectsOfType(&kTypeRecordFont, fonts);
    // Every font is reset before any text is rebuilt, so no mesh is laid out against a texture
    // that is about to be reset.
    for (Object* font : fonts)
        static_cast<Font*>(font)->GetImpl().ResetCachedTexture();
    RefreshTextMeshes();
}
