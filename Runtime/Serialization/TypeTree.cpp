// TypeTree: node building, navigation over the flat pre-order array by levels, the stored forms
// (checked after reading, since data files may be damaged), comparison, copying, text dumps, and
// the read plan that converting readers share.
#include "Runtime/Serialization/TypeTree.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/BoundedByteCursor.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Utilities/ByteSwap.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <climits>
#include <link.h>
#include <cstring>

namespace
{
    // A type tree is kept as a flat pre-order array of nodes whose levels alone encode parents,
    // children and siblings. Names are offsets, either into the tree's own string buffer or, with
    // a marker bit, into the shared table of common names. Trees are filled node by node, from a
    // blob copied whole and then checked by IsValid, or from the recursive legacy form. Readers
    // share a derived read plan that is built on demand and published atomically; the methods that
    // change nodes or names drop it first. Changing a tree therefore needs exclusive access, while
    // several threads may build its plan at once.
    const char kHeaderInvalidMessage[] = "Fatal error while reading file. Header is invalid!";
    // The root is read at nesting 1, so nesting 50 is level 49 and a node at nesting 51 is
    // refused. This bounds the recursion and keeps levels far from the limit of their 8-bit field.
    constexpr int kMaxLegacyNesting = 50;
    constexpr uint32_t kMaxLegacyChildCount = 5000;
    constexpr size_t kBlobHeadSize = 8;
    // These are positions inside CommonTypeNames, used by ReadLegacyNode to compare and replace
    // type names. They must be updated together with any change to the layout of that table.
    constexpr size_t kCommonIntOffset = 222;
    constexpr size_t kCommonSInt32Offset = 807;
    constexpr size_t kCommonUInt32Offset = 914;
    constexpr size_t kCommonUnsignedIntOffset = 934;

    // A new node has version 1 and -1 for both its size and its index, meaning variable and
    // unnumbered. Its name offsets are 0 until names are set, so a tree with an empty string
    // buffer does not pass IsValid yet.
    TypeTreeNode FreshNode(uint8_t level)
    {
        return TypeTreeNode{1, level, 0, 0, 0, -1, -1, 0};
    }

    void StoreUInt32(uint8_t* at, uint32_t value, bool swap)
    {
        if (swap)
            value = SwapBytes<uint32_t>(value);
        // Copied bytewise because the blob may start at any offset of the output, so the address
        // need not be aligned.
        memcpy(at, &value, sizeof(value));
    }

    // Level and type flags are single bytes and need no swap. Swapping twice restores the node, so
    // the same function serves reading and writing.
    void SwapNode(TypeTreeNode& node)
    {
        node.m_Version = SwapBytes<uint16_t>(node.m_Version);
        node.m_TypeNameOffset = SwapBytes<uint32_t>(node.m_TypeNameOffset);
        node.m_NameOffset = SwapBytes<uint32_t>(node.m_NameOffset);
        node.m_ByteSize = static_cast<int32_t>(SwapBytes<uint32_t>(static_cast<uint32_t>(node.m_ByteSize)));
        node.m_Index = static_cast<int32_t>(SwapBytes<uint32_t>(static_cast<uint32_t>(node.m_Index)));
        node.m_MetaFlag = SwapBytes<uint32_t>(node.m_MetaFlag);
    }

    bool NamesEqual(const char* a, const char* b)
    {
        // Each common name occurs once, so two common names match exactly when their addresses do.
        if (IsCommonTypeName(a) && IsCommonTypeName(b))
            return a == b;
        // Reached when at least one name is held locally, so a tree that stores a common name in
        // its own buffer still matches one that refers to the shared table.
        return strcmp(a, b) == 0;
    }

    // Compares two subtrees in step, recursing into children in order. Of the meta flags only the
    // alignment bit counts, and the type flags are not compared at all. The index takes part only
    // on request, which is the sole difference between TypeTreesEqual and TypeTreesIdentical.
    bool NodesMatch(TypeTreeIterator a, TypeTreeIterator b, bool compareIndex)
    {
        const TypeTreeNode* nodeA = TypeTreeNodeAt(a);
        const TypeTreeNode* nodeB = TypeTreeNodeAt(b);
        if (nodeA->m_ByteSize != nodeB->m_ByteSize || nodeA->m_Version != nodeB->m_Version)
            return false;
        if ((nodeA->m_MetaFlag & kTypeTreeAlignBytesFlag) != (nodeB->m_MetaFlag & kTypeTreeAlignBytesFlag))
            return false;
        if (compareIndex && nodeA->m_Index != nodeB->m_Index)
            return false;
        if (!NamesEqual(TypeTreeFieldName(a), TypeTreeFieldName(b)) || !NamesEqual(TypeTreeTypeName(a), TypeTreeTypeName(b)))
            return false;
        TypeTreeIterator childA = TypeTreeFirstChild(a);
        TypeTreeIterator childB = TypeTreeFirstChild(b);
        while (!childA.IsNull() && !childB.IsNull())
        {
            if (!NodesMatch(childA, childB, compareIndex))
                return false;
            childA = TypeTreeNextSibling(childA);
            childB = TypeTreeNextSibling(childB);
        }
        // Both child lists must end together; otherwise one node has children that the other
        // lacks.
        return childA.IsNull() && childB.IsNull();
    }

    // Cuts the class name out of a reference type name. "PPtr<Texture>" has 13 characters and its
    // prefix 5, so 13 - 5 - 1 = 7 characters remain: "Texture". An empty string means the type
    // name does not have the wanted form.
    EngineString PPtrInner(TypeTreeIterator node, const char* prefix, bool script)
    {
        const char* typeName = TypeTreeTypeName(node);
        size_t prefixLength = strlen(prefix);
        if (!BeginsWith(typeName, prefix))
            return EngineString();
        size_t length = strlen(typeName);
        // A script reference also begins with the plain prefix, so it is turned away here unless
        // scripts were asked for. The index is valid even when the name is just the prefix, as it
        // then reads the terminating NUL.
        if (!script && typeName[prefixLength] == '$')
            return EngineString();
        // Nothing between the prefix and the closing character.
        if (length <= prefixLength + 1)
            return EngineString();
        return EngineString(typeName + prefixLength, length - prefixLength - 1);
    }
}

namespace
{
    // The read-only load segments (code and constants, never written) of the program and of the
    // module that holds the engine: one image when the engine is linked in, two when it is a
    // shared library the program links (loaded before the program starts, never unloaded).
    struct ConstantTextRanges
    {
        struct Range
        {
            uintptr_t begin;
            uintptr_t end;
        };
        // Segments beyond the sixteenth are not recorded, and text in them is reported as not
        // constant.
        Range ranges[16];
        int count = 0;
        bool sawProgram = false;
    };

    // Called once per loaded module; returning 0 lets the iteration go on. The first loop must
    // finish before any range is stored, because the segment that proves the module holds the
    // engine may come after others that are to be recorded.
    int AddConstantTextRanges(dl_phdr_info* info, size_t, void* data)
    {
        ConstantTextRanges& out = *static_cast<ConstantTextRanges*>(data);
        // The loader lists the program first.
        const bool isProgram = !out.sawProgram;
        out.sawProgram = true;
        // The address of a function in this very module tells which module is the engine's.
        const uintptr_t engine = reinterpret_cast<uintptr_t>(&IsProgramConstantText);
        bool holdsEngine = false;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && engine >= begin && engine < begin + segment.p_memsz)
                holdsEngine = true;
        }
        if (!isProgram && !holdsEngine)
            return 0;
        for (int i = 0; i < info->dlpi_phnum && out.count < int(sizeof(out.ranges) / sizeof(out.ranges[0])); ++i)
        {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                continue;
            const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            out.ranges[out.count++] = {begin, begin + segment.p_memsz};
        }
        return 0;
    }

    ConstantTextRanges CollectConstantTextRanges()
    {
        ConstantTextRanges ranges;
        dl_iterate_phdr(AddConstantTextRanges, &ranges);
        return ranges;
    }
}

bool IsProgramConstantText(const char* text)
{
    // Collected on the first call, with the language guaranteeing that concurrent first calls run
    // it once. Modules loaded later are not taken into account.
    static const ConstantTextRanges ranges = CollectConstantTextRanges();
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    for (int i = 0; i < ranges.count; ++i)
    {
        if (address >= ranges.ranges[i].begin && address < ranges.ranges[i].end)
            return true;
    }
    return false;
}

// Derives the plan in three passes: siblings, names and flags going forward, then the comparison
// of neighbouring names, then least sizes going backward. Null means that no plan could be made
// and the caller has to walk the tree itself. The entries keep the pointers that GetString
// returned, which is why the plan must not outlive a change to the tree.
const TypeTreeReadPlan* TypeTreeReadPlanCache::Build(const TypeTree& tree) const
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const size_t count = nodes.size();
    const MemLabel label = nodes.get_memory_label();
    // One block: the head, then a node entry per stored node. A tree too large to plan, or no
    // memory for it, is read by walking the tree as it is.
    constexpr size_t kHeadSize = (sizeof(TypeTreeReadPlan) + alignof(TypeTreeReadPlanNode) - 1) / alignof(TypeTreeReadPlanNode) * alignof(TypeTreeReadPlanNode);
    // The division keeps the whole block within 0x7FFFFFFF bytes, so the size below cannot
    // overflow and node positions fit in 32 bits.
    if (count == 0 || count > (size_t(0x7FFFFFFF) - kHeadSize) / sizeof(TypeTreeReadPlanNode))
        return nullptr;
    void* block = KavriMalloc(kHeadSize + count * sizeof(TypeTreeReadPlanNode), kDefaultMemoryAlignment, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    TypeTreeReadPlanNode* planNodes = reinterpret_cast<TypeTreeReadPlanNode*>(static_cast<char*>(block) + kHeadSize);
    TypeTreeReadPlan* plan = new (block) TypeTreeReadPlan{&tree, planNodes, label, uint32_t(count)};

    // Next siblings in one pass: the last node seen at each level, forgotten once a shallower
    // node ends its parent.
    uint32_t lastAtLevel[256];
    int deepestOpen = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const TypeTreeNode& node = nodes[i];
        const int level = node.m_Level;
        // With levels 0, 1, 2, 1, the fourth node closes level 2 and becomes the next sibling of
        // the second. Were the level 2 slot not cleared, a later node there would be linked to a
        // child of a different parent.
        for (int open = deepestOpen; open > level; --open)
            lastAtLevel[open] = kTypeTreeReadPlanNoNode;
        if (level <= deepestOpen && lastAtLevel[level] != kTypeTreeReadPlanNoNode)
            planNodes[lastAtLevel[level]].nextSibling = uint32_t(i);
        // If the level jumps by more than one, the skipped slots are marked empty so that later
        // lookups do not read unset values.
        for (int open = deepestOpen + 1; open < level; ++open)
            lastAtLevel[open] = kTypeTreeReadPlanNoNode;
        lastAtLevel[level] = uint32_t(i);
        deepestOpen = level;

        TypeTreeReadPlanNode& entry = planNodes[i];
        entry.name = tree.GetString(node.m_NameOffset);
        entry.typeName = tree.GetString(node.m_TypeNameOffset);
        entry.byteSize = node.m_ByteSize;
        entry.nextSibling = kTypeTreeReadPlanNoNode;
        entry.knownName = entry.name;
        entry.knownTypeName = entry.typeName;
        // Any negative size is variable: only -1 is written, the others come from damaged trees.
        uint32_t flags = 0;
        // A fixed size only requires that nothing inside the node aligns, while a plain block also
        // must not align after itself. A 1-byte field with kAlignBytesFlag is therefore of fixed
        // size but not a plain block.
        if (node.m_ByteSize >= 0 && (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
            flags |= kTypeTreeReadPlanFixedSize;
        if (node.m_ByteSize >= 0 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0)
            flags |= kTypeTreeReadPlanPlainBlock;
        if ((node.m_MetaFlag & kAlignBytesFlag) != 0)
            flags |= kTypeTreeReadPlanAlignAfter;
        if ((node.m_TypeFlags & kTypeTreeNodeIsArray) != 0)
            flags |= kTypeTreeReadPlanIsArray;
        if (IsCommonTypeName(entry.name))
            flags |= kTypeTreeReadPlanCommonName;
        if (IsCommonTypeName(entry.typeName))
            flags |= kTypeTreeReadPlanCommonTypeName;
        // Compared by text, so a count whose names sit in the tree's own buffer qualifies as well.
        if ((flags & kTypeTreeReadPlanPlainBlock) != 0 && node.m_ByteSize == 4 && strcmp(entry.name, "size") == 0 && strcmp(entry.typeName, "int") == 0)
            flags |= kTypeTreeReadPlanIntCount;
        entry.flags = flags;
    }
    // This needs its own pass, because a next sibling lies later in the array and its name was not
    // yet filled in when the node itself was handled.
    for (size_t i = 0; i < count; ++i)
    {
        TypeTreeReadPlanNode& entry = planNodes[i];
        if (entry.nextSibling != kTypeTreeReadPlanNoNode && strcmp(entry.name, planNodes[entry.nextSibling].name) != 0)
            entry.flags |= kTypeTreeReadPlanNextNameDiffers;
    }
    // Least stored sizes from the leaves up: a fixed size as it is, an array its count, anything
    // else the sum over its children.
    for (size_t i = count; i-- > 0;)
    {
        // Children follow their parent in the array, so going backward finds their sizes ready. A
        // node holding a fixed 4-byte field and a variable array needs at least 4 + 4 = 8 bytes,
        // the array counting only its element count.
        TypeTreeReadPlanNode& entry = planNodes[i];
        if ((entry.flags & kTypeTreeReadPlanFixedSize) != 0)
            entry.minimumStoredSize = entry.byteSize;
        else if ((entry.flags & kTypeTreeReadPlanIsArray) != 0)
            entry.minimumStoredSize = 4;
        else
        {
            // Summed in 64 bits, since sizes from a damaged tree can add up past 32. A variable
            // node without children keeps 0.
            int64_t total = 0;
            if (i + 1 < count && nodes[i + 1].m_Level == nodes[i].m_Level + 1)
            {
                for (uint32_t child = uint32_t(i + 1); child != kTypeTreeReadPlanNoNode; child = planNodes[child].nextSibling)
                    total += planNodes[child].minimumStoredSize;
            }
            entry.minimumStoredSize = total;
        }
    }

    // Readers on other threads may have built one meanwhile: the first published is kept.
    TypeTreeReadPlan* expected = nullptr;
    // The release half makes the filled plan visible to threads that load the pointer with
    // acquire. When another thread was first, expected receives its plan and the block built here
    // is freed.
    if (__atomic_compare_exchange_n(&m_Plan, &expected, plan, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return plan;
    KavriFree(block, label);
    return expected;
}

// Needs an existing plan, because the label is read from it for the free. The accesses are not
// atomic, so no other thread may be using the plan. Head and node entries share one block and go
// together.
void TypeTreeReadPlanCache::DropSlow()
{
    TypeTreeReadPlan* plan = m_Plan;
    m_Plan = nullptr;
    KavriFree(plan, plan->label);
}

TypeTree::TypeTree(MemLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    // A tree keeps a root from the start, so position 0 can be used without a check.
    m_Nodes.push_back(FreshNode(0));
}

void TypeTree::Reset()
{
    m_ReadPlan.Drop();
    m_Nodes.clear();
    m_Nodes.push_back(FreshNode(0));
    m_StringBuffer.clear();
    // Byte offsets are indexed by node position and would otherwise describe nodes that no longer
    // exist.
    m_ByteOffsets.clear();
}

// The node goes to the end of the array, so the parent must be the last node or one of its
// ancestors. With levels 0, 1, 1, a child added to position 1 would land after position 2 and
// belong to that node instead. The parent's level must be below 255 to fit the 8-bit field. The
// returned reference holds only until the array next grows.
TypeTreeNode& TypeTree::AddChildNodeAndGet(TypeTreeIterator parent)
{
    m_ReadPlan.Drop();
    uint8_t level = static_cast<uint8_t>(m_Nodes[parent.position].m_Level + 1);
    return m_Nodes.push_back(FreshNode(level));
}

// The iterator holds a position rather than an address, so it stays usable when later additions
// move the array.
TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    AddChildNodeAndGet(parent);
    return TypeTreeIterator{this, static_cast<uint32_t>(m_Nodes.size() - 1)};
}

void TypeTree::SetNodeTypeName(TypeTreeIterator node, const char* text)
{
    m_ReadPlan.Drop();
    uint32_t offset = GetStringOffset(text);
    m_Nodes[node.position].m_TypeNameOffset = offset;
}

void TypeTree::SetNodeName(TypeTreeIterator node, const char* text)
{
    m_ReadPlan.Drop();
    uint32_t offset = GetStringOffset(text);
    m_Nodes[node.position].m_NameOffset = offset;
}

// Returns the offset for a name, adding the name only if neither the common table nor the local
// buffer has it. The marker bit in the result tells the two sources apart. The local search is
// linear and tests only the starts of names, so the tail of a longer name is not shared.
uint32_t TypeTree::GetStringOffset(const char* text)
{
    m_ReadPlan.Drop();
    const char* common = FindCommonTypeName(GetCommonTypeNameTable(), text);
    if (common != nullptr)
        return static_cast<uint32_t>(common - CommonTypeNames) | kTypeTreeCommonStringBit;

    size_t size = m_StringBuffer.size();
    const char* buffer = m_StringBuffer.data();
    size_t position = 0;
    while (position < size)
    {
        // A buffer read from a file need not end in a NUL; its unterminated tail holds no name.
        const void* nul = memchr(buffer + position, 0, size - position);
        if (nul == nullptr)
            break;
        size_t length = static_cast<size_t>(static_cast<const char*>(nul) - (buffer + position));
        if (strcmp(buffer + position, text) == 0)
            return static_cast<uint32_t>(position);
        // Skips the name and its NUL: in a buffer holding "a" and "bc", the first step goes from 0
        // to 2, where "bc" begins.
        position += length + 1;
    }

    size_t textLength = strlen(text);
    size_t needed = size + textLength + 1;
    if (needed > m_StringBuffer.capacity())
    {
        // At least doubling the capacity keeps a series of new names from reallocating on each
        // one.
        size_t doubled = m_StringBuffer.capacity() * 2;
        m_StringBuffer.reserve(needed > doubled ? needed : doubled);
    }
    m_StringBuffer.resize_uninitialized(needed);
    memcpy(m_StringBuffer.data() + size, text, textLength + 1);
    return static_cast<uint32_t>(size);
}

// The array reaches only as far as the highest position that was set. Gaps are filled with -1, the
// same value TypeTreeByteOffset gives for positions past the end.
void TypeTree::SetByteOffset(TypeTreeIterator node, int32_t value)
{
    if (m_ByteOffsets.size() <= node.position)
        m_ByteOffsets.resize_initialized(node.position + 1, -1);
    m_ByteOffsets[node.position] = value;
}

// Checks what the navigation relies on: a single root at level 0, no skipped levels, and names
// that end inside their storage.
bool TypeTree::IsValid() const
{
    if (m_Nodes.empty() || m_Nodes[0].m_Level != 0)
        return false;
    for (size_t i = 1; i < m_Nodes.size(); ++i)
    {
        uint8_t level = m_Nodes[i].m_Level;
        // Levels 0, 1, 3 fail at the third node, since 3 exceeds 1 + 1 and the node would have no
        // parent. A second level 0 would be another root.
        if (level == 0 || level > m_Nodes[i - 1].m_Level + 1)
            return false;
    }

    // A local name must end inside the buffer; a common one must start one of the common names.
    size_t size = m_StringBuffer.size();
    // One past the last NUL, so a text starting below it is sure to end. For the bytes "ab", NUL,
    // "cd" it is 3: offsets 0 to 2 are accepted, 3 and 4 are not.
    size_t terminatedEnd = 0;
    for (size_t i = size; i > 0; --i)
    {
        if (m_StringBuffer[i - 1] == 0)
        {
            terminatedEnd = i;
            break;
        }
    }
    for (const TypeTreeNode& node : m_Nodes)
    {
        const uint32_t offsets[2] = {node.m_TypeNameOffset, node.m_NameOffset};
        for (uint32_t offset : offsets)
        {
            if ((offset & kTypeTreeCommonStringBit) != 0)
            {
                uint32_t common = offset & ~kTypeTreeCommonStringBit;
                // A common name starts at offset 0 or right after a NUL; the test for 0 also
                // avoids reading before the table.
                if (common >= kCommonTypeNamesSize || (common != 0 && CommonTypeNames[common - 1] != 0))
                    return false;
            }
            else if (offset >= terminatedEnd)
                return false;
        }
    }
    return true;
}

// The blob is a node count, a string size, the nodes and then the strings. The cursor advances
// only on success. A failure in the counts leaves the nodes and strings as they were, while a
// failed check after copying resets the tree to a lone root.
bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    m_ReadPlan.Drop();
    BoundedByteCursor head = BoundedByteCursor::Between(cursor, end, swap);
    int32_t nodeCount, stringSize;
    if (!head.ReadInt32(nodeCount) || !head.ReadInt32(stringSize))
        return false;
    // At least the root must be present.
    if (nodeCount < 1 || stringSize < 0)
        return false;
    // In 64 bits so that large counts cannot wrap around.
    uint64_t needed = uint64_t(nodeCount) * sizeof(TypeTreeNode) + uint64_t(stringSize);
    if (needed > head.Left())
        return false;

    const uint8_t* nodes = cursor + kBlobHeadSize;
    const uint8_t* strings = nodes + size_t(nodeCount) * sizeof(TypeTreeNode);
    m_Nodes.resize_uninitialized(size_t(nodeCount));
    memcpy(m_Nodes.data(), nodes, size_t(nodeCount) * sizeof(TypeTreeNode));
    m_StringBuffer.resize_uninitialized(size_t(stringSize));
    if (stringSize > 0)
        memcpy(m_StringBuffer.data(), strings, size_t(stringSize));
    if (swap)
    {
        // Swapping has to come before IsValid, which needs the name offsets in native order.
        for (TypeTreeNode& node : m_Nodes)
            SwapNode(node);
    }
    if (!IsValid())
    {
        Reset();
        return false;
    }
    cursor = strings + stringSize;
    return true;
}

// Appends to whatever the array already holds, in the layout that ReadBlob expects.
void TypeTree::WriteBlob(dynamic_array<uint8_t>& bytes, bool swap) const
{
    size_t start = bytes.size();
    size_t nodeBytes = m_Nodes.size() * sizeof(TypeTreeNode);
    size_t stringBytes = m_StringBuffer.size();
    size_t total = start + kBlobHeadSize + nodeBytes + stringBytes;
    bytes.reserve(total);
    bytes.resize_uninitialized(total);
    // Taken only after the resize, which may move the buffer.
    uint8_t* out = bytes.data() + start;
    StoreUInt32(out, static_cast<uint32_t>(m_Nodes.size()), swap);
    StoreUInt32(out + 4, static_cast<uint32_t>(stringBytes), swap);
    out += kBlobHeadSize;
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // The swap works on a copy, so the tree keeps its native order.
        TypeTreeNode node = m_Nodes[i];
        if (swap)
            SwapNode(node);
        memcpy(out + i * sizeof(TypeTreeNode), &node, sizeof(TypeTreeNode));
    }
    if (stringBytes > 0)
        memcpy(out + nodeBytes, m_StringBuffer.data(), stringBytes);
}

// Two empty texts take one NUL each, followed by the 4-byte fields that ReadLegacyNode reads. That
// makes 2 + 4 * 4 = 18 bytes for version 3, 30 for version 2 and 26 for the rest. The count must
// follow any change to the fields read there.
size_t MinimumLegacyTypeTreeNodeSize(int formatVersion)
{
    size_t words = formatVersion == 3 ? 4 : 6;
    if (formatVersion == 2)
        ++words;
    return 2 + words * 4;
}

// The nesting count travels as a parameter so that reads on different threads share nothing.
bool TypeTree::ReadLegacyNode(BoundedByteCursor& read, int formatVersion, uint32_t position, int nesting)
{
    const char* typeName = read.ReadTextInPlace();
    const char* name = typeName != nullptr ? read.ReadTextInPlace() : nullptr;
    // Fields that a version does not store keep these values; version 3 leaves the index at -1 and
    // the meta flags at 0.
    uint32_t byteSize = 0, skipped = 0, index = 0xFFFFFFFFu, isArray = 0, version = 0, metaFlag = 0, childCount = 0;
    bool ok = name != nullptr && read.ReadUInt32(byteSize);
    if (ok && formatVersion == 2)
        ok = read.ReadUInt32(skipped);
    if (ok && formatVersion != 3)
        ok = read.ReadUInt32(index);
    ok = ok && read.ReadUInt32(isArray) && read.ReadUInt32(version);
    if (ok && formatVersion != 3)
        ok = read.ReadUInt32(metaFlag);
    ok = ok && read.ReadUInt32(childCount);
    if (!ok)
    {
        ErrorString(kHeaderInvalidMessage);
        return false;
    }

    // Older files spell the 32-bit integers by their sized names.
    if (strcmp(typeName, CommonTypeNames + kCommonSInt32Offset) == 0)
        typeName = CommonTypeNames + kCommonIntOffset;
    else if (strcmp(typeName, CommonTypeNames + kCommonUInt32Offset) == 0)
        typeName = CommonTypeNames + kCommonUnsignedIntOffset;

    uint32_t typeNameOffset = GetStringOffset(typeName);
    uint32_t nameOffset = GetStringOffset(name);
    // Used only until the children are added, because that may move the array. Nodes are passed on
    // by position for the same reason.
    TypeTreeNode& node = m_Nodes[position];
    node.m_TypeNameOffset = typeNameOffset;
    node.m_NameOffset = nameOffset;
    node.m_ByteSize = static_cast<int32_t>(byteSize);
    node.m_Index = static_cast<int32_t>(index);
    node.m_TypeFlags = static_cast<uint8_t>(isArray);
    node.m_Version = static_cast<uint16_t>(version);
    node.m_MetaFlag = metaFlag;

    // Every announced child needs bytes of its own, so a count the data cannot hold is refused
    // before any node is added for it.
    if (nesting > kMaxLegacyNesting || childCount > kMaxLegacyChildCount || uint64_t(childCount) * MinimumLegacyTypeTreeNodeSize(formatVersion) > read.Left())
    {
        ErrorString(kHeaderInvalidMessage);
        return false;
    }
    for (uint32_t i = 0; i < childCount; ++i)
    {
        // A child is read with all its descendants before the next one is added, which keeps the
        // array in pre-order and this node open as a parent.
        TypeTreeIterator child = AddChildNode(TypeTreeIterator{this, position});
        if (!ReadLegacyNode(read, formatVersion, child.position, nesting + 1))
            return false;
    }
    return true;
}

// Unlike ReadBlob, a failed read moves the cursor to where reading stopped and leaves the nodes
// read so far in the tree, so callers must go by the result.
bool TypeTree::ReadLegacy(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    m_ReadPlan.Drop();
    if (cursor > end)
        return false;
    Reset();
    BoundedByteCursor read = BoundedByteCursor::Between(cursor, end, swap);
    bool result = ReadLegacyNode(read, formatVersion, 0, 1);
    cursor = read.Current();
    return result;
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    // Version 11 falls between the two blob cases and is read in the legacy form.
    if (formatVersion == 10 || formatVersion >= 12)
        return tree.ReadBlob(cursor, end, swap);
    return tree.ReadLegacy(cursor, end, formatVersion, swap);
}

// The data begins with its own format version, and the tree that follows is read in the legacy
// form whatever that number is. Empty input fails without an error message, while a truncated
// version number logs one; both leave a lone root.
bool ReadVersionedTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    if (cursor >= end)
    {
        tree.Reset();
        return false;
    }
    BoundedByteCursor head = BoundedByteCursor::Between(cursor, end, swap);
    int32_t formatVersion;
    if (!head.ReadInt32(formatVersion))
    {
        tree.Reset();
        ErrorString(kHeaderInvalidMessage);
        return false;
    }
    cursor = head.Current();
    return tree.ReadLegacy(cursor, end, formatVersion, swap);
}

// Gives back the node itself when no sibling follows it.
TypeTreeIterator TypeTreeLastSibling(TypeTreeIterator node)
{
    for (TypeTreeIterator next = TypeTreeNextSibling(node); !next.IsNull(); next = TypeTreeNextSibling(next))
        node = next;
    return node;
}

// In pre-order the nearest earlier node one level up is the parent. With levels 0, 1, 2, 2,
// position 3 passes over position 2 and stops at 1. The root has nothing before it and yields a
// null iterator.
TypeTreeIterator TypeTreeParent(TypeTreeIterator node)
{
    const dynamic_array<TypeTreeNode>& nodes = node.tree->GetNodes();
    int level = nodes[node.position].m_Level;
    for (uint32_t i = node.position; i > 0; --i)
    {
        if (nodes[i - 1].m_Level == level - 1)
            return TypeTreeIterator{node.tree, i - 1};
    }
    return TypeTreeIterator{nullptr, 0};
}

int TypeTreeChildCount(TypeTreeIterator node)
{
    int count = 0;
    for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        ++count;
    return count;
}

// Expects the node that contains the array, not the array itself: the first child is the array,
// whose first child is the count and whose second is the element. A missing step yields a null
// iterator.
TypeTreeIterator TypeTreeArrayElement(TypeTreeIterator node)
{
    TypeTreeIterator first = TypeTreeFirstChild(node);
    if (first.IsNull())
        return first;
    TypeTreeIterator size = TypeTreeFirstChild(first);
    if (size.IsNull())
        return size;
    return TypeTreeNextSibling(size);
}

int32_t TypeTreeByteOffset(TypeTreeIterator node)
{
    const dynamic_array<int32_t>& offsets = node.tree->GetByteOffsets();
    return node.position < offsets.size() ? offsets[node.position] : -1;
}

bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    return NodesMatch(a, b, false);
}

bool TypeTreesIdentical(TypeTreeIterator a, TypeTreeIterator b)
{
    return NodesMatch(a, b, true);
}

// Adds to total, so the caller must initialise it. Only leaves count, and those of variable size
// add nothing. An array's count and element are added once, whatever number of elements the data
// holds.
void SumLeafByteSizes(TypeTreeIterator node, int32_t& total)
{
    TypeTreeIterator child = TypeTreeFirstChild(node);
    if (child.IsNull())
    {
        int32_t size = TypeTreeNodeAt(node)->m_ByteSize;
        // Sizes from a damaged file may add up past the 32-bit range: the total stops at its top.
        if (size > 0)
            total = int64_t(total) + size > INT32_MAX ? INT32_MAX : total + size;
        return;
    }
    for (; !child.IsNull(); child = TypeTreeNextSibling(child))
        SumLeafByteSizes(child, total);
}

// For "position.x" the result is 8. Without a dot it is the whole length, and for an empty text or
// a leading dot it is 0.
size_t PathComponentLength(const char* text)
{
    const char* dot = strchr(text, '.');
    return dot != nullptr ? static_cast<size_t>(dot - text) : strlen(text);
}

void CopyTypeTreeNode(TypeTree& destinationTree, TypeTreeIterator destination, TypeTreeIterator source)
{
    // Re-interned first: interning may grow the destination's arrays.
    uint32_t typeNameOffset = destinationTree.GetStringOffset(TypeTreeTypeName(source));
    uint32_t nameOffset = destinationTree.GetStringOffset(TypeTreeFieldName(source));
    const TypeTreeNode& from = *TypeTreeNodeAt(source);
    TypeTreeNode& to = destinationTree.GetNode(destination);
    // Offsets from the source mean nothing in another tree's buffer, hence the interned ones. The
    // level is not copied, because it expresses the destination's own place.
    to.m_TypeNameOffset = typeNameOffset;
    to.m_NameOffset = nameOffset;
    to.m_ByteSize = from.m_ByteSize;
    to.m_Index = from.m_Index;
    to.m_TypeFlags = from.m_TypeFlags;
    to.m_Version = from.m_Version;
    to.m_MetaFlag = from.m_MetaFlag;
}

// The destination must still be open for children, as AddChildNode requires. Copying depth first
// appends the nodes in pre-order.
void TypeTree::CopySubtree(TypeTreeIterator destination, TypeTreeIterator source)
{
    m_ReadPlan.Drop();
    CopyTypeTreeNode(*this, destination, source);
    for (TypeTreeIterator child = TypeTreeFirstChild(source); !child.IsNull(); child = TypeTreeNextSibling(child))
        CopySubtree(AddChildNode(destination), child);
}

// Appends the source's children numbered from first up to but not including end, so 1 and 3 copy
// the second and third child. Indices and sizes are then worked out anew for the whole tree, since
// leaving children out changes both.
void TypeTree::CopyChildRange(TypeTreeIterator source, uint32_t first, uint32_t end, bool copyRoot)
{
    m_ReadPlan.Drop();
    if (copyRoot)
        CopyTypeTreeNode(*this, Root(), source);
    uint32_t number = 0;
    for (TypeTreeIterator child = TypeTreeFirstChild(source); !child.IsNull(); child = TypeTreeNextSibling(child), ++number)
    {
        if (number >= first && number < end)
            CopySubtree(AddChildNode(Root()), child);
    }
    // When no child was added, RenumberAndResize leaves a childless root's size alone, so a size
    // copied from the source would otherwise remain.
    m_Nodes[0].m_ByteSize = -1;
    int32_t counter = 0;
    RenumberAndResize(Root(), counter);
}

void TypeTree::CopyChildren(TypeTreeIterator source)
{
    // The root keeps its own name and type, and the upper bound takes in all children.
    CopyChildRange(source, 0, 0xFFFFFFFFu, false);
}

// Numbers the subtree in pre-order through the shared counter and computes sizes from the leaves
// up. A leaf keeps its stored size unless it is an array, which is variable in any case.
void TypeTree::RenumberAndResize(TypeTreeIterator node, int32_t& counter)
{
    m_ReadPlan.Drop();
    m_Nodes[node.position].m_Index = counter++;
    bool isArray = (m_Nodes[node.position].m_TypeFlags & kTypeTreeNodeIsArray) != 0;
    TypeTreeIterator child = TypeTreeFirstChild(node);
    if (child.IsNull())
    {
        if (isArray)
            m_Nodes[node.position].m_ByteSize = -1;
        return;
    }
    bool variable = false;
    int64_t size = 0;
    for (; !child.IsNull(); child = TypeTreeNextSibling(child))
    {
        // The child must be finished first, as its size is only then up to date. Children of 4 and
        // 4 bytes give 8, while 4 and -1 give -1.
        RenumberAndResize(child, counter);
        int32_t childSize = m_Nodes[child.position].m_ByteSize;
        if (childSize == -1)
            variable = true;
        else if (!variable)
            size += childSize;
    }
    // A sum no stream can hold (sizes from a damaged file) cannot be a fixed size.
    if (size > INT32_MAX || size < INT32_MIN)
        variable = true;
    m_Nodes[node.position].m_ByteSize = (variable || isArray) ? -1 : int32_t(size);
}

// Appends one line per node, children indented by one more tab. A 4-byte int named size at
// position 2 without meta flags gives "size Type:int ByteSize:4 MetaFlag:0 (node index: 2)".
void DumpTypeTreeText(TypeTreeIterator node, int indent, EngineString& out)
{
    const TypeTreeNode* data = TypeTreeNodeAt(node);
    for (int i = 0; i < indent; ++i)
        out += '\t';
    out += TypeTreeFieldName(node);
    out += " Type:";
    out += TypeTreeTypeName(node);
    out += " ByteSize:";
    out += IntToString(data->m_ByteSize);
    out += " MetaFlag:";
    out += IntToString(static_cast<int>(data->m_MetaFlag));
    if ((data->m_TypeFlags & kTypeTreeNodeIsArray) != 0)
        out += " IsArray";
    out += " (node index: ";
    out += IntToString(static_cast<int>(node.position));
    out += ")\n";
    for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        DumpTypeTreeText(child, indent + 1, out);
}

void PrintTypeTree(const TypeTree& tree)
{
    EngineString text(kMemTypeTree);
    DumpTypeTreeText(tree.Root(), 0, text);
    // The text goes in as an argument, so percent signs in names are not taken as format
    // directives.
    PrintConsole("%s\n", text.c_str());
}

// Recursing to the parent before appending makes the path read from the root down to the node. A
// trailing space is left after the last step.
void DescribeNodePath(TypeTreeIterator node, EngineString& out)
{
    TypeTreeIterator parent = TypeTreeParent(node);
    if (!parent.IsNull())
    {
        DescribeNodePath(parent, out);
        out += " -> ";
    }
    out += TypeTreeFieldName(node);
    out += "(";
    out += TypeTreeTypeName(node);
    out += ") ";
}

EngineString GetPPtrClassName(TypeTreeIterator node)
{
    // Script references give an empty string here; GetPPtrScriptClassName handles them.
    return PPtrInner(node, "PPtr<", false);
}

EngineString GetPPtrScriptClassName(TypeTreeIterator node)
{
    // The dollar sign is part of the prefix and so is left out: "PPtr<$Foo>" gives "Foo".
    return PPtrInner(node, "PPtr<$", true);
}
