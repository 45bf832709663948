// The splash screen's sprite members: the built-in logo sprite found by its name, sprites by
// instance id (another class gives none), and what a logo sprite gives the splash: its render
// data's texture, its aspect and its place in that texture.
#include "Runtime/2D/Sprites/SpriteSplashResources.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Assets/BuiltinResourcesTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <memory>

// Goes through the provider's function pointers, as the splash screen would, after setting up the
// sprite class has installed them. A temporary resource table maps the logo's name to an id, and a
// sprite is produced under that same id, so the lookup by name and the lookup by id must reach one
// object. The same sprite is then given different rectangles and textures to check what it
// reports.
TEST(SpriteSplashResources, TheLogoSpriteIsFoundByNameAndDescribedWithItsTexture)
{
    EnsureEngineClassesNumbered();
    Sprite::InitializeClass();
    const SplashScreenResourcesProvider& resources = GetSpriteSplashResources();
    ASSERT_NE(resources.findEngineLogoSprite, nullptr);
    // The engine's own members stay.
    EXPECT_EQ(resources.createMaterial, GetEngineSplashScreenResources().createMaterial);

    ScopedBuiltinResourceTable table(false);
    const int32_t id = table.AddEntry(7, "KavriSplash-cube.png", &kTypeRecordSprite);
    table.SortEntries();
    // The id from the table is passed in here; a freshly assigned one would leave the name
    // pointing at no object.
    Sprite* logo = static_cast<Sprite*>(ProduceObject(&kTypeRecordObject, &kTypeRecordSprite, id, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(logo, nullptr);
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 128, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    logo->Initialize(texture->GetInstanceID(), Rectf(64, 32, 128, 64), Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));

    EXPECT_EQ(resources.findEngineLogoSprite(), logo);
    EXPECT_EQ(resources.resolveSprite(id), logo);
    EXPECT_EQ(resources.resolveSprite(texture->GetInstanceID()), nullptr) << "not a sprite";
    EXPECT_EQ(resources.resolveSprite(0), nullptr);

    struct Case
    {
        const char* what;
        Rectf rect;
        bool withTexture;
        float aspect;
        Rectf uvs;
    };
    // In the 256 x 128 texture the first rectangle gives 64 / 256 and 32 / 128, both 0.25, then
    // 128 / 256 and 64 / 128, both 0.5, with an aspect of 128 / 64 = 2. With no height the aspect
    // is 0 but the width still maps to 16 / 256 = 0.0625. With no texture the aspect still comes
    // from the rectangle, 32 / 16, and the place is all zero.
    const Case cases[] = {
        {"a region of its texture", Rectf(64, 32, 128, 64), true, 2.0f, Rectf(0.25f, 0.25f, 0.5f, 0.5f)},
        {"no height", Rectf(0, 0, 16, 0), true, 0.0f, Rectf(0, 0, 0.0625f, 0)},
        {"no texture", Rectf(0, 0, 32, 16), false, 2.0f, Rectf(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        logo->Initialize(c.withTexture ? texture->GetInstanceID() : 0, c.rect, Vector2f(0.5f, 0.5f), 100.0f, Vector4f(0, 0, 0, 0));
        SplashSpriteInfo info = {};
        ASSERT_TRUE(resources.describeSprite(logo, info));
        EXPECT_EQ(info.texture, c.withTexture ? static_cast<const Texture*>(texture) : nullptr);
        // Exact comparison works because these quotients are all represented exactly as floats.
        EXPECT_EQ(info.aspect, c.aspect);
        EXPECT_EQ(info.uvs, c.uvs);
    }
    // A null sprite returns before the info is touched, so the temporary only serves to bind the
    // reference.
    EXPECT_FALSE(resources.describeSprite(nullptr, *std::make_unique<SplashSpriteInfo>()));

    // The sprite is destroyed before the texture it refers to.
    DestroySpriteTestObject(logo);
    DeleteObject(texture);
}
