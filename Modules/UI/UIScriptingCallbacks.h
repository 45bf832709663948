// The one managed method the engine calls back every frame: the static "SendWillRenderCanvases"
// of the managed Canvas class, looked up on first use and again after every assembly load.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

// The address of the cached method cell (the method or null), made and filled on first use.
MonoMethod** GetSendWillRenderCanvasesMethod();
// The assembly reload callbacks: a fresh lookup after a load, the cell freed before an unload.
void LookUpSendWillRenderCanvases();
void ReleaseSendWillRenderCanvases();
// Calls the method when it exists; with an exception pointer the exception is returned there and
// not logged. Nothing without a scripting runtime.
void InvokeSendWillRenderCanvases(MonoObject** exception);
