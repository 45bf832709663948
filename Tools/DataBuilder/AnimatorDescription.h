// The Animator part of a game description: an object's "animator" entry with its controller
// (parameters, layers, states playing clips, transitions on conditions and exit times) and the
// controller's clips with their events. The clips' curves are compiled into their muscle constants
// and the controller's state machines into its constant by the animation module's own builders;
// the clips, the AnimatorController and the Animator are written through their own transfers.
#pragma once

#include "Tools/DataBuilder/AnimationDescription.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
struct TypeRecord;

// "animator": {"controller": {...}, "cullingMode": "alwaysAnimate" | "cullUpdateTransforms" |
// "cullCompletely", "updateMode": "normal" | "animatePhysics" | "unscaledTime",
// "applyRootMotion": bool, "enabled": bool}.
// "controller": {"name": s, "parameters": [{"name": s, "type": "float" | "int" | "bool" |
// "trigger", "default": number or bool}, ...], "clips": [{"name": s, "loop": bool, "curves": [as
// the "animation" entry's], "events": [{"time": s, "function": s, "string": s, "float": n, "int":
// n}, ...]}, ...], "layers": [{"name": s, "weight": n, "defaultState": s, "states": [{"name": s,
// "clip": s, "speed": n, "transitions": [{"to": s, "conditions": [{"parameter": s, "mode": "if" |
// "ifNot" | "greater" | "less" | "equals" | "notEqual", "threshold": n}, ...], "hasExitTime": bool,
// "exitTime": n, "duration": n, "offset": n, "fixedDuration": bool}, ...]}, ...]}, ...]}.
struct AnimatorEventDescription
{
    float time = 0.0f;
    std::string function;
    std::string text;
    float floatParameter = 0.0f;
    int intParameter = 0;
};

struct AnimatorClipDescription
{
    std::string name;
    bool loop = false;
    std::vector<AnimationCurveDescription> curves;
    std::vector<AnimatorEventDescription> events;
};

struct AnimatorParameterDescription
{
    std::string name;
    // The value array's type (kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger).
    uint32_t type = 0;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorConditionDescription
{
    // Index into the controller's parameters.
    uint32_t parameter = 0;
    uint32_t mode = 0;
    float threshold = 0.0f;
};

struct AnimatorTransitionDescription
{
    std::string to;
    // Index into the layer's states, resolved after reading.
    uint32_t destination = 0;
    std::vector<AnimatorConditionDescription> conditions;
    bool hasExitTime = false;
    float exitTime = 0.9f;
    float duration = 0.0f;
    float offset = 0.0f;
    bool fixedDuration = false;
};

struct AnimatorStateDescription
{
    std::string name;
    // Index into the controller's clips, -1 for a state that plays nothing.
    int32_t clip = -1;
    float speed = 1.0f;
    std::vector<AnimatorTransitionDescription> transitions;
};

struct AnimatorLayerDescription
{
    std::string name;
    float weight = 1.0f;
    uint32_t defaultState = 0;
    std::vector<AnimatorStateDescription> states;
};

struct AnimatorControllerDescription
{
    std::string name;
    std::vector<AnimatorParameterDescription> parameters;
    std::vector<AnimatorClipDescription> clips;
    std::vector<AnimatorLayerDescription> layers;
};

struct AnimatorObjectDescription
{
    bool present = false;
    AnimatorControllerDescription controller;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    bool applyRootMotion = false;
    bool enabled = true;
};

bool ReadAnimatorObject(const rapidjson::Value& object, AnimatorObjectDescription& out, const std::string& where, std::string& error);

// The clips and the controller (appended to assets, clips first) and the Animator (appended to the
// game object and to added), made by make.
bool AddAnimatorComponents(const AnimatorObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::vector<Object*>& assets, std::string& error);
