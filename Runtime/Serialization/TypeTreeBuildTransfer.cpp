// Node building of the type-tree transfer: flag inheritance, alignment marks, sizes, numbering
// and memory offsets; and GenerateTypeTree.
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include "Runtime/Mono/ManagedClassSize.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/TypelessData.h"

// Builds the flat pre-order type tree of an object by having the object describe its own fields.
// AddNode opens a node under m_CurrentNode and makes it current; EndNode adds its size to the
// parent and steps back up, so the two calls must pair and children close before their parent.
// Sizes, versions and flags apply to whichever node is open at that moment. GenerateTypeTree
// drives the whole run: it resets the tree, opens the root, runs the object's VirtualTransfer and
// closes the root.
TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, uint32_t flags, const void* objectAddress, int32_t objectSize)
    : TransferBase(flags)
    , m_Tree(&tree)
    , m_CurrentNode{nullptr, 0}
    , m_ObjectStart(static_cast<const uint8_t*>(objectAddress))
    , m_ObjectSize(objectSize)
    , m_ManagedStart(nullptr)
    , m_ManagedSize(0)
    , m_NextIndex(0)
{
}

// Must be set before the nodes it concerns are added, because AddNode tests each address once, as
// the node is made.
void TypeTreeBuildTransfer::SetManagedRange(const void* address, int32_t size)
{
    m_ManagedStart = static_cast<const uint8_t*>(address);
    m_ManagedSize = size;
}

void TypeTreeBuildTransfer::AddNode(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags)
{
    TypeTreeIterator node;
    // With no node open, the root that a reset tree already holds is filled in, not appended.
    if (m_CurrentNode.IsNull())
    {
        node = m_Tree->Root();
        m_Tree->GetNode(node).m_MetaFlag = metaFlags;
    }
    else
    {
        // Copied by value before the child is added, since adding a node can grow the array that
        // GetNode's reference points into.
        const uint32_t inherited = m_Tree->GetNode(m_CurrentNode).m_MetaFlag;
        node = m_Tree->AddChildNode(m_CurrentNode);
        // Flags pass down to the children; "something inside aligns" belongs to the parent only.
        m_Tree->GetNode(node).m_MetaFlag = (metaFlags | inherited) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
    }
    m_Tree->SetNodeTypeName(node, typeName);
    m_Tree->SetNodeName(node, name);
    TypeTreeNode& stored = m_Tree->GetNode(node);
    stored.m_ByteSize = 0;
    // An ignored node takes no number, so its neighbours stay consecutive: 0, -1, 1. The test sees
    // inherited flags too, so descendants of an ignored node also get -1.
    if ((stored.m_MetaFlag & kIgnoreIndexMask) != 0 && (m_Flags & kHonourIgnoreIndexOption) != 0)
        stored.m_Index = -1;
    else
        stored.m_Index = m_NextIndex++;

    // Bit 31 tells the two address ranges apart: 0x18 bytes into the object is stored as 0x18,
    // into the managed range as 0x80000018. A null address, or one outside both ranges, records no
    // offset here.
    if (m_ObjectStart != nullptr && fieldAddress != nullptr)
    {
        const uint8_t* address = static_cast<const uint8_t*>(fieldAddress);
        const intptr_t offset = address - m_ObjectStart;
        if (address >= m_ObjectStart && offset < m_ObjectSize)
            m_Tree->SetByteOffset(node, static_cast<int32_t>(offset));
        else if (m_ManagedStart != nullptr && address >= m_ManagedStart && address - m_ManagedStart < m_ManagedSize)
            m_Tree->SetByteOffset(node, static_cast<int32_t>(uint32_t(address - m_ManagedStart) | 0x80000000u));
    }
    m_CurrentNode = node;
}

// Sizes accumulate on closing: members of 4 and 8 bytes make the parent 12. A size of -1 means
// variable and is sticky, so one such child makes every ancestor -1 as each closes in turn.
void TypeTreeBuildTransfer::EndNode()
{
    const TypeTreeIterator closed = m_CurrentNode;
    const TypeTreeIterator parent = TypeTreeParent(closed);
    if (!parent.IsNull())
    {
        const TypeTreeNode& child = m_Tree->GetNode(closed);
        TypeTreeNode& owner = m_Tree->GetNode(parent);
        owner.m_ByteSize = (owner.m_ByteSize == -1 || child.m_ByteSize == -1) ? -1 : owner.m_ByteSize + child.m_ByteSize;
        if ((child.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
            owner.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
    }
    m_CurrentNode = parent;
}

// Leaves the array node open after its count; the caller adds the element node and then calls
// EndArray.
void TypeTreeBuildTransfer::BeginArray(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags)
{
    AddNode(name, typeName, fieldAddress, metaFlags);
    m_Tree->GetNode(m_CurrentNode).m_TypeFlags = 1;
    AddNode("size", "int", nullptr, 0);
    SetCurrentByteSize(4);
    EndNode();
}

void TypeTreeBuildTransfer::EndArray()
{
    // Replaces the sum gathered from the children, such as 4 + 1 for a char array, because the
    // stored length depends on the count. It must precede EndNode, which passes the -1 upwards.
    SetCurrentByteSize(-1);
    EndNode();
}

void TypeTreeBuildTransfer::SetVersion(int version)
{
    m_Tree->GetNode(m_CurrentNode).m_Version = static_cast<uint16_t>(version);
}

// Children copy the flags when they are added, so flags set here reach only those added
// afterwards.
void TypeTreeBuildTransfer::AddMetaFlag(uint32_t flags)
{
    if (!m_CurrentNode.IsNull())
        m_Tree->GetNode(m_CurrentNode).m_MetaFlag |= flags;
}

// Marks the last direct child of the open node, so call it after that child is closed and before
// the parent is.
void TypeTreeBuildTransfer::Align()
{
    const TypeTreeIterator first = TypeTreeFirstChild(m_CurrentNode);
    if (first.IsNull())
        return;
    m_Tree->GetNode(TypeTreeLastSibling(first)).m_MetaFlag |= kAlignBytesFlag;
    m_Tree->GetNode(m_CurrentNode).m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuildTransfer::SetCurrentByteSize(int32_t size)
{
    m_Tree->GetNode(m_CurrentNode).m_ByteSize = size;
}

// Expects the string's own node to be open already. The text itself is not read, as only the
// layout matters.
void TypeTreeBuildTransfer::TransferString(EngineString&)
{
    BeginArray("Array", "Array", nullptr, kHideInEditorMask);
    AddNode("data", "char", nullptr, 0);
    SetCurrentByteSize(1);
    EndNode();
    EndArray();
    Align();
}

namespace
{
    // The hidden strong links between game objects and their components store their members
    // with the hide flag alone: the strong flag belongs to the reference, not to its numbers.
    constexpr uint32_t kHiddenStrongLinkFlags = kHideInEditorMask | kStrongPPtrMask;

    uint32_t PPtrMemberFlags(uint32_t referenceFlags)
    {
        const uint32_t inherited = referenceFlags & ~uint32_t(kAnyChildUsesAlignBytesFlag);
        if ((inherited & kHiddenStrongLinkFlags) == kHiddenStrongLinkFlags)
            return inherited & ~uint32_t(kStrongPPtrMask);
        return inherited | kReferenceMemberMetaFlags;
    }
}

void TypeTreeBuildTransfer::TransferPPtr(int32_t&)
{
    // Taken while the reference node is still current; after AddNode the current node is the
    // member.
    const uint32_t memberFlags = PPtrMemberFlags(m_Tree->GetNode(m_CurrentNode).m_MetaFlag);
    AddNode("m_FileID", "int", nullptr, 0);
    // Assigned rather than or-ed: AddNode has already passed down the strong flag, which an or
    // could not remove.
    m_Tree->GetNode(m_CurrentNode).m_MetaFlag = memberFlags;
    SetCurrentByteSize(4);
    EndNode();
    AddNode("m_PathID", "SInt64", nullptr, 0);
    m_Tree->GetNode(m_CurrentNode).m_MetaFlag = memberFlags;
    SetCurrentByteSize(8);
    EndNode();
}

namespace
{
void DeclareTypelessData(TypeTreeBuildTransfer& transfer, const char* name, const void* address, uint32_t metaFlags)
{
    transfer.AddNode(name, "TypelessData", address, 0);
    TypeTree& tree = transfer.GetTypeTree();
    tree.GetNode(transfer.GetCurrentNode()).m_TypeFlags = 1;
    transfer.AddNode("size", "int", nullptr, 0);
    tree.GetNode(transfer.GetCurrentNode()).m_ByteSize = 4;
    transfer.EndNode();
    // The caller's flags go to the bytes alone; the enclosing node is added with none of its own.
    transfer.AddNode("data", "UInt8", nullptr, metaFlags);
    tree.GetNode(transfer.GetCurrentNode()).m_ByteSize = 1;
    transfer.EndNode();
    tree.GetNode(transfer.GetCurrentNode()).m_ByteSize = -1;
    transfer.EndNode();
    // The node is closed by now, so this aligns it as the last child of the surrounding node,
    // which must therefore be open.
    transfer.Align();
}
}

void TypeTreeBuildTransfer::TransferTypelessData(uint32_t*, const char* name, uint32_t metaFlags)
{
    DeclareTypelessData(*this, name, nullptr, metaFlags);
}

void TypeTreeBuildTransfer::Transfer(TypelessData& data, const char* name, uint32_t metaFlags)
{
    DeclareTypelessData(*this, name, &data, metaFlags);
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    // Needed because the first AddNode reuses the existing root and later ones append to it.
    tree.Reset();
    const TypeRecord* type = object.GetType();
    TypeTreeBuildTransfer transfer(tree, flags, &object, type->size);
    // A script component's fields live partly in its managed object.
    if (type == &kTypeRecordMonoBehaviour || object.IsDerivedFrom(&kTypeRecordMonoBehaviour))
    {
        // Without a live managed object the range stays unset, and only fields inside the native
        // object get offsets.
        void* managed = object.GetManagedWrapper().HasHandle() ? object.GetManagedWrapper().GetTarget() : nullptr;
        if (managed != nullptr)
            transfer.SetManagedRange(managed, GetManagedObjectInstanceSize(managed));
    }
    transfer.AddNode("Base", type->className, &object, 0);
    object.VirtualTransfer(transfer);
    transfer.EndNode();
}
