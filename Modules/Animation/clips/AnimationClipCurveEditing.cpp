// AnimationClip: run-time curve edits of legacy clips. A float curve for a transform property
// becomes one component of the path's rotation, Euler, position or scale curve; anything else is a
// float curve of its own.
#include "Modules/Animation/clips/AnimationClip.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveConversions.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <cstring>
#include <string>

namespace
{
// The list a property name belongs to. RouteProperty picks the value and SetCurve switches on it
// to choose the list, the number of components, the defaults and the merge function.
enum TransformList
{
    kRotationList,
    kEulerList,
    kPositionList,
    kScaleList,
    kFloatList,
};

// Case-sensitive. The length is tested first so that memcmp does not read past the end of a text
// shorter than the prefix.
bool StartsWith(const EngineString& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
}

bool Equals(const EngineString& text, const char* whole)
{
    return std::strcmp(text.c_str(), whole) == 0;
}

// Matches prefixes, so "m_LocalScale" and "m_LocalScale.x" reach the same list and the component
// is worked out later. Whatever matches no prefix ends as a float curve. The type is dereferenced
// at once, so it must not be null; SetCurve checks that first.
TransformList RouteProperty(const TypeRecord* type, const EngineString& property)
{
    const bool transform = type->IsDerivedFrom(&kTypeRecordTransform);
    if (transform && (StartsWith(property, "m_LocalRotation") || StartsWith(property, "localRotation")))
        return kRotationList;
    if (transform && (StartsWith(property, "m_LocalEuler") || StartsWith(property, "localEuler")))
        return kEulerList;
    // Position asks for exactly Transform, where the other three accept derived classes.
    // "m_LocalPosition.x" on a RectTransform is therefore a float curve, while its
    // "m_LocalScale.x" goes to the scale list.
    if (type == &kTypeRecordTransform && (StartsWith(property, "m_LocalPosition") || StartsWith(property, "localPosition")))
        return kPositionList;
    if (transform && (StartsWith(property, "m_LocalScale") || StartsWith(property, "localScale")))
        return kScaleList;
    return kFloatList;
}

// 'x' 0 ... 'w' 3 among the list's letters, -1 for none.
int ComponentOf(const EngineString& property, int components)
{
    // An empty name has no last character, and size() - 1 would wrap around.
    if (property.empty())
        return -1;
    static const char kLetters[] = "xyzw";
    // Only the last character decides: "localPosition.y" gives 1, "m_LocalRotation.w" gives 3 with
    // four components, and a 'w' gives -1 with three. A whole name such as "m_LocalRotation" ends
    // in 'n' and gives -1 too.
    const char last = property.c_str()[property.size() - 1];
    for (int i = 0; i < components; ++i)
        if (kLetters[i] == last)
            return i;
    return -1;
}

// Returns the first record with the path, or -1. The Append methods do not look for an existing
// path, so a list may hold several records for one path, and edits then reach the first.
template<class Records>
int FindByPath(const Records& records, const EngineString& path)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (Equals(records[i].path, path.c_str()))
            return int(i);
    return -1;
}

// All four parts must match for a record to count. The class is compared by pointer, so a curve
// bound to a base or derived class is a different record.
template<class Records>
int FindFloat(const Records& records, const EngineString& path, const TypeRecord* type, int32_t scriptID, const EngineString& property)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].classID == type && Equals(records[i].path, path.c_str()) && Equals(records[i].attribute, property.c_str())
            && records[i].script.GetInstanceID() == scriptID)
            return int(i);
    return -1;
}

// The first argument is the verb of the message: "assign" from SetCurve, "get" from ExtractCurve.
void ReportInvalidProperty(const char* what, const EngineString& property)
{
    ErrorString((std::string("Can't ") + what + " curve because " + property.c_str() + " is not a valid Transform property.").c_str());
}

// Assigns or removes a component of a vector curve of the path; false when nothing happened.
template<class Records, class Value, class Merge>
bool EditTransformCurve(Records& records, const EngineString& path, const EngineString& property, const AnimationCurve* curve, int components,
    const Value& defaults, const char* wholeA, const char* wholeB, const char* removalMessage, Merge merge)
{
    int index = FindByPath(records, path);
    if (curve != nullptr)
    {
        if (index < 0)
        {
            records.push_back(typename Records::value_type());
            records.back().path = path;
            // Taken after the push, so it names the new last record; the merge below goes through
            // the index and not through a reference held across the growth.
            index = int(records.size()) - 1;
        }
        // The record already exists at this point, so a name with an unknown component, such as
        // "m_LocalRotation.X", logs the error, leaves a record for the path and still counts as a
        // change.
        const int component = ComponentOf(property, components);
        if (component < 0)
            ReportInvalidProperty("assign", property);
        else
            merge(*curve, component, records[size_t(index)].curve, defaults);
        return true;
    }
    // A record holds all components of its path and removal erases it whole, so only the whole
    // name is accepted; "m_LocalPosition.y" with a null curve is refused with a message.
    if (!Equals(property, wholeA) && !Equals(property, wholeB))
    {
        // The message must contain "%s": without it find returns npos and replace throws
        // std::out_of_range.
        ErrorString((std::string(removalMessage).replace(std::string(removalMessage).find("%s"), 2, property.c_str())).c_str());
        return false;
    }
    // Removing what is not there is silent, and false keeps SetCurve from notifying.
    if (index < 0)
        return false;
    records.erase(records.begin() + index);
    return true;
}
}

void AnimationClip::SetCurve(const EngineString& path, const TypeRecord* type, int32_t scriptID, const EngineString& property, const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy())
    {
        ErrorString("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    // Must come before RouteProperty, which dereferences the type.
    if (type == nullptr || !type->IsDerivedFrom(&kTypeRecordObject))
    {
        ErrorString("Can't assign curve because the type does not inherit from Object.");
        return;
    }
    // Stays false when a removal is refused or finds nothing, so the compiled data is dropped only
    // after an actual edit.
    bool changed = false;
    switch (RouteProperty(type, property))
    {
        case kRotationList:
            changed = EditTransformCurve(m_RotationCurves, path, property, curve, 4, Quaternionf(0, 0, 0, 0), "m_LocalRotation", "localRotation",
                "Can't remove individual animation rotation curve %s you must remove the entire animation curve with m_LocalRotation.", MergeIntoQuaternionCurve);
            break;
        case kEulerList:
            changed = EditTransformCurve(m_EulerCurves, path, property, curve, 3, Vector3f(0, 0, 0), "m_LocalEuler", "localEuler",
                "Can't remove individual rotation animation curve %s you must remove the entire animation curve with m_LocalEuler.", MergeIntoVector3Curve);
            break;
        case kPositionList:
            changed = EditTransformCurve(m_PositionCurves, path, property, curve, 3, Vector3f(0, 0, 0), "m_LocalPosition", "localPosition",
                "Can't remove individual position animation curve %s you must remove the entire animation curve with m_LocalPosition.", MergeIntoVector3Curve);
            break;
        case kScaleList:
            // Scale defaults to 1 where the other lists use 0, so animating one axis does not
            // shrink the other two to nothing.
            changed = EditTransformCurve(m_ScaleCurves, path, property, curve, 3, Vector3f(1, 1, 1), "m_LocalScale", "localScale",
                "Can't remove individual scale animation curve %s you must remove the entire animation curve with m_LocalScale.", MergeIntoVector3Curve);
            break;
        case kFloatList:
        {
            // Looking up the record first makes a repeated call with the same four names replace
            // the curve instead of adding a second one.
            const int index = FindFloat(m_FloatCurves, path, type, scriptID, property);
            if (curve != nullptr)
            {
                if (index >= 0)
                    m_FloatCurves[size_t(index)].curve = *curve;
                else
                {
                    m_FloatCurves.push_back(FloatCurve());
                    FloatCurve& record = m_FloatCurves.back();
                    record.path = path;
                    record.attribute = property;
                    record.classID = type;
                    record.script.SetInstanceID(scriptID);
                    record.curve = *curve;
                }
                changed = true;
            }
            else if (index >= 0)
            {
                m_FloatCurves.erase(m_FloatCurves.begin() + index);
                changed = true;
            }
            break;
        }
    }
    // With notify false a caller can make several edits and call NotifyModified once at the end;
    // until then the cached range and the compiled data are those from before the edits.
    if (changed && notify)
        NotifyModified();
}

// Rotation, position and scale are split out of their vector curves only for exactly Transform and
// only under the "m_Local" spellings; any other name is looked up among the float curves. When it
// returns false, out is left untouched.
bool AnimationClip::ExtractCurve(const EngineString& path, const TypeRecord* type, int32_t scriptID, const EngineString& property, AnimationCurve& out) const
{
    if (type == &kTypeRecordTransform)
    {
        if (StartsWith(property, "m_LocalRotation"))
        {
            // The path is looked up before the component, so an unknown component is reported only
            // when the path has a record.
            const int index = FindByPath(m_RotationCurves, path);
            if (index < 0)
                return false;
            const int component = ComponentOf(property, 4);
            if (component < 0)
            {
                ReportInvalidProperty("get", property);
                return false;
            }
            // The split writes all components at once, so every part needs a curve to go to,
            // though just one is copied out. The parts are short-lived and use the temporary
            // allocator.
            AnimationCurve parts[4] = {AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc)};
            AnimationCurve* split[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
            SplitQuaternionCurve(m_RotationCurves[size_t(index)].curve, split);
            out = parts[component];
            return true;
        }
        if (StartsWith(property, "m_LocalPosition") || StartsWith(property, "m_LocalScale"))
        {
            const Vector3Curves& list = StartsWith(property, "m_LocalPosition") ? m_PositionCurves : m_ScaleCurves;
            const int index = FindByPath(list, path);
            if (index < 0)
                return false;
            const int component = ComponentOf(property, 3);
            if (component < 0)
            {
                ReportInvalidProperty("get", property);
                return false;
            }
            AnimationCurve parts[3] = {AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc), AnimationCurve(kMemTempAlloc)};
            AnimationCurve* split[3] = {&parts[0], &parts[1], &parts[2]};
            SplitVector3Curve(list[size_t(index)].curve, split);
            out = parts[component];
            return true;
        }
    }
    const int index = FindFloat(m_FloatCurves, path, type, scriptID, property);
    if (index < 0)
        return false;
    out = m_FloatCurves[size_t(index)].curve;
    return true;
}

// Empties all six curve lists but leaves the events. It notifies even if the lists were already
// empty.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    NotifyModified();
}

// A quaternion and its negative are the same rotation; keeping neighbouring keys on the same sign
// stops interpolation from taking the long way round.
void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        record.curve.EnsureContinuity();
    // Only the clip's users hear of it: the range and the compiled data stay.
    if (ClipUserCallback callback = GetClipUserCallback())
        callback(this, m_UserList);
}

// Like the other Append methods, it adds a record without checking for the path and without
// notifying. A caller has to follow the last append with NotifyModified for the range and the
// users to catch up.
void AnimationClip::AppendRotationCurve(const AnimationCurveQuaternionf& curve, const EngineString& path)
{
    m_RotationCurves.push_back(QuaternionCurve());
    m_RotationCurves.back().curve = curve;
    m_RotationCurves.back().path = path;
}

void AnimationClip::AppendEulerCurve(const AnimationCurveVector3f& curve, const EngineString& path)
{
    m_EulerCurves.push_back(Vector3Curve());
    m_EulerCurves.back().curve = curve;
    m_EulerCurves.back().path = path;
}

void AnimationClip::AppendPositionCurve(const AnimationCurveVector3f& curve, const EngineString& path)
{
    m_PositionCurves.push_back(Vector3Curve());
    m_PositionCurves.back().curve = curve;
    m_PositionCurves.back().path = path;
}

void AnimationClip::AppendScaleCurve(const AnimationCurveVector3f& curve, const EngineString& path)
{
    m_ScaleCurves.push_back(Vector3Curve());
    m_ScaleCurves.back().curve = curve;
    m_ScaleCurves.back().path = path;
}

// Takes no script id, so the record keeps the script it was constructed with; FindFloat compares
// that id as well when SetCurve or ExtractCurve look for this curve.
void AnimationClip::AppendFloatCurve(const AnimationCurve& curve, const EngineString& path, const TypeRecord* type, const EngineString& attribute)
{
    m_FloatCurves.push_back(FloatCurve());
    FloatCurve& record = m_FloatCurves.back();
    record.curve = curve;
    record.path = path;
    record.classID = type;
    record.attribute = attribute;
}
