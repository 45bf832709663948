// Cached text meshes (frame stamps, the purge, the clear after a scene load, cursor queries) and
// the TextMesh component built on them, over the hand-made bitmap font.
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <gtest/gtest.h>

namespace
{
// Fixture over a cache that outlives each test: the entries, the frame number and the font are all
// set up afresh, so entry counts and frame ages in the tests can be exact numbers.
class TextMeshCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Font = MakeTestBitmapFont();
        ClearCachedTextMeshes();
        // Pins the frame at 10, so entries made or used in a test are stamped 10 until the test
        // moves the frame itself.
        SetFontFrameCountForTests(true, 10);
    }
    void TearDown() override
    {
        // The cache is emptied while the font is still alive, so no entry laid out with this font
        // is left for the next test to count or match.
        ClearCachedTextMeshes();
        SetFontFrameCountForTests(false, 0);
        DeleteObject(m_Font);
    }
    // Asks for a layout with the request defaults apart from text, font, colour and anchor. Two
    // calls with equal arguments must therefore find the same entry.
    CachedTextMesh* Get(const char* text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int32_t anchor = 0)
    {
        // The request carries only a raw pointer and a length, so the UTF-16 text sits in a member
        // that outlives the call. The next Get overwrites it.
        m_Text = ToUTF16(text);
        TextMeshRequest request;
        request.text = m_Text.data();
        request.length = int32_t(m_Text.size());
        request.font = m_Font;
        request.color = color;
        request.anchor = anchor;
        return GetCachedTextMesh(request);
    }
    // A text mesh in the bitmap font on the game object.
    TextMesh* AddTextMesh(GameObject* gameObject, const char* text)
    {
        TextMesh* mesh = MakeTextTestObject<TextMesh>(&kTypeRecordTextMesh);
        gameObject->AddComponentInternal(mesh);
        mesh->SetFont(m_Font);
        mesh->SetText(text);
        return mesh;
    }
    Font* m_Font = nullptr;
    std::vector<uint16_t> m_Text;
};

// With active false the object is reset but not activated, which the test of loading an inactive
// text mesh needs.
GameObject* MakeTextObject(bool active = true)
{
    GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gameObject);
    gameObject->Reset();
    if (active)
        gameObject->Activate();
    return gameObject;
}
}

TEST_F(TextMeshCacheTest, EntriesAreSharedStampedAndPurgedAfterFiveUnusedFrames)
{
    CachedTextMesh* entry = Get("Score");
    EXPECT_EQ(entry, Get("Score"));
    EXPECT_EQ(1u, GetCachedTextMeshCount());
    ASSERT_NE(nullptr, entry->mesh);
    // Five characters plus the end position make six quads of four vertices, so 24.
    EXPECT_EQ(24u, entry->mesh->GetVertexCount());
    // Only the colour differs: a second entry.
    CachedTextMesh* red = Get("Score", ColorRGBA32(255, 0, 0, 255));
    // The colour is written into the vertices, so two colours cannot share one mesh.
    EXPECT_NE(entry, red);
    // Anchor 9 matches any anchor.
    EXPECT_EQ(entry, Get("Score", ColorRGBA32(255, 255, 255, 255), 9));
    // Both entries were last used in frame 10. In frames 11 to 15 they are 1 to 5 frames old,
    // which is not yet more than 5.
    for (int frame = 11; frame <= 15; ++frame)
    {
        SetFontFrameCountForTests(true, frame);
        PurgeCachedTextMeshes();
        EXPECT_EQ(2u, GetCachedTextMeshCount()) << frame;
    }
    // Six frames unused is past the limit, so both entries go in the same purge.
    SetFontFrameCountForTests(true, 16);
    PurgeCachedTextMeshes();
    EXPECT_EQ(0u, GetCachedTextMeshCount());
}

TEST_F(TextMeshCacheTest, TheModuleInstallsThePurgeAndClearsAfterSceneLoads)
{
    ASSERT_NE(nullptr, GetStaticModuleRegistration(kStaticModuleTextRendering));
    InitializeTextRenderingModule();
    EXPECT_EQ(&PurgeCachedTextMeshes, GetPlayerLoopSlots().textHook);
    Get("Loaded");
    EXPECT_EQ(1u, GetCachedTextMeshCount());
    // The entry was stamped in the current frame, so its age cannot remove it here; the scene load
    // callback drops entries whatever their age.
    GetEngineEventCallbacks().finishingSceneLoad.Invoke();
    EXPECT_EQ(0u, GetCachedTextMeshCount());
    EXPECT_NE(nullptr, GetTextRenderingModule());
    // Around a device reset: the cache lets go of its meshes before, the font textures are made
    // again after.
    EXPECT_TRUE(GetGfxDeviceReleaseResourceCallbacks().IsRegistered(ClearCachedTextMeshes));
    EXPECT_TRUE(GetGfxDeviceResourceCallbacks().IsRegistered(ResetAllFontTextures));
    // A second start registers nothing twice: one clean-up takes everything away.
    InitializeTextRenderingModule();
    CleanupTextRenderingModule();
    EXPECT_EQ(nullptr, GetPlayerLoopSlots().textHook);
    EXPECT_EQ(nullptr, GetTextRenderingModule());
    EXPECT_FALSE(GetGfxDeviceReleaseResourceCallbacks().IsRegistered(ClearCachedTextMeshes));
    EXPECT_FALSE(GetGfxDeviceResourceCallbacks().IsRegistered(ResetAllFontTextures));
}

TEST_F(TextMeshCacheTest, AfterADeviceResetEveryFontTextureIsEmptiedAndTextMeshesRebuilt)
{
    // Needs a real outline font, since the glyphs of a dynamic font are put into its texture on
    // demand and can be lost and cached again.
    Font* dynamic = MakeEmbeddedDynamicFont(kDejaVuSansPath, 16);
    if (dynamic == nullptr)
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    const std::vector<uint16_t> text = ToUTF16("Reset");
    // Size 16, scale 1 and style 0 are repeated in the lookups for 'R' below; a lookup with other
    // values would ask for a different glyph.
    ASSERT_TRUE(dynamic->GetImpl().CacheFontForText(text.data(), int32_t(text.size()), 16, 1.0f, 0));
    EXPECT_TRUE(dynamic->GetImpl().HasCharacterInTexture('R', 16, 0, 1.0f, nullptr));
    GameObject* gameObject = MakeTextObject();
    TextMesh* mesh = AddTextMesh(gameObject, "AB");
    // The setters in AddTextMesh can already have rebuilt the mesh, so the test compares with this
    // count instead of a fixed number.
    const int32_t builds = mesh->GetRebuildCount();
    Get("Cached");
    // One call has three effects checked below: the glyph of the dynamic font is gone, the cached
    // entries are dropped, and the live text mesh is built once more.
    ResetAllFontTextures();
    EXPECT_FALSE(dynamic->GetImpl().HasCharacterInTexture('R', 16, 0, 1.0f, nullptr));
    EXPECT_EQ(builds + 1, mesh->GetRebuildCount());
    // Only the rebuilt mesh's own layout is cached again.
    EXPECT_EQ(1u, GetCachedTextMeshCount());
    DestroyObjectHighLevel(gameObject);
    DestroyTextTestFont(dynamic);
}

TEST_F(TextMeshCacheTest, CursorQueriesPlaceTheTextInTheRectangle)
{
    // Cursor indices count the line break: A is 0, B 1, the break 2, C 3, D 4 and the end 5. A
    // glyph advances by 10 and a line by 12.
    CachedTextMesh* entry = Get("AB\nCD");
    const Rectf rect(100, 50, 200, 100);
    struct Position
    {
        int32_t index;
        float x, y;
    };
    // Index 3 starts the second line, at 50 + 12 = 62. Indices out of range are clamped: -5 gives
    // the first position and 99 the end, two glyphs into the second line at x 120.
    for (const Position& p : {Position{0, 100, 50}, Position{1, 110, 50}, Position{3, 100, 62}, Position{-5, 100, 50}, Position{99, 120, 62}})
    {
        const Vector2f at = GetCursorPixelPosition(*entry, rect, p.index);
        EXPECT_FLOAT_EQ(p.x, at.x) << p.index;
        EXPECT_FLOAT_EQ(p.y, at.y) << p.index;
    }
    struct Point
    {
        float x, y;
        int32_t index;
    };
    // The nearer side of a glyph wins: 1 pixel into A gives index 0, 8 of 10 pixels gives 1.
    // Points left of a line give its start and points right of it its end, and y 67 is 17 below
    // the top, so in the second line.
    for (const Point& p : {Point{101, 55, 0}, Point{108, 55, 1}, Point{50, 55, 0}, Point{111, 67, 4}, Point{500, 70, 5}})
        EXPECT_EQ(p.index, GetCursorIndexAtPosition(*entry, rect, Vector2f(p.x, p.y))) << p.x << " " << p.y;
}

TEST_F(TextMeshCacheTest, NonDynamicFontsWarnOfSizeOverridesOncePerEntry)
{
    m_Text = ToUTF16("Size");
    TextMeshRequest request;
    request.text = m_Text.data();
    request.length = int32_t(m_Text.size());
    request.font = m_Font;
    request.fontSize = 20;
    TextLogCapture log;
    CachedTextMesh* entry = GetCachedTextMesh(request);
    // The same request, still asking for size 20, has to find the entry made by the first call. If
    // the size stayed in the comparison, a second entry and a second warning would follow.
    GetCachedTextMesh(request);
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    // The entry keeps 0, the font's own size, because the override was dropped.
    EXPECT_EQ(0, entry->fontSize);
}

TEST_F(TextMeshCacheTest, TextMeshRebuildsOnChangeOnlyAndPlacesByAnchor)
{
    GameObject* gameObject = MakeTextObject();
    TextMesh* mesh = AddTextMesh(gameObject, "AB");
    const int32_t builds = mesh->GetRebuildCount();
    // Setting values the mesh already has must not cost a rebuild.
    mesh->SetText("AB");
    mesh->SetCharacterSize(1.0f);
    EXPECT_EQ(builds, mesh->GetRebuildCount());
    mesh->SetColor(ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(builds + 1, mesh->GetRebuildCount());
    // Pixel scale 0.1: the 20 x 10 pixel text is 2 x 1 units; y up; anchor 0 hangs below the origin.
    AABB bounds = mesh->GetMesh()->GetLocalAABB();
    EXPECT_NEAR(1.0f, bounds.m_Center.x, 1e-5f);
    EXPECT_NEAR(-0.5f, bounds.m_Center.y, 1e-5f);
    // The extent is half the size, so a width of 2 units gives 1.
    EXPECT_NEAR(1.0f, bounds.m_Extent.x, 1e-5f);
    // Middle centre with centred lines centres the text on the origin.
    mesh->SetAnchor(4);
    mesh->SetAlignment(1);
    bounds = mesh->GetMesh()->GetLocalAABB();
    EXPECT_NEAR(0.0f, bounds.m_Center.x, 1e-5f);
    EXPECT_NEAR(0.0f, bounds.m_Center.y, 1e-5f);
    DestroyObjectHighLevel(gameObject);
}

TEST_F(TextMeshCacheTest, AddedMeshRendererGetsTheMeshAndAnEmptySlotTheFontMaterial)
{
    Material* material = MakeTextTestObject<Material>(&kTypeRecordMaterial);
    m_Font->m_DefaultMaterial = PPtr<Material>(material->GetInstanceID());
    GameObject* gameObject = MakeTextObject();
    TextMesh* mesh = MakeTextTestObject<TextMesh>(&kTypeRecordTextMesh);
    gameObject->AddComponentInternal(mesh);
    mesh->SetFont(m_Font);
    MeshRenderer* renderer = MakeTextTestObject<MeshRenderer>(&kTypeRecordMeshRenderer);
    // Makes one slot and leaves it without a material, the case in which SetupMeshRenderer fills
    // in the font's material.
    renderer->SetMaterialCount(1);
    gameObject->AddComponentInternal(renderer);
    mesh->SetupMeshRenderer();
    EXPECT_EQ(mesh->GetMesh()->GetInstanceID(), renderer->GetCachedMesh());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
    // A slot holding a live material keeps it.
    Material* own = MakeTextTestObject<Material>(&kTypeRecordMaterial);
    // The renderer refers to materials by instance ID, so the slot counts as filled only while
    // that ID leads to a living object.
    renderer->SetMaterial(0, own->GetInstanceID());
    mesh->SetupMeshRenderer();
    EXPECT_EQ(own->GetInstanceID(), renderer->GetMaterial(0));
    DestroyObjectHighLevel(gameObject);
    // The materials are separate objects that the game object does not take with it, so they are
    // deleted by hand once the renderer using them is gone.
    DeleteObject(own);
    DeleteObject(material);
}

TEST_F(TextMeshCacheTest, InactiveTextMeshesBuildNothingWhenLoaded)
{
    GameObject* gameObject = MakeTextObject(false);
    TextMesh* mesh = MakeTextTestObject<TextMesh>(&kTypeRecordTextMesh);
    gameObject->AddComponentInternal(mesh);
    // Loading is the moment an active text mesh would build; on an inactive object the count has
    // to stay 0.
    CallOnLoaded(*mesh, 0);
    EXPECT_EQ(0, mesh->GetRebuildCount());
    DestroyObjectHighLevel(gameObject);
}
