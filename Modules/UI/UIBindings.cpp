// The UI module's scripting registration: each class's calls, in the order of the module.
#include "Modules/UI/UIBindings.h"

void RegisterUIModuleBindings()
{
    RegisterCanvasBindings();
    RegisterCanvasGroupBindings();
    RegisterCanvasRendererBindings();
    RegisterRectTransformUtilityBindings();
}

void RegisterCanvasBindings() {}
void RegisterCanvasGroupBindings() {}
void RegisterCanvasRendererBindings() {}
void RegisterRectTransformUtilityBindings() {}
