// TypeTree: the flat pre-order description of a class's serialized fields, its iterator queries,
// the blob and legacy stored forms, comparison, copying and the diagnostic text forms.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class BoundedByteCursor;
class EngineString;
class TypeTree;

// Stored as is in the blob form, so the layout is fixed.
struct TypeTreeNode
{
    uint16_t m_Version;
    uint8_t m_Level;
    uint8_t m_TypeFlags;
    uint32_t m_TypeNameOffset;
    uint32_t m_NameOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "stored type tree node");
static_assert(offsetof(TypeTreeNode, m_Level) == 2 && offsetof(TypeTreeNode, m_TypeFlags) == 3, "stored type tree node");
static_assert(offsetof(TypeTreeNode, m_TypeNameOffset) == 4 && offsetof(TypeTreeNode, m_NameOffset) == 8, "stored type tree node");
static_assert(offsetof(TypeTreeNode, m_ByteSize) == 12 && offsetof(TypeTreeNode, m_Index) == 16, "stored type tree node");
static_assert(offsetof(TypeTreeNode, m_MetaFlag) == 20, "stored type tree node");

inline constexpr uint8_t kTypeTreeNodeIsArray = 0x1;
inline constexpr uint32_t kTypeTreeAlignBytesFlag = 0x4000;
// Bit 31 of a string offset selects CommonTypeNames instead of the tree's own buffer.
inline constexpr uint32_t kTypeTreeCommonStringBit = 0x80000000u;

// What the converting reader asks of every stored node it passes, worked out once per tree:
// resolved names, the next sibling without walking the descendants, and the size facts.
struct TypeTreeReadPlanNode
{
    const char* name;
    const char* typeName;
    // The fewest bytes any stored value of the node can take (the bound of stored counts).
    int64_t minimumStoredSize;
    int32_t byteSize;
    // kTypeTreeReadPlanNoNode when the node is the last child of its parent.
    uint32_t nextSibling;
    uint32_t flags;
    // The last constant texts (IsProgramConstantText) found equal to name and typeName, so that
    // readers asking with the same literal again compare one address. Readers on any thread
    // replace them, each with a text it compared itself; they start as the node's own texts.
    mutable const char* knownName;
    mutable const char* knownTypeName;

    // Where the bytes of a fixed-size node stored at position end, its alignment included.
    int64_t FixedSizeEnd(int64_t position) const;
    // TypeTreeNamesEqual of the node's name or type name and the asked text.
    bool NameMatches(const char* asked) const;
    bool TypeNameMatches(const char* asked) const;
};

// Names compared as texts, where two common names are compared by address: each common name
// occurs once, so two of them are equal exactly when their addresses are. Whether the first is
// common is known to the caller (the plan records it).
inline bool TypeTreeNamesEqual(const char* stored, bool storedIsCommon, const char* name)
{
    if (stored == name)
        return true;
    // Field names are short: compared in place rather than through a call.
    for (const char* b = name; *stored == *b; ++stored, ++b)
    {
        if (*stored == 0)
            return !(storedIsCommon && IsCommonTypeName(name));
    }
    return false;
}

// Whether a text lies in the program's own read-only image, where its literals are: such a text
// never changes, so an equality once confirmed for its address holds for the process's life.
// Texts built at run time (and those of loaded libraries, which may be unloaded) do not.
bool IsProgramConstantText(const char* text);

// TypeTreeNamesEqual through a slot that remembers the last constant text found equal.
inline bool TypeTreeNamesEqualRemembered(const char* stored, bool storedIsCommon, const char*& known, const char* asked)
{
    if (__atomic_load_n(&known, __ATOMIC_RELAXED) == asked)
        return true;
    if (!TypeTreeNamesEqual(stored, storedIsCommon, asked))
        return false;
    if (IsProgramConstantText(asked))
        __atomic_store_n(&known, asked, __ATOMIC_RELAXED);
    return true;
}

inline constexpr uint32_t kTypeTreeReadPlanNoNode = 0xFFFFFFFFu;
enum : uint32_t
{
    // A size of its own and no alignment inside: skipped by adding the size.
    kTypeTreeReadPlanFixedSize = 1u << 0,
    // Fixed size and no alignment at all: read and indexed as one block.
    kTypeTreeReadPlanPlainBlock = 1u << 1,
    kTypeTreeReadPlanAlignAfter = 1u << 2,
    kTypeTreeReadPlanIsArray = 1u << 3,
    // The name lies in CommonTypeNames.
    kTypeTreeReadPlanCommonName = 1u << 4,
    kTypeTreeReadPlanCommonTypeName = 1u << 5,
    // The next sibling's name is another text: a name equal to that sibling's is not this one.
    kTypeTreeReadPlanNextNameDiffers = 1u << 6,
    // An array's count as written: "size" of type "int", 4 bytes, a plain block.
    kTypeTreeReadPlanIntCount = 1u << 7,
};

inline int64_t TypeTreeReadPlanNode::FixedSizeEnd(int64_t position) const
{
    position += byteSize;
    return (flags & kTypeTreeReadPlanAlignAfter) != 0 ? (position + 3) & ~int64_t(3) : position;
}

inline bool TypeTreeReadPlanNode::NameMatches(const char* asked) const
{
    return TypeTreeNamesEqualRemembered(name, (flags & kTypeTreeReadPlanCommonName) != 0, knownName, asked);
}

inline bool TypeTreeReadPlanNode::TypeNameMatches(const char* asked) const
{
    return TypeTreeNamesEqualRemembered(typeName, (flags & kTypeTreeReadPlanCommonTypeName) != 0, knownTypeName, asked);
}

struct TypeTreeReadPlan
{
    const TypeTree* tree;
    // nodeCount entries, one per stored node in tree order, in the same block after the head.
    const TypeTreeReadPlanNode* nodes;
    MemLabel label;
    uint32_t nodeCount;
    const TypeTreeReadPlanNode* Nodes() const { return nodes; }
};

// The tree's read plan: built by the first reader that asks, shared by every later one, on any
// thread. A copied or moved tree builds its own; every change to the tree drops it.
class TypeTreeReadPlanCache
{
public:
    TypeTreeReadPlanCache() : m_Plan(nullptr) {}
    TypeTreeReadPlanCache(const TypeTreeReadPlanCache&) : m_Plan(nullptr) {}
    TypeTreeReadPlanCache(TypeTreeReadPlanCache&& other) : m_Plan(nullptr) { other.Drop(); }
    TypeTreeReadPlanCache& operator=(const TypeTreeReadPlanCache&)
    {
        Drop();
        return *this;
    }
    TypeTreeReadPlanCache& operator=(TypeTreeReadPlanCache&& other)
    {
        Drop();
        other.Drop();
        return *this;
    }
    ~TypeTreeReadPlanCache() { Drop(); }

    // Null when its memory could not be had: readers then walk the tree itself.
    const TypeTreeReadPlan* Get(const TypeTree& tree) const
    {
        if (const TypeTreeReadPlan* plan = __atomic_load_n(&m_Plan, __ATOMIC_ACQUIRE))
            return plan;
        return Build(tree);
    }
    // The plan when one has been built, without building it.
    const TypeTreeReadPlan* Peek() const { return __atomic_load_n(&m_Plan, __ATOMIC_ACQUIRE); }
    // Only while no reader uses the tree, as for any change to it.
    void Drop()
    {
        if (m_Plan != nullptr)
            DropSlow();
    }

private:
    const TypeTreeReadPlan* Build(const TypeTree& tree) const;
    void DropSlow();

    mutable TypeTreeReadPlan* m_Plan;
};

struct TypeTreeIterator
{
    const TypeTree* tree;
    uint32_t position;

    bool IsNull() const { return tree == nullptr; }
    bool operator==(const TypeTreeIterator& other) const { return tree == other.tree && position == other.position; }
};

class TypeTree
{
public:
    explicit TypeTree(MemLabel label);

    const TypeTreeReadPlan* GetReadPlan() const { return m_ReadPlan.Get(*this); }
    const TypeTreeReadPlan* PeekReadPlan() const { return m_ReadPlan.Peek(); }

    TypeTreeIterator Root() const { return TypeTreeIterator{this, 0}; }
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);
    TypeTreeNode& AddChildNodeAndGet(TypeTreeIterator parent);

    void SetNodeTypeName(TypeTreeIterator node, const char* text);
    void SetNodeName(TypeTreeIterator node, const char* text);
    uint32_t GetStringOffset(const char* text);
    void SetByteOffset(TypeTreeIterator node, int32_t value);

    // The text an offset names; the common empty name for an offset outside both string areas.
    const char* GetString(uint32_t offset) const
    {
        const char* empty = CommonTypeNames + kCommonTypeNameEmptyOffset;
        if ((offset & kTypeTreeCommonStringBit) != 0)
        {
            const uint32_t common = offset & ~kTypeTreeCommonStringBit;
            return common < kCommonTypeNamesSize ? CommonTypeNames + common : empty;
        }
        return offset < m_StringBuffer.size() ? m_StringBuffer.data() + offset : empty;
    }

    // False, the cursor unmoved, for a blob that does not fit or whose nodes are invalid (then
    // the tree is reset).
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap);
    void WriteBlob(dynamic_array<uint8_t>& bytes, bool swap) const;
    // False, with "Fatal error while reading file. Header is invalid!" reported, for a node that
    // does not fit, nests too deep or announces more children than the data can hold.
    bool ReadLegacy(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);

    void CopySubtree(TypeTreeIterator destination, TypeTreeIterator source);
    void CopyChildRange(TypeTreeIterator source, uint32_t first, uint32_t end, bool copyRoot);
    void CopyChildren(TypeTreeIterator source);
    void RenumberAndResize(TypeTreeIterator node, int32_t& counter);

    // Back to a single fresh root with empty strings and byte offsets.
    void Reset();

    // The node may be changed through the reference: the read plan no longer holds.
    TypeTreeNode& GetNode(TypeTreeIterator node)
    {
        m_ReadPlan.Drop();
        return m_Nodes[node.position];
    }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

private:
    bool ReadLegacyNode(BoundedByteCursor& read, int formatVersion, uint32_t position, int nesting);
    bool IsValid() const;

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
    TypeTreeReadPlanCache m_ReadPlan;
};

// The walks every reader of stored data makes per field, kept inline.
inline const TypeTreeNode* TypeTreeNodeAt(TypeTreeIterator node)
{
    return node.tree->GetNodes().data() + node.position;
}

inline TypeTreeIterator TypeTreeFirstChild(TypeTreeIterator node)
{
    const dynamic_array<TypeTreeNode>& nodes = node.tree->GetNodes();
    const uint32_t next = node.position + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[node.position].m_Level + 1)
        return TypeTreeIterator{node.tree, next};
    return TypeTreeIterator{nullptr, 0};
}

inline TypeTreeIterator TypeTreeNextSibling(TypeTreeIterator node)
{
    const dynamic_array<TypeTreeNode>& nodes = node.tree->GetNodes();
    const uint8_t level = nodes[node.position].m_Level;
    for (uint32_t i = node.position + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level <= level)
        {
            if (nodes[i].m_Level == level)
                return TypeTreeIterator{node.tree, i};
            break;
        }
    }
    return TypeTreeIterator{nullptr, 0};
}

TypeTreeIterator TypeTreeLastSibling(TypeTreeIterator node);
TypeTreeIterator TypeTreeParent(TypeTreeIterator node);
int TypeTreeChildCount(TypeTreeIterator node);
TypeTreeIterator TypeTreeArrayElement(TypeTreeIterator node);
inline const char* TypeTreeTypeName(TypeTreeIterator node)
{
    return node.tree->GetString(TypeTreeNodeAt(node)->m_TypeNameOffset);
}

inline const char* TypeTreeFieldName(TypeTreeIterator node)
{
    return node.tree->GetString(TypeTreeNodeAt(node)->m_NameOffset);
}

int32_t TypeTreeByteOffset(TypeTreeIterator node);

// The fewest bytes one node of the legacy form takes in that format: two empty names and its
// 32-bit fields.
size_t MinimumLegacyTypeTreeNodeSize(int formatVersion);

// Blob form for format version 10 and 12 on, the legacy form otherwise; false as ReadBlob or
// ReadLegacy say.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);
// A 32-bit format version, then the legacy form of it. False, the tree reset, for no data at all
// (silently) or for data too short for the version (with the header-invalid report).
bool ReadVersionedTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap);

bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b);
bool TypeTreesIdentical(TypeTreeIterator a, TypeTreeIterator b);
void SumLeafByteSizes(TypeTreeIterator node, int32_t& total);
size_t PathComponentLength(const char* text);

void CopyTypeTreeNode(TypeTree& destinationTree, TypeTreeIterator destination, TypeTreeIterator source);

void DumpTypeTreeText(TypeTreeIterator node, int indent, EngineString& out);
void PrintTypeTree(const TypeTree& tree);
void DescribeNodePath(TypeTreeIterator node, EngineString& out);
EngineString GetPPtrClassName(TypeTreeIterator node);
EngineString GetPPtrScriptClassName(TypeTreeIterator node);
