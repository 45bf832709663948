// Playables that produce images: each owns one render texture from the temporary pool, redrawn
// when the graph is processed. The base class keeps the texture; the mixer, the material effect
// and the camera playable draw into it.
#pragma once

#include "Runtime/Playables/Playable.h"

#include <cstdint>

class RenderTexture;

class TexturePlayable : public Playable
{
public:
    TexturePlayable() : Playable(kPlayableOutputTexture) {}
    // The texture goes back to the pool.
    ~TexturePlayable() override;

    bool CanEvaluateOnWorkerThread() const override { return true; }
    MonoClass* GetManagedClass() const override;
    bool IsManagedTypeOf(MonoClass* klass) const override;
    void OnDestroy() override;

    // Null when the playable has none or it no longer exists.
    RenderTexture* GetTexture() const;
    int32_t GetTextureInstanceID() const { return m_RenderTexture; }
    // The playable's texture of exactly that size (the old one goes back to the pool when the size
    // changed); null for a size that is not positive (the current one is left alone) or when the
    // pool gives none.
    RenderTexture* GetOrCreateRenderTexture(int32_t width, int32_t height);
    void ReleaseRenderTexture();

protected:
    // True for the managed class "Playable" and for the class the subclass names.
    bool IsManagedTypeOfOrPlayable(MonoClass* klass) const;

private:
    int32_t m_RenderTexture = 0;
};

// Clears the bound target's colour, depth and stencil to opaque black, depth 1, stencil 0: what
// texture playables draw over.
void ClearTexturePlayableTarget();

// Resolves an instance id to an object of the class, null for 0, a missing object or another class.
template<class T>
T* ResolveTexturePlayableObject(int32_t instanceID);
