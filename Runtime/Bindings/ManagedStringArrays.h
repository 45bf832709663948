// Managed string arrays as native string vectors, for the calls that take names from scripts.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <vector>

// The vector resized to the array's length, each element in UTF-8 (a null element gives an empty
// string); a null array gives an empty vector.
void ManagedStringArrayToVector(MonoArray* array, std::vector<EngineString>& out);
