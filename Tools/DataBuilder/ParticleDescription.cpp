// Reading an object's "particles" entry and making its ParticleSystem.
#include "Tools/DataBuilder/ParticleDescription.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include <cmath>

namespace
{
using namespace DescriptionReading;

// Copies a fixed-length array of numbers into out. A missing key counts as success and leaves out
// as it was, so the defaults in the description structs stand. The length must match exactly: a
// "color" of three numbers fails rather than getting a default alpha. Elements are written as they
// are checked, so a bad third element leaves the first two already replaced.
bool ReadNumbers(const JsonValue& object, const char* key, float* out, unsigned count, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const JsonValue& array = object[key];
    if (!array.IsArray() || array.Size() != count)
        return Fail(error, where + "." + key, "expected an array of numbers of the right length");
    for (unsigned i = 0; i < count; ++i)
    {
        // IsNumber accepts integers as well as fractions, so [1, 0.5, 0, 1] is a valid colour. No
        // range is checked here; a caller that needs one tests the values afterwards, as the box
        // sizes of the shape are.
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()))
            return Fail(error, where + "." + key, "expected numbers");
        out[i] = static_cast<float>(array[i].GetDouble());
    }
    return true;
}

// The shared upper bound, and with a minus sign the lower one, for values that have no tighter
// limit of their own.
const float kLarge = 1e6f;

// The systems whose plane names wait for their scene's objects.
struct PendingPlanes
{
    // Not owned. The system has to stay alive until ResolveParticleCollisionPlanes has run,
    // because that call writes through this pointer.
    ParticleSystem* system;
    // Kept in the order of the description, since a name's position is also the index of the plane
    // slot it fills.
    std::vector<std::string> names;
};
// The one list shared by AddParticleComponents, which appends to it, and
// ResolveParticleCollisionPlanes, which empties it. As a function-local static it is built on
// first use and lives until the program ends, so entries carry over from one call to the next.
std::vector<PendingPlanes>& PendingPlaneNames()
{
    static std::vector<PendingPlanes> pending;
    return pending;
}

// Turns a text value into its position in choices, which makes the order of the table part of the
// result: with {"high", "medium", "low"}, "medium" stores 1. The comparison is exact, including
// case. A missing key succeeds and leaves out unchanged.
bool ReadChoice(const JsonValue& object, const char* key, int& out, const char* const* choices, int count, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    std::string text;
    if (!ReadText(object, key, text, where, error))
        return false;
    for (int i = 0; i < count; ++i)
        if (text == choices[i])
        {
            out = i;
            return true;
        }
    std::string expected;
    // The separator depends on the position: nothing before the first choice, " or " before the
    // last, a comma before those between. Three choices give "high", "medium" or "low"; two give
    // "planes" or "world".
    for (int i = 0; i < count; ++i)
        expected += std::string(i == 0 ? "" : (i + 1 == count ? " or " : ", ")) + "\"" + choices[i] + "\"";
    return Fail(error, where + "." + key, ("expected " + expected).c_str());
}

// Fills the collision part of the description. Without the entry, present stays false and
// AddParticleComponents leaves the module alone; an empty object is enough to switch the module on
// with the struct's defaults.
bool ReadCollision(const JsonValue& value, ParticleCollisionDescription& out, const std::string& at, std::string& error)
{
    if (!value.HasMember("collision"))
        return true;
    const JsonValue& collision = value["collision"];
    const std::string where = at + ".collision";
    if (!collision.IsObject())
        return Fail(error, where, "expected an object");
    out.present = true;
    // AddParticleComponents assigns these positions to the collision module's type, mode and
    // quality without translating them. Reordering a table, or inserting an entry before its end,
    // would change what existing descriptions mean.
    static const char* const kTypes[] = {"planes", "world"};
    static const char* const kModes[] = {"3D", "2D"};
    static const char* const kQualities[] = {"high", "medium", "low"};
    if (!ReadChoice(collision, "type", out.type, kTypes, 2, where, error) || !ReadChoice(collision, "mode", out.mode, kModes, 2, where, error)
        || !ReadChoice(collision, "quality", out.quality, kQualities, 3, where, error)
        || !ReadFloat(collision, "bounce", out.bounce, 0.0f, 2.0f, where, error) || !ReadFloat(collision, "dampen", out.dampen, 0.0f, 1.0f, where, error)
        || !ReadFloat(collision, "lifetimeLoss", out.lifetimeLoss, 0.0f, 1.0f, where, error)
        || !ReadFloat(collision, "minKillSpeed", out.minKillSpeed, 0.0f, kLarge, where, error)
        || !ReadFloat(collision, "maxKillSpeed", out.maxKillSpeed, 0.0f, kLarge, where, error)
        || !ReadFloat(collision, "radiusScale", out.radiusScale, 0.0001f, kLarge, where, error)
        || !ReadFloat(collision, "voxelSize", out.voxelSize, 0.0001f, kLarge, where, error)
        || !ReadFloat(collision, "colliderForce", out.colliderForce, 0.0f, kLarge, where, error)
        || !ReadBool(collision, "messages", out.messages, where, error))
        return false;
    // The names are accepted whatever the type is, and are only stored here. Whether they match
    // objects is found out later, in ResolveParticleCollisionPlanes.
    if (collision.HasMember("planes"))
    {
        const JsonValue& planes = collision["planes"];
        // The limit comes from the constant but the message spells out 6, so the two have to be
        // changed together.
        if (!planes.IsArray() || planes.Size() > unsigned(kParticleCollisionPlaneCount))
            return Fail(error, where + ".planes", "expected an array of at most 6 object names");
        for (rapidjson::SizeType i = 0; i < planes.Size(); ++i)
        {
            if (!planes[i].IsString() || planes[i].GetStringLength() == 0)
                return Fail(error, where + ".planes[" + std::to_string(i) + "]", "expected the name of an object");
            out.planes.emplace_back(planes[i].GetString(), planes[i].GetStringLength());
        }
    }
    return true;
}

// Maps a shape name to the engine's constant, with the cone as the fallback. ReadParticleObject
// rejects names outside the four it knows, so for a description read there the fallback means
// exactly "cone", which is also the default. A new shape has to be added both here and in that
// check, or it would silently become a cone.
int32_t ShapeTypeOf(const std::string& name)
{
    if (name == "sphere")
        return kParticleShapeSphere;
    if (name == "hemisphere")
        return kParticleShapeHemisphere;
    if (name == "box")
        return kParticleShapeBox;
    return kParticleShapeCone;
}
} // namespace

// Reads the entry into out and stops at the first problem, with error naming the path of the
// value, such as where + ".particles.bursts[2]". An object without the entry succeeds and leaves
// present false. After a failure out may be partly filled, with present already true, so the
// result must be checked before out is used.
bool ReadParticleObject(const rapidjson::Value& object, ParticleObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("particles"))
        return true;
    const JsonValue& value = object["particles"];
    const std::string at = where + ".particles";
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (!ReadFloat(value, "duration", out.duration, 0.05f, 100000.0f, at, error) || !ReadFloat(value, "lifetime", out.lifetime, 0.0f, kLarge, at, error)
        || !ReadFloat(value, "speed", out.speed, -kLarge, kLarge, at, error) || !ReadFloat(value, "size", out.size, 0.0f, kLarge, at, error)
        || !ReadNumbers(value, "color", out.color, 4, at, error) || !ReadFloat(value, "gravityModifier", out.gravityModifier, -kLarge, kLarge, at, error)
        || !ReadFloat(value, "rateOverTime", out.rateOverTime, 0.0f, kLarge, at, error)
        || !ReadInteger(value, "maxParticles", out.maxParticles, 0, 1000000, at, error))
        return false;
    if (!ReadBool(value, "looping", out.looping, at, error))
        return false;
    // The seed is kept apart from its flag because 0 is a valid seed: {"seed": 0} still turns the
    // automatic seed off. IsUint refuses negative numbers, fractions and values beyond 32 bits.
    if (value.HasMember("seed"))
    {
        if (!value["seed"].IsUint())
            return Fail(error, at + ".seed", "expected a whole number from 0 to 4294967295");
        out.hasSeed = true;
        out.seed = value["seed"].GetUint();
    }
    if (value.HasMember("bursts"))
    {
        const JsonValue& bursts = value["bursts"];
        // This limit matters beyond the message: AddParticleComponents writes m_Bursts[i] for each
        // burst in the description without checking the index again.
        if (!bursts.IsArray() || bursts.Size() > unsigned(EmissionModule::kMaxBursts))
            return Fail(error, at + ".bursts", "expected an array of at most 8 bursts");
        for (rapidjson::SizeType i = 0; i < bursts.Size(); ++i)
        {
            const std::string burstAt = at + ".bursts[" + std::to_string(i) + "]";
            if (!bursts[i].IsObject())
                return Fail(error, burstAt, "expected an object");
            // A new burst starts from the struct's defaults, so an empty object in the array means
            // 30 particles at time 0, in one cycle.
            ParticleBurstDescription burst;
            if (!ReadFloat(bursts[i], "time", burst.time, 0.0f, kLarge, burstAt, error) || !ReadFloat(bursts[i], "count", burst.count, 0.0f, kLarge, burstAt, error)
                || !ReadInteger(bursts[i], "cycles", burst.cycles, 0, 1000000, burstAt, error)
                || !ReadFloat(bursts[i], "interval", burst.interval, 0.0001f, kLarge, burstAt, error))
                return false;
            // Bursts are appended, not replaced, so out has to arrive with an empty list for the
            // limit above to hold for the total.
            out.bursts.push_back(burst);
        }
    }
    if (value.HasMember("renderer"))
    {
        const JsonValue& renderer = value["renderer"];
        const std::string rendererAt = at + ".renderer";
        if (!renderer.IsObject())
            return Fail(error, rendererAt, "expected an object");
        out.hasRenderer = true;
        // These names stand in for missing keys, so a renderer entry without them passes through
        // the same lookup as one that spells them out and gets position 0 for both.
        std::string mode = "billboard", sort = "none";
        if (!ReadText(renderer, "renderMode", mode, rendererAt, error) || !ReadText(renderer, "sortMode", sort, rendererAt, error))
            return false;
        static const char* const kModes[] = {"billboard", "stretched", "horizontal", "vertical", "", "none"};
        static const char* const kSorts[] = {"none", "depth", "youngest", "oldest"};
        // Minus one marks "not found" and must not survive: the mode is later cast to uint16_t,
        // where -1 would become 65535. The check after the loop returns before that can happen.
        out.renderMode = -1;
        // The position in the table is the stored mode, so "vertical" gives 3 and "none" gives 5.
        // Testing the first character keeps a blank entry from ever matching, while it still holds
        // its place in the numbering.
        for (int i = 0; i < 6; ++i)
            if (kModes[i][0] != 0 && mode == kModes[i])
                out.renderMode = i;
        if (out.renderMode < 0)
            return Fail(error, rendererAt + ".renderMode", "expected \"billboard\", \"stretched\", \"horizontal\", \"vertical\" or \"none\"");
        out.sortMode = -1;
        for (int i = 0; i < 4; ++i)
            if (sort == kSorts[i])
                out.sortMode = i;
        if (out.sortMode < 0)
            return Fail(error, rendererAt + ".sortMode", "expected \"none\", \"depth\", \"youngest\" or \"oldest\"");
        if (!ReadFloat(renderer, "minParticleSize", out.minParticleSize, 0.0f, kLarge, rendererAt, error)
            || !ReadFloat(renderer, "maxParticleSize", out.maxParticleSize, 0.0f, kLarge, rendererAt, error)
            || !ReadFloat(renderer, "lengthScale", out.lengthScale, -kLarge, kLarge, rendererAt, error)
            || !ReadFloat(renderer, "velocityScale", out.velocityScale, -kLarge, kLarge, rendererAt, error))
            return false;
    }
    if (!ReadCollision(value, out.collision, at, error))
        return false;
    if (value.HasMember("colorOverLifetime"))
    {
        const JsonValue& colour = value["colorOverLifetime"];
        const std::string colourAt = at + ".colorOverLifetime";
        if (!colour.IsObject())
            return Fail(error, colourAt, "expected an object");
        // Set before the colours are read, so the entry alone enables the module. An end that is
        // left out stays white and opaque.
        out.hasColorOverLifetime = true;
        if (!ReadNumbers(colour, "from", out.colorFrom, 4, colourAt, error) || !ReadNumbers(colour, "to", out.colorTo, 4, colourAt, error))
            return false;
    }
    if (value.HasMember("noise"))
    {
        const JsonValue& noise = value["noise"];
        const std::string noiseAt = at + ".noise";
        if (!noise.IsObject())
            return Fail(error, noiseAt, "expected an object");
        out.hasNoise = true;
        if (!ReadFloat(noise, "strength", out.noiseStrength, -100000.0f, 100000.0f, noiseAt, error)
            || !ReadFloat(noise, "frequency", out.noiseFrequency, 0.0001f, 100000.0f, noiseAt, error)
            || !ReadFloat(noise, "scrollSpeed", out.noiseScrollSpeed, -100000.0f, 100000.0f, noiseAt, error)
            || !ReadInteger(noise, "octaves", out.noiseOctaves, 1, 4, noiseAt, error) || !ReadInteger(noise, "quality", out.noiseQuality, 0, 2, noiseAt, error))
            return false;
    }
    if (value.HasMember("velocityOverLifetime"))
    {
        const JsonValue& velocity = value["velocityOverLifetime"];
        const std::string velocityAt = at + ".velocityOverLifetime";
        if (!velocity.IsObject())
            return Fail(error, velocityAt, "expected an object");
        out.hasVelocityOverLifetime = true;
        std::string space = "local";
        if (!ReadNumbers(velocity, "velocity", out.velocity, 3, velocityAt, error) || !ReadText(velocity, "space", space, velocityAt, error))
            return false;
        // The space is checked against both names before it is reduced to a bool; otherwise a
        // misspelt "world" would quietly be taken as local.
        if (space != "local" && space != "world")
            return Fail(error, velocityAt + ".space", "expected \"local\" or \"world\"");
        out.velocityInWorldSpace = space == "world";
    }
    if (value.HasMember("sizeOverLifetime"))
    {
        const JsonValue& size = value["sizeOverLifetime"];
        const std::string sizeAt = at + ".sizeOverLifetime";
        if (!size.IsObject())
            return Fail(error, sizeAt, "expected an object");
        out.hasSizeOverLifetime = true;
        if (!ReadFloat(size, "from", out.sizeFrom, 0.0f, kLarge, sizeAt, error) || !ReadFloat(size, "to", out.sizeTo, 0.0f, kLarge, sizeAt, error))
            return false;
    }
    if (value.HasMember("trails"))
    {
        const JsonValue& trails = value["trails"];
        const std::string trailsAt = at + ".trails";
        if (!trails.IsObject())
            return Fail(error, trailsAt, "expected an object");
        out.hasTrails = true;
        if (!ReadFloat(trails, "ratio", out.trailRatio, 0.0f, 1.0f, trailsAt, error)
            || !ReadFloat(trails, "lifetime", out.trailLifetime, 0.0f, 1.0f, trailsAt, error)
            || !ReadFloat(trails, "minVertexDistance", out.trailMinVertexDistance, 0.0f, kLarge, trailsAt, error)
            || !ReadFloat(trails, "width", out.trailWidth, 0.0f, kLarge, trailsAt, error)
            || !ReadBool(trails, "worldSpace", out.trailWorldSpace, trailsAt, error)
            || !ReadBool(trails, "inheritParticleColor", out.trailInheritParticleColor, trailsAt, error)
            || !ReadNumbers(trails, "colorOverTrail", out.trailColor, 4, trailsAt, error))
            return false;
    }
    if (value.HasMember("shape"))
    {
        const JsonValue& shape = value["shape"];
        const std::string shapeAt = at + ".shape";
        if (!shape.IsObject())
            return Fail(error, shapeAt, "expected an object");
        if (!ReadText(shape, "type", out.shape, shapeAt, error))
            return false;
        // Runs even when "type" is missing, in which case the default "cone" passes.
        if (out.shape != "sphere" && out.shape != "hemisphere" && out.shape != "box" && out.shape != "cone")
            return Fail(error, shapeAt + ".type", "expected \"sphere\", \"hemisphere\", \"box\" or \"cone\"");
        // Radius and size are both read for whichever shape is named, but AddParticleComponents
        // uses the size for a box alone.
        if (!ReadFloat(shape, "radius", out.radius, 0.0f, kLarge, shapeAt, error) || !ReadNumbers(shape, "size", out.boxSize, 3, shapeAt, error))
            return false;
        // ReadNumbers has no lower bound, so negative extents are caught here. Zero is allowed,
        // which permits a flat box. Without a "size" key this tests the defaults, which pass.
        for (float extent : out.boxSize)
            if (extent < 0.0f)
                return Fail(error, shapeAt + ".size", "expected sizes of at least 0");
    }
    return true;
}

// The second half of adding collision planes: run it once the objects named in the descriptions
// can be found. It stops at the first name that cannot be resolved, and planes set before that
// point stay set.
bool ResolveParticleCollisionPlanes(const std::function<GameObject*(const std::string&)>& find, std::string& error)
{
    std::vector<PendingPlanes> pending;
    // Swapping takes the whole list and leaves the shared one empty before any lookup. Even when a
    // name fails, the next call does not meet these entries, and their system pointers, again.
    pending.swap(PendingPlaneNames());
    for (const PendingPlanes& entry : pending)
    {
        CollisionModule& module = entry.system->GetModules().collision;
        for (size_t i = 0; i < entry.names.size() && i < size_t(kParticleCollisionPlaneCount); ++i)
        {
            // An unknown name and an object without a transform are treated alike: both end in a
            // null transform and the same error.
            GameObject* plane = find(entry.names[i]);
            Transform* transform = plane != nullptr ? plane->GetTransform() : nullptr;
            if (transform == nullptr)
            {
                error = "collision plane \"" + entry.names[i] + "\" names no object of the scene";
                return false;
            }
            // The slot holds the transform's instance ID, not a pointer. Slot i belongs to name i,
            // so the same name given twice fills two slots.
            module.planes[i].SetInstanceID(transform->GetInstanceID());
        }
    }
    return true;
}

// Builds the components from a description that ReadParticleObject has accepted; ranges are not
// checked again here. Objects come from make, which must return the type its record names, because
// the results are cast without a test. Plane names are only queued, so
// ResolveParticleCollisionPlanes has to follow. With a renderer, particleShader and assets are
// required although they default to null.
bool AddParticleComponents(const ParticleObjectDescription& description, GameObject& gameObject,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Component*>& added, std::string& error, Shader* particleShader,
    std::vector<Object*>* assets)
{
    if (!description.present)
        return true;
    Object* object = make(&kTypeRecordParticleSystem);
    if (object == nullptr)
    {
        error = "the engine cannot make particle systems";
        return false;
    }
    ParticleSystem& system = *static_cast<ParticleSystem*>(object);
    ParticleSystemMainState& main = system.GetMainState();
    main.lengthInSec = description.duration;
    main.looping = description.looping;
    // A given seed takes effect only with the automatic one off, so the two settings are written
    // as a pair.
    main.autoRandomSeed = !description.hasSeed;
    main.randomSeed = description.seed;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, description.lifetime);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, description.speed);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, description.size);
    modules.initial.startColor.Reset(kMinMaxGradientOneColor);
    // The gradient was just reset to its one-colour mode, and maxColor is the field that receives
    // the single colour.
    modules.initial.startColor.maxColor = ColorRGBAf(description.color[0], description.color[1], description.color[2], description.color[3]);
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, description.gravityModifier);
    modules.initial.maxNumParticles = description.maxParticles;
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, description.rateOverTime);
    // The count is set from the description, and the loop below fills exactly that many entries. A
    // description built by other means must keep to EmissionModule::kMaxBursts.
    modules.emission.m_BurstCount = int32_t(description.bursts.size());
    for (size_t i = 0; i < description.bursts.size(); ++i)
    {
        ParticleSystemEmissionBurst& burst = modules.emission.m_Bursts[i];
        burst.time = description.bursts[i].time;
        burst.countCurve.Reset(kMinMaxCurveScalar, description.bursts[i].count);
        burst.cycleCount = description.bursts[i].cycles;
        burst.repeatInterval = description.bursts[i].interval;
    }
    // Called after the count and the bursts are in place, so that it sees the final values
    // together with the duration they belong to.
    modules.emission.CheckConsistency(description.duration);
    modules.shape.type = ShapeTypeOf(description.shape);
    modules.shape.radius.value = description.radius;
    // For the other shapes the module keeps its own scale, and a "size" in the description has no
    // effect.
    if (description.shape == "box")
        modules.shape.m_Scale = Vector3f(description.boxSize[0], description.boxSize[1], description.boxSize[2]);
    if (description.hasColorOverLifetime)
    {
        ColorModule& colour = modules.color;
        colour.SetEnabled(true);
        colour.gradient.Reset(kMinMaxGradientOneGradient);
        if (Gradient* gradient = colour.gradient.GetOrCreateMaxGradient())
        {
            // Colour and alpha go into separate keys, so the colour keys carry a fixed alpha of 1
            // and the fourth number goes to the alpha keys. From [1, 0, 0, 1] to [1, 1, 0, 0]
            // gives red to yellow in the colour keys and 1 to 0 in the alpha keys. The times 0 and
            // 1 are birth and death.
            const GradientColorKey colorKeys[2] = {{ColorRGBAf(description.colorFrom[0], description.colorFrom[1], description.colorFrom[2], 1.0f), 0.0f},
                {ColorRGBAf(description.colorTo[0], description.colorTo[1], description.colorTo[2], 1.0f), 1.0f}};
            const GradientAlphaKey alphaKeys[2] = {{description.colorFrom[3], 0.0f}, {description.colorTo[3], 1.0f}};
            gradient->SetKeys(colorKeys, 2, alphaKeys, 2);
        }
    }
    if (description.hasNoise)
    {
        NoiseModule& noise = modules.noise;
        noise.SetEnabled(true);
        noise.strength.Reset(kMinMaxCurveScalar, description.noiseStrength);
        noise.frequency = description.noiseFrequency;
        noise.scrollSpeed.Reset(kMinMaxCurveScalar, description.noiseScrollSpeed);
        noise.octaves = description.noiseOctaves;
        noise.quality = description.noiseQuality;
    }
    if (description.hasVelocityOverLifetime)
    {
        VelocityModule& velocity = modules.velocity;
        velocity.SetEnabled(true);
        velocity.x.Reset(kMinMaxCurveScalar, description.velocity[0]);
        velocity.y.Reset(kMinMaxCurveScalar, description.velocity[1]);
        velocity.z.Reset(kMinMaxCurveScalar, description.velocity[2]);
        velocity.inWorldSpace = description.velocityInWorldSpace;
    }
    if (description.hasSizeOverLifetime)
    {
        SizeModule& size = modules.size;
        size.SetEnabled(true);
        size.curve.Reset(kMinMaxCurveCurve, 1.0f);
        if (CurveWithPolynomial* record = size.curve.GetOrCreateMaxCurve())
        {
            const Keyframe keys[2] = {Keyframe(0.0f, description.sizeFrom), Keyframe(1.0f, description.sizeTo)};
            record->curve.Assign(keys, keys + 2);
            // A straight line: both tangents the slope.
            const float slope = description.sizeTo - description.sizeFrom;
            // The keys are one unit of time apart, so the difference of their values is already
            // the slope. From 1 to 0.25 it is -0.75, and halfway through life the size multiplier
            // is 0.625. Other tangents would bend the curve between the same end points.
            for (int k = 0; k < 2; ++k)
            {
                record->curve.GetKey(k).inSlope = slope;
                record->curve.GetKey(k).outSlope = slope;
            }
            // The slopes were written directly into the keys after Assign, so whatever the curve
            // had cached before that is dropped.
            record->curve.InvalidateCache();
        }
        // Has to come after the last change to the keys, since the polynomial forms are derived
        // from them.
        size.curve.RefreshPolynomialForms();
    }
    if (description.hasTrails)
    {
        TrailModule& trail = modules.trail;
        trail.SetEnabled(true);
        trail.mode = kParticleTrailPerParticle;
        trail.ratio = description.trailRatio;
        trail.lifetime.Reset(kMinMaxCurveScalar, description.trailLifetime);
        trail.minVertexDistance = description.trailMinVertexDistance;
        trail.widthOverTrail.Reset(kMinMaxCurveScalar, description.trailWidth);
        trail.worldSpace = description.trailWorldSpace;
        trail.inheritParticleColor = description.trailInheritParticleColor;
        trail.colorOverTrail.Reset(kMinMaxGradientOneColor);
        trail.colorOverTrail.maxColor = ColorRGBAf(description.trailColor[0], description.trailColor[1], description.trailColor[2], description.trailColor[3]);
        // Both ends of the gradient get the same colour, so minColor does not keep an older value
        // that differs from the one described.
        trail.colorOverTrail.minColor = trail.colorOverTrail.maxColor;
    }
    const ParticleCollisionDescription& collision = description.collision;
    if (collision.present)
    {
        CollisionModule& module = modules.collision;
        module.SetEnabled(true);
        module.type = collision.type;
        module.collisionMode = collision.mode;
        module.m_Bounce.Reset(kMinMaxCurveScalar, collision.bounce);
        module.m_Dampen.Reset(kMinMaxCurveScalar, collision.dampen);
        module.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, collision.lifetimeLoss);
        module.minKillSpeed = collision.minKillSpeed;
        module.maxKillSpeed = collision.maxKillSpeed;
        module.radiusScale = collision.radiusScale;
        module.quality = collision.quality;
        module.voxelSize = collision.voxelSize;
        module.colliderForce = collision.colliderForce;
        module.collisionMessages = collision.messages;
        // Queued for both collision types, and only when there are names, so a system without
        // planes leaves no entry behind. The names are copied, which lets the description go away
        // before they are resolved.
        if (!collision.planes.empty())
            PendingPlaneNames().push_back(PendingPlanes{&system, collision.planes});
    }
    // From here on the system belongs to the object's component list and is reported in added. A
    // failure in the renderer part below returns false with both already done.
    gameObject.AppendComponentWithoutNotification(&system);
    added.push_back(&system);
    if (!description.hasRenderer)
        return true;
    ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(make(&kTypeRecordParticleSystemRenderer));
    Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
    if (renderer == nullptr || material == nullptr || particleShader == nullptr || assets == nullptr)
    {
        error = "the engine cannot make particle renderers, materials or shaders";
        return false;
    }
    // An object called "Fire" gets a material called "Fire Particle Material".
    material->SetName((std::string(gameObject.GetName()) + " Particle Material").c_str());
    material->SetShader(particleShader);
    // The renderer refers to the material by instance ID only, so the caller learns of the new
    // object through this list.
    assets->push_back(material);
    ParticleRenderSettings& settings = renderer->GetWritableSettings();
    settings.m_RenderMode = uint16_t(description.renderMode);
    settings.m_SortMode = uint16_t(description.sortMode);
    settings.m_MinParticleSize = description.minParticleSize;
    settings.m_MaxParticleSize = description.maxParticleSize;
    settings.m_LengthScale = description.lengthScale;
    settings.m_VelocityScale = description.velocityScale;
    // Runs once the settings have been written, so the check covers the described values and not
    // the ones the renderer was made with.
    renderer->CheckConsistency();
    // Slot 0 is for the particles and slot 1 for the trails. Both slots are made in either case;
    // without trails the second gets no material here.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, material->GetInstanceID());
    // Trails are drawn with the second material: the same one.
    if (description.hasTrails)
        renderer->SetMaterial(1, material->GetInstanceID());
    // Appended after the system and fully set up by then, so added lists the system first and its
    // renderer second.
    gameObject.AppendComponentWithoutNotification(renderer);
    added.push_back(renderer);
    return true;
}
