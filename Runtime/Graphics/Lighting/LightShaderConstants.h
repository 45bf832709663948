// Per-light shader constants: the built-in values and keywords one light gives an object drawn
// by the built-in render loops (forward add, vertex-lit, colour and cookie), the light's vertex
// light record, scissor rectangles and the attenuation functions. Plain computation over the
// light's shared record; values go to the calling thread's device block.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class GfxDevice;
class SharedLightData;
struct ShaderPassContext;
struct TexturePropertyInfo;
struct RectInt;

// Built-in keyword bits of the first keyword word.
enum LightKeywordBit : uint32_t
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordVertexLightOn = 21,
};

// Kept per light and rebuilt whenever its derived values are: 16 words.
struct VertexLightRecord
{
    Vector4f position;
    Vector4f spotDirection;
    ColorRGBAf color;
    float range;
    float quadraticAttenuation;
    float spotAngle;
    int32_t lightType;
};
static_assert(sizeof(VertexLightRecord) == 64, "a vertex light record is 16 words");

enum { kMaxVertexLights = 8 };

// Clears the five light keywords and sets the one of the light's type and cookie.
void SetLightKeywords(const SharedLightData& light, ShaderPassContext& state);
// False (matrix untouched) for a directional light without cookie and for area lights.
bool ComputeLightCookieMatrix(const SharedLightData& light, Matrix4x4f& out);
// Every value of one additional per-pixel light; colour from the light's record.
void SetupForwardAddLight(const SharedLightData& light, const VertexLightRecord& record, float intensityMultiplier,
    ShaderPassContext& state, const TexturePropertyInfo* cookie, const TexturePropertyInfo* defaultSpotCookie,
    const TexturePropertyInfo* attenuationTexture);
// "_LightColor0" and "_LightTexture0" only.
void SetLightColorAndTexture(const SharedLightData& light, const VertexLightRecord& record, float intensityMultiplier,
    ShaderPassContext& state, const TexturePropertyInfo* cookie, const TexturePropertyInfo* defaultSpotCookie,
    const TexturePropertyInfo* attenuationTexture);
void BuildVertexLightRecord(const SharedLightData& light, VertexLightRecord& record);
// count at most 8; lights in view space through the current "kavri_MatrixV".
void SetupVertexLitLights(int32_t count, const VertexLightRecord* records, ShaderPassContext& state);
void SetLightScissorRect(const Rectf* normalizedRects, bool perEye, const Rectf& cameraPixelRect, bool addOrigin, GfxDevice& device);
void SetOrDisableScissor(bool enable, const RectInt& rect, GfxDevice& device);

// 1 / (1 + 25 x) faded to 0 from x = 0.64 to 1, 0 above 1 (x: normalised squared distance).
float PointLightAttenuation(float normalizedSquaredDistance);
// Per component 1 / (1 + 25 a / b).
Vector4f LightAttenuation4(const Vector4f& squaredDistances, const Vector4f& squaredRanges);
// 0, +1000, -1000 for render modes 0, 1, 2.
float GetLightRenderModeBias(int32_t renderMode);
bool LightHasEffectiveRange(const SharedLightData& light);
int32_t GetLightShadowMixingClass(const SharedLightData& light);

// A fully saturated colour of a random hue with the given value; the state is four xorshift words.
ColorRGBAf RandomHueColor(float value, uint32_t state[4]);
ColorRGBAf RandomHueColor(uint32_t seed);
