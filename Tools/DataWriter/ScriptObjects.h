// The script manager ("MonoManager", type 116) and the script asset ("MonoScript", type 115) as
// the writer lays them out: plain records with a stored form of their own, written through the
// engine's stream writer and type-tree builder like every sample of the writer.
#pragma once

#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kScriptAssetPersistentTypeID = 115;
inline constexpr int32_t kScriptManagerPersistentTypeID = 116;

struct ScriptReferenceRecord
{
    // A raw instance id when the data is not file-relative (the path id is then written as 0).
    int32_t fileID = 0;
    int64_t pathID = 0;
};

struct ScriptManagerRecord
{
    std::vector<ScriptReferenceRecord> scripts;
    std::vector<std::string> assemblyNames;
    std::vector<int32_t> assemblyTypes;
};

struct ScriptAssetRecord
{
    std::string name;
    int32_t executionOrder = 0;
    uint8_t propertiesHash[16] = {};
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    bool isEditorScript = false;
};

// The object data in the given byte order.
std::vector<uint8_t> WriteScriptManagerData(const ScriptManagerRecord& record, bool bigEndian);
std::vector<uint8_t> WriteScriptAssetData(const ScriptAssetRecord& record, bool bigEndian);
// The stored trees (manager version 3, script version 4).
TypeTree ScriptManagerTypeTree();
TypeTree ScriptAssetTypeTree();

// Appends the object (and its type entry the first time) to the model; returns the type index.
int32_t AddScriptManagerObject(SerializedFileModel& model, int64_t localIdentifier, const ScriptManagerRecord& record);
int32_t AddScriptAssetObject(SerializedFileModel& model, int64_t localIdentifier, const ScriptAssetRecord& record);
