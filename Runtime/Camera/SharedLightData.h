// SharedLightData: a light's settings in a separately allocated, reference-counted record, so that
// culling jobs and the render thread keep a consistent copy while scripts change the light; with
// its defaults, validation and cookie rules and the values derived from it.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class LightFalloffObject;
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
    // Lists that take over the source's buffer objects; the source goes on with copies of them.
    RenderEventCommandBuffers* (*copy)(RenderEventCommandBuffers& source, MemLabel label);
    // Drops every buffer's reference and frees the lists.
    void (*destroy)(RenderEventCommandBuffers* lists, MemLabel label);
    // Appends the buffer (taking a reference) with its flag word.
    void (*add)(RenderEventCommandBuffers& lists, int32_t event, RenderingCommandBuffer* buffer, uint32_t flags);
    // Lists naming the source's buffers, one more reference on each; the source is left as it is.
    RenderEventCommandBuffers* (*share)(const RenderEventCommandBuffers& source, MemLabel label);
};
// Null removes it (records keep the lists they have).
void SetSharedLightCommandBufferStorage(const SharedLightCommandBufferStorage* storage);

inline constexpr char kSpotCookieMustBeSquareMessage[] = "Spotlight cookies must be square (width and height must be equal)";
inline constexpr char kUnsupportedLightTypeMessage[] = "Unsupported light type";

// The interning of falloff tables: equal tables share one object (a new reference for the caller).
// The light manager installs it; without it a table keeps no object.
typedef LightFalloffObject* (*LightFalloffObjectAcquireFunction)(const float table[13]);
// Null removes it.
void SetLightFalloffObjectAcquireFunction(LightFalloffObjectAcquireFunction function);

class SharedLightData
{
public:
    // Reference count 1; the settings are left for Reset.
    static SharedLightData* Create(MemLabel label);
    // A copy with its own reference count of 1, for a light about to write a shared record: the
    // copy takes over the command buffer objects (the source keeps copies of them) and the GI
    // holder gains a reference.
    static SharedLightData* Clone(const SharedLightData& source);
    // A copy under label that leaves the source untouched (it may be read by other threads): the
    // command buffers are shared with one more reference each, the GI holder gains one, the
    // owner id is the given one and the list links are clear. Every reference it holds is dropped
    // atomically, so its last release may run on any thread.
    static SharedLightData* CloneShared(const SharedLightData& source, MemLabel label, int32_t ownerInstanceID);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference drops the GI holder and the command buffers and frees the record.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void Reset();
    void CheckConsistency();
    // 0 for none.
    void SetCookie(int32_t textureInstanceID);
    // Whether the stored cookie id names a texture (through the texture layer's query).
    bool CookieResolves() const;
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

    // The realtime GI falloff table: 0 values point the object at the default and keep the
    // table; 13 values are copied and interned; any other count changes nothing (false).
    bool SetFalloffTable(const float* values, int32_t count);
    // The object for the stored table again, and a copy of another record's table.
    void ReacquireFalloffObject();
    void CopyFalloffTable(const SharedLightData& other);
    // The realtime GI manager's default object (or the light manager's without one).
    void SetFalloffObjectToDefault();
    const float* GetFalloffTable() const { return m_FalloffTable; }
    // Null while the record has none.
    LightFalloffObject* GetFalloffObject() const { return m_FalloffObject; }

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
    // The final colour as shaders get it: converted to gamma space in gamma colour space.
    ColorRGBAf m_ShaderColor;
    // Links of a list that owners of bare records (the particle lights) keep them in; the lights of
    // components leave them clear, and copies start clear.
    SharedLightData* m_ListPrevious;
    SharedLightData* m_ListNext;

private:
    explicit SharedLightData(MemLabel label);
    SharedLightData(const SharedLightData& other);
    SharedLightData(const SharedLightData& other, MemLabel label, bool shareCommandBuffers);
    ~SharedLightData();

    void SetFalloffObject(LightFalloffObject* object);

    std::atomic<int32_t> m_RefCount;
    RenderEventCommandBuffers* m_CommandBuffers;
    float m_FalloffTable[13];
    LightFalloffObject* m_FalloffObject;
};

// Fills the shader light record from the record's settings and matrices.
void ComputeLightShaderData(const SharedLightData& light, LightShaderData* out);

// 0 fully realtime, 1 mixed with mixed-lighting mode 1, 2 baked only (every area light).
int32_t GetLightBakeUsage(const SharedLightData& light);
// A spot light needs range and spot angle of at least 0.001, a point light a range of at least 1e-8.
bool LightHasExtent(const SharedLightData& light);
// (0.3 r + 0.59 g + 0.11 b) x intensity.
float ComputeLightImportance(const SharedLightData& light);
// The importance, sixteen times for a light that casts shadows.
inline float ComputeMainLightScore(const SharedLightData& light)
{
    const float score = ComputeLightImportance(light);
    return light.m_Shadows.m_Type != 0 ? score * 16.0f : score;
}

// The main-light rule over count records: render mode 2 never wins, and a later light must score
// strictly higher than the best so far. -1 for none.
template<typename GetData>
int32_t FindMainLightIndex(int32_t count, GetData getData)
{
    int32_t best = -1;
    float bestScore = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const SharedLightData& data = *getData(i);
        if (data.m_RenderMode == 2)
            continue;
        const float score = ComputeMainLightScore(data);
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}
