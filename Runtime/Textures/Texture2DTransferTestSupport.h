// Test support: a stored Texture2D written by our own writer in either layout (version 2 with a
// mip count, version 1 with a mip flag and one wrap mode), in either byte order.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TypelessData.h"

#include <cstdint>

// Version 1 keeps one wrap mode for every axis.
struct StoredTextureSettings
{
    // StoredTexture2D::Transfer overwrites this with its own version just before it transfers the
    // settings, so a value set on a nested instance does not last.
    int32_t version = 2;
    int32_t m_FilterMode = 1;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = 0;
    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        if (version <= 1)
        {
            transfer.Transfer(m_WrapMode, "m_WrapMode");
            return;
        }
        // One field is passed under three names, so the output holds three equal values. If this
        // were used to read, the last name would win.
        for (const char* name : {"m_WrapU", "m_WrapV", "m_WrapW"})
            transfer.Transfer(m_WrapMode, name);
    }
};

struct StoredTexture2D
{
    // Selects the layout for the texture and its nested settings together: 1 stores m_MipMap and
    // one wrap mode, any higher value stores m_MipCount and three wrap modes.
    int32_t version = 2;
    EngineString m_Name{kMemTempAlloc};
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // Bytes of one image with its levels, not of all images; multiplied by m_ImageCount it gives
    // the size that imageData is expected to fill.
    int32_t m_CompleteImageSize = 0;
    int32_t m_TextureFormat = 0;
    int32_t m_MipCount = 1;
    bool m_MipMap = false;
    bool m_IsReadable = true;
    int32_t m_ImageCount = 0;
    int32_t m_TextureDimension = 2;
    StoredTextureSettings m_TextureSettings;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 1;
    TypelessData imageData;
    StreamingInfo m_StreamData;

    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // Must run before m_TextureSettings is transferred below, because the settings choose
        // their own layout from this copy. Otherwise a version 1 texture could carry version 2
        // settings.
        m_TextureSettings.version = version;
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
        transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
        // The bool before this is narrower than the integers that follow, so the stream is padded
        // here. The order of fields and the places of both Align calls are part of the stored
        // layout.
        transfer.Align();
        transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
        transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
        transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", kNotEditableMask);
        transfer.Transfer(m_TextureFormat, "m_TextureFormat", kHideInEditorMask);
        if (version <= 1)
            transfer.Transfer(m_MipMap, "m_MipMap");
        else
            transfer.Transfer(m_MipCount, "m_MipCount", kNotEditableMask);
        // In version 1 this bool directly follows the m_MipMap bool with no padding between them;
        // the one Align below covers both.
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(m_ImageCount, "m_ImageCount", kNotEditableMask);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(imageData, "image data", kHideInEditorMask);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
};
