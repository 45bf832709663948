// PlayerSettings: registration, defaults, clamping after a load, the stack-trace kinds applied on
// load, the orientation and aspect-ratio rules, the cursor, and the stored layout.
#include "Runtime/Settings/PlayerSettings.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/PlayerSettingsProviders.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

// Keeps the engine-wide player configuration in an object held in a slot of the manager table, and
// passes values to other subsystems through callbacks. A fresh object starts out zeroed, then
// takes its values from Reset or from stored data through Transfer. CheckConsistency brings loaded
// values into range, while OnLoaded pushes the stack-trace kinds to the log and the cursor to its
// provider. The accessors find the object through the table, so they see it only once
// SetPlayerSettingsInstance has registered it. Static initialisers connect the class to its type
// record and to the log stream.
static GfxDevicePresenceProvider s_GfxDevicePresenceProvider = nullptr;
// Both callbacks are null until their setters run, and both are tested before use. With no
// presence callback, OnLoaded behaves as if there were no graphics device; with no cursor
// callback, ApplyDefaultCursor resolves the texture but has nobody to give it to.
static DefaultCursorProvider s_DefaultCursorProvider = nullptr;

void SetGfxDevicePresenceProvider(GfxDevicePresenceProvider provider)
{
    s_GfxDevicePresenceProvider = provider;
}

void SetDefaultCursorProvider(DefaultCursorProvider provider)
{
    s_DefaultCursorProvider = provider;
}

// Allocates first and constructs in place afterwards, because the memory must come from the
// label's allocator with 16-byte alignment. A failed allocation yields nullptr without running the
// constructor, so the caller has to test the result. The creation mode has no influence here.
static Object* ProducePlayerSettings(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(PlayerSettings), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) PlayerSettings(label) : nullptr;
}

// The bool exists to make the call run during static initialisation. This is what connects the
// type record to the factory, the object size and the three class hooks below.
static const bool s_ClassFunctionsInstalled = SetEngineClassFunctions(kTypeRecordPlayerSettings, ProducePlayerSettings,
    sizeof(PlayerSettings), PlayerSettings::InitializeClass, PlayerSettings::PostInitializeClass, PlayerSettings::CleanupClass);

const TypeRecord* PlayerSettings::GetTypeRecord()
{
    return &kTypeRecordPlayerSettings;
}

PlayerSettings* GetPlayerSettingsIfPresent()
{
    return GetManagerAs<PlayerSettings>(kManagerPlayerSettings);
}

// Dereferences the lookup without a check, so call it only where the settings are known to be
// registered. Code that may run earlier or during shutdown should use GetPlayerSettingsIfPresent
// and handle null.
PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsIfPresent();
}

// Once the settings exist the log stays on the console (Runtime/Logging/LogOutput.h).
static bool PlayerSettingsArePresent()
{
    return GetPlayerSettingsIfPresent() != nullptr;
}
// The comma expression runs the installer for its side effect and then yields true, whatever the
// installer returns. The callback looks in the manager table on each call, so its answer changes
// as soon as the settings are registered.
static const bool s_LogStreamFixedProviderInstalled = (SetLogStreamFixedProvider(PlayerSettingsArePresent), true);

// Stores the pointer in the slot that GetPlayerSettingsIfPresent reads. The colour-space callback,
// the log callback and the run-in-background query all depend on that slot, so they change their
// answers together.
void SetPlayerSettingsInstance(PlayerSettings* settings)
{
    SetManagerByIndex(kManagerPlayerSettings, settings);
}

// The engine's colour-space query reads the settings through this while they exist.
static int ReadActiveColorSpace()
{
    // The constructor installs this callback before the object can have been put in the manager
    // table. A query in that gap finds no settings and gets kUninitializedColorSpace instead of
    // following a null pointer.
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->GetActiveColorSpace() : kUninitializedColorSpace;
}

// Answers false while no settings are registered, which is also the default that Reset gives.
bool GetPlayerRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->runInBackground;
}

void PlayerSettings::InitializeClass()
{
    // The second argument is the name found in older data and the third is its replacement: a
    // value stored as iPhoneBundleVersion is read into bundleVersion. Renaming a string in
    // Transfer needs an entry here too, or data saved under the earlier name no longer finds its
    // field.
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterFieldRename("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterFieldRename("PlayerSettings", "preloadShaders", "keepLoadedShadersAlive");
    RegisterFieldRename("PlayerSettings", "Override IPod Music", "muteOtherAudioSources");
    RegisterFieldRename("PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath");
}

void PlayerSettings::PostInitializeClass()
{
    // The hook may run without any settings registered, in which case no cursor is applied. Unlike
    // OnLoaded, it does not ask the presence callback first.
    if (PlayerSettings* settings = GetPlayerSettingsIfPresent())
        settings->ApplyDefaultCursor();
}

// The constructor leaves every scalar at zero; Reset or the stored data gives the real values.
PlayerSettings::PlayerSettings(MemLabel label)
    : GlobalGameManager(label)
    , productGUID()
    , AndroidProfiler(false), AndroidFilterTouchesWhenObscured(false), defaultScreenOrientation(0), targetDevice(0)
    , useOnDemandResources(false), accelerometerFrequency(0)
    , companyName(kMemString), productName(kMemString)
    , defaultCursor(), cursorHotspot(0.0f, 0.0f)
    , m_SplashScreen(this)
    , m_HolographicTrackingLossScreen()
    , defaultScreenWidth(0), defaultScreenHeight(0), defaultScreenWidthWeb(0), defaultScreenHeightWeb(0)
    , m_StereoRenderingPath(0), m_ActiveColorSpace(0), m_MTRendering(false)
    , m_StackTraceTypes(kMemDynamicArray)
    , iosShowActivityIndicatorOnLoading(0), androidShowActivityIndicatorOnLoading(0), tizenShowActivityIndicatorOnLoading(0)
    , iosAppInBackgroundBehavior(0), displayResolutionDialog(0), iosAllowHTTPDownload(false)
    , allowedAutorotateToPortrait(false), allowedAutorotateToPortraitUpsideDown(false)
    , allowedAutorotateToLandscapeRight(false), allowedAutorotateToLandscapeLeft(false)
    , useOSAutorotation(false), use32BitDisplayBuffer(false), preserveFramebufferAlpha(false)
    , disableDepthAndStencilBuffers(false), androidBlitType(0)
    , defaultIsFullScreen(false), defaultIsNativeResolution(false), macRetinaSupport(false), runInBackground(false)
    , captureSingleScreen(false), muteOtherAudioSources(false), prepareIOSForRecording(false)
    , forceIOSSpeakersWhenRecording(false), deferSystemGesturesMode(0), hideHomeButton(false), submitAnalytics(false)
    , usePlayerLog(false), bakeCollisionMeshes(false), forceSingleInstance(false), resizableWindow(false)
    , useMacAppStoreValidation(false), macAppStoreCategory(kMemString)
    , gpuSkinning(false), graphicsJobs(false), xboxPIXTextureCapture(false), xboxEnableAvatar(false)
    , xboxEnableKinect(false), xboxEnableKinectAutoTracking(false), xboxEnableFitness(false)
    , visibleInBackground(false), allowFullscreenSwitch(false), graphicsJobMode(0), macFullscreenMode(0)
    , d3d11FullscreenMode(0), xboxSpeechDB(0), xboxEnableHeadOrientation(false), xboxEnableGuest(false)
    , xboxEnablePIXSampling(false), metalFramebufferOnly(false), n3dsDisableStereoscopicView(false)
    , n3dsEnableSharedListOpt(false), n3dsEnableVSync(false)
    , xboxOneResolution(0), xboxOneSResolution(0), xboxOneXResolution(0), xboxOneMonoLoggingLevel(0)
    , xboxOneLoggingLevel(0), xboxOneDisableEsram(false), xboxOnePresentImmediateThreshold(0)
    , videoMemoryForVertexBuffers(0), psp2PowerMode(0), psp2AcquireBGM(false)
    , wiiUTVResolution(0), wiiUGamePadMSAA(0), wiiUSupportsNunchuk(false), wiiUSupportsClassicController(false)
    , wiiUSupportsBalanceBoard(false), wiiUSupportsMotionPlus(false), wiiUSupportsProController(false)
    , wiiUAllowScreenCapture(false), wiiUControllerCount(0)
    , m_SupportedAspectRatios()
    , bundleVersion(kMemString)
    , preloadedAssets(kMemDynamicArray)
    , metroInputSource(0), wsaTransparentSwapchain(false), m_HolographicPauseOnTrackingLoss(false)
    , xboxOneDisableKinectGpuReservation(false), xboxOneEnable7thCore(false)
    , vrSettings()
    , protectGraphicsMemory(false), useHDRDisplay(false)
    , m_ColorGamuts(kMemDynamicArray)
    , targetPixelDensity(0), resolutionScalingMode(0), androidSupportedAspectRatio(0), androidMaxAspectRatio(0.0f)
    , cloudProjectId(kMemString), projectName(kMemString), organizationId(kMemString)
    , cloudEnabled(false), enableNativePlatformBackendsForNewInputSystem(false), disableOldInputManagerSupport(false)
    , absoluteURL(kMemString)
{
    // The callback is a plain function without an object argument, so it reports the colour space
    // of the registered settings, not necessarily of the object being constructed here.
    SetActiveColorSpaceProvider(ReadActiveColorSpace);
}

PlayerSettings::~PlayerSettings()
{
    // Withdraws the callback, so later colour-space queries no longer go through the settings
    // lookup.
    SetActiveColorSpaceProvider(nullptr);
}

// Brings the array to one entry per log type. Entries already there keep their values and added
// ones log script frames only: stored data with four entries ends up with six, the last two set to
// kStackTraceLogScriptOnly. Surplus entries are dropped.
void PlayerSettings::ResizeStackTraceTypes()
{
    m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, kStackTraceLogScriptOnly);
}

// Gives a new object its working defaults. The product GUID, the company, product, project and
// organisation names, the cloud project id and absoluteURL are not touched, so a reset object
// keeps its identity. A new field needs a line here as well as in the constructor, otherwise its
// default is whatever the constructor gave it.
void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    // Auto-rotation needs at least one permitted orientation. The four allowedAutorotate flags are
    // set to true further down, so the defaults satisfy the rule that SetAutoRotationAllowed
    // enforces.
    defaultScreenOrientation = kAutoRotation;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Texture2D>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    ResizeStackTraceTypes();
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    // Must not be 0, since Transfer would rewrite that to 1 on its next pass.
    macFullscreenMode = 2;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    // Gives up the array's storage as well as its elements, so a reset object holds no memory for
    // preloaded assets.
    preloadedAssets.clear_dealloc();
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    // The new element has no defined value after this call, so the assignment that follows is
    // required before anything reads the list.
    m_ColorGamuts.resize_uninitialized(1);
    m_ColorGamuts[0] = 0;
    // Zero lies below the range CheckConsistency enforces. The field therefore reads 0 straight
    // after a reset and 30 once that check has run.
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
}

// Stored data is read without range checks, so this is where out-of-range values are corrected. It
// alters them silently: nothing is logged and no failure is reported.
void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Only 0 and 1 are accepted, and anything else moves to the nearer end: a stored 3 becomes 1
    // and a stored -1 becomes 0. ReadActiveColorSpace hands the getter's result to the engine, so
    // a bad value would spread beyond this class.
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    // Keeps the density within 30 to 1000, both ends included: 0 becomes 30 and 1200 becomes 1000.
    if (targetPixelDensity < 30)
        targetPixelDensity = 30;
    else if (targetPixelDensity > 1000)
        targetPixelDensity = 1000;
    // The stored array can have any length, including zero. Completing it here lets OnLoaded set a
    // kind for each log type.
    ResizeStackTraceTypes();
    // The comparison is unsigned, so a lower bound is not needed. A negative number in the data
    // would count as a very large one and end at 100 too.
    if (xboxOnePresentImmediateThreshold > 100u)
        xboxOnePresentImmediateThreshold = 100u;
}

// Carries loaded values to the systems that use them. The loop is bounded by the array's size as
// well as by the number of log types, so a short array is not read past its end; log types without
// an entry keep the kind they already had in the log.
void PlayerSettings::OnLoaded(int awakeMode)
{
    // The cursor is applied only in these two awake modes and only when the callback reports a
    // graphics device. The null test has to come first, because the callback may never have been
    // installed. Otherwise the stack-trace kinds are still applied, and the cursor is left alone.
    if ((awakeMode == 1 || awakeMode == 2) && s_GfxDevicePresenceProvider != nullptr && s_GfxDevicePresenceProvider())
        ApplyDefaultCursor();
    // These replace what the "stackTraceLogType" switch set, since the settings load after the
    // command line has been read.
    for (int logType = 0; logType < kStackTraceTypeCount && static_cast<size_t>(logType) < m_StackTraceTypes.size(); ++logType)
        ::SetStackTraceLogType(static_cast<LogType>(logType), static_cast<StackTraceLogType>(m_StackTraceTypes[logType]));
}

// Changes the live log and the stored array together, so GetStackTraceLogType and later saves
// agree with what the log does. The leading :: is essential: without it the name would resolve to
// this member instead of the log's function. An out-of-range log type is ignored without a
// message, while the kind itself is not checked.
void PlayerSettings::SetStackTraceLogType(int logType, int stackTraceKind)
{
    // The log's table has exactly six entries and no range check of its own.
    if (logType < 0 || logType >= kStackTraceTypeCount)
        return;
    ::SetStackTraceLogType(static_cast<LogType>(logType), static_cast<StackTraceLogType>(stackTraceKind));
    // The constructor leaves the array empty, so a call before Reset or a load would otherwise
    // write outside it.
    if (m_StackTraceTypes.size() != static_cast<size_t>(kStackTraceTypeCount))
        ResizeStackTraceTypes();
    m_StackTraceTypes[logType] = stackTraceKind;
}

// Reads the stored array, not the log, so a kind set directly on the log does not show up here. A
// missing entry gives the same value ResizeStackTraceTypes would fill in, so callers get the same
// answer before and after the array is completed.
int PlayerSettings::GetStackTraceLogType(int logType) const
{
    if (logType < 0 || static_cast<size_t>(logType) >= m_StackTraceTypes.size())
        return kStackTraceLogScriptOnly;
    return m_StackTraceTypes[logType];
}

// Only stores the value; a change does not notify anything from here.
void PlayerSettings::SetSubmitAnalytics(bool value)
{
    if (submitAnalytics != value)
        submitAnalytics = value;
}

// Mode 0 is replaced by 1 with a warning, the same conversion Transfer makes silently. Other
// values are stored without a range check.
void PlayerSettings::SetMacFullscreenMode(int mode)
{
    if (mode == 0)
    {
        WarningString("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use MacFullscreenMode.FullscreenWindow instead.");
        mode = 1;
    }
    macFullscreenMode = mode;
}

void PlayerSettings::SetOculusSharedDepthBuffer(bool)
{
    // The player is always in play mode, where these options are fixed.
    if (IsInPlayMode())
    {
        WarningString(Format("Oculus Shared Depth Buffer cannot be set while the Editor is in Play mode.").c_str());
        return;
    }
}

void PlayerSettings::SetOculusDashSupport(bool)
{
    if (IsInPlayMode())
    {
        WarningString(Format("Oculus Dash Support cannot be set while the Editor is in Play mode.").c_str());
        return;
    }
}

// Holds the mapping from orientation number to field in one place, so the getter and setter cannot
// disagree. Landscape right is 2 and landscape left is 3. The pointer leads into the settings
// object and is valid only as long as that object; null means the number is outside 0 to 3.
static bool* AutoRotationFlag(PlayerSettings& settings, int orientation)
{
    switch (orientation)
    {
        case 0: return &settings.allowedAutorotateToPortrait;
        case 1: return &settings.allowedAutorotateToPortraitUpsideDown;
        case 2: return &settings.allowedAutorotateToLandscapeRight;
        case 3: return &settings.allowedAutorotateToLandscapeLeft;
        default: return nullptr;
    }
}

bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    // The cast removes const just to share the helper. The flag is only read through a const
    // pointer, so the object stays unchanged.
    const bool* flag = AutoRotationFlag(const_cast<PlayerSettings&>(*this), orientation);
    if (flag == nullptr)
    {
        ErrorString("orientation out of range");
        return false;
    }
    return *flag;
}

// Keeps the rule that auto-rotation has at least one orientation to turn to. An invalid number
// logs an error but does not return early, so the rule is still checked and can still switch
// Portrait on.
void PlayerSettings::SetAutoRotationAllowed(int orientation, bool enabled)
{
    bool* flag = AutoRotationFlag(*this, orientation);
    if (flag == nullptr)
        ErrorString("orientation out of range, ignoring");
    else
        *flag = enabled;
    // Must be computed after the write so that it sees the new state. If landscape left is the
    // last one allowed and the call is (3, false), all four flags are now off; under kAutoRotation
    // the next step then turns Portrait back on.
    const bool noneAllowed = !allowedAutorotateToPortrait && !allowedAutorotateToPortraitUpsideDown
        && !allowedAutorotateToLandscapeRight && !allowedAutorotateToLandscapeLeft;
    // With a fixed default orientation all four flags may stay off, since no rotation depends on
    // them.
    if (noneAllowed && defaultScreenOrientation == kAutoRotation)
    {
        ErrorString("all orientations are disabled for auto-rotation. Enabling Portrait");
        allowedAutorotateToPortrait = true;
    }
}

// Matches the size against known ratios with a tolerance of 0.05, because real screen sizes rarely
// hit a ratio exactly. Width and height are not swapped, so 768 by 1024 gives 0.75, matches no
// known ratio and is decided by the "others" flag.
bool PlayerSettings::IsAspectRatioSupported(int width, int height) const
{
    const AspectRatios& flags = m_SupportedAspectRatios;
    // Guards the division below. A size with a zero side has no meaningful ratio and is treated as
    // an unlisted one.
    if (width == 0 || height == 0)
        return flags.others;
    // Both sides are converted before dividing; integer division would turn 1024 by 768 into 1
    // instead of 1.333.
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    struct KnownRatio
    {
        float value;
        bool enabled;
    };
    const KnownRatio known[] = {{4.0f / 3.0f, flags.aspect4by3}, {1.25f, flags.aspect5by4}, {1.6f, flags.aspect16by10}};
    bool matched = false;
    for (const KnownRatio& entry : known)
    {
        // The 4:3 and 5:4 windows overlap between about 1.283 and 1.3, so a disabled match must
        // not end the search. For 1290 by 1000 the ratio is 1.29, which is within 0.05 of both:
        // with 4:3 off and 5:4 on, the second entry still returns true.
        if (std::fabs(ratio - entry.value) < 0.05f)
        {
            if (entry.enabled)
                return true;
            matched = true;
        }
    }
    // Can be tested on its own, as its window starts near 1.728 and the one for 16:10 ends at
    // 1.65. 1366 by 768 gives about 1.779 and is decided here.
    if (std::fabs(ratio - 16.0f / 9.0f) < 0.05f)
        return flags.aspect16by9;
    // A recognised but disabled ratio is refused even when "others" is on: 1280 by 1024 with 5:4
    // off returns false. "Others" decides only for ratios that matched nothing, such as 2560 by
    // 1080 at about 2.37.
    return matched ? false : flags.others;
}

// Resolves the stored reference to a texture and hands it over with the hotspot. An empty
// reference, a failed load or an object of another type all end with a null texture, and the
// provider is still called, so it must accept null.
void PlayerSettings::ApplyDefaultCursor()
{
    Texture2D* texture = nullptr;
    const int32_t instanceID = defaultCursor.GetInstanceID();
    if (instanceID != 0)
    {
        // Looks among the objects already in memory first and loads only on a miss. The id could
        // belong to any kind of object, so the type test below has to pass before the pointer is
        // reinterpreted.
        Object* object = FindObjectByInstanceID(instanceID);
        if (object == nullptr)
            object = LoadObjectByInstanceID(instanceID);
        // A Texture2D derives from Object alone, so the object's address is the texture's.
        if (object != nullptr && object->IsDerivedFrom(&kTypeRecordTexture2D))
            texture = reinterpret_cast<Texture2D*>(object);
    }
    if (s_DefaultCursorProvider != nullptr)
        s_DefaultCursorProvider(texture, cursorHotspot);
}

// Data of version 12 or lower may still carry the old default splash colour.
template<class TransferFunction>
static bool StoredDataHasOldSplashColor(TransferFunction&)
{
    // Transfers without an overload of their own land here, so the splash colour is never
    // converted for them.
    return false;
}

// For a TypeTreeReadTransfer this non-template overload is preferred to the template above, so the
// stored version is consulted for this transfer type alone.
static bool StoredDataHasOldSplashColor(TypeTreeReadTransfer& transfer)
{
    return transfer.IsStoredVersionAtMost(kLastVersionWithOldSplashColor);
}

// One body serves reading and writing, so the order of the calls and the places of the Align calls
// define the stored layout. Moving a field, changing its type or dropping an Align shifts what
// follows for any reader that relies on position. Values pass through unchecked here;
// CheckConsistency does the clamping. absoluteURL is not transferred, so it lasts only as long as
// the object.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The GlobalGameManager base stores no fields.
    transfer.SetVersion(kSerializedVersion);
    // Decided once before any field is read and passed on to the splash screen below. When
    // writing, the IsReading test fails first and the version is not queried.
    const bool convertOldSplashColor = transfer.IsReading() && StoredDataHasOldSplashColor(transfer);

    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot", kCompactValueFlag);
    // Called directly on the member so that the conversion flag can go along with the transfer.
    m_SplashScreen.Transfer(transfer, convertOldSplashColor);
    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Align();
    // The array is taken at whatever length the data holds, which is why its readers check the
    // size or complete it first.
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(androidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(macRetinaSupport, "macRetinaSupport");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // This name and the next contain spaces and differ from the member names. They are the stored
    // names, so tidying them would need matching entries in InitializeClass.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(hideHomeButton, "hideHomeButton");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Align();
    transfer.Transfer(macAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // Capturing the display is gone: every transfer, writing included, turns it into a full-screen window.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    // This flag and the two after it are each followed by their own Align, unlike the longer runs
    // of bools elsewhere. Grouping them under one Align would change the layout.
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(xboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(xboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(xboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(wsaTransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Transfer(targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(androidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(androidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    // No Align follows these last three bools. A field appended after them would begin directly
    // behind the third one unless an Align is added first.
    transfer.Transfer(cloudEnabled, "cloudEnabled");
    transfer.Transfer(enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(disableOldInputManagerSupport, "disableOldInputManagerSupport");
}

// Stands after the definition of Transfer because the template's body is found only in this source
// file, where the macro can use it to provide the class's serialization entry points.
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)
