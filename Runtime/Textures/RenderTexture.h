// RenderTexture: a texture the GPU draws into. It is a description (size, samples, formats,
// dimension, flags) until Create gives it device surfaces: a colour surface, a depth surface and,
// when multisampled, a resolved colour surface. Once created, setters refuse every change. The
// class also makes a render texture (or the back buffer) the current render target, resolving,
// clearing, grabbing and generating mips on created textures.
#pragma once

#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

struct RenderSurfaceBase;
struct RenderTargetSetup;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

// Caller flags of SetActive and SetRenderTargetSurfaces.
enum RenderTargetCallerFlags : uint32_t
{
    kRTKeepViewport = 0x1,
    kRTResolveBoundTargets = 0x2,
    kRTColorLoadDontCare = 0x4,
    kRTDepthLoadDontCare = 0x8,
    kRTDeviceFlag = 0x10,
    kRTNoAutoResolve = 0x20,
};

// The flags the creation hands to the device with every surface.
enum RenderSurfaceCreateFlags : uint32_t
{
    kSurfaceCreateMipMaps = 0x2,
    kSurfaceCreateSRGB = 0x4,
    kSurfaceCreateShadowMap = 0x8,
    kSurfaceCreateRandomWrite = 0x10,
    kSurfaceCreateExtraDepth = 0x20,
    kSurfaceCreateNoStorage = 0x40,
    kSurfaceCreateAutoGenerateMips = 0x80,
    kSurfaceCreateDynamicScale = 0x100,
    kSurfaceCreateVRUsage = 0x200,
    kSurfaceCreateVRAllocate = 0x400,
    kSurfaceCreateNoDepth = 0x1000,
    kSurfaceCreateMemoryless = 0x2000,
    kSurfaceCreateBindMS = 0x4000,
    kSurfaceCreateNoFlip = 0x8000,
};

inline constexpr int32_t kRenderTextureDepthFormatCount = 3;

// 7 and 9 stand for the device's default colour and HDR colour formats.
int32_t ResolveDefaultRenderTextureFormat(int32_t format);
// Half and float formats, the default HDR format and the packed float one.
bool IsHDRRenderTextureFormat(int32_t format);
// Limits the sample count to 1..32 and to what the device renders with these formats.
void ValidateAntiAliasing(int32_t& samples, bool sRGB, int32_t format, int32_t depthFormat, int32_t dimension);

// What render-target activation asks of the layers that know the screen and the cameras: the
// screen size (default: the back buffer's size) and the stereo set-up mode of the temporary pool
// (0 outside camera set-up). Installed by the player and the camera code.
struct RenderTargetViewportServices
{
    void (*getScreenSize)(int32_t& width, int32_t& height) = nullptr;
    int32_t (*getStereoSetupMode)() = nullptr;
};
void SetRenderTargetViewportServices(const RenderTargetViewportServices& services);
// The temporary pool's stereo set-up mode (its current VR usage): 0 without the service.
int32_t GetTempBufferStereoSetupMode();

class RenderTexture : public Texture
{
public:
    RenderTexture(MemLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    size_t GetRuntimeMemorySize() const override;

    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetSamplerKind() const override { return m_Desc.mode; }
    bool IsDepthTexture() const override { return m_Desc.colorFormat == 1 || m_Desc.colorFormat == 3; }
    bool IsColorBufferMemoryless() const override { return (m_Desc.memoryless & kRTMemorylessColor) != 0; }
    bool IsBoundMultisampled() const override { return m_Desc.mipCount != 0; }
    int32_t GetWidth() const override { return m_Desc.width; }
    int32_t GetHeight() const override { return m_Desc.height; }
    int32_t GetImageCount() const override;
    int32_t GetDimension() const override { return m_Desc.dimension; }
    int32_t GetVRUsage() const override { return m_Desc.perEye; }
    void UnloadFromDevice(bool) override {}
    void ReloadToDevice() override {}
    virtual bool IsDepthBoundMS() const { return m_DepthBoundMS; }

    // Setters: a created texture refuses every change with its message.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetDepthFormat(int32_t depthFormat);
    void SetColorFormat(int32_t format);
    void SetDimension(int32_t dimension);
    void SetUseMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetEyeTexture(bool eye);
    void SetEnableRandomWrite(bool enable);
    void SetUseDynamicScale(bool dynamicScale);
    void SetBindTextureMS(bool bindMS);
    void SetVRUsage(int32_t usage);
    void SetMemorylessMode(int32_t mode);
    void SetVRAllocation(bool color, bool depth);
    void SetShadowComparisonMode(int32_t mode);
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);
    // Sets the stored flag bits without any check (the serialized form's bools).
    void SetFlagBits(uint32_t bits, bool set) { m_Desc.flags = set ? m_Desc.flags | bits : m_Desc.flags & ~bits; }

    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    int32_t GetAntiAliasing() const { return m_Desc.antiAliasing; }
    int32_t GetColorFormat() const { return m_Desc.colorFormat; }
    int32_t GetDepthFormat() const { return m_Desc.depthBufferBits; }
    int32_t GetMemorylessMode() const { return m_Desc.memoryless; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    TextureID GetDepthTextureID() const { return m_DepthTextureID; }
    bool DepthHasTextureID() const { return m_DepthHasTextureID; }
    uint32_t GetRegisteredMemory() const { return m_RegisteredMemory; }

    void UpdateTexelSizeAndMipCount(bool mipMap);
    bool CanHaveMipMaps(bool requested) const;
    bool UsesSRGBReadWrite() const;
    bool IsRenderedFlipped() const;
    int32_t GetScaledWidth() const;
    int32_t GetScaledHeight() const;
    static bool SupportsStencil(const RenderTexture* texture);
    void* GetNativeDepthBufferPtr() const;
    static int32_t EstimateMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat, int32_t depthFormat,
        int32_t dimension, bool mipMap);

    // Creation and release.
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    bool Create();
    bool CreateWithSurfaces(RenderSurfaceBase* sharedColor, RenderSurfaceBase* sharedDepth);
    static RenderTexture* GetCreatedRenderTexture(RenderTexture* texture);
    void Release();
    void DestroySurfaces();
    static void ReleaseAll();
    void NotifyReleasedToPool(bool flag);
    void NotifyReusedFromPool(uint32_t selection, const float* clearValues, uint32_t hintFlags);
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }

    // Render targets and operations on created textures.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t callerFlags);
    static RenderTexture* GetActive(int32_t colorIndex);
    void DiscardContents();
    void DiscardColorAndDepth(bool color, bool depth);
    // Tells the device the contents are to be kept across the next rendering into the texture.
    void MarkRestoreExpected();
    // Publishes the texture in the state's sheet under the name, with scale (1, 1) and offset (0, 0).
    static void SetGlobalShaderProperty(const Texture* texture, int32_t name, ShaderPassState& state);
    void GenerateMips();
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceInto(RenderTexture* target);
    void GrabFromCurrentTarget(int32_t x, int32_t y, int32_t width, int32_t height);
    void ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

    // The render-texture registry: every texture that has completed OnLoaded.
    static int32_t CountRenderTextures();
    static int32_t CountCreatedRenderTextures();
    static int32_t SumCreatedRenderTextureMemory();

private:
    bool RefuseWhenCreated(const char* message) const;
    bool CheckColorFormat(int32_t& format) const;
    void StoreColorFormat(int32_t format);
    void LinkIntoRegistry();
    void UnlinkFromRegistry();

    RenderTextureDesc m_Desc;
    TextureID m_DepthTextureID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedColorSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    uint32_t m_RegisteredMemory = 0;
    RenderTexture* m_RegistryPrev = nullptr;
    RenderTexture* m_RegistryNext = nullptr;
    bool m_InRegistry = false;
    bool m_DepthBoundMS = false;
    bool m_DepthHasTextureID = false;
    bool m_VRAllocateColor = false;
    bool m_VRAllocateDepth = false;
};

bool SetRenderTargetSurfaces(int32_t colorCount, RenderSurfaceBase* const* colorSurfaces, RenderSurfaceBase* depthSurface,
    RenderTexture* const* owners, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t callerFlags);
bool ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* const* owners, uint32_t callerFlags);
// Clears colour, depth and stencil of the texture without changing what is bound.
void ClearRenderTexture(RenderTexture* texture);
void DiscardRenderTargetContents(RenderTexture* texture, bool color, bool depth);
void GrabIntoRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height);
