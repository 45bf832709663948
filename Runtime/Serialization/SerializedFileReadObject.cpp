// Reading one object out of an open serialized file: the stream read when the stored layout is
// the class's own, the type-tree-driven safe read otherwise, and the report of a size mismatch.
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    ScriptBehaviourClassNameProvider s_ScriptBehaviourClassName = nullptr;

    ResourceImageGroup GroupOf(const SerializedFile& file)
    {
        ResourceImageGroup group;
        for (int kind = 0; kind < kResourceImageKindCount; ++kind)
            group.resourceImages[kind] = file.GetResourceImage(kind);
        return group;
    }
}

void SetScriptBehaviourClassNameProvider(ScriptBehaviourClassNameProvider function)
{
    s_ScriptBehaviourClassName = function;
}

void ReportMismatchedSerialization(const TypeRecord* type, int32_t expectedBytes, int32_t readBytes, Object* object)
{
    if (type == &kTypeRecordMonoBehaviour)
    {
        EngineString script("script unknown or not yet loaded");
        EngineString className;
        if (object != nullptr && s_ScriptBehaviourClassName != nullptr && s_ScriptBehaviourClassName(*object, className))
            script = Format("probably %s?", className.c_str());
        ErrorString(Format("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                           "Did you #ifdef KAVRI_EDITOR a section of your serialized properties in any of your scripts?",
            script.c_str(), readBytes, expectedBytes).c_str());
    }
    else if (type == nullptr)
        ErrorString(Format("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", readBytes, expectedBytes).c_str());
    else if (type->factory != nullptr)
        ErrorString(Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, readBytes, expectedBytes).c_str());
    else
        ErrorString(Format("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)", type->persistentTypeID, readBytes, expectedBytes).c_str());
}

void SerializedFile::ReadObject(int64_t localIdentifier, ObjectCreationMode mode, bool persistent, const TypeTree** typeTree, bool* didSafeRead, Object& object)
{
    if (didSafeRead != nullptr)
        *didSafeRead = false;
    const ObjectTableEntry* info = FindObject(localIdentifier);
    if (info == nullptr)
        return;
    StoredTypeEntry& stored = m_Types[info->m_TypeIndex];
    const bool swapped = m_FileEndianness != 0;

    // Whether the class still writes what the file stores is decided once per stored type.
    if (m_HasTypeTrees && stored.m_LayoutState == -1 && stored.m_LayoutCheckAllowed != 0)
    {
        TypeTree runtimeTree(kMemTypeTree);
        GenerateTypeTree(object, runtimeTree, m_LoadOptions | kCompareTypeTreeOption);
        bool equal = stored.m_TypeTree != nullptr
            && TypeTreesEqual(stored.m_TypeTree->Root(), runtimeTree.Root());
        stored.m_LayoutState = equal ? 0 : 1;
    }

    uint32_t flags = m_LoadOptions | kReadWriteFromSerializedFile;
    if (swapped)
        flags |= kSwapEndianOption;
    if (mode == kCreateObjectFromNonMainThread)
        flags |= kLoadingThreadOption;

    Object::SetIsPersistent(&object, persistent);

    // The metadata reader kept every object inside the file; the file inside the read range.
    const uint64_t position64 = uint64_t(m_StartPosition) + info->m_ByteStart;
    const uint32_t byteSize = info->m_ByteSize;
    const uint32_t fileLength = m_Reader != nullptr ? m_Reader->GetFileLength() : 0;
    if (m_Reader == nullptr || position64 + byteSize > m_ReadEnd || position64 + byteSize > fileLength)
    {
        ErrorString(Format("Object %lld lies outside its serialized file \"%s\".", static_cast<long long>(localIdentifier), GetPathName().c_str()).c_str());
        return;
    }
    const uint32_t position = static_cast<uint32_t>(position64);

    // A big-endian file is read through its tree even when the layouts agree: the stream read
    // has no byte-swapping form on objects.
    const bool safeRead = stored.m_TypeTree != nullptr && !stored.m_TypeTree->GetNodes().empty() && (stored.m_LayoutState != 0 || swapped);
    if (safeRead)
    {
        TypeTreeReadTransfer transfer;
        CachedStreamReader& reader = transfer.SetupReadTransfer(stored.m_TypeTree->Root(), position, byteSize, flags, object.GetMemoryLabel());
        reader.Init(m_ReaderBinding, fileLength, position, byteSize);
        reader.SetResourceImageGroup(GroupOf(*this));
        object.Reset();
        // The stored root is the object itself, under the name every object tree has.
        transfer.BeginField("Base", object.GetType()->className, nullptr, false);
        object.VirtualTransfer(transfer);
        transfer.EndField();
        const uint32_t end = reader.End();
        if (uint64_t(end) > position64 + byteSize)
            ReportMismatchedSerialization(stored.m_Type, int32_t(byteSize), int32_t(end - position), &object);
        if (didSafeRead != nullptr)
            *didSafeRead = true;
    }
    else if (!swapped)
    {
        StreamReadTransfer transfer(flags, object.GetMemoryLabel());
        CachedStreamReader& reader = transfer.GetCachedReader();
        // A block is kept locked between objects only in a reader the file owns, which lives as
        // long as the block does.
        if (m_OwnsReader)
            reader.Init(m_KeptObjectBlock, m_ReaderBinding, fileLength, position, byteSize);
        else
            reader.Init(m_ReaderBinding, fileLength, position, byteSize);
        reader.SetResourceImageGroup(GroupOf(*this));
        object.VirtualTransfer(transfer);
        const uint32_t end = m_OwnsReader ? reader.End(m_KeptObjectBlock) : reader.End();
        if (uint64_t(end) != position64 + byteSize)
            ReportMismatchedSerialization(stored.m_Type, int32_t(byteSize), int32_t(end - position), &object);
    }

    if (typeTree != nullptr)
        *typeTree = stored.m_TypeTree;
    if ((m_LoadOptions & kBuiltinResourcesOption) != 0)
        object.SetHideFlags(kBuiltinResourceHideFlags);
}
