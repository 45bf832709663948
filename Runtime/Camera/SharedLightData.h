// SharedLightData: a light's settings in a separately allocated, reference-counted record, so that
// culling jobs and the render thread keep a consistent copy while scripts change the light; with
// its defaults, validation and cookie rules and the values derived from it.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/RealtimeGIModuleInterface.h"

#include <atomic>
#include <cstdint>

class RenderEventCommandBuffers;
class RenderingCommandBuffer;
class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightmapBakeType : int32_t
{
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
    kLightBakeRealtime = 4,
};

struct ShadowSettings
{
    int32_t m_Type;
    int32_t m_Resolution;
    int32_t m_CustomResolution;
    float m_Strength;
    float m_Bias;
    float m_NormalBias;
    float m_NearPlane;

    void Reset();
};

struct LightmapBakeMode
{
    int32_t lightmapBakeType;
    int32_t mixedLightingMode;
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex;
    int32_t occlusionMaskChannel;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked;
};

// What the light's cookie texture answers; the texture layer fills it.
struct LightCookieTextureInfo
{
    bool isCubemap;
    int32_t glWidth;
    int32_t glHeight;
    int32_t dimension;
    int32_t furtherQuery;
    bool furtherFlag;
    float texelSize[2];
    int32_t dataWidth;
    int32_t dataHeight;
    int32_t usageMode;
    int32_t colorSpace;
};

// The cookie description kept for the renderers; texture id 0 means no cookie.
struct LightCookieDescription
{
    int32_t textureID;
    int32_t dimension;
    int32_t furtherQuery;
    bool furtherFlag;
    float texelSize[2];
    float dataWidth;
    float dataHeight;
    float hdrDecode[4];
};

// The 64 bytes the lighting shaders read of a light.
struct LightShaderData
{
    Vector4f position;
    Vector4f direction;
    // 25 / range squared.
    float attenuation;
    float spot;
    float range;
    float spotCotangent;
    int32_t lightType;
    int32_t padding[3];
};
static_assert(sizeof(LightShaderData) == 64, "the shader light record is 64 bytes");

// What the record reads of the settings, installed by the lighting layer. Without them
// intensities are gamma and the quality level's shadow resolution is 0.
struct SharedLightDataQueries
{
    bool (*lightsUseLinearIntensity)();
    int32_t (*qualityShadowResolution)();
};
// Null restores the defaults.
void SetSharedLightDataQueries(const SharedLightDataQueries* queries);

// The texture layer's answer for a cookie (found, else loaded); false when the id names no
// texture. Without it no cookie resolves.
typedef bool (*LightCookieTextureQuery)(int32_t textureInstanceID, LightCookieTextureInfo* out);
// Null removes it.
void SetLightCookieTextureQuery(LightCookieTextureQuery query);
LightCookieTextureQuery GetLightCookieTextureQuery();

// A light runs command buffers at six events (before and after its shadow map, its screen-space
// mask and each shadow map pass).
inline constexpr int32_t kLightEventCount = 6;

// How a record keeps its per-event command buffer lists: the effect renderers own the lists and
// install this. Without it a record holds no buffers.
struct SharedLightCommandBufferStorage
{
    // Lists for the six light events.
    RenderEventCommandBuffers* (*create)(MemLabel label);
    // The same buffers, each with one more reference.
    RenderEventCommandBuffers* (*copy)(const RenderEventCommandBuffers& source, MemLabel label);
    // Drops every buffer's reference and frees the lists.
    void (*destroy)(RenderEventCommandBuffers* lists, MemLabel label);
    // Appends the buffer (taking a reference) with its flag word.
    void (*add)(RenderEventCommandBuffers& lists, int32_t event, RenderingCommandBuffer* buffer, uint32_t flags);
};
// Null removes it (records keep the lists they have).
void SetSharedLightCommandBufferStorage(const SharedLightCommandBufferStorage* storage);

inline constexpr char kSpotCookieMustBeSquareMessage[] = "Spotlight cookies must be square (width and height must be equal)";

class SharedLightData
{
public:
    // Reference count 1; the settings are left for Reset.
    static SharedLightData* Create(MemLabel label);
    // A copy with its own reference count of 1, for a light about to write a shared record: the
    // command buffers and the GI holder gain a reference each.
    static SharedLightData* Clone(const SharedLightData& source);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference drops the GI holder and the command buffers and frees the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void Reset();
    void CheckConsistency();
    // 0 for none.
    void SetCookie(int32_t textureInstanceID);
    void RefreshCookieInfo();
    void Precalc();
    void UpdateSpotCone();
    float GetAreaLightRange() const;
    void UpdateTransformMatrices(const Transform& transform);
    int32_t GetShadowResolution() const;
    LightmapBakeMode GetLightmapBakeMode() const;

    // Events 0..5; false (nothing kept) for another event, a null buffer or without the storage.
    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags);
    // Releases every buffer of every event.
    void ClearCommandBuffers();
    // Null while the record has never held a buffer.
    const RenderEventCommandBuffers* GetCommandBuffers() const { return m_CommandBuffers; }
    const RealtimeGIHandle& GetRealtimeGIHandle() const { return m_GIHandle; }

    MemLabel m_Label;
    int32_t m_OwnerInstanceID;
    ColorRGBAf m_Color;
    uint32_t m_CullingMask;
    int32_t m_Type;
    float m_Intensity;
    float m_Range;
    Vector2f m_AreaSize;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotInverseCosine;
    int32_t m_RenderMode;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping;
    bool m_HasCookie;
    bool m_DrawHalo;
    int32_t m_Cookie;
    LightCookieDescription m_CookieDescription;
    float m_ColorTemperature;
    bool m_UseColorTemperature;
    ShadowSettings m_Shadows;
    LightShaderData m_ShaderData;
    ColorRGBAf m_FinalColor;
    float m_AreaLightRange;
    Matrix4x4f m_LightToWorld;
    Matrix4x4f m_WorldToLight;
    float m_BounceIntensity;

private:
    explicit SharedLightData(MemLabel label);
    SharedLightData(const SharedLightData& other);
    ~SharedLightData();

    std::atomic<int32_t> m_RefCount;
    RenderEventCommandBuffers* m_CommandBuffers;
    RealtimeGIHandle m_GIHandle;
};

// Fills the shader light record from the record's settings and matrices.
void ComputeLightShaderData(const SharedLightData& light, LightShaderData* out);
