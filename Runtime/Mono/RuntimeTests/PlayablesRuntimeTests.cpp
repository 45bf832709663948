// Script playables against the real latest runtime: the ten behaviour methods invoked with their
// frame records, the method cache's tables and indices over the fixtures' behaviour classes, the
// field binding over their layouts, playable assets, the scripting API's exceptions as scripts
// see them, and script playables kept on the main thread while plain graphs run on workers; and
// the animation binding cache writing the fields of a real script class.
#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Runtime/Bindings/PlayableGraphBindings.h"
#include "Runtime/Bindings/PlayableHandleBindings.h"
#include "Runtime/Bindings/PlayableOutputHandleBindings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Manager/ScriptObjectServices.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableAssets.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Playables/ScriptFieldBinding.h"
#include "Runtime/Playables/ScriptMethodCache.h"
#include "Runtime/Playables/TextureMixerPlayable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Runs script playables, the caches behind them and the animation of script fields against a
// loaded runtime, often by calling a C# method with Run and comparing the lines it logged. The
// PlayablesScripting fixture gives each test a fresh director manager, which also holds the method
// cache, so table numbers and bucket sizes start from a known state. Graph commands are queued and
// carried out by ProcessCommands, which is why several tests call it before they read the log or
// the buckets. The ScriptFieldAnimation tests build a small hierarchy with a real behaviour, bind
// curves to its fields, write through them and ask the script what it sees.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterPlayableBindings()
{
    RegisterPlayableGraphBindings();
    RegisterPlayableHandleBindings();
    RegisterPlayableOutputHandleBindings();
}

class PlayablesScripting : public ScriptFixtureTest
{
protected:
    PlayablesScripting() : ScriptFixtureTest("KavriTest.Playables", "PlayableScripting", RegisterPlayableBindings) {}

    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        // Without a manager there is no runtime to test against, so nothing more is set up;
        // TearDown makes the same check.
        if (m_Manager == nullptr)
            return;
        // Replacing the manager drops graphs, buckets and method tables that earlier code left
        // behind. The cache test relies on it when it expects the first class to get table number
        // 1.
        DestroyDirectorManager();
        CreateDirectorManager();
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            LogTestCapture quiet;
            // Carries out what the test left queued, such as a graph's destruction, while the
            // manager and the runtime still exist, since the destroy callbacks run script code.
            // The capture above takes the log output of this clean-up.
            GetDirectorManager()->ProcessCommands();
            DestroyDirectorManager();
            CreateDirectorManager();
        }
        ScriptFixtureTest::TearDown();
    }

    static MonoClass* FixtureClass(const char* name)
    {
        return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Playables", name);
    }
    // Fetched anew on each call because the cache belongs to the director manager, which SetUp and
    // TearDown replace; a stored reference would dangle.
    static ScriptMethodCache& Cache() { return GetDirectorManager()->GetMethodCache(); }
    // The class of what a fixture method returns.
    static MonoClass* ClassOf(const char* method)
    {
        // Needed for classes constructed from a generic one: a lookup by name finds only the
        // definition, such as GenericChild`1, so a script method makes an object and its class is
        // taken. The result is null when the method threw or returned null.
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Playables", "PlayableScripting"), method, 0);
        MonoObject* made = runtime.Invoke(found, nullptr, nullptr, &failure);
        return made != nullptr ? GetManagedObjectClass(made) : nullptr;
    }
};

// Native code fills the frame record and C# reads it, so the offsets have to agree on both sides;
// a field moved on one side would hand scripts another field's bytes. The handle's size is taken
// from the native type instead of being written as a number.
TEST_F(PlayablesScripting, FrameDataHasTheLayoutTheEngineWrites)
{
    const std::string handle = std::to_string(sizeof(PlayableHandle));
    EXPECT_EQ((Lines{"size 48 delta 8 weight 16 delay 24 flags 40", "handle " + handle + " playable " + handle}), Run("FrameDataLayout"));
}

// Steps a root and a child of weight 0.5 in frames of 0.1 s. While the child is delayed it gets
// PrepareData and no PrepareFrame or ProcessFrame. Its own time then runs 0.05, then 0.05 + 0.1 =
// 0.15, unaffected by the root's jump to 5, which marks only the root's calls as a seek.
TEST_F(PlayablesScripting, TheGraphInvokesTheBehaviourMethodsWithTheirFrames)
{
    const Lines expected = {
        "root OnPlayableCreate valid True",
        "child OnPlayableCreate valid True",
        "evaluate 0.1",
        // The manual evaluation starts the graph; the child spends the frame in its delay (0.1 of
        // 0.15 s), so its methods see no time pass, and it has never advanced: a seek.
        "root OnGraphStart",
        "root OnBehaviourPlay dt 0.1 w 1 ew 1 speed 1 Evaluate",
        "root PrepareFrame dt 0.1 w 1 ew 1 speed 1 Evaluate time 0.1",
        "child OnGraphStart",
        "child OnBehaviourDelay dt 0 w 0.5 ew 0.5 speed 1 Evaluate seek",
        "child PrepareData dt 0 w 0.5 ew 0.5 speed 1 Evaluate seek",
        "root ProcessFrame dt 0.1 w 1 ew 1 speed 1 Playback data user",
        "evaluate 0.1",
        // 0.05 s of delay are left: the child plays the other 0.05 s of the frame.
        "root PrepareFrame dt 0.1 w 1 ew 1 speed 1 Evaluate time 0.2",
        "child OnBehaviourPlay dt 0.05 w 0.5 ew 0.5 speed 1 Evaluate",
        "child PrepareFrame dt 0.05 w 0.5 ew 0.5 speed 1 Evaluate time 0.05",
        "root ProcessFrame dt 0.1 w 1 ew 1 speed 1 Playback data user",
        "child ProcessFrame dt 0.1 w 0.5 ew 0.5 speed 1 Playback data user",
        "set time",
        "root PrepareFrame dt 0.1 w 1 ew 1 speed 1 Evaluate seek time 5",
        "child PrepareFrame dt 0.1 w 0.5 ew 0.5 speed 1 Evaluate time 0.15",
        "root ProcessFrame dt 0.1 w 1 ew 1 speed 1 Playback seek data user",
        "child ProcessFrame dt 0.1 w 0.5 ew 0.5 speed 1 Playback data user",
        "destroy child",
        "child OnGraphStop",
        "child OnPlayableDestroy",
        "destroy graph",
    };
    EXPECT_EQ(expected, Run("Callbacks"));
    LogTestCapture quiet;
    // The script's destroy call only queued the work: the log above ends at "destroy graph", and
    // the root's last callbacks arrive during this call.
    GetDirectorManager()->ProcessCommands();
    // The destroy evaluation pauses the root, then the flush stops and destroys it.
    EXPECT_EQ((Lines{"root OnBehaviourPause dt 0 w 1 ew 1 speed 1 Playback seek", "root OnGraphStop", "root OnPlayableDestroy"}),
        MonoTestRuntime::Get().GetTestLogLines());
}

// Tells apart the handles a script can hold: default, null, and those of a destroyed graph. The
// last line shows that a graph's handle is refused as soon as it is destroyed, while a playable in
// it still counts as valid, as the queued destruction has not been processed yet.
TEST_F(PlayablesScripting, TheExceptionsOfTheValidatorsReachScripts)
{
    const Lines expected = {
        "default graph InvalidOperationException: This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.",
        "default graph valid False",
        "default playable True",
        "default as destination InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted.",
        "default time ArgumentException: The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method",
        "null time ArgumentNullException: The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.",
        "input count -1 ArgumentException: Playable Input Count cannot be a negative number.",
        "null input True",
        "destroyed graph InvalidOperationException: This PlayableGraph is invalid. It may have been deleted.",
        "destroyed graph valid False",
        "playable of destroyed graph valid True",
    };
    EXPECT_EQ(expected, Run("ValidatorsAsScriptsSeeThem"));
}

TEST_F(PlayablesScripting, TexturePlayablesAsScriptsSeeThem)
{
    const Lines expected = {
        "camera True",
        "camera is a playable CameraPlayable",
        "mixer inputs 2 True True",
        "into the camera False",
        "mixer outputs True",
        "effect pass -1 True",
        "effect pass set 2",
        "effect as camera InvalidCastException: Can't set handle: the playable is not a CameraPlayable.",
        "outputs 2 True True",
    };
    // No compositing shader is loaded here: the mixer says so and is made all the same.
    LogTestCapture capture;
    EXPECT_EQ(expected, Run("TexturePlayablesAsScriptsSeeThem"));
    // Counts the texts that begin with the message, whatever follows it: rfind with position 0
    // matches at the start of the text or not at all.
    int reports = 0;
    for (const std::string& text : capture.ListenedTexts())
        reports += text.rfind(kCompositingNoMaterialMessage, 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, reports);
}

struct CacheCase
{
    const char* className;
    const char* typeArgument; // null: the class itself
    bool expectTable;
    const char* expectedMethods; // one letter per member that is set, in table order
};

// Names the methods a table holds, in table order, each followed by a space, so an empty table
// gives an empty string. It reads the table as an array of kScriptMethodCount pointers, which
// holds only while the struct consists of method pointers in the same order as kScriptMethodNames.
std::string SetMembers(const ScriptMethodTable& table)
{
    const MonoMethod* const* members = reinterpret_cast<const MonoMethod* const*>(&table);
    std::string set;
    for (int i = 0; i < kScriptMethodCount; ++i)
        set += members[i] != nullptr ? kScriptMethodNames[i] + std::string(" ") : "";
    return set;
}

TEST_F(PlayablesScripting, TheMethodCacheKeepsOneTablePerKeyClass)
{
    const uint8_t generation = Cache().GetGeneration();
    const int16_t logging = Cache().ResolveMethodIndex(FixtureClass("LoggingBehaviour"));
    // An index packs the cache's generation into its low two bits and the table number above them.
    // The first class resolved gets table 1, so with a generation of 1, for example, the index
    // would be 4 + 1 = 5.
    EXPECT_EQ(int16_t((1 << 2) | generation), logging);
    EXPECT_EQ("PrepareData PrepareFrame ProcessFrame OnPlayableDestroy OnPlayableCreate OnBehaviourDelay OnBehaviourPlay OnBehaviourPause OnGraphStart OnGraphStop ",
        SetMembers(Cache().GetMethodTable(logging)));
    EXPECT_EQ(logging, Cache().ResolveMethodIndex(FixtureClass("LoggingBehaviour"))) << "looked up once";

    const int16_t processOnly = Cache().ResolveMethodIndex(FixtureClass("ProcessOnly"));
    // A table holds only what the class really overrides; a null member tells the engine that
    // there is nothing to call for that method.
    EXPECT_EQ("ProcessFrame ", SetMembers(Cache().GetMethodTable(processOnly)));
    EXPECT_EQ(2u, Cache().GetTableCount());

    EXPECT_EQ(kScriptMethodIndexNone, Cache().ResolveMethodIndex(FixtureClass("NoMethods")));
    // The index of no table is still a legal argument: the lookup answers with an empty table, so
    // callers need no check of their own before they read a member.
    EXPECT_EQ("", SetMembers(Cache().GetMethodTable(-1)));
    EXPECT_EQ(2u, Cache().GetTableCount()) << "a class without methods keeps no table";

    // Methods of the names whose parameters are not the engine's are never called.
    EXPECT_EQ(kScriptMethodIndexNone, Cache().ResolveMethodIndex(FixtureClass("LookAlikes")));
    // A method with fitting parameters is found even when another of the same name does not fit,
    // so the search does not stop at the first name that matches.
    EXPECT_EQ("PrepareFrame ", SetMembers(Cache().GetMethodTable(Cache().ResolveMethodIndex(FixtureClass("LookAlikeAndReal")))));

    // Classes constructed from one generic class share the table of its non-generic base.
    const int16_t base = Cache().ResolveMethodIndex(FixtureClass("NonGenericBase"));
    EXPECT_EQ("PrepareFrame ", SetMembers(Cache().GetMethodTable(base)));
    MonoClass* ofInt = ClassOf("MakeGenericChildOfInt");
    MonoClass* ofString = ClassOf("MakeGenericChildOfString");
    ASSERT_NE(nullptr, ofInt);
    // The two constructed classes must really be different, or the equal indices below would prove
    // nothing about sharing.
    ASSERT_NE(ofInt, ofString);
    EXPECT_EQ(base, Cache().ResolveMethodIndex(ofInt));
    EXPECT_EQ(base, Cache().ResolveMethodIndex(ofString));
    EXPECT_EQ(base, Cache().ResolveMethodIndex(FixtureClass("GenericChild`1"))) << "the definition too";
    // A generic class directly below PlayableBehaviour keys on PlayableBehaviour, whose own methods
    // are then searched.
    const int16_t direct = Cache().ResolveMethodIndex(FixtureClass("GenericDirect`1"));
    // Compares the names of the methods found, not the pointers: LoggingBehaviour has its own
    // methods, while these are the base class's. Both sets hold all ten.
    EXPECT_EQ(SetMembers(Cache().GetMethodTable(logging)), SetMembers(Cache().GetMethodTable(direct)));

    // A class outside PlayableBehaviour is searched up to its root, not including it.
    EXPECT_EQ("PrepareFrame ", SetMembers(Cache().GetMethodTable(Cache().ResolveMethodIndex(FixtureClass("PlainDerived")))));
}

// An index has only two bits for the generation, so it repeats after four clears. The test shows
// that the bits catch a stale index after one clear, and that after four only the full clear count
// does.
TEST_F(PlayablesScripting, IndicesFromBeforeAClearAddressTheEmptyTableAfterOneClearAndAfterFour)
{
    const int16_t before = Cache().ResolveMethodIndex(FixtureClass("ProcessOnly"));
    // Taken together with the index, as the pair is what still identifies the table after the
    // generation bits have come round.
    const uint32_t clears = Cache().GetClearCount();
    ASSERT_NE(nullptr, Cache().GetMethodTable(before, clears).processFrame);
    Cache().ClearMethodCache();
    EXPECT_EQ(nullptr, Cache().GetMethodTable(before).processFrame) << "stale generation";
    const int16_t after = Cache().ResolveMethodIndex(FixtureClass("ProcessOnly"));
    EXPECT_NE(before, after) << "a new index with the new generation";
    // The class is again the first one resolved after the clear, so it gets the same table number
    // and only the generation bits differ.
    EXPECT_EQ((before & ~3) | Cache().GetGeneration(), after);
    // Three more clears make four with the one above, which brings the two generation bits back to
    // their first value.
    for (int i = 0; i < 3; ++i)
        Cache().ClearMethodCache();
    // Four clears later the generation bits match again and the table number is taken by another
    // class: the full clear count still marks the old index as stale.
    ASSERT_EQ(before & 3, Cache().GetGeneration());
    // Resolved first after the clears, this class takes the table number that ProcessOnly had, so
    // the old index now points at a table with other methods.
    ASSERT_GT(Cache().ResolveMethodIndex(FixtureClass("LoggingBehaviour")), 0);
    // playableCreate tells the tables apart: LoggingBehaviour has that method and ProcessOnly does
    // not, so a non-null pointer here can only come from the other class.
    EXPECT_NE(nullptr, Cache().GetMethodTable(before).playableCreate) << "the bare index would reach another class's table";
    EXPECT_EQ(nullptr, Cache().GetMethodTable(before, clears).playableCreate);
    EXPECT_EQ(nullptr, Cache().GetMethodTable(before, clears).processFrame);
}

TEST_F(PlayablesScripting, ScriptPlayablesLeaveWorkersAndTheirCallbacksStayOnTheMainThread)
{
    // The workers have to exist before the frames are run, or the plain graph would have no other
    // thread to go to and the test would show nothing about the split.
    CreateJobQueue("Playables Runtime Jobs", "Playables Worker", 4);
    Run("ScriptPlayableOnMainBucket");
    Run("PlainGraphOnWorkers");
    DirectorManager& manager = *GetDirectorManager();
    // Processes the commands queued by the two scripts, so that both graphs stand in their buckets
    // before the sizes are read.
    manager.ProcessCommands();
    // Drops what creating and starting the graphs logged, so that the 20 frames account for each
    // line counted below.
    MonoTestRuntime::Get().ClearTestLog();
    EXPECT_EQ(1u, manager.GetMainBucket(kPhaseUpdate).size()) << "the script playable's graph";
    EXPECT_EQ(1u, manager.GetWorkerBucket(kPhaseUpdate).size()) << "the plain graph";
    for (int frame = 0; frame < 20; ++frame)
    {
        manager.FrameStart();
        manager.EvaluatePhase(kPhaseUpdate);
    }
    DestroyJobQueue();
    EXPECT_EQ(20u, MonoTestRuntime::Get().GetTestLogLines().size()) << "one PrepareFrame a frame";
    MonoTestRuntime::Get().ClearTestLog();
    // The script recorded the threads of its callbacks during the frames; the log is cleared first
    // so that its answer stands alone.
    EXPECT_EQ(Lines{"off main thread False"}, Run("ReportThreads"));
    Run("DestroyGraph");
}

// A callback that queues a new command each time would keep a call that drains the queue busy for
// ever. One call therefore makes at most ten passes and leaves the rest for the next: 10 toggles
// after the first call, 20 after the second.
TEST_F(PlayablesScripting, CommandCallbacksThatQueueCommandsAreServedTenPassesAtATime)
{
    Run("Toggle");
    GetDirectorManager()->ProcessCommands();
    EXPECT_EQ(Lines{"toggles 10"}, Run("ReportToggles"));
    EXPECT_TRUE(HasGraphCommands()) << "the last pass's command waits";
    GetDirectorManager()->ProcessCommands();
    EXPECT_EQ(Lines{"toggles 20"}, Run("ReportToggles"));
    // Ends the chain, so that the commands processed in TearDown do not set off further toggles.
    Run("StopToggling");
}

struct BindCase
{
    const char* path;
    bool binds;
    int32_t kind;
    const char* fieldPath; // the fields whose offsets make the expected offset ("" none)
};

TEST_F(PlayablesScripting, FieldPathsBindToKindAndOffset)
{
    MonoClass* klass = FixtureClass("FieldScript");
    ASSERT_NE(nullptr, klass);
    MonoClass* inner = FixtureClass("InnerValues");
    MonoClass* outer = FixtureClass("OuterValues");
    // Gives the offset as the runtime reports it. For a field of a value type that counts from the
    // start of a boxed object, header included, which is why the nested paths below subtract the
    // header.
    auto offsetOf = [](MonoClass* owner, const char* name) { return GetManagedFieldOffset(FindManagedField(owner, name)); };
    // A Mono object starts with two pointers, 16 bytes on a 64-bit platform. With inner at 48 in
    // its owner and x reported at 16, for example, inner.x lies at 48 + 16 - 16 = 48.
    const int32_t header = int32_t(2 * sizeof(void*));
    struct Case
    {
        const char* path;
        bool binds;
        int32_t kind;
        int32_t offset;
    };
    // In the rows that do not bind, kind and offset are not compared. Empty parts between dots are
    // skipped, so "..inner..x." equals "inner.x", but a path with nothing except dots is refused.
    // Names are case-sensitive, and each further level of nesting takes off one more header.
    const Case cases[] = {
        {"single", true, kBoundFieldSingle, offsetOf(klass, "single")},
        {"wide", true, kBoundFieldDouble, offsetOf(klass, "wide")},
        {"flag", true, kBoundFieldBoolean, offsetOf(klass, "flag")},
        {"whole", false, 8, 0},
        {"text", false, 0, 0},
        {"holder.x", false, 0, 0},
        {"shared", false, 0, 0},
        {"missing", false, 0, 0},
        {"Single", false, 0, 0},
        {"inner.x", true, kBoundFieldSingle, offsetOf(klass, "inner") + offsetOf(inner, "x") - header},
        {"..inner..x.", true, kBoundFieldSingle, offsetOf(klass, "inner") + offsetOf(inner, "x") - header},
        {"outer.inner.wide", true, kBoundFieldDouble,
            offsetOf(klass, "outer") + offsetOf(outer, "inner") - header + offsetOf(inner, "wide") - header},
        {"baseOnly", true, kBoundFieldSingle, offsetOf(FixtureClass("FieldBase"), "baseOnly")},
        {"", false, 0, 0},
        {"...", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Filled with -1 so that the zero expected in reserved must have been written by the
        // binding.
        BoundScriptField field{-1, -1, -1};
        EXPECT_EQ(c.binds, BindScriptFieldOfClass(c.path, klass, field)) << c.path;
        if (!c.binds)
            continue;
        EXPECT_EQ(c.kind, field.kind) << c.path;
        EXPECT_EQ(c.offset, field.offset) << c.path;
        EXPECT_EQ(0, field.reserved) << c.path;
    }
    // A hidden field binds to the derived class's own.
    BoundScriptField shadowed{};
    ASSERT_TRUE(BindScriptFieldOfClass("shadowed", klass, shadowed));
    // Both classes declare a field of this name at different offsets. Taking the base's would
    // write a value that the derived class's code does not read.
    EXPECT_EQ(offsetOf(klass, "shadowed"), shadowed.offset);
    EXPECT_NE(offsetOf(FixtureClass("FieldBase"), "shadowed"), shadowed.offset);
    // Fields of ScriptableObject and the classes above it are not searched.
    BoundScriptField scriptable{};
    EXPECT_TRUE(BindScriptFieldOfClass("own", FixtureClass("ScriptableFields"), scriptable));
    // The class's own field binds, but the search ends before ScriptableObject. A curve can
    // therefore never reach m_CachedPtr, which links the managed object to its native one.
    EXPECT_FALSE(BindScriptFieldOfClass("m_CachedPtr", FixtureClass("ScriptableFields"), scriptable));
}

// Reads the object's memory directly, so that the writes are checked without relying on the
// matching read function. 2.5 and -0.75 are exact as float and as double, which allows a
// comparison without tolerance.
TEST_F(PlayablesScripting, BoundValuesLandInTheManagedObject)
{
    MonoObject* object = NewManagedObject(FixtureClass("FieldScript"));
    ASSERT_NE(nullptr, object);
    BoundScriptField wide{}, inner{}, flag{};
    ASSERT_TRUE(BindScriptField("wide", object, wide));
    ASSERT_TRUE(BindScriptField("inner.wide", object, inner));
    ASSERT_TRUE(BindScriptField("flag", object, flag));
    WriteBoundValue(wide, object, 2.5f);
    WriteBoundValue(inner, object, -0.75f);
    // A bool field takes any value that is not zero as true, so 0.5 is written here and 1 is read
    // back.
    WriteBoundValue(flag, object, 0.5f);
    double read;
    std::memcpy(&read, reinterpret_cast<uint8_t*>(object) + wide.offset, sizeof(read));
    EXPECT_EQ(2.5, read) << "the whole double";
    MonoClassField* innerField = FindManagedField(FixtureClass("FieldScript"), "inner");
    const uint8_t* innerData = reinterpret_cast<uint8_t*>(object) + GetManagedFieldOffset(innerField);
    // The struct is stored inline in the object without a header of its own, so the two header
    // pointers counted in the field's reported offset are taken off again.
    std::memcpy(&read, innerData + GetManagedFieldOffset(FindManagedField(FixtureClass("InnerValues"), "wide")) - 2 * sizeof(void*), sizeof(read));
    EXPECT_EQ(-0.75, read);
    EXPECT_FLOAT_EQ(1.0f, ReadBoundValue(flag, object));
}

// Adds what asset tests need on top of the playables fixture: the attribute manager and a list of
// the native objects made. Teardown goes in reverse, objects first, then the attribute manager,
// then the director and the runtime.
class PlayableAssets : public PlayablesScripting
{
protected:
    void SetUp() override
    {
        PlayablesScripting::SetUp();
        if (m_Manager != nullptr)
            CreateManagedAttributeManager();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        if (m_Manager != nullptr)
            DestroyManagedAttributeManager();
        PlayablesScripting::TearDown();
    }
    // Makes a scriptable object of the named class and returns the instance ID of its native side,
    // or 0 when either half could not be made. The object is noted for TearDown, so tests do not
    // delete it themselves.
    int32_t NewAsset(const char* className)
    {
        MonoObject* created = CreateScriptableObjectFromType(GetSystemTypeOfClass(FixtureClass(className)), false);
        Object* native = created != nullptr ? GetNativeObjectOfWrapper(created) : nullptr;
        if (native == nullptr)
            return 0;
        m_Objects.push_back(native);
        return native->GetInstanceID();
    }
    std::vector<Object*> m_Objects;
};

TEST_F(PlayableAssets, AssetsAreRecognisedAskedTheirDurationAndMakeTheirPlayables)
{
    const int32_t timed = NewAsset("TimedAsset");
    const int32_t silent = NewAsset("SilentAsset");
    const int32_t notAnAsset = NewAsset("ScriptableFields");
    ASSERT_NE(0, timed);
    ASSERT_NE(0, silent);
    ASSERT_NE(0, notAnAsset);
    EXPECT_TRUE(IsPlayableAsset(timed));
    EXPECT_FALSE(IsPlayableAsset(notAnAsset));
    // ID 0 names no object and is answered with false.
    EXPECT_FALSE(IsPlayableAsset(0));

    double duration = 0.0;
    EXPECT_TRUE(GetPlayableAssetDuration(timed, duration));
    EXPECT_EQ(2.5, duration);
    {
        LogTestCapture capture;
        // The return value says that the asset could be asked, not that the script succeeded. The
        // variable still holds 2.5 from the asset before, so the infinity shows that the call
        // resets it before running the script.
        EXPECT_TRUE(GetPlayableAssetDuration(silent, duration)) << "the exception is logged, the result left at its start";
        EXPECT_EQ(std::numeric_limits<double>::infinity(), duration);
    }
    EXPECT_FALSE(GetPlayableAssetDuration(notAnAsset, duration));

    DirectorManager& manager = *GetDirectorManager();
    const PlayableGraphHandle graph = manager.CreateGraph();
    const PlayableHandle made = CreatePlayableFromAsset(timed, graph, nullptr);
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(graph.Resolve(), made.Resolve()->GetGraph());
    EXPECT_EQ(1, made.Resolve()->GetInputCount());
    // The asset class is valid, yet the script hands back no usable playable, and the caller gets
    // the null handle. An object that is no playable asset and a null graph give the same result,
    // so a caller has one case to check.
    EXPECT_EQ(PlayableHandle::Null(), CreatePlayableFromAsset(silent, graph, nullptr)) << "the null playable";
    EXPECT_EQ(PlayableHandle::Null(), CreatePlayableFromAsset(notAnAsset, graph, nullptr));
    EXPECT_EQ(PlayableHandle::Null(), CreatePlayableFromAsset(timed, PlayableGraphHandle::Null(), nullptr));
    manager.DestroyGraph(graph);
}
}

namespace
{
// The animation module's animated-properties objects as a test records them.
struct RecordingAnimationModule : IAnimationModule
{
    // Notes each update's time and target instead of writing any field, so the test can compare
    // the times with the graph's frames.
    struct Properties : ManagedFieldCurveSet
    {
        void Update(float time, void* instance) override
        {
            times.push_back(time);
            instances.push_back(instance);
        }
        std::vector<float> times;
        std::vector<void*> instances;
    };

    void RegisterCustomBinding(const TypeRecord*, int, IAnimationBinding*) override {}
    bool MapBonesToSkeleton(Component&, const uint32_t*, uint32_t, uint16_t*) override { return false; }
    JobFence& GetAnimatorJobFence(Component&) override { return fence; }
    // Hands out the address of a member, so the object lives as long as this module and must not
    // be freed by the receiver. DestroyAnimatedProperties accordingly only counts the release and
    // clears the caller's pointer.
    ManagedFieldCurveSet* CreateAnimatedProperties(Object*, void* scriptInstance) override
    {
        ++created;
        createdFor = scriptInstance;
        return &properties;
    }
    void DestroyAnimatedProperties(ManagedFieldCurveSet** released) override
    {
        ++releases;
        *released = nullptr;
    }

    Properties properties;
    JobFence fence;
    void* createdFor = nullptr;
    int created = 0;
    int releases = 0;
};

// Follows one set of animated properties through its life: refused without a module, made for the
// script instance, updated once in each evaluation and released when the playable goes.
TEST_F(PlayablesScripting, AnimatedPropertiesAreAppliedBeforePrepareFrameAndReleasedWithThePlayable)
{
    MonoObject* instance = NewManagedObject(FixtureClass("ProcessOnly"));
    ASSERT_NE(nullptr, instance);
    DirectorManager& manager = *GetDirectorManager();
    PlayableGraph& graph = *manager.CreateGraphObject();
    Playable* playable = NewPlayable<Playable>(instance, int32_t(kPlayableOutputScript));
    graph.AddPlayable(*playable);
    // The output makes the playable part of the evaluation: the graph is walked from its outputs,
    // and a playable that feeds none would get no frame.
    CreateScriptPlayableOutput(graph, ComputeOutputNameHash("animated"))->SetSourcePlayable(playable);

    // Without an animation module there are no animated fields.
    IAnimationModule* saved = GetAnimationModule();
    // The module pointer is global, so the one in place is saved and put back at the end.
    SetAnimationModule(nullptr);
    playable->SetAnimatedProperties(nullptr);
    EXPECT_EQ(nullptr, playable->GetAnimatedPropertiesObject());

    RecordingAnimationModule animation;
    SetAnimationModule(&animation);
    playable->SetAnimatedProperties(nullptr);
    EXPECT_EQ(1, animation.created);
    EXPECT_EQ(instance, animation.createdFor);
    graph.Evaluate(0.25f);
    graph.Evaluate(0.5f);
    // The update sees the playable's own time and not the frame's length: 0.25 after the first
    // evaluation, 0.25 + 0.5 = 0.75 after the second.
    EXPECT_EQ((std::vector<float>{0.25f, 0.75f}), animation.properties.times) << "at the local time of each frame";
    graph.DestroyPlayable(playable->GetHandle());
    // DestroyPlayable leaves the playable pending; the flush really destroys it and with it
    // releases the animated properties, so the count is read after this call.
    graph.FlushPendingDestroys();
    EXPECT_EQ(1, animation.releases);
    // Has to happen before the test returns, as the recording module is a local and the global
    // pointer would be left pointing at it.
    SetAnimationModule(saved);
    manager.DestroyGraph(graph.GetGraphHandle());
}
}

namespace
{
// The base class's constructor takes a registration function; these tests use no internal calls of
// their own.
void RegisterNoBindings() {}

// The binding cache over a behaviour of a real script class: the behaviour runs a class derived
// from the one the curves name, so it is found by class and not by script asset.
class ScriptFieldAnimation : public ScriptFixtureTest
{
protected:
    ScriptFieldAnimation() : ScriptFixtureTest("KavriTest.AnimationBinding", "AnimatedFields", RegisterNoBindings) {}

    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        if (m_Manager == nullptr)
            return;
        // The script's type tree (the managed fields and their offsets) comes from the script
        // field transfers.
        CreateSerializationHandlerSets();
        // The cache is global and may already exist. It is made here only when it does not, and
        // m_OwnsCache tells TearDown whether to release it.
        if (GetBindingCache() == nullptr)
        {
            InitializeBindingCache(nullptr);
            m_OwnsCache = true;
        }
        // Curves name the base class's script, while the behaviour runs the derived one, so the
        // two script objects have different IDs and comparing IDs alone would not find the
        // behaviour.
        m_Base = CreateMonoScriptForClass(Class("AnimatedFields"));
        m_Derived = CreateMonoScriptForClass(Class("DerivedAnimatedFields"));
        ASSERT_NE(nullptr, m_Base);
        ASSERT_NE(nullptr, m_Derived);
        m_Root = m_Objects.MakeGameObject("root");
        m_Child = m_Objects.MakeGameObject("child", m_Root);
        m_Behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        // The script cache tells the behaviour which class to instantiate, so it is set before the
        // managed instance is made, and the finished behaviour is attached last.
        m_Behaviour->SetScriptCache(GetOrCreateMonoScriptCache(Class("DerivedAnimatedFields"), false, m_Behaviour, 0));
        m_Behaviour->SetScriptInstanceID(m_Derived->GetInstanceID());
        ASSERT_TRUE(m_Behaviour->CreateManagedInstance(true));
        m_Child->AddComponentInternal(m_Behaviour);
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            // The child would otherwise keep a pointer to the deleted behaviour.
            m_Child->RemoveComponentAtIndex(size_t(m_Child->GetComponentIndex(m_Behaviour)));
            DeleteObject(m_Behaviour);
            // m_Paint is made by one test alone and stays null in the others.
            for (Object* object : {static_cast<Object*>(m_Base), static_cast<Object*>(m_Derived), static_cast<Object*>(m_Paint)})
                if (object != nullptr)
                    DeleteObject(object);
            // The tables hold offsets and class data of the runtime that is about to be torn down.
            // A cache that was there before this test stays alive, so it must not keep them.
            GetBindingCache()->DropScriptTables();
            if (m_OwnsCache)
                ReleaseBindingCache(nullptr);
            DestroySerializationHandlerSets();
        }
        ScriptFixtureTest::TearDown();
    }

    static MonoClass* Class(const char* name)
    {
        return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.AnimationBinding", name);
    }
    // (type, bind kind) of the field under a curve that names the base class's script.
    std::pair<const TypeRecord*, uint32_t> Bind(const char* path, const char* property, bool isPPtrCurve, BoundCurve& curve, GenericBinding* generated = nullptr)
    {
        // Goes through both stages that a clip goes through: the names are first turned into a
        // GenericBinding, then that binding is resolved against the transform found under the
        // root. A path that leads nowhere gives a null type and leaves the curve as it was reset.
        GenericBinding binding{};
        GetBindingCache()->GenerateBinding(path, &kTypeRecordMonoBehaviour, m_Base->GetInstanceID(), property, isPPtrCurve, binding);
        if (generated != nullptr)
            *generated = binding;
        curve = BoundCurve{};
        Transform* target = Transform::FindRelativeAny(m_Root->GetTransform(), path);
        const TypeRecord* type = target != nullptr ? GetBindingCache()->BindCurve(binding, *target, curve) : nullptr;
        return {type, curve.bindType};
    }
    std::string Describe()
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // Runs the base class's method on the behaviour's managed object, so the text shows what
        // script code reads from its own fields after a native write.
        MonoObject* text = runtime.Invoke(runtime.FindMethod(Class("AnimatedFields"), "Describe", 0), m_Behaviour->GetManagedWrapper().GetTarget(), nullptr, &failure);
        EXPECT_EQ("", failure);
        return text != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(text)) : std::string();
    }

    SceneObjects m_Objects;
    MonoScript* m_Base = nullptr;
    MonoScript* m_Derived = nullptr;
    Material* m_Paint = nullptr;
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    bool m_OwnsCache = false;
};
}

TEST_F(ScriptFieldAnimation, FieldsOfEveryKindBindAndTheScriptSeesTheWrites)
{
    struct Case
    {
        const char* property;
        bool isPPtrCurve;
        const TypeRecord* type;
        uint32_t bindType;
        float value;
    };
    // Values are converted to the field's type: 0.75 is not zero and becomes true, 6.5 is rounded
    // to 7 and not cut to 6, and 5.2 becomes 5, which the script prints as Wild. The fields extra,
    // paint and target do not appear in the described text.
    const Case cases[] = {
        {"speed", false, &kTypeRecordFloat, kBindFloat, 2.5f},
        {"lit", false, &kTypeRecordBool, kBindBool, 0.75f},
        {"count", false, &kTypeRecordInt, kBindInt, 6.5f},
        {"mood", false, &kTypeRecordInt, kBindEnum, 5.2f},
        {"extra", false, &kTypeRecordFloat, kBindFloat, -1.0f},
        {"paint", true, &kTypeRecordMaterial, kBindObjectReference, 0.0f},
        {"target", true, &kTypeRecordTransform, kBindObjectReference, 0.0f},
        // Refused: a reference curve on an int, a value curve on a reference, a script-class
        // reference, a string, a field that does not exist.
        {"count", true, nullptr, kUnbound, 0.0f},
        {"paint", false, nullptr, kUnbound, 0.0f},
        {"partner", true, nullptr, kUnbound, 0.0f},
        {"label", false, nullptr, kUnbound, 0.0f},
        {"missing", false, nullptr, kUnbound, 0.0f},
    };
    for (const Case& c : cases)
    {
        BoundCurve curve;
        GenericBinding binding;
        const auto bound = Bind("child", c.property, c.isPPtrCurve, curve, &binding);
        EXPECT_EQ(c.type, bound.first) << c.property;
        EXPECT_EQ(c.bindType, bound.second) << c.property;
        // Only an enum marks its binding as an integer curve; a plain int field does not, although
        // both are reported with the int type.
        EXPECT_EQ(c.bindType == kBindEnum ? 1 : 0, binding.isIntCurve) << c.property;
        // Refused rows have nothing to write to, and reference fields take instance IDs instead of
        // floats.
        if (c.type != nullptr && !c.isPPtrCurve)
        {
            EXPECT_EQ(m_Behaviour, curve.targetObject) << c.property;
            EXPECT_TRUE(SetBoundCurveFloat(curve, c.value)) << c.property;
        }
    }
    EXPECT_EQ("2.5 True 7 Wild", Describe());
    EXPECT_TRUE(IsScriptEnumField(m_Base->GetInstanceID(), "mood", &kTypeRecordMonoBehaviour));
    EXPECT_FALSE(IsScriptEnumField(m_Base->GetInstanceID(), "count", &kTypeRecordMonoBehaviour));
    // The answer needs a script and the script component's type together: another type or a script
    // ID of 0 gives false even for a field name that is an enum in the script.
    EXPECT_FALSE(IsScriptEnumField(m_Base->GetInstanceID(), "mood", &kTypeRecordTransform));
    EXPECT_FALSE(IsScriptEnumField(0, "mood", &kTypeRecordMonoBehaviour));
    EXPECT_EQ(1u, GetBindingCache()->GetScriptTableCount()) << "one table for the behaviour's class";
}

TEST_F(ScriptFieldAnimation, ReferenceFieldsHoldTheObjectsWrapperAndRefuseObjectsOfAnotherClass)
{
    m_Paint = static_cast<Material*>(ProduceObject(nullptr, &kTypeRecordMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Paint);
    BoundCurve paint, target;
    ASSERT_EQ(&kTypeRecordMaterial, Bind("child", "paint", true, paint).first);
    ASSERT_EQ(&kTypeRecordTransform, Bind("child", "target", true, target).first);
    EXPECT_EQ(0, GetBoundCurvePPtr(paint));
    // written is the instance ID passed in, held the one read back afterwards, and changed the
    // setter's return value, which is true only when the field's content differs from before.
    struct Step
    {
        BoundCurve* curve;
        int32_t written;
        int32_t held;
        bool changed;
    };
    const int32_t paintID = m_Paint->GetInstanceID();
    const int32_t transformID = m_Root->GetTransform()->GetInstanceID();
    // The rows build on one another and must stay in order. Writing the same material twice
    // reports a change once, and the last row reports none because the refused material before it
    // already left the field null.
    const Step steps[] = {
        {&paint, paintID, paintID, true},
        {&paint, paintID, paintID, false},
        // A transform in a material field would break the script's types: null instead.
        {&paint, transformID, 0, true},
        {&target, transformID, transformID, true},
        {&target, paintID, 0, true},
        {&target, 0, 0, false},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.changed, SetBoundCurvePPtr(*step.curve, step.written)) << step.written;
        EXPECT_EQ(step.held, GetBoundCurvePPtr(*step.curve)) << step.written;
    }
    // The steps above left this field null, so the material is written once more before the memory
    // is read.
    SetBoundCurvePPtr(paint, paintID);
    MonoClassField* field = FindManagedField(Class("AnimatedFields"), "paint");
    // AnimatedFields is a class and not a struct, so the reported offset counts from the start of
    // the object and no header is subtracted.
    MonoObject* held = *reinterpret_cast<MonoObject**>(static_cast<uint8_t*>(m_Behaviour->GetManagedWrapper().GetTarget()) + GetManagedFieldOffset(field));
    EXPECT_EQ(GetOrCreateScriptingWrapper(m_Paint), held) << "the script's own field holds the material's wrapper";
}

TEST_F(ScriptFieldAnimation, TheDescribedObjectIsFoundByPathClassAndScript)
{
    struct Case
    {
        const char* path;
        const TypeRecord* type;
        int32_t scriptID;
        Object* expected;
    };
    // A behaviour is found through its own script or a base class's script, but not without one,
    // and not through an ID that belongs to a transform. For other types the script ID is 0. An
    // empty path means the root itself, and a null type or an unknown path finds nothing.
    const Case cases[] = {
        {"child", &kTypeRecordMonoBehaviour, m_Base->GetInstanceID(), m_Behaviour},
        {"child", &kTypeRecordMonoBehaviour, m_Derived->GetInstanceID(), m_Behaviour},
        {"child", &kTypeRecordMonoBehaviour, 0, nullptr},
        {"child", &kTypeRecordGameObject, 0, m_Child},
        {"child", &kTypeRecordTransform, 0, m_Child->GetTransform()},
        {"", &kTypeRecordGameObject, 0, m_Root},
        {"child", nullptr, 0, nullptr},
        {"nowhere", &kTypeRecordGameObject, 0, nullptr},
        {"child", &kTypeRecordMonoBehaviour, m_Child->GetTransform()->GetInstanceID(), nullptr},
    };
    for (const Case& c : cases)
    {
        CurveBindingDescription description{EngineString(c.path, kMemString), EngineString("speed", kMemString), c.type, c.scriptID, false};
        EXPECT_EQ(c.expected, FindAnimatedObject(*m_Root, description)) << c.path << " " << c.scriptID;
    }
    // The script of the behaviour's own class binds it as well.
    GenericBinding binding{};
    GetBindingCache()->GenerateBinding("child", &kTypeRecordMonoBehaviour, m_Derived->GetInstanceID(), "speed", false, binding);
    BoundCurve curve{};
    EXPECT_EQ(&kTypeRecordFloat, GetBindingCache()->BindCurve(binding, *m_Child->GetTransform(), curve));
}

TEST_F(ScriptFieldAnimation, TheLegacyBinderWritesScriptFieldsAndAReloadRebuildsTheTable)
{
    CurveID key{"child", &kTypeRecordMonoBehaviour, "speed", m_Base, 0};
    // Binding looks the transform up by this hash, so it is computed after the path is set and
    // before the key is used.
    key.ComputeTransformHash();
    AnimationBoundCurve bound{};
    ASSERT_TRUE(GetAnimationBinder()->BindCurve(key, bound, *m_Root->GetTransform()));
    EXPECT_EQ(m_Behaviour->GetInstanceID(), bound.targetInstanceID);
    SetBoundCurveFloat(bound.curve, 4.0f);
    // Only speed was animated; the rest of the line shows the other fields still at their initial
    // values, which rules out a write that spilled into a neighbour.
    EXPECT_EQ(0u, Describe().find("4 False 0 Calm"));
    GetBindingCache()->DropScriptTables();
    EXPECT_EQ(0u, GetBindingCache()->GetScriptTableCount());
    BoundCurve again;
    EXPECT_EQ(&kTypeRecordFloat, Bind("child", "speed", false, again).first);
    // The managed object was not replaced, only the table describing its class, so the rebuilt
    // table has to lead to the same address. Using the old curve after a real reload would be
    // another matter, since its address belongs to the old object.
    EXPECT_EQ(bound.curve.targetAddress, again.targetAddress);
    EXPECT_EQ(1u, GetBindingCache()->GetScriptTableCount());
}
