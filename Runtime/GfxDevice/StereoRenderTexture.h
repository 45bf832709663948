// StereoRenderTexture: a camera's intermediate target for a stereo device, one pooled temporary
// render texture or one per eye; and the colour gamut query of the scripting API.
#pragma once

#include "Runtime/GfxDevice/RenderTextureDesc.h"

#include <cstdint>

class Object;

class StereoRenderTexture
{
public:
    StereoRenderTexture() { Reset(); }

    // Takes the texture(s) from the pool; a second, distinct one when the description asks for
    // a texture per eye. Reports and changes nothing when already allocated.
    void Allocate(const RenderTextureDesc& desc);
    // Gives the textures back to the pool; reports and changes nothing when not allocated.
    void Release();
    void ReleaseIfAllocated();
    // The same release under the name the texture's temporary state gives it: only a temporary
    // (pooled) pair is given back, then the handle is cleared.
    void ReleaseIfTemporary() { ReleaseIfAllocated(); }
    // All fields zero, nothing released.
    void Reset();
    void Clear() { Reset(); }
    bool IsEmpty() const { return m_First == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // The eye's texture when there are two, otherwise the one texture for either eye.
    Object* GetEyeTexture(int32_t eye) const;

private:
    Object* m_First;
    Object* m_Second;
    bool m_Allocated;
};

inline constexpr const char* kStereoRenderTextureAllocatedMessage = "StereoRenderTexture already allocated.";
inline constexpr const char* kStereoRenderTextureNotAllocatedMessage = "Can't release a temp StereoRenderTexture that is not allocated.";

// The output's colour gamut ("KavriEngine.Graphics::get_activeColorGamut"): 0 on this platform.
int32_t GetActiveColorGamut();
