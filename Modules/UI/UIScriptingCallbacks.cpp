// The cached "SendWillRenderCanvases" method and its per-frame call.
#include "Modules/UI/UIScriptingCallbacks.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoManager.h"

namespace
{
// Two levels of null: no cell means that no lookup has been published, while a cell holding null
// means that the lookup ran and found nothing, so it is not repeated every frame.
MonoMethod** s_SendWillRenderCanvases = nullptr;

void PublishFreshLookup()
{
    MonoMethod** cell = static_cast<MonoMethod**>(KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(MonoMethod*), 16));
    if (cell == nullptr)
        return;
    *cell = nullptr;
    // Published while still holding null, so the cell is already in place when the lookup runs.
    s_SendWillRenderCanvases = cell;
    *cell = FindManagedMethodOrLogError("KavriEngine.UIModule.dll", "KavriEngine", "Canvas", "SendWillRenderCanvases");
}
}

MonoMethod** GetSendWillRenderCanvasesMethod()
{
    // The first use looks the method up and registers the reload callbacks that will renew it.
    if (s_SendWillRenderCanvases == nullptr)
    {
        PublishFreshLookup();
        RegisterAssemblyReloadCallbacks(LookUpSendWillRenderCanvases, ReleaseSendWillRenderCanvases);
    }
    return s_SendWillRenderCanvases;
}

void LookUpSendWillRenderCanvases()
{
    // The cell of the unloaded assemblies went before they did.
    ReleaseSendWillRenderCanvases();
    PublishFreshLookup();
}

// Frees the cell itself, so a pointer obtained earlier from GetSendWillRenderCanvasesMethod must
// not be kept across a reload.
void ReleaseSendWillRenderCanvases()
{
    if (s_SendWillRenderCanvases != nullptr)
        KAVRI_FREE(kMemScriptManager, s_SendWillRenderCanvases);
    s_SendWillRenderCanvases = nullptr;
}

void InvokeSendWillRenderCanvases(MonoObject** exception)
{
    // Cleared before the early returns, so a skipped call reports no exception.
    if (exception != nullptr)
        *exception = nullptr;
    if (GetScriptingManagerIfPresent() == nullptr)
        return;
    MonoMethod** cell = GetSendWillRenderCanvasesMethod();
    if (cell == nullptr || *cell == nullptr)
        return; // not found: reported once by the lookup, skipped every frame
    ManagedCall call = ManagedCall::Prepare(*cell);
    MonoObject* thrown = nullptr;
    // A caller that passes a pointer receives the exception and logging is turned off; otherwise
    // the call's own logging setting stands and the exception is dropped.
    if (exception != nullptr)
    {
        call.logException = false;
        call.InvokeVoid(exception);
    }
    else
        call.InvokeVoid(&thrown);
}
