// The asset reference table (id -> count, label AssetReference) and its reachability report.
#include "Runtime/Objects/AssetReference.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ObjectReachability.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

// Counts holders per instance id in one shared table, where an entry exists only while its count
// is above zero. Set and Copy add a count, Release takes it back, and Assign is a Release followed
// by a Set. Before InitializeAssetReferences and after CleanupAssetReferences holders still store
// their id, but nothing is counted.
typedef HashMap<int32_t, int32_t> AssetReferenceTable;
static AssetReferenceTable* s_Table = nullptr;

// Does not give back an id already held, so the holder must be empty or released first.
void AssetReference::Set(int32_t instanceID)
{
    m_InstanceID = instanceID;
    if (s_Table == nullptr)
        return;
    AssetReferenceTable::Slot* slot = s_Table->Insert(instanceID);
    if (slot != nullptr)
        ++slot->value;
}

void AssetReference::Copy(const AssetReference& other)
{
    m_InstanceID = other.m_InstanceID;
    if (m_InstanceID == 0 || s_Table == nullptr)
        return;
    AssetReferenceTable::Slot* slot = s_Table->Insert(m_InstanceID);
    if (slot != nullptr)
        ++slot->value;
}

void AssetReference::Assign(const AssetReference& other)
{
    // Also covers self-assignment, where Release would zero the id about to be read.
    if (other.m_InstanceID == m_InstanceID)
        return;
    Release();
    // Set does not filter 0, and Release ignores it, so a count for 0 would never be taken back.
    if (other.m_InstanceID != 0)
        Set(other.m_InstanceID);
}

void AssetReference::Release()
{
    int32_t instanceID = m_InstanceID;
    // Cleared before any return, so a second Release, such as the destructor's, does nothing.
    m_InstanceID = 0;
    if (instanceID == 0 || s_Table == nullptr)
        return;
    AssetReferenceTable::Slot* slot = s_Table->Find(instanceID);
    if (slot == nullptr)
        return;
    if (--slot->value <= 0)
        s_Table->Erase(slot);
}

int32_t GetAssetReferenceCount(int32_t instanceID)
{
    if (s_Table == nullptr)
        return 0;
    AssetReferenceTable::Slot* slot = s_Table->Find(instanceID);
    return slot != nullptr ? slot->value : 0;
}

int32_t GetAssetReferenceTableSize()
{
    return s_Table != nullptr ? s_Table->size() : 0;
}

void ReportAssetReferencesReachable(void* reachabilityState)
{
    if (s_Table == nullptr)
        return;
    for (auto it = s_Table->begin(); it != s_Table->end(); ++it)
        MarkInstanceIDReachable(it->key, reachabilityState);
}

void InitializeAssetReferences()
{
    // A repeated call keeps the counts and does not register the callback twice.
    if (s_Table != nullptr)
        return;
    s_Table = KAVRI_NEW(AssetReferenceTable, kMemAssetReference)(kMemAssetReference);
    GetUnloadingUnusedAssetsListeners().Register(ReportAssetReferencesReachable);
}

void CleanupAssetReferences()
{
    GetUnloadingUnusedAssetsListeners().Unregister(ReportAssetReferencesReachable);
    KAVRI_DELETE(s_Table, kMemAssetReference);
    // Holders that outlive the table see null and skip it when released.
    s_Table = nullptr;
}

static void InitializeAssetReferencesCallback(void*) { InitializeAssetReferences(); }
static void CleanupAssetReferencesCallback(void*) { CleanupAssetReferences(); }
static RegisterRuntimeInitializeAndCleanup s_AssetReferenceRegistration(InitializeAssetReferencesCallback, CleanupAssetReferencesCallback, 0);
