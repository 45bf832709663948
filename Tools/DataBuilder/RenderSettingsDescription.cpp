// The data builder's lighting entries: a scene's render settings with its sky, a camera's clearing.
#include "Tools/DataBuilder/RenderSettingsDescription.h"

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Tools/DataWriter/SkyboxShader.h"

#include <cmath>
#include <cstring>

namespace
{
// Reads a scene's lighting and a camera's clearing from JSON into plain descriptions, then turns a
// lighting description into engine objects. The small readers share one convention: an absent key
// succeeds and leaves the output alone, while a bad value fills error with its place and returns
// false, which ends the whole read. Optional fields carry the difference between given and left
// out through to MakeSceneRenderSettings, which overwrites the engine's value only where one was
// given. The sky material is made before the settings because the settings refer to it by instance
// ID.
typedef rapidjson::Value JsonValue;

// Returns false in every case, so that a reader can report and leave in one statement. With where
// "scene.fog.end" the text becomes "scene.fog.end: expected a number".
bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

bool ReadNumber(const JsonValue& object, const char* key, std::optional<float>& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // The type is tested first because rapidjson's GetDouble requires a number.
    if (!object[key].IsNumber() || !std::isfinite(object[key].GetDouble()))
        return Fail(error, where + "." + key, "expected a number");
    out = static_cast<float>(object[key].GetDouble());
    return true;
}

// The key must exist, since rapidjson's operator[] does not allow a missing member; callers check
// that first. On failure out may already hold the channels read before the bad one.
bool ReadColor(const JsonValue& object, const char* key, float (&out)[4], const std::string& where, std::string& error)
{
    const JsonValue& array = object[key];
    if (!array.IsArray() || array.Size() != 4)
        return Fail(error, where + "." + key, "expected 4 numbers");
    for (rapidjson::SizeType i = 0; i < 4; ++i)
    {
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()))
            return Fail(error, where + "." + key, "expected 4 numbers");
        out[i] = static_cast<float>(array[i].GetDouble());
    }
    return true;
}

bool ReadColor(const JsonValue& object, const char* key, std::optional<std::array<float, 4>>& out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // Reading goes through a local array, so a colour with a bad third channel leaves out empty
    // and not half filled.
    float color[4];
    if (!ReadColor(object, key, color, where, error))
        return false;
    out = std::array<float, 4>{color[0], color[1], color[2], color[3]};
    return true;
}

// A named choice: the value of the name in names, false with the names listed when it is none.
template<size_t N>
bool ReadChoice(const JsonValue& object, const char* key, const char* const (&names)[N], const int32_t (&values)[N], std::optional<int32_t>& out,
    const std::string& where, const char* expected, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    // A value that is not a string skips the search and ends in the same failure as an unknown
    // name. The names and values arrays are parallel: the index of the match picks the value.
    if (object[key].IsString())
        for (size_t i = 0; i < N; ++i)
            if (std::strcmp(object[key].GetString(), names[i]) == 0)
            {
                out = values[i];
                return true;
            }
    return Fail(error, where + "." + key, expected);
}

ColorRGBAf ToColor(const std::array<float, 4>& color) { return ColorRGBAf(color[0], color[1], color[2], color[3]); }

// The sky shader's face order.
const char* const kSkyFaceKeys[6] = {"front", "back", "right", "left", "up", "down"};
} // namespace

bool ReadCameraClearFlags(const JsonValue& camera, int32_t& out, const std::string& where, std::string& error)
{
    static const char* const kNames[] = {"skybox", "color", "depth", "nothing"};
    static const int32_t kValues[] = {1, 2, 3, 4};
    // The local optional tells an absent key from a given one, so that out keeps the caller's
    // default when the camera has no "clearFlags".
    std::optional<int32_t> flags;
    if (!ReadChoice(camera, "clearFlags", kNames, kValues, flags, where, "expected \"skybox\", \"color\", \"depth\" or \"nothing\"", error))
        return false;
    if (flags)
        out = *flags;
    return true;
}

// Fills out as it goes, so after a false return it can be partly written, with present already
// true, and should be discarded.
bool ReadRenderSettings(const JsonValue& scene, RenderSettingsDescription& out, const std::string& where, std::string& error)
{
    if (!scene.HasMember("renderSettings"))
        return true;
    const JsonValue& settings = scene["renderSettings"];
    const std::string at = where + ".renderSettings";
    if (!settings.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    static const char* const kAmbientNames[] = {"skybox", "trilight", "flat"};
    // The values are not consecutive: "flat" is at index 2 but is stored as 3. Keep both arrays in
    // the same order when adding a mode.
    static const int32_t kAmbientModes[] = {0, 1, 3};
    if (!ReadChoice(settings, "ambientMode", kAmbientNames, kAmbientModes, out.ambientMode, at, "expected \"skybox\", \"trilight\" or \"flat\"", error)
        || !ReadColor(settings, "ambientSkyColor", out.ambientSkyColor, at, error)
        || !ReadColor(settings, "ambientEquatorColor", out.ambientEquatorColor, at, error)
        || !ReadColor(settings, "ambientGroundColor", out.ambientGroundColor, at, error)
        || !ReadNumber(settings, "ambientIntensity", out.ambientIntensity, at, error))
        return false;
    // Both ends are allowed, so 0 and 8 pass while -1 and 8.5 are refused. An intensity left out
    // is not checked.
    if (out.ambientIntensity && !(*out.ambientIntensity >= 0.0f && *out.ambientIntensity <= 8.0f))
        return Fail(error, at + ".ambientIntensity", "expected a number from 0 to 8");
    if (settings.HasMember("fog"))
    {
        const JsonValue& fog = settings["fog"];
        const std::string fogAt = at + ".fog";
        if (!fog.IsObject())
            return Fail(error, fogAt, "expected an object");
        // The mere presence of the object turns fog on: "fog": {} gives fog with the engine's own
        // mode, colour and distances.
        out.fog = true;
        static const char* const kFogNames[] = {"linear", "exponential", "exponentialSquared"};
        static const int32_t kFogModes[] = {1, 2, 3};
        if (!ReadChoice(fog, "mode", kFogNames, kFogModes, out.fogMode, fogAt, "expected \"linear\", \"exponential\" or \"exponentialSquared\"", error)
            || !ReadColor(fog, "color", out.fogColor, fogAt, error) || !ReadNumber(fog, "start", out.fogStart, fogAt, error)
            || !ReadNumber(fog, "end", out.fogEnd, fogAt, error) || !ReadNumber(fog, "density", out.fogDensity, fogAt, error))
            return false;
    }
    if (settings.HasMember("sky"))
    {
        const JsonValue& sky = settings["sky"];
        const std::string skyAt = at + ".sky";
        if (!sky.IsObject())
            return Fail(error, skyAt, "expected an object of face colours");
        out.sky.present = true;
        // Walks the members that are there and does not look up the six known keys, so that a
        // misspelt face is refused. Faces not named keep the black of SkyDescription's
        // initializer.
        for (auto it = sky.MemberBegin(); it != sky.MemberEnd(); ++it)
        {
            int face = -1;
            // Once a name matches, later rounds keep the index: "up" sets face to 4 at i = 4 and i
            // = 5 leaves it there. It stays -1 when no name matches.
            for (int i = 0; i < 6; ++i)
                face = std::strcmp(it->name.GetString(), kSkyFaceKeys[i]) == 0 ? i : face;
            if (face < 0)
                return Fail(error, skyAt + "." + it->name.GetString(), "expected front, back, right, left, up or down");
            if (!ReadColor(sky, kSkyFaceKeys[face], out.sky.faces[face], skyAt, error))
                return false;
        }
    }
    return true;
}

// Returns true without making anything when the scene had no entry. make must return an object of
// the requested type or null, because its result is cast unchecked. skyShader may be null as long
// as the description has no sky.
bool MakeSceneRenderSettings(const RenderSettingsDescription& description, Shader* skyShader, const std::function<Object*(const TypeRecord*)>& make,
    const std::function<void(Object*)>& add, std::string& error)
{
    if (!description.present)
        return true;
    Material* sky = nullptr;
    if (description.sky.present)
    {
        sky = static_cast<Material*>(make(Material::GetTypeRecord()));
        if (sky == nullptr || skyShader == nullptr)
        {
            error = "the engine cannot make the sky's material";
            return false;
        }
        sky->SetName("Sky");
        sky->SetShader(skyShader);
        for (int face = 0; face < 6; ++face)
        {
            const float* color = description.sky.faces[face];
            // All six colours are written, including the black of faces not named. The face index
            // is shared by kSkyFaceKeys, the faces array and kFlatFaceSkyColorNames, so their
            // orders must agree.
            sky->GetSavedProperties().m_Colors[PropertyNameToID(kFlatFaceSkyColorNames[face])] = ColorRGBAf(color[0], color[1], color[2], color[3]);
        }
        // The material goes to add before the settings do; the scene's tests count on that order
        // when they look objects up by local ID.
        add(sky);
    }
    RenderSettings* settings = static_cast<RenderSettings*>(make(RenderSettings::GetTypeRecord()));
    if (settings == nullptr)
    {
        error = "the engine cannot make render settings";
        return false;
    }
    // The player falls back to the built-in spot cookie; the builder has none to point at.
    settings->m_SpotCookie = 0;
    // From here on a field is assigned only if its optional is set; otherwise the value the object
    // came with from make stays.
    if (description.ambientMode)
        settings->m_AmbientMode = *description.ambientMode;
    if (description.ambientSkyColor)
        settings->m_AmbientSkyColor = ToColor(*description.ambientSkyColor);
    if (description.ambientEquatorColor)
        settings->m_AmbientEquatorColor = ToColor(*description.ambientEquatorColor);
    if (description.ambientGroundColor)
        settings->m_AmbientGroundColor = ToColor(*description.ambientGroundColor);
    if (description.ambientIntensity)
        settings->m_AmbientIntensity = *description.ambientIntensity;
    // Assigned unconditionally, as fog is a plain bool: without a "fog" entry the scene has fog
    // off.
    settings->m_Fog = description.fog;
    if (description.fogMode)
        settings->m_FogMode = *description.fogMode;
    if (description.fogColor)
        settings->m_FogColor = ToColor(*description.fogColor);
    if (description.fogStart)
        settings->m_LinearFogStart = *description.fogStart;
    if (description.fogEnd)
        settings->m_LinearFogEnd = *description.fogEnd;
    if (description.fogDensity)
        settings->m_FogDensity = *description.fogDensity;
    // 0 stands for no sky material.
    settings->m_SkyboxMaterial = sky != nullptr ? sky->GetInstanceID() : 0;
    add(settings);
    return true;
}
