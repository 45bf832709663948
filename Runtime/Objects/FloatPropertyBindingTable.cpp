// The float property binding table.
#include "Runtime/Objects/FloatPropertyBindingTable.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

// Maps hashed property paths to getter and setter functions held in parallel arrays, where one
// index describes one property. BindPath turns a path into a hash in the binding, GetBoundType
// turns that hash into an index stored in the curve, and the value calls use the index to reach
// the functions. A curve must therefore pass through GetBoundType successfully before its value is
// read or written.
void FloatPropertyBindingTable::AddProperty(const char* path, const TypeRecord* valueType, Getter getter, Setter setter)
{
    // A registration past the fixed size is a programming fault: reported, and the table stays
    // as it was rather than writing past its arrays.
    if (propertyCount >= kMaxProperties)
    {
        ReportAssertion(kFloatPropertyTableFullMessage, __FILE__, 0, __LINE__);
        return;
    }
    propertyHashes[propertyCount] = ComputeCRC32(path, std::strlen(path));
    getters[propertyCount] = getter;
    setters[propertyCount] = setter;
    valueTypes[propertyCount] = valueType;
    ++propertyCount;
}

int FloatPropertyBindingTable::FindPropertyIndex(uint32_t hash) const
{
    // Only filled slots are searched, since unused ones hold hash 0; going upwards makes the
    // earliest of equal paths win.
    for (int i = 0; i < propertyCount; ++i)
    {
        if (propertyHashes[i] == hash)
            return i;
    }
    return -1;
}

float FloatPropertyBindingTable::GetFloatValue(const BoundCurve& curve) const
{
    return getters[GetPropertyIndex(curve)](curve.targetObject);
}

void FloatPropertyBindingTable::SetFloatValue(const BoundCurve& curve, float value) const
{
    setters[GetPropertyIndex(curve)](curve.targetObject, value);
}

bool FloatPropertyBindingTable::BindPath(GenericBinding& binding, const EngineString& propertyPath, bool isPPtrCurve) const
{
    if (isPPtrCurve)
        return false;
    const uint32_t hash = ComputeCRC32(propertyPath.c_str(), propertyPath.size());
    if (FindPropertyIndex(hash) < 0)
        return false;
    binding.attribute = hash;
    return true;
}

const TypeRecord* FloatPropertyBindingTable::GetBoundType(Object*, const GenericBinding& binding, BoundCurve& curve) const
{
    if (binding.isPPtrCurve != 0)
        return nullptr;
    const int index = FindPropertyIndex(binding.attribute);
    if (index < 0)
        return nullptr;
    // The address field carries a plain number and must not be dereferenced; index 0 is stored as
    // a null pointer.
    curve.targetAddress = reinterpret_cast<void*>(intptr_t(index));
    return valueTypes[index];
}

FloatPropertyBindingTable* CreateFloatPropertyBindingTable()
{
    void* memory = KavriMallocAligned(sizeof(FloatPropertyBindingTable), kMemAnimation, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) FloatPropertyBindingTable() : nullptr;
}

void DestroyFloatPropertyBindingTable(FloatPropertyBindingTable* table)
{
    if (table == nullptr)
        return;
    // Placement new built the table, so it is destroyed by hand and its memory freed under the
    // label it was allocated with.
    table->~FloatPropertyBindingTable();
    KavriFree(table, kMemAnimation);
}
