// Grab passes: a render loop's grab entries, the copy into them when a pass is applied, and the
// immediate grab that the render loops install.
#include "Runtime/Shaders/Asset/GrabPasses.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Stands in until a provider is installed, so GrabPassImmediate can call through the pointer
    // without a null test.
    void GrabNothing(int32_t, bool, ShaderPassContext&) {}
    const GrabPassProvider kDefaultGrabPassProvider = {GrabNothing};
    const GrabPassProvider* s_GrabPassProvider = &kDefaultGrabPassProvider;
}

int32_t GetDefaultGrabTextureName()
{
    static const FastPropertyName s_Name("_GrabTexture");
    return s_Name.index;
}

GrabPassSource::~GrabPassSource()
{
    ClearGrabPassEntries(*this);
}

GrabPassEntry* AddGrabPassEntry(GrabPassEntryMap& map, int32_t name)
{
    // An existing entry stays as it is and the caller gets null, so the result must be tested
    // before it is filled.
    if (map.entries.find(name) != map.entries.end())
        return nullptr;
    GrabPassEntry* entry = new (KavriMallocAligned(sizeof(GrabPassEntry), map.label, 16, __FILE__, __LINE__)) GrabPassEntry(map.label);
    map.entries.emplace(name, entry);
    return entry;
}

void ApplyGrabPass(int32_t name, ShaderPassContext& passState, const GrabPassEntryMap& map)
{
    if (name == -1)
        name = GetDefaultGrabTextureName();
    const auto found = map.entries.find(name);
    if (found == map.entries.end() || found->second == nullptr)
        return;
    GrabPassEntry& entry = *found->second;
    // A named texture keeps its first grab of the camera; the default one is copied every time.
    const bool keep = (entry.flags & (kGrabEntryDefaultName | kGrabEntryGrabbed)) == kGrabEntryGrabbed;
    // Flags of 2 alone skip the copy; 0, not grabbed yet, and 3, the default texture already
    // grabbed, both copy.
    if (!keep)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->GrabIntoRenderTexture(entry.surface, RenderSurfaceHandle(), entry.grabRect.x, entry.grabRect.y,
                entry.grabRect.width, entry.grabRect.height);
        entry.flags |= kGrabEntryGrabbed;
    }
    // This runs even when the copy was skipped, because each pass context needs the texture in its
    // own sheet.
    passState.properties.CopyTextureFrom(name, entry.properties);
}

void ClearGrabPassEntries(GrabPassEntryMap& map)
{
    // The map holds raw pointers, so entries are deleted here with the label they were allocated
    // under.
    for (auto& pair : map.entries)
        if (pair.second != nullptr)
            KAVRI_DELETE(pair.second, map.label);
    map.entries.clear();
}

void SetGrabPassProvider(const GrabPassProvider* provider)
{
    // Only the pointer is kept, so the provider must outlive its installation.
    s_GrabPassProvider = provider != nullptr ? provider : &kDefaultGrabPassProvider;
}

void GrabPassImmediate(int32_t name, ShaderPassContext& passState)
{
    // Tested before the name is replaced: a pass that spells out "_GrabTexture" does not count as
    // default here.
    const bool isDefault = name == -1;
    s_GrabPassProvider->grabPassImmediate(isDefault ? GetDefaultGrabTextureName() : name, isDefault, passState);
}
