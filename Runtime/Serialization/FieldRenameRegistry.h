// The field rename registry: for a (class name, current field name) pair, the old field names
// that stored data may still carry. Filled at start-up, read afterwards without locks.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class FieldRenameRegistry
{
public:
    // Old names of one field, ordered by StrCmp.
    typedef dynamic_array<const char*> OldNameSet;

    // A registry that owns its names copies every text it is given (a rename map built for one
    // read from transient texts); the global one keeps the constant texts it is handed.
    explicit FieldRenameRegistry(bool ownsNames, MemLabel label = kMemSerialization);
    ~FieldRenameRegistry();
    FieldRenameRegistry(const FieldRenameRegistry&) = delete;
    FieldRenameRegistry& operator=(const FieldRenameRegistry&) = delete;

    // An old name already recorded for the pair is not added twice.
    void Add(const char* typeName, const char* oldName, const char* newName);
    // Null when nothing was registered for the pair.
    const OldNameSet* Find(const char* typeName, const char* newName) const;
    void Clear();

    bool OwnsNames() const { return m_OwnsNames; }
    size_t GetPairCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const char* typeName;
        const char* newName;
        OldNameSet oldNames;
    };

    // Index of the first entry not ordered before the pair.
    size_t LowerBound(const char* typeName, const char* newName) const;
    const char* KeepName(const char* text);
    void ReleaseName(const char* text);

    dynamic_array<Entry> m_Entries;
    MemLabel m_Label;
    bool m_OwnsNames;
};

// The process-wide registry, created on first use (so that static initialisers may register
// before the runtime initialisers run) and destroyed by the runtime cleanup.
FieldRenameRegistry& GetFieldRenameRegistry();

void RegisterFieldRename(const char* className, const char* oldFieldName, const char* newFieldName);
// The same for the class and every non-abstract class derived from it in the type registry.
void RegisterFieldRenameForDerivedClasses(const char* className, const char* oldFieldName, const char* newFieldName);

// The old names that a rename map (null allowed) records for a field of a class; null when none.
const FieldRenameRegistry::OldNameSet* FindRenamedFields(const FieldRenameRegistry* renameMap, const char* typeName, const char* fieldName);
