// The navigation agent of a described scene object, read from the game description and written
// as the engine's own NavMeshAgent component.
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

// "navMeshAgent": {"speed": s, "angularSpeed": a, "acceleration": a, "stoppingDistance": d,
//   "radius": r, "height": h, "baseOffset": o, "agentTypeID": n, "avoidancePriority": 0..99,
//   "autoBraking": b}; every key optional.
bool ReadNavMeshAgentDescription(const rapidjson::Value& object, NavMeshAgentDescription& out, const std::string& where, std::string& error);

// The agent, appended to the game object and to added.
bool AddNavMeshAgentComponent(const NavMeshAgentDescription& description, GameObject& gameObject, const BuilderObjectMaker& make,
    std::vector<Component*>& added, std::string& error);
