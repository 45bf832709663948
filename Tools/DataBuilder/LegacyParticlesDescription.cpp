// Reading an object's "legacyParticles" entry and making its emitter, animator and renderer.
#include "Tools/DataBuilder/LegacyParticlesDescription.h"

#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Tools/DataBuilder/DescriptionReading.h"

namespace
{
using namespace DescriptionReading;

// Upper limit shared by the sizes, the energies and maxParticleSize; the emission rates have a
// lower limit of their own.
const double kLarge = 1e6;

// Expects exactly three numbers and stops at the first negative one. Zero is accepted, so an
// ellipsoid may be flat along an axis.
bool ReadNonNegative(const float* range, const std::string& at, std::string& error)
{
    for (int i = 0; i < 3; ++i)
        if (range[i] < 0.0f)
            return Fail(error, at, "expected numbers of at least 0");
    return true;
}
} // namespace

// A missing entry counts as success and leaves out untouched, so present keeps its false and
// AddLegacyParticleComponents later does nothing. On failure, error names the place, built from
// where and the key.
bool ReadLegacyParticlesObject(const rapidjson::Value& object, LegacyParticlesObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("legacyParticles"))
        return true;
    const JsonValue& value = object["legacyParticles"];
    const std::string at = where + ".legacyParticles";
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    // Set before the fields are checked, so the return value, not present, tells whether the
    // description can be used.
    out.present = true;
    // The position of a name is the number stored in renderMode and later written to
    // m_StretchParticles: "stretched", for example, becomes 3. Reordering this list would change
    // what existing descriptions mean.
    static const char* const kModes[] = {"billboard", "screenStretched", "sortedBillboard", "stretched", "horizontalBillboard", "verticalBillboard"};
    if (value.HasMember("renderMode"))
    {
        std::string mode;
        if (!ReadText(value, "renderMode", mode, at, error))
            return false;
        // Replaces the default mode with a value no name can have, so that an unmatched name is
        // noticed after the loop instead of silently becoming mode 0.
        out.renderMode = -1;
        for (int i = 0; i < 6; ++i)
            if (mode == kModes[i])
                out.renderMode = i;
        if (out.renderMode < 0)
            return Fail(error, at + ".renderMode", "unknown value");
    }
    // The chain stops at the first failure, so error describes that one. The ellipsoid's sign
    // check has to follow its read, while both velocities may be negative.
    if (!ReadFloatArray(value, "ellipsoid", out.ellipsoid, 3, at, error) || !ReadNonNegative(out.ellipsoid, at + ".ellipsoid", error)
        || !ReadFloatArray(value, "localVelocity", out.localVelocity, 3, at, error) || !ReadFloatArray(value, "rndVelocity", out.rndVelocity, 3, at, error)
        || !ReadFloatArray(value, "color", out.color, 4, at, error))
        return false;
    // Both ends are allowed: 0 and 1 pass, 1.01 is refused. Alpha is held to the same range as the
    // colour channels.
    for (float channel : out.color)
        if (channel < 0.0f || channel > 1.0f)
            return Fail(error, at + ".color", "expected a colour of four numbers 0..1");
    return ReadFloat(value, "minSize", out.minSize, 0.0, kLarge, at, error) && ReadFloat(value, "maxSize", out.maxSize, 0.0, kLarge, at, error)
        && ReadFloat(value, "minEnergy", out.minEnergy, 0.0, kLarge, at, error) && ReadFloat(value, "maxEnergy", out.maxEnergy, 0.0, kLarge, at, error)
        && ReadFloat(value, "minEmission", out.minEmission, 0.0, 16250.0, at, error)
        && ReadFloat(value, "maxEmission", out.maxEmission, 0.0, 16250.0, at, error) && ReadBool(value, "useWorldSpace", out.useWorldSpace, at, error)
        && ReadFloat(value, "maxParticleSize", out.maxParticleSize, 0.0, kLarge, at, error);
}

bool AddLegacyParticleComponents(const LegacyParticlesObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error, Shader* shader,
    std::vector<Object*>* assets)
{
    if (!description.present)
        return true;
    // All four objects are requested before any is tested, so a single check below covers them
    // together with shader and assets.
    EllipsoidParticleEmitter* emitter = static_cast<EllipsoidParticleEmitter*>(make(&kTypeRecordEllipsoidParticleEmitter));
    ParticleAnimator* animator = static_cast<ParticleAnimator*>(make(&kTypeRecordParticleAnimator));
    ParticleRenderer* renderer = static_cast<ParticleRenderer*>(make(&kTypeRecordParticleRenderer));
    Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
    // Tested before anything is attached, so on failure gameObject, added and assets are
    // unchanged.
    if (emitter == nullptr || animator == nullptr || renderer == nullptr || material == nullptr || shader == nullptr || assets == nullptr)
    {
        error = "the engine cannot make legacy particle components, materials or shaders";
        return false;
    }
    emitter->ellipsoid = Vector3f(description.ellipsoid[0], description.ellipsoid[1], description.ellipsoid[2]);
    emitter->minSize = description.minSize;
    emitter->maxSize = description.maxSize;
    emitter->minEnergy = description.minEnergy;
    emitter->maxEnergy = description.maxEnergy;
    emitter->minEmission = description.minEmission;
    emitter->maxEmission = description.maxEmission;
    emitter->localVelocity = Vector3f(description.localVelocity[0], description.localVelocity[1], description.localVelocity[2]);
    emitter->rndVelocity = Vector3f(description.rndVelocity[0], description.rndVelocity[1], description.rndVelocity[2]);
    emitter->useWorldSpace = description.useWorldSpace;

    const ColorRGBA32 color = LegacyColorToBytes(ColorRGBAf(description.color[0], description.color[1], description.color[2], description.color[3]));
    // Every key gets the same colour, so the animation switched on below yields one constant
    // colour over a particle's life.
    for (ColorRGBA32& key : animator->colorAnimation)
        key = color;
    animator->doesAnimateColor = true;

    // Must come before the fields are written, as a later Reset would put their defaults back.
    // CheckConsistency follows the writes so that it sees the described values.
    renderer->Reset();
    renderer->m_StretchParticles = description.renderMode;
    renderer->m_MaxParticleSize = description.maxParticleSize;
    renderer->CheckConsistency();
    // An object called "Smoke" gets "Smoke Legacy Particle Material".
    material->SetName((std::string(gameObject.GetName()) + " Legacy Particle Material").c_str());
    material->SetShader(shader);
    assets->push_back(material);
    // The slot has to exist before slot 0 is filled. The renderer is given the material's instance
    // ID, not a pointer, and the material itself is handed to the caller through assets.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material->GetInstanceID());

    // The casts give the list a single element type, which the loop needs. Components are attached
    // and reported in the order emitter, animator, renderer.
    for (Component* component : {static_cast<Component*>(emitter), static_cast<Component*>(animator), static_cast<Component*>(renderer)})
    {
        gameObject.AppendComponentWithoutNotification(component);
        added.push_back(component);
    }
    return true;
}
