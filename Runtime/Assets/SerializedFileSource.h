// What the persistent store needs of its data files: the opener (existence, absolute paths, opening)
// and the operations on one open file (object table questions, external references, reading).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Files/FileUtilities.h"

#include <cstdint>

class Object;

// What the object table says of one stored object.
struct StoredObjectInfo
{
    // Null when the stored class is unknown to this player.
    const TypeRecord* type;
    // The script reference {m_FileID, m_PathID}; {-1, 0} for a class without one.
    int32_t scriptFileID;
    int64_t scriptPathID;
    // The label that objects read out of the file use.
    MemLabel label;
};

// One open serialized file, shared by reference count; the store holds one reference.
class PersistentSerializedFile
{
public:
    virtual ~PersistentSerializedFile() {}
    virtual void Release() = 0;

    virtual bool IsAvailable(int64_t localID) const = 0;
    // False when the file holds no object with that local id.
    virtual bool GetObjectInfo(int64_t localID, StoredObjectInfo& info) const = 0;
    virtual const TypeRecord* GetTypeOfObject(int64_t localID) const = 0;
    // Appends, in table order, the local ids of the objects whose class can be produced.
    virtual void CollectLocalIDs(dynamic_array<int64_t>& out) const = 0;

    virtual size_t GetExternalReferenceCount() const = 0;
    virtual const EngineString& GetExternalReferencePath(size_t index) const = 0;
    virtual void AddExternalReference(const EngineString& pathName) = 0;

    // Reads the stored fields into the produced object; persistent sets its persistent bit.
    virtual bool ReadObject(int64_t localID, ObjectCreationMode mode, bool persistent, Object* object) = 0;
};

// Opens the files of the store. The file-system questions are asked here too, so that the store
// can be driven without files on disk. Every virtual is defined here, so that code built with or
// without compiler type information can derive from it.
class SerializedFileSource
{
public:
    virtual ~SerializedFileSource() {}
    virtual bool FileExists(const EngineString& fullPath) { return ::FileExists(fullPath); }
    virtual EngineString MakeAbsolutePath(const EngineString& path) { return ::MakeAbsolutePath(path); }
    // Result 0 (file set, one reference for the caller), 1 (version too new) or -1. pathName is
    // the store's name of the file; fullPath where it is read from; withResourceImages loads the
    // companion resource files beside fullPath; readEnd ~0 reads to the end of the file.
    virtual int OpenFile(const EngineString& pathName, const EngineString& fullPath, bool withResourceImages,
        uint32_t options, uint64_t readOffset, uint64_t readEnd, PersistentSerializedFile*& file) = 0;
};

// The source of every store that was given none: the opener of real data files on disk
// (SerializedFileAdapter.h).
SerializedFileSource& GetDefaultSerializedFileSource();
