// Fuzz entry for the stored type-tree forms: byte 0 picks the form (0 blob, 1 legacy with the
// format version in byte 1, 2 the self-versioned legacy form) and bit 7 the byte order; a tree
// that reads is then walked, compared, measured and dumped.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>

namespace
{
    void Walk(TypeTreeIterator node, int depth)
    {
        // The levels of a read tree are bounded, so this recursion is too.
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        {
            TypeTreeParent(child);
            TypeTreeArrayElement(child);
            GetPPtrClassName(child);
            Walk(child, depth + 1);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool swap = (data[0] & 0x80) != 0;
    const int form = (data[0] & 0x7F) % 3;
    const uint8_t* cursor = data + 2;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    bool read = false;
    if (form == 0)
        read = ReadTypeTree(tree, cursor, end, 17, swap);
    else if (form == 1)
        read = ReadTypeTree(tree, cursor, end, data[1] % 10, swap);
    else
        read = ReadVersionedTypeTree(tree, cursor, end, swap);
    if (!read)
        return 0;

    Walk(tree.Root(), 0);
    int32_t total = 0;
    SumLeafByteSizes(tree.Root(), total);
    TypeTreesEqual(tree.Root(), tree.Root());
    FindTypeTreeNodeByPath(tree.Root(), "m_Name.Array.size");
    EngineString text(kMemTempAlloc);
    DumpTypeTreeText(tree.Root(), 0, text);
    TypeTree copy(kMemTypeTree);
    copy.CopyChildren(tree.Root());
    return 0;
}
