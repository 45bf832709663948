// Reading an object's "animation" entry and making its clips and Animation component.
#include "Tools/DataBuilder/AnimationDescription.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Runtime/Scene/GameObject.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include <cmath>

namespace
{
using namespace DescriptionReading;

// Turns the "animation" entry of an object into checked plain descriptions, then into engine
// objects. Reading comes first: ReadAnimationObject walks the JSON, stops at the first bad value
// and puts the path of that value in the error text. AddAnimationComponents runs on the finished
// description and relies on what reading has established, such as a curve property being one of
// three names. It makes a legacy clip per clip entry, then one Animation component that refers to
// them. The curve reader is shared with the Animator's description through ReadAnimationCurve.
constexpr size_t kMostClips = 64;
constexpr size_t kMostCurves = 256;
// The three limits are also spelled out as numbers in the error texts of ReadCurve and
// ReadAnimationObject, so a changed limit needs its text changed too.
constexpr size_t kMostKeys = 10000;

// A missing key succeeds and leaves out as it was, so a key without slopes keeps the zeros of its
// description. The bound of 1e9 is checked on the double, before narrowing to float. When a later
// component is bad, the earlier ones have already been written.
bool ReadVector(const JsonValue& object, const char* key, float* out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const JsonValue& array = object[key];
    if (!array.IsArray() || array.Size() != 3)
        return Fail(error, where + "." + key, "expected an array of 3 numbers");
    for (unsigned i = 0; i < 3; ++i)
    {
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()) || std::fabs(array[i].GetDouble()) > 1e9)
            return Fail(error, where + "." + key, "expected finite numbers");
        out[i] = float(array[i].GetDouble());
    }
    return true;
}

// An absent "wrapMode" falls through to the "default" row, because name starts with that text.
bool ReadWrapMode(const JsonValue& object, int& out, const std::string& where, std::string& error)
{
    std::string name = "default";
    if (!ReadText(object, "wrapMode", name, where, error))
        return false;
    static const struct { const char* name; int mode; } kModes[] = {
        {"default", kWrapDefault}, {"once", kWrapOnce}, {"loop", kWrapLoop}, {"pingPong", kWrapPingPong}, {"clampForever", kWrapHold}};
    for (const auto& mode : kModes)
        if (name == mode.name)
        {
            out = mode.mode;
            return true;
        }
    return Fail(error, where + ".wrapMode", "expected \"default\", \"once\", \"loop\", \"pingPong\" or \"clampForever\"");
}

// Guarantees at least one key and strictly increasing times on success. Code that takes the first
// and last key as the curve's time range depends on both.
bool ReadCurve(const JsonValue& value, AnimationCurveDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    if (!ReadText(value, "path", out.path, at, error) || !ReadText(value, "property", out.property, at, error))
        return false;
    if (out.property != "m_LocalPosition" && out.property != "m_LocalScale" && out.property != "m_LocalEulerAngles")
        return Fail(error, at + ".property", "expected \"m_LocalPosition\", \"m_LocalScale\" or \"m_LocalEulerAngles\"");
    if (!value.HasMember("keys") || !value["keys"].IsArray() || value["keys"].Size() == 0 || value["keys"].Size() > kMostKeys)
        return Fail(error, at + ".keys", "expected an array of 1 to 10000 keys");
    const JsonValue& keys = value["keys"];
    for (rapidjson::SizeType i = 0; i < keys.Size(); ++i)
    {
        const std::string keyAt = at + ".keys[" + std::to_string(i) + "]";
        if (!keys[i].IsObject())
            return Fail(error, keyAt, "expected an object");
        AnimationKeyDescription key;
        if (!ReadFloat(keys[i], "time", key.time, 0.0, 1e6, keyAt, error) || !ReadVector(keys[i], "value", key.value, keyAt, error)
            || !ReadVector(keys[i], "inSlope", key.inSlope, keyAt, error) || !ReadVector(keys[i], "outSlope", key.outSlope, keyAt, error))
            return false;
        // Compares times after their conversion to float, so two times that differ in the text but
        // round to the same float are refused: 0.1 followed by 0.1000000001 fails. Equal times
        // fail as well, not just falling ones.
        if (!out.keys.empty() && key.time <= out.keys.back().time)
            return Fail(error, keyAt + ".time", "expected times in increasing order");
        out.keys.push_back(key);
    }
    return true;
}

Vector3f ToVector(const float* v)
{
    return Vector3f(v[0], v[1], v[2]);
}
} // namespace

// Gives the Animator's reader access to ReadCurve, which is local to this file; the limits and
// messages are therefore the same for both kinds of clip.
bool ReadAnimationCurve(const rapidjson::Value& value, AnimationCurveDescription& out, const std::string& where, std::string& error)
{
    return ReadCurve(value, out, where, error);
}

// No "animation" member is a success that leaves present false, which AddAnimationComponents later
// takes as nothing to do. After a failure out may be partly filled, with present already true.
bool ReadAnimationObject(const rapidjson::Value& object, AnimationObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("animation"))
        return true;
    const JsonValue& value = object["animation"];
    const std::string at = where + ".animation";
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (!value.HasMember("clips") || !value["clips"].IsArray() || value["clips"].Size() > kMostClips)
        return Fail(error, at + ".clips", "expected an array of at most 64 clips");
    const JsonValue& clips = value["clips"];
    for (rapidjson::SizeType i = 0; i < clips.Size(); ++i)
    {
        const std::string clipAt = at + ".clips[" + std::to_string(i) + "]";
        if (!clips[i].IsObject())
            return Fail(error, clipAt, "expected an object");
        AnimationClipDescription clip;
        if (!ReadText(clips[i], "name", clip.name, clipAt, error) || !ReadWrapMode(clips[i], clip.wrapMode, clipAt, error))
            return false;
        if (clip.name.empty())
            return Fail(error, clipAt + ".name", "expected a name");
        if (clips[i].HasMember("curves"))
        {
            const JsonValue& curves = clips[i]["curves"];
            if (!curves.IsArray() || curves.Size() > kMostCurves)
                return Fail(error, clipAt + ".curves", "expected an array of at most 256 curves");
            for (rapidjson::SizeType c = 0; c < curves.Size(); ++c)
            {
                AnimationCurveDescription curve;
                if (!ReadCurve(curves[c], curve, clipAt + ".curves[" + std::to_string(c) + "]", error))
                    return false;
                clip.curves.push_back(std::move(curve));
            }
        }
        out.clips.push_back(std::move(clip));
    }
    if (!ReadText(value, "clip", out.defaultClip, at, error) || !ReadBool(value, "playAutomatically", out.playAutomatically, at, error)
        || !ReadBool(value, "animatePhysics", out.animatePhysics, at, error) || !ReadBool(value, "enabled", out.enabled, at, error))
        return false;
    // The fallback has to come before the check below. With clips "walk" and "run" and no "clip",
    // the default becomes "walk"; with no clips and no "clip" the name stays empty and is
    // accepted; a name given alongside an empty clip list is refused.
    if (out.defaultClip.empty() && !out.clips.empty())
        out.defaultClip = out.clips.front().name;
    bool known = out.defaultClip.empty();
    for (const AnimationClipDescription& clip : out.clips)
        known = known || clip.name == out.defaultClip;
    if (!known)
        return Fail(error, at + ".clip", "names no clip of the entry");
    std::string culling = "alwaysAnimate";
    if (!ReadText(value, "cullingType", culling, at, error))
        return false;
    if (culling == "alwaysAnimate")
        out.cullingType = kAlwaysAnimate;
    else if (culling == "basedOnRenderers")
        out.cullingType = kBasedOnRenderers;
    else
        return Fail(error, at + ".cullingType", "expected \"alwaysAnimate\" or \"basedOnRenderers\"");
    return true;
}

// The casts rely on make returning an object of the requested type, or null when it cannot. The
// component is attached after the clips are done, so a failure leaves the game object and added
// untouched, though assets may already hold earlier clips.
bool AddAnimationComponents(const AnimationObjectDescription& description, GameObject& gameObject, const std::function<Object*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::vector<Object*>& assets, std::string& error)
{
    if (!description.present)
        return true;
    Animation* animation = static_cast<Animation*>(make(Animation::GetTypeRecord()));
    if (animation == nullptr)
    {
        error = "the engine cannot make Animation components";
        return false;
    }
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    for (const AnimationClipDescription& entry : description.clips)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(make(AnimationClip::GetTypeRecord()));
        if (clip == nullptr)
        {
            error = "the engine cannot make animation clips";
            return false;
        }
        clip->SetName(entry.name.c_str());
        clip->SetLegacy(true);
        clip->SetWrapMode(entry.wrapMode);
        for (const AnimationCurveDescription& curve : entry.curves)
        {
            // Scale and position are matched by name and the rest is taken as Euler angles, which
            // holds because ReadCurve lets no fourth property through.
            AnimationClip::Vector3Curves& target = curve.property == "m_LocalPosition" ? clip->GetPositionCurves()
                : curve.property == "m_LocalScale"                                      ? clip->GetScaleCurves()
                                                                                        : clip->GetEulerCurves();
            // The record is appended empty and filled in place; the reference stays good because
            // target does not grow again until the next curve.
            target.push_back(Vector3Curve());
            Vector3Curve& record = target.back();
            record.path = EngineString(curve.path.c_str(), kMemAnimation);
            for (const AnimationKeyDescription& key : curve.keys)
                record.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(key.time, ToVector(key.value), ToVector(key.inSlope), ToVector(key.outSlope)));
            // The keys were pushed straight into the curve's key array, so what the curve may have
            // cached is dropped once they are all in.
            record.curve.InvalidateCache();
        }
        // The component refers to a clip by instance ID, and the same reference serves the list
        // and the default clip.
        PPtr<AnimationClip> reference;
        reference.SetInstanceID(clip->GetInstanceID());
        list.push_back(reference);
        if (entry.name == description.defaultClip)
            animation->SetClip(reference);
        assets.push_back(clip);
    }
    animation->SetAnimations(list);
    animation->SetPlayAutomatically(description.playAutomatically);
    animation->SetAnimatePhysics(description.animatePhysics);
    animation->SetCullingType(description.cullingType);
    animation->SetEnabled(description.enabled);
    gameObject.AppendComponentWithoutNotification(animation);
    added.push_back(animation);
    return true;
}
