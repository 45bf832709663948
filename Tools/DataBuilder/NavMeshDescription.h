// The navigation part of a scene description: "navMesh" with the bake's settings and sources,
// baked by the engine's own runtime builder into the scene's NavMeshData, which the scene's
// NavMeshSettings names.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

class Object;
struct TypeRecord;

// A source: {"shape": "box" | "sphere" | "capsule" | "modifierBox", "position": [x, y, z],
// "size": [x, y, z], "area": n}.
struct NavMeshSourceDescription
{
    int shape = 2;
    float position[3] = {0, 0, 0};
    float size[3] = {1, 1, 1};
    int area = 0;
};

// "navMesh": {"agentRadius": r, "agentHeight": h, "agentClimb": c, "agentSlope": s,
// "boundsCenter": [x, y, z], "boundsExtent": [x, y, z], "sources": [...]}.
struct NavMeshSceneDescription
{
    bool present = false;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f;
    float boundsCenter[3] = {0, 0, 0};
    float boundsExtent[3] = {100, 100, 100};
    std::vector<NavMeshSourceDescription> sources;
};

bool ReadNavMeshScene(const rapidjson::Value& scene, NavMeshSceneDescription& out, const std::string& where, std::string& error);

// The baked data and the scene's settings naming it, both made by make and to be placed in the
// scene's file in this order; false with error when the engine cannot make them.
bool BakeSceneNavMesh(const NavMeshSceneDescription& description, const std::string& sceneName, Object* (*make)(const TypeRecord*, void*), void* maker,
    std::vector<Object*>& out, std::string& error);

// One line per NavMeshData object of a written scene file, for comparing bakes of two builds by
// structure: "NavMeshData <tiles> <polygons> <vertices> <bmin x y z> <bmax x y z>" (the bounds over
// the tiles' headers). False with error when the file cannot be read.
bool SummarizeNavMeshFile(const std::string& path, std::string& out, std::string& error);
