// Reading the physics entries of the JSON game description (see PhysicsDescription.h).
#pragma once

#include "Tools/DataBuilder/PhysicsDescription.h"

#include <rapidjson/document.h>

#include <string>

// "collider" and "rigidbody" of an object, when present; false with error on a bad entry.
bool ReadPhysicsObjectEntries(const rapidjson::Value& object, ColliderDescription& collider, RigidbodyDescription& rigidbody, const std::string& where,
    std::string& error);
// The game's "physics" object, when present.
bool ReadPhysicsSettings(const rapidjson::Value& document, PhysicsSettingsDescription& out, const std::string& where, std::string& error);
