/*
 * Resolves a slot's material id to a loaded material, has Material make or return the renderer's
 * copy, and stores a new copy's id in the slot.
 */
#include "Runtime/Graphics/RendererMaterials.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Materials/Material.h"

Material* GetInstantiatedMaterial(Renderer& renderer, int slot)
{
    if (slot < 0 || slot >= renderer.GetMaterialCount())
        return nullptr;
    const int32_t sharedID = renderer.GetMaterial(slot);
    Object* object = sharedID != 0 ? FindOrLoadPPtrTarget(sharedID) : nullptr;
    // A target of another type counts as an empty slot.
    Material* shared = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    Material* own = Material::InstantiateForRenderer(shared, renderer.GetInstanceID());
    if (own != nullptr && own != shared)
        renderer.SetMaterial(slot, own->GetInstanceID());
    return own;
}
