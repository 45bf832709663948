// PlayerSettings: the global manager holding the project-wide settings chosen at build time (names,
// window defaults, colour space, orientations, aspect ratios, splash screen, VR options, and the
// stored options of other platforms), with its clamping, queries and stored layout.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>

// Keeps the values fixed at build time in one object that the player reaches through the manager
// table, together with the rules that hold them in range. A templated Transfer visits the fields
// in their declared order and hands nested records to a Transfer of their own, so the sequence of
// calls and alignments is the stored format itself. CheckConsistency brings loaded numbers into
// range, while OnLoaded passes the stack-trace kinds to the log and the cursor to its receiver.
// Setters change the object in memory, and several of them also log a message or correct the value
// they were given.
class Texture2D;

// Answers which screen shapes are allowed: a shape near a named ratio depends on that ratio's
// flag, and a shape near none of them depends on others.
struct AspectRatios
{
    bool aspect4by3;
    bool aspect5by4;
    bool aspect16by10;
    bool aspect16by9;
    bool others;

    AspectRatios() : aspect4by3(true), aspect5by4(true), aspect16by10(true), aspect16by9(true), others(true) {}

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These texts are the field names in the stored data, so a type-tree read matches on them
        // and not on the member names.
        transfer.Transfer(aspect4by3, "4:3");
        transfer.Transfer(aspect5by4, "5:4");
        transfer.Transfer(aspect16by10, "16:10");
        transfer.Transfer(aspect16by9, "16:9");
        transfer.Transfer(others, "Others");
        // Five flags take five bytes, and the padding brings the record to eight. In the default
        // object it runs from offset 448 to 456, where the length of bundleVersion starts.
        transfer.Align();
    }
};

// The VR device records; each is aligned after it by the enclosing VRSettings.
struct VRDeviceNone
{
    static const char* GetTypeString() { return "DeviceNone"; }
    // Stores no bytes, yet the record still has a node of size 0 in the type tree, ahead of
    // cardboard.
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}
};

struct VRGoogleCardboard
{
    int depthFormat = 0;
    bool enableTransitionView = false;

    static const char* GetTypeString() { return "Google"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        // The integer before it already ends on a four-byte boundary, so this adds no bytes to the
        // stream.
        transfer.Align();
        transfer.Transfer(enableTransitionView, "enableTransitionView");
    }
};

struct VRGoogleDaydream
{
    int depthFormat = 0;
    bool useSustainedPerformanceMode = false;
    bool enableVideoLayer = false;
    bool useProtectedVideoMemory = false;
    int minimumSupportedHeadTracking = 0;
    int maximumSupportedHeadTracking = 1;

    // The same type text as the Cardboard record; the field names cardboard and daydream tell the
    // two apart.
    static const char* GetTypeString() { return "Google"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
        transfer.Transfer(enableVideoLayer, "enableVideoLayer");
        transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
        // Four bytes and three flags make seven, so one byte of padding puts the next integer at 8
        // within the record.
        transfer.Align();
        transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
        transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
    }
};

struct VRHoloLens
{
    int depthFormat = 1;
    bool depthBufferSharingEnabled = false;

    static const char* GetTypeString() { return "HoloLens"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(depthFormat, "depthFormat");
        // The record ends after five bytes without aligning; the enclosing VRSettings pads it to
        // eight before oculus begins.
        transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
    }
};

struct VROculus
{
    bool sharedDepthBuffer = false;
    bool dashSupport = false;

    static const char* GetTypeString() { return "Oculus"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
        transfer.Transfer(dashSupport, "dashSupport");
        transfer.Align();
    }
};

// Takes 36 bytes in the stream: 0 for none, then 8, 16, 8 and 4 with padding. The type tree gives
// 27, because it counts the fields alone.
struct VRSettings
{
    VRDeviceNone none;
    VRGoogleCardboard cardboard;
    VRGoogleDaydream daydream;
    VRHoloLens hololens;
    VROculus oculus;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Align();
        transfer.Transfer(daydream, "daydream");
        transfer.Align();
        transfer.Transfer(hololens, "hololens");
        transfer.Align();
        transfer.Transfer(oculus, "oculus");
        transfer.Align();
    }
};

// The fields are public, so code can write them past the setters' checks; the next
// CheckConsistency restores the ranges it covers.
class PlayerSettings : public GlobalGameManager
{
public:
    // Becomes the version of the type tree's root node, so a change of layout has to raise it
    // together with the expected values in the tests.
    static constexpr int kSerializedVersion = 14;
    static constexpr int kStackTraceTypeCount = 6;
    // A value of defaultScreenOrientation, not a direction: directions are 0 to 3, and the
    // auto-rotation queries treat 4 as out of range.
    static constexpr int kAutoRotation = 4;

    explicit PlayerSettings(MemLabel label);
    ~PlayerSettings() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    // Awake mode 0 after a copy; the default cursor is applied for modes 1 and 2.
    void OnLoaded() override { OnLoaded(1); }
    // Copies the six stored stack-trace kinds into the log, replacing whatever the log held
    // before, such as kinds set from the command line. The cursor step also needs a graphics
    // device.
    void OnLoaded(int awakeMode);
    // Clamps the colour space to 0..1, the pixel density to 30..1000 and the present threshold to
    // at most 100, and brings the stack-trace list to six entries.
    void CheckConsistency() override;
    // Keeps productGUID, companyName and the cloud texts such as organizationId, and sets other
    // fields to defaults. Stack-trace kinds already present also survive, cut or filled up to six.
    void Reset() override;
    void ScriptReset() override {}

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The class callbacks of the type registry.
    static void InitializeClass();
    // Applies the default cursor if a settings object is installed, and does nothing when there is
    // none.
    static void PostInitializeClass();
    static void CleanupClass() {}

    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    // Stores the number as given; a value such as 7 stays until CheckConsistency clamps it to 1.
    void SetActiveColorSpace(int colorSpace) { m_ActiveColorSpace = colorSpace; }
    bool GetMTRendering() const { return m_MTRendering; }
    void SetMTRendering(bool value) { m_MTRendering = value; }
    int GetStackTraceLogType(int logType) const;
    // Updates the log's own table and the stored list together so that they agree. A log type
    // outside 0..5 changes neither.
    void SetStackTraceLogType(int logType, int stackTraceKind);
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    void SetSubmitAnalytics(bool value);
    // A 0 logs a deprecation warning and is stored as 1.
    void SetMacFullscreenMode(int mode);
    // Passing true logs a warning and leaves the stored flag as it was; SetOculusDashSupport
    // behaves in the same way.
    void SetOculusSharedDepthBuffer(bool value);
    void SetOculusDashSupport(bool value);
    void SetWiiUTVResolution(int resolution) { wiiUTVResolution = resolution; }
    // Logs an error and returns false for anything outside 0..3.
    bool GetAutoRotationAllowed(int orientation) const;
    // An orientation out of range is reported and ignored, but the closing check still runs: with
    // auto-rotation chosen and the four directions off, portrait is switched back on.
    void SetAutoRotationAllowed(int orientation, bool enabled);
    // Compares width divided by height with the named ratios, each reaching less than 0.05 to
    // either side. For example 1210x1000 is 1.21 and counts as 5:4, while 1190x1000 is 1.19 and
    // falls to others. A width of 0 falls to others too.
    bool IsAspectRatioSupported(int width, int height) const;
    // A reference that is null or names no object selects the system cursor, still with the stored
    // hot spot.
    void ApplyDefaultCursor();

    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }
    const EngineString& GetAbsoluteURL() const { return absoluteURL; }

    // Stored fields, in stored order (the splash-screen block sits after cursorHotspot).
    GUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    int defaultScreenOrientation;
    int targetDevice;
    bool useOnDemandResources;
    int accelerometerFrequency;
    EngineString companyName;
    EngineString productName;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    // Its fields are stored directly among those of the player settings, without a node of their
    // own.
    SplashScreenSettings m_SplashScreen;
    PPtr<Texture2D> m_HolographicTrackingLossScreen;
    int defaultScreenWidth;
    int defaultScreenHeight;
    int defaultScreenWidthWeb;
    int defaultScreenHeightWeb;
    int m_StereoRenderingPath;
    int m_ActiveColorSpace;
    bool m_MTRendering;
    // Indexed by log type, so its length has to stay kStackTraceTypeCount.
    dynamic_array<int> m_StackTraceTypes;
    int iosShowActivityIndicatorOnLoading;
    int androidShowActivityIndicatorOnLoading;
    int tizenShowActivityIndicatorOnLoading;
    int iosAppInBackgroundBehavior;
    int displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool preserveFramebufferAlpha;
    bool disableDepthAndStencilBuffers;
    int androidBlitType;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;
    bool forceIOSSpeakersWhenRecording;
    int deferSystemGesturesMode;
    bool hideHomeButton;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    EngineString macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int graphicsJobMode;
    // Transfer turns a 0 into 1 after visiting it, also when writing: the bytes then hold 0 while
    // the object ends up with 1.
    int macFullscreenMode;
    int d3d11FullscreenMode;
    unsigned int xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    int xboxOneResolution;
    int xboxOneSResolution;
    int xboxOneXResolution;
    int xboxOneMonoLoggingLevel;
    int xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    // Unsigned, so a stored 0xFFFFFFFF is a large number and is cut to 100 instead of passing as
    // -1.
    unsigned int xboxOnePresentImmediateThreshold;
    int videoMemoryForVertexBuffers;
    int psp2PowerMode;
    bool psp2AcquireBGM;
    int wiiUTVResolution;
    int wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    EngineString bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int metroInputSource;
    bool wsaTransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    // Defaults to a single entry of 0; data without this field leaves that entry in place.
    dynamic_array<int> m_ColorGamuts;
    int targetPixelDensity;
    int resolutionScalingMode;
    int androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    EngineString cloudProjectId;
    EngineString projectName;
    EngineString organizationId;
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;

    // Never stored and not set by anything in the player; Application.absoluteURL returns it.
    EngineString absoluteURL;

private:
    // Exactly six entries: existing ones kept, new ones 1 (script-only traces), surplus dropped.
    void ResizeStackTraceTypes();
};

// Returns null while the manager table has no player settings, which is why callers test it before
// using the reference form.
PlayerSettings* GetPlayerSettingsIfPresent();
// Must only be called once GetPlayerSettingsIfPresent returned non-null.
PlayerSettings& GetPlayerSettings();
// Kept for code that installs a settings object of its own; the manager table is the source.
void SetPlayerSettingsInstance(PlayerSettings* settings);

// False while no player settings exist.
bool GetPlayerRunInBackground();
