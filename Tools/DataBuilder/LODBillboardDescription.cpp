// A described object's LOD group and billboard: read from the description and made.
#include "Tools/DataBuilder/LODBillboardDescription.h"

#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardRenderer.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include <cmath>

using namespace DescriptionReading;

// Reads an object's LOD group and billboard from JSON, then builds the engine objects for them.
// Reading fills plain structs and enforces the ranges that the building code relies on. A LOD
// group is built in two steps: the component is added first, and its levels are set later, because
// they name renderers in the object's hierarchy that must exist before they can be looked up. A
// billboard is built in one step, with its texture, material and asset generated from a colour and
// a size. Each function does nothing and succeeds when its part is absent.
bool ReadLODGroupDescription(const JsonValue& object, LODGroupObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("lodGroup"))
        return true;
    const JsonValue& group = object["lodGroup"];
    const std::string at = where + ".lodGroup";
    if (!group.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (!ReadFloat(group, "size", out.size, 1e-4, 1e6, at, error))
        return false;
    // Levels are required once the group is present; there is no default set. The order of the
    // tests matters, as Empty and Size may only be called on an array.
    if (!group.HasMember("lods") || !group["lods"].IsArray() || group["lods"].Empty() || group["lods"].Size() > 8)
        return Fail(error, at + ".lods", "expected 1 to 8 levels");
    const JsonValue& lods = group["lods"];
    for (unsigned i = 0; i < lods.Size(); ++i)
    {
        const std::string levelAt = at + ".lods[" + std::to_string(i) + "]";
        const JsonValue& level = lods[i];
        if (!level.IsObject() || !level.HasMember("screenRelativeHeight"))
            return Fail(error, levelAt, "expected an object with \"screenRelativeHeight\"");
        // A fresh level for each pass, so no renderer names carry over. The comparison below looks
        // at the last level stored in the output, which must therefore start with an empty list.
        // Heights 0.6 then 0.3 pass; 0.3 then 0.3 is refused, because an equal height would leave
        // the second level no range.
        LODGroupObjectDescription::Level read;
        if (!ReadFloat(level, "screenRelativeHeight", read.screenRelativeHeight, 0.0, 1.0, levelAt, error))
            return false;
        // Each level is used down to its own height, so the heights fall from the first level on.
        if (!out.lods.empty() && read.screenRelativeHeight >= out.lods.back().screenRelativeHeight)
            return Fail(error, levelAt + ".screenRelativeHeight", "expected a height below the level before");
        // Renderer names are optional: a level without them keeps an empty list. The names are
        // only checked to be strings here; whether they match an object is found out in
        // SetLODGroupLevels.
        if (level.HasMember("renderers"))
        {
            const JsonValue& names = level["renderers"];
            if (!names.IsArray() || names.Size() > 64)
                return Fail(error, levelAt + ".renderers", "expected at most 64 object names");
            for (unsigned n = 0; n < names.Size(); ++n)
            {
                if (!names[n].IsString())
                    return Fail(error, levelAt + ".renderers", "expected at most 64 object names");
                read.renderers.push_back(names[n].GetString());
            }
        }
        out.lods.push_back(std::move(read));
    }
    return true;
}

bool ReadBillboardDescription(const JsonValue& object, BillboardObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("billboard"))
        return true;
    const JsonValue& billboard = object["billboard"];
    const std::string at = where + ".billboard";
    if (!billboard.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (!ReadFloat(billboard, "width", out.width, 1e-4, 1e4, at, error) || !ReadFloat(billboard, "height", out.height, 1e-4, 1e4, at, error)
        || !ReadFloat(billboard, "bottom", out.bottom, -1e4, 1e4, at, error) || !ReadFloatArray(billboard, "color", out.color, 4, at, error)
        || !ReadIntegerInRange(billboard, "textureSize", out.textureSize, 1, 256, at, error))
        return false;
    // AddBillboardComponents scales these channels to bytes, and a value outside 0 to 1 would not
    // fit in one.
    for (float channel : out.color)
        if (channel < 0.0f || channel > 1.0f)
            return Fail(error, at + ".color", "expected 4 numbers in [0, 1]");
    return true;
}

// Attaches the group with its size but without levels; SetLODGroupLevels must follow once the
// children exist. The cast relies on the callback returning an object of the requested type, or
// null when it cannot make one.
bool AddLODGroupComponent(const LODGroupObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error)
{
    if (!description.present)
        return true;
    LODGroup* group = static_cast<LODGroup*>(make(&kTypeRecordLODGroup));
    if (group == nullptr)
    {
        error = "the engine cannot make LOD groups";
        return false;
    }
    gameObject.AppendComponentWithoutNotification(group);
    group->SetSize(description.size);
    added.push_back(group);
    return true;
}

namespace
{
// Searches depth first, testing an object before its children, and the starting object can match
// too. A name match ends the search of that branch even when the object has no renderer: its
// children are skipped, while the null result lets the caller's loop go on to the next sibling.
// With duplicate names, the first match that has a renderer wins.
Renderer* FindRendererNamed(Transform& transform, const std::string& name)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr && name == gameObject->GetName())
        return static_cast<Renderer*>(gameObject->GetComponentOfType(&kTypeRecordRenderer));
    for (Transform* child : transform.GetChildrenInternal())
        if (Renderer* renderer = FindRendererNamed(*child, name))
            return renderer;
    return nullptr;
}
}

bool SetLODGroupLevels(const LODGroupObjectDescription& description, GameObject& gameObject, Transform& transform, std::string& error)
{
    if (!description.present)
        return true;
    LODGroup* group = static_cast<LODGroup*>(gameObject.GetComponentOfExactType(&kTypeRecordLODGroup));
    if (group == nullptr)
    {
        error = "the LOD group was not made";
        return false;
    }
    // Levels are collected here and handed over only after every name has been resolved, so an
    // unknown name leaves the group's levels unchanged. Index i is the same zero-based index that
    // the reader uses in its messages.
    std::vector<LOD> levels(description.lods.size());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        levels[i].screenRelativeHeight = description.lods[i].screenRelativeHeight;
        for (const std::string& name : description.lods[i].renderers)
        {
            Renderer* renderer = FindRendererNamed(transform, name);
            if (renderer == nullptr)
            {
                error = "lodGroup.lods[" + std::to_string(i) + "]: no object \"" + name + "\" with a renderer in the hierarchy";
                return false;
            }
            LODRenderer entry;
            // The level refers to the renderer by instance ID rather than by raw pointer.
            entry.renderer = PPtr<Renderer>(renderer->GetInstanceID());
            levels[i].renderers.push_back(entry);
        }
    }
    group->SetLODs(levels.data(), int(levels.size()));
    return true;
}

// The renderer is attached and both output lists are filled only at the end, after the last point
// of failure, so a false return leaves the game object and the lists as they were.
bool AddBillboardComponents(const BillboardObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    Shader* shader, std::vector<Component*>& added, std::vector<Object*>& assets, std::string& error)
{
    if (!description.present)
        return true;
    BillboardAsset* asset = static_cast<BillboardAsset*>(make(&kTypeRecordBillboardAsset));
    BillboardRenderer* renderer = static_cast<BillboardRenderer*>(make(&kTypeRecordBillboardRenderer));
    Texture2D* texture = static_cast<Texture2D*>(make(&kTypeRecordTexture2D));
    Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
    if (asset == nullptr || renderer == nullptr || texture == nullptr || material == nullptr || shader == nullptr)
    {
        error = "the engine cannot make billboard assets, billboard renderers, textures, materials or shaders";
        return false;
    }
    const std::string name = gameObject.GetName();
    const int size = description.textureSize;
    texture->SetName((name + " Billboard Atlas").c_str());
    if (!texture->InitTexture(size, size, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2))
    {
        error = "the engine cannot make a " + std::to_string(size) + " x " + std::to_string(size) + " texture";
        return false;
    }
    uint8_t texel[4];
    // Rounds to the nearest byte instead of cutting off: 0.5 gives 127.5, which becomes 128, and
    // 1.0 gives 255.
    for (int c = 0; c < 4; ++c)
        texel[c] = uint8_t(std::lround(description.color[c] * 255.0f));
    // Four bytes per texel, matching the RGBA32 format, repeated over the whole square. For size 2
    // this is 16 bytes, and byte 5 takes texel[1], the green of the second texel.
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = texel[i % 4];
    texture->LoadRawTextureData(pixels.data(), int64_t(pixels.size()));
    // The image fills the atlas: clamped, its edges do not mix with the opposite edge.
    texture->GetSettingsForWriting().m_WrapU = 1;
    texture->GetSettingsForWriting().m_WrapV = 1;

    material->SetName((name + " Billboard Material").c_str());
    material->SetShader(shader);
    material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture = texture->GetInstanceID();

    // The quad card: corners across and up the card, two triangles, one image covering the atlas.
    const Vector2f vertices[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Both triangles share the diagonal from (0, 0) to (1, 1) and run in the same direction, so
    // they face the same way. The corners stay within 0 to 1; the real size is given separately by
    // width, height and bottom.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const Vector4f image(0.0f, 0.0f, 1.0f, 1.0f);
    asset->SetName((name + " Billboard").c_str());
    asset->SetVertices(vertices, 4);
    asset->SetIndices(indices, 6);
    asset->SetWidth(description.width);
    asset->SetHeight(description.height);
    asset->SetBottom(description.bottom);
    asset->SetImageTexCoords(&image, 1);
    asset->SetMaterial(material->GetInstanceID());

    gameObject.AppendComponentWithoutNotification(renderer);
    renderer->SetBillboard(asset->GetInstanceID());
    added.push_back(renderer);
    // The renderer is a component and goes in one list; the objects it depends on go in the other.
    // They are linked by instance ID: renderer to asset, asset to material, material to texture.
    assets.push_back(texture);
    assets.push_back(material);
    assets.push_back(asset);
    return true;
}
