// A described object's LOD group and billboard: read from the description and made as the engine's
// LODGroup (its levels naming renderers of the object's own hierarchy) and as a BillboardRenderer
// over a BillboardAsset the builder makes (a quad card, a one-image atlas texture of one colour and
// a material over "Kavri/Billboard").
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
class Shader;
class Transform;
struct TypeRecord;

// "lodGroup": {"size": n, "lods": [{"screenRelativeHeight": h, "renderers": ["object name", ...]},
// ...]} (1 to 8 levels, heights falling); each name is an object of this object's hierarchy (the
// object itself or a descendant) with a renderer.
struct LODGroupObjectDescription
{
    bool present = false;
    float size = 1.0f;
    struct Level
    {
        float screenRelativeHeight = 0.0f;
        std::vector<std::string> renderers;
    };
    std::vector<Level> lods;
};

// "billboard": {"width": w, "height": h, "bottom": b, "color": [r, g, b, a], "textureSize": n}:
// a card w wide and h high whose lower edge sits b above the object, showing an atlas of one image
// painted in the colour (n x n texels, 1 to 256).
struct BillboardObjectDescription
{
    bool present = false;
    float width = 1.0f;
    float height = 1.0f;
    float bottom = 0.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int textureSize = 16;
};

bool ReadLODGroupDescription(const rapidjson::Value& object, LODGroupObjectDescription& out, const std::string& where, std::string& error);
bool ReadBillboardDescription(const rapidjson::Value& object, BillboardObjectDescription& out, const std::string& where, std::string& error);

// The object's LODGroup, without levels yet (its renderers are made with the hierarchy).
bool AddLODGroupComponent(const LODGroupObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error);
// The levels of the object's LODGroup once its hierarchy under transform is made.
bool SetLODGroupLevels(const LODGroupObjectDescription& description, GameObject& gameObject, Transform& transform, std::string& error);

// The object's BillboardRenderer (to added) and its asset, atlas texture and material (to assets),
// drawn with shader.
bool AddBillboardComponents(const BillboardObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    Shader* shader, std::vector<Component*>& added, std::vector<Object*>& assets, std::string& error);
