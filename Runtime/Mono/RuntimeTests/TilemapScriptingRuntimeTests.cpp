// Scripted tiles against the real latest runtime: tile data asked once per affected cell after a
// batch, a throwing tile logged twice (the second with the tile's prefix and the asset), defaults
// when a tile writes nothing, callbacks that a tile class does not declare refused, the managed
// TileData layout matching the engine's, the class table rebuilt after a reload, and event 21
// making a new shared ITilemap.
#include "Modules/Tilemap/Bindings/TilemapBindings.h"
#include "Modules/Tilemap/TilemapScripting.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Modules/Tilemap/TilemapTestSupport.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs fixture scripts in a live Mono domain against native tilemaps and compares their log lines
// and returned strings with the native state. TilemapScripting builds a scene, installs the
// managed tile callbacks and makes script-object tiles. Its tests call the tile methods directly
// from native code or through a placement. TilemapApiScripting turns the direction round: C#
// methods receive wrappers of the native objects and drive them. The last test does so while chunk
// jobs are still in flight.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
class TilemapScripting : public ModuleScriptingTest
{
protected:
    TilemapScripting()
        : ModuleScriptingTest("KavriEngine.TilemapModule.dll", "KavriTestTilemapFixtures.dll", RegisterTilemapBindings, ReleaseTilemapScriptingClasses)
    {
    }
    void SetUp() override
    {
        // A skip or a fatal failure inside the base SetUp only returns from that function, so both
        // are checked again here before the runtime is used.
        ModuleScriptingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        scene.reset(new TilemapScene());
        SetTilemapTileCallbacks(GetManagedTileCallbacks());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp was skipped or failed, so this has to work
        // with no tiles and a null scene. Tiles are found again by id, which lets one that is
        // already gone be passed over instead of deleted twice.
        for (int32_t id : m_Tiles)
            if (Object* object = FindObjectByInstanceID(id))
                DeleteObject(object);
        m_Tiles.clear();
        // The scene goes after the tiles placed in it and before the base class takes down its
        // part.
        scene.reset();
        ModuleScriptingTest::TearDown();
    }
    // A tile asset: a script object of the fixture class with its managed instance.
    int32_t MakeTile(const char* className)
    {
        // The order matters: the script cache tells the object which managed class it has, so it
        // is set before the managed instance is created.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        MonoClass* klass = MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Tilemaps", className);
        // EXPECT is used because ASSERT needs a function that returns void, and this one returns
        // the tile's id.
        EXPECT_NE(nullptr, klass) << className;
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        // TearDown deletes what is listed here, so a test does not delete its tiles itself.
        m_Tiles.push_back(behaviour->GetInstanceID());
        return behaviour->GetInstanceID();
    }

    std::unique_ptr<TilemapScene> scene;
    std::vector<int32_t> m_Tiles;
};
}

TEST_F(TilemapScripting, TheManagedTileDataLayoutMatches)
{
    const TilemapScriptingClasses* classes = GetTilemapScriptingClasses();
    ASSERT_NE(nullptr, classes);
    EXPECT_NE(nullptr, classes->itilemapClass);
    EXPECT_NE(nullptr, classes->tileBaseClass);
    EXPECT_NE(nullptr, classes->refreshTile);
    EXPECT_TRUE(CheckTileDataLayout(classes->tileDataClass));
    // Comparing the pointers shows that the table is kept between requests and not built anew for
    // each one.
    EXPECT_EQ(classes, GetTilemapScriptingClasses()) << "a second request keeps the table";
}

TEST_F(TilemapScripting, ABatchAsksEachAffectedCellOnceAfterBothPlacements)
{
    const int32_t tile = MakeTile("NeighbourTile");
    // The right cell is placed first, yet the log is expected as 0,0 and then 1,0. Two lines for
    // two adjacent cells show that neither was asked a second time because of its neighbour.
    const int3_storage positions[] = {{1, 0, 0}, {0, 0, 0}};
    const int32_t assets[] = {tile, tile};
    scene->tilemap->SetTileAssets(positions, 2, assets, 2);
    EXPECT_EQ(Take(), (Lines{"GetTileData 0,0", "GetTileData 1,0"}));
}

TEST_F(TilemapScripting, AThrowingTileIsLoggedTwiceAndLeavesTheRecord)
{
    const int32_t tile = MakeTile("ThrowingTile");
    // The tile is placed before the capture starts, so anything logged during placement stays out
    // of the two reports counted below.
    scene->tilemap->SetTileAsset(int3_storage{0, 0, 0}, tile);
    LogTestCapture capture;
    TileData data;
    // 77 is a marker. A successful call would replace it, as the quiet tile's test shows by
    // getting 0, so finding 77 afterwards proves the caller's record was not written.
    data.m_Flags = 77;
    EXPECT_FALSE(CallTileGetTileData(tile, int3_storage{0, 0, 0}, *scene->tilemap, data));
    EXPECT_EQ(77, data.m_Flags) << "what the method wrote before throwing is discarded";
    std::vector<CapturedListenerCall> exceptions;
    // Only entries carrying the text of the fixture's exception are kept, so unrelated log output
    // cannot change the count.
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.find("no data here") != std::string::npos)
            exceptions.push_back(call);
    ASSERT_EQ(2u, exceptions.size());
    // The order of the reports is fixed: the plain exception must lack the prefix, and the second
    // must start with it, since find has to return 0 and not just any position.
    EXPECT_EQ(std::string::npos, exceptions[0].text.find("Error running GetTileData for new Tile"));
    EXPECT_EQ(0u, exceptions[1].text.find("Error running GetTileData for new Tile"));
    EXPECT_EQ(tile, exceptions[1].instanceID);
}

TEST_F(TilemapScripting, DefaultsWhenATileWritesNothingAndUndeclaredCallbacksAreRefused)
{
    const int32_t quiet = MakeTile("QuietTile");
    TileData data;
    // Flags 5 and a transparent black colour differ from the defaults, so the 0 and opaque white
    // expected below can only come from the call.
    data.m_Flags = 5;
    data.m_Color = ColorRGBAf(0, 0, 0, 0);
    ASSERT_TRUE(CallTileGetTileData(quiet, int3_storage{0, 0, 0}, *scene->tilemap, data));
    EXPECT_EQ(0, data.m_Sprite.GetInstanceID());
    EXPECT_TRUE(data.m_Color == ColorRGBAf(1, 1, 1, 1));
    // A tolerance of 0 accepts nothing but the exact identity matrix.
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::identity, data.m_Transform, 0.0f));
    EXPECT_EQ(0, data.m_GameObject.GetInstanceID());
    EXPECT_EQ(0, data.m_Flags);
    EXPECT_EQ(0, data.m_ColliderType);

    const int32_t refreshOnly = MakeTile("RefreshOnlyTile");
    TileData untouched;
    untouched.m_Flags = 3;
    // A refused call returns false and keeps the caller's value 3, whereas the quiet tile's call
    // succeeded and reset 5 to 0. Callers can therefore tell "no such method" from "method wrote
    // nothing".
    EXPECT_FALSE(CallTileGetTileData(refreshOnly, int3_storage{0, 0, 0}, *scene->tilemap, untouched));
    EXPECT_EQ(3, untouched.m_Flags);
    EXPECT_TRUE(CallTileRefreshTile(refreshOnly, int3_storage{2, 3, 0}, *scene->tilemap));
    // The log is read here for the first time in this test, so the single line also shows that the
    // two calls before the refresh logged nothing.
    EXPECT_EQ(Take(), (Lines{"RefreshTile 2,3"}));

    const int32_t full = MakeTile("FullTile");
    TileAnimationParams params;
    // Speed 9 is replaced by the default 1 although the tile sets nothing, just as with the tile
    // data above.
    params.m_AnimationSpeed = 9;
    ASSERT_TRUE(CallTileGetTileAnimationData(full, int3_storage{0, 0, 0}, *scene->tilemap, params));
    EXPECT_TRUE(params.m_AnimatedSprites.empty());
    EXPECT_EQ(1.0f, params.m_AnimationSpeed);
    EXPECT_EQ(0.0f, params.m_AnimationStartTime);
    EXPECT_FALSE(CallTileGetTileAnimationData(quiet, int3_storage{0, 0, 0}, *scene->tilemap, params));
}

TEST_F(TilemapScripting, TheClassTableIsRebuiltAfterAReload)
{
    // Makes sure a table exists, so that the release below has something to drop.
    ASSERT_NE(nullptr, GetTilemapScriptingClasses());
    // What the script manager runs around a reload.
    ReleaseTilemapScriptingClasses();
    BuildTilemapScriptingClasses();
    const TilemapScriptingClasses* rebuilt = GetTilemapScriptingClasses();
    ASSERT_NE(nullptr, rebuilt);
    // The contents are checked and not the address, because a rebuilt table may well sit where the
    // old one was.
    EXPECT_NE(nullptr, rebuilt->getTileData);
    EXPECT_NE(nullptr, rebuilt->tileDataClass);
}

TEST_F(TilemapScripting, EventTwentyOneMakesANewSharedITilemap)
{
    // Raw object addresses can be compared in this test because the Boehm collector, which this
    // runtime library uses, does not move objects.
    MonoObject* first = GetITilemapInstance(*scene->tilemap);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetITilemapInstance(*scene->tilemap)) << "shared while held";
    // Raising the event drops the shared object, so the next request has to make another one
    // instead of returning the first.
    GetEngineEventCallbacks().neverRaised21.Invoke();
    MonoObject* second = GetITilemapInstance(*scene->tilemap);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
}

namespace
{
// Calls static methods of the fixture class TilemapApi, which report what they saw as one string.
// Tests compare that string as a whole and then look at the native object for what the script
// changed.
class TilemapApiScripting : public TilemapScripting
{
protected:
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* fixtures = runtime.FindClass(m_FixturesImage, "KavriTest.Tilemaps", "TilemapApi");
        EXPECT_NE(fixtures, nullptr);
        std::string failure;
        // The overload is picked by the number of arguments, and the null target means the method
        // must be static. Managed objects are passed as they are, while value types need a pointer
        // to their storage.
        MonoObject* result = runtime.Invoke(runtime.FindMethod(fixtures, method, int(arguments.size())), nullptr, arguments.data(), &failure);
        EXPECT_TRUE(failure.empty()) << method << ": " << failure;
        // The result is read as a string without a check, so a fixture method called this way must
        // return a string or null. Null becomes "(null)".
        return result != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(result)) : std::string("(null)");
    }
    MonoObject* Wrap(int32_t instanceID) { return GetOrCreateScriptingWrapper(FindObjectByInstanceID(instanceID)); }
};
}

TEST_F(TilemapApiScripting, BlocksAndArraysOfTilesCrossInBothDirections)
{
    const int32_t quiet = MakeTile("QuietTile");
    const int32_t full = MakeTile("FullTile");
    LogTestCapture capture;
    const std::string result = Call("Blocks", {GetOrCreateScriptingWrapper(scene->tilemap), Wrap(quiet), Wrap(full)});
    // Block order is x fastest within a layer here (one layer); the short block is refused with
    // its message, a negative size walks left, a negative read size is empty, three positions
    // with two tiles set two cells, and the used tiles fill as much of the array as it holds.
    EXPECT_EQ(result, "QuietTile,FullTile,-,FullTile | -,-,-,- | QuietTile,FullTile |  | QuietTile,FullTile,- | 1:QuietTile 2:QuietTile,FullTile,-,-");
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Number of tiles passed in does not match block dimensions."));
}

TEST_F(TilemapApiScripting, FlagsBoundsOrientationAndTheLayoutGrid)
{
    const int32_t quiet = MakeTile("QuietTile");
    EXPECT_EQ(Call("Cells", {GetOrCreateScriptingWrapper(scene->tilemap), Wrap(quiet)}), "2 none 1,1 1,1 4 grid");
    // Reading element (0, 3) from the native matrix shows that the script's change reached the
    // engine object and not only the managed side.
    EXPECT_FLOAT_EQ(4.0f, scene->tilemap->GetOrientationMatrix().Get(0, 3));
}

TEST_F(TilemapApiScripting, RendererPropertiesAreClampedAndTheMaskModeReachesTheSheet)
{
    TilemapRenderer* renderer = scene->objects.Make<TilemapRenderer>();
    // The component is added before its wrapper is handed to the script, so the script works on a
    // renderer that already belongs to the tilemap's object.
    scene->tilemapObject->AddComponentInternal(renderer);
    EXPECT_EQ(Call("Renderer", {GetOrCreateScriptingWrapper(renderer)}), "1,5,1 0 7 TopRight VisibleInsideMask None");
    EXPECT_EQ(kTilemapSortTopRight, renderer->GetSortOrder());
    const PropertySheet& sheet = renderer->GetWritablePropertySheet();
    const int entry = sheet.FindEntry(PropertyNameToID("_MaskInteraction"), kPropertyKindFloat);
    // A negative index means the property is not in the sheet, so the test stops here before using
    // it to read a value.
    ASSERT_GE(entry, 0);
    EXPECT_EQ(0.0f, sheet.GetFloatAt(entry)) << "an unknown mode draws without interaction";
}

// A script edits tiles from a camera callback while the renderer's gather jobs read them (1 and
// 4 workers): the edit waits for them, so each pass builds exactly the tiles there were when it
// was scheduled, and the script's edit shows in the next pass.
TEST_F(TilemapApiScripting, ACameraCallbackEditsTilesWhileTheChunkJobsRun)
{
    for (int workers : {1, 4})
    {
        // A queue is created only if none is running, and only that one is destroyed at the end.
        // With a queue already present both rounds use it, and 1 and 4 are then mere labels in the
        // failure messages.
        const bool ownQueue = !HasJobQueue();
        if (ownQueue)
            CreateJobQueue("Tilemap Test Jobs", "Tilemap Test Worker", workers);
        {
            Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
            ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
            Sprite* sprite = scene->objects.Make<Sprite>();
            sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 4.0f, Vector4f(0, 0, 0, 0));
            Call("UseSprite", {GetOrCreateScriptingWrapper(sprite)});
            TilemapRenderer* renderer = scene->objects.Make<TilemapRenderer>();
            scene->tilemapObject->AddComponentInternal(renderer);
            renderer->OnDidAddComponent(scene->tilemap);
            const int32_t tile = MakeTile("SpriteTile");
            std::vector<int32_t> assets(64 * 64, tile);
            scene->tilemap->SetTileAssetsBlock(int3_storage{0, 0, 0}, int3_storage{64, 64, 1}, assets.data(), assets.size());
            Matrix4x4f camera;
            // The view reaches from -1 to 65 around a block of 64 by 64 cells, so the whole block
            // lies inside it. A culled chunk would lower the number of tiles counted below.
            camera.SetOrtho(-1, 65, -1, 65, -10, 10);
            MonoObject* tilemapObject = GetOrCreateScriptingWrapper(scene->tilemap);
            MonoObject* tileObject = Wrap(tile);
            // Stays at 4096 for all rounds, because each round removes one tile and puts it back
            // before the next starts.
            uint32_t expected = 64 * 64;
            for (int iteration = 0; iteration < 16; ++iteration)
            {
                // Existing chunks are dropped so that PrepareChunks has to schedule new gather
                // jobs. Chunks kept from the last round would leave no job for the edit to collide
                // with.
                renderer->InvalidateAllChunks();
                renderer->ReleaseAllChunks();
                renderer->PrepareChunks(camera);
                // Picks another cell in each round: round 10 gives x = 10 and y = 70 % 64 = 6.
                int32_t x = iteration % 64, y = (iteration * 7) % 64;
                bool put = false;
                // The array holds the addresses of x, y and put, not their values, so setting put
                // to true later changes the second call without filling the array again.
                void* arguments[5] = {tilemapObject, tileObject, &x, &y, &put};
                MonoTestRuntime& runtime = MonoTestRuntime::Get();
                MonoClass* fixtures = runtime.FindClass(m_FixturesImage, "KavriTest.Tilemaps", "TilemapApi");
                std::string failure;
                runtime.Invoke(runtime.FindMethod(fixtures, "EditFromCamera", 5), nullptr, arguments, &failure);
                EXPECT_TRUE(failure.empty()) << failure;
                uint32_t built = 0;
                for (const auto& slot : renderer->GetChunks())
                {
                    // The job writes tileCount, so it may be read only once the build is finished.
                    slot.value->data->WaitForBuild();
                    built += slot.value->data->tileCount;
                }
                // The tile is already gone from the map here, yet 4096 is expected. An edit that
                // did not wait could give 4095.
                EXPECT_EQ(expected, built) << workers << " workers, iteration " << iteration;
                EXPECT_EQ(0, scene->tilemap->GetTileAsset(int3_storage{x, y, 0})) << "the script's edit took";
                put = true;
                runtime.Invoke(runtime.FindMethod(fixtures, "EditFromCamera", 5), nullptr, arguments, &failure);
            }
            // Chunks and tiles are released while the renderer is still attached. The renderer was
            // added last, so the highest index is the one to remove.
            renderer->ReleaseAllChunks();
            scene->tilemap->ClearAllTiles();
            scene->tilemapObject->RemoveComponentAtIndex(scene->tilemapObject->GetComponentCount() - 1);
            DeleteObject(renderer);
            // The scene lives on into the next round and its own cleanup, so it must forget the
            // renderer that was just deleted or it would delete it again.
            scene->objects.Disown(renderer);
            DeleteObject(texture);
        }
        // Comes after the inner block, when the chunks that ran jobs on this queue have been
        // released.
        if (ownQueue)
            DestroyJobQueue();
    }
}
