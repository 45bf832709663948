// The UI module's internal calls: Canvas (with UISystemProfilerApi), CanvasGroup, CanvasRenderer
// and RectTransformUtility, registered in that order when the scripting domain starts.
#pragma once

void RegisterUIModuleBindings();
void RegisterCanvasBindings();
void RegisterCanvasGroupBindings();
void RegisterCanvasRendererBindings();
void RegisterRectTransformUtilityBindings();
