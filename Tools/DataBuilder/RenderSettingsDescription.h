// The lighting parts of a game description: a scene's "renderSettings" entry (ambient, fog and a
// sky of six flat face colours) and a camera's "clearFlags", read from the JSON and written as the
// scene's RenderSettings and its sky material through their own transfers.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Object;
class Shader;
struct TypeRecord;

// "sky": {"front": [r, g, b, a], "back", "right", "left", "up", "down"}: the colours of the faces
// along +Z, -Z, +X, -X, +Y and -Y (the project's flat-faced sky shader), black where not given.
struct SkyDescription
{
    bool present = false;
    float faces[6][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};

// "renderSettings": {"ambientMode": "skybox" | "trilight" | "flat", "ambientSkyColor": [4],
// "ambientEquatorColor": [4], "ambientGroundColor": [4], "ambientIntensity": n,
// "fog": {"mode": "linear" | "exponential" | "exponentialSquared", "color": [4], "start": n,
// "end": n, "density": n}, "sky": {...}}. What is left out keeps the engine's default.
struct RenderSettingsDescription
{
    bool present = false;
    std::optional<int32_t> ambientMode;
    std::optional<std::array<float, 4>> ambientSkyColor, ambientEquatorColor, ambientGroundColor;
    std::optional<float> ambientIntensity;
    bool fog = false;
    std::optional<int32_t> fogMode;
    std::optional<std::array<float, 4>> fogColor;
    std::optional<float> fogStart, fogEnd, fogDensity;
    SkyDescription sky;
};

// The camera's "clearFlags": "skybox" (1), "color" (2), "depth" (3) or "nothing" (4); absent
// leaves out unchanged.
bool ReadCameraClearFlags(const rapidjson::Value& camera, int32_t& out, const std::string& where, std::string& error);
// The scene's "renderSettings", when present; false with error on a bad entry.
bool ReadRenderSettings(const rapidjson::Value& scene, RenderSettingsDescription& out, const std::string& where, std::string& error);

// The scene's RenderSettings (and, with a sky, its material over skyShader), made by make and
// handed to add for the scene's file, the material first.
bool MakeSceneRenderSettings(const RenderSettingsDescription& description, Shader* skyShader, const std::function<Object*(const TypeRecord*)>& make,
    const std::function<void(Object*)>& add, std::string& error);
