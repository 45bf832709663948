// The records a tilemap stores: the per-cell tile, the shared reference-counted value arrays its
// indices name, the animation entries, the change notifications, and the ordered cell map whose
// walks go by rows (y, then x, then z) and whose reads keep the first element of a cell.
#pragma once

#include "Modules/Grid/GridFlowField.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>
#include <map>
#include <set>

class GameObject;
class Sprite;

enum TileFlags : int32_t
{
    kTileFlagNone = 0,
    kTileFlagAssetOwnsColor = 1,
    kTileFlagAssetOwnsTransform = 2,
    kTileFlagRuntimeAnimatedSprite = 8,
};

// "OnTilemapChanged" bits.
enum TilemapChange : int32_t
{
    kTilemapBoundsChanged = 1,
    kTilemapColorChanged = 2,
    kTilemapLayoutChanged = 4,
};

// Change flags of the per-tile messages.
enum TileChangeFlags : uint32_t
{
    kTileChangedData = 0x10000,
    kTileChangedAnimation = 0x40000,
    kTileChangedTransform = 0x80000,
    kTileChangedColor = 0x100000,
    kTileChangedFlags = 0x200000,
    kTileChangedColliderType = 0x800000,
};

struct TileChangeInfo
{
    int3_storage position;
    uint32_t changeFlags;
};

// Rows of increasing y, within a row increasing x, then z.
struct TileCellLess
{
    bool operator()(const int3_storage& a, const int3_storage& b) const
    {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.z < b.z;
    }
};

// Standard containers' nodes under a memory label of the owner's choosing.
template<class T>
struct TilemapNodeAllocator
{
    typedef T value_type;
    MemLabel label = kMemTilemap;
    TilemapNodeAllocator() = default;
    explicit TilemapNodeAllocator(MemLabel memoryLabel) : label(memoryLabel) {}
    template<class U>
    TilemapNodeAllocator(const TilemapNodeAllocator<U>& other) : label(other.label) {}
    T* allocate(size_t count) { return static_cast<T*>(KAVRI_MALLOC_ALIGNED(label, sizeof(T) * count, alignof(T))); }
    void deallocate(T* pointer, size_t) { KAVRI_FREE(label, pointer); }
    template<class U>
    bool operator==(const TilemapNodeAllocator<U>& other) const { return label.identifier == other.label.identifier; }
    template<class U>
    bool operator!=(const TilemapNodeAllocator<U>& other) const { return !(*this == other); }
};

// One stored cell. A new record names no slot (-1) but the tile asset's.
struct TilemapTile
{
    int32_t m_TileIndex = -1;
    int32_t m_TileSpriteIndex = -1;
    int32_t m_TileMatrixIndex = -1;
    int32_t m_TileColorIndex = -1;
    PPtr<GameObject> m_ObjectToInstantiate;
    int32_t m_TileFlags = 0;
    int32_t m_ColliderType = 0;
    int32_t m_AnimationSpriteIndex = -1;
    int32_t m_InstantiatedObject = 0;

    bool IsInitialized() const { return m_TileSpriteIndex != -1 && m_TileMatrixIndex != -1 && m_TileColorIndex != -1; }

    static const char* GetTypeString() { return "Tile"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Indices are stored unsigned: -1 is written as 4294967295 and reads back as -1.
        transfer.Transfer(reinterpret_cast<uint32_t&>(m_TileIndex), "m_TileIndex");
        transfer.Transfer(reinterpret_cast<uint32_t&>(m_TileSpriteIndex), "m_TileSpriteIndex");
        transfer.Transfer(reinterpret_cast<uint32_t&>(m_TileMatrixIndex), "m_TileMatrixIndex");
        transfer.Transfer(reinterpret_cast<uint32_t&>(m_TileColorIndex), "m_TileColorIndex");
        transfer.Transfer(m_ObjectToInstantiate, "m_ObjectToInstantiate");
        transfer.Transfer(m_TileFlags, "m_TileFlags");
        transfer.Transfer(m_ColliderType, "m_ColliderType");
        // The animation-sprite bit is runtime state: never kept in stored data or clones.
        m_TileFlags &= ~int32_t(kTileFlagRuntimeAnimatedSprite);
    }
};

struct TileAnimationData
{
    dynamic_array<PPtr<Sprite>> m_AnimatedSprites{kMemDynamicArray};
    float m_AnimationSpeed = 1.0f;
    float m_AnimationTimeOffset = 0.0f;
    bool m_IsLooping = true;
    double m_LastUpdateTime = 0.0;
    float m_CurrentTime = 0.0f;
    int32_t m_CurrentFrame = -1;

    static const char* GetTypeString() { return "TileAnimationData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AnimatedSprites, "m_AnimatedSprites");
        transfer.Transfer(m_AnimationSpeed, "m_AnimationSpeed");
        transfer.Transfer(m_AnimationTimeOffset, "m_AnimationTimeOffset");
        transfer.Transfer(m_IsLooping, "m_IsLooping");
        transfer.Align();
    }
};

template<class T>
struct TilemapRefCountedData
{
    uint32_t m_RefCount = 0;
    T m_Data{};

    static const char* GetTypeString() { return "TilemapRefCountedData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RefCount, "m_RefCount", 0x10);
        if constexpr (__is_same(T, ColorRGBAf))
            TransferFlowField(transfer, m_Data, "m_Data");
        else
            transfer.Transfer(m_Data, "m_Data");
    }
};

template<> struct SerializeTraits<TilemapTile>
{
    static const char* GetTypeString() { return "Tile"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 36;
    template<class TransferFunction>
    static void Transfer(TilemapTile& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<> struct SerializeTraits<TileAnimationData>
{
    static const char* GetTypeString() { return "TileAnimationData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 13;
    template<class TransferFunction>
    static void Transfer(TileAnimationData& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class T>
struct SerializeTraits<TilemapRefCountedData<T>>
{
    static const char* GetTypeString() { return "TilemapRefCountedData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4 + SerializeTraits<T>::kMinimumStreamSize;
    template<class TransferFunction>
    static void Transfer(TilemapRefCountedData<T>& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// The shared arrays: a slot is in use while its count is above zero. Indices held by tiles stay
// valid while slots are added, released and reused.
template<class T>
class TilemapSharedArray : public dynamic_array<TilemapRefCountedData<T>>
{
public:
    typedef dynamic_array<TilemapRefCountedData<T>> Base;
    explicit TilemapSharedArray(MemLabel label = kMemDynamicArray) : Base(label) {}

    bool Contains(int32_t index) const { return uint32_t(index) < this->size(); }

    // The first slot whose value matches (whatever its count), else the free slot with the highest
    // index, else a new one; the count grows and the value is written.
    template<class Matches>
    int32_t AddRef(const T& value, Matches matches)
    {
        int32_t freeSlot = -1;
        for (size_t i = 0; i < this->size(); ++i)
        {
            if (matches((*this)[i].m_Data, value))
                return Take(int32_t(i), value);
            if ((*this)[i].m_RefCount == 0)
                freeSlot = int32_t(i);
        }
        if (freeSlot < 0)
        {
            this->push_back(TilemapRefCountedData<T>());
            freeSlot = int32_t(this->size() - 1);
        }
        return Take(freeSlot, value);
    }

    // A count of zero is never decremented; a slot that becomes free forgets its object.
    void Release(int32_t index)
    {
        if (!Contains(index) || (*this)[index].m_RefCount == 0)
            return;
        if (--(*this)[index].m_RefCount == 0)
            (*this)[index].m_Data = T{};
    }

    // Slots in use move to the front in their order; remap gets old index -> new index (or -1).
    void Compact(dynamic_array<int32_t>& remap)
    {
        remap.resize_initialized(this->size(), -1);
        size_t write = 0;
        for (size_t i = 0; i < this->size(); ++i)
        {
            if ((*this)[i].m_RefCount == 0)
                continue;
            if (write < i)
            {
                TilemapRefCountedData<T> kept = (*this)[i];
                (*this)[i] = (*this)[write];
                (*this)[write] = kept;
            }
            remap[i] = int32_t(write++);
        }
        this->resize_initialized(write);
    }

private:
    int32_t Take(int32_t index, const T& value)
    {
        ++(*this)[index].m_RefCount;
        (*this)[index].m_Data = value;
        return index;
    }
};

template<class T>
struct SerializeTraits<TilemapSharedArray<T>> : SerializeTraits<dynamic_array<TilemapRefCountedData<T>>>
{
};

// A cell and its value; the map keeps the key beside the value so that every transfer kind can
// visit the elements as key and value.
// A cell position as a map key: stored as a flow-style "int3_storage".
struct TilemapCellKey : int3_storage
{
    static const char* GetTypeString() { return "int3_storage"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(0x200000);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

template<>
struct SerializeTraits<TilemapCellKey>
{
    static const char* GetTypeString() { return "int3_storage"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(TilemapCellKey& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

template<class Value>
struct TilemapCellEntry
{
    TilemapCellKey key;
    Value value;
};

template<class Value>
class TilemapCellMap
{
public:
    typedef std::map<int3_storage, TilemapCellEntry<Value>, TileCellLess, TilemapNodeAllocator<std::pair<const int3_storage, TilemapCellEntry<Value>>>> Map;

    explicit TilemapCellMap(MemLabel label = kMemTilemap) : m_Map(TileCellLess(), typename Map::allocator_type(label)) {}

    class iterator
    {
    public:
        explicit iterator(typename Map::iterator it) : m_It(it) {}
        TilemapCellEntry<Value>& operator*() const { return m_It->second; }
        TilemapCellEntry<Value>* operator->() const { return &m_It->second; }
        iterator& operator++() { ++m_It; return *this; }
        bool operator!=(const iterator& other) const { return m_It != other.m_It; }
        bool operator==(const iterator& other) const { return m_It == other.m_It; }
        typename Map::iterator Raw() const { return m_It; }

    private:
        typename Map::iterator m_It;
    };

    size_t size() const { return m_Map.size(); }
    bool empty() const { return m_Map.empty(); }
    void clear() { m_Map.clear(); }
    iterator begin() { return iterator(m_Map.begin()); }
    iterator end() { return iterator(m_Map.end()); }

    Value* Find(const int3_storage& key)
    {
        auto it = m_Map.find(key);
        return it != m_Map.end() ? &it->second.value : nullptr;
    }
    const Value* Find(const int3_storage& key) const
    {
        auto it = m_Map.find(key);
        return it != m_Map.end() ? &it->second.value : nullptr;
    }
    Value& Insert(const int3_storage& key, const Value& value)
    {
        auto result = m_Map.try_emplace(key, TilemapCellEntry<Value>{TilemapCellKey{key}, value});
        return result.first->second.value;
    }
    // One walk of the tree: the cell's value, or a new one inserted there (inserted says which).
    Value& FindOrInsert(const int3_storage& key, const Value& value, bool& inserted)
    {
        auto it = m_Map.lower_bound(key);
        inserted = it == m_Map.end() || TileCellLess()(key, it->first);
        if (inserted)
            it = m_Map.emplace_hint(it, key, TilemapCellEntry<Value>{TilemapCellKey{key}, value});
        return it->second.value;
    }
    bool Erase(const int3_storage& key) { return m_Map.erase(key) != 0; }
    Map& Raw() { return m_Map; }
    const Map& Raw() const { return m_Map; }

    // The readers' insertion: the first element read for a cell stays, later ones are discarded.
    Value& operator[](const TilemapCellKey& key)
    {
        auto result = m_Map.try_emplace(key, TilemapCellEntry<Value>{key, Value()});
        if (result.second)
            return result.first->second.value;
        m_Discard = Value();
        return m_Discard;
    }

private:
    Map m_Map;
    Value m_Discard;
};

template<class Value>
struct SerializeTraits<TilemapCellMap<Value>> : SerializeMapTraits<TilemapCellMap<Value>, TilemapCellKey, Value>
{
};

typedef TilemapCellMap<TilemapTile> TilemapTileMap;
typedef TilemapCellMap<TileAnimationData> TilemapAnimationMap;
typedef std::set<int3_storage, TileCellLess, TilemapNodeAllocator<int3_storage>> TilemapPositionSet;

// What a tile asset's tile data names for a cell.
struct TileData
{
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1, 1, 1, 1};
    Matrix4x4f m_Transform = Matrix4x4f::identity;
    PPtr<GameObject> m_GameObject;
    int32_t m_Flags = 0;
    int32_t m_ColliderType = 0;
};

// What a tile asset's animation data names for a cell.
struct TileAnimationParams
{
    dynamic_array<PPtr<Sprite>> m_AnimatedSprites{kMemDynamicArray};
    float m_AnimationSpeed = 1.0f;
    float m_AnimationStartTime = 0.0f;
};

// A cell region reported as visible; x and y of both corners are inclusive.
struct TilemapVisibleRegion
{
    int4_storage min;
    int4_storage max;
};
