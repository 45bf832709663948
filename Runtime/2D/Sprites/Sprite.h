// Sprite: the asset that turns a rectangle of a texture into a drawable image with a pivot, a
// scale in pixels per unit, a 9-slice border and its own small mesh (its render data). It keeps the
// list of the renderers and masks that draw it and tells them when it changes or goes away.
#pragma once

#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Graphics/SpriteShapeProvider.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>

class Sprite;

// Everything that draws a sprite. The user owns its node and links it into the sprite's list while
// it draws the sprite.
class SpriteUser
{
public:
    // The sprite goes away: forget it (the node is already being unlinked).
    virtual void ClearSpriteLink() = 0;
    // The sprite's geometry or placement changed.
    virtual void OnSpriteChanged() = 0;

protected:
    ~SpriteUser() = default;
};

struct SpriteUserNode
{
    SpriteUserNode* previous = nullptr;
    SpriteUserNode* next = nullptr;
    SpriteUser* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

struct SpriteRenderDataKey
{
    GUID first;
    int64_t second = 0;

    bool operator==(const SpriteRenderDataKey& other) const { return first == other.first && second == other.second; }
    // Stored as a pair: the GUID, then the 64-bit id.
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// What sprites ask of the atlases, installed by them: the atlas a sprite with tags is bound to
// (found and bound when its own reference does not resolve). Without it sprites keep their own
// placement.
struct SpriteAtlasProvider
{
    void (*refreshFromAtlas)(Sprite& sprite);
};
void SetSpriteAtlasProvider(const SpriteAtlasProvider* provider);

// The sprite behind an instance id (loaded when needed); null for 0 and for anything else.
Sprite* ResolveSpriteInstanceID(int32_t instanceID);

// A renderer's "m_Sprite" reference in every transfer kind: stored as read, remapped when the
// remap transfer reads references.
template<class TransferFunction>
void TransferSpriteReference(TransferFunction& transfer, int32_t& instanceID);

// The box of [minX, maxX] x [minY, maxY] (z from -0.1 to 0.1), mirrored about the axes by the flips.
AABB MakeFlippedSpriteBox(float minX, float maxX, float minY, float maxY, bool flipX, bool flipY);

class Sprite : public NamedObject
{
public:
    Sprite(MemLabel label);
    ~Sprite() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Accessors.
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool GetIsPolygon() const { return m_IsPolygon; }
    Vector2f GetPivotInPixels() const { return Vector2f(m_Rect.width * m_Pivot.x, m_Rect.height * m_Pivot.y); }
    Vector2f GetMinimumSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderDataKey GetRenderDataKey() const { return m_RenderDataKey; }
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    uint32_t GetBatchIndex() const { return m_BatchIndex; }
    const SpritePathList& GetPhysicsShape() const { return m_PhysicsShape; }

    // The local bounds (z from -0.1 to 0.1) around the pivot, moved by offset and mirrored by the
    // flips; a zero or non-finite pixels-per-unit gives empty bounds at the offset.
    AABB GetBounds(const Vector2f& offset = Vector2f(0, 0), bool flipX = false, bool flipY = false) const;

    // A simple sprite over a texture rectangle: placement, rectangle mesh and dirty flags.
    void Initialize(int32_t textureInstanceID, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits, const Vector4f& border);

    // Texture check, texture coordinates when pending and, when asked, the buffer upload; false
    // without a resolvable texture (the flags stay for the next try).
    bool PrepareForRendering(bool uploadBuffers);
    bool AreGpuBuffersCurrent() const;
    void SetRenderDataDirty();
    void ReleaseGpuBuffers() { m_RD.DiscardGpuBuffers(); }

    void AddUser(SpriteUserNode& node);
    // Binds the sprite to an atlas: its reference and, when the atlas packs it, the atlas's
    // placement in place of its own (the mesh stays); the users hear of the change.
    void BindToAtlas(int32_t atlasInstanceID, const SpriteAtlasData* placement);
    // OnSpriteChanged to every user in list order.
    void NotifyUsersChanged();
    size_t GetUserCount() const;

    // Test and builder access to the stored members.
    Rectf m_Rect = Rectf(0, 0, 0, 0);
    Vector2f m_Offset = Vector2f(0, 0);
    Vector4f m_Border = Vector4f(0, 0, 0, 0);
    Vector2f m_Pivot = Vector2f(0, 0);
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<EngineString> m_AtlasTags;
    int32_t m_SpriteAtlas = 0;
    SpritePathList m_PhysicsShape;

private:
    // The texture's texel size times the downscale multiplier; false without a texture.
    bool GetScaledTexelSize(float& sx, float& sy) const;

    SpriteRenderData m_RD;
    SpriteUserNode m_Users;
    uint32_t m_BatchIndex = 0;
};

template<class TransferFunction>
void TransferSpriteReference(TransferFunction& transfer, int32_t& instanceID)
{
    PPtr<Sprite> sprite(instanceID);
    transfer.Transfer(sprite, "m_Sprite");
    bool storeReference = TransferFunction::IsReading();
    if constexpr (requires { transfer.IsReadingReferences(); })
        storeReference = transfer.IsReadingReferences();
    if (storeReference)
        instanceID = sprite.GetInstanceID();
}
