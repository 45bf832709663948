// Sampler settings checked against the device and the quality settings' anisotropy limits.
#include "Runtime/Textures/TextureSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <atomic>

namespace
{
    // Written by the quality settings on the main thread, read wherever settings are applied.
    std::atomic<int32_t> s_UserMinAniso{1};
    // With the starting limits of 1 and 16, requested levels from 1 to 16 pass through unchanged.
    std::atomic<int32_t> s_UserMaxAniso{16};

    inline int32_t Clamp(int32_t value, int32_t low, int32_t high)
    {
        return value < low ? low : (value > high ? high : value);
    }

    // Negative values and NaN both fail the first comparison and become 0, and values from 1 up
    // become 255. Adding a half before truncation rounds to nearest: 0.5 gives 128.
    inline uint8_t UnitToByte(float value)
    {
        float c = 0.0f;
        if (value > 0.0f)
            c = value < 1.0f ? value : 1.0f;
        return static_cast<uint8_t>(static_cast<int32_t>(c * 255.0f + 0.5f));
    }
}

// The constructor relies on this for every field, since the members have no initialisers of their
// own; a new field needs its default set here.
void GLTextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapU = kTexWrapRepeat;
    m_WrapV = kTexWrapRepeat;
    m_WrapW = kTexWrapRepeat;
}

// Out-of-range values move to the nearest end rather than back to the default: a filter of 7
// becomes 2, a wrap of -1 becomes 0.
void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = Clamp(m_FilterMode, 0, 2);
    m_WrapU = Clamp(m_WrapU, 0, 3);
    m_WrapV = Clamp(m_WrapV, 0, 3);
    m_WrapW = Clamp(m_WrapW, 0, 3);
}

// A level of 0 or nearest filtering opts out altogether, even when the global minimum is higher.
// Otherwise the level is held between the limits: with limits 4 and 8, a level of 1 gives 4, 6
// stays 6 and 12 gives 8.
int32_t GLTextureSettings::GetEffectiveAniso() const
{
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        return 1;
    const int32_t minAniso = s_UserMinAniso.load(std::memory_order_relaxed);
    const int32_t maxAniso = s_UserMaxAniso.load(std::memory_order_relaxed);
    if (m_Aniso < minAniso)
        return minAniso;
    return m_Aniso < maxAniso ? m_Aniso : maxAniso;
}

void SetGlobalAnisoLimits(int32_t minAniso, int32_t maxAniso)
{
    if (minAniso <= 0)
        ReportLogEntry(kMinAnisoTooSmallError, 0, "", __LINE__, kLogModeError);
    if (maxAniso > 16)
        ReportLogEntry(kMaxAnisoTooLargeError, 0, "", __LINE__, kLogModeError);
    // The checks above only report; the limits are stored as given.
    s_UserMinAniso.store(minAniso, std::memory_order_relaxed);
    s_UserMaxAniso.store(maxAniso, std::memory_order_relaxed);
}

void GetGlobalAnisoLimits(int32_t& minAniso, int32_t& maxAniso)
{
    minAniso = s_UserMinAniso.load(std::memory_order_relaxed);
    maxAniso = s_UserMaxAniso.load(std::memory_order_relaxed);
}

void ClampFilterForTextureFormat(GLTextureSettings& settings, TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Half and full float formats each have their own filtering capability. Forcing nearest also
    // brings the effective anisotropy down to 1, because GetEffectiveAniso tests the filter mode.
    if ((IsHalfFloatTextureFormat(format) && !caps.hasHalfFloatTextureFiltering)
        || (IsFloatTextureFormat(format) && !caps.hasFloatTextureFiltering))
        settings.m_FilterMode = kTexFilterNearest;
}

void ClampFilterForRenderTextureFormat(GLTextureSettings& settings, RenderTextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((IsHalfFloatRenderTextureFormat(format) && !caps.hasHalfFloatTextureFiltering)
        || (IsFloatRenderTextureFormat(format) && !caps.hasFloatTextureFiltering)
        || (format == RenderTextureFormat::kDepth && !caps.hasDepthTextureFiltering))
        settings.m_FilterMode = kTexFilterNearest;
}

TextureSamplerRecord BuildTextureSamplerRecord(const GLTextureSettings& settings, const GraphicsCaps& caps,
    TextureDimension dimension, bool hasMipMaps, int32_t colorSpace, TextureComparisonMode comparisonMode, bool nonPowerOfTwo)
{
    // The settings are const, so wraps are clamped into locals; the caller's values stay as they
    // were even if CheckConsistency never ran on them.
    int32_t wrapU = Clamp(settings.m_WrapU, 0, 3);
    int32_t wrapV = Clamp(settings.m_WrapV, 0, 3);
    int32_t wrapW = Clamp(settings.m_WrapW, 0, 3);
    // This comes before the mirror once test, so a texture forced to clamp here never raises that
    // warning.
    if (nonPowerOfTwo && caps.npotSupport <= 1 && dimension == kTexDim2D)
    {
        wrapU = kTexWrapClamp;
        wrapV = kTexWrapClamp;
        wrapW = kTexWrapClamp;
    }
    if (!caps.supportsTextureWrapMirrorOnce)
    {
        // U and V are tested together and W separately, so one call logs at most one warning:
        // mirror once on U and W warns once and replaces both.
        if (wrapU == kTexWrapMirrorOnce || wrapV == kTexWrapMirrorOnce)
        {
            ReportLogEntry(kMirrorOnceNotSupportedWarning, 0, "", __LINE__, kLogModeWarning);
            if (wrapU == kTexWrapMirrorOnce) wrapU = kTexWrapMirror;
            if (wrapV == kTexWrapMirrorOnce) wrapV = kTexWrapMirror;
            if (wrapW == kTexWrapMirrorOnce) wrapW = kTexWrapMirror;
        }
        else if (wrapW == kTexWrapMirrorOnce)
        {
            ReportLogEntry(kMirrorOnceNotSupportedWarning, 0, "", __LINE__, kLogModeWarning);
            wrapW = kTexWrapMirror;
        }
    }
    int32_t filter = settings.m_FilterMode;
    // Trilinear blends between mip levels, so it has nothing to work with when there is only one.
    if (filter == kTexFilterTrilinear && !hasMipMaps)
        filter = kTexFilterBilinear;

    TextureSamplerRecord record;
    record.dimension = dimension;
    record.filterMode = filter;
    record.wrapU = wrapU;
    record.wrapV = wrapV;
    record.wrapW = wrapW;
    // This reads the filter mode in the settings, not the adjusted local one. The result is the
    // same, since only nearest matters there and the step above turns trilinear into bilinear.
    record.anisoLevel = settings.GetEffectiveAniso();
    record.mipBias = settings.m_MipBias;
    record.hasMipMaps = hasMipMaps ? 1 : 0;
    record.colorSpace = colorSpace;
    record.comparisonMode = comparisonMode;
    return record;
}

void ApplyTextureSettingsOnDevice(const GLTextureSettings& settings, GfxDevice& device, TextureID textureID,
    TextureDimension dimension, bool hasMipMaps, int32_t colorSpace, TextureComparisonMode comparisonMode, bool nonPowerOfTwo)
{
    // The capabilities come from the process-wide record, not from the device passed in, which
    // only receives the finished record.
    const TextureSamplerRecord record = BuildTextureSamplerRecord(settings, GetGraphicsCaps(), dimension, hasMipMaps,
        colorSpace, comparisonMode, nonPowerOfTwo);
    device.SetTextureParams(textureID, record);
}

void GLTextureSettings::Apply(TextureID textureID, TextureDimension dimension, bool hasMipMaps, int32_t colorSpace,
    TextureComparisonMode comparisonMode, bool nonPowerOfTwo) const
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    ApplyTextureSettingsOnDevice(*this, *device, textureID, dimension, hasMipMaps, colorSpace, comparisonMode, nonPowerOfTwo);
}

ColorRGBA32 ColorToActiveColorSpace32(const ColorRGBAf& color)
{
    float r = color.r, g = color.g, b = color.b;
    // The conversion works on floats, so rounding to bytes happens just once, at the end. Alpha
    // skips it: 0.5 becomes 128 in either colour space.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        r = GammaToLinearSpace(r);
        g = GammaToLinearSpace(g);
        b = GammaToLinearSpace(b);
    }
    return ColorRGBA32(UnitToByte(r), UnitToByte(g), UnitToByte(b), UnitToByte(color.a));
}
