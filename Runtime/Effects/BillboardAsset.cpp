/*
 * Keeps a billboard's sizes, texture coordinates and mesh in a counted BillboardData block that
 * the asset can share with holders of its render data. Changes go through Unshare, which clones
 * the block when someone else holds it, so a holder keeps the values it acquired. Validate decides
 * whether the mesh can be drawn and runs after the vertices or indices change. Listeners hang in a
 * linked list headed by a node inside the asset and are told of changes and of destruction.
 * Transfer reads and writes the same block and converts the older stored layout.
 */
#include "Runtime/Effects/BillboardAsset.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace
{
Object* ProduceBillboardAsset(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(BillboardAsset), 16);
    return memory != nullptr ? new (memory) BillboardAsset(label) : nullptr;
}

// The variable exists so that its initializer registers the producing function at static
// initialization.
const bool s_BillboardAssetFunctions = SetEngineClassFunctions(kTypeRecordBillboardAsset, ProduceBillboardAsset, sizeof(BillboardAsset), nullptr, nullptr, nullptr);

// Stands for the material class, which lives above the effects, in "PPtr<Material>".
struct BillboardMaterialReference
{
    static const TypeRecord* GetTypeRecord() { return &kTypeRecordMaterial; }
};

constexpr uint32_t kCompactArrayMetaFlags = kCompactValueFlag;

// Drops the old storage first so that the capacity fits the new count. The source must therefore
// not lie in the target array; it may be null when count is 0.
template<class T>
void CopyExactly(dynamic_array<T>& to, const T* from, size_t count)
{
    to.clear_dealloc();
    to.reserve(count);
    to.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(to.data(), from, count * sizeof(T));
}
} // namespace

// The data block.

BillboardData::BillboardData(MemLabel memoryLabel)
    : label(memoryLabel)
    , width(0.0f)
    , height(0.0f)
    , bottom(0.0f)
    , imageTexCoords(memoryLabel)
    , vertices(memoryLabel)
    , indices(memoryLabel)
    , m_RefCount(1)
    , m_Drawable(false)
{
}

BillboardData* BillboardData::Create(MemLabel label)
{
    return KAVRI_NEW(BillboardData, label)(label);
}

// The copy starts with a count of its own at 1, owned by the caller. The drawable flag is copied
// because it depends only on the arrays, which are equal.
BillboardData* BillboardData::Clone() const
{
    BillboardData* copy = Create(label);
    copy->width = width;
    copy->height = height;
    copy->bottom = bottom;
    CopyExactly(copy->imageTexCoords, imageTexCoords.data(), imageTexCoords.size());
    CopyExactly(copy->vertices, vertices.data(), vertices.size());
    CopyExactly(copy->indices, indices.data(), indices.size());
    copy->m_Drawable = m_Drawable;
    return copy;
}

void BillboardData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out because the member goes away with the block it describes.
    const MemLabel blockLabel = label;
    imageTexCoords.clear_dealloc();
    vertices.clear_dealloc();
    indices.clear_dealloc();
    BillboardData* self = this;
    KAVRI_DELETE(self, blockLabel);
}

void BillboardData::Validate()
{
    const size_t count = vertices.size();
    // Needs 1 to 65535 vertices, at least one index and each index below the vertex count. With 4
    // vertices an index of 4 fails, and the loop stops there.
    bool drawable = count != 0 && count <= 65535 && !indices.empty();
    for (size_t i = 0; drawable && i < indices.size(); ++i)
        drawable = indices[i] < count;
    m_Drawable = drawable;
}

// Listener nodes.

void BillboardListenerNode::Unlink()
{
    // A linked node has a predecessor, if only the list head inside the asset. A null previous
    // thus means not linked, and a second call does nothing.
    if (previous == nullptr)
        return;
    previous->next = next;
    if (next != nullptr)
        next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

// The asset.

BillboardAsset::BillboardAsset(MemLabel label)
    : NamedObject(label)
    , m_Data(BillboardData::Create(label))
    , m_Material(0)
{
}

BillboardAsset::~BillboardAsset()
{
    // CleanupBeforeDestroy normally ran; an asset deleted without it still detaches its renderers.
    if (m_Data != nullptr || m_Listeners.next != nullptr)
        CleanupBeforeDestroy();
}

const TypeRecord* BillboardAsset::GetTypeRecord() { return &kTypeRecordBillboardAsset; }

void BillboardAsset::CleanupBeforeDestroy()
{
    // Takes the head anew each time and unlinks it before the call, so the callback may destroy
    // its node or remove others. The listener pointer is read first for the same reason.
    while (BillboardListenerNode* node = m_Listeners.next)
    {
        BillboardAssetListener* listener = node->listener;
        node->Unlink();
        if (listener != nullptr)
            listener->OnBillboardAssetDestroyed();
    }
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
}

void BillboardAsset::OnLoaded()
{
    NotifyChanged();
}

void BillboardAsset::Reset()
{
    NamedObject::Reset();
    // Must come before the fields are cleared, or holders of the render data would see their block
    // emptied.
    Unshare();
    m_Data->width = 0.0f;
    m_Data->height = 0.0f;
    m_Data->bottom = 0.0f;
    m_Data->imageTexCoords.clear_dealloc();
    m_Data->vertices.clear_dealloc();
    m_Data->indices.clear_dealloc();
    m_Data->Validate();
}

// Called before each write to the block. A count of 1 means the asset is the only holder and may
// write in place; a missing block is replaced by a fresh one.
void BillboardAsset::Unshare()
{
    if (m_Data == nullptr)
    {
        m_Data = BillboardData::Create(GetMemoryLabel());
        return;
    }
    if (m_Data->GetRefCount() == 1)
        return;
    // Cloned before the release, because the other holders may let go meanwhile and the release
    // would then free the source.
    BillboardData* copy = m_Data->Clone();
    m_Data->Release();
    m_Data = copy;
}

void BillboardAsset::NotifyChanged()
{
    for (BillboardListenerNode* node = m_Listeners.next; node != nullptr;)
    {
        // Read before the callback, so a listener may unlink its own node while being told.
        BillboardListenerNode* next = node->next;
        if (node->listener != nullptr)
            node->listener->OnBillboardAssetChanged();
        node = next;
    }
}

void BillboardAsset::SetWidth(float width)
{
    // An equal value returns early, which spares a clone of the block and a needless notice.
    if (width == m_Data->width)
        return;
    Unshare();
    m_Data->width = width;
    NotifyChanged();
}

void BillboardAsset::SetHeight(float height)
{
    if (height == m_Data->height)
        return;
    Unshare();
    m_Data->height = height;
    NotifyChanged();
}

void BillboardAsset::SetBottom(float bottom)
{
    if (bottom == m_Data->bottom)
        return;
    Unshare();
    m_Data->bottom = bottom;
    NotifyChanged();
}

void BillboardAsset::SetImageTexCoords(const Vector4f* coordinates, size_t count)
{
    Unshare();
    // No Validate is needed here, since the drawable flag depends only on vertices and indices.
    CopyExactly(m_Data->imageTexCoords, coordinates, count);
}

void BillboardAsset::SetVertices(const Vector2f* vertices, size_t count)
{
    Unshare();
    CopyExactly(m_Data->vertices, vertices, count);
    // Vertices and indices may be set in either order: the flag can be false between the two calls
    // and is settled by the second.
    m_Data->Validate();
}

void BillboardAsset::SetIndices(const uint16_t* indices, size_t count)
{
    Unshare();
    CopyExactly(m_Data->indices, indices, count);
    m_Data->Validate();
}

AABB BillboardAsset::GetBounds() const
{
    const BillboardData& d = *m_Data;
    // The box is given by its centre and half sizes. Width 2, height 4 and bottom 1 give the
    // centre (0, 3, 0) and half sizes (1, 2, 1); the width serves both x and z.
    return AABB(Vector3f(0.0f, d.bottom + d.height * 0.5f, 0.0f), Vector3f(d.width * 0.5f, d.height * 0.5f, d.width * 0.5f));
}

// The caller owns one count and must Release it. While it is held, the asset's setters write to a
// clone.
BillboardData* BillboardAsset::AcquireRenderData()
{
    m_Data->AddRef();
    return m_Data;
}

void BillboardAsset::AddListener(BillboardListenerNode& node)
{
    // A node can be in one list at a time, so it leaves its former asset first. It then goes to
    // the end, which makes notices follow the order of adding.
    node.Unlink();
    BillboardListenerNode* last = &m_Listeners;
    while (last->next != nullptr)
        last = last->next;
    last->next = &node;
    node.previous = last;
    node.next = nullptr;
}

size_t BillboardAsset::GetListenerCount() const
{
    size_t count = 0;
    for (const BillboardListenerNode* node = m_Listeners.next; node != nullptr; node = node->next)
        ++count;
    return count;
}

// The order of the calls is the stored layout, so moving a field changes the format.
template<typename TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(2);
    PPtr<BillboardMaterialReference> material(m_Material);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Remapping concerns only the material reference, so this branch leaves the data block
        // alone and returns.
        transfer.Transfer(material, "material");
        if (transfer.IsReadingReferences())
            m_Material = material.GetInstanceID();
        return;
    }
    else
    {
        // Reading overwrites the block, so a shared one is cloned first.
        if constexpr (TransferFunction::IsReading())
            Unshare();
        BillboardData& d = *m_Data;
        transfer.Transfer(d.width, "width");
        transfer.Transfer(d.bottom, "bottom");
        transfer.Transfer(d.height, "height");
        transfer.Transfer(d.imageTexCoords, "imageTexCoords", kCompactArrayMetaFlags);
        // Compiled only for transfers that offer both operations; the others skip the conversion.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); transfer.ReadCurrentFieldBytes(nullptr, 0); })
        {
            // The first layout kept a rotation flag per image; rotation is now a negative size.
            if (transfer.IsStoredVersionAtMost(1))
            {
                dynamic_array<uint8_t> rotated(kMemTempAlloc);
                transfer.Transfer(rotated, "rotated");
                // The two stored arrays may differ in length, so only the common part is
                // converted.
                const size_t count = rotated.size() < d.imageTexCoords.size() ? rotated.size() : d.imageTexCoords.size();
                for (size_t i = 0; i < count; ++i)
                {
                    if (rotated[i] == 0)
                        continue;
                    // A flagged image with sizes 0.5 and 0.25 becomes -0.5 and -0.25, while x and
                    // y stay.
                    d.imageTexCoords[i].z = -d.imageTexCoords[i].z;
                    d.imageTexCoords[i].w = -d.imageTexCoords[i].w;
                }
            }
        }
        transfer.Transfer(d.vertices, "vertices", kCompactArrayMetaFlags);
        transfer.Transfer(d.indices, "indices");
        // Indices take two bytes each, so an odd count would leave the material reference
        // misaligned.
        transfer.Align();
        transfer.Transfer(material, "material");
        if constexpr (TransferFunction::IsReading())
        {
            m_Material = material.GetInstanceID();
            // The drawable flag is not stored and has to be worked out from the arrays just read.
            d.Validate();
        }
    }
}

// The template body is visible only here, so each transfer type used elsewhere needs its
// instantiation in this list.
template void BillboardAsset::Transfer(StreamWriteTransfer& transfer);
template void BillboardAsset::Transfer(StreamReadTransfer& transfer);
template void BillboardAsset::Transfer(PPtrRemapTransfer& transfer);
template void BillboardAsset::Transfer(TypeTreeBuildTransfer& transfer);
template void BillboardAsset::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset)
