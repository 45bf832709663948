// The sprite frame records of the sprite-list mode and the sprite texture handed to the renderer.
#include "Modules/ParticleSystem/UVModule.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The 2D texture dimension of a texture property.
constexpr int32_t kTextureDimension2D = 2;

// The name is looked up on the first call and kept, as every later preparation needs the same id.
int32_t MainTexName()
{
    static const int32_t name = PropertyNameToID("_MainTex");
    return name;
}

// The type is checked before the cast, so an id that belongs to another kind of object yields null
// just like the empty id 0. The target may have to be loaded.
Sprite* ResolveSprite(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->Is<Sprite>() ? static_cast<Sprite*>(object) : nullptr;
}

Texture* ResolveTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(instanceID);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// No area, no pivot shift and a scale of 1, used when the list gives no usable sprite.
const SpriteFrameRecord kDefaultSpriteFrame = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
} // namespace

// The flag ensures that the renderer's properties are cleared only after this module has put its
// texture there, and only once.
void UVModule::ReleaseSpriteTexture(Renderer& renderer)
{
    if (m_SpriteTextureApplied)
        renderer.ClearPropertyBlock();
    m_SpriteTextureApplied = false;
}

void UVModule::UpdateSpriteData(Renderer& renderer)
{
    // The records from an earlier update stay as they are on this path; only the texture goes.
    if (!GetEnabled() || mode == kUVModeTileGrid)
    {
        ReleaseSpriteTexture(renderer);
        return;
    }
    // Sized as if every entry were usable and cut down at the end. The minimum of one leaves a
    // slot for the default record.
    m_SpriteFrames.resize_uninitialized(sprites.size() > 0 ? sprites.size() : 1);
    if (m_SpriteFrames.empty())
    {
        ReleaseSpriteTexture(renderer);
        return;
    }
    size_t usable = 0;
    float referenceWidth = 0.0f;
    const Texture* firstTexture = nullptr;
    bool sameTexture = true;
    for (const SpriteData& entry : sprites)
    {
        const Sprite* sprite = ResolveSprite(entry.sprite);
        if (sprite == nullptr)
            continue;
        const SpriteRenderData& renderData = sprite->GetRenderData();
        // Without a texture the sprite has no texel size to map its rectangle by: skipped like a
        // reference that is not a sprite.
        const Texture* texture = ResolveTexture(renderData.texture);
        if (texture == nullptr)
            continue;
        const float width = float(texture->GetDataWidth());
        const float height = float(texture->GetDataHeight());
        // The rectangle is divided by these sizes below, so a texture with an empty side is
        // skipped.
        if (!(width > 0.0f) || !(height > 0.0f))
            continue;
        const Rectf& rect = renderData.textureRect;
        if (usable == 0)
        {
            referenceWidth = rect.width;
            firstTexture = texture;
        }
        else if (texture != firstTexture)
            sameTexture = false;
        const Vector2f& pivot = sprite->GetPivot();
        // Usable sprites are packed together, so a record's index is not its list index: after an
        // empty first entry, list entry 1 fills record 0.
        SpriteFrameRecord& record = m_SpriteFrames[usable++];
        // On a 128 x 64 texture, a rectangle at (32, 16) of size 64 x 16 spans u from 0.25 to 0.75
        // and v from 0.25 to 0.5.
        record.uMin = rect.x / width;
        record.vMin = rect.y / height;
        record.uMax = (rect.x + rect.width) / width;
        record.vMax = (rect.y + rect.height) / height;
        // A centred pivot of 0.5 gives no shift, a pivot of 0 shifts by half a quad.
        record.pivotOffsetX = 0.5f - pivot.x;
        record.pivotOffsetY = 0.5f - pivot.y;
        // Both axes divide by the first sprite's width, which keeps the aspect ratio: 64 x 16
        // against a width of 32 scales by 2 and 0.5.
        record.sizeScaleX = referenceWidth != 0.0f ? rect.width / referenceWidth : 1.0f;
        record.sizeScaleY = referenceWidth != 0.0f ? rect.height / referenceWidth : 1.0f;
    }
    if (usable == 0)
    {
        m_SpriteFrames.resize_uninitialized(1);
        m_SpriteFrames[0] = kDefaultSpriteFrame;
        ReleaseSpriteTexture(renderer);
        return;
    }
    m_SpriteFrames.resize_uninitialized(usable);
    // One texture is bound for all frames: frames on another texture show the first sprite.
    if (!sameTexture)
        for (size_t i = 1; i < usable; ++i)
            m_SpriteFrames[i] = m_SpriteFrames[0];
    PropertySheet& sheet = renderer.GetWritablePropertySheet();
    sheet.SetTextureProperty(MainTexName(), firstTexture->GetTextureID(), kTextureDimension2D, 0);
    // Must follow the property change so that the hash covers the new texture.
    sheet.UpdateHash();
    m_SpriteTextureApplied = true;
}
