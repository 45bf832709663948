// The splash screen's reach into sprites: the built-in engine logo sprite, sprites by instance id,
// and what a logo sprite gives the splash (its render data's texture, its aspect and its place in
// that texture). Added to the engine's own splash members when the sprite class is set up.
#include "Runtime/2D/Sprites/SpriteSplashResources.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>

namespace
{
constexpr char kEngineLogoSpriteName[] = "KavriSplash-cube.png";

Sprite* FindEngineLogoSprite()
{
    return ResolveSpriteInstanceID(GetBuiltinResources().FindInstanceID(&kTypeRecordSprite, kEngineLogoSpriteName));
}

Sprite* ResolveSplashSprite(int32_t instanceID)
{
    return ResolveSpriteInstanceID(instanceID);
}

bool DescribeSplashSprite(Sprite* sprite, SplashSpriteInfo& info)
{
    if (sprite == nullptr)
        return false;
    const SpriteRenderData& data = sprite->GetRenderData();
    const Texture2D* texture = data.ResolveTexture();
    const Rectf& rect = sprite->GetRect();
    // A sprite of no height (damaged data) gives no aspect rather than an infinite one.
    const float aspect = rect.height > 0.0f ? rect.width / rect.height : 0.0f;
    info.texture = texture != nullptr ? static_cast<const Texture*>(texture) : nullptr;
    info.aspect = std::isfinite(aspect) ? aspect : 0.0f;
    info.uvs = Rectf(0, 0, 0, 0);
    if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
    {
        const float width = float(texture->GetDataWidth()), height = float(texture->GetDataHeight());
        const Rectf& t = data.textureRect;
        info.uvs = Rectf(t.x / width, t.y / height, t.width / width, t.height / height);
    }
    return true;
}

SplashScreenResourcesProvider s_Resources = {};
}

void InstallSpriteSplashResources()
{
    s_Resources = GetEngineSplashScreenResources();
    s_Resources.findEngineLogoSprite = FindEngineLogoSprite;
    s_Resources.resolveSprite = ResolveSplashSprite;
    s_Resources.describeSprite = DescribeSplashSprite;
    SetSplashScreenResourcesProvider(&s_Resources);
}

const SplashScreenResourcesProvider& GetSpriteSplashResources()
{
    return s_Resources;
}
