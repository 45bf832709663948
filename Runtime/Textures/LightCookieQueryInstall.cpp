// What a light asks of its cookie texture: whether it is exactly a cubemap, its size, dimension,
// texel size and the inputs of its HDR decode values. Installed by static registration beside the
// textures, so a light's cookie resolves wherever textures exist.
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

namespace
{
bool DescribeLightCookie(int32_t instanceID, LightCookieTextureInfo* out)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTexture))
        return false;
    const Texture& texture = *static_cast<const Texture*>(object);
    // Only the cubemap class itself lights a point light; classes derived from it do not.
    out->isCubemap = texture.GetType() == &kTypeRecordCubemap;
    out->glWidth = texture.GetWidth();
    out->glHeight = texture.GetHeight();
    out->dimension = texture.GetDimension();
    out->furtherQuery = 0;
    out->furtherFlag = false;
    texture.GetTexelSize(out->texelSize[0], out->texelSize[1]);
    out->dataWidth = texture.GetDataWidth();
    out->dataHeight = texture.GetDataHeight();
    out->usageMode = texture.GetLightmapFormat();
    out->colorSpace = texture.GetColorSpace();
    return true;
}

const bool s_LightCookieQueryInstalled = (SetLightCookieTextureQuery(DescribeLightCookie), true);
}
