// GUITexture: its screen rect, the stored form, the property sheet it draws with and its grid.
#include "Runtime/Graphics/GUI/GUITexture.h"

#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferReadChecks.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <cstring>

namespace
{
    // Registers the class functions during static initialisation; the start-up function resets the
    // GUI matrix state and the clean-up function forgets the shared GUI materials.
    const bool s_GUITextureFunctions = SetEngineClassFunctions(kTypeRecordGUITexture, ProduceEngineObject<GUITexture>, sizeof(GUITexture),
        GUITexture::InitializeClass, nullptr, GUITexture::CleanupClass);

    // An id of 0 means no texture and is answered without a lookup; an object of another type
    // counts as none too.
    Texture* ResolveTexture(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = FindOrLoadObject(instanceID);
        return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }

    // The master limit matters only to textures with mipmaps. The rest report 0, so a change of
    // the limit does not make them rebuild their sheet.
    int32_t MipLimitOf(const Texture& texture) { return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0; }
}

const TypeRecord* GUITexture::GetTypeRecord() { return &kTypeRecordGUITexture; }

void GUITexture::InitializeClass() { ResetGUIMatrixState(); }

void GUITexture::CleanupClass() { ForgetGUIMaterials(); }

// The sheet starts as null and is first built when a texture is set or the element is loaded. The
// cached size of 0 x 0 differs from any real texture's, so the first render of a loaded element
// rebuilds it.
GUITexture::GUITexture(MemLabel label)
    : GUIElement(label)
    , m_LeftBorder(0)
    , m_RightBorder(0)
    , m_TopBorder(0)
    , m_BottomBorder(0)
    , m_PixelInset(0, 0, 0, 0)
    , m_Texture(0)
    , m_Color(0.5f, 0.5f, 0.5f, 0.5f)
    , m_PropertySheet(nullptr)
    , m_RenderStateKey(0)
    , m_CachedWidth(0)
    , m_CachedHeight(0)
    , m_CachedMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
}

// Leaves the texture and the property sheet as they are.
void GUITexture::Reset()
{
    GUIElement::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf(0, 0, 0, 0);
}

void GUITexture::OnLoaded()
{
    GUIElement::OnLoaded();
    // Transfer only fills in fields, so the sheet for the loaded texture is made here.
    RebuildPropertySheet();
}

template<typename TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    // The values pass through local copies, so that a read that fails halfway has not yet changed
    // the colour, inset or borders.
    PPtr<Texture> texture(m_Texture);
    ColorRGBAf color = m_Color;
    Rectf inset = m_PixelInset;
    int32_t left = m_LeftBorder, right = m_RightBorder, top = m_TopBorder, bottom = m_BottomBorder;
    // The order of these calls is the order of the stored form; moving one changes the layout.
    transfer.Transfer(texture, "m_Texture");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(inset, "m_PixelInset");
    transfer.Transfer(left, "m_LeftBorder");
    transfer.Transfer(right, "m_RightBorder");
    transfer.Transfer(top, "m_TopBorder");
    transfer.Transfer(bottom, "m_BottomBorder");
    if (StoresReferences(transfer))
        m_Texture = texture.GetInstanceID();
    // A stored form that ends early is refused whole: the element keeps what it had.
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
    {
        m_Color = color;
        m_PixelInset = inset;
        m_LeftBorder = left;
        m_RightBorder = right;
        m_TopBorder = top;
        m_BottomBorder = bottom;
    }
}

// The template's body is in this source file, so each transfer type in use needs its instantiation
// here.
template void GUITexture::Transfer(StreamWriteTransfer& transfer);
template void GUITexture::Transfer(StreamReadTransfer& transfer);
template void GUITexture::Transfer(PPtrRemapTransfer& transfer);
template void GUITexture::Transfer(TypeTreeBuildTransfer& transfer);
template void GUITexture::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

Texture* GUITexture::GetTexture() const { return ResolveTexture(m_Texture); }

// The size and mip limit are cached before the rebuild because the rebuild binds the texture with
// the cached size. With null the rebuild returns early and the old sheet stays, unused, until
// another texture or the destructor replaces or releases it.
void GUITexture::SetTexture(Texture* texture)
{
    if (texture != nullptr)
    {
        m_Texture = texture->GetInstanceID();
        m_CachedWidth = texture->GetWidth();
        m_CachedHeight = texture->GetHeight();
        m_CachedMipLimit = MipLimitOf(*texture);
    }
    else
    {
        m_Texture = 0;
        m_CachedMipLimit = Texture::GetMasterTextureLimit();
    }
    RebuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    // The colour reaches the screen through the vertices, which DrawGeometry fills from this field
    // at every draw.
    m_Color = color;
    RebuildPropertySheet();
}

// Replaces the sheet with one made for the GUI shader, binds the texture with the cached size and
// works out the key for the passes' device states. Callers that change the texture or its size
// update the cached values first. Without a texture the present sheet is kept.
void GUITexture::RebuildPropertySheet()
{
    EnsureGUIMaterials();
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = nullptr;
    // Cleared together with the pointer, so a failed creation below does not leave the old sheet's
    // key behind.
    m_RenderStateKey = 0;
    Shader* shader = GetGUITextureShader();
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    // Without a runtime form the sheet stands alone and the key stays 0, as there are no passes to
    // cache states for.
    m_PropertySheet = form != nullptr ? form->CreatePropertySheet(GetMemoryLabel()) : PropertySheet::CreateStandalone(GetMemoryLabel());
    if (m_PropertySheet == nullptr)
        return;
    BindGUIMainTexture(*m_PropertySheet, texture, m_CachedWidth, m_CachedHeight);
    if (form != nullptr)
    {
        // The passes keep device states for the values their render states read.
        const PropertySheet* global = &GetDefaultPassContext().properties;
        // The key is a hash of the values that the render states read. DrawGeometry passes the
        // same key to each pass, so the caching below and the later Apply calls have to use one
        // value.
        m_RenderStateKey = ComputeStatePropertiesHash(form->GetStatePropertyNames(), m_PropertySheet, global);
        form->CacheDeviceStatesForAllPasses(int32_t(m_RenderStateKey), m_PropertySheet, global);
    }
}

// Position and scale are fractions of the camera rect, and the inset adds pixels. With x 0.5,
// scale 0.25, a width of 800, inset x 10 and inset width -20, the left edge is 0.375 * 800 + 10 =
// 310 and the right edge 0.625 * 800 + 10 - 20 = 490, so the rect is 180 wide.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    const float xMin = (position.x - 0.5f * scale.x) * cameraRect.width + m_PixelInset.x;
    const float xMax = (position.x + 0.5f * scale.x) * cameraRect.width + m_PixelInset.x + m_PixelInset.width;
    const float yMin = (position.y - 0.5f * scale.y) * cameraRect.height + m_PixelInset.y;
    const float yMax = (position.y + 0.5f * scale.y) * cameraRect.height + m_PixelInset.y + m_PixelInset.height;
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& passState)
{
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    const int32_t width = texture->GetWidth(), height = texture->GetHeight(), limit = MipLimitOf(*texture);
    // The texture may have been resized, or the master limit changed, since the sheet was built;
    // the sheet is rebuilt only when one of the three values differs.
    if (width != m_CachedWidth || height != m_CachedHeight || limit != m_CachedMipLimit)
    {
        m_CachedWidth = width;
        m_CachedHeight = height;
        m_CachedMipLimit = limit;
        RebuildPropertySheet();
    }
    // Taken before the pixel matrix is loaded, so that it holds the caller's matrices.
    DeviceMatricesBackup saved(*device);
    // The origin is 0, 0 whatever the camera rect's own corner, to match GetScreenRect, which also
    // counts from that corner.
    LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), *device, true);
    DrawGeometry(GetScreenRect(cameraRect), passState);
}

// Writes one 4 x 4 vertex grid into a dynamic chunk, then draws that chunk once for each pass that
// applies.
void GUITexture::DrawGeometry(const Rectf& screenRect, ShaderPassContext& passState)
{
    EnsureGUIMaterials();
    Shader* shader = GetGUITextureShader();
    const ColorRGBA32 color = GUIColorToRGBA32(m_Color);
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (texture == nullptr || buffer == nullptr)
        return;
    const float w = float(texture->GetWidth()), h = float(texture->GetHeight());
    // The edges are snapped one by one, not the corner and the size, so two elements that share an
    // edge snap it to the same pixel.
    const float x0 = SnapToPixel(screenRect.x), x1 = SnapToPixel(screenRect.x + screenRect.width);
    const float y0 = SnapToPixel(screenRect.y), y1 = SnapToPixel(screenRect.y + screenRect.height);

    DynamicGeometryChunk chunk = {nullptr, nullptr, -1, 0};
    if (!buffer->RequestChunk(sizeof(GUIVertex), kGUINineSliceVertexCount, kGUINineSliceIndexCount, kPrimitiveTriangles, chunk)
        || chunk.vertices == nullptr || chunk.indices == nullptr)
        return;
    // Borders are pixels on screen and texels in the texture; the full grid is written even
    // when every border is 0.
    const float left = float(m_LeftBorder), right = float(m_RightBorder), top = float(m_TopBorder), bottom = float(m_BottomBorder);
    // With edges 100 and 300, a left border of 10 and a right border of 20 the columns are 100,
    // 110, 280 and 300. In a texture 64 wide the matching us are 0, 10 / 64 = 0.15625, 1 - 20 / 64
    // = 0.6875 and 1, so the borders keep their size and the middle stretches.
    const float xs[4] = {x0, x0 + left, x1 - right, x1};
    const float us[4] = {0.0f, left / w, 1.0f - right / w, 1.0f};
    // y runs upwards, so the bottom border comes first, in the texture coordinates as well.
    const float ys[4] = {y0, y0 + bottom, y1 - top, y1};
    const float vs[4] = {0.0f, bottom / h, 1.0f - top / h, 1.0f};
    GUIVertex* vertices = static_cast<GUIVertex*>(chunk.vertices);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Vertex 4 * r + c is row r from the bottom and column c from the left; the fixed
            // index table depends on this numbering.
            const GUIVertex vertex = {xs[c], ys[r], 0.0f, color, us[c], vs[r]};
            std::memcpy(vertices + 4 * r + c, &vertex, sizeof(vertex));
        }
    std::memcpy(chunk.indices, kGUINineSliceIndices, sizeof(kGUINineSliceIndices));
    // Released before the shader and sheet are checked, so that each chunk obtained is also
    // released when nothing can be drawn with it.
    buffer->ReleaseChunk(chunk, kGUINineSliceVertexCount, kGUINineSliceIndexCount);

    if (shader == nullptr || m_PropertySheet == nullptr)
        return;
    const int32_t subShader = shader->GetSelectedSubShaderIndex();
    const int32_t passCount = GetShaderPassCount(shader);
    for (int32_t i = 0; i < passCount; ++i)
    {
        ShaderPass* pass = GetShaderPass(shader, subShader, i);
        if (pass == nullptr)
            continue;
        const int32_t channels = pass->Apply(int32_t(m_RenderStateKey), m_PropertySheet, &passState, shader, i, nullptr, nullptr, nullptr);
        // A result of -1 means the pass is not to be drawn; otherwise it gives the vertex channels
        // for the draw. The same chunk serves every pass, so the vertices are written once.
        if (channels != -1)
            DrawGUIChunk(*buffer, chunk, channels);
    }
}
