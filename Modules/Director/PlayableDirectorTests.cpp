// The director's stored form in both transfer kinds and its older versions, the binding and
// exposed-reference tables, and what the director does without a playable asset.
#include "Modules/Director/PlayableDirector.h"
#include "Modules/Director/PlayableDirectorFuzzSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The tests write directors to bytes, read those bytes into a second director and compare what
// arrives, both through the plain stream and through a type tree. Further tests drive the binding
// and exposed-reference tables directly, and run the playback calls on a director that has no
// playable asset. The fixture numbers the engine classes and makes sure a director manager exists
// before a test creates objects, and its object holder supplies the scene objects and directors.
// The seed test stands apart from the fixture: it builds one input for each of the four selector
// bytes, feeds them to the fuzz reader and can also write them to disk.
class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Class numbering comes first because the steps after it create engine objects.
        EnsureEngineClassesNumbered();
        // The manager outlives a single test, so it is created only when an earlier test has not
        // already done so.
        if (GetDirectorManager() == nullptr)
            CreateDirectorManager();
    }
    // Each call makes a separate director, so a read target starts without the bindings and
    // references of the director that was written.
    PlayableDirector* NewDirector() { return objects.Make<PlayableDirector>(); }

    SceneObjects objects;
};

// Writes `from` as a stream in both cases; only the reading side differs. The type-tree path
// generates its tree from the same director, so tree and bytes describe the same layout.
std::vector<uint8_t> ReadBack(PlayableDirector& from, PlayableDirector& into, bool typeTree)
{
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(from);
    if (!typeTree)
    {
        // The count returned by the read must equal the bytes written, so a field that is written
        // but not read, or read twice, shows up here even if the compared values happen to match.
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(into, bytes));
        return bytes;
    }
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(from, tree, 0);
    ReadWithTypeTree(into, tree, bytes);
    return bytes;
}

// Replaces the four bytes at `offset` and returns what stood there, so the caller can prove that
// the offset really pointed at an id. The copy goes through memcpy because the offset need not be
// aligned for an int32_t; `offset + 4` must not pass the end of the vector.
int32_t WriteID(std::vector<uint8_t>& bytes, size_t offset, int32_t id)
{
    int32_t old = 0;
    std::memcpy(&old, &bytes[offset], 4);
    std::memcpy(&bytes[offset], &id, 4);
    return old;
}
}

// Runs the same director contents through both readers, so that a field name or type that only the
// type tree depends on is tested as well as the raw byte order.
TEST_F(DirectorTest, StoredFormRoundTripsInBothTransferKinds)
{
    GameObject* keyA = objects.MakeGameObject("key a");
    GameObject* keyB = objects.MakeGameObject("key b");
    GameObject* value = objects.MakeGameObject("value");
    for (bool typeTree : {false, true})
    {
        SCOPED_TRACE(typeTree ? "type tree" : "stream");
        PlayableDirector* director = NewDirector();
        director->SetPlayOnAwake(false);
        director->SetWrapMode(kDirectorWrapLoop);
        director->SetUpdateMode(0);
        director->SetInitialTime(1.5);
        director->SetGenericBinding(keyA, value);
        // A key bound to null must survive as an entry of its own; the checks below use
        // HasGenericBinding to tell it from a key that was never bound.
        director->SetGenericBinding(keyB, nullptr);
        // The ids go in as 900, -5, 40 on purpose: the table must come back in ascending order,
        // whatever the order of insertion.
        director->SetReferenceValue(900, value);
        director->SetReferenceValue(-5, nullptr);
        director->SetReferenceValue(40, keyA);

        PlayableDirector* read = NewDirector();
        ReadBack(*director, *read, typeTree);
        EXPECT_FALSE(read->GetPlayOnAwake());
        EXPECT_EQ(kDirectorWrapLoop, read->GetWrapMode());
        EXPECT_EQ(0, read->GetUpdateMode());
        EXPECT_EQ(1.5, read->GetInitialTime());
        ASSERT_EQ(2u, read->GetSceneBindings().size());
        EXPECT_EQ(value, read->GetGenericBinding(keyA));
        EXPECT_TRUE(read->HasGenericBinding(keyB));
        EXPECT_EQ(nullptr, read->GetGenericBinding(keyB));
        const ExposedReferenceTable& references = read->GetExposedReferences();
        ASSERT_EQ(3u, references.GetCount());
        // The order is signed, so -5 stands before 40; compared as unsigned numbers it would come
        // last.
        EXPECT_EQ(-5, references.GetReference(0).nameID);
        EXPECT_EQ(40, references.GetReference(1).nameID);
        EXPECT_EQ(900, references.GetReference(2).nameID);
        bool found = false;
        EXPECT_EQ(keyA, read->GetReferenceValue(40, found));
        EXPECT_TRUE(found);
    }
}

// The writer sorts the table, so unsorted data cannot be made through the setters. The test swaps
// the two ids in the written bytes instead, which leaves {20, first} and {10, second} for the
// reader to sort.
TEST_F(DirectorTest, ExposedReferencesStoredOutOfOrderLoadSortedWithTheirValues)
{
    GameObject* first = objects.MakeGameObject("first");
    GameObject* second = objects.MakeGameObject("second");
    PlayableDirector* director = NewDirector();
    director->SetReferenceValue(10, first);
    director->SetReferenceValue(20, second);
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*director);
    // Each pair is {int32 id, PPtr of 12 bytes}: the two ids are the 32nd and 16th bytes from the end.
    const int32_t id0 = WriteID(bytes, bytes.size() - 32, 20);
    const int32_t id1 = WriteID(bytes, bytes.size() - 16, 10);
    // These two checks guard the offsets: if the layout of the tail changes, the test stops here
    // instead of overwriting some other field.
    ASSERT_EQ(10, id0);
    ASSERT_EQ(20, id1);
    PlayableDirector* read = NewDirector();
    ReadWithStreamTransfer(*read, bytes);
    const ExposedReferenceTable& references = read->GetExposedReferences();
    ASSERT_EQ(2u, references.GetCount());
    EXPECT_EQ(10, references.GetReference(0).nameID);
    EXPECT_EQ(20, references.GetReference(1).nameID);
    bool found = false;
    EXPECT_EQ(second, read->GetReferenceValue(10, found)) << "the value travels with its id";
    EXPECT_EQ(first, read->GetReferenceValue(20, found));
}

// Each old element pairs an asset with scene objects, and the conversion turns it into at most one
// binding. The six elements below cover the branches of that conversion, once for each old
// version.
TEST_F(DirectorTest, OlderVersionsConvertTheirWrapModeAndSceneReferences)
{
    GameObject* assetA = objects.MakeGameObject("asset a");
    GameObject* assetB = objects.MakeGameObject("asset b");
    GameObject* assetD = objects.MakeGameObject("asset d");
    GameObject* one = objects.MakeGameObject("one");
    GameObject* two = objects.MakeGameObject("two");
    // The test depends on no object having this id, so that it stands for a reference that cannot
    // be resolved.
    const int32_t missing = 0x7ffffff0;
    // Builds one old element from plain ids, which lets the cases mix ids of live objects with the
    // unresolvable one.
    auto element = [](int32_t asset, std::initializer_list<int32_t> scene) {
        PlayableDirectorFuzz::OldSceneReferences references;
        references.asset = PPtr<Object>(asset);
        for (int32_t id : scene)
            references.sceneReferences.push_back(PPtr<Object>(id));
        return references;
    };

    struct Case
    {
        const char* what;
        int version;
        int32_t storedWrapMode;
        int32_t expectedWrapMode;
    } const cases[] = {
        {"version 1 names the wrap mode m_ExtrapolationMode", 1, 1, 1},
        {"version 2", 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayableDirectorFuzz::DirectorOld old;
        // The version must be set before the layout is written, as it decides both the stored
        // version number and the field name of the wrap mode.
        old.version = c.version;
        old.wrapMode = c.storedWrapMode;
        // Only the first scene reference becomes the value, so `two` is dropped here and asset a
        // ends up bound to `one`.
        old.sceneReferences.push_back(element(assetA->GetInstanceID(), {one->GetInstanceID(), two->GetInstanceID()}));
        old.sceneReferences.push_back(element(assetA->GetInstanceID(), {two->GetInstanceID()}));   // a resolvable binding exists: skipped
        old.sceneReferences.push_back(element(assetB->GetInstanceID(), {}));                       // no scene object: nothing
        old.sceneReferences.push_back(element(missing, {one->GetInstanceID()}));                   // asset does not resolve: nothing
        old.sceneReferences.push_back(element(assetD->GetInstanceID(), {missing}));                // value 0 ...
        old.sceneReferences.push_back(element(assetD->GetInstanceID(), {two->GetInstanceID()}));   // ... then overwritten
        TypeTree tree(kMemTypeTree);
        const std::vector<uint8_t> bytes = WriteStoredLayout(old, "PlayableDirector", tree);
        PlayableDirector* read = NewDirector();
        ReadWithTypeTree(*read, tree, bytes);
        EXPECT_EQ(c.expectedWrapMode, read->GetWrapMode());
        // This is the default of DirectorOld, which shows that a field with an unchanged name is
        // read directly from old data.
        EXPECT_EQ(0.25, read->GetInitialTime());
        // Six elements leave two entries, for asset a and asset d; the empty element and the
        // unresolvable asset add none.
        ASSERT_EQ(2u, read->GetSceneBindings().size());
        EXPECT_EQ(one, read->GetGenericBinding(assetA));
        EXPECT_FALSE(read->HasGenericBinding(assetB));
        EXPECT_EQ(two, read->GetGenericBinding(assetD));
    }
}

// Covers the binding table through its setters alone: null keys are refused, while null values are
// stored.
TEST_F(DirectorTest, BindingsKeepOneEntryPerKey)
{
    GameObject* key = objects.MakeGameObject("key");
    GameObject* first = objects.MakeGameObject("first");
    GameObject* second = objects.MakeGameObject("second");
    PlayableDirector* director = NewDirector();
    director->SetGenericBinding(nullptr, first);
    EXPECT_TRUE(director->GetSceneBindings().empty()) << "a null key does nothing";
    EXPECT_FALSE(director->HasGenericBinding(nullptr));
    EXPECT_EQ(nullptr, director->GetGenericBinding(nullptr));
    EXPECT_EQ(nullptr, director->GetGenericBinding(key)) << "no entry";

    director->SetGenericBinding(key, first);
    director->SetGenericBinding(key, second);
    ASSERT_EQ(1u, director->GetSceneBindings().size()) << "an existing key is overwritten";
    EXPECT_EQ(second, director->GetGenericBinding(key));
    director->SetGenericBinding(key, nullptr);
    EXPECT_TRUE(director->HasGenericBinding(key));
    EXPECT_EQ(nullptr, director->GetGenericBinding(key)) << "value 0";
}

// Walks one id through absent, set, null and cleared. The steps share one director and build on
// each other, so their order matters.
TEST_F(DirectorTest, ExposedReferencesTellANullValueFromAMissingOne)
{
    GameObject* value = objects.MakeGameObject("value");
    PlayableDirector* director = NewDirector();
    struct Step
    {
        const char* what;
        // The first step uses -1, which matches none of the branches below, so it only looks the
        // id up.
        int action; // 0 set value, 1 set null, 2 clear
        bool found;
        bool hasValue;
    } const steps[] = {
        {"absent", -1, false, false},
        {"set", 0, true, true},
        {"set to null", 1, true, false},
        {"cleared", 2, false, false},
        {"cleared twice", 2, false, false},
    };
    for (const Step& step : steps)
    {
        if (step.action == 0)
            director->SetReferenceValue(77, value);
        else if (step.action == 1)
            director->SetReferenceValue(77, nullptr);
        else if (step.action == 2)
            director->ClearReferenceValue(77);
        // Starts as the opposite of the expected answer, so the check fails if GetReferenceValue
        // leaves the flag unwritten.
        bool found = !step.found;
        Object* result = director->GetReferenceValue(77, found);
        EXPECT_EQ(step.found, found) << step.what;
        EXPECT_EQ(step.hasValue ? value : nullptr, result) << step.what;
    }
}

// Without an asset there is no graph, so the calls may only change the requested state and the
// stored time. The expectations follow one another: each relies on the state left by the calls
// before it.
TEST_F(DirectorTest, WithoutAnAssetNothingIsBuiltAndTimeIsStored)
{
    GameObject* owner = objects.MakeGameObject("owner");
    PlayableDirector* director = NewDirector();
    owner->AddComponentInternal(director);
    // With play on awake off the initial state is 0, which is the value expected after loading and
    // again after Stop.
    director->SetPlayOnAwake(false);
    director->OnLoaded();
    EXPECT_EQ(0, director->GetRequestedState());
    director->Play();
    EXPECT_FALSE(director->GetGraphHandle().IsValid());
    EXPECT_EQ(1, director->GetRequestedState()) << "play records the intent";
    director->Pause();
    EXPECT_EQ(1, director->GetRequestedState()) << "pause without a graph changes nothing";
    EXPECT_EQ(kDirectorPaused, director->GetPlayState());
    director->SetTime(3.0);
    EXPECT_EQ(3.0, director->GetTime());
    // The stored time is 3.0 at this point, so reading 0.5 proves that the setter replaced it.
    director->SetInitialTime(0.5);
    EXPECT_EQ(0.5, director->GetTime()) << "the initial time is also the stored time";
    director->Evaluate();
    director->RebuildGraph();
    EXPECT_FALSE(director->GetGraphHandle().IsValid());
    EXPECT_EQ(0.0, director->GetDuration());
    director->Stop();
    EXPECT_EQ(0, director->GetRequestedState()) << "stop returns to the initial state";
    EXPECT_EQ(0.5, director->GetTime());
}

// Builds the seeds with the same helpers that the reader uses, so they are well formed and must be
// read without a single logged message.
TEST(PlayableDirectorFuzzSeeds, SeedsReadWithoutMessages)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    {
        EnsureEngineClassesNumbered();
        // Lives only in this block, so the seeds are read after the holder has gone out of scope;
        // what they keep is bytes, not pointers.
        SceneObjects objects;
        GameObject* key = objects.MakeGameObject("key");
        PlayableDirector* director = objects.Make<PlayableDirector>();
        director->SetGenericBinding(key, key);
        director->SetReferenceValue(3, key);
        director->SetReferenceValue(1, nullptr);
        std::vector<uint8_t> bytes = WriteWithStreamTransfer(*director);
        // Puts the selector byte in front of the body, which is where ReadInput looks for the
        // form.
        auto with = [](uint8_t selector, const std::vector<uint8_t>& body) {
            std::vector<uint8_t> out(1, selector);
            out.insert(out.end(), body.begin(), body.end());
            return out;
        };
        // The first two seeds share one body, since selector 1 changes only how the bytes are
        // read.
        seeds.push_back({"stream", with(0, bytes)});
        seeds.push_back({"type-tree", with(1, bytes)});
        for (int version : {1, 2})
        {
            PlayableDirectorFuzz::DirectorOld old;
            old.version = version;
            PlayableDirectorFuzz::OldSceneReferences element;
            element.asset = PPtr<Object>(key->GetInstanceID());
            element.sceneReferences.push_back(PPtr<Object>(key->GetInstanceID()));
            old.sceneReferences.push_back(element);
            TypeTree tree(kMemTypeTree);
            // Selectors 2 and 3 stand for versions 1 and 2, hence the `version + 1`; ReadInput
            // turns them back the same way.
            seeds.push_back({"version-" + std::to_string(version), with(uint8_t(version + 1), WriteStoredLayout(old, "PlayableDirector", tree))});
        }
    }
    for (const auto& seed : seeds)
    {
        // A new capture for each seed ties a message to the seed named in the failure.
        LogTestCapture capture;
        PlayableDirectorFuzz::ReadInput(seed.second.data(), seed.second.size());
        EXPECT_TRUE(capture.ListenedTexts().empty()) << seed.first;
    }
    // Files are written only when the variable names a folder. The corpus directory below it must
    // already exist, because fopen creates the file but not its directories.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const auto& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/PlayableDirector/" + seed.first;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.second.data(), 1, seed.second.size(), file);
            std::fclose(file);
        }
}
