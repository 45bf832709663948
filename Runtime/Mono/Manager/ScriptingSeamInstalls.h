// What the running scripting runtime installs into the lower areas' seams once the root domain
// exists: the tag-name exception raisers and the managed class queries of the scene graph, the
// component rules' managed class of a type and script lookups, and the unused-asset walk's
// wrapper queries.
#pragma once

#include <cstdint>

// Called by the root domain set-up after every internal call is registered.
void InstallScriptingRuntimeSeams();
// Called by the domain clean-up: the stand-ins of a process without a runtime come back.
void RemoveScriptingRuntimeSeams();

class Object;
// The persistent store's binding of a script component it produced from a file: when the script
// (live or pending) and its class are known, the component takes the script's id and is bound
// before its data is read, adopting the managed object the store's produce hook gave (or making
// one); otherwise it keeps no script yet and reading its data binds it.
void BindScriptToBehaviour(Object* behaviour, int32_t scriptInstanceID, Object* script, void* managedObject);
