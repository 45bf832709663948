#include "Runtime/Player/DefaultCursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Textures stand in as small records; the SDL calls are counted.
struct FakeTexture
{
    uint32_t textureId;
    int32_t instanceId;
    int size;
    bool alive;
};
FakeTexture* AsFake(Texture2D* texture) { return reinterpret_cast<FakeTexture*>(texture); }
Texture2D* AsTexture(FakeTexture& texture) { return reinterpret_cast<Texture2D*>(&texture); }
std::vector<FakeTexture*> s_Textures;

uint32_t TextureId(Texture2D* texture) { return AsFake(texture)->textureId; }
int32_t InstanceId(Texture2D* texture) { return AsFake(texture)->instanceId; }
void GLSize(Texture2D* texture, int& width, int& height) { width = height = AsFake(texture)->size; }
void Extract(Texture2D*, uint8_t* pixels, int width, int height)
{
    // Row index in every byte of the row, bottom row first.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 4; ++x)
            pixels[y * width * 4 + x] = uint8_t(y);
}
Texture2D* FindTexture(int32_t id)
{
    for (FakeTexture* texture : s_Textures)
        if (texture->instanceId == id && texture->alive)
            return AsTexture(*texture);
    return nullptr;
}
constexpr CursorTextureProvider kTextures = {TextureId, InstanceId, GLSize, Extract, FindTexture};

struct Counts
{
    int created = 0, freed = 0, set = 0, hidden = 0, surfaces = 0, surfacesFreed = 0;
    int hotX = -1, hotY = -1;
    uint8_t firstByte = 0xFF;
    SDL_Cursor* lastSet = nullptr;
};
Counts s_Counts;
int s_CursorCells[64];
int s_NextCursor = 1;
SDL_Surface* CreateSurface(void* pixels, int, int, int)
{
    ++s_Counts.surfaces;
    s_Counts.firstByte = static_cast<uint8_t*>(pixels)[0];
    return reinterpret_cast<SDL_Surface*>(&s_CursorCells[0]);
}
void FreeSurfaceCounted(SDL_Surface*) { ++s_Counts.surfacesFreed; }
SDL_Cursor* CreateCursorCounted(SDL_Surface*, int x, int y)
{
    ++s_Counts.created;
    s_Counts.hotX = x;
    s_Counts.hotY = y;
    return reinterpret_cast<SDL_Cursor*>(&s_CursorCells[s_NextCursor++ % 64]);
}
SDL_Cursor* GetSystemCursor() { return reinterpret_cast<SDL_Cursor*>(&s_CursorCells[63]); }
void SetCursorCounted(SDL_Cursor* cursor) { ++s_Counts.set; s_Counts.lastSet = cursor; }
void ShowCursorCounted(bool show) { if (!show) ++s_Counts.hidden; }
void FreeCursorCounted(SDL_Cursor*) { ++s_Counts.freed; }
constexpr CursorPlatformFunctions kPlatform = {CreateSurface, FreeSurfaceCounted, CreateCursorCounted, GetSystemCursor, SetCursorCounted,
    ShowCursorCounted, FreeCursorCounted};

class CursorImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Counts = Counts{};
        SetCursorTextureProvider(&kTextures);
        SetCursorPlatformFunctionsForTests(&kPlatform);
        CleanupCursors();
        s_Counts = Counts{};
        s_Textures = {&small, &large};
    }
    void TearDown() override
    {
        CleanupCursors();
        SetCursorPlatformFunctionsForTests(nullptr);
        SetCursorTextureProvider(nullptr);
        s_Textures.clear();
    }
    FakeTexture small{7, 70, 16, true};
    FakeTexture large{8, 80, 32, true};
};
}

TEST_F(CursorImages, SameTextureAndHotspotMakeOneCursor)
{
    SetCursor(AsTexture(small), Vector2f(1.0f, 1.0f), kCursorModeAuto);
    SetCursor(AsTexture(small), Vector2f(1.0f, 1.0f), kCursorModeAuto);
    EXPECT_EQ(s_Counts.created, 1);
    EXPECT_EQ(s_Counts.set, 2);
    EXPECT_EQ(s_Counts.surfaces, 1);
    EXPECT_EQ(s_Counts.surfacesFreed, 1);
    // The top row comes first: the texture's last stored row.
    EXPECT_EQ(s_Counts.firstByte, 15);
    EXPECT_NE(GetCurrentHardwareCursor(), nullptr);
}

TEST_F(CursorImages, MovedHotspotRebuildsAndFreesTheOldCursor)
{
    SetCursor(AsTexture(small), Vector2f(1.0f, 1.0f), kCursorModeAuto);
    SetCursor(AsTexture(small), Vector2f(1.5f, 1.0f), kCursorModeAuto);
    EXPECT_EQ(s_Counts.created, 2);
    EXPECT_EQ(s_Counts.freed, 1);
}

TEST_F(CursorImages, HotspotIsTruncated)
{
    SetCursor(AsTexture(small), Vector2f(3.9f, 7.2f), kCursorModeAuto);
    EXPECT_EQ(s_Counts.hotX, 3);
    EXPECT_EQ(s_Counts.hotY, 7);
}

TEST_F(CursorImages, SoftwareCursorHidesSystemCursorAndRebuildsAfterTextureIsGone)
{
    SetCursor(AsTexture(small), Vector2f(2.0f, 3.0f), kCursorModeForceSoftware);
    EXPECT_EQ(s_Counts.hidden, 1);
    EXPECT_EQ(s_Counts.created, 0);
    EXPECT_EQ(GetCursorTexture(), AsTexture(small));
    EXPECT_FLOAT_EQ(GetCursorHotspot().x, 2.0f);
    small.alive = false;
    FakeTexture replacement{7, 71, 16, true};
    s_Textures.push_back(&replacement);
    SetCursor(AsTexture(replacement), Vector2f(2.0f, 3.0f), kCursorModeForceSoftware);
    EXPECT_EQ(GetCursorTexture(), AsTexture(replacement));
}

TEST_F(CursorImages, NoTextureRestoresDefaultInEveryMode)
{
    // Before any default the record is all zero: a null cursor is selected.
    SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeForceSoftware);
    EXPECT_EQ(s_Counts.lastSet, nullptr);
    SetDefaultCursor(nullptr, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(s_Counts.lastSet, GetSystemCursor());
    SetCursor(AsTexture(small), Vector2f(0.0f, 0.0f), kCursorModeAuto);
    SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeAuto);
    EXPECT_EQ(s_Counts.lastSet, GetSystemCursor());
    // The system cursor is never freed; the cached one is, at clean-up.
    CleanupCursors();
    EXPECT_EQ(s_Counts.freed, 1);
}

TEST_F(CursorImages, DefaultCursorFromTextureReplacesAndFreesThePrevious)
{
    SetDefaultCursor(AsTexture(small), Vector2f(0.0f, 0.0f));
    SetDefaultCursor(AsTexture(large), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(s_Counts.created, 2);
    EXPECT_EQ(s_Counts.freed, 1);
    EXPECT_EQ(GetDefaultCursorTexture(), AsTexture(large));
}

TEST_F(CursorImages, SmallCursorsUseTheStack)
{
    SetCursor(AsTexture(small), Vector2f(0.0f, 0.0f), kCursorModeAuto);
    EXPECT_TRUE(LastCursorUsedStackBuffer());
    SetCursor(AsTexture(large), Vector2f(0.0f, 0.0f), kCursorModeAuto);
    EXPECT_FALSE(LastCursorUsedStackBuffer());
    EXPECT_EQ(s_Counts.firstByte, 31);
}
