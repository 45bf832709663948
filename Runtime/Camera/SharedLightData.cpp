// The shared light record: construction and reset defaults, the consistency rules with the
// cookie checks, the final colour, spot terms and area-light range, and the cookie description.
#include "Runtime/Camera/SharedLightData.h"

#include "Runtime/GI/Enlighten/LightFalloffObject.h"
#include "Runtime/GI/Enlighten/RealtimeGIManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    // The default answer sends Precalc down its gamma-intensity branch until other queries are
    // installed.
    bool GammaIntensity() { return false; }
    int32_t NoShadowResolution() { return 0; }
    const SharedLightDataQueries kDefaultQueries = {GammaIntensity, NoShadowResolution};
    // Never null: the setter puts the defaults back when given null, so Precalc and
    // GetShadowResolution call through it without a check.
    const SharedLightDataQueries* s_Queries = &kDefaultQueries;
    LightCookieTextureQuery s_CookieQuery = nullptr;
    const SharedLightCommandBufferStorage* s_CommandBufferStorage = nullptr;
    LightFalloffObjectAcquireFunction s_AcquireFalloff = nullptr;

    // Clears info before anything can fail, so a caller never reads stale fields. Id 0 and a
    // missing query both count as "no cookie", and the query itself may still refuse an id.
    bool DescribeCookie(int32_t id, LightCookieTextureInfo* info)
    {
        *info = LightCookieTextureInfo();
        return id != 0 && s_CookieQuery != nullptr && s_CookieQuery(id, info);
    }
}

void SetSharedLightDataQueries(const SharedLightDataQueries* queries) { s_Queries = queries != nullptr ? queries : &kDefaultQueries; }
void SetLightCookieTextureQuery(LightCookieTextureQuery query) { s_CookieQuery = query; }
LightCookieTextureQuery GetLightCookieTextureQuery() { return s_CookieQuery; }
// Lists are copied and destroyed through whichever table is installed at that moment, so a table
// must be able to handle lists that records already hold.
void SetSharedLightCommandBufferStorage(const SharedLightCommandBufferStorage* storage) { s_CommandBufferStorage = storage; }
void SetLightFalloffObjectAcquireFunction(LightFalloffObjectAcquireFunction function) { s_AcquireFalloff = function; }

void ShadowSettings::Reset()
{
    m_Type = 0;
    // -1 marks "not set on this light"; GetShadowResolution then asks the installed queries
    // instead.
    m_Resolution = -1;
    m_CustomResolution = -1;
    m_Strength = 1.0f;
    m_Bias = 0.05f;
    m_NormalBias = 0.4f;
    m_NearPlane = 0.2f;
}

// Builds a point light with one reference, owned by the caller, and no falloff object. The spot
// terms, area range and shader data are only placeholders here; Precalc derives the real ones from
// the fields.
SharedLightData::SharedLightData(MemLabel label)
    : m_Label(label)
    , m_OwnerInstanceID(0)
    , m_Color(1, 1, 1, 1)
    , m_CullingMask(0xFFFFFFFFu)
    , m_Type(kLightPoint)
    , m_Intensity(1.0f)
    , m_Range(10.0f)
    , m_AreaSize(1, 1)
    , m_SpotAngle(30.0f)
    , m_CookieSize(10.0f)
    , m_SpotCotangent(0.0f)
    , m_SpotInverseCosine(0.0f)
    , m_RenderMode(0)
    , m_BakingOutput{-1, -1, {kLightBakeRealtime, 2}, false}
    , m_Lightmapping(kLightBakeRealtime)
    , m_HasCookie(false)
    , m_DrawHalo(false)
    , m_Cookie(0)
    , m_CookieDescription()
    , m_ColorTemperature(6570.0f)
    , m_UseColorTemperature(false)
    , m_FinalColor(1, 1, 1, 1)
    , m_AreaLightRange(0.0f)
    , m_BounceIntensity(1.0f)
    , m_ShaderColor(1, 1, 1, 1)
    , m_ListPrevious(nullptr)
    , m_ListNext(nullptr)
    , m_RefCount(1)
    , m_CommandBuffers(nullptr)
    , m_FalloffTable{}
    , m_FalloffObject(nullptr)
{
    m_Shadows.Reset();
    m_ShaderData = LightShaderData();
    m_ShaderData.position = Vector4f(0, 0, 0, 1);
    m_ShaderData.direction = Vector4f(0, 0, 1, 1);
    m_ShaderData.lightType = kLightDirectional;
    m_LightToWorld.SetIdentity();
    m_WorldToLight.SetIdentity();
}

SharedLightData::SharedLightData(const SharedLightData& other)
    : SharedLightData(other, other.m_Label, false)
{
}

// The new record starts its own life: reference count 1 and no list links, whatever the source
// has. Plain values are copied, including results already derived by Precalc, so they need no
// recomputing while the fields stay the same.
SharedLightData::SharedLightData(const SharedLightData& other, MemLabel label, bool shareCommandBuffers)
    : m_Label(label)
    , m_OwnerInstanceID(other.m_OwnerInstanceID)
    , m_Color(other.m_Color)
    , m_CullingMask(other.m_CullingMask)
    , m_Type(other.m_Type)
    , m_Intensity(other.m_Intensity)
    , m_Range(other.m_Range)
    , m_AreaSize(other.m_AreaSize)
    , m_SpotAngle(other.m_SpotAngle)
    , m_CookieSize(other.m_CookieSize)
    , m_SpotCotangent(other.m_SpotCotangent)
    , m_SpotInverseCosine(other.m_SpotInverseCosine)
    , m_RenderMode(other.m_RenderMode)
    , m_BakingOutput(other.m_BakingOutput)
    , m_Lightmapping(other.m_Lightmapping)
    , m_HasCookie(other.m_HasCookie)
    , m_DrawHalo(other.m_DrawHalo)
    , m_Cookie(other.m_Cookie)
    , m_CookieDescription(other.m_CookieDescription)
    , m_ColorTemperature(other.m_ColorTemperature)
    , m_UseColorTemperature(other.m_UseColorTemperature)
    , m_Shadows(other.m_Shadows)
    , m_ShaderData(other.m_ShaderData)
    , m_FinalColor(other.m_FinalColor)
    , m_AreaLightRange(other.m_AreaLightRange)
    , m_LightToWorld(other.m_LightToWorld)
    , m_WorldToLight(other.m_WorldToLight)
    , m_BounceIntensity(other.m_BounceIntensity)
    , m_ShaderColor(other.m_ShaderColor)
    , m_ListPrevious(nullptr)
    , m_ListNext(nullptr)
    , m_RefCount(1)
    , m_CommandBuffers(nullptr)
    , m_FalloffObject(other.m_FalloffObject)
{
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        m_FalloffTable[i] = other.m_FalloffTable[i];
    // Both records now point at the same falloff object, and each destructor releases it once, so
    // the copy needs a reference of its own.
    if (m_FalloffObject != nullptr)
        m_FalloffObject->AddRef();
    if (other.m_CommandBuffers == nullptr || s_CommandBufferStorage == nullptr)
        return;
    // A plain copy gets its own lists through the storage's copy function. Sharing is optional for
    // a storage: without a share function the new record simply has no command buffers.
    if (!shareCommandBuffers)
        m_CommandBuffers = s_CommandBufferStorage->copy(*other.m_CommandBuffers, m_Label);
    else if (s_CommandBufferStorage->share != nullptr)
        m_CommandBuffers = s_CommandBufferStorage->share(*other.m_CommandBuffers, m_Label);
}

SharedLightData::~SharedLightData()
{
    ClearCommandBuffers();
    SetFalloffObject(nullptr);
}

// The label used for the allocation must be the one stored in the record, because Release frees
// the memory with m_Label. Clone and CloneShared keep to the same pairing.
SharedLightData* SharedLightData::Create(MemLabel label)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SharedLightData), 16);
    return new (memory) SharedLightData(label);
}

SharedLightData* SharedLightData::Clone(const SharedLightData& source)
{
    void* memory = KAVRI_MALLOC_ALIGNED(source.m_Label, sizeof(SharedLightData), 16);
    return new (memory) SharedLightData(source);
}

// Unlike Clone, this takes a new label and owner, and asks the storage to share the command
// buffers. It returns null when the allocation fails; otherwise the caller owns the single
// reference.
SharedLightData* SharedLightData::CloneShared(const SharedLightData& source, MemLabel label, int32_t ownerInstanceID)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SharedLightData), 16);
    if (memory == nullptr)
        return nullptr;
    SharedLightData* copy = new (memory) SharedLightData(source, label, true);
    copy->m_OwnerInstanceID = ownerInstanceID;
    return copy;
}

void SharedLightData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Acquire-release ordering makes other threads' earlier writes to the record visible before it
    // is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label lives inside the record, so it is copied out before the destructor ends the
    // object's lifetime.
    const MemLabel label = m_Label;
    this->~SharedLightData();
    KAVRI_FREE(label, this);
}

// Restores the light's settings only. The owner, list links, reference count, command buffers,
// matrices and shader data keep their values, so Precalc has to run before the shader data matches
// the new settings.
void SharedLightData::Reset()
{
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1, 1);
    m_SpotAngle = 30.0f;
    // Must follow the spot angle, from which it derives both cone terms.
    UpdateSpotCone();
    m_CookieSize = 10.0f;
    m_RenderMode = 0;
    m_Lightmapping = kLightBakeRealtime;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_FinalColor = ColorRGBAf(1, 1, 1, 1);
    // Reads the area size and intensity set above: a 1 by 1 light of intensity 1 gives 0.5 *
    // sqrt(199), about 7.05.
    m_AreaLightRange = GetAreaLightRange();
    m_CookieDescription.textureID = 0;
    m_BounceIntensity = 1.0f;
    m_Shadows.Reset();
    SetFalloffObjectToDefault();
}

void SharedLightData::SetFalloffObject(LightFalloffObject* object)
{
    // The caller's reference passes to the record.
    if (m_FalloffObject != nullptr)
        m_FalloffObject->Release();
    m_FalloffObject = object;
}

void SharedLightData::SetFalloffObjectToDefault()
{
    LightFalloffObject* object = GetDefaultLightFalloffObject();
    // SetFalloffObject takes over a reference, so one is added for it first. This order also keeps
    // the object alive when the record already holds the default and releases it during the swap.
    if (object != nullptr)
        object->AddRef();
    SetFalloffObject(object);
}

// A count of 0 selects the default object, even with null values, and leaves the stored table as
// it was. Any other count must equal kLightFalloffTableSize; on failure nothing changes.
bool SharedLightData::SetFalloffTable(const float* values, int32_t count)
{
    if (count == 0)
    {
        SetFalloffObjectToDefault();
        return true;
    }
    if (count != kLightFalloffTableSize || values == nullptr)
        return false;
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        m_FalloffTable[i] = values[i];
    ReacquireFalloffObject();
    return true;
}

void SharedLightData::ReacquireFalloffObject()
{
    // The function must return a reference the record can keep. It runs before the old object is
    // released; with no function installed the record ends up with no falloff object.
    SetFalloffObject(s_AcquireFalloff != nullptr ? s_AcquireFalloff(m_FalloffTable) : nullptr);
}

// Only the values are taken from the other record; the object is acquired from them, not shared as
// in the copy constructor.
void SharedLightData::CopyFalloffTable(const SharedLightData& other)
{
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        m_FalloffTable[i] = other.m_FalloffTable[i];
    ReacquireFalloffObject();
}

bool SharedLightData::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags)
{
    if (event < 0 || event >= kLightEventCount || buffer == nullptr || s_CommandBufferStorage == nullptr)
        return false;
    // The lists are created on the first add, so lights without command buffers carry only a null
    // pointer.
    if (m_CommandBuffers == nullptr)
        m_CommandBuffers = s_CommandBufferStorage->create(m_Label);
    if (m_CommandBuffers == nullptr)
        return false;
    s_CommandBufferStorage->add(*m_CommandBuffers, event, buffer, flags);
    return true;
}

void SharedLightData::ClearCommandBuffers()
{
    // Lists exist only while the storage that made them is installed.
    if (m_CommandBuffers != nullptr && s_CommandBufferStorage != nullptr)
        s_CommandBufferStorage->destroy(m_CommandBuffers, m_Label);
    m_CommandBuffers = nullptr;
}

// Forces the fields into the ranges the derived values rely on; for instance, the spot angle
// limits keep UpdateSpotCone away from a zero sine or cosine. It does not recompute those values,
// which is left to Precalc.
void SharedLightData::CheckConsistency()
{
    LightCookieTextureInfo cookie;
    // A cookie that cannot be described is kept, since there is nothing to judge it by.
    if (m_Cookie != 0 && DescribeCookie(m_Cookie, &cookie))
    {
        bool drop = false;
        // Point lights need a cubemap and the other types refuse one. A spot cookie must also be
        // square, and is the only case that reports an error before being dropped.
        if (m_Type == kLightPoint)
            drop = !cookie.isCubemap;
        else if (cookie.isCubemap)
            drop = true;
        else if (m_Type == kLightSpot && cookie.glWidth != cookie.glHeight)
        {
            ErrorStringObject(kSpotCookieMustBeSquareMessage, m_OwnerInstanceID);
            drop = true;
        }
        if (drop)
            m_Cookie = 0;
    }
    m_Type = std::clamp(m_Type, 0, 3);
    if (m_Lightmapping != kLightBakeMixed && m_Lightmapping != kLightBakeBaked && m_Lightmapping != kLightBakeRealtime)
        m_Lightmapping = kLightBakeRealtime;
    // Comes after the mode check so that it wins: an area light is baked whatever mode was set.
    if (m_Type == kLightArea)
        m_Lightmapping = kLightBakeBaked;
    m_Range = std::max(m_Range, 0.0f);
    m_Intensity = std::max(m_Intensity, 0.0f);
    m_AreaSize.x = std::max(m_AreaSize.x, 0.0f);
    m_AreaSize.y = std::max(m_AreaSize.y, 0.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower limit follows the range, which is why the range is clamped first: range 5 allows a
    // near plane down to 0.05, while range 10 or more stops at 0.1. A negative range would make
    // the limit negative.
    m_Shadows.m_NearPlane = std::clamp(m_Shadows.m_NearPlane, std::min(0.1f, m_Range * 0.01f), 10.0f);
    m_Shadows.m_Strength = std::clamp(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_BounceIntensity = std::max(m_BounceIntensity, 0.0f);
}

void SharedLightData::SetCookie(int32_t textureInstanceID)
{
    m_Cookie = textureInstanceID;
    RefreshCookieInfo();
}

bool SharedLightData::CookieResolves() const
{
    LightCookieTextureInfo info;
    return DescribeCookie(m_Cookie, &info);
}

void SharedLightData::RefreshCookieInfo()
{
    LightCookieTextureInfo info;
    // Cleared before the lookup, so a cookie that does not resolve leaves an empty description
    // while m_Cookie still keeps its id.
    m_CookieDescription = LightCookieDescription();
    if (!DescribeCookie(m_Cookie, &info))
        return;
    m_CookieDescription.textureID = m_Cookie;
    m_CookieDescription.dimension = info.dimension;
    m_CookieDescription.furtherQuery = info.furtherQuery;
    m_CookieDescription.furtherFlag = info.furtherFlag;
    m_CookieDescription.texelSize[0] = info.texelSize[0];
    m_CookieDescription.texelSize[1] = info.texelSize[1];
    m_CookieDescription.dataWidth = static_cast<float>(info.dataWidth);
    m_CookieDescription.dataHeight = static_cast<float>(info.dataHeight);
    // Linear decode values are chosen only when the project renders in linear space and the
    // texture's own colour space is non-zero.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && info.colorSpace != 0;
    ComputeHDRDecodeValues(info.usageMode, linear, m_CookieDescription.hdrDecode);
}

void SharedLightData::UpdateSpotCone()
{
    // Half the cone angle in radians. At 30 degrees the half angle is 15, giving a cotangent of
    // about 3.73 and an inverse cosine of about 1.035.
    const float half = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    m_SpotCotangent = std::cos(half) / std::sin(half);
    m_SpotInverseCosine = 1.0f / std::cos(half);
}

float SharedLightData::GetAreaLightRange() const
{
    // Where the light falls to 0.005 of its intensity; a dimmer light reaches nowhere (the root
    // of a negative number would be NaN).
    return 0.5f * std::max(m_AreaSize.x, m_AreaSize.y) * std::sqrt(std::max(m_Intensity / 0.005f - 1.0f, 0.0f));
}

// Rebuilds everything derived from the settings: final colour, spot terms, shader data and area
// range. It reads m_LightToWorld, so UpdateTransformMatrices must run first if the light has
// moved.
void SharedLightData::Precalc()
{
    if (s_Queries->lightsUseLinearIntensity())
    {
        const ColorRGBAf temperature = m_UseColorTemperature ? CorrelatedColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1, 1, 1, 1);
        // Colour is linearised first and intensity scales the result, so doubling the intensity
        // doubles the light. Temperature tints only in this branch.
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r) * temperature.r * m_Intensity, GammaToLinearSpace(m_Color.g) * temperature.g * m_Intensity,
            GammaToLinearSpace(m_Color.b) * temperature.b * m_Intensity, m_Color.a * temperature.a * m_Intensity);
    }
    else
    {
        // Here intensity is applied before the gamma curve: colour 0.5 at intensity 2 converts
        // 1.0, where the branch above would convert 0.5 and double it. Alpha skips the curve in
        // both.
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r * m_Intensity), GammaToLinearSpace(m_Color.g * m_Intensity),
            GammaToLinearSpace(m_Color.b * m_Intensity), m_Color.a * m_Intensity);
    }
    // Must precede ComputeLightShaderData, which copies the two cone terms.
    UpdateSpotCone();
    if (m_Type < kLightSpot || m_Type > kLightArea)
        ErrorStringObject(kUnsupportedLightTypeMessage, m_OwnerInstanceID);
    else if (m_Type != kLightArea)
        ComputeLightShaderData(*this, &m_ShaderData);
    const bool gamma = GetActiveColorSpace() == kGammaColorSpace;
    // m_FinalColor is linear after either branch, so gamma rendering needs it converted back;
    // alpha passes through unchanged.
    m_ShaderColor = gamma ? ColorRGBAf(LinearToGammaSpace(m_FinalColor.r), LinearToGammaSpace(m_FinalColor.g), LinearToGammaSpace(m_FinalColor.b), m_FinalColor.a)
                          : m_FinalColor;
    // Repeated for area and unsupported types, which skip ComputeLightShaderData and would
    // otherwise keep an old range and type.
    m_ShaderData.range = m_Range;
    m_ShaderData.lightType = m_Type;
    m_AreaLightRange = GetAreaLightRange();
}

void SharedLightData::UpdateTransformMatrices(const Transform& transform)
{
    // Matrices without scale keep the transform's scale out of the direction that
    // ComputeLightShaderData reads from the Z axis.
    m_LightToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLight = transform.GetWorldToLocalMatrixNoScale();
}

int32_t SharedLightData::GetShadowResolution() const
{
    return m_Shadows.m_Resolution != -1 ? m_Shadows.m_Resolution : s_Queries->qualityShadowResolution();
}

// Works on a copy, so the stored baking output is untouched. A light not yet baked reports
// realtime, but the area rule comes last and reports baked regardless; mixedLightingMode passes
// through as stored.
LightmapBakeMode SharedLightData::GetLightmapBakeMode() const
{
    LightmapBakeMode mode = m_BakingOutput.lightmapBakeMode;
    if (!m_BakingOutput.isBaked)
        mode.lightmapBakeType = kLightBakeRealtime;
    if (m_Type == kLightArea)
        mode.lightmapBakeType = kLightBakeBaked;
    return mode;
}

void ComputeLightShaderData(const SharedLightData& light, LightShaderData* out)
{
    *out = LightShaderData();
    const Vector3f position = light.m_LightToWorld.GetPosition();
    const Vector3f forward = light.m_LightToWorld.GetAxisZ();
    out->position = Vector4f(position.x, position.y, position.z, 1.0f);
    out->direction = Vector4f(forward.x, forward.y, forward.z, 1.0f);
    out->range = light.m_Range;
    // Scales with the inverse square of the range: range 10 gives 0.25, range 5 gives 1. Zero
    // range gives 0 instead of a division by zero.
    out->attenuation = light.m_Range > 0.0f ? 25.0f / (light.m_Range * light.m_Range) : 0.0f;
    // Zero for other types, although the cotangent below is filled in for every type.
    out->spot = light.m_Type == kLightSpot ? light.m_SpotInverseCosine : 0.0f;
    out->spotCotangent = light.m_SpotCotangent;
    out->lightType = light.m_Type;
}

// Returns 2 for baked, 1 for mixed with mixedLightingMode 1, and 0 for the rest. A light set to
// mixed but not yet baked gives 0, because GetLightmapBakeMode reports it as realtime.
int32_t GetLightBakeUsage(const SharedLightData& light)
{
    const LightmapBakeMode mode = light.GetLightmapBakeMode();
    if (mode.lightmapBakeType == kLightBakeBaked)
        return 2;
    if (mode.lightmapBakeType == kLightBakeMixed && mode.mixedLightingMode == 1)
        return 1;
    return 0;
}

// The limits differ by type: a range of 0.0005 is too small for a spot light but enough for a
// point light. Types other than these two always pass.
bool LightHasExtent(const SharedLightData& light)
{
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    return true;
}

float ComputeLightImportance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    // The weights add up to 1, so white at intensity 1 scores 1 and pure green at intensity 2
    // scores 1.18. It reads the set colour, not m_FinalColor, so it needs no Precalc and ignores
    // colour temperature.
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}
