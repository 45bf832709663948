// The legacy particle part of a game description: an object's "legacyParticles" entry, read from
// the JSON and written as the engine's EllipsoidParticleEmitter, ParticleAnimator and
// ParticleRenderer through their own transfers.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
class Shader;
struct TypeRecord;

// "legacyParticles": {"ellipsoid": [x, y, z], "minSize": n, "maxSize": n, "minEnergy": s,
// "maxEnergy": s, "minEmission": n, "maxEmission": n (per second), "localVelocity": [x, y, z],
// "rndVelocity": [x, y, z], "useWorldSpace": bool, "color": [r, g, b, a] (every key of the
// animator's colour animation), "renderMode": "billboard" | "stretched" | "sortedBillboard" |
// "horizontalBillboard" | "verticalBillboard", "maxParticleSize": n}; drawn with the unlit
// vertex-colour "Kavri/Particle" material.
struct LegacyParticlesObjectDescription
{
    bool present = false;
    float ellipsoid[3] = {1, 1, 1};
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3.0f, maxEnergy = 3.0f;
    float minEmission = 50.0f, maxEmission = 50.0f;
    float localVelocity[3] = {0, 0, 0};
    float rndVelocity[3] = {0, 0, 0};
    bool useWorldSpace = true;
    float color[4] = {1, 1, 1, 1};
    int renderMode = 0;
    float maxParticleSize = 0.25f;
};

bool ReadLegacyParticlesObject(const rapidjson::Value& object, LegacyParticlesObjectDescription& out, const std::string& where, std::string& error);

// The three components, made by make, appended to the game object and to added; the renderer's
// material (drawn with shader) goes to assets.
bool AddLegacyParticleComponents(const LegacyParticlesObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error, Shader* shader,
    std::vector<Object*>* assets);
