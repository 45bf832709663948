// PreloadData: production through the type registry and the stored form (name, the preloaded
// object references, the dependency names).
#include "Runtime/Assets/PreloadData.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstring>

namespace
{
    Object* ProducePreloadData(MemLabel label, ObjectCreationMode)
    {
        // Placement new needs the storage first; a failed allocation gives nullptr and runs no
        // constructor.
        void* memory = KavriMallocAligned(sizeof(PreloadData), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) PreloadData(label) : nullptr;
    }

    // The initialiser of this constant is what performs the registration, during static
    // initialisation, so no explicit call is needed to make the class producible.
    const bool s_PreloadDataFunctions = SetEngineClassFunctions(kTypeRecordPreloadData, ProducePreloadData, sizeof(PreloadData));
}

const TypeRecord* PreloadData::GetTypeRecord()
{
    return &kTypeRecordPreloadData;
}

PreloadData::PreloadData(MemLabel label)
    : Object(label)
    , m_Name(label)
    , m_Assets(kMemDynamicArray)
    , m_Dependencies(kMemDynamicArray)
{
}

PreloadData::~PreloadData()
{
}

void PreloadData::SetName(const char* name)
{
    // The name must not be null, since strlen reads it straight away.
    const size_t length = strlen(name);
    // Equal text leaves the stored name untouched.
    if (length == m_Name.size() && memcmp(name, m_Name.c_str(), length) == 0)
        return;
    m_Name = EngineString(name, length, GetMemoryLabel());
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored order: name, assets, dependencies. Swapping two of
    // them would make reads of existing data take one field's bytes for another's.
    Object::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
