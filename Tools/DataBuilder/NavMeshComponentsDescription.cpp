// The navigation components of the game description.
#include "Tools/DataBuilder/NavMeshComponentsDescription.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>

using namespace DescriptionReading;

// Reads the optional entry over the defaults already in out. A missing entry succeeds with present
// false; a failure may leave some fields already overwritten.
bool ReadNavMeshAgentDescription(const rapidjson::Value& object, NavMeshAgentDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("navMeshAgent"))
        return true;
    const rapidjson::Value& agent = object["navMeshAgent"];
    const std::string at = where + ".navMeshAgent";
    if (!agent.IsObject())
        return Fail(error, at, "expected an object");
    // Set as soon as the entry is known to be an object, so "navMeshAgent": {} yields an agent
    // with default values.
    out.present = true;
    if (agent.HasMember("autoBraking"))
    {
        if (!agent["autoBraking"].IsBool())
            return Fail(error, at + ".autoBraking", "expected true or false");
        out.autoBraking = agent["autoBraking"].GetBool();
    }
    // Evaluated left to right and stopped at the first refusal, so error describes one key only.
    // The agent type starts at -1, while the priority is bounded to 0 to 99.
    return ReadAnyFloat(agent, "speed", out.speed, at, error) && ReadAnyFloat(agent, "angularSpeed", out.angularSpeed, at, error)
        && ReadAnyFloat(agent, "acceleration", out.acceleration, at, error) && ReadAnyFloat(agent, "stoppingDistance", out.stoppingDistance, at, error)
        && ReadAnyFloat(agent, "radius", out.radius, at, error) && ReadAnyFloat(agent, "height", out.height, at, error)
        && ReadAnyFloat(agent, "baseOffset", out.baseOffset, at, error) && ReadIntegerInRange(agent, "agentTypeID", out.agentTypeID, -1, 1 << 30, at, error)
        && ReadIntegerInRange(agent, "avoidancePriority", out.avoidancePriority, 0, 99, at, error);
}

// Follows the same contract as the agent's reader: no entry means success and present false, and
// the keys that are given replace the defaults one by one.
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
        // IsString is tested first because GetString needs a string value. The comparison is
        // exact, so "Box" is refused. AddObstacle relies on this check, since it treats whatever
        // is not "capsule" as a box.
        if (!obstacle["shape"].IsString() || (std::string(obstacle["shape"].GetString()) != "box" && std::string(obstacle["shape"].GetString()) != "capsule"))
            return Fail(error, at + ".shape", "expected \"box\" or \"capsule\"");
        out.shape = obstacle["shape"].GetString();
    }
    // The arrays are read as three numbers each, matching the float[3] members they fill.
    return ReadFloatArray(obstacle, "center", out.center, 3, at, error) && ReadFloatArray(obstacle, "size", out.size, 3, at, error)
        && ReadBool(obstacle, "carve", out.carve, at, error) && ReadBool(obstacle, "carveOnlyStationary", out.carveOnlyStationary, at, error);
}

namespace
{
// Works on the obstacle alone, so AddNavMeshComponents can call it whether or not there is an
// agent. With no obstacle described it succeeds and adds nothing.
bool AddObstacle(const NavMeshObstacleDescription& description, GameObject& gameObject, const BuilderObjectMaker& make, std::vector<Component*>& added,
    std::string& error)
{
    if (!description.present)
        return true;
    Object* made = make(&kTypeRecordNavMeshObstacle);
    // Null is ruled out before the type is asked for, and the type before the cast below.
    if (made == nullptr || !made->Is<NavMeshObstacle>())
    {
        error = "the engine cannot make navigation obstacles";
        return false;
    }
    NavMeshObstacle* obstacle = static_cast<NavMeshObstacle*>(made);
    // The description holds full sizes, while the box extents and the capsule radius are half
    // sizes, hence the halving in both branches.
    const Vector3f size(description.size[0], description.size[1], description.size[2]);
    if (description.shape == "capsule")
    {
        obstacle->SetShape(kNavMeshObstacleCapsule);
        // Only x and y count for a capsule: a size of [1, 2, 1] gives radius 0.5 and height 2, and
        // z is ignored.
        obstacle->SetRadius(0.5f * size.x);
        obstacle->SetHeight(size.y);
    }
    else
    {
        obstacle->SetShape(kNavMeshObstacleBox);
        // A size of [4, 1, 2] gives extents of 2, 0.5 and 1.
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

// Adds the agent before the obstacle, so added keeps that order. If the obstacle fails, the result
// is false although the agent is already on the game object and in added.
bool AddNavMeshComponents(const NavMeshAgentDescription& agentDescription, const NavMeshObstacleDescription& obstacle, GameObject& gameObject,
    const BuilderObjectMaker& make, std::vector<Component*>& added, std::string& error)
{
    const NavMeshAgentDescription& description = agentDescription;
    // Without an agent the obstacle still has to be handled, so this path hands over to
    // AddObstacle instead of simply succeeding.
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
    // The obstacle's result becomes the result of the whole call; when none is described it is
    // true.
    return AddObstacle(obstacle, gameObject, make, added, error);
}
