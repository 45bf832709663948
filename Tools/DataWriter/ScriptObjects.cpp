// The writer's own layout of the script manager and the script asset: the fields in stored order,
// with their stored type names, meta flags and alignment, independent of the engine's classes.
#include "Tools/DataWriter/ScriptObjects.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Tools/DataWriter/TransferObjectData.h"

namespace
{
struct StoredScriptReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kReferenceMemberMetaFlags);
        transfer.Transfer(m_PathID, "m_PathID", kReferenceMemberMetaFlags);
    }
};

// A "set": count, then the elements; nothing aligned after.
struct StoredReferenceSet : std::vector<StoredScriptReference>
{
    void insert(const StoredScriptReference& reference) { push_back(reference); }
};
} // namespace

template<>
struct SerializeTraits<StoredReferenceSet> : SerializeSetTraits<StoredReferenceSet, StoredScriptReference>
{
};

namespace
{
struct StoredScriptManager
{
    StoredReferenceSet m_Scripts;
    dynamic_array<EngineString> m_AssemblyNames{kMemTempAlloc};
    dynamic_array<int32_t> m_AssemblyTypes{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Scripts, "m_Scripts");
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
        transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
    }
};

struct StoredScriptAsset
{
    EngineString m_Name{kMemTempAlloc};
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    EngineString m_ClassName{kMemTempAlloc};
    EngineString m_Namespace{kMemTempAlloc};
    EngineString m_AssemblyName{kMemTempAlloc};
    bool m_IsEditorScript = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kNotEditableMask);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kNotEditableMask);
        transfer.Transfer(m_ClassName, "m_ClassName", kNotEditableMask);
        transfer.Transfer(m_Namespace, "m_Namespace", kNotEditableMask);
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", kNotEditableMask);
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
    }
};

StoredScriptManager ToStored(const ScriptManagerRecord& record)
{
    StoredScriptManager stored;
    for (const ScriptReferenceRecord& reference : record.scripts)
    {
        StoredScriptReference entry;
        entry.m_FileID = reference.fileID;
        entry.m_PathID = reference.pathID;
        stored.m_Scripts.push_back(entry);
    }
    for (const std::string& name : record.assemblyNames)
        stored.m_AssemblyNames.push_back(EngineString(name.c_str(), name.size(), kMemTempAlloc));
    for (int32_t type : record.assemblyTypes)
        stored.m_AssemblyTypes.push_back(type);
    return stored;
}

StoredScriptAsset ToStored(const ScriptAssetRecord& record)
{
    StoredScriptAsset stored;
    stored.m_Name = EngineString(record.name.c_str(), record.name.size(), kMemTempAlloc);
    stored.m_ExecutionOrder = record.executionOrder;
    for (int i = 0; i < 16; ++i)
        stored.m_PropertiesHash.hashData.bytes[i] = record.propertiesHash[i];
    stored.m_ClassName = EngineString(record.className.c_str(), record.className.size(), kMemTempAlloc);
    stored.m_Namespace = EngineString(record.nameSpace.c_str(), record.nameSpace.size(), kMemTempAlloc);
    stored.m_AssemblyName = EngineString(record.assemblyName.c_str(), record.assemblyName.size(), kMemTempAlloc);
    stored.m_IsEditorScript = record.isEditorScript;
    return stored;
}

// The type entry of the persistent type id, added on first use.
int32_t FindOrAddType(SerializedFileModel& model, int32_t persistentTypeID, TypeTree (*makeTree)())
{
    for (size_t i = 0; i < model.types.size(); ++i)
        if (model.types[i].persistentTypeID == persistentTypeID)
            return static_cast<int32_t>(i);
    SerializedFileTypeEntry type;
    type.persistentTypeID = persistentTypeID;
    if (model.formatVersion < 13 || model.hasTypeTrees)
        type.typeTree.emplace(makeTree());
    model.types.push_back(std::move(type));
    return static_cast<int32_t>(model.types.size() - 1);
}

void AddObject(SerializedFileModel& model, int64_t localIdentifier, int32_t typeIndex, std::vector<uint8_t> data)
{
    SerializedFileObjectEntry object;
    object.localIdentifier = localIdentifier;
    object.typeIndex = typeIndex;
    object.data = std::move(data);
    model.objects.push_back(std::move(object));
}
} // namespace

std::vector<uint8_t> WriteScriptManagerData(const ScriptManagerRecord& record, bool bigEndian)
{
    StoredScriptManager stored = ToStored(record);
    // The references are written as given: the record already holds what the file stores.
    return TransferToBytes(stored, bigEndian, 0);
}

std::vector<uint8_t> WriteScriptAssetData(const ScriptAssetRecord& record, bool bigEndian)
{
    StoredScriptAsset stored = ToStored(record);
    return TransferToBytes(stored, bigEndian, 0);
}

TypeTree ScriptManagerTypeTree()
{
    StoredScriptManager stored;
    return BuildTypeTree(stored, "MonoManager");
}

TypeTree ScriptAssetTypeTree()
{
    StoredScriptAsset stored;
    return BuildTypeTree(stored, "MonoScript");
}

int32_t AddScriptManagerObject(SerializedFileModel& model, int64_t localIdentifier, const ScriptManagerRecord& record)
{
    const int32_t typeIndex = FindOrAddType(model, kScriptManagerPersistentTypeID, ScriptManagerTypeTree);
    AddObject(model, localIdentifier, typeIndex, WriteScriptManagerData(record, model.bigEndian));
    return typeIndex;
}

int32_t AddScriptAssetObject(SerializedFileModel& model, int64_t localIdentifier, const ScriptAssetRecord& record)
{
    const int32_t typeIndex = FindOrAddType(model, kScriptAssetPersistentTypeID, ScriptAssetTypeTree);
    AddObject(model, localIdentifier, typeIndex, WriteScriptAssetData(record, model.bigEndian));
    return typeIndex;
}
