// The field rename registry: sorted (class name, new field name) pairs, each with its sorted old
// names, and the process-wide instance with its runtime cleanup.
#include "Runtime/Serialization/FieldRenameRegistry.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

namespace
{
    // Keeps one array of entries sorted by class name and then new field name, so that Add and
    // Find reach a pair through the same binary search, LowerBound, in the order ComparePair
    // defines. Add inserts a missing pair at the index found, then puts the old name into that
    // entry's own sorted list. The free functions pass registrations to a single heap-allocated
    // registry, which the cleanup callback deletes. Nothing here takes a lock, so a registration
    // must not overlap a lookup.
    int ComparePair(const char* typeA, const char* nameA, const char* typeB, const char* nameB)
    {
        int result = StrCmp(typeA, typeB);
        return result != 0 ? result : StrCmp(nameA, nameB);
    }

    FieldRenameRegistry* s_GlobalRegistry = nullptr;

    void CreateGlobalFieldRenameRegistry(void*)
    {
        // Called only for its side effect; a registry that an earlier registration created is left
        // as it is.
        GetFieldRenameRegistry();
    }

    void DestroyGlobalFieldRenameRegistry(void*)
    {
        KAVRI_DELETE(s_GlobalRegistry, kMemSerialization);
        // With the pointer null, a later GetFieldRenameRegistry call builds a new, empty registry
        // instead of returning the deleted one.
        s_GlobalRegistry = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_GlobalRegistryLifetime(CreateGlobalFieldRenameRegistry, DestroyGlobalFieldRenameRegistry);
}

FieldRenameRegistry::FieldRenameRegistry(bool ownsNames, MemLabel label) : m_Entries(label), m_Label(label), m_OwnsNames(ownsNames)
{
}

FieldRenameRegistry::~FieldRenameRegistry()
{
    Clear();
}

void FieldRenameRegistry::Clear()
{
    for (Entry& entry : m_Entries)
    {
        for (const char* oldName : entry.oldNames)
            ReleaseName(oldName);
        ReleaseName(entry.typeName);
        ReleaseName(entry.newName);
    }
    m_Entries.clear_dealloc();
}

const char* FieldRenameRegistry::KeepName(const char* text)
{
    // Without ownership the caller's pointer itself is stored, so the text must outlive the
    // registry.
    if (!m_OwnsNames)
        return text;
    // The extra byte holds the terminator: "m_After" takes 8 bytes.
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(KAVRI_MALLOC(m_Label, size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

void FieldRenameRegistry::ReleaseName(const char* text)
{
    // Tests the same flag as KeepName, so a borrowed text is never freed. Null is accepted because
    // Add releases both names when either copy failed.
    if (m_OwnsNames && text != nullptr)
        KAVRI_FREE(m_Label, const_cast<char*>(text));
}

size_t FieldRenameRegistry::LowerBound(const char* typeName, const char* newName) const
{
    size_t first = 0, count = m_Entries.size();
    // Entries before first sort below the pair, and those from first + count onwards do not. With
    // three entries and a pair equal to the last, first goes 0 to 2 and count 3 to 1, then count
    // drops to 0 and the result is 2.
    while (count > 0)
    {
        size_t half = count / 2;
        const Entry& middle = m_Entries[first + half];
        if (ComparePair(middle.typeName, middle.newName, typeName, newName) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

void FieldRenameRegistry::Add(const char* typeName, const char* oldName, const char* newName)
{
    if (typeName == nullptr || oldName == nullptr || newName == nullptr)
        return;
    size_t index = LowerBound(typeName, newName);
    // The size test comes first because LowerBound returns the size when every entry sorts below
    // the pair.
    if (index == m_Entries.size() || ComparePair(m_Entries[index].typeName, m_Entries[index].newName, typeName, newName) != 0)
    {
        const char* keptType = KeepName(typeName);
        const char* keptNew = KeepName(newName);
        if (keptType == nullptr || keptNew == nullptr)
        {
            ReleaseName(keptType);
            ReleaseName(keptNew);
            return;
        }
        Entry entry{keptType, keptNew, OldNameSet(m_Label)};
        m_Entries.insert(m_Entries.begin() + index, entry);
    }

    // Taken only after the insertion, which may move the entries; index now names the pair's entry
    // on either path.
    OldNameSet& oldNames = m_Entries[index].oldNames;
    size_t position = 0;
    while (position < oldNames.size() && StrCmp(oldNames[position], oldName) < 0)
        ++position;
    // The scan stopped at the first name not below oldName, so one comparison finds a duplicate,
    // before any copy is made.
    if (position < oldNames.size() && StrCmp(oldNames[position], oldName) == 0)
        return;
    const char* kept = KeepName(oldName);
    if (kept != nullptr)
        oldNames.insert(oldNames.begin() + position, kept);
}

const FieldRenameRegistry::OldNameSet* FieldRenameRegistry::Find(const char* typeName, const char* newName) const
{
    if (typeName == nullptr || newName == nullptr || m_Entries.empty())
        return nullptr;
    size_t index = LowerBound(typeName, newName);
    if (index == m_Entries.size())
        return nullptr;
    const Entry& entry = m_Entries[index];
    // A lower bound may land on a neighbouring pair, hence the equality test. The pointer leads
    // into m_Entries, so a later Add or Clear can invalidate it.
    return ComparePair(entry.typeName, entry.newName, typeName, newName) == 0 ? &entry.oldNames : nullptr;
}

FieldRenameRegistry& GetFieldRenameRegistry()
{
    if (s_GlobalRegistry == nullptr)
        s_GlobalRegistry = KAVRI_NEW(FieldRenameRegistry, kMemSerialization)(false, kMemSerialization);
    return *s_GlobalRegistry;
}

void RegisterFieldRename(const char* className, const char* oldFieldName, const char* newFieldName)
{
    GetFieldRenameRegistry().Add(className, oldFieldName, newFieldName);
}

void RegisterFieldRenameForDerivedClasses(const char* className, const char* oldFieldName, const char* newFieldName)
{
    // The lookup happens at the time of the call: a class not yet in the type registry gets no
    // entry at all.
    const TypeRecord* type = FindTypeByName(className);
    if (type == nullptr)
        return;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    FindAllDerivedTypes(type, derived, true);
    // The global registry stores the GetName pointer uncopied, so that text must stay valid as
    // long as the registry does.
    for (const TypeRecord* record : derived)
        RegisterFieldRename(record->GetName(), oldFieldName, newFieldName);
}

const FieldRenameRegistry::OldNameSet* FindRenamedFields(const FieldRenameRegistry* renameMap, const char* typeName, const char* fieldName)
{
    return renameMap != nullptr ? renameMap->Find(typeName, fieldName) : nullptr;
}
