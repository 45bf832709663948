// TypeTreeReadTransfer: the stored-tree walk (forward scan from the last match over the tree's
// read plan, full scan with renames), node skipping with alignment and byte order, array-element position caching, and
// the bounds every stored count must respect before it sizes anything.
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

#include <cstring>

namespace
{
    constexpr int32_t kNoCachedElement = 0x7FFFFFFF;
    constexpr size_t kDeepStackCapacity = 64;
    const char kRootNameMismatchMessage[] = "name != m_OldBaseType.Name()";

    inline bool NamesEqual(const char* a, const char* b)
    {
        return TypeTreeNamesEqual(a, IsCommonTypeName(a), b);
    }

    // SkipScannedNode over a planned node.
    inline void SkipPlannedNode(const TypeTreeReadPlanNode& planned, TypeTreeIterator node, CachedStreamReader& reader, int64_t& position, bool swap)
    {
        if ((planned.flags & kTypeTreeReadPlanFixedSize) != 0 && !reader.HasReadOutOfBounds() && position <= int64_t(reader.GetEndPosition()))
        {
            position = planned.FixedSizeEnd(position);
            return;
        }
        TypeTreeReadTransfer::SkipNode(node, reader, position, swap);
    }

    bool IsFixedSize(const TypeTreeNode& node)
    {
        // Any negative size is variable: only -1 is written, the others come from damaged trees.
        return node.m_ByteSize >= 0 && (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0;
    }

    bool IsPlainBlock(const TypeTreeNode& node)
    {
        return node.m_ByteSize >= 0 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0;
    }

    // SkipNode with the fixed-size case, that of most fields passed over by a scan, kept inline.
    inline void SkipScannedNode(TypeTreeIterator node, CachedStreamReader& reader, int64_t& position, bool swap)
    {
        const TypeTreeNode& data = *TypeTreeNodeAt(node);
        if (IsFixedSize(data) && !reader.HasReadOutOfBounds() && position <= int64_t(reader.GetEndPosition()))
        {
            position += data.m_ByteSize;
            if ((data.m_MetaFlag & kAlignBytesFlag) != 0)
                position = (position + 3) & ~int64_t(3);
            return;
        }
        TypeTreeReadTransfer::SkipNode(node, reader, position, swap);
    }

    bool InOldNames(const FieldRenameRegistry::OldNameSet* oldNames, const char* name)
    {
        if (oldNames == nullptr)
            return false;
        for (const char* oldName : *oldNames)
        {
            if (strcmp(oldName, name) == 0)
                return true;
        }
        return false;
    }

    // Places the reader at an absolute position; a position the 32-bit reader cannot address is
    // corruption like any other position outside the object.
    void SeekReader(CachedStreamReader& reader, int64_t position)
    {
        if (reader.HasReadOutOfBounds())
            return;
        if (position < 0 || position > int64_t(0xFFFFFFFFu))
        {
            reader.ValidateRange(position < 0 ? 0 : uint64_t(position), position < 0 ? uint64_t(reader.GetEndPosition()) + 1 : 0);
            return;
        }
        if (reader.GetAbsolutePosition() != uint32_t(position))
            reader.SetAbsolutePosition(uint32_t(position));
    }

    int32_t ReadStoredInt32(CachedStreamReader& reader, int64_t position, bool swap)
    {
        SeekReader(reader, position);
        int32_t value = 0;
        reader.ReadValue(value);
        if (swap)
            TypeTreeReadTransfer::SwapEndianBytes(value);
        return value;
    }

    // The fewest bytes any stored value of the node can take, for bounding stored counts.
    int64_t MinimumStoredSize(TypeTreeIterator node)
    {
        const TypeTreeReadPlan* plan = node.tree->PeekReadPlan();
        if (plan != nullptr && node.position < plan->nodeCount)
            return plan->Nodes()[node.position].minimumStoredSize;
        const TypeTreeNode& data = *TypeTreeNodeAt(node);
        if (IsFixedSize(data))
            return data.m_ByteSize;
        if ((data.m_TypeFlags & kTypeTreeNodeIsArray) != 0)
            return 4;
        int64_t total = 0;
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
            total += MinimumStoredSize(child);
        return total;
    }

    // A count is possible when its elements, each at least one byte, fit in the bytes left before
    // the end of the object. Otherwise it is reported through the reader's corruption report
    // and becomes 0, before anything is sized by it.
    int32_t BoundStoredCountOfSize(CachedStreamReader& reader, int32_t count, int64_t elementSize, int64_t elementsPosition)
    {
        if (count == 0)
            return 0;
        if (reader.HasReadOutOfBounds())
            return 0;
        const int64_t end = reader.GetEndPosition();
        const int64_t left = end > elementsPosition ? end - elementsPosition : 0;
        if (elementSize < 1)
            elementSize = 1;
        if (count > 0 && int64_t(count) * elementSize <= left)
            return count;
        // Reported as a read of one byte past the object's end: the same single report whatever
        // the size of the bogus count.
        reader.ValidateRange(uint64_t(elementsPosition < 0 ? 0 : elementsPosition), uint64_t(left) + 1);
        return 0;
    }

    // The same, with the least stored size of the element node (one byte when there is none).
    int32_t BoundStoredCount(CachedStreamReader& reader, int32_t count, TypeTreeIterator element, int64_t elementsPosition)
    {
        if (count == 0 || reader.HasReadOutOfBounds())
            return 0;
        return BoundStoredCountOfSize(reader, count, element.IsNull() ? 1 : MinimumStoredSize(element), elementsPosition);
    }

    TypeTreeIterator SecondChild(TypeTreeIterator node)
    {
        TypeTreeIterator first = TypeTreeFirstChild(node);
        return first.IsNull() ? first : TypeTreeNextSibling(first);
    }
}

TypeTreeReadTransfer::TypeTreeReadTransfer()
    : m_MemLabel(kMemDefault)
    , m_BasePosition(0)
    , m_DataSize(0)
    , m_StoredRoot{nullptr, 0}
    , m_CurrentEntry(nullptr)
    , m_CurrentArrayPosition(nullptr)
    , m_FieldStack(kMemTempAlloc)
    , m_ArrayPositionStack(kMemTempAlloc)
    , m_DidReadLastField(false)
    , m_RenameMap(nullptr)
    , m_TypelessDataPosition(0)
    , m_Plan(nullptr)
{
    m_FieldStack.assign_external(m_FieldStorage, 0, kFieldStorageCapacity);
    m_ArrayPositionStack.assign_external(m_ArrayPositionStorage, 0, kArrayPositionStorageCapacity);
}

CachedStreamReader& TypeTreeReadTransfer::SetupReadTransfer(TypeTreeIterator storedRoot, int64_t basePosition, int64_t dataSize, uint32_t flags, MemLabel label)
{
    m_StoredRoot = storedRoot;
    m_Plan = storedRoot.IsNull() ? nullptr : storedRoot.tree->GetReadPlan();
    m_BasePosition = basePosition;
    m_DataSize = dataSize;
    m_Flags = flags;
    m_MemLabel = label;
    return m_Reader;
}

void TypeTreeReadTransfer::InitNested(const TypeTreeReadTransfer& other)
{
    const FieldEntry* field = other.m_CurrentEntry;
    m_StoredRoot = field != nullptr ? field->storedNode : other.m_StoredRoot;
    m_Plan = other.m_Plan;
    m_BasePosition = field != nullptr ? field->position : other.m_BasePosition;
    m_DataSize = other.m_DataSize - (m_BasePosition - other.m_BasePosition);
    if (m_DataSize < 0)
        m_DataSize = 0;
    m_Flags = other.m_Flags;
    m_MemLabel = other.m_MemLabel;
    m_RenameMap = other.m_RenameMap;
    m_UserData = other.m_UserData;
    CacheReaderBase* cache = other.m_Reader.GetCacheReader();
    if (cache == nullptr)
    {
        // Nothing to read from: every field reads as absent.
        m_StoredRoot = TypeTreeIterator{nullptr, 0};
        m_Plan = nullptr;
        return;
    }
    const int64_t start = m_BasePosition < 0 ? 0 : (m_BasePosition > int64_t(0xFFFFFFFFu) ? int64_t(0xFFFFFFFFu) : m_BasePosition);
    const int64_t size = m_DataSize > int64_t(0xFFFFFFFFu) ? int64_t(0xFFFFFFFFu) : m_DataSize;
    m_Reader.SetResourceImageGroup(other.m_Reader.GetResourceImageGroup());
    m_Reader.Init(*cache, uint32_t(start), uint32_t(size));
}

void TypeTreeReadTransfer::GrowFieldStack()
{
    // Deeper nesting moves to a buffer with room for the deepest objects at once.
    m_FieldStack.reserve(m_FieldStack.size() < kDeepStackCapacity ? kDeepStackCapacity : m_FieldStack.size() * 2);
}

bool TypeTreeReadTransfer::MatchesRenamed(const char* storedName, const char* name, const char* enclosingTypeName) const
{
    if (strcmp(storedName, name) == 0)
        return true;
    if (InOldNames(FindRenamedFields(m_RenameMap, enclosingTypeName, name), storedName))
        return true;
    return InOldNames(FindRenamedFields(&GetFieldRenameRegistry(), enclosingTypeName, name), storedName);
}

int64_t TypeTreeReadTransfer::ElementPosition(TypeTreeIterator element, int64_t firstElementPosition)
{
    ArrayPositionEntry* array = m_CurrentArrayPosition;
    if (array == nullptr)
        return firstElementPosition;
    const int32_t index = array->currentElementIndex;
    const TypeTreeNode& node = *TypeTreeNodeAt(element);
    int64_t position;
    if (IsPlainBlock(node))
        position = firstElementPosition + int64_t(index) * node.m_ByteSize;
    else
    {
        int32_t reached = 0;
        position = firstElementPosition;
        if (array->cachedElementIndex <= index)
        {
            reached = array->cachedElementIndex;
            position = array->cachedElementPosition;
        }
        const bool swap = ConvertEndianess();
        for (; reached < index && !m_Reader.HasReadOutOfBounds(); ++reached)
            SkipNode(element, m_Reader, position, swap);
        array->cachedElementIndex = index;
        array->cachedElementPosition = position;
    }
    ++array->currentElementIndex;
    return position;
}

int TypeTreeReadTransfer::BeginField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly)
{
    m_DidReadLastField = false;
    if (conversion != nullptr)
        *conversion = nullptr;

    if (m_CurrentEntry == nullptr)
    {
        if (m_StoredRoot.IsNull())
            return kFieldNotStored;
        if (strcmp(TypeTreeFieldName(m_StoredRoot), name) != 0)
            ErrorString(kRootNameMismatchMessage);
        PushEntry(m_StoredRoot, typeName, m_BasePosition);
        return kFieldStoredSameType;
    }
    TypeTreeIterator match;
    int64_t position = 0;
    const int result = LocateField(name, typeName, conversion, matchByNameOnly, match, position);
    if (result != kFieldNotStored)
        PushEntry(match, typeName, position);
    return result;
}

// FindField over the tree's plan: the same scans and results, without walking descendants to
// find siblings or resolving names per node.
[[gnu::always_inline]] inline int TypeTreeReadTransfer::FindPlannedField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly, TypeTreeIterator& match, int64_t& position)
{
    FieldEntry& enclosing = *m_CurrentEntry;
    const TypeTree* tree = m_Plan->tree;
    const TypeTreeReadPlanNode* nodes = m_Plan->Nodes();
    const bool swap = ConvertEndianess();
    uint32_t found = kTypeTreeReadPlanNoNode;
    int64_t matchPosition = 0;

    uint32_t scan = enclosing.scanNode.IsNull() ? kTypeTreeReadPlanNoNode : enclosing.scanNode.position;
    int64_t scanPosition = enclosing.scanPosition;
    // Fields read in stored order ask for the sibling after the last match: when that one has
    // the name, the last match (of another name) cannot have it, and is only passed over.
    if (enclosing.scanNodeMatched && scan != kTypeTreeReadPlanNoNode)
    {
        const TypeTreeReadPlanNode& last = nodes[scan];
        const uint32_t next = last.nextSibling;
        if ((last.flags & kTypeTreeReadPlanNextNameDiffers) != 0 && nodes[next].NameMatches(name))
        {
            if (enclosing.scanNodeEnd >= 0 && !m_Reader.HasReadOutOfBounds() && scanPosition <= int64_t(m_Reader.GetEndPosition()))
                scanPosition = enclosing.scanNodeEnd;
            else
                SkipPlannedNode(last, TypeTreeIterator{tree, scan}, m_Reader, scanPosition, swap);
            found = next;
            matchPosition = scanPosition;
            scan = kTypeTreeReadPlanNoNode;
        }
    }
    while (scan != kTypeTreeReadPlanNoNode)
    {
        const TypeTreeReadPlanNode& node = nodes[scan];
        if (node.NameMatches(name))
        {
            found = scan;
            matchPosition = scanPosition;
            break;
        }
        SkipPlannedNode(node, TypeTreeIterator{tree, scan}, m_Reader, scanPosition, swap);
        scan = node.nextSibling;
    }

    if (found == kTypeTreeReadPlanNoNode)
    {
        const TypeTreeIterator fullMatch = FullScan(enclosing, name, matchPosition);
        if (fullMatch.IsNull())
        {
            match = fullMatch;
            return kFieldNotStored;
        }
        found = fullMatch.position;
    }

    enclosing.scanNode = TypeTreeIterator{tree, found};
    enclosing.scanPosition = matchPosition;
    enclosing.scanNodeMatched = true;
    enclosing.scanNodeEnd = -1;

    int64_t fieldPosition = matchPosition;
    // The first child of an array is its count; the others are its element.
    if ((nodes[enclosing.storedNode.position].flags & kTypeTreeReadPlanIsArray) != 0 && found != enclosing.storedNode.position + 1)
        fieldPosition = ElementPosition(TypeTreeIterator{tree, found}, matchPosition);
    match = TypeTreeIterator{tree, found};
    position = fieldPosition;

    const TypeTreeReadPlanNode& matched = nodes[found];
    if (matchByNameOnly || matched.TypeNameMatches(typeName))
        return (matched.flags & kTypeTreeReadPlanPlainBlock) != 0 ? kFieldStoredSameTypeFixedSize : kFieldStoredSameType;
    if (conversion != nullptr)
        *conversion = FindConverter(matched.typeName, typeName);
    return kFieldStoredOtherType;
}

int TypeTreeReadTransfer::FindField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly, TypeTreeIterator& match, int64_t& position)
{
    m_DidReadLastField = false;
    if (conversion != nullptr)
        *conversion = nullptr;

    FieldEntry& enclosing = *m_CurrentEntry;
    if (m_Plan != nullptr && enclosing.storedNode.tree == m_Plan->tree)
        return FindPlannedField(name, typeName, conversion, matchByNameOnly, match, position);
    const bool swap = ConvertEndianess();
    // The match is worked out in registers and handed out at the end: an iterator stored in
    // memory and read back whole at once would wait for the two stores of its halves.
    TypeTreeIterator found{nullptr, 0};
    int64_t matchPosition = 0;

    // Forward scan from the last match: fields read in stored order cost one comparison each.
    TypeTreeIterator scan = enclosing.scanNode;
    int64_t scanPosition = enclosing.scanPosition;
    while (!scan.IsNull())
    {
        if (NamesEqual(TypeTreeFieldName(scan), name))
        {
            found = scan;
            matchPosition = scanPosition;
            break;
        }
        SkipScannedNode(scan, m_Reader, scanPosition, swap);
        scan = TypeTreeNextSibling(scan);
    }

    if (found.IsNull())
    {
        found = FullScan(enclosing, name, matchPosition);
        if (found.IsNull())
        {
            match = found;
            return kFieldNotStored;
        }
    }

    enclosing.scanNode = found;
    enclosing.scanPosition = matchPosition;
    enclosing.scanNodeMatched = true;
    enclosing.scanNodeEnd = -1;

    int64_t fieldPosition = matchPosition;
    const TypeTreeNode& enclosingNode = *TypeTreeNodeAt(enclosing.storedNode);
    if ((enclosingNode.m_TypeFlags & kTypeTreeNodeIsArray) != 0 && !(found == TypeTreeFirstChild(enclosing.storedNode)))
        fieldPosition = ElementPosition(found, matchPosition);
    match = found;
    position = fieldPosition;

    const TypeTreeNode& matched = *TypeTreeNodeAt(found);
    if (matchByNameOnly || NamesEqual(TypeTreeTypeName(found), typeName))
        return IsPlainBlock(matched) ? kFieldStoredSameTypeFixedSize : kFieldStoredSameType;
    if (conversion != nullptr)
        *conversion = FindConverter(TypeTreeTypeName(found), typeName);
    return kFieldStoredOtherType;
}

// Out of line: the forward scan finds the fields of data read in stored order.
[[gnu::noinline]] TypeTreeIterator TypeTreeReadTransfer::FullScan(const FieldEntry& enclosing, const char* name, int64_t& matchPosition)
{
    // From the first child, also under the names the field had before.
    const FieldRenameRegistry::OldNameSet* mapNames = FindRenamedFields(m_RenameMap, enclosing.expectedTypeName, name);
    const FieldRenameRegistry::OldNameSet* registryNames = FindRenamedFields(&GetFieldRenameRegistry(), enclosing.expectedTypeName, name);
    const bool swap = ConvertEndianess();
    int64_t scanPosition = enclosing.position;
    for (TypeTreeIterator scan = TypeTreeFirstChild(enclosing.storedNode); !scan.IsNull(); scan = TypeTreeNextSibling(scan))
    {
        const char* storedName = TypeTreeFieldName(scan);
        if (NamesEqual(storedName, name) || InOldNames(mapNames, storedName) || InOldNames(registryNames, storedName))
        {
            matchPosition = scanPosition;
            return scan;
        }
        SkipScannedNode(scan, m_Reader, scanPosition, swap);
    }
    return TypeTreeIterator{nullptr, 0};
}

void TypeTreeReadTransfer::EndField()
{
    if (!m_FieldStack.empty())
        m_FieldStack.pop_back();
    m_CurrentEntry = m_FieldStack.empty() ? nullptr : &m_FieldStack.back();
    m_DidReadLastField = true;
}

bool TypeTreeReadTransfer::ReadCount(int32_t& count, int64_t& elementsPosition)
{
    // Read as a basic field is: opened only for a conversion.
    ConversionFunction conversion;
    TypeTreeIterator match;
    int64_t position = 0;
    const int result = LocateField("size", "int", &conversion, false, match, position);
    if (result == kFieldNotStored)
        return false;
    if (result > 0)
    {
        SeekTo(position);
        ReadValueHere(count);
    }
    else
    {
        PushEntry(match, "int", position);
        if (conversion != nullptr)
            conversion(&count, *this);
        EndField();
    }
    // The elements start after the stored count, whatever its stored width.
    elementsPosition = position;
    SkipScannedNode(match, m_Reader, elementsPosition, ConvertEndianess());
    m_DidReadLastField = true;
    return true;
}

namespace
{
    // The end NoteContainerEnd notes, once the open container C at containerDepth is known to
    // hold the array A (at arrayPosition) with its 4-byte "int" count and plain elements, and C
    // is no array: the rest of the shape, and where SkipNode would find C to end.
    void NotePlainContainerEnd(dynamic_array<TypeTreeReadTransfer::FieldEntry>& fields, const TypeTreeReadPlan& plan, const CachedStreamReader& reader, size_t containerDepth, uint32_t arrayIndex, int64_t arrayPosition, int32_t count, int64_t elementsPosition)
    {
        const TypeTreeReadTransfer::FieldEntry& container = fields[containerDepth - 1];
        TypeTreeReadTransfer::FieldEntry& enclosing = fields[containerDepth - 2];
        if (!enclosing.scanNodeMatched || !(enclosing.scanNode == container.storedNode))
            return;
        const TypeTreeReadPlanNode* nodes = plan.Nodes();
        const TypeTreeReadPlanNode& arrayNode = nodes[arrayIndex];
        const TypeTreeReadPlanNode& containerNode = nodes[container.storedNode.position];
        if ((nodes[enclosing.storedNode.position].flags & kTypeTreeReadPlanIsArray) != 0 || (containerNode.flags & kTypeTreeReadPlanFixedSize) != 0)
            return;
        if (arrayNode.nextSibling != kTypeTreeReadPlanNoNode || (arrayNode.flags & kTypeTreeReadPlanFixedSize) != 0)
            return;
        if (enclosing.scanPosition != arrayPosition || elementsPosition != arrayPosition + 4)
            return;
        int64_t end = elementsPosition;
        if (count > 0)
            end += int64_t(count) * nodes[nodes[arrayIndex + 1].nextSibling].byteSize;
        if ((arrayNode.flags & kTypeTreeReadPlanAlignAfter) != 0)
            end = (end + 3) & ~int64_t(3);
        // SkipNode stops after a child that ends past the data, before the container's alignment.
        if (end <= int64_t(reader.GetEndPosition()) && (containerNode.flags & kTypeTreeReadPlanAlignAfter) != 0)
            end = (end + 3) & ~int64_t(3);
        enclosing.scanNodeEnd = end;
    }
}

void TypeTreeReadTransfer::NoteContainerEnd(TypeTreeIterator array, int64_t arrayPosition, size_t containerDepth, int32_t storedCount, int32_t count, int64_t elementsPosition)
{
    // Only the common shape, where SkipNode's walk is plain to follow: a container field C (the
    // entry at containerDepth) found by the scan of a field E that is not an array, whose one
    // child is the array A (open now), whose count is a 4-byte "int" "size" first child, and
    // whose elements are plain blocks.
    if (m_Plan == nullptr || containerDepth < 2 || m_Reader.HasReadOutOfBounds() || storedCount != count || array.tree != m_Plan->tree)
        return;
    const FieldEntry& container = m_FieldStack[containerDepth - 1];
    const TypeTreeReadPlanNode* nodes = m_Plan->Nodes();
    const uint32_t arrayIndex = array.position;
    const uint32_t containerIndex = container.storedNode.position;
    if ((nodes[containerIndex].flags & kTypeTreeReadPlanIsArray) != 0 || arrayIndex != containerIndex + 1 || (nodes[arrayIndex].flags & kTypeTreeReadPlanIsArray) == 0)
        return;
    if (container.position != arrayPosition)
        return;
    const uint32_t sizeIndex = arrayIndex + 1;
    if (sizeIndex >= m_Plan->nodeCount || m_Plan->tree->GetNodes()[sizeIndex].m_Level != m_Plan->tree->GetNodes()[arrayIndex].m_Level + 1)
        return;
    const TypeTreeReadPlanNode& sizeNode = nodes[sizeIndex];
    if ((sizeNode.flags & kTypeTreeReadPlanIntCount) == 0)
        return;
    if (count > 0 && (sizeNode.nextSibling == kTypeTreeReadPlanNoNode || (nodes[sizeNode.nextSibling].flags & kTypeTreeReadPlanPlainBlock) == 0))
        return;
    NotePlainContainerEnd(m_FieldStack, *m_Plan, m_Reader, containerDepth, arrayIndex, arrayPosition, count, elementsPosition);
}

bool TypeTreeReadTransfer::OpenPlannedPlainArray(const char* elementTypeName, int32_t elementSize, int32_t& count, int64_t& elementsPosition)
{
    // What ReadArraySize("Array", "Array") and the probe of the first "data" element find when
    // the open container C was just entered and the plan shows the shape containers are written
    // in: C (not an array) starts with the array A, whose first child is the 4-byte "int" count
    // and whose second is the element, a plain block of elementSize bytes stored as
    // elementTypeName. Then every step of those calls is known before reading: the same reads,
    // bounds and notes are made here, and what they would open is closed again at once.
    FieldEntry* container = m_CurrentEntry;
    if (m_Plan == nullptr || container == nullptr || container->scanNodeMatched || container->scanNode.IsNull() || container->storedNode.tree != m_Plan->tree)
        return false;
    const TypeTreeReadPlanNode* nodes = m_Plan->Nodes();
    const dynamic_array<TypeTreeNode>& treeNodes = m_Plan->tree->GetNodes();
    const uint32_t containerIndex = container->storedNode.position;
    const uint32_t arrayIndex = container->scanNode.position;
    const uint32_t sizeIndex = arrayIndex + 1;
    if ((nodes[containerIndex].flags & kTypeTreeReadPlanIsArray) != 0 || arrayIndex != containerIndex + 1 || container->scanPosition != container->position)
        return false;
    const TypeTreeReadPlanNode& arrayNode = nodes[arrayIndex];
    if ((arrayNode.flags & kTypeTreeReadPlanIsArray) == 0 || !arrayNode.NameMatches("Array") || !arrayNode.TypeNameMatches("Array"))
        return false;
    if (sizeIndex >= m_Plan->nodeCount || treeNodes[sizeIndex].m_Level != treeNodes[arrayIndex].m_Level + 1)
        return false;
    const TypeTreeReadPlanNode& sizeNode = nodes[sizeIndex];
    const uint32_t elementIndex = sizeNode.nextSibling;
    if ((sizeNode.flags & (kTypeTreeReadPlanIntCount | kTypeTreeReadPlanNextNameDiffers)) != (kTypeTreeReadPlanIntCount | kTypeTreeReadPlanNextNameDiffers) || elementIndex == kTypeTreeReadPlanNoNode)
        return false;
    const TypeTreeReadPlanNode& elementNode = nodes[elementIndex];
    if ((elementNode.flags & kTypeTreeReadPlanPlainBlock) == 0 || elementNode.byteSize != elementSize || !elementNode.NameMatches("data") || !elementNode.TypeNameMatches(elementTypeName))
        return false;

    // The array is found where C's scan stands, and C's scan moves onto it.
    const int64_t arrayPosition = container->scanPosition;
    container->scanNode.position = arrayIndex;
    container->scanNodeMatched = true;
    container->scanNodeEnd = -1;
    // Its count, read where it lies; the elements follow it unless the read ran out of data.
    SeekTo(arrayPosition);
    int32_t storedCount = 0;
    ReadValueHere(storedCount);
    elementsPosition = arrayPosition;
    if (!m_Reader.HasReadOutOfBounds() && arrayPosition <= int64_t(m_Reader.GetEndPosition()))
        elementsPosition = arrayPosition + 4;
    count = BoundStoredCountOfSize(m_Reader, storedCount, elementNode.minimumStoredSize, elementsPosition);
    // The shape checked above is NoteContainerEnd's, but for what its own checks add.
    if (m_FieldStack.size() >= 2 && storedCount == count && !m_Reader.HasReadOutOfBounds())
        NotePlainContainerEnd(m_FieldStack, *m_Plan, m_Reader, m_FieldStack.size(), arrayIndex, arrayPosition, count, elementsPosition);
    m_DidReadLastField = true;
    return true;
}

bool TypeTreeReadTransfer::ReadArraySize(const char* name, const char* typeName, int32_t& count)
{
    if (BeginField(name, typeName, nullptr, false) == kFieldNotStored)
        return false;
    TypeTreeIterator arrayNode = m_CurrentEntry->storedNode;
    int64_t elementsPosition = m_CurrentEntry->position;
    if (ReadCount(count, elementsPosition))
    {
        const int32_t storedCount = count;
        count = BoundStoredCount(m_Reader, count, SecondChild(arrayNode), elementsPosition);
        NoteContainerEnd(arrayNode, m_CurrentEntry->position, m_FieldStack.size() - 1, storedCount, count, elementsPosition);
    }
    if (m_ArrayPositionStack.size() == m_ArrayPositionStack.capacity())
        m_ArrayPositionStack.reserve(m_ArrayPositionStack.size() < kDeepStackCapacity ? kDeepStackCapacity : m_ArrayPositionStack.size() * 2);
    m_ArrayPositionStack.push_back(ArrayPositionEntry{0, -1, kNoCachedElement, elementsPosition});
    m_CurrentArrayPosition = &m_ArrayPositionStack.back();
    m_DidReadLastField = true;
    return true;
}

void TypeTreeReadTransfer::EndArray()
{
    if (!m_ArrayPositionStack.empty())
        m_ArrayPositionStack.pop_back();
    m_CurrentArrayPosition = m_ArrayPositionStack.empty() ? nullptr : &m_ArrayPositionStack.back();
    EndField();
}

void TypeTreeReadTransfer::SetVersion(int version)
{
    if (m_CurrentEntry != nullptr)
        m_CurrentEntry->expectedVersion = version;
}

bool TypeTreeReadTransfer::IsStoredVersionCurrent() const
{
    if (m_CurrentEntry == nullptr)
        return false;
    return int16_t(TypeTreeNodeAt(m_CurrentEntry->storedNode)->m_Version) == m_CurrentEntry->expectedVersion;
}

bool TypeTreeReadTransfer::IsStoredVersion(int version) const
{
    if (m_CurrentEntry == nullptr)
        return false;
    return int16_t(TypeTreeNodeAt(m_CurrentEntry->storedNode)->m_Version) == version;
}

bool TypeTreeReadTransfer::IsStoredVersionAtMost(int version) const
{
    if (m_CurrentEntry == nullptr)
        return false;
    return int16_t(TypeTreeNodeAt(m_CurrentEntry->storedNode)->m_Version) <= version;
}

void TypeTreeReadTransfer::SetCurrentTypeName(const char* typeName)
{
    if (m_CurrentEntry != nullptr)
        m_CurrentEntry->expectedTypeName = typeName;
}

void TypeTreeReadTransfer::TransferTypelessData(uint32_t& size, const char* name)
{
    size = 0;
    if (BeginField(name, "TypelessData", nullptr, false) == kFieldNotStored)
        return;
    TypeTreeIterator dataNode = m_CurrentEntry->storedNode;
    int32_t stored = 0;
    int64_t bytesPosition = m_CurrentEntry->position;
    if (ReadCount(stored, bytesPosition))
        stored = BoundStoredCount(m_Reader, stored, SecondChild(dataNode), bytesPosition);
    m_TypelessDataPosition = bytesPosition;
    EndField();
    size = uint32_t(stored);
    SeekReader(m_Reader, bytesPosition);
}

void TypeTreeReadTransfer::ReadTypelessDataBytes(uint32_t size, void* destination)
{
    if (size == 0 || destination == nullptr)
        return;
    SeekReader(m_Reader, m_TypelessDataPosition);
    m_Reader.ReadBytes(destination, size);
}

void TypeTreeReadTransfer::ReadString(EngineString& text)
{
    int32_t count = 0;
    int64_t charactersPosition = 0;
    if (OpenPlannedPlainArray("char", 1, count, charactersPosition))
    {
        text.resize(size_t(count));
        if (count > 0)
        {
            SeekTo(charactersPosition);
            m_Reader.ReadBytes(text.GetMutableData(), size_t(count));
        }
        return;
    }
    if (!ReadArraySize("Array", "Array", count))
        return;
    text.resize(size_t(count));
    if (count > 0)
    {
        char* characters = text.GetMutableData();
        int result = BeginField("data", "char", nullptr, false);
        if (result == kFieldStoredSameTypeFixedSize && TypeTreeNodeAt(m_CurrentEntry->storedNode)->m_ByteSize == 1)
        {
            ReadCurrentFieldBytes(characters, size_t(count));
            EndField();
        }
        else
        {
            if (result != kFieldNotStored)
                EndField();
            m_CurrentArrayPosition->currentElementIndex = 0;
            for (int32_t i = 0; i < count; ++i)
                TransferBasicField(characters[i], "data", "char");
        }
    }
    EndArray();
}

void TypeTreeReadTransfer::Transfer(TypelessData& data, const char* name, uint32_t)
{
    uint32_t size = 0;
    TransferTypelessData(size, name);
    if (!m_DidReadLastField)
        return;
    data.bytes.resize_uninitialized(size);
    if (data.bytes.size() == size)
        ReadTypelessDataBytes(size, data.bytes.data());
}

void TypeTreeReadTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info)
{
    ConversionFunction conversion;
    int result = BeginField(name, "StreamingInfo", &conversion, true);
    if (result == kFieldNotStored)
        return;
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndField();
}

void TypeTreeReadTransfer::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
    instanceID = (m_Flags & kReadWriteFromSerializedFile) != 0 ? PPtrFileAndPathIDToInstanceID(fileID, pathID) : fileID;
}

void TypeTreeReadTransfer::SeekToSlow(int64_t position)
{
    SeekReader(m_Reader, position);
}

void TypeTreeReadTransfer::ReadCurrentFieldBytes(void* destination, size_t size)
{
    SeekToCurrentField();
    m_Reader.ReadBytes(destination, size);
}

void TypeTreeReadTransfer::SkipNode(TypeTreeIterator node, CachedStreamReader& reader, int64_t& position, bool swap)
{
    // A damaged tree or count must not walk on once the data has run out.
    if (reader.HasReadOutOfBounds() || position > int64_t(reader.GetEndPosition()))
        return;
    const TypeTreeNode& data = *TypeTreeNodeAt(node);
    if (IsFixedSize(data))
        position += data.m_ByteSize;
    else if ((data.m_TypeFlags & kTypeTreeNodeIsArray) != 0)
    {
        int32_t count = ReadStoredInt32(reader, position, swap);
        position += 4;
        TypeTreeIterator element = SecondChild(node);
        count = BoundStoredCount(reader, count, element, position);
        if (!element.IsNull() && count > 0)
        {
            const TypeTreeNode& elementData = *TypeTreeNodeAt(element);
            if (IsPlainBlock(elementData))
                position += int64_t(count) * elementData.m_ByteSize;
            else
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    SkipNode(element, reader, position, swap);
                    if (reader.HasReadOutOfBounds() || position > int64_t(reader.GetEndPosition()))
                        return;
                }
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        {
            SkipNode(child, reader, position, swap);
            if (reader.HasReadOutOfBounds() || position > int64_t(reader.GetEndPosition()))
                return;
        }
    }
    if ((data.m_MetaFlag & kAlignBytesFlag) != 0)
        position = (position + 3) & ~int64_t(3);
}

ConversionFunction TypeTreeReadTransfer::FindConverter(const char* storedTypeName, const char* expectedTypeName)
{
    return FindTypeConversion(storedTypeName, expectedTypeName);
}

TypeTreeIterator FindTypeTreeNodeByPath(TypeTreeIterator node, const char* path)
{
    while (!node.IsNull())
    {
        const size_t length = PathComponentLength(path);
        TypeTreeIterator found{nullptr, 0};
        for (TypeTreeIterator child = TypeTreeFirstChild(node); !child.IsNull(); child = TypeTreeNextSibling(child))
        {
            const char* fieldName = TypeTreeFieldName(child);
            if (strncmp(fieldName, path, length) == 0 && fieldName[length] == 0)
            {
                found = child;
                break;
            }
        }
        if (found.IsNull() || path[length] == 0)
            return found;
        node = found;
        path += length + 1;
    }
    return node;
}
