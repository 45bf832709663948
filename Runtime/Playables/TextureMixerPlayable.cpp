/*
 * Mixes up to two texture inputs into the playable's own render texture, using one compositing
 * material shared by all mixers. Constructing a mixer calls Initialize, which makes the material
 * if there is none and registers Shutdown for engine clean-up. ProcessFrame picks the inputs,
 * sizes and clears the target and hands the drawing to Blend. It reads the textures its inputs
 * already hold, so they must be processed before the mixer.
 */
#include "Runtime/Playables/TextureMixerPlayable.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/Format.h"

// The address is the class identity that FromPlayable compares; the value plays no part.
const char TextureMixerPlayable::kClassTag = 0;

namespace
{
BuiltinShaderSettings s_CompositingSettings;
Material* s_CompositingMaterial = nullptr;

struct CompositingNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName secondTex{"_SecondTex"};
    FastPropertyName alpha{"_AlphaParam"};
    FastPropertyName secondAlpha{"_SecondAlphaParam"};
};

// Built on the first call rather than at static initialisation, so the property names are
// registered only when a blend needs them.
const CompositingNames& GetCompositingNames()
{
    static const CompositingNames names;
    return names;
}

struct Contribution
{
    float weight;
    RenderTexture* texture;
};
} // namespace

TextureMixerPlayable::TextureMixerPlayable()
{
    Initialize();
}

Material* TextureMixerPlayable::GetSharedMaterial()
{
    return s_CompositingMaterial;
}

void TextureMixerPlayable::Initialize()
{
    if (s_CompositingMaterial != nullptr)
        return;
    ScriptMapper* mapper = static_cast<ScriptMapper*>(GetManagerByIndexOrNull(kManagerScriptMapper));
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(kCompositingShaderName, kMemTempAlloc)) : nullptr;
    // A missing mapper or shader becomes id 0 here; the failure is reported by the null test on
    // the material below.
    s_CompositingSettings.m_Shader.SetInstanceID(shader != nullptr ? shader->GetInstanceID() : 0);
    BuiltinShaderSettings::UpdateMaterial(s_CompositingSettings, s_CompositingMaterial, 1);
    if (s_CompositingMaterial == nullptr)
    {
        ErrorString(kCompositingNoMaterialMessage);
        return;
    }
    Shader* used = s_CompositingMaterial->GetShader();
    if (used == nullptr)
    {
        ErrorString(Format(kCompositingNoShaderMessage, s_CompositingMaterial->GetName()).c_str());
        return;
    }
    if (used->GetRuntimeShader() == nullptr)
    {
        ErrorString(Format(kCompositingNoProgramMessage, used->GetName()).c_str());
        return;
    }
    FixedCallbackList<>& cleanup = GetEngineEventCallbacks().engineCleanupFirst;
    // Shutdown removes this registration, so a mixer made afterwards builds the material and
    // registers again.
    if (!cleanup.IsRegistered(Shutdown))
        cleanup.Register(Shutdown);
}

void TextureMixerPlayable::Shutdown()
{
    Material* material = s_CompositingMaterial;
    // The pointer is cleared before the deletion, so GetSharedMaterial does not hand out a
    // material that is being destroyed.
    s_CompositingMaterial = nullptr;
    if (material != nullptr)
        DeleteObject(material);
    GetEngineEventCallbacks().engineCleanupFirst.Unregister(Shutdown);
}

MonoClass* TextureMixerPlayable::GetManagedClass() const
{
    return GetCoreScriptingClasses().textureMixerPlayable;
}

void TextureMixerPlayable::Blend(Texture* first, Texture* second, float alpha, float secondAlpha, RenderTexture* destination, int32_t pass)
{
    Material* material = s_CompositingMaterial;
    // Without the material nothing is drawn, and the destination keeps what the caller cleared it
    // to.
    if (material == nullptr || first == nullptr)
        return;
    const CompositingNames& names = GetCompositingNames();
    material->SetTexture(names.mainTex.index, first);
    material->SetTexture(names.secondTex.index, second);
    material->SetFloat(names.alpha.index, alpha);
    material->SetFloat(names.secondAlpha.index, secondAlpha);
    BlitMaterialPass(first, destination, 0, material, pass, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    // The material is shared: it keeps no texture alive between mixers.
    material->SetTexture(names.mainTex.index, nullptr);
    material->SetTexture(names.secondTex.index, nullptr);
}

void TextureMixerPlayable::ProcessFrame(uintptr_t, const PlayableFrameInfo&, uintptr_t)
{
    Contribution inputs[2];
    int32_t collected = 0;
    int32_t width = 0;
    int32_t height = 0;
    for (int32_t i = 0; i < GetInputCount() && collected < 2; ++i)
    {
        Playable* source = GetInputPlayable(i);
        if (source == nullptr || source->GetOutputKind() != kPlayableOutputTexture)
            continue;
        const float weight = GetInputWeight(i);
        // Written as a negated comparison so that a NaN weight is passed over as well as zero and
        // negative ones.
        if (!(weight > 0.0f) || source->GetPlayState() != kPlayStatePlaying)
            continue;
        RenderTexture* texture = static_cast<TexturePlayable*>(source)->GetTexture();
        if (texture == nullptr)
            continue;
        inputs[collected++] = {weight, texture};
        // Width and height grow separately: inputs of 256x128 and 128x256 give a 256x256 target.
        width = texture->GetWidth() > width ? texture->GetWidth() : width;
        height = texture->GetHeight() > height ? texture->GetHeight() : height;
    }
    // With no contributing input the size is 0x0 and the answer is null, so an earlier frame's
    // texture stays as it was and the unfilled inputs array is never read.
    RenderTexture* target = GetOrCreateRenderTexture(width, height);
    if (target == nullptr)
        return;
    RenderTexture* previous = RenderTexture::GetActive(0);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // This opaque black is also the final picture when Blend finds no material.
    ClearTexturePlayableTarget();
    if (GfxDevice* device = GetGfxDevice())
    {
        // The inner scope ends the matrix backup before the previous target is bound again.
        DeviceMatricesBackup matrices(*device);
        SetUnitOrthoProjection(-1.0f, 100.0f, *device);
        // The absent second texture is drawn at weight 1, not 0: it reads as opaque black, so it
        // adds no colour but keeps the alpha full when the first weight is, say, 0.5.
        if (collected == 1)
            Blend(inputs[0].texture, nullptr, inputs[0].weight, 1.0f, target, m_PassIndex);
        else
            Blend(inputs[0].texture, inputs[1].texture, inputs[0].weight, inputs[1].weight, target, m_PassIndex);
    }
    RenderTexture::SetActive(previous, 0, -1, 0, 0);
}
