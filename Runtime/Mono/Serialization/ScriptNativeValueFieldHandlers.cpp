// Fields, arrays and lists of the scripting classes whose data is a native value behind the
// object's pointer (AnimationCurve, Gradient, RectOffset): stored in the native value's own form
// through the shared functions of ScriptNativeValueFunctions.h.
#include "Runtime/Mono/Serialization/ScriptNativeValueFunctions.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"

MonoObject* NewConstructedManagedObject(MonoClass* klass)
{
    MonoObject* object = NewManagedObject(klass);
    RunDefaultConstructor(object);
    return object;
}

void AddNativeValueFunctions(uint8_t kind, ScriptFieldKindFunctions& functions)
{
    FillNativeValueFunctions<AnimationCurve>(kind, functions.single[kScriptFieldRowAnimationCurve], functions.array[kScriptFieldRowAnimationCurve]);
    FillNativeValueFunctions<Gradient>(kind, functions.single[kScriptFieldRowGradient], functions.array[kScriptFieldRowGradient]);
    FillNativeValueFunctions<RectOffset>(kind, functions.single[kScriptFieldRowRectOffset], functions.array[kScriptFieldRowRectOffset]);
}
