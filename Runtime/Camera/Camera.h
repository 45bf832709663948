// The camera component's state and matrix model: which matrices come from the transform and the
// settings (implicit) and which a script set, the dirty flags that make the derived ones lazy, the
// frustum planes culling uses, point projection between world and screen, and the validity test
// for rendering; its pixel rects and targets, conversions, culling record, stored form and life
// (CameraPixelRect.cpp, CameraTargetBuffers.cpp, CameraCullingParameters.cpp, CameraTransfer.cpp,
// CameraLifecycle.cpp). Rendering belongs to the render loop's side.
#pragma once

#include "Runtime/Camera/CameraImageFilters.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class RenderEventCommandBuffers;
class RenderTexture;
class Transform;
struct CullResults;
struct SharedSceneRenderData;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

enum CameraType : int32_t
{
    kCameraTypeGame = 1,
    kCameraTypeVR = 8,
    // The reflection probes' hidden capture camera.
    kCameraTypeReflection = 16,
};

// Rendering path numbers: -1 asks the graphics settings.
enum RenderingPath : int32_t
{
    kRenderingPathUseGraphicsSettings = -1,
    kRenderingPathVertexLit = 0,
    kRenderingPathForward = 1,
    kRenderingPathDeferredLighting = 2,
    kRenderingPathDeferredShading = 3,
};

inline constexpr int kCameraLayerCount = 32;

// The graphics settings and capabilities the rendering-path choice reads; the graphics layer
// installs them. Without them the tier path is forward and neither deferred path is supported.
struct CameraGraphicsQueries
{
    int32_t (*getTierRenderingPath)();
    bool (*supportsRenderingPath)(int32_t path);
};
// Null restores the defaults.
void SetCameraGraphicsQueries(const CameraGraphicsQueries* queries);

// The size in pixels of what a camera without a target texture renders into (the main screen).
typedef void (*CameraScreenSizeQuery)(int32_t* width, int32_t* height);
void SetCameraScreenSizeQuery(CameraScreenSizeQuery query);
// 0 x 0 without the query.
void QueryCameraScreenSize(int32_t* width, int32_t* height);

// What a camera needs to know of the render textures it renders into; the texture layer installs
// the answers. Without them no texture resolves and nothing scales.
struct CameraTargetQueries
{
    // False when the id names no render texture; scaled asks for the dynamic-resolution size.
    bool (*getTextureSize)(int32_t textureID, bool scaled, int32_t* width, int32_t* height);
    // The texture's VR usage, 0 for none.
    int32_t (*getTextureVRUsage)(int32_t textureID);
    bool (*isTextureDynamicallyScalable)(int32_t textureID);
    bool (*deviceSupportsDynamicResolution)();
    // Frees the texture's device surfaces; the texture stays and is recreated on next use.
    void (*releaseTextureSurfaces)(int32_t textureID);
    // Whether the texture binds its multisampled surface directly, and whether its colour format
    // holds HDR values.
    bool (*bindsMultisampled)(int32_t textureID, bool* hdrFormat);
    // The render texture the id names (found, else loaded); null when it names none. Queries
    // filled without it resolve nothing.
    RenderTexture* (*resolveTexture)(int32_t textureID);
};
// Null restores the defaults.
void SetCameraTargetQueries(const CameraTargetQueries* queries);
const CameraTargetQueries& GetCameraTargetQueries();

// The size of a display other than the main one; false when no record exists for it. The player
// installs it; without it only the main display (the screen) is known.
typedef bool (*CameraDisplaySizeQuery)(int32_t display, int32_t* width, int32_t* height);
void SetCameraDisplaySizeQuery(CameraDisplaySizeQuery query);

struct RenderSurfaceBase;

inline constexpr int kCameraMaxTargetBuffers = 8;

struct CameraSurfaceInfo
{
    int32_t width;
    int32_t height;
    bool backBuffer;
    bool dynamicallyScalable;
};

// The device side of target buffers; the device layer installs it. Without it every surface is
// an empty back buffer and nothing scales.
struct CameraSurfaceQueries
{
    bool (*describeSurface)(const RenderSurfaceBase* surface, CameraSurfaceInfo* out);
    RenderSurfaceBase* (*backBufferColor)();
    RenderSurfaceBase* (*backBufferDepth)();
    // Creates the texture on the device when it is not; false when the id names no render texture.
    bool (*createTextureSurfaces)(int32_t textureID, RenderSurfaceBase** color, RenderSurfaceBase** depth);
    // The dynamic-resolution factors of scalable surfaces.
    void (*scaleFactors)(float* width, float* height);
    // Whether the device renders into its default HDR colour format.
    bool (*supportsHDRTargets)();
    // The projection as the device's clip space and texture origin want it.
    void (*adjustProjectionForDevice)(Matrix4x4f& projection);
    // Binds the colour surfaces (with the textures that own them, 0 for a back buffer) and the
    // depth surface as the device's render targets.
    void (*bindTargets)(int32_t colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, const int32_t* owners);
    void (*setViewport)(const RectInt& rect);
};
// Null restores the defaults.
void SetCameraSurfaceQueries(const CameraSurfaceQueries* queries);

// A buffer a script hands to SetTargetBuffers: the texture that owns it (0 for the screen) and
// its surface (null for the back buffer).
struct CameraRenderBuffer
{
    int32_t textureID;
    RenderSurfaceBase* surface;
};

struct CullingParameters;
struct SceneCullingParameters;

// {rendering path, field of view, aspect, implicit aspect}.
struct CameraProjectionParameters
{
    int32_t renderingPath;
    float fieldOfView;
    float aspect;
    bool implicitAspect;
};

// World-to-camera, projection and standard projection with their implicit flags.
struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f standardProjection;
    bool implicitWorldToCamera;
    bool implicitProjection;
    bool implicitStandardProjection;
};

class Camera;
struct CullingRendererSource;
struct CameraCullingSource;
class CameraRenderLoopHook;
class CameraEyeRenderer;
struct CullResults;
struct SharedSceneRenderData;
struct ShaderPassContext;
class RenderLoop;
class RenderEventCommandBuffers;
class CameraShadowCache;
class Shader;
class Material;
class Texture;
struct SceneRendererEntry;
struct VisibleList;

// What a render hands the device: the view, the projection and the camera's position.
struct CameraRenderMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// Draws the camera's halos between the lens-flare events.
typedef void (*CameraHaloCallback)(Camera& camera);

// A callback the forward render loop runs at a stage of a camera's render (the video player's).
typedef void (*CameraRenderCallback)(void* userData, Camera& camera);
struct CameraRenderCallbackEntry
{
    CameraRenderCallback callback;
    void* userData;
    int32_t stage;
    bool operator==(const CameraRenderCallbackEntry& other) const
    {
        return callback == other.callback && userData == other.userData && stage == other.stage;
    }
};

class Camera : public Behaviour
{
public:
    explicit Camera(MemLabel label);
    // Leaves the camera list when CleanupBeforeDestroy did not run.
    ~Camera() override;
    // Every constructed camera, enabled or not, until its clean-up; for the main thread.
    static const dynamic_array<Camera*>& GetAllCameras();
    // Out of the camera list, target texture surfaces released, per-frame state dropped.
    void CleanupBeforeDestroy() override;
    // The projection follows the loaded settings; a stereo camera is announced to the VR device.
    // Unless read from disk, a listed camera takes its place in the registry by its new settings;
    // made by code or instantiated, it takes its game object's script image effects again.
    void OnLoaded() override;
    // Registers the image effects of the enabled, registered script components on the camera's
    // game object with the camera; the script component installs it (null: none).
    typedef void (*ImageEffectRegistration)(Camera& camera);
    static void SetImageEffectRegistration(ImageEffectRegistration registration);
    // Every stored setting, the matrices with their flags, and the transform's placement and the
    // game object's layer; command buffers, callbacks, targets being rendered and flags are not.
    void CopyFrom(const Camera& other);
    // A null callback and an entry already listed are ignored.
    void AddRenderCallback(CameraRenderCallback callback, void* userData, int32_t stage);
    // The first equal entry goes; the others keep their order.
    void RemoveRenderCallback(CameraRenderCallback callback, void* userData, int32_t stage);
    // The stage's callbacks in the order they were added.
    void InvokeStageCallbacks(int32_t stage);
    const dynamic_array<CameraRenderCallbackEntry>& GetRenderCallbacks() const { return m_RenderCallbacks; }
    // Back to the screen: the back buffers, no target texture, nothing being rendered into.
    void ResetTargetBuffers();
    // The texture's own surfaces (created first), or the back buffers for 0.
    void SetTargetTexture(int32_t textureID);
    // The shared core: the texture (0 none), count colour surfaces with their owner textures (0
    // for a back buffer), the depth surface.
    void SetTargetBuffers(int32_t textureID, int32_t count, RenderSurfaceBase* const colour[], RenderSurfaceBase* depth,
        const int32_t owners[]);
    // Refused, with an error and nothing changed, for a count outside 1..8, buffers mixing
    // textures and the screen, or buffers of different sizes.
    bool SetTargetBuffersFromScript(int32_t count, const CameraRenderBuffer colour[], const CameraRenderBuffer& depth);
    int32_t GetTargetColorCount() const { return m_TargetColorCount; }
    RenderSurfaceBase* GetTargetColorSurface(int32_t index) const { return m_TargetColorSurfaces[index]; }
    int32_t GetTargetColorOwner(int32_t index) const { return m_TargetColorOwners[index]; }
    RenderSurfaceBase* GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    bool HasExplicitBuffers() const { return m_ExplicitBuffers; }
    // A surface that is being destroyed: buffers a script set that include it are dropped for the
    // back buffers (true answered); a target texture's surfaces are only forgotten, since the
    // camera makes them again when it draws.
    bool DropDestroyedSurface(const RenderSurfaceBase* surface);
    // Binds a script's buffers, else the current target's surfaces, else the back buffers; true
    // when the colour surface bound is a back buffer.
    bool ActivateTargetBuffers();
    // The current target created on the device, the camera's buffers bound and the viewport set to
    // the scaled pixel rect on a back buffer, otherwise to the render target rect.
    void ApplyViewport();
    // The warnings about the buffers the camera asks for and will not get, in a fixed order.
    void GetCameraBufferWarnings(dynamic_array<const char*>& out);
    // A field of view the VR code hands over; applied (or refused while the device drives the
    // camera) by ApplyPendingFieldOfView, values within 1e-6 of 0 meaning none.
    void SetPendingFieldOfView(float degrees) { m_PendingFieldOfView = degrees; }
    float GetPendingFieldOfView() const { return m_PendingFieldOfView; }
    void ApplyPendingFieldOfView();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    // Starts from rest: aspect refreshed, no velocity. The registry's camera lists are the
    // render loops'; a camera joins them when that code lands.
    void AddToManager() override;
    void RemoveFromManager() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The rectangle in pixels the camera draws into: the normalized viewport over its target
    // texture, a VR eye texture, its display or the screen, clipped to that area. Scaled applies
    // the target's dynamic-resolution size.
    Rectf ComputePixelRect(bool scaled) const;
    // ComputePixelRect rounded to whole pixels.
    virtual RectInt GetPixelRectInt(bool scaled) const;
    // The scaled pixel rect, which the render loop draws into.
    Rectf GetScreenViewportRect() const { return ComputePixelRect(true); }
    // The inverse of ComputePixelRect: the normalized viewport that gives the rectangle.
    void SetPixelRect(const Rectf& rect);
    // The rectangle of the texture being rendered into: an intermediate texture is drawn whole.
    Rectf GetRenderTargetRect() const;
    // The camera's scaled pixel rect, or the whole screen without a camera.
    static Rectf GetScreenRectForGUI(const Camera* camera);
    bool IsScaledByDynamicResolution() const;
    // The aspect follows the scaled pixel rect again (1 for an empty one).
    void ResetAspect();
    // ResetAspect while the aspect follows the rect; the registry calls it when the screen changes.
    void UpdateImplicitAspect();
    // What the camera renders into at the moment (a texture's instance id, 0 the screen).
    int32_t GetCurrentTargetID() const { return m_CurrentTargetID; }
    void SetCurrentTargetID(int32_t instanceID) { m_CurrentTargetID = instanceID; }
    // Whether the current target is a texture with an HDR colour format (never the screen).
    bool IsCurrentTargetHDR() const;
    // The render texture of the target texture reference (found, else loaded); null for none.
    RenderTexture* GetTargetTexture() const;

    // A VR device that drives the fields of view of the cameras it renders replaces the camera's.
    float GetFieldOfView();
    // Stored in every case; refused with a warning while the VR device drives it.
    void SetFieldOfView(float degrees);
    bool IsDrivenByVR() const;
    void ResetFieldOfView() { m_FieldOfView = 60.0f; }
    float GetNearClipPlane() const { return m_NearClip; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return m_FarClip; }
    void SetFarClipPlane(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    bool IsImplicitAspect() const { return m_ImplicitAspect; }

    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    // The camera's part of the renderer source of its culling: culling mask, instance id and a
    // false custom-list flag; the record's first word stays the caller's.
    void GetCullingIdentity(CullingRendererSource& record) const;
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    float GetDepth() const { return m_Depth; }
    // A camera the registry lists takes its new place in the frame's order.
    void SetDepth(float depth);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int32_t display);
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    void SetAllowDynamicResolution(bool allow) { m_AllowDynamicResolution = allow; }
    bool GetForceIntoRenderTexture() const { return m_ForceIntoRT; }
    void SetForceIntoRenderTexture(bool force) { m_ForceIntoRT = force; }
    void SetOcclusionCulling(bool enabled) { m_OcclusionCulling = enabled; }
    void SetHDR(bool enabled) { m_HDR = enabled; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    void SetStereoConvergence(float distance) { m_StereoConvergence = distance; }
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    const float* GetRawLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int32_t GetTargetEye() const { return m_TargetEye; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    // The scene (a Scene*) the camera alone renders, 0 for a camera of every scene; its culling
    // mask limits the renderers the camera sees.
    uintptr_t GetScene() const { return m_Scene; }
    void SetScene(uintptr_t scene) { m_Scene = scene; }
    bool IsRendering() const { return m_IsRendering; }
    int32_t GetCameraType() const { return m_CameraType; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    bool GetHDR() const { return m_HDR; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    float GetStereoConvergence() const { return m_StereoConvergence; }

    // Stereo: a stereoscopic screen, or an active VR device with a target eye, and a camera that
    // renders to the screen or is being rendered in stereo.
    bool GetStereoEnabled() const;
    void SetStereoTargetEye(int32_t eyes);
    // Eyes rendered: from the first eye up to, not including, the end.
    int32_t GetFirstEye() const { return (m_TargetEye & 1) == 0 ? 1 : 0; }
    int32_t GetEyeEnd() const { return (m_TargetEye & 2) != 0 ? 2 : 1; }
    // The camera's own separation once a script set the eyes' views, else the device's.
    float GetStereoSeparation() const;
    float GetDeviceStereoSeparation() const;
    // Per-eye matrices: from the VR device while implicit, else the ones a script set.
    const Matrix4x4f& GetStereoViewMatrix(int32_t eye);
    void SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix);
    void SetStereoViewMatrices(const Matrix4x4f& left, const Matrix4x4f& right, int32_t mode);
    void ResetStereoViewMatrices() { m_StereoViewMode = 0; }
    int32_t GetStereoViewMode() const { return m_StereoViewMode; }
    const Matrix4x4f& GetStereoProjectionMatrix(int32_t eye);
    void SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices() { m_ImplicitStereoProjection = true; }
    bool IsImplicitStereoProjection() const { return m_ImplicitStereoProjection; }
    void GetStereoProjectionMatrixNearFar(int32_t eye, float zNear, Matrix4x4f& out);
    const Matrix4x4f& UpdateStereoViewProjection(int32_t eye);
    const Matrix4x4f& GetStereoNonJitteredProjectionMatrix(int32_t eye);
    void CopyStereoDeviceProjectionMatrixToNonJittered(int32_t eye);
    // Both eyes may share one culling pass.
    bool GetStereoSingleCull();
    bool AreStereoViewMatricesWithinSingleCullTolerance();
    bool UsesSinglePassStereo() const;
    // The VR device's eye viewport for a target texture whose render-texture flags (null without a
    // texture) lack bit 3 when useVR is set; else the camera's own rectangle.
    Rectf GetNormalizedViewportRect(const uint32_t* targetTextureFlags, bool useVR) const;
    // Corners of the viewport rectangle at a distance, in camera space; eye 2 is the mono camera.
    void CalculateFrustumCornersInternal(const Rectf& viewport, float distance, int32_t eye, Vector3f outCorners[4]);
    bool IsInStereoRender() const { return m_InStereoRender; }
    void SetInStereoRender(bool inStereo) { m_InStereoRender = inStereo; }
    // The target texture by instance id (0: the screen); resolving it is the render loop's.
    int32_t GetTargetTextureID() const { return m_TargetTextureID; }
    void SetTargetTextureID(int32_t instanceID) { m_TargetTextureID = instanceID; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    // While implicit, the graphics settings' current sort mode and axis.
    int32_t GetTransparencySortMode() const;
    Vector3f GetTransparencySortAxis() const;
    bool IsTransparencySortImplicit() const { return m_ImplicitTransparencySort; }
    bool IsProjectionDirty() const { return m_ProjectionDirty; }
    bool IsDerivedDirty() const { return m_DerivedDirty; }

    // The transform's world position; the origin without a game object.
    Vector3f GetPosition() const;

    // Recomputed first while implicit.
    const Matrix4x4f& GetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix() { m_ImplicitWorldToCamera = true; }
    bool IsImplicitWorldToCamera() const { return m_ImplicitWorldToCamera; }

    // Rebuilt only when implicit and dirty.
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    // The standard projection, under its own implicit and derived-dirty flags.
    const Matrix4x4f& GetStandardProjectionMatrix();
    bool IsImplicitStandardProjection() const { return m_ImplicitStandardProjection; }
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);

    // Projection × world-to-camera, recomputed on every call and kept in the camera.
    const Matrix4x4f& GetWorldToClipMatrix();
    void GetClipToWorldMatrix(Matrix4x4f& out);
    // The clip planes, or for a projection a script set without skew the distances it implies.
    float GetProjectionNear();
    float GetProjectionFar();
    // The world distance across the far (near) plane at the bottom edge of the pixel rect.
    float GetFarPlaneWorldWidth();
    float GetNearPlaneWorldWidth();
    const Matrix4x4f& GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }

    void SetCurrentViewProjection(const Matrix4x4f& matrix) { m_CurrentViewProjection = matrix; }
    void SetCurrentStereoViewProjection(int eye, const Matrix4x4f& matrix) { m_CurrentStereoViewProjection[eye & 1] = matrix; }
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    const Matrix4x4f& GetPreviousStereoViewProjection(int eye) const { return m_PreviousStereoViewProjection[eye & 1]; }
    void StorePreviousViewProjection();
    // The current and previous view-projection (per eye for a stereo camera) from the device's
    // form of the projection, so that motion starts from rest; the non-jittered flags cleared.
    void ResetPreviousViewProjection();
    const Matrix4x4f& GetCurrentViewProjection() const { return m_CurrentViewProjection; }
    const Matrix4x4f& GetCurrentStereoViewProjection(int eye) const { return m_CurrentStereoViewProjection[eye & 1]; }
    bool HasNonJitteredProjection() const { return m_NonJitteredProjectionSet; }

    // Velocity from the transform's movement since the last call, over the frame time.
    void UpdateVelocity();
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // The quality level's shadow distance, no further than the far plane.
    float GetShadowDistance() const;

    void SetReplacementShader(int32_t shaderInstanceID, const char* tag);
    void ResetReplacementShader();
    int32_t GetReplacementShaderID() const { return m_ReplacementShader; }
    // The shader the id names (found, else loaded); null for id 0 or an object that is no shader.
    Shader* GetReplacementShader() const;
    const EngineString& GetReplacementTag() const { return m_ReplacementTag; }

    CameraProjectionParameters GetProjectionParameters() const;
    void SetProjectionParameters(const CameraProjectionParameters& parameters);
    CameraMatrixState GetMatrixState() const;
    void SetMatrixState(const CameraMatrixState& state);

    void SetLayerCullDistances(const float distances[kCameraLayerCount]);
    // Per layer its cull distance, or the far plane for 0, plus offset.
    void GetLayerCullDistances(float out[kCameraLayerCount], float offset) const;

    // Perspective with the given values; orthographic with the camera's own size and aspect.
    void CalculateCullingProjection(float zNear, float zFar, float fieldOfView, float aspect, Matrix4x4f& out) const;
    int32_t CalculateRenderingPath();
    bool IsValidToRender() const;
    // Near and far replaced from the camera's transform unless the view matrix is explicit and
    // force is false; baseDistance is where the far distance is measured from.
    void CalculateCullingPlanes(Plane outPlanes[6], const Matrix4x4f& worldToClip, float farDistance, float* baseDistance, bool force);

    // Viewport (x, y in 0..1, z a distance) to camera space.
    Vector3f ViewportToCameraPoint(float x, float y, float z);
    // Screen space is pixels of the scaled pixel rect from the bottom left; viewport space that
    // rect as 0..1; z is the distance in front of the camera in both.
    Vector3f WorldToScreenPoint(const Vector3f& world, bool* ok = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& world);
    // Reports an error and answers zero for a point that does not unproject.
    Vector3f ScreenToWorldPoint(const Vector3f& screen, bool* ok = nullptr);
    Vector3f ViewportToWorldPoint(const Vector3f& viewport);
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToScreenPoint(const Vector3f& viewport) const;
    // From the near plane, normalised; a point that does not unproject gives a ray from the
    // camera's position along +z.
    Ray ScreenPointToRay(const Vector2f& screen);
    Ray ViewportPointToRay(const Vector2f& viewport);

    // The culling inputs of the camera; false, writing nothing, when it is not valid to render.
    bool GetCullingParameters(bool stereo, CullingParameters& out);
    void CalculateSceneCullingParameters(SceneCullingParameters& out);

    // Bit 1 asks for a depth texture, bit 2 for a depth-normals texture (other bits are read
    // elsewhere). The textures are the pool's, held for the camera's current render.
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    // Motion vectors (4) are drawn against the depth texture: asking for them alone adds the depth
    // with a warning against the camera.
    void SetDepthTextureMode(uint32_t mode);
    // Gives the depth and depth-normals textures back to the pool and forgets them.
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    void SetDepthTexture(RenderTexture* texture) { m_DepthTexture = texture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void SetDepthNormalsTexture(RenderTexture* texture) { m_DepthNormalsTexture = texture; }
    // Decides, renders and publishes the depth textures the camera needs this frame, before its
    // render setup (Runtime/Camera/Blit/CameraDepthTextures.cpp). The command buffers of events 0
    // to 3 run around the textures when given.
    void RenderDepthTextures(CullResults& cullResults, SharedSceneRenderData* sceneData, uint32_t renderFlags,
        const RenderEventCommandBuffers* commandBuffers = nullptr);
    void RenderDepthTexture(CullResults& cullResults, SharedSceneRenderData* sceneData, ShaderPassState& state, uint32_t renderFlags,
        const RenderEventCommandBuffers* commandBuffers = nullptr);
    void RenderDepthNormalsTexture(CullResults& cullResults, SharedSceneRenderData* sceneData, ShaderPassState& state,
        uint32_t renderFlags, const RenderEventCommandBuffers* commandBuffers = nullptr);

    // Script image filters: the after-opaque and the final list.
    void AddImageFilter(const ImageFilter& filter) { m_ImageFilters.AddImageFilter(filter); }
    void RemoveImageFilter(const ImageFilter& filter) { m_ImageFilters.RemoveImageFilter(filter); }
    const ImageFilterLists& GetImageFilters() const { return m_ImageFilters; }
    bool HasImageFilters() const { return !m_ImageFilters.IsEmpty(); }

    // Culling and rendering (Runtime/Camera/Render/): the frame loop's cull, a script's cull with a
    // replacement shader, a cull from a caller's source, and their shared core.
    void Cull(CullResults& results, uint32_t extraCullFlags);
    void CullWithReplacement(Shader* replacementShader, const EngineString& tag, CullResults& results);
    void CullFromSource(CameraCullingSource* source, CullResults& results, bool sendPreCull);
    void PerformCull(const CameraCullingSource& source, CullResults& results);
    // The camera's render stages around the render loop; flags are CameraRenderFlags.
    void Render(CullResults& results, ShaderPassContext& context, const CameraRenderMatrices* matrices, uint32_t flags,
        CameraRenderLoopHook* hook, CameraHaloCallback haloCallback);
    void RenderDefault(CullResults& results, ShaderPassContext& context, uint32_t flags, CameraHaloCallback haloCallback);
    void RenderDefaultWithMatrices(CullResults& results, ShaderPassContext& context, const CameraRenderMatrices* matrices, uint32_t flags,
        CameraHaloCallback haloCallback);
    // Camera.Render and its variants: cull and render now, the graphics state saved around it.
    void StandaloneRender(uint32_t flags, Shader* replacementShader, const EngineString& tag, CameraRenderLoopHook* hook);
    void StandaloneRenderDefault(uint32_t flags, Shader* replacementShader, const EngineString& tag);
    void CullAndRenderStereo(uint32_t eyeRenderFlags, uint32_t cullFlags, CameraEyeRenderer* eyeRenderer);
    void RenderThroughPipeline(ShaderPassContext& context, uint32_t flags, uintptr_t word1, uintptr_t word2);
    // The scene around the camera's position into the faces of a Cubemap or a cube render texture
    // whose bits are set in faceMask (63 all six); the filter may shorten every visible-renderer
    // list. False, with an error and nothing changed, for a target that cannot be rendered into
    // (Runtime/Camera/Render/CameraCubemapRender.cpp).
    bool RenderToCubemap(Texture* target, uint32_t faceMask, void (*cullingFilter)(const SceneRendererEntry*, const AABB*, VisibleList&, void*),
        void* filterData, int32_t sizeMultiplier);
    void DoRender(CullResults& results, SharedSceneRenderData* sharedData, uint32_t flags, CameraRenderLoopHook* hook);
    void PrepareIntermediateTarget();
    void RenderGUILayer(ShaderPassContext& context);
    void PrepareRenderLoop(CullResults& results);
    bool IsCulling() const { return m_IsCulling; }
    bool IsInStandaloneRender() const { return m_InStandaloneRender; }
    // Made by the constructor and destroyed with the camera.
    RenderLoop* GetRenderLoop();
    RenderEventCommandBuffers& GetCommandBuffers();
    // Any command buffer at any event (none are made for the question).
    bool HasCommandBuffers() const;
    // The shadow maps of one render (of both eyes of a stereo render), kept for its later stages.
    CameraShadowCache* GetShadowMapCache();
    // The render hooks: "OnPreCull" (false when the camera may not go on), "OnPostRender", the
    // flares and halos between events 23 and 24, and the per-render state dropped afterwards.
    bool FireOnPreCull(const CameraCullingSource& source);
    bool SendOnPreCull(const CameraCullingSource& source) { return FireOnPreCull(source); }
    void FireOnPostRender(uint32_t flags);
    void PostRender(uint32_t flags) { FireOnPostRender(flags); }
    void RenderFlaresAndHalos(CullResults& results, ShaderPassContext& context, uint32_t flags, CameraHaloCallback haloCallback);
    void RenderHalosAndFlares(CullResults& results, ShaderPassContext& context, uint32_t flags, CameraHaloCallback haloCallback)
    {
        RenderFlaresAndHalos(results, context, flags, haloCallback);
    }
    void CleanupAfterRender(CullResults& results);
    // The skybox between camera events 14 and 15, for a camera that clears with its skybox.
    void RenderSkybox();
    // Its own enabled Skybox's material, else the scene's; null for none.
    Material* GetSkyboxMaterial();
    // The lens flares, when the game object has an enabled flare layer.
    void RenderLensFlares();
    void InvokeRenderCallbacks(int32_t stage) { InvokeStageCallbacks(stage); }
    // Built-in render texture type 2 is the current target, 3 the depth texture, 4 the
    // depth-normals texture; the others are the current camera stack's temporaries (null when no
    // stack is rendering, or for a type outside the table).
    RenderTexture* GetBuiltinRenderTexture(int32_t type) const;

    // Render setup (Runtime/Camera/Render/CameraRenderSetup.cpp): matrices, viewport and the
    // built-in shader values of the camera, its clear, and the skybox projection.
    CameraRenderMatrices GetRenderMatrices();
    void SetupRender(ShaderPassContext& context, uint32_t flags);
    // The stereo steps a scriptable pipeline asks for: the camera has no stereo set-up of this
    // kind (false: only single-pass stereo would do), and ending a stereo render or starting and
    // stopping multi-eye rendering do nothing.
    bool SetupRenderStereo(ShaderPassContext& context, uint32_t flags);
    void StereoEndRender() {}
    void StartMultiEye() {}
    void StopMultiEye() {}
    void ApplyRenderSetup(ShaderPassContext& context, const CameraRenderMatrices& matrices, uint32_t flags);
    void SetupCurrent(ShaderPassContext& context);
    void SetCameraShaderProperties(ShaderPassContext& context, const CameraRenderMatrices& matrices);
    void Clear(bool colourOnly);
    void ClearAndDrawSkybox();
    void GetSkyboxProjectionMatrix(float zNear, Matrix4x4f& out);
    void GetProjectionMatrixWithNear(float zNear, Matrix4x4f& out);
    bool IsHDRActive() const { return m_HDRActive; }

private:
    Transform* GetTransformPtr() const;
    static void AddToAllCameras(Camera* camera);
    static void RemoveFromAllCameras(Camera* camera);
    // The area ComputePixelRect maps the normalized viewport over.
    Rectf GetTargetArea(bool scaled) const;
    // The first target colour surface when it is not a back buffer.
    bool DescribeTargetSurface(CameraSurfaceInfo* out) const;
    // {0, 0, the surface's size}, scaled up to whole pixels when asked and it scales.
    static Rectf GetSurfaceArea(const CameraSurfaceInfo& info, bool scaled);
    bool UnprojectForScript(const Vector3f& screen, const RectInt& rect, Vector3f* out);
    void SetDirty() { m_ProjectionDirty = m_DerivedDirty = true; }
    void BuildProjection(Matrix4x4f& out);

    // The inverse of the matrix last asked about, kept beside it: one cull asks for the camera's
    // inverses a dozen times over, and a camera that stands still for the same ones every frame.
    // The same bits in give the same bits out, so a hit answers exactly as the inversion would.
    struct InverseMatrixMemo
    {
        Matrix4x4f source;
        Matrix4x4f inverse;
        bool valid = false;

        const Matrix4x4f& InverseOf(const Matrix4x4f& matrix);
    };

    Matrix4x4f m_WorldToCamera;
    Matrix4x4f m_Projection;
    Matrix4x4f m_StandardProjection;
    float m_FieldOfView;
    float m_SavedFieldOfView;
    Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_WorldToClip;
    InverseMatrixMemo m_CameraToWorldMemo;
    InverseMatrixMemo m_ClipToWorldMemo;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    int32_t m_ReplacementShader;
    EngineString m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kCameraLayerCount];
    float m_Aspect;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_ImplicitTransparencySort;
    bool m_ProjectionDirty;
    bool m_DerivedDirty;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitStandardProjection;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_IsRendering;
    bool m_InStereoRender;
    bool m_NonJitteredProjectionSet;
    float m_StereoSeparation;
    float m_StereoConvergence;
    int32_t m_CameraType;
    uintptr_t m_Scene;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_CurrentViewProjection;
    Matrix4x4f m_PreviousStereoViewProjection[2];
    Matrix4x4f m_CurrentStereoViewProjection[2];
    Matrix4x4f m_NonJitteredProjection;
    ImageFilterLists m_ImageFilters;
    uint32_t m_DepthTextureMode = 0;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_StereoViewProjection[2];
    Matrix4x4f m_StereoNonJitteredProjection[2];
    bool m_StereoNonJitteredSet[2];
    int32_t m_StereoViewMode; // 0 from the device, 1 set, 2 set and within single-cull tolerance
    bool m_ImplicitStereoProjection;
    int32_t m_TargetTextureID;
    int32_t m_CurrentTargetID;
    bool m_LayerCullSpherical;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    dynamic_array<CameraRenderCallbackEntry> m_RenderCallbacks;
    RenderSurfaceBase* m_TargetColorSurfaces[kCameraMaxTargetBuffers];
    int32_t m_TargetColorOwners[kCameraMaxTargetBuffers];
    int32_t m_TargetColorCount;
    RenderSurfaceBase* m_TargetDepthSurface;
    bool m_ExplicitBuffers;
    float m_PendingFieldOfView;
    // Render entry state (Runtime/Camera/Render/): the render loop, the command buffer lists and
    // the shadow-map cache live as long as the camera; clean-up empties them.
    void CreateRenderResources();
    void ReleaseRenderResources();
    void DestroyRenderResources();
    bool m_IsCulling = false;
    bool m_InStandaloneRender = false;
    bool m_HDRActive = false;
    RenderLoop* m_RenderLoop = nullptr;
    RenderEventCommandBuffers* m_CommandBuffers = nullptr;
    CameraShadowCache* m_ShadowMapCache = nullptr;
};

// Called when a render texture is destroyed: every camera drawing into it (as its target texture or
// through buffers a script set) goes back to the screen, with an error for an enabled one.
void OnRenderTextureDestroyed(int32_t textureInstanceID);
// Called for each surface of a render texture before the device destroys it: cameras whose buffers
// a script set include it go back to the screen, with an error for an enabled one.
void OnRenderSurfaceDestroyed(const RenderSurfaceBase* surface);

// The time manager's inverse frame time, which the player installs; without it a camera has no
// velocity.
typedef float (*CameraInverseFrameTimeQuery)();
void SetCameraInverseFrameTimeQuery(CameraInverseFrameTimeQuery query);
// The installed query's answer, 0 without one.
float GetCameraInverseFrameTime();

// Whether the screen shows stereoscopic output; the screen layer installs the answer (none: no).
typedef bool (*CameraStereoscopicScreenQuery)();
void SetCameraStereoscopicScreenQuery(CameraStereoscopicScreenQuery query);

// World point to pixels: x and y in the rectangle, z the distance in front of the camera; false
// and zero when the point is on the camera plane.
bool ProjectPoint(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const RectInt& rect, Vector3f* out);
// The inverse of ProjectPoint, z giving the distance; false and zero for degenerate input.
bool UnprojectPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& rect, Vector3f* out);
