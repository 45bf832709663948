// The sprite parts of a described scene object: a texture the builder paints (a disc transparent
// outside it, or a panel with a border of another colour), the sprite over it and the sprite
// renderer that draws it with the "Sprites/Default" material, or the sprite mask that writes its
// shape into the stencil with the "Sprites/Mask" material.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class Component;
class GameObject;
class Object;
class Shader;
struct TypeRecord;

struct SpriteObjectDescription
{
    bool present = false;
    std::string texture = "disc"; // "disc" or "panel"
    int textureSize = 64;
    float textureColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int borderPixels = 8;
    float pixelsPerUnit = 100.0f;
    float pivot[2] = {0.5f, 0.5f};
    // Left, bottom, right, top in pixels (the 9-slice border).
    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int drawMode = 0; // "simple", "sliced", "tiled"
    float size[2] = {1.0f, 1.0f};
    bool sizeGiven = false;
    int maskInteraction = 0; // "none", "inside", "outside"
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;
    // A sprite mask over the sprite instead of a sprite renderer.
    bool mask = false;
    float alphaCutoff = 0.2f;
    // "sortingGroup": {"sortingOrder": n} on the object (with or without a sprite).
    bool sortingGroup = false;
    int sortingGroupOrder = 0;
};

// "sprite": {"texture": "disc" | "panel", "textureSize": n, "textureColor": [r, g, b, a],
//   "borderColor": [r, g, b, a], "borderPixels": n, "pixelsPerUnit": p, "pivot": [x, y],
//   "border": [l, b, r, t], "color": [r, g, b, a], "drawMode": "simple" | "sliced" | "tiled",
//   "size": [w, h], "maskInteraction": "none" | "inside" | "outside", "flipX": b, "flipY": b,
//   "sortingOrder": n, "mask": b, "alphaCutoff": c}
bool ReadSpriteObjectDescription(const rapidjson::Value& object, SpriteObjectDescription& out, const std::string& where, std::string& error);

// The RGBA32 pixels of the described texture, rows bottom up.
std::vector<uint8_t> PaintSpriteTexture(const SpriteObjectDescription& description);

// The texture, sprite and material (objects that go into the scene file, in that order, appended
// to assets) and the sprite renderer or mask (appended to the game object and to added).
bool AddSpriteComponents(const SpriteObjectDescription& description, GameObject& gameObject, Shader* spriteShader, Shader* maskShader,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Object*>& assets, std::vector<Component*>& added, std::string& error);
