// The screen-capture module's place in the static module list: its two internal calls at every
// start of the scripting domain; at engine initialisation the published interface and the
// player-loop slot for screenshots; at cleanup the interface withdrawn and the writer joined.
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureTexture.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ScreenCaptureModuleInterface.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Ties the capture functions to the engine through three callbacks that the static registrar makes
// available by module id. Initialisation publishes an interface object, fills the player-loop slot
// and starts the writer; cleanup deletes that object, withdraws the pointer and releases the
// capture state. The class holds no state and only forwards to the global functions.
class ScreenCaptureModule : public ScreenCaptureModuleInterface
{
public:
    // The leading :: picks the global function; without it the member would call itself without
    // end.
    bool IsCaptureScreenshotRequested() override { return ::IsCaptureScreenshotRequested(); }
    void UpdateCaptureScreenshot() override { ::UpdateCaptureScreenshot(); }
};

void ScreenCapture_CaptureScreenshot(void* filename, int32_t superSize)
{
    RequestScreenshot(ManagedStringToString(static_cast<ScriptingStringPtr>(filename)), superSize);
}

MonoObject* ScreenCapture_CaptureScreenshotAsTexture(int32_t superSize)
{
    Texture2D* texture = CaptureScreenshotAsTexture(superSize);
    // A refused or failed capture reaches the script as null, with no wrapper made.
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

void InitializeScreenCaptureModule()
{
    // The label must match the one cleanup deletes with.
    SetScreenCaptureModule(KAVRI_NEW(ScreenCaptureModule, kMemScreenCapture)());
    PlayerLoopSlot(kPlayerLoopScreenCapture) = UpdateCaptureScreenshotSlot;
    StartScreenCaptureWriter();
}

void CleanupScreenCaptureModule()
{
    // The pointer is null if initialisation never ran, so cleanup can run without it.
    if (ScreenCaptureModuleInterface* module = GetScreenCaptureModule())
        KAVRI_DELETE(module, kMemScreenCapture);
    SetScreenCaptureModule(nullptr);
    // This lets the last save finish before the writer is joined.
    ReleaseScreenCaptureState();
}

void RegisterScreenCaptureModule()
{
    RegisterModuleCallbacks(RegisterScreenCaptureInternalCalls, InitializeScreenCaptureModule, CleanupScreenCaptureModule);
}

StaticModuleRegistrar s_ScreenCaptureModule(kStaticModuleScreenCapture, RegisterScreenCaptureModule);
}

void RegisterScreenCaptureInternalCalls()
{
    RegisterInternalCall("KavriEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(&ScreenCapture_CaptureScreenshot));
    RegisterInternalCall(
        "KavriEngine.ScreenCapture::CaptureScreenshotAsTexture", reinterpret_cast<const void*>(&ScreenCapture_CaptureScreenshotAsTexture));
}
