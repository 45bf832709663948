// NamedObject: the name kept as a shared string under the object's memory label, and its stored form.
#include "Runtime/Scene/NamedObject.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstring>

const TypeRecord* NamedObject::GetTypeRecord() { return &kTypeRecordNamedObject; }

void NamedObject::SetName(const char* name)
{
    // Null is stored as the empty name, which also keeps strcmp from receiving a null pointer.
    if (name == nullptr)
        name = "";
    // Returning before the assignment keeps pointers obtained earlier from GetName valid when the
    // text is the same.
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.AssignWithLabel(name, GetMemoryLabel());
}

template<typename TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    // The transfer works on a temporary copy that starts with the current name. Reading then hands
    // the result to SetName, so loaded names get the same equal-text check and memory label as
    // names set by code.
    EngineString name(m_Name.c_str(), kMemTempAlloc);
    transfer.Transfer(name, "m_Name");
    if (TransferFunction::IsReading())
        SetName(name.c_str());
}

// The template body lives in this .cpp, so a further transfer kind needs its own line here or it
// fails to link.
template void NamedObject::Transfer(StreamWriteTransfer& transfer);
template void NamedObject::Transfer(StreamReadTransfer& transfer);
template void NamedObject::Transfer(StreamWriteTransferSwapped& transfer);
template void NamedObject::Transfer(StreamReadTransferSwapped& transfer);
template void NamedObject::Transfer(PPtrRemapTransfer& transfer);
template void NamedObject::Transfer(TypeTreeBuildTransfer& transfer);
template void NamedObject::Transfer(TypeTreeReadTransfer& transfer);
