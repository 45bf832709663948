// SerializedFileAdapter and SerializedFileOpener: the store's questions answered by a real
// SerializedFile, and the opening of data files from disk.
#include "Runtime/Assets/SerializedFileAdapter.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"

// Answers the store's questions by passing them on to a SerializedFile, and opens such files from
// disk. OpenFile checks the range, creates the file, hands it the resource images and lets it read
// itself; only after that succeeds does it wrap the file in an adapter, which takes over the
// single reference. The caller then ends both through Release, which deletes the adapter, whose
// destructor releases the file. A result of 0 means success; on every other result the output
// pointer is null.
SerializedFileAdapter::SerializedFileAdapter(SerializedFile* file)
    : m_File(file)
{
}

SerializedFileAdapter::~SerializedFileAdapter()
{
    if (m_File != nullptr)
        m_File->Release();
}

void SerializedFileAdapter::Release()
{
    KAVRI_DELETE(this, kMemSerialization);
}

bool SerializedFileAdapter::IsAvailable(int64_t localID) const
{
    return m_File->IsAvailable(localID);
}

bool SerializedFileAdapter::GetObjectInfo(int64_t localID, StoredObjectInfo& info) const
{
    const TypeRecord* type = nullptr;
    // The answers go into locals first, so info stays untouched when the file does not know the
    // id.
    ScriptTypeReference script = {-1, 0};
    MemLabel label = m_File->GetMemoryLabel();
    if (!m_File->GetObjectInfo(localID, type, script, label))
        return false;
    info.type = type;
    info.scriptFileID = script.m_FileIndex;
    info.scriptPathID = script.m_LocalIdentifier;
    info.label = label;
    return true;
}

const TypeRecord* SerializedFileAdapter::GetTypeOfObject(int64_t localID) const
{
    return m_File->GetTypeOfObject(localID);
}

void SerializedFileAdapter::CollectLocalIDs(dynamic_array<int64_t>& out) const
{
    m_File->CollectLocalIDs(out);
}

size_t SerializedFileAdapter::GetExternalReferenceCount() const
{
    return m_File->GetExternalReferences().size();
}

const EngineString& SerializedFileAdapter::GetExternalReferencePath(size_t index) const
{
    // The index counts from 0 and must be below GetExternalReferenceCount. Stored references count
    // from 1, so file id 1 is index 0 here.
    return m_File->GetExternalReferences()[index].m_PathName;
}

void SerializedFileAdapter::AddExternalReference(const EngineString& pathName)
{
    // The store names files by path alone: type 0 and a zero GUID.
    ExternalFileReference reference;
    reference.m_PathName = pathName;
    m_File->AddExternalRef(reference);
}

bool SerializedFileAdapter::ReadObject(int64_t localID, ObjectCreationMode mode, bool persistent, Object* object)
{
    // On false the object has not been touched, as both checks come before the read.
    if (object == nullptr || !m_File->IsAvailable(localID))
        return false;
    m_File->ReadObject(localID, mode, persistent, nullptr, nullptr, *object);
    return true;
}

// ---- opening ----

int SerializedFileOpener::OpenFile(const EngineString&, const EngineString& fullPath, bool withResourceImages,
    uint32_t options, uint64_t readOffset, uint64_t readEnd, PersistentSerializedFile*& file)
{
    file = nullptr;
    // The reader addresses 32-bit positions; anything beyond cannot name bytes of a file it opens.
    const bool toEnd = readEnd == ~uint64_t(0) || readEnd == kSerializedFileReadToEnd;
    // Refused before anything is created, because the casts to 32 bits below would cut the value:
    // an offset of 0x100000000 would turn into 0 and read the wrong bytes. Either to-end value is
    // accepted as the end.
    if (readOffset >= kSerializedFileReadToEnd || (!toEnd && readEnd > kSerializedFileReadToEnd))
        return -1;

    SerializedFile* serialized = KAVRI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    if (serialized == nullptr)
        return -1;
    ResourceImageGroup images;
    if (withResourceImages)
        LoadResourceImageGroup(fullPath, images);
    // The file owns the images from here on, whatever the result.
    const int result = serialized->InitializeRead(fullPath, images, kSerializedFileCacheBlockSize, false, options,
        static_cast<uint32_t>(readOffset), toEnd ? kSerializedFileReadToEnd : static_cast<uint32_t>(readEnd));
    if (result != 0)
    {
        // The store reports the load error itself; this says which check the file failed.
        const EngineString why = serialized->DescribeFailedCheck();
        // The text is taken from the file before its release, since the file is what knows the
        // failed check.
        if (!why.empty())
            WarningString(why.c_str());
        serialized->Release();
        return result;
    }
    SerializedFileAdapter* adapter = KAVRI_NEW(SerializedFileAdapter, kMemSerialization)(serialized);
    if (adapter == nullptr)
    {
        // Without an adapter nobody has taken over the reference, so it is dropped here.
        serialized->Release();
        return -1;
    }
    file = adapter;
    return 0;
}

SerializedFileOpener& GetSerializedFileOpener()
{
    // Built on the first call; the language makes that first construction happen once even with
    // several threads.
    static SerializedFileOpener s_Opener;
    return s_Opener;
}
