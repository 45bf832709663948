// The transfer kind that visits only object references, handing each one with the meta flags in
// force to a functor that may replace it (cloning, reference collection).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

// Runs the ordinary transfer code of an object but ignores plain data, so that only references
// have an effect. Transfer passes non-basic types to their SerializeTraits, arrays and maps pass
// on their elements or values, and TransferPPtr hands the id to the functor. The functor must be
// set before the walk, since references are skipped without one. Pushes and pops of meta flags
// must be paired, or a field's flags leak into the fields after it.
struct TypelessData;

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    // The result replaces the reference only in a transfer that reads references; a functor that
    // merely observes returns the id it was given.
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
};

class PPtrRemapTransfer : public TransferBase<TransferDirection::kVisits>
{
public:
    PPtrRemapTransfer(uint32_t flags, bool readReferences);

    // The functor is not owned: it must outlive every transfer that uses it.
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool IsReadingReferences() const { return m_ReadReferences; }

    // A field's own meta flags count for everything inside it.
    template<class T>
    void Transfer(T& data, const char*, uint32_t metaFlags = 0)
    {
        if constexpr (!SerializeTraits<T>::kIsBasicType)
        {
            // Pushed flags are combined with those in force: inside 0x40, a field with 0x1 is
            // visited under 0x41, and the pop restores 0x40.
            if (metaFlags != 0)
                PushMetaFlags(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlags();
        }
    }
    template<class T>
    void TransferUnaligned(T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }
    void Transfer(TypelessData&, const char*, uint32_t = 0) {}

    void PushMetaFlags(uint32_t flags);
    void PopMetaFlags();
    void AddMetaFlag(uint32_t flags);
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }

    void SetVersion(int) {}
    void Align() {}

    template<class T>
    void TransferBasicData(T&) {}
    void TransferString(EngineString&) {}
    void TransferTypelessData(uint32_t*, const char*, uint32_t = 0) {}
    void TransferTypelessDataBytes(uint32_t, void*, uint32_t = 0) {}

    void TransferPPtr(int32_t& instanceID)
    {
        if (m_Functor == nullptr)
            return;
        const int32_t generated = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
        // The functor has been called in either mode; here its answer is dropped unless references
        // are being read.
        if (m_ReadReferences)
            instanceID = generated;
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data)
    {
        typedef typename SerializeTraits<Container>::ElementType Element;
        if constexpr (!SerializeTraits<Element>::kIsBasicType)
        {
            // Elements go straight to their traits without a push, so the flags of the container's
            // field hold for each of them.
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }
    template<class Container>
    void TransferSTLStyleMap(Container& data)
    {
        typedef typename SerializeTraits<Container>::KeyType Key;
        typedef typename SerializeTraits<Container>::ValueType Value;
        // Keys are not rewritten: a changed key would have to move its element.
        if constexpr (!SerializeTraits<Value>::kIsBasicType)
        {
            for (auto& element : data)
                SerializeTraits<Value>::Transfer(element.value, *this);
        }
        (void)sizeof(Key);
    }
    template<class Container>
    void TransferSTLStyleSet(Container&) {}

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlagStack;
    // Repeats the top of m_MetaFlagStack, so each change to the stack must update it.
    uint32_t m_CurrentMetaFlags;
    bool m_ReadReferences;
};
