// Test and fuzz helpers: a constant written and read through every transfer kind with its
// allocator attached, stored layouts of our own under a root type name, and blob images.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace AnimationTransferTest
{
    typedef std::vector<uint8_t> Bytes;

    // The stored tree of T (or of any layout with a Transfer) under a root "Base" of the type name.
    template<class T>
    void BuildTree(T& data, TypeTree& tree, const char* typeName = T::GetTypeString())
    {
        tree.Reset();
        TypeTreeBuildTransfer build(tree, 0, &data, int32_t(sizeof(T)));
        // Opens the root that the fields added by Transfer hang under; EndNode closes it.
        build.AddNode("Base", typeName, &data, 0);
        data.Transfer(build);
        build.EndNode();
    }

    // Writer can be replaced by another type with the same interface, to run T through a different
    // stream form.
    template<class Writer = StreamWriteTransfer, class T>
    Bytes WriteStream(T& data, AnimationAllocator* allocator, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        {
            // The cache writes into the buffer, and the inner scope destroys writer and cache
            // before the bytes are copied out.
            MemoryCacheWriter cache(&buffer);
            Writer writer(flags);
            writer.SetUserData(allocator);
            writer.GetCachedWriter().Init(cache);
            data.Transfer(writer);
            // Finishes the cached writing; it has to come before the buffer is read.
            writer.GetCachedWriter().CompleteWriting();
        }
        return Bytes(buffer.begin(), buffer.end());
    }

    // Returns the position the reader reached.
    template<class Reader = StreamReadTransfer, class T>
    uint32_t ReadStream(T& data, const Bytes& bytes, AnimationAllocator* allocator, uint32_t flags = 0)
    {
        // Empty input leaves data untouched and gives 0.
        if (bytes.empty())
            return 0;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cache(&buffer);
        Reader reader(flags, kMemAnimation);
        // The allocator is attached before Transfer runs, so it is there when the fields are read.
        reader.SetUserData(allocator);
        reader.GetCachedReader().Init(cache, 0, uint32_t(buffer.size()));
        data.Transfer(reader);
        return reader.GetCachedReader().End();
    }

    // Reads by the stored tree instead of by T's own layout, so the tree must describe the bytes
    // but may differ from T.
    template<class T>
    uint32_t ReadTypeTree(T& data, const TypeTree& tree, const Bytes& bytes, AnimationAllocator* allocator, uint32_t flags = 0)
    {
        if (bytes.empty())
            return 0;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cache(&buffer);
        TypeTreeReadTransfer transfer;
        transfer.SetUserData(allocator);
        // The reader belongs to the transfer and is set up from the tree's root first, then bound
        // to the bytes by Init.
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(buffer.size()), flags, kMemAnimation);
        reader.Init(cache, 0, uint32_t(buffer.size()));
        // Opens the same "Base" root that BuildTree writes, under the type name stored in the
        // tree. If it is not stored, data keeps its values and no EndField is due.
        if (transfer.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            data.Transfer(transfer);
            transfer.EndField();
        }
        return reader.End();
    }

    // The defaults build the image for the running player, without copy reduction.
    template<class T>
    Bytes BlobImage(T& data, uint32_t flags = 0, int targetPlatform = kBlobTargetRunningPlayer, bool reduceCopy = false)
    {
        ConstantBlobWriter::Output blob(kMemTempAlloc);
        WriteConstantBlob(data, blob, flags, targetPlatform, reduceCopy);
        return Bytes(blob.begin(), blob.end());
    }

    // A seed file of a fuzz corpus; false when it could not be written.
    inline bool WriteSeedFile(const std::string& path, const Bytes& bytes)
    {
        // Binary mode keeps the bytes free of newline translation.
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        // An empty seed counts as written, since 0 bytes were asked for and 0 written.
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose stands first so that the file is closed even after a short write; it can also
        // report a failure to flush buffered bytes.
        return std::fclose(file) == 0 && written;
    }
}
