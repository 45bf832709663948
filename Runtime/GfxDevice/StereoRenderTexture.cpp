// Stereo render textures over the temporary-texture pool, and the colour gamut query.
#include "Runtime/GfxDevice/StereoRenderTexture.h"

#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/TimeManagerClocks.h"

void StereoRenderTexture::Reset()
{
    m_First = nullptr;
    m_Second = nullptr;
    m_Allocated = false;
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        ErrorString(kStereoRenderTextureAllocatedMessage);
        return;
    }
    // A failed request still leaves the holder allocated, with no textures.
    m_Allocated = true;
    TempBufferManager& pool = GetTempBufferManager();
    m_First = pool.GetTempBufferFromDesc(desc);
    m_Second = desc.perEye == 1 ? pool.GetTempBufferFromDesc(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        ErrorString(kStereoRenderTextureNotAllocatedMessage);
        return;
    }
    TempBufferManager& pool = GetTempBufferManager();
    pool.ReleaseTempBuffer(m_First);
    if (m_Second != nullptr)
        pool.ReleaseTempBuffer(m_Second);
    Reset();
}

void StereoRenderTexture::ReleaseIfAllocated()
{
    if (m_Allocated)
        Release();
}

Object* StereoRenderTexture::GetEyeTexture(int32_t eye) const
{
    if (m_Second != nullptr)
        return eye == 1 ? m_Second : m_First;
    return m_First;
}

int32_t GetActiveColorGamut()
{
    // The answer is cached and set back whenever the time manager's frame moves on; no output of
    // this platform reports a gamut other than 0.
    static int32_t s_Gamut = 0;
    static int32_t s_SeenFrame = -1;
    const int32_t frame = GetTimeManagerClocks().frameCount;
    if (frame != s_SeenFrame)
    {
        s_SeenFrame = frame;
        s_Gamut = 0;
    }
    return s_Gamut;
}
