// The render context a scriptable pipeline draws one frame's cameras through. It owns the culls
// made for it (destroyed with the context) and gives them its render callback. Drawing requests
// are only recorded (a command list, with parameter blocks from 32 KiB bump pages); Submit
// executes them in recording order on the device and forgets them, so recording can start again.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Graphics/ScriptableRenderLoop/DrawShadows.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Memory/PageAllocator.h"

#include <cstdint>

class Camera;
class Material;
class RenderTexture;
struct RenderSurfaceBase;

enum RenderLoopCommandKind : int32_t
{
    kRenderLoopDrawRenderers = 0,
    kRenderLoopDrawShadows = 1,
    kRenderLoopExecuteCommandBuffer = 2,
    kRenderLoopExecuteCommandBufferAsync = 3,
    kRenderLoopSetupCameraProperties = 4,
    kRenderLoopDrawSkybox = 5,
    kRenderLoopBeginRenderPass = 6,
    kRenderLoopBeginSubPass = 7,
    kRenderLoopEndRenderPass = 8,
    kRenderLoopSetupCameraPropertiesStereo = 9,
    kRenderLoopStereoEndRender = 10,
    kRenderLoopStartMultiEye = 11,
    kRenderLoopStopMultiEye = 12,
};

struct RenderLoopCommand
{
    int32_t kind;
    // The command's record in the kind's own list, or -1 when it carries a parameter block.
    int32_t recordIndex;
    void* block;
};

// Where a render pass attachment renders, as scripts name it.
enum RenderTargetIdentifierType : int32_t
{
    kRenderTargetNone = 0,
    kRenderTargetTempRTByName = -3,
    // What a script's identifier made from a property name carries: a temporary texture by name too.
    kRenderTargetPropertyName = -4,
    kRenderTargetSurfacePointer = -2,
    kRenderTargetBackBufferColor = 2,
    kRenderTargetBackBufferDepth = 3,
};

struct RenderTargetIdentifier
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
    RenderSurfaceBase* buffer;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};

// The script's render pass attachment: what BeginRenderPass turns into a device attachment.
struct ScriptRenderPassAttachment
{
    int32_t loadAction;
    int32_t storeAction;
    // Render texture format; 1 is the depth format.
    int32_t format;
    RenderTargetIdentifier loadStoreTarget;
    RenderTargetIdentifier resolveTarget;
    float clearColor[4];
    float clearDepth;
    uint32_t clearStencil;
};

inline constexpr int kMaxRenderPassColorAttachments = 8;

struct BeginRenderPassBlock
{
    int32_t width;
    int32_t height;
    uint8_t sampleCount;
    // Colour attachment count + 1.
    uint8_t slotCount;
    // slots[0] is the depth attachment (null for none), the colour attachments follow.
    ScriptRenderPassAttachment* slots[kMaxRenderPassColorAttachments + 1];
};

struct BeginSubPassBlock
{
    uint8_t colorCount;
    // Bit 7: read-only depth; bits 0-6: the input count.
    uint8_t inputByte;
    ScriptRenderPassAttachment* colors[kMaxRenderPassColorAttachments];
    ScriptRenderPassAttachment* inputs[kMaxRenderPassColorAttachments];
};

// What the camera commands do to a camera; the camera's render entry installs its own, null
// members keep the defaults (set-up through the render loops' set-up stage with flag 4, stereo
// set-up failing, the rest doing nothing). Null restores every default.
struct ScriptableRenderCameraFunctions
{
    void (*setupRender)(Camera& camera);
    // False when the camera cannot render in stereo this way.
    bool (*setupRenderStereo)(Camera& camera);
    void (*renderSkybox)(Camera& camera);
    void (*stereoEndRender)(Camera& camera);
    void (*startMultiEye)(Camera& camera);
    void (*stopMultiEye)(Camera& camera);
};
void SetScriptableRenderCameraFunctions(const ScriptableRenderCameraFunctions* functions);

inline constexpr char kBlitCopyWithDepthShaderName[] = "Hidden/BlitCopyWithDepth";

class ScriptableRenderContext
{
public:
    explicit ScriptableRenderContext(ScriptableCullCallback callback = nullptr, void* callbackUserData = nullptr);
    // Destroys every cull of its list, drops what was recorded and not submitted and returns the
    // temporary render textures of the render to the pool.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // The context owns the cull from here on.
    void AddCullResults(ScriptableCullResults* results);
    void GetCullCallback(ScriptableCullCallback& callback, void*& userData) const;
    const dynamic_array<ScriptableCullResults*>& GetCullResults() const { return m_CullResults; }
    void SetRenderCallback(ScriptableCullCallback callback, void* userData);

    // ---- Recording: each call appends one command ----
    void AddIndexedCommand(int32_t kind, int32_t recordIndex);
    void DrawRenderers(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter);
    // One override for every render type.
    void DrawRenderersWithStateBlock(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter,
        const RenderStateBlock& block);
    // The first count entries of the map, in order.
    void DrawRenderersWithStateMap(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter,
        const RenderStateMapEntry* entries, int32_t count);
    void DrawShadows(const DrawShadowsRecord& record);
    // The context executes a copy: later changes of the script's buffer do not reach it.
    void ExecuteCommandBuffer(const RenderingCommandBuffer& buffer);
    void ExecuteCommandBufferAsync(const RenderingCommandBuffer& buffer, int32_t queueType);
    // A null camera records instance id 0, which the execution skips.
    void SetupCameraProperties(Camera* camera, bool stereo);
    void DrawSkybox(Camera* camera);
    void StereoEndRender(Camera* camera);
    void StartMultiEye(Camera* camera);
    void StopMultiEye(Camera* camera);
    // More than 8 colour attachments (or 8 colour or input attachments of a sub-pass) are refused
    // with a message and nothing is recorded.
    bool BeginRenderPass(int32_t width, int32_t height, int32_t sampleCount, ScriptRenderPassAttachment* const* colors, int32_t colorCount,
        ScriptRenderPassAttachment* depth);
    bool BeginSubPass(ScriptRenderPassAttachment* const* colors, int32_t colorCount, ScriptRenderPassAttachment* const* inputs,
        int32_t inputCount, bool readOnlyDepth);
    void EndRenderPass();

    // ---- Execution ----
    // Waits for culling, executes every recorded command in order and forgets them.
    void Submit();

    // A temporary render texture of the size, sample count and format (depth bits 2 for format 1),
    // kept in the transient-surface list until the pass ends.
    RenderTexture* AllocateTransientSurface(int32_t width, int32_t height, int32_t sampleCount, int32_t format);
    void ReleaseCommandBuffers();
    void ClearCameraState();
    // The flag set, the target taken from the camera's current render target.
    void SetCameraState(Camera& camera);

    // Null, with its message, for a type the context cannot resolve.
    RenderSurfaceBase* ResolveRenderTarget(const RenderTargetIdentifier& identifier);
    // Copies the back-buffer proxies to the screen and returns them and the transient surfaces.
    void FinishRenderPassTargets();

    const dynamic_array<RenderLoopCommand>& GetCommands() const { return m_Commands; }
    TempRTList& GetTempRTs() { return m_TempRTs; }
    bool IsRenderPassActive() const { return m_RenderPassActive != 0; }
    bool IsCameraPropertiesSet() const { return m_CameraPropertiesSet != 0; }
    RenderTexture* GetCurrentCameraTarget() const { return m_CameraTarget; }
    RenderTexture* GetColorBackBufferProxy() const { return m_ColorProxy; }
    RenderTexture* GetDepthBackBufferProxy() const { return m_DepthProxy; }
    const dynamic_array<RenderTexture*>& GetTransientSurfaces() const { return m_TransientSurfaces; }
    const dynamic_array<RenderingCommandBuffer*>& GetCommandBufferCopies() const { return m_CommandBuffers; }
    const DrawRenderersRecordList& GetDrawRenderersRecords() const { return m_DrawRenderers; }
    const dynamic_array<DrawShadowsRecord>& GetDrawShadowsRecords() const { return m_ShadowRecords; }

private:
    void* AllocateBlock(uint32_t size);
    void AddBlockCommand(int32_t kind, const void* data, uint32_t size);
    void AddCameraCommand(int32_t kind, Camera* camera);
    void AddCommandBufferCopy(int32_t kind, const RenderingCommandBuffer& buffer, int32_t queueType, bool setQueueType);
    void ExecuteCommand(size_t index, const dynamic_array<ShadowRunEntry>& shadowRuns);
    void ExecuteCommandBufferCopy(RenderingCommandBuffer& buffer, int32_t queueType);
    void ApplyCameraProperties(Camera& camera, bool stereo);
    void ExecuteBeginRenderPass(size_t index);
    void ExecuteBeginSubPass();
    void ExecuteEndRenderPass();
    void FreeRecordedLists();

    PageAllocator m_PageAllocator;
    PagedBumpAllocator m_Bump;
    dynamic_array<RenderLoopCommand> m_Commands;
    TempRTList m_TempRTs;
    dynamic_array<ScriptableCullResults*> m_CullResults;
    ScriptableCullCallback m_Callback;
    void* m_CallbackUserData;
    uint8_t m_FirstSubPassPending;
    uint8_t m_RenderPassActive;
    dynamic_array<DrawShadowsRecord> m_ShadowRecords;
    DrawRenderersRecordList m_DrawRenderers;
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers;
    dynamic_array<RenderTexture*> m_TransientSurfaces;
    RenderTexture* m_ColorProxy;
    RenderTexture* m_DepthProxy;
    uint8_t m_CameraPropertiesSet;
    RenderTexture* m_CameraTarget;
};

// The process-wide material the back-buffer proxies are copied to the screen with; null until a
// context found its shader.
Material* GetBlitCopyWithDepthMaterial();
