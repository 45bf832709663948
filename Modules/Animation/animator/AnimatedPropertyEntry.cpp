// Float curves written into managed fields.
#include "Modules/Animation/animator/AnimatedPropertyEntry.h"

#include "Runtime/Playables/ScriptFieldBinding.h"

#include <cstring>

// Lets a clip's float curve drive a managed field. A dotted path is resolved to a bound field,
// Init pairs that field with a private copy of the curve, and Evaluate samples the copy and hands
// the value to Write. Release empties the keys, after which Evaluate finds a count of zero and
// writes nothing.
bool ResolveManagedFieldPath(MonoClass* klass, const char* attribute, BoundScriptField& out)
{
    if (attribute == nullptr || attribute[0] == '\0')
        return false;
    // A curve names its field exactly: the shared binder passes over empty names, this one does not.
    const size_t length = std::strlen(attribute);
    // Rejects ".a", "a." and "a..b". The text is known to be non-empty here, so length - 1 cannot
    // wrap.
    if (attribute[0] == '.' || attribute[length - 1] == '.' || std::strstr(attribute, "..") != nullptr)
        return false;
    return BindScriptFieldOfClass(attribute, klass, out);
}

void AnimatedPropertyEntry::Init(AnimatedPropertyEntry& entry, const BoundScriptField& field, const AnimationCurve& curve)
{
    entry.field = field;
    entry.curve.Assign(curve.GetKeys().begin(), curve.GetKeys().end());
    entry.curve.m_PreInfinity = curve.m_PreInfinity;
    entry.curve.m_PostInfinity = curve.m_PostInfinity;
    entry.curve.m_RotationOrder = curve.m_RotationOrder;
}

void AnimatedPropertyEntry::Release(AnimatedPropertyEntry& entry)
{
    entry.curve.GetKeys().clear_dealloc();
    // The keys were cleared directly, so whatever the curve cached from them has to go too.
    entry.curve.InvalidateCache();
}

void AnimatedPropertyEntry::Evaluate(AnimatedPropertyEntry& entry, float time, void* data)
{
    if (data == nullptr)
        return;
    const int count = entry.curve.GetKeyCount();
    if (count == 0)
        return;
    const float value = count == 1 ? entry.curve.GetKey(0).value : entry.curve.Evaluate(time);
    Write(entry, data, value);
}

void AnimatedPropertyEntry::Write(const AnimatedPropertyEntry& entry, void* data, float value)
{
    if (data != nullptr)
        WriteBoundValue(entry.field, data, value);
}
