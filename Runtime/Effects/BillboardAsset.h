// BillboardAsset (226): a camera-facing card (width, height, bottom edge), the small 2D mesh that
// shapes it, one atlas rectangle per viewing direction and the material that draws it. The
// geometry lives in a reference-counted BillboardData block so that a frame's render nodes and
// draw jobs keep reading the block they took while the asset changes (copy on write); renderers
// that use the asset listen to it for changes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <atomic>
#include <cstdint>

class BillboardData
{
public:
    static BillboardData* Create(MemLabel label);
    // A private copy (count 1, capacities equal to sizes).
    BillboardData* Clone() const;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // Recomputes whether the block can be drawn: vertices and indices present, at most 65535
    // vertices, every index below the vertex count (an index past it would make the GPU read
    // outside the card's chunk).
    void Validate();
    bool IsDrawable() const { return m_Drawable; }

    MemLabel label;
    float width;
    float height;
    float bottom;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;

    // Through Create and Release only.
    explicit BillboardData(MemLabel memoryLabel);
    ~BillboardData() = default;

private:
    std::atomic<int32_t> m_RefCount;
    bool m_Drawable;
};

class BillboardAssetListener
{
public:
    virtual void OnBillboardAssetDestroyed() = 0;
    virtual void OnBillboardAssetChanged() = 0;

protected:
    ~BillboardAssetListener() = default;
};

// One renderer's place in an asset's listener list; the node lives in the renderer.
struct BillboardListenerNode
{
    BillboardListenerNode* previous = nullptr;
    BillboardListenerNode* next = nullptr;
    BillboardAssetListener* listener = nullptr;
    bool IsLinked() const { return previous != nullptr; }
    // Out of whatever list it is in (nothing when unlinked).
    void Unlink();
};

class BillboardAsset : public NamedObject
{
public:
    explicit BillboardAsset(MemLabel label);
    ~BillboardAsset() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Reset() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // An equal value changes nothing; another one is stored and every listener told, in order.
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);
    // Resized to exactly count and copied; listeners are not told.
    void SetImageTexCoords(const Vector4f* coordinates, size_t count);
    void SetVertices(const Vector2f* vertices, size_t count);
    void SetIndices(const uint16_t* indices, size_t count);
    unsigned GetImageCount() const { return unsigned(m_Data->imageTexCoords.size()); }
    unsigned GetVertexCount() const { return unsigned(m_Data->vertices.size()); }
    unsigned GetIndexCount() const { return unsigned(m_Data->indices.size()); }
    const BillboardData& GetData() const { return *m_Data; }
    int32_t GetMaterial() const { return m_Material; }
    void SetMaterial(int32_t materialInstanceID) { m_Material = materialInstanceID; }

    // Centre (0, bottom + height / 2, 0), extents (width / 2, height / 2, width / 2).
    AABB GetBounds() const;
    // One more reference on the current block, for the caller to release.
    BillboardData* AcquireRenderData();

    void AddListener(BillboardListenerNode& node);
    size_t GetListenerCount() const;

private:
    void Unshare();
    void NotifyChanged();

    BillboardData* m_Data;
    // The material's instance id (0 = none).
    int32_t m_Material;
    // The list's head: its next is the first node (a node's previous is never null while linked).
    BillboardListenerNode m_Listeners;
};
