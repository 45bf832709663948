// What the render settings ask of textures: the built-in spot cookie's id in the built-in resource
// table, the built-in textures by name and a texture by instance id. Installed by static
// registration beside the textures, so the settings find them wherever textures exist.
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The table's id only: nothing is loaded until a light uses the cookie.
int32_t FindSpotCookie() { return GetBuiltinResources().FindInstanceID(&kTypeRecordTexture2D, "Soft.psd"); }

const Texture* FindTextureByName(const char* name) { return FindBuiltinTexture(name); }

const Texture* ResolveTexture(int32_t instanceID)
{
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordTexture) ? static_cast<const Texture*>(object) : nullptr;
}

const RenderSettingsTextureQueries kQueries = {FindSpotCookie, FindTextureByName, ResolveTexture};
const bool s_RenderSettingsTexturesInstalled = (SetRenderSettingsTextureQueries(&kQueries), true);
}
