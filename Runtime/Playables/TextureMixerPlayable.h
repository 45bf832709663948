// Blends the first two contributing texture inputs through the shared compositing material
// ("Hidden/Compositing": "_MainTex" and "_SecondTex" with "_AlphaParam" and "_SecondAlphaParam").
#pragma once

#include "Runtime/Playables/TexturePlayable.h"

class Material;
class RenderTexture;
class Texture;

inline constexpr char kCompositingShaderName[] = "Hidden/Compositing";
inline constexpr char kCompositingNoMaterialMessage[] = "TextureMixerPlayable::Initialize : Could not find material Hidden/Compositing";
inline constexpr char kCompositingNoShaderMessage[] = "TextureMixerPlayable::Initialize : Material %s contains no shader Hidden/Compositing";
inline constexpr char kCompositingNoProgramMessage[] =
    "TextureMixerPlayable::Initialize : Shader %s in material Hidden/Compositing contains no internal shader.";

class TextureMixerPlayable : public TexturePlayable
{
public:
    TextureMixerPlayable();

    void ProcessFrame(uintptr_t callerWord0, const PlayableFrameInfo& frame, uintptr_t callerWord1) override;
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override { return IsManagedTypeOfOrPlayable(klass) || Playable::IsManagedTypeOf(klass); }
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    // The playable as this class, null for another class.
    static TextureMixerPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<TextureMixerPlayable*>(playable) : nullptr;
    }

    // Makes the shared material once; without the shader every new mixer reports and tries again.
    static void Initialize();
    static Material* GetSharedMaterial();
    // The shutdown callback (engine clean-up): the shared material is deleted.
    static void Shutdown();
    // Draws first (and second, null allowed) into the destination with the shared material.
    static void Blend(Texture* first, Texture* second, float alpha, float secondAlpha, RenderTexture* destination, int32_t pass);

private:
    int32_t m_PassIndex = 0;
};
