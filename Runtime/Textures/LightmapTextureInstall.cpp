// What the lightmap settings ask of textures: a texture's id by instance id, the default
// texture's and a lightmap's format and colour space. Installed by static registration beside the textures.
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
uint32_t LightmapTextureID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordTexture) ? static_cast<const Texture*>(object)->GetTextureID() : 0u;
}

// Dimension 2: a 2D texture.
uint32_t DefaultLightmapTextureID() { return GetDefaultTextureIDForDimension(2); }

bool LightmapFormat(int32_t instanceID, int32_t& format, int32_t& colorSpace)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTexture))
        return false;
    const Texture& texture = *static_cast<const Texture*>(object);
    format = texture.GetLightmapFormat();
    colorSpace = texture.GetColorSpace();
    return true;
}

const LightmapTextureQueries kQueries = {LightmapTextureID, DefaultLightmapTextureID, LightmapFormat};
const bool s_LightmapTexturesInstalled = (SetLightmapTextureQueries(&kQueries), true);
}
