// The navigation components of the game description.
#include "Tools/DataBuilder/NavMeshComponentsDescription.h"

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>

namespace
{
bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

bool ReadNumber(const rapidjson::Value& object, const char* key, float& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()))
        return Fail(error, where + "." + key, "expected a number");
    out = float(object[key].GetDouble());
    return true;
}

bool ReadInt(const rapidjson::Value& object, const char* key, int& out, int low, int high, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsInt() || object[key].GetInt() < low || object[key].GetInt() > high)
        return Fail(error, where + "." + key, "expected an integer in range");
    out = object[key].GetInt();
    return true;
}

bool ReadFloats(const rapidjson::Value& object, const char* key, float* out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const rapidjson::Value& values = object[key];
    if (!values.IsArray() || values.Size() != 3)
        return Fail(error, where + "." + key, "expected 3 numbers");
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        if (!values[i].IsNumber() || !std::isfinite(values[i].GetDouble()))
            return Fail(error, where + "." + key, "expected 3 numbers");
        out[i] = float(values[i].GetDouble());
    }
    return true;
}

bool ReadBool(const rapidjson::Value& object, const char* key, bool& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsBool())
        return Fail(error, where + "." + key, "expected true or false");
    out = object[key].GetBool();
    return true;
}
}

bool ReadNavMeshAgentDescription(const rapidjson::Value& object, NavMeshAgentDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("navMeshAgent"))
        return true;
    const rapidjson::Value& agent = object["navMeshAgent"];
    const std::string at = where + ".navMeshAgent";
    if (!agent.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (agent.HasMember("autoBraking"))
    {
        if (!agent["autoBraking"].IsBool())
            return Fail(error, at + ".autoBraking", "expected true or false");
        out.autoBraking = agent["autoBraking"].GetBool();
    }
    return ReadNumber(agent, "speed", out.speed, at, error) && ReadNumber(agent, "angularSpeed", out.angularSpeed, at, error)
        && ReadNumber(agent, "acceleration", out.acceleration, at, error) && ReadNumber(agent, "stoppingDistance", out.stoppingDistance, at, error)
        && ReadNumber(agent, "radius", out.radius, at, error) && ReadNumber(agent, "height", out.height, at, error)
        && ReadNumber(agent, "baseOffset", out.baseOffset, at, error) && ReadInt(agent, "agentTypeID", out.agentTypeID, -1, 1 << 30, at, error)
        && ReadInt(agent, "avoidancePriority", out.avoidancePriority, 0, 99, at, error);
}

bool ReadNavMeshObstacleDescription(const rapidjson::Value& object, NavMeshObstacleDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("navMeshObstacle"))
        return true;
    const rapidjson::Value& obstacle = object["navMeshObstacle"];
    const std::string at = where + ".navMeshObstacle";
    if (!obstacle.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (obstacle.HasMember("shape"))
    {
        if (!obstacle["shape"].IsString() || (std::string(obstacle["shape"].GetString()) != "box" && std::string(obstacle["shape"].GetString()) != "capsule"))
            return Fail(error, at + ".shape", "expected \"box\" or \"capsule\"");
        out.shape = obstacle["shape"].GetString();
    }
    return ReadFloats(obstacle, "center", out.center, at, error) && ReadFloats(obstacle, "size", out.size, at, error)
        && ReadBool(obstacle, "carve", out.carve, at, error) && ReadBool(obstacle, "carveOnlyStationary", out.carveOnlyStationary, at, error);
}

namespace
{
bool AddObstacle(const NavMeshObstacleDescription& description, GameObject& gameObject, const BuilderObjectMaker& make, std::vector<Component*>& added,
    std::string& error)
{
    if (!description.present)
        return true;
    Object* made = make(&kTypeRecordNavMeshObstacle);
    if (made == nullptr || !made->Is<NavMeshObstacle>())
    {
        error = "the engine cannot make navigation obstacles";
        return false;
    }
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(made);
    const Vector3f size(description.size[0], description.size[1], description.size[2]);
    if (description.shape == "capsule")
    {
        obstacle->SetShape(kNavMeshObstacleCapsule);
        obstacle->SetRadius(0.5f * size.x);
        obstacle->SetHeight(size.y);
    }
    else
    {
        obstacle->SetShape(kNavMeshObstacleBox);
        obstacle->SetExtents(size * 0.5f);
    }
    obstacle->SetCenter(Vector3f(description.center[0], description.center[1], description.center[2]));
    obstacle->SetCarving(description.carve);
    obstacle->SetCarveOnlyStationary(description.carveOnlyStationary);
    gameObject.AppendComponentWithoutNotification(obstacle);
    added.push_back(obstacle);
    return true;
}
}

bool AddNavMeshComponents(const NavMeshAgentDescription& agentDescription, const NavMeshObstacleDescription& obstacle, GameObject& gameObject,
    const BuilderObjectMaker& make, std::vector<Component*>& added, std::string& error)
{
    const NavMeshAgentDescription& description = agentDescription;
    if (!description.present)
        return AddObstacle(obstacle, gameObject, make, added, error);
    Object* made = make(&kTypeRecordNavMeshAgent);
    if (made == nullptr || !made->Is<NavMeshAgent>())
    {
        error = "the engine cannot make navigation agents";
        return false;
    }
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(made);
    // No manager runs in the builder: the setters only store and bound.
    agent->SetSpeed(description.speed);
    agent->SetAngularSpeed(description.angularSpeed);
    agent->SetAcceleration(description.acceleration);
    agent->SetStoppingDistance(description.stoppingDistance);
    agent->SetRadius(description.radius);
    agent->SetHeight(description.height);
    agent->SetBaseOffset(description.baseOffset);
    agent->SetAgentTypeID(description.agentTypeID);
    agent->SetAvoidancePriority(description.avoidancePriority);
    agent->SetAutoBraking(description.autoBraking);
    gameObject.AppendComponentWithoutNotification(agent);
    added.push_back(agent);
    return AddObstacle(obstacle, gameObject, make, added, error);
}
