// Fuzz entry for the input manager's stored form: byte 0 chooses the reader (bit 0: the type-tree
// reader, else the stream reader) and, for the type-tree reader, the stored version (bit 1:
// version 1, which appends the Submit and Cancel axes); the rest is read as a stored manager.
// Damaged counts, strings and names must give the reader's report, never a crash, and the manager
// read must answer every query and write itself out again.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>

namespace
{
// The class's own tree, stored as the given version.
const TypeTree& StoredTree(int version)
{
    static TypeTree* s_Trees[2] = {nullptr, nullptr};
    TypeTree*& tree = s_Trees[version == 1 ? 1 : 0];
    if (tree == nullptr)
    {
        tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        InputManager prototype(kMemDefault);
        GenerateTypeTree(prototype, *tree, 0);
        tree->GetNode(tree->Root()).m_Version = uint16_t(version);
    }
    return *tree;
}

void Exercise(InputManager& manager)
{
    for (int32_t code = 0; code < kKeyCodeCount; code += 7)
        manager.SetKeyState(code, (code & 8) != 0);
    manager.SetJoystickAxis(1, 1, 0.5f);
    manager.ProcessInput(0.1f);
    for (const InputAxis& axis : manager.GetAxes())
    {
        manager.GetAxis(axis.GetName());
        manager.GetAxisRaw(axis.GetName());
        manager.GetButton(axis.GetName());
        manager.GetButtonDown(axis.GetName());
    }
    manager.InputEndFrame();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter cache(&written);
    StreamWriteTransfer writer(0);
    writer.GetCachedWriter().Init(cache);
    manager.VirtualTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    EnsureEngineClassesNumbered();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    if (size > 1)
        std::memcpy(bytes.data(), data + 1, size - 1);
    MemoryCacheReader cache(&bytes);
    InputManager manager(kMemDefault);
    if ((data[0] & 1) == 0)
    {
        StreamReadTransfer reader(0, kMemDefault);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        manager.VirtualTransfer(reader);
        reader.GetCachedReader().End();
    }
    else
    {
        const TypeTree& tree = StoredTree((data[0] & 2) != 0 ? 1 : 2);
        TypeTreeReadTransfer reader;
        CachedStreamReader& stream = reader.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
        stream.Init(cache, 0, uint32_t(bytes.size()));
        if (reader.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            manager.VirtualTransfer(reader);
            reader.EndField();
        }
        stream.End();
    }
    Exercise(manager);
    return 0;
}
