#include "Modules/IMGUI/GUIClipTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Textures/Texture2D.h"

#include <limits>

namespace
{
constexpr int32_t kClipTextureSize = 16;
int32_t s_ClipTexture = 0;
Rectf s_ClipRect(0, 0, 1, 1);
// A clipping material and, when its shader was missing, the shader names it was looked for among:
// drawing asks for the material on every draw, and the name search is not repeated until the
// names change.
struct ClipMaterialSlot
{
    int32_t material = 0;
    const ScriptMapper* missedIn = nullptr;
    size_t missedAmong = 0;
};
ClipMaterialSlot s_BlitMaterial;
ClipMaterialSlot s_ClipMaterial;
ClipMaterialSlot s_TextMaterial;

Material* ResolveMaterial(int32_t id)
{
    Object* object = id != 0 ? FindObjectByInstanceID(id) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

// Made once over its hidden shader. Data without the shader gets no material, so that drawing
// falls back to the plain GUI texture material rather than to an error shader.
Material* GetOrMakeMaterial(ClipMaterialSlot& slot, const char* shaderName)
{
    if (Material* made = ResolveMaterial(slot.material))
        return made;
    slot.material = 0;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    const size_t names = mapper != nullptr ? mapper->GetShaders().GetNameToObject().size() : 0;
    if (mapper != nullptr && mapper == slot.missedIn && names == slot.missedAmong)
        return nullptr;
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(shaderName, kMemTempAlloc)) : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, 61) : nullptr;
    if (material != nullptr)
        slot.material = material->GetInstanceID();
    slot.missedIn = material == nullptr ? mapper : nullptr;
    slot.missedAmong = names;
    if (GetGUIClipTexture() == nullptr)
        InitializeGUIClipTexture();
    return material;
}
} // namespace

Material* GetGUIBlitMaterial() { return GetOrMakeMaterial(s_BlitMaterial, "Hidden/Internal-GUITextureBlit"); }
Material* GetGUIClipMaterial() { return GetOrMakeMaterial(s_ClipMaterial, "Hidden/Internal-GUITextureClip"); }
Material* GetGUITextMaterial() { return GetOrMakeMaterial(s_TextMaterial, "Hidden/Internal-GUITextureClipText"); }

Texture2D* GetGUIClipTexture()
{
    Object* object = s_ClipTexture != 0 ? FindObjectByInstanceID(s_ClipTexture) : nullptr;
    return object != nullptr ? static_cast<Texture2D*>(object) : nullptr;
}

void InitializeGUIClipTexture()
{
    if (GetGUIClipTexture() != nullptr)
        return;
    Texture2D* texture = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    Object::AssignInstanceID(texture);
    texture->Reset();
    CallOnLoaded(*texture, 4);
    texture->SetHideFlags(125);
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, TextureFormat::kAlpha8, 0, 1, -1, nullptr, 2))
        return;
    texture->SetStoredColorSpace(0);
    texture->SetName("KavriGUIClip");
    texture->GetSettingsForWriting().m_Aniso = 0;
    if (uint8_t* pixels = texture->GetUniquePixelData())
        for (int32_t y = 0; y < kClipTextureSize; ++y)
            for (int32_t x = 0; x < kClipTextureSize; ++x)
            {
                const bool inside = x != 0 && y != 0 && x + 1 != kClipTextureSize && y + 1 != kClipTextureSize;
                pixels[y * kClipTextureSize + x] = inside ? 255 : 0;
            }
    texture->Apply(false, false);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    s_ClipTexture = texture->GetInstanceID();
    // Every pass falls back to the global sheet for a texture its material does not hold.
    GetGlobalPropertySheet().SetTextureByName(FastPropertyName("_GUIClipTexture").index, texture);
}

Matrix4x4f MakeGUIClipMatrix(const Rectf& r)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = 0.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    m.m_Data[0] = r.width > 0.0f ? 0.875f / r.width : infinity;
    m.m_Data[5] = r.height > 0.0f ? 0.875f / r.height : infinity;
    m.m_Data[10] = 0.0f;
    m.m_Data[12] = 0.0625f - r.x * m.m_Data[0];
    m.m_Data[13] = 0.0625f - r.y * m.m_Data[5];
    m.m_Data[14] = 1.0f;
    m.m_Data[15] = 1.0f;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    s_ClipRect = rect;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& params = device->GetBuiltinParamValues();
    // The clipping shaders map the position after the object matrix, which holds the GUI matrix
    // and the clip's offset; the clip rect is in the clip's own space.
    Matrix4x4f matrix;
    MultiplyMatrices4x4Scalar(MakeGUIClipMatrix(rect), GetGUIMatrixState().inverse, matrix);
    params.matrices[kShaderMatGUIClipTextureMatrix] = matrix;
    params.dirty = 1;
}

Rectf GetGUIClipRect()
{
    return s_ClipRect;
}

void ForgetGUIClipTexture()
{
    s_ClipTexture = 0;
    s_ClipRect = Rectf(0, 0, 1, 1);
    s_BlitMaterial = s_ClipMaterial = s_TextMaterial = ClipMaterialSlot();
}
