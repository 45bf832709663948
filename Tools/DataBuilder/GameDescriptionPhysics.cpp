// Reads the "collider", "rigidbody" and "physics" entries of a game description.
#include "Tools/DataBuilder/GameDescriptionPhysics.h"
#include "Tools/DataBuilder/DescriptionReading.h"

using namespace DescriptionReading;

namespace
{
// Turns the physics parts of a parsed JSON description into plain structs, checking types and
// ranges on the way. One reader takes a single object's collider and rigid body, the other the
// game-wide settings, and they share no state. Both extend a dotted path as they descend, so an
// error names the entry at fault, and both stop at the first bad value. An absent entry or
// whole-number key leaves the caller's struct as it was, so the structs must arrive holding their
// defaults.
typedef rapidjson::Value JsonValue;

// Both bounds are inclusive. The type test comes first because GetInt may only be called on a
// value that holds an int; a number written as 2.0 is stored as a double and is refused even
// though it is whole.
bool Integer(const JsonValue& object, const char* key, int& out, int minimum, int maximum, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    if (!object[key].IsInt() || object[key].GetInt() < minimum || object[key].GetInt() > maximum)
        return Fail(error, where + "." + key, ("expected a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum)).c_str());
    out = object[key].GetInt();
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
        // Set before the fields are read: an empty object is enough to ask for a collider with
        // default values, and a failed read can leave a half-filled struct, which the caller must
        // not use.
        collider.present = true;
        if (entry.HasMember("type"))
        {
            if (!entry["type"].IsString())
                return Fail(error, at + ".type", "expected \"box\", \"sphere\", \"capsule\" or \"characterController\"");
            collider.type = entry["type"].GetString();
        }
        // Runs whether or not the entry named a type, so the struct's default has to be one of
        // these names as well. The comparison is case-sensitive: "Box" is refused.
        if (collider.type != "box" && collider.type != "sphere" && collider.type != "capsule" && collider.type != "characterController")
            return Fail(error, at + ".type", "expected \"box\", \"sphere\", \"capsule\" or \"characterController\"");
        if (!ReadFloatArray(entry, "size", collider.size, 3, at, error) || !ReadFloatArray(entry, "center", collider.center, 3, at, error) ||
            !ReadAnyFloat(entry, "radius", collider.radius, at, error) || !ReadAnyFloat(entry, "height", collider.height, at, error) ||
            !Integer(entry, "direction", collider.direction, 0, 2, at, error) || !ReadBool(entry, "isTrigger", collider.isTrigger, at, error))
            return false;
    }
    if (object.HasMember("rigidbody"))
    {
        const JsonValue& entry = object["rigidbody"];
        const std::string at = where + ".rigidbody";
        if (!entry.IsObject())
            return Fail(error, at, "expected an object");
        rigidbody.present = true;
        if (!ReadAnyFloat(entry, "mass", rigidbody.mass, at, error) || !ReadAnyFloat(entry, "drag", rigidbody.drag, at, error) ||
            !ReadAnyFloat(entry, "angularDrag", rigidbody.angularDrag, at, error) || !ReadBool(entry, "useGravity", rigidbody.useGravity, at, error) ||
            !ReadBool(entry, "isKinematic", rigidbody.isKinematic, at, error) || !Integer(entry, "interpolate", rigidbody.interpolate, 0, 2, at, error) ||
            !Integer(entry, "constraints", rigidbody.constraints, 0, 126, at, error) ||
            !Integer(entry, "collisionDetection", rigidbody.collisionDetection, 0, 2, at, error))
            return false;
        // Checked after all the fields, so it covers a default mass too. The negated form refuses
        // zero, negative values and NaN, since NaN compares false with everything.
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
    // The chain stops at the first failing read, so settings before it have already been stored in
    // the output when false is returned.
    return ReadFloatArray(entry, "gravity", out.gravity, 3, at, error) && ReadAnyFloat(entry, "bounceThreshold", out.bounceThreshold, at, error) &&
           ReadAnyFloat(entry, "sleepThreshold", out.sleepThreshold, at, error) && ReadAnyFloat(entry, "defaultContactOffset", out.defaultContactOffset, at, error) &&
           Integer(entry, "solverIterations", out.solverIterations, 1, 255, at, error) &&
           Integer(entry, "solverVelocityIterations", out.solverVelocityIterations, 1, 255, at, error) &&
           ReadBool(entry, "queriesHitTriggers", out.queriesHitTriggers, at, error) && ReadBool(entry, "autoSimulation", out.autoSimulation, at, error) &&
           ReadBool(entry, "autoSyncTransforms", out.autoSyncTransforms, at, error);
}
