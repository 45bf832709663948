// Reads the "collider", "rigidbody" and "physics" entries of a game description.
#include "Tools/DataBuilder/GameDescriptionPhysics.h"

namespace
{
typedef rapidjson::Value JsonValue;

bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

bool Number(const JsonValue& object, const char* key, float& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsNumber())
        return Fail(error, where + "." + key, "expected a number");
    out = static_cast<float>(object[key].GetDouble());
    return true;
}

bool Integer(const JsonValue& object, const char* key, int& out, int minimum, int maximum, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsInt() || object[key].GetInt() < minimum || object[key].GetInt() > maximum)
        return Fail(error, where + "." + key, ("expected a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum)).c_str());
    out = object[key].GetInt();
    return true;
}

bool Flag(const JsonValue& object, const char* key, bool& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsBool())
        return Fail(error, where + "." + key, "expected true or false");
    out = object[key].GetBool();
    return true;
}

bool Vector(const JsonValue& object, const char* key, float* out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const JsonValue& array = object[key];
    if (!array.IsArray() || array.Size() != 3)
        return Fail(error, where + "." + key, "expected 3 numbers");
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        if (!array[i].IsNumber())
            return Fail(error, where + "." + key, "expected 3 numbers");
        out[i] = static_cast<float>(array[i].GetDouble());
    }
    return true;
}
}

bool ReadPhysicsObjectEntries(const JsonValue& object, ColliderDescription& collider, RigidbodyDescription& rigidbody, const std::string& where,
    std::string& error)
{
    if (object.HasMember("collider"))
    {
        const JsonValue& entry = object["collider"];
        const std::string at = where + ".collider";
        if (!entry.IsObject())
            return Fail(error, at, "expected an object");
        collider.present = true;
        if (entry.HasMember("type"))
        {
            if (!entry["type"].IsString())
                return Fail(error, at + ".type", "expected \"box\", \"sphere\", \"capsule\" or \"characterController\"");
            collider.type = entry["type"].GetString();
        }
        if (collider.type != "box" && collider.type != "sphere" && collider.type != "capsule" && collider.type != "characterController")
            return Fail(error, at + ".type", "expected \"box\", \"sphere\", \"capsule\" or \"characterController\"");
        if (!Vector(entry, "size", collider.size, at, error) || !Vector(entry, "center", collider.center, at, error) ||
            !Number(entry, "radius", collider.radius, at, error) || !Number(entry, "height", collider.height, at, error) ||
            !Integer(entry, "direction", collider.direction, 0, 2, at, error) || !Flag(entry, "isTrigger", collider.isTrigger, at, error))
            return false;
    }
    if (object.HasMember("rigidbody"))
    {
        const JsonValue& entry = object["rigidbody"];
        const std::string at = where + ".rigidbody";
        if (!entry.IsObject())
            return Fail(error, at, "expected an object");
        rigidbody.present = true;
        if (!Number(entry, "mass", rigidbody.mass, at, error) || !Number(entry, "drag", rigidbody.drag, at, error) ||
            !Number(entry, "angularDrag", rigidbody.angularDrag, at, error) || !Flag(entry, "useGravity", rigidbody.useGravity, at, error) ||
            !Flag(entry, "isKinematic", rigidbody.isKinematic, at, error) || !Integer(entry, "interpolate", rigidbody.interpolate, 0, 2, at, error) ||
            !Integer(entry, "constraints", rigidbody.constraints, 0, 126, at, error) ||
            !Integer(entry, "collisionDetection", rigidbody.collisionDetection, 0, 2, at, error))
            return false;
        if (!(rigidbody.mass > 0.0f))
            return Fail(error, at + ".mass", "expected a positive mass");
    }
    return true;
}

bool ReadPhysicsSettings(const JsonValue& document, PhysicsSettingsDescription& out, const std::string& where, std::string& error)
{
    if (!document.HasMember("physics"))
        return true;
    const JsonValue& entry = document["physics"];
    const std::string at = where + ".physics";
    if (!entry.IsObject())
        return Fail(error, at, "expected an object");
    return Vector(entry, "gravity", out.gravity, at, error) && Number(entry, "bounceThreshold", out.bounceThreshold, at, error) &&
           Number(entry, "sleepThreshold", out.sleepThreshold, at, error) && Number(entry, "defaultContactOffset", out.defaultContactOffset, at, error) &&
           Integer(entry, "solverIterations", out.solverIterations, 1, 255, at, error) &&
           Integer(entry, "solverVelocityIterations", out.solverVelocityIterations, 1, 255, at, error) &&
           Flag(entry, "queriesHitTriggers", out.queriesHitTriggers, at, error) && Flag(entry, "autoSimulation", out.autoSimulation, at, error) &&
           Flag(entry, "autoSyncTransforms", out.autoSyncTransforms, at, error);
}
