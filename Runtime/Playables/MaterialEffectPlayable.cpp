#include "Runtime/Playables/MaterialEffectPlayable.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Textures/RenderTexture.h"

MonoClass* MaterialEffectPlayable::GetManagedClass() const
{
    return GetCoreScriptingClasses().materialEffectPlayable;
}

void MaterialEffectPlayable::SetMaterial(Material* material)
{
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
}

Material* MaterialEffectPlayable::GetMaterial() const
{
    return ResolveTexturePlayableObject<Material>(m_Material);
}

void MaterialEffectPlayable::ProcessFrame(uintptr_t, const PlayableFrameInfo&, uintptr_t)
{
    Material* material = GetMaterial();
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    const SerializedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr)
        return;
    // The shader's texture properties in declaration order take the texture inputs in index order.
    const dynamic_array<SerializedProperty>& properties = parsed->m_PropInfo.m_Props;
    size_t property = 0;
    Texture* first = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        Playable* source = GetInputPlayable(i);
        if (source == nullptr || source->GetOutputKind() != kPlayableOutputTexture)
            continue;
        while (property < properties.size() && properties[property].m_Type != kSerializedPropertyTexture)
            ++property;
        if (property == properties.size())
            break;
        const SerializedProperty& slot = properties[property++];
        RenderTexture* texture = static_cast<TexturePlayable*>(source)->GetTexture();
        if (texture == nullptr)
            continue;
        material->SetTexture(FastPropertyName(slot.m_Name.c_str()).index, texture);
        if (first == nullptr)
            first = texture;
        width = texture->GetWidth() > width ? texture->GetWidth() : width;
        height = texture->GetHeight() > height ? texture->GetHeight() : height;
    }
    if (first == nullptr || width == 0 || height == 0)
        return;
    RenderTexture* target = GetOrCreateRenderTexture(width, height);
    if (target == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ClearTexturePlayableTarget();
    BlitMaterialPass(first, target, 0, material, m_Pass, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}
