// TextAsset: production through the type registry and the stored form (name, then the bytes).
#include "Runtime/Assets/TextAsset.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

namespace
{
    Object* ProduceTextAsset(MemLabel label, ObjectCreationMode)
    {
        void* memory = KavriMallocAligned(sizeof(TextAsset), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) TextAsset(label) : nullptr;
    }

    const bool s_TextAssetFunctions = SetEngineClassFunctions(kTypeRecordTextAsset, ProduceTextAsset, sizeof(TextAsset));
}

const TypeRecord* TextAsset::GetTypeRecord()
{
    return &kTypeRecordTextAsset;
}

TextAsset::TextAsset(MemLabel label)
    : NamedObject(label)
    , m_Script(kMemString)
{
}

TextAsset::~TextAsset()
{
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // A stored tree without the field leaves the text as it is.
    transfer.Transfer(m_Script, "m_Script", kScriptMetaFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
