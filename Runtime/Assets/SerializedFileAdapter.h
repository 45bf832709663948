// The real data files behind the persistent store's file seam: a SerializedFile seen as a
// PersistentSerializedFile, and the opener the player's store uses by default.
#pragma once

#include "Runtime/Assets/SerializedFileSource.h"

class SerializedFile;

// Holds one reference to its SerializedFile; Release drops it and frees the adapter.
class SerializedFileAdapter : public PersistentSerializedFile
{
public:
    // Takes over the caller's reference.
    explicit SerializedFileAdapter(SerializedFile* file);
    ~SerializedFileAdapter() override;
    SerializedFileAdapter(const SerializedFileAdapter&) = delete;
    SerializedFileAdapter& operator=(const SerializedFileAdapter&) = delete;

    void Release() override;

    bool IsAvailable(int64_t localID) const override;
    bool GetObjectInfo(int64_t localID, StoredObjectInfo& info) const override;
    const TypeRecord* GetTypeOfObject(int64_t localID) const override;
    void CollectLocalIDs(dynamic_array<int64_t>& out) const override;

    size_t GetExternalReferenceCount() const override;
    const EngineString& GetExternalReferencePath(size_t index) const override;
    void AddExternalReference(const EngineString& pathName) override;

    bool ReadObject(int64_t localID, ObjectCreationMode mode, bool persistent, Object* object) override;

    SerializedFile& GetSerializedFile() const { return *m_File; }

private:
    SerializedFile* m_File;
};

// Opens SerializedFiles from disk: the store's own files with their companion resource images,
// and files inside containers at the offset and end the caller gives.
class SerializedFileOpener : public SerializedFileSource
{
public:
    int OpenFile(const EngineString& pathName, const EngineString& fullPath, bool withResourceImages,
        uint32_t options, uint64_t readOffset, uint64_t readEnd, PersistentSerializedFile*& file) override;
};

// The process's opener (the default file source of every store).
SerializedFileOpener& GetSerializedFileOpener();
