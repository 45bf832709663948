// The sprite-shape renderer of a described scene object: the object's mesh renderer draws a mesh
// that a script generates, one sub-mesh for the fill and one for the edge, so it gets two
// materials over the "Sprites/Default" shader, each holding a solid texture the builder paints.
// The script finds the fill texture and the edge sprite's texture in those materials.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class GameObject;
class MeshRenderer;
class Object;
class Shader;
struct TypeRecord;

struct SpriteShapeObjectDescription
{
    bool present = false;
    int textureSize = 16;
    float fillColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float edgeColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// "spriteShape": {"textureSize": n, "fillColor": [r, g, b, a], "edgeColor": [r, g, b, a]}, on an
// object with a "mesh" (its mesh renderer is the one drawn).
bool ReadSpriteShapeObjectDescription(const rapidjson::Value& object, SpriteShapeObjectDescription& out, const std::string& where, std::string& error);

// The two textures and materials (appended to assets, fill first), set as the renderer's materials.
bool AddSpriteShapeMaterials(const SpriteShapeObjectDescription& description, const std::string& name, MeshRenderer& renderer, Shader* spriteShader,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Object*>& assets, std::string& error);
