// The transfer kind that turns a class's transfer function into its TypeTree: one node per
// visited field with name, type name, byte size, version, meta flags and memory offset.
#pragma once

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>

class Object;
struct TypelessData;

class TypeTreeBuildTransfer : public TransferBase<TransferDirection::kVisits>
{
public:
    TypeTreeBuildTransfer(TypeTree& tree, uint32_t flags, const void* objectAddress, int32_t objectSize);

    // The managed part of a script component: offsets inside it are stored with bit 31 set.
    void SetManagedRange(const void* address, int32_t size);
    TypeTree& GetTypeTree() { return *m_Tree; }
    TypeTreeIterator GetCurrentNode() const { return m_CurrentNode; }

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        AddNode(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }
    template<class T>
    void TransferUnaligned(T& data, const char* name, uint32_t metaFlags = 0)
    {
        AddNode(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::TransferUnaligned(data, *this);
        EndNode();
    }
    void Transfer(TypelessData& data, const char* name, uint32_t metaFlags = 0);

    void AddNode(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags);
    void EndNode();
    void BeginArray(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags);
    void EndArray();
    void SetVersion(int version);
    // Meta-flag groups matter to reference remapping only; nodes carry the flags given per field.
    void PushMetaFlags(uint32_t) {}
    void PopMetaFlags() {}
    // ORs the flags into the open node alone: children declared before it keep theirs (children
    // declared after it inherit them, as any flag of the node).
    void AddMetaFlag(uint32_t flags);
    void Align();

    template<class T>
    void TransferBasicData(T&)
    {
        SetCurrentByteSize(int32_t(sizeof(T)));
    }
    void TransferString(EngineString& data);
    void TransferPPtr(int32_t& instanceID);
    // Declares the whole field (the bytes themselves add nothing to the tree).
    void TransferTypelessData(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessDataBytes(uint32_t, void*, uint32_t = 0) {}

    template<class Container>
    void TransferSTLStyleArray(Container&)
    {
        typedef typename SerializeTraits<Container>::ElementType Element;
        BeginArray("Array", "Array", nullptr, 0);
        Element element{};
        Transfer(element, "data");
        EndArray();
    }
    template<class Container>
    void TransferSTLStyleMap(Container&)
    {
        typedef typename SerializeTraits<Container>::KeyType Key;
        typedef typename SerializeTraits<Container>::ValueType Value;
        BeginArray("Array", "Array", nullptr, 0);
        Key key{};
        Value value{};
        SerializePair<Key, Value> pair{key, value};
        Transfer(pair, "data");
        EndArray();
    }
    template<class Container>
    void TransferSTLStyleSet(Container& data)
    {
        TransferSTLStyleArray(data);
    }

private:
    void SetCurrentByteSize(int32_t size);

    TypeTree* m_Tree;
    TypeTreeIterator m_CurrentNode;
    const uint8_t* m_ObjectStart;
    int32_t m_ObjectSize;
    const uint8_t* m_ManagedStart;
    int32_t m_ManagedSize;
    int32_t m_NextIndex;
};

// Rebuilds the tree from the object's transfer function: root "Base" of the class's name.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);
