// The text parts of a described scene object: a text mesh drawn by a mesh renderer over the
// built-in font's material, read from the game description and written as the engine's own
// components.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class Component;
class GameObject;
struct TypeRecord;

struct TextMeshDescription
{
    bool present = false;
    std::string text;
    float characterSize = 1.0f;
    int fontSize = 0;
    int fontStyle = 0;
    int anchor = 0;
    int alignment = 0;
    float lineSpacing = 1.0f;
    float offsetZ = 0.0f;
    bool richText = true;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// "textMesh": {"text": s, "characterSize": c, "fontSize": n, "fontStyle": 0..3, "anchor": 0..8,
//   "alignment": 0..2, "lineSpacing": l, "offsetZ": z, "richText": b, "color": [r, g, b, a]};
// the font is always the built-in one.
bool ReadTextMeshDescription(const rapidjson::Value& object, TextMeshDescription& out, const std::string& where, std::string& error);

// The text mesh and its mesh renderer (one slot: the built-in font's material), appended to the
// game object and to added in that order.
bool AddTextComponents(const TextMeshDescription& description, GameObject& gameObject, const std::function<Component*(const TypeRecord*)>& make,
    int32_t builtinFont, int32_t builtinFontMaterial, std::vector<Component*>& added, std::string& error);
