/*
 * Gathers the textures of the connected texture inputs into a material and blits the result into
 * this playable's own render texture. The material is kept as an instance id and looked up again
 * for each frame, so a frame without one draws nothing. ProcessFrame reads the shader's default
 * property sheet to learn which texture names to fill, sizes the target from the inputs, then
 * draws with the previously active target saved and restored around the blit.
 */
#include "Runtime/Playables/MaterialEffectPlayable.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"

const char MaterialEffectPlayable::kClassTag = 0;

MonoClass* MaterialEffectPlayable::GetManagedClass() const
{
    return GetCoreScriptingClasses().materialEffectPlayable;
}

void MaterialEffectPlayable::SetMaterial(Material* material)
{
    // Id 0 stands for no material.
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
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const PropertySheet* sheet = runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
    if (sheet == nullptr)
        return;
    // The shader's texture properties in sheet order take the texture inputs in index order.
    int32_t property = sheet->GetSectionBegin(kPropertyKindTexture);
    const int32_t end = sheet->GetSectionEnd(kPropertyKindTexture);
    Texture* first = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    for (int32_t i = 0; i < GetInputCount() && property < end; ++i)
    {
        Playable* source = GetInputPlayable(i);
        // An input of another kind uses up no property: with inputs texture, script, texture, the
        // third input fills the second texture property.
        if (source == nullptr || source->GetOutputKind() != kPlayableOutputTexture)
            continue;
        // The property is consumed before the texture is checked, so an input with no texture yet
        // does not shift later inputs onto other properties.
        const int32_t name = sheet->GetNameAt(property++);
        RenderTexture* texture = static_cast<TexturePlayable*>(source)->GetTexture();
        if (texture == nullptr)
            continue;
        material->SetTexture(name, texture);
        if (first == nullptr)
            first = texture;
        // Each axis takes its own maximum: inputs of 256x512 and 1024x128 give a 1024x512 target.
        width = texture->GetWidth() > width ? texture->GetWidth() : width;
        height = texture->GetHeight() > height ? texture->GetHeight() : height;
    }
    if (first == nullptr || width == 0 || height == 0)
        return;
    RenderTexture* target = GetOrCreateRenderTexture(width, height);
    if (target == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    // The target must be active before the clear, which takes no target argument.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ClearTexturePlayableTarget();
    BlitMaterialPass(first, target, 0, material, m_Pass, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}
