// The 2D physics parts of a game description: an object's "rigidbody2D" and "collider2D" entries
// and the game's "physics2D" settings, read from the JSON and written as the engine's components
// and its Physics2DSettings through their own transfers.
#pragma once

#include <rapidjson/document.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
class Physics2DSettings;
struct TypeRecord;

// "rigidbody2D": {"bodyType": "dynamic" | "kinematic" | "static", "mass": n, "gravityScale": n,
// "linearDrag": n, "angularDrag": n}; "collider2D": {"type": "circle" | "box" | "capsule" | "edge",
// "radius": n (circle), "size": [w, h] (box, capsule), "direction": "vertical" | "horizontal"
// (capsule), "points": [[x, y], ...] (edge), "edgeRadius": n (box, edge), "offset": [x, y],
// "density": n, "isTrigger": bool, "autoTiling": bool (box: its shape follows the sprite renderer's
// sliced or tiled drawing)}.
struct Physics2DObjectDescription
{
    bool hasRigidbody = false;
    std::string bodyType = "dynamic";
    float mass = 1.0f;
    float gravityScale = 1.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.05f;
    bool hasCollider = false;
    std::string colliderType = "circle";
    float radius = 0.5f;
    float size[2] = {1.0f, 1.0f};
    std::string direction = "vertical";
    std::vector<float> points = {-0.5f, 0.0f, 0.5f, 0.0f};
    float edgeRadius = 0.0f;
    float offset[2] = {0.0f, 0.0f};
    float density = 1.0f;
    bool isTrigger = false;
    bool usedByEffector = false;
    bool autoTiling = false;
    // "joint2D": {"type": "hinge", "anchor": [x, y], "useLimits": bool, "limits": [lower, upper]
    // (degrees), "useMotor": bool, "motor": [speed (degrees per second), maximum torque],
    // "enableCollision": bool, "breakForce": n, "breakTorque": n}; joined to the world.
    bool hasJoint = false;
    std::string jointType = "hinge";
    float anchor[2] = {0.0f, 0.0f};
    bool useLimits = false;
    float limits[2] = {0.0f, 359.0f};
    bool useMotor = false;
    float motor[2] = {0.0f, 10000.0f};
    bool enableCollision = false;
    float breakForce = INFINITY;
    float breakTorque = INFINITY;
    // "effector2D": {"type": "platform", "useOneWay": bool, "surfaceArc": n, "sideArc": n,
    // "useSideFriction": bool, "useSideBounce": bool, "rotationalOffset": n, "colliderMask": n}.
    bool hasEffector = false;
    std::string effectorType = "platform";
    bool useOneWay = true;
    float surfaceArc = 180.0f;
    float sideArc = 1.0f;
    bool useSideFriction = false;
    bool useSideBounce = false;
    float rotationalOffset = 0.0f;
    int colliderMask = -1;
};

// "physics2D": {"gravity": [x, y], "velocityIterations": n, "positionIterations": n}.
struct Physics2DSettingsDescription
{
    float gravity[2] = {0.0f, -9.81f};
    int velocityIterations = 8;
    int positionIterations = 3;
};

bool ReadPhysics2DObject(const rapidjson::Value& object, Physics2DObjectDescription& out, const std::string& where, std::string& error);
bool ReadPhysics2DSettings(const rapidjson::Value& document, Physics2DSettingsDescription& out, std::string& error);

// The object's Rigidbody2D and collider, made by make (the builder's object factory), appended to
// the game object and to added in that order.
bool AddPhysics2DComponents(const Physics2DObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error);
void ApplyPhysics2DSettings(const Physics2DSettingsDescription& description, Physics2DSettings& settings);
