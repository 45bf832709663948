// Serialized state of single objects through the memory caches (in their large blocks) and the
// fast stream transfers; type trees only for classes whose layout can vary.
#include "Runtime/Serialization/SerializedCopy.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <cstring>

namespace
{
const char kSourceAndDestinationDiffer[] = "Source and Destination Types do not match";
}

// The vector ends up holding the serialized state alone, since its old contents are dropped first.
// Nothing is returned: a failed write shows up as an error in the log.
void WriteObjectToVector(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    bytes.clear_dealloc();
    MemoryCacheWriter cache(&bytes, MemoryCacheWriter::kLargeCacheSize);
    StreamWriteTransfer transfer(flags);
    transfer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(transfer);
    const bool completed = transfer.GetCachedWriter().CompleteWriting();
    if (!completed || transfer.GetCachedWriter().GetPosition() != bytes.size())
        ErrorString("Error while writing serialized data.");
}

// The flags must be the ones the bytes were written with. An object may leave fields out by flag,
// and a reader that expects such a field would take the bytes of the next one for it.
void ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags)
{
    // The reader cache never writes through its vector.
    MemoryCacheReader cache(const_cast<dynamic_array<uint8_t>*>(&bytes), MemoryCacheReader::kLargeCacheSize);
    StreamReadTransfer transfer(flags, object.GetMemoryLabel());
    transfer.GetCachedReader().Init(cache, 0, static_cast<uint32_t>(bytes.size()));
    object.VirtualTransfer(transfer);
    const bool ranOut = transfer.GetCachedReader().HasReadOutOfBounds();
    const uint32_t position = transfer.GetCachedReader().End();
    // A read that ran out is refused by the cursor, which then stands short of the end; it went
    // beyond the bytes all the same.
    if (position > bytes.size() || ranOut)
        ErrorString("Error while reading serialized data.");
}

bool SerializedDataEqual(Object& a, Object& b)
{
    dynamic_array<uint8_t> first(kMemSerialization);
    dynamic_array<uint8_t> second(kMemSerialization);
    WriteObjectToVector(a, first, kSerializeForCopyOption);
    WriteObjectToVector(b, second, kSerializeForCopyOption);
    if (first.size() != second.size())
        return false;
    // Two empty states are equal. The size test comes first so that memcmp is not handed the
    // pointers of empty vectors.
    return first.size() == 0 || memcmp(first.data(), second.data(), first.size()) == 0;
}

void CopySerializedData(Object& source, Object& destination)
{
    // Type records are compared by address, so a derived class does not match its base either.
    if (source.GetType() != destination.GetType())
    {
        ErrorString(kSourceAndDestinationDiffer);
        return;
    }
    if (source.HasVariableSerializationLayout())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kSerializeForCopyOption);
        GenerateTypeTree(destination, destinationTree, kSerializeForCopyOption);
        // Objects of one class may still store different fields here. Without this test the bytes
        // of one field could be read into another.
        if (!TypeTreesEqual(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString(kSourceAndDestinationDiffer);
            return;
        }
    }
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToVector(source, bytes, kSerializeForCopyOption);
    ReadObjectFromVector(destination, bytes, kSerializeForCopyOption);
    // Both calls need the new state in place, and the object is checked before it is told that it
    // was loaded.
    destination.CheckConsistency();
    destination.OnLoaded();
}

void CopySerializedDataIfChanged(Object& source, Object& destination)
{
    // Equal state causes no read, so the destination gets neither CheckConsistency nor OnLoaded. A
    // difference costs a second write of the source.
    if (!SerializedDataEqual(source, destination))
        CopySerializedData(source, destination);
}
