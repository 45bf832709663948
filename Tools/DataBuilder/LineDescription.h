// The ribbon renderer parts of a game description: an object's "line" and "trail" entries, read
// from the JSON and written as the engine's LineRenderer and TrailRenderer through their own
// transfers.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
class Shader;
struct TypeRecord;

// "line": {"positions": [[x, y, z], ...] (at most 10000), "useWorldSpace": bool, "loop": bool,
// "widthMultiplier": n, "widthCurve": [[time, value], ...] (1 to 64 keys, zero slopes),
// "gradient": [{"time": t, "color": [r, g, b, a]}, ...] (2 to 8 keys), "numCornerVertices": n,
// "numCapVertices": n (0 to 90), "alignment": "view" | "transformZ",
// "textureMode": "stretch" | "tile" | "distributePerSegment" | "repeatPerSegment"}; drawn with the
// unlit vertex-colour "Kavri/Particle" material.
// What lines and trails share: their appearance.
struct RibbonAppearanceDescription
{
    float widthMultiplier = 1.0f;
    std::vector<std::array<float, 2>> widthCurve;
    struct Key
    {
        float time;
        float color[4];
    };
    std::vector<Key> gradient;
    int numCornerVertices = 0;
    int numCapVertices = 0;
    int alignment = 0;
    int textureMode = 0;
};

struct LineObjectDescription : RibbonAppearanceDescription
{
    bool present = false;
    std::vector<std::array<float, 3>> positions;
    bool useWorldSpace = true;
    bool loop = false;
};

// "trail": {"time": s, "minVertexDistance": n, "autodestruct": bool, and the appearance keys of
// "line" ("widthMultiplier", "widthCurve", "gradient", "numCornerVertices", "numCapVertices",
// "alignment", "textureMode")}; drawn with the same material as lines.
struct TrailObjectDescription : RibbonAppearanceDescription
{
    bool present = false;
    float time = 5.0f;
    float minVertexDistance = 0.1f;
    bool autodestruct = false;
};

bool ReadTrailObject(const rapidjson::Value& object, TrailObjectDescription& out, const std::string& where, std::string& error);
bool AddTrailComponents(const TrailObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error, Shader* shader, std::vector<Object*>* assets);

bool ReadLineObject(const rapidjson::Value& object, LineObjectDescription& out, const std::string& where, std::string& error);

// The object's LineRenderer, made by make, appended to the game object and to added; its
// material (drawn with shader) goes to assets.
bool AddLineComponents(const LineObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error, Shader* shader, std::vector<Object*>* assets);
