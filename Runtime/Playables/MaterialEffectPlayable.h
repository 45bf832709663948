// Draws its texture inputs through a user material: input textures fill the material's texture
// properties in order, then the material's pass (all passes for -1) is blitted over the first.
#pragma once

#include "Runtime/Playables/TexturePlayable.h"

class Material;

class MaterialEffectPlayable : public TexturePlayable
{
public:
    MaterialEffectPlayable() = default;

    void ProcessFrame(uintptr_t callerWord0, const PlayableFrameInfo& frame, uintptr_t callerWord1) override;
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override { return IsManagedTypeOfOrPlayable(klass) || Playable::IsManagedTypeOf(klass); }
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    // The playable as this class, null for another class.
    static MaterialEffectPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<MaterialEffectPlayable*>(playable) : nullptr;
    }

    void SetMaterial(Material* material);
    Material* GetMaterial() const;
    void SetPass(int32_t pass) { m_Pass = pass; }
    int32_t GetPass() const { return m_Pass; }

private:
    int32_t m_Material = 0;
    int32_t m_Pass = -1;
};
