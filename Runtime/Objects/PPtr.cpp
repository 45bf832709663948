// Stored type names of persistent pointers, and their resolution and file-relative translation.
#include "Runtime/Objects/PPtr.h"

#include "Runtime/Objects/ObjectLoader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Threads/Mutex.h"

#include <cstring>

namespace
{
// Names live for the whole process and are few (one per referenced class): a fixed pool keeps
// them without heap blocks that would outlive the memory manager.
constexpr size_t kPPtrNamePoolSize = 16384;
char g_PPtrNamePool[kPPtrNamePoolSize];
size_t g_PPtrNamePoolUsed = 0;

Mutex& GetPPtrNameMutex()
{
    static Mutex mutex;
    return mutex;
}
}

const char* GetPPtrTypeName(const char* className)
{
    const size_t length = strlen(className);
    Mutex::AutoLock lock(GetPPtrNameMutex());
    for (size_t at = 0; at < g_PPtrNamePoolUsed; at += strlen(g_PPtrNamePool + at) + 1)
    {
        const char* name = g_PPtrNamePool + at;
        if (strncmp(name, "PPtr<", 5) == 0 && strncmp(name + 5, className, length) == 0 && name[5 + length] == '>' && name[6 + length] == 0)
            return name;
    }
    const size_t needed = length + 7;
    if (needed > kPPtrNamePoolSize - g_PPtrNamePoolUsed)
    {
        ErrorString("Too many distinct PPtr type names");
        return "PPtr<Object>";
    }
    char* name = g_PPtrNamePool + g_PPtrNamePoolUsed;
    memcpy(name, "PPtr<", 5);
    memcpy(name + 5, className, length);
    name[5 + length] = '>';
    name[6 + length] = 0;
    g_PPtrNamePoolUsed += needed;
    return name;
}

Object* FindOrLoadPPtrTarget(int32_t instanceID)
{
    // During a read the target is only produced; the store reads it after the current object.
    ObjectLoader& loader = GetObjectLoader();
    if (loader.IsReadingObjectOnCurrentThread())
        return loader.FindOrLoadObjectThreaded(instanceID);
    // The map first, then the persistent store for loaded ids.
    return FindObjectByInstanceID(instanceID);
}

void PPtrInstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    const FileAndPathID ids = FileAndPathIDFromInstanceID(instanceID);
    fileID = ids.fileIndex;
    pathID = ids.pathID;
}

int32_t PPtrFileAndPathIDToInstanceID(int32_t fileID, int64_t pathID)
{
    return InstanceIDFromFileAndPathID(fileID, pathID);
}
