// The baked lighting part of a game description: a scene's "lightProbes" entry (probe positions,
// the tetrahedra that fill their hull and one colour per probe), read from the JSON and written as
// the scene's LightProbes asset and the LightmapSettings that names it, through their own transfers.
#pragma once

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Object;
struct TypeRecord;

// "lightProbes": {"positions": [[x, y, z], ...], "tetrahedra": [[a, b, c, d], ...],
// "colors": [[r, g, b], ...]}: every probe lights with its colour in every direction (the
// constant term of its SH, linear).
struct LightProbesDescription
{
    bool present = false;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<int32_t, 4>> tetrahedra;
    std::vector<std::array<float, 3>> colors;
};

// The scene's "lightProbes", when present; false with error on a bad entry (a tetrahedron naming
// a probe that does not exist, a colour count other than the probe count).
bool ReadLightProbes(const rapidjson::Value& scene, LightProbesDescription& out, const std::string& where, std::string& error);

// The scene's LightProbes asset and its LightmapSettings, made by make and handed to add for the
// scene's file, the asset first.
bool MakeSceneLightProbes(const LightProbesDescription& description, const std::function<Object*(const TypeRecord*)>& make,
    const std::function<void(Object*)>& add, std::string& error);
