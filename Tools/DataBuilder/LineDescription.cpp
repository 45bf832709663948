// Reading an object's "line" and "trail" entries and making their renderers.
#include "Tools/DataBuilder/LineDescription.h"

#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include <cmath>

namespace
{
using namespace DescriptionReading;

// Turns described ribbons into renderers in two stages. The Read functions check the JSON and fill
// plain description structs, and the Add functions later build a LineRenderer or TrailRenderer
// from those structs. Reading sets a present flag, and without it the add stage returns true and
// makes nothing. Lines and trails share their width, gradient and shape settings, so one reader
// and one applier serve both. A failure at either stage ends the work with false.
const double kLarge = 1e6;

// Accepts an array of exactly count finite numbers within low and high, both included. It sets no
// error, because the callers know the place and add it. Elements are stored as they pass, so on
// false out may be partly written: [1, 2, "x"] leaves the first two set.
bool ReadVector(const JsonValue& array, float* out, unsigned count, double low, double high)
{
    if (!array.IsArray() || array.Size() != count)
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        // IsNumber has to come first, since GetDouble may only be called on a number. The finite
        // check is needed because NaN compares false with both limits and would otherwise pass.
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()) || array[i].GetDouble() < low || array[i].GetDouble() > high)
            return false;
        out[i] = float(array[i].GetDouble());
    }
    return true;
}

// An absent key is success and leaves out untouched, so the struct's default stands. A present key
// must match one of the names exactly, case included, and out receives that name's index.
bool ReadChoice(const JsonValue& object, const char* key, const char* const* names, int count, int& out, const std::string& where, std::string& error)
{
    std::string text;
    if (!object.HasMember(key))
        return true;
    if (!ReadText(object, key, text, where, error))
        return false;
    for (int i = 0; i < count; ++i)
        if (text == names[i])
        {
            out = i;
            return true;
        }
    return Fail(error, where + "." + key, "unknown value");
}

// Keys are appended to out as they are read, so its curve and gradient must be empty on entry, and
// they may be partly filled when this returns false.
bool ReadRibbonAppearance(const JsonValue& value, RibbonAppearanceDescription& out, const std::string& at, std::string& error)
{
    if (value.HasMember("widthCurve"))
    {
        const JsonValue& keys = value["widthCurve"];
        if (!keys.IsArray() || keys.Size() < 1 || keys.Size() > 64)
            return Fail(error, at + ".widthCurve", "expected 1 to 64 keys");
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
        {
            std::array<float, 2> key;
            if (!ReadVector(keys[i], key.data(), 2, -kLarge, kLarge))
                return Fail(error, at + ".widthCurve", "expected [time, value] keys");
            out.widthCurve.push_back(key);
        }
    }
    if (value.HasMember("gradient"))
    {
        const JsonValue& keys = value["gradient"];
        // The limit of 8 also protects ApplyRibbonAppearance, which copies the keys into fixed
        // arrays of 8. Raising it here means enlarging those arrays too.
        if (!keys.IsArray() || keys.Size() < 2 || keys.Size() > 8)
            return Fail(error, at + ".gradient", "expected 2 to 8 keys");
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
        {
            RibbonAppearanceDescription::Key key{0.0f, {1, 1, 1, 1}};
            // A reason already set by ReadFloat is kept; the general message is for a key that
            // left error empty, such as one that is not an object. This works only if error was
            // empty on entry.
            if (!keys[i].IsObject() || !ReadFloat(keys[i], "time", key.time, 0.0, 1.0, at + ".gradient", error))
                return error.empty() ? Fail(error, at + ".gradient", "expected {\"time\", \"color\"} keys") : false;
            if (!keys[i].HasMember("color") || !ReadVector(keys[i]["color"], key.color, 4, 0.0, 1.0))
                return Fail(error, at + ".gradient", "expected a colour of four numbers 0..1");
            out.gradient.push_back(key);
        }
    }
    // The order of the names is the meaning of the stored numbers: "transformZ" gives 1 and
    // "repeatPerSegment" gives 3. A new name goes at the end, and the counts 2 and 4 passed below
    // must grow with the tables.
    static const char* const kAlignments[] = {"view", "transformZ"};
    static const char* const kTextureModes[] = {"stretch", "tile", "distributePerSegment", "repeatPerSegment"};
    // The chain stops at the first setting that fails, so error describes that one and later
    // settings keep their defaults.
    return ReadFloat(value, "widthMultiplier", out.widthMultiplier, 0.0, kLarge, at, error)
        && ReadInteger(value, "numCornerVertices", out.numCornerVertices, 0, 90, at, error)
        && ReadInteger(value, "numCapVertices", out.numCapVertices, 0, 90, at, error)
        && ReadChoice(value, "alignment", kAlignments, 2, out.alignment, at, error)
        && ReadChoice(value, "textureMode", kTextureModes, 4, out.textureMode, at, error);
}

// An empty width curve or gradient means none was described, and what parameters already holds is
// kept. The remaining settings are written in every case.
void ApplyRibbonAppearance(const RibbonAppearanceDescription& description, LineParameters& parameters)
{
    parameters.widthMultiplier = description.widthMultiplier;
    if (!description.widthCurve.empty())
    {
        // The existing keys are removed first, so the described curve replaces them instead of
        // being merged with them.
        parameters.widthCurve.GetKeys().clear();
        for (const std::array<float, 2>& key : description.widthCurve)
            parameters.widthCurve.AddKey(Keyframe(key[0], key[1], 0.0f, 0.0f));
        // The key list was changed directly through GetKeys, so anything the curve cached from the
        // earlier keys has to be dropped.
        parameters.widthCurve.InvalidateCache();
    }
    if (!description.gradient.empty())
    {
        GradientColorKey colors[8];
        GradientAlphaKey alphas[8];
        const uint32_t count = uint32_t(description.gradient.size());
        for (uint32_t i = 0; i < count; ++i)
        {
            // Each described key is split into a colour key and an alpha key at the same time. A
            // colour of [0, 0, 1, 0.5] at time 1 becomes blue at 1 and alpha 0.5 at 1, while the
            // colour key's own alpha stays 1.
            const RibbonAppearanceDescription::Key& key = description.gradient[i];
            colors[i] = GradientColorKey{ColorRGBAf(key.color[0], key.color[1], key.color[2], 1.0f), key.time};
            alphas[i] = GradientAlphaKey{key.color[3], key.time};
        }
        parameters.colorGradient.SetColorKeys(colors, count);
        parameters.colorGradient.SetAlphaKeys(alphas, count);
    }
    parameters.numCornerVertices = description.numCornerVertices;
    parameters.numCapVertices = description.numCapVertices;
    parameters.alignment = description.alignment;
    parameters.textureMode = description.textureMode;
}

// The renderer's material (drawn with shader, kept in assets) in its one slot; false with the
// reason when something could not be made.
bool AddRibbonMaterial(Renderer* renderer, const char* kind, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::string& error, Shader* shader, std::vector<Object*>* assets)
{
    Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
    // The callers pass their renderer without refusing null themselves and rely on this check
    // before they use it.
    if (renderer == nullptr || material == nullptr || shader == nullptr || assets == nullptr)
    {
        error = std::string("the engine cannot make ") + kind + " renderers, materials or shaders";
        return false;
    }
    // The first letter of kind picks the word, so an object named "Rope" with kind "line" gets
    // "Rope Line Material".
    material->SetName((std::string(gameObject.GetName()) + " " + (kind[0] == 'l' ? "Line" : "Trail") + " Material").c_str());
    material->SetShader(shader);
    assets->push_back(material);
    // The slot has to exist before slot 0 can be filled.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material->GetInstanceID());
    return true;
}
} // namespace

// An object without the entry is success, with present left false. The flag is set before the
// contents are checked, so after a false return out can be marked present while only some of its
// values were read.
bool ReadLineObject(const rapidjson::Value& object, LineObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("line"))
        return true;
    const JsonValue& value = object["line"];
    const std::string at = where + ".line";
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (value.HasMember("positions"))
    {
        const JsonValue& positions = value["positions"];
        if (!positions.IsArray() || positions.Size() > 10000)
            return Fail(error, at + ".positions", "expected an array of at most 10000 points");
        for (rapidjson::SizeType i = 0; i < positions.Size(); ++i)
        {
            std::array<float, 3> p;
            if (!ReadVector(positions[i], p.data(), 3, -kLarge, kLarge))
                return Fail(error, at + ".positions", "expected [x, y, z] points");
            out.positions.push_back(p);
        }
    }
    return ReadBool(value, "useWorldSpace", out.useWorldSpace, at, error) && ReadBool(value, "loop", out.loop, at, error)
        && ReadRibbonAppearance(value, out, at, error);
}

// Keeps the same contract as ReadLineObject, with recording settings in place of points. Neither
// time nor minVertexDistance may be negative.
bool ReadTrailObject(const rapidjson::Value& object, TrailObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("trail"))
        return true;
    const JsonValue& value = object["trail"];
    const std::string at = where + ".trail";
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    return ReadFloat(value, "time", out.time, 0.0, kLarge, at, error) && ReadFloat(value, "minVertexDistance", out.minVertexDistance, 0.0, kLarge, at, error)
        && ReadBool(value, "autodestruct", out.autodestruct, at, error) && ReadRibbonAppearance(value, out, at, error);
}

// The renderer is attached to the game object and listed in added only at the end, so a false
// return leaves both as they were.
bool AddLineComponents(const LineObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error, Shader* shader, std::vector<Object*>* assets)
{
    if (!description.present)
        return true;
    LineRenderer* line = static_cast<LineRenderer*>(make(&kTypeRecordLineRenderer));
    // Reset runs before the described values are applied, so it cannot overwrite them.
    if (line != nullptr)
        line->Reset();
    if (!AddRibbonMaterial(line, "line", gameObject, make, error, shader, assets))
        return false;
    // The count comes first so that each index set below exists. An entry without positions gives
    // a count of 0 and skips the loop.
    line->SetPositionCount(int(description.positions.size()));
    for (size_t i = 0; i < description.positions.size(); ++i)
        line->SetPosition(int(i), Vector3f(description.positions[i][0], description.positions[i][1], description.positions[i][2]));
    line->SetUseWorldSpace(description.useWorldSpace);
    line->SetLoop(description.loop);
    ApplyRibbonAppearance(description, line->GetWritableParameters());
    // The parameters were written directly through GetWritableParameters, so the check runs once
    // the final values are in place.
    line->CheckConsistency();
    gameObject.AppendComponentWithoutNotification(line);
    added.push_back(line);
    return true;
}

// Follows the same order as AddLineComponents: reset, material, settings, consistency check, and
// attaching last, so that a failure leaves gameObject and added unchanged.
bool AddTrailComponents(const TrailObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error, Shader* shader, std::vector<Object*>* assets)
{
    if (!description.present)
        return true;
    TrailRenderer* trail = static_cast<TrailRenderer*>(make(&kTypeRecordTrailRenderer));
    if (trail != nullptr)
        trail->Reset();
    if (!AddRibbonMaterial(trail, "trail", gameObject, make, error, shader, assets))
        return false;
    trail->SetTime(description.time);
    trail->SetMinVertexDistance(description.minVertexDistance);
    trail->SetAutodestruct(description.autodestruct);
    ApplyRibbonAppearance(description, trail->GetWritableParameters());
    trail->CheckConsistency();
    gameObject.AppendComponentWithoutNotification(trail);
    added.push_back(trail);
    return true;
}
