// Sprites against the real latest runtime: a listener of SpriteAtlasManager.atlasRequested that
// registers its atlas from inside the request binds the waiting sprites before the request
// returns, and one that throws is logged with the atlas prefix; the atlas's properties reach scripts and its lookups hand out bound copies; and the SpriteMask calls raise a
// NullReferenceException with an empty message on a mask whose native object is gone.
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskBindings.h"
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/SpriteBindings.h"
#include "Runtime/2D/Sorting/SortingGroupBindings.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasBindings.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Builds native sprite objects, wraps them for managed code and lets static fixture methods act on
// them, then checks both the text those methods return and the native fields they changed. Make
// produces the native object, GetOrCreateScriptingWrapper its managed side, and Call or
// CallForString runs the fixture method by name. A test owns the native objects it makes and has
// to delete them itself, since nothing in the fixture class keeps track of them. The atlas
// requests go through one manager shared by the whole runtime, so a test that adds a listener must
// also remove it before it ends.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// Handed to the base fixture as its registration step. The managed module under test is the
// SpriteMask one, but the fixture methods also touch atlases, sorting groups and physics shapes,
// and a managed call whose native side is not registered cannot be resolved by the runtime.
void RegisterSpriteCalls()
{
    RegisterSpritePhysicsShapeBindings();
    RegisterSpriteMaskInternalCalls();
    RegisterSpriteAtlasBindings();
    RegisterSortingGroupBindings();
}
// Fills the last constructor argument of the base fixture. It does nothing, so what
// RegisterSpriteCalls registered is not undone through this callback.
void FreeNothing() {}

class SpritesScripting : public ModuleScriptingTest
{
protected:
    SpritesScripting() : ModuleScriptingTest("KavriEngine.SpriteMaskModule.dll", "KavriTestSpriteMaskFixtures.dll", RegisterSpriteCalls, FreeNothing) {}

    // Finds the method by name and argument count, then invokes it without a receiver, so it must
    // be static. Reference arguments are passed as the MonoObject pointer itself, value types as
    // the address of the value. An exception that leaves the method fails the test here but does
    // not stop it, and the result is still returned.
    MonoObject* Call(const char* method, std::vector<void*> arguments)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* fixtures = runtime.FindClass(m_FixturesImage, "KavriTest.Sprites", "SpriteFixtures");
        // An EXPECT, because the ASSERT macros return without a value and so do not compile in a
        // function that returns a pointer.
        EXPECT_NE(fixtures, nullptr);
        std::string failure;
        MonoObject* result = runtime.Invoke(runtime.FindMethod(fixtures, method, int(arguments.size())), nullptr, arguments.data(), &failure);
        EXPECT_TRUE(failure.empty()) << method << ": " << failure;
        return result;
    }
    // Casts the result to a string without a check, so the fixture method named here must return a
    // string or null. Null becomes "(null)", which turns a missing result into a readable
    // mismatch.
    std::string CallForString(const char* method, std::vector<void*> arguments)
    {
        MonoObject* result = Call(method, arguments);
        return result != nullptr ? MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(result)) : std::string("(null)");
    }
    // Makes a native object outside any scene or file. The instance ID is assigned before anything
    // refers to the object, because PPtr and m_SpriteAtlas hold IDs and not pointers. The caller
    // owns the result.
    template<class T>
    T* Make()
    {
        EnsureEngineClassesNumbered();
        T* object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(object);
        object->Reset();
        return object;
    }
};
}

TEST_F(SpritesScripting, AListenerRegisteringInsideTheRequestBindsTheWaitingSprites)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    ASSERT_NE(manager, nullptr) << "made at runtime initialisation";
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->m_Tag = EngineString("late", kMemString);
    atlas->m_IsVariant = true;
    // One entry is enough for the count that AtlasTag reads back: "late/1/True" is the tag, the
    // number of packed sprites and the variant flag set above.
    atlas->m_PackedSprites.push_back(PPtr<Sprite>(0));
    Sprite* sprite = Make<Sprite>();
    sprite->SetName("Waiting");
    // The tag has to equal the atlas's tag, as it is the name under which the sprite's atlas is
    // requested.
    sprite->m_AtlasTags.push_back(EngineString("late", kMemString));
    // Placement is stored under the sprite's own render data key. Its height of 4 is what the
    // sprite must show once it is bound.
    SpriteAtlasData& placement = atlas->m_RenderDataMap[sprite->GetRenderDataKey()];
    placement.textureRect = Rectf(1, 2, 3, 4);

    // The class table's namespaces hold the atlas's namespace, so its wrapper is a SpriteAtlas.
    ASSERT_NE(FindModuleClass("SpriteAtlas", "Core"), nullptr);
    MonoObject* managedAtlas = GetOrCreateScriptingWrapper(atlas);
    ASSERT_NE(managedAtlas, nullptr);
    EXPECT_EQ(CallForString("AtlasTag", {managedAtlas}), "late/1/True");

    // The atlas is not registered yet, so the lookup finds nothing. It also leaves the request
    // behind that Update raises below; the test makes no separate RecordAtlasRequest call.
    EXPECT_EQ(manager->FindAtlasForSprite(*sprite), nullptr);
    Call("ListenWith", {managedAtlas});
    manager->Update();
    // The listener's register call ran inside the request: the sprite is bound when it returns.
    EXPECT_EQ(Take(), (Lines{"requested late", "registered late"}));
    // The binding is kept as the atlas's instance ID, with 0 meaning no atlas.
    EXPECT_EQ(sprite->m_SpriteAtlas, atlas->GetInstanceID());
    EXPECT_EQ(sprite->GetRenderData().textureRect.height, 4.0f);
    EXPECT_TRUE(manager->GetRequestedTags().empty());
    // The event outlives this test, so a listener left on it would also answer the requests of
    // later tests.
    Call("StopListening", {});

    sprite->CleanupBeforeDestroy();
    DeleteObject(sprite);
    DeleteObject(atlas);
}

TEST_F(SpritesScripting, AThrowingListenerIsLoggedWithTheAtlasPrefixAndBindsNothing)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    ASSERT_NE(manager, nullptr);
    Sprite* sprite = Make<Sprite>();
    sprite->SetName("Waiting");
    sprite->m_AtlasTags.push_back(EngineString("broken", kMemString));
    // Records the request directly, without a lookup first, so that Update has a tag to raise.
    manager->RecordAtlasRequest(*sprite);
    Call("ListenThrowing", {});
    // Starts after the listener is in place, so the captured texts are those logged from Update
    // onwards.
    LogTestCapture capture;
    manager->Update();
    EXPECT_EQ(Take(), (Lines{"throwing for broken"}));
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The same text must also carry the listener's own message; other log entries are
    // passed over.
    bool logged = false;
    for (const std::string& text : capture.ListenedTexts())
        if (text.rfind(kSpriteAtlasListenerExceptionPrefix, 0) == 0)
            logged = logged || text.find("no atlas for broken") != std::string::npos;
    EXPECT_TRUE(logged) << "the exception under the atlas prefix";
    EXPECT_EQ(sprite->m_SpriteAtlas, 0);
    Call("StopListeningThrowing", {});

    sprite->CleanupBeforeDestroy();
    DeleteObject(sprite);
}

TEST_F(SpritesScripting, AtlasLookupsHandOutBoundCopiesAndLeaveThePackedSprites)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->m_Tag = EngineString("packed", kMemString);
    Sprite* packed = Make<Sprite>();
    packed->SetName("Packed");
    packed->Initialize(0, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, Vector4f(0, 0, 0, 0));
    Sprite* other = Make<Sprite>();
    other->SetName("Other");
    atlas->m_PackedSprites.push_back(PPtr<Sprite>(packed->GetInstanceID()));
    atlas->m_PackedSprites.push_back(PPtr<Sprite>(other->GetInstanceID()));
    // The names stand in the same order as the packed sprites, so index 0 is "Packed" in both
    // arrays.
    atlas->m_PackedSpriteNamesToIndex.push_back(EngineString("Packed", kMemString));
    atlas->m_PackedSpriteNamesToIndex.push_back(EngineString("Other", kMemString));
    // Gives placement data to the first sprite and none to the second. The height of 8 identifies
    // the atlas data on the copy.
    atlas->m_RenderDataMap[packed->GetRenderDataKey()].textureRect = Rectf(5, 6, 7, 8);
    MonoObject* managedAtlas = GetOrCreateScriptingWrapper(atlas);
    ASSERT_NE(managedAtlas, nullptr);

    // All, as far as the array reaches, by name, and the slots beyond stay empty.
    EXPECT_EQ(CallForString("CountCopies", {managedAtlas}), "2/1/1/True/True");
    MonoObject* first = Call("FirstCopy", {managedAtlas});
    ASSERT_NE(first, nullptr);
    Object* copyObject = GetNativeObjectOfWrapper(first);
    ASSERT_NE(copyObject, nullptr);
    // The static_cast below is unchecked, so the type is asserted first.
    ASSERT_TRUE(copyObject->IsDerivedFrom(&kTypeRecordSprite));
    Sprite* copy = static_cast<Sprite*>(copyObject);
    EXPECT_NE(copy, packed);
    EXPECT_EQ(copy->m_SpriteAtlas, atlas->GetInstanceID());
    EXPECT_EQ(copy->GetRenderData().textureRect.height, 8.0f);
    EXPECT_EQ(packed->m_SpriteAtlas, 0) << "the packed sprite itself is not bound";
    EXPECT_EQ(CallForString("GetSpritesIntoNull", {managedAtlas}), "System.ArgumentNullException");

    packed->CleanupBeforeDestroy();
    DeleteObject(packed);
    other->CleanupBeforeDestroy();
    DeleteObject(other);
    DeleteObject(atlas);
}

TEST_F(SpritesScripting, MaskCallsOnADestroyedMaskRaiseAnEmptyNullReference)
{
    SpriteMask* mask = Make<SpriteMask>();
    MonoObject* managed = GetOrCreateScriptingWrapper(mask);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(CallForString("TouchMask", {managed}), "none 0.2");
    mask->CleanupBeforeDestroy();
    DeleteObject(mask);
    // The wrapper outlives its native object, so the same call now raises. Nothing follows the
    // colon because the message is empty.
    EXPECT_EQ(CallForString("TouchMask", {managed}), "System.NullReferenceException:");
}

TEST_F(SpritesScripting, SortingGroupPropertiesReachTheGroupAndADestroyedOneRaises)
{
    SortingGroup* group = Make<SortingGroup>();
    MonoObject* managed = GetOrCreateScriptingWrapper(group);
    ASSERT_NE(managed, nullptr);
    struct Case
    {
        int32_t order;
        const char* read;
    };
    // The order is clamped to the signed 16-bit range before it is stored: -40000 becomes -32768
    // and 40000 becomes 32767, while 12 passes unchanged.
    for (const Case& c : {Case{12, "12 0"}, Case{-40000, "-32768 0"}, Case{40000, "32767 0"}})
    {
        // The runtime takes a value type by address through a non-const pointer, so the const case
        // is copied into a local.
        int32_t order = c.order;
        EXPECT_EQ(CallForString("TouchGroup", {managed, &order}), c.read);
    }
    EXPECT_EQ(group->GetSortingOrder(), 32767);
    group->CleanupBeforeDestroy();
    DeleteObject(group);
    int32_t order = 1;
    EXPECT_EQ(CallForString("TouchGroup", {managed, &order}), "System.NullReferenceException:");
}

TEST_F(SpritesScripting, PhysicsShapesReadIntoAListAndAnIndexOutsideRaises)
{
    Sprite* sprite = Make<Sprite>();
    dynamic_array<Vector2f> path(kMemTempAlloc);
    path.push_back(Vector2f(0, 0));
    path.push_back(Vector2f(1, 0));
    path.push_back(Vector2f(0.5f, 2));
    // With a single shape the one valid index is 0, which is why the messages for 1 and -1 both
    // give the bounds as 0-0.
    sprite->m_PhysicsShape.push_back(path);
    MonoObject* managed = GetOrCreateScriptingWrapper(sprite);
    ASSERT_NE(managed, nullptr);
    // The list's fields are found once the core library is loaded (as the script manager does).
    const CommonManagedClasses& common = GetCommonManagedClasses();
    ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    struct Case
    {
        int32_t index;
        const char* read;
    };
    for (const Case& c : {Case{0, "3: 0,0 1,0 0.5,2"}, Case{1, "System.IndexOutOfRangeException:Index (1) is out of bounds (0-0)"},
             Case{-1, "System.IndexOutOfRangeException:Index (-1) is out of bounds (0-0)"}})
    {
        int32_t index = c.index;
        EXPECT_EQ(CallForString("PhysicsShapeOf", {managed, &index}), c.read);
    }
    sprite->CleanupBeforeDestroy();
    DeleteObject(sprite);
}
