// The particle system part of a game description: an object's "particles" entry, read from the
// JSON and written as the engine's ParticleSystem through its own transfer (every module node).
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Component;
class GameObject;
class Object;
class Shader;
struct TypeRecord;

// "particles": {"duration": s, "looping": bool, "lifetime": s, "speed": n, "size": n,
// "color": [r, g, b, a], "gravityModifier": n, "rateOverTime": n, "maxParticles": n,
// "bursts": [{"time": s, "count": n, "cycles": n, "interval": s}, ...] (at most 8),
// "shape": {"type": "sphere" | "hemisphere" | "box" | "cone", "radius": n, "size": [x, y, z]},
// "seed": n (the automatic seed is then off),
// "renderer": {"renderMode": "billboard" | "stretched" | "horizontal" | "vertical" | "none",
// "sortMode": "none" | "depth" | "youngest" | "oldest", "minParticleSize": n, "maxParticleSize": n,
// "lengthScale": n, "velocityScale": n} (a ParticleSystemRenderer with the "Kavri/Particle" material),
// "collision": {"type": "planes" | "world", "mode": "3D" | "2D", "planes": ["object name", ...] (at
// most 6 objects of the same scene, whose transforms are the planes), "bounce": n, "dampen": n,
// "lifetimeLoss": n, "minKillSpeed": n, "maxKillSpeed": n, "radiusScale": n, "quality": "high" |
// "medium" | "low", "voxelSize": n, "colliderForce": n, "messages": bool} (the collision module on),
// "colorOverLifetime": {"from": [r, g, b, a], "to": [r, g, b, a]} (the colour-over-lifetime module
// on, a blend from the first colour at birth to the second at death),
// "noise": {"strength": n, "frequency": n, "scrollSpeed": n, "octaves": 1..4, "quality": 0..2}
// (the noise module on),
// "velocityOverLifetime": {"velocity": [x, y, z], "space": "local" | "world"} (constant velocities
// added over the whole life),
// "sizeOverLifetime": {"from": n, "to": n} (the size multiplier a straight line from birth to death),
// "trails": {"ratio": n, "lifetime": n, "minVertexDistance": n, "width": n, "worldSpace": bool,
// "inheritParticleColor": bool, "colorOverTrail": [r, g, b, a]} (per-particle trails, drawn with the
// particle material)}.
struct ParticleCollisionDescription
{
    bool present = false;
    int type = 0;
    int mode = 0;
    std::vector<std::string> planes;
    float bounce = 1.0f;
    float dampen = 0.0f;
    float lifetimeLoss = 0.0f;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    int quality = 0;
    float voxelSize = 0.5f;
    float colliderForce = 0.0f;
    bool messages = false;
};
struct ParticleBurstDescription
{
    float time = 0.0f;
    float count = 30.0f;
    int cycles = 1;
    float interval = 0.01f;
};

struct ParticleObjectDescription
{
    bool present = false;
    float duration = 5.0f;
    bool looping = true;
    float lifetime = 5.0f;
    float speed = 5.0f;
    float size = 1.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float gravityModifier = 0.0f;
    float rateOverTime = 10.0f;
    int maxParticles = 1000;
    std::vector<ParticleBurstDescription> bursts;
    std::string shape = "cone";
    float radius = 1.0f;
    float boxSize[3] = {1.0f, 1.0f, 1.0f};
    bool hasSeed = false;
    uint32_t seed = 0;
    bool hasRenderer = false;
    int renderMode = 0;
    int sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    ParticleCollisionDescription collision;
    bool hasColorOverLifetime = false;
    float colorFrom[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colorTo[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool hasNoise = false;
    float noiseStrength = 1.0f;
    float noiseFrequency = 0.5f;
    float noiseScrollSpeed = 0.0f;
    int noiseOctaves = 1;
    int noiseQuality = 2;
    bool hasVelocityOverLifetime = false;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    bool velocityInWorldSpace = false;
    bool hasSizeOverLifetime = false;
    float sizeFrom = 1.0f;
    float sizeTo = 1.0f;
    bool hasTrails = false;
    float trailRatio = 1.0f;
    float trailLifetime = 1.0f;
    float trailMinVertexDistance = 0.2f;
    float trailWidth = 1.0f;
    bool trailWorldSpace = false;
    bool trailInheritParticleColor = true;
    float trailColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

bool ReadParticleObject(const rapidjson::Value& object, ParticleObjectDescription& out, const std::string& where, std::string& error);

// The object's ParticleSystem, made by make (the builder's object factory), appended to the game
// object and to added; with a renderer also its ParticleSystemRenderer, whose material (drawn with
// particleShader) goes to assets.
// The collision planes of the particle systems made since the last call, named by game object:
// each name resolved through find (an object of the same scene) to its transform. False, with the
// reason, for a name that finds nothing.
bool ResolveParticleCollisionPlanes(const std::function<GameObject*(const std::string&)>& find, std::string& error);

bool AddParticleComponents(const ParticleObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error, Shader* particleShader = nullptr,
    std::vector<Object*>* assets = nullptr);
