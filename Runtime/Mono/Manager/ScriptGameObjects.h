// Game objects and components created by scripts: a named game object with its Transform, and
// components added by class name or by managed type, choosing between engine component classes
// and script classes. Each returns the new component's wrapper, or null after at most one report.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

class GameObject;

// Named by the text, "New Game Object" for null; with one Transform.
GameObject* CreateGameObjectForScript(const char* name);
// Through the component rules' add by name; a refusal is logged as a plain message.
MonoObject* AddComponentByNameForScript(GameObject& gameObject, const char* className);
// A script class (derived from MonoBehaviour, given a run-time script when the project has none)
// or an engine class of the same name; MonoBehaviour itself is refused.
MonoObject* AddComponentWithTypeForScript(GameObject& gameObject, MonoObject* systemType);
