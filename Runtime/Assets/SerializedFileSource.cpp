// The default file source of the persistent store: file-system answers, no opener yet.
#include "Runtime/Assets/SerializedFileSource.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/FileUtilities.h"

bool SerializedFileSource::FileExists(const EngineString& fullPath)
{
    return ::FileExists(fullPath);
}

EngineString SerializedFileSource::MakeAbsolutePath(const EngineString& path)
{
    return ::MakeAbsolutePath(path);
}

namespace
{
    class UnopenedFileSource : public SerializedFileSource
    {
    public:
        int OpenFile(const EngineString&, const EngineString&, bool, uint32_t, uint64_t, uint64_t, PersistentSerializedFile*& file) override
        {
            file = nullptr;
            return -1;
        }
    };
}

SerializedFileSource& GetDefaultSerializedFileSource()
{
    static UnopenedFileSource s_Source;
    return s_Source;
}
