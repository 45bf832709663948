// The per-device cache from a vertex layout (eight 4-byte channel descriptors: stream, offset,
// format, dimension) to the device's vertex declaration. A miss asks the device's
// CreateVertexDeclaration; declarations made since the last merge wait in a second map until
// MergeNewDeclarations moves them over once a frame. The device's derived class frees them
// (Clear) in its destructor, since only it knows how.
#pragma once

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <cstring>

struct VertexDeclaration;

struct VertexLayoutKey
{
    uint8_t bytes[32];

    bool operator==(const VertexLayoutKey& other) const { return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0; }
};

struct VertexLayoutKeyHash
{
    uint32_t operator()(const VertexLayoutKey& key) const { return FNV1aHash(key.bytes, sizeof(key.bytes)); }
};

class VertexLayoutCache
{
public:
    static constexpr size_t kLayoutSize = sizeof(VertexLayoutKey);

    VertexLayoutCache();
    virtual ~VertexLayoutCache();
    VertexLayoutCache(const VertexLayoutCache&) = delete;
    VertexLayoutCache& operator=(const VertexLayoutCache&) = delete;

    // The declaration for the 32-byte layout, made once per distinct layout (null when the device
    // could not make one; that answer is not kept). Any thread.
    virtual VertexDeclaration* GetVertexDeclaration(const void* layout);
    // Declarations made since the last merge join the main map.
    void MergeNewDeclarations();
    // Frees every declaration through DeleteVertexDeclaration.
    void Clear();

    int GetDeclarationCount();
    int GetNewDeclarationCount();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const void* layout) = 0;
    virtual void DeleteVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef HashMap<VertexLayoutKey, VertexDeclaration*, VertexLayoutKeyHash> DeclarationMap;

    Mutex m_Mutex;
    DeclarationMap m_Declarations;
    DeclarationMap m_NewDeclarations;
};
