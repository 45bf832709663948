// GUIStyle script fields in the native record's stored form; every read tells the objects it
// filled, writes, remaps and the read-only reference pass do not.
#include "Modules/IMGUI/GUIStyleFieldHandlers.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptNativeValueFunctions.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/BuildInfo.h"

#if KAVRI_I386_LAYOUT
// The record the staging vectors hold, as the i386 build lays it out.
static_assert(sizeof(GUIStyle) == 308, "GUIStyle must be 308 bytes on i386");
#endif

void CallGUIStyleAfterDeserialize(MonoObject* style)
{
    IMGUIModuleInterface* gui = GetIMGUIModule();
    if (style == nullptr || gui == nullptr)
        return;
    MonoMethod* method = FindManagedMethodInClass(gui->GetGUIStyleClass(), "InternalOnAfterDeserialize", 0, kManagedMethodInstanceOnly);
    if (method == nullptr)
        return;
    MonoObject* exception = nullptr;
    ManagedCall::PrepareOnObject(style, method).Invoke(&exception);
}

GUIStyleFieldFunctions GetGUIStyleFieldFunctions(uint8_t kind)
{
    GUIStyleFieldFunctions functions = {nullptr, nullptr};
    switch (kind)
    {
    case kTransferKindStreamRead:
    case kTransferKindStreamReadSwapped:
    case kTransferKindStreamWrite:
    case kTransferKindTypeTreeRead:
    case kTransferKindTypeTreeBuild:
    case kTransferKindRemap:
    case kTransferKindReferenceCollect:
        FillNativeValueFunctions<GUIStyle, CallGUIStyleAfterDeserialize, true>(kind, functions.single, functions.array);
        break;
    default:
        break;
    }
    return functions;
}
