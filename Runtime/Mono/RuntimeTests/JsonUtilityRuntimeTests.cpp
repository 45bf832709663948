// JSON of script objects against the real latest runtime: the JSON module's command tables over the
// fixture classes of KavriTest.Json, called through the managed KavriEngine.JsonUtility of
// "KavriEngine.JSONSerializeModule.dll" (golden texts, round trips, array identity, callback
// order, depth, refusals) and through the native entry points.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonScriptFieldHandlers.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Bindings/NativeValueBindings.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Converts managed script objects to JSON and back inside a live runtime and compares exact texts,
// managed descriptions and native memory. The free helpers look up fixture classes, invoke their
// static methods and turn results into strings; the base test class adds wrappers that pack a
// string, object or type for the managed JSON entry points. Its set-up creates the script manager,
// then the handler sets, then the JSON command tables, and the tear-down removes the handler sets
// before the manager. The style tests install a GUI module on top and build the tables again so
// that styles are covered. Their native style records collect in one shared list that is emptied
// after each test.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
MonoClass* FixtureClass(const char* name)
{
    return MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetFixturesImage(), "KavriTest.Json", name);
}

// The number of arguments selects the overload. Objects are passed as their own pointer and value
// types as the address of the value, so an int argument must stay alive in the caller during the
// call. Without a failure string an exception fails the test here and names the method; with one,
// the caller has to check the text itself.
MonoObject* CallStatic(MonoClass* klass, const char* method, std::vector<void*> arguments, std::string* failure = nullptr)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    std::string local;
    MonoObject* result = runtime.Invoke(runtime.FindMethod(klass, method, int(arguments.size())), nullptr, arguments.data(), failure != nullptr ? failure : &local);
    if (failure == nullptr)
    {
        EXPECT_TRUE(local.empty()) << method << ": " << local;
    }
    return result;
}

// The cast is unchecked, so this is only for methods that return a managed string. A method
// returning a boxed number needs unboxing instead, as TakeAfterDeserializeCount does.
std::string Text(MonoObject* text)
{
    return MonoTestRuntime::Get().ToUTF8(reinterpret_cast<MonoString*>(text));
}

std::string Describe(const char* className, MonoObject* instance)
{
    return Text(CallStatic(FixtureClass(className), "Describe", {instance}));
}

class JsonUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        m_Manager = CreateFixtureScriptManager();
        CreateSerializationHandlerSets();
        BuildJsonCommandTables();
        // The harness starts the runtime itself, without the module list's internal calls.
        static const bool registered = (RegisterJsonUtilityBindings(), RegisterGradientBindings(), RegisterRectOffsetBindings(), true);
        (void)registered;
        // The assembly is opened by the first test that gets here and its image is reused by later
        // ones. If opening fails, the pointer stays null and the next test tries again.
        static MonoImage* s_ModuleImage = nullptr;
        if (s_ModuleImage == nullptr)
        {
            MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_JSON_SERIALIZE_MODULE);
            ASSERT_NE(nullptr, assembly);
            s_ModuleImage = runtime.Table().mono_assembly_get_image(assembly);
        }
        m_JsonUtility = runtime.FindClass(s_ModuleImage, "KavriEngine", "JsonUtility");
        ASSERT_NE(nullptr, m_JsonUtility);
    }
    // Runs in the reverse order of SetUp. GoogleTest calls it even when an assertion in SetUp has
    // failed and the test body was skipped.
    void TearDown() override
    {
        DestroySerializationHandlerSets();
        DestroyFixtureScriptManager(m_Manager);
    }

    std::string ToJson(MonoObject* object, bool pretty, std::string* failure = nullptr)
    {
        // A managed Boolean argument is read as one byte through its address, hence the uint8_t
        // local rather than a literal.
        uint8_t flag = pretty ? 1 : 0;
        return Text(CallStatic(m_JsonUtility, "ToJson", {object, &flag}, failure));
    }
    // A null text or null class is passed on as a managed null instead of being rejected here, so
    // that tests can reach the managed method's own argument handling.
    MonoObject* FromJson(const char* json, MonoClass* klass, std::string* failure = nullptr)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        void* type = klass != nullptr ? GetSystemTypeOfClass(klass) : nullptr;
        return CallStatic(m_JsonUtility, "FromJson", {json != nullptr ? runtime.NewString(json) : nullptr, type}, failure);
    }
    // Changes the given object in place and returns nothing; tests read the effect back through
    // Describe, ToJson or the object's fields.
    void Overwrite(const char* json, MonoObject* object, std::string* failure = nullptr)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        CallStatic(m_JsonUtility, "FromJsonOverwrite", {json != nullptr ? runtime.NewString(json) : nullptr, object}, failure);
    }
    // Builds the object whose unformatted text is kEveryKindJson. It returns null when the managed
    // factory gave nothing, so callers assert on the result before using it.
    MonoObject* MakeEveryKind()
    {
        MonoObject* object = CallStatic(FixtureClass("EveryKind"), "Make", {});
        if (object == nullptr)
            return nullptr;
        // The offset's native value, which has no managed setters.
        MonoObject* offset = nullptr;
        // The field offset counts from the start of the object, so it is added to the object
        // pointer directly. The copy yields the managed wrapper, from which the native rectangle
        // is then fetched.
        std::memcpy(&offset, reinterpret_cast<uint8_t*>(object) + GetManagedFieldOffset(FindManagedField(FixtureClass("EveryKind"), "offset")), sizeof(offset));
        // The four values land in the order left, right, top, bottom, which the golden text shows
        // as m_Left 1, m_Right 2, m_Top 3 and m_Bottom 4. Different numbers make a swapped pair
        // visible.
        if (RectOffset* native = GetWrappedNativeValue<RectOffset>(offset))
            *native = RectOffset{1, 2, 3, 4};
        return object;
    }

    MonoManager* m_Manager = nullptr;
    MonoClass* m_JsonUtility = nullptr;
};

// The exact text expected for MakeEveryKind, so member order and number formatting count. The
// values probe limits: 4000000000 does not fit a signed 32-bit integer and 18000000000000000000
// does not fit a signed 64-bit one. The accented letter stays as raw UTF-8 bytes while quotes are
// escaped, whole floats keep ".0", and null references appear as zero ids. The second element of
// "leaves" is a null slot in the object, written as a default one.
constexpr char kEveryKindJson[] =
    "{\"flag\":true,\"u8\":200,\"s8\":-5,\"s16\":-300,\"u16\":60000,\"ch\":65,\"i32\":-123456,\"u32\":4000000000,"
    "\"i64\":-9000000000,\"u64\":18000000000000000000,\"f32\":1.5,\"f64\":0.1,\"text\":\"h\xC3\xA9 \\\"q\\\"\",\"mood\":-2,"
    "\"ints\":[1,2,3],\"names\":[\"a\",\"bc\"],\"flags\":[true,false],\"v3\":{\"x\":1.0,\"y\":-2.0,\"z\":0.25},"
    "\"color\":{\"r\":1.0,\"g\":0.5,\"b\":0.0,\"a\":1.0},\"color32\":{\"r\":1,\"g\":2,\"b\":3,\"a\":255},"
    "\"rect\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0},\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":5},"
    "\"v2i\":{\"x\":7,\"y\":-8},\"offset\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,\"m_Bottom\":4},\"point\":{\"x\":3,\"y\":4},"
    "\"leaf\":{\"a\":9,\"b\":\"in\"},\"leaves\":[{\"a\":1,\"b\":\"x\"},{\"a\":0,\"b\":\"\"}],\"points\":[{\"x\":5,\"y\":6}],"
    "\"reference\":{\"m_FileID\":0,\"m_PathID\":0},\"references\":[{\"m_FileID\":0,\"m_PathID\":0}]}";

TEST_F(JsonUtilityTest, GoldenTextOfEveryFieldKindReadsBackTheSameObject)
{
    MonoObject* original = MakeEveryKind();
    ASSERT_NE(nullptr, original);
    // Must run before the description is taken below, because writing itself changes the object by
    // filling the null array slot.
    const std::string json = ToJson(original, false);
    EXPECT_EQ(kEveryKindJson, json);

    MonoObject* copy = FromJson(json.c_str(), FixtureClass("EveryKind"));
    ASSERT_NE(nullptr, copy);
    // Writing gave the null array slot a constructed element, whose null text reads back empty;
    // the field the rules leave out keeps its constructed value.
    std::string expected = Describe("EveryKind", original);
    // Guards the replacement below: std::string::replace throws when given npos as its position,
    // so a changed description format should stop the test here with a clear message.
    const std::string nullText = "(0,null)";
    ASSERT_NE(std::string::npos, expected.find(nullText));
    expected.replace(expected.find(nullText), nullText.size(), "(0,)");
    // The 10 is the length of "skipped=77". The original holds 77, the text has no such member,
    // and the copy therefore shows the 0 of a newly constructed object.
    expected.replace(expected.find("skipped=77"), 10, "skipped=0");
    EXPECT_EQ(expected, Describe("EveryKind", copy));
    // Writing the copy must give the same text again, which also covers values that the managed
    // description might not show.
    EXPECT_EQ(json, ToJson(copy, false));
}

TEST_F(JsonUtilityTest, ReferencesAreInstanceIDsAndIDsOfNoObjectReadAsNull)
{
    Object* target = ProduceObject(nullptr, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    MonoObject* wrapper = GetOrCreateScriptingWrapper(target);
    const int32_t id = target->GetInstanceID();
    MonoObject* object = MakeEveryKind();
    ASSERT_NE(nullptr, object);
    MonoClass* klass = FixtureClass("EveryKind");
    // The array mixes a live id without a path id, an id that belongs to no object, and a plain
    // null. MakeEveryKind has a single reference, so the three elements also force a new array.
    const std::string json = "{\"reference\":{\"m_FileID\":" + std::to_string(id) + ",\"m_PathID\":0},\"references\":[{\"m_FileID\":" + std::to_string(id) +
                             "},{\"m_FileID\":987654321},null]}";
    Overwrite(json.c_str(), object);
    const uint8_t* base = reinterpret_cast<uint8_t*>(object);
    EXPECT_EQ(wrapper, LoadField<MonoObject*>(base + GetManagedFieldOffset(FindManagedField(klass, "reference"))));
    // Loaded only after the overwrite, because the change from one element to three replaces the
    // array object and an earlier pointer would show the old one.
    MonoObject* references = LoadField<MonoObject*>(base + GetManagedFieldOffset(FindManagedField(klass, "references")));
    ASSERT_NE(nullptr, references);
    // The elements are object references, so the element size is that of a pointer and each slot
    // is loaded as an object pointer.
    auto element = [&](uint32_t i) { return LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(references, i, int(sizeof(void*))))); };
    EXPECT_EQ(wrapper, element(0));
    EXPECT_EQ(nullptr, element(1));
    EXPECT_EQ(nullptr, element(2));
    // Written back: the live object's id and a zero path id, and 0 for the others.
    const std::string written = ToJson(object, false);
    EXPECT_NE(std::string::npos, written.find("\"reference\":{\"m_FileID\":" + std::to_string(id) + ",\"m_PathID\":0}")) << written;
    EXPECT_NE(std::string::npos, written.find("\"references\":[{\"m_FileID\":" + std::to_string(id) + ",\"m_PathID\":0},{\"m_FileID\":0,\"m_PathID\":0},{\"m_FileID\":0,\"m_PathID\":0}]"))
        << written;
    DeleteObject(target);
}

TEST_F(JsonUtilityTest, StructFieldsOfNestedArrayElementsRoundTrip)
{
    // Passed by address as the managed int argument. Two records are enough to show that every
    // element gets its own values: the second has id 1, weight 0.5 and point (1,-1), while the
    // first is all zeros apart from its name.
    int count = 2;
    MonoObject* list = CallStatic(FixtureClass("RecordList"), "Make", {&count});
    ASSERT_NE(nullptr, list);
    const std::string json = ToJson(list, false);
    EXPECT_EQ("{\"records\":[{\"id\":0,\"weight\":0.0,\"name\":\"record0\",\"point\":{\"x\":0,\"y\":0}},"
              "{\"id\":1,\"weight\":0.5,\"name\":\"record1\",\"point\":{\"x\":1,\"y\":-1}}]}",
        json);
    MonoObject* copy = FromJson(json.c_str(), FixtureClass("RecordList"));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(json, ToJson(copy, false));
}

TEST_F(JsonUtilityTest, EveryTruncationOfTheGoldenTextIsRefusedAndLeavesTheObjectAsItWas)
{
    MonoObject* object = MakeEveryKind();
    ASSERT_NE(nullptr, object);
    const std::string before = Describe("EveryKind", object);
    const std::string golden = kEveryKindJson;
    // Starts at the empty text and stops one character short of the full one, so each tried length
    // is an incomplete document. Unlike the managed methods, which return quietly for empty text,
    // the native call refuses length 0 with a parse error.
    for (size_t length = 0; length < golden.size(); ++length)
    {
        // The native reader takes a writable buffer, so each pass gets its own copy and the golden
        // text stays intact for the next length.
        EngineString text(golden.c_str(), length, kMemTempAlloc);
        EngineString error(kMemTempAlloc);
        ASSERT_FALSE(JsonToExistingObject(text.GetMutableData(), object, error, 0)) << length;
        // A find result of 0 means that the message starts with the prefix, not merely that it
        // contains it.
        ASSERT_EQ(0u, std::string(error.c_str()).find("JSON parse error: ")) << length << ": " << error.c_str();
    }
    // One comparison after the loop is enough: a change left behind by any of the passes would
    // still be in the object.
    EXPECT_EQ(before, Describe("EveryKind", object));
}

TEST_F(JsonUtilityTest, PrettyTextIndentsByFourSpaces)
{
    MonoObject* point = NewManagedObject(FixtureClass("Leaf"));
    // Only "a" is given, so "b" keeps its constructed value and is written as an empty string. A
    // null object, checked last, gives empty text rather than "null" or "{}".
    Overwrite("{\"a\":5}", point);
    EXPECT_EQ("{\n    \"a\": 5,\n    \"b\": \"\"\n}", ToJson(point, true));
    EXPECT_EQ("", ToJson(nullptr, false));
}

TEST_F(JsonUtilityTest, ArraysAreKeptWhenTheCountIsUnchangedAndReplacedOtherwise)
{
    MonoObject* object = MakeEveryKind();
    ASSERT_NE(nullptr, object);
    MonoClass* klass = FixtureClass("EveryKind");
    // The arrays are compared by address. The Boehm collector of this runtime does not move
    // objects, so an equal address means the same array, and holding the old pointers here lets
    // the second overwrite be told apart.
    MonoObject* ints = CallStatic(klass, "IntsOf", {object});
    MonoObject* leaves = CallStatic(klass, "LeavesOf", {object});
    // Both counts match the present arrays, three integers and two leaves, so values are written
    // into them. The first leaf gets a=4 and keeps b=x; the second was null and becomes a=0, b=y.
    Overwrite("{\"ints\":[7,8,9],\"leaves\":[{\"a\":4},{\"b\":\"y\"}]}", object);
    EXPECT_EQ(ints, CallStatic(klass, "IntsOf", {object}));
    EXPECT_EQ(leaves, CallStatic(klass, "LeavesOf", {object}));
    EXPECT_NE(std::string::npos, Describe("EveryKind", object).find("ints=[7,8,9]"));
    // The null slot got a constructed element, which keeps the members the text lacks.
    EXPECT_NE(std::string::npos, Describe("EveryKind", object).find("leaves=[(4,x),(0,y)]"));

    // The count goes from three to one and from two to none, so both arrays are replaced. A null
    // in the text gives an empty array, not a null field.
    Overwrite("{\"ints\":[1],\"leaves\":null}", object);
    EXPECT_NE(ints, CallStatic(klass, "IntsOf", {object}));
    EXPECT_NE(leaves, CallStatic(klass, "LeavesOf", {object}));
    EXPECT_NE(std::string::npos, Describe("EveryKind", object).find("ints=[1]"));
    EXPECT_NE(std::string::npos, Describe("EveryKind", object).find("leaves=[]"));
}

TEST_F(JsonUtilityTest, MembersOfTheWrongKindConvertOrCountAsEmpty)
{
    MonoObject* object = MakeEveryKind();
    ASSERT_NE(nullptr, object);
    LogTestCapture capture;
    // A number where an array belongs is reported and leaves an empty array; text with leading
    // digits gives them; a fraction in a 64-bit field gives its truncated value, not its bits;
    // a string true is no Boolean.
    Overwrite("{\"ints\":5,\"i32\":\"12abc\",\"i64\":2500.75,\"u64\":-1,\"flag\":\"true\",\"text\":null,\"names\":null}", object);
    // Exactly one report is expected, from the number given for "ints". The null given for "names"
    // also ends as an empty array but is accepted silently, and the other conversions report
    // nothing.
    int reports = 0;
    for (const std::string& text : capture.ListenedTexts())
        reports += text == "Unexpected node type." ? 1 : 0;
    EXPECT_EQ(1, reports);
    const std::string description = Describe("EveryKind", object);
    // The space after each value ends the match, so "i32=12 " cannot be satisfied by 123. The -1
    // given to the unsigned 64-bit field wraps to 18446744073709551615, the largest value it can
    // hold.
    for (const char* part : {"ints=[] ", "i32=12 ", "i64=2500 ", "u64=18446744073709551615 ", "flag=False ", "text= ", "names=[] "})
        EXPECT_NE(std::string::npos, description.find(part)) << part << " in " << description;
}

TEST_F(JsonUtilityTest, FixedBufferTakesTheFirstElementsAndKeepsTheRest)
{
    MonoObject* object = NewManagedObject(FixtureClass("Buffered"));
    // Fills all four slots of the buffer through a managed method, which needs each number by
    // address.
    int a = 1, b = 2, c = 3, d = 4;
    CallStatic(FixtureClass("Buffered"), "Set", {object, &a, &b, &c, &d});
    EXPECT_EQ("{\"buffer\":{\"values\":[1,2,3,4]}}", ToJson(object, false));
    // Two elements change only the first two slots, giving 9,8,3,4. The six elements given next
    // fill the four slots, and 9 and 10 are dropped rather than written past the end of the
    // buffer.
    Overwrite("{\"buffer\":{\"values\":[9,8]}}", object);
    EXPECT_EQ("9,8,3,4", Describe("Buffered", object));
    Overwrite("{\"buffer\":{\"values\":[5,6,7,8,9,10]}}", object);
    EXPECT_EQ("5,6,7,8", Describe("Buffered", object));
}

TEST_F(JsonUtilityTest, CallbacksRunInnerBeforeOuterOnReadingAndOuterFirstOnWriting)
{
    MonoClass* log = FixtureClass("CallbackLog");
    MonoObject* object = FromJson("{\"value\":1,\"inner\":{\"value\":2},\"items\":[{\"value\":3}]}", FixtureClass("OuterCallbacks"));
    ASSERT_NE(nullptr, object);
    // Nested objects are finished first, the field before the array items, so the outer callback
    // sees complete members. Take also empties the log, which is why the next check lists only the
    // writing callbacks.
    EXPECT_EQ("inner after 2;inner after 3;outer after 1", Text(CallStatic(log, "Take", {})));
    // The text is not needed; the call is made for the callbacks it triggers. Outer runs first
    // here so that it can still prepare its members before they are written.
    ToJson(object, false);
    EXPECT_EQ("outer before 1;inner before 2;inner before 3", Text(CallStatic(log, "Take", {})));
}

TEST_F(JsonUtilityTest, DeepTextIsReadWithoutRecursionAndNestingStopsAtTheDepthLimit)
{
    // Starts before either conversion, so the depth report is caught whichever of the two calls
    // causes the command list for Chain to be built.
    LogTestCapture capture;
    // A hundred thousand nested arrays parse on the heap; the unknown member is ignored. The null
    // nested field gets its instance, whose own missing member runs nothing.
    std::string deep = "{\"depth\":1,\"ignored\":";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    MonoObject* chain = FromJson(deep.c_str(), FixtureClass("Chain"));
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ("1,0", Describe("Chain", chain));

    // Builds 20 nested objects numbered 0 to 19. The loop opens 19 of them, which the 19 closing
    // braces end, and the last brace closes the outermost one. Only the first nine numbers, 0 to
    // 8, reach the managed chain; the deeper members are ignored without failing the read.
    std::string nested = "{\"depth\":0";
    for (int i = 1; i < 20; ++i)
        nested += ",\"next\":{\"depth\":" + std::to_string(i);
    nested += std::string(19, '}') + "}";
    chain = FromJson(nested.c_str(), FixtureClass("Chain"));
    ASSERT_NE(nullptr, chain);
    // The cycle's fields end at the depth limit, which the list build reports.
    EXPECT_EQ("0,1,2,3,4,5,6,7,8", Describe("Chain", chain));
    bool reported = false;
    for (const std::string& text : capture.ListenedTexts())
        reported = reported || text.find("Serialization depth limit 7 exceeded at 'KavriTest.Json::Chain.next'.") == 0;
    EXPECT_TRUE(reported);
}

TEST_F(JsonUtilityTest, RefusalsAndParseErrorsAreRaisedAsArgumentExceptions)
{
    struct Case
    {
        const char* json;
        MonoClass* klass;
        const char* message;
    };
    // The rows go from text to type: malformed text, valid text that is no object, then "{}" with
    // types that cannot be created and with no type at all. The last two class rows show that a
    // valid document is still refused because of its target.
    const Case cases[] = {
        {"{", FixtureClass("Leaf"), "JSON parse error: Missing a name for object member."},
        {"[1]", FixtureClass("Leaf"), "JSON must represent an object type."},
        {"{}", FixtureClass("AbstractThing"), "Cannot deserialize JSON to new instances of type 'AbstractThing.'"},
        {"{}", FixtureClass("JsonScript"), "Cannot deserialize JSON to new instances of type 'JsonScript.'"},
        {"{}", nullptr, "ArgumentNullException"},
    };
    for (const Case& test : cases)
    {
        std::string failure;
        EXPECT_EQ(nullptr, FromJson(test.json, test.klass, &failure));
        // Searches for the message instead of comparing the whole text, so other parts of the
        // failure string do not matter. The full stop inside the quoted type name belongs to the
        // expected message.
        EXPECT_NE(std::string::npos, failure.find(test.message)) << failure;
    }
    // Empty text returns null before the type is looked at.
    std::string failure;
    EXPECT_EQ(nullptr, FromJson("", nullptr, &failure));
    EXPECT_EQ("", failure);
    // Empty text ends the call before the missing target is noticed. The same null target with
    // "{}" is refused further down, with an exception naming the parameter.
    Overwrite("", nullptr, &failure);
    EXPECT_EQ("", failure);

    MonoObject* leaf = FromJson("{\"a\":3,\"b\":\"k\"}", FixtureClass("Leaf"));
    // The text breaks off after a valid member name, and the following write shows that the leaf
    // still holds a=3 and b=k.
    Overwrite("{\"a\":", leaf, &failure);
    EXPECT_NE(std::string::npos, failure.find("JSON parse error")) << failure;
    EXPECT_EQ("{\"a\":3,\"b\":\"k\"}", ToJson(leaf, false));
    // The string is reused for several calls, so it is cleared in between; otherwise a message
    // left from the previous call could satisfy the next check.
    failure.clear();
    Overwrite("{}", nullptr, &failure);
    EXPECT_NE(std::string::npos, failure.find("objectToOverwrite")) << failure;

    // The class comes from the core module image, not the fixtures. It is refused in both
    // directions, with a different message for writing and for overwriting.
    MonoObject* gameObject = NewManagedObject(MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", "GameObject"));
    failure.clear();
    ToJson(gameObject, false, &failure);
    EXPECT_NE(std::string::npos, failure.find("JsonUtility.ToJson does not support engine types.")) << failure;
    failure.clear();
    Overwrite("{}", gameObject, &failure);
    EXPECT_NE(std::string::npos, failure.find("Engine types cannot be overwritten from JSON outside of the Editor.")) << failure;

    // A script's own fields are written.
    MonoObject* script = NewManagedObject(FixtureClass("JsonScript"));
    failure.clear();
    // Creating a script from JSON was refused above, but writing an existing instance is allowed.
    EXPECT_EQ("{\"score\":0}", ToJson(script, false, &failure));
    EXPECT_EQ("", failure);
}

TEST_F(JsonUtilityTest, ScriptCachesCarryTheJsonListsAndTheNativeCallsUseThem)
{
    // The extension must be registered before the cache is created, since the cache is what should
    // pick up its lists. It is removed right afterwards so that caches built by later tests are
    // not affected.
    RegisterSerializationCacheExtension(PrebuildJsonCommandLists);
    MonoClass* klass = FixtureClass("Leaf");
    bool reported = false;
    SerializationCommandCache* cache = CreateSerializationCommandCache(klass, &reported);
    ASSERT_NE(nullptr, cache);
    UnregisterSerializationCacheExtension(PrebuildJsonCommandLists);
    int found = 0;
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->entries[i].key.kind == kTransferKindJsonRead || cache->entries[i].key.kind == kTransferKindJsonWrite)
        {
            ++found;
            // One command for each of the two fields of Leaf, in the read list as well as in the
            // write list.
            EXPECT_EQ(2u, cache->entries[i].commands.size());
        }
    EXPECT_EQ(2, found);
    FreeSerializationCommandCache(cache);

    MonoObject* leaf = NewManagedObject(klass);
    EngineString error(kMemTempAlloc);
    // A char array rather than a string literal, because the native calls take writable text.
    char text[] = "{\"a\":-4,\"b\":\"n\"}";
    EXPECT_TRUE(JsonToExistingObject(text, leaf, error, 0));
    EXPECT_TRUE(error.empty());
    EngineString json(kMemTempAlloc);
    ObjectToJson(leaf, json, false, 0);
    EXPECT_STREQ("{\"a\":-4,\"b\":\"n\"}", json.c_str());
    char bad[] = "{\"a\":}";
    // Failure shows in two ways at this level: a null result and a filled error string. The
    // managed layer is what turns such a refusal into an exception.
    EXPECT_EQ(nullptr, JsonToNewObject(bad, klass, error, 0));
    EXPECT_EQ(0u, std::string(error.c_str()).find("JSON parse error: "));
}
// The GUI module's interface as the JSON tables see it, handing out the fixture's style class,
// whose native records the test makes here and frees after each test.
struct FixtureGUIModule : IMGUIModuleInterface
{
    MonoClass* GetGUIStyleClass() override { return FixtureClass("GUIStyle"); }
};
// The list lives inside the function so that the internal call, a free function without access to
// the test object, and the tear-down reach the same one.
std::vector<GUIStyle*>& FixtureGUIStyles()
{
    static std::vector<GUIStyle*> styles;
    return styles;
}
// Called by the runtime when the managed style class asks for its native record. The caller gets a
// bare pointer while the list keeps ownership, so the record lives until the tear-down deletes it.
void* FixtureGUIStyle_Internal_Create()
{
    FixtureGUIStyles().push_back(KAVRI_NEW(GUIStyle, kMemDefault)());
    return FixtureGUIStyles().back();
}

class JsonGUIStyleTest : public JsonUtilityTest
{
protected:
    void SetUp() override
    {
        JsonUtilityTest::SetUp();
        static const bool registered = (RegisterInternalCall("KavriTest.Json.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&FixtureGUIStyle_Internal_Create)), true);
        (void)registered;
        // The module has to be set before the tables are built again: the base set-up built them
        // without it, and they take the style class from it.
        SetIMGUIModule(&m_Module);
        BuildJsonCommandTables();
        // The counter is a managed static that outlives a test, so reading it here discards
        // anything counted earlier.
        TakeAfterDeserializeCount();
    }
    void TearDown() override
    {
        // The engine holds a plain pointer to m_Module, which dies with this test object, so it is
        // withdrawn first.
        SetIMGUIModule(nullptr);
        JsonUtilityTest::TearDown();
        // The test's styles are garbage now; nothing reads their records again.
        for (GUIStyle* style : FixtureGUIStyles())
            KAVRI_DELETE(style, kMemDefault);
        FixtureGUIStyles().clear();
    }
    // A boxed int keeps its value behind the object header, hence the offset. A missing result
    // gives -1, which no real count can equal. Reading also resets the counter, so each check
    // covers only the calls since the previous one.
    int TakeAfterDeserializeCount()
    {
        MonoObject* boxed = CallStatic(FixtureClass("GUIStyle"), "TakeAfterDeserializeCount", {});
        return boxed != nullptr ? *reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(boxed) + kManagedBoxedValueOffset) : -1;
    }
    static GUIStyle* NativeOf(MonoObject* style) { return GetWrappedNativeValue<GUIStyle>(style); }

    FixtureGUIModule m_Module;
};

// Only the opening of a default style, used as a prefix. Object references inside a style are
// written as "instanceID", unlike the m_FileID and m_PathID pair of script fields, and the text
// colour defaults to opaque black.
constexpr char kDefaultStyleJson[] =
    "{\"m_Name\":\"\",\"m_Normal\":{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}},";

TEST_F(JsonGUIStyleTest, NullStyleIsWrittenAsADefaultStyleAndStaysNull)
{
    MonoObject* styled = NewManagedObject(FixtureClass("Styled"));
    const std::string json = ToJson(styled, false);
    ASSERT_EQ(0u, json.find(std::string("{\"style\":") + kDefaultStyleJson)) << json;
    for (const char* member : {"\"m_OnFocused\":{", "\"m_Overflow\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}", "\"m_Font\":{\"instanceID\":0}",
             "\"m_FontSize\":0,\"m_FontStyle\":0,\"m_Alignment\":0,\"m_WordWrap\":false,\"m_RichText\":true,\"m_TextClipping\":0,\"m_ImagePosition\":0,"
             "\"m_ContentOffset\":{\"x\":0.0,\"y\":0.0},\"m_FixedWidth\":0.0,\"m_FixedHeight\":0.0,\"m_StretchWidth\":true,\"m_StretchHeight\":false}",
             "\"styles\":[]}"})
        EXPECT_NE(std::string::npos, json.find(member)) << member << " in " << json;
    // Unlike a null slot in an array of plain classes, which writing fills, a null style field
    // stays null. No callback is counted either, because nothing was read into a style.
    EXPECT_EQ(nullptr, CallStatic(FixtureClass("Styled"), "StyleOf", {styled}));
    EXPECT_EQ(0, TakeAfterDeserializeCount());
}

TEST_F(JsonGUIStyleTest, ReadStylesReplaceTheWholeRecordAndAreToldOnce)
{
    MonoObject* styled = NewManagedObject(FixtureClass("Styled"));
    int three = 3;
    CallStatic(FixtureClass("Styled"), "MakeStyles", {styled, &three});
    MonoObject* styles = CallStatic(FixtureClass("Styled"), "StylesOf", {styled});
    MonoObject* second = LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(styles, 1, int(sizeof(void*)))));
    // A value that the text below does not mention. If members were merged into the old record, 40
    // would survive; since the record is replaced, the size ends as 0.
    NativeOf(second)->m_FontSize = 40;
    // Covers partial and converted input: the number 1 stands for true in m_WordWrap, and the
    // colour gives only r. The rest comes from the style's defaults, so rich text stays on and
    // alpha stays 1.
    Overwrite("{\"style\":{\"m_Name\":\"box\",\"m_FontSize\":12,\"m_WordWrap\":1,\"m_Normal\":{\"m_TextColor\":{\"r\":0.5}},\"m_Font\":{\"instanceID\":0}},"
              "\"styles\":[{},{\"m_Name\":\"b\"},{\"m_StretchWidth\":\"TRUE\"}]}",
        styled);
    // One call for the field, one per element.
    EXPECT_EQ(4, TakeAfterDeserializeCount());
    MonoObject* style = CallStatic(FixtureClass("Styled"), "StyleOf", {styled});
    ASSERT_NE(nullptr, style);
    const GUIStyle* read = NativeOf(style);
    ASSERT_NE(nullptr, read);
    EXPECT_STREQ("box", read->m_Name.c_str());
    EXPECT_EQ(12, read->m_FontSize);
    EXPECT_TRUE(read->m_WordWrap);
    EXPECT_TRUE(read->m_RichText);
    EXPECT_EQ(0.5f, read->m_Normal.m_TextColor.r);
    EXPECT_EQ(1.0f, read->m_Normal.m_TextColor.a);
    // The array is kept; the whole temporary replaces each record, so an absent font size is 0.
    EXPECT_EQ(styles, CallStatic(FixtureClass("Styled"), "StylesOf", {styled}));
    EXPECT_EQ(second, LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(styles, 1, int(sizeof(void*))))));
    EXPECT_STREQ("b", NativeOf(second)->m_Name.c_str());
    EXPECT_EQ(0, NativeOf(second)->m_FontSize);

    // A written style reads back the same.
    const std::string json = ToJson(styled, false);
    MonoObject* copy = FromJson(json.c_str(), FixtureClass("Styled"));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(json, ToJson(copy, false));
    EXPECT_EQ(4, TakeAfterDeserializeCount());
}

// The fuzz target's styled class: styles in a field, an array, a list, a nested class and the
// elements of a nested-class array are each read and told once.
TEST_F(JsonGUIStyleTest, StylesInEveryShapeAreReadAndToldOnce)
{
    MonoClass* klass = FixtureClass("StyledFields");
    // Seven styles in all: one in "style", two in "styles", one in "styleList", two inside "inner"
    // and one in the first element of "inners". The second element of "inners" names no style and
    // so adds nothing to the count.
    MonoObject* styled = FromJson("{\"style\":{\"m_FontSize\":12},\"styles\":[{},{\"m_Name\":\"b\"}],\"styleList\":[{\"m_FontStyle\":2}],"
                                  "\"inner\":{\"style\":{\"m_Alignment\":4},\"styles\":[{}]},\"inners\":[{\"style\":{\"m_Name\":\"deep\"}},{}],\"after\":7}",
        klass);
    ASSERT_NE(nullptr, styled);
    EXPECT_EQ(7, TakeAfterDeserializeCount());
    // Looks the field up on the object's actual class, so the same helper works for the outer
    // object and for the nested ones.
    auto field = [](MonoObject* owner, const char* name) {
        return LoadField<MonoObject*>(reinterpret_cast<uint8_t*>(owner) + GetManagedFieldOffset(FindManagedField(GetManagedObjectClass(owner), name)));
    };
    auto element = [](MonoObject* array, uint32_t i) { return LoadField<MonoObject*>(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, int(sizeof(void*))))); };
    EXPECT_EQ(12, NativeOf(field(styled, "style"))->m_FontSize);
    EXPECT_STREQ("b", NativeOf(element(field(styled, "styles"), 1))->m_Name.c_str());
    EXPECT_EQ(4, NativeOf(field(field(styled, "inner"), "style"))->m_Alignment);
    MonoObject* inners = field(styled, "inners");
    EXPECT_STREQ("deep", NativeOf(field(element(inners, 0), "style"))->m_Name.c_str());
    // An element without the member keeps a null style.
    EXPECT_EQ(nullptr, field(element(inners, 1), "style"));

    // Written and read back the same; the null style is written as a default one and read into
    // a new style object.
    const std::string json = ToJson(styled, false);
    MonoObject* copy = FromJson(json.c_str(), klass);
    ASSERT_NE(nullptr, copy);
    // Equal texts do not mean equal objects here: the null style of the original and the new
    // default style of the copy are written alike.
    EXPECT_EQ(json, ToJson(copy, false));
}
} // namespace
