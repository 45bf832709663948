// The installed object loader, and the loader that knows no object until one is installed.
#include "Runtime/Objects/ObjectLoader.h"

namespace
{
    // Stateless null object: its answers are null, 0 or false, so callers of GetObjectLoader need
    // no check for a missing loader.
    class EmptyObjectLoader : public ObjectLoader
    {
    public:
        Object* LoadObject(int32_t) override { return nullptr; }
        void ForgetObject(int32_t, int) override {}
        int32_t InstanceIDFromFileAndPathID(int32_t, int64_t) override { return 0; }
        FileAndPathID FileAndPathIDFromInstanceID(int32_t) override { return FileAndPathID{0, 0}; }
        Object* FindOrLoadObjectThreaded(int32_t) override { return nullptr; }
        Object* FindLoadedObject(int32_t) override { return nullptr; }
        bool CanLoadObject(int32_t) override { return false; }
        bool IsReadingObjectOnCurrentThread() override { return false; }
    };

    // Constant-initialised, so a provider installed by another file's static initialiser is not
    // overwritten later.
    ObjectLoaderProvider s_Provider = nullptr;
}

void SetObjectLoaderProvider(ObjectLoaderProvider provider)
{
    s_Provider = provider;
}

ObjectLoaderProvider GetObjectLoaderProvider()
{
    return s_Provider;
}

ObjectLoader& GetObjectLoader()
{
    if (s_Provider != nullptr)
        return s_Provider();
    // Built on the first call that finds no provider, then shared by later ones.
    static EmptyObjectLoader s_Empty;
    return s_Empty;
}
