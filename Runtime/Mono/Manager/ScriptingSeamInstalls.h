// What the running scripting runtime installs into the lower areas' seams once the root domain
// exists: the tag-name exception raisers and the managed class queries of the scene graph, the
// component rules' managed class of a type and script lookups, and the unused-asset walk's
// wrapper queries.
#pragma once

// Called by the root domain set-up after every internal call is registered.
void InstallScriptingRuntimeSeams();
// Called by the domain clean-up: the stand-ins of a process without a runtime come back.
void RemoveScriptingRuntimeSeams();
