// The text module's managed class table.
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"

#include <cstddef>

namespace
{
// Caches a managed class pointer between assembly loads. The getter fills the cache while the
// built flag is down, and both reload callbacks lower that flag, so the pointer must be fetched
// again after a reload.
TextRenderingScriptingClasses s_Classes = {};
bool s_Built = false;

void ReleaseClasses()
{
    s_Classes = TextRenderingScriptingClasses{};
    s_Built = false;
}

void RebuildClasses()
{
    ReleaseClasses();
}
}

const TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    if (!s_Built)
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            // Looked up again after every load, on the next use.
            RegisterAssemblyReloadCallbacks(RebuildClasses, ReleaseClasses);
            s_Registered = true;
        }
        s_Classes.uiVertex = reinterpret_cast<ScriptingClass*>(FindManagedClass("KavriEngine.TextRenderingModule.dll", "KavriEngine", "UIVertex"));
        // A failed lookup leaves the flag down, so the next call tries again.
        s_Built = s_Classes.uiVertex != nullptr;
    }
    return s_Classes;
}
