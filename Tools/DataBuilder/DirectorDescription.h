// The data builder's director entry: "playableDirector": {"asset": {"script": "<class>",
// "assembly": "<dll>", "name": "<asset name>"}, "playOnAwake": true, "updateMode": 0..3,
// "wrapMode": 0..2, "initialTime": seconds}. The asset is a script object of the game's own
// PlayableAsset class, written beside the scene's objects.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class MonoScript;
class Object;
struct TypeRecord;

struct DirectorDescription
{
    bool present = false;
    std::string assetScript;
    std::string assetAssembly = "Assembly-CSharp.dll";
    std::string assetName;
    bool playOnAwake = true;
    int updateMode = 1;
    int wrapMode = 2;
    double initialTime = 0.0;
};

bool ReadDirectorDescription(const rapidjson::Value& object, DirectorDescription& out, const std::string& where, std::string& error);

struct DirectorBuildContext
{
    std::function<Object*(const TypeRecord*)> make;
    // The script asset of a class in an assembly, or null with error set.
    std::function<MonoScript*(const std::string& script, const std::string& assembly, std::string& error)> findScript;
};

// The director appended to the game object and to added; its asset goes to assets.
bool AddDirectorComponents(const DirectorDescription& description, GameObject& gameObject, const DirectorBuildContext& context,
    std::vector<Object*>& assets, std::vector<Component*>& added, std::string& error);
