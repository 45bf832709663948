// Sprite atlases: the packed sprites by name, the placement lookup and its stored form, and the
// manager: registration by tag, two atlases for one sprite, requests and their dispatch, a
// registration from inside the request, the purge of atlases that went away.
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace
{
// Exercises the atlas and the manager without a scripting runtime. Small helpers build atlases and
// sprites with chosen tags and keys, and the fixture owns a manager of its own whose request
// function is replaced by one that records each tag. Two fixture fields steer that function:
// whether it claims to listen, and which atlas, if any, it registers from inside the call. The
// atlas tests cover names, placements and a write and read back; the manager tests drive lookups,
// registrations and Update by hand, where the player loop would otherwise call it.
SpriteRenderDataKey Key(uint32_t a, int64_t b)
{
    SpriteRenderDataKey key;
    key.first = GUID(a, a + 1, a + 2, a + 3);
    key.second = b;
    return key;
}

SpriteAtlas* MakeAtlas(const char* tag)
{
    SpriteAtlas* atlas = ProduceSpriteTestObject<SpriteAtlas>();
    atlas->m_Tag = EngineString(tag, kMemString);
    return atlas;
}

// The default key is shared by the sprites that do not choose one, so an atlas with a placement
// under (1, 1) serves them all.
Sprite* MakeSprite(const char* name, std::vector<const char*> tags, SpriteRenderDataKey key = Key(1, 1))
{
    Sprite* sprite = ProduceSpriteTestObject<Sprite>();
    sprite->SetName(name);
    for (const char* tag : tags)
        sprite->m_AtlasTags.push_back(EngineString(tag, kMemString));
    sprite->m_RenderDataKey = key;
    return sprite;
}

// The manager under test with the managed request replaced.
struct ManagerFixture : ::testing::Test
{
    void SetUp() override
    {
        // The request function is a plain function pointer and carries no context, so it reaches
        // the running fixture through this static. It is set before the function is installed.
        s_Fixture = this;
        manager.SetRequestFunction(Request);
    }
    void TearDown() override { s_Fixture = nullptr; }
    static bool Request(const EngineString& tag, void** exception)
    {
        s_Fixture->asked.push_back(tag.c_str());
        *exception = nullptr;
        // Registering here happens while DispatchAtlasRequests is still walking its tags, which is
        // the nested case the manager has to withstand.
        if (s_Fixture->registerOnRequest != 0)
            s_Fixture->manager.Register(s_Fixture->registerOnRequest);
        return s_Fixture->listening;
    }
    SpriteAtlasManager manager;
    std::vector<std::string> asked;
    bool listening = true;
    int32_t registerOnRequest = 0;
    static ManagerFixture* s_Fixture;
};
ManagerFixture* ManagerFixture::s_Fixture = nullptr;
}

TEST(SpriteAtlas, PackedSpritesByNameMatchExactlyAndInOrder)
{
    SpriteAtlas* atlas = MakeAtlas("a");
    // Sprites 100 to 103 line up by position with the first four names below.
    for (int i = 0; i < 4; ++i)
        atlas->m_PackedSprites.push_back(PPtr<Sprite>(100 + i));
    for (const char* name : {"hero", "Hero", "hero", "heroic"})
        atlas->m_PackedSpriteNamesToIndex.push_back(EngineString(name, kMemString));
    // More names than sprites: the extra name is never read as a sprite.
    atlas->m_PackedSpriteNamesToIndex.push_back(EngineString("hero", kMemString));
    struct Case
    {
        const char* name;
        bool firstOnly;
        std::vector<int32_t> expected;
    };
    // "hero" matches positions 0 and 2, giving 100 and 102, and "Hero" only position 1. "her" is a
    // mere prefix and "HERO" differs in case, so both find nothing. The fifth name has no sprite,
    // so no 104 appears.
    const Case cases[] = {{"hero", false, {100, 102}}, {"hero", true, {100}}, {"Hero", false, {101}}, {"her", false, {}}, {"HERO", false, {}},
        {"heroic", true, {103}}};
    for (const Case& c : cases)
    {
        dynamic_array<PPtr<Sprite>> out(kMemTempAlloc);
        // An entry placed beforehand shows that results are appended; the collected ids therefore
        // start at index 1.
        out.push_back(PPtr<Sprite>(7));
        atlas->GetPackedSpritesByName(out, EngineString(c.name, kMemTempAlloc), c.firstOnly);
        std::vector<int32_t> ids;
        for (size_t i = 1; i < out.size(); ++i)
            ids.push_back(out[i].GetInstanceID());
        EXPECT_EQ(out[0].GetInstanceID(), 7) << "out is not cleared";
        EXPECT_EQ(ids, c.expected) << c.name << " " << c.firstOnly;
    }
    DestroySpriteTestObject(atlas);
}

TEST(SpriteAtlas, PlacementsRoundTripAndAKeyStoredTwiceKeepsItsFirstValue)
{
    SpriteAtlas* atlas = MakeAtlas("props");
    atlas->m_IsVariant = true;
    for (uint32_t i = 0; i < 20; ++i)
    {
        // Each round makes a new key, from (0, -5) to (190, 14), so all 20 entries are stored and
        // negative second parts are covered too.
        SpriteAtlasData& data = atlas->m_RenderDataMap[Key(i * 10, int64_t(i) - 5)];
        data.textureRect = Rectf(float(i), 0, 8, 8);
        data.settingsRaw = i;
    }
    // The second value of a key already there is dropped.
    atlas->m_RenderDataMap[Key(0, -5)].settingsRaw = 999;
    // The 999 went into the scratch value, so the entry keeps the 0 written in the first round.
    EXPECT_EQ(atlas->m_RenderDataMap.Find(Key(0, -5))->settingsRaw, 0u);

    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*atlas);
    SpriteAtlas* loaded = ProduceSpriteTestObject<SpriteAtlas>();
    ReadWithStreamTransfer(*loaded, bytes, 0);
    EXPECT_EQ(loaded->GetTag(), EngineString("props", kMemTempAlloc));
    EXPECT_TRUE(loaded->IsVariant());
    ASSERT_EQ(loaded->m_RenderDataMap.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i)
    {
        // The lookup goes through a sprite that carries the key, as real callers do, and shows
        // that the index was rebuilt while reading.
        Sprite* sprite = MakeSprite("s", {}, Key(i * 10, int64_t(i) - 5));
        const SpriteAtlasData* found = loaded->FindRenderData(*sprite);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->textureRect.x, float(i));
        EXPECT_EQ(found->settingsRaw, i);
        DestroySpriteTestObject(sprite);
    }
    // No stored key begins with 5, since the first parts are multiples of 10. The entry for i = 10
    // shares the second part 5 and must still not match.
    Sprite* absent = MakeSprite("absent", {}, Key(5, 5));
    EXPECT_FALSE(loaded->HasRenderData(*absent));
    EXPECT_FALSE(MakeAtlas("empty")->HasRenderData(*absent));
    DestroySpriteTestObject(absent);
    DestroySpriteTestObject(atlas);
    DestroySpriteTestObject(loaded);
}

TEST_F(ManagerFixture, TwoAtlasesOfOneTagBindTheFirstRegisteredAndLookupsWarn)
{
    SpriteAtlas* first = MakeAtlas("ui");
    SpriteAtlas* second = MakeAtlas("ui");
    first->m_RenderDataMap[Key(1, 1)].textureRect = Rectf(3, 4, 5, 6);
    Sprite* waiting = MakeSprite("Button", {"ui"});
    // The lookup fails because nothing is registered yet, and that failure is what puts the sprite
    // on the waiting list.
    EXPECT_EQ(manager.FindAtlasForSprite(*waiting), nullptr);
    EXPECT_TRUE(manager.IsWaiting(EngineString("ui", kMemTempAlloc)));
    EXPECT_TRUE(manager.AreRequestsPending());

    manager.Register(first->GetInstanceID());
    // By now the waiting list under "ui" has been taken by the first atlas, so this registration
    // binds nothing.
    manager.Register(second->GetInstanceID());
    manager.Register(second->GetInstanceID());
    EXPECT_EQ(manager.GetAtlases(EngineString("ui", kMemTempAlloc))->size(), 2u) << "a second registration adds nothing";
    // The waiting sprite was bound to the first one, with its placement.
    EXPECT_EQ(waiting->m_SpriteAtlas, first->GetInstanceID());
    // The width is the third value of the rectangle (3, 4, 5, 6) stored under the default key.
    EXPECT_EQ(waiting->GetRenderData().textureRect.width, 5.0f);
    EXPECT_FALSE(manager.IsWaiting(EngineString("ui", kMemTempAlloc)));

    // A later lookup: the lower instance id, with the warning naming both atlases' tags.
    Sprite* later = MakeSprite("Icon", {"ui"});
    LogTestCapture capture;
    // Ids need not rise in creation order, so the expected atlas is worked out by comparing them.
    SpriteAtlas* lower = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    EXPECT_EQ(manager.FindAtlasForSprite(*later), lower);
    EXPECT_NE(capture.AllPrinted().find("Sprite Icon matches more than one atlases (ui,ui,). Default to first atlas."), std::string::npos)
        << capture.AllPrinted();
    // One tag listed twice with one atlas: no warning.
    Sprite* twice = MakeSprite("Twice", {"solo", "solo"});
    SpriteAtlas* solo = MakeAtlas("solo");
    manager.Register(solo->GetInstanceID());
    LogTestCapture quiet;
    EXPECT_EQ(manager.FindAtlasForSprite(*twice), solo);
    EXPECT_EQ(quiet.AllPrinted().find("matches more than one"), std::string::npos);
    for (Sprite* s : {waiting, later, twice})
        DestroySpriteTestObject(s);
    for (SpriteAtlas* a : {first, second, solo})
        DestroySpriteTestObject(a);
}

TEST_F(ManagerFixture, RequestsAreBatchedSortedAndKeptWhenNobodyListens)
{
    Sprite* a = MakeSprite("A", {"zeta"});
    Sprite* b = MakeSprite("B", {"alpha", "zeta"});
    Sprite* c = MakeSprite("C", {"alpha"});
    // The queue receives "zeta" from A and "alpha" from B. B's "zeta" and C's "alpha" are already
    // waiting and add only the sprite's id.
    for (Sprite* s : {a, b, c})
        EXPECT_EQ(manager.FindAtlasForSprite(*s), nullptr);
    EXPECT_EQ(manager.GetRequestedTags().size(), 2u) << "a tag already waiting is not queued again";

    listening = false;
    {
        LogTestCapture capture;
        manager.Update();
        // Sorting puts "alpha" first, and the refusal there stops the pass before "zeta".
        EXPECT_EQ(asked, (std::vector<std::string>{"alpha"})) << "no call for the later tags";
        EXPECT_NE(capture.AllPrinted().find("SpriteAtlasManager.atlasRequested wasn't listened to while alpha requested."), std::string::npos);
    }
    // The refused pass leaves both tags queued and clears only the flag, so the second Update
    // below asks for nothing.
    EXPECT_EQ(manager.GetRequestedTags().size(), 2u);
    EXPECT_FALSE(manager.AreRequestsPending());
    manager.Update();
    EXPECT_EQ(asked.size(), 1u) << "nothing pending: nothing asked";

    // The next new request sends the whole queue, in tag order.
    listening = true;
    asked.clear();
    Sprite* d = MakeSprite("D", {"beta"});
    // "beta" is new, so it joins the two kept tags and sets the pending flag again.
    manager.FindAtlasForSprite(*d);
    manager.Update();
    EXPECT_EQ(asked, (std::vector<std::string>{"alpha", "beta", "zeta"}));
    EXPECT_TRUE(manager.GetRequestedTags().empty());

    // Without recording, a sprite that finds nothing queues nothing.
    manager.SetRecordRequests(false);
    // With recording off, the failed lookup returns before touching either the waiting list or the
    // queue.
    Sprite* e = MakeSprite("E", {"gamma"});
    manager.FindAtlasForSprite(*e);
    EXPECT_FALSE(manager.AreRequestsPending());
    EXPECT_FALSE(manager.IsWaiting(EngineString("gamma", kMemTempAlloc)));
    for (Sprite* s : {a, b, c, d, e})
        DestroySpriteTestObject(s);
}

TEST_F(ManagerFixture, AListenerRegisteringInsideTheRequestBindsTheWaitingSprites)
{
    SpriteAtlas* atlas = MakeAtlas("late");
    Sprite* first = MakeSprite("First", {"late"});
    Sprite* second = MakeSprite("Second", {"late"});
    manager.FindAtlasForSprite(*first);
    manager.FindAtlasForSprite(*second);
    // The request function will register this atlas when asked for "late", so a single Update both
    // asks and binds.
    registerOnRequest = atlas->GetInstanceID();
    manager.Update();
    // Two sprites wait under one tag, yet it is asked for once.
    EXPECT_EQ(asked, (std::vector<std::string>{"late"}));
    EXPECT_EQ(first->m_SpriteAtlas, atlas->GetInstanceID());
    EXPECT_EQ(second->m_SpriteAtlas, atlas->GetInstanceID());
    DestroySpriteTestObject(first);
    DestroySpriteTestObject(second);
    DestroySpriteTestObject(atlas);
}

TEST_F(ManagerFixture, AtlasesThatWentAwayAreSkippedAndPurged)
{
    SpriteAtlas* atlas = MakeAtlas("gone");
    manager.Register(atlas->GetInstanceID());
    // The manager is not told of the destruction, so its list still holds the id until a lookup
    // fails to resolve it.
    DestroySpriteTestObject(atlas);
    Sprite* sprite = MakeSprite("S", {"gone"});
    // This lookup skips the dead id, marks the purge as needed and, with no candidate left,
    // records a request.
    EXPECT_EQ(manager.FindAtlasForSprite(*sprite), nullptr);
    EXPECT_TRUE(manager.IsWaiting(EngineString("gone", kMemTempAlloc))) << "a sprite asking again queues a new request";
    manager.Update();
    // The only id under the tag was dropped, so the whole entry is gone and the result is null,
    // not an empty list.
    EXPECT_EQ(manager.GetAtlases(EngineString("gone", kMemTempAlloc)), nullptr);
    // Registering nothing does nothing.
    manager.Register(0);
    // The first id is the reserved 0, the second one belongs to no object; both return before the
    // tables are touched.
    manager.Register(123456789);
    DestroySpriteTestObject(sprite);
}
