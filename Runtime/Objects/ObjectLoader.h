// The persistent store as the object model sees it: loading objects by instance id, forgetting
// them, and the translation between instance ids and (file, local id) pairs. The asset loader
// (Runtime/Assets/PersistentManager.h) implements it and installs it at start-up, so the object
// model never includes the store.
#pragma once

#include <cstdint>

class Object;

// A stored reference {m_FileID, m_PathID}, relative to the file that holds it.
struct FileAndPathID
{
    int32_t fileIndex;
    int64_t pathID;
};

class ObjectLoader
{
public:
    virtual ~ObjectLoader() {}

    // The object of a persistent id, integrated and woken. Callers ask only for ids that are not
    // in the instance-id map.
    virtual Object* LoadObject(int32_t instanceID) = 0;
    // Mode 1: destroyed (never produced from its file again); mode 0: unloaded.
    virtual void ForgetObject(int32_t instanceID, int mode) = 0;
    // A reference read from the active read file.
    virtual int32_t InstanceIDFromFileAndPathID(int32_t fileID, int64_t pathID) = 0;
    virtual FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) = 0;
    // The loading thread's lookup of a reference: live, pending or produced unread.
    virtual Object* FindOrLoadObjectThreaded(int32_t instanceID) = 0;
    virtual Object* FindLoadedObject(int32_t instanceID) = 0;
    virtual bool CanLoadObject(int32_t instanceID) = 0;
    // True while this thread reads an object's data from a file: references met then are only
    // produced, never read and woken in the middle.
    virtual bool IsReadingObjectOnCurrentThread() = 0;
};

// The loader in force, asked anew on every call (the asset loader may replace its store).
typedef ObjectLoader& (*ObjectLoaderProvider)();
void SetObjectLoaderProvider(ObjectLoaderProvider provider);
// The installed provider (null before one is installed), for a stand-in to put back.
ObjectLoaderProvider GetObjectLoaderProvider();
// The installed provider's loader; before one is installed, a loader that knows no object.
ObjectLoader& GetObjectLoader();
