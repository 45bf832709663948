// The physics entries of a game description: an object's "collider" and "rigidbody", and the
// game's "physics" settings.
#pragma once

#include <string>

// A primitive collider: "box" (size, center), "sphere" (radius, center) or "capsule" (radius,
// height, direction 0 X / 1 Y / 2 Z, center); or a "characterController" (radius, height, center).
struct ColliderDescription
{
    bool present = false;
    std::string type = "box";
    float size[3] = {1.0f, 1.0f, 1.0f};
    float center[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.5f;
    float height = 1.0f;
    int direction = 1;
    bool isTrigger = false;
};

struct RigidbodyDescription
{
    bool present = false;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    int interpolate = 0;
    int constraints = 0;
    int collisionDetection = 0;
};

// The physics manager's stored settings the description may set; the rest keep their defaults.
struct PhysicsSettingsDescription
{
    float gravity[3] = {0.0f, -9.81f, 0.0f};
    float bounceThreshold = 2.0f;
    float sleepThreshold = 0.005f;
    float defaultContactOffset = 0.01f;
    int solverIterations = 6;
    int solverVelocityIterations = 1;
    bool queriesHitTriggers = true;
    bool autoSimulation = true;
    bool autoSyncTransforms = true;
};
