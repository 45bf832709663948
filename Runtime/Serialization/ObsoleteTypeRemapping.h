// The successors of obsolete persistent type ids, and the built-in script component type of the
// default resources; SerializedFile::PatchRemappedTypes applies them to a file just opened.
#pragma once

#include <cstdint>

struct ExternalFileReference;
struct TypeRecord;

// The registry's record for the id, or the placeholder it makes for an id it does not know.
const TypeRecord* TypeForPersistentID(int32_t persistentTypeID);
// The successor of an obsolete persistent type id, or the id itself.
int32_t RemapObsoletePersistentTypeID(int32_t persistentTypeID);
// The record of the successor id (found or made as a placeholder); null for null or a negative id.
const TypeRecord* RemapObsoleteTypeID(const TypeRecord* type);
// True when the id has a successor, and for negative ids other than -1.
bool IsObsoleteTypeID(const TypeRecord* type);
// True for the built-in default resources: GUID {0, 0, 14, 0} or the path name.
bool IsDefaultResourcesFile(const ExternalFileReference& reference);
// 218 for local id 12000 of the built-in default resources, else -1.
int32_t BuiltinScriptTypeID(const ExternalFileReference& reference, int64_t localIdentifier);
