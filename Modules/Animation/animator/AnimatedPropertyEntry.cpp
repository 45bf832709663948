// Float curves written into managed fields.
#include "Modules/Animation/animator/AnimatedPropertyEntry.h"

#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
// The managed runtime's element type codes of the fields a curve may drive.
constexpr int32_t kFieldTypeSingle = 0x0c;
constexpr int32_t kFieldTypeDouble = 0x0d;
constexpr int32_t kFieldTypeValueType = 0x11;

MonoClassField* FindFieldInHierarchy(MonoClass* klass, const char* name)
{
    for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
    {
        if (MonoClassField* field = FindManagedField(current, name))
            return field;
    }
    return nullptr;
}
}

bool ResolveManagedFieldPath(MonoClass* klass, const char* attribute, ResolvedManagedField& out)
{
    if (klass == nullptr || attribute == nullptr || attribute[0] == '\0')
        return false;
    char name[256];
    MonoClass* current = klass;
    int32_t offset = 0;
    bool nested = false;
    const char* cursor = attribute;
    while (true)
    {
        const char* dot = std::strchr(cursor, '.');
        const size_t length = dot != nullptr ? size_t(dot - cursor) : std::strlen(cursor);
        if (length == 0 || length >= sizeof(name) || current == nullptr)
            return false;
        std::memcpy(name, cursor, length);
        name[length] = '\0';
        MonoClassField* field = FindFieldInHierarchy(current, name);
        if (field == nullptr)
            return false;
        MonoType* type = GetManagedFieldType(field);
        const int32_t code = type != nullptr ? GetManagedTypeCode(type) : 0;
        // A value type's fields are laid out as in its boxed form, behind an object header.
        offset += GetManagedFieldOffset(field) - (nested ? int32_t(kManagedObjectHeaderSize) : 0);
        if (dot == nullptr)
        {
            if (code != kFieldTypeSingle && code != kFieldTypeDouble && code != kManagedTypeBoolean)
                return false;
            out.typeCode = code;
            out.offset = offset;
            out.reserved = 0;
            return true;
        }
        if (code != kFieldTypeValueType)
            return false;
        current = GetManagedClassFromType(type);
        nested = true;
        cursor = dot + 1;
    }
}

void AnimatedPropertyEntry::Init(AnimatedPropertyEntry& entry, const ResolvedManagedField& field, const AnimationCurve& curve)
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
    if (data == nullptr)
        return;
    char* target = static_cast<char*>(data) + entry.field.offset;
    if (entry.field.typeCode == kFieldTypeSingle)
        std::memcpy(target, &value, sizeof(value));
    else if (entry.field.typeCode == kFieldTypeDouble)
    {
        // Widened: float bits in the first four bytes of a double would leave a meaningless value.
        const double wide = value;
        std::memcpy(target, &wide, sizeof(wide));
    }
    else if (entry.field.typeCode == kManagedTypeBoolean)
        *reinterpret_cast<uint8_t*>(target) = value > 0.001f || value < -0.001f ? 1 : 0;
}
