// The persistent pointer: an object reference held as an instance id, stored as "PPtr<Class>"
// {"m_FileID", "m_PathID"} (file-relative when the transfer reads or writes a serialized file).
#pragma once

#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

class Object;
struct TypeRecord;

// The stored type name "PPtr<" + className + ">", kept for the life of the process.
const char* GetPPtrTypeName(const char* className);
// The live object, loading it on demand; null for id 0 or an id that names nothing.
Object* FindOrLoadPPtrTarget(int32_t instanceID);
// The file-relative form of a reference and back, through the persistent store.
void PPtrInstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID);
int32_t PPtrFileAndPathIDToInstanceID(int32_t fileID, int64_t pathID);

// The class name of a pointed-to class; Object is named here so that PPtr<Object> needs nothing
// of BaseObject.h.
template<class T>
struct PPtrClassName
{
    static const char* Get() { return T::GetTypeRecord()->className; }
};
template<>
struct PPtrClassName<Object>
{
    static const char* Get() { return "Object"; }
};

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // The class must be complete where these are used.
    T* Get() const { return static_cast<T*>(FindOrLoadPPtrTarget(m_InstanceID)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

    static const char* GetTypeString() { return GetPPtrTypeName(PPtrClassName<T>::Get()); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }

private:
    int32_t m_InstanceID;
};

template<class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString() { return PPtr<T>::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
