// Methods called by name on every script component of a game object, its ancestors or its
// descendants (the scripting API's SendMessage, SendMessageUpwards and BroadcastMessage).
//
// Threads: main thread only; receivers run synchronously, in component order.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

class EngineString;
class GameObject;

// True when at least one script component had an instance method of that name (or the game object
// ceased to exist after one of them ran). An inactive game object receives nothing.
bool SendScriptMessage(GameObject* gameObject, const char* methodName, MonoObject* value);
bool SendScriptMessage(GameObject* gameObject, const EngineString& methodName, MonoObject* value);
// The game object, then each ancestor that is active in the hierarchy, nearest first.
bool SendScriptMessageUpwards(GameObject* gameObject, const char* methodName, MonoObject* value);
bool SendScriptMessageUpwards(GameObject* gameObject, const EngineString& methodName, MonoObject* value);
// The game object, then its descendants depth first, children in their order as they were before
// each level's send.
bool BroadcastScriptMessage(GameObject* gameObject, const char* methodName, MonoObject* value);
bool BroadcastScriptMessage(GameObject* gameObject, const EngineString& methodName, MonoObject* value);
