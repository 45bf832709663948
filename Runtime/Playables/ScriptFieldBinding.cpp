// Binding of dotted field paths to fields of managed script instances.
#include "Runtime/Playables/ScriptFieldBinding.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

namespace
{
// The static bit of a field's attributes: such a field lives outside the object.
constexpr uint32_t kStaticFieldFlag = 0x10;

MonoClassField* FindFieldNamed(MonoClass* klass, const EngineString& name)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
    {
        // The stop classes are not searched unless the search starts there.
        if (current != klass && (current == core.playableBehaviour || current == core.scriptableObject))
            break;
        GetManagedClassFields(current, fields);
    }
    for (MonoClassField* field : fields)
    {
        if ((GetManagedFieldFlags(field) & kStaticFieldFlag) != 0)
            continue;
        const char* fieldName = GetManagedFieldName(field);
        if (fieldName != nullptr && name == fieldName)
            return field;
    }
    return nullptr;
}
}

bool BindScriptFieldOfClass(const char* path, MonoClass* klass, BoundScriptField& out)
{
    if (path == nullptr || klass == nullptr)
        return false;
    dynamic_array<EngineString> components(kMemTempAlloc);
    Split(EngineString(path, kMemTempAlloc), '.', &components);
    if (components.empty())
        return false;
    int32_t offset = 0;
    MonoClass* searched = klass;
    bool enclosed = false;
    for (size_t i = 0; i < components.size(); ++i)
    {
        MonoClassField* field = FindFieldNamed(searched, components[i]);
        if (field == nullptr)
            return false;
        offset += GetManagedFieldOffset(field);
        // Offsets inside a value type count the object header that an embedded value does not
        // carry: two pointers, 8 bytes on the product and 16 on the host build.
        if (enclosed)
            offset -= int32_t(kManagedObjectHeaderSize);
        MonoType* type = GetManagedFieldType(field);
        if (i + 1 == components.size())
        {
            out.kind = GetManagedTypeCode(type);
            out.offset = offset;
            out.reserved = 0;
            return out.kind == kBoundFieldBoolean || out.kind == kBoundFieldSingle || out.kind == kBoundFieldDouble;
        }
        // Only a value is embedded in the object; a reference points elsewhere.
        MonoClass* fieldClass = type != nullptr ? GetManagedClassFromType(type) : nullptr;
        if (fieldClass == nullptr || !IsManagedValueType(fieldClass))
            return false;
        searched = fieldClass;
        enclosed = true;
    }
    return false;
}

bool BindScriptField(const char* path, MonoObject* object, BoundScriptField& out)
{
    return object != nullptr && BindScriptFieldOfClass(path, GetManagedObjectClass(object), out);
}
