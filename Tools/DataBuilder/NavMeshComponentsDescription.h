// The navigation components of a described scene object (an agent, an obstacle), read from the
// game description and written as the engine's own NavMeshAgent and NavMeshObstacle.
#pragma once

#include "Tools/DataBuilder/DataBuilderPhysics.h"

#include <string>
#include <vector>

#include <rapidjson/document.h>

class Component;
class GameObject;

struct NavMeshAgentDescription
{
    bool present = false;
    float speed = 3.5f;
    float angularSpeed = 120.0f;
    float acceleration = 8.0f;
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0.0f;
    int agentTypeID = 0;
    int avoidancePriority = 50;
    bool autoBraking = true;
};

struct NavMeshObstacleDescription
{
    bool present = false;
    // "box" or "capsule".
    std::string shape = "box";
    float center[3] = {0.0f, 0.0f, 0.0f};
    float size[3] = {1.0f, 1.0f, 1.0f};
    bool carve = false;
    bool carveOnlyStationary = true;
};

// "navMeshAgent": {"speed": s, "angularSpeed": a, "acceleration": a, "stoppingDistance": d,
//   "radius": r, "height": h, "baseOffset": o, "agentTypeID": n, "avoidancePriority": 0..99,
//   "autoBraking": b}; every key optional.
bool ReadNavMeshAgentDescription(const rapidjson::Value& object, NavMeshAgentDescription& out, const std::string& where, std::string& error);

// "navMeshObstacle": {"shape": "box" | "capsule", "center": [x, y, z], "size": [x, y, z],
//   "carve": b, "carveOnlyStationary": b}; the size is the full size (a capsule's x is its diameter,
//   y its height).
bool ReadNavMeshObstacleDescription(const rapidjson::Value& object, NavMeshObstacleDescription& out, const std::string& where, std::string& error);

// The agent, then the obstacle, appended to the game object and to added.
bool AddNavMeshComponents(const NavMeshAgentDescription& agent, const NavMeshObstacleDescription& obstacle, GameObject& gameObject,
    const BuilderObjectMaker& make, std::vector<Component*>& added, std::string& error);
