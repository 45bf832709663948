// Loading companion resource files whole, and the group a serialized file's reader carries.
#include "Runtime/Serialization/ResourceImage.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/CachedStreamReader.h"

#include <cstdint>
#include <cstring>

ResourceImage::ResourceImage(const EngineString& path) : m_Data(nullptr), m_Size(0)
{
    const uint64_t length = GetFileSize(path);
    bool complete = false;
    // Offsets into an image are 32-bit: a companion of 4 GiB or more cannot be addressed.
    if (length <= 0xFFFFFFFFu)
    {
        m_Size = static_cast<uint32_t>(length);
        // An empty companion is loaded completely without a buffer.
        complete = m_Size == 0;
        if (!complete)
            m_Data = KavriMalloc(m_Size, 16, kMemResource, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (m_Data != nullptr)
        {
            uint64_t bytesRead = 0;
            File file;
            if (file.Open(path, kFileOpenRead, 0))
            {
                bytesRead = file.ReadAt(0, m_Data, m_Size);
                complete = bytesRead == m_Size;
                file.Close();
            }
            // What could not be read reads as zeros, never as stale heap bytes.
            if (bytesRead < m_Size)
                memset(static_cast<uint8_t*>(m_Data) + bytesRead, 0, m_Size - static_cast<size_t>(bytesRead));
        }
    }
    if (!complete)
        ErrorString("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    KavriFree(m_Data, kMemResource);
}

void LoadResourceImageGroup(const EngineString& serializedFilePath, ResourceImageGroup& group)
{
    static const char* const kExtensions[2] = {"resG", "res"};
    for (int kind = 0; kind < 2; ++kind)
    {
        EngineString companion(serializedFilePath);
        companion += ".";
        companion += kExtensions[kind];
        if (PathExists(companion))
            group.resourceImages[kind] = KAVRI_NEW(ResourceImage, kMemResource)(companion);
    }
}

void ReleaseResourceImageGroup(ResourceImageGroup& group)
{
    for (ResourceImage*& image : group.resourceImages)
    {
        if (image != nullptr)
            KAVRI_DELETE(image, kMemResource);
        image = nullptr;
    }
}
