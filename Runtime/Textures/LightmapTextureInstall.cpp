// What the lightmap settings ask of textures: a texture's id by instance id and the default
// texture's. Installed by static registration beside the textures.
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

const LightmapTextureQueries kQueries = {LightmapTextureID, DefaultLightmapTextureID};
const bool s_LightmapTexturesInstalled = (SetLightmapTextureQueries(&kQueries), true);
}
