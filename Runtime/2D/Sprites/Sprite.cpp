// The sprite asset: defaults, stored form, bounds and UV rectangles, the user list, preparation for
// rendering and the batch index pool.
#include "Runtime/2D/Sprites/Sprite.h"

#include "Runtime/2D/Sprites/SpriteSplashResources.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/StaticSingleton.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Runtime/Textures/SpriteGeometry.h"
#include "Runtime/Textures/SpriteOutline.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <new>
#include <string>
#include <type_traits>

namespace
{
// Lets a sprite register its class, measure itself, load from storage and stay in step with
// whatever draws it. Registration runs during static initialisation, and InitializeClass then
// hands out the hooks for dirty flags and outlines. Loading reads the stored fields, then OnLoaded
// takes a batch index and may ask the atlas side for a placement, which comes back through
// BindToAtlas. Users hang on a circular list whose head lives in the sprite. CleanupBeforeDestroy
// must run before deletion, because it detaches the users and gives back the render data and the
// index, while the destructor only resets the head.
struct SpriteIDGenerator : VersionedIndexPool
{
    SpriteIDGenerator() : VersionedIndexPool(kMemSprites) {}
};
StaticSingletonRecord s_SpriteIDGeneratorRecord = {nullptr, kMemSprites, 16, "Sprite", "SpriteIDGenerator"};
const uint64_t s_SpriteIDGeneratorRegistration = RegisterStaticSingleton<SpriteIDGenerator>(s_SpriteIDGeneratorRecord, 0);

// Null while the record holds no instance, so callers test the result before they allocate or free
// an index.
VersionedIndexPool* GetSpriteIDGenerator() { return static_cast<SpriteIDGenerator*>(s_SpriteIDGeneratorRecord.instance); }

Object* ProduceSprite(MemLabel label, ObjectCreationMode)
{
    void* memory = KavriMallocAligned(sizeof(Sprite), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Sprite(label) : nullptr;
}

const bool s_SpriteFunctions = SetEngineClassFunctions(kTypeRecordSprite, ProduceSprite, sizeof(Sprite), Sprite::InitializeClass);

void FlagSpriteDirty(Object& object)
{
    // The hook receives a plain Object, so the type check must come before the downcast; other
    // classes are ignored.
    if (object.IsDerivedFrom(&kTypeRecordSprite))
        static_cast<Sprite&>(object).SetRenderDataDirty();
}

bool UsableScale(float pixelsToUnits);

// The sprite's answers to the 2D shapes: its stored physics outline and a traced one.
class SpriteShapeAnswers final : public SpriteShapeProvider
{
public:
    const SpritePathList& GetPhysicsShape(const Sprite& sprite) const override { return sprite.GetPhysicsShape(); }
    void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection, SpritePathList& outPaths,
        int extrusion) const override
    {
        // Cleared ahead of the scale check, so an unusable scale yields an empty list and not the
        // caller's old paths.
        outPaths.clear();
        const float ppu = sprite.GetPixelsToUnits();
        if (!UsableScale(ppu))
            return;
        SpriteOutlinePaths paths(kMemTempAlloc);
        // A negative extrusion means the sprite's own value; zero is a real request for none.
        const uint32_t extrude = extrusion < 0 ? sprite.GetExtrude() : uint32_t(extrusion);
        GenerateSpriteOutline(sprite.GetRenderData().texture, ppu, sprite.GetRect(), sprite.GetOffset(), detail, alphaTolerance, holeDetection,
            extrude, 0, false, &paths, nullptr, nullptr, nullptr);
        // Traced in pixels around the pivot; the shapes want sprite units.
        for (const dynamic_array<Vector2f>& path : paths)
        {
            // With 100 pixels per unit, the traced point (50, -25) becomes (0.5, -0.25).
            dynamic_array<Vector2f>& out = outPaths.emplace_back();
            for (const Vector2f& point : path)
                out.push_back(Vector2f(point.x / ppu, point.y / ppu));
        }
    }
};
const SpriteShapeAnswers s_ShapeAnswers;

// NaN fails the comparison and infinity fails isfinite, so a value that passes can be divided by.
bool UsableScale(float pixelsToUnits) { return pixelsToUnits > 0.0f && std::isfinite(pixelsToUnits); }

// The flags word a plain load of file data carries: only then is the render data rebuilt.
constexpr uint32_t kRefreshRenderDataTransferFlags = 0x4000;
}

void SpriteUserNode::Unlink()
{
    // A null next marks a node outside any list, which makes a repeated call harmless and lets
    // AddUser call this on a fresh node.
    if (next == nullptr)
        return;
    // The list is a ring through the head, so both neighbours exist even for the first, last or
    // sole node.
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

const TypeRecord* Sprite::GetTypeRecord() { return &kTypeRecordSprite; }

void Sprite::InitializeClass()
{
    SetSpriteRefreshFlagsProvider(FlagSpriteDirty);
    SetSpriteShapeProvider(&s_ShapeAnswers);
    InstallSpriteSplashResources();
}

Sprite::Sprite(MemLabel label) : NamedObject(label), m_AtlasTags(label), m_PhysicsShape(label)
{
    // An empty list is a head that points at itself; insertion and the walks rely on this and
    // never test for null.
    m_Users.previous = m_Users.next = &m_Users;
}

Sprite::~Sprite()
{
    // The nodes belong to the users: only the head is reset.
    m_Users.previous = m_Users.next = &m_Users;
}

namespace
{
const SpriteAtlasProvider* s_AtlasProvider = nullptr;
}

// Only the pointer is kept, so the provider must outlive its use; null turns atlas lookups off.
void SetSpriteAtlasProvider(const SpriteAtlasProvider* provider) { s_AtlasProvider = provider; }

Sprite* ResolveSpriteInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    // An id that belongs to another kind of object gives null and not a wrong cast.
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordSprite) ? static_cast<Sprite*>(object) : nullptr;
}

void Sprite::OnLoaded()
{
    NamedObject::OnLoaded();
    // Zero stands for no index, so loading the same object again keeps the one it has.
    if (m_BatchIndex == 0 && GetSpriteIDGenerator() != nullptr)
        m_BatchIndex = GetSpriteIDGenerator()->Allocate();
    // A sprite without tags never asks for an atlas.
    if (!m_AtlasTags.empty() && s_AtlasProvider != nullptr && s_AtlasProvider->refreshFromAtlas != nullptr)
        s_AtlasProvider->refreshFromAtlas(*this);
}

void Sprite::CleanupBeforeDestroy()
{
    for (SpriteUserNode* node = m_Users.next; node != &m_Users;)
    {
        // The next node is read first, since the links are cleared below. They are cleared before
        // the owner is told, so an Unlink from inside ClearSpriteLink finds nothing to do.
        SpriteUserNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        if (node->owner != nullptr)
            node->owner->ClearSpriteLink();
        node = next;
    }
    m_Users.previous = m_Users.next = &m_Users;
    m_RD.Release();
    if (m_BatchIndex != 0 && GetSpriteIDGenerator() != nullptr)
        GetSpriteIDGenerator()->Free(m_BatchIndex);
    // Back to zero, so a second cleanup does not free the same index twice.
    m_BatchIndex = 0;
    NamedObject::CleanupBeforeDestroy();
}

void Sprite::AddUser(SpriteUserNode& node)
{
    // Taking the node out first allows a move from another sprite's list; a node already in this
    // one goes to the end.
    node.Unlink();
    // Inserts just before the head, which is the tail of the ring, so users are notified in the
    // order they were added.
    node.previous = m_Users.previous;
    node.next = &m_Users;
    m_Users.previous->next = &node;
    m_Users.previous = &node;
}

void Sprite::NotifyUsersChanged()
{
    for (SpriteUserNode* node = m_Users.next; node != &m_Users;)
    {
        // A user may unlink itself while it refreshes.
        SpriteUserNode* next = node->next;
        if (node->owner != nullptr)
            node->owner->OnSpriteChanged();
        node = next;
    }
}

size_t Sprite::GetUserCount() const
{
    size_t count = 0;
    for (const SpriteUserNode* node = m_Users.next; node != &m_Users; node = node->next)
        ++count;
    return count;
}

AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    // Returned before the flips, so the point stays at the given offset whatever the flip
    // arguments are.
    if (!UsableScale(m_PixelsToUnits))
        return AABB(Vector3f(offset.x, offset.y, 0), Vector3f(0, 0, 0));
    const float p = m_PixelsToUnits;
    const float hw = (m_Rect.width / p) * 0.5f, hh = (m_Rect.height / p) * 0.5f;
    // m_Offset runs from the rectangle's centre to the pivot, so subtracting it puts the pivot at
    // the origin. A 100 pixel wide sprite at 100 pixels per unit with pivot x 0 has m_Offset.x
    // -50, and its box runs from -0.5 + 0.5 = 0 to 1.
    const float ox = m_Offset.x / p, oy = m_Offset.y / p;
    // The offset is added before mirroring, so a flip mirrors it too: a box from 2 to 3 becomes -3
    // to -2.
    return MakeFlippedSpriteBox(-hw - ox + offset.x, hw - ox + offset.x, -hh - oy + offset.y, hh - oy + offset.y, flipX, flipY);
}

AABB MakeFlippedSpriteBox(float minX, float maxX, float minY, float maxY, bool flipX, bool flipY)
{
    if (flipX)
    {
        // The new minimum is held aside because maxX is overwritten before minX is set. For 1 to
        // 3, low is -3 and maxX becomes -1, so the minimum stays below the maximum.
        const float low = -maxX;
        maxX = -minX;
        minX = low;
    }
    if (flipY)
    {
        const float low = -maxY;
        maxY = -minY;
        minY = low;
    }
    return AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0), Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // The order is left, bottom, right, top. A 64x32 rectangle whose texture part is 60x30 at
    // offset (1, 2) gives (1, 2, 3, 0).
    return Vector4f(o.x, o.y, m_Rect.width - (t.width + o.x), m_Rect.height - (o.y + t.height));
}

bool Sprite::GetScaledTexelSize(float& sx, float& sy) const
{
    const Texture2D* texture = m_RD.ResolveTexture();
    if (texture == nullptr)
        return false;
    texture->GetTexelSize(sx, sy);
    sx *= m_RD.downscaleMultiplier;
    sy *= m_RD.downscaleMultiplier;
    return true;
}

Vector4f Sprite::GetOuterUV() const
{
    float sx = 0, sy = 0;
    // Without a texture there is no texel size, so the full 0 to 1 range is returned.
    if (!GetScaledTexelSize(sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& t = m_RD.textureRect;
    return Vector4f(t.x * sx, t.y * sy, (t.x + t.width) * sx, (t.y + t.height) * sy);
}

Vector4f Sprite::GetInnerUV() const
{
    float sx = 0, sy = 0;
    if (!GetScaledTexelSize(sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f& b = m_Border;
    // The trimmed margins at the right and top, which the border has to cross before it reaches
    // stored texels. Take a width of 64, texture part x 10 and width 60, offset 2 and side borders
    // of 8: pr is 2, the left edge is 8 + 10 - 2 = 16 and the right edge is 10 + 60 - (8 - 2) =
    // 64.
    const float pr = m_Rect.width - (o.x + t.width), pt = m_Rect.height - (t.height + o.y);
    return Vector4f((b.x + t.x - o.x) * sx, (b.y + t.y - o.y) * sy, (t.x + t.width - (b.z - pr)) * sx, (t.y + t.height - (b.w - pt)) * sy);
}

void Sprite::Initialize(int32_t textureInstanceID, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, const Vector4f& border)
{
    m_Rect = rect;
    m_Pivot = pivot;
    m_Border = border;
    m_PixelsToUnits = pixelsToUnits;
    // The rectangle's position cancels out, leaving (pivot - 0.5) times the size: x 4, width 48
    // and pivot 0.25 give 16 - 28 = -12.
    m_Offset = Vector2f((pivot.x * rect.width + rect.x) - (rect.width / 2 + rect.x), (pivot.y * rect.height + rect.y) - (rect.height / 2 + rect.y));
    m_RD.texture = textureInstanceID;
    m_RD.textureRect = rect;
    m_RD.textureRectOffset = Vector2f(0, 0);
    const float scale = UsableScale(pixelsToUnits) ? pixelsToUnits : 0.0f;
    // Scale and pivot position in texture pixels, per axis. Rectangle (4, 8, 48, 48) with pivot
    // (0.25, 0.75) at 16 pixels per unit gives (16, 16, 16, 44); an unusable scale is stored as 0.
    m_RD.uvTransform = Vector4f(scale, rect.x + rect.width * pivot.x, scale, rect.y + rect.height * pivot.y);
    m_RD.GenerateRectMesh(rect, pivot, pixelsToUnits);
}

bool Sprite::PrepareForRendering(bool uploadBuffers)
{
    if (m_RD.texture == 0 || m_RD.ResolveTexture() == nullptr)
        return false;
    m_RD.GenerateUVs(false, m_Pivot, m_Rect);
    if (uploadBuffers)
        m_RD.UploadGpuBuffers();
    return true;
}

bool Sprite::AreGpuBuffersCurrent() const
{
    // Pending texture coordinates also count as stale, even when the buffers themselves exist.
    return m_RD.GetGpuBuffers() != nullptr && !m_RD.buffersDirty && !m_RD.uvsDirty;
}

void Sprite::BindToAtlas(int32_t atlasInstanceID, const SpriteAtlasData* placement)
{
    // The reference is stored even when placement is null; the sprite then keeps the placement it
    // has.
    m_SpriteAtlas = atlasInstanceID;
    if (placement != nullptr)
    {
        // The placement only: the mesh stays the sprite's.
        m_RD.texture = placement->texture;
        m_RD.alphaTexture = placement->alphaTexture;
        m_RD.textureRect = placement->textureRect;
        m_RD.textureRectOffset = placement->textureRectOffset;
        m_RD.atlasRectOffset = placement->atlasRectOffset;
        m_RD.uvTransform = placement->uvTransform;
        m_RD.downscaleMultiplier = placement->downscaleMultiplier;
        m_RD.settingsRaw = placement->settingsRaw;
    }
    // Marked before the users are told, so one that prepares the sprite inside its callback
    // already sees the flags.
    SetRenderDataDirty();
    NotifyUsersChanged();
}

void Sprite::SetRenderDataDirty()
{
    m_RD.uvsDirty = true;
    m_RD.buffersDirty = true;
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Remapping only visits object references, so the plain fields are skipped here. The id is
        // written back only when the transfer reads references.
        PPtr<Object> atlas(m_SpriteAtlas);
        transfer.Transfer(atlas, "m_SpriteAtlas");
        if (transfer.IsReadingReferences())
            m_SpriteAtlas = atlas.GetInstanceID();
        m_RD.Transfer(transfer);
        return;
    }
    else
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Rect, "m_Rect");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_Extrude, "m_Extrude");
        transfer.Transfer(m_IsPolygon, "m_IsPolygon");
        // The one-byte flag can leave the stream unaligned. Field order and these alignment steps
        // are part of the stored form, so reads and writes must share them.
        transfer.Align();
        SerializePair<GUID, int64_t> key{m_RenderDataKey.first, m_RenderDataKey.second};
        transfer.Transfer(key, "m_RenderDataKey");
        transfer.Transfer(m_AtlasTags, "m_AtlasTags");
        transfer.Align();
        // The member is a bare id, so it travels through a temporary reference and is copied back
        // only on reading.
        PPtr<Object> atlas(m_SpriteAtlas);
        transfer.Transfer(atlas, "m_SpriteAtlas");
        if constexpr (TransferFunction::IsReading())
            m_SpriteAtlas = atlas.GetInstanceID();
        transfer.Align();
        transfer.Transfer(m_RD, "m_RD");
        transfer.Align();
        transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // A null result means the mesh passed; otherwise the text names the fault, which is
            // reported against this sprite while loading carries on.
            if (const char* fault = m_RD.ValidateMesh())
                ErrorStringObject(("Sprite '" + std::string(GetName()) + "' has a broken mesh (" + fault + "); it loads empty").c_str(),
                    GetInstanceID());
            // Compares the whole word, so 0x4000 combined with another flag does not match.
            if (transfer.GetFlags() == kRefreshRenderDataTransferFlags)
                SetRenderDataDirty();
        }
    }
}

// The template body lives in this source file, so each transfer kind used elsewhere needs its own
// instantiation here.
template void Sprite::Transfer(StreamWriteTransfer& transfer);
template void Sprite::Transfer(StreamReadTransfer& transfer);
template void Sprite::Transfer(PPtrRemapTransfer& transfer);
template void Sprite::Transfer(TypeTreeBuildTransfer& transfer);
template void Sprite::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(Sprite)
