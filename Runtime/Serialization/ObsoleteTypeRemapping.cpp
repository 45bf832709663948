// The successors of obsolete persistent type ids and of the built-in script component type, and
// their patching into the type table of a file just opened.
#include "Runtime/Serialization/ObsoleteTypeRemapping.h"

#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <algorithm>
#include <cstring>

// Replaces type ids that have a successor and applies the replacement to the objects of an opened
// file. A fixed switch gives the successor id, the record functions turn it into a TypeRecord, and
// PatchRemappedTypes uses both to redirect each affected object's type index. Script entries take
// another route: their script reference is followed through the script types and external
// references to see whether it names the built-in script. The mapping is one step deep, which is
// enough because no successor is itself a case: 1046 gives 1055, and 1055 gives 1055.
int32_t RemapObsoletePersistentTypeID(int32_t persistentTypeID)
{
    switch (persistentTypeID)
    {
        case 241: return 240;
        case 243: return 273;
        case 245: return 272;
        case 1011:
        case 1012: return 319;
        case 1046:
        case 1052:
        case 1053:
        case 1054: return 1055;
        default: return persistentTypeID;
    }
}

const TypeRecord* TypeForPersistentID(int32_t persistentTypeID)
{
    const TypeRecord* type = FindTypeByPersistentID(persistentTypeID);
    return type != nullptr ? type : GetOrCreateTypeForPersistentID(persistentTypeID);
}

namespace
{
    constexpr int32_t kNoPersistentTypeID = -1;
    const uint32_t kDefaultResourcesGUID[4] = {0, 0, 14, 0};
}

const TypeRecord* RemapObsoleteTypeID(const TypeRecord* type)
{
    // Negative ids stop here, so no placeholder record is requested for them.
    if (type == nullptr || type->persistentTypeID < 0)
        return nullptr;
    return TypeForPersistentID(RemapObsoletePersistentTypeID(type->persistentTypeID));
}

bool IsObsoleteTypeID(const TypeRecord* type)
{
    if (type == nullptr || type->persistentTypeID == kNoPersistentTypeID)
        return false;
    // Such an id counts as obsolete although it has no successor: for -2 this returns true while
    // RemapObsoleteTypeID returns null.
    if (type->persistentTypeID < 0)
        return true;
    return RemapObsoletePersistentTypeID(type->persistentTypeID) != type->persistentTypeID;
}

bool IsDefaultResourcesFile(const ExternalFileReference& reference)
{
    // The GUID is compared as raw bytes, and the path name decides only when the GUID differs.
    if (memcmp(reference.m_GUID.data, kDefaultResourcesGUID, sizeof(kDefaultResourcesGUID)) == 0)
        return true;
    return strcmp(reference.m_PathName.c_str(), kDefaultResourcesPathName) == 0;
}

int32_t BuiltinScriptTypeID(const ExternalFileReference& reference, int64_t localIdentifier)
{
    return localIdentifier == kBuiltinScriptLocalIdentifier && IsDefaultResourcesFile(reference) ? kBuiltinScriptPersistentTypeID : -1;
}

bool SerializedFile::IsBuiltinScriptEntry(const StoredTypeEntry& entry) const
{
    if (entry.m_ScriptTypeIndex < 0 || size_t(entry.m_ScriptTypeIndex) >= m_ScriptTypes.size())
        return false;
    const ScriptTypeReference& script = m_ScriptTypes[entry.m_ScriptTypeIndex];
    // The file index is one-based: 1 names m_ExternalReferences[0], so an index equal to the size
    // is still valid and 0 names no external file.
    if (script.m_FileIndex <= 0 || size_t(script.m_FileIndex) > m_ExternalReferences.size())
        return false;
    return BuiltinScriptTypeID(m_ExternalReferences[script.m_FileIndex - 1], script.m_LocalIdentifier) == kBuiltinScriptPersistentTypeID;
}

void SerializedFile::PatchRemappedTypes()
{
    // Most files name no obsolete type: the types are few, the objects many, so the objects are
    // visited only when some type would be patched.
    const bool anyRemapped = std::any_of(m_Types.begin(), m_Types.end(), [this](const StoredTypeEntry& entry) {
        const TypeRecord* type = entry.m_Type;
        if (type == nullptr || type->persistentTypeID == kNoPersistentTypeID)
            return false;
        const int32_t id = type->persistentTypeID;
        // These conditions must match the branches of the loop below: a kind of entry patched
        // there but missed here would stay unpatched in a file that has no other remapped type.
        return id == kMonoBehaviourPersistentTypeID ? IsBuiltinScriptEntry(entry) : id < 0 || RemapObsoletePersistentTypeID(id) != id;
    });
    if (!anyRemapped)
        return;
    for (ObjectTableEntry& object : m_Objects)
    {
        // Copies: FindOrAddType may move the table.
        const StoredTypeEntry entry = m_Types[object.m_TypeIndex];
        const TypeRecord* type = entry.m_Type;
        if (type == nullptr)
            continue;
        const int32_t id = type->persistentTypeID;
        // This id is decided by the entry's script reference, not by the switch, so two entries
        // with the same id can be treated differently.
        if (id == kMonoBehaviourPersistentTypeID)
        {
            if (IsBuiltinScriptEntry(entry))
                object.m_TypeIndex = FindOrAddType(TypeForPersistentID(kBuiltinScriptPersistentTypeID), entry.m_Stripped != 0, -1, object.m_TypeIndex);
        }
        else if (id == kNoPersistentTypeID)
            continue;
        else if (id < 0)
            object.m_TypeIndex = FindOrAddType(nullptr, entry.m_Stripped != 0, -1, object.m_TypeIndex);
        else if (RemapObsoletePersistentTypeID(id) != id)
            object.m_TypeIndex = FindOrAddType(RemapObsoleteTypeID(type), entry.m_Stripped != 0, -1, object.m_TypeIndex);
    }
}
