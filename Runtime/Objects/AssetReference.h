// Holders that keep assets alive by instance id: the table counts references per id, and the
// collection of unused assets treats every counted id as reachable.
#pragma once

#include <cstdint>

class AssetReference
{
public:
    AssetReference() : m_InstanceID(0) {}
    ~AssetReference() { Release(); }
    AssetReference(const AssetReference& other) : m_InstanceID(0) { Copy(other); }
    AssetReference& operator=(const AssetReference& other)
    {
        Assign(other);
        return *this;
    }

    void Set(int32_t instanceID);
    void Copy(const AssetReference& other);
    void Assign(const AssetReference& other);
    void Release();
    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    int32_t m_InstanceID;
};

// The count of an id in the table; 0 when absent (or before the table exists).
int32_t GetAssetReferenceCount(int32_t instanceID);
int32_t GetAssetReferenceTableSize();
// The callback entered into the engine-event list of the unused-asset collection.
void ReportAssetReferencesReachable(void* reachabilityState);
void InitializeAssetReferences();
void CleanupAssetReferences();
