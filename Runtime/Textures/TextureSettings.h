// A texture's sampler settings, the process-wide anisotropy limits, the rules that fit settings to
// the device's abilities, and the float-to-active-colour-space conversion of sprite colours.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>

class GfxDevice;
struct GraphicsCaps;

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

// The comparison state a sampler record asks for; ordinary textures leave it unchanged.
enum TextureComparisonMode : int32_t
{
    kTexCompareLessEqual = 0,
    kTexCompareNone = 1,
    kTexCompareUnchanged = 2,
};

inline constexpr const char* kMirrorOnceNotSupportedWarning =
    "Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n";
inline constexpr const char* kMinAnisoTooSmallError = "gUserMinAniso < 1";
inline constexpr const char* kMaxAnisoTooLargeError = "gUserMaxAniso > 16";

struct GLTextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso;
    float m_MipBias;
    int32_t m_WrapU;
    int32_t m_WrapV;
    int32_t m_WrapW;

    GLTextureSettings() { Reset(); }
    void Reset();
    // Filter mode into 0..2 and wrap modes into 0..3; aniso and mip bias are left alone.
    void CheckConsistency();
    int32_t GetEffectiveAniso() const;
    // Fits the settings to the process-wide capabilities and hands the record to the calling
    // thread's device, or the main device when the thread has none; nothing without a device.
    void Apply(TextureID textureID, TextureDimension dimension, bool hasMipMaps, int32_t colorSpace,
        TextureComparisonMode comparisonMode, bool nonPowerOfTwo) const;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        // The older layout kept one wrap mode for every axis.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                int32_t wrap = m_WrapU;
                transfer.Transfer(wrap, "m_WrapMode");
                m_WrapU = m_WrapV = m_WrapW = wrap;
                return;
            }
        }
        transfer.Transfer(m_WrapU, "m_WrapU");
        transfer.Transfer(m_WrapV, "m_WrapV");
        transfer.Transfer(m_WrapW, "m_WrapW");
    }
};

// The same on an explicit device: the asynchronous upload applies settings from the device thread.
void ApplyTextureSettingsOnDevice(const GLTextureSettings& settings, GfxDevice& device, TextureID textureID,
    TextureDimension dimension, bool hasMipMaps, int32_t colorSpace, TextureComparisonMode comparisonMode, bool nonPowerOfTwo);

void SetGlobalAnisoLimits(int32_t minAniso, int32_t maxAniso);
void GetGlobalAnisoLimits(int32_t& minAniso, int32_t& maxAniso);

void ClampFilterForTextureFormat(GLTextureSettings& settings, TextureFormat format);
void ClampFilterForRenderTextureFormat(GLTextureSettings& settings, RenderTextureFormat format);

// The record the device receives for these settings on a device with these capabilities: wrap
// modes clamped, non-power-of-two 2D textures clamped where the device restricts them, mirror once
// replaced by mirror (with the warning) where it is missing, trilinear without mips made bilinear,
// the effective anisotropic level.
TextureSamplerRecord BuildTextureSamplerRecord(const GLTextureSettings& settings, const GraphicsCaps& caps,
    TextureDimension dimension, bool hasMipMaps, int32_t colorSpace, TextureComparisonMode comparisonMode, bool nonPowerOfTwo);

// Gamma to linear when the active colour space is linear (alpha untouched), then each channel
// clamped and rounded to a byte.
ColorRGBA32 ColorToActiveColorSpace32(const ColorRGBAf& color);
