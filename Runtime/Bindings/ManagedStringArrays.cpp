/*
 * Copies a managed string array into a caller's vector, one converted string per element.
 */
#include "Runtime/Bindings/ManagedStringArrays.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingString.h"

void ManagedStringArrayToVector(MonoArray* array, std::vector<EngineString>& out)
{
    const uint32_t count = GetManagedArrayLength(array);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr element = *static_cast<ScriptingStringPtr*>(GetManagedArrayElementAddress(array, i, int(sizeof(ScriptingStringPtr))));
        // Resizing keeps strings already in the vector, so a null element must overwrite its slot
        // too.
        out[i] = element != nullptr ? ManagedStringToString(element) : EngineString();
    }
}
