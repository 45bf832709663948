// The legacy animation part of a game description: an object's "animation" entry with its clips,
// written as the engine's AnimationClip and Animation component through their own transfers.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
struct TypeRecord;

// "animation": {"clips": [{"name": s, "wrapMode": "default" | "once" | "loop" | "pingPong" |
// "clampForever", "curves": [{"path": s, "property": "m_LocalPosition" | "m_LocalScale" |
// "m_LocalEulerAngles", "keys": [{"time": s, "value": [x, y, z], "inSlope": [x, y, z],
// "outSlope": [x, y, z]}, ...]}, ...]}, ...], "clip": name (the default clip, the first when
// absent), "playAutomatically": bool, "cullingType": "alwaysAnimate" | "basedOnRenderers",
// "animatePhysics": bool, "enabled": bool}.
struct AnimationKeyDescription
{
    float time = 0.0f;
    float value[3] = {0, 0, 0};
    float inSlope[3] = {0, 0, 0};
    float outSlope[3] = {0, 0, 0};
};

struct AnimationCurveDescription
{
    std::string path;
    std::string property;
    std::vector<AnimationKeyDescription> keys;
};

struct AnimationClipDescription
{
    std::string name;
    int wrapMode = 0;
    std::vector<AnimationCurveDescription> curves;
};

struct AnimationObjectDescription
{
    bool present = false;
    std::vector<AnimationClipDescription> clips;
    std::string defaultClip;
    bool playAutomatically = true;
    int cullingType = 0;
    bool animatePhysics = false;
    bool enabled = true;
};

bool ReadAnimationObject(const rapidjson::Value& object, AnimationObjectDescription& out, const std::string& where, std::string& error);
// One entry of a "curves" list (the Animator's clips take the same form).
bool ReadAnimationCurve(const rapidjson::Value& value, AnimationCurveDescription& out, const std::string& where, std::string& error);

// The clips (appended to assets) and the Animation component (appended to the game object and to
// added), made by make.
bool AddAnimationComponents(const AnimationObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::vector<Object*>& assets, std::string& error);
