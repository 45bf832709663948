// Device selection and creation: switches, threading rules, renderer order.
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceCreation.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/ProcessorFeatures.h"

#include <cstdio>
#include <cstring>

// Turns command-line switches, player settings and the processor count into a threading mode, then
// creates the graphics device by trying renderers in order. ParseGfxDeviceCommandLine fills
// s_Requests and has to run before InitializeGfxDevice, which reads it, stores the mode and tries
// the forced renderer, then the build's list, then OpenGL Core. CreateGfxDeviceForRenderer adapts
// the stored mode to its renderer and puts the old one back on failure, so one failed attempt does
// not lower the mode for the next.
static GfxDeviceRequests s_Requests = {kGfxThreadingModeAutoRequest, -1, 0, false};
// The address for this run only (bounded: an address longer than this is cut).
static char s_AutomationWebAddress[512];

GfxDeviceRequests& GetGfxDeviceRequests()
{
    return s_Requests;
}

void ResetGfxDeviceRequests()
{
    // Has to repeat the initial values of s_Requests: parsing leaves fields without a matching
    // switch alone, so a reset is what clears an earlier run's choices.
    s_Requests = GfxDeviceRequests{kGfxThreadingModeAutoRequest, -1, 0, false};
}

void ParseGfxDeviceCommandLine()
{
    GfxDeviceRequests& requests = s_Requests;
    // The first match wins, so direct beats st and st beats mt when several are given.
    if (HasCommandLineFlag("force-gfx-direct"))
        requests.requestedThreadingMode = kGfxThreadingModeDirect;
    else if (HasCommandLineFlag("force-gfx-st"))
        requests.requestedThreadingMode = kGfxThreadingModeNonThreadedClient;
    else if (HasCommandLineFlag("force-gfx-mt"))
        requests.requestedThreadingMode = kGfxThreadingModeThreaded;
    // Read after the plain mode switches, so it overrides them: "force-gfx-direct" together with
    // "force-gfx-jobs" and an unknown value ends as the jobs request (5), which is made concrete
    // later from the player settings' job mode.
    if (HasCommandLineFlag("force-gfx-jobs"))
    {
        const EngineString value = GetCommandLineOptionValue("force-gfx-jobs");
        if (value == "native")
            requests.requestedThreadingMode = kGfxThreadingModeNativeJobs;
        else if (value == "legacy")
            requests.requestedThreadingMode = kGfxThreadingModeClientWorkerJobs;
        else if (value == "off")
            requests.requestedThreadingMode = kGfxThreadingModeThreaded;
        else
            requests.requestedThreadingMode = kGfxThreadingModeJobsRequest;
    }
    struct GLCoreSwitch
    {
        const char* name;
        int32_t level;
    };
    // The first present wins; the plain switches ask for the highest level.
    static const GLCoreSwitch kNumbered[] = {{"force-glcore32", 5}, {"force-glcore33", 6}, {"force-glcore40", 7}, {"force-glcore41", 8},
        {"force-glcore42", 9}, {"force-glcore43", 10}, {"force-glcore44", 11}, {"force-glcore45", 12}};
    bool numbered = false;
    // The table is searched from the lowest version up, so table order decides and not the order
    // on the command line: with both 44 and 33 given, 33 is found first and the level is 6.
    for (const GLCoreSwitch& entry : kNumbered)
    {
        if (HasCommandLineFlag(entry.name))
        {
            requests.forcedRenderer = kGfxRendererOpenGLCore;
            requests.requestedGLLevel = entry.level;
            numbered = true;
            break;
        }
    }
    // A numbered switch is more specific and keeps its level: "force-glcore41" with "force-glcore"
    // stays at 8 instead of rising to 12.
    if (!numbered && (HasCommandLineFlag("force-glcore") || HasCommandLineFlag("force-opengl")))
    {
        requests.forcedRenderer = kGfxRendererOpenGLCore;
        requests.requestedGLLevel = 12;
    }
    // Checked last, so Vulkan wins over the OpenGL switches; a GL level set above stays in the
    // requests.
    if (HasCommandLineFlag("force-vulkan"))
        requests.forcedRenderer = kGfxRendererVulkan;
    requests.allowRendererWithoutBuild = HasCommandLineFlag("force-gfx-without-build");
}

int32_t ResolveRequestedThreadingMode(int32_t request, bool humanControlling, bool graphicsJobs, int32_t graphicsJobMode,
    int processorCount)
{
    if (request == kGfxThreadingModeAutoRequest)
    {
        // This test comes before the graphics jobs setting, so an unattended run gets the
        // non-threaded client even when the settings ask for jobs.
        if (!humanControlling)
            return kGfxThreadingModeNonThreadedClient;
        if (graphicsJobs)
            return graphicsJobMode == 0 ? kGfxThreadingModeNativeJobs : kGfxThreadingModeClientWorkerJobs;
        // A render thread needs a second processor to be worth having: 2 gives threaded, 1 gives
        // direct.
        return processorCount >= 2 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
    }
    // An explicit jobs request looks at the job mode alone: whether jobs are enabled in the
    // settings, who controls the run and the processor count play no part.
    if (request == kGfxThreadingModeJobsRequest)
        return graphicsJobMode == 0 ? kGfxThreadingModeNativeJobs : kGfxThreadingModeClientWorkerJobs;
    return request;
}

static bool IsThreadableRenderer(int32_t renderer)
{
    switch (renderer)
    {
        case 2: case 4: case 8: case 11: case 12: case 13: case 14: case 16: case 17: case 18: case 20: case 21: case 22: case 23:
            return true;
        default:
            return false;
    }
}

static bool HasNativeGraphicsJobs(int32_t renderer)
{
    return renderer == 13 || renderer == 18 || renderer == 21 || renderer == 23;
}

static bool HasNoGraphicsJobs(int32_t renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 22;
}

int32_t ResolveThreadingModeForRenderer(int32_t mode, int32_t renderer)
{
    // Without graphics jobs the nearest mode left is the plain render thread, so native jobs (4)
    // on renderer 8 become threaded (2).
    if (HasNoGraphicsJobs(renderer))
    {
        if (mode == kGfxThreadingModeClientWorkerJobs || mode == kGfxThreadingModeNativeJobs || mode == kGfxThreadingModeJobsRequest)
            mode = kGfxThreadingModeThreaded;
    }
    else if (mode == kGfxThreadingModeNativeJobs && !HasNativeGraphicsJobs(renderer))
        mode = kGfxThreadingModeClientWorkerJobs;
    // Comes last so that it overrides the job rules: native jobs (4) on renderer 19 first become
    // client worker jobs (3) and then direct (0).
    if (!IsThreadableRenderer(renderer))
        mode = kGfxThreadingModeDirect;
    return mode;
}

GfxDevice* CreateGfxDeviceForRenderer(int32_t renderer)
{
    const int32_t previous = GetGfxThreadingMode();
    // The creation call takes just the renderer, so the mode is stored before it.
    SetGfxThreadingMode(ResolveThreadingModeForRenderer(previous, renderer));
    GfxDevice* device = CreateGfxDeviceWithClient(renderer);
    if (device == nullptr)
        SetGfxThreadingMode(previous);
    return device;
}

bool CreateGraphicsContextForRenderer(int32_t renderer, int32_t glLevel, void* window)
{
    (void)window;
    (void)glLevel;
    switch (renderer)
    {
        case kGfxRendererNull:
            return true;
        case kGfxRendererOpenGLCore:
            // OpenGL Core is checked by really making a context at the requested level; the
            // console text is printed when that fails.
            if (CreateGraphicsContextGLES(glLevel))
                return true;
            PrintConsole("Failed to create valid graphics context: please ensure you meet the minimum requirements\n"
                         "E.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n");
            return false;
        case kGfxRendererVulkan:
            // Detection answers 2 when an instance with a physical device can be made.
            return DetectVulkan() == 2;
        default:
            ErrorString(Format("Unknown renderer %d", int(renderer)).c_str());
            return false;
    }
}

void ApplyAutomationWebAddress()
{
    if (!HasCommandLineFlag("automation-web"))
        return;
    // Only a run nobody sits at may pretend to be on the web; nothing persists past the run.
    if (IsHumanControllingUs())
    {
        WarningString("The automation-web switch is only honoured in batch or automated runs");
        return;
    }
    const EngineString address = GetCommandLineOptionValue("automation-web");
    // Cuts the address to 511 characters plus the terminator. Passing it as an argument to "%s"
    // keeps percent signs in it from being read as format directives.
    std::snprintf(s_AutomationWebAddress, sizeof(s_AutomationWebAddress), "%s", address.c_str());
}

const char* GetAutomationWebAddress()
{
    return s_AutomationWebAddress;
}

static bool BuildHasRenderer(const BuildSettings* build, int32_t renderer)
{
    // With no build settings no renderer counts as built, so a forced one other than Null is
    // refused unless the override switch is set.
    if (build == nullptr)
        return false;
    for (int32_t entry : build->m_GraphicsAPIs)
        if (entry == renderer || (renderer == 18 && entry == 2))
            return true;
    return false;
}

GfxDevice* InitializeGfxDevice()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const int32_t mode = ResolveRequestedThreadingMode(s_Requests.requestedThreadingMode, IsHumanControllingUs(),
        settings != nullptr && settings->graphicsJobs, settings != nullptr ? settings->graphicsJobMode : 0, GetProcessorCount());
    // Stored before the callbacks run, so they can already read the mode; it stays stored even
    // when no device is made.
    SetGfxThreadingMode(mode);
    GetEngineEventCallbacks().beforeGraphicsDeviceSelection.Invoke();

    const BuildSettings* build = GetBuildSettingsIfPresent();
    GfxDevice* device = nullptr;
    const int32_t forced = s_Requests.forcedRenderer;
    // The default of -1 fails this range test and goes straight to the build's list.
    if (forced >= 0 && forced < kGfxRendererCount)
    {
        PrintConsole("Forcing GfxDevice: %s\n", GetGfxDeviceRendererName(forced));
        // Null is exempt from the build check, which lets a run without build settings force it.
        if (forced != kGfxRendererNull && !BuildHasRenderer(build, forced))
        {
            ErrorString(Format("Forced GfxDevice '%s' was not built from editor, shaders will not be available\n",
                GetGfxDeviceRendererName(forced)).c_str());
            // A refused renderer ends start-up here instead of falling back to the list; one that
            // passes the check but cannot be created does fall through to it.
            if (!s_Requests.allowRendererWithoutBuild)
                return nullptr;
        }
        device = CreateGfxDeviceForRenderer(forced);
    }
    if (device == nullptr && build != nullptr)
    {
        for (int32_t renderer : build->m_GraphicsAPIs)
        {
            device = CreateGfxDeviceForRenderer(renderer);
            if (device != nullptr)
                break;
        }
    }
    // Last resort when the forced renderer and the list gave nothing. OpenGL Core has no native
    // jobs, so that mode is lowered by hand here, matching what ResolveThreadingModeForRenderer
    // gives for it.
    if (device == nullptr)
    {
        const int32_t previous = GetGfxThreadingMode();
        SetGfxThreadingMode(previous == kGfxThreadingModeNativeJobs ? kGfxThreadingModeClientWorkerJobs : previous);
        device = CreateGfxDeviceWithClient(kGfxRendererOpenGLCore);
        if (device == nullptr)
        {
            SetGfxThreadingMode(previous);
            return nullptr;
        }
    }
    SetGfxDevice(device);
    // In direct mode there is no client in front, so the same object is registered as the backend
    // too, owned by the calling thread.
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetBackendGfxDevice(device);
        SetBackendGfxDeviceOwnerThread(Thread::GetCurrentThreadID());
    }
    // Reached only with a registered device, since each failure path has returned null by now.
    FinishGraphicsCapsInitialization(GetGraphicsCaps());
    CreateGPUFencePoolForDevice();
    return device;
}
