// What the light probe proxy volumes ask of textures: readable four-float volume textures made at
// run time, their pixels, uploads and device ids. Installed by static registration beside the
// textures.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Hidden, never saved, not editable.
constexpr uint32_t kVolumeTextureHideFlags = 61;

Texture3D* VolumeTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordTexture3D) ? static_cast<Texture3D*>(object) : nullptr;
}

// Four floats per texel in the order the fill writes them. A device without the ARGB float layout
// (both of ours: it falls back to RGBA float) would get a converted upload that is not the fill,
// so the RGBA float layout is taken there.
TextureFormat VolumeTextureFormat()
{
    const int32_t argb = TextureFormatToDeviceFormat(int32_t(TextureFormat::kARGBFloat), 0);
    const GfxFormat fallback = GetGraphicsCaps().GetFallbackFormat(GfxFormat(argb));
    return ToInt(fallback) == argb ? TextureFormat::kARGBFloat : TextureFormat::kRGBAFloat;
}

int32_t CreateVolumeTexture(int32_t width, int32_t height, int32_t depth, const char* name)
{
    Object* object = ProduceObject(&kTypeRecordTexture3D, &kTypeRecordTexture3D, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    Texture3D* texture = static_cast<Texture3D*>(object);
    texture->Reset();
    texture->SetHideFlags(kVolumeTextureHideFlags);
    if (!texture->InitTexture(width, height, depth, VolumeTextureFormat(), false))
    {
        DeleteObject(texture);
        return 0;
    }
    texture->SetName(name);
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(0);
    texture->SetWrapModeU(1);
    texture->SetWrapModeV(1);
    texture->SetWrapModeW(1);
    texture->ApplySettings();
    return texture->GetInstanceID();
}

void DestroyVolumeTexture(int32_t instanceID)
{
    if (Texture3D* texture = VolumeTexture(instanceID))
        DeleteObject(texture);
}

float* VolumePixels(int32_t instanceID, int32_t& width, int32_t& height, int32_t& depth)
{
    Texture3D* texture = VolumeTexture(instanceID);
    if (texture == nullptr || texture->GetImageData() == nullptr)
        return nullptr;
    width = texture->GetWidth();
    height = texture->GetHeight();
    depth = texture->GetDepth();
    return reinterpret_cast<float*>(texture->GetImageData());
}

void UploadVolume(int32_t instanceID)
{
    if (Texture3D* texture = VolumeTexture(instanceID))
        texture->Apply(false);
}

uint32_t VolumeDeviceID(int32_t instanceID)
{
    const Texture3D* texture = VolumeTexture(instanceID);
    return texture != nullptr ? uint32_t(texture->GetTextureID()) : 0u;
}

bool RGBAOrder() { return GetGraphicsCaps().supportsTextureFormat[int(TextureFormat::kARGBFloat)]; }

bool VolumesSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.has3DTextures && (caps.supportsTextureFormat[int(TextureFormat::kARGBFloat)] || caps.supportsTextureFormat[int(TextureFormat::kRGBAFloat)]);
}

const bool s_VolumeTexturesInstalled = [] {
    ProxyVolumeTextureFunctions functions;
    functions.create = CreateVolumeTexture;
    functions.destroy = DestroyVolumeTexture;
    functions.pixels = VolumePixels;
    functions.upload = UploadVolume;
    functions.deviceID = VolumeDeviceID;
    functions.rgbaOrder = RGBAOrder;
    functions.featureSupported = VolumesSupported;
    SetProxyVolumeTextureFunctions(&functions);
    return true;
}();
}
