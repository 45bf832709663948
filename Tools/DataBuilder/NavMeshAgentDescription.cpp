// The navigation agent part of the game description.
#include "Tools/DataBuilder/NavMeshAgentDescription.h"

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>

namespace
{
// Returns false every time, so a reader can report and leave in one statement. The message has the
// form "object.navMeshAgent.speed: expected a number".
bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

// A missing key is a success that leaves out untouched, which is how the defaults in the
// description struct stay in force. A refused value leaves it untouched too.
bool ReadNumber(const rapidjson::Value& object, const char* key, float& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // IsNumber also accepts whole numbers, so "speed": 4 reads as 4.0.
    if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()))
        return Fail(error, where + "." + key, "expected a number");
    out = float(object[key].GetDouble());
    return true;
}

// Both low and high are allowed values, and as in ReadNumber a missing key keeps the default.
bool ReadInt(const rapidjson::Value& object, const char* key, int& out, int low, int high, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // IsInt has to come first, since GetInt may only be called on a value that holds an int. A
    // number written as 50.0 is a double to rapidjson and is refused.
    if (!object[key].IsInt() || object[key].GetInt() < low || object[key].GetInt() > high)
        return Fail(error, where + "." + key, "expected an integer in range");
    out = object[key].GetInt();
    return true;
}
}

// An object without the entry succeeds with present still false. After a failure out may be partly
// filled, so its contents count only when the result is true.
bool ReadNavMeshAgentDescription(const rapidjson::Value& object, NavMeshAgentDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("navMeshAgent"))
        return true;
    const rapidjson::Value& agent = object["navMeshAgent"];
    const std::string at = where + ".navMeshAgent";
    if (!agent.IsObject())
        return Fail(error, at, "expected an object");
    // Set before the keys are read, so an empty "navMeshAgent": {} still asks for an agent, one
    // with all the defaults.
    out.present = true;
    if (agent.HasMember("autoBraking"))
    {
        if (!agent["autoBraking"].IsBool())
            return Fail(error, at + ".autoBraking", "expected true or false");
        out.autoBraking = agent["autoBraking"].GetBool();
    }
    // The chain stops at the first bad key, so error names that one and later keys are not read.
    // The priority may be 0 to 99, so 100 is refused.
    return ReadNumber(agent, "speed", out.speed, at, error) && ReadNumber(agent, "angularSpeed", out.angularSpeed, at, error)
        && ReadNumber(agent, "acceleration", out.acceleration, at, error) && ReadNumber(agent, "stoppingDistance", out.stoppingDistance, at, error)
        && ReadNumber(agent, "radius", out.radius, at, error) && ReadNumber(agent, "height", out.height, at, error)
        && ReadNumber(agent, "baseOffset", out.baseOffset, at, error) && ReadInt(agent, "agentTypeID", out.agentTypeID, -1, 1 << 30, at, error)
        && ReadInt(agent, "avoidancePriority", out.avoidancePriority, 0, 99, at, error);
}

// A description that is not present is a success that makes and adds nothing, so the caller need
// not test it first.
bool AddNavMeshAgentComponent(const NavMeshAgentDescription& description, GameObject& gameObject, const BuilderObjectMaker& make,
    std::vector<Component*>& added, std::string& error)
{
    if (!description.present)
        return true;
    Object* made = make(&kTypeRecordNavMeshAgent);
    // The type test guards the cast below, and the null test must come before it.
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
    // The game object and added receive the same pointer. The failure above returns earlier, so
    // neither list holds an agent when this function returns false.
    gameObject.AppendComponentWithoutNotification(agent);
    added.push_back(agent);
    return true;
}
