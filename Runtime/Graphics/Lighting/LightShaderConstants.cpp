// Per-light shader constants over the light's shared record and the device's built-in values.
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStereoState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace
{
// Turns one light's shared data into shader inputs: built-in vectors and matrices, keyword bits
// and a texture binding. BuildVertexLightRecord condenses a light into a record, and both the
// forward-add path and SetupVertexLitLights take their colour from it, so records must be built
// before either runs. SetupForwardAddLight handles one light by combining the position, cookie
// matrix, keyword and colour steps. SetupVertexLitLights packs up to eight records and reads the
// view matrix from the same value block it writes, so that matrix must already be current.
// Scissor, attenuation, classification and random-colour helpers stand apart.
const uint32_t kLightKeywordMask = (1u << kLightKeywordSpot) | (1u << kLightKeywordDirectional)
    | (1u << kLightKeywordDirectionalCookie) | (1u << kLightKeywordPoint) | (1u << kLightKeywordPointCookie);

void SetKeywordBits(ShaderPassContext& state, int32_t lightType, bool hasCookie)
{
    uint32_t& word = state.keywords.words[0];
    // Clearing all five bits first keeps a previous light's keyword from surviving beside the new
    // one. Types without a case, area lights included, end with none set, and other bits of the
    // word are kept.
    word &= ~kLightKeywordMask;
    switch (lightType)
    {
    case kLightSpot:
        // A spot light has one keyword whether or not it has a cookie; hasCookie matters only for
        // directional and point lights.
        word |= 1u << kLightKeywordSpot;
        break;
    case kLightDirectional:
        word |= 1u << (hasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        break;
    case kLightPoint:
        word |= 1u << (hasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
        break;
    default:
        break;
    }
}

void SetVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
{
    values.vectors[index] = value;
    // Code that writes the block without going through here has to raise this flag itself.
    values.dirty = 1;
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

Vector4f MultiplyVector4(const Matrix4x4f& m, const Vector4f& v)
{
    // Elements are column-major: m[12] to m[14] hold the translation, which v.w scales. A w of 0
    // therefore rotates a direction without moving it.
    return Vector4f(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
        m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

// The upper 3x3 applied to a direction, negated: a view-space direction towards the light.
Vector4f NegatedViewDirection(const Matrix4x4f& view, const Vector4f& direction)
{
    const Vector4f d = MultiplyVector4(view, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    return Vector4f(-d.x, -d.y, -d.z, 0.0f);
}

// A null result means no texture is to be bound. Without a cookie, a point light falls back to the
// attenuation texture and a spot light to the default cookie, while a directional light needs
// none.
const TexturePropertyInfo* ChooseLightTexture(const SharedLightData& light, const TexturePropertyInfo* cookie,
    const TexturePropertyInfo* defaultSpotCookie, const TexturePropertyInfo* attenuationTexture)
{
    switch (light.m_Type)
    {
    case kLightDirectional:
        return light.m_HasCookie ? cookie : nullptr;
    case kLightPoint:
        return light.m_HasCookie ? cookie : attenuationTexture;
    case kLightSpot:
        return light.m_HasCookie ? cookie : defaultSpotCookie;
    default:
        return nullptr;
    }
}

void SetLightTexture(ShaderPassContext& state, const TexturePropertyInfo* binding)
{
    // Returning here leaves whatever "_LightTexture0" the property sheet already held.
    if (binding == nullptr)
        return;
    // Being a function-local static, the name object is constructed once, on the first call that
    // has a texture to bind.
    static FastPropertyName s_LightTexture0("_LightTexture0");
    TexturePropertyNameSet names;
    names.name = s_LightTexture0.index;
    state.properties.SetTextureInfo(names, binding);
}

float RangeOf(const SharedLightData& light)
{
    return light.m_Type == kLightArea ? light.GetAreaLightRange() : light.m_Range;
}
}

void SetLightKeywords(const SharedLightData& light, ShaderPassContext& state)
{
    SetKeywordBits(state, light.m_Type, light.m_HasCookie);
}

// Builds a world-to-cookie transform by applying world-to-light first, then a scale, then a step
// specific to the light type. The caller must check the result, since out is not written when it
// is false.
bool ComputeLightCookieMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightDirectional:
    {
        if (!light.m_HasCookie)
            return false;
        const float inverseSize = 1.0f / light.m_CookieSize;
        // Maps the cookie's extent to 0..1 around the light axis. With a cookie size of 10,
        // light-space x = -5 scales to -0.5 and shifts to 0, while x = 5 ends at 1. The zero z
        // scale discards depth along the light.
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scaled;
        MultiplyMatrices4x4Scalar(scale, light.m_WorldToLight, scaled);
        MultiplyMatrices4x4Scalar(translate, scaled, out);
        return true;
    }
    case kLightPoint:
    {
        const float inverseRange = 1.0f / light.m_Range;
        // Dividing by the range puts the edge of the light at length 1. At range 10, a point 5
        // units away gets length 0.5, whose square, 0.25, is the kind of input
        // PointLightAttenuation takes.
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        MultiplyMatrices4x4Scalar(scale, light.m_WorldToLight, out);
        return true;
    }
    case kLightSpot:
    {
        const float inverseRange = 1.0f / RangeOf(light);
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        Matrix4x4f projection = Matrix4x4f::identity;
        // Makes w proportional to depth, so that x / w and y / w are cone coordinates. With a
        // cotangent of 1, scaled x = 0.5 and z = 0.5 give w = 1 and x / w = 0.5. Clearing element
        // (3, 3) removes the constant term, so w depends on z alone.
        projection.Get(3, 2) = 2.0f / light.m_SpotCotangent;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scaled;
        MultiplyMatrices4x4Scalar(scale, light.m_WorldToLight, scaled);
        MultiplyMatrices4x4Scalar(projection, scaled, out);
        return true;
    }
    default:
        return false;
    }
}

void SetLightColorAndTexture(const SharedLightData& light, const VertexLightRecord& record, float intensityMultiplier,
    ShaderPassContext& state, const TexturePropertyInfo* cookie, const TexturePropertyInfo* defaultSpotCookie,
    const TexturePropertyInfo* attenuationTexture)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    const ColorRGBAf& c = record.color;
    // The record's colour has already been converted for the active colour space, so the
    // multiplier acts on the converted value. It scales alpha as well.
    SetVector(values, kShaderVecMainLightColor0,
        Vector4f(c.r * intensityMultiplier, c.g * intensityMultiplier, c.b * intensityMultiplier, c.a * intensityMultiplier));
    SetLightTexture(state, ChooseLightTexture(light, cookie, defaultSpotCookie, attenuationTexture));
}

void SetupForwardAddLight(const SharedLightData& light, const VertexLightRecord& record, float intensityMultiplier,
    ShaderPassContext& state, const TexturePropertyInfo* cookie, const TexturePropertyInfo* defaultSpotCookie,
    const TexturePropertyInfo* attenuationTexture)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    const Vector3f forward = light.m_LightToWorld.GetAxisZ();
    const Vector3f position = light.m_LightToWorld.GetPosition();
    // The w component tells the two meanings apart: 0 marks a direction towards the light, 1 a
    // world position.
    SetVector(values, kShaderVecWorldSpaceLightPos0,
        light.m_Type == kLightDirectional ? Vector4f(-forward.x, -forward.y, -forward.z, 0.0f)
                                          : Vector4f(position.x, position.y, position.z, 1.0f));
    Matrix4x4f cookieMatrix;
    // When no matrix is produced, the block keeps the one from an earlier light.
    if (ComputeLightCookieMatrix(light, cookieMatrix))
    {
        values.matrices[kShaderMatWorldToLight] = cookieMatrix;
        values.dirty = 1;
    }
    SetLightKeywords(light, state);
    SetLightColorAndTexture(light, record, intensityMultiplier, state, cookie, defaultSpotCookie, attenuationTexture);
}

// Fills the record in the form SetupVertexLitLights expects, with position and direction still in
// world space. Colour and range are written for every type, after the switch.
void BuildVertexLightRecord(const SharedLightData& light, VertexLightRecord& record)
{
    record.lightType = light.m_Type;
    const float range = RangeOf(light);
    const Vector3f forward = light.m_LightToWorld.GetAxisZ();
    const Vector3f position = light.m_LightToWorld.GetPosition();
    switch (light.m_Type)
    {
    case kLightSpot:
        record.position = Vector4f(position.x, position.y, position.z, 1.0f);
        record.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        record.spotAngle = light.m_SpotAngle;
        // Gives the same falloff as PointLightAttenuation before its fade. Range 10 yields 0.25,
        // so at distance 5 the result is 1 / (1 + 0.25 * 25), about 0.138.
        record.quadraticAttenuation = 25.0f / (range * range);
        break;
    case kLightDirectional:
        // For a directional light this holds the forward axis, not a place; SetupVertexLitLights
        // negates it to point towards the light.
        record.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        record.quadraticAttenuation = 0.0f;
        // A negative angle marks the record as not a spot, because SetupVertexLitLights tests for
        // an angle above 0. The spot direction below is then only a filler.
        record.spotAngle = -1.0f;
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case kLightPoint:
        record.position = Vector4f(position.x, position.y, position.z, 1.0f);
        record.spotAngle = -1.0f;
        record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        record.quadraticAttenuation = 25.0f / (range * range);
        break;
    case kLightArea:
        // Position, spot direction, spot angle and attenuation keep whatever the record held
        // before.
        break;
    default:
        ErrorStringObject("Unsupported light type", light.m_OwnerInstanceID);
        break;
    }
    ColorRGBAf color = light.m_FinalColor;
    // The final colour is treated as linear and converted only when rendering in gamma space.
    // Alpha is left as it is.
    if (GetActiveColorSpace() == kGammaColorSpace)
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    record.color = color;
    record.range = range;
}

void SetupVertexLitLights(int32_t count, const VertexLightRecord* records, ShaderPassContext& state)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    const Matrix4x4f& view = values.matrices[kShaderMatMatrixV];
    bool sawPointOrSpot = false;
    bool sawSpot = false;
    // Bounds the count to the eight slots per vector array: -1 becomes 0 and 12 becomes 8. Records
    // beyond the eighth are ignored, so their order decides which lights are kept.
    const int32_t lit = count < 0 ? 0 : (count > kMaxVertexLights ? kMaxVertexLights : count);
    for (int32_t i = 0; i < lit; ++i)
    {
        const VertexLightRecord& record = records[i];
        values.vectors[kShaderVecLightColor0 + i] = ToVector(record.color);
        if (record.lightType == kLightDirectional)
            values.vectors[kShaderVecLightPosition0 + i] = NegatedViewDirection(view, record.position);
        else
        {
            Vector4f p = MultiplyVector4(view, Vector4f(record.position.x, record.position.y, record.position.z, 1.0f));
            p.w = 1.0f;
            values.vectors[kShaderVecLightPosition0 + i] = p;
            sawPointOrSpot = true;
        }
        const float rangeSquared = record.range * record.range;
        if (record.spotAngle > 0.0f)
        {
            values.vectors[kShaderVecSpotDirection0 + i] = NegatedViewDirection(view, record.spotDirection);
            // Converts the full cone angle to radians, then takes cosines of the half and quarter
            // angles. For 60 degrees, outer is cos 30 = 0.866, the difference from cos 15 is about
            // 0.0999 and k is about 10. Then (cosine - outer) * k rises from 0 at the cone's edge
            // to 1 halfway in to the axis.
            const float t = record.spotAngle * 2.0f * 3.14159265358979f / 360.0f;
            const float outer = std::cos(t * 0.5f);
            const float difference = std::cos(t * 0.25f) - outer;
            // For a tiny angle both cosines can round to the same value; using 1 avoids a division
            // by zero.
            const float k = difference == 0.0f ? 1.0f : 1.0f / difference;
            values.vectors[kShaderVecLightAtten0 + i] = Vector4f(outer, k, record.quadraticAttenuation, rangeSquared);
            sawSpot = true;
        }
        else
        {
            values.vectors[kShaderVecSpotDirection0 + i] = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
            // No cosine is below -1, so this outer limit excludes no direction.
            values.vectors[kShaderVecLightAtten0 + i] = Vector4f(-1.0f, 1.0f, record.quadraticAttenuation, rangeSquared);
        }
    }
    // Blackens the unused slots so that lights left from an earlier, longer list add no colour.
    // Their spot direction and attenuation are not reset.
    for (int32_t i = lit; i < kMaxVertexLights; ++i)
    {
        values.vectors[kShaderVecLightPosition0 + i] = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
        values.vectors[kShaderVecLightColor0 + i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    values.vectors[kShaderVecVertexLightParams] = Vector4f(float(lit), 0.0f, 1.0f, 0.0f);
    // The loops write the vectors directly, so the block is marked once here.
    values.dirty = 1;
    uint32_t& word = state.keywords.words[0];
    word &= ~kLightKeywordMask;
    // One keyword covers the whole set, and a spot outranks the rest: one spot among several point
    // lights selects the spot keyword. With directional lights only, or no lights, none is set.
    if (sawSpot)
        word |= 1u << kLightKeywordSpot;
    else if (sawPointOrSpot)
        word |= 1u << kLightKeywordPoint;
}

void SetLightScissorRect(const Rectf* normalizedRects, bool perEye, const Rectf& cameraPixelRect, bool addOrigin, GfxDevice& device)
{
    // The second rectangle is read only for the right eye with perEye set, so the array needs two
    // entries in that case and one otherwise.
    const Rectf& source = normalizedRects[perEye && device.GetStereoState().GetCurrentEye() == kStereoEyeRight ? 1 : 0];
    // Scales fractions of the camera rectangle to pixels. For a camera 800 wide at x = 100, a
    // source x of 0.25 and width of 0.5 give x = 200 and width 400; adding the origin moves x to
    // 300.
    Rectf rect(source.x * cameraPixelRect.width, source.y * cameraPixelRect.height, source.width * cameraPixelRect.width,
        source.height * cameraPixelRect.height);
    if (addOrigin)
    {
        rect.x += cameraPixelRect.x;
        rect.y += cameraPixelRect.y;
    }
    device.SetScissorRect(RectfToRectIntRounded(rect));
}

void SetOrDisableScissor(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

float PointLightAttenuation(float x)
{
    if (x > 1.0f)
        return 0.0f;
    float value = 1.0f / (1.0f + 25.0f * x);
    // 0.64 is 0.8 squared, so the fade covers the last fifth of the range. The factor is 1 at x =
    // 0.64 and 0 at x = 1, which joins both ends without a jump. At x = 0.82 it is 0.5, turning
    // about 0.047 into 0.023.
    if (x >= 0.64f)
        value *= 1.0f - (x - 0.64f) / 0.36f;
    return value;
}

// Unlike PointLightAttenuation this has no fade or cut-off: at a distance equal to the range the
// result is still 1 / 26. Each component of b must be non-zero.
Vector4f LightAttenuation4(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(1.0f / (1.0f + 25.0f * a.x / b.x), 1.0f / (1.0f + 25.0f * a.y / b.y), 1.0f / (1.0f + 25.0f * a.z / b.z),
        1.0f / (1.0f + 25.0f * a.w / b.w));
}

float GetLightRenderModeBias(int32_t renderMode)
{
    static const float kBias[3] = {0.0f, 1000.0f, -1000.0f};
    // The bounds test comes before the table lookup, so an unknown mode gets no bias.
    return renderMode >= 0 && renderMode < 3 ? kBias[renderMode] : 0.0f;
}

// The range is a divisor in ComputeLightCookieMatrix and BuildVertexLightRecord, so a value near
// zero is rejected here for spot and point lights. A spot must also have a usable cone angle;
// other types pass untested.
bool LightHasEffectiveRange(const SharedLightData& light)
{
    switch (light.m_Type)
    {
    case kLightSpot:
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    case kLightPoint:
        return light.m_Range >= 1e-8f;
    default:
        return true;
    }
}

int32_t GetLightShadowMixingClass(const SharedLightData& light)
{
    // Decided before the bake mode is read, so an area light is in class 2 whatever its bake
    // setting.
    if (light.m_Type == kLightArea)
        return 2;
    const LightmapBakeMode mode = light.GetLightmapBakeMode();
    switch (mode.lightmapBakeType)
    {
    case kLightBakeRealtime:
        return 0;
    case kLightBakeMixed:
        // A mixed light has its own class only under mixed lighting mode 1; otherwise it is
        // classed like a realtime one.
        return mode.mixedLightingMode == 1 ? 1 : 0;
    case kLightBakeBaked:
        return 2;
    default:
        return 0;
    }
}

namespace
{
// Converts hue to RGB at full saturation: in each 60-degree sector one channel equals value, one
// is 0 and the third ramps. Hue 90 with value 1 gives sector 1.5, index 1 and f = 0.5, hence (0.5,
// 1, 0). The hue must not be negative.
ColorRGBAf SaturatedHue(float hueDegrees, float value)
{
    const float sector = hueDegrees / 60.0f;
    // The remainder wraps a hue of 360 back to sector 0, the same red as hue 0.
    const int index = static_cast<int>(sector) % 6;
    const float f = sector - std::floor(sector);
    const float rising = value * f;
    const float falling = value * (1.0f - f);
    switch (index)
    {
    case 0: return ColorRGBAf(value, rising, 0.0f, 1.0f);
    case 1: return ColorRGBAf(falling, value, 0.0f, 1.0f);
    case 2: return ColorRGBAf(0.0f, value, rising, 1.0f);
    case 3: return ColorRGBAf(0.0f, falling, value, 1.0f);
    case 4: return ColorRGBAf(rising, 0.0f, value, 1.0f);
    default: return ColorRGBAf(value, 0.0f, falling, 1.0f);
    }
}

float HueOfWord(uint32_t w)
{
    // The low 23 bits become a fraction in 0..1, since the factor is 2 to the power -23. For
    // example, 0x400000 gives 0.5 and a hue of 180.
    return static_cast<float>(w & 0x7FFFFFu) * 1.192093e-7f * 360.0f;
}
}

// Advances the caller's state by one xorshift step, so successive calls give a sequence. The state
// must not be four zero words, which would stay zero and repeat the same hue.
ColorRGBAf RandomHueColor(float value, uint32_t state[4])
{
    // Has to be computed before the words shift down, because state[0] is overwritten next.
    const uint32_t t = state[0] ^ (state[0] << 11);
    state[0] = state[1];
    state[1] = state[2];
    state[2] = state[3];
    state[3] = state[3] ^ (state[3] >> 19) ^ t ^ (t >> 8);
    return SaturatedHue(HueOfWord(state[3]), value);
}

ColorRGBAf RandomHueColor(uint32_t seed)
{
    // Stands in for the fourth state word. The result equals the first step of the stateful
    // overload with state[0] = seed and state[3] = u, as the middle two words do not affect that
    // step. The unsigned arithmetic wraps by definition, so any seed is valid and always gives the
    // same colour.
    const uint32_t u = seed * 1790253981u + 1900727103u;
    const uint32_t t = seed ^ (seed << 11);
    const uint32_t w = t ^ (t >> 8) ^ u ^ (u >> 19);
    return SaturatedHue(HueOfWord(w), 0.5f);
}
