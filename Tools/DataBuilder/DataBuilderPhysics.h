// Writing the physics entries of a game description: an object's collider and rigidbody
// components and the physics manager's settings, all stored through the engine's transfers.
#pragma once

#include "Tools/DataBuilder/PhysicsDescription.h"

#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
class PhysicsManager;
struct TypeRecord;

// Makes an engine object of the class, owned by the builder (reset, not woken).
typedef std::function<Object*(const TypeRecord*)> BuilderObjectMaker;

// Appends the collider, then the rigidbody, to the game object; false with error when the
// engine cannot make them.
bool AddPhysicsComponents(const ColliderDescription& collider, const RigidbodyDescription& rigidbody, GameObject& gameObject,
    const BuilderObjectMaker& make, std::vector<Component*>& added, std::string& error);
void ApplyPhysicsSettings(const PhysicsSettingsDescription& settings, PhysicsManager& manager);
